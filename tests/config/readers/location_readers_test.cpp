// The location, zmanim, services, rule and class readers in the four forms.

#include <gtest/gtest.h>

#include "config/readers/reader_test_support.h"
#include "src/config/readers/section_readers.h"

namespace halvoro::config {
namespace {

using namespace reader_test;

// Covers the sections that describe a place and its schedule: location, zmanim, services with
// their rules, and classes. Documents in TOML and JSON, with keyed and array forms, are read and
// compared with the changed defaults or with an exact error message. Most fields are optional and
// fall back to defaults, but a class entry must have both its time and its label. Values are
// checked for type and not for sense, so odd times, negative offsets and infinities pass. This
// message for a capitalised day is shared by the TOML and JSON error tables.
constexpr const char* ALL_DAYS_ERROR =
    "unknown variant `Friday`, expected one of `sunday`, `monday`, `tuesday`, `wednesday`, `thursday`, "
    "`friday`, `saturday`";

// Starts from a default rule and lets the callback alter it, so a case lists only the fields that
// matter to it. The parameter is a plain function pointer, which a lambda converts to only if it
// captures nothing.
ServiceRule rule_with(void (*change)(ServiceRule&)) {
  ServiceRule r;
  change(r);
  return r;
}

TEST(LocationReaders, TomlForms) {
  // Sections written as a date or time count as tables without known keys and give the defaults. A
  // timezone placed inside location is an unknown key there and does not reach the document's own
  // timezone.
  const ReadCase cases[] = {
      {"a name alone keeps the default coordinates", "[location]\nname = \"Haifa\"\n",
       [](AppConfig& c) { c.location.name = "Haifa"; }},
      {"an integer latitude is a double", "[location]\nlatitude = 31\n", [](AppConfig& c) { c.location.latitude = 31.0; }},
      {"timezone inside location is not the document's", "[location]\ntimezone = \"Asia/Jerusalem\"\n", nullptr},
      {"inf and nan are read, not judged", "[location]\nlatitude = inf\nelevation_meters = -inf\n",
       [](AppConfig& c) {
         // TOML has literals for infinity and they are stored as they are, so code using the
         // coordinates or the elevation may meet non-finite numbers.
         c.location.latitude = std::numeric_limits<double>::infinity();
         c.location.elevation_meters = -std::numeric_limits<double>::infinity();
       }},
      {"short array", "location = [\"Haifa\", \"12345\"]\n",
       [](AppConfig& c) {
         // The two elements fill the name and the zip code. The coordinates, the elevation and the
         // israel flag keep their defaults.
         c.location.name = "Haifa";
         c.location.zip_code = "12345";
       }},
      {"seven elements: the seventh is ignored unread", "location = [\"A\", \"\", 1.5, 2, 3.0, true, {x = 1}]\n",
       [](AppConfig& c) {
         // The integer 2 in a double position becomes 2.0. The seventh element is a table, which
         // fits no field here, and passes because elements after the sixth are not read.
         c.location = {"A", "", 1.5, 2.0, 3.0, true};
       }},
      {"a date-time is the default location", "location = 1979-05-27T07:32:00Z\n", nullptr},
      {"zmanim array", "zmanim = [72, 50]\n",
       [](AppConfig& c) {
         // Array positions follow the field order, so 72 goes to alos and 50 to tefillin. The
         // later zmanim fields keep their defaults.
         c.zmanim.alos_minutes_before_sunrise = 72;
         c.zmanim.tefillin_minutes_before_sunrise = 50;
       }},
      {"empty zmanim table", "[zmanim]\n", nullptr},
      {"negative offsets are read", "[zmanim]\nalos_minutes_before_sunrise = -5\n",
       [](AppConfig& c) { c.zmanim.alos_minutes_before_sunrise = -5; }},
      {"zmanim as a local date", "zmanim = 2026-01-01\n", nullptr},
  };
  check_toml_reads(cases);
}

TEST(LocationReaders, TomlErrors) {
  // Conversion goes one way: an integer is accepted for a double, but 72.0 is refused for an
  // integer field. 9223372036854775808 is one above the i64 maximum, so it has the right kind and
  // fails as an invalid value. A flag does not accept 1 for true.
  const FailCase cases[] = {
      {"latitude as a string", "[location]\nlatitude = \"40\"\n", "invalid type: string \"40\", expected f64"},
      {"israel as an integer", "[location]\nisrael = 1\n", "invalid type: integer `1`, expected a boolean"},
      {"location as an integer", "location = 7\n", "invalid type: integer `7`, expected struct LocationConfig"},
      {"a float for minutes", "[zmanim]\nalos_minutes_before_sunrise = 72.0\n",
       "invalid type: floating point `72.0`, expected i64"},
      {"beyond i64", "[zmanim]\ntzeis_minutes_after_sunset = 9223372036854775808\n",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"zmanim as a string", "zmanim = \"x\"\n", "invalid type: string \"x\", expected struct ZmanimConfig"},
  };
  check_toml_fails(cases);
}

TEST(LocationReaders, TomlErrorCarriesKeyPathAndPosition) {
  TomlResult<AppConfig> r = parse_app_config("[location]\nname = \"x\"\nlatitude = \"north\"\n");
  ASSERT_FALSE(r);
  // The message alone does not say which field failed. The path names the section and then the
  // key.
  EXPECT_EQ(r.error().keys(), (std::vector<std::string>{"location", "latitude"}));
  EXPECT_EQ(r.error().text(),
            "TOML parse error at line 3, column 12\n"
            "  |\n"
            "3 | latitude = \"north\"\n"
            "  |            ^^^^^^^\n"
            "invalid type: string \"north\", expected f64\n");
}

TEST(ServicesReaders, TomlForms) {
  // A given list replaces the default list as a whole, and an empty one leaves no times at all.
  // Entries are kept unchanged, including surrounding spaces, duplicates, empty texts and words
  // that are not times. A rule written as {} or as a date becomes a default rule instead of being
  // dropped.
  const ReadCase cases[] = {
      {"rules alone keep the fixed times", "[[services.rules]]\nanchor = \"sunrise\"\n",
       [](AppConfig& c) { c.services.rules = {rule_with([](ServiceRule& r) { r.anchor = ScheduleAnchor::sunrise; })}; }},
      {"an empty list stays empty", "[services]\nshacharis = []\n", [](AppConfig& c) { c.services.shacharis.clear(); }},
      {"texts are stored unchanged", "[services]\nmincha = [\" 13:30 \", \"soon\", \"soon\", \"\"]\n",
       [](AppConfig& c) { c.services.mincha = {" 13:30 ", "soon", "soon", ""}; }},
      {"an empty inline rule and a date-time rule are default rules",
       "[services]\nrules = [{}, 2026-05-01]\n", [](AppConfig& c) { c.services.rules = {ServiceRule{}, ServiceRule{}}; }},
      {"a rule in array form", "[services]\nrules = [[false, \"shacharis\"]]\n",
       [](AppConfig& c) {
         // The array form sets the first two rule fields, enabled and service. The anchor, offset,
         // rounding and days come from the default rule.
         c.services.rules = {rule_with([](ServiceRule& r) {
           r.enabled = false;
           r.service = ServiceKind::shacharis;
         })};
       }},
      {"a rule with eight elements ignores the eighth",
       "[services]\nrules = [[true, \"maariv\", \"tzeis\", 10, \"up\", 15, [\"friday\"], \"surplus\"]]\n",
       [](AppConfig& c) {
         // All seven fields are given in declaration order, with the days as a nested array in
         // last place. The eighth element is ignored.
         c.services.rules = {ServiceRule{true, ServiceKind::maariv, ScheduleAnchor::tzeis, 10, ScheduleRounding::up, 15,
                                         {ScheduleDay::friday}}};
       }},
      {"days keep order and duplicates; limits are not the reader's",
       "[[services.rules]]\ndays = [\"friday\", \"friday\", \"sunday\"]\nrounding_minutes = 500\n"
       "[[services.rules]]\ndays = []\nrounding_minutes = 0\n",
       [](AppConfig& c) {
         // Two [[services.rules]] headers make two rules, in the order written.
         c.services.rules = {
             rule_with([](ServiceRule& r) {
               // The days are kept as a plain sequence, not a set: friday stays twice and sunday
               // stays last. Code that walks the days has to cope with repeats.
               r.days = {ScheduleDay::friday, ScheduleDay::friday, ScheduleDay::sunday};
               // Neither 500 here nor 0 in the second rule is refused, so anything that divides by
               // the rounding minutes needs its own guard against 0.
               r.rounding_minutes = 500;
             }),
             rule_with([](ServiceRule& r) { r.rounding_minutes = 0; }),
         };
       }},
      {"services in array form", "services = [[\"06:00\"], [], [\"20:00\"], [{anchor = \"tzeis\"}], \"surplus\"]\n",
       [](AppConfig& c) {
         c.services.shacharis = {"06:00"};
         // The empty second array clears the default afternoon times. It does not mean "not
         // given"; leaving a list at its default takes a shorter array or a missing key.
         c.services.mincha = {};
         c.services.maariv = {"20:00"};
         c.services.rules = {rule_with([](ServiceRule& r) { r.anchor = ScheduleAnchor::tzeis; })};
       }},
      {"services as a date-time", "services = 07:00:00\n", nullptr},
  };
  check_toml_reads(cases);
}

TEST(ServicesReaders, TomlErrors) {
  // A list field accepts nothing but an array, so a single string or a single [services.rules]
  // table is refused. An unquoted 20:00:00 is a TOML time and not a text, and the message calls it
  // a map. Unlike a whole section given as a date, a list given as a date is an error and not a
  // default.
  const FailCase cases[] = {
      {"a single string for a list", "[services]\nshacharis = \"06:30\"\n",
       "invalid type: string \"06:30\", expected a sequence"},
      {"a list with an integer", "[services]\nshacharis = [\"06:30\", 7]\n", "invalid type: integer `7`, expected a string"},
      {"an unquoted time in a list", "[services]\nmaariv = [20:00:00]\n", "invalid type: map, expected a string"},
      {"a fixed-time list as a date-time", "[services]\nmincha = 13:00:00\n", "invalid type: map, expected a sequence"},
      {"a single rule table", "[services.rules]\nanchor = \"sunrise\"\n", "invalid type: map, expected a sequence"},
      {"rules as a date-time", "[services]\nrules = 2026-01-01\n", "invalid type: map, expected a sequence"},
      {"a rule of the wrong kind", "[services]\nrules = [5]\n", "invalid type: integer `5`, expected struct ServiceRule"},
      {"negative rounding minutes", "[[services.rules]]\nrounding_minutes = -1\n",
       "invalid value: integer `-1`, expected u32"},
      {"rounding minutes beyond u32", "[[services.rules]]\nrounding_minutes = 4294967296\n",
       "invalid value: integer `4294967296`, expected u32"},
      {"a capitalised day", "[[services.rules]]\ndays = [\"Friday\"]\n", ALL_DAYS_ERROR},
      {"days as a date-time", "[[services.rules]]\ndays = 2026-01-01\n", "invalid type: map, expected a sequence"},
      {"services as a boolean", "services = true\n", "invalid type: boolean `true`, expected struct ServicesConfig"},
  };
  check_toml_fails(cases);
}

TEST(ClassesReaders, TomlForms) {
  // A table without items keeps the four default classes, while an empty items list removes them.
  // Entries may be tables or arrays of time and label. In the array form of classes, the outermost
  // array holds the section's fields, which is why the single entry sits three brackets deep.
  const ReadCase cases[] = {
      {"a table without items keeps the four classes", "[classes]\nunknown = 1\n", nullptr},
      {"an empty list stays empty", "[classes]\nitems = []\n", [](AppConfig& c) { c.classes.items.clear(); }},
      {"entries as tables", "[[classes.items]]\ntime = \"09:00\"\nlabel_he = \"גמרא\"\n",
       [](AppConfig& c) { c.classes.items = {{"09:00", "גמרא"}}; }},
      {"entries as arrays; a third element is ignored", "[classes]\nitems = [[\"09:00\", \"a\"], [\"10:00\", \"b\", 3]]\n",
       [](AppConfig& c) { c.classes.items = {{"09:00", "a"}, {"10:00", "b"}}; }},
      {"classes in array form", "classes = [[[\"09:00\", \"a\"]], \"surplus\"]\n",
       [](AppConfig& c) { c.classes.items = {{"09:00", "a"}}; }},
      {"classes as a date-time", "classes = 2026-01-01\n", nullptr},
      {"an empty classes array", "classes = []\n", nullptr},
  };
  check_toml_reads(cases);
}

TEST(ClassesReaders, TomlErrors) {
  // Class entries have no defaults for their two fields. If both are missing, time is reported
  // first, and a time of the wrong type is reported before the missing label. In an array the
  // elements are read before the length is judged: [5] fails on the integer, ["09:00"] on length
  // 1. An entry given as a date has no keys, so it lacks time.
  const FailCase cases[] = {
      {"time only", "[[classes.items]]\ntime = \"09:00\"\n", "missing field `label_he`"},
      {"label only", "[[classes.items]]\nlabel_he = \"a\"\n", "missing field `time`"},
      {"neither key", "[[classes.items]]\nother = 1\n", "missing field `time`"},
      {"a wrong time type wins over the missing label", "[[classes.items]]\ntime = 615\n",
       "invalid type: integer `615`, expected a string"},
      {"an array of one", "[classes]\nitems = [[\"09:00\"]]\n", "invalid length 1, expected struct ClassItem with 2 elements"},
      {"an empty array", "[classes]\nitems = [[]]\n", "invalid length 0, expected struct ClassItem with 2 elements"},
      {"an element read before the length is judged", "[classes]\nitems = [[5]]\n",
       "invalid type: integer `5`, expected a string"},
      {"an unquoted local time", "[[classes.items]]\ntime = 06:15:00\nlabel_he = \"a\"\n",
       "invalid type: map, expected a string"},
      {"an entry as a date-time", "[classes]\nitems = [2026-01-01]\n", "missing field `time`"},
      {"an entry of the wrong kind", "[classes]\nitems = [\"09:00\"]\n",
       "invalid type: string \"09:00\", expected struct ClassItem"},
      {"items as a date-time", "[classes]\nitems = 2026-01-01\n", "invalid type: map, expected a sequence"},
  };
  check_toml_fails(cases);
}

TEST(ClassesReaders, TomlEntryErrorCarriesItsPathAndPosition) {
  TomlResult<AppConfig> r = parse_app_config("ticker_text = \"\"\n\n[[classes.items]]\ntime = \"09:00\"\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "missing field `label_he`");
  // The path ends at the list and holds no index. With several entries, the position in the text
  // is what tells them apart.
  EXPECT_EQ(r.error().keys(), (std::vector<std::string>{"classes", "items"}));
  EXPECT_TRUE(r.error().text().starts_with("TOML parse error at line 3, column 1\n")) << r.error().text();
}

TEST(LocationAndScheduleReaders, JsonForms) {
  // Numbers follow the same rule as in TOML: 31 and 3e0 are both accepted for doubles. The keys of
  // a class object may come in either order, as the entry with label_he first shows.
  const ReadCase cases[] = {
      {"an integer latitude", R"({"location": {"latitude": 31}})", [](AppConfig& c) { c.location.latitude = 31.0; }},
      {"a short location array", R"({"location": ["Haifa", "12345"]})",
       [](AppConfig& c) {
         c.location.name = "Haifa";
         c.location.zip_code = "12345";
       }},
      {"a full location array", R"({"location": ["A", "", 1.5, 2, 3e0, true]})",
       [](AppConfig& c) { c.location = {"A", "", 1.5, 2.0, 3.0, true}; }},
      {"zmanim array", R"({"zmanim": [72, 50]})",
       [](AppConfig& c) {
         c.zmanim.alos_minutes_before_sunrise = 72;
         c.zmanim.tefillin_minutes_before_sunrise = 50;
       }},
      {"rules as objects and arrays", R"({"services": {"rules": [{}, [false, "shacharis"], {"offset_minutes": -15}]}})",
       [](AppConfig& c) {
         // Three rules are expected in document order. The third is a plain default rule although
         // its object sets an offset, because -15 is the default offset.
         c.services.rules = {ServiceRule{}, rule_with([](ServiceRule& r) {
                               r.enabled = false;
                               r.service = ServiceKind::shacharis;
                             }),
                             ServiceRule{}};
       }},
      {"an empty list stays empty", R"({"services": {"maariv": []}})", [](AppConfig& c) { c.services.maariv.clear(); }},
      {"services array of two", R"({"services": [["06:00"], []]})",
       [](AppConfig& c) {
         // With two elements given, the shacharis list is replaced and the mincha list emptied.
         // The maariv times and the rules keep their defaults.
         c.services.shacharis = {"06:00"};
         c.services.mincha = {};
       }},
      {"classes array", R"({"classes": [[["09:00", "a"]]]})", [](AppConfig& c) { c.classes.items = {{"09:00", "a"}}; }},
      {"classes without items", R"({"classes": {}})", nullptr},
      {"class entries as arrays and objects", R"({"classes": {"items": [["09:00", "a"], {"label_he": "b", "time": "10:00"}]}})",
       [](AppConfig& c) { c.classes.items = {{"09:00", "a"}, {"10:00", "b"}}; }},
  };
  check_json_reads(cases);
}

TEST(LocationAndScheduleReaders, JsonErrors) {
  // Objects are read in sorted key order, so latitude is reported before name although name is
  // written first. Arrays are read by position, and a bad element wins over the surplus: seven
  // location elements starting with 5 fail on the integer. A class array can fail both ways, with
  // separate wording for fewer than two elements and for more. Null is refused for flags, texts,
  // sections and rules alike.
  const FailCase cases[] = {
      {"israel null", R"({"location": {"israel": null}})", "invalid type: null, expected a boolean"},
      {"name null", R"({"location": {"name": null}})", "invalid type: null, expected a string"},
      {"zmanim null", R"({"zmanim": null})", "invalid type: null, expected struct ZmanimConfig"},
      {"location null", R"({"location": null})", "invalid type: null, expected struct LocationConfig"},
      {"offset as a float", R"({"services": {"rules": [{"offset_minutes": -15.0}]}})",
       "invalid type: floating point `-15.0`, expected i64"},
      {"minutes as a float", R"({"zmanim": {"alos_minutes_before_sunrise": 72.0}})",
       "invalid type: floating point `72.0`, expected i64"},
      {"minutes beyond i64", R"({"zmanim": {"alos_minutes_before_sunrise": 9223372036854775808}})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"latitude as a string", R"({"location": {"latitude": "40"}})", "invalid type: string \"40\", expected f64"},
      {"seven location elements", R"({"location": ["A", "", 1, 2, 3, true, "x"]})",
       "invalid length 7, expected fewer elements in array"},
      {"an element fault before the surplus", R"({"location": [5, "", 1, 2, 3, true, "x"]})",
       "invalid type: integer `5`, expected a string"},
      {"the key that sorts first is reported", R"({"location": {"name": 1, "latitude": "x"}})",
       "invalid type: string \"x\", expected f64"},
      {"a single string for a list", R"({"services": {"shacharis": "06:30"}})",
       "invalid type: string \"06:30\", expected a sequence"},
      {"a list with an integer", R"({"services": {"shacharis": ["06:30", 7]}})",
       "invalid type: integer `7`, expected a string"},
      {"a rule of the wrong kind", R"({"services": {"rules": [null]}})", "invalid type: null, expected struct ServiceRule"},
      {"rules as an object", R"({"services": {"rules": {}}})", "invalid type: map, expected a sequence"},
      {"services array of five", R"({"services": [[], [], [], [], []]})", "invalid length 5, expected fewer elements in array"},
      {"classes array of two", R"({"classes": [[], []]})", "invalid length 2, expected fewer elements in array"},
      {"a rule array of eight", R"({"services": {"rules": [[true, "mincha", "sunset", 0, "none", 1, [], 0]]}})",
       "invalid length 8, expected fewer elements in array"},
      {"zmanim array of six", R"({"zmanim": [1, 2, 3, 4, 5, 6]})", "invalid length 6, expected fewer elements in array"},
      {"a capitalised day", R"({"services": {"rules": [{"days": ["Friday"]}]}})", ALL_DAYS_ERROR},
      {"three strings for a class", R"({"classes": {"items": [["a", "b", "c"]]}})",
       "invalid length 3, expected fewer elements in array"},
      {"one string for a class", R"({"classes": {"items": [["a"]]}})",
       "invalid length 1, expected struct ClassItem with 2 elements"},
      {"an empty class array", R"({"classes": {"items": [[]]}})",
       "invalid length 0, expected struct ClassItem with 2 elements"},
      {"a class without its label", R"({"classes": {"items": [{"time": "09:00"}]}})", "missing field `label_he`"},
      {"a class of the wrong kind", R"({"classes": {"items": [1]}})", "invalid type: integer `1`, expected struct ClassItem"},
  };
  check_json_fails(cases);
}

TEST(LocationAndScheduleReaders, KeyMatchersGivePositionsInKeyOrder) {
  // Positions start at 0 and follow the order of the array form. The israel flag at 5 is the sixth
  // location element and days at 6 the seventh of a rule, as in the full arrays above.
  EXPECT_EQ(location_config_field_index("name"), 0u);
  EXPECT_EQ(location_config_field_index("israel"), 5u);
  EXPECT_EQ(service_rule_field_index("days"), 6u);
  EXPECT_EQ(classes_config_field_index("items"), 0u);
  EXPECT_EQ(class_item_field_index("label_he"), 1u);
  // An unknown key gives nullopt, not an error, and this lets documents carry extra keys. Neither
  // letter case nor a leading space is forgiven, so a mistyped key silently leaves its field at
  // the default.
  EXPECT_EQ(location_config_field_index("Name"), std::nullopt);
  EXPECT_EQ(zmanim_config_field_index(" alos_minutes_before_sunrise"), std::nullopt);
}

}  // namespace
}  // namespace halvoro::config

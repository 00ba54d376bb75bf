// Our parser against toml++ on documents both understand (TOML 1.0 within 64-bit integers): the
// two trees, dumped in one canonical form, must agree.
#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <sstream>
#include <string>

// Must come before the include: with exceptions off, ::toml::parse returns a result that tests
// false on failure and carries error(), which the test below relies on.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "lib/toml/toml.h"

namespace {

// Both libraries live in namespace toml; the signature picks ours.
constexpr auto parse_ours = static_cast<std::expected<toml::Value, toml::ParseError> (*)(std::string_view)>(&toml::parse);

// to_chars without a precision writes the shortest text that reads back as the same double, so
// equal texts mean equal values and -0.0 stays apart from 0.0. NaN is caught first because its
// sign could otherwise show in the text.
std::string number(double d) {
  if (std::isnan(d)) return "nan";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// Recurses into arrays and tables. The prefix keeps kinds apart, so integer 1 gives "i:1" and
// float 1.0 gives "f:1". Table entries are written in stored order, unsorted, so they match
// dump_plus only if the parser keeps them in byte order of their keys.
std::string dump(const toml::Value& v) {
  switch (v.kind()) {
    case toml::Kind::string: return "s:" + v.as_string();
    case toml::Kind::integer: return "i:" + v.as_integer().to_string();
    case toml::Kind::floating: return "f:" + number(v.as_float().value);
    case toml::Kind::boolean: return v.as_boolean() ? "true" : "false";
    case toml::Kind::date_time: {
      const auto& d = v.as_date_time();
      std::ostringstream out;
      // The kind goes out as its enum number, which must agree with the 0 to 3 written by
      // dump_plus.
      out << "dt:" << static_cast<int>(d.kind) << ":" << d.date.year << "-" << d.date.month << "-" << d.date.day
          << "T" << d.time.hour << ":" << d.time.minute << ":" << d.time.second << "." << d.time.nanosecond
          << "@" << d.offset_minutes;
      return out.str();
    }
    case toml::Kind::array: {
      std::string out = "[";
      for (const auto& item : v.as_array().items) out += dump(item) + ",";
      return out + "]";
    }
    case toml::Kind::table: {
      std::string out = "{";
      for (const auto& e : v.as_table().entries) out += e.key + "=" + dump(e.value) + ",";
      return out + "}";
    }
  }
  return "?";
}

// Each as_ call yields null unless the node has that type, so one branch at most applies. The
// texts must match dump character for character.
std::string dump_plus(const ::toml::node& n) {
  if (auto s = n.as_string()) return "s:" + s->get();
  if (auto i = n.as_integer()) return "i:" + std::to_string(i->get());
  if (auto f = n.as_floating_point()) return "f:" + number(f->get());
  if (auto b = n.as_boolean()) return b->get() ? "true" : "false";
  auto time_text = [](const ::toml::time& t) {
    std::ostringstream out;
    // toml++ keeps these fields in 8-bit integers, which a stream would print as characters
    // without the cast.
    out << "T" << int(t.hour) << ":" << int(t.minute) << ":" << int(t.second) << "." << t.nanosecond;
    return out.str();
  };
  auto date_text = [](const ::toml::date& d) {
    std::ostringstream out;
    out << d.year << "-" << int(d.month) << "-" << int(d.day);
    return out.str();
  };
  // Absent parts are written as zeros, as dump prints them: 1979-05-27 becomes
  // "dt:2:1979-5-27T0:0:0.0@0".
  if (auto d = n.as_date()) return "dt:2:" + date_text(d->get()) + "T0:0:0.0@0";
  if (auto t = n.as_time()) return "dt:3:0-0-0" + time_text(t->get()) + "@0";
  if (auto dt = n.as_date_time()) {
    const auto& v = dt->get();
    // 0 is a date-time with an offset, 1 one without. A local time also ends in "@0", so only the
    // kind tells it from one in Z; -08:00 ends in "@-480".
    int kind = v.offset ? 0 : 1;
    return "dt:" + std::to_string(kind) + ":" + date_text(v.date) + time_text(v.time) + "@" +
           std::to_string(v.offset ? v.offset->minutes : 0);
  }
  if (auto a = n.as_array()) {
    std::string out = "[";
    for (const auto& item : *a) out += dump_plus(item) + ",";
    return out + "]";
  }
  if (auto t = n.as_table()) {
    // Sorts by the bytes of the key, whatever order toml++ iterates in.
    std::map<std::string, std::string> sorted;
    for (const auto& [k, v] : *t) sorted[std::string(k.str())] = dump_plus(v);
    std::string out = "{";
    for (const auto& [k, v] : sorted) out += k + "=" + v + ",";
    return out + "}";
  }
  return "?";
}

TEST(TomlCrossCheck, AgreesWithTomlPlusPlus) {
  // The integers reach both ends of the signed 64-bit range, the widest toml++ can hold.
  const char* docs[] = {
      R"(title = "TOML \"Example\" \u05E9"
[owner]
name = 'Tom'
dob = 1979-05-27T07:32:00-08:00
[database]
ports = [ 8000, 8001, 8002 ]
data = [ ["delta", "phi"], [3.14] ]
temp_targets = { cpu = 79.5, case = 72.0 }
enabled = true
[servers.alpha]
ip = "10.0.0.1"
[[products]]
name = "Hammer"
sku = 738594937
[[products]]
[[products]]
name = "Nail"
color = "gray"
)",
      "int = [+99, -17, 0, 1_000, 0xDEADBEEF, 0o755, 0b11010110, 9223372036854775807, -9223372036854775808]\n"
      "flt = [+1.0, 3.1415, -0.01, 5e+22, 1e06, -2E-2, 6.626e-34, 224_617.445_991, -0.0, inf, -inf]\n"
      "dt = [1979-05-27T07:32:00Z, 1979-05-27 00:32:00.999999, 1979-05-27, 00:32:00.5, 07:32:00]\n"
      "str = [\"\"\"\nRoses\\\n   are red\"\"\", '''\nkeep \\n''', \"a\\tb\", '']\n"
      "a.b.\"c d\".e = 1\n"
      "\"\" = 'empty key'\n",
  };
  for (const char* doc : docs) {
    auto ours = parse_ours(doc);
    ASSERT_TRUE(ours.has_value()) << ours.error().message;
    // The second argument is a source name for error messages.
    auto theirs = ::toml::parse(std::string_view(doc), std::string_view("doc"));
    ASSERT_TRUE(theirs) << theirs.error().description();
    EXPECT_EQ(dump(*ours), dump_plus(theirs.table())) << doc;
  }
}

}  // namespace

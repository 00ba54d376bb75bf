// The schedule, classes and content editors drawn headless: what their widgets show for the draft,
// and what clicks and typing do to it.
#include <gtest/gtest.h>

#include <functional>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/owner_center.h"
#include "src/app/settings/pages/names_boxes.h"
#include "src/app/settings/pages/pages.h"
#include "src/app/settings/pages/service_rules.h"
#include "src/app/settings/pages/time_field.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;
using config::ScheduleDay;

// One body drawn every frame in a tall settings-styled window, so nothing is scrolled away.
struct Editors : halvoro::testing::TestingValues {
  // The draw callback captures this, so an Editors must stay where it was built. The constructor
  // only installs the callback; draw() supplies the body and runs the first frame, which leaves a
  // derived fixture time to fill the draft first.
  explicit Editors(float width = 1000) : editor(editor_draft_from_config(halvoro::testing::onboarded_config(), "config.toml")), width(width) {
    h.set_draw([this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      // Named through this because the constructor parameter has the same name and the lambda does
      // not capture it.
      ImGui::SetNextWindowSize(ImVec2(this->width, 2400));
      ImGui::Begin("Owner Center", nullptr, ImGuiWindowFlags_NoTitleBar);
      {
        kit::SettingsStyle style;
        PageEnv page{h.ctx, editor};
        OwnerCenterEnv env{h.ctx, editor, testing_state(), std::nullopt, pending_apply};
        // No body is set until draw() is called, and calling an empty std::function would throw.
        if (body) body(env);
        (void)page;
      }
      ImGui::End();
    });
  }
  // Replaces the body and runs one frame at once, so widgets can be looked up right after the
  // call. The body is kept for later frames, so whatever it captures by reference must outlive
  // them. Calling it again switches to another view over the same draft.
  void draw(std::function<void(OwnerCenterEnv&)> b) {
    body = std::move(b);
    h.frame();
  }
  // A click, then one more frame: a list changes after its rows are drawn, so the frame after
  // the click shows the result.
  void click(std::string_view path) {
    h.click(path);
    h.frame();
  }
  // A widget that was not drawn gives "<missing>" and not an empty text, so a check against ""
  // cannot pass just because the field is absent.
  std::string value(std::string_view path) const {
    const auto* w = h.find(path);
    return w ? w->value : "<missing>";
  }
  // The expectation inside makes a missing widget fail the test even under EXPECT_FALSE, where the
  // returned false alone would look like a disabled button.
  bool enabled(std::string_view path) const {
    const auto* w = h.find(path);
    EXPECT_NE(w, nullptr) << path;
    return w && w->enabled;
  }

  EditorState editor;
  float width;
  std::optional<config::AppConfig> pending_apply;
  std::function<void(OwnerCenterEnv&)> body;
  // As tall as the window drawn above, so the whole window is on the display and can be clicked.
  // Declared last, it is destroyed before the editor and body that its draw callback uses.
  SettingsHarness h{ImVec2(1280, 2400)};
};

// "7 : 45 PM" as the three pickers show it, or "text" for the text face with its warning.
std::string shown(const Editors& e, std::string_view scope) {
  // Copied to a std::string so that the path suffixes can be appended with +.
  const std::string s(scope);
  if (e.h.find(s + "/text") != nullptr) {
    // A text face that lacks its warning gets a wording of its own, which matches no expected
    // value and so fails the comparison.
    return e.h.has_label("Use HH:MM until corrected") ? "text" : "text without warning";
  }
  return e.value(s + "/hour") + " : " + e.value(s + "/minute") + " " + e.value(s + "/ampm");
}

TEST(TimeOfDayField, ShowsPickersForTimesAndTheTextFaceForAnythingElse) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // 00:00 and 12:30 cover both meanings of 12 on a twelve-hour clock. Spaces around a time are
  // accepted, while an AM suffix, a dot, seconds or hour 24 lead to the text face.
  const Case cases[] = {
      {"19:45", "7 : 45 PM"}, {"00:00", "12 : 00 AM"}, {"12:30", "12 : 30 PM"}, {" 07:05 ", "7 : 05 AM"},
      {"", "text"},           {"8:15 AM", "text"},     {"7.30", "text"},       {"07:45:00", "text"},
      {"24:00", "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new fixture for each case keeps widget state from one text out of the next.
    Editors e;
    std::string time = c.text;
    e.draw([&](OwnerCenterEnv&) { kit::wrap_row([&] { time_of_day_field("clock", time); }); });
    // Further frames give a delayed rewrite of the text the chance to show up before the check
    // below.
    e.h.frames(2);
    EXPECT_EQ(shown(e, "clock"), c.shown);
    EXPECT_EQ(time, c.text);  // showing never rewrites the text
  }
  Editors e;
  std::string empty;
  e.draw([&](OwnerCenterEnv&) { time_of_day_field("clock", empty); });
  ASSERT_NE(e.h.find("clock/text"), nullptr);
  // For an empty text field the harness reports the placeholder as the label.
  EXPECT_EQ(e.h.find("clock/text")->label, "8:15 AM");  // the placeholder
}

TEST(TimeOfDayField, PickersWriteTheCanonicalTimeOnlyWhenChanged) {
  Editors e;
  std::string time = " 07:05 ";
  e.draw([&](OwnerCenterEnv&) { kit::wrap_row([&] { time_of_day_field("clock", time); }); });
  e.click("clock/hour");  // opening and closing a list changes nothing
  // The second click closes the list without choosing an option.
  e.click("clock/hour");
  e.h.frames(3);
  EXPECT_EQ(time, " 07:05 ");

  e.click("clock/ampm");  // the list sizes itself on its first frame
  ASSERT_NE(e.h.find("clock/ampm/option/1"), nullptr);
  EXPECT_EQ(e.h.find("clock/ampm/option/1")->label, "PM");
  e.click("clock/ampm/option/1");
  // 07:05 AM becomes 19:05, and the spaces around the old text are gone because a change writes
  // the whole time anew as HH:MM.
  EXPECT_EQ(time, "19:05");
  EXPECT_EQ(shown(e, "clock"), "7 : 05 PM");

  // Hour 12 with AM is hour 00.
  e.click("clock/ampm");
  e.click("clock/ampm/option/0");
  e.click("clock/hour");
  // Options count from zero, so option 11 is the twelfth hour entry, 12. With AM already chosen,
  // 07:05 turns into 00:05.
  e.click("clock/hour/option/11");
  EXPECT_EQ(time, "00:05");
  e.click("clock/ampm");
  e.click("clock/ampm/option/1");
  // Hour 12 stays 12 under PM; adding twelve to it as for other hours would give 24, which the
  // pickers cannot show.
  EXPECT_EQ(time, "12:05");
}

TEST(TimeOfDayField, ATypedMinuteIsKeptWithinItsRange) {
  Editors e;
  // A one-digit hour is accepted as a time, and the write below pads it to two digits.
  std::string time = "7:05";
  e.draw([&](OwnerCenterEnv&) { kit::wrap_row([&] { time_of_day_field("clock", time); }); });
  // A double click turns the drag field into a number field with its text selected.
  e.click("clock/minute");
  e.click("clock/minute");
  // The selected text is replaced, so the field holds 75 and not 0575. Enter then commits it, and
  // it is limited to 59 without carrying into the hour.
  e.h.type("75");
  e.h.frame();
  e.h.press_key(ImGuiKey_Enter);
  e.h.frames(2);
  EXPECT_EQ(time, "07:59");
  EXPECT_EQ(shown(e, "clock"), "7 : 59 AM");
}

TEST(TefillosPage, RemovingAnEntryRelabelsTheRestAndAddAppendsTheDefault) {
  Editors e;
  e.editor.draft.services.shacharis = {"06:30", "07:00", "07:45"};
  // A one-digit minute is not taken as a time, so this entry shows the text face.
  e.editor.draft.services.mincha = {"1:5"};
  e.draw([](OwnerCenterEnv& env) {
    PageEnv page = env.page();
    tefillah_schedule_section(page);
  });
  EXPECT_EQ(shown(e, "owner_shacharis/Shacharis/entry/2/clock"), "7 : 45 AM");
  EXPECT_EQ(shown(e, "owner_mincha/Mincha/entry/0/clock"), "text");

  // Path indexes count from zero while the visible names count from one: entry/1 is "Service 2",
  // here 07:00. After the removal 07:45 moves into that place and takes over its name, and entry/2
  // is no longer drawn.
  e.click("owner_shacharis/Shacharis/entry/1/Remove");
  EXPECT_EQ(e.editor.draft.services.shacharis, (std::vector<std::string>{"06:30", "07:45"}));
  EXPECT_NE(e.h.find("owner_shacharis/Shacharis/entry/1/Service 2"), nullptr);
  EXPECT_EQ(e.h.find("owner_shacharis/Shacharis/entry/2/Service 3"), nullptr);
  EXPECT_EQ(shown(e, "owner_shacharis/Shacharis/entry/1/clock"), "7 : 45 AM");

  e.click("owner_maariv/Maariv/+ Add Maariv time");
  e.click("owner_maariv/Maariv/+ Add Maariv time");
  const auto& maariv = e.editor.draft.services.maariv;
  // The defaults may already hold Maariv times, so only the last two entries are checked. The
  // assertion also keeps the index arithmetic below from wrapping on a short list.
  ASSERT_GE(maariv.size(), 2u);
  EXPECT_EQ(maariv[maariv.size() - 1], "18:00");
  EXPECT_EQ(maariv[maariv.size() - 2], "18:00");

  // The rules start folded away.
  EXPECT_EQ(e.value("Calculated times based on zmanim"), "closed");
  // The contents of a closed section are not drawn at all, so its button cannot be found.
  EXPECT_EQ(e.h.find("Add automatic rule"), nullptr);
}

TEST(FixedServiceTimes, TheAdvancedViewShowsRawTextAndAddsMidnight) {
  Editors e;
  e.editor.draft.services.mincha = {"17:00"};
  e.draw([](OwnerCenterEnv& env) { fixed_service_times_section(env); });
  EXPECT_EQ(e.value("svc_mincha/entry/0/time"), "17:00");
  // This view appends 00:00, whereas the add button on the owner page appends 18:00.
  e.click("svc_mincha/Add time");
  EXPECT_EQ(e.editor.draft.services.mincha, (std::vector<std::string>{"17:00", "00:00"}));
  e.click("svc_mincha/entry/0/Remove");
  // Index 0 again, because the remaining entry moved down after the first removal.
  e.click("svc_mincha/entry/0/Remove");
  EXPECT_TRUE(e.editor.draft.services.mincha.empty());
  // Here the rules editor is visible without opening a section first, unlike on the owner page.
  EXPECT_NE(e.h.find("Add automatic rule"), nullptr);
}

// A rules editor over one list, drawn alone.
struct Rules : Editors {
  // The list is moved into its member before the constructor body runs, so the frame that draw()
  // renders already sees it.
  explicit Rules(std::vector<config::ServiceRule> list) : rules(std::move(list)) {
    draw([this](OwnerCenterEnv&) { schedule_rules_editor(rules); });
  }
  // Edited in place by the widgets. A test may also write to it directly, but must run a frame
  // before the widgets show the new value.
  std::vector<config::ServiceRule> rules;
};

TEST(ScheduleRulesEditor, DayButtonsFollowTheClicks) {
  using D = ScheduleDay;
  // Days are kept in the order they were clicked, not in weekday order. One click on a chosen day
  // removes each copy of it, so two Sundays become none. "Every day" empties the list, which is
  // how a rule without a day limit is stored.
  struct Case {
    const char* name;
    std::vector<D> before;
    std::vector<const char*> clicks;
    std::vector<D> after;
  };
  const Case cases[] = {
      {"fri then mon", {}, {"Fri", "Mon"}, {D::friday, D::monday}},
      {"fri again", {D::friday, D::monday}, {"Fri"}, {D::monday}},
      {"sun twice, one click", {D::sunday, D::sunday}, {"Sun"}, {}},
      {"every day", {D::tuesday, D::saturday}, {"Every day"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config::ServiceRule rule;
    rule.days = c.before;
    Rules r({rule});
    // Each click goes through the fixture's click(), so the next one acts on buttons drawn from
    // the updated list.
    for (const char* b : c.clicks) r.click(std::string("service_rule/0/") + b);
    EXPECT_EQ(r.rules[0].days, c.after);
  }
}

TEST(ScheduleRulesEditor, OutOfRangeValuesShowInRangeWithoutRewritingAndExactKeepsTheMinutes) {
  config::ServiceRule rule;
  // Both values lie outside what the widgets show: 900 is displayed as 720 and 0 as 1, while the
  // rule itself keeps the stored numbers until the owner edits them.
  rule.offset_minutes = 900;
  rule.rounding_minutes = 0;
  config::ServiceRule second;
  second.rounding = config::ScheduleRounding::none;
  second.rounding_minutes = 99;  // hidden, so never clamped
  second.enabled = false;
  Rules r({rule, second});
  EXPECT_EQ(r.rules[0].offset_minutes, 900);
  EXPECT_EQ(r.rules[0].rounding_minutes, 0u);
  EXPECT_EQ(r.value("service_rule/0/offset"), "720");
  EXPECT_EQ(r.value("service_rule/0/rounding_minutes"), "1");
  // With rounding set to none the minutes field is not drawn, so nothing can bring 99 into range.
  EXPECT_EQ(r.h.find("service_rule/1/rounding_minutes"), nullptr);
  EXPECT_EQ(r.rules[1].rounding_minutes, 99u);
  EXPECT_EQ(r.value("service_rule/1/rounding"), "Exact");
  EXPECT_EQ(r.value("service_rule/1/enabled"), "false");

  // Choosing Exact in the list hides the minutes and keeps them; Nearest shows them again.
  r.rules[0].rounding_minutes = 10;
  // Draws the directly assigned 10 before the list is opened, so that 10 is the value that has to
  // survive the switch to Exact and back.
  r.h.frame();
  r.click("service_rule/0/rounding");
  r.click("service_rule/0/rounding/option/0");
  r.h.frame();
  EXPECT_EQ(r.rules[0].rounding, config::ScheduleRounding::none);
  EXPECT_EQ(r.h.find("service_rule/0/rounding_minutes"), nullptr);
  r.click("service_rule/0/rounding");
  r.click("service_rule/0/rounding/option/1");
  r.h.frame();
  EXPECT_EQ(r.rules[0].rounding, config::ScheduleRounding::nearest);
  EXPECT_EQ(r.value("service_rule/0/rounding_minutes"), "10");
}

TEST(ScheduleRulesEditor, RemoveAndAdd) {
  config::ServiceRule first, second;
  first.service = config::ServiceKind::shacharis;
  second.service = config::ServiceKind::maariv;
  Rules r({first, second});
  EXPECT_EQ(r.value("service_rule/1/service"), "Maariv");
  r.click("service_rule/0/Remove");
  // Stops the test here if the removal failed, since the next line reads the first element.
  ASSERT_EQ(r.rules.size(), 1u);
  EXPECT_EQ(r.rules[0].service, config::ServiceKind::maariv);
  // The surviving Maariv rule moves to index 0 and is renumbered from Rule 2 to Rule 1.
  EXPECT_NE(r.h.find("service_rule/0/Rule 1"), nullptr);
  EXPECT_EQ(r.h.find("service_rule/1/Rule 2"), nullptr);
  r.click("service_rule/0/Remove");
  EXPECT_TRUE(r.rules.empty());
  r.click("Add automatic rule");
  ASSERT_EQ(r.rules.size(), 1u);
  // Compared with the function's own result, so the test still holds when the default rule
  // changes.
  EXPECT_EQ(r.rules[0], new_schedule_rule());
}

// The Shiurim page as the Owner Center lays it out.
struct Shiurim : Editors {
  explicit Shiurim(std::vector<config::ClassItem> items) {
    editor.draft.classes.items = std::move(items);
    // The items and the page must be set before draw(), which renders a frame immediately.
    editor.page = static_cast<std::uint8_t>(OwnerPage::shiurim);
    draw([](OwnerCenterEnv& env) {
      PageEnv page = env.page();
      owner_center_page(page);
    });
  }
  // The titles in list order, enough to tell how a move or removal rearranged the items.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& c : editor.draft.classes.items) out.push_back(c.label_he);
    return out;
  }
};

TEST(ShiurimPage, MoveAndRemoveButtonsAndTheirEnabledStates) {
  {
    Shiurim one(std::vector<config::ClassItem>{{"19:00", "A"}});
    // A single item is both first and last, so neither direction is open to it.
    EXPECT_FALSE(one.enabled("owner_shiur/0/Shiur 1/Move up"));
    EXPECT_FALSE(one.enabled("owner_shiur/0/Shiur 1/Move down"));
    // Clicking the disabled button must leave the list as it was.
    one.click("owner_shiur/0/Shiur 1/Move down");
    EXPECT_EQ(one.labels(), (std::vector<std::string>{"A"}));
  }

  Shiurim s({{"19:00", "A"}, {"20:00", "B"}, {"21:00", "C"}});
  EXPECT_FALSE(s.enabled("owner_shiur/0/Shiur 1/Move up"));
  EXPECT_TRUE(s.enabled("owner_shiur/0/Shiur 1/Move down"));
  EXPECT_TRUE(s.enabled("owner_shiur/2/Shiur 3/Move up"));
  EXPECT_FALSE(s.enabled("owner_shiur/2/Shiur 3/Move down"));
  // The number in a path is the current position, not the identity of an item. Moving B down gives
  // A, C, B, so B is afterwards reached as Shiur 3 and C as Shiur 2.
  s.click("owner_shiur/1/Shiur 2/Move down");
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_TRUE(s.h.has_label("SHIUR 2"));
  EXPECT_EQ(s.value("owner_shiur/1/Shiur 2/title"), "C");
  s.click("owner_shiur/2/Shiur 3/Move up");
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"A", "B", "C"}));
  s.click("owner_shiur/0/Shiur 1/Remove");
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"B", "C"}));
  EXPECT_FALSE(s.h.has_label("SHIUR 3"));
  EXPECT_EQ(s.value("owner_shiur/0/Shiur 1/title"), "B");
}

TEST(ShiurimPage, AddedClassesShowInBothViews) {
  Shiurim s(std::vector<config::ClassItem>{});
  EXPECT_FALSE(s.h.has_label("SHIUR 1"));
  s.click("+ Add shiur");
  ASSERT_EQ(s.editor.draft.classes.items.size(), 1u);
  // The owner page adds a class at 19:00. The advanced view, further down, adds one at 00:00 with
  // the same title.
  EXPECT_EQ(s.editor.draft.classes.items[0], (config::ClassItem{"19:00", "שיעור"}));
  EXPECT_EQ(shown(s, "owner_shiur/0/Shiur 1/time"), "7 : 00 PM");

  // Swaps the body over the same draft, so an item added in one view must appear in the other: as
  // raw text here, as pickers on the owner page.
  s.draw([](OwnerCenterEnv& env) { classes_section(env); });
  EXPECT_EQ(s.value("classes_editor/class/0/time"), "19:00");
  s.click("Add class");
  EXPECT_EQ(s.editor.draft.classes.items.back(), (config::ClassItem{"00:00", "שיעור"}));
  s.draw([](OwnerCenterEnv& env) {
    PageEnv page = env.page();
    owner_center_page(page);
  });
  EXPECT_EQ(shown(s, "owner_shiur/1/Shiur 2/time"), "12 : 00 AM");
  s.draw([](OwnerCenterEnv& env) { classes_section(env); });
  // Removes the 19:00 class that came from the owner page and leaves the one added in this view.
  s.click("classes_editor/class/0/Remove");
  EXPECT_EQ(s.editor.draft.classes.items, (std::vector<config::ClassItem>{{"00:00", "שיעור"}}));
}

TEST(ZmanimSection, AnyWholeNumberStaysAndCandleLightingIsNotOffered) {
  Editors e;
  // Unlike the rule offset, these fields have no display range: 400 and -5 appear exactly as
  // stored.
  e.editor.draft.zmanim.alos_minutes_before_sunrise = 400;
  e.editor.draft.zmanim.tzeis_minutes_after_sunset = -5;
  // Taken before the first frame, so that a change made merely by drawing the section would be
  // noticed.
  const auto candles = e.editor.draft.zmanim.candle_lighting_minutes_before_sunset;
  e.draw([](OwnerCenterEnv& env) { zmanim_offsets_section(env); });
  e.h.frames(2);
  EXPECT_EQ(e.value("alos"), "400");
  EXPECT_EQ(e.value("tzeis"), "-5");
  EXPECT_EQ(e.editor.draft.zmanim.alos_minutes_before_sunrise, 400);
  EXPECT_EQ(e.editor.draft.zmanim.candle_lighting_minutes_before_sunset, candles);
  EXPECT_TRUE(e.h.has_label("Motzaei Shabbos (minutes after sunset):"));
}

// The Weekly content page as the Owner Center lays it out.
struct Weekly : Editors {
  // The width is adjustable because the layout of the two boxes depends on it.
  explicit Weekly(std::vector<std::string> names, float width = 1000) : Editors(width) {
    editor.draft.content.mispalelim_he = std::move(names);
    editor.page = static_cast<std::uint8_t>(OwnerPage::weekly_content);
    draw([](OwnerCenterEnv& env) {
      PageEnv page = env.page();
      owner_center_page(page);
    });
  }
  const std::vector<std::string>& names() const { return editor.draft.content.mispalelim_he; }
};

TEST(WeeklyContentPage, BoxesEditRowsOfTheTwoEntries) {
  // Each list entry is one box, and each line of its text is one row. The empty second entry still
  // shows one blank row, so there is somewhere to type.
  Weekly w({"Name A\nName B", ""});
  EXPECT_EQ(w.value("weekly_names_left/row/0/name"), "Name A");
  EXPECT_EQ(w.value("weekly_names_left/row/1/name"), "Name B");
  EXPECT_EQ(w.value("weekly_names_right/row/0/name"), "");
  EXPECT_EQ(w.h.find("weekly_names_right/row/1/name"), nullptr);

  w.click("weekly_names_left/row/0/x");
  EXPECT_EQ(w.names()[0], "Name B");
  w.click("weekly_names_left/+ Add row");
  // A new row is just a trailing line break, which splits the text into "Name B" and an empty
  // second row.
  EXPECT_EQ(w.names()[0], "Name B\n");
  EXPECT_EQ(w.value("weekly_names_left/row/1/name"), "");

  // Removing the only row leaves an empty text, shown again as one empty row.
  w.click("weekly_names_right/row/0/x");
  EXPECT_EQ(shown_boxes(w.names())[1], "");
  EXPECT_NE(w.h.find("weekly_names_right/row/0/name"), nullptr);

  // Typing goes into the draft at once.
  w.click("weekly_names_right/row/0/name");
  w.h.type("Cohen");
  w.h.frame();
  // No Enter was pressed and the field still has the focus, yet the draft already holds the text.
  EXPECT_EQ(w.names()[1], "Cohen");
}

TEST(WeeklyContentPage, ShowingThePageNeverChangesTheListAndAnEditWritesOnlyItsBox) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
  };
  // Lists shorter or longer than two entries are the risky ones: drawing two boxes must not pad,
  // merge or cut the stored list.
  const Case cases[] = {{"none", {}}, {"one", {"A"}}, {"three", {"A", "B", "C"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Weekly w(c.names);
    w.h.frames(3);
    EXPECT_EQ(w.names(), c.names);
    // The empty check guards the index, since the first case has no element 0.
    EXPECT_EQ(w.value("weekly_names_left/row/0/name"), c.names.empty() ? "" : c.names[0]);
    EXPECT_NE(w.h.find("weekly_names_right/row/0/name"), nullptr);
  }
  Weekly three({"A", "B", "C"});
  // Entries after the second join the right box as further rows, so B is row 0 and C is row 1,
  // while the stored list keeps its three entries.
  EXPECT_EQ(three.value("weekly_names_right/row/1/name"), "C");

  // Typing into the first box of an empty list writes that box alone.
  Weekly empty({});
  empty.click("weekly_names_left/row/0/name");
  empty.h.type("Cohen");
  empty.h.frame();
  // Exactly one entry: the untouched right box must not add an empty second one.
  EXPECT_EQ(empty.names(), (std::vector<std::string>{"Cohen"}));
}

TEST(WeeklyContentPage, NarrowCardsStackTheBoxes) {
  {
    Weekly wide({"A", "B"}, 1000);
    const auto* l = wide.h.find("weekly_names_left/row/0/name");
    const auto* r = wide.h.find("weekly_names_right/row/0/name");
    // Both pointers are dereferenced below, so a missing field has to end the test here.
    ASSERT_TRUE(l && r);
    // Side by side means that the left field ends before the right one begins, with equal tops and
    // widths to within a pixel.
    EXPECT_LT(l->rect.x1, r->rect.x0);
    EXPECT_NEAR(l->rect.y0, r->rect.y0, 1.0f);
    EXPECT_NEAR(l->rect.width(), r->rect.width(), 1.0f);
  }
  Weekly narrow({"A", "B"}, 600);
  const auto* l = narrow.h.find("weekly_names_left/row/0/name");
  const auto* r = narrow.h.find("weekly_names_right/row/0/name");
  ASSERT_TRUE(l && r);
  // Stacked means that the bottom of the left box's field lies above the top of the right one's.
  EXPECT_LT(l->rect.y1, r->rect.y0);
}

TEST(WeeklyContentPage, TickerNoteAndFallbackTexts) {
  Weekly w({"", ""});
  EXPECT_EQ(w.value("Manual fallback content"), "closed");
  // A field inside a closed section is not drawn, so it cannot be found until the section is
  // opened.
  EXPECT_EQ(w.h.find("hayom_yom_en"), nullptr);
  w.click("Manual fallback content");
  w.h.frames(10);  // the section animates open
  ASSERT_NE(w.h.find("hayom_yom_en"), nullptr);
  w.click("hayom_yom_en");
  w.h.type("Today");
  w.h.frame();
  EXPECT_EQ(w.editor.draft.content.hayom_yom_en, "Today");
  w.click("bottom_status_he");
  w.h.type("Mazel tov");
  w.h.frame();
  EXPECT_EQ(w.editor.draft.content.bottom_status_he, "Mazel tov");
  EXPECT_EQ(w.h.find("ticker_text")->label, "Announcement or community message");
}

TEST(ContentPanelsSection, ColumnsAreTheWeeklyBoxesAndSwitchesLeaveTextsEditable) {
  Editors e;
  e.editor.draft.content.mispalelim_he = {"Name A"};
  e.editor.draft.content.show_daily_thought_panel = true;
  e.editor.draft.content.daily_thought_he = "kept";
  e.draw([](OwnerCenterEnv& env) { content_panels_section(env); });
  EXPECT_EQ(e.editor.draft.content.mispalelim_he, (std::vector<std::string>{"Name A"}));
  // With only one stored entry the right column is shown empty, and the check above proves that
  // drawing it added no second entry.
  EXPECT_EQ(e.value("mispalelim_right"), "");

  e.click("mispalelim_left");
  // Moves the cursor to the end of the text, so the line break and the new name are appended after
  // "Name A".
  e.h.press_key(ImGuiKey_End);
  e.h.frames(2);
  e.h.press_key(ImGuiKey_Enter);  // a line break in a multi-line field
  e.h.frames(2);
  e.h.type("Name B");
  e.h.frame();
  EXPECT_EQ(e.editor.draft.content.mispalelim_he[0], "Name A\nName B");

  // Turns the panel off. Its text field must still be drawn with its content, because the switch
  // governs only whether the panel is shown.
  e.click("Show Daily Thought panel");
  EXPECT_FALSE(e.editor.draft.content.show_daily_thought_panel);
  EXPECT_EQ(e.value("daily_thought_he"), "kept");

  // The Weekly content page shows the column's lines as rows.
  e.draw([](OwnerCenterEnv& env) {
    PageEnv page = env.page();
    weekly_names_editor(page);
  });
  EXPECT_EQ(e.value("weekly_names_left/row/0/name"), "Name A");
  EXPECT_EQ(e.value("weekly_names_left/row/1/name"), "Name B");
}

TEST(DatasetsSection, FolderRowsShowWhateverTheSwitchesSay) {
  Editors e;
  // The folder row is checked while its switch is off, then the click turns the switch on.
  e.editor.draft.datasets.day_raw_enabled = false;
  e.draw([](OwnerCenterEnv& env) { datasets_section(env); });
  EXPECT_EQ(e.value("day_raw_dir"), e.editor.draft.datasets.day_raw_dir);
  e.click("Enable raw day HTML cache (dir/YYYY-MM-DD.html) for rich formatting");
  EXPECT_TRUE(e.editor.draft.datasets.day_raw_enabled);
  EXPECT_TRUE(e.h.has_label(R"(Each file may include: hayom_yom_he = "..." and/or hayom_yom_en = "...".)"));
}

// Draws the real settings window and not the Editors fixture, because the save button and the
// issue count belong to that window.
TEST(OverridesSection, ClearingTheFolderWithTheSwitchOnBlocksSaving) {
  auto config = halvoro::testing::onboarded_config();
  config.overrides.enabled = true;
  config.overrides.dir = "days";
  EditorState editor = editor_draft_from_config(config, "config.toml");
  toggle_settings_window(editor, config);
  editor.page = static_cast<std::uint8_t>(OwnerPage::advanced);
  halvoro::testing::TestingValues testing;
  std::optional<config::AppConfig> pending_apply;
  SettingsHarness h(ImVec2(1280, 4000));
  h.set_draw([&] {
    if (!editor.settings_open) return;
    settings_window(h.ctx, editor, testing.testing_state(), std::nullopt, pending_apply);
  });
  h.frame();
  // A window can be resized by name only once it exists, hence the frame before this call. The
  // extra height keeps the page's sections within reach of clicks.
  ImGui::SetWindowSize("Owner Center", ImVec2(940, 4000));
  h.frames(2);  // the taller window is moved back onto the screen
  ASSERT_TRUE(h.click("Overrides"));
  h.frames(10);
  ASSERT_NE(h.find("overrides_dir"), nullptr);
  // Saving is possible at first, so the disabled button further down is the result of clearing the
  // folder alone.
  ASSERT_TRUE(h.find("SAVE & APPLY")->enabled);

  h.click("overrides_dir");
  h.press_key(ImGuiKey_End);
  h.frames(2);
  // One Backspace for each letter of "days", starting from the end of the text. A different folder
  // name above needs a matching count.
  for (int i = 0; i < 4; ++i) {
    h.press_key(ImGuiKey_Backspace);
    h.frames(2);  // down, then up: each press is a new one
  }
  EXPECT_EQ(editor.draft.overrides.dir, "");
  EXPECT_TRUE(editor.draft.overrides.enabled);
  EXPECT_FALSE(h.find("SAVE & APPLY")->enabled);
  EXPECT_TRUE(h.has_label("1 issue(s)"));
  save_and_apply(editor, pending_apply);  // even when asked directly, the save refuses
  EXPECT_FALSE(pending_apply);
  EXPECT_TRUE(editor.settings_open);
  // The message is dereferenced on the next line, so it must exist.
  ASSERT_TRUE(editor.status_message);
  EXPECT_NE(editor.status_message->find("Overrides directory"), std::string::npos) << *editor.status_message;

  // A folder entered again makes the draft savable.
  h.click("overrides_dir");
  // The field is empty by now, so the typed text becomes the whole folder path.
  h.type("content/days");
  h.frames(2);
  EXPECT_TRUE(h.find("SAVE & APPLY")->enabled);
}

}  // namespace
}  // namespace halvoro::app::settings

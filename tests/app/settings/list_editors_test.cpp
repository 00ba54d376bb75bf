// The list logic of the schedule, classes and names editors, without drawing.
#include <gtest/gtest.h>

#include <array>

#include "src/app/settings/pages/classes.h"
#include "src/app/settings/pages/list_actions.h"
#include "src/app/settings/pages/names_boxes.h"
#include "src/app/settings/pages/service_rules.h"
#include "src/app/settings/pages/tefillos.h"

using namespace halvoro;
using namespace halvoro::app::settings;
using config::ScheduleDay;

// Requests are only recorded on the ListActions object; the list changes when apply runs, and the
// result says whether it did. With nothing recorded, apply returns false and the list stays as it
// is.
TEST(ListActions, AtMostOneChangeAndAnExchangeWinsOverARemoval) {
  std::vector<std::string> list = {"a", "b", "c"};
  ListActions none;
  EXPECT_FALSE(none.apply(list));

  ListActions remove_middle;
  remove_middle.remove(1);
  EXPECT_TRUE(remove_middle.apply(list));
  EXPECT_EQ(list, (std::vector<std::string>{"a", "c"}));
  // The label comes from the position alone, so after a removal the rows below it are renumbered.
  EXPECT_EQ(service_entry_label(1), "Service 2");  // the former entry 3 is now the second row

  std::vector<std::string> three = {"a", "b", "c"};
  ListActions both;
  both.remove(0);
  // With both requests recorded only the exchange is carried out: a, b, c becomes a, c, b, and "a"
  // stays although its removal was asked for first.
  both.swap(1, 2);
  EXPECT_TRUE(both.apply(three));
  EXPECT_EQ(three, (std::vector<std::string>{"a", "c", "b"}));

  ListActions outside;
  // Index 3 is one past the last of three entries, so apply refuses it and reports no change.
  outside.remove(3);
  EXPECT_FALSE(outside.apply(three));
  // One index in range is not enough for an exchange; with 2 valid and 3 outside, nothing moves.
  outside.swap(2, 3);
  EXPECT_FALSE(outside.apply(three));
  EXPECT_EQ(three, (std::vector<std::string>{"a", "c", "b"}));
}

// A day that is absent is appended at the end, and a day that is present loses every occurrence at
// once. The list therefore keeps the order of the clicks and is not sorted by weekday.
TEST(ServiceRules, DayButtonsToggleInClickOrder) {
  using D = ScheduleDay;
  struct Case {
    const char* name;
    std::vector<D> before;
    std::vector<D> clicks;
    std::vector<D> after;
  };
  const Case cases[] = {
      {"fri then mon", {}, {D::friday, D::monday}, {D::friday, D::monday}},
      {"fri again", {D::friday, D::monday}, {D::friday}, {D::monday}},
      {"a repeated day goes at once", {D::sunday, D::sunday}, {D::sunday}, {}},
      {"repeat kept apart from others", {D::sunday, D::tuesday, D::sunday}, {D::sunday}, {D::tuesday}},
      {"not sorted", {D::saturday}, {D::sunday}, {D::saturday, D::sunday}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto days = c.before;
    for (const D d : c.clicks) toggle_schedule_day(days, d);
    EXPECT_EQ(days, c.after);
  }
  EXPECT_TRUE(day_selected({D::sunday, D::sunday}, D::sunday));
  EXPECT_FALSE(day_selected({}, D::sunday));
}

TEST(ServiceRules, NewRuleAndRoundingMinutes) {
  const auto rule = new_schedule_rule();
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.service, config::ServiceKind::mincha);
  EXPECT_EQ(rule.anchor, config::ScheduleAnchor::sunset);
  EXPECT_EQ(rule.offset_minutes, -15);
  EXPECT_EQ(rule.rounding, config::ScheduleRounding::nearest);
  EXPECT_EQ(rule.rounding_minutes, 5u);
  EXPECT_TRUE(rule.days.empty());
  // The new rule equals a default-constructed one, so changing a default in the config struct also
  // changes what a new rule starts with, and the values above must follow.
  EXPECT_EQ(rule, config::ServiceRule{});

  auto exact = rule;
  // Without rounding the minutes have no effect to set, so their field is hidden; the stored 5 is
  // left in the rule.
  exact.rounding = config::ScheduleRounding::none;
  EXPECT_FALSE(rounding_minutes_shown(exact));
  EXPECT_TRUE(rounding_minutes_shown(rule));
}

// Moving up depends on the index alone, while moving down also needs the count: in a list of 3,
// index 2 has no entry after it, and a single entry can move neither way.
TEST(Classes, MoveButtonsNeedANeighbourAndNewClassesHaveFixedValues) {
  struct Enabled {
    std::size_t index, count;
    bool up, down;
  };
  for (const auto& e : {Enabled{0, 1, false, false}, Enabled{0, 3, false, true}, Enabled{1, 3, true, true},
                        Enabled{2, 3, true, false}}) {
    EXPECT_EQ(move_up_enabled(e.index), e.up) << e.index << " of " << e.count;
    EXPECT_EQ(move_down_enabled(e.index, e.count), e.down) << e.index << " of " << e.count;
  }

  EXPECT_EQ(new_shiur(), (config::ClassItem{"19:00", "שיעור"}));
  EXPECT_EQ(new_advanced_class(), (config::ClassItem{"00:00", "שיעור"}));
}

// Splitting cuts at "\n" only, so n line breaks give n + 1 rows and "\n\n" gives three empty ones.
// A "\r" stays at the end of its row, which lets joining restore the text exactly.
TEST(NamesBoxes, RowsSplitAndJoinWithEmptyPiecesKept) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"", {""}},
      {"Name A\nName B", {"Name A", "Name B"}},
      {"Name B\n", {"Name B", ""}},
      {"\n\n", {"", "", ""}},
      {"a\r\nb", {"a\r", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_rows(c.text), c.rows);
    EXPECT_EQ(join_rows(c.rows), c.text);
  }

  // Pressing "x" on the first of two rows, then "+ Add row".
  auto rows = split_rows("Name A\nName B");
  ListActions x;
  x.remove(0);
  x.apply(rows);
  EXPECT_EQ(join_rows(rows), "Name B");
  // The added empty row survives in the joined text only as the trailing line break; trimming that
  // would make the new row vanish on the next split.
  rows.emplace_back();
  EXPECT_EQ(join_rows(rows), "Name B\n");

  // Removing the only row leaves an empty text, which shows again as one empty row.
  auto only = split_rows("Name A");
  // Applying does not clear the recorded request, so the same object removes index 0 again here.
  x.apply(only);
  EXPECT_EQ(join_rows(only), "");
  EXPECT_EQ(split_rows(join_rows(only)).size(), 1u);
}

// The first box holds entry 0 and the second holds all the others joined by line breaks, so A, B,
// C shows as "A" and "B\nC". Storing unedited boxes must leave the list equal to what it was,
// inner empty entries included.
TEST(NamesBoxes, ShownAsTwoBoxesWithoutTouchingTheListAndOnlyEditsWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::array<std::string, 2> shown;
    int edited_box;  // -1: none
    std::string typed;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"none shown", {}, {"", ""}, -1, "", {}},
      {"one shown", {"Name A"}, {"Name A", ""}, -1, "", {"Name A"}},
      {"three shown", {"A", "B", "C"}, {"A", "B\nC"}, -1, "", {"A", "B", "C"}},
      {"extras after an empty second", {"A", "", "C"}, {"A", "\nC"}, -1, "", {"A", "", "C"}},
      {"first typed into none", {}, {"", ""}, 0, "X", {"X"}},
      {"second typed into none", {}, {"", ""}, 1, "Y", {"", "Y"}},
      {"first edited keeps the extras", {"A", "B", "C"}, {"A", "B\nC"}, 0, "Z", {"Z", "B", "C"}},
      {"second edited takes the extras", {"A", "B", "C"}, {"A", "B\nC"}, 1, "Q", {"A", "Q"}},
      {"emptied again", {"A"}, {"A", ""}, 0, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = c.before;
    auto boxes = shown_boxes(list);
    EXPECT_EQ(boxes, c.shown);
    EXPECT_EQ(list, c.before);
    // With -1 the boxes are stored exactly as shown, which must not turn a one-entry list into two
    // entries.
    if (c.edited_box >= 0) boxes[static_cast<std::size_t>(c.edited_box)] = c.typed;
    store_boxes(list, boxes);
    EXPECT_EQ(list, c.after);
  }
  // An edit undone by hand gives the list back as it was.
  std::vector<std::string> list;
  auto boxes = shown_boxes(list);
  boxes[1] = "Y";
  // The list is now an empty entry followed by "Y", the empty one keeping "Y" in second place.
  // Once "Y" is cleared too, no empty entries may remain.
  store_boxes(list, boxes);
  boxes[1] = "";
  store_boxes(list, boxes);
  EXPECT_TRUE(list.empty());
}

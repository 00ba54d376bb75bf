// The Weekly content page's bodies: the two names boxes as row editors, the ticker and bottom
// notice, and the manual fallback texts of the daily panels. Every keystroke is in the draft at once.
#include <algorithm>

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/field_styles.h"
#include "src/app/settings/pages/list_actions.h"
#include "src/app/settings/pages/names_boxes.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

namespace {

// Below this width the two names boxes are stacked instead of standing side by side.
constexpr float SIDE_BY_SIDE_MIN_WIDTH = 640;
constexpr float ROW_BUTTON_ROOM = 32;
constexpr float ROW_FIELD_MIN_WIDTH = 120;
constexpr float NOTE_TEXT_SIZE = 12;

// One box: a row editor over the lines of `text`, written back joined every frame.
void names_box_editor(std::string_view title, std::string& text) {
  kit::strong_label(title);
  // The rows are split afresh from `text` every frame; no list of rows is kept between frames.
  std::vector<std::string> rows = split_rows(text);
  // Removals are only noted during the loop and carried out after it, so `rows` does not shrink
  // while its indices are still being walked.
  ListActions actions;
  // Leaves room for the "x" button beside the field: 300 available gives a field of 268. At 140
  // the rest would be 108, so the minimum of 120 is used.
  const float field_width = std::max(kit::available_width() - ROW_BUTTON_ROOM, ROW_FIELD_MIN_WIDTH);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Every row uses the same ids, "name" and "x", and the row index keeps them apart. After a
    // removal the later rows move down one index and take over the ids there.
    kit::IdScope scope("row", i);
    kit::row([&] {
      {
        kit::DarkText dark;
        kit::text_field("name", rows[i], kit::TextFieldOptions{.hint = "Name or notice", .width = field_width});
      }
      if (kit::button("x")) actions.remove(i);
      kit::tooltip("Remove row");
    });
  }
  actions.apply(rows);
  // Comes after the loop, so the new empty row is first drawn on the next frame. It gets there
  // only through `text`, so `join_rows` and `split_rows` must carry an empty row through
  // unchanged.
  if (kit::button("+ Add row")) rows.emplace_back();
  text = join_rows(rows);
}

}  // namespace

void weekly_names_editor(PageEnv& env) {
  // The boxes edit a copy: drawing them never pads or trims the draft's list.
  auto& names = env.editor.draft.content.mispalelim_he;
  std::array<std::string, 2> boxes = shown_boxes(names);
  kit::label("Enter one person or notice per row. The two groups match the two board boxes.");
  const float width = kit::available_width();
  // Both layouts edit the same two strings under the same scope names; only the arrangement
  // differs.
  if (width < SIDE_BY_SIDE_MIN_WIDTH) {
    {
      // Both boxes number their rows from 0, so each needs a scope of its own, or the first row of
      // one would share its widget ids with the first row of the other.
      kit::IdScope left("weekly_names_left");
      names_box_editor("First box", boxes[0]);
    }
    {
      kit::IdScope right("weekly_names_right");
      names_box_editor("Second box", boxes[1]);
    }
  } else {
    equal_columns(
        "weekly_names",
        [&] {
          kit::IdScope left("weekly_names_left");
          names_box_editor("First box", boxes[0]);
        },
        [&] {
          kit::IdScope right("weekly_names_right");
          names_box_editor("Second box", boxes[1]);
        });
  }
  // Runs once both boxes are drawn, on every frame, whether or not anything changed. `store_boxes`
  // therefore has to leave the draft's list as it is when the boxes are unedited.
  store_boxes(names, boxes);
}

void ticker_notice_card_body(PageEnv& env) {
  auto& draft = env.editor.draft;
  kit::label("Scrolling ticker text");
  {
    // The inner braces end the dark text before the next label is drawn; the same holds for the
    // field below.
    kit::DarkText dark;
    kit::multiline_text("ticker_text", draft.ticker_text,
                        kit::MultilineOptions{.hint = "Announcement or community message",
                                              .width = STANDARD_FIELD_WIDTH,
                                              .height = text_rows_height(2)});
  }
  kit::vertical_space(6);
  kit::label("Extra note on the bottom status line");
  {
    kit::DarkText dark;
    kit::text_field("bottom_status_he", draft.content.bottom_status_he);
  }
  kit::label("Seasonal prayer text is generated automatically; use this only for an additional note.",
             kit::TextOptions{.size = NOTE_TEXT_SIZE});
}

void manual_fallback_content_body(PageEnv& env) {
  auto& content = env.editor.draft.content;
  kit::label(
      "Normally these panels are populated by the offline daily dataset. Text entered here is used only when daily "
      "data is unavailable.");
  // `text` is a reference into the draft, so typing lands there directly. The array being const
  // does not prevent this, since constness does not pass through a reference member.
  struct Block {
    const char* id;
    const char* title;
    std::string& text;
  };
  const Block blocks[] = {
      {"shiurei_limud_he", "Daily learning (Hebrew)", content.shiurei_limud_he},
      {"jewish_history_he", "Jewish History (Hebrew)", content.jewish_history_he},
      {"hayom_yom_he", "Hayom Yom (Hebrew)", content.hayom_yom_he},
      {"hayom_yom_en", "Hayom Yom (English)", content.hayom_yom_en},
  };
  for (const auto& block : blocks) {
    kit::vertical_space(8);
    kit::strong_label(block.title);
    // Made after the title and destroyed at the end of each turn of the loop, so it colours the
    // box and not the next title.
    kit::DarkText dark;
    kit::multiline_text(block.id, block.text, kit::MultilineOptions{.height = text_rows_height(4)});
  }
}

}  // namespace halvoro::app::settings

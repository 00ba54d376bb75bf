// The Advanced page's "Content (Panels)", "Overrides" and "Datasets (Offline Content)" sections.
// Their fields keep the settings style's off-white text.
#include "src/app/settings/pages/content_sections.h"

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/field_styles.h"
#include "src/app/settings/pages/names_boxes.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

namespace {

constexpr int NAMES_COLUMN_ROWS = 7;

// A label and a single-line field of standard width on one line.
void folder_row(std::string_view label, std::string_view id, std::string& text) {
  kit::row([&] {
    kit::label(label);
    kit::text_field(id, text, kit::TextFieldOptions{.width = STANDARD_FIELD_WIDTH});
  });
}

}  // namespace

void content_panels_section(OwnerCenterEnv& env) {
  auto& content = env.editor.draft.content;
  kit::label("Bottom status is auto-generated. Use this field for extra notes.");
  folder_row("Bottom extra:", "bottom_status_he", content.bottom_status_he);
  kit::vertical_space(6);
  kit::label("Mitpalelim (Yahrzeits): edited weekly; shown in two columns.");
  // The columns edit a copy: drawing them never pads or trims the draft's list.
  std::array<std::string, 2> columns = shown_boxes(content.mispalelim_he);
  equal_columns(
      "mispalelim_columns",
      [&] {
        kit::label("Left column");
        kit::multiline_text("mispalelim_left", columns[0],
                            kit::MultilineOptions{.height = text_rows_height(NAMES_COLUMN_ROWS)});
      },
      [&] {
        kit::label("Right column");
        kit::multiline_text("mispalelim_right", columns[1],
                            kit::MultilineOptions{.height = text_rows_height(NAMES_COLUMN_ROWS)});
      });
  store_boxes(content.mispalelim_he, columns);
  for (const auto& panel : CONTENT_PANEL_TEXTS) {
    kit::vertical_space(6);
    // The switch only says whether the board shows the panel; its text stays editable.
    if (panel.shown != nullptr) kit::check_box(panel.switch_label, content.*panel.shown);
    kit::label(panel.label);
    kit::multiline_text(panel.id, content.*panel.text,
                        kit::MultilineOptions{.width = STANDARD_FIELD_WIDTH, .height = text_rows_height(panel.rows)});
  }
}

void overrides_section(OwnerCenterEnv& env) {
  auto& overrides = env.editor.draft.overrides;
  kit::check_box("Enable per-day overrides (dir/YYYY-MM-DD.toml)", overrides.enabled);
  folder_row("Overrides dir:", "overrides_dir", overrides.dir);
}

void datasets_section(OwnerCenterEnv& env) {
  auto& datasets = env.editor.draft.datasets;
  kit::label("Use this to deploy content locally (no runtime scraping).");
  kit::check_box("Enable Hayom Yom dataset (dir/YYYY-MM-DD.toml)", datasets.hayom_yom_enabled);
  folder_row("Hayom Yom dir:", "hayom_yom_dir", datasets.hayom_yom_dir);
  kit::label(R"(Each file may include: hayom_yom_he = "..." and/or hayom_yom_en = "...".)");
  kit::vertical_space(6);
  kit::check_box("Enable raw day HTML cache (dir/YYYY-MM-DD.html) for rich formatting", datasets.day_raw_enabled);
  folder_row("Raw day HTML dir:", "day_raw_dir", datasets.day_raw_dir);
}

}  // namespace halvoro::app::settings

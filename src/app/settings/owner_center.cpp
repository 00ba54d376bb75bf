#include "src/app/settings/owner_center.h"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "src/app/settings/kit/kit.h"
#include "src/base/unicode.h"
#include "src/config/readers/document_readers.h"

namespace halvoro::app::settings {

using namespace kit::palette;

std::optional<std::string> timezone_from_text(std::string_view text) {
  const std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

config::AppConfig candidate_config(const EditorState& e) {
  config::AppConfig c = e.draft;
  c.timezone = timezone_from_text(e.timezone_text);
  return c;
}

DraftCheck check_draft(const EditorState& e) {
  const config::AppConfig candidate = candidate_config(e);
  DraftCheck out;
  out.issues = candidate.validation_errors();
  out.dirty = baseline_toml_of(candidate) != e.baseline_toml;
  return out;
}

void save_and_apply(EditorState& e, std::optional<config::AppConfig>& pending_apply) {
  e.draft.timezone = timezone_from_text(e.timezone_text);
  const auto issues = e.draft.validation_errors();
  if (!issues.empty()) {
    std::string joined;
    for (const auto& m : issues) {
      if (!joined.empty()) joined += '\n';
      joined += m;
    }
    e.status_message = std::move(joined);
    return;
  }
  if (auto saved = e.draft.save(e.config_path); !saved) {
    e.status_message = "Failed to save: " + saved.error().to_string(": ");
    return;
  }
  pending_apply = e.draft;
  e.settings_open = false;
  e.status_message.reset();
}

void close_without_saving(EditorState& e) {
  e.settings_open = false;
  e.status_message.reset();
}

void reset_changes(EditorState& e) {
  auto parsed = config::parse_app_config(std::string_view(e.baseline_toml));
  if (!parsed) return;
  e.draft = std::move(*parsed);
  e.timezone_text = e.draft.timezone.value_or("");
  e.status_message.reset();
}

namespace {

constexpr std::array<const char*, 9> PAGE_NAMES{"Home",       "Tefillos",  "Shiurim", "Weekly content", "Donations",
                                                "Appearance", "Location", "Remote",  "Advanced"};

}  // namespace

void owner_page_bar(EditorState& e, const DraftCheck& check) {
  const float w = kit::available_width();
  kit::IdScope scope("page_bar");
  kit::frame(kit::FrameStyle{.fill = DARK_BROWN, .border = RULE_GREY, .inner = kit::Margin::symmetric(6, 5)}, [&] {
    kit::min_width(std::max(w - 14, 120.0f));
    kit::wrap_row([&] {
      for (std::size_t i = 0; i < PAGE_NAMES.size(); ++i) {
        const bool current = e.page == i;
        kit::ButtonStyle style{.fill = current ? OFF_WHITE : DARK_BROWN,
                               .text = current ? DARK_BROWN : OFF_WHITE,
                               .border = current ? RULE_GREY : DARK_EDGE,
                               .min_size = ImVec2(104, 32),
                               .strong = true};
        if (kit::button(PAGE_NAMES[i], style)) {
          e.page = static_cast<std::uint8_t>(i);
          e.status_message.reset();
        }
      }
      kit::separator();
      if (!check.issues.empty())
        kit::colored_label(ALERT_RED, std::to_string(check.issues.size()) + " issue(s)");
      else if (check.dirty)
        kit::colored_label(GOLD, "UNSAVED");
      else
        kit::colored_label(LIGHT_GREY, "SAVED");
    });
  });
}

void owner_save_bar(EditorState& e, const DraftCheck& check, std::optional<config::AppConfig>& pending_apply) {
  const float w = kit::available_width();
  kit::IdScope scope("save_bar");
  kit::frame(kit::FrameStyle{.fill = DARK_BROWN, .border = GOLD, .inner = kit::Margin::symmetric(10, 7)}, [&] {
    kit::min_width(std::max(w - 22, 120.0f));
    kit::wrap_row([&] {
      if (kit::primary_button("SAVE & APPLY", ImVec2(150, 36), check.issues.empty())) save_and_apply(e, pending_apply);
      if (kit::secondary_button("CLOSE WITHOUT SAVING")) close_without_saving(e);
      if (kit::secondary_button("RESET CHANGES")) reset_changes(e);
      if (!check.issues.empty())
        kit::colored_label(WARNING_SALMON, "Fix " + std::to_string(check.issues.size()) +
                                               " highlighted configuration issue(s) before saving.");
    });
  });
}

void owner_center_window(OwnerCenterEnv& env) {
  EditorState& e = env.editor;
  kit::SettingsStyle style;
  kit::owner_center_header();
  const DraftCheck check = check_draft(e);
  owner_page_bar(e, check);
  kit::vertical_space(10);

  const float h = ImGui::GetContentRegionAvail().y;
  const bool advanced = e.page == static_cast<std::uint8_t>(OwnerPage::advanced);
  const float max_height = advanced ? std::max(h - 90, 120.0f) : std::max(h - 100, 180.0f);
  kit::scroll_area("page_area", kit::ScrollOptions{.max_height = max_height}, [&] {
    if (advanced) {
      advanced_settings_page(env);
    } else {
      PageEnv page = env.page();
      owner_center_page(page);
    }
  });

  if (e.status_message) {
    kit::vertical_space(10);
    kit::colored_label(ALERT_RED, *e.status_message);
  }
  kit::vertical_space(8);
  owner_save_bar(e, check, env.pending_apply);
}

}  // namespace halvoro::app::settings

#pragma once
// The Owner Center's pages and the Advanced page's sections: one function per page, card body or
// section, each defined in its own file under pages/ (Home in home.cpp, the Advanced page's list of
// sections in advanced.cpp, the page switch and the layouts of pages 1 to 7 in
// owner_center_page.cpp). A body not built yet draws nothing.
//
// Every body binds its widgets straight to `editor.draft` (and the editor's texts) with the kit
// (kit/kit.h); none touches the applied configuration or another page's state.

#include <cstddef>
#include <optional>
#include <utility>

#include "src/app/settings/editor/editor_state.h"
#include "src/config/app_config.h"
#include "src/data/display_data.h"

namespace shell {
class Context;
}

namespace halvoro::app::settings {

// What a page body or a section shared with the first-run wizard may use.
struct PageEnv {
  shell::Context& ctx;
  EditorState& editor;
};

// What the Owner Center hands its Advanced sections: the page's, the application's test state
// (edited by the Testing section), today's latest time for the morning Shema, and the configuration
// saved this frame.
struct OwnerCenterEnv {
  shell::Context& ctx;
  EditorState& editor;
  TestingState testing;
  std::optional<data::LocalTime> shema_time;
  std::optional<config::AppConfig>& pending_apply;

  PageEnv page() const { return PageEnv{ctx, editor}; }
};

// ------------------------------------------------------------------------------------------------
// [SECTION] Pages (owner_center_page.cpp, home.cpp, advanced.cpp)

// Page `editor.page` 0 to 7 with its heading, cards and sections.
void owner_center_page(PageEnv& env);
// Page 0: the common tasks and the board summary.
void home_page(PageEnv& env);
// Page 8: the fifteen collapsing sections.
void advanced_settings_page(OwnerCenterEnv& env);

// ------------------------------------------------------------------------------------------------
// [SECTION] Bodies of pages 1 to 7

// Page 1 (also a wizard step): its own heading and cards. tefillos.cpp
void tefillah_schedule_section(PageEnv& env);

// One row of page 2's class list, in the scope of its position. It may ask to swap two positions
// (move up or down) or to remove its own; the page carries out at most one change after all rows.
struct ClassRowAction {
  std::optional<std::pair<std::size_t, std::size_t>> swap;
  std::optional<std::size_t> remove;
};
ClassRowAction class_row(PageEnv& env, config::ClassItem& item, std::size_t index, std::size_t count);  // classes.cpp

// Page 3's cards and its closed section; the page has resized the names to two entries. weekly_content.cpp
void weekly_names_editor(PageEnv& env);
void ticker_notice_card_body(PageEnv& env);
void manual_fallback_content_body(PageEnv& env);

// Page 4's four cards. donation_settings.cpp (1, 3, 4), payment_methods.cpp (2)
void donation_card_toggle_body(PageEnv& env);
void payment_methods_editor(PageEnv& env);
void campaign_tracking_body(PageEnv& env);
void rotation_body(PageEnv& env);

// Page 5 (also a wizard step): its own heading and cards. appearance.cpp
void appearance_section(PageEnv& env);

// Page 6 (also a wizard step): its own heading and cards. location.cpp
void location_weather_section(PageEnv& env);

// Page 7's cards; Connection is shown only while the draft holds a board token. remote.cpp
void remote_this_display_body(PageEnv& env);
void remote_pair_body(PageEnv& env);
void remote_connection_body(PageEnv& env);

// ------------------------------------------------------------------------------------------------
// [SECTION] Sections of the Advanced page, in its order

void backup_transfer_section(OwnerCenterEnv& env);    // backup.cpp
void testing_section(OwnerCenterEnv& env);            // testing.cpp
void location_settings_section(OwnerCenterEnv& env);  // location_sections.cpp
void zmanim_offsets_section(OwnerCenterEnv& env);     // zmanim.cpp
void fixed_service_times_section(OwnerCenterEnv& env);// fixed_service_times.cpp
void classes_section(OwnerCenterEnv& env);            // classes.cpp
void ui_settings_section(OwnerCenterEnv& env);        // ui_sections.cpp
void alerts_section(OwnerCenterEnv& env);             // ui_sections.cpp
void experimental_section(OwnerCenterEnv& env);       // live_stream.cpp
void content_panels_section(OwnerCenterEnv& env);     // content_sections.cpp
void overrides_section(OwnerCenterEnv& env);          // content_sections.cpp
void datasets_section(OwnerCenterEnv& env);           // content_sections.cpp
void weather_settings_section(OwnerCenterEnv& env);   // location_sections.cpp
void branding_section(OwnerCenterEnv& env);           // branding.cpp
void other_settings_section(OwnerCenterEnv& env);     // ui_sections.cpp

}  // namespace halvoro::app::settings

// The layouts of the Owner Center's pages 0 to 7: each page's heading, cards and sections in order,
// with the two bits of page logic that belong to the layout itself (the class list of page 2 and
// the two names of page 3).
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/names_boxes.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

namespace {

void shiurim_page(PageEnv& env) {
  auto& items = env.editor.draft.classes.items;
  kit::page_heading("Shiurim", "Add the recurring classes shown in the Shiurim panel and arrange them in display order.");
  // Rows only ask for a change; at most one is carried out after all rows are drawn, so no row sees
  // the list change under it.
  std::optional<std::pair<std::size_t, std::size_t>> move;
  std::optional<std::size_t> removal;
  const std::size_t count = items.size();
  for (std::size_t i = 0; i < count && i < items.size(); ++i) {
    kit::IdScope scope("owner_shiur", i);
    const ClassRowAction action = class_row(env, items[i], i, count);
    if (action.swap && !move) move = action.swap;
    if (action.remove && !removal) removal = action.remove;
  }
  if (move) {
    if (move->first < items.size() && move->second < items.size()) std::swap(items[move->first], items[move->second]);
  } else if (removal && *removal < items.size()) {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(*removal));
  }
  kit::IdScope scope("add_shiur");
  // Dark brown on the plain button's light fill.
  if (kit::button("+ Add shiur", kit::ButtonStyle{.text = kit::palette::DARK_BROWN}))
    items.push_back(config::ClassItem{"19:00", "שיעור"});
}

void weekly_content_page(PageEnv& env) {
  kit::page_heading("Weekly names and notices", "This is the content owners are most likely to update during the week.");
  kit::owner_card("Mispallelim / yahrzeits", [&] { weekly_names_editor(env); });
  kit::owner_card("Ticker and bottom notice", [&] { ticker_notice_card_body(env); });
  if (kit::collapsing_section("Manual fallback content", false))
    kit::section_body([&] { manual_fallback_content_body(env); });
}

void donations_page(PageEnv& env) {
  kit::page_heading("Donation QR codes",
                    "Paste a payment link and Halvoro creates the QR code. No separate QR generator is needed.");
  kit::owner_card("1. Turn on the donation card", [&] { donation_card_toggle_body(env); });
  kit::owner_card("2. Add payment methods", [&] { payment_methods_editor(env); });
  kit::owner_card("3. Campaign tracking", [&] { campaign_tracking_body(env); });
  kit::owner_card("4. Rotation", [&] { rotation_body(env); });
}

void remote_page(PageEnv& env) {
  kit::page_heading("Remote management",
                    "Pair this display with the Owner Vantrel to update it securely from a phone, tablet, or computer.");
  kit::owner_card("This display", [&] { remote_this_display_body(env); });
  kit::owner_card("Pair an owner device", [&] { remote_pair_body(env); });
  if (!env.editor.draft.remote_management.board_token.empty())
    kit::owner_card("Connection", [&] { remote_connection_body(env); });
}

}  // namespace

void owner_center_page(PageEnv& env) {
  switch (static_cast<OwnerPage>(env.editor.page)) {
    case OwnerPage::home: home_page(env); break;
    case OwnerPage::tefillos: tefillah_schedule_section(env); break;
    case OwnerPage::shiurim: shiurim_page(env); break;
    case OwnerPage::weekly_content: weekly_content_page(env); break;
    case OwnerPage::donations: donations_page(env); break;
    case OwnerPage::appearance: appearance_section(env); break;
    case OwnerPage::location: location_weather_section(env); break;
    case OwnerPage::remote: remote_page(env); break;
    case OwnerPage::advanced: break;  // drawn by the Owner Center with its own environment
  }
}

}  // namespace halvoro::app::settings

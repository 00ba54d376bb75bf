#pragma once
// The settings windows' building blocks, made of the kit's widgets (widgets.h): the settings header
// at the top of both windows, the Owner Center card, the page heading, the task button and the
// primary and secondary buttons. Card and heading titles are given in mixed case and shown in upper
// case.

#include <functional>
#include <string>
#include <string_view>

#include "src/app/settings/kit/widgets.h"

namespace halvoro::app::settings::kit {

// The settings header: a light band with OWNER CENTER and HALVORO over a dark band naming what the
// windows edit ("Schedule | Content | Display settings | Changes appear after Save & Apply"), then
// 5 points of space. Drawn at the top of both settings windows.
void owner_center_header();

// An Owner Center card: a rule grey box with 5 points above and below, a light title band with the
// title in upper case (15 points, strong, dark brown) and a dark brown body band with 11 points of
// margin into which `body` draws in off-white. At least 120 points wide (title band 100).
void owner_card(std::string_view title, const std::function<void()>& body);

// The body of a collapsing section standing on the window: a dark brown box with a rule grey border
// and 11 points of margin, as wide as the available width, so its texts read as on a card.
void section_body(const std::function<void()>& body);

// A page heading: a light box with the title in upper case (21 points, strong, dark brown) and the
// sentence below it (14 points, muted brown), then 7 points of space.
void page_heading(std::string_view title, std::string_view text);

// A task button: the title and, on a second line, the subtitle (15 points, off-white) on dark brown
// with a rule grey border, at least 50 points tall and as wide as the available width less 4 (at
// least 240). True when clicked. `id` tells apart buttons whose subtitle is owner text.
bool task_button(std::string_view title, std::string_view subtitle, std::string_view id = {});

// The primary button (strong dark brown text on gold, off-white border: SAVE & APPLY, NEXT, FINISH &
// START DISPLAY) and the secondary button (off-white text on dark edge: CLOSE WITHOUT SAVING, RESET
// CHANGES, BACK). Both keep their fill under the pointer; disabled ones are dimmed and ignore clicks.
bool primary_button(std::string_view text, ImVec2 min_size = {}, bool enabled = true);
bool secondary_button(std::string_view text, ImVec2 min_size = {}, bool enabled = true);

// A title in upper case, as cards and headings show it.
std::string upper_case_title(std::string_view title);

}  // namespace halvoro::app::settings::kit

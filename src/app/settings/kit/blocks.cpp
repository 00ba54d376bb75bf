/*
 * Draws the settings blocks as frames, some of them nested: an outer box with the border, and
 * inside it filled bands that hold text or the caller's body. A framed block reads the available
 * width before opening its frame and derives minimum widths from it, subtracting borders and
 * margins. The lambdas capture locals by reference, so they must run before the block returns. The
 * buttons pass a style to the kit's button and return its answer.
 */
#include "src/app/settings/kit/blocks.h"

#include <algorithm>

#include "src/base/unicode.h"

namespace halvoro::app::settings::kit {

using namespace palette;

std::string upper_case_title(std::string_view title) { return unicode::to_ascii_upper(title); }

void owner_center_header() {
  const float w = available_width();
  frame(FrameStyle{.fill = DARK_BROWN, .border = RULE_GREY}, [&] {
    min_width(std::max(w - 2, 120.0f));
    frame(FrameStyle{.fill = OFF_WHITE, .inner = Margin::symmetric(14, 7)}, [&] {
      // 30 is 2 for the outer border and 2 * 14 for this band's margins: at w = 400 the content is
      // 370 and the band 398, equal to the box's minimum.
      min_width(std::max(w - 30, 100.0f));
      row([&] {
        label("OWNER CENTER", TextOptions{.color = DARK_BROWN, .size = HEADER_TITLE_SIZE, .strong = true});
        TextColor rule(DARK_BROWN);
        separator();
        label("HALVORO", TextOptions{.color = DARK_BROWN, .size = PRODUCT_LINE_SIZE});
      });
    });
    frame(FrameStyle{.fill = DARK_BROWN, .inner = Margin::symmetric(14, 8)}, [&] {
      min_width(std::max(w - 30, 100.0f));
      wrap_row([&] {
        for (const char* word : {"Schedule", "Content", "Display settings"}) {
          strong_label(word, OFF_WHITE);
          separator();
        }
        colored_label(GOLD, "Changes appear after Save & Apply");
      });
    });
  });
  vertical_space(5);
}

void owner_card(std::string_view title, const std::function<void()>& body) {
  const float w = available_width();
  // The title becomes part of the ids of widgets drawn in the body, so renaming a card changes
  // their id paths.
  IdScope scope(title);
  frame(FrameStyle{.fill = DARK_BROWN, .border = RULE_GREY, .outer = Margin{0, 0, 5, 5}}, [&] {
    min_width(std::max(w - 2, 120.0f));
    frame(FrameStyle{.fill = OFF_WHITE, .inner = Margin::symmetric(11, 6)}, [&] {
      // Border 2 plus margins 2 * 11 make 24.
      min_width(std::max(w - 24, 100.0f));
      label(upper_case_title(title), TextOptions{.color = DARK_BROWN, .size = CARD_TITLE_SIZE, .strong = true});
    });
    frame(FrameStyle{.fill = DARK_BROWN, .inner = Margin::all(11)}, [&] {
      // A named local, so the colour lasts while the body runs and ends with this lambda.
      TextColor text(OFF_WHITE);
      body();
    });
  });
}

void section_body(const std::function<void()>& body) {
  const float w = available_width();
  frame(FrameStyle{.fill = DARK_BROWN, .border = RULE_GREY, .inner = Margin::all(11), .outer = Margin{0, 0, 2, 4}}, [&] {
    min_width(std::max(w - 24, 100.0f));
    TextColor text(OFF_WHITE);
    body();
  });
}

void page_heading(std::string_view title, std::string_view text) {
  const float w = available_width();
  frame(FrameStyle{.fill = OFF_WHITE, .border = RULE_GREY, .inner = Margin::symmetric(12, 7)}, [&] {
    // 2 for the border and 2 * 12 for the margins.
    min_width(std::max(w - 26, 100.0f));
    label(upper_case_title(title), TextOptions{.color = DARK_BROWN, .size = HEADING_TITLE_SIZE, .strong = true});
    label(text, TextOptions{.color = MUTED_BROWN, .size = HEADING_TEXT_SIZE});
  });
  vertical_space(7);
}

bool task_button(std::string_view title, std::string_view subtitle, std::string_view id) {
  const std::string face = std::string(title) + "\n" + std::string(subtitle);
  ButtonStyle style{.fill = DARK_BROWN,
                    .text = OFF_WHITE,
                    .border = RULE_GREY,
                    .min_size = ImVec2(std::max(available_width() - 4, 240.0f), 50),
                    .font_size = CARD_TITLE_SIZE,
                    .align_left = true};
  // Without an id the title alone identifies the button, so a changing subtitle leaves it the same
  // widget; buttons with equal titles in one scope need different ids.
  return button(face, style, ButtonOptions{.id = std::string(id.empty() ? title : id), .kind = WidgetKind::task_button});
}

bool primary_button(std::string_view text, ImVec2 min_size, bool enabled) {
  ButtonStyle style{.fill = GOLD, .text = DARK_BROWN, .border = OFF_WHITE, .min_size = min_size, .strong = true};
  return button(text, style, ButtonOptions{.enabled = enabled});
}

bool secondary_button(std::string_view text, ImVec2 min_size, bool enabled) {
  ButtonStyle style{.fill = DARK_EDGE, .text = OFF_WHITE, .min_size = min_size};
  return button(text, style, ButtonOptions{.enabled = enabled});
}

}  // namespace halvoro::app::settings::kit

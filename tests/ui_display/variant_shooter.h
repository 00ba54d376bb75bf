#pragma once
// A window that takes one screenshot of each variant in turn, then closes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lib/shell/shell.h"
#include "src/ui/kit/ui.h"
#include "support/test_window.h"

namespace halvoro::ui::testing {

// A test window that keeps its size.
inline shell::Options screenshot_window(std::string title, int width, int height, std::uint64_t max_frames) {
  shell::Options options = halvoro::testing::test_window(std::move(title), width, height, max_frames);
  options.resizable = false;
  return options;
}

// Each frame draws the current variant (`draw` returns what the frame recorded); once the fonts
// are baked and `settle_frames` frames have drawn alike, the frame is shot and kept with its record
// in `shots`, and the next variant follows.
template <typename Variant, typename Shot>
class VariantShooter : public shell::App {
 public:
  VariantShooter(std::vector<Variant> variants, std::vector<Shot>& shots, int settle_frames)
      : variants_(std::move(variants)), shots_(shots), settle_frames_(settle_frames) {}

  void update(shell::Context& ctx) final {
    for (const auto& event : ctx.events()) {
      if (const auto* shot = std::get_if<shell::ScreenshotEvent>(&event)) {
        pending_.image = std::make_shared<const shell::Image>(shot->image());
        shots_.push_back(pending_);
        ++index_;
        stable_frames_ = 0;
      }
    }
    if (index_ >= variants_.size()) {
      ctx.request_close();
      return;
    }
    pending_ = draw(ctx, variants_[index_]);
    if (kit_.fonts_need_rebuild()) {
      stable_frames_ = 0;
      ctx.request_font_rebuild([this](ImFontAtlas& atlas) { kit_.rebuild_fonts(atlas); });
    } else if (++stable_frames_ == settle_frames_) {
      ctx.request_screenshot();
    }
    ctx.request_repaint();
  }

 protected:
  // One frame of `v` in kit_, from begin_frame to end_frame; the image is filled in when shot.
  virtual Shot draw(shell::Context& ctx, const Variant& v) = 0;

  std::size_t index() const { return index_; }
  // The variant being shot, or none once all are.
  const Variant* current() const { return index_ < variants_.size() ? &variants_[index_] : nullptr; }

  kit::Context kit_;

 private:
  std::vector<Variant> variants_;
  std::vector<Shot>& shots_;
  int settle_frames_;
  std::size_t index_ = 0;
  int stable_frames_ = 0;
  Shot pending_;
};

}  // namespace halvoro::ui::testing

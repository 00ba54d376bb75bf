/*
 * Turns the file paths into captions, offers them in a drop-down and hands back the position
 * picked, which matches the caller's `files` because the order is kept.
 */
#include "src/app/settings/pages/picture_picker.h"

#include <algorithm>
#include <vector>

#include "src/app/settings/editor/pictures.h"
#include "src/app/settings/kit/kit.h"

namespace halvoro::app::settings {

std::optional<std::size_t> picture_picker(std::string_view id, std::string_view prompt,
                                          std::span<const std::string> files) {
  std::vector<std::string> captions;
  captions.reserve(files.size());
  for (const auto& f : files) captions.push_back(asset_file_caption(f));

  // The views point into `captions`, which must be complete by now and outlive the combo call.
  std::vector<std::string_view> views(captions.begin(), captions.end());
  std::size_t picked = views.size();  // no entry is the current one
  std::optional<std::size_t> chosen;
  if (kit::combo(id, picked, views, kit::ComboOptions{.face = prompt, .mark_current = false}) && picked < views.size())
    chosen = picked;
  return chosen;
}

}  // namespace halvoro::app::settings

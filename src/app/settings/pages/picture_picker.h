#pragma once
// The drop-down that offers packaged picture files: its closed face always shows a fixed prompt,
// its list the files' names, none marked. Shared by the payment methods and the Branding section.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvoro::app::settings {

// Small print under a field.
inline constexpr float SMALL_TEXT_SIZE = 14;

// The index of the file chosen in this frame, if any. `files` are paths as `list_asset_files`
// gives them.
std::optional<std::size_t> picture_picker(std::string_view id, std::string_view prompt,
                                          std::span<const std::string> files);

}  // namespace halvoro::app::settings

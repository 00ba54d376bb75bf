#pragma once
// Pictures the settings windows offer or take in: the packaged picture files of an asset folder,
// the import of a payment method's QR picture (not available on this platform: it answers at once
// with the reason), and the warning of the "Choose image" and "Browse…" buttons, which open no
// file picker here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/settings/editor/editor_state.h"
#include "src/config/enums.h"

namespace halvoro::app::settings {

// The PNG and JPEG files of `dir` (a relative folder is taken against the working directory), each
// as the folder joined with the file name, in ascending byte order. Empty when the folder cannot
// be read; entries that cannot be read, folders and other files are skipped.
std::vector<std::string> list_asset_files(std::string_view dir);

// The file name a picker shows for a path from `list_asset_files`: its last component when that is
// valid UTF-8, else the whole path.
std::string asset_file_caption(std::string_view path);

// Starts the import of a QR picture for `provider`, named `name` in the waiting line. The answer
// (here always the not-available error) waits on `editor.qr_import_rx` for the settings window
// driver, which takes it on the next frame.
void start_qr_image_import(EditorState& editor, config::PaymentProvider provider, std::string_view name);

inline constexpr std::string_view QR_IMPORT_NOT_AVAILABLE =
    "Direct image import is not available in this mobile build. Enter an HTTPS image URL, or import the "
    "image in the web or desktop Owner Center and deploy that configuration.";

// The size in KiB of the picture that `length` bytes of Base64 text encode (length * 3 / 4096,
// the product saturating).
std::size_t base64_kib(std::size_t length);

// Logs that no file picker can be opened: the owner types or pastes the path.
void warn_no_file_picker();

}  // namespace halvoro::app::settings

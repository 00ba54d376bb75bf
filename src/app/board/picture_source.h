#pragma once
// One configured picture of the board (the background, the logo, a payment method's uploaded QR
// picture or its picture path): an embedded "data:image/" URL (strict Base64), an http(s) address
// (at most 8 MiB, 30 s in all) or a file path looked for in a fixed list of places; PNG and JPEG are
// told apart by their first bytes, and scaled down to what the screen shows.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/shell/image.h"
#include "src/app/board/picture_decode.h"

namespace halvoro::app {

inline constexpr std::size_t MAX_IMAGE_DOWNLOAD_BYTES = 8u << 20;  // 8 MiB accepted, one byte more refused
inline constexpr std::chrono::seconds IMAGE_CONNECT_TIMEOUT{30};
inline constexpr std::chrono::seconds IMAGE_DOWNLOAD_TIMEOUT{30};  // the whole download
inline constexpr std::size_t MAX_IMAGE_FILE_BYTES = 64u << 20;

// Where the last good copy of every downloaded picture is kept (`.board-pictures` beside the
// configuration file), so that a picture host that is down leaves the board showing what it
// showed, also after a restart; none without a configuration file.
inline constexpr std::string_view PICTURE_CACHE_DIR = ".board-pictures";
std::optional<std::filesystem::path> picture_cache_dir(const std::string& config_path);

// One configured picture: none after a logged failure, or (without a log line) when `source` is
// absent or blank. With `cache_dir`, a download that succeeds is kept there (written atomically)
// and one that fails falls back to the copy kept from the same address.
std::optional<shell::Image> load_board_picture(std::string_view name, const std::optional<std::string>& source,
                                               const std::string& config_path, const PictureBox& box = {},
                                               const std::optional<std::filesystem::path>& cache_dir = std::nullopt);

// The copy kept from the last good download of `source`, decoded and scaled: none (without a log
// line) when `source` is no http(s) address, nothing is kept for it, or the copy does not decode.
// Reads only the disk, so the board can show it at once while the address is fetched again.
std::optional<shell::Image> kept_board_picture(const std::optional<std::string>& source, const PictureBox& box,
                                               const std::optional<std::filesystem::path>& cache_dir);

// [SECTION] The steps, for tests.

// Standard Base64 (RFC 4648, "+" and "/"), with the padding the standard asks for and the unused
// low bits of the last symbol zero; the error text says what is wrong.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// Where a relative picture path is looked for, in order, without repeats: itself, beside the
// configuration file, under HALVORO_RESOURCE_DIR and HALVORO_CONFIG_DIR, the working directory and
// the program's directory. An absolute path is the only candidate.
std::vector<std::filesystem::path> image_path_candidates(const std::filesystem::path& path,
                                                         const std::string& config_path);

// The body of an http(s) picture, or the error text of the log line.
std::expected<std::string, std::string> download_image(const std::string& url);

// A regular file of at most MAX_IMAGE_FILE_BYTES, read without waiting on a FIFO or device.
std::expected<std::string, std::string> read_image_file(const std::filesystem::path& path);

}  // namespace halvoro::app

#pragma once
// The board's seven pictures as GPU textures: the background, the logo and one QR code per payment
// method, built when the application starts and whenever a configuration is applied.
//
// A configured picture is an embedded "data:image/" URL (strict Base64), an http(s) address (at
// most 8 MiB, 30 s in all) or a file path looked for in a fixed list of places; PNG and JPEG are
// told apart by their first bytes, and scaled down to what the screen shows. Every failure leaves
// that one texture empty after a warning.
//
// The application makes the pictures off the main thread (`start_board_textures`, one worker per
// picture) and uploads each one between frames once it is ready; until then the board keeps the
// picture the previous apply made from the same sources, or is drawn without it, so a slow server
// never holds the board on a black screen.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/shell/shell.h"
#include "src/app/board/picture_decode.h"
#include "src/base/channel.h"
#include "src/config/app_config.h"

namespace halvoro::app {

// Texture names, in the order of `BoardTextures`.
inline constexpr std::array<std::string_view, 7> BOARD_TEXTURE_NAMES = {
    "background", "logo", "payment_zelle", "payment_cash_app", "payment_venmo", "payment_paypal", "payment_custom"};
inline constexpr std::size_t BACKGROUND_TEXTURE = 0;
inline constexpr std::size_t LOGO_TEXTURE = 1;
inline constexpr std::size_t FIRST_PAYMENT_TEXTURE = 2;  // then one per provider, zelle to custom

// Empty handles are pictures that are not configured or failed to load.
using BoardTextures = std::array<shell::TextureHandle, 7>;

inline constexpr std::size_t MAX_IMAGE_DOWNLOAD_BYTES = 8u << 20;  // 8 MiB accepted, one byte more refused
inline constexpr std::chrono::seconds IMAGE_CONNECT_TIMEOUT{30};
inline constexpr std::chrono::seconds IMAGE_DOWNLOAD_TIMEOUT{30};  // the whole download
inline constexpr std::size_t MAX_IMAGE_FILE_BYTES = 64u << 20;

// Linear for the background and the logo, nearest for the QR codes.
shell::TextureFilter board_texture_filter(std::size_t slot);

// The box the pictures are scaled into: the larger of the window and every connected display, and
// the GPU's texture limit.
PictureBox board_picture_box(const shell::Context& ctx);

// The picture of one slot of `BoardTextures` for `config`, decoded and scaled, not uploaded: none
// when it is not configured or failed (after its warning). Blocks on files and downloads.
std::optional<shell::Image> board_picture(std::size_t slot, const config::AppConfig& config,
                                          const std::string& config_path, const PictureBox& box = {});

// The pictures of one applied configuration being made on worker threads.
struct PendingBoardTextures {
  std::vector<std::pair<std::size_t, OneShotReceiver<std::optional<shell::Image>>>> jobs;
  bool empty() const { return jobs.empty(); }
};
// Starts one detached worker per picture the configuration has.
PendingBoardTextures start_board_textures(const config::AppConfig& config, const std::string& config_path,
                                          const PictureBox& box);
// Without waiting: the pictures finished since the last call, by slot. A worker that failed (or
// died) is dropped; its slot stays empty.
std::vector<std::pair<std::size_t, shell::Image>> collect_board_pictures(PendingBoardTextures& pending);

// What the picture of `slot` is made from under `config` (its sources, and for a payment method the
// link its code would hold), hashed: an apply that leaves it equal may keep showing the picture it
// has until the new one is ready. None when the slot asks for nothing.
std::optional<std::uint64_t> board_picture_key(std::size_t slot, const config::AppConfig& config,
                                               const std::string& config_path);

// All seven at once, on the calling thread.
BoardTextures refresh_board_textures(shell::Context& ctx, const config::AppConfig& config,
                                     const std::string& config_path);

// One configured picture: none after a logged failure, or (without a log line) when `source` is
// absent or blank.
std::optional<shell::Image> load_board_picture(std::string_view name, const std::optional<std::string>& source,
                                               const std::string& config_path, const PictureBox& box = {});
// The same as a texture registered under `name`.
shell::TextureHandle load_board_image(shell::Context& ctx, std::string_view name,
                                      const std::optional<std::string>& source, shell::TextureFilter filter,
                                      const std::string& config_path);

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

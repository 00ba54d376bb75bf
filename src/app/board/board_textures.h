#pragma once
// The board's seven pictures as GPU textures: the background, the logo and one QR code per payment
// method, built when the application starts and whenever a configuration is applied.
//
// A configured picture is read as picture_source.h says; every failure leaves that one texture
// empty after a warning.
//
// The application makes the pictures off the main thread (`start_board_textures`, one worker per
// picture) and uploads each one between frames once it is ready; until then the board keeps the
// picture the previous apply made from the same sources, or the copy kept on disk of the last good
// download (before the first frame, on a start), or is drawn without it, so a slow server never
// holds the board on a black screen.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/shell/shell.h"
#include "src/app/board/picture_decode.h"
#include "src/app/board/picture_source.h"
#include "src/base/channel.h"
#include "src/base/job.h"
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

// Linear for the background and the logo, nearest for the QR codes.
shell::TextureFilter board_texture_filter(std::size_t slot);

// The box the pictures are scaled into: the larger of the window and every connected display, and
// the GPU's texture limit.
PictureBox board_picture_box(const shell::Context& ctx);

// The picture of one slot of `BoardTextures` for `config`, decoded and scaled, not uploaded: none
// when it is not configured or failed (after its warning). Blocks on files and downloads.
std::optional<shell::Image> board_picture(std::size_t slot, const config::AppConfig& config,
                                          const std::string& config_path, const PictureBox& box = {},
                                          const std::optional<std::filesystem::path>& cache_dir = std::nullopt);

// The pictures of one applied configuration being made on worker threads.
struct PendingBoardTextures {
  std::vector<std::pair<std::size_t, OneShotReceiver<std::optional<shell::Image>>>> jobs;
  bool empty() const { return jobs.empty(); }
};
// Starts one detached worker per picture the configuration has.
PendingBoardTextures start_board_textures(const config::AppConfig& config, const std::string& config_path,
                                          const PictureBox& box,
                                          const std::optional<std::filesystem::path>& cache_dir = std::nullopt);
// The copy kept on disk of the picture `slot` would download (picture_source.h), decoded and
// scaled: none when the slot downloads nothing or nothing is kept for it.
std::optional<shell::Image> board_kept_picture(std::size_t slot, const config::AppConfig& config, const PictureBox& box,
                                               const std::optional<std::filesystem::path>& cache_dir);
// One job per slot in `slots` beside the frame (through `starter`), each reading its kept copy, so
// the board shows the last good picture while the download runs.
PendingBoardTextures start_kept_pictures(const config::AppConfig& config, const std::array<bool, 7>& slots,
                                         const PictureBox& box, const std::optional<std::filesystem::path>& cache_dir,
                                         const JobStarter& starter = {});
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

// A configured picture (picture_source.h) as a texture registered under `name`.
shell::TextureHandle load_board_image(shell::Context& ctx, std::string_view name,
                                      const std::optional<std::string>& source, shell::TextureFilter filter,
                                      const std::string& config_path);

}  // namespace halvoro::app

/*
 * Turns a configuration into the board's pictures, addressed by slot: 0 is the background, 1 the
 * logo, and 2 onwards the payment codes. Decoding and scaling work on plain images and need no
 * shell context, so they can run on workers, which hand their results back through one-shot
 * channels. The caller gathers those with collect_board_pictures and uploads them itself; only
 * load_board_image and refresh_board_textures do both halves in one blocking call. A slot the
 * configuration asks nothing for ends early through slot_configured.
 */
#include "src/app/board/board_textures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>
#include <variant>

#include "src/app/board/payment_qr.h"
#include "src/app/board/picture_source.h"
#include "src/base/log.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/config/payment_links.h"

namespace halvoro::app {
shell::TextureHandle load_board_image(shell::Context& ctx, std::string_view name, const std::optional<std::string>& source,
                                      shell::TextureFilter filter, const std::string& config_path) {
  auto image = load_board_picture(name, source, config_path);
  if (!image) return {};
  return ctx.load_texture(std::string(name), *image, filter);
}

// Nearest sampling keeps the edges between a code's dark and light squares hard, where linear
// sampling would blur them when scaled.
shell::TextureFilter board_texture_filter(std::size_t slot) {
  return slot < FIRST_PAYMENT_TEXTURE ? shell::TextureFilter::linear : shell::TextureFilter::nearest;
}

PictureBox board_picture_box(const shell::Context& ctx) {
  const shell::Rect window = ctx.content_rect();
  const float ppp = ctx.pixels_per_point();
  PictureBox box;
  // Points become pixels, rounded up so that a fraction still gets a whole pixel: 853.5 points at
  // 1.5 pixels per point is 1280.25, which gives 1281.
  box.width = static_cast<int>(std::ceil(window.width() * ppp));
  box.height = static_cast<int>(std::ceil(window.height() * ppp));
  // The window may move to a larger screen later.
  for (const auto& display : shell::displays()) {
    // Width and height grow separately, so the box may match no single display: 1920x1080 beside
    // 1080x1920 gives 1920x1920.
    box.width = std::max(box.width, display.bounds.width);
    box.height = std::max(box.height, display.bounds.height);
  }
  box.max_side = ctx.max_texture_size();
  return box;
}

namespace {

// Whether the configuration asks for anything in `slot` (nothing to do otherwise).
bool slot_configured(std::size_t slot, const config::AppConfig& config) {
  if (slot == BACKGROUND_TEXTURE) return unicode::is_present(config.branding.background_image);
  if (slot == LOGO_TEXTURE) return unicode::is_present(config.branding.logo_image);
  // The two returns above guarantee a slot of at least 2 here; a smaller one would wrap the
  // unsigned subtraction. Slot 2 maps to provider 0, slot 3 to provider 1. A payment code needs
  // both the payments switch and its own account enabled.
  return config.payments.enabled &&
         config.payments.account(config::PAYMENT_PROVIDERS[slot - FIRST_PAYMENT_TEXTURE]).enabled;
}

}  // namespace

std::optional<shell::Image> board_picture(std::size_t slot, const config::AppConfig& config,
                                          const std::string& config_path, const PictureBox& box,
                                          const std::optional<std::filesystem::path>& cache_dir) {
  if (!slot_configured(slot, config)) return std::nullopt;
  const std::string_view name = BOARD_TEXTURE_NAMES[slot];
  if (slot == BACKGROUND_TEXTURE) return load_board_picture(name, config.branding.background_image, config_path, box, cache_dir);
  if (slot == LOGO_TEXTURE) return load_board_picture(name, config.branding.logo_image, config_path, box, cache_dir);
  const auto provider = config::PAYMENT_PROVIDERS[slot - FIRST_PAYMENT_TEXTURE];
  return payment_qr_image(name, provider, config.payments.account(provider), config.payments, config_path, box, cache_dir);
}

std::optional<std::uint64_t> board_picture_key(std::size_t slot, const config::AppConfig& config,
                                               const std::string& config_path) {
  if (!slot_configured(slot, config)) return std::nullopt;
  SipHasher13 h;
  // Hashing the slot keeps the keys of two slots apart even when they name the same source, such
  // as one file used for both background and logo.
  h.write_u64(slot);
  h.write_str(config_path);
  // An absent text hashes like an empty one, so going from one to the other leaves the key
  // unchanged.
  const auto source = [&](const std::optional<std::string>& text) { h.write_str(text ? *text : std::string()); };
  if (slot == BACKGROUND_TEXTURE) {
    source(config.branding.background_image);
  } else if (slot == LOGO_TEXTURE) {
    source(config.branding.logo_image);
  } else {
    const auto provider = config::PAYMENT_PROVIDERS[slot - FIRST_PAYMENT_TEXTURE];
    const auto& account = config.payments.account(provider);
    source(account.qr_image_data);
    h.write_str(account.qr_image);
    // Three outcomes are possible: an error, a link, or no link. The prefixes keep an error
    // message from hashing like a link with the same text.
    const auto link = config::payment_target_link(provider, account, config.payments);
    h.write_str(!link ? "error:" + link.error() : *link ? "link:" + **link : std::string("none"));
  }
  return h.finish();
}

PendingBoardTextures start_board_textures(const config::AppConfig& config, const std::string& config_path,
                                          const PictureBox& box, const std::optional<std::filesystem::path>& cache_dir) {
  PendingBoardTextures pending;
  // One copy of the configuration shared by the workers.
  const auto shared = std::make_shared<const config::AppConfig>(config);
  for (std::size_t slot = 0; slot < BOARD_TEXTURE_NAMES.size(); ++slot) {
    if (!slot_configured(slot, config)) continue;
    auto [tx, rx] = one_shot<std::optional<shell::Image>>();
    try {
      // The worker is detached and may outlive this call, so it captures everything by value and
      // shares ownership of the configuration copy instead of referring to the caller's.
      std::thread([slot, shared, config_path, box, cache_dir, tx = std::move(tx)]() mutable {
        // An exception leaving a thread's function would end the whole program, so none may pass
        // this point. The sender is then destroyed without having sent a picture.
        try {
          tx.send(board_picture(slot, *shared, config_path, box, cache_dir));
        } catch (const std::exception& e) {
          log::warn(log::target::APP, "failed making picture " + std::string(BOARD_TEXTURE_NAMES[slot]) + ": " + e.what());
        } catch (...) {
        }
      }).detach();
    } catch (const std::system_error& e) {
      // Thrown when the thread cannot be started. Only this slot is given up: it gets no job, and
      // the loop goes on with the next one.
      log::warn(log::target::APP, "failed making picture " + std::string(BOARD_TEXTURE_NAMES[slot]) + ": " + e.what());
      continue;
    }
    pending.jobs.emplace_back(slot, std::move(rx));
  }
  return pending;
}

std::optional<shell::Image> board_kept_picture(std::size_t slot, const config::AppConfig& config, const PictureBox& box,
                                               const std::optional<std::filesystem::path>& cache_dir) {
  if (!cache_dir || !slot_configured(slot, config)) return std::nullopt;
  if (slot == BACKGROUND_TEXTURE) return kept_board_picture(config.branding.background_image, box, cache_dir);
  if (slot == LOGO_TEXTURE) return kept_board_picture(config.branding.logo_image, box, cache_dir);
  const auto provider = config::PAYMENT_PROVIDERS[slot - FIRST_PAYMENT_TEXTURE];
  return payment_kept_image(BOARD_TEXTURE_NAMES[slot], provider, config.payments.account(provider), config.payments, box,
                            cache_dir);
}

PendingBoardTextures start_kept_pictures(const config::AppConfig& config, const std::array<bool, 7>& slots,
                                         const PictureBox& box, const std::optional<std::filesystem::path>& cache_dir,
                                         const JobStarter& starter) {
  PendingBoardTextures pending;
  if (!cache_dir) return pending;
  const auto shared = std::make_shared<const config::AppConfig>(config);
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    if (!slots[slot]) continue;
    // A requested slot gets a job even when it is not configured; board_kept_picture then returns
    // none inside the job.
    pending.jobs.emplace_back(
        slot, start_job([slot, shared, box, cache_dir] { return board_kept_picture(slot, *shared, box, cache_dir); },
                        starter));
  }
  return pending;
}

std::vector<std::pair<std::size_t, shell::Image>> collect_board_pictures(PendingBoardTextures& pending) {
  std::vector<std::pair<std::size_t, shell::Image>> done;
  // The predicate also does the receiving. It runs exactly once per job, so no result is taken
  // twice, and the pictures come out in job order rather than in the order they finished.
  std::erase_if(pending.jobs, [&](auto& job) {
    auto got = job.second.try_recv();
    if (std::holds_alternative<Empty>(got)) return false;
    // Two checks are needed: that the worker sent a result, and that the result holds a picture. A
    // job failing either is still removed, since nothing more will come from it.
    if (auto* image = std::get_if<std::optional<shell::Image>>(&got); image && *image) {
      done.emplace_back(job.first, std::move(**image));
    }
    return true;
  });
  return done;
}

BoardTextures refresh_board_textures(shell::Context& ctx, const config::AppConfig& config, const std::string& config_path) {
  BoardTextures textures;
  const PictureBox box = board_picture_box(ctx);
  for (std::size_t slot = 0; slot < textures.size(); ++slot) {
    // Slots are made one after another, so the call lasts as long as all of them together. No
    // cache directory is passed, and a slot without a picture keeps its empty handle.
    if (auto image = board_picture(slot, config, config_path, box))
      textures[slot] = ctx.load_texture(std::string(BOARD_TEXTURE_NAMES[slot]), *image, board_texture_filter(slot));
  }
  return textures;
}

}  // namespace halvoro::app

#include "src/app/halvoro_app.h"

#include <imgui.h>

#include <algorithm>

#include "src/app/board/board_textures.h"
#include "src/app/board/display_controls.h"
#include "src/app/board/payment_qr.h"
#include "src/app/effective_now.h"
#include "src/app/frame_schedule.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/editor/test_mode.h"
#include "src/app/settings/system_status_window.h"
#include "src/base/log.h"
#include "src/config/payment_links.h"
#include "src/data/config_provider.h"
#include "src/data/device_zone.h"
#include "src/data/sample_provider.h"
#include "src/ui/kit/atlas_cache.h"
#include "src/ui/kit/shell_texture.h"
#include "src/ui/theme.h"

namespace halvoro::app {

using namespace std::chrono;

namespace {
// The font check's verdicts are kept beside the configuration file, with the board's other caches.
ui::kit::FontVerdicts::Options font_verdict_options(const std::string& config_path) {
  if (config_path.empty()) return {};  // no configuration file: no folder of its own to keep them in
  return {std::filesystem::path(config_path).parent_path() / ui::kit::FONT_VERDICTS_FILE};
}
}  // namespace

std::optional<std::filesystem::path> atlas_cache_path(const std::string& config_path) {
  if (config_path.empty()) return std::nullopt;
  return std::filesystem::path(config_path).parent_path() / ui::kit::ATLAS_CACHE_FILE;
}

std::unique_ptr<data::DataProvider> make_provider(const config::AppConfig& config, const std::string& path) {
  if (config.sample_mode) return std::make_unique<data::SampleProvider>();
  return std::make_unique<data::ConfigProvider>(config, std::filesystem::path(path));
}

HalvoroApp::HalvoroApp(shell::Context& ctx, config::AppConfig config, std::string path, Clocks clocks,
                       RemoteStarters remote)
    : config_(std::move(config)),
      config_path_(std::move(path)),
      remote_(std::move(remote)),
      reload_(clocks.monotonic_now(), modification_time(config_path_)),
      clocks_(std::move(clocks)),
      router_([now = clocks_.monotonic_now] { return now(); }),
      alarm_(clocks_.open_audio ? clocks_.open_audio() : nullptr),
      last_activity_(clocks_.monotonic_now()),
      font_verdicts_(font_verdict_options(config_path_)) {
  // The baked fonts are kept beside the configuration, with the board's other caches.
  if (auto cache = atlas_cache_path(config_path_)) kit_.fonts().set_atlas_cache(std::move(*cache));
  kit_.set_job_starter(clocks_.beside_frame);
  font_file_ = ui::read_preset_font_file(config_.ui.font);
  install_look(ctx);
  start_pictures(ctx);
  install_kept_pictures(ctx);
  external_display::ShellScreens screens(ctx);
  router_.update(screens, config_.external_display.mode, true);
  provider_ = make_provider(config_, config_path_);
  editor_ = editor_draft_from_config(config_, config_path_);
  started_ = true;
}

void HalvoroApp::take_read_atlas(shell::Context& ctx, std::unique_ptr<ui::kit::ReadAtlas> read) {
  if (kit_.fonts().take_read_atlas(std::move(read)))
    ctx.request_font_rebuild([this](ImFontAtlas& atlas) { kit_.rebuild_fonts(atlas); });
}

void HalvoroApp::install_look(shell::Context& ctx) {
  kit_.fonts().set_pixels_per_point(ctx.pixels_per_point());
  install_fonts();
  ui::install_style(kit_, config_.ui.theme);
}

void HalvoroApp::install_fonts() {
  // A font file not yet proved drawable is checked before the first frame, waiting for the check;
  // later the board goes on drawing with the bundled fonts while it is checked.
  ui::install_fonts(kit_, config_.ui.font, {&font_verdicts_, !started_, 1.0f, font_file_ ? &*font_file_ : nullptr});
}

void HalvoroApp::apply_config(shell::Context& ctx, config::AppConfig config) {
  ++config_applies_;
  config_ = std::move(config);
  start_pictures(ctx);
  ui::install_style(kit_, config_.ui.theme);
  // The reading and making beside the frame; a later apply's preparation replaces this one's.
  preparing_ = start_job(
      [config = config_, path = config_path_] {
        return PreparedApply{make_provider(config, path), ui::read_preset_font_file(config.ui.font)};
      },
      clocks_.beside_frame);
  collect_prepared(ctx);
}

void HalvoroApp::collect_prepared(shell::Context& ctx) {
  if (!preparing_) return;
  auto got = preparing_->try_recv();
  if (std::holds_alternative<Empty>(got)) return;
  preparing_.reset();
  PreparedApply prepared;
  if (auto* made = std::get_if<PreparedApply>(&got)) {
    prepared = std::move(*made);
  } else {
    // The worker ended without its result: made here, so that the apply still takes effect.
    prepared = {make_provider(config_, config_path_), ui::read_preset_font_file(config_.ui.font)};
  }
  provider_ = std::move(prepared.provider);
  display_.reset();
  display_key_.reset();
  font_file_ = std::move(prepared.font_file);
  install_look(ctx);
  log::debug(log::target::APP, "configuration applied");
}

void HalvoroApp::start_pictures(shell::Context& ctx) {
  // A picture whose sources the apply left alone stays on the board until its new copy is ready;
  // any other goes now, so that the board never shows a picture the configuration no longer names.
  for (std::size_t slot = 0; slot < textures_.size(); ++slot) {
    auto key = board_picture_key(slot, config_, config_path_);
    if (!key || key != picture_keys_[slot]) {
      textures_[slot] = {};
      qr_modules_[slot] = 0;
    }
    picture_keys_[slot] = key;
    pictures_loading_[slot] = false;
  }
  for (std::size_t i = 0; i < payment_sources_.size(); ++i) {
    const auto provider = config::PAYMENT_PROVIDERS[i];
    const auto& account = config_.payments.account(provider);
    payment_sources_[i] = config_.payments.enabled && account.enabled &&
                          payment_has_source(provider, account, config_.payments);
  }
  ++textures_generation_;
  const PictureBox box = board_picture_box(ctx);
  const auto cache_dir = picture_cache_dir(config_path_);
  pending_textures_ = start_board_textures(config_, config_path_, box, cache_dir);
  for (const auto& job : pending_textures_.jobs) pictures_loading_[job.first] = true;
  pending_kept_ = start_kept_pictures(config_, pictures_loading_, box, cache_dir, clocks_.beside_frame);
}

void HalvoroApp::install_kept_pictures(shell::Context& ctx) {
  // Long enough for a slow, busy machine to read and decode a few pictures from its own disk.
  constexpr auto LIMIT = std::chrono::seconds(5);
  const auto deadline = std::chrono::steady_clock::now() + LIMIT;
  std::erase_if(pending_kept_.jobs, [&](auto& job) {
    auto got = job.second.recv_until(deadline);
    if (std::holds_alternative<Empty>(got)) return false;
    auto* image = std::get_if<std::optional<shell::Image>>(&got);
    if (image && *image && pictures_loading_[job.first]) {
      textures_[job.first] = ctx.load_texture(std::string(BOARD_TEXTURE_NAMES[job.first]), **image,
                                              board_texture_filter(job.first));
      qr_modules_[job.first] = generated_qr_modules(**image);
      log::info(log::target::APP, "showing the kept copy of picture " + std::string(BOARD_TEXTURE_NAMES[job.first]) +
                                      " while it is downloaded again");
    }
    return true;
  });
  if (!pending_kept_.empty())
    log::warn(log::target::APP, "the kept pictures were not read within 5 s: the board starts without them");
}

void HalvoroApp::collect_pictures(shell::Context& ctx) {
  if (pending_textures_.empty()) return;
  std::array<bool, 7> was_pending{};
  for (const auto& job : pending_textures_.jobs) was_pending[job.first] = true;
  // A kept copy is shown while its download still runs, never over what the download made.
  for (auto& [slot, image] : collect_board_pictures(pending_kept_)) {
    const int modules = generated_qr_modules(image);
    auto pixels = std::make_shared<const shell::Image>(std::move(image));
    ctx.run_between_frames([this, generation = textures_generation_, slot, pixels, modules](shell::Context& c) {
      if (generation != textures_generation_ || !pictures_loading_[slot]) return;
      textures_[slot] = c.load_texture(std::string(BOARD_TEXTURE_NAMES[slot]), *pixels, board_texture_filter(slot));
      qr_modules_[slot] = modules;
    });
  }
  std::array<bool, 7> made{};
  for (auto& [slot, image] : collect_board_pictures(pending_textures_)) {
    made[slot] = true;
    std::erase_if(pending_kept_.jobs, [slot = slot](const auto& job) { return job.first == slot; });
    const int modules = generated_qr_modules(image);
    auto pixels = std::make_shared<const shell::Image>(std::move(image));
    ctx.run_between_frames([this, generation = textures_generation_, slot, pixels, modules](shell::Context& c) {
      if (generation != textures_generation_) return;
      textures_[slot] = c.load_texture(std::string(BOARD_TEXTURE_NAMES[slot]), *pixels, board_texture_filter(slot));
      qr_modules_[slot] = modules;
      pictures_loading_[slot] = false;
    });
  }
  // A picture that failed this time: the one shown from the same sources (kept by the apply) stays,
  // its last good copy; a slot without one stays empty.
  for (std::size_t slot = 0; slot < was_pending.size(); ++slot) {
    const bool still = std::any_of(pending_textures_.jobs.begin(), pending_textures_.jobs.end(),
                                   [&](const auto& job) { return job.first == slot; });
    if (was_pending[slot] && !still && !made[slot]) pictures_loading_[slot] = false;
  }
}

void HalvoroApp::install_config(shell::Context& ctx, config::AppConfig config, bool rebuild_editor) {
  apply_config(ctx, std::move(config));
  if (rebuild_editor) editor_ = editor_draft_from_config(config_, config_path_);
}

void HalvoroApp::apply_saved_config(shell::Context& ctx, config::AppConfig config, bool rebuild_editor) {
  install_config(ctx, std::move(config), rebuild_editor);
  reload_.note_saved(config_path_);
}

void HalvoroApp::hot_reload(shell::Context& ctx) {
  auto reloaded = reload_.check(config_path_, clocks_.monotonic_now(), clocks_.beside_frame);
  if (!reloaded) return;
  if (!*reloaded) {
    log::warn(log::target::APP, "config hot-reload failed: " + reloaded->error().log_text());
    return;
  }
  // The check recorded the time it read before loading; reading it again now could hide a write
  // that landed during the load.
  install_config(ctx, std::move(**reloaded), true);
}

void HalvoroApp::day_data(data::Moment now) {
  const std::int64_t key = floor<seconds>(now).time_since_epoch().count();
  if (display_ && display_key_ == key) return;
  display_ = provider_->get(now, config_.ticker_text);
  display_key_ = key;
  ++provider_calls_;
}

std::optional<data::LocalTime> HalvoroApp::shema_time() const {
  return display_ ? settings::latest_shema_time(display_->zmanim) : std::nullopt;
}

void HalvoroApp::draw_board(shell::Context& ctx) {
  const auto r = ctx.content_rect();
  kit_.set_content_rect(ui::kit::Rect{{r.min.x, r.min.y}, {r.max.x, r.max.y}});
  // Glyphs are baked for the screen's density so text stays sharp; sizes stay in points. A font
  // file is proved drawable at the density it is baked at, so a new density checks it again.
  const float density = kit_.fonts().pixels_per_point();
  kit_.fonts().set_pixels_per_point(ctx.pixels_per_point());
  if (kit_.fonts().pixels_per_point() != density) install_fonts();
  kit_.begin_frame();
  if (display_) {
    ui::BoardTextures textures;
    const auto ref = [&](std::size_t i) -> std::optional<ui::kit::TextureRef> {
      if (!textures_[i]) return std::nullopt;
      return ui::kit::texture_ref(textures_[i]);
    };
    textures.background = ref(0);
    textures.logo = ref(1);
    textures.zelle_qr = ref(2);
    textures.cash_app_qr = ref(3);
    textures.venmo_qr = ref(4);
    textures.paypal_qr = ref(5);
    textures.custom_qr = ref(6);
    for (std::size_t i = 0; i < textures.qr_modules.size(); ++i) {
      textures.qr_modules[i] = qr_modules_[FIRST_PAYMENT_TEXTURE + i];
      textures.qr_loading[i] = pictures_loading_[FIRST_PAYMENT_TEXTURE + i];
      textures.qr_failed[i] = payment_sources_[i] && !textures_[FIRST_PAYMENT_TEXTURE + i] && !textures.qr_loading[i];
    }
    auto context = ui::RenderContext::of(config_, day_offset, time_override);
    context.savings.background_cleared = ui::theme_colour(0, config_.ui.theme).a == 255;  // see clear_color
    ui::render(kit_, *display_, board_state_, textures, context, std::max(ctx.dt(), 0.0f));
  }
  kit_.end_frame();
}

std::array<std::uint8_t, 4> HalvoroApp::clear_color() const {
  const auto c = ui::theme_colour(0, config_.ui.theme);
  if (c.a != 255) return shell::App::clear_color();  // then the board paints its background itself
  return {c.r, c.g, c.b, 255};
}

void HalvoroApp::payment_impression(shell::Context& ctx) {
  const auto& payments = config_.payments;
  if (!payments.enabled || !payments.gateway_enabled || !payments.track_impressions) {
    last_impression_key_.reset();
    return;
  }
  std::array<shell::TextureHandle, 5> qr;
  std::copy_n(textures_.begin() + FIRST_PAYMENT_TEXTURE, qr.size(), qr.begin());
  const auto shown = config::pick_rotating_payment_texture(payments, qr, ctx.time());
  if (shown.provider == config::PaymentProvider::none) {
    last_impression_key_.reset();
    return;
  }
  // The ids as written: a change of spacing alone is a new key, though the report trims them.
  std::string key = payments.board_id + ":" + payments.campaign_id + ":" +
                    std::string(config::provider_account_key(shown.provider)) + ":" + std::to_string(shown.slot);
  if (last_impression_key_ == key) return;
  last_impression_key_ = std::move(key);
  if (clocks_.start_impression)
    clocks_.start_impression(net::impression_url(payments.gateway_base_url),
                             net::payment_impression(payments, shown.provider));
}

void HalvoroApp::status_window(bool& refresh_requested) {
  if (!status_open || !display_) return;
  const StatusInputs inputs{config_, *display_, provider_->weather_state(), day_offset, time_override,
                            sys_days(data::local_moment(clocks_.utc_now(), data::device_zone()).date)};
  system_status_panel(kit_.fonts(), inputs, status_open, refresh_requested);
}

void HalvoroApp::user_input(shell::Context& ctx, HotReload::Clock::time_point now) {
  const auto events = ctx.events();
  // 1. Keys step the test day, unless a text field is taking them.
  if (!ImGui::GetIO().WantTextInput) {
    if (ctx.key_pressed(shell::Key::page_up)) day_offset = step_day_offset(day_offset, 1);
    if (ctx.key_pressed(shell::Key::page_down)) day_offset = step_day_offset(day_offset, -1);
    if (ctx.key_pressed(shell::Key::home)) day_offset = 0;
  }
  // 2. A horizontal swipe along the top of the screen.
  const PointerSnapshot pointer = pointer_.update(events);
  day_offset = step_day_offset(day_offset, track_swipe(swipe_, pointer));
  // 3. The settings shortcut.
  if (input_settings_shortcut(events)) toggle_settings_window(editor_, config_);
  // 4. Activity shows the display controls; ten idle seconds hide and collapse them.
  if (input_has_user_activity(events)) last_activity_ = now;
  controls_shown_ = false;
  if (!controls_awake(last_activity_, now)) {
    controls_expanded = false;
  } else if (!editor_.settings_open) {
    DisplayControlClicks clicks;
    const auto rect = ctx.content_rect();
    display_controls_overlay(kit_.fonts(), rect.max.x, rect.min.y, controls_expanded, clicks, day_offset,
                             config_.validation_errors().size());
    controls_shown_ = true;
    if (clicks.settings) toggle_settings_window(editor_, config_);
    if (clicks.previous_day) day_offset = step_day_offset(day_offset, -1);
    if (clicks.today) {
      day_offset = 0;
      time_override.reset();
      time_override_text.clear();
    }
    if (clicks.next_day) day_offset = step_day_offset(day_offset, 1);
    if (clicks.status) status_open = true;
  }
  // 5. Five taps in the top-left corner.
  if (count_corner_tap(corner_taps_, pointer, now)) toggle_settings_window(editor_, config_);
  // 6. Escape closes an open list, or leaves the field being edited, or else closes the settings
  // window, keeping its draft and jobs.
  if (editor_.settings_open && ctx.key_pressed(shell::Key::escape)) settings_escape(editor_);
}

void HalvoroApp::update(shell::Context& ctx) {
  // 1-2. The moment the board shows.
  const data::Moment now = effective_now(clocks_.utc_now(), day_offset, time_override, zone_.get(config_));
  const auto monotonic = clocks_.monotonic_now();

  // 3. The window on the screen the configuration asks for.
  external_display::ShellScreens screens(ctx);
  router_.update(screens, config_.external_display.mode, false);

  // 4. Hot reload, paused while the settings window edits a draft it could overwrite.
  if (!editor_.settings_open) hot_reload(ctx);

  // 5. Screenshots delivered this frame and finished remote jobs, also while the settings window
  // is open.
  remote_job_results(ctx);
  // The last apply's provider and font file, and the board's pictures that are ready (uploaded
  // after this frame).
  collect_prepared(ctx);
  collect_pictures(ctx);
  // A font file's check that finished: the fonts are installed again to take its verdict.
  if (font_verdicts_.collect()) install_fonts();

  // 6. The remote client, paused while the settings window edits a draft it could overwrite.
  if (!editor_.settings_open) remote_tick(ctx);

  // 7-8. The day data, once per whole second of the effective now.
  day_data(now);
  const auto shema = shema_time();

  // 9. The alert tone, one beep per new countdown value.
  alarm_.tick(config_.alerts.sof_zman_ksh_sound_enabled, config_.alerts.sof_zman_ksh_sound_seconds,
              display_ ? display_->sof_zman_ksh_countdown : std::nullopt);

  // 10. The board.
  draw_board(ctx);

  // 11. One impression report per rotation slot of the donation card.
  payment_impression(ctx);

  // 12. The System Status window.
  bool refresh_requested = false;
  status_window(refresh_requested);

  // 13. Keys, the swipe, the shortcut, the display controls, the corner taps and Escape.
  user_input(ctx, monotonic);

  // 14. "Refresh data sources": the same configuration applied again, the editor left alone.
  if (refresh_requested) apply_config(ctx, config::AppConfig(config_));

  // 15. The settings window and a configuration it saved.
  if (editor_.settings_open) {
    std::optional<config::AppConfig> pending_apply;
    settings_window(ctx, editor_, TestingState{day_offset, time_override_text, time_override, &board_zone(config_)},
                    shema, pending_apply, &kit_.fonts());
    // The window brought the editor up to date when it saved.
    if (pending_apply) apply_saved_config(ctx, std::move(*pending_apply), false);
  }

  // Fonts change only between frames; so do the textures the board's cards fill (the live stream).
  kit_.schedule_fonts(ctx);
  if (kit_.textures_pending()) ctx.run_between_frames([this](shell::Context& c) { kit_.upload_textures(c); });

  // 16. The next frame: soon while something moves or a person is at the board, else at the
  // clock's next second.
  FrameDuties duties;
  if (display_) duties.board = board_state_.next_frame_in();
  const double unix_seconds = duration<double>(clocks_.utc_now().time_since_epoch()).count();
  duties.to_next_second = seconds_to_next_second(unix_seconds);
  duties.interactive = editor_.settings_open || status_open || controls_shown_;
  ctx.request_repaint_after(next_frame_in(duties));
}

}  // namespace halvoro::app

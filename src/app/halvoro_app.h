#pragma once
// The application: every piece of state the board keeps, and the frame that drives it.
//
// One frame, top to bottom (`update`): the effective now; the window on the right screen; hot
// reload; the day data once per whole second; the alert tone; the board; the payment impression;
// the System Status window; keys, swipes, the display controls and the corner taps; the status
// window's refresh; the settings window while it is open; the next frame (frame_schedule.h).

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/shell/shell.h"
#include "src/alarm/alarm_engine.h"
#include "src/app/board/board_textures.h"
#include "src/app/board/gestures.h"
#include "src/app/board/remote_commands.h"
#include "src/app/effective_now.h"
#include "src/app/hot_reload.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/base/job.h"
#include "src/config/app_config.h"
#include "src/data/provider.h"
#include "src/external_display/router.h"
#include "src/net/payment_impression.h"
#include "src/ui/kit/font_verdicts.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"

namespace halvoro::app {

// The clocks the frame reads and the audio output it opens; tests replace them.
struct Clocks {
  std::function<data::Moment()> utc_now = [] {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  };
  std::function<HotReload::Clock::time_point()> monotonic_now = [] { return HotReload::Clock::now(); };
  std::function<std::unique_ptr<alarm::AudioOutput>()> open_audio = alarm::open_default_audio_output;
  // Sends one impression report without waiting for it.
  std::function<void(std::string url, net::PaymentImpression)> start_impression = net::start_payment_impression;
  // Where the work of an apply, of a hot reload and of the font bakes (with the atlas cache's
  // writing) runs beside the frame; empty: threads of their own. Tests run it in place.
  JobStarter beside_frame;
};

// The provider a configuration asks for: the fixed sample data, or the live one.
std::unique_ptr<data::DataProvider> make_provider(const config::AppConfig& config, const std::string& path);

// Where the board keeps its baked font atlas: beside the configuration file; none without one.
std::optional<std::filesystem::path> atlas_cache_path(const std::string& config_path);

class HalvoroApp final : public shell::App {
 public:
  HalvoroApp(shell::Context& ctx, config::AppConfig config, std::string path, Clocks clocks = {},
             RemoteStarters remote = {});

  // The atlas file as read while the window opened (null: it held nothing): the first bake takes
  // it, and when it holds the board's fonts that bake comes before the first frame, so the frame
  // lays its text out once.
  void take_read_atlas(shell::Context& ctx, std::unique_ptr<ui::kit::ReadAtlas> read);

  void update(shell::Context& ctx) override;
  // The board's background, so the board need not paint it over the whole screen again.
  std::array<std::uint8_t, 4> clear_color() const override;

  // Installs a configuration: the provider, the textures, fonts and style are rebuilt and the day
  // data is computed afresh. The editor is left alone. The configuration is the applied one at
  // once; the provider and the font file are made beside the frame and put in by the first frame
  // that finds them ready (until then the board goes on with the ones it has), the pictures as
  // each is ready, the fonts once baked.
  void apply_config(shell::Context& ctx, config::AppConfig config);

  // Installs a configuration the board has just written to its file (a remote revision, a rotated
  // credential, the settings window's save): `apply_config`, a fresh editor when asked, and the
  // file's new time (unknown when it cannot be read), so the hot reload does not load the board's
  // own write again.
  void apply_saved_config(shell::Context& ctx, config::AppConfig config, bool rebuild_editor);

  const config::AppConfig& config() const { return config_; }
  const std::optional<data::DisplayData>& display() const { return display_; }
  const data::DataProvider& provider() const { return *provider_; }
  const BoardTextures& textures() const { return textures_; }
  // Pictures of the applied configuration still being made (downloaded, read or decoded).
  bool pictures_pending() const { return !pending_textures_.empty(); }
  // The last apply's provider and font file still being made.
  bool apply_pending() const { return preparing_.has_value(); }
  EditorState& editor() { return editor_; }
  ui::kit::Context& kit() { return kit_; }
  ui::BoardViewState& board_state() { return board_state_; }
  RemoteState& remote() { return remote_; }

  // Test offsets; never saved.
  std::int32_t day_offset = 0;
  std::optional<data::LocalTime> time_override;
  std::string time_override_text;

  // The display controls and the System Status window.
  bool controls_expanded = false;
  bool status_open = false;
  bool controls_shown() const { return controls_shown_; }
  std::uint8_t corner_taps() const { return corner_taps_.count; }
  const alarm::AlarmEngine& alarm() const { return alarm_; }
  const std::optional<std::string>& last_impression_key() const { return last_impression_key_; }

  // How many times the day data was computed (for the application's own checks).
  std::uint64_t provider_calls() const { return provider_calls_; }
  // How many times a configuration was applied.
  std::uint64_t config_applies() const { return config_applies_; }

 private:
  void install_look(shell::Context& ctx);
  void install_fonts();
  // The pictures: started off the main thread, then each uploaded between frames once it is ready.
  void start_pictures(shell::Context& ctx);
  void collect_pictures(shell::Context& ctx);
  // Before the first frame: the kept copies, waited for (a read of the disk), so that a restart
  // shows the last good pictures in its first frame whatever their hosts do.
  void install_kept_pictures(shell::Context& ctx);
  // The provider and font file of the last apply, once made beside the frame.
  void collect_prepared(shell::Context& ctx);
  void hot_reload(shell::Context& ctx);
  void install_config(shell::Context& ctx, config::AppConfig config, bool rebuild_editor);
  void day_data(data::Moment now);
  std::optional<data::LocalTime> shema_time() const;
  void draw_board(shell::Context& ctx);
  void payment_impression(shell::Context& ctx);
  void status_window(bool& refresh_requested);
  void user_input(shell::Context& ctx, HotReload::Clock::time_point now);
  // Remote management (remote_steps.cpp): screenshots delivered this frame and finished jobs;
  // the client's tick, a received configuration and the commands.
  void remote_job_results(shell::Context& ctx);
  void finish_rotation(const std::string& id, const std::string& token);
  void remote_tick(shell::Context& ctx);
  // False when the configuration could not be saved (and was not applied).
  bool install_remote_config(shell::Context& ctx, config::AppConfig received, std::uint64_t revision);
  // `reload` is set for a command that asks for the configuration to be applied again.
  void run_command(shell::Context& ctx, const remote::RemoteCommand& command, bool& reload);

  config::AppConfig config_;
  std::unique_ptr<data::DataProvider> provider_;
  ui::BoardViewState board_state_;
  // Background, logo and the five QR codes; empty handles are not drawn.
  BoardTextures textures_;
  PendingBoardTextures pending_textures_;
  // The copies kept on disk of the pictures being downloaded, shown until their download ends.
  PendingBoardTextures pending_kept_;
  std::uint64_t textures_generation_ = 0;  // a picture of an earlier configuration is not installed
  // Per slot: what the applied configuration makes its picture from, whether that picture is still
  // being made (the one shown meanwhile, if any, is the previous apply's of the same sources), and
  // the modules of a code the board made itself.
  std::array<std::optional<std::uint64_t>, 7> picture_keys_{};
  std::array<bool, 7> pictures_loading_{};
  std::array<int, 7> qr_modules_{};
  // Per payment method: it names something to draw (an upload, a link or a picture).
  std::array<bool, 5> payment_sources_{};
  struct PreparedApply {
    std::unique_ptr<data::DataProvider> provider;
    std::optional<ui::ReadFontFile> font_file;
  };
  std::optional<OneShotReceiver<PreparedApply>> preparing_;
  // The applied configuration's run-time font file as read, so installing the fonts again (for a
  // verdict or a new density) reads nothing.
  std::optional<ui::ReadFontFile> font_file_;
  EditorState editor_;
  std::string config_path_;
  std::optional<data::DisplayData> display_;
  std::optional<std::string> last_impression_key_;
  RemoteState remote_;

  std::optional<std::int64_t> display_key_;
  BoardZoneCache zone_;
  HotReload reload_;
  Clocks clocks_;
  ui::kit::Context kit_;
  external_display::IosExternalDisplayRouter router_;
  alarm::AlarmEngine alarm_;
  PointerTracker pointer_;
  SwipeState swipe_;
  CornerTaps corner_taps_;
  HotReload::Clock::time_point last_activity_;
  bool controls_shown_ = false;
  std::uint64_t provider_calls_ = 0;
  std::uint64_t config_applies_ = 0;
  // What the font check found of the font files the configurations named.
  ui::kit::FontVerdicts font_verdicts_;
  bool started_ = false;  // the constructor has run: the first frame is due
};

}  // namespace halvoro::app

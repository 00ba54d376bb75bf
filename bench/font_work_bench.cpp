// What the main thread spends on font work and configuration applies, on the whole board in a real
// window at 1920 × 1080 (Mesa's software rasteriser under Xvfb): a text size first met (the atlas
// must gain a rung), the next test day whose fitted texts need such a size, a configuration file edited to another font (hot reload, apply, new font set)
// and the same configuration applied again (the "refresh" commands). The board's ticker runs, so
// every frame is drawn, as on a board whose picture changes.
//
// Counter `main_cpu_ms_per_event`: the main thread's CPU from the event until the board has settled
// (its new atlas drawn from where the event needs one, the apply's provider, pictures and fonts in)
// and ten frames after, less what as many frames cost before the event. The bakes themselves run
// beside the frames and are not the main thread's.
// Run under xvfb-run -s "-screen 0 1920x1080x24", pinned with taskset -c 0,1 for two cores.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "lib/shell/shell.h"
#include "src/app/halvoro_app.h"
#include "src/config/app_config.h"
#include "src/ui/kit/fonts.h"

namespace {

using namespace halvoro;
namespace fs = std::filesystem;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr std::uint64_t WARMUP_FRAMES = 90;
constexpr int AFTER_FRAMES = 10;
constexpr std::uint64_t GIVE_UP_FRAMES = 3000;

enum class Event { new_size, next_day_with_a_new_size, font_change_by_hot_reload, same_config_applied, theme_and_language_by_hot_reload };

// Events after which the board must draw from a new atlas; the others only settle.
bool bakes(Event e) { return e == Event::new_size || e == Event::next_day_with_a_new_size || e == Event::font_change_by_hot_reload; }

struct Measured {
  double event_cpu_ms = 0;     // main thread, from the event to ten frames past its atlas
  double frame_cpu_ms = 0;     // a frame before the event (median)
  int event_frames = 0;
  bool done = false;
};

config::AppConfig board_config() {
  auto loaded = config::AppConfig::load_or_default(HALVORO_SOURCE_DIR "/assets/config.toml");
  config::AppConfig c = loaded ? *loaded : config::AppConfig::defaults();
  c.onboarding_completed = true;
  c.weather.enabled = false;
  c.remote_management.enabled = false;
  c.ui.font.preset = config::FontPreset::noto_sans_hebrew;
  c.ticker_text = "A ticker that keeps scrolling, so that every frame shows something new • ";
  for (int i = 0; i < 3; ++i) c.ticker_text += c.ticker_text;
  return c;
}

class Bench final : public shell::App {
 public:
  Bench(shell::Context& ctx, Event event, fs::path dir, Measured& out) : event_(event), dir_(std::move(dir)), out_(out) {
    auto config = board_config();
    // Tomorrow's study lines, more than today's: fitted into their box at another size.
    config.overrides.enabled = true;
    config.overrides.dir = (dir_ / "days").string();
    fs::create_directories(config.overrides.dir);
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    for (int day = 0; day <= 2; ++day) {
      const std::chrono::year_month_day date{today + std::chrono::days(day)};
      char name[32];
      std::snprintf(name, sizeof name, "%04d-%02d-%02d.toml", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
      std::string study;
      for (int line = 1; line <= 2 + 4 * day; ++line) study += "שיעור " + std::to_string(line) + ": דף " + std::to_string(line) + "\\n";
      std::ofstream(fs::path(config.overrides.dir) / name) << "shiurei_limud_he = \"" << study << "\"\n";
    }
    (void)config.save(dir_ / "config.toml");
    app_ = std::make_unique<app::HalvoroApp>(ctx, config, (dir_ / "config.toml").string());
  }

  void update(shell::Context& ctx) override {
    const double now = thread_cpu_seconds();
    if (last_ > 0) frames_.push_back(now - last_);  // the whole previous frame, shell's work included
    last_ = now;
    const std::uint64_t frame = ctx.frame_index();
    if (frame == WARMUP_FRAMES) {
      generation_ = app_->kit().fonts().generation();
      event_from_ = frames_.size();
      applies_ = app_->config_applies() + (event_ == Event::new_size || event_ == Event::next_day_with_a_new_size ? 0 : 1);
      start_event(ctx);
    }
    app_->update(ctx);
    if (frame == WARMUP_FRAMES && event_ == Event::new_size) {
      // A size the board has not baked yet, asked for as a fitted text asks for it.
      for (float rung : ui::kit::FontBook::ladder())
        if (!app_->kit().fonts().baked_rungs("proportional").contains(rung)) {
          (void)app_->kit().fonts().resolve(ui::kit::FontId::proportional(rung));
          app_->kit().schedule_fonts(ctx);
          break;
        }
    }
    if (event_from_ && !installed_at_ && frames_.size() > *event_from_ + 2 &&
        (!bakes(event_) || app_->kit().fonts().generation() != generation_) && !app_->kit().fonts_baking() &&
        !app_->kit().fonts_need_rebuild() && !app_->apply_pending() && !app_->pictures_pending() &&
        app_->config_applies() == applies_)
      installed_at_ = frames_.size();
    if (installed_at_ && frames_.size() >= *installed_at_ + AFTER_FRAMES + 1) finish(ctx);
    if (frame > GIVE_UP_FRAMES) ctx.request_close();
  }
  std::array<std::uint8_t, 4> clear_color() const override { return app_->clear_color(); }

 private:
  void start_event(shell::Context& ctx) {
    switch (event_) {
      case Event::new_size: break;  // after this frame's update, above
      case Event::next_day_with_a_new_size: app_->day_offset += 1; break;
      case Event::font_change_by_hot_reload: {
        auto changed = app_->config();
        changed.ui.font.preset = config::FontPreset::david_libre;
        (void)changed.save(dir_ / "config.toml");
        // Dated ahead, so the hot reload cannot miss the change within the same second.
        fs::last_write_time(dir_ / "config.toml", fs::file_time_type::clock::now() + std::chrono::seconds(2));
        break;
      }
      case Event::theme_and_language_by_hot_reload: {
        auto changed = app_->config();
        changed.ui.theme = config::ThemePreset::classic_dark;
        changed.ui.language = changed.ui.language == config::DisplayLanguage::english ? config::DisplayLanguage::hebrew
                                                                                       : config::DisplayLanguage::english;
        (void)changed.save(dir_ / "config.toml");
        fs::last_write_time(dir_ / "config.toml", fs::file_time_type::clock::now() + std::chrono::seconds(2));
        break;
      }
      case Event::same_config_applied: app_->apply_config(ctx, config::AppConfig(app_->config())); break;
    }
  }

  void finish(shell::Context& ctx) {
    std::vector<double> before(frames_.begin() + static_cast<long>(*event_from_) - 60, frames_.begin() + static_cast<long>(*event_from_));
    std::sort(before.begin(), before.end());
    const double frame = before[before.size() / 2];
    const auto first = frames_.begin() + static_cast<long>(*event_from_);
    const double event = std::accumulate(first, frames_.end(), 0.0);
    out_.event_frames = static_cast<int>(frames_.end() - first);
    out_.event_cpu_ms = (event - frame * out_.event_frames) * 1e3;
    out_.frame_cpu_ms = frame * 1e3;
    out_.done = true;
    ctx.request_close();
  }

  Event event_;
  fs::path dir_;
  Measured& out_;
  std::unique_ptr<app::HalvoroApp> app_;
  double last_ = 0;
  std::vector<double> frames_;
  std::uint64_t generation_ = 0;
  std::optional<std::size_t> event_from_;
  std::optional<std::size_t> installed_at_;
  std::uint64_t applies_ = 0;  // the applies the event makes
};

void font_work(benchmark::State& state, Event event) {
  Measured measured;
  for (auto _ : state) {
    const fs::path dir = fs::temp_directory_path() / ("halvoro-font-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    shell::Options options;
    options.title = "font work bench";
    options.width = 1920;
    options.height = 1080;
    options.vsync = false;
    options.resizable = false;
    auto result = shell::run(options, [&](shell::Context& ctx) { return std::make_unique<Bench>(ctx, event, dir, measured); });
    fs::remove_all(dir);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    if (!measured.done) {
      state.SkipWithError("the event's atlas was never drawn from");
      return;
    }
    state.SetIterationTime(measured.event_cpu_ms / 1e3);
  }
  state.counters["main_cpu_ms_per_event"] = measured.event_cpu_ms;
  state.counters["main_cpu_ms_per_frame"] = measured.frame_cpu_ms;
  state.counters["frames"] = measured.event_frames;
}

BENCHMARK_CAPTURE(font_work, new_size, Event::new_size)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(font_work, next_day_with_a_new_size, Event::next_day_with_a_new_size)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(font_work, font_change_by_hot_reload, Event::font_change_by_hot_reload)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(font_work, theme_and_language_by_hot_reload, Event::theme_and_language_by_hot_reload)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(font_work, same_config_applied, Event::same_config_applied)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The board read from across the room, at the three screen sizes a shul has, in every theme and
// both languages, with every panel filled: no text is laid out below 12s, and over a scroll cycle
// every row of every table and of Daily Study comes wholly into view. The screenshots are kept
// under the build directory's artifacts/ for a person to look at; the scroll cycle runs headless.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "src/data/sample_provider.h"
#include "src/text/bidi.h"
#include "src/ui/fit_text.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"
#include "ui/kit/headless.h"
#include "ui_display/variant_shooter.h"

namespace halvoro::ui::board_legibility {
namespace {

using config::DisplayLanguage;
using kit::Rect;

constexpr std::array<const char*, THEME_COUNT> THEME_NAMES = {"heritage",      "classic_dark", "steel_blue",
                                                              "forest",        "high_contrast", "paper_light"};

std::vector<data::TimeRow> rows_of(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<data::TimeRow> out;
  for (const auto& [time, label] : rows) out.push_back({time, label, {}, false});
  return out;
}

// A full day: ten zmanim, nine services, four classes, the daily-thought row, a long Daily Study,
// both yahrzeit boxes, the donations card and a ticker far longer than its bar. Every time text is
// different, so that a drawn time tells its row.
data::DisplayData full_day(DisplayLanguage language) {
  using namespace std::chrono;
  data::DisplayData d = data::SampleProvider().get(data::Moment(sys_days(year(2026) / February / 2) + hours(15)), "");
  const bool he = language == DisplayLanguage::hebrew;
  d.zmanim = he ? rows_of({{"05:36", "עלות השחר"}, {"06:13", "הנחת תפילין"}, {"07:05", "זריחת החמה"},
                           {"09:35", "סוף זמן קריאת שמע"}, {"12:10", "חצות היום"}, {"12:35", "מנחה גדולה"},
                           {"15:11", "מנחה קטנה"}, {"16:15", "פלג המנחה"}, {"17:14", "שקיעת החמה"},
                           {"17:44", "צאת הכוכבים"}})
                : rows_of({{"05:36", "Dawn"}, {"06:13", "Earliest Tallis"}, {"07:05", "Sunrise"},
                           {"09:35", "Latest Shema"}, {"12:10", "Midday"}, {"12:35", "Earliest Mincha"},
                           {"15:11", "Mincha Ketana"}, {"16:15", "Plag Hamincha"}, {"17:14", "Sunset"},
                           {"17:44", "Nightfall"}});
  d.zmanim[4].is_next = true;
  d.services = he ? rows_of({{"6:30 am", "שחרית ותיקין"}, {"7:00 am", "שחרית"}, {"7:45 am", "שחרית"},
                             {"8:30 am", "שחרית מאוחרת"}, {"1:30 pm", "מנחה"}, {"5:00 pm", "מנחה חול"},
                             {"5:50 pm", "מעריב חול"}, {"7:45 pm", "מעריב"}, {"9:30 pm", "מעריב מאוחר"}})
                  : rows_of({{"6:30 am", "Shacharis Vasikin"}, {"7:00 am", "Shacharis"}, {"7:45 am", "Shacharis"},
                             {"8:30 am", "Late Shacharis"}, {"1:30 pm", "Mincha"}, {"5:00 pm", "Mincha"},
                             {"5:50 pm", "Maariv"}, {"7:45 pm", "Maariv"}, {"9:30 pm", "Late Maariv"}});
  d.services[5].is_next = true;
  d.classes = he ? rows_of({{"6:15 am", "חסידות"}, {"8:00 pm", "שיעור רמב\"ם"}, {"8:45 pm", "גמרא"},
                            {"9:15 pm", "שיעור בהלכה"}})
                 : rows_of({{"6:15 am", "Chassidus"}, {"8:00 pm", "Rambam"}, {"8:45 pm", "Gemara"},
                            {"9:15 pm", "Halacha shiur"}});
  d.show_daily_thought_panel = true;
  d.daily_thought = he ? "מחשבה ליום: כל יום הוא הזדמנות חדשה להוסיף באור, בתורה ובמצוות."
                       : "Thought for the day: every day is a new chance to add light, in learning and in deeds.";
  d.shiurei_limud = he ? "חומש: פרשת יתרו, שביעי\nתהילים: עז-עח\nתניא: פרק כט\nרמב״ם: הלכות תפילה פרק ה\n"
                         "ספר המצוות: מצוה ה\nגמרא: ברכות דף כו\nמשנה: מסכת ברכות פרק ד"
                       : "Chumash: Yisro, seventh portion\nTehillim: 77-78\nTanya: chapter 29\n"
                         "Rambam: Laws of Prayer 5\nSefer HaMitzvos: Mitzvah 5\nGemara: Berachos 26\n"
                         "Mishnah: Berachos 4";
  std::string names_a, names_b;
  for (int i = 1; i <= 12; ++i) {
    names_a += (he ? "ר׳ משה בן אברהם " : "Moshe ben Avraham ") + std::to_string(i) + "\n";
    names_b += (he ? "שרה בת יעקב " : "Sarah bas Yaakov ") + std::to_string(i) + "\n";
  }
  d.mispalelim = {names_a, names_b};
  std::string ticker;
  for (int i = 0; i < 8; ++i) {
    ticker += he ? "הודעה לקהל: קידוש אחרי התפילה בשבת הקרובה • " : "Kiddush after davening this Shabbos • ";
  }
  d.ticker_line = ticker + "☁ 41°F cloudy";
  return d;
}

struct Variant {
  config::ThemePreset theme;
  DisplayLanguage language;
  std::string name(int w, int h) const {
    return std::string("legible_") + THEME_NAMES[static_cast<std::size_t>(theme)] +
           (language == DisplayLanguage::english ? "_en_" : "_he_") + std::to_string(w) + "x" + std::to_string(h);
  }
};

std::vector<Variant> all_variants() {
  std::vector<Variant> out;
  for (std::size_t t = 0; t < THEME_COUNT; ++t)
    for (auto lang : {DisplayLanguage::hebrew, DisplayLanguage::english})
      out.push_back({static_cast<config::ThemePreset>(t), lang});
  return out;
}

config::AppConfig config_for(const Variant& v) {
  config::AppConfig c;
  c.ui.theme = v.theme;
  c.ui.language = v.language;
  c.payments.enabled = true;  // the donations card takes the Jewish History slot
  return c;
}

// The smallest size of any text drawn in the frame's layers, as the galleys were laid out.
float smallest_drawn_size(const kit::Context& kit) {
  float smallest = INFINITY;
  for (const kit::Layer& layer : kit.layers()) {
    for (const auto& s : layer.shapes) {
      const auto* t = std::get_if<kit::TextShape>(&s.shape);
      if (t == nullptr || t->galley->rows.empty()) continue;
      for (const auto& section : t->galley->job.sections)
        if (section.byte_end > section.byte_start) smallest = std::min(smallest, section.format.font.size);
    }
  }
  return smallest;
}

struct Shot {
  Variant variant;
  std::shared_ptr<const shell::Image> image;
  float s = 0;
  std::optional<float> smallest_laid_out;
  float smallest_drawn = 0;
};

class LegibilityApp : public testing::VariantShooter<Variant, Shot> {
 public:
  LegibilityApp(std::vector<Variant> variants, std::vector<Shot>& shots)
      : VariantShooter(std::move(variants), shots, 2) {}

 private:
  Shot draw(shell::Context& ctx, const Variant& v) override {
    const config::AppConfig config = config_for(v);
    if (index() != installed_) {
      install_fonts(kit_, config.ui.font);
      install_style(kit_, v.theme);
      day_ = full_day(v.language);
      view_ = std::make_unique<BoardViewState>();
      installed_ = index();
      frames_in_variant_ = 0;
    }
    const auto content = ctx.content_rect();
    kit_.set_content_rect(Rect{{content.min.x, content.min.y}, {content.max.x, content.max.y}});
    kit_.begin_frame();
    // The first frames move the ticker five seconds into its bar; then the board stands still.
    render(kit_, day_, *view_, {}, RenderContext::of(config), frames_in_variant_++ < 1 ? 5.0f : 0.0f);
    Shot shot{v, nullptr, board_scale(kit_), kit_.fonts().smallest_laid_out(), smallest_drawn_size(kit_)};
    kit_.end_frame();
    return shot;
  }

  data::DisplayData day_;
  std::unique_ptr<BoardViewState> view_;
  std::size_t installed_ = SIZE_MAX;
  int frames_in_variant_ = 0;
};

// What a scroll cycle brought wholly into view: the time texts of the tables and the Daily Study
// labels, each inside the clip rectangle it was drawn with.
struct Seen {
  std::set<std::string> texts;
  void note(const kit::Context& kit) {
    for (const auto& s : kit.layers()[0].shapes) {
      const auto* t = std::get_if<kit::TextShape>(&s.shape);
      if (t == nullptr) continue;
      // Within a hair: a right-aligned text ends on its clip's edge.
      const Rect r = t->galley->rect.translate(t->pos).shrink(0.25f);
      if (s.clip.contains(r.min) && s.clip.contains(r.max)) texts.insert(t->galley->text());
    }
  }
};

// Runs the board headless with real fonts until every self-scrolling panel has been through its
// cycle (at three times the pace, a tenth of a second a frame).
Seen scroll_cycle(const Variant& v, kit::Vec2 screen) {
  kit::testing::HeadlessImGui imgui(screen);
  kit::Context kit;
  config::AppConfig config = config_for(v);
  config.ui.scroll_speed_multiplier = 3.0f;
  install_fonts(kit, config.ui.font);
  install_style(kit, v.theme);
  const data::DisplayData day = full_day(v.language);
  BoardViewState view;
  Seen seen;
  // Each panel's cycle ends when it is back at the top after gliding.
  std::map<const void*, bool> glided, done;
  const auto offset_of = [&](const void* t) { return static_cast<const RowScrollState*>(t)->offset; };
  const void* tables[] = {&view.zmanim_scroll, &view.services_scroll, &view.classes_scroll, &view.daily_study_scroll};
  for (int frame = 0; frame < 3000; ++frame) {
    imgui.frame(kit, [&] { render(kit, day, view, {}, RenderContext::of(config), frame < 8 ? 0.0f : 0.1f); });
    if (frame < 8) continue;  // the atlas bakes the sizes first
    seen.note(kit);
    bool all = true;
    for (const void* t : tables) {
      if (offset_of(t) > 0) glided[t] = true;
      if (glided[t] && offset_of(t) == 0) done[t] = true;
      // A table that fits never glides: it is wholly in view already.
      all = all && (done[t] || (!glided[t] && frame > 400));
    }
    if (all) break;
  }
  return seen;
}

void check_size(int width, int height) {
  const std::vector<Variant> variants = all_variants();
  std::vector<Shot> shots;
  auto result = shell::run(testing::screenshot_window("legibility", width, height, 900),
                           [&](shell::Context&) { return std::make_unique<LegibilityApp>(variants, shots); });
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(shots.size(), variants.size());

  const auto artifacts = std::filesystem::path(HALVORO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(artifacts);
  for (const Shot& shot : shots) {
    const std::string name = shot.variant.name(width, height);
    SCOPED_TRACE(name);
    ASSERT_TRUE(shot.image && shot.image->valid());
    ASSERT_TRUE(shell::write_png((artifacts / (name + ".png")).string(), *shot.image));
    const float floor = BOARD_TEXT_FLOOR * shot.s;
    ASSERT_TRUE(shot.smallest_laid_out.has_value());
    EXPECT_GE(*shot.smallest_laid_out, floor - 1e-3f) << "smallest text the kit laid out";
    EXPECT_GE(shot.smallest_drawn, floor - 1e-3f) << "smallest text drawn";
  }

  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name(width, height));
    const Seen seen = scroll_cycle(v, {static_cast<float>(width), static_cast<float>(height)});
    const data::DisplayData day = full_day(v.language);
    for (const auto* table : {&day.zmanim, &day.services, &day.classes}) {
      for (const data::TimeRow& row : *table) EXPECT_TRUE(seen.texts.contains(row.time_text)) << row.time_text << " " << row.label;
    }
    for (const FitEntry& e : fit_entries(day.shiurei_limud)) {
      EXPECT_TRUE(seen.texts.contains(text::visual(e.label).str())) << "Daily Study: " << e.label;
    }
  }
}

// The time tables over one whole cycle at 1280×720, the clock stepped a tenth of a second a frame
// at the configured pace: every row of every table stands whole and still for three seconds at
// least, and a cycle of the nine services takes at most 30 seconds.
TEST(BoardLegibility, EveryTableRowStandsStillToBeReadOncePerCycle) {
  constexpr float DT = 0.1f;
  for (const Variant& v : all_variants()) {
    SCOPED_TRACE(v.name(1280, 720));
    kit::testing::HeadlessImGui imgui({1280, 720});
    kit::Context kit;
    const config::AppConfig config = config_for(v);
    install_fonts(kit, config.ui.font);
    install_style(kit, v.theme);
    const data::DisplayData day = full_day(v.language);
    BoardViewState view;
    // Per time text: where it stood last frame, how long it has stood there whole, and its longest.
    struct Still {
      std::optional<kit::Vec2> at;
      float run = 0, longest = 0;
    };
    std::map<std::string, Still> rows;
    for (const auto* table : {&day.zmanim, &day.services, &day.classes})
      for (const data::TimeRow& row : *table) rows[row.time_text];
    for (int frame = 0; frame < 8; ++frame)
      imgui.frame(kit, [&] { render(kit, day, view, {}, RenderContext::of(config), 0.0f); });
    ASSERT_GT(view.services_scroll.steps, 0u) << "the nine services are meant to step";
    EXPECT_LE(view.services_scroll.cycle_seconds(), 30.0f);
    const float cycle = std::max({view.zmanim_scroll.cycle_seconds(), view.services_scroll.cycle_seconds(),
                                  view.classes_scroll.cycle_seconds()});
    float seen_moving = 0;
    for (float t = 0; t < cycle + 1.0f; t += DT) {
      imgui.frame(kit, [&] { render(kit, day, view, {}, RenderContext::of(config), DT); });
      if (view.services_scroll.moving()) seen_moving += DT;
      std::set<std::string> whole;
      for (const auto& s : kit.layers()[0].shapes) {
        const auto* text = std::get_if<kit::TextShape>(&s.shape);
        if (text == nullptr) continue;
        auto it = rows.find(text->galley->text());
        if (it == rows.end()) continue;
        const Rect r = text->galley->rect.translate(text->pos).shrink(0.25f);
        if (!s.clip.contains(r.min) || !s.clip.contains(r.max)) continue;
        Still& still = it->second;
        whole.insert(it->first);
        if (still.at && std::abs(still.at->y - text->pos.y) < 1e-3f) {
          still.run += DT;
        } else {
          still.run = 0;
        }
        still.at = text->pos;
        still.longest = std::max(still.longest, still.run);
      }
      for (auto& [text, still] : rows)
        if (!whole.contains(text)) still = {std::nullopt, 0, still.longest};
    }
    // Whole and still over n frames is n - 1 steps of the clock, give or take one frame.
    for (const auto& [text, still] : rows) EXPECT_GE(still.longest + 2 * DT, 3.0f) << text;
    // It does move: the steps are short, the holds long.
    EXPECT_GT(seen_moving, 0.0f);
    EXPECT_LT(seen_moving, 0.2f * view.services_scroll.cycle_seconds());
  }
}

TEST(BoardLegibility, At1024x600) { check_size(1024, 600); }
TEST(BoardLegibility, At1280x720) { check_size(1280, 720); }
TEST(BoardLegibility, At1920x1080) { check_size(1920, 1080); }

}  // namespace
}  // namespace halvoro::ui::board_legibility

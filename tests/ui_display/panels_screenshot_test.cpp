// The board's panels in the real window: the sample day with every slot filled, in every theme and
// both languages, and the donations card in each slot it may take. Each screenshot must show ink
// where every panel's text was drawn, and the donations card its code over the provider's band;
// the PNGs are kept under the build directory's artifacts/ for a person to look at.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "ui_display/pixels.h"
#include "ui_display/variant_shooter.h"
#include "src/base/siphash.h"
#include "src/config/app_config.h"
#include "src/data/sample_provider.h"
#include "src/text/bidi.h"
#include "src/ui/donations.h"
#include "src/ui/kit/shell_texture.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"
#include "src/ui/theme.h"

namespace halvoro::ui::panels_screenshot {
namespace {

using config::DisplayLanguage;
using config::PaymentReplacePanel;
using config::ThemePreset;
using kit::Color32;
using kit::Rect;
using testing::distance;
using testing::ink;
using testing::pixel;

constexpr std::array<const char*, THEME_COUNT> THEME_NAMES = {"heritage",      "classic_dark", "steel_blue",
                                                              "forest",        "high_contrast", "paper_light"};
constexpr std::array<const char*, 6> SLOT_NAMES = {"jewish_history", "hayom_yom_hebrew", "hayom_yom_english",
                                                   "tehillim",       "daily_study",      "mispalelim"};

struct Variant {
  ThemePreset theme;
  DisplayLanguage language;
  std::optional<PaymentReplacePanel> donations;
  std::string name() const {
    std::string n = std::string(THEME_NAMES[static_cast<std::size_t>(theme)]) +
                    (language == DisplayLanguage::english ? "_en" : "_he");
    if (donations) n += std::string("_donations_") + SLOT_NAMES[static_cast<std::size_t>(*donations)];
    return n;
  }
};

// A text drawn in the frame, where it shows (within its clip).
struct Drawn {
  std::string text;  // rows joined without breaks
  Rect rect;
};
struct DrawnImage {
  Rect rect;
};

struct Shot {
  Variant variant;
  std::shared_ptr<const shell::Image> image;
  std::vector<Drawn> texts;
  std::vector<Rect> images;
  std::vector<kit::RectShape> rects;
};

data::Moment sample_moment() {
  using namespace std::chrono;
  return data::Moment(sys_days(year(2026) / February / 2) + hours(15));
}

// The sample day with the slots it leaves empty filled in.
data::DisplayData full_day() {
  data::DisplayData d = data::SampleProvider().get(sample_moment(), "Sample announcements • Kiddush after davening");
  d.show_jewish_history_panel = true;
  d.jewish_history_page =
      "<b>5600 (1840):</b> The first Jewish school in the city opened its doors with <i>twelve</i> pupils.<br>"
      "<b>5660 (1900):</b> A new building was dedicated &amp; the library moved into it.";
  d.hayom_yom_he = "ההתבוננות בבוקר בגדולת הבורא מביאה לידי אהבה ויראה, ועל ידי זה נעשית התפילה כדבעי.";
  d.show_daily_thought_panel = true;
  d.daily_thought = "A small act of kindness done today is worth more than a great plan for tomorrow.";
  d.show_laws_and_customs_panel = true;
  d.laws_and_customs = "אומרים תחנון. אין אומרים למנצח.";
  d.mispalelim = {"ר׳ משה בן אברהם ע״ה", "מרת שרה בת יעקב ע״ה"};
  return d;
}

std::string flat(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != '\n') out += c;
  }
  return out;
}

class PanelsApp : public testing::VariantShooter<Variant, Shot> {
 public:
  PanelsApp(shell::Context& ctx, std::vector<Variant> variants, std::vector<Shot>& shots)
      : VariantShooter(std::move(variants), shots, 3) {
    install_fonts(kit_, config_.ui.font);
    data_ = full_day();
    // Two QR-like codes (black and white squares), so that the card rotates between them.
    for (int i = 0; i < 2; ++i) {
      shell::Image code = shell::Image::filled(21, 21, {255, 255, 255, 255});
      for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 21; ++x) {
          if (((x * 7 + y * (3 + i)) % 5) < 2 || (x < 7 && y < 7 && (x % 6 == 0 || y % 6 == 0))) {
            code.set_pixel(x, y, {0, 0, 0, 255});
          }
        }
      }
      codes_[i] = ctx.load_texture("qr_" + std::to_string(i), code, shell::TextureFilter::nearest);
    }
    textures_.zelle_qr = kit::texture_ref(codes_[0]);
    textures_.cash_app_qr = kit::texture_ref(codes_[1]);
    config_.payments.cash_app.account_label = "Main office";
  }

 private:
  Shot draw(shell::Context& ctx, const Variant& v) override {
    config_.ui.theme = v.theme;
    config_.ui.language = v.language;
    config_.payments.enabled = v.donations.has_value();
    config_.payments.replace = v.donations.value_or(PaymentReplacePanel::jewish_history);
    install_style(kit_, v.theme);
    const auto content = ctx.content_rect();
    kit_.set_content_rect(Rect{{content.min.x, content.min.y}, {content.max.x, content.max.y}});
    kit_.begin_frame();
    // dt 0: the panels stand still (a slow frame must not scroll a text out of view before the shot).
    render(kit_, data_, view_, textures_, RenderContext::of(config_), 0.0f);
    Shot shot = record(v);
    kit_.end_frame();
    if (view_.repaint.after) ctx.request_repaint_after(*view_.repaint.after);
    return shot;
  }

  Shot record(const Variant& v) const {
    Shot shot{v, nullptr, {}, {}, {}};
    for (const auto& s : kit_.layers()[0].shapes) {
      if (const auto* t = std::get_if<kit::TextShape>(&s.shape)) {
        shot.texts.push_back({flat(t->galley->text()), t->galley->rect.translate(t->pos).intersect(s.clip)});
      } else if (const auto* i = std::get_if<kit::ImageShape>(&s.shape)) {
        if (i->texture.id != nullptr) shot.images.push_back(i->rect.intersect(s.clip));
      } else if (const auto* r = std::get_if<kit::RectShape>(&s.shape)) {
        shot.rects.push_back(*r);
      }
    }
    return shot;
  }

  config::AppConfig config_;
  data::DisplayData data_;
  BoardViewState view_;
  std::array<shell::TextureHandle, 2> codes_;
  BoardTextures textures_;
};

const Drawn* find_prefix(const Shot& shot, const std::string& prefix) {
  for (const auto& t : shot.texts) {
    if (t.text.rfind(prefix, 0) == 0 && t.rect.width() > 0 && t.rect.height() > 0) return &t;
  }
  return nullptr;
}

std::vector<Shot> take(const std::vector<Variant>& variants) {
  std::vector<Shot> shots;
  auto result = shell::run(testing::screenshot_window("panels", 1280, 720, 2000),
                           [&](shell::Context& ctx) { return std::make_unique<PanelsApp>(ctx, variants, shots); });
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
  EXPECT_EQ(shots.size(), variants.size());
  const auto artifacts = std::filesystem::path(HALVORO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(artifacts);
  for (const Shot& shot : shots) {
    EXPECT_TRUE(shot.image && shot.image->valid());
    if (shot.image) {
      EXPECT_TRUE(shell::write_png((artifacts / ("panels_" + shot.variant.name() + ".png")).string(), *shot.image));
    }
  }
  return shots;
}

// The start of each panel's text as drawn (Hebrew in visual order, so its first row's start is
// the end of its first line).
struct PanelText {
  const char* panel;
  std::string prefix;
  int min_ink = 15;
};
std::vector<PanelText> panel_texts(DisplayLanguage language) {
  const bool en = language == DisplayLanguage::english;
  return {
      {"jewish history", "5600 (1840):"},
      {"hayom yom english", "On"},
      {"hayom yom hebrew title", text::visual("היום יום").str()},
      {"daily thought", "A"},
      {"laws and customs title", en ? "Laws and Customs" : text::visual("הלכות ומנהגים").str()},
      {"tehillim", "77-78"},
      // Seven study lines share a short lower row: their rows come out a few points high.
      {"daily study label", text::visual("חומש").str(), 5},
      {"yahrzeits title", en ? "Yahrzeits" : text::visual("ימי המתפללים").str()},
  };
}

TEST(PanelScreenshots, EverySlotFilledInEveryThemeAndLanguage) {
  std::vector<Variant> variants;
  for (std::size_t t = 0; t < THEME_COUNT; ++t) {
    for (auto lang : {DisplayLanguage::hebrew, DisplayLanguage::english}) {
      variants.push_back({static_cast<ThemePreset>(t), lang, std::nullopt});
    }
  }
  for (const Shot& shot : take(variants)) {
    SCOPED_TRACE(shot.variant.name());
    ASSERT_TRUE(shot.image);
    for (const auto& p : panel_texts(shot.variant.language)) {
      const Drawn* d = find_prefix(shot, p.prefix);
      ASSERT_NE(d, nullptr) << p.panel;
      EXPECT_GT(ink(*shot.image, d->rect), p.min_ink) << p.panel << " '" << d->text << "' left no ink";
    }
    // The Hebrew Hayom Yom and the yahrzeit names, whose visual form starts where their line ends.
    for (const std::string& word : {text::visual("כדבעי.").str(), text::visual("ע״ה").str()}) {
      bool found = false;
      for (const auto& t : shot.texts) found |= t.text.find(word) != std::string::npos && ink(*shot.image, t.rect) > 15;
      EXPECT_TRUE(found) << word;
    }
    EXPECT_TRUE(shot.images.empty());  // no donations card
  }
}

TEST(PanelScreenshots, TheDonationsCardInEachSlotItMayTake) {
  std::vector<Variant> variants;
  const std::array<ThemePreset, 2> themes = {ThemePreset::heritage, ThemePreset::steel_blue};
  for (std::size_t slot = 0; slot < SLOT_NAMES.size(); ++slot) {
    for (std::size_t t = 0; t < themes.size(); ++t) {
      const auto lang = (slot + t) % 2 == 0 ? DisplayLanguage::english : DisplayLanguage::hebrew;
      variants.push_back({themes[t], lang, static_cast<PaymentReplacePanel>(slot)});
    }
  }
  for (const Shot& shot : take(variants)) {
    SCOPED_TRACE(shot.variant.name());
    ASSERT_TRUE(shot.image);
    const shell::Image& image = *shot.image;
    ASSERT_EQ(shot.images.size(), 1u);
    const Rect code = shot.images[0];
    EXPECT_GT(code.width(), 20);
    // The code shows its black and white squares.
    int black = 0, white = 0;
    for (int y = int(code.top()) + 1; y < int(code.bottom()) - 1; ++y) {
      for (int x = int(code.left()) + 1; x < int(code.right()) - 1; ++x) {
        const auto p = image.pixel(x, y);
        black += p[0] < 40 && p[1] < 40 && p[2] < 40;
        white += p[0] > 215 && p[1] > 215 && p[2] > 215;
      }
    }
    const float area = code.width() * code.height();
    EXPECT_GT(black, area * 0.2f);
    EXPECT_GT(white, area * 0.2f);
    // With it the band of the provider the card shows, with its caption in white.
    const kit::RectShape* band = nullptr;
    for (const auto& r : shot.rects) {
      if (r.fill == payment_style(config::PaymentProvider::zelle).band ||
          r.fill == payment_style(config::PaymentProvider::cash_app).band) {
        band = &r;
      }
    }
    ASSERT_NE(band, nullptr);
    // Under the code, or beside it where that gives the code more room.
    EXPECT_TRUE(band->rect.top() >= code.bottom() || band->rect.left() >= code.right() ||
                band->rect.right() <= code.left())
        << "the band overlaps the code";
    const auto p = image.pixel(int(band->rect.left()) + 3, int(band->rect.center().y));
    EXPECT_LT(distance(p, band->fill), 12);
    const std::string caption = band->fill == payment_style(config::PaymentProvider::zelle).band ? "ZELLE" : "CASH APP";
    const Drawn* text = find_prefix(shot, caption);
    ASSERT_NE(text, nullptr) << caption;
    EXPECT_GT(ink(image, text->rect), 15);
    // The card's title in the slot's language (the English Hayom Yom slot is always English).
    const bool english = shot.variant.language == DisplayLanguage::english ||
                         shot.variant.donations == PaymentReplacePanel::hayom_yom_english;
    EXPECT_NE(find_prefix(shot, english ? "DONATIONS" : text::visual("תרומות").str()), nullptr);
  }
}

Color32 palette_bar() { return BoardPalette::of(ThemePreset::classic_dark)[ROLE_TICKER_BAR]; }

// classic_dark with the daily-thought row at 1280×720 and 1920×1080: the schedule's tables and the
// Daily Study lines never drop below 12s, the classes scroll through all four rows, and a Hebrew
// ticker reads right to left on the screen.
class ReadableBoardApp : public shell::App {
 public:
  struct Result {
    std::shared_ptr<const shell::Image> image;  // the first, still frame
    std::vector<Drawn> texts;                   // of that frame
    float scale = 0;
    float smallest_class = kit::INF, smallest_service = kit::INF, smallest_study = kit::INF;
    std::set<std::string> classes_in_view;  // time texts seen whole inside the table
    std::vector<kit::RectShape> yahrzeit_boxes;  // of the still frame
  };

  // Distinct classes, so that the scroll can be followed row by row; a ticker whose two words differ
  // in ink: five wide letters, then five small ones.
  static constexpr std::array<const char*, 4> CLASS_TIMES = {"8:01 pm", "8:02 pm", "8:03 pm", "8:04 pm"};
  static constexpr const char* TICKER = "ששששש ייייי";

  explicit ReadableBoardApp(Result& result) : result_(result) {
    install_fonts(kit_, config_.ui.font);
    config_.ui.theme = ThemePreset::classic_dark;
    data_ = full_day();
    data_.classes.clear();
    for (const char* t : CLASS_TIMES) data_.classes.push_back({t, "שיעור", {}, false});
    data_.ticker_line = TICKER;
    view_.ticker_started = true;
    view_.ticker_text_hash = hash_text(data_.ticker_line);
    view_.ticker_offset = 60;
  }

  void update(shell::Context& ctx) override {
    for (const auto& event : ctx.events()) {
      if (const auto* shot = std::get_if<shell::ScreenshotEvent>(&event)) result_.image = std::make_shared<const shell::Image>(shot->image());
    }
    install_style(kit_, config_.ui.theme);
    const auto content = ctx.content_rect();
    kit_.set_content_rect(Rect{{content.min.x, content.min.y}, {content.max.x, content.max.y}});
    kit_.begin_frame();
    // Still until the screenshot is taken, then 0.4 s a frame through several scroll cycles. While
    // still, the ticker's text stands 60 points into its bar, whatever its layout so far.
    const bool still = !result_.image;
    if (still) view_.ticker_offset = 60;
    render(kit_, data_, view_, {}, RenderContext::of(config_), still ? 0.0f : 0.4f);
    result_.scale = board_scale(kit_);
    if (still) result_.texts.clear();
    if (still) result_.yahrzeit_boxes.clear();
    for (const auto& sh : kit_.layers()[0].shapes) {
      if (const auto* r = std::get_if<kit::RectShape>(&sh.shape); r && still && r->rounding == 6 && r->stroke.width == 1)
        result_.yahrzeit_boxes.push_back(*r);
      const auto* t = std::get_if<kit::TextShape>(&sh.shape);
      if (t == nullptr) continue;
      const std::string text = flat(t->galley->text());
      const Rect rect = t->galley->rect.translate(t->pos);
      const float size = t->galley->job.sections.at(0).format.font.size;
      if (still) result_.texts.push_back({text, rect.intersect(sh.clip)});
      for (const auto& row : data_.services)
        if (text == row.time_text && rect.intersect(sh.clip).height() > 0) result_.smallest_service = std::min(result_.smallest_service, size);
      for (const char* time : CLASS_TIMES) {
        if (text != time) continue;
        result_.smallest_class = std::min(result_.smallest_class, size);
        if (sh.clip.contains(rect.min) && sh.clip.contains(rect.max)) result_.classes_in_view.insert(text);
      }
      if (text == text::visual("חומש").str()) result_.smallest_study = std::min(result_.smallest_study, size);
    }
    kit_.end_frame();

    if (kit_.fonts_need_rebuild()) {
      stable_frames_ = 0;
      ctx.request_font_rebuild([this](ImFontAtlas& atlas) { kit_.rebuild_fonts(atlas); });
    } else if (++stable_frames_ == 3 && still) {
      ctx.request_screenshot();
    }
    if (!still && ++moving_frames_ > 120) ctx.request_close();
    ctx.request_repaint();
  }

 private:
  Result& result_;
  config::AppConfig config_;
  data::DisplayData data_;
  BoardViewState view_;
  kit::Context kit_;
  int stable_frames_ = 0;
  int moving_frames_ = 0;
};

TEST(PanelScreenshots, TablesStayReadableAndTheHebrewTickerReadsRightToLeft) {
  for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
    const std::string name = "readable_classic_dark_" + std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(name);
    ReadableBoardApp::Result result;
    auto run = shell::run(testing::screenshot_window("readable", width, height, 1000),
                          [&](shell::Context&) { return std::make_unique<ReadableBoardApp>(result); });
    ASSERT_TRUE(run.has_value()) << run.error();
    ASSERT_TRUE(result.image && result.image->valid());
    const auto artifacts = std::filesystem::path(HALVORO_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(shell::write_png((artifacts / (name + ".png")).string(), *result.image));
    const shell::Image& image = *result.image;
    const float s = result.scale;

    EXPECT_GE(result.smallest_class, 12 * s - 1e-3);
    EXPECT_GE(result.smallest_service, 12 * s - 1e-3);
    EXPECT_GE(result.smallest_study, 12 * s - 1e-3);
    EXPECT_EQ(result.classes_in_view.size(), 4u) << "the classes did not scroll through every row";
    // The first class shows in the still frame.
    const Drawn* first = nullptr;
    for (const auto& t : result.texts)
      if (t.text == ReadableBoardApp::CLASS_TIMES[0] && t.rect.height() > 0) first = &t;
    ASSERT_NE(first, nullptr);
    EXPECT_GT(ink(image, first->rect), 15);

    // Both yahrzeit boxes show all four edges in the stroke colour.
    ASSERT_EQ(result.yahrzeit_boxes.size(), 2u);
    for (const auto& box : result.yahrzeit_boxes) {
      const Rect b = box.rect;
      const float cx = b.center().x, cy = b.center().y;
      EXPECT_LT(distance(image.pixel(int(cx), int(b.top())), box.stroke.color), 20) << "top";
      EXPECT_LT(distance(image.pixel(int(cx), int(b.bottom()) - 1), box.stroke.color), 20) << "bottom";
      EXPECT_LT(distance(image.pixel(int(b.left()), int(cy)), box.stroke.color), 20) << "left";
      EXPECT_LT(distance(image.pixel(int(b.right()) - 1, int(cy)), box.stroke.color), 20) << "right";
    }

    // The ticker: read right to left, the five wide letters stand on the right, so the right
    // quarter of the line (inside the wide word) carries clearly more ink than the left quarter (inside
    // the small one); in stored order it would be the other way round.
    const Drawn* ticker = nullptr;
    for (const auto& t : result.texts)
      if (t.text == text::visual(ReadableBoardApp::TICKER).str()) ticker = &t;
    ASSERT_NE(ticker, nullptr);
    const Rect r = ticker->rect;
    const float quarter = r.width() / 4;
    const int left = ink(image, Rect{r.min, {r.min.x + quarter, r.max.y}}, palette_bar());
    const int right = ink(image, Rect{{r.max.x - quarter, r.min.y}, r.max}, palette_bar());
    EXPECT_GT(right, left * 5 / 4) << "left " << left << " right " << right;
  }
}

}  // namespace
}  // namespace halvoro::ui::panels_screenshot

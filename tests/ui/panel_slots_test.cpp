/*
 * Checks which card each place on the board shows, and that the card's text has the right wording,
 * size, colour and position. The first tests call the choosing functions directly with tables of
 * settings. The later ones use Board, which fills in a small day, renders whole frames without a
 * window and collects the drawn texts, so a card is recognised by the words it puts on the board.
 * Configuration and data may be changed between two frames of one Board, while its view state
 * carries scroll positions, layouts and the repaint request from one frame to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/config/constants.h"
#include "src/text/bidi.h"
#include "src/ui/panel_live_stream.h"
#include "src/ui/panels.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using config::DisplayLanguage;
using config::PaymentReplacePanel;
using config::WebEmbedReplacePanel;
using kit::Align;
using testing::DrawnText;
using testing::HeadlessBoard;

// [SECTION] Slot priority

TEST(SlotChoice, DonationsThenLiveStreamThenTheSlotsOwnCard) {
  using P = PaymentReplacePanel;
  using W = WebEmbedReplacePanel;
  // Here pay and pay_for are the donations switch and its target, live and live_for the same for
  // the stream, and enabled is the panel's own setting. The rows fix the order of the tests:
  // donations come before the enabled check, and the enabled check before the live stream. So a
  // disabled history panel still gives way to donations but not to the stream.
  const struct {
    const char* what;
    P slot;
    bool pay;
    P pay_for;
    bool live;
    W live_for;
    bool enabled;
    SlotCard card;
  } cases[] = {
      {"both name the slot", P::hayom_yom_english, true, P::hayom_yom_english, true, W::hayom_yom_english, true,
       SlotCard::donations},
      {"both name the Hebrew slot", P::hayom_yom_hebrew, true, P::hayom_yom_hebrew, true, W::hayom_yom_hebrew, true,
       SlotCard::donations},
      {"donations elsewhere", P::hayom_yom_english, true, P::jewish_history, true, W::hayom_yom_english, true,
       SlotCard::live_stream},
      {"payments off", P::hayom_yom_english, false, P::hayom_yom_english, false, W::jewish_history, true,
       SlotCard::own},
      {"live stream off", P::hayom_yom_hebrew, false, P::jewish_history, false, W::hayom_yom_hebrew, true,
       SlotCard::own},
      {"live stream elsewhere", P::jewish_history, false, P::jewish_history, true, W::hayom_yom_hebrew, true,
       SlotCard::own},
      {"disabled panel still taken by donations", P::jewish_history, true, P::jewish_history, true,
       W::jewish_history, false, SlotCard::donations},
      {"disabled panel never taken by the live stream", P::jewish_history, false, P::jewish_history, true,
       W::jewish_history, false, SlotCard::disabled},
      {"disabled panel", P::jewish_history, true, P::tehillim, false, W::jewish_history, false, SlotCard::disabled},
      {"live stream on the history panel", P::jewish_history, true, P::mispalelim, true, W::jewish_history, true,
       SlotCard::live_stream},
      {"lower row by donations", P::mispalelim, true, P::mispalelim, true, W::jewish_history, true,
       SlotCard::donations},
      {"lower row, payments off", P::daily_study, false, P::daily_study, true, W::jewish_history, true,
       SlotCard::own},
      {"lower row, another slot", P::tehillim, true, P::daily_study, true, W::hayom_yom_english, true,
       SlotCard::own},
  };
  // Each case starts from default configurations and sets just the switch and target of both
  // features, so nothing carries over from the row before.
  for (const auto& c : cases) {
    config::PaymentsConfig payments;
    payments.enabled = c.pay;
    payments.replace = c.pay_for;
    config::ExperimentalConfig experimental;
    experimental.web_embed_enabled = c.live;
    experimental.web_embed_replace = c.live_for;
    EXPECT_EQ(slot_card(c.slot, payments, experimental, c.enabled), c.card) << c.what;
  }
}

TEST(SlotChoice, PlainTextFormsAndTheSingleTehillimLabel) {
  const struct {
    const char* text;
    PlainTextForm form;
  } forms[] = {
      {"Plain English", PlainTextForm::justified}, {"שלום", PlainTextForm::hebrew},
      {"One א among words", PlainTextForm::hebrew}, {"12:30 - 14", PlainTextForm::other},
      {"Привет", PlainTextForm::other},           {"", PlainTextForm::other},
  };
  // One Hebrew letter is enough to make the whole text hebrew, even among English words. Digits,
  // Cyrillic and empty text count as other, which matters further down: the history panel aligns
  // "1840" to the right.
  for (const auto& f : forms) EXPECT_EQ(plain_text_form(f.text), f.form) << f.text;

  const struct {
    std::string text;
    bool single;
  } tehillim[] = {
      {std::string(22, '7'), true},
      {std::string(23, '7'), false},
      {"  \n" + std::string(22, '7') + "\n ", true},  // surrounding white space does not count
      {"77\n78", false},
      {"אבגדהוזחטיכ", true},   // eleven Hebrew letters are 22 bytes
      {"אבגדהוזחטיכל", false},  // twelve are 24
      {"  ", false},
  };
  // The limit is 22 bytes of UTF-8 after trimming, not 22 characters, so Hebrew reaches it at
  // eleven letters. A line break inside the text rules out the single label however short it is:
  // "77\n78" has only five bytes. Text that is blank after trimming is no label either.
  for (const auto& t : tehillim) EXPECT_EQ(tehillim_is_single_label(t.text), t.single) << t.text;
}

TEST(SlotChoice, LiveStreamTitleFollowsTheUrlNotThePreset) {
  const struct {
    std::string url;
    DisplayLanguage language;
    std::string title;
  } cases[] = {
      {std::string(config::LIVE_770_URL), DisplayLanguage::english, "770 LIVE"},
      {std::string(config::LIVE_770_URL), DisplayLanguage::hebrew, "770 חי"},
      {std::string(config::KOTEL_URL), DisplayLanguage::english, "KOTEL LIVE"},
      {"  " + std::string(config::KOTEL_URL), DisplayLanguage::hebrew, "הכותל חי"},
      {"https://example.org/stream.m3u8", DisplayLanguage::english, "LIVE STREAM"},
      {"", DisplayLanguage::hebrew, "שידור חי"},
  };
  // The address is matched with surrounding spaces ignored. An address that is neither of the two
  // known ones, the empty one included, gets the general title in the board's language.
  for (const auto& c : cases) EXPECT_EQ(live_stream_title(c.url, c.language), c.title) << c.url;
}

// [SECTION] The slots on the whole board

struct Board {
  HeadlessBoard board;
  config::AppConfig config;
  data::DisplayData data = testing::small_day();
  // Lives as long as the Board, not one frame. Tests that render twice rely on this to see what
  // the second frame keeps, clears or rebuilds.
  BoardViewState view;
  // Replaced by each call of frame, so a pointer returned by find must not be used after the next
  // frame.
  std::vector<DrawnText> texts;

  // The theme goes both to the headless board and into the configuration, because render takes its
  // settings from the configuration; the two must agree. Each panel gets a wording of its own, so
  // finding a text also tells which panel drew it.
  explicit Board(config::ThemePreset theme = config::ThemePreset::classic_dark,
                 DisplayLanguage language = DisplayLanguage::english)
      : board({1280, 720}, theme) {
    config.ui.theme = theme;
    config.ui.language = language;
    data.show_jewish_history_panel = true;
    data.jewish_history = "A history of the day.";
    data.hayom_yom_he = "טקסט היום יום";
    data.hayom_yom_en = "The English text of the day.";
    data.tehillim = "77-78";
    data.shiurei_limud = "Chumash: Yisro\nTanya: ch 29";
    data.mispalelim = {"Name one", "Name two"};
  }
  // The render context is made anew from config here, so a setting changed after one frame takes
  // effect in the next. The default step of 0.016 s is far shorter than the four-second scroll
  // wait, so a few frames leave fresh panels at the top.
  void frame(const BoardTextures& textures = {}, float dt = 0.016f) {
    board.ctx.begin_frame();
    render(board.ctx, data, view, textures, RenderContext::of(config), dt);
    texts = testing::texts_of(board.shapes());
  }
  // A drawn text, whatever rows the label wrapped it into.
  const DrawnText* find(const std::string& s) const {
    // Both sides of the comparison go through this, so "aa   bb\ncc" matches "aa bb cc". Leading
    // gaps vanish altogether, but a trailing gap stays as one space.
    const auto flat = [](const std::string& t) {  // justified gaps and row breaks as one space
      std::string out;
      for (char c : t) {
        if (c == ' ' || c == '\n') {
          if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
          out += c;
        }
      }
      return out;
    };
    // Returns the first match in the order of texts, or null when the text was not drawn. The
    // tests use null as their proof that a card is absent.
    for (const auto& t : texts)
      if (flat(t.text) == flat(s)) return &t;
    return nullptr;
  }
  // Unlike find, this compares the text exactly, so a title wrapped onto two rows would not be
  // counted.
  int count(const std::string& s) const {
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == s; }));
  }
};

TEST(BoardSlots, TheDonationsCardTakesExactlyTheSlotItNames) {
  // Hebrew reaches the drawn shapes in visual order, so the search needs text::visual; the logical
  // string would not be found.
  const std::string hebrew_caption = text::visual("היום יום").str();
  const struct {
    PaymentReplacePanel slot;
    std::string replaced;                // the title that goes
    // An empty name skips that position check, for slots with no suitable neighbour to compare
    // with.
    std::string same_row, left_of_it;    // a title of the same row and one left of the card (or "")
  } cases[] = {
      {PaymentReplacePanel::jewish_history, "Jewish History", "Hayom Yom", ""},
      {PaymentReplacePanel::hayom_yom_english, "Hayom Yom", "Jewish History", "Jewish History"},
      {PaymentReplacePanel::hayom_yom_hebrew, hebrew_caption, "", ""},
      {PaymentReplacePanel::tehillim, "Tehillim", "Daily Study", ""},
      {PaymentReplacePanel::daily_study, "Daily Study", "Tehillim", "Tehillim"},
      {PaymentReplacePanel::mispalelim, "Yahrzeits", "Daily Study", "Daily Study"},
  };
  const std::vector<std::string> titles = {"Jewish History", "Hayom Yom", hebrew_caption, "Tehillim", "Daily Study",
                                           "Yahrzeits"};
  for (const auto theme : {config::ThemePreset::classic_dark, config::ThemePreset::heritage}) {
    for (const auto& c : cases) {
      // A new Board for each theme and slot keeps scroll and layout state of one case out of the
      // next.
      Board b(theme);
      b.config.payments.enabled = true;
      b.config.payments.replace = c.slot;
      b.frame();
      SCOPED_TRACE(c.replaced + (theme == config::ThemePreset::heritage ? " heritage" : " framed"));
      ASSERT_EQ(b.count("DONATIONS"), 1);
      EXPECT_NE(b.find("No payment method configured"), nullptr);
      // A title must be missing exactly when it is the replaced one. This catches both a slot that
      // was not taken and a second one lost by mistake.
      for (const auto& t : titles) EXPECT_EQ(b.find(t) == nullptr, t == c.replaced) << t;
      // The card's place is judged by its title text. Titles whose centres differ by at most one
      // point vertically count as being in the same row.
      const DrawnText* card = b.find("DONATIONS");
      if (!c.same_row.empty()) {
        EXPECT_NEAR(card->rect.center().y, b.find(c.same_row)->rect.center().y, 1);
      }
      if (!c.left_of_it.empty()) {
        EXPECT_GT(card->rect.left(), b.find(c.left_of_it)->rect.left());
      }
      if (c.slot == PaymentReplacePanel::hayom_yom_hebrew) {
        EXPECT_LT(card->rect.bottom(), b.find("Jewish History")->rect.top());  // in the header row
      }
      EXPECT_FALSE(b.view.repaint.after.has_value());  // no codes loaded
    }
  }
  // Payments off: the replace value changes nothing.
  Board off;
  // The target still names a slot here, so this shows that the switch alone decides whether it is
  // taken.
  off.config.payments.enabled = false;
  off.config.payments.replace = PaymentReplacePanel::mispalelim;
  off.frame();
  EXPECT_EQ(off.find("DONATIONS"), nullptr);
  for (const auto& t : titles) EXPECT_NE(off.find(t), nullptr) << t;
}

TEST(BoardSlots, TheLiveStreamTakesTheSlotItNamesUnlessTheDonationsCardDoes) {
  const struct {
    WebEmbedReplacePanel slot;
    PaymentReplacePanel same;
    std::string replaced;  // the slot's own text that goes
  } cases[] = {
      {WebEmbedReplacePanel::jewish_history, PaymentReplacePanel::jewish_history, "A history of the day."},
      {WebEmbedReplacePanel::hayom_yom_hebrew, PaymentReplacePanel::hayom_yom_hebrew, text::visual("טקסט היום יום").str()},
      {WebEmbedReplacePanel::hayom_yom_english, PaymentReplacePanel::hayom_yom_english,
       "The English text of the day."},
  };
  const std::vector<std::string> own = {"A history of the day.", text::visual("טקסט היום יום").str(),
                                        "The English text of the day."};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replaced);
    Board b;
    b.config.experimental.web_embed_enabled = true;
    b.config.experimental.web_embed_autoplay = false;  // nothing starts: no child, no network
    b.config.experimental.web_embed_replace = c.slot;
    b.frame();
    // No address is set in this test, so this title comes from the one in the default
    // configuration.
    EXPECT_EQ(b.count("770 LIVE"), 1);
    EXPECT_NE(b.find("Inline video is available on Ubuntu with ffmpeg (inside this panel)."), nullptr);
    for (const auto& t : own) EXPECT_EQ(b.find(t) == nullptr, t == c.replaced) << t;

    // The stream stays enabled and still names the same slot. Only the donations settings change,
    // so the second frame shows that donations win on a board that was already showing the stream.
    b.config.payments.enabled = true;
    b.config.payments.replace = c.same;
    b.frame();
    EXPECT_EQ(b.find("770 LIVE"), nullptr);
    EXPECT_EQ(b.count("DONATIONS"), 1);
  }
}

TEST(BoardSlots, TheEnglishHayomYomSlotKeepsEnglishOnAHebrewBoard) {
  Board b(config::ThemePreset::heritage, DisplayLanguage::hebrew);
  b.config.payments.enabled = true;
  b.config.payments.replace = PaymentReplacePanel::hayom_yom_english;
  b.frame();
  // On this Hebrew board the card speaks English in the English slot. The same board then moves it
  // to the tehillim slot, where it turns to Hebrew, so the wording follows the slot as well as the
  // board's language.
  EXPECT_NE(b.find("DONATIONS"), nullptr);
  EXPECT_EQ(b.find(text::visual("תרומות").str()), nullptr);
  b.config.payments.replace = PaymentReplacePanel::tehillim;
  b.frame();
  EXPECT_NE(b.find(text::visual("תרומות").str()), nullptr);
  EXPECT_NE(b.find(text::visual("לא הוגדר אמצעי תשלום").str()), nullptr);
}

TEST(BoardSlots, TheRepaintRequestLastsOneFrame) {
  Board b;
  b.config.payments.enabled = true;
  b.config.payments.replace = PaymentReplacePanel::daily_study;
  BoardTextures two;
  // The handles are made-up numbers that merely mark the textures as present and different from
  // each other. They point at nothing, so code under test must not follow them.
  two.zelle_qr = kit::TextureRef{reinterpret_cast<void*>(1), {64, 64}};
  two.cash_app_qr = kit::TextureRef{reinterpret_cast<void*>(2), {64, 64}};
  b.frame(two);
  ASSERT_TRUE(b.view.repaint.after.has_value());
  EXPECT_DOUBLE_EQ(*b.view.repaint.after, 0.25);
  // The textures stay loaded and the view is the same; only the card goes. A request left over
  // from the first frame would keep waking the board for a card that is no longer shown.
  b.config.payments.enabled = false;
  b.frame(two);
  EXPECT_FALSE(b.view.repaint.after.has_value());
}

TEST(BoardSlots, JewishHistoryFallsBackFromPageToTextToNotice) {
  const struct {
    const char* what;
    const char* page;
    const char* plain;
    DisplayLanguage language;
    std::string shown;
    bool right_aligned;
  } cases[] = {
      {"page wins", "<b>From the page</b>", "Plain", DisplayLanguage::english, "From the page", false},
      {"blank page", " \n ", "Plain text", DisplayLanguage::english, "Plain text", false},
      {"nothing, English", "", " ", DisplayLanguage::english, "No Jewish History available for this date.", false},
      {"nothing, Hebrew", "", "", DisplayLanguage::hebrew, text::visual("לא נמצאה היסטוריה לתאריך זה").str(), true},
      {"Hebrew text on an English board", "", "היסטוריה", DisplayLanguage::english, text::visual("היסטוריה").str(), true},
      {"digits only", "", "1840", DisplayLanguage::english, "1840", true},
  };
  // The page is tried first, then the plain text, then a notice in the board's language, and a
  // source holding only white space counts as empty. Alignment follows the text that is finally
  // shown, not the board: Hebrew goes right on an English board too.
  for (const auto& c : cases) {
    Board b(config::ThemePreset::classic_dark, c.language);
    b.data.jewish_history_page = c.page;
    b.data.jewish_history = c.plain;
    b.frame();
    const DrawnText* t = b.find(c.shown);
    ASSERT_NE(t, nullptr) << c.what;
    // The left quarter of the board, inside the card's body (12-point margins, 1.25 border, 3 outer).
    const float body_left = 4 + 3 + 1.25f + 12;
    // With the numbers filled in, the quarter column ends at 4 + 318 = 322, and 16.25 points of
    // margin, border and outer gap bring the body's right edge to 305.75. The left edge is 20.25.
    const float body_right = 4 + 0.25f * (1280 - 8) - 3 - 1.25f - 12;
    if (c.right_aligned) {
      EXPECT_NEAR(t->rect.right(), body_right, 1) << c.what;
    } else {
      EXPECT_NEAR(t->rect.left(), body_left, 1) << c.what;
    }
    EXPECT_FLOAT_EQ(t->size, 18) << c.what;
  }
  // A disabled panel keeps its title and shows a notice, while its text is not drawn even though
  // the data still holds it.
  Board disabled;
  disabled.data.show_jewish_history_panel = false;
  disabled.frame();
  EXPECT_NE(disabled.find("Jewish History"), nullptr);
  EXPECT_NE(disabled.find("Disabled in settings"), nullptr);
  EXPECT_EQ(disabled.find("A history of the day."), nullptr);
}

TEST(BoardSlots, NotesRowCardsTheirFallbackAndAlignment) {
  const struct {
    const char* what;
    bool thought, laws;
    const char* thought_text;
    const char* laws_text;
    DisplayLanguage language;
    std::vector<std::string> shown, absent;
  } cases[] = {
      {"blank thought, English", true, false, "  ", "", DisplayLanguage::english,
       {"Daily Thought", "No Daily Thought available for this date."}, {"Laws and Customs"}},
      {"blank thought, Hebrew", true, false, "", "", DisplayLanguage::hebrew,
       {text::visual("חשיבה יומית").str(), text::visual("לא נמצאה חשיבה יומית לתאריך זה").str()},
       {text::visual("הלכות ומנהגים").str()}},
      {"both", true, true, "Think.", "Customs.", DisplayLanguage::english,
       {"Daily Thought", "Laws and Customs", "Think.", "Customs."}, {}},
  };
  // A card that is switched on but has blank text shows its title with a notice. A card that is
  // switched off leaves no title behind, which is what the absent lists look for.
  for (const auto& c : cases) {
    Board b(config::ThemePreset::forest, c.language);
    b.data.show_daily_thought_panel = c.thought;
    b.data.show_laws_and_customs_panel = c.laws;
    b.data.daily_thought = c.thought_text;
    b.data.laws_and_customs = c.laws_text;
    b.frame();
    for (const auto& s : c.shown) EXPECT_NE(b.find(s), nullptr) << c.what << ": " << s;
    for (const auto& s : c.absent) EXPECT_EQ(b.find(s), nullptr) << c.what << ": " << s;
  }
  // Two equal columns, Daily Thought on the left also on a Hebrew board.
  Board he(config::ThemePreset::forest, DisplayLanguage::hebrew);
  he.data.show_daily_thought_panel = he.data.show_laws_and_customs_panel = true;
  he.data.daily_thought = "שלום";
  he.data.laws_and_customs = "Some customs.";
  he.frame();
  const DrawnText* thought = he.find(text::visual("שלום").str());
  const DrawnText* laws = he.find("Some customs.");
  ASSERT_TRUE(thought && laws);
  // The columns meet at 4 + 0.5 × 1272 = 640. A right edge between 600 and 640 therefore means
  // that the text sits at the far side of the left column.
  EXPECT_LT(thought->rect.right(), 640);  // Hebrew text right-aligned in the left column
  EXPECT_GT(thought->rect.right(), 600);
  // The expected edge is 640 + 8 + 3 + 1.25 + 12 = 664.25. The English text starts at the left
  // although the board is Hebrew.
  EXPECT_NEAR(laws->rect.left(), 4 + 0.5f * 1272 + 8 + 3 + 1.25f + 12, 1);  // at the right column's left edge
}

TEST(BoardSlots, LowerRowTehillimAndYahrzeits) {
  Board b;
  b.data.tehillim = "  77-78\n";
  // There are two boxes, filled by position. A blank first name does not move the second one up,
  // and a third name has no box to go to.
  b.data.mispalelim = {"", "Second box", "Never shown"};
  b.frame();
  const DrawnText* tehillim = b.find("77-78");
  ASSERT_NE(tehillim, nullptr);
  EXPECT_FLOAT_EQ(tehillim->size, 46);
  EXPECT_NE(b.find("Second box"), nullptr);
  EXPECT_EQ(b.find("Never shown"), nullptr);
  // The blank left box still shows its frame: two boxes with 1-point strokes and 6-point corners.
  int boxes = 0;
  // The boxes are told from other rectangles by their corner radius and stroke width alone.
  // Another shape drawn with 6 and 1 would be counted as well.
  for (const auto& r : testing::shapes_of<kit::RectShape>(b.board.shapes())) {
    if (r.rounding == 6 && r.stroke.width == 1.0f) ++boxes;
  }
  EXPECT_EQ(boxes, 2);
  // Every side of each box lies inside what it may draw on, so all four edges show.
  for (const auto& sh : b.board.shapes()) {
    const auto* r = std::get_if<kit::RectShape>(&sh.shape);
    if (r == nullptr || r->rounding != 6 || r->stroke.width != 1.0f) continue;
    // If the clip cut off any side, the intersection would be smaller than the box and the two
    // would differ.
    EXPECT_EQ(sh.clip.intersect(r->rect), r->rect) << "box " << r->rect.min.x;
    EXPECT_EQ(r->rect.min.y, std::ceil(r->rect.min.y));  // on whole pixels: a thin line is never split
    EXPECT_EQ(r->rect.max.y, std::floor(r->rect.max.y));
  }

  // At 18 bytes this is within the limit for a single label. Only the line break sends it to the
  // smaller size of 20 instead of 46.
  b.data.tehillim = "Chapters 77\nand 78";
  b.data.mispalelim = {" ", ""};
  b.frame();
  EXPECT_NE(b.find("No yahrzeits listed"), nullptr);
  const DrawnText* long_tehillim = b.find("Chapters 77\nand 78");
  ASSERT_NE(long_tehillim, nullptr);
  EXPECT_FLOAT_EQ(long_tehillim->size, 20);

  // An empty list must lead to the same notice as a list of blank names, here in Hebrew.
  b.data.mispalelim.clear();
  b.config.ui.language = DisplayLanguage::hebrew;
  b.frame();
  EXPECT_NE(b.find(text::visual("אין יארצייטן רשומים").str()), nullptr);
}

TEST(BoardSlots, HayomYomEnglishIsJustifiedOnceAndResumesAfterTheDonationsCard) {
  Board b;
  b.data.hayom_yom_en = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk end";
  b.frame();
  // A copy, not a reference, as the view's own layout may be rewritten by the frames that follow.
  const auto cached = b.view.hayom_yom_en_layout;
  EXPECT_EQ(cached.text_hash, hash_text(b.data.hayom_yom_en));
  EXPECT_NE(cached.text.find("  "), std::string::npos);  // widened to the margin
  EXPECT_NE(cached.text.find('\n'), std::string::npos);
  EXPECT_NE(b.find(cached.text), nullptr);
  // Set by hand to a position in the middle of a wait. While the donations card holds the slot,
  // the panel must not advance or reset it, or the text would jump when it returns.
  b.view.hayom_yom_en_scroll = {7.0f, 3.0f, false};
  b.config.payments.enabled = true;
  b.config.payments.replace = PaymentReplacePanel::hayom_yom_english;
  b.frame();
  EXPECT_EQ(b.view.hayom_yom_en_scroll, (AutoScrollState{7.0f, 3.0f, false}));  // untouched meanwhile
  b.config.payments.enabled = false;
  b.config.ui.scroll_speed_multiplier = 3.0f;  // the pace changes, the justified text does not
  b.frame();
  EXPECT_EQ(b.view.hayom_yom_en_layout.width_x10, cached.width_x10);
  EXPECT_EQ(b.view.hayom_yom_en_layout.text, cached.text);
}

TEST(BoardSlots, BandHebrewHayomYomUsesTheInsetColourAndTheHeritageCardItsOwn) {
  for (auto theme : {config::ThemePreset::steel_blue, config::ThemePreset::heritage}) {
    Board b(theme);
    b.frame();
    const BoardPalette palette = BoardPalette::of(theme);
    const DrawnText* text = b.find(text::visual("טקסט היום יום").str());
    ASSERT_NE(text, nullptr);
    // The two themes differ in size as well as colour, 19 against 18, so a mix-up of the two card
    // styles shows in either check.
    if (palette.heritage) {
      EXPECT_EQ(text->colour, palette[ROLE_PRIMARY_TEXT]);
      EXPECT_FLOAT_EQ(text->size, 19);
    } else {
      EXPECT_EQ(text->colour, palette[ROLE_INSET_TEXT]);
      EXPECT_FLOAT_EQ(text->size, 18);
    }
    EXPECT_GT(text->rect.left(), 1280 * 0.6f);  // the header's right-hand column
  }
}

TEST(BoardSlots, HebrewHayomYomRowsReadTopDown) {
  // Long enough to need several rows. With one row the order of rows could not go wrong and the
  // test would show nothing.
  const std::string text =
      "אחד שתיים שלוש ארבע חמש שש שבע שמונה תשע עשר אחת עשרה שתים עשרה שלוש עשרה ארבע עשרה חמש עשרה "
      "שש עשרה שבע עשרה שמונה עשרה תשע עשרה עשרים";
  for (auto theme : {config::ThemePreset::steel_blue, config::ThemePreset::heritage}) {
    Board b(theme);
    b.data.hayom_yom_he = text;
    b.frame();
    const DrawnText* shown = nullptr;
    // Picks the Hebrew text that spans more than one row, which leaves out single-row captions.
    for (const auto& t : b.texts)
      if (t.text.find('\n') != std::string::npos && text::has_hebrew(t.text)) shown = &t;
    ASSERT_NE(shown, nullptr);
    // Each row, read back from the right, continues where the row above it stopped.
    std::vector<std::string> rows;
    std::string logical;
    // Each row is in visual order, and for purely Hebrew words applying text::visual again
    // restores the logical order. Joined by single spaces, the rows must give the original text.
    // Reordering the whole paragraph before wrapping would put its last words in the top row and
    // fail here.
    for (std::string_view row : unicode::lines(shown->text)) {
      rows.emplace_back(row);
      if (!logical.empty()) logical += ' ';
      logical += text::visual(unicode::trim(row)).str();
    }
    EXPECT_GE(rows.size(), 3u);
    EXPECT_EQ(logical, text);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // top row begins with the first two words.
    EXPECT_EQ(text::visual(unicode::trim(rows.front())).str().rfind("אחד שתיים", 0), 0u);
  }
}

}  // namespace
}  // namespace halvoro::ui

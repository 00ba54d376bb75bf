/*
 * Checks how a saved HTML day page becomes the history fragment kept in SavedPage. The early tests
 * work on text alone: html_to_text() strips tags and decodes entities, and
 * jewish_history_fragment() cuts out the section and pairs headings with bodies. The last test
 * writes pages into a temporary directory and drives load_saved_page(), which stores the date
 * beside the text and reads a file only when that date changes.
 */
#include "src/data/saved_page.h"

#include <gtest/gtest.h>

#include "src/base/log.h"
#include "src/data/content_files.h"
#include "support/temp_dir.h"

namespace halvoro::data {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The date also names the file: the page for this day is 2026-06-15.html in the configured
// directory.
constexpr std::chrono::sys_days PAGE_DAY{std::chrono::year{2026} / 6 / 15};

// Tags have to go before entities are decoded, or the bracketed b that comes out of the escaped
// form would be stripped as a tag. The link case has a line break inside its tag, so a tag may
// span lines.
TEST(HtmlToText, TagsAndEntities) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<p>a&nbsp;b</p>", "a b"},
      {"x&ndash;y&mdash;z", "x\u2013y\u2014z"},
      {"<a\nhref='/x'>Mill &amp; Bridge</a>", "Mill & Bridge"},
      {"&quot;q&quot; &#39;s&#39; &lt;b&gt;", "\"q\" 's' <b>"},
      // An escaped entity is decoded twice; other entities and white space stay.
      {"&amp;lt; &amp;amp; &copy;  two  spaces", "< &amp; &copy;  two  spaces"},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(html_to_text(html), text) << html;
}

// Wraps a section the way the extractor expects it: the break_floats div after the closing tag
// marks where the section ends. The text "after" lies beyond that mark, so a cut made too late
// would show up in the result.
std::string page(std::string_view section) {
  return "<html><div id=\"jewish_history\">" + std::string(section) +
         "</div>\n<div class=\"break_floats\"></div><div>after</div></html>";
}

// Unlike html_to_text(), the fragment stays HTML: entities are left escaped, and bodies keep their
// own links and italics. The fixture path starts at the source directory, so the test does not
// depend on where it is run from.
TEST(JewishHistoryFragment, HeadingsAndBodiesFromFixture) {
  const std::string text =
      testing::read_file(fs::path(HALVORO_SOURCE_DIR) / "tests/data/fixtures/content/day_page.html");
  EXPECT_EQ(jewish_history_fragment(text),
            "<b>entries for the Mill &amp; Bridge</b><br>A mill was built by the bridge, as <i>told</i> in "
            "<a href=\"/x\">the town book</a>.\n    <br><br>"
            "<b>The Second Event</b><br>A letter arrived&nbsp;at last.\n    <br><br>");
}

// Headings and bodies are matched by order. Once there is a heading, the shorter list sets the
// number of entries: two headings with one body give one entry, and so do one heading with two
// bodies. With no headings at all, each body is kept.
TEST(JewishHistoryFragment, Pairing) {
  const std::string h1 = "<div class=\"link header\"><a>One &lt;1&gt;</a></div>";
  // Differs from h1 on purpose: two spaces in the class, an extra attribute, padded link text and
  // a line break before the closing tag. A heading must still be recognised, and its text trimmed
  // to "Two".
  const std::string h2 = "<div class=\"link  header\" x><a href=\"/\"> Two </a>\n</div>";
  auto body = [](int n, std::string_view text) {
    return "<div id=\"JewishHistoryBody" + std::to_string(n) + "\" class=\"details\">\n " + std::string(text) + " \n</div>";
  };
  const std::pair<std::string, std::string_view> cases[] = {
      {page(h1 + body(1, "B1") + h2 + body(2, "B2")), "<b>One &lt;1&gt;</b><br>B1<br><br><b>Two</b><br>B2<br><br>"},
      // Bodies only: each followed by two breaks.
      {page(body(1, "B1") + body(2, "B2") + body(3, "B3")), "B1<br><br>B2<br><br>B3<br><br>"},
      // Headings only give nothing; extra headings or bodies beyond the pairs are ignored.
      {page(h1 + h2), ""},
      {page(h1 + h2 + body(1, "B1")), "<b>One &lt;1&gt;</b><br>B1<br><br>"},
      {page(h1 + body(1, "B1") + body(2, "B2")), "<b>One &lt;1&gt;</b><br>B1<br><br>"},
      // Link and biography paragraphs go, to their closing tag.
      {page(body(1, "Text <p> <B>Link :</B> <a>x</a></p><p><b>קישורים:</b>y</p><p class=\"r\">read  biography: z</p>end")),
       "Text end<br><br>"},
      {page(body(1, "<p><b>Note:</b> kept</p>")), "<p><b>Note:</b> kept</p><br><br>"},
      // No section (no break after it) or nothing in it.
      {"<div id=\"jewish_history\">" + body(1, "B1") + "</div>", ""},
      {page("<p>nothing</p>"), ""},
  };
  for (const auto& [html, fragment] : cases) EXPECT_EQ(jewish_history_fragment(html), fragment) << html;
}

TEST(LoadSavedPage, OncePerDateRepairedAndCapped) {
  TempDir dir;
  config::DatasetsConfig settings;
  settings.day_raw_enabled = true;
  settings.day_raw_dir = (dir.path() / "pages").string();
  // A lone 0xFF byte is not valid UTF-8. It is expected to come back as the replacement character,
  // with the rest of the page kept.
  const std::string body = "<div id=\"JewishHistoryBody1\" class=\"details\">caf\xff</div>";
  const fs::path file = dir.write("pages/2026-06-15.html", page(body));
  // Installed before the first load, so the check for warnings further down also covers the load
  // whose file is missing.
  log::CaptureSink sink;

  SavedPage saved;
  load_saved_page(saved, settings, std::nullopt, PAGE_DAY);
  EXPECT_EQ(saved.jewish_history_page_date, PAGE_DAY);
  EXPECT_EQ(saved.jewish_history_page, "caf\uFFFD<br><br>");

  // Read once per date: an edit shows only on the next date (whose file is missing here).
  dir.write("pages/2026-06-15.html", page("<div id=\"JewishHistoryBody1\" class=\"details\">new</div>"));
  load_saved_page(saved, settings, std::nullopt, PAGE_DAY);
  EXPECT_EQ(saved.jewish_history_page, "caf\uFFFD<br><br>");
  load_saved_page(saved, settings, std::nullopt, PAGE_DAY + std::chrono::days{1});
  EXPECT_EQ(saved.jewish_history_page, "");
  // Going back to the first day is a date change again, so the edited file is read now. The same
  // call two steps earlier, with the date unchanged, kept the old text.
  load_saved_page(saved, settings, std::nullopt, PAGE_DAY);
  EXPECT_EQ(saved.jewish_history_page, "new<br><br>");
  // A day without a page is an ordinary case: it empties the text but logs nothing at warning
  // level or above.
  EXPECT_TRUE(std::none_of(sink.events().begin(), sink.events().end(),
                           [](const log::Event& e) { return e.level >= log::Level::Warn; }));

  // Switched off: emptied on the new date and not read.
  settings.day_raw_enabled = false;
  // Starts one day back with old text, because a load for the date already stored would leave the
  // text alone and prove nothing.
  SavedPage off{PAGE_DAY - std::chrono::days{1}, "old"};
  load_saved_page(off, settings, std::nullopt, PAGE_DAY);
  EXPECT_EQ(off.jewish_history_page_date, PAGE_DAY);
  EXPECT_EQ(off.jewish_history_page, "");

  // Larger than the cap: skipped with a warning.
  settings.day_raw_enabled = true;
  // The page itself is well formed and the padding alone equals the cap, so the total exceeds it
  // by the length of the page. The empty result therefore comes from the size and not from the
  // content.
  dir.write("pages/2026-06-16.html", page(body) + std::string(MAX_SAVED_PAGE_BYTES, ' '));
  load_saved_page(saved, settings, std::nullopt, PAGE_DAY + std::chrono::days{1});
  EXPECT_EQ(saved.jewish_history_page, "");
  ASSERT_FALSE(sink.events().empty());
  EXPECT_EQ(sink.events().back().level, log::Level::Warn);
  EXPECT_TRUE(sink.events().back().message.starts_with("skipping oversized saved day page " + settings.day_raw_dir +
                                                       "/2026-06-16.html: "))
      << sink.events().back().message;
}

}  // namespace
}  // namespace halvoro::data

/*
 * Cuts the Jewish History section out of a saved HTML page and rebuilds it from paired headings
 * and bodies. Loading goes from the date check through locating, the size-limited read and UTF-8
 * decoding to jewish_history_fragment, whose result is kept in the caller's SavedPage. The date in
 * that struct is what makes repeated calls for one day cheap.
 */
#include "src/data/saved_page.h"

#include <re2/re2.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/data/cleaners.h"
#include "src/data/content_files.h"
#include "src/data/content_regex.h"

namespace halvoro::data {
namespace {

// Replaces in one pass from left to right, so inserted text is never searched again. The search
// text must not be empty, or pos would stop advancing.
void replace_literal(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  // Every hit moves pos past 0, so 0 here means there was none and the text stays as it is.
  if (pos == 0) return;
  out.append(text, pos);
  text = std::move(out);
}

// The first capture group of every match, left to right.
std::vector<std::string_view> all_captures(std::string_view text, const RE2& re) {
  // The views point into the caller's text and are valid only while that text lives.
  std::vector<std::string_view> out;
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece group;
  while (RE2::FindAndConsume(&input, re, &group)) out.emplace_back(group.data(), group.size());
  return out;
}

}  // namespace

std::string html_to_text(std::string_view html) {
  static const RE2 tag("(?is)<[^>]+>");
  std::string text(html);
  // Tags go before entities are decoded, so "&lt;b&gt;" survives as the visible text "<b>" instead
  // of being removed as a tag.
  RE2::GlobalReplace(&text, tag, "");
  // "&amp;" second: an escaped entity is decoded twice, as the board always did.
  static constexpr std::pair<std::string_view, std::string_view> ENTITIES[] = {
      {"&nbsp;", " "}, {"&amp;", "&"}, {"&quot;", "\""}, {"&#39;", "'"},
      {"&lt;", "<"},   {"&gt;", ">"},  {"&ndash;", "–"},  {"&mdash;", "—"},
  };
  // The order of the table matters: "&amp;lt;" becomes "&lt;" and then "<", but "&amp;nbsp;" stops
  // at "&nbsp;" because that entity's turn has passed.
  for (const auto& [entity, character] : ENTITIES) replace_literal(text, entity, character);
  return text;
}

std::string jewish_history_fragment(std::string_view page) {
  const std::string s = content_regex::ws();
  const std::string digit(content_regex::DIGIT);
  // The patterns are static, so they are compiled on the first call only. The lazy group ends at
  // the first closing div that is followed by the break_floats div.
  static const RE2 section("(?is)<div" + s + "+id=\"jewish_history\"[^>]*>(.*?)</div>" + s +
                           "*<div" + s + "+class=\"break_floats");
  static const RE2 heading("(?is)<div" + s + "+class=\"link" + s + "+header\"[^>]*>" + s + "*<a[^>]*>(.*?)</a>" + s +
                           "*</div>");
  static const RE2 body("(?is)<div" + s + "+id=\"JewishHistoryBody" + digit + "+\"" + s + "+class=\"details\">" + s +
                        "*(.*?)" + s + "*</div>");
  static const RE2 link_paragraph("(?is)<p>" + s + "*<b>" + s + "*(?:Link|Links|קישור|קישורים)" + s + "*:" + s +
                                  "*</b>.*?</p>");
  static const RE2 biography("(?is)<p[^>]*>" + s + "*Read" + s + "+(?:a" + s + "+)?biography" + s + "*:.*?</p>");

  re2::StringPiece found;
  if (!RE2::PartialMatch(page, section, &found)) return {};
  const std::string_view content(found.data(), found.size());

  std::vector<std::string> headings;
  for (std::string_view h : all_captures(content, heading)) {
    std::string text(unicode::trim(html_to_text(h)));
    if (!text.empty()) headings.push_back(std::move(text));
  }
  const std::vector<std::string_view> bodies = all_captures(content, body);
  if (headings.empty() && bodies.empty()) return {};

  std::string fragment;
  // Headings and bodies pair by position and the surplus is dropped: three headings and two bodies
  // give two entries.
  const size_t n = std::min(headings.size(), bodies.size());
  // Bodies without any heading are still shown, each followed by its line breaks. Headings without
  // any body add nothing.
  if (n == 0) {
    for (std::string_view b : bodies) fragment.append(b).append("<br><br>");
  }
  for (size_t i = 0; i < n; ++i) {
    std::string h = headings[i];
    // The heading is plain text by now and must be escaped again for the fragment. The ampersand
    // goes first, or the "&" of a fresh "&lt;" would be escaped too. Bodies stay as HTML.
    replace_literal(h, "&", "&amp;");
    replace_literal(h, "<", "&lt;");
    replace_literal(h, ">", "&gt;");
    fragment.append("<b>").append(h).append("</b><br>").append(bodies[i]).append("<br><br>");
  }
  RE2::GlobalReplace(&fragment, link_paragraph, "");
  RE2::GlobalReplace(&fragment, biography, "");
  return clean_jewish_history_text(unicode::trim(fragment));
}

void load_saved_page(SavedPage& page, const config::DatasetsConfig& settings,
                     const std::optional<std::filesystem::path>& config_dir, std::chrono::sys_days today) {
  ContentLocator locator(config_dir);
  load_saved_page(page, settings, locator, today);
}

void load_saved_page(SavedPage& page, const config::DatasetsConfig& settings, ContentLocator& locator,
                     std::chrono::sys_days today) {
  if (page.jewish_history_page_date == today) return;
  // The date is recorded before anything can fail, so a disabled setting or a missing file is also
  // settled for the day and not tried again on each call.
  page.jewish_history_page_date = today;
  // The old text goes before the early returns, so no failure leaves another day's history on the
  // board.
  page.jewish_history_page.clear();
  if (!settings.day_raw_enabled) return;
  auto path = locator.resolve(settings.day_raw_dir, content_file_name(today, ".html"), DAY_RAW_LABEL);
  if (!path) return;
  auto bytes = read_content_file(*path, MAX_SAVED_PAGE_BYTES);
  // Only an oversized or non-regular file is logged; other read errors leave the text empty
  // without a message.
  if (!bytes) {
    if (bytes.error().kind == ContentReadError::Kind::too_large) {
      log::warn(log::target::DATA,
                fmt::format("skipping oversized saved day page {}: {} bytes is more than the limit of {} bytes",
                            display_path(*path), bytes.error().size, MAX_SAVED_PAGE_BYTES));
    } else if (bytes.error().kind == ContentReadError::Kind::not_regular) {
      log::warn(log::target::DATA,
                fmt::format("skipping saved day page {}: not a regular file", display_path(*path)));
    }
    return;
  }
  page.jewish_history_page = jewish_history_fragment(unicode::from_utf8_lossy(*bytes));
}

}  // namespace halvoro::data

#pragma once
// The daily text cleaners: they turn the Hayom Yom and Jewish History texts copied from the content
// site into board-ready text (the Hebrew section of a mixed text, no headers, boilerplate lines or
// footnotes, plain dashes and spaces, the two Adar readings of a 12-month year side by side, no site
// navigation). Pure functions of their input except for the navigation warning, whose repetition
// the caller controls through `NavigationWarnings`.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/hebrew_calendar/calendar.h"

namespace halvoro::data {

inline constexpr std::string_view NAVIGATION_WARNING =
    "discarding Chabad page navigation found in Jewish History content";

// +2 for each Hebrew letter or presentation form, -3 for each ASCII letter, 0 for anything else.
std::int64_t hebrew_score(std::string_view text);

std::string clean_hayom_yom_he(std::string_view text);
std::string clean_hayom_yom_en(std::string_view text);
// Cuts the footnotes off a daily text, removes the footnote markers and normalises the characters.
std::string cut_footnotes_and_navigation(std::string_view text);
// Dashes and the soft hyphen to "-", no-break spaces to spaces, invisible characters removed.
std::string normalize_content_text(std::string_view text);
// A header or weekday line of the Hebrew text.
bool is_boilerplate_line(std::string_view line);
// A Hebrew day heading of the second Adar.
bool is_adar_two_heading(std::string_view line);
// The site's "text and links for" headings become "entries for".
std::string clean_jewish_history_text(std::string_view text);

struct HayomYomTexts {
  std::string he;
  std::string en;
  friend bool operator==(const HayomYomTexts&, const HayomYomTexts&) = default;
};

// True in Adar of a 12-month year (from 3764 on), when a Hebrew text may hold both Adar readings.
bool is_two_adar_day(const hebcal::HebrewDate& today);

// The two cleaned Hayom Yom texts from the raw Hebrew text `he` and the raw English text `en`: on a
// two-Adar day, when the Hebrew text holds both readings, both fields carry an "Adar I" and an
// "Adar II" section; otherwise each text is just cleaned.
HayomYomTexts hayom_yom_texts(std::string_view he, std::string_view en, const hebcal::HebrewDate& today);
// The same with the two-Adar split attempted regardless of the date; empty `he` and `en` in the
// result mean that the texts hold no split.
HayomYomTexts split_two_adar(std::string_view he, std::string_view en);

// Which source texts the navigation warning was already logged for, so that a source that stays the
// same all day is reported once and not on every call.
class NavigationWarnings {
 public:
  // True the first time for a text (by hash); remembers a bounded number of texts.
  bool first_time(std::string_view text);

 private:
  std::vector<std::uint64_t> seen_;
};

// The Jewish History field from its source text: empty (with the navigation warning) when the text
// is a copy of the site's navigation, else without its link lines and cleaned.
std::string jewish_history_text(std::string_view text, NavigationWarnings& warnings);

}  // namespace halvoro::data

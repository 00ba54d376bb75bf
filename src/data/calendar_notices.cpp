/*
 * Builds the Hebrew calendar notices for a civil date: the weekly reading, special days, the
 * coming Rosh Chodesh, the next festival or fast, and the molad. calendar_notices gathers them
 * all, and each is also available alone. The Rosh Chodesh notices rest on within_week, which finds
 * the next month start and drops it when it is more than seven days off. A notice that does not
 * apply is an empty string, so callers need no separate flag.
 */
#include "src/data/calendar_notices.h"

#include <fmt/format.h>

#include <array>
#include <map>

namespace halvoro::data {
namespace {

using hebcal::Festival;
using hebcal::Observance;

// Indexed by the numeric value of hebcal::Parsha, so the order must follow that enum. A name too
// many does not compile, but a missing one leaves an empty entry at the end.
constexpr std::array<std::string_view, hebcal::PARSHA_COUNT> PARSHA_NAMES = {
    "וילך", "האזינו", "בראשית", "נח", "לך לך", "וירא", "חיי שרה", "תולדות", "ויצא", "וישלח",
    "וישב", "מקץ", "ויגש", "ויחי", "שמות", "וארא", "בא", "בשלח", "יתרו", "משפטים",
    "תרומה", "תצוה", "כי תשא", "ויקהל פקודי", "ויקהל", "פקודי", "ויקרא", "צו", "שמיני", "תזריע מצורע",
    "תזריע", "מצורע", "אחרי מות קדושים", "אחרי מות", "קדושים", "אמור", "בהר בחוקתי", "בהר", "בחוקתי", "במדבר",
    "נשא", "בהעלותך", "שלח", "קרח", "חקת בלק", "חקת", "בלק", "פינחס", "מטות מסעי", "מטות",
    "מסעי", "דברים", "ואתחנן", "עקב", "ראה", "שופטים", "כי תצא", "כי תבוא", "נצבים וילך", "נצבים",
};

// Indexed by the value of hebcal::SpecialReading, in the order of that enum.
constexpr std::array<std::string_view, 4> SPECIAL_READING_NAMES = {"שקלים", "זכור", "פרה", "החודש"};

constexpr int MOLAD_DAY_FROM_HOUR = 6;
constexpr int MOLAD_NIGHT_FROM_HOUR = 18;

hebcal::Reckoning reckoning(bool israel) { return israel ? hebcal::Reckoning::israel : hebcal::Reckoning::diaspora; }

// The Hebrew date of the next civil day.
HebrewDate next_day(const HebrewDate& d) {
  // Tries the three cases in turn: a later day of the month, the first of the next month, and past
  // the last month 1 Tishrei of the next year.
  if (d.day < hebcal::month_length(d.year, d.month)) return {d.year, d.month, d.day + 1};
  if (auto next = hebcal::next_month_in_year(d.year, d.month)) return {d.year, *next, 1};
  return {d.year + 1, Month::tishrei, 1};
}

// Next month, Elul leading to Tishrei of the next year.
HebrewDate next_month_start(const HebrewDate& today) {
  if (auto next = hebcal::next_month_in_year(today.year, today.month)) return {today.year, *next, 1};
  return {today.year + 1, Month::tishrei, 1};
}

// Needs at least one weekday name. coming_rosh_chodesh provides it, since its list of days is
// never empty.
std::string join_days(const ComingRoshChodesh& rc) {
  std::string text{rc.weekday_names.front()};
  if (rc.weekday_names.size() > 1) {
    text += " וביום ";
    text += rc.weekday_names[1];
  }
  return text;
}

std::optional<ComingRoshChodesh> within_week(date::sys_days local_date) {
  auto rc = coming_rosh_chodesh(local_date);
  // Both 0 and 7 pass. On the 30th of a month the first day is today, 0 ahead; on the 1st the
  // coming one is already that of the following month, 29 days off, and is dropped.
  if (!rc || rc->days_ahead < 0 || rc->days_ahead > 7) return std::nullopt;
  return rc;
}

}  // namespace

// The two days of a festival share one name, and Hoshana Rabba goes under Chol Hamoed. A value
// outside the cases gives an empty view.
std::string_view festival_name(Festival festival) {
  switch (festival) {
    case Festival::rosh_hashana_1:
    case Festival::rosh_hashana_2: return "ראש השנה";
    case Festival::yom_kippur: return "יום כיפור";
    case Festival::sukkos_1:
    case Festival::sukkos_2: return "סוכות";
    case Festival::chol_hamoed_sukkos:
    case Festival::hoshana_rabba: return "חוה\"מ סוכות";
    case Festival::shemini_atzeres: return "שמיני עצרת";
    case Festival::simchas_torah: return "שמחת תורה";
    case Festival::pesach_1:
    case Festival::pesach_2: return "פסח";
    case Festival::chol_hamoed_pesach: return "חוה\"מ פסח";
    case Festival::pesach_7: return "שביעי של פסח";
    case Festival::pesach_8: return "אחרון של פסח";
    case Festival::shavuos_1:
    case Festival::shavuos_2: return "שבועות";
  }
  return {};
}

std::string_view observance_name(Observance observance) {
  switch (observance) {
    case Observance::fast_of_gedaliah: return "צום גדליה";
    case Observance::chanukah: return "חנוכה";
    case Observance::tenth_of_teves: return "עשרה בטבת";
    case Observance::fast_of_esther: return "תענית אסתר";
    case Observance::purim: return "פורים";
    case Observance::shushan_purim: return "שושן פורים";
    case Observance::seventeenth_of_tammuz: return "י\"ז בתמוז";
    case Observance::tisha_bav: return "תשעה באב";
    // An observance without a name here is passed over by upcoming_text_of, which looks on for the
    // next one.
    default: return {};
  }
}

std::string_view parsha_name(hebcal::Parsha parsha) {
  // The bound check turns an out-of-range value into an empty name instead of a read past the
  // table.
  auto index = static_cast<std::size_t>(parsha);
  return index < PARSHA_NAMES.size() ? PARSHA_NAMES[index] : std::string_view{};
}

std::string_view special_reading_name(hebcal::SpecialReading reading) {
  auto index = static_cast<std::size_t>(reading);
  return index < SPECIAL_READING_NAMES.size() ? SPECIAL_READING_NAMES[index] : std::string_view{};
}

std::optional<ComingRoshChodesh> coming_rosh_chodesh(date::sys_days local_date) {
  HebrewDate today = hebrew_date_of(local_date);
  HebrewDate start = next_month_start(today);
  // The next month may lie beyond the dates the calendar can represent; then there is no answer.
  if (!hebcal::make_date(start.year, start.month, start.day)) return std::nullopt;
  ComingRoshChodesh rc;
  rc.month_start = start;
  // A month of 30 days gives a two-day Rosh Chodesh, its own 30th and then the 1st of the next
  // month. The 30th must be added first, because days_ahead counts to the front of the list.
  if (hebcal::month_length(today.year, today.month) == 30) rc.days.push_back({today.year, today.month, 30});
  rc.days.push_back(start);
  rc.days_ahead = (civil_date_of(rc.days.front()) - local_date).count();
  for (const auto& day : rc.days) {
    auto name = weekday_he(civil_date_of(day));
    if (rc.weekday_names.empty() || rc.weekday_names.back() != name) rc.weekday_names.push_back(name);
  }
  return rc;
}

namespace {

// The three notices below from one look at the coming Rosh Chodesh (`rc`: within_week's answer).
using WithinWeek = std::optional<ComingRoshChodesh>;

std::string rosh_chodesh_text_of(date::sys_days local_date, const WithinWeek& rc) {
  if (hebrew_date_of(local_date).year < FIRST_NOTICE_YEAR) return {};
  if (!rc) return {};
  return std::string{ROSH_CHODESH_DAY_PREFIX} + join_days(*rc);
}

std::string mevarchim_text_of(date::sys_days local_date, const WithinWeek& rc) {
  // Only a Saturday can carry this notice.
  if (weekday_index(local_date) != SATURDAY_INDEX) return {};
  HebrewDate today = hebrew_date_of(local_date);
  // In Elul the coming month is Tishrei, which is not announced.
  if (today.month == Month::elul || today.year < FIRST_NOTICE_YEAR) return {};
  // At 0 the Shabbat is itself the first day of Rosh Chodesh, so the announcement is over. With
  // the limit of within_week, 1 to 7 days remain.
  if (!rc || rc->days_ahead < 1) return {};
  return fmt::format("מברכין החודש {}", month_name(rc->month_start.month));
}

// A Rosh Chodesh within the week comes first, even if a festival is nearer. Otherwise the search
// starts tomorrow, so today's own festival is not named unless its next day bears the same name.
std::string upcoming_text_of(date::sys_days local_date, bool israel, const WithinWeek& rc) {
  HebrewDate today = hebrew_date_of(local_date);
  if (today.month != Month::elul && today.year >= FIRST_NOTICE_YEAR) {
    if (rc)
      return fmt::format("{}{} ביום {}", ROSH_CHODESH_MONTH_PREFIX, month_name(rc->month_start.month), join_days(*rc));
  }
  // Day by day through the Hebrew calendar, with a cursor into the year's entries, which are in
  // date order: within one year the order of the Month values is the order of the months.
  auto key = [](const HebrewDate& d) { return static_cast<int>(d.month) * 64 + d.day; };
  HebrewDate h = hebrew_date_of(local_date + date::days{1});
  const std::vector<hebcal::CalendarEntry>* entries = nullptr;
  int entries_year = 0;
  std::size_t cursor = 0;
  // 400 days cover more than the longest Hebrew year of 385 days, so the search passes each date
  // of the year once. Days before FIRST_NOTICE_YEAR are skipped, not treated as the end.
  for (int k = 1; k <= 400; ++k, h = next_day(h)) {
    if (h.year < FIRST_NOTICE_YEAR) continue;
    // Loads the entries once for each Hebrew year the search enters; the cursor has to restart
    // with them, as it indexes the old list.
    if (entries == nullptr || entries_year != h.year) {
      entries = &hebcal::year_calendar_of(h.year, reckoning(israel));
      entries_year = h.year;
      cursor = 0;
    }
    while (cursor < entries->size() && key((*entries)[cursor].date) < key(h)) ++cursor;
    // Several entries can share a date, so all of them are tried until one has a name.
    for (std::size_t i = cursor; i < entries->size() && (*entries)[i].date == h; ++i) {
      const auto& entry = (*entries)[i];
      std::string_view name;
      if (entry.is_festival) {
        bool rosh_hashana = entry.festival == Festival::rosh_hashana_1 || entry.festival == Festival::rosh_hashana_2;
        // Ends the search instead of looking past it: while Rosh Hashana is the next named day but
        // more than a week off, the notice stays empty.
        if (rosh_hashana && k > 7) return {};
        name = festival_name(entry.festival);
      } else {
        name = observance_name(entry.observance);
      }
      if (!name.empty())
        return fmt::format("{} - {} {}", name, hebrew_numeral(static_cast<std::uint32_t>(h.day)), month_name(h.month));
    }
  }
  return {};
}

}  // namespace

std::string rosh_chodesh_text(date::sys_days local_date) {
  return rosh_chodesh_text_of(local_date, within_week(local_date));
}

std::string mevarchim_text(date::sys_days local_date) { return mevarchim_text_of(local_date, within_week(local_date)); }

std::string upcoming_text(date::sys_days local_date, bool israel) {
  return upcoming_text_of(local_date, israel, within_week(local_date));
}

std::string parsha_text(date::sys_days local_date, bool israel) {
  // The year test below uses the date of the Shabbat, which can fall in the next Hebrew year.
  HebrewDate shabbat = hebrew_date_of(coming_shabbat(local_date));
  if (shabbat.year < FIRST_NOTICE_YEAR) return {};
  auto reading = hebcal::reading_on(shabbat, reckoning(israel));
  if (!reading) return {};
  std::string text;
  // Either part may be missing. With both, the special reading follows the parsha after a space.
  if (reading->parsha) text = parsha_name(*reading->parsha);
  if (reading->special) {
    if (!text.empty()) text += ' ';
    text += special_reading_name(*reading->special);
  }
  return text;
}

std::string special_day_text(date::sys_days local_date) {
  HebrewDate today = hebrew_date_of(local_date);
  return today.month == Month::shvat && today.day == 15 ? "ראש השנה לאילנות" : "";
}

std::string molad_line(date::sys_days local_date, const date::time_zone& zone) {
  if (hebrew_date_of(local_date).year < FIRST_NOTICE_YEAR) return {};
  auto rc = within_week(local_date);
  if (!rc) return {};
  // Asked for the month that is about to begin, not the current one.
  auto molad = hebcal::molad(rc->month_start.year, rc->month_start.month);
  if (!molad) return {};
  // From here on the clock and the weekday are those of the given zone, not UTC.
  auto local = zone.to_local(molad->instant);
  auto day = date::floor<date::days>(local);
  date::hh_mm_ss clock{local - day};
  int hour = static_cast<int>(clock.hours().count());
  // The evening belongs to the next day: from 18:00 the night is named by tomorrow's weekday.
  bool daytime = hour >= MOLAD_DAY_FROM_HOUR && hour < MOLAD_NIGHT_FROM_HOUR;
  // The local day is relabelled as a sys_days value without a zone shift, only to look up its
  // weekday. A molad on Tuesday at 19:05 is the night of Wednesday; at 03:00 it is the night of
  // Tuesday, and at 10:00 the day of Tuesday.
  auto named_day = date::sys_days{day.time_since_epoch()} + date::days{hour >= MOLAD_NIGHT_FROM_HOUR ? 1 : 0};
  return fmt::format("מולד חודש {} {} {} {:02}:{:02} {}-חל׳", month_name(rc->month_start.month),
                     daytime ? "יום" : "ליל", weekday_he(named_day), hour, clock.minutes().count(),
                     molad->parts_of_minute);
}

CalendarNotices calendar_notices(date::sys_days local_date, bool israel, const date::time_zone& zone) {
  // Computed once and shared by the three notices that take it; molad_line looks it up again for
  // the same date.
  const WithinWeek rc = within_week(local_date);
  return CalendarNotices{
      .parsha_text = parsha_text(local_date, israel),
      .special_day_text = special_day_text(local_date),
      .rosh_chodesh_text = rosh_chodesh_text_of(local_date, rc),
      .mevarchim_text = mevarchim_text_of(local_date, rc),
      .upcoming_text = upcoming_text_of(local_date, israel, rc),
      .molad_line = molad_line(local_date, zone),
  };
}

}  // namespace halvoro::data

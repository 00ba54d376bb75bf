#include "lib/hebrew_calendar/readings.h"
#include "lib/hebrew_calendar/year_memo.h"

#include <algorithm>
#include <array>
#include <map>

namespace hebcal {
namespace {

using P = Parsha;

// The portions read one by one, in order, and the pairs that may be read together.
constexpr std::array SINGLES = {
    P::bereshis,  P::noach,     P::lech_lecha,  P::vayera,   P::chayei_sarah, P::toldos,   P::vayetzei,
    P::vayishlach, P::vayeshev, P::miketz,      P::vayigash, P::vayechi,      P::shemos,   P::vaera,
    P::bo,        P::beshalach, P::yisro,       P::mishpatim, P::terumah,     P::tetzaveh, P::ki_sisa,
    P::vayakhel,  P::pekudei,   P::vayikra,     P::tzav,     P::shemini,      P::tazria,   P::metzora,
    P::acharei_mos, P::kedoshim, P::emor,       P::behar,    P::bechukosai,   P::bamidbar, P::naso,
    P::behaaloscha, P::shelach, P::korach,      P::chukas,   P::balak,        P::pinchas,  P::matos,
    P::masei,     P::devarim,   P::vaeschanan,  P::eikev,    P::reeh,         P::shoftim,  P::ki_seitzei,
    P::ki_savo,   P::nitzavim,  P::vayelech,
};

std::optional<Parsha> joined_with_next(Parsha first) {
  switch (first) {
    case P::vayakhel: return P::vayakhel_pekudei;
    case P::tazria: return P::tazria_metzora;
    case P::acharei_mos: return P::acharei_mos_kedoshim;
    case P::behar: return P::behar_bechukosai;
    case P::chukas: return P::chukas_balak;
    case P::matos: return P::matos_masei;
    case P::nitzavim: return P::nitzavim_vayelech;
    default: return std::nullopt;
  }
}

int position(Parsha p) {
  for (std::size_t i = 0; i < SINGLES.size(); ++i)
    if (SINGLES[i] == p) return static_cast<int>(i);
  return -1;
}

// A stretch of the year between two fixed points (Pesach, Shavuos, Tisha B'Av, Rosh Hashana): its
// Shabbatot must read exactly its portions, so as many pairs are joined as the count requires,
// in the order of `joins`.
struct Segment {
  int first = 0;  // positions in SINGLES, inclusive
  int last = 0;
  std::vector<date::sys_days> shabbatot;
  std::vector<Parsha> joins;

  int needed() const { return (last - first + 1) - static_cast<int>(shabbatot.size()); }
  bool feasible() const { return needed() >= 0 && needed() <= static_cast<int>(joins.size()); }
};

bool is_rest_or_chol_hamoed(const std::vector<CalendarEntry>& calendar, const HebrewDate& date) {
  for (const auto& e : calendar)
    if (e.is_festival && e.date == date) return true;
  return false;
}

date::sys_days shabbat_on_or_before(date::sys_days day) {
  return day - date::days{(weekday_of(day) + 1) % 7};
}

}  // namespace

static std::vector<Reading> build_year_readings(int year, Reckoning reckoning) {
  if (year < MIN_YEAR || year >= MAX_YEAR) return {};
  const bool leap = is_leap_year(year);
  const bool diaspora = reckoning == Reckoning::diaspora;
  const auto& calendar = year_calendar_of(year, reckoning);
  const auto start = new_year(year);
  const auto end = new_year(year + 1);
  const auto pesach = to_civil({year, Month::nissan, 15});
  const auto pesach_end = pesach + date::days{diaspora ? 7 : 6};
  const auto shavuos = to_civil({year, Month::sivan, 6});
  const auto shavuos_end = shavuos + date::days{diaspora ? 1 : 0};
  const auto tisha_bav = to_civil({year, Month::av, 9});
  const auto simchas_torah = to_civil({year, Month::tishrei, diaspora ? 23 : 22});
  const int new_year_weekday = weekday_of(start);
  const int next_new_year_weekday = weekday_of(end);

  std::map<date::sys_days, Reading> readings;
  auto reading_at = [&](date::sys_days day) -> Reading& {
    auto [it, fresh] = readings.try_emplace(day);
    if (fresh) {
      it->second.day = day;
      it->second.date = from_civil(day);
    }
    return it->second;
  };

  // Shabbatot without a festival day, from the first Saturday of the year.
  std::vector<date::sys_days> opening;
  Segment a, b, c, d;
  a.first = position(P::bereshis);
  a.last = position(leap ? P::metzora : P::tzav);
  a.joins = {P::vayakhel};
  b.first = a.last + 1;
  b.last = position(P::bamidbar);
  b.joins = leap ? std::vector{P::acharei_mos, P::behar} : std::vector{P::tazria, P::acharei_mos, P::behar};
  c.first = b.last + 1;
  c.last = position(P::devarim);
  c.joins = {P::matos, P::chukas};
  d.first = c.last + 1;
  // Vayelech is read with Nitzavim unless the coming year has a Shabbat for it before Yom Kippur.
  bool vayelech_next_year = next_new_year_weekday == 1 || next_new_year_weekday == 2;
  d.last = position(vayelech_next_year ? P::nitzavim : P::vayelech);
  if (!vayelech_next_year) d.joins = {P::nitzavim};

  for (auto day = start + date::days{(SATURDAY - new_year_weekday + 7) % 7}; day < end; day += date::days{7}) {
    HebrewDate hd = from_civil(day);
    if (is_rest_or_chol_hamoed(calendar, hd)) continue;
    if (day < simchas_torah) opening.push_back(day);
    else if (day < pesach) a.shabbatot.push_back(day);
    else if (day > pesach_end && day < shavuos) b.shabbatot.push_back(day);
    else if (day > shavuos_end && day <= tisha_bav) c.shabbatot.push_back(day);
    else if (day > tisha_bav) d.shabbatot.push_back(day);
  }

  // The opening Shabbatot read Vayelech (when not read with Nitzavim the year before) and Haazinu.
  std::vector<Parsha> opening_portions;
  if (new_year_weekday == 1 || new_year_weekday == 2) opening_portions.push_back(P::vayelech);
  opening_portions.push_back(P::haazinu);
  for (std::size_t i = 0; i < opening.size() && i < opening_portions.size(); ++i)
    reading_at(opening[i]).parsha = opening_portions[i];

  // Where a stretch cannot take its portions (Israel a week ahead of the diaspora after an
  // eighth day of Pesach on Shabbat), it runs on into the next one.
  std::vector<Segment> segments{a};
  for (Segment* next : {&b, &c, &d}) {
    Segment& cur = segments.back();
    if (cur.feasible()) {
      segments.push_back(*next);
      continue;
    }
    cur.last = next->last;
    cur.shabbatot.insert(cur.shabbatot.end(), next->shabbatot.begin(), next->shabbatot.end());
    cur.joins.insert(cur.joins.end(), next->joins.begin(), next->joins.end());
  }
  for (const Segment& s : segments) {
    int needed = std::clamp(s.needed(), 0, static_cast<int>(s.joins.size()));
    std::vector<Parsha> joined(s.joins.begin(), s.joins.begin() + needed);
    std::size_t shabbat = 0;
    for (int i = s.first; i <= s.last && shabbat < s.shabbatot.size(); ++i, ++shabbat) {
      Parsha p = SINGLES[static_cast<std::size_t>(i)];
      if (std::find(joined.begin(), joined.end(), p) != joined.end()) {
        p = *joined_with_next(p);
        ++i;
      }
      reading_at(s.shabbatot[shabbat]).parsha = p;
    }
  }

  // The four special readings around Adar (Adar II in a 13-month year).
  const Month adar = leap ? Month::adar_2 : Month::adar;
  const auto hachodesh = shabbat_on_or_before(to_civil({year, Month::nissan, 1}));
  reading_at(shabbat_on_or_before(to_civil({year, adar, 1}))).special = SpecialReading::shekalim;
  reading_at(shabbat_on_or_before(to_civil({year, adar, 13}))).special = SpecialReading::zachor;
  reading_at(hachodesh - date::days{7}).special = SpecialReading::parah;
  reading_at(hachodesh).special = SpecialReading::hachodesh;

  std::vector<Reading> out;
  out.reserve(readings.size());
  for (auto& [day, r] : readings) out.push_back(r);
  return out;
}

const std::vector<Reading>& year_readings_of(int year, Reckoning reckoning) {
  thread_local YearMemo<std::vector<Reading>> memo;
  return memo.get(year, reckoning, build_year_readings);
}

std::vector<Reading> year_readings(int year, Reckoning reckoning) { return year_readings_of(year, reckoning); }

std::optional<Reading> reading_on(const HebrewDate& date, Reckoning reckoning) {
  for (const auto& r : year_readings_of(date.year, reckoning))
    if (r.date == date) return r;
  return std::nullopt;
}

}  // namespace hebcal

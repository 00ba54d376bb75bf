/*
 * Builds a record in which the clock, weekday and civil date follow the given moment, while the
 * other board texts are constants and the ticker is the caller's. The fixed time tables pass
 * through rows, which parses and formats them and has the next entry marked against the live time.
 * The sample therefore shows a moving highlight over unchanging content.
 */
#include "src/data/sample_provider.h"

#include <array>
#include <span>

#include "src/data/day_content.h"
#include "src/data/device_zone.h"
#include "src/data/hebrew_date.h"
#include "src/schedule/local_time.h"

namespace halvoro::data {
namespace {

// The pointers refer to string literals, which live as long as the program, so the tables can be
// constexpr.
struct SampleRow {
  const char* time;
  const char* label;
};

constexpr std::array<SampleRow, 10> SAMPLE_ZMANIM = {{
    {"05:36", "עלות השחר"},
    {"06:13", "הנחת תפילין"},
    {"07:05", "זריחת החמה"},
    {"09:35", "סזק\"ש אדמו\"ר הזקן"},
    {"12:10", "חצות היום"},
    {"12:35", "מנחה גדולה"},
    {"15:11", "מנחה קטנה"},
    {"16:15", "פלג המנחה"},
    {"17:14", "שקיעת החמה"},
    {"17:44", "צאת הכוכבים"},
}};

constexpr std::array<SampleRow, 7> SAMPLE_SERVICES = {{
    {"06:30", "שחרית"},
    {"07:00", "שחרית"},
    {"07:45", "שחרית"},
    {"17:00", "מנחה חול"},
    {"17:50", "מעריב חול"},
    {"19:45", "מעריב חול"},
    {"21:30", "מעריב חול"},
}};

constexpr std::array<SampleRow, 4> SAMPLE_CLASSES = {{
    {"06:15", "חסידות"},
    {"07:05", "חסידות"},
    {"19:00", "שיעור רמב\"ם"},
    {"20:00", "שיעור"},
}};

constexpr const char* SAMPLE_YOM_CHABAD =
    "ט״ו בשבט – ראש השנה לאילנות.\n"
    "בשנה זו נערכה התוועדות ונטיעה בחצר בית הכנסת.\n"
    "נוהגים לאכול מפירות ארץ ישראל.";

constexpr const char* SAMPLE_HAYOM_YOM_EN =
    "On this day the printers finished setting the pages of a new edition of a classic Chassidic book, "
    "and the first copies were bound…";

constexpr const char* SAMPLE_SHIUREI_LIMUD =
    "חומש: פרשת יתרו, שביעי\n"
    "תהילים: עז-עח\n"
    "תניא: פרק כט\n"
    "רמב״ם: הלכות תפילה פרק ה\n"
    "ספר המצוות: מצוה ה\n"
    "גמרא: ברכות דף כו\n"
    "משנה: מסכת ברכות פרק ד";

constexpr const char* SAMPLE_YAHRZEIT = "יום היארצייט של ר׳ משה בן אברהם ע״ה – לעילוי נשמתו";

// The parsed time is kept beside the formatted text because mark_next works on the finished rows
// and the current time. Rows start out unmarked.
std::vector<TimeRow> rows(std::span<const SampleRow> fixed, bool with_meridiem, LocalTime now) {
  std::vector<TimeRow> out;
  out.reserve(fixed.size());
  for (const auto& r : fixed) {
    // A table entry that read_time rejects would become a default LocalTime instead of dropping
    // the row, so the row count always equals the table's.
    const LocalTime time = schedule::read_time(r.time).value_or(LocalTime{});
    out.push_back({with_meridiem ? service_time_text(time) : zman_time_text(time), r.label, time, false});
  }
  mark_next(out, now);
  return out;
}

}  // namespace

DisplayData SampleProvider::get(Moment now, std::string ticker_text) {
  // The moment is clamped before the zone conversion, so the conversion only sees values in the
  // supported range.
  const LocalMoment local = local_moment(clamp_to_supported_range(now), device_zone());
  // The local date is carried from the std::chrono calendar type to the date library's type as a
  // count of days since the epoch, which both share.
  const date::sys_days day{date::days{static_cast<int>(std::chrono::sys_days{local.date}.time_since_epoch().count())}};
  DisplayData out;
  out.clock_text = clock_time_text(local.time);
  out.weekday_en = weekday_en(day);
  out.weekday_he = weekday_he(day);
  out.civil_date_text = civil_date_text(day);
  out.upcoming_text = "ר\"ח ביום ג׳ וביום ד׳";
  out.parsha_text = "יתרו";
  // This Hebrew date is fixed like the parsha and special day, so it does not advance with the
  // civil date above.
  out.hebrew_date_text = "ט״ו שבט תשפ״ו";
  out.special_day_text = "ראש השנה לאילנות";
  out.zmanim = rows(SAMPLE_ZMANIM, false, local.time);
  out.services = rows(SAMPLE_SERVICES, true, local.time);
  out.classes = rows(SAMPLE_CLASSES, true, local.time);
  out.yom_chabad = SAMPLE_YOM_CHABAD;
  out.hayom_yom_he_title = HAYOM_YOM_HE_TITLE;
  out.hayom_yom_he = "\u2026";
  out.hayom_yom_en_title = HAYOM_YOM_EN_TITLE;
  out.hayom_yom_en = SAMPLE_HAYOM_YOM_EN;
  out.bottom_status = "משיב הרוח • ותן טל ומטר • א\"א תחנון";
  out.tehillim = "77-78";
  out.shiurei_limud = SAMPLE_SHIUREI_LIMUD;
  out.mispalelim = {SAMPLE_YAHRZEIT, ""};
  out.ticker_line = std::move(ticker_text);
  return out;
}

}  // namespace halvoro::data

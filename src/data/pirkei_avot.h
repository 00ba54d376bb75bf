// The chapter(s) of Pirkei Avot that the coming Shabbat learns between Pesach and Rosh Hashana.
#pragma once

#include "src/config/enums.h"

#include <date/date.h>

#include <string>
#include <vector>

namespace halvoro::data {

// Chapters (1-6) of the coming Shabbat; empty outside the season and on a Shabbat that is Shavuos.
std::vector<int> pirkei_avot_chapters(date::sys_days local_date, bool israel);

// "Pirkei Avot: Chapter 3" / "פרקי אבות: פרק ג׳", or empty.
std::string pirkei_avot_text(date::sys_days local_date, bool israel, config::DisplayLanguage language);

}  // namespace halvoro::data

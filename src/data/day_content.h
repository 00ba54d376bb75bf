#pragma once
// The day's content texts for the record, as the content merge (src/data/content_merge.h) fills
// them for the live provider's content store.

#include <string>
#include <string_view>
#include <vector>

namespace halvoro::data {

inline constexpr std::string_view HAYOM_YOM_HE_TITLE = "היום יום";
inline constexpr std::string_view HAYOM_YOM_EN_TITLE = "HAYOM YOM";

// The content fields of one call, with the two texts the status and ticker lines take.
struct DayContent {
  std::string yom_chabad;
  std::string hayom_yom_he_title;
  std::string hayom_yom_he;
  std::string hayom_yom_en_title;
  std::string hayom_yom_en;
  std::string tehillim;
  std::string shiurei_limud;
  std::string jewish_history;
  std::string jewish_history_page;
  std::string daily_thought;
  std::string laws_and_customs;
  std::vector<std::string> mispalelim;
  // The owner's status text and the ticker text after the day's own values are taken into account.
  std::string owner_status;
  std::string ticker_text;
};

}  // namespace halvoro::data

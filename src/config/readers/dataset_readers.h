#pragma once
// The per-date content files `YYYY-MM-DD.toml`: day overrides and the Hayom Yom dataset. A field
// is absent exactly when its key is missing from the file; nothing is defaulted, trimmed or
// changed. Pure functions of the bytes: no file access, no logging.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/config/readers/read_error.h"

namespace halvoro::config {

struct DayOverrides {
  std::optional<std::string> yom_chabad_he;
  std::optional<std::string> hayom_yom_he;
  std::optional<std::string> hayom_yom_en;
  std::optional<std::string> tehillim_he;
  std::optional<std::string> shiurei_limud_he;
  std::optional<std::string> jewish_history_he;
  std::optional<std::string> daily_thought_he;
  std::optional<std::string> laws_and_customs_he;
  std::optional<std::vector<std::string>> mispalelim_he;
  std::optional<std::string> ticker_text;
  std::optional<std::string> bottom_status_he;

  friend bool operator==(const DayOverrides&, const DayOverrides&) = default;
};

struct HayomYomDataset {
  std::optional<std::string> hayom_yom_he;
  std::optional<std::string> hayom_yom_en;

  friend bool operator==(const HayomYomDataset&, const HayomYomDataset&) = default;
};

// The keys in field order.
inline constexpr std::array<std::string_view, 11> DAY_OVERRIDES_KEYS = {
    "yom_chabad_he",     "hayom_yom_he",     "hayom_yom_en",        "tehillim_he",
    "shiurei_limud_he",  "jewish_history_he", "daily_thought_he",   "laws_and_customs_he",
    "mispalelim_he",     "ticker_text",       "bottom_status_he",
};
inline constexpr std::array<std::string_view, 2> HAYOM_YOM_DATASET_KEYS = {"hayom_yom_he", "hayom_yom_en"};

// The position of a key (exact bytes, case-sensitive), or the ignore marker.
inline constexpr std::size_t DAY_OVERRIDES_IGNORE = 11;
std::size_t day_overrides_field_index(std::string_view key);
inline constexpr std::size_t HAYOM_YOM_DATASET_IGNORE = 2;
std::size_t hayom_yom_dataset_field_index(std::string_view key);

// The whole content of a file. Invalid UTF-8 fails first, with the decoder's text and no
// position; a syntax error or a value of the wrong kind fails with its position in the text.
TomlResult<DayOverrides> parse_day_overrides(std::string_view bytes);
TomlResult<HayomYomDataset> parse_hayom_yom_dataset(std::string_view bytes);

}  // namespace halvoro::config

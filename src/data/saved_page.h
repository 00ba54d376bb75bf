#pragma once
// Saved day pages: the content site's whole day page for a date, from which the day's Jewish History
// entries are cut out and rebuilt as a small HTML fragment for the board's rich text.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/config/app_config.h"
#include "src/data/content_files.h"

namespace halvoro::data {

// The plain text of an HTML snippet: tags removed, a few entities decoded, nothing else changed.
std::string html_to_text(std::string_view html);

// The Jewish History fragment of a decoded page: for each entry "<b>" heading "</b><br>" body
// "<br><br>", without link and biography paragraphs, trimmed and cleaned. Empty when the page has
// no such section or entries.
std::string jewish_history_fragment(std::string_view page);

// The provider's page text and the local date it belongs to.
struct SavedPage {
  std::optional<std::chrono::sys_days> jewish_history_page_date;
  std::string jewish_history_page;
};

// Reads the page of `today` once per date: a new date empties the text and reads that date's file.
// A missing or unreadable file leaves the text empty for the date, silently; a file larger than
// MAX_SAVED_PAGE_BYTES is skipped with a warning.
void load_saved_page(SavedPage& page, const config::DatasetsConfig& settings,
                     const std::optional<std::filesystem::path>& config_dir, std::chrono::sys_days today);
void load_saved_page(SavedPage& page, const config::DatasetsConfig& settings, ContentLocator& locator,
                     std::chrono::sys_days today);

}  // namespace halvoro::data

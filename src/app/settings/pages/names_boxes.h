#pragma once
// The two mispalelim / yahrzeit boxes of the board (`content.mispalelim_he`), as both the Weekly
// content page and the Advanced "Content (Panels)" section edit them: exactly two entries, each a
// list of rows (one name or notice per row) separated by line feeds.

#include <string>
#include <string_view>
#include <vector>

namespace halvoro::app::settings {

// Brings the list to exactly two entries: missing ones are added empty; entries after the second
// are appended to the second, each after a line feed, so showing a page never drops a name.
void keep_two_boxes(std::vector<std::string>& mispalelim);

// A box's rows: the text between line feeds, empty pieces kept ("" is one empty row; a text ending
// in a line feed has an empty last row).
std::vector<std::string> split_rows(std::string_view text);

// The inverse of `split_rows`.
std::string join_rows(const std::vector<std::string>& rows);

}  // namespace halvoro::app::settings

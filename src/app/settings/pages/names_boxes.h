#pragma once
// The two mispalelim / yahrzeit boxes of the board (`content.mispalelim_he`), as both the Weekly
// content page and the Advanced "Content (Panels)" section edit them: exactly two entries, each a
// list of rows (one name or notice per row) separated by line feeds.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace halvoro::app::settings {

// The two boxes as shown, without touching the list: missing entries show empty, and entries after
// the second show in the second box, each after a line feed, so no name is hidden.
std::array<std::string, 2> shown_boxes(const std::vector<std::string>& mispalelim);

// Writes back what the owner changed in `boxes` (as `shown_boxes` gave them, then edited), and
// nothing else: an unchanged box leaves its entries as they are; a changed second box replaces
// the entries it showed. After an edit, empty entries at the end are dropped (they show nothing),
// so drawing the boxes never pads the list and an edit undone by hand restores an empty list.
void store_boxes(std::vector<std::string>& mispalelim, const std::array<std::string, 2>& boxes);

// A box's rows: the text between line feeds, empty pieces kept ("" is one empty row; a text ending
// in a line feed has an empty last row).
std::vector<std::string> split_rows(std::string_view text);

// The inverse of `split_rows`.
std::string join_rows(const std::vector<std::string>& rows);

}  // namespace halvoro::app::settings

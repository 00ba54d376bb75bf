#pragma once
// The status line (prayer notes, the owner's text, the molad) and the ticker line (status parts,
// then the ticker text), joined with their exact separators.

#include <string>
#include <string_view>
#include <vector>

namespace halvoro::data {

// " • " (space, U+2022, space) and " | ".
inline constexpr std::string_view BULLET_SEPARATOR = " \u2022 ";
inline constexpr std::string_view BAR_SEPARATOR = " | ";

// Both trimmed; joined by " • " when both hold text, else the one that does, else empty.
std::string join_nonblank_texts(std::string_view first, std::string second);

// The owner's status text split at "•", trimmed, blank pieces and pieces naming what the board
// computes itself (rain and dew prayers, the molad, Tachanun) dropped, rejoined by " • ".
std::string owner_status_pieces(std::string_view owner_text);

// The status line: the notes, the owner's pieces, the molad line; blank parts vanish.
std::string bottom_status_line(std::string_view notes_text, std::string_view owner_text, std::string molad_line);

// The ticker line: the status parts joined by " | ", then the ticker text unless it is blank; with
// no status parts the ticker text exactly as given.
std::string ticker_line(const std::vector<std::string>& status_parts, std::string ticker_text);

}  // namespace halvoro::data

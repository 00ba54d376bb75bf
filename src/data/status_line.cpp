/*
 * Joins short texts into the status and ticker lines without leaving stray separators around blank
 * parts. The status line filters the owner's text piece by piece before joining it between the
 * notes and the molad.
 */
#include "src/data/status_line.h"

#include <array>

#include "src/base/unicode.h"

namespace halvoro::data {
namespace {

constexpr std::string_view BULLET = "\u2022";

// Pieces the board writes itself; the owner's copy of them would show twice or contradict it.
constexpr std::array<std::string_view, 6> COMPUTED_MARKERS = {
    "משיב הרוח", "מוריד הטל", "ותן טל ומטר", "ותן ברכה", "מולד", "תחנון",
};

bool names_computed_text(std::string_view piece) {
  for (auto marker : COMPUTED_MARKERS) {
    // A marker anywhere in the piece counts, so a longer sentence that contains one is dropped
    // whole.
    if (piece.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string join_nonblank_texts(std::string_view first, std::string second) {
  // Both views look into the parameters, so the result is copied into a new string before
  // returning.
  const auto a = unicode::trim(first);
  const auto b = unicode::trim(second);
  if (!a.empty() && !b.empty()) {
    std::string out(a);
    out += BULLET_SEPARATOR;
    out += b;
    return out;
  }
  return std::string(a.empty() ? b : a);
}

std::string owner_status_pieces(std::string_view owner_text) {
  std::string out;
  std::size_t start = 0;
  while (start <= owner_text.size()) {
    std::size_t end = owner_text.find(BULLET, start);
    if (end == std::string_view::npos) end = owner_text.size();
    const auto piece = unicode::trim(owner_text.substr(start, end - start));
    if (!piece.empty() && !names_computed_text(piece)) {
      if (!out.empty()) out += BULLET_SEPARATOR;
      out += piece;
    }
    // The bullet takes three bytes in UTF-8, so its size is added, not 1. After the last piece
    // this puts start beyond the end and stops the loop; a trailing bullet yields one empty piece,
    // which is skipped.
    start = end + BULLET.size();
  }
  return out;
}

std::string bottom_status_line(std::string_view notes_text, std::string_view owner_text, std::string molad_line) {
  return join_nonblank_texts(join_nonblank_texts(notes_text, owner_status_pieces(owner_text)), std::move(molad_line));
}

std::string ticker_line(const std::vector<std::string>& status_parts, std::string ticker_text) {
  if (status_parts.empty()) return ticker_text;
  std::string out;
  for (std::size_t i = 0; i < status_parts.size(); ++i) {
    if (i > 0) out += BAR_SEPARATOR;
    out += status_parts[i];
  }
  // Trimming only decides whether the ticker text is blank; the text itself is appended with its
  // spaces.
  if (!unicode::trim(ticker_text).empty()) {
    out += BAR_SEPARATOR;
    out += ticker_text;
  }
  return out;
}

}  // namespace halvoro::data

#pragma once
// Damaged copies of a real font file, as a bad disk, a broken download or a careless edit leave
// them, for the tests of the font check and the whole-program tests that start the board on them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvoro::testing {

// A real font with Hebrew and Latin letters and digits, from Debian's fonts-dejavu-core.
inline constexpr const char* REAL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace damaged_font_detail {
inline std::uint32_t be32(const std::string& b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
inline std::uint16_t be16(const std::string& b, std::size_t at) {
  return std::uint16_t((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}
inline void put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = char(v >> 8);
  b[at + 1] = char(v & 0xFF);
}
// Where the table `tag` of an sfnt file sits: offset of its directory entry, its data and size.
struct Table {
  std::size_t entry = 0, offset = 0, length = 0;
};
inline std::optional<Table> find_table(const std::string& font, std::string_view tag) {
  const std::size_t count = be16(font, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 12 + 16 * i;
    if (font.compare(entry, 4, tag) == 0) return Table{entry, be32(font, entry + 8), be32(font, entry + 12)};
  }
  return std::nullopt;
}
}  // namespace damaged_font_detail

// Every byte after the 12-byte header inverted: the table directory is gone.
inline std::string inverted_after_header(std::string font) {
  for (std::size_t i = 12; i < font.size(); ++i) font[i] = char(~std::uint8_t(font[i]));
  return font;
}

// The second half overwritten with 0xFF bytes.
inline std::string second_half_erased(std::string font) {
  for (std::size_t i = font.size() / 2; i < font.size(); ++i) font[i] = char(0xFF);
  return font;
}

// Only the glyph outlines ("glyf" table) inverted: the character map is intact, so the file still
// says it has every letter.
inline std::string outlines_inverted(std::string font) {
  const auto glyf = damaged_font_detail::find_table(font, "glyf");
  if (!glyf) return font;
  for (std::size_t i = glyf->offset; i < glyf->offset + glyf->length && i < font.size(); ++i) {
    font[i] = char(~std::uint8_t(font[i]));
  }
  return font;
}

// The character map replaced by one that maps every character to the glyph `glyph`: a well-formed
// font that draws every letter as the same shape.
inline std::string one_shape_for_every_character(std::string font, std::uint16_t glyph) {
  using namespace damaged_font_detail;
  const auto cmap = find_table(font, "cmap");
  if (!cmap) return font;
  // cmap header with one encoding record (Windows, Unicode full repertoire) and a format 13
  // ("many to one") subtable of one group.
  std::string table(12 + 16 + 12, '\0');
  put16(table, 0, 0);
  put16(table, 2, 1);
  put16(table, 4, 3);
  put16(table, 6, 10);
  put32(table, 8, 12);
  put16(table, 12, 13);
  put16(table, 14, 0);
  put32(table, 16, 16 + 12);
  put32(table, 20, 0);
  put32(table, 24, 1);
  put32(table, 28, 0x20);
  put32(table, 32, 0xFFFF);
  put32(table, 36, glyph);
  while (font.size() % 4 != 0) font.push_back('\0');
  put32(font, cmap->entry + 8, static_cast<std::uint32_t>(font.size()));
  put32(font, cmap->entry + 12, static_cast<std::uint32_t>(table.size()));
  font += table;
  return font;
}

}  // namespace halvoro::testing

/*
 * Walks text by code point, keeping only its character count, as asterisks.
 */
#include "src/base/masked_text.h"

#include "src/base/unicode.h"

namespace halvoro {

std::string mask_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The decoder call advances `pos`; "é" takes two bytes but one pass.
  for (std::size_t pos = 0; pos < text.size();) {
    (void)unicode::next_code_point(text, pos);
    out += '*';
  }
  return out;
}

}  // namespace halvoro

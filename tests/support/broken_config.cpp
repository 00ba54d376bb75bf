/*
 * Builds TOML-like texts from fixed tables of sections, keys and value patterns, with a token
 * worked in at random. Each text starts as a few generated lines, which are then damaged by
 * insertions and joined with one kind of line end. A single generator runs through the whole
 * batch, so adding, removing or moving a draw changes what follows for the same seed.
 */
#include "support/broken_config.h"

#include <array>
#include <random>
#include <string_view>

namespace halvoro::testing {

namespace {

using Rng = std::mt19937;

// Gives an index from 0 to n - 1; n must be at least 1, since 0 would wrap around to the largest
// size.
std::size_t pick(Rng& rng, std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

template <typename T, std::size_t N>
const T& pick(Rng& rng, const std::array<T, N>& from) {
  return from[pick(rng, N)];
}

constexpr std::array<std::string_view, 8> SECTIONS = {
    "[remote_management]", "[location]", "[[services.rules]]", "[ui]", "[weather]", "[payments.zelle]",
    "[experimental]",      "[a.b]",
};

constexpr std::array<std::string_view, 10> KEYS = {
    "board_token", "service_url", "name", "timezone", "ticker_text", "poll_seconds", "enabled", "latitude",
    "user_agent",  "other_key",
};

// A value with "{T}" where the token goes (or none).
constexpr std::array<std::string_view, 22> VALUES = {
    "\"{T}\"",       "'{T}'",          "\"\"\"{T}\"\"\"",   "'''{T}'''",      "{T}",           "\"\"{T}\"",
    "\"{T}",         "'{T}\"",         "{T}\"",             "\"{T}\\\"",      "[\"a\", \"{T}\"]", "{ k = \"{T}\" }",
    "\"x\" # {T}",   "5 # \"{T}\"",    "\"\"\"first\n{T}\n", "'''\n{T} = 1\n'''", "\"a\\{T}\"",    "1{T}",
    "true",          "\"plain\"",      "[1, 2,,]",          "2026-13-01",
};

constexpr std::array<char, 14> STRAY = {'"', '\'', '#', '=', '[', ']', '{', '}', '\\', ' ', ',', '.', '\t', '\n'};

// Goes on searching behind the inserted token, so a token that itself held "{T}" would not be
// expanded again without end. A pattern without the mark comes back unchanged.
std::string with_token(std::string_view pattern, const std::string& token) {
  std::string out(pattern);
  for (std::size_t at = out.find("{T}"); at != std::string::npos; at = out.find("{T}", at + token.size()))
    out.replace(at, 3, token);
  return out;
}

std::string line(Rng& rng, const std::string& token) {
  // Draws 4, 5 and 6 fall to the default, so plain key and value lines make up three in seven.
  switch (pick(rng, 7)) {
    case 0: return std::string(pick(rng, SECTIONS));
    case 1: return "# " + (pick(rng, 2) ? token : std::string("a comment"));
    case 2: {  // the token inside the key
      std::string key(pick(rng, KEYS));
      // The + 1 allows the position after the last character too.
      key.insert(pick(rng, key.size() + 1), token);
      return key + " = " + with_token(pick(rng, VALUES), token);
    }
    case 3: return std::string(pick(rng, KEYS)) + "." + token + " = 1";
    default: return std::string(pick(rng, KEYS)) + (pick(rng, 2) ? " = " : "=") + with_token(pick(rng, VALUES), token);
  }
}

}  // namespace

// The fixed start of 3 characters is filled up with 37 drawn ones.
std::string random_token(std::uint32_t seed) {
  static constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  Rng rng(seed);
  std::string out = "Zq7";
  while (out.size() < 40) out += ALPHABET[pick(rng, ALPHABET.size())];
  return out;
}

std::vector<std::string> broken_configurations(const std::string& token, std::size_t count, std::uint32_t seed) {
  Rng rng(seed);
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t n = 0; n < count; ++n) {
    std::vector<std::string> lines;
    // At least one line, which the picks from lines.size() below depend on.
    const std::size_t k = 1 + pick(rng, 6);
    for (std::size_t i = 0; i < k; ++i) lines.push_back(line(rng, token));
    // Now and then the token at any byte of a line, and stray punctuation anywhere.
    if (pick(rng, 3) == 0) {
      std::string& l = lines[pick(rng, lines.size())];
      l.insert(pick(rng, l.size() + 1), token);
    }
    // Adds none, one or two characters. One may land inside the token and split it, so a text need
    // not hold the token whole.
    for (std::size_t strays = pick(rng, 3); strays > 0; --strays) {
      std::string& l = lines[pick(rng, lines.size())];
      l.insert(l.begin() + static_cast<std::ptrdiff_t>(pick(rng, l.size() + 1)), pick(rng, STRAY));
    }
    const bool crlf = pick(rng, 3) == 0;
    std::string text = pick(rng, 5) == 0 ? "\xEF\xBB\xBF" : "";
    for (const auto& l : lines) text += l + (crlf ? "\r\n" : "\n");
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace halvoro::testing

#pragma once
// Shared by the writer tests: golden files and toml++ as an independent reader of what we write.

#include <filesystem>
#include <string>
#include <string_view>

// toml++ reports parse errors as values here (it keeps separate ABI namespaces for the two modes).
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "support/temp_dir.h"

namespace halvoro::config::writer_test {

inline std::string golden(std::string_view name) {
  return halvoro::testing::read_file(std::filesystem::path(HALVORO_SOURCE_DIR) / "tests/config/writers/golden" /
                                     name);
}

// The block that starts with the header line (or, for "", the top-level block), up to but not
// including the empty line that separates it from the next block.
inline std::string block(const std::string& document, std::string_view header) {
  size_t start = 0;
  if (!header.empty()) {
    std::string needle = "\n" + std::string(header) + "\n";
    size_t at = document.find(needle);
    if (at == std::string::npos) return "<no block " + std::string(header) + ">";
    start = at + 1;
  }
  size_t end = document.find("\n\n", start);
  return document.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

}  // namespace halvoro::config::writer_test

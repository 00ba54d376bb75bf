#pragma once
// The project's own includes, as the tests of the source tree's layering read them.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace halvoro::testing {

// Each C++ source file under the `folders` of the source tree (paths relative to it, such as
// "src/app/halvoro_app.cpp"), with the paths of its `#include "..."` lines, in order. A file
// that includes nothing of the project is listed with none.
inline std::map<std::string, std::vector<std::string>> project_includes(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  const fs::path root = HALVORO_SOURCE_DIR;
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& folder : folders) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      auto& targets = out[fs::relative(entry.path(), root).generic_string()];
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);)
        if (line.starts_with("#include \"")) targets.push_back(line.substr(10, line.find('"', 10) - 10));
    }
  }
  return out;
}

}  // namespace halvoro::testing

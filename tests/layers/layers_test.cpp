// The source tree's floors: a file includes only its own floor and the floors below it.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "layers/project_includes.h"

namespace {

// Bottom to top. Folders on one floor may include each other.
const std::map<std::string, int> FLOORS = {
    {"lib", 0},     {"src/base", 1},    {"src/text", 2},    {"src/config", 3},           {"src/schedule", 4},
    {"src/data", 5}, {"src/net", 6},    {"src/weather", 6}, {"src/remote", 6},           {"src/ui", 7},
    {"src/app", 8}, {"src/alarm", 8},   {"src/ios_host", 8}, {"src/external_display", 8}, {"host", 9},
};

// The floor of a project path such as "src/data/zmanim.h" or "lib/toml/parse.h".
std::optional<int> floor_of(const std::string& path) {
  if (path.starts_with("lib/")) return FLOORS.at("lib");
  if (path.starts_with("host/")) return FLOORS.at("host");
  const auto slash = path.find('/', 4);
  if (!path.starts_with("src/") || slash == std::string::npos) return std::nullopt;
  const auto it = FLOORS.find(path.substr(0, slash));
  if (it == FLOORS.end()) return std::nullopt;
  return it->second;
}

TEST(Layers, IncludesPointDown) {
  std::vector<std::string> unknown;
  std::vector<std::string> upward;
  for (const auto& [file, targets] : halvoro::testing::project_includes({"lib", "src", "host"})) {
    const auto own = floor_of(file);
    if (!own) {
      unknown.push_back(file);
      continue;
    }
    for (const std::string& target : targets) {
      const auto theirs = floor_of(target);
      if (theirs && *theirs > *own) upward.push_back(file + " includes " + target);
    }
  }
  EXPECT_EQ(unknown, std::vector<std::string>{}) << "folders without a floor";
  EXPECT_EQ(upward, std::vector<std::string>{});
}

}  // namespace

// src/app's parts: the application on top, the settings windows under it, the pages under those,
// and at the bottom the board's devices, the settings kit and the editor's draft, which include
// nothing else of src/app. So a page never reaches the Owner Center's window and the board's
// devices never reach the settings.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "layers/project_includes.h"

namespace {

// The part of a path under src/app ("src/app/settings/pages/home.cpp" is "pages").
std::string part_of(const std::string& path) {
  const std::string rest = path.substr(std::string("src/app/").size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return "app";
  const std::string folder = rest.substr(0, slash);
  if (folder != "settings") return folder;
  const std::string inner = rest.substr(slash + 1);
  const auto inner_slash = inner.find('/');
  return inner_slash == std::string::npos ? "settings" : inner.substr(0, inner_slash);
}

// What each part may include of src/app besides itself.
const std::map<std::string, std::set<std::string>> MAY_INCLUDE = {
    {"app", {"board", "settings", "pages", "kit", "editor"}},
    {"settings", {"board", "pages", "kit", "editor"}},
    {"pages", {"kit", "editor"}},
    {"board", {}},
    {"kit", {}},
    {"editor", {}},
};

TEST(AppParts, IncludesRunDownOnly) {
  std::vector<std::string> unknown;
  std::vector<std::string> upward;
  for (const auto& [file, targets] : halvoro::testing::project_includes({"src/app"})) {
    const std::string own = part_of(file);
    const auto allowed = MAY_INCLUDE.find(own);
    if (allowed == MAY_INCLUDE.end()) {
      unknown.push_back(file);
      continue;
    }
    for (const std::string& target : targets) {
      if (!target.starts_with("src/app/")) continue;
      const std::string theirs = part_of(target);
      if (theirs != own && !allowed->second.contains(theirs)) upward.push_back(file + " includes " + target);
    }
  }
  EXPECT_EQ(unknown, std::vector<std::string>{}) << "folders of src/app without a part";
  EXPECT_EQ(upward, std::vector<std::string>{});
}

}  // namespace

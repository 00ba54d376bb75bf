// Helpers for the tests that open a real window.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "lib/shell/shell.h"

namespace shell_test {

// An App made of a function, with a chosen clear colour.
class FnApp : public shell::App {
 public:
  FnApp(std::function<void(shell::Context&)> update, std::array<std::uint8_t, 4> clear)
      : update_(std::move(update)), clear_(clear) {}
  void update(shell::Context& ctx) override { update_(ctx); }
  std::array<std::uint8_t, 4> clear_color() const override { return clear_; }

 private:
  std::function<void(shell::Context&)> update_;
  std::array<std::uint8_t, 4> clear_;
};

inline shell::Options window_options() {
  shell::Options options;
  options.title = "shell test";
  options.width = 640;
  options.height = 360;
  options.vsync = false;
  options.max_frames = 200;  // a broken test ends instead of spinning
  return options;
}

// Runs `update` every frame in a window; fails the test when the shell cannot start.
inline void run_app(const shell::Options& options, std::function<void(shell::Context&)> update,
                    std::array<std::uint8_t, 4> clear = {0, 0, 64, 255}) {
  auto result = shell::run(options, [&](shell::Context&) { return std::make_unique<FnApp>(update, clear); });
  ASSERT_TRUE(result.has_value()) << result.error();
}

inline std::filesystem::path artifacts_dir() {
  std::filesystem::path dir = std::filesystem::path(HALVORO_BINARY_DIR) / "artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace shell_test

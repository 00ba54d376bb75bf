#pragma once
// An owner's QR picture as one arrives in practice: made by the `qrencode` program at level M,
// then scaled by a picture editor to a size that is no whole multiple of its modules, so that its
// modules come out 5 or 6 pixels wide.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "lib/shell/image.h"
#include "src/app/board/picture_decode.h"
#include "support/temp_dir.h"

extern char** environ;

namespace halvoro::testing {

// One pixel a module and a 4-module border, as `qrencode -l M` writes it; none when the program
// is missing (scripts/setup installs it) or fails.
inline std::optional<shell::Image> qrencode_picture(const std::string& text) {
  TempDir tmp;
  const std::string out = (tmp / "code.png").string();
  std::vector<std::string> args = {"qrencode", "-l", "M", "-s", "1", "-m", "4", "-t", "PNG", "-o", out, "--", text};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "qrencode", nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::ifstream in(out, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = app::decode_image(bytes);
  if (!image) return std::nullopt;
  return std::move(*image);
}

// `image` resampled to `side` × `side` by nearest neighbour, as a quick picture editor does.
inline shell::Image scaled_unevenly(const shell::Image& image, int side) {
  shell::Image out = shell::Image::filled(side, side, {255, 255, 255, 255});
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      out.set_pixel(x, y, image.pixel(x * image.width / side, y * image.height / side));
  return out;
}

// The usual owner's picture: `text` by qrencode at level M, scaled to 318 pixels a side.
inline std::optional<shell::Image> owner_qr_picture(const std::string& text) {
  auto code = qrencode_picture(text);
  if (!code) return std::nullopt;
  return scaled_unevenly(*code, 318);
}

}  // namespace halvoro::testing

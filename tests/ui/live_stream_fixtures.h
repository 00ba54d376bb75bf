#pragma once
// Helpers of the live-stream tests: stub programs on a PATH that holds nothing else, and JPEG
// images made with libturbojpeg.

#include <sys/stat.h>

#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace halvoro::ui::testing {

// A streaming link and its player, as the lookups name them.
inline constexpr std::string_view LINK_ID = "7f0c2b9e-3a41-4d6e-9b57-0e770a7c0de1";
inline constexpr std::string_view PLAYER_ID = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

// While it lives, PATH is one fresh directory: a program is found only when a test adds a stub.
// Stubs are shell scripts; they can use the shell's builtins and programs by full path only.
class StubPath {
 public:
  StubPath() : path_("PATH", dir_.path().c_str()) {}
  std::string dir() const { return dir_.path().string(); }
  void add(std::string_view name, std::string_view body) {
    const auto file = dir_.write(name, "#!/bin/sh\n" + std::string(body) + "\n");
    ::chmod(file.c_str(), 0755);
  }
  // A stub that writes its arguments one a line to {dir}/{name}.args, then runs `then`.
  // The file appears whole (written aside, then renamed), so a test may read it once it exists.
  void add_recording(std::string_view name, std::string_view then = "exit 0") {
    const std::string file = dir() + "/" + std::string(name) + ".args";
    add(name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + file + ".tmp'\n/bin/mv '" + file + ".tmp' '" +
                  file + "'\n" + std::string(then));
  }
  std::vector<std::string> args_of(std::string_view name) const {
    std::vector<std::string> out;
    const std::string text = halvoro::testing::read_file(dir_ / (std::string(name) + ".args"));
    std::string line;
    for (char c : text) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return out;
  }
  std::filesystem::path file(std::string_view name) const { return dir_ / name; }
  // An ffmpeg that answers -version, writes its pid to {dir}/pid, sends the one frame in
  // `frame_file` and then nothing, for ever: a server that stops answering mid-stream.
  void add_stalling_ffmpeg(const std::filesystem::path& frame_file) {
    add("ffmpeg", "if [ \"$1\" = -version ]; then exit 0; fi\necho $$ > '" + dir() + "/pid'\n/bin/cat '" +
                      frame_file.string() + "'\nexec /bin/sleep 60");
  }

 private:
  halvoro::testing::TempDir dir_;
  halvoro::testing::ScopedEnv path_;
};

// A JPEG of `width` × `height` in one colour.
inline std::vector<std::uint8_t> make_jpeg(int width, int height, std::uint8_t r = 200, std::uint8_t g = 40,
                                           std::uint8_t b = 40) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
  std::vector<std::uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(h);
  return jpeg;
}

}  // namespace halvoro::ui::testing

// Decoding the live stream's frames on the worker thread: a 1280 × 720 frame as ffmpeg writes it
// (Motion JPEG, 4:2:0) must decode to RGBA at 120 frames a second or more on one core, so that the
// highest frame rate (30) costs at most a quarter of it. The splitter's cost per frame is measured
// beside it.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "src/ui/live_stream/stream.h"

namespace {

using namespace halvoro;

// A picture with detail everywhere (gradients and a fine checker), so the coder has work to do.
std::vector<std::uint8_t> sample_jpeg(int width, int height, int quality) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      const bool check = ((x / 4) + (y / 4)) % 2 == 0;
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      p[2] = check ? 220 : 30;
    }
  }
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0);
  std::vector<std::uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(h);
  return jpeg;
}

void BM_DecodeFrame1280x720(benchmark::State& state) {
  const auto jpeg = sample_jpeg(1280, 720, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto frame = ui::decode_jpeg_frame(jpeg);
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations());  // frames per second
  state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}
// Libjpeg quality 75 and 90, about ffmpeg's -q:v 6 and 2.
BENCHMARK(BM_DecodeFrame1280x720)->Arg(75)->Arg(90)->Unit(benchmark::kMillisecond);

void BM_SplitFrames1280x720(benchmark::State& state) {
  const auto jpeg = sample_jpeg(1280, 720, 75);
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < 30; ++i) stream.insert(stream.end(), jpeg.begin(), jpeg.end());
  for (auto _ : state) {
    std::size_t at = 0;
    const ui::ReadSome read = [&](std::span<std::byte> into) -> std::expected<std::size_t, int> {
      const std::size_t n = std::min(into.size(), stream.size() - at);
      std::memcpy(into.data(), stream.data() + at, n);
      at += n;
      return n;
    };
    auto [tx, rx] = bounded_channel<ui::JpegBytes>(64);
    ui::split_mjpeg_frames(read, tx);
  }
  state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_SplitFrames1280x720)->Unit(benchmark::kMillisecond);

}  // namespace

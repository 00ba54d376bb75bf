// A board picture far larger than the screen: an 8000 × 8000 PNG (256 MB at full size) decoded
// for a 1920 × 1080 screen must keep the board's resident memory below 200 MB, so it is scaled
// down row by row while it is read. The counters give the process's peak resident memory and how
// much of it the decoding added.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <vector>

#include "src/app/board/picture_decode.h"
#include "tests/support/streamed_png.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Written one row at a time, so that making it needs no picture in memory either.
Bytes huge_png(int side) {
  return halvoro::testing::streamed_png(side, side, [](int x, int y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                       static_cast<std::uint8_t>(x ^ y), 255};
  });
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_DecodePng8000ForA1080pScreen(benchmark::State& state) {
  static const Bytes png = huge_png(8000);
  const double before = peak_rss_mb();
  int width = 0, height = 0;
  for (auto _ : state) {
    auto image = halvoro::app::decode_image(png, {1920, 1080, 16384});
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    width = image->width;
    height = image->height;
    benchmark::DoNotOptimize(image);
  }
  state.counters["peak_rss_mb"] = peak_rss_mb();
  state.counters["decode_added_mb"] = peak_rss_mb() - before;
  state.counters["png_mb"] = static_cast<double>(png.size()) / (1024.0 * 1024.0);
  state.counters["width"] = width;
  state.counters["height"] = height;
}
BENCHMARK(BM_DecodePng8000ForA1080pScreen)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

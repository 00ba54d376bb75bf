// A board picture far larger than the screen: an 8000 × 8000 PNG (256 MB at full size) decoded
// for a 1920 × 1080 screen must keep the board's resident memory below 200 MB, so it is scaled
// down row by row while it is read. The counters give the process's peak resident memory and how
// much of it the decoding added.

#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/resource.h>

#include <cstdlib>
#include <vector>

#include "src/app/picture_decode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Written one row at a time, so that making it needs no picture in memory either.
Bytes huge_png(int side) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  Bytes row(static_cast<std::size_t>(side) * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::uint8_t* p = &row[static_cast<std::size_t>(x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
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

#include "tests/e2e/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdlib>
#include <memory>

namespace halvoro::e2e {
namespace {

// The 8-bit value of the channel under `mask` in an X pixel.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

std::expected<shell::Image, std::string> capture_screen() {
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    return std::unexpected(std::string("cannot open X display ") + (name ? name : "(DISPLAY unset)"));
  }
  const Window root = DefaultRootWindow(display.get());
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display.get(), root, &attributes)) {
    return std::unexpected(std::string("cannot read the root window's size"));
  }
  // XDestroyImage is a macro, not a function that could be the deleter.
  auto destroy = [](XImage* image) { XDestroyImage(image); };
  std::unique_ptr<XImage, decltype(destroy)> ximage(
      XGetImage(display.get(), root, 0, 0, static_cast<unsigned>(attributes.width),
                static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap),
      destroy);
  if (!ximage) return std::unexpected(std::string("XGetImage of the root window failed"));

  shell::Image image;
  image.width = ximage->width;
  image.height = ximage->height;
  image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned long pixel = XGetPixel(ximage.get(), x, y);
      image.set_pixel(x, y, {channel(pixel, ximage->red_mask), channel(pixel, ximage->green_mask),
                             channel(pixel, ximage->blue_mask), 255});
    }
  }
  return image;
}

bool patch_has_colour(const shell::Image& image, int x, int y, int radius, Rgb colour, int tolerance) {
  for (int py = y - radius; py <= y + radius; ++py) {
    for (int px = x - radius; px <= x + radius; ++px) {
      if (px < 0 || py < 0 || px >= image.width || py >= image.height) return false;
      const auto p = image.pixel(px, py);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int(p[c]) - int(colour[c])) > tolerance) return false;
      }
    }
  }
  return true;
}

double colour_share(const shell::Image& image, Rgb colour, int tolerance) {
  if (!image.valid()) return 0.0;
  std::size_t matching = 0;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    if (std::abs(int(image.rgba[i]) - int(colour[0])) <= tolerance &&
        std::abs(int(image.rgba[i + 1]) - int(colour[1])) <= tolerance &&
        std::abs(int(image.rgba[i + 2]) - int(colour[2])) <= tolerance) {
      ++matching;
    }
  }
  return static_cast<double>(matching) / static_cast<double>(image.rgba.size() / 4);
}

}  // namespace halvoro::e2e

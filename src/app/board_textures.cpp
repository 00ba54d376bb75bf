/*
 * Turns the picture sources named in the configuration into textures: embedded data, a web address
 * or a file path. load_board_image picks the route, and each route ends in register_image, which
 * decodes the bytes and uploads the pixels. The helpers below it pass failures up as text;
 * load_board_image and register_image log them and return an empty handle, so one bad picture does
 * not stop the others. Size limits apply to the file, the download and the decoded sides. The work
 * runs in the caller's thread, downloads included.
 */
#include "src/app/board_textures.h"

#include <sys/stat.h>
#include <turbojpeg.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "src/app/payment_qr.h"
#include "src/base/file_io.h"
#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/data/content_files.h"
#include "src/net/http.h"

namespace halvoro::app {
namespace fs = std::filesystem;
namespace {

std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

constexpr std::array<std::uint8_t, 8> PNG_MAGIC = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::array<std::uint8_t, 3> JPEG_MAGIC = {0xff, 0xd8, 0xff};

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& magic) {
  // The length test must come first, because std::equal reads N bytes from the input without
  // checking its end.
  return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Returns the complaint, or nothing when both sides fit; a side of exactly MAX_IMAGE_SIDE is still
// accepted. The 64-bit parameters take any 32-bit PNG side without loss.
std::optional<std::string> too_large(std::uint64_t width, std::uint64_t height) {
  if (width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE) return std::nullopt;
  return "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than " +
         std::to_string(MAX_IMAGE_SIDE) + " x " + std::to_string(MAX_IMAGE_SIDE);
}

std::expected<shell::Image, std::string> decode_png_image(std::span<const std::uint8_t> bytes) {
  // The header chunk follows the signature: length, "IHDR", then width and height, big-endian.
  if (bytes.size() >= 24) {
    auto be32 = [&](std::size_t at) {
      // Each byte is widened before the shift, since a plain byte becomes a signed int and a high
      // one would run into its sign bit. The bytes 00 00 07 80 give 1920.
      return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
             (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    };
    // Width sits at 16 (8 signature, 4 length, 4 type) and height at 20, hence the 24 bytes asked
    // for above. Checking here refuses an oversized picture before its pixels are decoded; a
    // shorter input is left to the decoder to judge.
    if (auto problem = too_large(be32(16), be32(20))) return std::unexpected(*problem);
  }
  return shell::decode_png(bytes, std::uint64_t{MAX_IMAGE_SIDE} * MAX_IMAGE_SIDE);
}

std::expected<shell::Image, std::string> decode_jpeg_image(std::span<const std::uint8_t> bytes) {
  tjhandle tj = tjInitDecompress();
  if (tj == nullptr) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  // Destroys the decompressor on each return below. The error texts are copied into strings before
  // that happens.
  struct Closer {
    tjhandle tj;
    ~Closer() { tjDestroy(tj); }
  } closer{tj};
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj, data, size, &width, &height, &subsampling, &colourspace) != 0)
    return std::unexpected(std::string(tjGetErrorStr2(tj)));
  if (width <= 0 || height <= 0) return std::unexpected(std::string("image has no pixels"));
  // The header alone gives the size, so this check stands before the pixel buffer is allocated.
  // The casts are sound because zero and negative sides have already been turned away.
  if (auto problem = too_large(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return std::unexpected(*problem);
  shell::Image image;
  image.width = width;
  image.height = height;
  // Four bytes a pixel, multiplied as size_t so that the product is not formed in int. The pitch
  // of 0 passed below means tightly packed rows, which is what this size assumes.
  image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // TurboJPEG also returns non-zero for mere warnings, such as a file cut short. Only a fatal
  // error drops the picture; otherwise what was decoded is kept.
  if (tjDecompress2(tj, data, size, image.rgba.data(), width, 0, height, TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0 &&
      tjGetErrorCode(tj) == TJERR_FATAL)
    return std::unexpected(std::string(tjGetErrorStr2(tj)));
  return image;
}

// A view, not a copy: the string must outlive the span.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

shell::TextureHandle register_image(shell::Context& ctx, std::string_view name, std::span<const std::uint8_t> bytes,
                                    shell::TextureFilter filter) {
  auto image = decode_image(bytes);
  if (!image) {
    log::warn(log::target::APP, "failed decoding image " + std::string(name) + ": " + image.error());
    return {};
  }
  return ctx.load_texture(std::string(name), *image, filter);
}

}  // namespace

// Strict base64: the standard alphabet, padding required, no spaces or line breaks. Each four
// symbols make a 24-bit group that yields three bytes, less one for each padding sign. "TWE="
// gives the group 0x4D6100 and so the two bytes 4D 61. Empty text gives an empty vector, not an
// error.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  auto value = [](unsigned char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  auto bad_symbol = [](unsigned char c, std::size_t at) {
    // The symbol is reported by its numeric code, so "-" appears as 45.
    return std::unexpected("invalid symbol " + std::to_string(c) + " at offset " + std::to_string(at));
  };
  if (text.size() % 4 != 0) return std::unexpected(std::string("invalid input length"));
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::size_t pad = 0;
    // Padding is recognised only in the final group, and at most two signs of it. An equals sign
    // elsewhere has no value and ends in the "invalid padding" error below.
    if (last) {
      if (text[at + 3] == '=') ++pad;
      if (pad == 1 && text[at + 2] == '=') ++pad;
    }
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto c = static_cast<unsigned char>(text[at + i]);
      if (i >= 4 - pad) continue;
      const int v = value(c);
      if (v < 0) {
        if (c == '=') return std::unexpected("invalid padding at offset " + std::to_string(at + i));
        return bad_symbol(c, at + i);
      }
      // The first symbol lands in bits 18 to 23 and the fourth in bits 0 to 5.
      group |= static_cast<std::uint32_t>(v) << (18 - 6 * i);
    }
    // The bits of the last symbol that fall past the last byte must be zero.
    const std::uint32_t unused = pad == 2 ? 0xffffu : pad == 1 ? 0xffu : 0u;
    // "TWF=" gives 0x4D6140, whose low byte is not zero, so it is refused; otherwise several texts
    // would decode to the same bytes.
    if ((group & unused) != 0)
      return std::unexpected("invalid last symbol " + std::to_string(static_cast<unsigned char>(text[at + 3 - pad])) +
                             " at offset " + std::to_string(at + 3 - pad));
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

// The leading bytes decide the format. A file extension or the type named in a data URL plays no
// part, so a JPEG called .png still decodes.
std::expected<shell::Image, std::string> decode_image(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, PNG_MAGIC)) return decode_png_image(bytes);
  if (starts_with(bytes, JPEG_MAGIC)) return decode_jpeg_image(bytes);
  return std::unexpected(std::string("the image format could not be determined (PNG and JPEG are supported)"));
}

std::vector<fs::path> image_path_candidates(const fs::path& path, const std::string& config_path) {
  if (path.is_absolute()) return {path};
  std::optional<fs::path> config_dir;
  // A bare file name as config path has no parent; the directory then stays unset instead of being
  // passed on as an empty path.
  if (const fs::path parent = fs::path(config_path).parent_path(); !parent.empty()) config_dir = parent;
  // The same places, in the same order, as the content folders.
  return data::content_path_candidates(config_dir, path.native());
}

std::expected<std::string, std::string> read_image_file(const fs::path& path) {
  auto bytes = file_io::read_regular(path, MAX_IMAGE_FILE_BYTES);
  if (bytes) return std::move(*bytes);
  switch (bytes.error().kind) {
    case file_io::ReadError::Kind::not_regular:
      // A directory is also "not regular", but gets the system's own wording because it is the
      // more telling message.
      if (bytes.error().error == EISDIR) return std::unexpected(os_error_text(EISDIR));
      return std::unexpected(std::string("not a regular file"));
    case file_io::ReadError::Kind::too_large:
      return std::unexpected("file is larger than " + std::to_string(MAX_IMAGE_FILE_BYTES >> 20) + " MiB");
    default:
      return std::unexpected(os_error_text(bytes.error().error));
  }
}

// Tries the forms in order: embedded data, web address, then file path. A missing or blank source
// returns an empty handle without a warning, since no picture was asked for; a failed one is
// logged.
shell::TextureHandle load_board_image(shell::Context& ctx, std::string_view name, const std::optional<std::string>& source,
                                      shell::TextureFilter filter, const std::string& config_path) {
  if (!source) return {};
  const std::string_view trimmed = unicode::trim(*source);
  if (trimmed.empty()) return {};

  if (trimmed.starts_with("data:image/")) {
    const auto comma = trimmed.find(',');
    std::expected<std::vector<std::uint8_t>, std::string> bytes =
        comma == std::string_view::npos ? std::unexpected(std::string("invalid embedded image")) : decode_base64(trimmed.substr(comma + 1));
    // Adds the base64 prefix only when decoding was tried; a source without a comma keeps its own
    // message.
    if (comma != std::string_view::npos && !bytes) bytes = std::unexpected("invalid base64 image: " + bytes.error());
    if (!bytes) {
      log::warn(log::target::APP, "failed decoding embedded image " + std::string(name) + ": " + bytes.error());
      return {};
    }
    return register_image(ctx, name, *bytes, filter);
  }

  if (trimmed.starts_with("https://") || trimmed.starts_with("http://")) {
    const std::string url(trimmed);
    auto body = download_image(url);
    if (!body) {
      log::warn(log::target::APP, "failed downloading image " + url + ": " + body.error());
      return {};
    }
    return register_image(ctx, name, as_bytes(*body), filter);
  }

  const fs::path path{std::string(trimmed)};
  // If no candidate exists, the path as written stays chosen, so the read fails on it and the
  // warning names what the configuration says.
  fs::path chosen = path;
  for (const auto& candidate : image_path_candidates(path, config_path)) {
    struct stat st {};
    // Existence is enough to end the search, even for a directory; read_image_file then reports
    // what is wrong with it.
    if (::stat(candidate.c_str(), &st) == 0) {
      chosen = candidate;
      break;
    }
  }
  auto bytes = read_image_file(chosen);
  if (!bytes) {
    log::warn(log::target::APP,
              "failed reading image " + unicode::from_utf8_lossy(chosen.native()) + ": " + bytes.error());
    return {};
  }
  return register_image(ctx, name, as_bytes(*bytes), filter);
}

BoardTextures refresh_board_textures(shell::Context& ctx, const config::AppConfig& config, const std::string& config_path) {
  BoardTextures textures;
  using shell::TextureFilter;
  textures[BACKGROUND_TEXTURE] = load_board_image(ctx, BOARD_TEXTURE_NAMES[BACKGROUND_TEXTURE],
                                                  config.branding.background_image, TextureFilter::linear, config_path);
  textures[LOGO_TEXTURE] = load_board_image(ctx, BOARD_TEXTURE_NAMES[LOGO_TEXTURE], config.branding.logo_image,
                                            TextureFilter::linear, config_path);
  // With payments off, the background and logo are all that is loaded.
  if (!config.payments.enabled) return textures;
  for (std::size_t i = 0; i < config::PAYMENT_PROVIDERS.size(); ++i) {
    const auto provider = config::PAYMENT_PROVIDERS[i];
    const auto& account = config.payments.account(provider);
    if (!account.enabled) continue;
    // The slot follows the provider's place in PAYMENT_PROVIDERS. A disabled account leaves its
    // slot untouched and does not shift the later ones.
    textures[FIRST_PAYMENT_TEXTURE + i] = payment_qr_texture(ctx, BOARD_TEXTURE_NAMES[FIRST_PAYMENT_TEXTURE + i],
                                                             provider, account, config.payments, config_path);
  }
  return textures;
}

std::expected<std::string, std::string> download_image(const std::string& url) {
  net::Request request;
  request.url = url;
  request.connect_timeout = IMAGE_CONNECT_TIMEOUT;
  // A server that stops sending must not hold the frame for ever.
  request.timeout = IMAGE_DOWNLOAD_TIMEOUT;
  request.max_body = MAX_IMAGE_DOWNLOAD_BYTES;
  // Built on the first download and shared by later calls.
  static const net::Client client;
  auto reply = client.send(request);
  if (!reply) {
    if (reply.error().kind == net::HttpFailure::TooLarge) return std::unexpected(std::string("image exceeds the 8 MB limit"));
    return std::unexpected(reply.error().message);
  }
  return std::move(reply->body);
}

}  // namespace halvoro::app

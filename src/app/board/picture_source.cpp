/*
 * Turns one configured picture string into a decoded image scaled to the box. The trimmed string's
 * prefix picks one of three routes: embedded Base64, a download, or a file looked for among
 * candidate places; all three hand their bytes to the same decoding step. A download is stored on
 * disk only once it has decoded, and a failed download is answered from that store. Storing and
 * looking up both name the file by a hash of the trimmed address, so the two must trim alike or
 * the copy is not found.
 */
#include "src/app/board/picture_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "src/base/file_io.h"
#include "src/base/log.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/data/content_files.h"
#include "src/net/http.h"

namespace halvoro::app {
namespace fs = std::filesystem;
namespace {

std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The file a download's last good copy is kept in, by a hash of its address.
fs::path cached_copy(const fs::path& dir, const std::string& url) {
  // Sixteen hex digits and the terminating zero. Padding gives the names one length: a hash of
  // 0xab becomes 00000000000000ab.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(siphash13(url.data(), url.size())));
  return dir / (std::string(hex) + ".picture");
}

// Failure costs only the copy: it is logged, and the caller still shows its picture. The temporary
// file lies in the same directory as the target, so that moving it into place need not cross file
// systems.
void keep_copy(const fs::path& dir, const std::string& url, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path target = cached_copy(dir, url);
  // Appended in place: GCC 12 misreads a concatenation here as an overlapping copy.
  std::string temp_name = ".";
  temp_name.append(target.filename().string()).append(".tmp");
  const fs::path temp = dir / temp_name;
  if (const int error = file_io::replace_file(target, temp, bytes, 0600); error != 0 || ec)
    log::warn(log::target::APP, "failed keeping a copy of image " + url + ": " + os_error_text(error != 0 ? error : ec.value()));
}

std::optional<shell::Image> decoded(std::string_view name, std::span<const std::uint8_t> bytes, const PictureBox& box) {
  auto image = decode_image(bytes, box);
  if (!image) {
    log::warn(log::target::APP, "failed decoding image " + std::string(name) + ": " + image.error());
    return std::nullopt;
  }
  return std::move(*image);
}

}  // namespace

// Collects four 6-bit symbols into 24 bits, then cuts them into bytes. "TWE=" has the values 19,
// 22 and 4, which make 0x4D6100; one pad drops the lowest byte, leaving 0x4D 0x61. Empty text
// gives an empty result.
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
    return std::unexpected("invalid symbol " + std::to_string(c) + " at offset " + std::to_string(at));
  };
  if (text.size() % 4 != 0) return std::unexpected(std::string("invalid input length"));
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::size_t pad = 0;
    // Padding counts only at the end of the last group, and a "=" in third place only when the
    // fourth is one too. Any other "=" reaches the symbol check: "TW=E" fails with invalid padding
    // at offset 2.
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
      group |= static_cast<std::uint32_t>(v) << (18 - 6 * i);
    }
    // The bits of the last symbol that fall past the last byte must be zero.
    const std::uint32_t unused = pad == 2 ? 0xffffu : pad == 1 ? 0xffu : 0u;
    // "TR==" makes 0x4D1000, whose low 16 bits are not zero, so it is refused at offset 1; "TQ=="
    // makes 0x4D0000 and passes.
    if ((group & unused) != 0)
      return std::unexpected("invalid last symbol " + std::to_string(static_cast<unsigned char>(text[at + 3 - pad])) +
                             " at offset " + std::to_string(at + 3 - pad));
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::vector<fs::path> image_path_candidates(const fs::path& path, const std::string& config_path) {
  if (path.is_absolute()) return {path};
  std::optional<fs::path> config_dir;
  // A bare file name has no parent path and so leaves the directory unset, as an empty
  // configuration path does.
  if (const fs::path parent = fs::path(config_path).parent_path(); !parent.empty()) config_dir = parent;
  // The same places, in the same order, as the content folders.
  return data::content_path_candidates(config_dir, path.native());
}

std::expected<std::string, std::string> read_image_file(const fs::path& path) {
  auto bytes = file_io::read_regular(path, MAX_IMAGE_FILE_BYTES);
  if (bytes) return std::move(*bytes);
  // A directory keeps the system's own wording; other files that are not regular get a text of
  // their own.
  switch (bytes.error().kind) {
    case file_io::ReadError::Kind::not_regular:
      if (bytes.error().error == EISDIR) return std::unexpected(os_error_text(EISDIR));
      return std::unexpected(std::string("not a regular file"));
    case file_io::ReadError::Kind::too_large:
      return std::unexpected("file is larger than " + std::to_string(MAX_IMAGE_FILE_BYTES >> 20) + " MiB");
    default:
      return std::unexpected(os_error_text(bytes.error().error));
  }
}

std::optional<fs::path> picture_cache_dir(const std::string& config_path) {
  if (config_path.empty()) return std::nullopt;
  // For a bare configuration file name the parent is empty, and the result is relative to the
  // working directory.
  return fs::path(config_path).parent_path() / PICTURE_CACHE_DIR;
}

std::optional<shell::Image> load_board_picture(std::string_view name, const std::optional<std::string>& source,
                                               const std::string& config_path, const PictureBox& box,
                                               const std::optional<fs::path>& cache_dir) {
  if (!source) return std::nullopt;
  const std::string_view trimmed = unicode::trim(*source);
  if (trimmed.empty()) return std::nullopt;

  // The picture type named before the comma is not examined; the decoder goes by the bytes.
  if (trimmed.starts_with("data:image/")) {
    const auto comma = trimmed.find(',');
    std::expected<std::vector<std::uint8_t>, std::string> bytes =
        comma == std::string_view::npos ? std::unexpected(std::string("invalid embedded image")) : decode_base64(trimmed.substr(comma + 1));
    if (comma != std::string_view::npos && !bytes) bytes = std::unexpected("invalid base64 image: " + bytes.error());
    if (!bytes) {
      log::warn(log::target::APP, "failed decoding embedded image " + std::string(name) + ": " + bytes.error());
      return std::nullopt;
    }
    return decoded(name, *bytes, box);
  }

  if (trimmed.starts_with("https://") || trimmed.starts_with("http://")) {
    const std::string url(trimmed);
    auto body = download_image(url);
    if (!body) {
      log::warn(log::target::APP, "failed downloading image " + url + ": " + body.error());
      // Logs nothing itself and returns nothing without a cache directory, so the notice below
      // appears only when an old copy is really returned.
      auto image = kept_board_picture(source, box, cache_dir);
      if (image) log::info(log::target::APP, "showing the last good copy of image " + url);
      return image;
    }
    auto image = decoded(name, as_bytes(*body), box);
    // Storing after decoding keeps an undecodable reply, such as an error page, from replacing the
    // last good copy. The body is stored unscaled, so that it can later be decoded for another
    // box.
    if (image && cache_dir) keep_copy(*cache_dir, url, *body);
    return image;
  }

  const fs::path path{std::string(trimmed)};
  // Stays the path as configured when no candidate exists, so that the failure logged below names
  // that path.
  fs::path chosen = path;
  for (const auto& candidate : image_path_candidates(path, config_path)) {
    struct stat st {};
    // Tests only that something is there: a directory ends the search too, and read_image_file
    // then refuses it.
    if (::stat(candidate.c_str(), &st) == 0) {
      chosen = candidate;
      break;
    }
  }
  auto bytes = read_image_file(chosen);
  if (!bytes) {
    log::warn(log::target::APP,
              "failed reading image " + unicode::from_utf8_lossy(chosen.native()) + ": " + bytes.error());
    return std::nullopt;
  }
  return decoded(name, as_bytes(*bytes), box);
}

std::optional<shell::Image> kept_board_picture(const std::optional<std::string>& source, const PictureBox& box,
                                               const std::optional<fs::path>& cache_dir) {
  if (!source || !cache_dir) return std::nullopt;
  const std::string_view trimmed = unicode::trim(*source);
  if (!trimmed.starts_with("https://") && !trimmed.starts_with("http://")) return std::nullopt;
  auto kept = read_image_file(cached_copy(*cache_dir, std::string(trimmed)));
  if (!kept) return std::nullopt;
  auto image = decode_image(as_bytes(*kept), box);
  if (!image) return std::nullopt;
  return std::move(*image);
}

std::expected<std::string, std::string> download_image(const std::string& url) {
  net::Request request;
  request.url = url;
  request.connect_timeout = IMAGE_CONNECT_TIMEOUT;
  // A server that stops sending must not hold the frame for ever.
  request.timeout = IMAGE_DOWNLOAD_TIMEOUT;
  // The client reports a larger body as TooLarge, which gets its own text below.
  request.max_body = MAX_IMAGE_DOWNLOAD_BYTES;
  // Never destroyed: a worker may still be downloading while the process exits.
  static const net::Client& client = *new net::Client;
  auto reply = client.send(request);
  if (!reply) {
    if (reply.error().kind == net::HttpFailure::TooLarge) return std::unexpected(std::string("image exceeds the 8 MB limit"));
    return std::unexpected(reply.error().message);
  }
  return std::move(reply->body);
}
}  // namespace halvoro::app

/*
 * Remembers which font files can be drawn and has a child process check the others. `known` looks
 * up a stamp made from the bytes read, `check_now` blocks on the child, and `check_later` makes
 * the same call on a detached thread whose answer is kept only once `collect` runs. Both ways end
 * in `keep`, which replaces the file's earlier verdict and saves the list when the new one is
 * lasting. The lists have no lock, so one thread must make the calls on an object; the worker uses
 * only its own copies and the channel.
 */
#include "src/ui/kit/font_verdicts.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>
#include <thread>

#include "src/base/file_io.h"
#include "src/base/log.h"

namespace halvoro::ui::kit {

namespace {

constexpr std::size_t MAX_VERDICTS_FILE_BYTES = 1 << 20;
constexpr mode_t VERDICTS_FILE_MODE = 0644;

// Size, time and digest are left out, so a changed file's verdict replaces its old one, while one
// path at densities 1 and 2 keeps two entries.
bool same_file(const FontStamp& a, const FontStamp& b) {
  return a.path == b.path && a.pixels_per_point == b.pixels_per_point;
}

// Takes exactly the form `save` writes, 16 lowercase digits: "00000000000000ff" gives 255, while
// "ff" or "FF" in it gives nothing and `load` skips the entry.
std::optional<std::uint64_t> parse_hex(const std::string& text) {
  if (text.size() != 16) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    v <<= 4;
    if (c >= '0' && c <= '9') v |= static_cast<std::uint64_t>(c - '0');
    else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint64_t>(c - 'a' + 10);
    else return std::nullopt;
  }
  return v;
}

}  // namespace

FontStamp stamp_font(const std::filesystem::path& path, std::span<const unsigned char> bytes, float pixels_per_point) {
  FontStamp s;
  s.path = path.string();
  s.size = bytes.size();
  s.digest = font_digest(bytes);
  s.pixels_per_point = pixels_per_point;
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(path, ec);
  if (!ec) s.mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return s;
}

std::optional<FontVerdict> FontVerdicts::known(const FontStamp& stamp) {
  load();
  // Verdicts that are not lasting match too, so a timed-out check stays answered until the process
  // ends.
  for (const auto& [s, v] : kept_) {
    if (s == stamp) return v;
  }
  return std::nullopt;
}

FontVerdict FontVerdicts::check_now(const FontStamp& stamp) {
  FontVerdict v = probe_font_in_child(stamp.path, stamp.digest, stamp.pixels_per_point, options_.limit, options_.command);
  keep(stamp, v);
  return v;
}

void FontVerdicts::check_later(const FontStamp& stamp) {
  for (const auto& [s, rx] : pending_) {
    if (s == stamp) return;
  }
  auto [tx, rx] = one_shot<FontVerdict>();
  // The limit and command are copied because the detached thread may outlive this object.
  std::thread([tx = std::move(tx), stamp, limit = options_.limit, command = options_.command]() mutable {
    try {
      tx.send(probe_font_in_child(stamp.path, stamp.digest, stamp.pixels_per_point, limit, command));
    } catch (...) {
      // The receiver sees the channel closed.
    }
  }).detach();
  pending_.emplace_back(stamp, std::move(rx));
}

bool FontVerdicts::collect() {
  bool finished = false;
  for (auto it = pending_.begin(); it != pending_.end();) {
    auto got = it->second.try_recv();
    if (std::holds_alternative<Empty>(got)) {
      ++it;
      continue;
    }
    if (auto* v = std::get_if<FontVerdict>(&got)) {
      keep(it->first, *v);
    } else {
      // Not lasting, so it is never written to disk.
      keep(it->first, {false, "the font check ended without an answer", false});
    }
    finished = true;
    // Erased only after `keep`, which still reads the stamp in this entry.
    it = pending_.erase(it);
  }
  return finished;
}

void FontVerdicts::keep(const FontStamp& stamp, const FontVerdict& verdict) {
  // Without the disk's entries in the list first, the save below would overwrite them.
  load();
  std::erase_if(kept_, [&](const auto& entry) { return same_file(entry.first, stamp); });
  kept_.emplace_back(stamp, verdict);
  if (kept_.size() > MAX_FONT_VERDICTS) kept_.erase(kept_.begin(), kept_.end() - MAX_FONT_VERDICTS);
  if (verdict.lasting) save();
}

void FontVerdicts::load() {
  if (loaded_) return;
  // Set before reading, so a missing or damaged file is tried only once.
  loaded_ = true;
  if (!options_.file) return;
  auto text = file_io::read_regular(*options_.file, MAX_VERDICTS_FILE_BYTES);
  if (!text) return;
  // A damaged or foreign file is no verdict: the fonts are checked again and the file rewritten.
  const auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object() || !doc.contains("fonts") || !doc["fonts"].is_array()) return;
  for (const auto& e : doc["fonts"]) {
    if (!e.is_object()) continue;
    const auto str = [&](const char* k) { return e.contains(k) && e[k].is_string() ? e[k].get<std::string>() : std::string(); };
    // `get` throws on a wrong type, so each is tested first; the time may be negative, the size
    // may not.
    if (!e.contains("size") || !e["size"].is_number_unsigned() || !e.contains("mtime_ns") ||
        !e["mtime_ns"].is_number_integer() || !e.contains("pixels_per_point") || !e["pixels_per_point"].is_number() ||
        !e.contains("drawable") || !e["drawable"].is_boolean()) {
      continue;
    }
    const auto digest = parse_hex(str("digest"));
    if (!digest || str("path").empty()) continue;
    FontStamp s{str("path"), e["size"].get<std::uint64_t>(), e["mtime_ns"].get<std::int64_t>(), *digest,
                e["pixels_per_point"].get<float>()};
    FontVerdict v{e["drawable"].get<bool>(), str("reason"), true};
    std::erase_if(kept_, [&](const auto& entry) { return same_file(entry.first, s); });
    kept_.emplace_back(std::move(s), std::move(v));
  }
  if (kept_.size() > MAX_FONT_VERDICTS) kept_.erase(kept_.begin(), kept_.end() - MAX_FONT_VERDICTS);
}

void FontVerdicts::save() {
  if (!options_.file) return;
  nlohmann::json fonts = nlohmann::json::array();
  for (const auto& [s, v] : kept_) {
    if (!v.lasting) continue;
    fonts.push_back({{"path", s.path},
                     {"size", s.size},
                     {"mtime_ns", s.mtime_ns},
                     {"digest", fmt::format("{:016x}", s.digest)},
                     {"pixels_per_point", s.pixels_per_point},
                     {"drawable", v.drawable},
                     {"reason", v.reason}});
  }
  const nlohmann::json doc = {{"fonts", fonts}};
  // A path that is not valid UTF-8 would make `dump` throw; with its bytes replaced it no longer
  // matches after a restart, and the font is checked again.
  const std::string text = doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // Written beside the target and renamed over it, so a reader never sees half a file.
  const std::filesystem::path& file = *options_.file;
  const std::filesystem::path temp = file.parent_path() / (file.filename().string() + ".tmp");
  std::error_code ec;
  // An error here is not looked at: the write below then fails and reports it.
  if (!file.parent_path().empty()) std::filesystem::create_directories(file.parent_path(), ec);
  std::string failure;
  if (const int err = file_io::write_flushed(temp, text, VERDICTS_FILE_MODE)) {
    failure = std::error_code(err, std::system_category()).message();
  } else {
    std::filesystem::rename(temp, file, ec);
    if (ec) failure = ec.message();
  }
  if (!failure.empty()) {
    log::warn(log::target::UI, "failed saving the font check's verdicts to " + file.string() + ": " + failure);
    return;
  }
  // The rename itself lasts through a power cut only once the directory is flushed.
  file_io::flush_directory(file.parent_path().empty() ? "." : file.parent_path());
}

}  // namespace halvoro::ui::kit

#include "src/ui/kit/font_probe.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "src/base/file_io.h"
#include "src/base/process.h"
#include "src/base/siphash.h"
#include "src/ui/kit/fonts.h"

namespace halvoro::ui::kit {

namespace {

// Set once `main` has handed its arguments over: from then on this program answers checks.
std::atomic<bool> serves_checks{false};

// A glyph larger than the atlas builder's buffer is no glyph the board can bake at full size.
constexpr std::size_t BUILDER_GLYPH_BYTES = ATLAS_GLYPH_BYTES;
// Of the letters and digits, at least this share must draw shapes of their own: a file whose
// outlines are gone or mixed up draws many letters the same (every one as one box or icon).
constexpr double MIN_DISTINCT_SHARE = 0.9;
// The size, in points, at which letters are compared with each other.
constexpr float COMPARE_POINTS = 24;

// What the board writes with the file: its letters and digits must each be there and drawn.
std::vector<char32_t> letters_and_digits() {
  std::vector<char32_t> out;
  for (char32_t c = U'\u05D0'; c <= U'\u05EA'; ++c) out.push_back(c);
  for (char32_t c = U'a'; c <= U'z'; ++c) out.push_back(c);
  for (char32_t c = U'A'; c <= U'Z'; ++c) out.push_back(c);
  for (char32_t c = U'0'; c <= U'9'; ++c) out.push_back(c);
  return out;
}

// Punctuation of the board's texts (times, dates, titles, the status line): drawn from the file
// when it has them, so when it has them they must draw; a file without them leaves them to the
// fonts behind it.
constexpr char32_t PUNCTUATION[] = {U'.', U',', U':', U';', U'-', U'\'', U'"', U'(', U')', U'/', U'!', U'?',
                                    U'%', U'+', U'\u2013', U'\u2026', U'\u05BE', U'\u05F3', U'\u05F4'};

std::string codepoint_text(char32_t c) { return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)); }

std::string unusable(const std::string& why) { return "not a usable font file (" + why + ")"; }

// One rendering of a glyph, to tell whether two letters draw the same.
std::uint64_t rendering_key(const FT_GlyphSlot slot) {
  const FT_Bitmap& bm = slot->bitmap;
  SipHasher13 h;
  h.write_u32(bm.width);
  h.write_u32(bm.rows);
  h.write_u32(static_cast<std::uint32_t>(slot->bitmap_left));
  h.write_u32(static_cast<std::uint32_t>(slot->bitmap_top));
  for (unsigned y = 0; y < bm.rows; ++y) h.write(bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch, bm.width);
  return h.finish();
}

bool has_ink(const FT_Bitmap& bm) {
  for (unsigned y = 0; y < bm.rows; ++y) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    if (std::any_of(row, row + bm.width, [](unsigned char a) { return a != 0; })) return true;
  }
  return false;
}

// The pixel sizes the atlas bakes the file at: every rung of the size ladder at this density.
std::vector<float> baked_pixel_sizes(float pixels_per_point) {
  std::set<float> sizes;
  for (float rung : FontBook::ladder()) sizes.insert(rung * pixels_per_point);
  return {sizes.begin(), sizes.end()};
}

std::optional<std::string> check_face(FT_Face face, float pixels_per_point) {
  if (face->num_glyphs <= 0) return unusable("no glyphs");
  const std::vector<char32_t> needed = letters_and_digits();
  std::size_t missing = 0;
  char32_t first_missing = 0;
  for (char32_t c : needed) {
    if (FT_Get_Char_Index(face, c) != 0) continue;
    if (missing++ == 0) first_missing = c;
  }
  if (missing > 0) {
    return unusable(fmt::format("it lacks {} of the Hebrew letters, Latin letters and digits, the first {}", missing,
                                codepoint_text(first_missing)));
  }
  const std::set<char32_t> must_draw(needed.begin(), needed.end());
  const std::set<char32_t> punctuation(std::begin(PUNCTUATION), std::end(PUNCTUATION));
  std::vector<char32_t> baked;  // what the atlas takes from the file, as it takes it
  const auto ranges = baked_glyph_ranges();
  for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
    for (char32_t c = ranges[i]; c <= ranges[i + 1]; ++c) {
      if (FT_Get_Char_Index(face, c) != 0) baked.push_back(c);
    }
  }
  const float compare_pixels = COMPARE_POINTS * pixels_per_point;  // a rung, so one of the sizes below
  std::map<std::uint64_t, std::size_t> shapes;  // rendering -> letters drawing it
  const std::vector<float> sizes = baked_pixel_sizes(pixels_per_point);
  for (float pixels : sizes) {
    // Sized and loaded the way the toolkit's builder does it.
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(pixels) * 64;
    if (const FT_Error err = FT_Request_Size(face, &request); err != 0) {
      return unusable(fmt::format("it cannot be sized to {} px: FreeType error {}", pixels, err));
    }
    for (char32_t c : baked) {
      const bool letter = must_draw.contains(c);
      const bool required = letter || punctuation.contains(c);
      const FT_UInt index = FT_Get_Char_Index(face, c);
      if (const FT_Error err = FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL); err != 0) {
        // The builder skips a glyph it cannot load, and the fonts behind the file draw it.
        if (!required) continue;
        return unusable(fmt::format("{} does not load at {} px: FreeType error {}", codepoint_text(c), pixels, err));
      }
      // The board's own characters are rendered at every size; the others the atlas takes are
      // loaded at every size (hinting differs with it) and rendered at the largest, where their
      // bitmaps are largest: rendering them all at all sizes costs several times more.
      if (!required && pixels != sizes.back()) continue;
      if (const FT_Error err = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL); err != 0) {
        if (!required) continue;
        return unusable(fmt::format("{} does not render at {} px: FreeType error {}", codepoint_text(c), pixels, err));
      }
      const FT_Bitmap& bm = face->glyph->bitmap;
      if (std::size_t{bm.width} * bm.rows * 4 > BUILDER_GLYPH_BYTES) {
        return unusable(fmt::format("{} renders {}x{} pixels at {} px, more than the atlas can take",
                                    codepoint_text(c), bm.width, bm.rows, pixels));
      }
      if (letter && !has_ink(bm)) return unusable(fmt::format("{} draws nothing at {} px", codepoint_text(c), pixels));
      if (letter && pixels == compare_pixels) ++shapes[rendering_key(face->glyph)];
    }
  }
  if (static_cast<double>(shapes.size()) < MIN_DISTINCT_SHARE * static_cast<double>(needed.size())) {
    return unusable(fmt::format("its {} letters and digits draw only {} different shapes", needed.size(), shapes.size()));
  }
  return std::nullopt;
}

// A heap that the file's loading corrupted often holds until it is used again; working it now
// makes the child die of it here, instead of the board later.
void exercise_heap() {
  std::vector<void*> blocks;
  for (std::size_t size = 16; size <= (std::size_t{4} << 20); size *= 2) {
    void* p = std::malloc(size);
    if (p != nullptr) std::memset(p, 0x5A, size);
    blocks.push_back(p);
  }
  for (void* p : blocks) std::free(p);
  ::malloc_trim(0);
}

std::string digest_text(std::uint64_t digest) { return fmt::format("{:016x}", digest); }

}  // namespace

std::uint64_t font_digest(std::span<const unsigned char> bytes) { return siphash13(bytes.data(), bytes.size()); }

std::optional<std::string> font_problem(std::span<const unsigned char> bytes, float pixels_per_point) {
  if (!std::isfinite(pixels_per_point) || pixels_per_point <= 0) pixels_per_point = 1;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return "the font library could not start";
  FT_Face face = nullptr;
  std::optional<std::string> problem;
  if (const FT_Error err = FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face); err != 0) {
    face = nullptr;
    problem = unusable(fmt::format("FreeType error {}", err));
  } else {
    // The builder reads the Unicode character map; a file without one has none of the board's letters.
    (void)FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    problem = check_face(face, pixels_per_point);
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return problem;
}

// The child's answer is one line on its standard output:
//   "drawable <digest>" or "refused <digest> <reason>"
// with the digest of the bytes it checked in 16 hexadecimal digits.
std::optional<int> serve_font_probe(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != FONT_PROBE_ARGUMENT) {
    serves_checks = true;
    return std::nullopt;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s %s FONT-FILE PIXELS-PER-POINT\n", argv[0], FONT_PROBE_ARGUMENT.data());
    return 2;
  }
  const float ppp = std::strtof(argv[3], nullptr);
  auto read = file_io::read_regular(argv[2], MAX_FONT_FILE_BYTES);
  std::string line;
  int code = 1;
  if (!read) {
    line = "refused " + digest_text(0) + " the file could not be read";
  } else {
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(read->data()), read->size());
    const auto problem = font_problem(bytes, ppp);
    exercise_heap();
    if (problem) {
      line = "refused " + digest_text(font_digest(bytes)) + " " + *problem;
    } else {
      line = "drawable " + digest_text(font_digest(bytes));
      code = 0;
    }
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return code;
}

FontVerdict probe_font_in_child(const std::filesystem::path& path, std::uint64_t digest, float pixels_per_point,
                                std::chrono::milliseconds limit, const FontProbeCommand& command) {
  std::string program = command.program;
  if (program.empty()) {
    if (!serves_checks) return {false, "no font check can be run by this program", false};
    // This process's own file, named so that it stays this program whoever starts it (a keeper
    // process in between) and even after the file was replaced on disk.
    program = fmt::format("/proc/{}/exe", ::getpid());
  }
  std::vector<std::string> args = command.leading_args;
  args.emplace_back(FONT_PROBE_ARGUMENT);
  args.push_back(path.string());
  args.push_back(fmt::format("{}", pixels_per_point));
  try {
    auto ran = process::run_collect(program, args, {limit, 64 * 1024});
    if (!ran) return {false, "the font check could not be run: " + ran.error().message(), false};
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    if (ran->timed_out) return {false, unusable(fmt::format("the font check gave no answer within {} s", seconds)), false};
    if (ran->status.signal) {
      // Killed from outside (the system short of memory) says nothing of the file.
      if (*ran->status.signal == SIGKILL) return {false, "the font check was killed: " + ran->status.describe(), false};
      return {false, unusable("the font check crashed on it: " + ran->status.describe()), true};
    }
    const std::string& out = ran->out;
    const std::string expected_digest = digest_text(digest);
    const auto answer = [&](std::string_view word) -> std::optional<std::string> {
      const std::string head = std::string(word) + " ";
      if (!out.starts_with(head) || out.size() < head.size() + 16) return std::nullopt;
      return out.substr(head.size(), 16);
    };
    std::string rest;
    if (auto d = answer("drawable"); d && ran->status.success()) {
      if (*d != expected_digest) return {false, "the file changed while it was checked", false};
      return {true, "", true};
    }
    if (auto d = answer("refused"); d && ran->status.code == 1) {
      if (*d != expected_digest) return {false, "the file changed while it was checked", false};
      std::string reason = out.substr(std::string_view("refused ").size() + 16);
      if (!reason.empty() && reason.front() == ' ') reason.erase(0, 1);
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
      return {false, reason.empty() ? unusable("refused by the font check") : reason, true};
    }
    return {false, "the font check gave no verdict (exit " + ran->status.describe() + ")", false};
  } catch (const std::exception& e) {
    return {false, std::string("the font check could not be run: ") + e.what(), false};
  }
}

}  // namespace halvoro::ui::kit

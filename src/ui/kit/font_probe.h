#pragma once
// Proof that a font file given at run time can be drawn, made in a child process before the board
// bakes the file into its atlas. FreeType, and the toolkit's atlas builder behind it, can corrupt
// the heap of whoever loads a damaged file, so the file is loaded first in a child that may die of
// it: the child loads every glyph the atlas would take from the file at every size the atlas is
// baked at, renders the board's own characters (letters, digits, punctuation) at each of them and
// the rest at the largest, and says whether the file is fit; a crash, an error or no answer in
// time counts against the file.
//
// The child is this very program started again with a hidden first argument, which its `main`
// hands to `serve_font_probe` before anything else starts.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvoro::ui::kit {

// The first argument that makes the program check one font file instead of running.
inline constexpr std::string_view FONT_PROBE_ARGUMENT = "--halvoro-font-probe";
// How long the child may take. On an idle board it answers well within a second; on a machine
// five times over-committed, starting the sanitizer build and checking a font took 10 to 16 s of
// wall time for 2 to 3 s of CPU, and a good font must not be refused for that.
inline constexpr std::chrono::seconds FONT_PROBE_TIME_LIMIT{30};
// Font files read at run time larger than this are refused.
inline constexpr std::size_t MAX_FONT_FILE_BYTES = std::size_t{32} << 20;

// For the top of a program's `main`: when the first argument asks for a font check, runs it and
// returns the exit code to end with; otherwise nothing, and the program is known to answer checks
// from then on (`probe_font_in_child` starts it only then).
std::optional<int> serve_font_probe(int argc, char** argv);

// The check itself, on bytes already read: what is wrong with them, or nothing. Runs in the child
// only. `pixels_per_point` scales the atlas's sizes as the board bakes them.
std::optional<std::string> font_problem(std::span<const unsigned char> bytes, float pixels_per_point);

// The key of a file's bytes, as the child reports it back, so that a verdict is known to be about
// the bytes the board holds.
std::uint64_t font_digest(std::span<const unsigned char> bytes);

// What a check found about a file.
struct FontVerdict {
  bool drawable = false;
  std::string reason;    // why not, when not drawable
  bool lasting = false;  // the file's own bytes decided it (so it holds until the file changes),
                         // rather than the moment (no answer in time, no child started)
  friend bool operator==(const FontVerdict&, const FontVerdict&) = default;
};

// The program that answers checks; the default is this program, when it serves them.
struct FontProbeCommand {
  std::string program;                    // empty: this program
  std::vector<std::string> leading_args;  // put before the probe's own arguments
};

// Starts the child on the file at `path` through the process layer and waits for its answer, at
// most `limit`. `digest` is `font_digest` of the bytes the caller will draw with: an answer about
// other bytes (the file changed meanwhile) is no verdict on them. Blocks; never throws.
FontVerdict probe_font_in_child(const std::filesystem::path& path, std::uint64_t digest, float pixels_per_point,
                                std::chrono::milliseconds limit = FONT_PROBE_TIME_LIMIT,
                                const FontProbeCommand& command = {});

}  // namespace halvoro::ui::kit

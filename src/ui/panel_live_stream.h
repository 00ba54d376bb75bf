#pragma once
// The live-stream card that may take the Jewish History slot or one of the two Hayom Yom slots (a
// slot asks for it after the donations card and before its own card). Its body plays the stream
// inline: a worker resolves the source and runs ffmpeg, and the panel polls it every frame,
// uploads the newest frame and paints it letterboxed; without a frame it shows an explanation,
// the "Retry inline" and "Open external" buttons and the status and error lines. Failed runs are
// retried after 10 s, doubling up to 300 s.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "src/config/app_config.h"
#include "src/config/enums.h"
#include "src/ui/kit/ui.h"
#include "src/ui/live_stream/types.h"
#include "src/ui/panel_state.h"
#include "src/ui/render.h"

namespace halvoro::ui {

// The card's title: the preset the URL is recognised as (not the configured preset), in `language`.
std::string_view live_stream_title(std::string_view url, config::DisplayLanguage language);

// Draws the live-stream card with `title` into the slot's area and returns true.
bool live_stream_card(kit::Ui& ui, const BoardPalette& palette, BoardViewState& view, std::string_view title,
                      const config::ExperimentalConfig& experimental, config::DisplayLanguage language);

// The card's body, once per frame; `text_colour` is the secondary text colour.
void web_embed_panel(kit::Ui& ui, InlineVideoState& state, const config::ExperimentalConfig& experimental,
                     config::DisplayLanguage language, kit::Color32 text_colour, RepaintRequest& repaint);

// "{url}|{kind}|{muted}|fps:{fps}|w:{width}|q:{quality}|qsz:{queue}|rms:{repaint_ms}" with the
// trimmed URL and the clamped settings.
std::string inline_source_key(const config::ExperimentalConfig& experimental, const InlineVideoSettings& settings);
// "native_inline_video_" and the key's hash in lower-case hexadecimal.
std::string inline_texture_name(std::string_view key);

// Binds the state to a source: a new key stops the worker and starts the state afresh.
void set_inline_source(InlineVideoState& state, std::string_view key);
// Starts a worker if one is due (always when forced); the error, if any, which callers may ignore.
std::optional<std::string> start_inline_stream(InlineVideoState& state, const std::string& url,
                                               config::WebEmbedKind kind, const InlineVideoSettings& settings,
                                               bool force);
// Detaches and stops the worker and drops the texture.
void stop_inline_stream(InlineVideoState& state);
// Drains the worker's messages and hands the newest frame to the texture.
void poll_inline_stream(kit::Context& ctx, InlineVideoState& state);
// Records a failed run and schedules the next start: 10 s · 2^min(failures before, 5), at most 300 s.
void schedule_inline_retry(InlineVideoState& state, std::string error);
std::chrono::seconds inline_retry_delay(std::uint32_t previous_failures);
// Takes the result of "Open external" once it is there: its message on the status line, or its
// error on the error line.
void poll_external_player(InlineVideoState& state);
// Paints the frame letterboxed over the whole body; true when there was a texture.
bool paint_inline_frame(kit::Ui& ui, const InlineVideoState& state);
// The two buttons. "Open external" resolves the source and starts the player on a worker.
void web_embed_inline_controls(kit::Ui& ui, InlineVideoState& state, const std::string& url,
                               config::WebEmbedKind kind, bool muted, const InlineVideoSettings& settings,
                               config::DisplayLanguage language, kit::Color32 text_colour);

// At the end of the board's frame: stops the worker of a card that was not drawn in it (its slot
// shows something else now) and clears the drawn mark for the next frame.
void end_inline_video_frame(InlineVideoState& state);

}  // namespace halvoro::ui

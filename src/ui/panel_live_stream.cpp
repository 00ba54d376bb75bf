// The live-stream card: its inline-video state machine, the worker it starts, and what it draws.

#include "src/ui/panel_live_stream.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>

#include "src/base/log.h"
#include "src/base/numeric.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/text/bidi.h"
#include "src/ui/board_card.h"
#include "src/ui/live_stream/stream.h"

namespace halvoro::ui {

using config::DisplayLanguage;
using kit::FontId;
using kit::Rect;
using kit::Ui;
using namespace std::chrono;

namespace {

// Asked again at every use, so a change of the board's scale reaches the text, the buttons and the
// stale-frame band in the next frame drawn.
float body_text_size(const Ui& ui) { return 18 * board_scale(ui.ctx()); }

// A wrapped label in reading order, each row put into visual order.
void body_label(Ui& ui, std::string_view text, kit::Color32 colour) {
  ui.label(kit::LayoutJob::logical(std::string(text), FontId::proportional(body_text_size(ui)), colour));
}

constexpr kit::Color32 ERROR_TEXT = kit::Color32::rgb(255, 128, 128);

}  // namespace

// [SECTION] Settings, source key and texture name

InlineVideoSettings InlineVideoSettings::clamped(const config::ExperimentalConfig& e) {
  // Values outside a range move to its nearest end and are not refused: a frame rate of 0 runs at
  // 1 and a width of 4000 at 1920. The worker relies on this, since the queue length becomes the
  // channel's capacity and the width sets ffmpeg's output box.
  InlineVideoSettings s;
  s.fps = std::clamp<std::uint32_t>(e.native_inline_fps, config::INLINE_FPS_MIN, config::INLINE_FPS_MAX);
  s.max_width = std::clamp<std::uint32_t>(e.native_inline_max_width, config::INLINE_WIDTH_MIN, config::INLINE_WIDTH_MAX);
  s.jpeg_quality = std::clamp<std::uint8_t>(e.native_inline_jpeg_quality, config::INLINE_QUALITY_MIN,
                                                 config::INLINE_QUALITY_MAX);
  s.queue = std::clamp<std::size_t>(e.native_inline_queue, config::INLINE_QUEUE_MIN, config::INLINE_QUEUE_MAX);
  s.repaint_ms = std::clamp<std::uint64_t>(e.native_inline_repaint_ms, config::INLINE_REPAINT_MIN_MS,
                                                  config::INLINE_REPAINT_MAX_MS);
  return s;
}

// Any difference in this text restarts the stream, including the muted flag and the repaint
// interval. It takes the clamped settings, so edits that clamp to the same value change nothing:
// rates of 40 and 50 both give fps:30. With the default settings the part after the URL reads
// |iframe|muted|fps:12|w:960|q:6|qsz:2|rms:33 for a muted iframe source.
std::string inline_source_key(const config::ExperimentalConfig& e, const InlineVideoSettings& s) {
  std::string key(unicode::trim(e.web_embed_url));
  key += e.web_embed_kind == config::WebEmbedKind::iframe ? "|iframe" : "|streamvu_direct_hls";
  key += e.web_embed_muted ? "|muted" : "|unmuted";
  key += "|fps:" + std::to_string(s.fps);
  key += "|w:" + std::to_string(s.max_width);
  key += "|q:" + std::to_string(s.jpeg_quality);
  key += "|qsz:" + std::to_string(s.queue);
  key += "|rms:" + std::to_string(s.repaint_ms);
  return key;
}

std::string inline_texture_name(std::string_view key) {
  // Room for the 16 hex digits of a 64-bit hash and the closing zero byte.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%" PRIx64, hash_text(key));
  return "native_inline_video_" + std::string(hex);
}

// [SECTION] State machine

void set_inline_source(InlineVideoState& state, std::string_view key) {
  // The panel calls this on every frame, so an unchanged key must leave the running worker and its
  // retry schedule alone.
  if (key == state.source_key) return;
  stop_inline_stream(state);
  state.source_key = std::string(key);
  // Lets the automatic start that follows in the same frame run at once, without waiting out the
  // old source's retry time.
  state.attempted = false;
  state.texture_name = inline_texture_name(key);
  state.status.reset();
  state.last_error.reset();
  state.retry_at.reset();
  state.attempts = 0;
}

// Without force this is cheap enough to call on every frame: it does nothing during a run, and
// between runs it returns the last error until the retry time has come. With force it ends the
// current run and starts another at once. A returned error has already been stored in the state
// and a retry scheduled.
std::optional<std::string> start_inline_stream(InlineVideoState& state, const std::string& url,
                                               config::WebEmbedKind kind, const InlineVideoSettings& settings,
                                               bool force) {
  if (!force && state.active) return std::nullopt;
  if (force) {
    stop_inline_stream(state);
    state.attempted = false;
    // A forced start also resets the back-off, so if it fails the next automatic try is 10 s away
    // however many failures came before.
    state.attempts = 0;
  } else if (state.attempted) {
    if (!state.retry_at || state.now() < *state.retry_at) return state.last_error;
    state.attempted = false;
    state.retry_at.reset();
  }

  // Set before the thread is created: the retry time is looked at only when this is true, so a
  // failed start would otherwise be tried again on the very next frame.
  state.attempted = true;
  // The worker checks that ffmpeg runs: nothing here waits on a child process.
  auto [frames_tx, frames_rx] = bounded_channel<InlineVideoMsg>(settings.queue);
  // Never full, so that the panel never waits on it: it carries a stop and the card's size when that
  // changes.
  auto [stop_tx, stop_rx] = bounded_channel<InlineControl>(std::numeric_limits<std::size_t>::max());
  try {
    // The thread is detached and gets its own copies and channel ends, never a reference to the
    // state, because it can outlive both the run and the panel.
    std::thread(inline_stream_worker, std::move(frames_tx), std::move(stop_rx), url, settings, kind,
                SourceResolver{}, state.limits)
        .detach();
  } catch (const std::system_error& e) {
    std::string error = std::string("inline video worker failed to start: ") + e.what();
    schedule_inline_retry(state, error);
    return error;
  }
  state.frames.reset();
  state.frames.emplace(std::move(frames_rx));
  state.stop.reset();
  state.stop.emplace(std::move(stop_tx));
  // Forgets the size told to the previous worker, so that the panel sends the current one to this
  // worker even if the card has not changed.
  state.view_sent = {};
  state.active = true;
  // After an automatic restart the old run's texture is still there; it counts as stale until this
  // run delivers a picture.
  state.frame_current = false;
  state.last_error.reset();
  state.retry_at.reset();
  state.status = "Inline stream: resolving…";
  return std::nullopt;
}

// Does not wait for the worker. The stop message, or the closed control channel after it, ends the
// worker at its next check, and dropping the frame receiver makes its sends fail. The status, the
// last error and the attempt count are left for the caller to reset.
void stop_inline_stream(InlineVideoState& state) {
  if (state.stop) {
    (void)state.stop->send(InlineStop{});
    state.stop.reset();
  }
  state.frames.reset();
  state.active = false;
  state.frame_current = false;
  state.texture.reset();
  state.retry_at.reset();
}

void poll_external_player(InlineVideoState& state) {
  if (!state.external) return;
  auto got = state.external->try_recv();
  if (std::holds_alternative<Empty>(got)) return;
  // One answer is all that can come, so the receiver goes now, which also makes the "Open
  // external" button work again. The answer itself was already moved out into got.
  state.external.reset();
  auto* opened = std::get_if<std::expected<std::string, std::string>>(&got);
  // The sender went away without an answer: the status and error stay as they were.
  if (!opened) return;
  if (*opened) {
    state.status = std::move(**opened);
    state.last_error.reset();
  } else {
    state.last_error = std::move(opened->error());
  }
}

// Empties the channel without waiting and uploads only the newest picture, so a slow panel skips
// frames and does not fall behind. The end of the run is handled last: a final frame that arrives
// together with it is still uploaded, then marked stale by the retry scheduling.
void poll_inline_stream(kit::Context& ctx, InlineVideoState& state) {
  if (!state.frames) return;
  std::optional<InlineFrame> newest;
  bool closed = false;
  for (;;) {
    auto got = state.frames->try_recv();
    if (std::holds_alternative<Empty>(got)) break;
    if (std::holds_alternative<Disconnected>(got)) {
      closed = true;
      break;
    }
    auto& msg = std::get<InlineVideoMsg>(got);
    if (auto* frame = std::get_if<InlineFrame>(&msg)) {
      newest = std::move(*frame);
      // A frame supersedes an error sent before it; one sent after it stays.
      state.last_error.reset();
    } else if (auto* status = std::get_if<InlineStatus>(&msg)) {
      state.status = std::move(status->text);
    } else if (auto* error = std::get_if<InlineError>(&msg)) {
      state.last_error = std::move(error->text);
    }
  }
  if (newest) {
    shell::Image image{newest->width, newest->height, std::move(newest->rgba)};
    if (image.valid()) {
      if (!state.texture) {
        // The first picture of a source registers the texture; later ones replace its contents.
        state.texture = ctx.register_texture(state.texture_name, std::move(image));
      } else {
        state.texture->set(std::move(image));
      }
      state.frame_current = true;
    }
    // One delivered picture is enough to reset the back-off, so a stream that ran and then broke
    // is tried again after 10 s.
    state.retry_at.reset();
    state.attempts = 0;
  }
  // A worker that ended without an error, as when ffmpeg exits with success, is retried in the
  // same way under a general text.
  if (closed) schedule_inline_retry(state, state.last_error.value_or("Inline stream ended"));
}

seconds inline_retry_delay(std::uint32_t previous_failures) {
  // Doubles from 10 s: 0 to 4 earlier failures give 10, 20, 40, 80 and 160 s, and 5 or more give
  // 320, cut to 300. Capping the exponent at 5 keeps the shift in range for any count.
  return std::min(seconds(10) * (1 << std::min<std::uint32_t>(previous_failures, 5)), seconds(300));
}

// Ends the run's bookkeeping but keeps the texture, so the last picture stays up under the
// stale-frame overlay while the panel waits.
void schedule_inline_retry(InlineVideoState& state, std::string error) {
  state.active = false;
  state.frame_current = false;
  state.frames.reset();
  state.stop.reset();
  const std::uint32_t previous = state.attempts;
  // Stops at the maximum, since wrapping to 0 would bring back the shortest delay. The delay below
  // uses the count from before this step.
  if (state.attempts < std::numeric_limits<std::uint32_t>::max()) ++state.attempts;
  const seconds delay = inline_retry_delay(previous);
  log::warn(log::target::UI, "inline video unavailable; retry scheduled",
            {{"retry_seconds", std::to_string(delay.count())}, {"error", error}});
  state.retry_at = state.now() + delay;
  state.status = "Inline stream: reconnecting in " + std::to_string(delay.count()) + "s";
  state.last_error = std::move(error);
}

void end_inline_video_frame(InlineVideoState& state) {
  // Reads and clears the mark in one step, so it has to be set anew in each frame. This must
  // therefore run once a frame, after the cards are drawn. An emptied URL stops the stream too,
  // because the panel then returns before setting the mark.
  const bool drawn = std::exchange(state.drawn, false);
  if (drawn || state.source_key.empty()) return;
  // No card shows the stream any more: stop it and forget the source, so that showing it again
  // starts afresh.
  stop_inline_stream(state);
  state.source_key.clear();
  state.texture_name.clear();
  state.status.reset();
  state.last_error.reset();
  state.attempts = 0;
  state.attempted = false;
}

// [SECTION] Drawing

bool paint_inline_frame(Ui& ui, const InlineVideoState& state) {
  if (!state.texture) return false;
  const Rect rect = ui.available_rect();
  kit::Painter painter = ui.painter();
  painter.rect_filled(rect, 0, kit::BLACK);
  if (const auto ref = state.texture->ref(); ref && ref->size.x > 0 && ref->size.y > 0) {
    // Fits the whole picture inside the card: a 960 x 540 frame in a 600 x 600 area gets
    // min(0.625, 1.11) = 0.625 and is drawn 600 x 337.5, with black above and below. The lower
    // bound keeps the size above zero when the card has no room.
    const float scale = std::max(std::min(rect.width() / ref->size.x, rect.height() / ref->size.y), 0.01f);
    const kit::Vec2 size{ref->size.x * scale, ref->size.y * scale};
    painter.image(*ref, kit::CENTER_CENTER.anchor_rect(rect.center(), size), {{0, 0}, {1, 1}}, kit::WHITE);
  }
  ui.allocate_rect(rect);
  return true;
}

void web_embed_inline_controls(Ui& ui, InlineVideoState& state, const std::string& url, config::WebEmbedKind kind,
                               bool muted, const InlineVideoSettings& settings, DisplayLanguage language,
                               kit::Color32 text_colour) {
  const FontId font = FontId::proportional(body_text_size(ui));
  const kit::Layout row_layout = language == DisplayLanguage::hebrew ? kit::Layout::right_to_left(kit::Align::min)
                                                                     : kit::Layout::left_to_right(kit::Align::min);
  Ui row = ui.child(ui.available_rect(), row_layout);
  if (row.button(std::string(by_language(language, "Retry inline", "נסה שוב פנימי")), font, text_colour)) {
    start_inline_stream(state, url, kind, settings, true);
  }
  // The button is tested first so that it is still drawn while an earlier request is pending; a
  // click then does nothing.
  if (row.button(std::string(by_language(language, "Open external", "פתח חיצוני")), font, text_colour) &&
      !state.external) {
    // Resolving may run yt-dlp or ask the streaming service: never on the main thread.
    auto [tx, rx] = one_shot<std::expected<std::string, std::string>>();
    try {
      std::thread([url, kind, muted, tx = std::move(tx)]() mutable {
        // An exception that left a detached thread would end the whole program, so each one
        // becomes an error answer.
        try {
          tx.send(open_external_player(url, kind, muted));
        } catch (...) {
          tx.send(std::unexpected(std::string("No URL opener is configured for this platform")));
        }
      }).detach();
      // Stored only once the thread exists: if its creation throws, nothing is pending and the
      // button can be used again.
      state.external.emplace(std::move(rx));
    } catch (const std::system_error&) {
      state.last_error = "No URL opener is configured for this platform";
    }
  }
  ui.allocate_rect(row.min_rect());
}

namespace {

// Over a frame left from a run that has ended: the status and "Retry inline", so that a still
// picture never passes for the live stream.
void stale_frame_overlay(Ui& ui, Rect body, InlineVideoState& state, const std::string& url,
                         config::WebEmbedKind kind, const InlineVideoSettings& settings, DisplayLanguage language,
                         kit::Color32 text_colour) {
  const float f = body_text_size(ui);
  const float pad = std::round(f * 0.5f);
  // Two text heights plus padding, never taller than the card: at a text size of 18 the padding is
  // 9 and the band 36 + 10 + 27 + 8 = 81 high.
  const float band_height = std::min(body.height(), 2 * f + 2 * std::round(f * 0.3f) + 3 * pad + 8);
  const Rect band{{body.min.x, body.max.y - band_height}, body.max};
  ui.painter().rect_filled(band, 0, kit::Color32::premultiplied(0, 0, 0, 200));
  const Rect inner{{band.min.x + pad, band.min.y + pad}, {band.max.x - pad, band.max.y - pad}};
  Ui column = ui.child(inner, kit::Layout::top_down(language == DisplayLanguage::hebrew ? kit::Align::max
                                                                                        : kit::Align::min));
  if (state.status) body_label(column, *state.status, text_colour);
  if (column.button(std::string(by_language(language, "Retry inline", "נסה שוב פנימי")), FontId::proportional(f),
                    text_colour)) {
    // The forced start also drops the old texture, so from the next frame the text view stands
    // here until a picture arrives.
    start_inline_stream(state, url, kind, settings, true);
  }
}

}  // namespace

void web_embed_panel(Ui& ui, InlineVideoState& state, const config::ExperimentalConfig& experimental,
                     DisplayLanguage language, kit::Color32 text_colour, RepaintRequest& repaint) {
  const std::string url(unicode::trim(experimental.web_embed_url));
  if (url.empty()) {
    Ui column = ui.child(ui.available_rect(), kit::Layout::top_down(language == DisplayLanguage::hebrew
                                                                        ? kit::Align::max
                                                                        : kit::Align::min));
    body_label(column, by_language(language, "Set an embed URL in Settings.", "הגדר כתובת URL בהגדרות"), text_colour);
    ui.allocate_rect(column.min_rect());
    return;
  }
  state.drawn = true;

  const InlineVideoSettings settings = InlineVideoSettings::clamped(experimental);
  // Must come before the start and the polls: a changed source first drops the old run, so none of
  // its messages or pictures are taken for the new one.
  set_inline_source(state, inline_source_key(experimental, settings));
  if (experimental.web_embed_autoplay) start_inline_stream(state, url, experimental.web_embed_kind, settings, false);
  poll_inline_stream(ui.ctx(), state);
  poll_external_player(state);

  if (state.active) {
    repaint.request(static_cast<double>(settings.repaint_ms) / 1000.0);
  } else if (state.retry_at) {
    const double left = duration<double>(*state.retry_at - state.now()).count();
    // At least one repaint a second while waiting, and one right at the retry time: 7.3 s left
    // asks for 1 s, 0.4 s left for 0.4 s, and a time already past for 0.
    repaint.request(std::clamp(left, 0.0, 1.0));
  }
  // The answer of "Open external" is looked for again soon.
  if (state.external) repaint.request(0.1);

  const Rect body = ui.available_rect();
  // The worker decodes frames no larger than the card shows them.
  const float ppp = ui.ctx().fonts().pixels_per_point();
  // Layout points become device pixels, rounded up so that the decoded picture is not smaller than
  // the area: 400.5 points at 1.5 pixels each give 601.
  const InlineViewSize view{static_cast<int>(std::ceil(body.width() * ppp)),
                            static_cast<int>(std::ceil(body.height() * ppp))};
  // Sent only when the size changes, and remembered only if the send worked, so a failed one is
  // tried again on the next frame.
  if (state.stop && view != state.view_sent && state.stop->send(view)) state.view_sent = view;
  // A picture takes the whole card; the hint, buttons and error line below appear only while there
  // is no texture.
  if (paint_inline_frame(ui, state)) {
    if (!state.frame_current) {
      stale_frame_overlay(ui, body, state, url, experimental.web_embed_kind, settings, language, text_colour);
    }
    return;
  }

  // Hebrew lines stand against the right edge, as in the board's other Hebrew panels.
  Ui column = ui.child(ui.available_rect(), kit::Layout::top_down(language == DisplayLanguage::hebrew
                                                                      ? kit::Align::max
                                                                      : kit::Align::min));
  body_label(column,
             by_language(language, "Inline video is available on Ubuntu with ffmpeg (inside this panel).",
                         "שידור פנימי זמין באובונטו עם ffmpeg (נפתח בתוך הפאנל)"),
             text_colour);
  web_embed_inline_controls(column, state, url, experimental.web_embed_kind, experimental.web_embed_muted, settings,
                            language, text_colour);
  if (state.status) body_label(column, *state.status, text_colour);
  if (state.last_error) {
    const std::string line = std::string(by_language(language, "Open failed: ", "שגיאה בפתיחה: ")) + *state.last_error;
    body_label(column, line, ERROR_TEXT);
  }
  ui.allocate_rect(column.min_rect());
}

bool live_stream_card(Ui& ui, const BoardPalette& palette, BoardViewState& view, std::string_view title,
                      const config::ExperimentalConfig& experimental, DisplayLanguage language) {
  // The stream's state lives in the board's view state, not in the card, so it lasts from one
  // frame to the next.
  board_card_frame(ui, palette, title, [&](Ui& body) {
    web_embed_panel(body, view.inline_video, experimental, language, palette[ROLE_SECONDARY_TEXT], view.repaint);
  });
  return true;
}

}  // namespace halvoro::ui

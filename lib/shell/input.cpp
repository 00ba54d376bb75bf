// The shell's input: SDL events fed to ImGui and to the frame's event list, and the wait for the
// next frame.

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "lib/shell/keys.h"
#include "lib/shell/shell_core.h"

namespace shell {

namespace {

// ImGui's button order differs from SDL's, which puts middle before right, hence a table and not a
// subtraction. The result also indexes feed's buttons_changed.
int imgui_button(PointerButton button) {
  switch (button) {
    case PointerButton::primary: return 0;
    case PointerButton::secondary: return 1;
    case PointerButton::middle: return 2;
    case PointerButton::extra1: return 3;
    case PointerButton::extra2: return 4;
  }
  return 0;
}

std::optional<PointerButton> button_from_sdl(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return PointerButton::primary;
    case SDL_BUTTON_RIGHT: return PointerButton::secondary;
    case SDL_BUTTON_MIDDLE: return PointerButton::middle;
    case SDL_BUTTON_X1: return PointerButton::extra1;
    case SDL_BUTTON_X2: return PointerButton::extra2;
    default: return std::nullopt;
  }
}

// SDL events that make the loop run a frame.
bool wakes_frame(const SDL_Event& event) {
  // The wake event's number is known only at run time, so it cannot be a case label below. Zero
  // stands for no such event.
  if (g_wake_event.load() != 0 && event.type == g_wake_event.load()) return true;
  switch (event.type) {
    case SDL_QUIT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_MULTIGESTURE:
      return true;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_CLOSE:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          return true;
        default:
          // Other window events, such as a move, do not start a frame, but wait_for_frame still
          // queues them.
          return false;
      }
    default:
      return false;
  }
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Input feeding

void ShellCore::update_modifiers() {
  // Left and right keys count as one modifier: letting go of left Ctrl while right Ctrl is held
  // keeps ctrl on.
  auto down = [&](SDL_Scancode a, SDL_Scancode b) { return keys_down_[a] || keys_down_[b]; };
  modifiers_.ctrl = down(SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
  modifiers_.shift = down(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
  modifiers_.alt = down(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
  modifiers_.command = down(SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI);
  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = modifiers_.ctrl;
  io.KeyShift = modifiers_.shift;
  io.KeyAlt = modifiers_.alt;
  io.KeySuper = modifiers_.command;
}

// Clears the shell's and ImGui's held keys together, then recomputes the modifiers from the
// emptied set. Without that last step a Ctrl held at the moment focus was lost would stay on. No
// KeyEvent is added for the keys let go.
void ShellCore::release_keys() {
  ImGuiIO& io = ImGui::GetIO();
  keys_down_.reset();
  std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
  update_modifiers();
}

// Feeds one SDL event to ImGui and to this frame's event list. Returns false, changing nothing, when
// the event would undo a change already made this frame (a button released in the frame that
// pressed it): ImGui samples state once per frame, so such events wait for the next frame.
bool ShellCore::feed(const SDL_Event& event, std::bitset<MOUSE_BUTTONS>& buttons_changed,
                     std::bitset<IMGUI_KEYS>& keys_changed) {
  ImGuiIO& io = ImGui::GetIO();
  switch (event.type) {
    case SDL_QUIT:
      // Only a flag is set here; wait_for_frame checks it first and ends the loop.
      quit_ = true;
      return true;
    case SDL_WINDOWEVENT:
      // The screenshot reader's hidden window is none of the app's.
      if (event.window.windowID != SDL_GetWindowID(window_)) return true;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          must_render_ = true;  // what is on screen was lost or no longer fits
          break;
        case SDL_WINDOWEVENT_LEAVE:
          // ImGui takes this position to mean that there is no mouse, so nothing stays hovered.
          io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
          events_.emplace_back(PointerGoneEvent{});
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          const bool focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          io.AddFocusEvent(focused);
          if (!focused) release_keys();  // their releases will not reach us
          events_.emplace_back(FocusEvent{focused});
          break;
        }
        default:
          break;
      }
      return true;
    case SDL_MOUSEMOTION: {
      const Vec2 pos{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)};
      io.MousePos = ImVec2(pos.x, pos.y);
      events_.emplace_back(PointerMovedEvent{pos});
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const auto button = button_from_sdl(event.button.button);
      // Reported as consumed, because false would leave the event at the head of the queue and
      // hold up those behind it.
      if (!button) return true;
      const int index = imgui_button(*button);
      // Must come before any state is touched, as a refused event is fed again next frame. Press
      // and release of one button in a batch: the press sets the bit, the release stops here. A
      // different button has its own bit and passes.
      if (buttons_changed[index]) return false;
      buttons_changed[index] = true;
      const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
      const Vec2 pos{static_cast<float>(event.button.x), static_cast<float>(event.button.y)};
      // The event carries its own position, so the click lands there even if no motion came before
      // it.
      io.MousePos = ImVec2(pos.x, pos.y);
      io.MouseDown[index] = pressed;
      events_.emplace_back(PointerButtonEvent{pos, *button, pressed, modifiers_});
      return true;
    }
    case SDL_MOUSEWHEEL: {
      float x = event.wheel.preciseX;
      float y = event.wheel.preciseY;
      // SDL marks reversed scrolling as flipped. Negating undoes it, so a flipped y of -1 counts
      // as 1.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        x = -x;
        y = -y;
      }
      // Added rather than assigned, so that several wheel events in one frame sum up.
      io.MouseWheel += y;
      io.MouseWheelH += x;
      events_.emplace_back(WheelEvent{{x, y}, modifiers_});
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool pressed = event.type == SDL_KEYDOWN;
      const auto scancode = static_cast<std::size_t>(event.key.keysym.scancode);
      // Guards the bitsets and ImGui's array against a scancode past their end. Such a key still
      // yields a KeyEvent below.
      const bool tracked = scancode < IMGUI_KEYS;
      // A repeat is let through without the once-per-frame test, since the key is already down and
      // no change would be lost.
      if (tracked && !event.key.repeat) {
        if (keys_changed[scancode]) return false;
        keys_changed[scancode] = true;
      }
      if (tracked) {
        keys_down_[scancode] = pressed;
        io.KeysDown[scancode] = pressed;
      }
      // Runs after the key state is stored and before the KeyEvent is made, so pressing Ctrl
      // reports ctrl as on and releasing it reports it as off.
      update_modifiers();
      const Key key = detail::key_from_sdl(event.key.keysym.sym);
      events_.emplace_back(KeyEvent{key, pressed, event.key.repeat != 0, modifiers_, event.key.keysym.sym});
      // Either Ctrl or the command key triggers these, after the KeyEvent itself. Repeats count as
      // pressed too, so holding Ctrl+V pastes repeatedly.
      if (pressed && (modifiers_.ctrl || modifiers_.command)) {
        if (key == Key::c) events_.emplace_back(CopyEvent{});
        if (key == Key::x) events_.emplace_back(CutEvent{});
        if (key == Key::v) {
          std::string text;
          // SDL allocates the string and the caller must free it with SDL_free. With no text the
          // PasteEvent is still sent, holding an empty string.
          if (char* clip = SDL_GetClipboardText()) {
            text = clip;
            SDL_free(clip);
          }
          events_.emplace_back(PasteEvent{std::move(text)});
        }
      }
      return true;
    }
    case SDL_TEXTINPUT:
      io.AddInputCharactersUTF8(event.text.text);
      events_.emplace_back(TextEvent{event.text.text});
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      // SDL gives finger positions as fractions of the window: x = 0.5 over an area 800 wide
      // becomes 400.
      const Rect area = content_rect();
      const TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::start
                               : event.type == SDL_FINGERUP ? TouchPhase::end
                                                            : TouchPhase::move;
      events_.emplace_back(TouchEvent{static_cast<std::int64_t>(event.tfinger.touchId),
                                     static_cast<std::int64_t>(event.tfinger.fingerId), phase,
                                     Vec2{event.tfinger.x * area.width(), event.tfinger.y * area.height()},
                                     event.tfinger.pressure});
      return true;
    }
    case SDL_MULTIGESTURE:
      // dDist is a change, turned into a factor here: 0.02 becomes a zoom of 1.02. A gesture may
      // yield a zoom, a rotation, both or neither.
      if (event.mgesture.dDist != 0.0f) events_.emplace_back(ZoomEvent{1.0f + event.mgesture.dDist});
      if (event.mgesture.dTheta != 0.0f) events_.emplace_back(RotateEvent{event.mgesture.dTheta});
      return true;
    default:
      // Events with no use here are consumed, so they cannot block the queue.
      return true;
  }
}

// Appends what SDL still holds behind the events wait_for_frame collected, then feeds them oldest
// first. For a click pushed as move, press and release, the first two are fed now and the release
// next frame.
void ShellCore::gather_input() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) incoming_.push_back(event);
  // Fresh sets on each call, which is what makes the limit of one change per button or key count
  // per frame.
  std::bitset<MOUSE_BUTTONS> buttons_changed;
  std::bitset<IMGUI_KEYS> keys_changed;
  while (!incoming_.empty()) {
    // Stops at the first refused event instead of skipping it. Later events wait as well, so their
    // order holds.
    if (!feed(incoming_.front(), buttons_changed, keys_changed)) break;
    incoming_.pop_front();
  }
  // Makes wait_for_frame return at once, so the deferred events do not sit until new input
  // arrives.
  input_deferred_ = !incoming_.empty();
}

// Sleeps until an event that matters arrives or the earliest repaint deadline passes. False when
// the loop should end instead.
bool ShellCore::wait_for_frame() {
  for (;;) {
    if (quit_) return false;
    if (input_deferred_) return true;
    // Fonts to bake or tasks to run between frames: the frame after them shows what they made.
    if (!font_rebuilds_.empty() || font_handover_ || !between_frames_.empty()) return true;
    // A negative timeout selects SDL_WaitEvent below, which waits without limit.
    int timeout_ms = -1;
    if (deadline_) {
      const auto left = *deadline_ - SteadyClock::now();
      if (left <= SteadyClock::duration::zero()) return true;
      // Rounded up, since 0.4 ms cut to 0 would spin through the loop until the deadline. The cap
      // of 1 << 30 ms, about 12 days, keeps the value within int; a longer wait simply goes round
      // again.
      timeout_ms = static_cast<int>(
          std::min<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1 << 30));
    }
    SDL_Event event;
    const int got = timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
    // On a timeout the loop starts over, and the deadline check at its top decides whether a frame
    // is due.
    if (!got) continue;
    bool wake = false;
    // Takes everything already queued in one go, so a burst of mouse moves leads to one frame. The
    // events are stored in arrival order for gather_input, whether or not they wake.
    do {
      wake = wake || wakes_frame(event);
      incoming_.push_back(event);
    } while (SDL_PollEvent(&event));
    if (wake) return true;
    // Only events that need no frame: keep them for the next frame's feeding and wait on.
  }
}

}  // namespace shell

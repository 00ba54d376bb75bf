// GPU textures owned by the shell, shared by handle.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lib/shell/image.h"

namespace shell {

enum class TextureFilter { linear, nearest };

// The value ImGui draws with (ImTextureID, the GL texture name).
using TextureId = void*;

// Copyable; the texture is released with the last copy (or when the shell ends, whichever comes
// first). An empty handle draws nothing and ignores set().
class TextureHandle {
 public:
  TextureHandle() = default;

  explicit operator bool() const { return state_ != nullptr; }
  TextureId id() const;
  int width() const;
  int height() const;
  const std::string& name() const;
  TextureFilter filter() const;

  // Replaces the pixels in place: the id stays the same; the size may change. An invalid image is
  // ignored.
  void set(const Image& image, TextureFilter filter);
  void set(const Image& image);

  struct State;
  explicit TextureHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// Called on the main thread when the GPU refuses a texture's pixels: once per texture, however
// often its pixels are replaced, with its name and the GL error's text. Nothing is reported before
// a reporter is set.
void set_texture_error_reporter(std::function<void(const std::string& name, const std::string& error)> reporter);

}  // namespace shell

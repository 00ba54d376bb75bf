/*
 * Keeps each GL texture in a state shared by its handles, so the texture goes when the last handle
 * does. Creating a texture and replacing its pixels both go through one upload routine, which
 * stamps the GL name with the next value of a running counter; changed pixels under an unchanged
 * id can be told by that stamp. The GL calls act on the context that is current on the calling
 * thread. Handles made without a GPU carry a made-up id and only record name, size and filter.
 */
#include "lib/shell/texture.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "lib/shell/texture_internal.h"

namespace shell {

struct TextureHandle::State {
  // Weak, so that a handle held for long does not keep the token of the GL context from expiring.
  std::weak_ptr<void> gl_alive;
  GLuint gl = 0;
  int width = 0;
  int height = 0;
  std::string name;
  TextureFilter filter = TextureFilter::linear;
  std::uintptr_t fake_id = 0;  // handles made without a GPU (FakeContext)
  bool error_reported = false;

  State() = default;
  // The destructor deletes the GL name, so a copy would delete it twice.
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();
};

namespace {

std::uint64_t g_texture_uploads = 0;
// The upload count of each GL texture's last pixels, for the damage of a frame.
std::unordered_map<GLuint, std::uint64_t>& generations() {
  static std::unordered_map<GLuint, std::uint64_t> map;
  return map;
}

std::function<void(const std::string&, const std::string&)>& error_reporter() {
  static std::function<void(const std::string&, const std::string&)> reporter;
  return reporter;
}

std::string gl_error_text(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%04x", error);
      return std::string("GL error ") + hex;
    }
  }
}

// Uploads the pixels; false when the GPU refused them (reported once per texture).
bool upload(TextureHandle::State& state, const Image& image, TextureFilter filter) {
  ++g_texture_uploads;
  // Stamped before GL has accepted the pixels, so a refused upload counts as a change too. The
  // first stamp is 1, which leaves 0 to mean an id with no entry.
  generations()[state.gl] = g_texture_uploads;
  // Errors left by earlier calls are not this texture's.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // The caller's binding is put back before the error is looked at, so a refused upload does not
  // leave it changed either.
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, state.gl);
  const GLint gl_filter = filter == TextureFilter::nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Unpack state belongs to the context, not the texture: a row length left by other code would
  // shear the image. 0 takes the rows as tightly packed at the image's width.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // An image of the stored size overwrites the existing storage; a different size, as on the first
  // upload, allocates it anew under the same name.
  if (image.width == state.width && image.height == state.height) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.rgba.data());
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
  }
  const GLenum error = glGetError();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (error != GL_NO_ERROR) {
    if (!state.error_reported && error_reporter()) error_reporter()(state.name, gl_error_text(error));
    state.error_reported = true;
    return false;
  }
  // Recorded only after success, since the size decides next time whether storage can be reused.
  state.width = image.width;
  state.height = image.height;
  state.filter = filter;
  return true;
}

}  // namespace

TextureHandle::State::~State() {
  // GL may hand a deleted name out again, and the new texture must not inherit the old stamp.
  if (gl != 0) generations().erase(gl);
  if (gl != 0 && !gl_alive.expired()) glDeleteTextures(1, &gl);
}

TextureId TextureHandle::id() const {
  if (!state_) return nullptr;
  // A made-up id is never 0, so a nonzero one marks a handle without a GPU texture.
  return reinterpret_cast<TextureId>(state_->fake_id != 0 ? state_->fake_id : static_cast<std::uintptr_t>(state_->gl));
}
int TextureHandle::width() const { return state_ ? state_->width : 0; }
int TextureHandle::height() const { return state_ ? state_->height : 0; }
const std::string& TextureHandle::name() const {
  // Returned by reference, so the empty name must outlive the call.
  static const std::string empty;
  return state_ ? state_->name : empty;
}
TextureFilter TextureHandle::filter() const { return state_ ? state_->filter : TextureFilter::linear; }

void TextureHandle::set(const Image& image, TextureFilter filter) {
  if (!state_ || !image.valid()) return;
  if (state_->fake_id != 0) {
    state_->width = image.width;
    state_->height = image.height;
    state_->filter = filter;
    return;
  }
  if (state_->gl_alive.expired()) return;
  upload(*state_, image, filter);
}

void TextureHandle::set(const Image& image) {
  if (state_) set(image, state_->filter);
}

void set_texture_error_reporter(std::function<void(const std::string&, const std::string&)> reporter) {
  error_reporter() = std::move(reporter);
}

namespace detail {

std::uint64_t texture_uploads() { return g_texture_uploads; }

std::uint64_t texture_generation(TextureId id) {
  const auto it = generations().find(static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id)));
  return it == generations().end() ? 0 : it->second;
}

// Each failure gives an empty handle. When the upload is refused, dropping the state runs its
// destructor, which deletes the GL name and its stamp.
TextureHandle create_texture(std::weak_ptr<void> gl_alive, std::string name, const Image& image,
                             TextureFilter filter) {
  if (!image.valid() || gl_alive.expired()) return {};
  auto state = std::make_shared<TextureHandle::State>();
  state->gl_alive = std::move(gl_alive);
  state->name = std::move(name);
  glGenTextures(1, &state->gl);
  if (state->gl == 0) return {};
  // A texture without pixels would draw as a black box.
  if (!upload(*state, image, filter)) return {};
  return TextureHandle(std::move(state));
}

TextureHandle create_cpu_texture(std::string name, const Image& image, TextureFilter filter) {
  if (!image.valid()) return {};
  static std::uintptr_t next_id = 0x10000;
  auto state = std::make_shared<TextureHandle::State>();
  state->fake_id = next_id++;
  state->name = std::move(name);
  state->width = image.width;
  state->height = image.height;
  state->filter = filter;
  return TextureHandle(std::move(state));
}

}  // namespace detail
}  // namespace shell

// Shell-internal: how the shell creates textures. `gl_alive` expires when the GL context goes away,
// after which handles still held release nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/shell/texture.h"

namespace shell::detail {

// Counts every upload of texture pixels, so a frame that draws the same ids over changed pixels is
// not taken for the frame on screen.
std::uint64_t texture_uploads();
// The upload count of the last pixels given to the texture `id` draws with (0: none of ours).
std::uint64_t texture_generation(TextureId id);

TextureHandle create_texture(std::weak_ptr<void> gl_alive, std::string name, const Image& image,
                             TextureFilter filter);

// A handle with a name, size, filter and a unique id but no GPU texture behind it.
TextureHandle create_cpu_texture(std::string name, const Image& image, TextureFilter filter);

}  // namespace shell::detail

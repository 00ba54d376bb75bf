#pragma once
// The kit's view of a texture the shell owns.

#include "lib/shell/texture.h"
#include "src/ui/kit/painter.h"

namespace halvoro::ui::kit {

inline TextureRef texture_ref(const shell::TextureHandle& handle) {
  return {handle.id(), {static_cast<float>(handle.width()), static_cast<float>(handle.height())}};
}

}  // namespace halvoro::ui::kit

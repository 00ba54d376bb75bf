// The Advanced "Zmanim" section.
#include "src/app/settings/pages/zmanim.h"

#include <limits>

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

void zmanim_offsets_section(OwnerCenterEnv& env) {
  auto& zmanim = env.editor.draft.zmanim;
  // Any whole number is taken, negative ones too: the validation judges the limits.
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  for (const auto& row : ZMANIM_OFFSET_ROWS) {
    kit::row([&] {
      kit::label(row.label);
      kit::drag_number(row.id, zmanim.*row.field, lo, hi);
    });
  }
}

}  // namespace halvoro::app::settings

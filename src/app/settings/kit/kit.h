#pragma once
// The settings widget kit in one include: palette, widgets, blocks and the test registry.

#include "src/app/settings/kit/blocks.h"
#include "src/app/settings/kit/palette.h"
#include "src/app/settings/kit/registry.h"
#include "src/app/settings/kit/touch.h"
#include "src/app/settings/kit/widgets.h"

#pragma once
// The two known live streams: recognising a URL as one of them, and the retired Kotel stream id
// that normalisation migrates. `ExperimentalConfig::apply_preset` lives with them (presets.cpp).

#include <string_view>

#include "src/config/app_config.h"
#include "src/config/enums.h"

namespace halvoro::config {

// The preset a live-stream URL belongs to; `custom` when it is neither known stream. The URL is
// trimmed and lower-cased (ASCII) before the substring tests.
WebEmbedPreset detect_from_url(std::string_view url);

// True when the trimmed, lower-cased URL holds the retired Kotel stream id.
bool has_old_kotel_stream_id(std::string_view url);

}  // namespace halvoro::config

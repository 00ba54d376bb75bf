#pragma once
// The US ZIP code the settings windows look up, and where they look it up.

#include <optional>
#include <string>
#include <string_view>

#include "src/app/settings/editor/editor_state.h"
#include "src/net/zip_lookup.h"

namespace halvoro::app::settings {

// The first five ASCII digits of `text`, every other character dropped; none with fewer than five.
// Other scripts' digits do not count.
std::optional<std::string> normalize_us_zip(std::string_view text);

// The lookup service the settings windows ask; tests point it at a loopback server.
net::ZipLookupSettings& zip_lookup_settings();

// A press of a Find/Lookup button: a ZIP that normalises starts a lookup (dropping any running one)
// and shows "Looking up ZIP..."; anything else shows `invalid_message` and changes nothing else.
void start_zip_lookup(EditorState& editor, std::string_view entered, std::string_view invalid_message);

}  // namespace halvoro::app::settings

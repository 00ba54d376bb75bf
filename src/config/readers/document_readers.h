#pragma once
// The configuration document readers: TOML text or bytes (config.toml, its last-good copy, a
// pasted setup) and a JSON value (a configuration from the remote-management service) into an
// AppConfig. Missing top-level keys take `AppConfig::defaults()`; the result is neither
// normalised nor validated (callers run normalize_runtime and validation_errors afterwards).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "lib/toml/toml.h"
#include "src/config/app_config.h"
#include "src/config/readers/read_error.h"
#include "src/config/readers/record.h"
#include "src/config/readers/section_readers.h"

namespace halvoro::config {

// The top-level record: 22 keys; `app_config_field_index` gives their positions 0-21.
HALVORO_DECLARE_RECORD_READERS(AppConfig, app_config)
// The same matcher, as the JSON reader uses it.
std::optional<std::size_t> app_config_field_index_json(std::string_view key);

// From the bytes of a file: invalid UTF-8 fails first ("invalid utf-8 sequence of {n} bytes from
// index {i}" / "incomplete utf-8 byte sequence from index {i}", no position); then as from text.
TomlResult<AppConfig> parse_app_config(std::span<const std::uint8_t> bytes);
TomlResult<AppConfig> parse_app_config_bytes(std::string_view bytes);
// From text. A syntax error is the TOML parser's; every error carries the text as its source.
TomlResult<AppConfig> parse_app_config(std::string_view text);

// `read_app_config_json` (declared above) reads an object (missing keys from the defaults) or an
// array of up to 22 elements in key order; any other value fails with "invalid type: {found},
// expected struct AppConfig". Its errors are one message, without key path or position.

}  // namespace halvoro::config

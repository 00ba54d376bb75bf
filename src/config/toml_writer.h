#pragma once
// The TOML document of a configuration: config.toml (pretty) and the Owner Center's texts (compact).

#include <string>
#include <string_view>

#include "src/base/error.h"
#include "src/config/app_config.h"

namespace halvoro::config {

// The two layouts differ only in how lists of two or more values are broken into lines.
enum class TomlLayout { pretty, compact };

// The whole document, fully determined by the configuration and the layout. Fails only for a text
// that is not valid UTF-8, which no TOML reader could read back.
Result<std::string> write_app_config_toml(const AppConfig& config, TomlLayout layout);

// The TOML string value of a text (valid UTF-8): the first of basic, literal, multi-line basic and
// multi-line literal that can hold it unescaped, else a basic form with escapes.
std::string format_toml_string(std::string_view text);

}  // namespace halvoro::config

#pragma once
// The configuration as a JSON value for the remote-management service: every key of every record
// (absent optional texts as null), objects with their keys in ascending byte order.

#include <nlohmann/json.hpp>

#include "src/base/error.h"
#include "src/config/app_config.h"

namespace halvoro::config {

// Single-precision floats are carried as the double of equal value (0.86f as 0.8600000143051147);
// non-finite floats become null. Integers stay integers: zero and positive values unsigned,
// negative values signed. Fails only for an enum value that names no variant. Write the value as
// text with write_json_text (src/config/json_text.h).
Result<nlohmann::json> write_app_config_json(const AppConfig& config);

}  // namespace halvoro::config

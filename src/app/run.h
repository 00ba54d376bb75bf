#pragma once
// Opens the board's window and runs the application until the window's event loop ends.

#include <string>

#include "src/base/error.h"
#include "src/config/app_config.h"

namespace halvoro::app {

// Success when the loop ended normally; an error carrying the toolkit's message when the window or
// its renderer could not be created.
Result<void> run(config::AppConfig config, std::string path);

}  // namespace halvoro::app

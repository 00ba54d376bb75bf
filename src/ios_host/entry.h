#pragma once
// The core's two C entry points and what they share. Both run on the main thread and return only
// when the board's window closes: 0 when it ran, 1 when it failed to start.

#include <functional>
#include <source_location>
#include <string>

#include "src/base/error.h"
#include "src/config/app_config.h"

extern "C" {
int halvoro_start() noexcept;
// `path` is a NUL-terminated UTF-8 path, or null.
int halvoro_start_with_config_path(const char* path) noexcept;
}

namespace halvoro::ios_host {

// HALVORO_CONFIG when it names something the file system can examine, else "config.toml".
std::string default_config_path();

// The path an entry point runs with: `path` when it is valid UTF-8, else default_config_path().
std::string entry_path(const char* path);

// The body of both entry points: logging, the panic hook, the start-up lines, the configuration,
// then the window through `run_app` (app::run unless a test supplies its own).
using AppRunner = std::function<Result<void>(config::AppConfig, std::string)>;
int run_ios(const std::string& path);
int run_ios(const std::string& path, const AppRunner& run_app);

// Installs the process's log subscriber once; later calls do nothing.
void init_logging_once();

// Installs the handler that logs an escaping failure as one ERROR line before the process ends.
void install_panic_hook();

// The line the panic hook writes for the exception being handled (or for none).
std::string panic_line_for_current_exception();

// Raises a failure that carries where it was raised; used for invariants the board cannot go on
// without.
[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

}  // namespace halvoro::ios_host

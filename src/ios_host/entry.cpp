/*
 * Carries the board from a C call to an exit status. Each C function settles on a configuration
 * path and hands it to run_ios(), which sets up logging and the terminate handler, logs the
 * start-up facts, loads the configuration or falls back to defaults, and then runs the app. An
 * error returned by the app becomes status 1. An exception that escapes cannot cross the noexcept
 * C functions: it ends in std::terminate, where the handler logs one line and aborts.
 */
#include "src/ios_host/entry.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "src/app/run.h"
#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/config/app_config.h"
#include "src/config/enums.h"
#include "src/config/readers/read_error.h"

namespace halvoro::ios_host {
namespace {

constexpr std::string_view TARGET = log::target::IOS_HOST;
// The windowing layer's own back-end override: SDL picks its video driver from it.
constexpr const char* BACKEND_OVERRIDE_VARIABLE = "SDL_VIDEODRIVER";
constexpr std::string_view GPU_BACKENDS = "GL";

// Owns its message, so the pointer from what() is valid as long as the exception. The type is
// local to this file; code elsewhere can catch it only through std::exception or a catch-all.
struct Panic : std::exception {
  std::string message;
  std::source_location where;
  Panic(std::string m, std::source_location w) : message(std::move(m)), where(w) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// The file system can examine the path (it exists, following links).
bool path_has_metadata(const std::string& path) {
  // The error-code overload keeps this from throwing. A missing path and one that cannot be
  // examined both give false; a directory gives true.
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st);
}

[[noreturn]] void terminate_with_panic_line() {
  // Inside a terminate handler the escaping exception still counts as current, which is how the
  // line gets its text.
  log::emergency(TARGET, panic_line_for_current_exception());
  // A terminate handler must not return.
  std::abort();
}

}  // namespace

void panic(std::string message, std::source_location where) { throw Panic(std::move(message), where); }

std::string panic_line_for_current_exception() {
  std::string payload = "panic (non-string payload)";
  std::string location;
  // Null when std::terminate was reached without an exception; the default payload then stays.
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const Panic& p) {
      // Panic is caught ahead of its base std::exception, or the location would be lost. The line
      // then ends like "message at file.cpp:12:5".
      payload = p.message;
      location = " at " + std::string(p.where.file_name()) + ":" + std::to_string(p.where.line()) + ":" +
                 std::to_string(p.where.column());
    } catch (const std::exception& e) {
      payload = e.what();
    } catch (const std::string& s) {
      payload = s;
    } catch (const char* s) {
      payload = s;
    } catch (...) {
    }
  }
  return "panic in the core runtime: " + payload + location;
}

void init_logging_once() {
  static std::once_flag once;
  // Callers on other threads wait until the first has finished. If the installation throws, the
  // flag stays unset and the next call tries again.
  std::call_once(once, [] { log::install_subscriber(); });
}

void install_panic_hook() { std::set_terminate(terminate_with_panic_line); }

std::string default_config_path() {
  const char* v = std::getenv("HALVORO_CONFIG");
  // The null test comes first because the two others read the string. A variable naming a missing
  // file is passed over silently.
  if (v && unicode::is_valid_utf8(v) && path_has_metadata(v)) return v;
  return "config.toml";
}

std::string entry_path(const char* path) {
  // A valid path is not checked for existence: it goes on as given, and the configuration load
  // deals with it.
  if (path == nullptr || !unicode::is_valid_utf8(path)) return default_config_path();
  return std::string(path);
}

int run_ios(const std::string& path) { return run_ios(path, app::run); }

int run_ios(const std::string& path, const AppRunner& run_app) {
  // Logging comes first so that the lines below, and the one the terminate handler writes, have a
  // subscriber.
  init_logging_once();
  install_panic_hook();

  log::info(TARGET, "iOS bootstrap using config: " + path);
  log::info(TARGET, std::string("iOS bootstrap config exists: ") + (path_has_metadata(path) ? "yes" : "no"));
  log::info(TARGET, "iOS GPU backends compiled in: " + std::string(GPU_BACKENDS));
  const char* override_value = std::getenv(BACKEND_OVERRIDE_VARIABLE);
  // A value that is not valid UTF-8 is logged as "unset" too, which keeps broken bytes out of the
  // log.
  log::info(TARGET, std::string("iOS backend environment override: ") +
                        (override_value && unicode::is_valid_utf8(override_value) ? override_value : "unset"));

  config::AppConfig config;
  if (auto loaded = config::AppConfig::load_or_default(path)) {
    config = std::move(*loaded);
  } else {
    // A failed load is not fatal: the board starts with the defaults, and this line tells why.
    log::error(TARGET, "failed to load config from " + path + ": " + loaded.error().log_text() + "; using default config");
    config = config::AppConfig::defaults();
  }

  const std::string tz = config.timezone ? "Some(" + config::debug_quoted(*config.timezone) + ")" : "None";
  log::info(TARGET, std::string("iOS config loaded: sample_mode=") + (config.sample_mode ? "true" : "false") +
                        " language=" + (config.ui.language == config::DisplayLanguage::hebrew ? "Hebrew" : "English") +
                        " tz=" + tz + " day_raw_dir=" + config.datasets.day_raw_dir +
                        " hayom_yom_dir=" + config.datasets.hayom_yom_dir);
  log::info(TARGET, std::string("iOS config override path: overrides enabled=") +
                        (config.overrides.enabled ? "true" : "false") + " dir=" + config.overrides.dir);

  // The configuration is moved away here, so everything that logs its fields has to come earlier.
  if (auto ran = run_app(std::move(config), path); !ran) {
    log::error(TARGET, "failed to start app: " + ran.error().message());
    return 1;
  }
  return 0;
}

}  // namespace halvoro::ios_host

extern "C" int halvoro_start() noexcept { return halvoro::ios_host::run_ios(halvoro::ios_host::default_config_path()); }

extern "C" int halvoro_start_with_config_path(const char* path) noexcept {
  return halvoro::ios_host::run_ios(halvoro::ios_host::entry_path(path));
}

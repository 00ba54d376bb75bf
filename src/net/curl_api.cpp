#include "src/net/curl_api.h"

#include <dlfcn.h>

#include <string>
#include <utility>

namespace halvoro::net {
namespace {

// Fills `slot` with `name` from `library`, unless an earlier lookup failed; on failure `error`
// takes the loader's text.
template <typename F>
void look_up(void* library, const char* name, F*& slot, std::string& error) {
  if (!error.empty()) return;
  ::dlerror();
  void* found = ::dlsym(library, name);
  if (found == nullptr) {
    const char* why = ::dlerror();
    error = why ? why : std::string(name) + ": symbol not found";
    return;
  }
  slot = reinterpret_cast<F*>(found);
}

}  // namespace

CurlLoad load_curl(const char* soname) {
  // RTLD_NOW: a library that cannot resolve its own dependencies fails here, not in a request.
  // RTLD_LOCAL: its symbols stay out of the lookups of everything loaded after it.
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    return std::unexpected(why ? std::string(why) : std::string(soname) + ": cannot be opened");
  }
  CurlApi api;
  std::string error;
  look_up(library, "curl_global_init", api.global_init, error);
  look_up(library, "curl_easy_init", api.easy_init, error);
  look_up(library, "curl_easy_cleanup", api.easy_cleanup, error);
  look_up(library, "curl_easy_setopt", api.easy_setopt, error);
  look_up(library, "curl_easy_perform", api.easy_perform, error);
  look_up(library, "curl_easy_getinfo", api.easy_getinfo, error);
  look_up(library, "curl_easy_strerror", api.easy_strerror, error);
  look_up(library, "curl_slist_append", api.slist_append, error);
  look_up(library, "curl_slist_free_all", api.slist_free_all, error);
  look_up(library, "curl_url", api.url, error);
  look_up(library, "curl_url_cleanup", api.url_cleanup, error);
  look_up(library, "curl_url_get", api.url_get, error);
  look_up(library, "curl_url_set", api.url_set, error);
  look_up(library, "curl_free", api.free, error);
  if (!error.empty()) {
    ::dlclose(library);
    return std::unexpected(std::move(error));
  }
  return api;
}

const CurlLoad& curl_api() {
  // Never closed: curl's global state and the handles of requests still running on other threads
  // live as long as the process.
  static const CurlLoad loaded = []() -> CurlLoad {
    CurlLoad curl = load_curl(CURL_SONAME);
    if (!curl) return curl;
    if (const CURLcode code = curl->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
      return std::unexpected(std::string(CURL_SONAME) + ": initialisation failed: " + curl->easy_strerror(code));
    return curl;
  }();
  return loaded;
}

}  // namespace halvoro::net

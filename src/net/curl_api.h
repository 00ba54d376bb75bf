#pragma once
// libcurl as the HTTP client reaches it: opened by name when the first request needs it, not
// linked into the program. Linked, it brought some 27 shared libraries (TLS, Kerberos, LDAP, SSH,
// IDN, ...) that the dynamic loader mapped and relocated at every start, before the board's first
// frame, whether or not anything was ever fetched. The library is opened once, initialised once
// and never closed. This header is the client's own; tests include it to try a library that
// cannot be loaded.

#include <curl/curl.h>

#include <expected>
#include <string>

#include "src/net/http.h"

namespace halvoro::net {

// The entry points of libcurl the client calls. curl.h makes curl_easy_setopt and
// curl_easy_getinfo type-checking macros when called by name; calls through these pointers pass
// their arguments as plain variadic ones, so the types the options expect are the caller's to keep.
struct CurlApi {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_free) free = nullptr;
};

// The library's entry points, or the dynamic loader's text saying why they could not be had.
using CurlLoad = std::expected<CurlApi, std::string>;

// The name the board opens: what libcurl4-openssl-dev's runtime package installs.
inline constexpr const char* CURL_SONAME = "libcurl.so.4";

// Opens `soname` and looks up every entry point; a library that lacks one is closed again and the
// error names the missing symbol. Does not initialise the library.
CurlLoad load_curl(const char* soname);

// The process's libcurl: opened and initialised (curl_global_init) by the first call, from any
// thread; every later call returns the same entry points, or the same error.
const CurlLoad& curl_api();

// The request path of `Client::send` (in http.cpp), with the library given: the client passes
// `curl_api()`. With a library that could not be loaded, every request fails as a Transport
// failure, "{url}: the HTTP library could not be loaded: {the loader's text}".
HttpResult send_with(const CurlLoad& curl, const ClientOptions& options, const Request& request);

}  // namespace halvoro::net

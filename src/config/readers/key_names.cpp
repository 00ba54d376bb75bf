// The set of keys the configuration model and the content files define: what a log line may show
// of a document unmasked (`is_configuration_key`).

#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "src/config/readers/dataset_readers.h"
#include "src/config/readers/document_readers.h"
#include "src/config/readers/read_error.h"
#include "src/config/readers/section_readers.h"

namespace halvoro::config {

namespace {

// The fold over the comma operator needs an expression, so the loop sits in a lambda that is
// called at once for each record type.
template <typename... R>
void add_record_keys(std::set<std::string, std::less<>>& keys) {
  (
      [&] {
        for (const auto& f : record_spec(std::type_identity<R>{}).fields) keys.emplace(f.key);
      }(),
      ...);
}

// Nested records are not followed: the keys of a record enter only if its type is listed here, so
// a new record type must be added by hand. Keys that occur in several places, such as
// hayom_yom_he, collapse into one entry.
std::set<std::string, std::less<>> build_key_names() {
  std::set<std::string, std::less<>> keys;
  add_record_keys<AppConfig, LocationConfig, ZmanimConfig, ServicesConfig, ServiceRule, ClassesConfig, ClassItem,
                  UiConfig, FontConfig, ExternalDisplayConfig, ContentConfig, PaymentsConfig, PaymentAccountConfig,
                  WeatherConfig, BrandingConfig, RemoteManagementConfig, AlertsConfig, ExperimentalConfig,
                  OverridesConfig, DatasetsConfig>(keys);
  for (std::string_view k : DAY_OVERRIDES_KEYS) keys.emplace(k);
  for (std::string_view k : HAYOM_YOM_DATASET_KEYS) keys.emplace(k);
  return keys;
}

}  // namespace

// The set is built on the first call and then only read. Matching is exact and ignores where a key
// stands, so "enabled" counts under any section.
bool is_configuration_key(std::string_view key) {
  static const std::set<std::string, std::less<>> keys = build_key_names();
  return keys.contains(key);
}

}  // namespace halvoro::config

// Readers of the payments section and its five accounts. A missing account takes the account of
// `PaymentsConfig::defaults()` (Zelle and Cash App enabled with their default texts); a present
// account fills its own missing keys from `PaymentAccountConfig{}` (enabled, empty), whatever the
// provider.

#include "src/config/readers/section_readers.h"

#include "src/config/readers/record_definitions.h"
#include "src/config/readers/record_fields.h"

namespace halvoro::config {

// This overload is what gives the account type a record kind: `default_kind` picks `kind::record`
// for a type with a matching `record_spec`, so the section below can list account members with
// plain `field(...)` calls.
const RecordSpec<PaymentAccountConfig>& record_spec(std::type_identity<PaymentAccountConfig>) {
  // The order here is the data format of the array form: `enabled` is position 0 and
  // `qr_image_data` position 4. A key put in the middle shifts the meaning of existing arrays, so
  // a new one belongs at the end.
  static const RecordSpec<PaymentAccountConfig> desc{"PaymentAccountConfig",
                                                     {
                                                         field("enabled", &PaymentAccountConfig::enabled),
                                                         field("account_label", &PaymentAccountConfig::account_label),
                                                         field("payment_url", &PaymentAccountConfig::payment_url),
                                                         field("qr_image", &PaymentAccountConfig::qr_image),
                                                         field("qr_image_data", &PaymentAccountConfig::qr_image_data),
                                                     },
                                                     [] { return PaymentAccountConfig{}; }};
  // The static is built on the first call and lives until the program ends, so callers may keep
  // the reference.
  return desc;
}

const RecordSpec<PaymentsConfig>& record_spec(std::type_identity<PaymentsConfig>) {
  // Positions run from 0 for `enabled` to 12 for `custom`, with the accounts from 8 on. No field
  // names a kind, so each is read by its member's type, and changing that type in the struct
  // changes which values are accepted.
  static const RecordSpec<PaymentsConfig> desc{"PaymentsConfig",
                                               {
                                                   field("enabled", &PaymentsConfig::enabled),
                                                   field("replace", &PaymentsConfig::replace),
                                                   field("rotation_seconds", &PaymentsConfig::rotation_seconds),
                                                   field("gateway_enabled", &PaymentsConfig::gateway_enabled),
                                                   field("gateway_base_url", &PaymentsConfig::gateway_base_url),
                                                   field("board_id", &PaymentsConfig::board_id),
                                                   field("campaign_id", &PaymentsConfig::campaign_id),
                                                   field("track_impressions", &PaymentsConfig::track_impressions),
                                                   field("zelle", &PaymentsConfig::zelle),
                                                   field("cash_app", &PaymentsConfig::cash_app),
                                                   field("venmo", &PaymentsConfig::venmo),
                                                   field("paypal", &PaymentsConfig::paypal),
                                                   field("custom", &PaymentsConfig::custom),
                                               },
                                               [] { return PaymentsConfig::defaults(); }};
  return desc;
}

// The second argument is pasted into the function names, giving for example
// `read_payments_config_toml` and `payments_config_field_index`, so it has to agree with the
// declarations in section_readers.h.
HALVORO_DEFINE_RECORD_READERS(PaymentsConfig, payments_config)
HALVORO_DEFINE_RECORD_READERS(PaymentAccountConfig, payment_account_config)

}  // namespace halvoro::config

// The payments reader and its five accounts: a missing account is the section default's, a present
// one fills its missing keys from the account record default (enabled, empty).

#include <gtest/gtest.h>

#include "config/readers/reader_test_support.h"

namespace halvoro::config {
namespace {

using namespace reader_test;

// Value-initializes the record, so the result holds the account type's own member defaults and not
// the account that AppConfig::defaults() places in the payments section. Cases assign it wherever
// the document mentions an account, because a present account starts over from this value.
PaymentAccountConfig enabled_empty() { return PaymentAccountConfig{}; }

// Each change is applied to AppConfig::defaults() and must account for everything the document
// alters. The comparison covers the whole configuration, as TOML text and with operator==, so a
// setting that moves unexpectedly elsewhere also fails the case.
TEST(PaymentReaders, TomlForms) {
  const ReadCase cases[] = {
      {"only enabled: the accounts stay the section default's", "[payments]\nenabled = true\n",
       [](AppConfig& c) { c.payments.enabled = true; }},
      {"a present venmo table is enabled and empty", "[payments.venmo]\npayment_url = \"https://venmo.com/u/x\"\n",
       [](AppConfig& c) {
         c.payments.venmo = enabled_empty();
         c.payments.venmo.payment_url = "https://venmo.com/u/x";
       }},
      {"a present zelle table loses the default texts", "[payments.zelle]\nenabled = false\n",
       [](AppConfig& c) {
         // The whole account is replaced before enabled is cleared. In the opposite order the
         // replacement would turn enabled back on, and without it the section's default texts
         // would still be expected.
         c.payments.zelle = enabled_empty();
         c.payments.zelle.enabled = false;
       }},
      {"custom as an empty inline table", "[payments]\ncustom = {}\n", [](AppConfig& c) { c.payments.custom = enabled_empty(); }},
      {"custom as an empty array", "[payments]\ncustom = []\n", [](AppConfig& c) { c.payments.custom = enabled_empty(); }},
      {"cash app as an array", "[payments]\ncash_app = [false, \"$Name\"]\n",
       [](AppConfig& c) {
         // Array elements fill the account by position: false goes to enabled and "$Name" to
         // account_label. The three positions the array does not reach keep the record default.
         c.payments.cash_app = enabled_empty();
         c.payments.cash_app.enabled = false;
         c.payments.cash_app.account_label = "$Name";
       }},
      {"an account array of six ignores the sixth", "[payments]\npaypal = [true, \"l\", \"u\", \"q\", \"\", 6]\n",
       [](AppConfig& c) { c.payments.paypal = {true, "l", "u", "q", ""}; }},
      {"an account as a date-time is the record default", "[payments]\nzelle = 2026-01-01\n",
       [](AppConfig& c) { c.payments.zelle = enabled_empty(); }},
      {"payments array: the replace alias shapes of the enum and range left to validation",
       "payments = [true, \"tehillim\", 0, true, \"x\", \"\", \"\", false]\n",
       [](AppConfig& c) {
         // Eight elements fill the eight plain settings in declaration order. The account
         // positions come after them, so this short array leaves all five accounts at the section
         // default.
         c.payments.enabled = true;
         c.payments.replace = PaymentReplacePanel::tehillim;
         // Zero is expected to come through unchanged, because reading checks only that the value
         // fits the integer type.
         c.payments.rotation_seconds = 0;
         c.payments.gateway_enabled = true;
         c.payments.gateway_base_url = "x";
         c.payments.board_id = "";
         c.payments.campaign_id = "";
         c.payments.track_impressions = false;
       }},
      {"a present empty image data", "[payments.custom]\nqr_image_data = \"\"\n",
       [](AppConfig& c) {
         c.payments.custom = enabled_empty();
         // A present empty string is a value of its own here, whereas the null in JsonForms
         // expects the untouched record default.
         c.payments.custom.qr_image_data = "";
       }},
  };
  check_toml_reads(cases);
}

// Messages are compared whole, without position or key path. The wording separates a wrong type
// from a wrong value: "10" in quotes is an invalid type for rotation_seconds, while -1 is an
// integer and therefore an invalid value.
TEST(PaymentReaders, TomlErrors) {
  const FailCase cases[] = {
      {"payments as a boolean", "payments = true\n", "invalid type: boolean `true`, expected struct PaymentsConfig"},
      {"an account as a string", "[payments]\nzelle = \"x\"\n", "invalid type: string \"x\", expected struct PaymentAccountConfig"},
      {"an account as a boolean", "[payments]\nvenmo = false\n",
       "invalid type: boolean `false`, expected struct PaymentAccountConfig"},
      {"rotation as a string", "[payments]\nrotation_seconds = \"10\"\n", "invalid type: string \"10\", expected u64"},
      {"negative rotation", "[payments]\nrotation_seconds = -1\n", "invalid value: integer `-1`, expected u64"},
      {"enabled as an integer", "[payments.paypal]\nenabled = 1\n", "invalid type: integer `1`, expected a boolean"},
      {"image data as an integer", "[payments.paypal]\nqr_image_data = 1\n", "invalid type: integer `1`, expected a string"},
      {"an unknown panel", "[payments]\nreplace = \"weather\"\n",
       "unknown variant `weather`, expected one of `jewish_history`, `hayom_yom_hebrew`, `hayom_yom_english`, `tehillim`, "
       "`daily_study`, `mispalelim`"},
  };
  check_toml_fails(cases);
}

// The documents must be well-formed JSON, since nlohmann::json::parse throws on a syntax error
// before the reader is called.
TEST(PaymentReaders, JsonForms) {
  const ReadCase cases[] = {
      {"null image data is absent", R"({"payments": {"venmo": {"qr_image_data": null}}})",
       [](AppConfig& c) { c.payments.venmo = enabled_empty(); }},
      {"an account array of five", R"({"payments": {"custom": [false, "l", "u", "q", "d"]}})",
       [](AppConfig& c) { c.payments.custom = {false, "l", "u", "q", "d"}; }},
      {"only enabled", R"({"payments": {"enabled": true}})", [](AppConfig& c) { c.payments.enabled = true; }},
  };
  check_json_reads(cases);
}

// Unlike TOML, which ignores a sixth account element, JSON rejects surplus elements. The payments
// array has room for 8 settings and 5 accounts, 13 in all, so the fourteenth is the one too many.
// 10.0 is refused although it is a whole number, because the JSON parser keeps it as a
// floating-point value.
TEST(PaymentReaders, JsonErrors) {
  const FailCase cases[] = {
      {"image data as a number", R"({"payments": {"zelle": {"qr_image_data": 5}}})", "invalid type: integer `5`, expected a string"},
      {"an account array of six", R"({"payments": {"zelle": [true, "", "", "", null, 1]}})",
       "invalid length 6, expected fewer elements in array"},
      {"fourteen payments elements",
       R"({"payments": [false, "jewish_history", 10, false, "", "", "", true, {}, {}, {}, {}, {}, 0]})",
       "invalid length 14, expected fewer elements in array"},
      {"payments as null", R"({"payments": null})", "invalid type: null, expected struct PaymentsConfig"},
      {"an account as a number", R"({"payments": {"cash_app": 1}})", "invalid type: integer `1`, expected struct PaymentAccountConfig"},
      {"rotation as a float", R"({"payments": {"rotation_seconds": 10.0}})", "invalid type: floating point `10.0`, expected u64"},
  };
  check_json_fails(cases);
}

}  // namespace
}  // namespace halvoro::config

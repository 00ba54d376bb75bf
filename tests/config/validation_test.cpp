/*
 * Pins down how a configuration reports its problems through validation_errors() and how
 * normalize_runtime() rewrites outdated values in place. The tests start from a default
 * configuration, which is itself valid, change a few fields and mostly compare the whole message
 * list, so an extra, missing or reordered message fails too. The normalisation tests also capture
 * log events and check which values stay as they were. Validation sees whatever normalisation
 * leaves behind, so a section that was switched off there no longer produces its messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "src/base/log.h"
#include "src/config/app_config.h"
#include "src/config/constants.h"

using namespace halvoro::config;
using Messages = std::vector<std::string>;

namespace {

// NaN compares false with both ends of a range, so a check written as "below the minimum or above
// the maximum" would accept it. The rows using it make sure that the range checks refuse it.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Turns the payment panel on but every listed account off, leaving all other fields at their
// defaults, so that the panel has nothing to show.
AppConfig all_payment_accounts_disabled() {
  AppConfig c;
  c.payments.enabled = true;
  for (PaymentProvider p : PAYMENT_PROVIDERS) c.payments.account(p).enabled = false;
  return c;
}

}  // namespace

// The other tests rely on this: they expect exact message lists after changing a few fields, which
// works only while the untouched defaults add no message. Normalising the defaults must also
// change nothing and log nothing.
TEST(Validation, DefaultsAreValidAndNormaliseToThemselves) {
  EXPECT_EQ(AppConfig::defaults().validation_errors(), Messages{});
  halvoro::log::CaptureSink sink;
  AppConfig c = AppConfig::defaults();
  c.normalize_runtime();
  EXPECT_EQ(c, AppConfig::defaults());
  EXPECT_TRUE(sink.events().empty());
}

// Breaks many sections at once to fix the order of the messages across sections. A new check has
// to be given its place in this list if any value set here triggers it.
TEST(Validation, ManyRowsInTheirFixedOrder) {
  AppConfig c;
  c.location.latitude = 95;
  c.location.longitude = NaN;
  c.location.elevation_meters = -501;
  c.timezone = "";
  c.zmanim.alos_minutes_before_sunrise = -1;
  c.zmanim.candle_lighting_minutes_before_sunset = 301;
  // The first entry is valid once trimmed, so only "24:00" is reported. Each bad time gets its own
  // message, which quotes the entry.
  c.services.shacharis = {" 07:05 ", "24:00"};
  c.services.mincha = {"07:00:00"};
  c.services.maariv = {"7.05"};
  c.classes.items = {{"19:0", "shiur"}, {"20:00", "ok"}};
  // Rules are numbered from 1 by their position in the list, including those that give no message.
  // The middle rule is disabled and does not round, so its increment of 0 is accepted, yet it
  // still takes number 2 and the last rule is reported as rule 3.
  ServiceRule wide;
  wide.offset_minutes = 800;
  wide.rounding = ScheduleRounding::up;
  wide.rounding_minutes = 0;
  ServiceRule unrounded;
  unrounded.enabled = false;
  unrounded.rounding = ScheduleRounding::none;
  unrounded.rounding_minutes = 0;
  ServiceRule fine_steps;
  fine_steps.offset_minutes = -721;
  // The rounding mode is left at its default here, and the increment of 61 is still reported, so
  // the default mode is one that needs a valid increment.
  fine_steps.rounding_minutes = 61;
  c.services.rules = {wide, unrounded, fine_steps};
  c.ui.scroll_speed_multiplier = 0.09f;
  c.weather.enabled = true;
  c.weather.user_agent = "  ";
  c.weather.refresh_minutes = 0;
  c.weather.max_periods = 41;
  c.branding.background_opacity = static_cast<float>(INF);
  c.branding.logo_height = static_cast<float>(NaN);
  // No switch is set for the overrides or the Hayom Yom dataset, yet their blank directories are
  // reported. The raw day dataset is switched on explicitly before its directory is made blank.
  c.overrides.dir = " ";
  c.datasets.hayom_yom_dir = "";
  c.datasets.day_raw_enabled = true;
  c.datasets.day_raw_dir = "\t";
  c.alerts.sof_zman_ksh_lead_seconds = 0;
  c.alerts.sof_zman_ksh_flash_hz = 10.5f;
  // The duration limit applies even with the sound switched off: 121 is reported although nothing
  // would play.
  c.alerts.sof_zman_ksh_sound_enabled = false;
  c.alerts.sof_zman_ksh_sound_seconds = 121;
  c.experimental.web_embed_enabled = true;
  c.experimental.web_embed_url = " ";
  c.remote_management.enabled = true;
  c.remote_management.service_url = "https://service.example/api";
  c.remote_management.poll_seconds = 14;
  c.remote_management.protocol_version = 3;
  c.payments.enabled = true;
  c.payments.rotation_seconds = 301;
  c.payments.gateway_enabled = true;
  // The path makes this an invalid gateway address. It is reported once for the gateway itself and
  // again for Cash App, whose label leads to a link that goes through the gateway.
  c.payments.gateway_base_url = "https://gateway.example/x";
  c.payments.board_id = "main board";
  c.payments.campaign_id = " ";
  // Disabled accounts still have their links checked. With all of them off, the enable-one message
  // comes first, followed by the messages for the links set below.
  for (PaymentProvider p : PAYMENT_PROVIDERS) c.payments.account(p).enabled = false;
  c.payments.zelle.payment_url = "http://x";
  c.payments.cash_app.account_label = "$Name";
  c.payments.venmo.payment_url = "http://ignored";
  // Imported image data makes validation skip this account, so the http link set just above gives
  // no message.
  c.payments.venmo.qr_image_data = "iVBORw0KGgo=";
  // The host merely starts with the text paypal.com and belongs to another domain, so a prefix
  // comparison would wrongly accept it.
  c.payments.paypal.payment_url = "https://paypal.com.evil.example/";

  const Messages expected = {
      "Latitude must be between -90 and 90.",
      "Longitude must be between -180 and 180.",
      "Elevation must be between -500 and 9000 meters.",
      "Invalid timezone: \"\" (example: America/New_York).",
      "Alos offset must be between 0 and 300 minutes.",
      "Candle-lighting offset must be between 0 and 300 minutes.",
      "Shacharis time \"24:00\" must use HH:MM (24-hour).",
      "Mincha time \"07:00:00\" must use HH:MM (24-hour).",
      "Maariv time \"7.05\" must use HH:MM (24-hour).",
      "Shiur time \"19:0\" for \"shiur\" must use HH:MM (24-hour).",
      "Tefillah rule 1 offset must be between -720 and 720 minutes.",
      "Tefillah rule 1 rounding increment must be between 1 and 60 minutes.",
      "Tefillah rule 3 offset must be between -720 and 720 minutes.",
      "Tefillah rule 3 rounding increment must be between 1 and 60 minutes.",
      "Scroll speed multiplier must be between 0.1 and 3.0.",
      "Weather User-Agent must include real operator contact information.",
      "Weather refresh interval must be at least one minute.",
      "Weather forecast periods must be between 2 and 40.",
      "Background opacity must be a finite number.",
      "Logo height must be a finite number.",
      "Overrides directory cannot be empty when overrides are enabled.",
      "Hayom Yom dataset directory cannot be empty when the dataset is enabled.",
      "Raw day dataset directory cannot be empty when the dataset is enabled.",
      "Sof Zman Shema alert lead must be between 1 and 3600 seconds.",
      "Sof Zman Shema flash rate must be between 0.25 and 10 Hz.",
      "Sof Zman Shema sound duration cannot exceed 120 seconds.",
      "Live stream URL cannot be empty while embedding is enabled.",
      "Remote management service must be an HTTPS origin.",
      "Remote management polling must be between 15 and 3600 seconds.",
      "Remote management protocol must be version 1 or 2.",
      "Payment QR rotation must be between 1 and 300 seconds.",
      "Enable at least one payment method when the payment panel is enabled.",
      "payment gateway URL must be an HTTPS origin without a path.",
      "Payment board ID must contain 1-64 letters, numbers, hyphens, or underscores.",
      "Payment campaign ID must contain 1-64 letters, numbers, hyphens, or underscores.",
      "Zelle payment URL must begin with https://.",
      "Cash App payment gateway URL must be an HTTPS origin without a path.",
      "PayPal payment URL must use paypal.com or paypal.me.",
  };
  EXPECT_EQ(c.validation_errors(), expected);
  // Pure: the same configuration gives the same list.
  EXPECT_EQ(c.validation_errors(), expected);
}

// Runs each limit twice, on the last accepted value and just past it. The second run must give
// exactly the row's message and nothing else.
TEST(Validation, BoundariesPassAndOneStepBeyondFails) {
  struct Row {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. With beyond false
    // the setter writes the accepted value, with true the refused one; any switch the check
    // depends on is set in both cases.
    void (*set)(AppConfig&, bool beyond);
    const char* message;
  };
  // A few rows are not plain limits. Logo opacity accepts -3 and only has to be finite. With the
  // Shema alert off, a flash rate of 99 passes, but NaN is still refused, with a different message
  // from the range check. The campaign ID passes with spaces around it, while the dot in "a.b" is
  // refused.
  const Row rows[] = {
      {"latitude 90", [](AppConfig& c, bool b) { c.location.latitude = b ? 90.0001 : 90; }, "Latitude must be between -90 and 90."},
      {"latitude -90", [](AppConfig& c, bool b) { c.location.latitude = b ? -90.0001 : -90; }, "Latitude must be between -90 and 90."},
      {"longitude 180", [](AppConfig& c, bool b) { c.location.longitude = b ? 180.0001 : 180; }, "Longitude must be between -180 and 180."},
      {"longitude -180", [](AppConfig& c, bool b) { c.location.longitude = b ? -INF : -180; }, "Longitude must be between -180 and 180."},
      {"elevation -500", [](AppConfig& c, bool b) { c.location.elevation_meters = b ? -500.5 : -500; }, "Elevation must be between -500 and 9000 meters."},
      {"elevation 9000", [](AppConfig& c, bool b) { c.location.elevation_meters = b ? 9000.5 : 9000; }, "Elevation must be between -500 and 9000 meters."},
      {"tefillin 0", [](AppConfig& c, bool b) { c.zmanim.tefillin_minutes_before_sunrise = b ? -1 : 0; }, "Tefillin offset must be between 0 and 300 minutes."},
      {"tzeis 300", [](AppConfig& c, bool b) { c.zmanim.tzeis_minutes_after_sunset = b ? 301 : 300; }, "Tzeis offset must be between 0 and 300 minutes."},
      {"motzaei 300", [](AppConfig& c, bool b) { c.zmanim.motzaei_shabbat_minutes_after_sunset = b ? 301 : 300; }, "Motzaei Shabbos offset must be between 0 and 300 minutes."},
      {"rule offset -720", [](AppConfig& c, bool b) { c.services.rules = {ServiceRule{.offset_minutes = b ? -721 : -720}}; }, "Tefillah rule 1 offset must be between -720 and 720 minutes."},
      {"rule offset 720", [](AppConfig& c, bool b) { c.services.rules = {ServiceRule{.offset_minutes = b ? 721 : 720}}; }, "Tefillah rule 1 offset must be between -720 and 720 minutes."},
      {"rounding 1", [](AppConfig& c, bool b) { c.services.rules = {ServiceRule{.rounding = ScheduleRounding::down, .rounding_minutes = b ? 0u : 1u}}; }, "Tefillah rule 1 rounding increment must be between 1 and 60 minutes."},
      {"rounding 60", [](AppConfig& c, bool b) { c.services.rules = {ServiceRule{.rounding_minutes = b ? 61u : 60u}}; }, "Tefillah rule 1 rounding increment must be between 1 and 60 minutes."},
      {"scroll 0.1", [](AppConfig& c, bool b) { c.ui.scroll_speed_multiplier = b ? 0.0999f : 0.1f; }, "Scroll speed multiplier must be between 0.1 and 3.0."},
      {"scroll 3.0", [](AppConfig& c, bool b) { c.ui.scroll_speed_multiplier = b ? 3.001f : 3.0f; }, "Scroll speed multiplier must be between 0.1 and 3.0."},
      {"scroll NaN", [](AppConfig& c, bool b) { c.ui.scroll_speed_multiplier = b ? static_cast<float>(NaN) : 1.0f; }, "Scroll speed multiplier must be between 0.1 and 3.0."},
      {"periods 2", [](AppConfig& c, bool b) { c.weather.enabled = true; c.weather.max_periods = b ? 1 : 2; }, "Weather forecast periods must be between 2 and 40."},
      {"periods 40", [](AppConfig& c, bool b) { c.weather.enabled = true; c.weather.max_periods = b ? 41 : 40; }, "Weather forecast periods must be between 2 and 40."},
      {"refresh 1", [](AppConfig& c, bool b) { c.weather.enabled = true; c.weather.refresh_minutes = b ? 0 : 1; }, "Weather refresh interval must be at least one minute."},
      {"lead 1", [](AppConfig& c, bool b) { c.alerts.sof_zman_ksh_lead_seconds = b ? 0 : 1; }, "Sof Zman Shema alert lead must be between 1 and 3600 seconds."},
      {"lead 3600", [](AppConfig& c, bool b) { c.alerts.sof_zman_ksh_lead_seconds = b ? 3601 : 3600; }, "Sof Zman Shema alert lead must be between 1 and 3600 seconds."},
      {"flash 0.25", [](AppConfig& c, bool b) { c.alerts.sof_zman_ksh_flash_hz = b ? 0.2499f : 0.25f; }, "Sof Zman Shema flash rate must be between 0.25 and 10 Hz."},
      {"flash 10", [](AppConfig& c, bool b) { c.alerts.sof_zman_ksh_flash_hz = b ? 10.001f : 10.0f; }, "Sof Zman Shema flash rate must be between 0.25 and 10 Hz."},
      {"flash NaN", [](AppConfig& c, bool b) { c.alerts.sof_zman_ksh_flash_hz = b ? static_cast<float>(NaN) : 2.0f; }, "Sof Zman Shema flash rate must be between 0.25 and 10 Hz."},
      {"sound 120", [](AppConfig& c, bool b) { c.alerts.sof_zman_ksh_sound_seconds = b ? 121 : 120; }, "Sof Zman Shema sound duration cannot exceed 120 seconds."},
      {"poll 15", [](AppConfig& c, bool b) { c.remote_management.enabled = true; c.remote_management.poll_seconds = b ? 14 : 15; }, "Remote management polling must be between 15 and 3600 seconds."},
      {"poll 3600", [](AppConfig& c, bool b) { c.remote_management.enabled = true; c.remote_management.poll_seconds = b ? 3601 : 3600; }, "Remote management polling must be between 15 and 3600 seconds."},
      {"protocol 2", [](AppConfig& c, bool b) { c.remote_management.enabled = true; c.remote_management.protocol_version = b ? 0 : 2; }, "Remote management protocol must be version 1 or 2."},
      {"rotation 1", [](AppConfig& c, bool b) { c.payments.enabled = true; c.payments.rotation_seconds = b ? 0 : 1; }, "Payment QR rotation must be between 1 and 300 seconds."},
      {"rotation 300", [](AppConfig& c, bool b) { c.payments.enabled = true; c.payments.rotation_seconds = b ? 301 : 300; }, "Payment QR rotation must be between 1 and 300 seconds."},
      {"board id 64", [](AppConfig& c, bool b) { c.payments.enabled = c.payments.gateway_enabled = true; c.payments.board_id = std::string(b ? 65 : 64, 'x'); }, "Payment board ID must contain 1-64 letters, numbers, hyphens, or underscores."},
      {"campaign id trimmed", [](AppConfig& c, bool b) { c.payments.enabled = c.payments.gateway_enabled = true; c.payments.campaign_id = b ? "a.b" : " a-b_C9 "; }, "Payment campaign ID must contain 1-64 letters, numbers, hyphens, or underscores."},
      {"logo opacity", [](AppConfig& c, bool b) { c.branding.logo_opacity = b ? -static_cast<float>(INF) : -3.0f; }, "Logo opacity must be a finite number."},
      {"flash off NaN", [](AppConfig& c, bool b) { c.alerts.sof_zman_ksh_enabled = false; c.alerts.sof_zman_ksh_flash_hz = b ? static_cast<float>(NaN) : 99.0f; }, "Sof Zman Shema flash rate must be a finite number."},
  };
  // Both runs begin with a fresh configuration, so nothing carries over from the accepted value or
  // from an earlier row. Rows that enable a section also show that the section's remaining
  // defaults are valid.
  for (const Row& row : rows) {
    AppConfig at;
    row.set(at, false);
    EXPECT_EQ(at.validation_errors(), Messages{}) << row.what;
    AppConfig beyond;
    row.set(beyond, true);
    EXPECT_EQ(beyond.validation_errors(), Messages{row.message}) << row.what;
  }
}

TEST(Validation, TimeZonesAndFixedTimes) {
  AppConfig c;
  c.timezone = "America/New_York";
  EXPECT_EQ(c.validation_errors(), Messages{});
  // Unlike the fixed times, a zone name is not trimmed: one trailing space makes it unknown, and
  // the message quotes it with that space.
  c.timezone = "America/New_York ";
  EXPECT_EQ(c.validation_errors(), Messages{"Invalid timezone: \"America/New_York \" (example: America/New_York)."});

  // Starts over because the bad zone would otherwise add its own message to the list.
  c = AppConfig{};
  // Trimming does not rescue "07:5 ", whose minute has one digit. The message shows the entry as
  // typed, trailing space included.
  c.services.shacharis = {" 07:05 ", "7:05", "07:5 "};
  c.classes.items = {{" 20:00", "a"}};
  EXPECT_EQ(c.validation_errors(), Messages{"Shacharis time \"07:5 \" must use HH:MM (24-hour)."});
}

// The three fixed lists and the rules count together. With the lists empty, a disabled rule does
// not meet the requirement, and enabling that same rule is enough to clear the message.
TEST(Validation, AtLeastOneServiceTimeOrEnabledRule) {
  const std::string none = "At least one fixed tefillah time or enabled automatic rule is required.";
  AppConfig c;
  c.services.shacharis.clear();
  c.services.mincha.clear();
  c.services.maariv.clear();
  EXPECT_EQ(c.validation_errors(), Messages{none});
  c.services.rules = {ServiceRule{.enabled = false}};
  EXPECT_EQ(c.validation_errors(), Messages{none});
  c.services.rules[0].enabled = true;
  EXPECT_EQ(c.validation_errors(), Messages{});
  // An invalid entry still counts as a time.
  c.services.rules.clear();
  c.services.maariv = {"late"};
  EXPECT_EQ(c.validation_errors(), Messages{"Maariv time \"late\" must use HH:MM (24-hour)."});
}

TEST(Validation, WeatherUserAgentAndRemoteServiceOrigin) {
  AppConfig c;
  c.weather.enabled = true;
  EXPECT_EQ(c.validation_errors(), Messages{});
  // The words "set contact" mark an agent that nobody has filled in. The comparison is
  // case-sensitive, so the capitalised variant below passes.
  c.weather.user_agent = "Board (set contact here)";
  EXPECT_EQ(c.validation_errors(), Messages{"Weather User-Agent must include real operator contact information."});
  c.weather.user_agent = "Board (Set Contact here)";
  EXPECT_EQ(c.validation_errors(), Messages{});

  const std::string not_origin = "Remote management service must be an HTTPS origin.";
  c = AppConfig{};
  c.remote_management.enabled = true;
  // An origin may carry a port, a single closing slash and spaces around it.
  for (const char* ok : {"https://service.example", "https://service.example/", " https://service.example:8443 "}) {
    c.remote_management.service_url = ok;
    EXPECT_EQ(c.validation_errors(), Messages{}) << ok;
  }
  // A path, plain http, a user part, a bare question mark, a fragment, an empty text and a missing
  // host are all refused with the same message.
  for (const char* bad : {"https://service.example/api", "http://service.example", "https://u@service.example",
                          "https://service.example?", "https://service.example/#", "", "https://"}) {
    c.remote_management.service_url = bad;
    EXPECT_EQ(c.validation_errors(), Messages{not_origin}) << bad;
  }
}

TEST(Validation, PaymentAccounts) {
  // Every account disabled and without a link: only the enable-one message.
  AppConfig c = all_payment_accounts_disabled();
  // Without an image or a link Zelle would be reported if it were enabled. Being disabled, it adds
  // nothing to the enable-one message.
  c.payments.zelle.qr_image.clear();
  EXPECT_EQ(c.validation_errors(),
            Messages{"Enable at least one payment method when the payment panel is enabled."});

  // An enabled account needs a usable link or an official image; a malformed link adds its error.
  c = AppConfig{};
  c.payments.enabled = true;
  // A blank image name counts as no image, so Zelle is reported. Cash App loses its image too, but
  // its label alone is enough to give it a usable link.
  c.payments.zelle.qr_image = " ";
  c.payments.cash_app.qr_image.clear();
  c.payments.cash_app.account_label = "$Name";
  // Venmo is disabled by default, so its bad link is reported without the "needs" message. PayPal
  // is enabled and has no image, so a link to the wrong host brings both messages, the "needs" one
  // first. The custom account has an image and is reported for its link only.
  c.payments.venmo.payment_url = "http://x";
  c.payments.paypal.enabled = true;
  c.payments.paypal.payment_url = "https://paypal.example/";
  c.payments.custom.enabled = true;
  c.payments.custom.payment_url = "http://x";
  c.payments.custom.qr_image = "official.png";
  EXPECT_EQ(c.validation_errors(), (Messages{
                                       "Zelle needs a payment URL or an official QR image.",
                                       "Venmo payment URL must begin with https://.",
                                       "PayPal needs a payment URL or an official QR image.",
                                       "PayPal payment URL must use paypal.com or paypal.me.",
                                       "Other payment link payment URL must begin with https://.",
                                   }));

  // An imported image skips the account's checks.
  c.payments.paypal.qr_image_data = "data:image/png;base64,AAAA";
  // Blank image data does not count as an import, so Zelle keeps its message. Both PayPal messages
  // disappear although its link is still wrong.
  c.payments.zelle.qr_image_data = "  ";
  EXPECT_EQ(c.validation_errors(), (Messages{
                                       "Zelle needs a payment URL or an official QR image.",
                                       "Venmo payment URL must begin with https://.",
                                       "Other payment link payment URL must begin with https://.",
                                   }));

  // Payments off: none of the payment rows runs.
  c.payments.enabled = false;
  EXPECT_EQ(c.validation_errors(), Messages{});
}

// A bad gateway setting is reported once for the gateway and then under the name of each account
// whose link would go through it.
TEST(Validation, GatewayErrorsRepeatPerAccountWithALink) {
  AppConfig c;
  c.payments.enabled = true;
  c.payments.gateway_enabled = true;
  c.payments.board_id = "main board";
  c.payments.zelle.qr_image.clear();
  // The link itself is well formed, but the bad board ID leaves it unusable. As Zelle has no image
  // to fall back on, it gets the "needs" message as well as the board ID message.
  c.payments.zelle.payment_url = "https://bank.example/pay";
  c.payments.cash_app.payment_url = "$Name";  // keeps its official image
  c.payments.venmo.enabled = true;            // no link: the gateway is not consulted
  EXPECT_EQ(c.validation_errors(), (Messages{
                                       "Payment board ID must contain 1-64 letters, numbers, hyphens, or underscores.",
                                       "Zelle needs a payment URL or an official QR image.",
                                       "Zelle board ID must contain 1-64 letters, numbers, hyphens, or underscores.",
                                       "Cash App board ID must contain 1-64 letters, numbers, hyphens, or underscores.",
                                       "Venmo needs a payment URL or an official QR image.",
                                   }));
  // A valid board ID clears the gateway message and both accounts that depended on it. Venmo
  // remains because it has neither a link nor an image.
  c.payments.board_id = "main";
  EXPECT_EQ(c.validation_errors(), Messages{"Venmo needs a payment URL or an official QR image."});
}

// Revisions 0 and 1 are raised to 2, while a higher one such as 5 is kept and not lowered.
TEST(Normalisation, MigratesOldValues) {
  AppConfig c;
  c.config_revision = 0;
  c.normalize_runtime();
  EXPECT_EQ(c.config_revision, 2u);
  c.config_revision = 1;
  c.normalize_runtime();
  EXPECT_EQ(c.config_revision, 2u);
  c.config_revision = 5;
  c.normalize_runtime();
  EXPECT_EQ(c.config_revision, 5u);

  // The old placeholder, even with spaces around it, becomes the default user agent.
  c.weather.enabled = true;
  // This text contains "set contact", which would switch weather off. The replacement therefore
  // has to happen before the contact check, as the empty log and the still enabled weather below
  // confirm.
  c.weather.user_agent = "  Halvoro/0.1 (set contact in config.toml) ";
  {
    halvoro::log::CaptureSink sink;
    c.normalize_runtime();
    EXPECT_TRUE(sink.events().empty());
  }
  EXPECT_EQ(c.weather.user_agent, DEFAULT_WEATHER_USER_AGENT);
  EXPECT_TRUE(c.weather.enabled);
}

// Covers agents that are blank or still ask for a contact but are not the old placeholder. The
// upper-case variant shows that the placeholder is matched with its exact case; it is not
// replaced, so weather goes off instead.
TEST(Normalisation, SwitchesWeatherOffWithoutARealContact) {
  for (const char* agent : {"   ", "", "HALVORO/0.1 (set contact in config.toml)", "Board (set contact)"}) {
    AppConfig c;
    c.weather.enabled = true;
    c.weather.user_agent = agent;
    // Taken before normalising, because afterwards weather is off and the agent is no longer
    // checked.
    const Messages before = c.validation_errors();
    EXPECT_EQ(before, Messages{"Weather User-Agent must include real operator contact information."}) << agent;
    // A new sink for each agent lets the count below start from zero.
    halvoro::log::CaptureSink sink;
    c.normalize_runtime();
    EXPECT_FALSE(c.weather.enabled) << agent;
    // The agent text is kept as entered; only the switch changes.
    EXPECT_EQ(c.weather.user_agent, agent);
    const auto events = sink.events();
    // This has to stop the test on failure, since the lines below read events[0].
    ASSERT_EQ(events.size(), 1u) << agent;
    EXPECT_EQ(events[0].level, halvoro::log::Level::Warn);
    EXPECT_EQ(events[0].target, "halvoro::config");
    EXPECT_EQ(events[0].message, "disabling weather until a real operator contact is configured in its User-Agent");
    EXPECT_TRUE(events[0].fields.empty());
    EXPECT_EQ(c.validation_errors(), Messages{});
  }
  // Weather off: the user agent is left alone, nothing is logged.
  AppConfig off;
  off.weather.user_agent = "";
  halvoro::log::CaptureSink sink;
  off.normalize_runtime();
  EXPECT_TRUE(sink.events().empty());
}

TEST(Normalisation, RetiredKotelStreamMovesToTheKotelPreset) {
  AppConfig c;
  c.experimental.web_embed_enabled = true;
  c.experimental.web_embed_muted = false;
  // The host is made up and only the stream ID matches, so the ID within the address is what
  // triggers the move.
  c.experimental.web_embed_url = "https://video.example/embed/" + std::string(OLD_KOTEL_STREAM_ID);
  c.experimental.web_embed_kind = WebEmbedKind::streamvu_direct_hls;
  c.experimental.web_embed_preset = WebEmbedPreset::custom;
  // The preset, address and kind are replaced together, while the user's enabled and muted choices
  // are kept.
  c.normalize_runtime();
  EXPECT_EQ(c.experimental.web_embed_preset, WebEmbedPreset::kotel);
  EXPECT_EQ(c.experimental.web_embed_url, KOTEL_URL);
  EXPECT_EQ(c.experimental.web_embed_kind, WebEmbedKind::iframe);
  EXPECT_TRUE(c.experimental.web_embed_enabled);
  EXPECT_FALSE(c.experimental.web_embed_muted);

  // Nothing is clamped into range by normalisation.
  AppConfig wild;
  // Both values are far outside their limits of 90 and 3.0. Normalising must leave them for
  // validation to report.
  wild.location.latitude = 500;
  wild.ui.scroll_speed_multiplier = 99;
  const AppConfig before = wild;
  wild.normalize_runtime();
  EXPECT_EQ(wild, before);
}

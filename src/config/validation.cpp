// AppConfig::normalize_runtime and AppConfig::validation_errors. The order of the messages is
// part of the contract: the Owner Center, the remote client and the logs all show them as given.

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/url/url.h"
#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/config/app_config.h"
#include "src/config/constants.h"
#include "src/config/payment_links.h"
#include "src/config/presets.h"
#include "src/config/time_of_day.h"

namespace halvoro::config {

namespace {

using unicode::trim;

// White space alone counts as no contact. The phrase is matched in lower case only and anywhere in
// the text.
bool lacks_operator_contact(std::string_view user_agent) {
  const std::string_view t = trim(user_agent);
  return t.empty() || t.find("set contact") != std::string_view::npos;
}

// An absolute https URL that is nothing but an origin (the parser gives a bare host the path "/").
bool is_https_origin(std::string_view text) {
  // White space around the text is tolerated. A port is not tested, so an origin that has one can
  // pass.
  const auto parsed = url::parse(trim(text));
  return parsed && parsed->scheme() == "https" && parsed->host() && !parsed->host()->empty() &&
         parsed->username().empty() && parsed->password().empty() && parsed->path() == "/" &&
         !parsed->query() && !parsed->fragment();
}

// Both ends belong to the range, and NaN and the infinities are outside it. The three arguments
// must share one type: a float field needs float limits such as 0.25f, or the call does not
// compile.
template <typename F>
bool in_range(F value, F lo, F hi) {
  return std::isfinite(value) && value >= lo && value <= hi;
}

// A message is the validator's own text unless it quotes a value (`MaskedText::quoted`).
class Messages {
 public:
  void add(MaskedText message) { list_.push_back(std::move(message)); }
  // For texts built at run time from labels, rule numbers and fixed words. A value quoted from the
  // configuration goes through MaskedText::quoted and add instead.
  void add_own(std::string message) { add(MaskedText::own(message)); }
  void finite(double value, std::string_view field) {
    if (!std::isfinite(value)) add_own(std::string(field) + " must be a finite number.");
  }
  // Leaves the list moved from, so it is called once, after the last check.
  std::vector<MaskedText> take() { return std::move(list_); }

 private:
  std::vector<MaskedText> list_;
};

void check_times(Messages& out, std::string_view service, const std::vector<std::string>& times) {
  for (const auto& entry : times) {
    // Each bad entry gets a message of its own, so one list can add several.
    if (!is_time_of_day(entry)) {
      out.add(MaskedText::own(service) + " time \"" + MaskedText::quoted(entry) + "\" must use HH:MM (24-hour).");
    }
  }
}

// One account can add two messages: enabled, without an image and with a link that breaks a rule.
// The link error is reported for disabled accounts too, and for those with an image path.
void check_account(Messages& out, PaymentProvider provider, const PaymentsConfig& payments) {
  const PaymentAccountConfig& account = payments.account(provider);
  // An imported image is shown as it is; the link is not used.
  if (account.qr_image_data && !trim(*account.qr_image_data).empty()) return;
  const std::string label(provider_label(provider));
  const PaymentLinkResult link = payment_target_link(provider, account, payments);
  // The result has three outcomes: an error, success without a link, and a link. Only the last one
  // is usable.
  const bool usable = link && link->has_value();
  if (account.enabled && trim(account.qr_image).empty() && !usable) {
    out.add_own(label + " needs a payment URL or an official QR image.");
  }
  // The link rules' texts are their own; none quotes the account.
  if (!link) out.add_own(label + " " + link.error());
}

}  // namespace

void AppConfig::normalize_runtime() {
  // A floor, not an assignment: 1 becomes 2, while 7 stays 7.
  if (config_revision < 2) config_revision = 2;

  // Comes before the contact check, so that the check judges the replacement and not the old
  // placeholder.
  if (trim(weather.user_agent) == OLD_WEATHER_USER_AGENT_PLACEHOLDER) {
    weather.user_agent = std::string(DEFAULT_WEATHER_USER_AGENT);
  }
  // Weather that is still enabled after this step has a contact, so the User-Agent message of
  // validation_messages arises only for a configuration that was not normalized or was changed
  // afterwards.
  if (weather.enabled && lacks_operator_contact(weather.user_agent)) {
    log::warn(log::target::CONFIG, "disabling weather until a real operator contact is configured in its User-Agent");
    weather.enabled = false;
  }

  if (has_old_kotel_stream_id(experimental.web_embed_url)) experimental.apply_preset(WebEmbedPreset::kotel);
}

// Gives the same messages in the same order as plain strings, without the distinction between own
// and quoted text.
std::vector<std::string> AppConfig::validation_errors() const {
  std::vector<std::string> out;
  for (const MaskedText& m : validation_messages()) out.push_back(m.text());
  return out;
}

// Collects the problems instead of stopping at the first; an empty result means that the
// configuration passed. Nothing is changed: a text trimmed for a test stays untrimmed in the
// configuration. Messages follow the order of the blocks, so a new check belongs where its message
// should appear.
std::vector<MaskedText> AppConfig::validation_messages() const {
  Messages out;

  if (!in_range(location.latitude, -90.0, 90.0)) out.add("Latitude must be between -90 and 90.");
  if (!in_range(location.longitude, -180.0, 180.0)) out.add("Longitude must be between -180 and 180.");
  if (!in_range(location.elevation_meters, -500.0, 9000.0)) {
    out.add("Elevation must be between -500 and 9000 meters.");
  }

  // An absent zone passes, but a present and empty one is refused, because is_known_time_zone is
  // false for it.
  if (timezone && !is_known_time_zone(*timezone)) {
    out.add("Invalid timezone: \"" + MaskedText::quoted(*timezone) + "\" (example: America/New_York).");
  }

  // The rows are checked in this order, which is also the order of their messages. Offsets of 0
  // and 300 both pass.
  const std::pair<std::int64_t, std::string_view> offsets[] = {
      {zmanim.alos_minutes_before_sunrise, "Alos offset"},
      {zmanim.tefillin_minutes_before_sunrise, "Tefillin offset"},
      {zmanim.tzeis_minutes_after_sunset, "Tzeis offset"},
      {zmanim.motzaei_shabbat_minutes_after_sunset, "Motzaei Shabbos offset"},
      {zmanim.candle_lighting_minutes_before_sunset, "Candle-lighting offset"},
  };
  for (const auto& [value, label] : offsets) {
    if (value < 0 || value > 300) out.add_own(std::string(label) + " must be between 0 and 300 minutes.");
  }

  check_times(out, "Shacharis", services.shacharis);
  check_times(out, "Mincha", services.mincha);
  check_times(out, "Maariv", services.maariv);

  for (const auto& item : classes.items) {
    if (!is_time_of_day(item.time)) {
      out.add("Shiur time \"" + MaskedText::quoted(item.time) + "\" for \"" + MaskedText::quoted(item.label_he) +
              "\" must use HH:MM (24-hour).");
    }
  }

  // Disabled rules do not count: a schedule with no fixed times and only disabled rules is refused
  // below.
  bool any_rule_enabled = false;
  for (const auto& rule : services.rules) any_rule_enabled = any_rule_enabled || rule.enabled;
  if (services.shacharis.empty() && services.mincha.empty() && services.maariv.empty() && !any_rule_enabled) {
    out.add("At least one fixed tefillah time or enabled automatic rule is required.");
  }

  // Disabled rules are checked as well, so an error in one blocks the configuration before the
  // rule is ever switched on.
  for (std::size_t i = 0; i < services.rules.size(); ++i) {
    const ServiceRule& rule = services.rules[i];
    // Counted from 1 for the reader: index 0 is reported as rule 1.
    const std::string n = std::to_string(i + 1);
    if (rule.offset_minutes < -720 || rule.offset_minutes > 720) {
      out.add_own("Tefillah rule " + n + " offset must be between -720 and 720 minutes.");
    }
    // Without rounding the increment is ignored, so even 0 passes.
    if (rule.rounding != ScheduleRounding::none && (rule.rounding_minutes < 1 || rule.rounding_minutes > 60)) {
      out.add_own("Tefillah rule " + n + " rounding increment must be between 1 and 60 minutes.");
    }
  }

  // The limits are constants, but the message spells them out; a change to one needs a change to
  // the other.
  if (!in_range(ui.scroll_speed_multiplier, SCROLL_SPEED_MIN, SCROLL_SPEED_MAX)) out.add("Scroll speed multiplier must be between 0.1 and 3.0.");

  // Switched-off weather may hold any of these values; they are tested only while it is enabled.
  if (weather.enabled) {
    if (lacks_operator_contact(weather.user_agent)) {
      out.add("Weather User-Agent must include real operator contact information.");
    }
    if (weather.refresh_minutes == 0) out.add("Weather refresh interval must be at least one minute.");
    if (weather.max_periods < 2 || weather.max_periods > 40) out.add("Weather forecast periods must be between 2 and 40.");
  }

  // No range is checked here, but a non-finite value could not be written to JSON and read back.
  out.finite(branding.background_opacity, "Background opacity");
  out.finite(branding.logo_opacity, "Logo opacity");
  out.finite(branding.logo_height, "Logo height");

  // An empty directory is accepted while its switch is off; the two dataset checks below work the
  // same way.
  if (overrides.enabled && trim(overrides.dir).empty()) {
    out.add("Overrides directory cannot be empty when overrides are enabled.");
  }
  if (datasets.hayom_yom_enabled && trim(datasets.hayom_yom_dir).empty()) {
    out.add("Hayom Yom dataset directory cannot be empty when the dataset is enabled.");
  }
  if (datasets.day_raw_enabled && trim(datasets.day_raw_dir).empty()) {
    out.add("Raw day dataset directory cannot be empty when the dataset is enabled.");
  }

  if (alerts.sof_zman_ksh_enabled) {
    if (alerts.sof_zman_ksh_lead_seconds < 1 || alerts.sof_zman_ksh_lead_seconds > 3600) {
      out.add("Sof Zman Shema alert lead must be between 1 and 3600 seconds.");
    }
    if (!in_range(alerts.sof_zman_ksh_flash_hz, 0.25f, 10.0f)) {
      out.add("Sof Zman Shema flash rate must be between 0.25 and 10 Hz.");
    }
    // There is no lower limit, and the test applies whether or not the sound is enabled.
    if (alerts.sof_zman_ksh_sound_seconds > 120) out.add("Sof Zman Shema sound duration cannot exceed 120 seconds.");
  } else {
    // With the alert off the range does not matter, but the value must still be finite, for the
    // reason given at the branding values.
    out.finite(alerts.sof_zman_ksh_flash_hz, "Sof Zman Shema flash rate");
  }

  if (experimental.web_embed_enabled && trim(experimental.web_embed_url).empty()) {
    out.add("Live stream URL cannot be empty while embedding is enabled.");
  }

  if (remote_management.enabled) {
    if (!is_https_origin(remote_management.service_url)) out.add("Remote management service must be an HTTPS origin.");
    if (remote_management.poll_seconds < 15 || remote_management.poll_seconds > 3600) {
      out.add("Remote management polling must be between 15 and 3600 seconds.");
    }
    if (remote_management.protocol_version != 1 && remote_management.protocol_version != 2) {
      out.add("Remote management protocol must be version 1 or 2.");
    }
  }

  // With the panel off nothing about payments is checked, neither the gateway nor the accounts.
  if (payments.enabled) {
    if (payments.rotation_seconds < PAYMENT_ROTATION_MIN_SECONDS || payments.rotation_seconds > PAYMENT_ROTATION_MAX_SECONDS) {
      out.add("Payment QR rotation must be between 1 and 300 seconds.");
    }
    bool any_account = false;
    for (PaymentProvider p : PAYMENT_PROVIDERS) any_account = any_account || payments.account(p).enabled;
    if (!any_account) out.add("Enable at least one payment method when the payment panel is enabled.");

    if (payments.gateway_enabled) {
      // Only the error is of interest here; the origin itself is dropped.
      if (auto origin = gateway_origin(payments.gateway_base_url); !origin) out.add_own(origin.error());
      if (!is_valid_gateway_identifier(trim(payments.board_id))) {
        out.add("Payment board ID must contain 1-64 letters, numbers, hyphens, or underscores.");
      }
      if (!is_valid_gateway_identifier(trim(payments.campaign_id))) {
        out.add("Payment campaign ID must contain 1-64 letters, numbers, hyphens, or underscores.");
      }
    }

    // Disabled providers are passed in too, because check_account also reports their link errors.
    for (PaymentProvider p : PAYMENT_PROVIDERS) check_account(out, p, payments);
  }

  return out.take();
}

}  // namespace halvoro::config

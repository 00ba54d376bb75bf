/*
 * Builds one nested JSON value from an AppConfig, with a small Builder converting each field. A
 * conversion hands back a value even when an enum has no name; the fault is stored in the
 * Builder's error_, which write_app_config_json checks once the whole object exists. The service
 * rules and class items are built first, as arrays of varying length, and then moved into the one
 * large initializer.
 */
#include "src/config/json_writer.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/config/enums.h"

namespace halvoro::config {
namespace {

using nlohmann::json;

// Collects the first fault while the value is built, so that the builders stay plain expressions.
class Builder {
 public:
  json boolean(bool v) const { return json(v); }
  json unsigned_int(std::uint64_t v) const { return json(v); }
  // Non-negative values take nlohmann's unsigned form, which is also what its parser gives them:
  // 15 becomes unsigned 15, while -15 stays signed. The sign decides the stored type, not the
  // field's C++ type.
  json signed_int(std::int64_t v) const {
    return v >= 0 ? json(static_cast<std::uint64_t>(v)) : json(v);
  }
  // NaN and the infinities turn into null in the value itself, not only when it is written as
  // text. f32 comes through here too and follows the same rule.
  json f64(double v) const { return std::isfinite(v) ? json(v) : json(nullptr); }
  // Widening a float to double is exact.
  json f32(float v) const { return f64(static_cast<double>(v)); }
  // The bytes are stored as they are; no UTF-8 check happens at this point.
  json text(const std::string& v) const { return json(v); }
  // A present but empty text gives an empty string, not null, so it stays distinguishable from an
  // absent one.
  json optional_text(const std::optional<std::string>& v) const {
    return v ? json(*v) : json(nullptr);
  }
  json text_list(const std::vector<std::string>& values) const {
    // Started as an array so that an empty list is written as []; a default-constructed json would
    // stay null if nothing were pushed.
    json out = json::array();
    for (const auto& v : values) out.push_back(v);
    return out;
  }

  // Looks up the variant's name and returns it as a JSON string. The key serves only the error
  // text, so callers pass the full dotted path, such as ui.font.preset; nothing here knows where
  // the value will be placed.
  template <ConfigEnum E>
  json enumeration(std::string_view key, E value) {
    // An empty name is the sign that the value matches no variant.
    std::string_view name = enum_name(value);
    // Only the first fault is kept: once error_ is set, later ones leave it alone.
    if (name.empty() && !error_) {
      error_ = Error("cannot write `" + std::string(key) + "` as JSON: the value is no variant of " +
                     std::string(EnumInfo<E>::type_name));
    }
    // After a fault this is an empty string, a filler that lets the surrounding expression finish.
    // It does not reach the caller, because write_app_config_json then returns the error in place
    // of the object.
    return json(std::string(name));
  }

  // Each element is reported under the same key, without its index. A bad element sets error_, but
  // the loop still runs to its end.
  template <ConfigEnum E>
  json enum_list(std::string_view key, const std::vector<E>& values) {
    json out = json::array();
    for (E v : values) out.push_back(enumeration(key, v));
    return out;
  }

  // Empty as long as every enum converted so far had a name. It is the Builder's only state, and
  // enumeration is the only method that sets it.
  std::optional<Error> error_;
};

// Shared by the five payment accounts so that they all carry the same keys. No enum is converted
// here, so an account cannot cause a fault.
json account(Builder& b, const PaymentAccountConfig& a) {
  // nlohmann reads a brace list as an object when every element is a two-element list starting
  // with a string; one entry that breaks this pattern would turn the whole list into an array.
  return {
      {"enabled", b.boolean(a.enabled)},
      {"account_label", b.text(a.account_label)},
      {"payment_url", b.text(a.payment_url)},
      {"qr_image", b.text(a.qr_image)},
      {"qr_image_data", b.optional_text(a.qr_image_data)},
  };
}

}  // namespace

// Evaluation order settles which fault is reported: the rules are converted before the main
// initializer, and brace lists are evaluated left to right. A bad services.rules.anchor is thus
// reported even if external_display.mode is bad as well.
Result<json> write_app_config_json(const AppConfig& c) {
  Builder b;
  // Keys go in the record's order; the object sorts them itself.

  json rules = json::array();
  // Rules keep their order from the config, and disabled ones are written too, with enabled as
  // false.
  for (const ServiceRule& r : c.services.rules) {
    rules.push_back({
        {"enabled", b.boolean(r.enabled)},
        {"service", b.enumeration("services.rules.service", r.service)},
        {"anchor", b.enumeration("services.rules.anchor", r.anchor)},
        {"offset_minutes", b.signed_int(r.offset_minutes)},
        {"rounding", b.enumeration("services.rules.rounding", r.rounding)},
        {"rounding_minutes", b.unsigned_int(r.rounding_minutes)},
        {"days", b.enum_list("services.rules.days", r.days)},
    });
  }
  json items = json::array();
  for (const ClassItem& item : c.classes.items) {
    // The two pairs form one object that is appended as a single element. push_back would take a
    // two-element list as a key and its value only if the target were an object, so items has to
    // start as an array.
    items.push_back({{"time", b.text(item.time)}, {"label_he", b.text(item.label_he)}});
  }

  // These are references to the sub-records, so nothing is copied.
  const LocationConfig& loc = c.location;
  const ZmanimConfig& z = c.zmanim;
  const ServicesConfig& s = c.services;
  const DatasetsConfig& d = c.datasets;
  const WeatherConfig& wx = c.weather;
  const BrandingConfig& br = c.branding;
  const PaymentsConfig& p = c.payments;
  const RemoteManagementConfig& rm = c.remote_management;
  const AlertsConfig& al = c.alerts;
  const ExperimentalConfig& e = c.experimental;
  const ContentConfig& ct = c.content;

  // rules and items are moved in, so neither may be read after this statement. Nothing lists the
  // members of the records automatically: a new config field is left out of the JSON until it gets
  // an entry here.
  json out = {
      {"config_revision", b.unsigned_int(c.config_revision)},
      {"onboarding_completed", b.boolean(c.onboarding_completed)},
      {"window_title", b.text(c.window_title)},
      {"fullscreen", b.boolean(c.fullscreen)},
      {"sample_mode", b.boolean(c.sample_mode)},
      {"external_display", {{"mode", b.enumeration("external_display.mode", c.external_display.mode)}}},
      {"ticker_text", b.text(c.ticker_text)},
      {"timezone", b.optional_text(c.timezone)},
      {"location",
       {
           {"name", b.text(loc.name)},
           {"zip_code", b.text(loc.zip_code)},
           {"latitude", b.f64(loc.latitude)},
           {"longitude", b.f64(loc.longitude)},
           {"elevation_meters", b.f64(loc.elevation_meters)},
           {"israel", b.boolean(loc.israel)},
       }},
      {"zmanim",
       {
           {"alos_minutes_before_sunrise", b.signed_int(z.alos_minutes_before_sunrise)},
           {"tefillin_minutes_before_sunrise", b.signed_int(z.tefillin_minutes_before_sunrise)},
           {"tzeis_minutes_after_sunset", b.signed_int(z.tzeis_minutes_after_sunset)},
           {"motzaei_shabbat_minutes_after_sunset", b.signed_int(z.motzaei_shabbat_minutes_after_sunset)},
           {"candle_lighting_minutes_before_sunset", b.signed_int(z.candle_lighting_minutes_before_sunset)},
       }},
      {"services",
       {
           {"shacharis", b.text_list(s.shacharis)},
           {"mincha", b.text_list(s.mincha)},
           {"maariv", b.text_list(s.maariv)},
           {"rules", std::move(rules)},
       }},
      {"classes", {{"items", std::move(items)}}},
      {"ui",
       {
           {"language", b.enumeration("ui.language", c.ui.language)},
           {"theme", b.enumeration("ui.theme", c.ui.theme)},
           {"font",
            {
                {"preset", b.enumeration("ui.font.preset", c.ui.font.preset)},
                {"custom_path", b.text(c.ui.font.custom_path)},
            }},
           {"scroll_speed_multiplier", b.f32(c.ui.scroll_speed_multiplier)},
       }},
      {"overrides", {{"enabled", b.boolean(c.overrides.enabled)}, {"dir", b.text(c.overrides.dir)}}},
      {"datasets",
       {
           {"hayom_yom_enabled", b.boolean(d.hayom_yom_enabled)},
           {"hayom_yom_dir", b.text(d.hayom_yom_dir)},
           {"day_raw_enabled", b.boolean(d.day_raw_enabled)},
           {"day_raw_dir", b.text(d.day_raw_dir)},
       }},
      {"weather",
       {
           {"enabled", b.boolean(wx.enabled)},
           {"refresh_minutes", b.unsigned_int(wx.refresh_minutes)},
           {"user_agent", b.text(wx.user_agent)},
           {"max_periods", b.unsigned_int(wx.max_periods)},
       }},
      {"branding",
       {
           {"background_image", b.optional_text(br.background_image)},
           {"background_opacity", b.f32(br.background_opacity)},
           {"logo_image", b.optional_text(br.logo_image)},
           {"logo_opacity", b.f32(br.logo_opacity)},
           {"logo_height", b.f32(br.logo_height)},
           {"logo_position", b.enumeration("branding.logo_position", br.logo_position)},
       }},
      {"payments",
       {
           {"enabled", b.boolean(p.enabled)},
           {"replace", b.enumeration("payments.replace", p.replace)},
           {"rotation_seconds", b.unsigned_int(p.rotation_seconds)},
           {"gateway_enabled", b.boolean(p.gateway_enabled)},
           {"gateway_base_url", b.text(p.gateway_base_url)},
           {"board_id", b.text(p.board_id)},
           {"campaign_id", b.text(p.campaign_id)},
           {"track_impressions", b.boolean(p.track_impressions)},
           {"zelle", account(b, p.zelle)},
           {"cash_app", account(b, p.cash_app)},
           {"venmo", account(b, p.venmo)},
           {"paypal", account(b, p.paypal)},
           {"custom", account(b, p.custom)},
       }},
      {"remote_management",
       {
           {"enabled", b.boolean(rm.enabled)},
           {"service_url", b.text(rm.service_url)},
           {"display_name", b.text(rm.display_name)},
           {"board_id", b.text(rm.board_id)},
           {"board_token", b.text(rm.board_token)},
           {"applied_revision", b.unsigned_int(rm.applied_revision)},
           {"poll_seconds", b.unsigned_int(rm.poll_seconds)},
           {"protocol_version", b.unsigned_int(rm.protocol_version)},
       }},
      {"alerts",
       {
           {"sof_zman_ksh_enabled", b.boolean(al.sof_zman_ksh_enabled)},
           {"sof_zman_ksh_lead_seconds", b.unsigned_int(al.sof_zman_ksh_lead_seconds)},
           {"sof_zman_ksh_flash_hz", b.f32(al.sof_zman_ksh_flash_hz)},
           {"sof_zman_ksh_sound_enabled", b.boolean(al.sof_zman_ksh_sound_enabled)},
           {"sof_zman_ksh_sound_seconds", b.unsigned_int(al.sof_zman_ksh_sound_seconds)},
       }},
      {"experimental",
       {
           {"web_embed_enabled", b.boolean(e.web_embed_enabled)},
           {"web_embed_preset", b.enumeration("experimental.web_embed_preset", e.web_embed_preset)},
           {"web_embed_url", b.text(e.web_embed_url)},
           {"web_embed_kind", b.enumeration("experimental.web_embed_kind", e.web_embed_kind)},
           {"web_embed_autoplay", b.boolean(e.web_embed_autoplay)},
           {"web_embed_muted", b.boolean(e.web_embed_muted)},
           {"web_embed_replace", b.enumeration("experimental.web_embed_replace", e.web_embed_replace)},
           {"native_inline_fps", b.unsigned_int(e.native_inline_fps)},
           {"native_inline_max_width", b.unsigned_int(e.native_inline_max_width)},
           {"native_inline_jpeg_quality", b.unsigned_int(e.native_inline_jpeg_quality)},
           {"native_inline_queue", b.unsigned_int(e.native_inline_queue)},
           {"native_inline_repaint_ms", b.unsigned_int(e.native_inline_repaint_ms)},
       }},
      {"content",
       {
           {"yom_chabad_he", b.text(ct.yom_chabad_he)},
           {"hayom_yom_he", b.text(ct.hayom_yom_he)},
           {"hayom_yom_en", b.text(ct.hayom_yom_en)},
           {"tehillim_he", b.text(ct.tehillim_he)},
           {"shiurei_limud_he", b.text(ct.shiurei_limud_he)},
           {"jewish_history_he", b.text(ct.jewish_history_he)},
           {"daily_thought_he", b.text(ct.daily_thought_he)},
           {"laws_and_customs_he", b.text(ct.laws_and_customs_he)},
           {"show_jewish_history_panel", b.boolean(ct.show_jewish_history_panel)},
           {"show_daily_thought_panel", b.boolean(ct.show_daily_thought_panel)},
           {"show_laws_and_customs_panel", b.boolean(ct.show_laws_and_customs_panel)},
           {"mispalelim_he", b.text_list(ct.mispalelim_he)},
           {"bottom_status_he", b.text(ct.bottom_status_he)},
       }},
  };
  // This has to follow the whole initializer, since any enum converted above may have set error_.
  // The finished object is then dropped, so the caller gets either a complete value or the error.
  if (b.error_) return std::unexpected(std::move(*b.error_));
  return out;
}

}  // namespace halvoro::config

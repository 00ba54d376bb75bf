#pragma once
// The board's whole configuration: plain value records whose default member initialisers are
// each record's own default (what a reader fills into a key missing from a present table).
// Copying an AppConfig copies everything; nothing is shared between copies.
//
// `AppConfig{}` equals `AppConfig::defaults()`. Every record's `Record{}` is its record default;
// the static `defaults()` of the sections that have one return the same value. The one place
// where a section of `AppConfig::defaults()` differs from its type's record default is the
// accounts of `PaymentsConfig`: `PaymentAccountConfig{}` (enabled, empty) is the record default,
// while `PaymentsConfig{}` holds the accounts of `PaymentsConfig::defaults()`. `ServiceRule{}`
// is the record default of a rule; the default configuration has no rules.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/error.h"
#include "src/base/masked_text.h"
#include "src/config/constants.h"
#include "src/config/enums.h"

namespace halvoro::config {

struct ExternalDisplayConfig {
  ExternalDisplayMode mode = ExternalDisplayMode::automatic;

  friend bool operator==(const ExternalDisplayConfig&, const ExternalDisplayConfig&) = default;
};

struct LocationConfig {
  std::string name = "New York, NY";
  std::string zip_code;
  double latitude = 40.7128;
  double longitude = -74.006;
  double elevation_meters = 10.0;
  bool israel = false;

  static LocationConfig defaults() { return {}; }
  friend bool operator==(const LocationConfig&, const LocationConfig&) = default;
};

// Minute offsets of the zmanim.
struct ZmanimConfig {
  std::int64_t alos_minutes_before_sunrise = 90;
  std::int64_t tefillin_minutes_before_sunrise = 52;
  std::int64_t tzeis_minutes_after_sunset = 30;
  std::int64_t motzaei_shabbat_minutes_after_sunset = 42;
  std::int64_t candle_lighting_minutes_before_sunset = 18;

  friend bool operator==(const ZmanimConfig&, const ZmanimConfig&) = default;
};

// A service time computed from a solar event; these are the record defaults of a rule read with
// keys missing.
struct ServiceRule {
  bool enabled = true;
  ServiceKind service = ServiceKind::mincha;
  ScheduleAnchor anchor = ScheduleAnchor::sunset;
  std::int64_t offset_minutes = -15;
  ScheduleRounding rounding = ScheduleRounding::nearest;
  std::uint32_t rounding_minutes = 5;
  // Empty means every day.
  std::vector<ScheduleDay> days;

  friend bool operator==(const ServiceRule&, const ServiceRule&) = default;
};

struct ServicesConfig {
  std::vector<std::string> shacharis = {"06:30", "07:00", "07:45"};
  std::vector<std::string> mincha = {"17:00"};
  std::vector<std::string> maariv = {"17:50", "19:45", "21:30"};
  std::vector<ServiceRule> rules;

  static ServicesConfig defaults() { return {}; }
  friend bool operator==(const ServicesConfig&, const ServicesConfig&) = default;
};

// No record default in the model: a read item must carry both keys.
struct ClassItem {
  std::string time;
  std::string label_he;

  friend bool operator==(const ClassItem&, const ClassItem&) = default;
};

struct ClassesConfig {
  std::vector<ClassItem> items = {
      {"06:15", "חסידות"},
      {"07:05", "חסידות"},
      {"19:00", "שיעור רמב\"ם"},
      {"20:00", "שיעור"},
  };

  static ClassesConfig defaults() { return {}; }
  friend bool operator==(const ClassesConfig&, const ClassesConfig&) = default;
};

struct FontConfig {
  FontPreset preset = FontPreset::noto_sans_hebrew;
  std::string custom_path;

  friend bool operator==(const FontConfig&, const FontConfig&) = default;
};

// The range validation accepts for `UiConfig::scroll_speed_multiplier`.
inline constexpr float SCROLL_SPEED_MIN = 0.1f;
inline constexpr float SCROLL_SPEED_MAX = 3.0f;

struct UiConfig {
  DisplayLanguage language = DisplayLanguage::hebrew;
  ThemePreset theme = ThemePreset::heritage;
  FontConfig font;
  float scroll_speed_multiplier = 0.5f;

  friend bool operator==(const UiConfig&, const UiConfig&) = default;
};

struct OverridesConfig {
  bool enabled = true;
  std::string dir = "content/days";

  static OverridesConfig defaults() { return {}; }
  friend bool operator==(const OverridesConfig&, const OverridesConfig&) = default;
};

struct DatasetsConfig {
  bool hayom_yom_enabled = true;
  std::string hayom_yom_dir = "content/hayomyom";
  bool day_raw_enabled = false;
  std::string day_raw_dir = "content/day_raw_2026-2029";

  static DatasetsConfig defaults() { return {}; }
  friend bool operator==(const DatasetsConfig&, const DatasetsConfig&) = default;
};

struct WeatherConfig {
  bool enabled = false;
  std::uint64_t refresh_minutes = 30;
  std::string user_agent = std::string(DEFAULT_WEATHER_USER_AGENT);
  std::size_t max_periods = 14;

  static WeatherConfig defaults() { return {}; }
  friend bool operator==(const WeatherConfig&, const WeatherConfig&) = default;
};

struct BrandingConfig {
  std::optional<std::string> background_image;
  float background_opacity = 0.86f;
  std::optional<std::string> logo_image;
  float logo_opacity = 0.35f;
  float logo_height = 22.0f;
  LogoPosition logo_position = LogoPosition::center;

  friend bool operator==(const BrandingConfig&, const BrandingConfig&) = default;
};

// The record default fills the missing keys of an account table that is present.
struct PaymentAccountConfig {
  bool enabled = true;
  std::string account_label;
  std::string payment_url;
  std::string qr_image;
  std::optional<std::string> qr_image_data;

  friend bool operator==(const PaymentAccountConfig&, const PaymentAccountConfig&) = default;
};

// The accounts of `PaymentsConfig::defaults()`, used where a whole account entry is missing.
PaymentAccountConfig default_zelle_account();
PaymentAccountConfig default_cash_app_account();
// Venmo, PayPal and the custom link: disabled and empty.
PaymentAccountConfig default_disabled_account();

// The range validation accepts for `PaymentsConfig::rotation_seconds` while payments are on.
inline constexpr std::uint64_t PAYMENT_ROTATION_MIN_SECONDS = 1;
inline constexpr std::uint64_t PAYMENT_ROTATION_MAX_SECONDS = 300;

struct PaymentsConfig {
  bool enabled = false;
  PaymentReplacePanel replace = PaymentReplacePanel::jewish_history;
  std::uint64_t rotation_seconds = 10;
  bool gateway_enabled = false;
  std::string gateway_base_url = std::string(PUBLISHER_ORIGIN);
  std::string board_id = "main";
  std::string campaign_id = "general";
  bool track_impressions = true;
  PaymentAccountConfig zelle = default_zelle_account();
  PaymentAccountConfig cash_app = default_cash_app_account();
  PaymentAccountConfig venmo = default_disabled_account();
  PaymentAccountConfig paypal = default_disabled_account();
  PaymentAccountConfig custom = default_disabled_account();

  static PaymentsConfig defaults() { return {}; }

  // The account of a provider (0-4); `none`, which is no account, gives `custom`.
  const PaymentAccountConfig& account(PaymentProvider provider) const;
  PaymentAccountConfig& account(PaymentProvider provider);

  friend bool operator==(const PaymentsConfig&, const PaymentsConfig&) = default;
};

struct RemoteManagementConfig {
  bool enabled = false;
  std::string service_url = std::string(PUBLISHER_ORIGIN);
  std::string display_name = "Main pelmora";
  std::string board_id;
  // The board's bearer credential; never logged.
  std::string board_token;
  std::uint64_t applied_revision = 0;
  std::uint64_t poll_seconds = 30;
  std::uint8_t protocol_version = 1;

  static RemoteManagementConfig defaults() { return {}; }
  friend bool operator==(const RemoteManagementConfig&, const RemoteManagementConfig&) = default;
};

struct AlertsConfig {
  bool sof_zman_ksh_enabled = true;
  std::uint64_t sof_zman_ksh_lead_seconds = 300;
  float sof_zman_ksh_flash_hz = 2.0f;
  bool sof_zman_ksh_sound_enabled = true;
  std::uint64_t sof_zman_ksh_sound_seconds = 10;

  friend bool operator==(const AlertsConfig&, const AlertsConfig&) = default;
};

// The defaults are those that `apply_preset(WebEmbedPreset::live_770)` sets.
// The limits the inline video takes its settings within: the stream clamps them, the settings
// fields pull a stored value back into them when drawn.
inline constexpr std::uint32_t INLINE_FPS_MIN = 1, INLINE_FPS_MAX = 30;
inline constexpr std::uint32_t INLINE_WIDTH_MIN = 320, INLINE_WIDTH_MAX = 1920;
inline constexpr std::uint8_t INLINE_QUALITY_MIN = 2, INLINE_QUALITY_MAX = 31;
inline constexpr std::size_t INLINE_QUEUE_MIN = 1, INLINE_QUEUE_MAX = 8;
inline constexpr std::uint64_t INLINE_REPAINT_MIN_MS = 16, INLINE_REPAINT_MAX_MS = 500;

struct ExperimentalConfig {
  bool web_embed_enabled = false;
  WebEmbedPreset web_embed_preset = WebEmbedPreset::live_770;
  std::string web_embed_url = std::string(LIVE_770_URL);
  WebEmbedKind web_embed_kind = WebEmbedKind::streamvu_direct_hls;
  bool web_embed_autoplay = true;
  bool web_embed_muted = true;
  WebEmbedReplacePanel web_embed_replace = WebEmbedReplacePanel::jewish_history;
  std::uint32_t native_inline_fps = 12;
  std::uint32_t native_inline_max_width = 960;
  std::uint8_t native_inline_jpeg_quality = 6;
  std::size_t native_inline_queue = 2;
  std::uint64_t native_inline_repaint_ms = 33;

  static ExperimentalConfig defaults() { return {}; }

  // Sets the preset and, for the two known streams, their URL and player kind; `custom` keeps
  // the URL and kind. Nothing else changes.
  void apply_preset(WebEmbedPreset preset);

  friend bool operator==(const ExperimentalConfig&, const ExperimentalConfig&) = default;
};

struct ContentConfig {
  std::string yom_chabad_he;
  std::string hayom_yom_he;
  std::string hayom_yom_en;
  std::string tehillim_he;
  std::string shiurei_limud_he;
  std::string jewish_history_he;
  std::string daily_thought_he;
  std::string laws_and_customs_he;
  bool show_jewish_history_panel = true;
  bool show_daily_thought_panel = false;
  bool show_laws_and_customs_panel = false;
  std::vector<std::string> mispalelim_he;
  std::string bottom_status_he;

  friend bool operator==(const ContentConfig&, const ContentConfig&) = default;
};

struct AppConfig {
  std::uint64_t config_revision = 2;
  bool onboarding_completed = false;
  std::string window_title = "Halvoro";
  bool fullscreen = true;
  bool sample_mode = false;
  ExternalDisplayConfig external_display;
  std::string ticker_text;
  std::optional<std::string> timezone;
  LocationConfig location;
  ZmanimConfig zmanim;
  ServicesConfig services;
  ClassesConfig classes;
  UiConfig ui;
  OverridesConfig overrides;
  DatasetsConfig datasets;
  WeatherConfig weather;
  BrandingConfig branding;
  PaymentsConfig payments;
  RemoteManagementConfig remote_management;
  AlertsConfig alerts;
  ExperimentalConfig experimental;
  ContentConfig content;

  // The configuration used when no file exists.
  static AppConfig defaults() { return {}; }

  // Migrates values of older files and switches weather off while its user agent names no real
  // contact. Never fails; logs one WARN event when it switches weather off.
  void normalize_runtime();

  // Every problem of the configuration as a sentence for the owner, in a fixed order; empty
  // when the configuration is valid.
  std::vector<std::string> validation_errors() const;
  // The same messages with what they quote of the configuration marked: the masked form is the
  // one for logs and for the service.
  std::vector<MaskedText> validation_messages() const;

  // File storage (src/config/storage.cpp).
  static Result<AppConfig> from_validated_toml(std::string_view bytes);
  static Result<AppConfig> load_or_default(const std::filesystem::path& path);
  Result<void> save(const std::filesystem::path& path) const;

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

}  // namespace halvoro::config

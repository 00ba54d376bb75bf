/*
 * Pins the values a configuration has before anything is loaded into it, so a changed default
 * shows up as a failing test. Most values are compared with literals; the rest are compared
 * between the ways of obtaining them, a bare record, the static defaults() functions and a preset
 * applied on top. The closing tests check that a copied configuration can be edited without
 * touching its source, and that the default picture paths lead to real PNG files. Each test builds
 * its own objects, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/config/app_config.h"
#include "src/config/constants.h"
#include "src/config/payment_links.h"
#include "support/temp_dir.h"

using namespace halvoro::config;

TEST(ConfigDefaults, TopLevelAndSmallSections) {
  const AppConfig c = AppConfig::defaults();
  EXPECT_EQ(c.config_revision, 2u);
  EXPECT_FALSE(c.onboarding_completed);
  EXPECT_EQ(c.window_title, "Halvoro");
  EXPECT_TRUE(c.fullscreen);
  EXPECT_FALSE(c.sample_mode);
  EXPECT_EQ(c.external_display.mode, ExternalDisplayMode::automatic);
  EXPECT_EQ(c.ticker_text, "");
  // An unset time zone is nullopt, which is a different value from an empty string.
  EXPECT_EQ(c.timezone, std::nullopt);

  EXPECT_EQ(c.location.name, "New York, NY");
  EXPECT_EQ(c.location.zip_code, "");
  EXPECT_EQ(c.location.latitude, 40.7128);
  EXPECT_EQ(c.location.longitude, -74.006);
  EXPECT_EQ(c.location.elevation_meters, 10.0);
  EXPECT_FALSE(c.location.israel);

  EXPECT_EQ(c.zmanim.alos_minutes_before_sunrise, 90);
  EXPECT_EQ(c.zmanim.tefillin_minutes_before_sunrise, 52);
  EXPECT_EQ(c.zmanim.tzeis_minutes_after_sunset, 30);
  EXPECT_EQ(c.zmanim.motzaei_shabbat_minutes_after_sunset, 42);
  EXPECT_EQ(c.zmanim.candle_lighting_minutes_before_sunset, 18);

  EXPECT_EQ(c.ui.language, DisplayLanguage::hebrew);
  EXPECT_EQ(c.ui.theme, ThemePreset::heritage);
  EXPECT_EQ(c.ui.font.preset, FontPreset::noto_sans_hebrew);
  EXPECT_EQ(c.ui.font.custom_path, "");
  EXPECT_EQ(c.ui.scroll_speed_multiplier, 0.5f);

  EXPECT_TRUE(c.overrides.enabled);
  EXPECT_EQ(c.overrides.dir, "content/days");
  EXPECT_TRUE(c.datasets.hayom_yom_enabled);
  EXPECT_EQ(c.datasets.hayom_yom_dir, "content/hayomyom");
  EXPECT_FALSE(c.datasets.day_raw_enabled);
  EXPECT_EQ(c.datasets.day_raw_dir, "content/day_raw_2026-2029");

  EXPECT_FALSE(c.weather.enabled);
  EXPECT_EQ(c.weather.refresh_minutes, 30u);
  EXPECT_EQ(c.weather.max_periods, 14u);

  EXPECT_EQ(c.branding.background_image, std::nullopt);
  // The f suffix matters: the float nearest 0.86 is not equal to the double 0.86, so comparing
  // with an unsuffixed literal would fail. 0.35f below is the same case, while 22 and 0.5 are
  // exact in both types.
  EXPECT_EQ(c.branding.background_opacity, 0.86f);
  EXPECT_EQ(c.branding.logo_image, std::nullopt);
  EXPECT_EQ(c.branding.logo_opacity, 0.35f);
  EXPECT_EQ(c.branding.logo_height, 22.0f);
  EXPECT_EQ(c.branding.logo_position, LogoPosition::center);

  EXPECT_FALSE(c.remote_management.enabled);
  EXPECT_EQ(c.remote_management.display_name, "Main pelmora");
  EXPECT_EQ(c.remote_management.board_id, "");
  EXPECT_EQ(c.remote_management.board_token, "");
  EXPECT_EQ(c.remote_management.applied_revision, 0u);
  EXPECT_EQ(c.remote_management.poll_seconds, 30u);
  EXPECT_EQ(c.remote_management.protocol_version, 1);

  EXPECT_TRUE(c.alerts.sof_zman_ksh_enabled);
  EXPECT_EQ(c.alerts.sof_zman_ksh_lead_seconds, 300u);
  EXPECT_EQ(c.alerts.sof_zman_ksh_flash_hz, 2.0f);
  EXPECT_TRUE(c.alerts.sof_zman_ksh_sound_enabled);
  EXPECT_EQ(c.alerts.sof_zman_ksh_sound_seconds, 10u);

  // The list holds addresses, so the loop reads the fields in place instead of copying nine
  // strings.
  for (const std::string* text :
       {&c.content.yom_chabad_he, &c.content.hayom_yom_he, &c.content.hayom_yom_en, &c.content.tehillim_he,
        &c.content.shiurei_limud_he, &c.content.jewish_history_he, &c.content.daily_thought_he,
        &c.content.laws_and_customs_he, &c.content.bottom_status_he}) {
    EXPECT_EQ(*text, "");
  }
  EXPECT_TRUE(c.content.show_jewish_history_panel);
  EXPECT_FALSE(c.content.show_daily_thought_panel);
  EXPECT_FALSE(c.content.show_laws_and_customs_panel);
  EXPECT_TRUE(c.content.mispalelim_he.empty());
}

TEST(ConfigDefaults, ServicesAndClasses) {
  const AppConfig c = AppConfig::defaults();
  // Vectors compare element by element, so the order and the number of the times are fixed as well
  // as their text.
  EXPECT_EQ(c.services.shacharis, (std::vector<std::string>{"06:30", "07:00", "07:45"}));
  EXPECT_EQ(c.services.mincha, (std::vector<std::string>{"17:00"}));
  EXPECT_EQ(c.services.maariv, (std::vector<std::string>{"17:50", "19:45", "21:30"}));
  EXPECT_TRUE(c.services.rules.empty());

  // The labels are spelled as UTF-8 bytes. A hex escape swallows every hex digit after it, so a
  // digit or a letter from a to f directly behind one would need a split literal; here each escape
  // ends at a backslash, a quote or a space.
  const std::vector<ClassItem> classes = {
      {"06:15", "\xD7\x97\xD7\xA1\xD7\x99\xD7\x93\xD7\x95\xD7\xAA"},  // חסידות
      {"07:05", "\xD7\x97\xD7\xA1\xD7\x99\xD7\x93\xD7\x95\xD7\xAA"},
      // שיעור רמב"ם with a plain ASCII double quote
      {"19:00", "\xD7\xA9\xD7\x99\xD7\xA2\xD7\x95\xD7\xA8 \xD7\xA8\xD7\x9E\xD7\x91\"\xD7\x9D"},
      {"20:00", "\xD7\xA9\xD7\x99\xD7\xA2\xD7\x95\xD7\xA8"},  // שיעור
  };
  // The first two classes carry the same label and differ in their time alone, so neither may be
  // dropped as a duplicate.
  EXPECT_EQ(c.classes.items, classes);

  // The record default of a rule read with every key missing.
  const ServiceRule rule;
  // The default rule list is empty, so these values appear nowhere in AppConfig::defaults() and
  // have to be checked on a bare rule.
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.service, ServiceKind::mincha);
  EXPECT_EQ(rule.anchor, ScheduleAnchor::sunset);
  EXPECT_EQ(rule.offset_minutes, -15);
  EXPECT_EQ(rule.rounding, ScheduleRounding::nearest);
  EXPECT_EQ(rule.rounding_minutes, 5u);
  EXPECT_TRUE(rule.days.empty());
}

// A bare account record is enabled, yet the default payments switch venmo, paypal and custom off.
// Replacing one of those three with a default-constructed account would therefore turn it on.
TEST(ConfigDefaults, PaymentsDifferFromTheAccountRecordDefault) {
  const PaymentsConfig p = PaymentsConfig::defaults();
  EXPECT_FALSE(p.enabled);
  EXPECT_EQ(p.replace, PaymentReplacePanel::jewish_history);
  EXPECT_EQ(p.rotation_seconds, 10u);
  EXPECT_FALSE(p.gateway_enabled);
  EXPECT_EQ(p.board_id, "main");
  EXPECT_EQ(p.campaign_id, "general");
  EXPECT_TRUE(p.track_impressions);

  // A const object without an initialiser compiles only while its type sets up its own members, so
  // a new plain member such as a bool needs a default value.
  const PaymentAccountConfig record;
  EXPECT_TRUE(record.enabled);
  EXPECT_EQ(record.account_label, "");
  EXPECT_EQ(record.payment_url, "");
  EXPECT_EQ(record.qr_image, "");
  EXPECT_EQ(record.qr_image_data, std::nullopt);

  EXPECT_TRUE(p.zelle.enabled);
  EXPECT_EQ(p.zelle.qr_image, "assets/payments/zelle.png");
  EXPECT_EQ(p.zelle.payment_url, "");
  EXPECT_EQ(p.zelle.qr_image_data, std::nullopt);
  // A fictional US number, ddd-ddd-dddd, in the 555-01xx range that reaches nobody.
  ASSERT_EQ(p.zelle.account_label.size(), 12u);
  // Characters 3 to 9 of ddd-555-01xx are compared, which leaves the area code and the last two
  // digits free. The size assertion before it guarantees that they are there.
  EXPECT_EQ(p.zelle.account_label.substr(3, 7), "-555-01");

  EXPECT_TRUE(p.cash_app.enabled);
  EXPECT_EQ(p.cash_app.qr_image, "assets/payments/cash-app.png");
  EXPECT_EQ(p.cash_app.account_label, "");
  EXPECT_EQ(p.cash_app.payment_url, "");

  // This differs from the bare record in the enabled flag alone, so the comparisons below also
  // require empty labels, links and pictures.
  PaymentAccountConfig disabled;
  disabled.enabled = false;
  EXPECT_EQ(p.venmo, disabled);
  EXPECT_EQ(p.paypal, disabled);
  EXPECT_EQ(p.custom, disabled);

  // Addresses are compared because venmo, paypal and custom are equal by value: a lookup that
  // returned the wrong one of them would pass a comparison of contents.
  EXPECT_EQ(&p.account(PaymentProvider::zelle), &p.zelle);
  EXPECT_EQ(&p.account(PaymentProvider::cash_app), &p.cash_app);
  EXPECT_EQ(&p.account(PaymentProvider::venmo), &p.venmo);
  EXPECT_EQ(&p.account(PaymentProvider::paypal), &p.paypal);
  EXPECT_EQ(&p.account(PaymentProvider::custom), &p.custom);
}

TEST(ConfigDefaults, OnePublisherOriginForServiceGatewayAndUserAgent) {
  const AppConfig c = AppConfig::defaults();
  EXPECT_EQ(c.remote_management.service_url, PUBLISHER_ORIGIN);
  EXPECT_EQ(c.payments.gateway_base_url, PUBLISHER_ORIGIN);
  // The version is written out here, so raising it in the user agent means changing this line too.
  EXPECT_EQ(c.weather.user_agent, "Halvoro/0.7.2 (+" + std::string(PUBLISHER_ORIGIN) + ")");
  EXPECT_EQ(c.weather.user_agent.find("set contact"), std::string::npos);
  // A bare https origin, as the gateway and the remote client require.
  EXPECT_EQ(gateway_origin(PUBLISHER_ORIGIN), std::string(PUBLISHER_ORIGIN));
}

TEST(ConfigDefaults, LiveStreamDefaultIsTheLive770Preset) {
  const ExperimentalConfig e;
  EXPECT_FALSE(e.web_embed_enabled);
  EXPECT_TRUE(e.web_embed_autoplay);
  EXPECT_TRUE(e.web_embed_muted);
  EXPECT_EQ(e.web_embed_replace, WebEmbedReplacePanel::jewish_history);
  EXPECT_EQ(e.native_inline_fps, 12u);
  EXPECT_EQ(e.native_inline_max_width, 960u);
  EXPECT_EQ(e.native_inline_jpeg_quality, 6);
  EXPECT_EQ(e.native_inline_queue, 2u);
  EXPECT_EQ(e.native_inline_repaint_ms, 33u);

  // Starting from a copy keeps the other settings equal to the defaults. The link, kind and preset
  // are then moved away from their defaults, so that apply_preset has to write all three; if it
  // did nothing, the comparison below would fail.
  ExperimentalConfig from_template = e;
  from_template.web_embed_url.clear();
  from_template.web_embed_kind = WebEmbedKind::iframe;
  from_template.web_embed_preset = WebEmbedPreset::custom;
  from_template.apply_preset(WebEmbedPreset::live_770);
  // Whole records are compared, so the preset must restore the link and also leave settings such
  // as the frame rate and the queue length alone.
  EXPECT_EQ(from_template, e);
  EXPECT_EQ(e.web_embed_preset, WebEmbedPreset::live_770);
  EXPECT_EQ(e.web_embed_kind, WebEmbedKind::streamvu_direct_hls);
}

TEST(ConfigDefaults, RecordDefaultsAndStaticDefaultsAgree) {
  // Defaults can be reached by two routes, and this fails when a value is changed in one of them
  // but not in the other.
  EXPECT_EQ(AppConfig{}, AppConfig::defaults());
  const AppConfig c = AppConfig::defaults();
  // Each of these sections has a defaults() of its own, which could drift from the value nested in
  // AppConfig.
  EXPECT_EQ(c.location, LocationConfig::defaults());
  EXPECT_EQ(c.services, ServicesConfig::defaults());
  EXPECT_EQ(c.classes, ClassesConfig::defaults());
  EXPECT_EQ(c.overrides, OverridesConfig::defaults());
  EXPECT_EQ(c.datasets, DatasetsConfig::defaults());
  EXPECT_EQ(c.weather, WeatherConfig::defaults());
  EXPECT_EQ(c.payments, PaymentsConfig::defaults());
  EXPECT_EQ(c.remote_management, RemoteManagementConfig::defaults());
  EXPECT_EQ(c.experimental, ExperimentalConfig::defaults());
}

TEST(ConfigDefaults, CopiesShareNothing) {
  const AppConfig applied = AppConfig::defaults();
  AppConfig draft = applied;
  // The edits reach a vector, an element inside one, a nested string and an optional, the places
  // where a shallow copy would still share storage.
  draft.services.shacharis.push_back("08:00");
  draft.classes.items[0].label_he = "x";
  draft.payments.zelle.account_label = "changed";
  draft.branding.logo_image = "logo.png";
  draft.content.mispalelim_he.push_back("name");
  // One visible difference is enough here; it shows that the edits landed and that equality
  // notices them.
  EXPECT_NE(draft, applied);
  // The source is compared with freshly built defaults, since a second copy of it could share the
  // same storage and hide a change.
  EXPECT_EQ(applied, AppConfig::defaults());
}

TEST(ConfigDefaults, DefaultPaymentPicturesShipWithTheProgram) {
  const PaymentsConfig p = PaymentsConfig::defaults();
  for (const std::string& image : {p.zelle.qr_image, p.cash_app.qr_image}) {
    // The configured paths are relative, so they are joined to the source folder and the test does
    // not depend on the working directory.
    const std::string bytes = halvoro::testing::read_file(std::filesystem::path(HALVORO_SOURCE_DIR) / image);
    ASSERT_GT(bytes.size(), 8u) << image;
    // These are the eight signature bytes that open a PNG, so a picture in another format under a
    // .png name fails.
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << image;
  }
}

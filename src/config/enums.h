#pragma once
// The configuration's closed choices: variants in their fixed order (the value is the position),
// the canonical key name the writers use, every name the readers accept (aliases included, in the
// order the readers' error text lists them) and the debug names of the three enums that have one.
//
// Readers: `enum_from_name<E>(text)` matches byte for byte (no trimming, case-sensitive);
// `EnumInfo<E>::names_read` is the list for "unknown variant" errors, formatted by
// `unknown_variant_message<E>(text)`. Writers: `enum_name(value)`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "src/base/masked_text.h"

namespace halvoro::config {

enum class ExternalDisplayMode : std::uint8_t { automatic, device_only, system_mirror };
enum class DisplayLanguage : std::uint8_t { hebrew, english };
// The text of a pair that the language shows.
constexpr std::string_view by_language(DisplayLanguage language, std::string_view english, std::string_view hebrew) {
  return language == DisplayLanguage::english ? english : hebrew;
}
enum class ThemePreset : std::uint8_t {
  heritage,
  classic_dark,
  steel_blue,
  forest,
  high_contrast,
  paper_light,
};
enum class FontPreset : std::uint8_t { noto_sans_hebrew, david_libre, original_david, custom };
enum class ServiceKind : std::uint8_t { shacharis, mincha, maariv };
enum class ScheduleAnchor : std::uint8_t { sunrise, chatzos, mincha_gedolah, sunset, tzeis };
enum class ScheduleRounding : std::uint8_t { none, nearest, up, down };
// Counted from Sunday = 0, as the schedule matches weekdays.
enum class ScheduleDay : std::uint8_t { sunday, monday, tuesday, wednesday, thursday, friday, saturday };
enum class LogoPosition : std::uint8_t { left, center, right };
enum class PaymentReplacePanel : std::uint8_t {
  jewish_history,
  hayom_yom_hebrew,
  hayom_yom_english,
  tehillim,
  daily_study,
  mispalelim,
};
// Its first three variants are those of PaymentReplacePanel.
enum class WebEmbedReplacePanel : std::uint8_t { jewish_history, hayom_yom_hebrew, hayom_yom_english };
enum class WebEmbedPreset : std::uint8_t { live_770, kotel, custom };
enum class WebEmbedKind : std::uint8_t { iframe, streamvu_direct_hls };

// The index of a payment method; 0-4 is the order of every per-provider loop. `none` is the result
// of a rotation without candidates and is never an account.
enum class PaymentProvider : std::uint8_t { zelle, cash_app, venmo, paypal, custom, none };

// One name accepted on reading and the variant it gives.
template <typename E>
struct NameEntry {
  std::string_view name;
  E value;
};

// Specialised for each configuration enum: `type_name`, `canonical` (indexed by value) and
// `names_read` (every accepted name, in error-text order).
template <typename E>
struct EnumInfo;

template <>
struct EnumInfo<ExternalDisplayMode> {
  static constexpr std::string_view type_name = "ExternalDisplayMode";
  static constexpr std::array<std::string_view, 3> canonical = {"automatic", "device_only", "system_mirror"};
  static constexpr std::array<NameEntry<ExternalDisplayMode>, 3> names_read = {{
      {"automatic", ExternalDisplayMode::automatic},
      {"device_only", ExternalDisplayMode::device_only},
      {"system_mirror", ExternalDisplayMode::system_mirror},
  }};
};

template <>
struct EnumInfo<DisplayLanguage> {
  static constexpr std::string_view type_name = "DisplayLanguage";
  static constexpr std::array<std::string_view, 2> canonical = {"hebrew", "english"};
  static constexpr std::array<NameEntry<DisplayLanguage>, 2> names_read = {{
      {"hebrew", DisplayLanguage::hebrew},
      {"english", DisplayLanguage::english},
  }};
};

template <>
struct EnumInfo<ThemePreset> {
  static constexpr std::string_view type_name = "ThemePreset";
  static constexpr std::array<std::string_view, 6> canonical = {"heritage", "classic_dark", "steel_blue", "forest", "high_contrast", "paper_light"};
  static constexpr std::array<NameEntry<ThemePreset>, 6> names_read = {{
      {"heritage", ThemePreset::heritage},
      {"classic_dark", ThemePreset::classic_dark},
      {"steel_blue", ThemePreset::steel_blue},
      {"forest", ThemePreset::forest},
      {"high_contrast", ThemePreset::high_contrast},
      {"paper_light", ThemePreset::paper_light},
  }};
};

template <>
struct EnumInfo<FontPreset> {
  static constexpr std::string_view type_name = "FontPreset";
  static constexpr std::array<std::string_view, 4> canonical = {"noto_sans_hebrew", "david_libre", "original_david", "custom"};
  static constexpr std::array<NameEntry<FontPreset>, 4> names_read = {{
      {"noto_sans_hebrew", FontPreset::noto_sans_hebrew},
      {"david_libre", FontPreset::david_libre},
      {"original_david", FontPreset::original_david},
      {"custom", FontPreset::custom},
  }};
};

template <>
struct EnumInfo<ServiceKind> {
  static constexpr std::string_view type_name = "ServiceKind";
  static constexpr std::array<std::string_view, 3> canonical = {"shacharis", "mincha", "maariv"};
  static constexpr std::array<NameEntry<ServiceKind>, 3> names_read = {{
      {"shacharis", ServiceKind::shacharis},
      {"mincha", ServiceKind::mincha},
      {"maariv", ServiceKind::maariv},
  }};
};

template <>
struct EnumInfo<ScheduleAnchor> {
  static constexpr std::string_view type_name = "ScheduleAnchor";
  static constexpr std::array<std::string_view, 5> canonical = {"sunrise", "chatzos", "mincha_gedolah", "sunset", "tzeis"};
  static constexpr std::array<NameEntry<ScheduleAnchor>, 5> names_read = {{
      {"sunrise", ScheduleAnchor::sunrise},
      {"chatzos", ScheduleAnchor::chatzos},
      {"mincha_gedolah", ScheduleAnchor::mincha_gedolah},
      {"sunset", ScheduleAnchor::sunset},
      {"tzeis", ScheduleAnchor::tzeis},
  }};
};

template <>
struct EnumInfo<ScheduleRounding> {
  static constexpr std::string_view type_name = "ScheduleRounding";
  static constexpr std::array<std::string_view, 4> canonical = {"none", "nearest", "up", "down"};
  static constexpr std::array<NameEntry<ScheduleRounding>, 4> names_read = {{
      {"none", ScheduleRounding::none},
      {"nearest", ScheduleRounding::nearest},
      {"up", ScheduleRounding::up},
      {"down", ScheduleRounding::down},
  }};
};

template <>
struct EnumInfo<ScheduleDay> {
  static constexpr std::string_view type_name = "ScheduleDay";
  static constexpr std::array<std::string_view, 7> canonical = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
  static constexpr std::array<NameEntry<ScheduleDay>, 7> names_read = {{
      {"sunday", ScheduleDay::sunday},
      {"monday", ScheduleDay::monday},
      {"tuesday", ScheduleDay::tuesday},
      {"wednesday", ScheduleDay::wednesday},
      {"thursday", ScheduleDay::thursday},
      {"friday", ScheduleDay::friday},
      {"saturday", ScheduleDay::saturday},
  }};
};

template <>
struct EnumInfo<LogoPosition> {
  static constexpr std::string_view type_name = "LogoPosition";
  static constexpr std::array<std::string_view, 3> canonical = {"left", "center", "right"};
  static constexpr std::array<NameEntry<LogoPosition>, 3> names_read = {{
      {"left", LogoPosition::left},
      {"center", LogoPosition::center},
      {"right", LogoPosition::right},
  }};
};

template <>
struct EnumInfo<PaymentReplacePanel> {
  static constexpr std::string_view type_name = "PaymentReplacePanel";
  static constexpr std::array<std::string_view, 6> canonical = {"jewish_history", "hayom_yom_hebrew", "hayom_yom_english", "tehillim", "daily_study", "mispalelim"};
  static constexpr std::array<NameEntry<PaymentReplacePanel>, 6> names_read = {{
      {"jewish_history", PaymentReplacePanel::jewish_history},
      {"hayom_yom_hebrew", PaymentReplacePanel::hayom_yom_hebrew},
      {"hayom_yom_english", PaymentReplacePanel::hayom_yom_english},
      {"tehillim", PaymentReplacePanel::tehillim},
      {"daily_study", PaymentReplacePanel::daily_study},
      {"mispalelim", PaymentReplacePanel::mispalelim},
  }};
};

template <>
struct EnumInfo<WebEmbedReplacePanel> {
  static constexpr std::string_view type_name = "WebEmbedReplacePanel";
  static constexpr std::array<std::string_view, 3> canonical = {"jewish_history", "hayom_yom_hebrew", "hayom_yom_english"};
  static constexpr std::array<NameEntry<WebEmbedReplacePanel>, 3> names_read = {{
      {"jewish_history", WebEmbedReplacePanel::jewish_history},
      {"hayom_yom_hebrew", WebEmbedReplacePanel::hayom_yom_hebrew},
      {"hayom_yom_english", WebEmbedReplacePanel::hayom_yom_english},
  }};
};

template <>
struct EnumInfo<WebEmbedPreset> {
  static constexpr std::string_view type_name = "WebEmbedPreset";
  static constexpr std::array<std::string_view, 3> canonical = {"live_770", "kotel", "custom"};
  static constexpr std::array<NameEntry<WebEmbedPreset>, 4> names_read = {{
      {"770", WebEmbedPreset::live_770},
      {"live_770", WebEmbedPreset::live_770},
      {"kotel", WebEmbedPreset::kotel},
      {"custom", WebEmbedPreset::custom},
  }};
};

template <>
struct EnumInfo<WebEmbedKind> {
  static constexpr std::string_view type_name = "WebEmbedKind";
  static constexpr std::array<std::string_view, 2> canonical = {"iframe", "streamvu_direct_hls"};
  static constexpr std::array<NameEntry<WebEmbedKind>, 4> names_read = {{
      {"i_frame", WebEmbedKind::iframe},
      {"iframe", WebEmbedKind::iframe},
      {"stream_vu_direct_hls", WebEmbedKind::streamvu_direct_hls},
      {"streamvu_direct_hls", WebEmbedKind::streamvu_direct_hls},
  }};
};

template <typename E>
concept ConfigEnum = requires { EnumInfo<E>::names_read; };

// Canonical key name of a variant (what the writers put into TOML and JSON).
template <ConfigEnum E>
constexpr std::string_view enum_name(E value) {
  auto i = static_cast<std::size_t>(value);
  const auto& names = EnumInfo<E>::canonical;
  return i < names.size() ? names[i] : std::string_view{};
}

// Reading: exact byte match against every name read, aliases included.
template <ConfigEnum E>
constexpr std::optional<E> enum_from_name(std::string_view text) {
  for (const auto& entry : EnumInfo<E>::names_read) {
    if (entry.name == text) return entry.value;
  }
  return std::nullopt;
}

// Number of variants.
template <ConfigEnum E>
constexpr std::size_t enum_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(EnumInfo<E>::canonical)>>;
}

// Every variant in value order.
template <ConfigEnum E>
std::array<E, enum_count<E>()> enum_values() {
  std::array<E, enum_count<E>()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<E>(i);
  return out;
}

// "`a` or `b`" for two names, "one of `a`, `b`, `c`" for more: the expected part of the readers'
// unknown-variant error.
std::string expected_names_text(std::span<const std::string_view> names);

template <ConfigEnum E>
std::string expected_names_text() {
  const auto& entries = EnumInfo<E>::names_read;
  std::array<std::string_view, std::tuple_size_v<std::remove_cvref_t<decltype(entries)>>> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = entries[i].name;
  return expected_names_text(std::span<const std::string_view>(names));
}

// "unknown variant `{text}`, expected {names}", with `text` (the document's) quoted.
template <ConfigEnum E>
MaskedText unknown_variant_text(std::string_view text) {
  return "unknown variant `" + MaskedText::quoted(text) + "`, expected " + MaskedText::own(expected_names_text<E>());
}
template <ConfigEnum E>
std::string unknown_variant_message(std::string_view text) {
  return unknown_variant_text<E>(text).text();
}

// CamelCase debug names, for diagnostics only ("Hebrew", "Live770", "StreamVuDirectHls").
std::string_view debug_name(DisplayLanguage value);
std::string_view debug_name(WebEmbedPreset value);
std::string_view debug_name(WebEmbedKind value);

// The five payment methods in provider order.
inline constexpr std::array<PaymentProvider, 5> PAYMENT_PROVIDERS = {
    PaymentProvider::zelle, PaymentProvider::cash_app, PaymentProvider::venmo,
    PaymentProvider::paypal, PaymentProvider::custom,
};

// Lower-case name ("zelle", "cash_app", ..., "none").
std::string_view provider_name(PaymentProvider provider);
// Key of the account in `payments` ("zelle", "cash_app", ...); empty for `none`.
std::string_view provider_account_key(PaymentProvider provider);
// Slug in donation links and impressions; empty for `none`.
std::string_view provider_slug(PaymentProvider provider);
// Label that begins the account's validation messages ("Zelle", ..., "Other payment link").
std::string_view provider_label(PaymentProvider provider);

}  // namespace halvoro::config

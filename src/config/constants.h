#pragma once
// Fixed values of the configuration that name outside services or this program's publisher.
// The stream and publisher values are our own placeholders on reserved domains; an owner who
// wants a real stream or service sets it in the configuration.

#include <string_view>

namespace halvoro::config {

inline constexpr std::string_view APP_VERSION = "0.7.2";

// The publisher's web service: the default remote-management service, the default payment
// gateway and the contact inside the default weather user agent all come from this one origin.
#define HALVORO_PUBLISHER_ORIGIN "https://halvoro.example"
inline constexpr std::string_view PUBLISHER_ORIGIN = HALVORO_PUBLISHER_ORIGIN;
inline constexpr std::string_view DEFAULT_WEATHER_USER_AGENT =
    "Halvoro/0.7.2 (+" HALVORO_PUBLISHER_ORIGIN ")";
#undef HALVORO_PUBLISHER_ORIGIN

// The weather user agent written by older configuration files.
inline constexpr std::string_view OLD_WEATHER_USER_AGENT_PLACEHOLDER =
    "Halvoro/0.1 (set contact in config.toml)";

// Fictional default payee: a 555-01xx number that reaches nobody.
inline constexpr std::string_view DEFAULT_ZELLE_ACCOUNT_LABEL = "212-555-0100";
inline constexpr std::string_view DEFAULT_ZELLE_QR_IMAGE = "assets/payments/zelle.png";
inline constexpr std::string_view DEFAULT_CASH_APP_QR_IMAGE = "assets/payments/cash-app.png";

// Official payment domains.
inline constexpr std::string_view CASH_APP_DOMAIN = "cash.app";
inline constexpr std::string_view VENMO_DOMAIN = "venmo.com";
inline constexpr std::string_view PAYPAL_DOMAIN = "paypal.com";
inline constexpr std::string_view PAYPAL_SHORT_DOMAIN = "paypal.me";

// Live-stream presets.
inline constexpr std::string_view LIVE_770_STREAM_ID = "7f0c2b9e-3a41-4d6e-9b57-0e770a7c0de1";
inline constexpr std::string_view LIVE_770_URL =
    "https://live.streamvu.example/player/?7f0c2b9e-3a41-4d6e-9b57-0e770a7c0de1";
inline constexpr std::string_view KOTEL_PLAYER_MARKER = "cam.kotel.test/player";
inline constexpr std::string_view KOTEL_HLS_MARKER = "live_kotel3_abr/playlist.m3u8";
inline constexpr std::string_view OLD_KOTEL_STREAM_ID = "kotelcam3hd";
inline constexpr std::string_view KOTEL_URL =
    "https://cam.kotel.test/player;cam=western_wall;autoplay=1;mute=1";

}  // namespace halvoro::config

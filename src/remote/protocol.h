#pragma once
// The remote-management wire format: the request bodies the board sends (compact JSON, object
// members in ascending byte order at every depth) and the strict readers of the service's replies.
//
// A reply is one JSON value filling the whole body (white space around it allowed). Members may
// come in any order and unknown ones are ignored; a member given twice (a name and its alias count
// as one member), a missing required member, a value of the wrong kind or text after the value is
// an error. A record may also come as an array of its members' values in declaration order.
// Reader errors read "Failed to read JSON: {detail}".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace halvoro::remote {

inline constexpr std::string_view APP_VERSION = "0.7.2";
inline constexpr std::string_view PLATFORM = "ios";

// Reply caps: a sync or poll reply carries a whole configuration; the others are a few fields.
inline constexpr std::size_t MAX_CONFIG_REPLY_BYTES = 8u * 1024u * 1024u;
inline constexpr std::size_t MAX_SMALL_REPLY_BYTES = 1024u * 1024u;

// The service URL trimmed of white space at both ends, then of every trailing "/".
std::string service_base(std::string_view service_url);

// A query value: every byte but A-Z a-z 0-9 - . _ ~ as "%XX" (upper-case hex).
std::string percent_encode_query(std::string_view value);

// The longest credential the board takes from the service: a longer one would make every request
// header (and the saved configuration) that large, and servers refuse such headers.
inline constexpr std::size_t MAX_TOKEN_BYTES = 1024;

// A credential the service hands out is usable only as visible ASCII without spaces and at most
// MAX_TOKEN_BYTES long: it goes into an HTTP header and the configuration file as is.
bool is_wire_token(std::string_view token);

// What goes back to the service is bounded whatever it sent. A command id longer than
// MAX_COMMAND_ID_BYTES (far above any real id: a UUID has 36) is not carried out; its answer
// carries the id cut by `bounded_command_id`, which keeps its first MAX_COMMAND_ID_BYTES bytes and
// its length, so the service can still tell which command it answers. Answer texts and the
// refusal reason are cut at MAX_REPORTED_TEXT_BYTES.
inline constexpr std::size_t MAX_COMMAND_ID_BYTES = 256;
inline constexpr std::size_t MAX_REPORTED_TEXT_BYTES = 2048;

// `text` as it is when it has at most `max_bytes` bytes; else its longest prefix of at most that
// many that splits no UTF-8 character, then "… ({n} bytes)" with n the length of `text`.
std::string cut_reported_text(std::string text, std::size_t max_bytes);
// The id cut to MAX_COMMAND_ID_BYTES the same way.
std::string bounded_command_id(std::string_view id);

struct CommandResult {
  std::string id;
  bool success = false;
  std::string result;
  friend bool operator==(const CommandResult&, const CommandResult&) = default;
};

struct RemoteCommand {
  std::string id;
  std::string command;
  friend bool operator==(const RemoteCommand&, const RemoteCommand&) = default;
};

struct V2SyncRequest {
  std::uint64_t applied_revision = 0;
  nlohmann::json bootstrap_config;  // the applied configuration, or null
  std::vector<CommandResult> command_results;
  std::optional<std::uint64_t> rejected_revision;
  std::string rejection_reason;
};

struct PairingRequest {
  std::string board_id;
  std::string display_name;
  std::string app_version = std::string(APP_VERSION);
  std::string platform = std::string(PLATFORM);
  nlohmann::json config;  // the draft configuration, or null
};

// The request bodies as sent.
nlohmann::json to_json(const V2SyncRequest& request);
nlohmann::json to_json(const PairingRequest& request);
std::string write_sync_body(const V2SyncRequest& request);
std::string write_pairing_body(const PairingRequest& request);

struct RemoteConfigResponse {
  std::uint64_t revision = 0;
  nlohmann::json config;
};

struct V2RemoteConfig {
  std::uint64_t revision = 0;
  nlohmann::json value;
};

struct V2SyncResponse {
  std::optional<V2RemoteConfig> config;
  std::vector<RemoteCommand> commands;
};

struct PairingResult {
  std::string board_id;
  std::string board_token;
  std::string pairing_code;
  std::string expires_at;
  friend bool operator==(const PairingResult&, const PairingResult&) = default;
};

struct ScreenshotUploadResponse {
  std::string id;
};

struct CredentialRotationResponse {
  std::string board_token;
};

template <typename T>
using ReadResult = std::expected<T, std::string>;

// The whole body as one JSON value, with a repeated object member at any depth an error. The
// error is the detail alone (without "Failed to read JSON: ").
ReadResult<nlohmann::json> parse_json_strict(std::string_view body);

ReadResult<RemoteConfigResponse> read_remote_config_response(std::string_view body);
ReadResult<V2SyncResponse> read_v2_sync_response(std::string_view body);
ReadResult<PairingResult> read_pairing_result(std::string_view body);
ReadResult<ScreenshotUploadResponse> read_screenshot_upload_response(std::string_view body);
ReadResult<CredentialRotationResponse> read_credential_rotation_response(std::string_view body);

}  // namespace halvoro::remote

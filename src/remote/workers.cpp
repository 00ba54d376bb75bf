#include "src/remote/workers.h"

#include <malloc.h>

#include <utility>

#include "src/base/job.h"
#include "src/base/log.h"
#include "src/config/json_writer.h"
#include "src/net/http.h"
#include "src/net/server_text.h"
#include "src/remote/intake.h"
#include "src/remote/screenshot_png.h"

namespace halvoro::remote {

namespace {

net::Client client() { return net::Client(net::ClientOptions{"halvoro/" + std::string(APP_VERSION), {}, {}}); }

net::Header bearer(const std::string& token) { return net::Header{"Authorization", "Bearer " + token}; }

net::Request post(std::string url, std::string body, std::chrono::seconds timeout, std::size_t max_body) {
  net::Request r;
  r.method = "POST";
  r.url = std::move(url);
  r.body = std::move(body);
  r.timeout = timeout;
  r.max_body = max_body;
  r.https_redirects_only = true;
  return r;
}

// Runs `body` as a job beside the frame (`start_job`): its result is sent, an exception sends nothing.
//
// Each thread's allocations come from an arena of the allocator's that keeps the memory freed in
// it, and a job's replies, bodies and PNGs are megabytes: after a run of syncs and uploads the
// board would stay tens of megabytes above its size. So a job, once its copies are gone, hands the
// free pages of every arena back to the kernel (a few milliseconds, on the job's own thread).
template <typename T, typename F>
OneShotReceiver<T> spawn(F body) {
  return start_job([body = std::move(body)]() mutable -> T {
    // Runs once the result is made, whether or not `body` threw.
    struct TrimAfter {
      F& body;
      ~TrimAfter() {
        { auto done = std::move(body); }
        ::malloc_trim(0);
      }
    } trim{body};
    return body();
  });
}

// An HTTP failure's text quotes what the service sent (a redirect's address, curl's reading of it):
// it reaches the log and the service as a server text does, cleaned and cut to an excerpt.
constexpr std::size_t FAILURE_EXCERPT_BYTES = 512;
std::string failure_text(const net::HttpError& e) { return net::error_excerpt(e.message, FAILURE_EXCERPT_BYTES); }

RemoteSyncError sync_error(std::string message, std::optional<std::uint64_t> revision = std::nullopt) {
  return RemoteSyncError{revision, std::move(message)};
}

}  // namespace

SyncMessage fetch_legacy_config(const std::string& url, const std::string& token) {
  net::Request req;
  req.url = url;
  req.headers = {bearer(token)};
  req.timeout = REQUEST_TIMEOUT;
  req.max_body = MAX_CONFIG_REPLY_BYTES;
  req.https_redirects_only = true;
  auto reply = client().send(req);
  if (!reply) return std::unexpected(sync_error("remote configuration request failed: " + failure_text(reply.error())));
  if (reply->status == 204) return RemoteSyncOutcome{};
  auto response = read_remote_config_response(reply->body);
  if (!response) return std::unexpected(sync_error("invalid remote response: " + response.error()));
  auto cfg = remote_config_from_json(response->revision, std::move(response->config));
  // Version 1 has no way to report a refused revision.
  if (!cfg) return std::unexpected(sync_error(std::move(cfg.error())));
  return RemoteSyncOutcome{{}, cfg->first, std::move(cfg->second)};
}

SyncMessage sync_device_v2(const std::string& url, const std::string& token, const V2SyncRequest& request) {
  net::Request req = post(url, write_sync_body(request), REQUEST_TIMEOUT, MAX_CONFIG_REPLY_BYTES);
  req.headers = {bearer(token), {"Content-Type", "application/json"}};
  auto reply = client().send(req);
  if (!reply) return std::unexpected(sync_error("remote sync failed: " + failure_text(reply.error())));
  auto response = read_v2_sync_response(reply->body);
  if (!response) return std::unexpected(sync_error("invalid remote sync response: " + response.error()));
  if (!response->config) return RemoteSyncOutcome{std::move(response->commands), 0, std::nullopt};
  const std::uint64_t revision = response->config->revision;
  auto cfg = remote_config_from_json(revision, std::move(response->config->value));
  // A refused configuration drops the commands of its reply: none of them is carried out.
  if (!cfg) return std::unexpected(sync_error(std::move(cfg.error()), revision));
  return RemoteSyncOutcome{std::move(response->commands), revision, std::move(cfg->second)};
}

std::expected<PairingResult, std::string> request_pairing(const std::string& url, const std::string& token,
                                                          const PairingRequest& request) {
  net::Request req = post(url, write_pairing_body(request), REQUEST_TIMEOUT, MAX_SMALL_REPLY_BYTES);
  req.headers = {{"Content-Type", "application/json"}};
  if (!token.empty()) req.headers.push_back(bearer(token));
  auto reply = client().send(req);
  if (!reply) return std::unexpected("pairing request failed: " + failure_text(reply.error()));
  auto result = read_pairing_result(reply->body);
  if (!result) return std::unexpected("invalid pairing response: " + result.error());
  if (!is_wire_token(result->board_token)) return std::unexpected("pairing returned an invalid token");
  log::register_secret(result->board_token);
  return std::move(*result);
}

std::expected<std::string, std::string> upload_screenshot(const std::string& url, const std::string& token,
                                                          const shell::Image& image) {
  auto png = encode_screenshot_png(image);
  if (!png) return std::unexpected(std::move(png.error()));
  return upload_png(url, token, *png);
}

std::expected<std::string, std::string> upload_png(const std::string& url, const std::string& token,
                                                   const std::vector<std::uint8_t>& png) {
  net::Request req = post(url, std::string(png.begin(), png.end()), UPLOAD_TIMEOUT, MAX_SMALL_REPLY_BYTES);
  req.headers = {bearer(token), {"Content-Type", "image/png"}};
  auto reply = client().send(req);
  if (!reply) return std::unexpected("screenshot upload failed: " + failure_text(reply.error()));
  auto response = read_screenshot_upload_response(reply->body);
  if (!response) return std::unexpected("invalid screenshot upload response: " + response.error());
  return "Screenshot uploaded: " + response->id;
}

std::expected<std::string, std::string> request_credential_rotation(const std::string& url, const std::string& token) {
  net::Request req = post(url, "", REQUEST_TIMEOUT, MAX_SMALL_REPLY_BYTES);
  req.headers = {bearer(token)};
  auto reply = client().send(req);
  if (!reply) return std::unexpected("credential rotation failed: " + failure_text(reply.error()));
  auto response = read_credential_rotation_response(reply->body);
  if (!response) return std::unexpected("invalid credential rotation response: " + response.error());
  if (response->board_token.size() < MIN_ROTATED_TOKEN_BYTES || !is_wire_token(response->board_token))
    return std::unexpected("credential rotation returned an invalid token");
  log::register_secret(response->board_token);
  return std::move(response->board_token);
}

SyncReceiver start_legacy_poll(std::string url, std::string token) {
  return spawn<SyncMessage>([url = std::move(url), token = std::move(token)] { return fetch_legacy_config(url, token); });
}

SyncReceiver start_sync_v2(std::string url, std::string token, V2SyncRequest request) {
  return spawn<SyncMessage>([url = std::move(url), token = std::move(token), request = std::move(request)] {
    return sync_device_v2(url, token, request);
  });
}

SyncStarters default_sync_starters() {
  SyncStarters s;
  s.legacy_poll = start_legacy_poll;
  s.sync_v2 = start_sync_v2;
  return s;
}

JobReceiver<PairingResult> start_pairing(config::AppConfig draft, std::string_view applied_service_url) {
  const config::RemoteManagementConfig remote = draft.remote_management;
  auto json = config::write_app_config_json(draft);
  PairingRequest request;
  request.board_id = remote.board_id;
  request.display_name = remote.display_name;
  request.config = json ? std::move(*json) : nlohmann::json(nullptr);
  // The draft may name a new service: the board's credential is kept for the one it came from.
  std::string token;
  if (service_base(remote.service_url) == service_base(applied_service_url)) {
    token = remote.board_token;
  } else if (request.config.is_object()) {
    auto rm = request.config.find("remote_management");
    if (rm != request.config.end() && rm->is_object()) (*rm)["board_token"] = "";
  }
  const std::string url = service_base(remote.service_url) +
                          (remote.protocol_version > 1 ? "/api/v2/pair/start" : "/api/fleet/pair/start");
  return spawn<std::expected<PairingResult, std::string>>(
      [url, token = std::move(token), request = std::move(request)] { return request_pairing(url, token, request); });
}

namespace {

std::string command_url(const config::AppConfig& config, std::string_view path, std::string_view command_id) {
  return service_base(config.remote_management.service_url) + std::string(path) + percent_encode_query(command_id);
}

}  // namespace

JobReceiver<std::string> start_screenshot_upload(const config::AppConfig& config, std::string command_id,
                                                 std::shared_ptr<const shell::Image> image) {
  std::string url = command_url(config, "/api/v2/device/screenshots?command_id=", command_id);
  std::string token = config.remote_management.board_token;
  return spawn<std::expected<std::string, std::string>>(
      [url = std::move(url), token = std::move(token), image = std::move(image)]() -> std::expected<std::string, std::string> {
        if (!image) return std::unexpected(std::string("screenshot pixel data is invalid"));
        return upload_screenshot(url, token, *image);
      });
}

JobReceiver<SharedPng> start_screenshot_encode(std::shared_ptr<const shell::Capture> capture) {
  return spawn<std::expected<SharedPng, std::string>>([capture = std::move(capture)]() mutable -> std::expected<SharedPng, std::string> {
    if (!capture) return std::unexpected(std::string("screenshot pixel data is invalid"));
    // Read from the GPU, turned upright and opaque and encoded here, a row at a time.
    auto png = encode_screenshot_png(*capture);
    capture.reset();  // the shell's buffer is free for the next capture
    if (!png) return std::unexpected(std::move(png.error()));
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
  });
}

JobReceiver<std::string> start_png_upload(const config::AppConfig& config, std::string command_id, SharedPng png) {
  std::string url = command_url(config, "/api/v2/device/screenshots?command_id=", command_id);
  std::string token = config.remote_management.board_token;
  return spawn<std::expected<std::string, std::string>>(
      [url = std::move(url), token = std::move(token), png = std::move(png)]() -> std::expected<std::string, std::string> {
        if (!png) return std::unexpected(std::string("screenshot pixel data is invalid"));
        return upload_png(url, token, *png);
      });
}

JobReceiver<std::string> start_credential_rotation(const config::AppConfig& config, std::string command_id) {
  std::string url = command_url(config, "/api/v2/device/credentials/rotate?command_id=", command_id);
  std::string token = config.remote_management.board_token;
  return spawn<std::expected<std::string, std::string>>(
      [url = std::move(url), token = std::move(token)] { return request_credential_rotation(url, token); });
}

}  // namespace halvoro::remote

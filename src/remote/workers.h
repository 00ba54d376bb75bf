#pragma once
// The exchanges with the remote-management service, each a background job: a start function
// copies what the request needs, starts a detached thread and returns the receiving end of a
// one-shot channel at once; the thread performs one request and sends one message. A job that
// throws sends nothing, which its receiver sees as a closed channel.
//
// The bearer token travels only in the Authorization header; no request or reply body and no
// header is ever logged.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/shell/image.h"
#include "src/base/channel.h"
#include "src/config/app_config.h"
#include "src/remote/protocol.h"
#include "src/remote/remote_manager.h"

namespace halvoro::remote {

template <typename T>
using JobReceiver = OneShotReceiver<std::expected<T, std::string>>;

inline constexpr std::chrono::seconds REQUEST_TIMEOUT{15};
inline constexpr std::chrono::seconds UPLOAD_TIMEOUT{30};
// A rotated credential shorter than this is refused.
inline constexpr std::size_t MIN_ROTATED_TOKEN_BYTES = 40;

// The job bodies; they block and belong on a background thread.
SyncMessage fetch_legacy_config(const std::string& url, const std::string& token);
SyncMessage sync_device_v2(const std::string& url, const std::string& token, const V2SyncRequest& request);
std::expected<PairingResult, std::string> request_pairing(const std::string& url, const std::string& token,
                                                          const PairingRequest& request);
std::expected<std::string, std::string> upload_screenshot(const std::string& url, const std::string& token,
                                                          const shell::Image& image);
// The same with the PNG already made.
std::expected<std::string, std::string> upload_png(const std::string& url, const std::string& token,
                                                   const std::vector<std::uint8_t>& png);
std::expected<std::string, std::string> request_credential_rotation(const std::string& url, const std::string& token);

SyncReceiver start_legacy_poll(std::string url, std::string token);
SyncReceiver start_sync_v2(std::string url, std::string token, V2SyncRequest request);

// Pairing with the draft's service. The draft's token authorises the request only when the draft
// names the same service as the applied configuration (`applied_service_url`): a credential is
// never handed to another service.
JobReceiver<PairingResult> start_pairing(config::AppConfig draft, std::string_view applied_service_url);

// `config` is the applied configuration; only its service URL and token are kept.
JobReceiver<std::string> start_screenshot_upload(const config::AppConfig& config, std::string command_id,
                                                 std::shared_ptr<const shell::Image> image);
JobReceiver<std::string> start_credential_rotation(const config::AppConfig& config, std::string command_id);

// One capture answers every screenshot command that waited for it: it is made upright and opaque
// and encoded once, on the job's thread, and that one PNG is uploaded for each of them.
using SharedPng = std::shared_ptr<const std::vector<std::uint8_t>>;
JobReceiver<SharedPng> start_screenshot_encode(std::shared_ptr<const shell::Capture> capture);
JobReceiver<std::string> start_png_upload(const config::AppConfig& config, std::string command_id, SharedPng png);

}  // namespace halvoro::remote

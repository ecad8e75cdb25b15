#pragma once
// Whether a desktop release newer than this build exists: the cloud service's release feed first,
// GitHub's latest release only when the feed cannot be asked or read.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace online {
struct DesktopUpdateInfo {
    std::string currentVersion, latestVersion, latestTag;
    std::optional<std::string> publishedAt;
    std::string htmlUrl;
    std::optional<std::uint64_t> assetId;
    std::optional<std::string> assetName, downloadUrl;
    // Why the named installer cannot be installed from inside the application (this build cannot
    // check installers); none when it can, or when no installer is named.
    std::optional<std::string> installUnavailableReason;
};
// The keys in declared order, null for none.
platform::ordered_json to_json(const DesktopUpdateInfo& info);

// The installer the feed names for a platform, with the base64 Ed25519 signature of its SHA-256
// digest made with the release key (the updater installs nothing without one) and, when the feed
// gives it, its length in bytes (the download takes no byte more).
struct OnlineLatestAsset {
    std::uint64_t id = 0;
    std::string name;
    std::string downloadUrl;
    std::optional<std::string> signature;
    std::optional<std::uint64_t> size;
};

// The answer of the release feed.
struct OnlineLatestResponse {
    std::string tag, version;
    std::optional<std::string> published_at, htmlUrl;
    std::optional<OnlineLatestAsset> asset;
};
Result<OnlineLatestResponse> read_online_latest_response(std::string_view text);

// A newer release, none (switched off, up to date, or no version named), or why neither source
// could be read.
using UpdateCheck = Result<std::optional<DesktopUpdateInfo>>;
UpdateCheck check_for_desktop_update();
UpdateCheck check_via_online_api();
UpdateCheck check_via_github();

// GET of the release feed for "linux" on the cloud base address, under the check's client
// settings; the answer or "Online update check {request failed: …|HTTP …|parse failed: …}". The
// feed decides what may be installed, so it is asked over https only (plain http on loopback):
// another address fails as a request that could not be sent.
Result<OnlineLatestResponse> fetch_online_latest();

// TAVIK_SKIP_UPDATE_CHECK set to anything but blanks, "0" or "false" (any case, trimmed).
bool should_skip_update_check();
// Trimmed, then every leading "v" and "V" removed.
std::string normalize_version_tag(std::string_view tag);
// (major, minor, patch) of the text before its first "-", trimmed: three dot-separated unsigned
// 32-bit decimals (an optional "+" each); later pieces ignored.
std::optional<std::array<std::uint32_t, 3>> parse_version_parts(std::string_view version);
// By triple when both parse; otherwise any textual difference counts as newer.
bool is_version_newer(std::string_view latest, std::string_view current);
// Strictly by triple: a version that gives none is no upgrade (what may be installed).
bool is_version_upgrade(std::string_view latest, std::string_view current);

// The bound on each check request (30 s); tests shorten it.
std::chrono::milliseconds update_request_time_limit();
void set_update_request_time_limit(std::chrono::milliseconds limit);
}  // namespace online

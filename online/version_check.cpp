/*
 * Finds out whether a release newer than the running build exists and describes it for the caller.
 * The cloud service is asked first, and GitHub only when that check fails. Both ways run through
 * the same steps: one GET with a JSON reader, the leading "v" taken off the version, and a
 * comparison with the build's own version that yields either an announcement or nothing. An error
 * is thus distinct from "no update". The only changeable state is the request time limit, which is
 * read anew for each request. Nothing is downloaded or installed here.
 */
#include "online/version_check.hpp"

#include <fmt/format.h>

#include <atomic>
#include <charconv>

#include "online/installer_signature.hpp"
#include "online/merrow_base.hpp"
#include "online/merrow_request.hpp"
#include "online/release_hosts.hpp"
#include "platform/env.hpp"
#include "platform/http.hpp"
#include "platform/json_record.hpp"
#include "platform/log_tags.hpp"
#include "platform/test_hooks.hpp"
#include "platform/text.hpp"
#include "platform/version.hpp"

namespace online {
namespace {
namespace http = platform::http;
namespace log = platform::log;
using platform::JsonReader;

constexpr const char* kPlatform = "linux";
// The limit is kept as a plain millisecond count, 30 seconds at the start, and is atomic so that
// it can be changed while another thread is checking. A request already sent keeps the limit it
// started with.
std::atomic<std::chrono::milliseconds::rep> g_time_limit_ms{30000};

// All three are optional, so a release without a tag still reads successfully. It then gives an
// empty version, which ends the check without an announcement.
struct GithubRelease {
    std::optional<std::string> tag_name, published_at, html_url;
};

// Without id, name or downloadUrl the asset cannot be used, so a missing one fails the reading;
// signature and size may be absent. The record table is static, built at the first call and reused
// afterwards.
Result<OnlineLatestAsset> read_asset(JsonReader& r) {
    static const platform::JsonRecord<OnlineLatestAsset> record(
        "OnlineLatestAsset", {
                                 platform::required_field("id", &OnlineLatestAsset::id, platform::read_json_u64),
                                 platform::required_field("name", &OnlineLatestAsset::name, platform::read_json_string),
                                 platform::required_field("downloadUrl", &OnlineLatestAsset::downloadUrl,
                                                          platform::read_json_string),
                                 platform::field("signature", &OnlineLatestAsset::signature,
                                                 platform::optional_of(platform::read_json_string)),
                                 platform::field("size", &OnlineLatestAsset::size,
                                                 platform::optional_of(platform::read_json_u64)),
                             });
    return record.read(r);
}

// The field names are those of the service's JSON, mixed spelling included: published_at stands
// beside htmlUrl, and making them uniform would break the reading. A feed without an asset is
// valid and leads to an announcement without a download.
Result<OnlineLatestResponse> read_online_latest(JsonReader& r) {
    using R = OnlineLatestResponse;
    static const platform::JsonRecord<R> record(
        "OnlineLatestResponse", {
                                    platform::required_field("tag", &R::tag, platform::read_json_string),
                                    platform::required_field("version", &R::version, platform::read_json_string),
                                    platform::field("published_at", &R::published_at, platform::optional_of(platform::read_json_string)),
                                    platform::field("htmlUrl", &R::htmlUrl, platform::optional_of(platform::read_json_string)),
                                    platform::field("asset", &R::asset, platform::optional_of(read_asset)),
                                });
    return record.read(r);
}

Result<GithubRelease> read_github_release(JsonReader& r) {
    using G = GithubRelease;
    static const auto text = platform::optional_of(platform::read_json_string);
    static const platform::JsonRecord<G> record("GithubRelease", {
                                                                     platform::field("tag_name", &G::tag_name, text),
                                                                     platform::field("published_at", &G::published_at, text),
                                                                     platform::field("html_url", &G::html_url, text),
                                                                 });
    return record.read(r);
}

std::string github_api_host() {
    if (auto host = platform::test_hook(platform::TestHook::GithubApiHost)) return *host;
    return TAVIK_GITHUB_API_HOST;
}

std::string releases_repo() { return platform::env_var("TAVIK_RELEASES_REPO").value_or(TAVIK_DEFAULT_RELEASES_REPO); }

// One GET under the check's client settings; `source` leads every failure text ("Online update
// check", "GitHub update check"). The body is read by `read`.
template <class Read>
auto fetch(const char* source, http::Request request, Read read) -> std::invoke_result_t<Read, JsonReader&> {
    // The method, agent and both limits are set here, so whatever a caller put there is
    // overwritten; callers supply the address and headers only.
    request.method = "GET";
    request.user_agent = "kestrin-desktop";
    request.total_limit = update_request_time_limit();
    // A release record is small, like every answer of the cloud service.
    request.max_body_bytes = kMerrowAnswerLimitBytes;
    auto response = http::send(request);
    if (!response) return fail(fmt::format("{} request failed: {}", source, response.error().text));
    // An answer with an error status fails before its body is read, so an error page is reported
    // by its status and not as bad JSON.
    if (!response->ok()) return fail(fmt::format("{} HTTP {}", source, http::status_text(response->status)));
    auto value = platform::read_json_text(response->body, read);
    if (!value) return fail(fmt::format("{} parse failed: {}", source, value.error()));
    return value;
}

// The announcement for a newer `latest`, or none with the "up to date" line; none silently for an
// empty version.
std::optional<DesktopUpdateInfo> judge(const std::string& latest, const char* via, DesktopUpdateInfo info) {
    // This test has to come before the comparison: an empty text is no version triple, so
    // is_version_newer would merely find it different from the current version and announce it.
    if (latest.empty()) return std::nullopt;
    const std::string_view current = platform::app_version();
    if (!is_version_newer(latest, current)) {
        log::info(log::tags::kVersion, fmt::format("up to date ({})", current));
        return std::nullopt;
    }
    log::info(log::tags::kVersion, fmt::format("update available via {}: {} -> {}", via, current, latest));
    return info;
}
}  // namespace

// Absent values are written as null, so the object has the same nine members in the same order for
// each update.
platform::ordered_json to_json(const DesktopUpdateInfo& i) {
    platform::ordered_json out;
    out["currentVersion"] = i.currentVersion;
    out["latestVersion"] = i.latestVersion;
    out["latestTag"] = i.latestTag;
    out["publishedAt"] = platform::or_null(i.publishedAt);
    out["htmlUrl"] = i.htmlUrl;
    out["assetId"] = platform::or_null(i.assetId);
    out["assetName"] = platform::or_null(i.assetName);
    out["downloadUrl"] = platform::or_null(i.downloadUrl);
    out["installUnavailableReason"] = platform::or_null(i.installUnavailableReason);
    return out;
}

// The same reader as the one used for the live feed, offered without a request so that a given
// text can be read.
Result<OnlineLatestResponse> read_online_latest_response(std::string_view text) {
    return platform::read_json_text(text, read_online_latest);
}

std::chrono::milliseconds update_request_time_limit() { return std::chrono::milliseconds(g_time_limit_ms.load()); }
void set_update_request_time_limit(std::chrono::milliseconds limit) { g_time_limit_ms = limit.count(); }

// The value is trimmed and lower-cased first: " FALSE " becomes "false" and does not skip, while
// any other word, "no" included, does.
bool should_skip_update_check() {
    const auto value = platform::env_var("TAVIK_SKIP_UPDATE_CHECK");
    if (!value) return false;
    const std::string word = platform::ascii_lower(platform::trim_white_space(*value));
    return !word.empty() && word != "0" && word != "false";
}

std::string normalize_version_tag(std::string_view tag) {
    std::string_view t = platform::trim_white_space(tag);
    while (!t.empty() && (t.front() == 'v' || t.front() == 'V')) t.remove_prefix(1);
    return std::string(t);
}

std::optional<std::array<std::uint32_t, 3>> parse_version_parts(std::string_view version) {
    std::string_view core = platform::trim_white_space(version.substr(0, version.find('-')));
    std::array<std::uint32_t, 3> parts{};
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t dot = core.find('.');
        std::string_view piece = core.substr(0, dot);
        // The first two pieces must be followed by a dot, so "2.4" is refused at its second piece
        // instead of being filled up with a zero.
        if (i < 2 && dot == std::string_view::npos) return std::nullopt;
        // Without the test npos + 1 would wrap round to 0, and the whole text would be taken again
        // as the rest.
        core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
        // Only one sign is removed, so "++3" still has a plus and fails the digit test that
        // follows.
        if (piece.starts_with('+')) piece.remove_prefix(1);
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[i]);
        // Only digits are left by now, so what fails here is a number beyond 32 bits, such as
        // 4294967296.
        if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    }
    return parts;
}

// Arrays compare from the first element on: {2, 10, 0} is greater than {2, 3, 7} because 10 > 3.
// If either text is no triple, any difference counts as newer, so "nightly" is announced to 2.3.7.
bool is_version_newer(std::string_view latest, std::string_view current) {
    const auto a = parse_version_parts(latest);
    const auto b = parse_version_parts(current);
    if (a && b) return *a > *b;
    return latest != current;
}

// The strict counterpart of is_version_newer: both texts must be triples, so "nightly" is never an
// upgrade, and neither is a version that differs only in its suffix.
bool is_version_upgrade(std::string_view latest, std::string_view current) {
    const auto a = parse_version_parts(latest);
    const auto b = parse_version_parts(current);
    return a && b && *a > *b;
}

Result<OnlineLatestResponse> fetch_online_latest() {
    // The base address may come from outside the code, so it is checked before a request is built;
    // a refusal is worded like a failed request.
    const std::string base = merrow_base();
    if (auto safe = http::check_service_url(base, "The release feed address"); !safe)
        return fail("Online update check request failed: " + safe.error());
    http::Request request;
    request.url = base + "/api/desktop/latest?platform=" + kPlatform;
    request.headers.push_back({"Accept", "application/json"});
    return fetch("Online update check", std::move(request), read_online_latest);
}

UpdateCheck check_via_online_api() {
    // TRY hands a failure straight to the caller, which is what sends the check on to GitHub.
    const OnlineLatestResponse feed = TRY(fetch_online_latest());
    const std::string latest = normalize_version_tag(feed.version);
    // The values are given by position and must follow the order of the struct's fields. The tag
    // stays as the feed wrote it, while the version is the trimmed form used for comparing. The
    // last four stay empty unless the feed names an asset.
    DesktopUpdateInfo info{std::string(platform::app_version()), latest, feed.tag, feed.published_at,
                           feed.htmlUrl.value_or(merrow_base()), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    if (feed.asset) {
        info.assetId = feed.asset->id;
        info.assetName = feed.asset->name;
        info.downloadUrl = feed.asset->downloadUrl;
        // An unusable release key does not fail the check: the update is still announced with its
        // asset, together with the reason why it cannot be installed from here.
        if (auto key = check_release_key(); !key)
            info.installUnavailableReason = "This build cannot check installers (" + key.error() +
                                            "), so it downloads none: get the release from its page";
    }
    return judge(latest, "online API", std::move(info));
}

UpdateCheck check_via_github() {
    const std::string repo = releases_repo();
    http::Request request;
    request.url = "https://" + github_api_host() + "/repos/" + repo + "/releases/latest";
    request.headers.push_back({"Accept", "application/vnd.github+json"});
    request.headers.push_back({"X-GitHub-Api-Version", "2022-11-28"});
    if (auto token = platform::env_var("GITHUB_DESKTOP_RELEASES_TOKEN")) {
        // White space around the token, such as a final line break, would spoil the header, so it
        // is trimmed. A blank token counts as none, and the request goes out without
        // authorization.
        const std::string_view trimmed = platform::trim_white_space(*token);
        if (!trimmed.empty()) request.headers.push_back({"Authorization", "Bearer " + std::string(trimmed)});
    }
    const GithubRelease release = TRY(fetch("GitHub update check", std::move(request), read_github_release));
    const std::string latest = normalize_version_tag(release.tag_name.value_or(""));
    // GitHub's list of assets is not read, so an update found this way has no download and leads
    // the user to the release page. The address is joined from adjacent literals, which requires
    // the host macro to be a string literal.
    DesktopUpdateInfo info{std::string(platform::app_version()), latest, release.tag_name.value_or(""),
                           release.published_at,
                           release.html_url.value_or("https://" TAVIK_GITHUB_WEB_HOST "/" + repo + "/releases/latest"),
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    return judge(latest, "GitHub fallback", std::move(info));
}

UpdateCheck check_for_desktop_update() {
    if (should_skip_update_check()) return std::nullopt;
    auto online = check_via_online_api();
    // This tests for success, not for an update: an "up to date" answer also ends the check here.
    // If both ways fail, the caller receives GitHub's error and the first one appears only in the
    // log.
    if (online) return online;
    log::warn(log::tags::kVersion, "online API check failed, trying GitHub: " + online.error());
    return check_via_github();
}
}  // namespace online

#include "online/desktop_updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

#include "online/installer_signature.hpp"
#include "online/merrow_base.hpp"
#include "online/version_check.hpp"
#include "package/document_sync.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/opener.hpp"
#include "platform/os_error.hpp"
#include "platform/text.hpp"
#include "platform/version.hpp"

namespace online {
namespace {
namespace fs = std::filesystem;
namespace http = platform::http;
namespace log = platform::log;

std::atomic<std::chrono::milliseconds::rep> g_download_limit_ms{600000};
std::atomic<std::uint64_t> g_installer_limit_bytes{kInstallerLimitBytes};
// How long the exit waits for a document sync that is still writing its package.
constexpr std::chrono::seconds kSyncSettleLimit{30};
constexpr const char* kSignatureSuffix = ".sig";

void emit_progress(platform::App& app, const DesktopUpdateProgress& progress) {
    try {
        app.emit(kDesktopUpdateProgressEvent, to_json(progress));
    } catch (const std::exception&) {
        // A lost progress event never stops the update.
    }
}

DesktopUpdateProgress downloading(std::optional<double> percent, std::uint64_t bytes, std::optional<std::uint64_t> total) {
    return {"downloading", percent, bytes, total, std::nullopt};
}

void sanitize_into(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (kept) out += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80) out += '_';  // one "_" per character, not per byte
    }
}

// A fresh folder in the temporary directory that only this user can enter, created so that no
// one can have prepared it; removed again unless the download succeeds.
class DownloadFolder {
public:
    ~DownloadFolder() {
        if (path_.empty() || kept_) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Status create() {
        std::error_code ec;
        const fs::path tmp = fs::temp_directory_path(ec);
        if (ec) return fail(platform::os_error_text(ec));
        fs::create_directories(tmp, ec);
        if (ec) return fail(platform::os_error_text(ec));
        std::string pattern = (tmp / "tavik-update-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return fail(platform::os_error_text(errno));
        path_ = pattern;
        return {};
    }
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

// A new file (never an existing one, never through a link), closed on every exit.
class NewFile {
public:
    ~NewFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    Status create(const std::string& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return fail(platform::io_error_message(errno));
        return {};
    }
    Status write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(platform::io_error_message(errno));
            if (n == 0) return fail(platform::io_error_message(ENOSPC));
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return {};
    }
    Status flush() {
        if (::fsync(fd_) != 0) return fail(platform::io_error_message(errno));
        return {};
    }
    Status close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return fail(platform::io_error_message(errno));
        return {};
    }

private:
    int fd_ = -1;
};

bool is_https_address(const std::string& url) { return platform::ascii_lower(url).starts_with("https://"); }

// What the release feed publishes for the installer at `download_url`, asked afresh: its signature
// and the length it announces. The signature covers the installer's bytes only, so the feed that
// names the release's version must itself be trusted: it is asked over https (plain http only on
// loopback), and a release that is not newer than this build is refused, so no older signed
// installer can be brought back under its own version.
struct PublishedInstaller {
    std::string signature;
    std::optional<std::uint64_t> size;
};
Result<PublishedInstaller> published_installer(const std::string& download_url) {
    auto feed = fetch_online_latest();
    if (!feed) return fail(verification_failed(feed.error()));
    if (!feed->asset || feed->asset->downloadUrl != download_url)
        return fail(verification_failed("the release feed no longer lists this installer"));
    const std::string version = normalize_version_tag(feed->version);
    if (!is_version_upgrade(version, platform::app_version()))
        return fail(verification_failed(fmt::format("the release feed offers version {}, which is not newer than this version {}",
                                                    version, platform::app_version())));
    const auto& signature = feed->asset->signature;
    if (!signature || platform::trim_white_space(*signature).empty())
        return fail(verification_failed("the release feed publishes no signature for this installer"));
    return PublishedInstaller{*signature, feed->asset->size};
}

// The most bytes the download writes: what the feed announces, never more than the sanity bound.
std::uint64_t installer_byte_bound(const PublishedInstaller& published) {
    const std::uint64_t most = g_installer_limit_bytes.load();
    return published.size ? std::min(*published.size, most) : most;
}

std::string too_long(std::uint64_t bound, const PublishedInstaller& published) {
    if (published.size && *published.size == bound)
        return fmt::format("Download failed: the installer is longer than the {} bytes the release feed announces", bound);
    return fmt::format("Download failed: the installer is longer than {} bytes, more than any installer can be", bound);
}

// Launching runs whatever the file holds, so neither it nor its folder may be open to changes by
// another user between the check and the hand-over.
Status check_private(const std::string& path, bool folder) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail(verification_failed(path + ": " + platform::os_error_text(errno)));
    const bool kind_ok = folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    if (!kind_ok || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return fail(verification_failed(path + " can be changed by another user"));
    return {};
}

// The file against the signature kept beside it at download time.
Status verify_downloaded_installer(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    TRY_STATUS(check_private(folder.empty() ? "." : folder, true));
    TRY_STATUS(check_private(path, false));
    const std::string signature_path = path + kSignatureSuffix;
    if (auto kept = check_private(signature_path, false); !kept)
        return fail(verification_failed("no checked signature is kept beside the installer"));
    std::ifstream in(signature_path, std::ios::binary);
    std::stringstream signature;
    signature << in.rdbuf();
    auto digest = sha256_of_file(path);
    if (!digest) return fail(verification_failed(digest.error()));
    if (auto ok = check_installer_signature(*digest, signature.str()); !ok) return fail(verification_failed(ok.error()));
    return {};
}

// Hands the file to the desktop's default handler by its type; an AppImage is made executable first.
Status apply_installer(platform::App& app, const std::string& path) {
    emit_progress(app, {"applying", std::nullopt, std::nullopt, std::nullopt, "Launching installer\u2026"});
    const std::string name = platform::ascii_lower(fs::path(path).filename().string());
    const char* failure = "Failed to open installer: ";
    if (name.ends_with(".appimage")) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return fail("chmod metadata: " + platform::os_error_text(errno));
        if (::chmod(path.c_str(), 0755) != 0) return fail("chmod failed: " + platform::os_error_text(errno));
        failure = "Failed to open AppImage: ";
    } else if (name.ends_with(".deb")) {
        failure = "Failed to open package: ";
    }
    if (auto opened = platform::open_with_default_handler(path); !opened) return fail(failure + opened.error());
    return {};
}
}  // namespace

platform::ordered_json to_json(const DesktopUpdateProgress& p) {
    platform::ordered_json out;
    out["phase"] = p.phase;
    if (p.percent) out["percent"] = *p.percent;
    if (p.bytes) out["bytes"] = *p.bytes;
    if (p.total) out["total"] = *p.total;
    if (p.message) out["message"] = *p.message;
    return out;
}

std::string temp_installer_path(const std::string& folder, std::string_view version, std::string_view asset_name) {
    std::string name = "tavik-update-";
    sanitize_into(name, version);
    name += '-';
    sanitize_into(name, asset_name);
    return (fs::path(folder) / name).string();
}

void set_installer_download_time_limit(std::chrono::milliseconds limit) { g_download_limit_ms = limit.count(); }
void set_installer_size_limit(std::uint64_t bytes) { g_installer_limit_bytes = bytes; }

Result<std::string> download_desktop_update(platform::App& app, const std::string& download_url,
                                            const std::string& version, const std::string& asset_name) {
    emit_progress(app, downloading(0.0, 0, std::nullopt));
    if (!is_https_address(download_url))
        return fail("Download failed: the installer address must be an https:// address: " + download_url);
    // Without a release key no installer could pass the check: nothing is asked or downloaded.
    if (auto key = check_release_key(); !key) return fail(verification_failed(key.error()));
    const PublishedInstaller published = TRY(published_installer(download_url));
    const std::uint64_t bound = installer_byte_bound(published);

    http::Request request;
    request.url = download_url;
    request.user_agent = "kestrin-desktop-updater";
    request.total_limit = std::chrono::milliseconds(g_download_limit_ms.load());
    request.follow_https_redirects = true;

    DownloadFolder folder;
    NewFile file;
    std::string path;
    Sha256 hash;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> announced;
    const http::BodySink sink{
        [&](const http::ResponseHead& head) -> Status {
            if (!head.ok()) return fail("Download HTTP " + http::status_text(head.status));
            // Refused before anything is written.
            if (head.content_length && *head.content_length > bound) return fail(too_long(bound, published));
            announced = head.content_length;
            if (auto made = folder.create(); !made) return fail("Failed to create temp dir: " + made.error());
            path = temp_installer_path(folder.path(), version, asset_name);
            if (auto made = file.create(path); !made) return fail("Failed to create installer file: " + made.error());
            return {};
        },
        [&](std::string_view chunk) -> Status {
            if (chunk.size() > bound - received) return fail(too_long(bound, published));
            if (auto written = file.write_all(chunk); !written) return fail("Failed to write installer: " + written.error());
            hash.update(chunk);
            received += chunk.size();
            std::optional<double> percent;
            if (announced) percent = *announced == 0 ? 0.0 : static_cast<double>(received) / static_cast<double>(*announced) * 100.0;
            emit_progress(app, downloading(percent, received, announced));
            return {};
        },
    };
    if (auto streamed = http::stream(request, sink); !streamed) {
        switch (streamed.error().stage) {
            case http::StreamFailure::Stage::NoResponse: return fail("Download failed: " + streamed.error().text);
            case http::StreamFailure::Stage::Body: return fail("Download stream error: " + streamed.error().text);
            case http::StreamFailure::Stage::Sink: return fail(streamed.error().text);
        }
    }
    if (auto flushed = file.flush(); !flushed) return fail("Failed to flush installer: " + flushed.error());
    emit_progress(app, downloading(100.0, received, announced.value_or(received)));
    if (auto closed = file.close(); !closed) return fail("Failed to flush installer: " + closed.error());

    if (auto ok = check_installer_signature(hash.finish(), published.signature); !ok)
        return fail(verification_failed(ok.error()));
    NewFile kept;
    auto stored = kept.create(path + kSignatureSuffix);
    if (stored) stored = kept.write_all(published.signature);
    if (stored) stored = kept.close();
    if (!stored) return fail("Failed to keep the installer's signature: " + stored.error());
    folder.keep();
    // The temporary directory comes from the environment and may hold any bytes.
    return platform::lossy_utf8(path);
}

Status apply_desktop_update(platform::App& app, const std::string& installer_path) {
    std::error_code ec;
    if (!fs::is_regular_file(installer_path, ec)) return fail("Installer not found: " + installer_path);
    TRY_STATUS(verify_downloaded_installer(installer_path));
    TRY_STATUS(apply_installer(app, installer_path));
    // Edits the pages flushed just before the update may still be writing their packages: the
    // closing is announced once that wait is over, and the wait itself is shown.
    if (!tavik_document::wait_for_tavik_syncs_to_settle(std::chrono::milliseconds(0))) {
        emit_progress(app, {"applying", std::nullopt, std::nullopt, std::nullopt,
                            "Installer launched. Finishing document saves before closing\u2026"});
        if (!tavik_document::wait_for_tavik_syncs_to_settle(kSyncSettleLimit))
            log::warn(log::tags::kVersion, "exiting for the update while a document sync is still running");
    }
    emit_progress(app, {"done", 100.0, std::nullopt, std::nullopt, "Installer launched. This app will close."});
    app.request_exit(0);
    return {};
}

Status download_and_apply_desktop_update(platform::App& app, const std::string& download_url,
                                         const std::string& version, const std::string& asset_name) {
    const std::string path = TRY(download_desktop_update(app, download_url, version, asset_name));
    return apply_desktop_update(app, path);
}
}  // namespace online

#pragma once
// Fetching, checking and launching the installer the update check found, then ending the
// application so the installer can replace it. Progress goes to the pages as
// "desktop-update-progress"; failures are the commands' error texts.
//
// Only a signed installer runs: the download asks the release feed again for the installer's
// signature, hashes the body while it streams and checks the signature before it answers; the
// checked signature stays beside the file ("{name}.sig") and the launch checks the file against it
// once more. The file lives in a fresh folder only this user can enter.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace online {
inline constexpr const char* kDesktopUpdateProgressEvent = "desktop-update-progress";

// The payload of "desktop-update-progress"; absent members are left out.
struct DesktopUpdateProgress {
    std::string phase;  // "downloading", "applying" or "done"
    std::optional<double> percent;
    std::optional<std::uint64_t> bytes, total;
    std::optional<std::string> message;
};
platform::ordered_json to_json(const DesktopUpdateProgress& progress);

// "tavik-update-{version}-{assetName}" inside `folder`, every character of the two values other
// than an ASCII letter, digit, "-" or "." written as one "_": always one component of the folder.
std::string temp_installer_path(const std::string& folder, std::string_view version, std::string_view asset_name);

// Streams the installer over https into a fresh private folder in the temporary directory and
// verifies it; the file's path. It takes no more bytes than the release feed announces for the
// installer, nor ever more than kInstallerLimitBytes. On any failure no file stays.
Result<std::string> download_desktop_update(platform::App& app, const std::string& download_url,
                                            const std::string& version, const std::string& asset_name);
// Checks the file and its signature again, launches it with the desktop's default handler, then
// asks the application to exit with code 0 once no document sync is running (bounded wait).
Status apply_desktop_update(platform::App& app, const std::string& installer_path);
// The two in turn; a failed download launches nothing.
Status download_and_apply_desktop_update(platform::App& app, const std::string& download_url,
                                         const std::string& version, const std::string& asset_name);

// The bound on the whole download (600 s); tests shorten it.
void set_installer_download_time_limit(std::chrono::milliseconds limit);
// The most bytes any installer may have (1 GiB, several times a real one); tests lower it.
inline constexpr std::uint64_t kInstallerLimitBytes = std::uint64_t(1) << 30;
void set_installer_size_limit(std::uint64_t bytes);
}  // namespace online

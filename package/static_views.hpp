#pragma once
// The entries for people without the application: the offline player page, the README and the
// six launcher scripts that open the player, VLC or Word from the unpacked package.
#include <string>
#include <utility>
#include <vector>

namespace tavik_package {
// `source` is the audio's address relative to "views/"; "%", "#" and "?" in it are percent-encoded
// so a file name holding them still names the file. `vtt` is the WebVTT text the page carries as
// its own subtitle track.
std::string build_player_html(const std::string& title, const std::string& source, const std::string& vtt);

std::string build_package_readme(const std::string& title, const std::string& audio_entry);

// (entry path, content) for the six launchers, Windows scripts with CR LF line ends.
std::vector<std::pair<std::string, std::string>> build_launcher_files(const std::string& audio_entry);
}  // namespace tavik_package

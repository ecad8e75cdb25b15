#pragma once
// Path parts as all package code reads them: a path's final file name passes over trailing "/"
// and "." steps and is none for "..", the root or nothing; the stem drops the last extension
// (".hidden" is its own stem); texts made from paths replace bytes that are not UTF-8 by U+FFFD.
#include <filesystem>
#include <optional>
#include <string>

namespace tavik_package {
std::optional<std::string> path_file_name(const std::string& path);
// The final file name without its last extension, whatever its bytes.
std::optional<std::string> path_stem(const std::string& path);
// The same, only when it is valid UTF-8.
std::optional<std::string> path_utf8_stem(const std::string& path);
// What follows the stem in the final file name, without its dot; none when there is nothing.
std::optional<std::string> path_extension(const std::string& path);
// The path without its final component ("" for a bare name or nothing, "/" for "/name").
std::string path_parent(const std::string& path);
// The final file name's last extension replaced by, or extended with, ".{extension}"; a path
// without a file name is returned unchanged.
std::string path_with_extension(const std::string& path, const std::string& extension);
// `parent` joined with `name` ("name" alone for an empty parent), as text.
std::string path_join(const std::string& parent, const std::string& name);
std::string path_text(const std::filesystem::path& path);

// The hidden folder beside a package that holds the audio extracted from it for playback, named
// after the document: ".{stem}_tavik_assets" for "{stem}.tavik", ".{name}_tavik_assets" for any
// other file name ("hearing.TAVIK" included), so "hearing.zip" or "hearing.TAVIK" beside
// "hearing.tavik" has a cache of its own.
std::string package_cache_dir_name(const std::string& package_file_name);
// That folder's path beside the package at `package_path`; none without a UTF-8 file name.
std::optional<std::string> package_cache_dir(const std::string& package_path);
// True when a folder on the path is such a cache folder (".{stem}_tavik_assets"): its files are
// rewritten by every sync, so they never stand for the transcript's own audio.
bool inside_package_cache(const std::string& path);
}  // namespace tavik_package

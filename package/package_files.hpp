#pragma once
// The entries of one package before they are written: small ones as bytes, encoded audio as the
// working file it streams from, so a long recording never sits in memory whole.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace tavik_document {
struct WorkingFile {
    std::string path;
};
using EntryContent = std::variant<std::string, WorkingFile>;
// Entry path to content; std::map iterates in ascending byte order, the archive's order.
using PackageFiles = std::map<std::string, EntryContent>;

// Owns one build's working folder and removes it with everything in it at its end; a failure to
// remove is ignored.
class TempDirGuard {
public:
    explicit TempDirGuard(std::filesystem::path dir) : dir_(std::move(dir)) {}
    ~TempDirGuard() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempDirGuard(const TempDirGuard&) = delete;
    TempDirGuard& operator=(const TempDirGuard&) = delete;
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
};

struct PackageBuildResult {
    PackageFiles files;
    bool reused_audio = false;
    // Keeps the working files that `files` streams from until the write has ended.
    std::shared_ptr<TempDirGuard> working_dir;
};
}  // namespace tavik_document

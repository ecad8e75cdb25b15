#pragma once
// An output that is written under a hidden name beside its final place and moved there only once
// it is complete: nobody ever sees a half-written file under the final name, an earlier file of
// that name survives a failed writer, and a writer that gives up leaves nothing behind. A work
// note names the partial file until then, so that one left by a killed process is cleared at the
// next start.
#include <filesystem>
#include <string>

#include "platform/result.hpp"
#include "platform/work_notes.hpp"

namespace platform {
class PartialFile {
public:
    // ".{stem}.partial-{uuid}{ext}" in `dir`. The extension stays last, so that a program that
    // picks its output format from the name (ffmpeg) writes the format of the final name.
    PartialFile(const std::filesystem::path& dir, const std::string& stem, const std::string& ext);
    // The partial file beside `target`, for an output that replaces it.
    static PartialFile beside(const std::filesystem::path& target);
    // A partial file of a name the writer chose itself, in a folder it alone writes.
    static PartialFile at(const std::filesystem::path& partial);
    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&&) = delete;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    // Removes the partial file unless it was published.
    ~PartialFile();

    const std::string& path() const { return path_; }

    // Moves the file over `target`, replacing what is there (one rename in one folder).
    Status publish_over(const std::filesystem::path& target);
    // Moves the file to the first free one of "{stem}{ext}", "{stem}_1{ext}", … in its folder and
    // answers that path. A file that is there already is never replaced, even by a writer racing
    // for the same name.
    Result<std::string> publish_as_free_name();

private:
    PartialFile(const std::filesystem::path& dir, const std::string& stem, const std::string& ext, std::string path);
    std::filesystem::path dir_;
    std::string stem_, ext_, path_;
    WorkNote note_;
    bool published_ = false;
};
}  // namespace platform

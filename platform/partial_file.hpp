#pragma once
// An output that is written under a hidden name beside its final place and moved there only once
// it is complete: nobody ever sees a half-written file under the final name, an earlier file of
// that name survives a failed writer, and a writer that gives up leaves nothing behind. A work
// note names the partial file until then, so that one left by a killed process is cleared at the
// next start.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/result.hpp"
#include "platform/work_notes.hpp"

namespace platform {
// The refusal of a writer whose target is a device, a pipe or a socket.
inline constexpr const char* kNotRegularFileText = "not a regular file";

class PartialFile {
public:
    // ".{stem}.partial-{uuid}{ext}" in `dir`, of the stem its first 48 bytes (whole characters)
    // and an extension longer than 32 bytes left out: the name is short whatever the final name's
    // length. The extension stays last, so that a program that picks its output format from the
    // name (ffmpeg) writes the format of the final name.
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

    // Moves the file over `target`, replacing what is there (one rename in one folder). Anything
    // there but a regular file or a symbolic link (which is replaced, not followed) is refused
    // with "not a regular file" (a folder with the system's text) and stays as it was.
    Status publish_over(const std::filesystem::path& target);
    // Moves the file to the first free one of "{stem}{ext}", "{stem}_1{ext}", … in its folder (the
    // stem cut to fit 255 bytes) and answers that path. A file that is there already is never replaced, even by a writer racing
    // for the same name.
    Result<std::string> publish_as_free_name();

    // Makes the partial file exclusively with the permission bits `mode` (before the umask), lets
    // `write` fill it through its descriptor and flushes it to disk, so that what a rename puts in
    // place is complete.
    Status write_whole(const std::function<Status(int fd)>& write, mode_t mode = 0666);

private:
    PartialFile(const std::filesystem::path& dir, const std::string& stem, const std::string& ext, std::string path);
    std::filesystem::path dir_;
    std::string stem_, ext_, path_;
    WorkNote note_;
    bool published_ = false;
};

// Renames without replacing: 0, or the errno (EEXIST when the name is taken). File systems that
// cannot rename that way get an exclusive claim of the name first: a hard link for a file, an
// empty folder (which a folder may be renamed over) for a folder.
int rename_no_replace(const std::string& from, const std::string& to);

// What a writer does with a symbolic link at the name it replaces.
enum class AtLink {
    Follow,   // the file the link names is replaced: the user's link stays a link
    Replace,  // the link itself is replaced by the new file, never followed
};

// Replaces the file at `target` with `bytes` so that a full disk or a kill leaves the old file whole:
// the bytes go to a partial file beside it, flushed to disk, which is then renamed over it. The
// replaced file's permission bits (and owner, where allowed) carry over, those that the umask
// allows from the partial file's creation on; a new file gets 0666 before the umask. Anything but a regular file at `target` is refused with "not a regular file"
// before a byte is written. The error is the system's text.
Status replace_file(const std::filesystem::path& target, std::string_view bytes, AtLink at_link = AtLink::Follow);
// The same with the bytes `write` puts into the partial file's descriptor (a copy streamed from
// another file, say).
Status replace_file(const std::filesystem::path& target, const std::function<Status(int fd)>& write,
                    AtLink at_link = AtLink::Follow);
}  // namespace platform

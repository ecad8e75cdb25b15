#pragma once
// Notes of work that leaves something on disk until it is complete: a file under its partial name,
// a folder made for an output, an import whose row exists before its recording is in place. Each
// note is a small file in one private folder, named after the process that wrote it (its id and
// start time), so that the next start can find and clear what a killed process left, while the
// notes of a process that still runs (another window, a command-line run) are left alone.
#include <string>
#include <string_view>
#include <vector>

namespace platform {
// The kinds of note that platform's own writers leave: a file under a partial name (removed when
// left), a folder made for outputs (removed when left empty).
inline constexpr const char* kPartialFileNote = "file";
inline constexpr const char* kOutputFolderNote = "folder";

// The folder of the notes. It is made (owner-only) with the first note, inside a parent that must
// exist; no note is written until it is set, nor when it cannot be written.
void set_work_notes_dir(std::string dir);

class WorkNote {
public:
    WorkNote() = default;
    // Notes work of this `kind` on `subject` (a path, a row id) until the note is ended.
    WorkNote(std::string_view kind, std::string_view subject);
    WorkNote(WorkNote&& other) noexcept;
    WorkNote& operator=(WorkNote&& other) noexcept;
    WorkNote(const WorkNote&) = delete;
    WorkNote& operator=(const WorkNote&) = delete;
    ~WorkNote() { end(); }
    // The work is over, whatever its outcome: the note goes.
    void end();

private:
    std::string path_;
};

struct LeftWork {
    std::string kind;
    std::string subject;
};

// The notes of processes that have ended, removed as they are read: what those left unfinished.
// A subject that a running process's note also names is not among them.
std::vector<LeftWork> take_left_work();
}  // namespace platform

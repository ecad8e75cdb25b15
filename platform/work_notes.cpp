/*
 * Keeps one small file on disk per piece of work under way, so that work whose process died can be
 * found later. A WorkNote writes kind and subject when constructed and unlinks its file when
 * ended, overwritten or destroyed. take_left_work walks the same folder, checks each note's owner
 * against /proc, then deletes and returns the notes of owners that have ended. Both sides read the
 * folder's path under a mutex and do nothing while it is empty, so set_work_notes_dir has to come
 * first.
 */
#include "platform/work_notes.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

#include "platform/uuid.hpp"

namespace platform {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kNoteExt = ".note";
constexpr std::string_view kWritingExt = ".writing";  // a note being written, renamed when whole

std::mutex dir_mu;
std::string notes_dir;

std::string current_dir() {
    std::lock_guard lk(dir_mu);
    return notes_dir;
}

// The process's start time in clock ticks since boot (field 22 of its stat line): with the id it
// names one process, even after the id is given to another.
std::optional<std::string> start_ticks(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // The command name in field 2 may hold spaces or ')', so counting starts after the last ')',
    // where field 3 is the first word.
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) return field;
    return std::nullopt;
}

const std::string& own_owner() {
    static const std::string owner = [] {
        const std::string pid = std::to_string(::getpid());
        return pid + "-" + start_ticks(pid).value_or("0");
    }();
    return owner;
}

// Whether the owner "{pid}-{ticks}" at the start of a note's name still runs.
bool owner_runs(const std::string& name) {
    const auto dash = name.find('-');
    const auto second = dash == std::string::npos ? dash : name.find('-', dash + 1);
    // A name without two dashes has no owner to ask about and counts as ended. In "4321-98765-..."
    // the dashes at 4 and 10 bound the id and the ticks.
    if (second == std::string::npos) return false;
    const std::string pid = name.substr(0, dash);
    // An ended process gives nullopt, which equals no string; a reused id gives other ticks.
    return start_ticks(pid) == name.substr(dash + 1, second - dash - 1);
}

bool write_all(int fd, std::string_view text) {
    // write may take fewer bytes than offered, so the rest is offered again.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
}  // namespace

void set_work_notes_dir(std::string dir) {
    std::lock_guard lk(dir_mu);
    notes_dir = std::move(dir);
}

WorkNote::WorkNote(std::string_view kind, std::string_view subject) {
    const std::string dir = current_dir();
    if (dir.empty()) return;
    const std::string base = fmt::format("{}/{}-{}", dir, own_owner(), uuid_v4());
    const std::string writing = base + std::string(kWritingExt), note = base + std::string(kNoteExt);
    int fd = ::open(writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The folder itself only: a parent that is gone (a removed home) is not made again.
    if (fd < 0 && errno == ENOENT && ::mkdir(dir.c_str(), 0700) == 0)
        fd = ::open(writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool whole = write_all(fd, fmt::format("{}\n{}", kind, subject));
    // close comes first so that the descriptor is released even after a short write, and because a
    // write error may surface only there. path_ is set only after the rename, so a failed note
    // leaves end() nothing to unlink.
    if (::close(fd) == 0 && whole && ::rename(writing.c_str(), note.c_str()) == 0) {
        path_ = note;
        return;
    }
    ::unlink(writing.c_str());
}

WorkNote::WorkNote(WorkNote&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

WorkNote& WorkNote::operator=(WorkNote&& other) noexcept {
    if (this != &other) {
        // Without this the file of the note being replaced would stay behind with no object to
        // remove it.
        end();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void WorkNote::end() {
    if (path_.empty()) return;
    ::unlink(path_.c_str());
    path_.clear();
}

std::vector<LeftWork> take_left_work() {
    const std::string dir = current_dir();
    std::vector<LeftWork> left;
    std::set<std::string> running;
    std::error_code ec;
    if (dir.empty()) return left;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool note = name.ends_with(kNoteExt);
        if (!note && !name.ends_with(kWritingExt)) continue;
        std::string text;
        // A ".writing" file may be cut short, so its text stays empty: it is removed once its
        // owner has ended, but not reported.
        if (note) {
            std::ifstream in(it->path(), std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        const auto newline = text.find('\n');
        if (owner_runs(name)) {
            if (newline != std::string::npos) running.insert(text.substr(newline + 1));
            continue;
        }
        std::error_code ignored;
        fs::remove(it->path(), ignored);
        if (newline != std::string::npos) left.push_back({text.substr(0, newline), text.substr(newline + 1)});
    }
    // Done after the walk, since a running process's note may be listed later than a dead one's on
    // the same subject.
    std::erase_if(left, [&](const LeftWork& w) { return running.contains(w.subject); });
    return left;
}
}  // namespace platform

/*
 * Finds the desktop's opener, builds its command for one target and runs it to completion. PATH is
 * searched before anything starts, so a missing program is reported as a plain not-found error,
 * apart from an opener that ran and failed.
 */
#include "platform/opener.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/env.hpp"
#include "platform/json.hpp"
#include "platform/os_error.hpp"
#include "platform/text.hpp"

namespace platform {
namespace {
constexpr const char* kOpener = "xdg-open";

// The program as the child start would find it: an executable regular file in a PATH folder.
bool found_on_path(const std::string& program) {
    const std::string search = env_var("PATH").value_or("/bin:/usr/bin");
    // The `<=` lets an empty last entry count: "/bin:" has size 5, and the pass at pos 5 yields an
    // empty folder, read as the current one.
    for (size_t pos = 0; pos <= search.size();) {
        size_t end = search.find(':', pos);
        if (end == std::string::npos) end = search.size();
        std::string dir = search.substr(pos, end - pos);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st {};
        // stat follows links, so a link to a program counts. The regular-file test is needed
        // because folders can pass X_OK as well.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        pos = end + 1;
    }
    return false;
}
}  // namespace

Result<Command> default_opener(const std::string& target) {
    if (!found_on_path(kOpener)) return fail(os_error_text(ENOENT));
    Command opener(kOpener);
    opener.arg(target);
    return opener;
}

Status open_with_default_handler(const std::string& target) {
    Command opener = TRY(default_opener(target));
    ProcessOutput run = TRY(opener.output());
    if (run.status.success()) return {};
    std::string text = std::string(kOpener) + " exited unsuccessfully (" + exit_status_text(run.status) + ")";
    if (auto said = trim_white_space(lossy_utf8(run.stderr_bytes)); !said.empty()) text += ": " + std::string(said);
    return fail(text);
}
}  // namespace platform

/*
 * Sets where this process keeps its work notes and clears up what ended processes left. The notes
 * are taken once as a list, which is then walked once for each kind, so a note of a kind not named
 * here is passed over.
 */
#include "core/left_work.hpp"

#include <filesystem>
#include <string_view>

#include "platform/log.hpp"
#include "platform/work_notes.hpp"
#include "store/audio_intake.hpp"
#include "store/paths.hpp"

namespace core {
namespace fs = std::filesystem;

void start_work_notes() {
    if (auto dir = store::work_notes_dir()) platform::set_work_notes_dir(*dir);
    else platform::log::warn("work notes are not kept: " + dir.error());
}

void clear_left_work() {
    const auto left = platform::take_left_work();
    // Files first, so that the folders they were written in can go when that leaves them empty.
    for (std::string_view kind : {platform::kPartialFileNote, platform::kOutputFolderNote, store::kUnfinishedImportNote}) {
        for (const auto& work : left) {
            if (work.kind != kind) continue;
            std::error_code ec;
            // symlink_status does not follow links, so a symbolic link now standing at the noted
            // path counts as neither file nor folder and stays.
            if (kind == platform::kPartialFileNote && fs::is_regular_file(fs::symlink_status(work.subject, ec))) {
                fs::remove(work.subject, ec);
                platform::log::info("removed the partial file left by an earlier run: " + work.subject);
            } else if (kind == platform::kOutputFolderNote && fs::is_directory(fs::symlink_status(work.subject, ec))) {
                // fs::remove takes only an empty folder: with anything still inside it returns
                // false and sets ec, so the folder stays and nothing is logged.
                if (fs::remove(work.subject, ec)) platform::log::info("removed the empty folder left by an earlier run: " + work.subject);
            } else if (kind == store::kUnfinishedImportNote) {
                if (auto marked = store::mark_unfinished_import_failed(work.subject); !marked)
                    platform::log::warn("could not mark the unfinished import " + work.subject + " failed: " + marked.error());
            }
        }
    }
}
}  // namespace core

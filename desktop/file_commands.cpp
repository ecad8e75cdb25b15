#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "desktop/commands.hpp"
#include "desktop/dir_listing.hpp"
#include "desktop/file_io.hpp"
#include "desktop/file_server.hpp"
#include "desktop/pending_open.hpp"
#include "desktop/uploads.hpp"
#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/opener.hpp"
#include "platform/os_error.hpp"
#include "platform/partial_file.hpp"
#include "platform/process.hpp"
#include "platform/runtime.hpp"
#include "platform/text.hpp"

namespace desktop {
namespace {
using commands::Call;
using commands::json;

Result<json> delete_file(const Call& call) {
    // unlink, not remove: a directory is refused rather than removed when empty.
    if (::unlink(call.args.str("path").c_str()) != 0) return fail(platform::io_error_message(errno));
    return commands::ok_null();
}

Result<json> get_file_size(const Call& call) {
    struct stat st {};
    if (::stat(call.args.str("filePath").c_str(), &st) != 0)
        return fail("Failed to stat file: " + platform::os_error_text(errno));
    return json(static_cast<std::uint64_t>(st.st_size));
}

Result<json> read_text_file(const Call& call) {
    auto text = read_utf8_file(call.args.str("filePath"));
    if (!text) return fail("Failed to read file: " + text.error());
    return json(std::move(*text));
}

Result<json> write_text_file(const Call& call) {
    const std::string path = call.args.str("filePath");
    const std::string content = call.args.str("content");
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return fail("Failed to create directory: " + platform::os_error_text(ec));
    }
    if (auto w = platform::replace_file(path, content); !w) return fail("Failed to write file: " + w.error());
    return commands::ok_null();
}

Result<json> get_home_directory(const Call&) {
    auto home = platform::env_var("HOME");
    if (!home || home->empty()) return fail("Could not resolve home directory");
    return json(*home);
}

Result<commands::Reply> list_directory_entries_command(const Call& call) {
    auto entries = TRY(list_directory_entries(call.args.str("dirPath")));
    commands::Reply out = commands::Reply::array();
    for (const auto& e : entries) out.push_back(dir_entry_to_json(e));
    return out;
}

// Each path is handed over once: the list is copied out and left empty under its lock.
template <class List>
Result<json> take_pending(const Call& call) {
    auto list = call.app.state<List>();
    std::lock_guard lk(list->mu);
    json out = list->paths;
    list->paths.clear();
    return out;
}

// Answers as soon as the opener is started; what it does afterwards is not reported. The child is
// waited for on the blocking pool so it never lingers as a zombie.
Result<json> open_path_in_default_app(const Call& call) {
    const std::string path = call.args.str("path");
    if (platform::trim_white_space(path).empty()) return fail("Path is empty");
    auto opener = platform::default_opener(path);
    if (!opener) return fail("Failed to open path: " + opener.error());
    call.app.runtime().spawn_blocking([opener = std::move(*opener)] {
        if (auto r = opener.status(); !r) platform::log::warn(platform::log::tags::kDesktop, "could not run xdg-open: " + r.error());
    });
    return commands::ok_null();
}

// The page adds it to every address of the loopback file server; a run whose server could not
// bind its port says why instead, and the page shows that audio cannot play.
Result<json> get_media_server_secret(const Call&) {
    if (auto why = media_server_unavailable()) return fail(*why);
    return json(media_server_secret());
}

Result<json> copy_file_to_uploads_command(const Call& call) {
    return json(TRY(copy_file_to_uploads(call.args.str("sourcePath"))));
}
}  // namespace

void register_file_commands(commands::HandlerTable& table) {
    table.add("delete_file", delete_file);
    table.add("get_file_size", get_file_size);
    table.add("read_text_file", read_text_file);
    table.add("write_text_file", write_text_file);
    table.add("get_home_directory", get_home_directory);
    table.add("list_directory_entries", list_directory_entries_command);
    table.add("take_pending_tavik_open_paths", take_pending<PendingOpenTavikPaths>);
    table.add("take_pending_trm_open_paths", take_pending<PendingOpenTrmPaths>);
    table.add("open_path_in_default_app", open_path_in_default_app);
    table.add("copy_file_to_uploads", copy_file_to_uploads_command);
    table.add("get_media_server_secret", get_media_server_secret);
}
}  // namespace desktop

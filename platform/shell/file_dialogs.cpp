/*
 * Answers a file dialog request with a list of paths, or with no value when the dialog is
 * cancelled. The native host builds a GTK chooser on the main thread and passes its result through
 * a promise to the caller, which waits in run(). The scripted host shows nothing: it records the
 * request and takes the next answer from a file. make_dialog_host picks between them.
 */
#include "platform/shell/file_dialogs.hpp"


#include <fstream>
#include <future>
#include <gtk/gtk.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/shell/main_thread.hpp"
#include "platform/test_hooks.hpp"
#include "platform/text.hpp"

namespace platform::shell {
namespace {
using Answer = std::optional<std::vector<std::string>>;
using Kind = FileDialogRequest::Kind;

GtkFileChooserAction action_of(Kind kind) {
    switch (kind) {
    case Kind::OpenFolder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case Kind::Save: return GTK_FILE_CHOOSER_ACTION_SAVE;
    // OpenFile and OpenFiles share this action; make_chooser tells them apart by allowing several
    // selections only for OpenFiles.
    default: return GTK_FILE_CHOOSER_ACTION_OPEN;
    }
}

GtkFileChooserNative* make_chooser(const FileDialogRequest& request) {
    // An empty title is passed as null, which leaves the title to GTK, as the two null labels do
    // for the buttons. The returned reference is dropped by the response handler in show().
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(),
                                                               nullptr, action_of(request.kind), nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, request.kind == Kind::OpenFiles);
    if (!request.start_folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.start_folder.c_str());
    if (request.kind == Kind::Save) {
        // GTK asks before an existing file is accepted, so a path returned from a save dialog may
        // name a file that is already there.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
    }
    for (const FileFilter& f : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    return dialog;
}

Answer chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n; n = n->next) paths.emplace_back(static_cast<char*>(n->data));
    // The caller owns both the list and its strings, so both are freed once the paths have been
    // copied.
    g_slist_free_full(names, g_free);
    return paths;
}

// Shows the dialog on the main thread; `done` receives the answer when it closes.
void show(const FileDialogRequest& request, std::shared_ptr<std::promise<Answer>> done) {
    GtkFileChooserNative* dialog = make_chooser(request);
    // The heap copy of the shared pointer keeps the promise alive through the C callback, which
    // deletes it.
    auto* pending = new std::shared_ptr<std::promise<Answer>>(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer p) {
                         auto* done = static_cast<std::shared_ptr<std::promise<Answer>>*>(p);
                         (*done)->set_value(response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(d)) : Answer{});
                         delete done;
                         g_object_unref(d);
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class NativeDialogs final : public DialogHost {
public:
    // On another thread get() blocks until the response handler fills the promise. On the main
    // thread that would never end, because the handler needs the very loop that get() would stop,
    // so the loop is turned by hand first. Each gtk_main_iteration sleeps until there is an event,
    // so the wait does not spin.
    Answer run(const FileDialogRequest& request) override {
        auto done = std::make_shared<std::promise<Answer>>();
        std::future<Answer> answer = done->get_future();
        on_main_thread([request, done] { show(request, done); });
        // Asked on the main thread itself: keep the loop turning until the dialog closes.
        if (g_main_context_is_owner(g_main_context_default()))
            while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) gtk_main_iteration();
        return answer.get();
    }
};

const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::OpenFile: return "open-file";
    case Kind::OpenFiles: return "open-files";
    case Kind::OpenFolder: return "open-folder";
    case Kind::Save: return "save";
    }
    return "";
}

// A filter with the extension "trm" is recorded with both "trm" and the pattern "*.[tT][rR][mM]",
// so a test can check what was asked for and what GTK would have been given.
json request_record(const FileDialogRequest& request) {
    json filters = json::array();
    for (const FileFilter& f : request.filters) {
        json patterns = json::array();
        for (const std::string& ext : f.extensions) patterns.push_back(extension_pattern(ext));
        filters.push_back({{"name", f.name}, {"extensions", f.extensions}, {"patterns", patterns}});
    }
    json record = {{"kind", kind_name(request.kind)}, {"title", request.title}, {"filters", filters},
                   {"defaultName", request.default_name}};
    if (!request.start_folder.empty()) record["startFolder"] = request.start_folder;
    return record;
}

class ScriptedDialogs final : public DialogHost {
public:
    explicit ScriptedDialogs(std::string script) : script_(std::move(script)) {}

    Answer run(const FileDialogRequest& request) override {
        // Held for the whole call, so that with several askers the order of the recorded requests
        // matches the order in which answers are handed out.
        std::lock_guard lock(mu_);
        // The temporary stream closes at the end of the statement, so the record is written out
        // before the answer is returned.
        std::ofstream(script_ + ".requests", std::ios::app) << dump_json(request_record(request)) << '\n';
        std::stringstream text;
        // Read anew at each call, so the script may change between dialogs while the position in
        // it carries on.
        text << std::ifstream(script_).rdbuf();
        auto answers = parse_json(text.str());
        // Counted before the script is checked, so a dialog that meets an unreadable script still
        // uses up its place. With [["/a"],null] the first dialog gets "/a", the second is
        // cancelled by the null, and the third has index 2, past the end, and is cancelled too.
        const std::size_t index = next_++;
        if (!answers || !answers->is_array()) {
            log::warn(log::tags::kDialog, "the dialog script " + script_ + " is not a JSON list; the dialog is cancelled");
            return std::nullopt;
        }
        if (index >= answers->size() || !(*answers)[index].is_array()) return std::nullopt;
        std::vector<std::string> paths;
        for (const json& p : (*answers)[index])
            if (p.is_string()) paths.push_back(p.get<std::string>());
        return paths;
    }

private:
    std::string script_;
    std::mutex mu_;
    std::size_t next_ = 0;
};
}  // namespace

// Letters become a pair in brackets and other characters are copied: "mp4" gives "*.[mM][pP]4".
std::string extension_pattern(std::string_view extension) {
    std::string pattern = "*.";
    // Letters folded as ASCII: under a Turkish locale the C library's folding leaves "I" alone.
    for (char c : extension) {
        const char lower = platform::ascii_lower(std::string_view(&c, 1))[0];
        const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
        if (lower != upper) pattern += {'[', lower, upper, ']'};
        else pattern += c;
    }
    return pattern;
}

std::shared_ptr<DialogHost> make_scripted_dialogs(std::string script_path) {
    return std::make_shared<ScriptedDialogs>(std::move(script_path));
}

std::shared_ptr<DialogHost> make_dialog_host() {
    if (auto script = test_hook(TestHook::DialogScript)) return make_scripted_dialogs(*script);
    return std::make_shared<NativeDialogs>();
}
}  // namespace platform::shell

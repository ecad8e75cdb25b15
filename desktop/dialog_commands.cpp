// The interface's native file dialogs: four that pick existing files or a folder, three that ask
// for a save location (two of which then write the file there). A cancelled dialog answers null.
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "desktop/commands.hpp"
#include "desktop/docx_writer.hpp"
#include "desktop/file_dialog.hpp"
#include "desktop/file_io.hpp"
#include "platform/dialogs.hpp"
#include "platform/json.hpp"
#include "platform/partial_file.hpp"
#include "platform/text.hpp"

namespace desktop {
namespace {
using platform::FileDialogRequest;
using platform::FileFilter;
using Kind = FileDialogRequest::Kind;
using Answer = std::optional<std::vector<std::string>>;
using commands::json;

const std::vector<FileFilter> kAudioDialogFilters = {
    {"Audio Files", {"trm", "mp3", "m4a", "wav"}},
    {"TAVIK Packages", {"tavik"}},
    {"Subtitle Files", {"srt", "vtt"}},
    {"Transcript text", {"txt", "docx", "pdf"}},
    {"Audio + Subtitles", {"trm", "mp3", "m4a", "wav", "srt", "vtt", "tavik"}},
    {"Audio + Transcript text", {"trm", "mp3", "m4a", "wav", "txt", "docx", "pdf"}},
    {"Document Files", {"docx", "txt", "pdf"}},
};

const std::vector<FileFilter> kTranscriptTextFilters = {
    {"Transcript text", {"txt", "docx", "pdf"}},
    {"Plain text", {"txt"}},
    {"Word document", {"docx"}},
    {"PDF document", {"pdf"}},
};

Result<Answer> ask(const commands::Call& call, const FileDialogRequest& request) {
    return run_file_dialog(call.app, request);
}

// Paths go to the interface as text; bytes that are not UTF-8 become U+FFFD.
json paths_reply(const Answer& answer) {
    if (!answer) return nullptr;
    json paths = json::array();
    for (const std::string& p : *answer) paths.push_back(platform::lossy_utf8(p));
    return paths;
}

json path_reply(const Answer& answer) {
    if (!answer || answer->empty()) return nullptr;
    return platform::lossy_utf8(answer->front());
}

std::string ascii_upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// The save dialogs' one filter, for the extension the interface names: "SRT.srt" for " SRT ".
std::vector<FileFilter> extension_filter(const std::optional<std::string>& extension) {
    if (!extension) return {};
    const std::string ext = platform::ascii_lower(platform::trim_white_space(*extension));
    if (ext.empty()) return {};
    return {{ascii_upper(ext) + "." + ext, {ext}}};
}

// The folder of the last path chosen in a save dialog during this run.
class LastSaveFolder {
public:
    static LastSaveFolder& instance() {
        static LastSaveFolder folder;
        return folder;
    }
    std::string get() {
        std::lock_guard lock(mu_);
        return folder_;
    }
    void remember(const std::string& chosen) {
        std::string parent = std::filesystem::path(chosen).parent_path().string();
        std::lock_guard lock(mu_);
        if (!parent.empty()) folder_ = std::move(parent);
    }

private:
    std::mutex mu_;
    std::string folder_;
};

bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// A save dialog opens in the folder the interface names (the recording's) when it is one, else in
// the last folder chosen, else where the platform likes: never in the process's working folder.
FileDialogRequest save_request(const commands::Call& call, std::vector<FileFilter> filters) {
    FileDialogRequest request{Kind::Save, "", std::move(filters), call.args.str("defaultFileName")};
    const std::string named = call.args.opt_str("defaultDirectory").value_or("");
    const std::string last = LastSaveFolder::instance().get();
    request.start_folder = is_folder(named) ? named : is_folder(last) ? last : std::string();
    return request;
}

// Asks with a save request; a chosen path's folder becomes the next dialog's start.
Result<Answer> ask_save(const commands::Call& call, const FileDialogRequest& request) {
    Answer chosen = TRY(ask(call, request));
    if (chosen && !chosen->empty()) LastSaveFolder::instance().remember(chosen->front());
    return chosen;
}
}  // namespace

void register_dialog_commands(commands::HandlerTable& table) {
    table.add("select_files", [](const commands::Call& call) -> Result<json> {
        const FileDialogRequest request{Kind::OpenFiles, "Select audio files (use Shift or Command to select multiple)",
                                        kAudioDialogFilters, ""};
        return paths_reply(TRY(ask(call, request)));
    });
    table.add("select_transcript_text_files", [](const commands::Call& call) -> Result<json> {
        return paths_reply(TRY(ask(call, {Kind::OpenFiles, "", kTranscriptTextFilters, ""})));
    });
    table.add("select_tavik_package", [](const commands::Call& call) -> Result<json> {
        return path_reply(TRY(ask(call, {Kind::OpenFile, "", {{"TAVIK Package", {"tavik"}}}, ""})));
    });
    table.add("select_directory", [](const commands::Call& call) -> Result<json> {
        return path_reply(TRY(ask(call, {Kind::OpenFolder, "", {}, ""})));
    });
    table.add("save_output_path_with_dialog", [](const commands::Call& call) -> Result<json> {
        return path_reply(TRY(ask_save(call, save_request(call, extension_filter(call.args.opt_str("fileExtension"))))));
    });
    table.add("save_text_file_with_dialog", [](const commands::Call& call) -> Result<json> {
        Answer chosen = TRY(ask_save(call, save_request(call, extension_filter(call.args.opt_str("fileExtension")))));
        json path = path_reply(chosen);
        if (path.is_null()) return path;
        if (auto written = platform::replace_file(chosen->front(), call.args.str("content")); !written)
            return fail("Failed to save file: " + written.error());
        return path;
    });
    table.add("save_docx_file_with_dialog", [](const commands::Call& call) -> Result<json> {
        Answer chosen = TRY(ask_save(call, save_request(call, {{"DOCX", {"docx"}}})));
        json path = path_reply(chosen);
        if (path.is_null()) return path;
        DocxBytes bytes = TRY(build_docx_bytes_from_text(call.args.str("content")));
        if (auto written = platform::replace_file(chosen->front(), std::string(bytes.begin(), bytes.end())); !written)
            return fail("Failed to save .docx file: " + written.error());
        return path;
    });
}
}  // namespace desktop

#pragma once
// What a shell offers for the desktop's own open and save dialogs. Absent in headless runs.
#include <optional>
#include <string>
#include <vector>

namespace platform {
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; matched in any letter case
};

struct FileDialogRequest {
    enum class Kind { OpenFile, OpenFiles, OpenFolder, Save };
    Kind kind = Kind::OpenFile;
    std::string title;  // empty: the platform's own title
    std::vector<FileFilter> filters;
    std::string default_name;  // save dialogs only
    std::string start_folder;  // empty: the platform's own choice
};

class DialogHost {
public:
    static constexpr const char* kStateName = "platform::DialogHost";
    virtual ~DialogHost() = default;
    // Shows the dialog without a parent window and waits until it closes: the chosen paths as the
    // file system spells them, or nothing when the user cancelled. Called from task threads; the
    // event loop keeps running meanwhile.
    virtual std::optional<std::vector<std::string>> run(const FileDialogRequest& request) = 0;
};
}  // namespace platform

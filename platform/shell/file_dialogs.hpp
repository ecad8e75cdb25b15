#pragma once
// The dialog host of the shell: the desktop's native file dialogs, shown on the main thread while
// the asking task waits.
//
// A second host serves tests that cannot click a native dialog: in a build with test hooks
// (test_hooks.hpp), when the environment variable TAVIK_DIALOG_SCRIPT names a file, each dialog takes
// the next answer of that file's JSON list instead of showing anything. An answer is a list of
// paths, or null for a cancelled dialog; past the end every dialog is cancelled. Each request is
// appended, as one JSON line, to the file named like the script with ".requests" added (its
// "startFolder" only when the request names one). Other builds ignore the variable.
#include <memory>
#include <string>
#include <string_view>

#include "platform/dialogs.hpp"

namespace platform::shell {
// The glob that matches an extension in any letter case: "trm" → "*.[tT][rR][mM]".
std::string extension_pattern(std::string_view extension);

std::shared_ptr<DialogHost> make_dialog_host();

// The scripted host itself, for the tests of its answers.
std::shared_ptr<DialogHost> make_scripted_dialogs(std::string script_path);
}  // namespace platform::shell

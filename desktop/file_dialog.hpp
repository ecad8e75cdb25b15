#pragma once
// The shell's file dialog as commands reach it: absent in headless runs, where asking fails.
#include <optional>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/dialogs.hpp"
#include "platform/result.hpp"

namespace desktop {
// The chosen paths, or nothing when the user cancelled. "file dialogs are not available in this run".
Result<std::optional<std::vector<std::string>>> run_file_dialog(platform::App& app,
                                                               const platform::FileDialogRequest& request);
}  // namespace desktop

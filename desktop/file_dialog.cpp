/*
 * Hands a dialog request to the app's DialogHost and returns its answer unchanged, or fails when
 * the app holds no host.
 */
#include "desktop/file_dialog.hpp"

namespace desktop {
Result<std::optional<std::vector<std::string>>> run_file_dialog(platform::App& app,
                                                               const platform::FileDialogRequest& request) {
    auto dialogs = app.state<platform::DialogHost>();
    if (!dialogs) return fail("file dialogs are not available in this run");
    return dialogs->run(request);
}
}  // namespace desktop

// Transcript windows: one per transcript, labelled by its id, showing the editor route.
#include <fmt/format.h>

#include "desktop/commands.hpp"

namespace desktop {
void register_window_commands(commands::HandlerTable& table) {
    table.add("open_transcript_in_new_window", [](const commands::Call& call) -> Result<commands::json> {
        platform::WindowHost* windows = call.app.windows();
        if (!windows) return fail("windows are not available in this run");
        const std::string id = call.args.str("transcriptId");
        // An existing window is only focused; its title and route stay as they are.
        TRY_STATUS(windows->open_or_focus(fmt::format("transcript-{}", id), call.args.opt_str("title").value_or("TAVIK"),
                                          fmt::format("/zevuzoreduz/{}", id)));
        return commands::ok_null();
    });
}
}  // namespace desktop

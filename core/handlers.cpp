/*
 * Builds the table of command handlers by passing one object through the subsystems' register
 * functions and returning it by value. The Dispatcher keeps that table and looks a handler up by
 * command name at each run; a catalogued command without an entry is answered as not available
 * yet.
 */
#include "core/handlers.hpp"

#include "analysis/commands.hpp"
#include "audio/commands.hpp"
#include "core/diagnostics.hpp"
#include "desktop/commands.hpp"
#include "golden/commands.hpp"
#include "jobs/commands.hpp"
#include "online/commands.hpp"
#include "package/commands.hpp"
#include "pipeline/commands.hpp"
#include "store/commands.hpp"

namespace core {
commands::HandlerTable build_handler_table() {
    commands::HandlerTable t;
    // Answers true whatever the payload: the interface's check that speech detection is built in.
    t.add("probe_speech_vad", [](const commands::Call&) -> Result<commands::json> { return commands::json(true); });
    register_diagnostics_commands(t);
    store::register_commands(t);
    jobs::register_commands(t);
    audio::register_commands(t);
    analysis::register_commands(t);
    desktop::register_commands(t);
    pipeline::register_commands(t);
    package::register_commands(t);
    online::register_commands(t);
    golden::register_commands(t);
    return t;
}
}  // namespace core

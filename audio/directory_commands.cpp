/*
 * Makes the TRM directory listing callable as a command; a listing that fails passes its error on
 * through TRY.
 */
#include "audio/commands.hpp"
#include "audio/trm_listing.hpp"

namespace audio {
void register_directory_commands(commands::HandlerTable& table) {
    table.add("list_trm_files_in_directory", [](const commands::Call& call) -> Result<commands::json> {
        return commands::json(TRY(list_trm_files_in_directory(call.args.str("dirPath"))));
    });
}
}  // namespace audio

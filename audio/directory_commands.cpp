#include "audio/commands.hpp"
#include "audio/trm_listing.hpp"

namespace audio {
void register_directory_commands(core::HandlerTable& table) {
    table.add("list_trm_files_in_directory", [](const core::Call& call) -> Result<core::json> {
        return core::json(TRY(list_trm_files_in_directory(call.args.str("dirPath"))));
    });
}
}  // namespace audio

#include "golden/commands.hpp"

#include "golden/launch_config.hpp"
#include "golden/recipe_ffmpeg.hpp"

namespace golden {
void register_commands(core::HandlerTable& table) {
    table.add("get_golden_launch_config", [](const core::Call&) -> Result<core::Reply> { return golden_launch_config(); });
    table.add("golden_recipe_ffmpeg", golden_recipe_ffmpeg);
}
}  // namespace golden

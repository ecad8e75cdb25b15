/*
 * Binds two command names to their handlers; the launch configuration needs a lambda because it
 * takes no call.
 */
#include "golden/commands.hpp"

#include "golden/launch_config.hpp"
#include "golden/recipe_ffmpeg.hpp"

namespace golden {
void register_commands(commands::HandlerTable& table) {
    table.add("get_golden_launch_config", [](const commands::Call&) -> Result<commands::Reply> { return golden_launch_config(); });
    table.add("golden_recipe_ffmpeg", golden_recipe_ffmpeg);
}
}  // namespace golden

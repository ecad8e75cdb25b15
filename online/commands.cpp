#include "online/commands.hpp"

#include "online/merrow_base.hpp"

namespace online {
void register_commands(commands::HandlerTable& table) {
    table.add("merrow_get_base_url", [](const commands::Call&) -> Result<commands::Reply> { return online::merrow_base(); });
}
}  // namespace online

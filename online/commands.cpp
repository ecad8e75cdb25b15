#include "online/commands.hpp"

#include "online/merrow_base.hpp"

namespace online {
void register_commands(core::HandlerTable& table) {
    table.add("merrow_get_base_url", [](const core::Call&) -> Result<core::Reply> { return online::merrow_base(); });
}
}  // namespace online

/*
 * Passes one handler table through the register function of each desktop area in turn.
 */
#include "desktop/commands.hpp"

namespace desktop {
void register_commands(commands::HandlerTable& table) {
    register_file_commands(table);
    register_dialog_commands(table);
    register_menu_commands(table);
    register_window_commands(table);
    register_document_commands(table);
}
}  // namespace desktop

#pragma once
// The application menu: its table and the handles the interface's enabling command reaches.
#include <memory>
#include <string>
#include <vector>

#include "platform/menu.hpp"

namespace desktop {
// The menu bar, top to bottom and left to right.
std::vector<platform::Submenu> application_menu();

// Registered once the menu is attached; reaches the one item the interface changes.
struct MenuHandles {
    static constexpr const char* kStateName = "MenuHandles";
    std::shared_ptr<platform::MenuHost> host;
    std::string close_transcript_id;
};
}  // namespace desktop

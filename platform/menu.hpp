#pragma once
// The application menu as data, and what a shell offers to show it. The core describes the bar
// (submenus of items with ids, labels, accelerators and enabled flags); the shell builds the native
// widgets and reports which item was chosen. Absent in headless runs.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace platform {
// Items the shell provides itself and performs natively (editing in the focused page, minimising
// the window); they never report an activation.
enum class MenuEntryKind { Item, Separator, Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize };

struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::Item;
    std::string id;           // custom items only
    std::string label;        // "&" marks the access key of the letter after it
    std::string accelerator;  // e.g. "CmdOrCtrl+Shift+O", "F11"; empty for none
    bool enabled = true;
};

struct Submenu {
    std::string label;
    std::vector<MenuEntry> entries;
};

// Runs on the main thread with the label of the window whose menu was used and the chosen custom
// item's id.
using MenuActivated = std::function<void(const std::string& window, const std::string& id)>;

class MenuHost {
public:
    static constexpr const char* kStateName = "platform::MenuHost";
    virtual ~MenuHost() = default;
    // Sets the menu bar of every window, present and future, replacing any earlier one.
    virtual Status set_menu_bar(std::vector<Submenu> menus, MenuActivated on_activate) = 0;
    // Enables or disables the custom item with that id in the bar of one window (by its label);
    // every window keeps its own state, and a window opened later starts from the description.
    virtual Status set_enabled(std::string_view window, std::string_view id, bool enabled) = 0;
};
}  // namespace platform

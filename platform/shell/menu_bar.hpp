#pragma once
// The native menu bar of the shell's windows, built from the core's menu description. Every window
// gets its own widgets of the one description and keeps its own enabled states; an activation
// names the window whose menu was used. Main thread only.
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <webkit2/webkit2.h>

#include "platform/menu.hpp"

namespace platform::shell {
struct Accelerator {
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
};

// "CmdOrCtrl+Shift+O" → Control+Shift+o; "F11" → F11. Nothing for text that names no key.
std::optional<Accelerator> parse_accelerator(std::string_view text);
// "Cu&t" → "Cu_t": the access-key marker in GTK's spelling; a literal "_" is doubled.
std::string mnemonic_label(std::string_view label);

class MenuBar final : public MenuHost {
public:
    MenuBar();
    ~MenuBar() override;

    // Fills a new window (`label` names it to the core): a row for the menu bar above its web view,
    // which the predefined editing items act on. The row gets the bar now when a menu is set, or
    // later when one is.
    void attach(GtkWindow* window, WebKitWebView* view, std::string label);
    void detach(GtkWindow* window);

    Status set_menu_bar(std::vector<Submenu> menus, MenuActivated on_activate) override;
    Status set_enabled(std::string_view window, std::string_view id, bool enabled) override;

private:
    struct Attached;
    void build_into(Attached& window);
    static GtkWidget* build_entry(Attached& window, const MenuEntry& entry, MenuBar* self);

    std::vector<Submenu> menus_;
    MenuActivated on_activate_;
    std::vector<std::unique_ptr<Attached>> windows_;
};
}  // namespace platform::shell

#include "desktop/menu.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "desktop/commands.hpp"
#include "desktop/hooks.hpp"

namespace desktop {
namespace {
using platform::MenuEntry;
using Kind = platform::MenuEntryKind;

constexpr const char* kCloseTranscript = "file-close-transcript";
constexpr const char* kMenuAction = "menu-action";

MenuEntry item(const char* id, const char* label, const char* accelerator = "", bool enabled = true) {
    return {Kind::Item, id, label, accelerator, enabled};
}
MenuEntry separator() { return {Kind::Separator, "", "", "", true}; }
MenuEntry predefined(Kind kind, const char* label) { return {kind, "", label, "", true}; }

// Only the custom items report to the interface; the predefined ones act natively.
bool is_custom_id(const std::string& id, const std::vector<platform::Submenu>& menus) {
    return std::ranges::any_of(menus, [&](const platform::Submenu& m) {
        return std::ranges::any_of(m.entries, [&](const MenuEntry& e) { return e.kind == Kind::Item && e.id == id; });
    });
}
}  // namespace

std::vector<platform::Submenu> application_menu() {
    return {
        {"File",
         {item("file-upload", "Open\u2026", "CmdOrCtrl+U"), item("file-open-audio", "Open Audio\u2026", "CmdOrCtrl+O"),
          item("file-open-tavik", "Open TAVIK Package\u2026", "CmdOrCtrl+Shift+O"), separator(),
          item(kCloseTranscript, "Close Transcript", "CmdOrCtrl+W", false)}},
        {"Edit",
         {predefined(Kind::Undo, "Undo"), predefined(Kind::Redo, "Redo"), separator(), predefined(Kind::Cut, "Cu&t"),
          predefined(Kind::Copy, "&Copy"), predefined(Kind::Paste, "&Paste"), predefined(Kind::SelectAll, "Select &All")}},
        {"View",
         {item("view-transcripts", "Zevuzoreduz"), item("view-recipes", "Recipes"), item("view-settings", "Settings"),
          separator(), item("view-shortcuts", "Keyboard Shortcuts"), separator(),
          item("view-fullscreen", "Toggle Full Screen", "F11")}},
        {"Window", {predefined(Kind::Minimize, "&Minimize")}},
    };
}

Status build_and_attach_menu(platform::App& app) {
    auto host = app.state<platform::MenuHost>();
    if (!host) return fail("no menu facility in this run");
    auto menus = application_menu();
    // The action belongs to the window whose menu was used: a transcript window's "Open Audio…"
    // must not open a dialog in the main window too.
    auto on_activate = [&app, menus](const std::string& window, const std::string& id) {
        if (!is_custom_id(id, menus)) return;
        app.emit_to(window, kMenuAction, nlohmann::json(id));
    };
    TRY_STATUS(host->set_menu_bar(menus, std::move(on_activate)));
    app.manage(std::make_shared<MenuHandles>(MenuHandles{host, kCloseTranscript}));
    return {};
}

void register_menu_commands(commands::HandlerTable& table) {
    table.add("menu_set_item_enabled", [](const commands::Call& call) -> Result<commands::json> {
        auto handles = call.app.state<MenuHandles>();
        // Only the close item changes at run time, and only in the window whose page asked (each
        // window shows its own route); other ids are accepted and change nothing.
        if (call.args.str("id") == handles->close_transcript_id)
            TRY_STATUS(handles->host->set_enabled(call.window, handles->close_transcript_id, call.args.flag("enabled")));
        return commands::ok_null();
    });
}
}  // namespace desktop

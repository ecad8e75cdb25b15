/*
 * Turns the core's menu description into GTK widgets, one bar per attached window, and parses the
 * shortcut text that goes with it. The stored description and callback are shared by the windows,
 * while each window's record holds its own widgets, accelerator group and enabled states. A window
 * attached before the menus are set gets an empty row, which set_menu_bar fills later; one
 * attached afterwards is built at once. Ordinary items report to the callback, while predefined
 * ones act on the web view or window directly and have their editing shortcuts handled by a key
 * handler.
 */
#include "platform/shell/menu_bar.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "platform/text.hpp"

namespace platform::shell {
namespace {

// Names are compared in lower case, so "CTRL" and "Ctrl" give the same mask. An unknown name gives
// nothing, which makes parse_accelerator reject the whole text.
std::optional<GdkModifierType> modifier_named(std::string_view name) {
    const std::string n = platform::ascii_lower(name);
    if (n == "cmdorctrl" || n == "commandorcontrol" || n == "ctrl" || n == "control") return GDK_CONTROL_MASK;
    if (n == "shift") return GDK_SHIFT_MASK;
    if (n == "alt" || n == "option") return GDK_MOD1_MASK;
    if (n == "super" || n == "meta") return GDK_SUPER_MASK;
    return std::nullopt;
}

// The predefined items: the web view's editing command each performs, and the shortcut the
// desktop knows it by.
struct Predefined {
    MenuEntryKind kind;
    const char* editing_command;  // nullptr: not an editing command
    const char* shortcut;
};
// Minimize has an empty shortcut, which parse_accelerator rejects, so build_entry shows none for
// it and connects it to the window instead of the view.
constexpr Predefined kPredefined[] = {
    {MenuEntryKind::Undo, WEBKIT_EDITING_COMMAND_UNDO, "Ctrl+Z"},
    {MenuEntryKind::Redo, WEBKIT_EDITING_COMMAND_REDO, "Ctrl+Shift+Z"},
    {MenuEntryKind::Cut, WEBKIT_EDITING_COMMAND_CUT, "Ctrl+X"},
    {MenuEntryKind::Copy, WEBKIT_EDITING_COMMAND_COPY, "Ctrl+C"},
    {MenuEntryKind::Paste, WEBKIT_EDITING_COMMAND_PASTE, "Ctrl+V"},
    {MenuEntryKind::SelectAll, WEBKIT_EDITING_COMMAND_SELECT_ALL, "Ctrl+A"},
    {MenuEntryKind::Minimize, nullptr, ""},
};

// Gives null for Item and Separator, which have no row; build_entry deals with both before it
// calls this.
const Predefined* predefined(MenuEntryKind kind) {
    for (const auto& p : kPredefined)
        if (p.kind == kind) return &p;
    return nullptr;
}

// Signal data that lives as long as the widget it is connected to.
template <class T>
void connect_owned(GtkWidget* widget, const char* signal, GCallback callback, T* data) {
    // GLib calls the deleter once the handler is disconnected or the widget finalized, so `data`
    // must come from new and must not be freed elsewhere.
    g_signal_connect_data(widget, signal, callback, data, [](gpointer p, GClosure*) { delete static_cast<T*>(p); },
                          GConnectFlags(0));
}
}  // namespace

// Peels modifiers off the front until no "+" is left to split at, then reads the rest as the key.
// "Ctrl+Shift+Z" drops "Ctrl" and "Shift" and ends with "Z", which becomes the keyval of z.
// "Ctrl++" leaves a lone "+" as the key, since the search starts at the second character.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator a;
    while (true) {
        auto plus = text.find('+', 1);  // a lone "+" is the key itself
        if (plus == std::string_view::npos) break;
        auto mod = modifier_named(text.substr(0, plus));
        if (!mod) return std::nullopt;
        a.modifiers = GdkModifierType(a.modifiers | *mod);
        text.remove_prefix(plus + 1);
    }
    // "Ctrl+" ends up here: nothing is left to name a key.
    if (text.empty()) return std::nullopt;
    if (text.size() == 1) {
        // Lower case, to match on_editing_key, which lowers the pressed key before it compares.
        a.key = gdk_unicode_to_keyval(gunichar(platform::ascii_lower(text)[0]));
    } else {
        // Longer text has to be a GDK key name such as "F11" and is passed as written, because
        // those names are case-sensitive.
        a.key = gdk_keyval_from_name(std::string(text).c_str());
        if (a.key == GDK_KEY_VoidSymbol || a.key == 0) return std::nullopt;
    }
    return a;
}

std::string mnemonic_label(std::string_view label) {
    std::string out;
    for (char c : label) {
        if (c == '&') out += '_';
        else if (c == '_') out += "__";
        else out += c;
    }
    return out;
}

// One window's share of the menu bar. It is held through a unique_ptr, so its address, and that of
// editing_keys, which the key handler keeps, stays the same when windows_ grows.
struct MenuBar::Attached {
    std::string label;
    GtkWindow* window = nullptr;
    GtkBox* row = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* bar = nullptr;
    // An owned reference, released by clear or detach; the widget pointers are borrowed from the
    // window's tree.
    GtkAccelGroup* accelerators = nullptr;
    // Item widgets by menu item id, valid until the bar is destroyed. Of two items with the same
    // id, the later one is kept.
    std::map<std::string, GtkWidget*, std::less<>> items;
    // The window's own enabled states, set by its page; kept when the bar is built again.
    std::map<std::string, bool, std::less<>> enabled;
    // The editing shortcuts of the predefined items, with the command each stands for.
    std::vector<std::pair<Accelerator, const char*>> editing_keys;

    // Undoes build_into so that it can run again. The item map goes because its widgets are gone,
    // and the key list because build_entry would otherwise add the same shortcuts twice.
    void clear() {
        if (bar) gtk_widget_destroy(bar);
        if (accelerators) {
            gtk_window_remove_accel_group(window, accelerators);
            g_object_unref(accelerators);
        }
        bar = nullptr;
        accelerators = nullptr;
        items.clear();
        editing_keys.clear();
    }
};

namespace {
// Window accelerators run before the page sees a key, so Ctrl+Z and its kin are not accelerators:
// the page gets them first, and its own editors (which keep their own undo history) do the work.
// WebKit hands a key the page left alone back to the window; only then does the item's editing
// command run, so a plain text field still undoes with Ctrl+Z.
gboolean on_editing_key(GtkWidget* window, GdkEventKey* event, gpointer data) {
    const auto* keys = static_cast<const std::vector<std::pair<Accelerator, const char*>>*>(data);
    // The mask drops states such as Caps Lock, and the key is lowered because Shift turns z into
    // Z. Ctrl+Shift+Z therefore matches Redo and not Undo, whose modifiers differ.
    const auto modifiers = GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
    const guint key = gdk_keyval_to_lower(event->keyval);
    for (const auto& [accel, command] : *keys) {
        if (accel.key != key || accel.modifiers != modifiers) continue;
        if (gtk_window_propagate_key_event(GTK_WINDOW(window), event)) return TRUE;  // the page has it
        GtkWidget* view = gtk_window_get_focus(GTK_WINDOW(window));
        if (view && WEBKIT_IS_WEB_VIEW(view)) webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), command);
        // The key has already been offered to the focused widget, so GTK's default handler must
        // not send it there a second time.
        return TRUE;
    }
    return FALSE;
}
}  // namespace

// Defined here, where Attached is complete, because the unique_ptrs in windows_ need that to
// delete it.
MenuBar::MenuBar() = default;
MenuBar::~MenuBar() = default;

void MenuBar::attach(GtkWindow* window, WebKitWebView* view, std::string label) {
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_widget_show(row);
    gtk_widget_show(column);

    auto attached = std::make_unique<Attached>();
    attached->label = std::move(label);
    attached->window = window;
    attached->row = GTK_BOX(row);
    attached->view = view;
    // The handler reads the list at each key press, so a bar built later changes the shortcuts
    // without a new connection.
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_editing_key), &attached->editing_keys);
    if (!menus_.empty()) build_into(*attached);
    windows_.push_back(std::move(attached));
}

void MenuBar::detach(GtkWindow* window) {
    // The window is being destroyed with its widgets; only our own references go.
    std::erase_if(windows_, [window](const auto& w) {
        if (w->window != window) return false;
        if (w->accelerators) g_object_unref(w->accelerators);
        return true;
    });
}

// Makes the widget for one entry and records in `window` what set_enabled and the key handler need
// later. The accelerator group must already exist, since ordinary items bind their shortcuts to it
// here.
GtkWidget* MenuBar::build_entry(Attached& window, const MenuEntry& entry, MenuBar* self) {
    if (entry.kind == MenuEntryKind::Separator) return gtk_separator_menu_item_new();
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(mnemonic_label(entry.label).c_str());
    if (entry.kind == MenuEntryKind::Item) {
        // set_menu_bar has already refused unreadable text, so no value here means that the item
        // has no shortcut.
        if (auto accel = parse_accelerator(entry.accelerator))
            gtk_widget_add_accelerator(item, "activate", window.accelerators, accel->key, accel->modifiers, GTK_ACCEL_VISIBLE);
        // A state set for this window outranks the description's default.
        auto own = window.enabled.find(entry.id);
        gtk_widget_set_sensitive(item, own != window.enabled.end() ? own->second : entry.enabled);
        struct Chosen { MenuBar* bar; std::string window; std::string id; };
        connect_owned(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
                          auto* c = static_cast<Chosen*>(p);
                          if (c->bar->on_activate_) c->bar->on_activate_(c->window, c->id);
                      }),
                      new Chosen{self, window.label, entry.id});
        window.items[entry.id] = item;
        return item;
    }
    // The kinds that get here need a row in kPredefined, as `p` is dereferenced straight away.
    const Predefined* p = predefined(entry.kind);
    // The shortcut is shown, not bound as an accelerator (see on_editing_key).
    if (auto shown = parse_accelerator(p->shortcut)) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), shown->key, shown->modifiers);
        if (p->editing_command) window.editing_keys.emplace_back(*shown, p->editing_command);
    }
    if (p->editing_command) {
        struct Edit { WebKitWebView* view; const char* command; };
        connect_owned(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                          auto* e = static_cast<Edit*>(data);
                          webkit_web_view_execute_editing_command(e->view, e->command);
                      }),
                      new Edit{window.view, p->editing_command});
    } else {
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer w) { gtk_window_iconify(GTK_WINDOW(w)); }),
                         window.window);
    }
    return item;
}

// Replaces the window's bar with one made from menus_. The row itself stays in place above the
// view, and only its content changes.
void MenuBar::build_into(Attached& window) {
    window.clear();
    window.accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(window.window, window.accelerators);
    window.bar = gtk_menu_bar_new();
    for (const Submenu& submenu : menus_) {
        GtkWidget* top = gtk_menu_item_new_with_mnemonic(mnemonic_label(submenu.label).c_str());
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), window.accelerators);
        for (const MenuEntry& entry : submenu.entries)
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_entry(window, entry, this));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(window.bar), top);
    }
    gtk_box_pack_start(window.row, window.bar, FALSE, FALSE, 0);
    gtk_widget_show_all(window.bar);
}

Status MenuBar::set_menu_bar(std::vector<Submenu> menus, MenuActivated on_activate) {
    // Checked before anything changes, so a bad description leaves the windows as they were.
    for (const Submenu& submenu : menus)
        for (const MenuEntry& entry : submenu.entries)
            if (entry.kind == MenuEntryKind::Item && !entry.accelerator.empty() && !parse_accelerator(entry.accelerator))
                return fail(fmt::format("invalid accelerator \"{}\" for menu item {}", entry.accelerator, entry.id));
    menus_ = std::move(menus);
    on_activate_ = std::move(on_activate);
    for (auto& window : windows_) build_into(*window);
    return {};
}

// Accepts only ids of ordinary items in the current description. The state is stored with the
// window, so the next build applies it too, and the live widget is updated at once.
Status MenuBar::set_enabled(std::string_view window, std::string_view id, bool enabled) {
    const bool known = std::ranges::any_of(menus_, [&](const Submenu& submenu) {
        return std::ranges::any_of(submenu.entries, [&](const MenuEntry& e) { return e.kind == MenuEntryKind::Item && e.id == id; });
    });
    if (!known) return fail(fmt::format("menu item {} not found", id));
    auto attached = std::ranges::find_if(windows_, [&](const auto& w) { return w->label == window; });
    if (attached == windows_.end()) return fail(fmt::format("window not found: {}", window));
    (*attached)->enabled.insert_or_assign(std::string(id), enabled);
    if (auto it = (*attached)->items.find(id); it != (*attached)->items.end()) gtk_widget_set_sensitive(it->second, enabled);
    return {};
}
}  // namespace platform::shell

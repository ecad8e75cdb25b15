#pragma once
// The desktop shell: GTK windows, each holding one web view that shows the embedded interface
// through the "tavik" scheme, and the bridge between those pages and the core. GTK and WebKit stay
// inside this library; this header is all the core sees.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>

#include "platform/app.hpp"
#include "platform/assets/assets.hpp"

namespace platform::shell {
struct WindowSpec {
    std::string label;
    std::string title;
    std::string route = "/";  // path of the interface the window opens on
    int width = 1200, height = 800;
    int min_width = 800, min_height = 600;
    bool visible = true;
};

// The identity the shell uses for its folders and the desktop's view of the process.
struct ShellIdentity {
    std::string product_name;
    std::string identifier;  // names the application's folders
};

// A command's reply keeps its members in the order the record declares them: the page reads them
// in that order, not sorted.
using Reply = std::function<void(Result<nlohmann::ordered_json>)>;
// Receives every command of a page, with the label of the page's window. Replies exactly once,
// from any thread.
using CommandHandler = std::function<void(const std::string& name, std::optional<nlohmann::json> args, Reply reply,
                                          const std::string& window)>;
using SetupHook = std::function<Status()>;

// A plug-in: functions of the shell reached from pages as "plugin:<name>|<function>".
using PluginFn = std::function<Result<nlohmann::json>(const nlohmann::json& args)>;
struct Plugin {
    std::string name;
    std::map<std::string, PluginFn, std::less<>> functions;
};

struct ShellOptions {
    ShellIdentity identity;
    WindowSpec main_window;
    std::span<const assets::Asset> assets;
    std::string entry_policy;  // Content-Security-Policy of the entry document
    bool automation = false;  // lets WebKitWebDriver drive the main web view
};

// A plug-in is made when the application is built, from the options it is built with.
using PluginFactory = std::function<Result<Plugin>(const ShellOptions&)>;

class Shell {
public:
    explicit Shell(App& app);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Plug-ins are made by build(), in the order they were added. The shell's own window and event
    // plug-ins come first.
    void add_plugin(PluginFactory factory);
    void set_command_handler(CommandHandler handler);
    void set_setup_hook(SetupHook hook);

    // Fixes the options and makes the plug-ins. Touches no display.
    Status build(ShellOptions options);

    // Runs a "plugin:" command against the plug-in table; every name outside it is refused.
    Result<nlohmann::json> call_plugin(std::string_view name, const nlohmann::json& args);

    // After build(): creates the main window, runs the setup hook at the first turn of the loop (a
    // failure ends the process), and runs the GTK loop until the last window closes (code 0) or the
    // core requests an exit (its code). Main thread only.
    int run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The rejection of a plug-in function the shell does not grant the interface.
std::string plugin_refused_text(std::string_view name);
}  // namespace platform::shell

#pragma once
// The compiled-in application context: configuration values and the window "main".
#include <string>

namespace core {
struct WindowConfig {
    std::string label = "main";
    std::string title;
    int width = 1200, height = 800;
    int min_width = 800, min_height = 600;
    bool visible = false;  // shown by the setup hook
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowConfig main_window;
};

AppContext build_app_context();

// Builds the context on a dedicated thread with an 8 MiB stack; a failure there ends the process
// with exit code 101 after one line on standard error.
AppContext build_app_context_on_large_stack();
}  // namespace core

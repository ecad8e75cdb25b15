#pragma once
// The compiled-in application context: the product's identity, the window "main", the policy of
// the pages and the embedded interface files. Nothing in it is read from disk or changes later.
#include <span>
#include <string>

#include "platform/assets/assets.hpp"

namespace core {
struct SemanticVersion {
    int major = 0, minor = 0, patch = 0;
};

struct WindowConfig {
    std::string label = "main";
    std::string title;
    int width = 1200, height = 800;
    int min_width = 800, min_height = 600;
    bool visible = false;  // shown by the setup hook
};

struct AppContext {
    std::string product_name;
    std::string executable_name;
    std::string version;
    SemanticVersion semantic_version;
    std::string authors;
    std::string description;
    std::string identifier;
    WindowConfig main_window;
    // The entry document's Content-Security-Policy: our own scheme, and the loopback media server
    // for playback, nothing else.
    std::string entry_policy;
    std::span<const platform::assets::Asset> assets;
};

// Throws when a compiled-in value does not hold (the version is not a semantic version).
AppContext build_app_context();

// Builds the context on a dedicated thread with an 8 MiB stack; a failure there ends the process
// with exit code 101 after one line on standard error.
AppContext build_app_context_on_large_stack();
}  // namespace core

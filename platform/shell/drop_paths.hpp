#pragma once
// Local paths of files dropped onto a web view. WebKit gives the page no paths (and, for a drop
// from another program, neither File objects nor the URI list's text: only the "text/uri-list"
// type), so the shell reads the drag's URI list itself and keeps the paths of the last drop. The
// page takes them with "plugin:drop|take_paths" while it handles its drop event; they are there
// before the page's drop event fires.
#include <mutex>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

#include "platform/shell/shell.hpp"

namespace platform::shell {
// The local paths of a drag's URI list, in drop order, as text for the page (bytes that are not
// UTF-8 become U+FFFD). URIs that name no local file are left out.
std::vector<std::string> local_paths_of_uris(const char* const* uris);

class DropPaths {
public:
    // Records the paths of every drop onto `view`; the view must not outlive this object.
    void watch(WebKitWebView* view);

    void set(std::vector<std::string> paths);
    // The paths of the last drop, once: the list is empty afterwards.
    std::vector<std::string> take();

private:
    std::mutex mu_;
    std::vector<std::string> paths_;
};

// "drop": take_paths.
Plugin make_drop_plugin(DropPaths& drops);
}  // namespace platform::shell

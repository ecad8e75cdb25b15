#pragma once
#include <functional>
#include <gtk/gtk.h>
#include <vector>

#include "platform/shell/shell.hpp"

namespace platform::shell {
struct WindowLookup {
    std::function<GtkWindow*(std::string_view label)> find;
    std::function<std::vector<std::string>()> labels;
};

// "window": what pages may ask about a window (argument `label`, "main" by default), plus the title
// bar's maximise toggle. No setter: showing, hiding, closing and resizing stay with the core, except
// that with `may_close` (a golden run, whose page closes the window when its run is done, and the
// last window closed ends the process with status 0) "close" is granted too.
Plugin make_window_plugin(WindowLookup windows, bool may_close);
}  // namespace platform::shell

#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform::shell {
// The compiled-in 32 × 32 window icon (RGBA). The caller owns the returned reference.
GdkPixbuf* default_window_icon();
}  // namespace platform::shell

#pragma once
#include "platform/shell/shell.hpp"

namespace platform::shell {
// "notification": desktop notifications through the session's notification service. Permission
// is always granted: the pages are the application's own.
PluginFactory notification_plugin();
}  // namespace platform::shell

#pragma once
#include "platform/shell/folders.hpp"
#include "platform/shell/shell.hpp"

namespace platform::shell {
// "fs": reads inside the application's own folders (list, read as bytes, text or lines, exists)
// and creating those folders themselves. Nothing writes, removes or queries metadata.
Plugin make_fs_plugin(AppFolders folders);
// The same, for the folders of the application being built.
PluginFactory fs_plugin();
}  // namespace platform::shell

#pragma once
// Logging facade. Nothing is recorded until the log sink is installed (the setup hook does that
// only when TAVIK_DEBUG is set); then Info and Warn lines go to standard output and the log file.
#include <functional>
#include <string_view>

namespace platform::log {
enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4 };

// Installs the sink at the given maximum level; file_path may be empty (standard output only).
// Returns false when the log file cannot be opened.
bool install(Level max_level, std::string_view file_path);
bool installed();
void write(Level level, std::string_view message);

// Hears every line that is written, on the writing thread, after it has gone to standard output and
// the file (the shell's log plugin hands the lines to the pages with it); nullptr stops it. A line
// written while the listener runs is not handed to it again.
using Listener = std::function<void(Level level, std::string_view message)>;
void set_listener(Listener listener);

inline void info(std::string_view m) { write(Level::Info, m); }
inline void warn(std::string_view m) { write(Level::Warn, m); }
inline void error(std::string_view m) { write(Level::Error, m); }
inline void debug(std::string_view m) { write(Level::Debug, m); }
}  // namespace platform::log

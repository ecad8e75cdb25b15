#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace platform {
// An environment variable's value; nullopt when unset or not valid UTF-8.
std::optional<std::string> env_var(const char* name);

// The process's command line, recorded once by main (argv[0] included).
void set_command_line(int argc, char** argv);
const std::vector<std::string>& command_line();

// Loads a `.env` file: KEY=VALUE lines, '#' comments, optional `export `, single or double quotes.
// A variable already in the environment keeps its value. Stops at the first line that does not
// parse; what was set before stays set. Returns the error text of that line.
Status load_dotenv(const std::string& path);
}  // namespace platform

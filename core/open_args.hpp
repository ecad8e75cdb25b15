#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace core {
// Walks the command line (the program's name excluded, arguments starting with '-' skipped) for
// files ending, case-insensitively, in `extension` (".tavik" or ".trm"): an argument whose own
// text ends so is kept unchanged; otherwise a URL with no host or the host "localhost" whose
// decoded path ends so gives that path. Exact duplicates are dropped; order is kept.
std::vector<std::string> collect_open_paths(const std::vector<std::string>& argv, std::string_view extension);
}  // namespace core

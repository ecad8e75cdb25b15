#pragma once
// The visible entries of one directory, directories first, for the interface's file explorer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace desktop {
struct DirEntryInfo {
    std::string name;
    std::string path;
    bool is_dir = false;
    std::optional<std::uint64_t> size_bytes;
    std::optional<std::uint64_t> modified_ms;
    std::optional<std::string> extension;
};

// The keys in their declared order: name, path, is_dir, size_bytes, modified_ms, extension.
platform::ordered_json dir_entry_to_json(const DirEntryInfo& e);

// Directories before everything else, then by lower-cased name byte by byte; ties keep their order.
void sort_dir_entries(std::vector<DirEntryInfo>& entries);

Result<std::vector<DirEntryInfo>> list_directory_entries(const std::string& dir_path);
}  // namespace desktop

#pragma once
// One secret text per entry in the desktop's secret service (libsecret). An entry is named by its
// schema and attributes; what they mean is the caller's business. Error texts never carry the
// secret itself.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace platform::secrets {
struct EntryKey {
    std::string schema;                                            // e.g. "org.example.Credential"
    std::vector<std::pair<std::string, std::string>> attributes;  // name, value
};

// Stores the secret as the entry (replacing an earlier one) in the default collection.
Status store(const EntryKey& key, std::string_view label, std::string_view secret);
// The entry's secret, or nullopt when there is no such entry.
Result<std::optional<std::string>> read(const EntryKey& key);
// Removes the entry; an entry that does not exist is no failure.
Status remove(const EntryKey& key);
}  // namespace platform::secrets

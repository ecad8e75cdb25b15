#pragma once
#include <string>

#include "platform/result.hpp"

namespace store {
// HOME/.local/share/Kestrin; computed, not created. Fails with "No HOME env".
Result<std::string> tavik_app_data_dir();
// The application's log folder (created).
Result<std::string> tavik_logs_dir();
}  // namespace store

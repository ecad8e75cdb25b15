/*
 * Sends a writer's warnings to the log when its caller names no other place.
 */
#include "core/log_writer.hpp"

#include "platform/log.hpp"

namespace core {
WriterOptions with_defaults(WriterOptions options) {
    if (!options.warn) options.warn = [](const std::string& m) { platform::log::warn(m); };
    return options;
}
}  // namespace core

#pragma once
// Decodes a command's payload by its catalogue entry: payload keys in declared order, managed
// state checked for registration, the first failure reported in the system's exact words.
#include <optional>

#include "commands/catalogue.hpp"
#include "commands/command.hpp"
#include "commands/record.hpp"

namespace commands {
// The argument object as the shell delivers it; nullopt stands for a raw-bytes payload.
using Payload = std::optional<json>;

// Record arguments are read by the shape of their record name in `shapes`.
Result<Args> decode_command_args(const CommandSpec& spec, const Payload& payload, const platform::App& app,
                                 const RecordShapes& shapes);
}  // namespace commands

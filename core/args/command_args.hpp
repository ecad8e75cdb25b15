#pragma once
// Decodes a command's payload by its catalogue entry: payload keys in declared order, managed
// state checked for registration, the first failure reported in the system's exact words.
#include <optional>

#include "core/args/catalogue.hpp"
#include "core/args/command.hpp"

namespace core {
// The argument object as the shell delivers it; nullopt stands for a raw-bytes payload.
using Payload = std::optional<json>;

Result<Args> decode_command_args(const CommandSpec& spec, const Payload& payload, const platform::App& app);
}  // namespace core

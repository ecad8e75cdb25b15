#pragma once
#include "commands/record.hpp"

namespace core {
// The shapes of every record a catalogue argument names, from the subsystems that own them.
commands::RecordShapes record_shapes();
}  // namespace core

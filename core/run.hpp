#pragma once
namespace core {
// Brings the application up and hands the main thread to the shell's event loop until it ends.
int run(int argc, char** argv);
}  // namespace core

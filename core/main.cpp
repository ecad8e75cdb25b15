/*
 * Hands the process to core::run, whose result becomes the exit code.
 */
#include "core/run.hpp"

int main(int argc, char** argv) { return core::run(argc, argv); }

// The command line of zintel-expand, for the two programs that start it:
// the CMake build's (main/main.cpp) and cargo's (main/main.rs).
#pragma once

// Runs zintel-expand with the arguments `argv[0..argc)` and returns its exit
// status; `version` is what `--version` shows (the package's, which each
// build takes from Cargo.toml). Writes to standard output and error, and
// flushes both; no C++ exception leaves it.
extern "C" int zintel_expand_main(int argc, char** argv, const char* version) noexcept;

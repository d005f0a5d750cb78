#include "host/zintel_expand.h"

// ZINTEL_VERSION: the package's version, which CMake reads from Cargo.toml.
int main(int argc, char** argv) { return zintel_expand_main(argc, argv, ZINTEL_VERSION); }

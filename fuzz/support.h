// What the fuzz targets share.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace zintel::fuzz {

[[noreturn]] inline void fail(const char* target, const char* what) {
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

}  // namespace zintel::fuzz

// One derive through the C ABI, for instruction and allocation counts under
// valgrind (bench/compile/bench.py counts --figures abi):
//
//   abi_count FILE [CALLS]
//
// FILE holds one request in the wire form, as src/encode.rs writes it; the
// driver calls `zintel_v1_expand` on it CALLS times (default 1) and gives
// each reply back with `zintel_v1_free`. It knows nothing of the engine but
// these two functions, so it links against the archive build.rs made, of
// any engine version that keeps them, at the level build.rs compiled it.
//
// The calls run on a thread of their own, as rustc runs a macro: on the
// process's first thread, glibc finds the stack's bounds (which the engine
// asks for on every call) by reading /proc/self/maps, about 125 k
// instructions that rustc never pays. One expansion is the second call:
// callgrind counts the two functions alone (`--toggle-collect`), and the
// count (and the heap allocations) of CALLS=2 less those of CALLS=1 leave
// out what a first call pays once, such as binding library symbols.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern "C" {
uint32_t zintel_v1_expand(const uint8_t* input, size_t input_len, uint8_t** out,
                          size_t* out_len) noexcept;
void zintel_v1_free(uint8_t* buffer, size_t len) noexcept;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: abi_count FILE [CALLS]\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "abi_count: cannot open %s\n", argv[1]);
    return 2;
  }
  // A fixed buffer, so that reading the request allocates nothing.
  static uint8_t request[1 << 16];
  const size_t size = std::fread(request, 1, sizeof request, file);
  std::fclose(file);
  const long calls = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1;
  uint32_t status = 0;
  size_t reply = 0;
  std::thread expander([&] {
    for (long i = 0; i < calls; ++i) {
      uint8_t* out = nullptr;
      size_t out_len = 0;
      status = zintel_v1_expand(request, size, &out, &out_len);
      reply = out_len;
      zintel_v1_free(out, out_len);
    }
  });
  expander.join();
  // The status and the reply's size, for the caller to check that the
  // request expanded: an error path would be counted instead.
  std::printf("status %u, request %zu bytes, reply %zu bytes\n", status, size, reply);
  return 0;
}

// What the engine asks of its compiler beyond standard C++, one branch per
// compiler. The rest of the engine names only these macros: a builtin or an
// attribute one compiler lacks fails the build on that compiler, and no
// compiler here is MSVC, so nothing else would notice one.
// (tests/engine/compiler_test.cpp refuses any outside this file.)
//
//   ZINTEL_NOINLINE         before a function: never inlined into its callers
//   ZINTEL_COLD             the same, and laid out as rarely called
//   ZINTEL_FRAME_ADDRESS()  a `void*` into the current function's frame
//
// Clang comes first: clang-cl defines _MSC_VER as well, and takes the GNU
// forms.
#pragma once

#if defined(__clang__) || defined(__GNUC__)

#define ZINTEL_NOINLINE [[gnu::noinline]]
#define ZINTEL_COLD [[gnu::noinline, gnu::cold]]
#define ZINTEL_FRAME_ADDRESS() __builtin_frame_address(0)

#elif defined(_MSC_VER)

// What <intrin.h> declares for it, without the rest of that header.
extern "C" void* _AddressOfReturnAddress(void);
#pragma intrinsic(_AddressOfReturnAddress)

// MSVC has no attribute for rarely called code.
#define ZINTEL_NOINLINE __declspec(noinline)
#define ZINTEL_COLD __declspec(noinline)
// The slot of the current function's return address, at the top of its
// frame, as __builtin_frame_address is at the bottom of the caller's.
#define ZINTEL_FRAME_ADDRESS() _AddressOfReturnAddress()

#else
#error "zintel: no branch for this compiler in engine/base/compiler.h"
#endif

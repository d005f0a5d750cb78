// How much of the current thread's stack the parser may use
// (TokenBuffer::stack_budget). The one file that asks the system about its
// threads: each branch below is one system's way of telling where the
// current thread's stack lies.
#include <cstddef>
#include <cstdint>

#include "platform/cursor.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__APPLE__) || defined(__linux__) || defined(__NetBSD__)
#include <pthread.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__) || defined(__OpenBSD__)
#include <pthread.h>
#include <pthread_np.h>
#endif

namespace zintel::syntax {
namespace {

// The current thread's stack, [low, high), as the system reports it; false
// where it reports nothing. The range is the thread's own: a stack the
// thread switched to by itself (a coroutine's, or rustc's stacker segments)
// is not in it, except on Windows, whose fibers have their limits switched
// with them.
bool thread_stack(uintptr_t& low, uintptr_t& high) {
#if defined(_WIN32)
  // GetCurrentThreadStackLimits came with Windows 8. It is looked up, not
  // imported, so that the library still loads on Windows 7, which older
  // rustc versions run on; there nothing tells, and the unknown bound holds.
  // The cast goes through `void (*)()`, the type that stands for any
  // function, as GetProcAddress's callers do.
  using Limits = void(WINAPI*)(PULONG_PTR, PULONG_PTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC found = kernel ? GetProcAddress(kernel, "GetCurrentThreadStackLimits") : nullptr;
  if (found == nullptr) return false;
  Limits limits = reinterpret_cast<Limits>(reinterpret_cast<void (*)()>(found));
  ULONG_PTR lowest = 0;
  ULONG_PTR highest = 0;
  limits(&lowest, &highest);
  low = lowest;
  high = highest;
  return low < high;
#elif defined(__APPLE__)
  // The address reported is the top of the stack.
  pthread_t self = pthread_self();
  high = reinterpret_cast<uintptr_t>(pthread_get_stackaddr_np(self));
  size_t size = pthread_get_stacksize_np(self);
  low = high - size;
  return size != 0 && low < high;
#elif defined(__OpenBSD__)
  // ss_sp is the top of the stack.
  stack_t segment;
  if (pthread_stackseg_np(pthread_self(), &segment) != 0) return false;
  high = reinterpret_cast<uintptr_t>(segment.ss_sp);
  low = high - segment.ss_size;
  return segment.ss_size != 0 && low < high;
#elif defined(__linux__) || defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
  pthread_attr_t attr;
#if defined(__linux__)
  // glibc and musl. For the main thread glibc reads /proc/self/maps.
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
#else
  if (pthread_attr_init(&attr) != 0) return false;
  if (pthread_attr_get_np(pthread_self(), &attr) != 0) {
    pthread_attr_destroy(&attr);
    return false;
  }
#endif
  void* address = nullptr;
  size_t size = 0;
  int status = pthread_attr_getstack(&attr, &address, &size);
  pthread_attr_destroy(&attr);
  if (status != 0 || address == nullptr || size == 0) return false;
  // The address reported is the lowest.
  low = reinterpret_cast<uintptr_t>(address);
  high = low + size;
  return low < high;
#else
  (void)low;
  (void)high;
  return false;
#endif
}

}  // namespace

size_t TokenBuffer::stack_budget(uintptr_t frame) {
  uintptr_t low = 0;
  uintptr_t high = 0;
  if (!thread_stack(low, high) || frame <= low || frame > high) return kUnknownStackBudget;
  // The stack grows down on every system above.
  size_t room = frame - low;
  if (room <= kStackMargin) return 0;
  room -= kStackMargin;
  return room < kMaxStackBudget ? room : kMaxStackBudget;
}

}  // namespace zintel::syntax

// Memory for one expansion: bump allocation, first in a block of the
// arena's own (on the stack, where the boundary has it) and then in
// malloc'd blocks, all freed at once when the arena goes. Nothing in it has a destructor, so
// nothing is destroyed piece by piece, and no structure owns another.
//
// Out of memory is a null pointer (a Str with null data), never
// an exception: the caller turns it into a Failure of kind Internal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/str.h"

namespace zintel {

class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // `size` bytes aligned to `align` (a power of two, at most 16), or null.
  void* bytes(size_t size, size_t align);
  // Room for `n` values of a trivially destructible T, uninitialised; null
  // when their bytes would pass SIZE_MAX (a 32-bit target's, on a large
  // enough input).
  template <class T>
  T* alloc(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(bytes(sizeof(T) * n, alignof(T)));
  }
  // The texts of `parts` one after the other, in one copy.
  Str concat(const Str* parts, uint32_t count);

  // Grows the block `data` of `old_size` bytes to `new_size`: in place when
  // it is the last thing allocated and the block has room, else by a copy
  // (the old bytes stay behind until the arena goes). Null when out of memory.
  void* grow(void* data, size_t old_size, size_t new_size, size_t align);
  // Gives back the end of the block `data` of `old_size` bytes past its
  // first `new_size`, when it is the last thing allocated.
  void shrink(void* data, size_t old_size, size_t new_size);

 private:
  struct Block;
  // Room for what most items take (the 6-variant enum, 5.3 k): their
  // expansion allocates nothing here.
  alignas(16) char first_[8192];
  Block* block_ = nullptr;
  char* pos_ = first_;
  char* end_ = first_ + sizeof first_;
  size_t next_size_ = 8192;
};

// Vec's new last element, one copy for every element type: the array grows
// when it is full (*cap doubles, from 4), and the element is zero-filled.
// Null when out of memory.
void* vec_add(Arena& arena, void** data, uint32_t* size, uint32_t* cap, size_t elem_size,
              size_t align);

// A growable array of trivially copyable T in an arena: the lists the parser
// and the derive build. `data` and `size` are the view once it is built.
// An aggregate, empty when value-initialised (`Vec<T> v{}`): a constructor
// would be one more function per element type, and per type that holds one.
template <class T>
struct Vec {
  T* data;
  uint32_t size;
  uint32_t cap;

  bool empty() const { return size == 0; }
  T& operator[](uint32_t i) { return data[i]; }
  const T& operator[](uint32_t i) const { return data[i]; }
  T& back() { return data[size - 1]; }
  const T& back() const { return data[size - 1]; }
  const T* begin() const { return data; }
  const T* end() const { return data + size; }

  // A new last element, zero-filled; null when out of memory.
  T* add(Arena& arena) {
    return static_cast<T*>(
        vec_add(arena, reinterpret_cast<void**>(&data), &size, &cap, sizeof(T), alignof(T)));
  }
};

}  // namespace zintel

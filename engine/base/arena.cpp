#include "base/arena.h"

#include <cstdlib>
#include <cstring>

namespace zintel {

// A block's header; its bytes follow it.
struct Arena::Block {
  Block* prev;
  // Keeps the bytes after the header aligned to 16.
  size_t pad;
};

Arena::~Arena() {
  while (block_ != nullptr) {
    Block* prev = block_->prev;
    std::free(block_);
    block_ = prev;
  }
}

void* Arena::bytes(size_t size, size_t align) {
  auto at = reinterpret_cast<uintptr_t>(pos_);
  uintptr_t start = (at + (align - 1)) & ~static_cast<uintptr_t>(align - 1);
  if (pos_ != nullptr && start <= reinterpret_cast<uintptr_t>(end_) &&
      size <= static_cast<size_t>(reinterpret_cast<uintptr_t>(end_) - start)) {
    pos_ = reinterpret_cast<char*>(start + size);
    return reinterpret_cast<void*>(start);
  }
  // A new block: the blocks double so that an expansion makes few of
  // them, and a request larger than the next one gets a block of its own
  // size, after which the doubling goes on where it was.
  size_t room = next_size_;
  if (size > room) {
    if (size > SIZE_MAX - sizeof(Block)) return nullptr;
    room = size;
  } else {
    next_size_ = room * 2;
  }
  void* raw = std::malloc(sizeof(Block) + room);
  if (raw == nullptr) return nullptr;
  auto* block = static_cast<Block*>(raw);
  block->prev = block_;
  block_ = block;
  pos_ = reinterpret_cast<char*>(block + 1) + size;
  end_ = reinterpret_cast<char*>(block + 1) + room;
  return block + 1;
}

Str Arena::concat(const Str* parts, uint32_t count) {
  size_t size = 0;
  for (uint32_t i = 0; i < count; ++i) size += parts[i].size;
  if (size > UINT32_MAX) return Str{nullptr, 0};
  char* to = alloc<char>(size);
  if (to == nullptr) return Str{nullptr, 0};
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (parts[i].size != 0) std::memcpy(to + at, parts[i].data, parts[i].size);
    at += parts[i].size;
  }
  return Str{to, static_cast<uint32_t>(size)};
}

void* Arena::grow(void* data, size_t old_size, size_t new_size, size_t align) {
  char* old = static_cast<char*>(data);
  if (old != nullptr && old + old_size == pos_ &&
      new_size - old_size <= static_cast<size_t>(end_ - pos_)) {
    pos_ = old + new_size;
    return data;
  }
  void* fresh = bytes(new_size, align);
  if (fresh != nullptr && old_size != 0) std::memcpy(fresh, data, old_size);
  return fresh;
}

void Arena::shrink(void* data, size_t old_size, size_t new_size) {
  char* block = static_cast<char*>(data);
  if (block + old_size == pos_) pos_ = block + new_size;
}

void* vec_add(Arena& arena, void** data, uint32_t* size, uint32_t* cap, size_t elem_size,
              size_t align) {
  if (*size == *cap) {
    uint32_t old = *cap;
    if (old > UINT32_MAX / 2 || old > SIZE_MAX / 2 / elem_size) return nullptr;
    uint32_t want = old == 0 ? 4 : old * 2;
    void* grown = arena.grow(*data, elem_size * old, elem_size * want, align);
    if (grown == nullptr) return nullptr;
    *data = grown;
    *cap = want;
  }
  char* slot = static_cast<char*>(*data) + elem_size * (*size)++;
  std::memset(slot, 0, elem_size);
  return slot;
}

}  // namespace zintel

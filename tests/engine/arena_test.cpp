// The arena refuses a size that would wrap, rather than handing out a block
// shorter than was asked for.
#include "base/arena.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zintel {
namespace {

struct Wide {
  char bytes[24];
};

TEST(Arena, RefusesRoomWhoseBytesWouldWrap) {
  Arena arena;
  // SIZE_MAX / 8 + 2 values of 24 bytes wrap to a few bytes.
  EXPECT_EQ(arena.alloc<Wide>(SIZE_MAX / 8 + 2), nullptr);
  EXPECT_EQ(arena.alloc<Wide>(SIZE_MAX / sizeof(Wide) + 1), nullptr);
  // The arena is still usable afterwards.
  Wide* one = arena.alloc<Wide>(1);
  ASSERT_NE(one, nullptr);
  one->bytes[23] = 'x';
}

TEST(Arena, VecRefusesGrowthWhoseBytesWouldWrap) {
  Arena arena;
  // A full array of elements so large that twice its room wraps to 8 bytes:
  // only a 32-bit target can get there for real, with a long enough input.
  // Grown into those 8 bytes, the array's old room would be copied past them.
  char* data = arena.alloc<char>(1);
  void* raw = data;
  uint32_t size = 4, cap = 4;
  EXPECT_EQ(vec_add(arena, &raw, &size, &cap, SIZE_MAX / 8 + 2, 1), nullptr);
  EXPECT_EQ(raw, data);
  EXPECT_EQ(cap, 4u);
  EXPECT_EQ(size, 4u);
}

}  // namespace
}  // namespace zintel

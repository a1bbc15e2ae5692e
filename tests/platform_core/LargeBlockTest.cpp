#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/core/LargeBlock.h"

namespace qs {
namespace {

TEST(LargeBlockTest, LargeArraysStartOnALargePageAndHoldWhatIsWritten) {
  for (size_t bytes : {size_t(1), size_t(4096), kLargePageSize - 1,
                       kLargePageSize, 5 * kLargePageSize + 3}) {
    LargeArray<char> a = NewLargeArray<char>(bytes);
    ASSERT_NE(a.get(), nullptr);
    if (bytes >= kLargePageSize) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % kLargePageSize, 0u);
    }
    std::memset(a.get(), 0x5A, bytes);
    EXPECT_EQ(a[0], 0x5A);
    EXPECT_EQ(a[bytes - 1], 0x5A);
  }
  EXPECT_THROW(NewLargeArray<char16_t>(std::numeric_limits<size_t>::max() / 2),
               std::bad_alloc);
}

TEST(LargeBlockTest, AdviceLeavesContentsAlone) {
  std::vector<uint8_t> v(3 * kLargePageSize + 12345);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 7);
  AdviseLargePages(v.data(), v.size());
  AdviseLargePages(v.data() + 1, 100);  // nothing whole inside: no advice
  for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], uint8_t(i * 7)) << i;
}

}  // namespace
}  // namespace qs

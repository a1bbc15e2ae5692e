#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/LargeBlock.h"

namespace qs {
namespace {

TEST(LargeBlockTest, AdviceLeavesContentsAlone) {
  std::vector<uint8_t> v(3 * kLargePageSize + 12345);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 7);
  AdviseLargePages(v.data(), v.size());
  AdviseLargePages(v.data() + 1, 100);  // nothing whole inside: no advice
  for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], uint8_t(i * 7)) << i;
}

// A block sized to whole large pages and advised with its first and last
// pages, which it shares with the heap's header (made large pages at once):
// its bytes and the heap's around it stay as they were, whatever the sizes.
TEST(LargeBlockTest, WholeLargePageBlocksKeepTheirContents) {
  for (size_t asked : {size_t(1), kLargePageSize - kBlockOverhead,
                       kLargePageSize, 5 * kLargePageSize + 777}) {
    size_t bytes = WholeLargePagesBytes(asked);
    EXPECT_GE(bytes, asked);
    EXPECT_LT(bytes, asked + kLargePageSize);
    EXPECT_EQ((bytes + kBlockOverhead) % kLargePageSize, 0u) << asked;
    std::vector<uint8_t> before(100, 0x5A);
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; i += 4096 - 1) v[i] = uint8_t(i * 13 + 1);
    v.back() = 0xEE;
    AdviseLargePagesOfBlock(v.data(), v.size());
    AdviseLargePagesOfBlock(v.data() + 1, 100);  // too small: no advice
    for (size_t i = 0; i < bytes - 1; i += 4096 - 1)
      ASSERT_EQ(v[i], uint8_t(i * 13 + 1)) << asked << " " << i;
    EXPECT_EQ(v.back(), 0xEE);
    EXPECT_EQ(std::count(before.begin(), before.end(), 0x5A), 100);
  }
}

// The pages are faulted in while the writer writes anywhere in the block,
// ahead of what it reported too; nothing written is lost, whether the block
// is stopped early, restarted or left to the destructor.
TEST(LargeBlockTest, FaultingAheadLeavesTheWritesAlone) {
  const size_t size = FaultAhead::kMinBytes + 3 * kLargePageSize + 4321;
  std::vector<uint8_t> v(size);
  auto value = [](size_t i) { return uint8_t(i * 131 + i / 4096); };
  {
    FaultAhead ahead;
    ahead.Start(v.data() + 1, size - 1);
    ahead.Start(v.data(), size);  // restarts on the whole block
    for (size_t i = 0; i < size; i += 65536) {
      size_t n = std::min(size - i, size_t(65536));
      for (size_t j = i; j < i + n; ++j) v[j] = value(j);
      v[size - 1 - i / 16] = 0xAB;  // far ahead of the reported part
      v[size - 1 - i / 16] = value(size - 1 - i / 16);
      ahead.Written(i + n);
    }
  }
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(v[i], value(i)) << i;
  FaultAhead small;
  small.Start(v.data(), FaultAhead::kMinBytes - 1);  // left to the writer
  small.Written(100);
  small.Stop();
  small.Stop();
}

}  // namespace
}  // namespace qs

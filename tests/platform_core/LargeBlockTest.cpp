#include <gtest/gtest.h>
#include <sys/mman.h>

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

// A mapped block grows in place where the addresses after it are free and
// moves where they are taken; either way it stays aligned to large pages,
// keeps what was written and adds zeros.
TEST(LargeBlockTest, MappedBlocksGrowKeepingTheirBytes) {
  EXPECT_EQ(MappedBlockBytes(0), kLargePageSize);
  EXPECT_EQ(MappedBlockBytes(kLargePageSize + 1), 2 * kLargePageSize);
  size_t bytes = MappedBlockBytes(1);
  auto* p = static_cast<uint8_t*>(MapBlock(bytes));
  ASSERT_NE(p, nullptr);
  auto value = [](size_t i) { return uint8_t(i * 29 + i / 4096 + 1); };
  size_t written = 0;
  for (bool blocked : {true, false, true, true}) {
    for (size_t i = written; i < bytes; ++i) ASSERT_EQ(p[i], 0) << i;
    for (size_t i = written; i < bytes; ++i) p[i] = value(i);
    written = bytes;
    // A mapping right after the block leaves it no room to grow in place.
    void* blocker = MAP_FAILED;
    if (blocked)
      blocker = mmap(p + bytes, 4096, PROT_READ,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    size_t grown = MappedBlockBytes(2 * bytes + 1);
    auto* q = static_cast<uint8_t*>(GrowMappedBlock(p, bytes, grown));
    ASSERT_NE(q, nullptr);
    if (blocker != MAP_FAILED) {
      EXPECT_NE(q, p);
      munmap(blocker, 4096);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % kLargePageSize, 0u);
    p = q;
    bytes = grown;
    for (size_t i = 0; i < written; ++i) ASSERT_EQ(p[i], value(i)) << i;
  }
  for (size_t i = written; i < bytes; ++i) ASSERT_EQ(p[i], 0) << i;
  UnmapBlock(p, bytes);
}

}  // namespace
}  // namespace qs

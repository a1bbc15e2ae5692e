// The tree nodes' arena: blocks that never overlap, come back after they
// go, and an arena that outlives its owner until its last block goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/NodeArena.h"

namespace qs {
namespace {

TEST(NodeArenaTest, BlocksStayApartAcrossChunksAndOutliveTheOwner) {
  constexpr size_t kSize = 184;
  auto* arena = new NodeArena(kSize);
  // Past the first chunks into those of a huge page each.
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 40000; ++i) {
    auto* b = static_cast<unsigned char*>(arena->Allocate());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    std::memset(b, i & 0xFF, kSize);
    blocks.push_back(b);
  }
  std::vector<unsigned char*> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i)
    ASSERT_GE(sorted[i] - sorted[i - 1], std::ptrdiff_t(kSize));
  for (size_t i = 0; i < blocks.size(); ++i)
    ASSERT_EQ(blocks[i][kSize - 1], i & 0xFF) << i;

  // Every other block goes, then whole chunks' worth; the new ones reuse
  // the room and still overlap nothing that stayed.
  for (size_t i = 0; i < blocks.size(); i += 2) NodeArena::Free(blocks[i]);
  for (size_t i = 1; i < 20000; i += 2) NodeArena::Free(blocks[i]);
  std::vector<std::pair<unsigned char*, unsigned char>> kept;
  for (size_t i = 20001; i < blocks.size(); i += 2)
    kept.push_back({blocks[i], static_cast<unsigned char>(i & 0xFF)});
  for (int i = 0; i < 30000; ++i) {
    auto* b = static_cast<unsigned char*>(arena->Allocate());
    std::memset(b, 0xEE, kSize);
    kept.push_back({b, 0xEE});
  }
  for (auto [b, fill] : kept) {
    ASSERT_EQ(b[0], fill);
    ASSERT_EQ(b[kSize - 1], fill);
  }

  // A block of another size comes from the heap and goes the same way.
  void* loose = NodeArena::AllocateLoose(1000);
  std::memset(loose, 1, 1000);
  NodeArena::Free(loose);

  // The owner lets go with blocks out: they stay usable until the last.
  arena->Release();
  for (auto [b, fill] : kept) {
    ASSERT_EQ(b[kSize / 2], fill);
    NodeArena::Free(b);
  }
  // An arena let go with nothing out goes at once.
  (new NodeArena(32))->Release();
}

}  // namespace
}  // namespace qs

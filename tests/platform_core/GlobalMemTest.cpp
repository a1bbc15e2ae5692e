#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/GlobalMem.h"

namespace qs {
namespace {

TEST(GlobalMem, MoveableBlocksLockUnlockAndFree) {
  HGLOBAL h = GlobalAlloc(GHND | GMEM_SHARE, 12);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 12u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);  // a moveable handle is no address
  for (int i = 0; i < 12; ++i) EXPECT_EQ(p[i], 0) << i;  // zero-filled
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_TRUE(GlobalUnlock(h));
  SetLastError(77);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(GlobalFree(h), nullptr);
  // A freed handle fails every call and is never read.
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
}

TEST(GlobalMem, AFixedBlockIsItsOwnAddress) {
  HGLOBAL h = GlobalAlloc(GPTR, 4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(std::memcmp(h, "\0\0\0\0", 4), 0);
  // A copy as the data objects make one: the source's size, a byte copy.
  std::memcpy(h, "abcd", 4);
  HGLOBAL copy = GlobalAlloc(GMEM_FIXED, GlobalSize(h));
  std::memcpy(GlobalLock(copy), GlobalLock(h), GlobalSize(h));
  EXPECT_EQ(std::memcmp(copy, "abcd", 4), 0);
  EXPECT_EQ(GlobalFree(copy), nullptr);
  EXPECT_EQ(GlobalFree(h), nullptr);
  // An empty block is a block too.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_EQ(GlobalFree(empty), nullptr);
}

// Blocks of a megabyte or more are mappings of their own: every size step
// across and within them keeps the bytes, and GMEM_ZEROINIT clears exactly
// the bytes added, also those a shrink left behind.
TEST(GlobalMem, LargeBlocksGrowAndShrinkKeepingTheirBytes) {
  const size_t mb = kGlobalMappedFrom;
  HGLOBAL h = GlobalAlloc(GHND, 1000);
  ASSERT_NE(h, nullptr);
  auto fill = [](HGLOBAL block, size_t from, size_t to) {
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    for (size_t i = from; i < to; ++i) p[i] = uint8_t(i * 7 + 1);
    GlobalUnlock(block);
  };
  auto check = [](HGLOBAL block, size_t from, size_t to, bool zero) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    size_t bad = to;
    for (size_t i = from; i < to && bad == to; ++i)
      if (p[i] != (zero ? 0 : uint8_t(i * 7 + 1))) bad = i;
    GlobalUnlock(block);
    return bad;
  };
  fill(h, 0, 1000);
  // From the heap into a mapping, then larger, then smaller, then larger
  // again past what the shrink gave back.
  const size_t steps[] = {3 * mb + 5, 9 * mb, 2 * mb + 1, 6 * mb};
  size_t size = 1000, filled = 1000;
  for (size_t next : steps) {
    HGLOBAL grown = GlobalReAlloc(h, next, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_EQ(grown, h) << next;  // a moveable block keeps its handle
    EXPECT_EQ(GlobalSize(h), next);
    const size_t kept = std::min(filled, next);
    EXPECT_EQ(check(h, 0, kept, false), kept) << next;
    if (next > size) {
      EXPECT_EQ(check(h, size, next, true), next) << next;
    }
    EXPECT_EQ(GlobalHandle(GlobalLock(h)), h);
    GlobalUnlock(h);
    fill(h, kept, next);
    size = filled = next;
  }
  EXPECT_EQ(GlobalFree(h), nullptr);

  // A large fixed block that moves gets its new address as its handle.
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 2 * mb);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);
  fill(fixed, 0, 2 * mb);
  EXPECT_EQ(GlobalReAlloc(fixed, 64 * mb, GMEM_FIXED), nullptr);
  HGLOBAL moved = GlobalReAlloc(fixed, 64 * mb, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(GlobalLock(moved), moved);
  EXPECT_EQ(check(moved, 0, 2 * mb, false), 2 * mb);
  if (moved != fixed) {
    EXPECT_EQ(GlobalSize(fixed), 0u);
  }
  EXPECT_EQ(GlobalFree(moved), nullptr);
}

// A block made over a string is the string's own bytes with its
// terminator, lives as long as the block, and becomes a copy of its own
// when it has to grow.
TEST(GlobalMem, ABlockOverAStringOwnsItsBuffer) {
  struct Watch final : GlobalKeeper {
    explicit Watch(bool* gone) : gone(gone) {}
    ~Watch() override { *gone = true; }
    bool* gone;
  };
  bool gone = false;
  std::vector<char> bytes = {'a', 'b', 'c'};
  HGLOBAL h = GlobalAllocOver(bytes.data(), bytes.size(),
                              std::make_unique<Watch>(&gone));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), bytes.data());
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_TRUE(gone);

  std::string text(3 * kGlobalMappedFrom / 2, 'x');
  text[0] = 'T';
  const char* buffer = text.data();
  h = GlobalAllocOverString(std::move(text));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 3 * kGlobalMappedFrom / 2 + 1);
  const auto* p = static_cast<const char*>(GlobalLock(h));
  EXPECT_EQ(p, buffer);  // not copied
  EXPECT_EQ(p[0], 'T');
  EXPECT_EQ(p[GlobalSize(h) - 1], '\0');
  GlobalUnlock(h);
  // Shrunk in place; grown into a block of its own, the bytes kept and
  // those added zero.
  EXPECT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalLock(h), buffer);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 3 * kGlobalMappedFrom, GHND), h);
  p = static_cast<const char*>(GlobalLock(h));
  EXPECT_NE(p, buffer);
  EXPECT_EQ(std::string(p, 10), "Txxxxxxxxx");
  EXPECT_EQ(p[10], 0);
  EXPECT_EQ(p[3 * kGlobalMappedFrom - 1], 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);

  std::u16string wide = u"\u4e2d\u6587";
  h = GlobalAllocOverString(std::move(wide));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 3 * sizeof(char16_t));
  const auto* w = static_cast<const char16_t*>(GlobalLock(h));
  EXPECT_EQ(std::u16string_view(w, 3),
            std::u16string_view(u"\u4e2d\u6587\0", 3));
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

}  // namespace
}  // namespace qs

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace qs

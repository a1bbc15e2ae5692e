#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "platform/core/Crc32.h"

namespace qs {
namespace {

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Crc32Zip(0, Bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32Zip(0, {}), 0u);
  // The book model's convention: from 0, no final inversion.
  EXPECT_EQ(Crc32Raw(0, Bytes("abc")), 0xCA6598D0u);
  EXPECT_EQ(Crc32Raw(0, {}), 0u);
}

// Every length around the block sizes of the fast paths (16, 64, 256), at
// several alignments, chained at odd split points, against zlib and the table
// code.
TEST(Crc32, FastPathMatchesZlibAndTables) {
  std::mt19937 rng(42);
  std::vector<uint8_t> buf(4096 + 64);
  for (uint8_t& b : buf) b = uint8_t(rng());
  for (size_t len = 0; len <= 1100; ++len) {
    for (size_t offset : {0, 1, 7, 13}) {
      std::span<const uint8_t> d(buf.data() + offset, len);
      const uint32_t want =
          uint32_t(crc32(0, d.data(), static_cast<uInt>(d.size())));
      ASSERT_EQ(Crc32Zip(0, d), want) << len << " at " << offset;
      ASSERT_EQ(Crc32Raw(0x12345678, d), Crc32RawPortable(0x12345678, d))
          << len;
    }
  }
  std::span<const uint8_t> all(buf.data(), 4096);
  const uint32_t want = uint32_t(crc32(0, all.data(), 4096));
  for (size_t split : {1, 63, 64, 65, 255, 256, 257, 1000, 4095}) {
    EXPECT_EQ(Crc32Zip(Crc32Zip(0, all.first(split)), all.subspan(split)), want)
        << split;
  }
}

}  // namespace
}  // namespace qs

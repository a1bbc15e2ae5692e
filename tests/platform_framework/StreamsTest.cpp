#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/framework/Streams.h"

namespace qs {
namespace {

// Writes of growing sizes, a seek past the end, SetSize both ways: the
// stream always equals a plain byte vector kept beside it.
TEST(MemoryStreamTest, GrowsShrinksAndFillsGapsLikeAVector) {
  TMemoryStream stream;
  std::vector<uint8_t> model;
  auto write = [&](size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i);
    size_t at = size_t(stream.Position());
    ASSERT_EQ(stream.Write(bytes.data(), int64_t(n)), int64_t(n));
    if (model.size() < at + n) model.resize(at + n);
    std::copy(bytes.begin(), bytes.end(), model.begin() + at);
  };
  for (size_t n = 1; n < (size_t(8) << 20); n = n * 3 + 1) write(n, uint8_t(n));
  stream.Seek(1000, soEnd);
  write(10, 1);  // the gap reads as zeros
  ASSERT_EQ(stream.Size(), int64_t(model.size()));
  stream.SetSize(12345);
  model.resize(12345);
  EXPECT_EQ(stream.Position(), 12345);
  stream.SetSize(5 << 20);
  model.resize(5 << 20);
  ASSERT_EQ(stream.Size(), int64_t(model.size()));
  std::vector<uint8_t> back(model.size());
  stream.SetPosition(0);
  ASSERT_EQ(stream.Read(back.data(), int64_t(back.size())),
            int64_t(back.size()));
  EXPECT_TRUE(back == model);
  // Emptied, the stream keeps its memory but none of the old bytes show:
  // a gap and a grown size read as zeros.
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  stream.Seek(100, soBeginning);
  model.assign(100, 0);
  write(3, 7);
  stream.SetSize(300);
  model.resize(300);
  back.assign(300, 0xEE);
  stream.SetPosition(0);
  ASSERT_EQ(stream.Read(back.data(), 300), 300);
  EXPECT_TRUE(back == model);
}

// A stream past the size at which its block becomes a mapping of its own:
// bytes written before each growth stay, and a size cut and grown again,
// or a Clear, shows zeros where bytes had been written. A copy through
// another stream and back gives the same bytes.
TEST(MemoryStreamTest, LargeStreamsKeepTheirBytesAcrossGrowth) {
  TMemoryStream stream;
  auto value = [](size_t i) { return uint8_t(i * 7 + i / 65536); };
  std::vector<uint8_t> chunk(100000);
  size_t size = 0;
  while (size < (size_t(40) << 20)) {
    for (size_t j = 0; j < chunk.size(); ++j) chunk[j] = value(size + j);
    stream.WriteBuffer(chunk.data(), int64_t(chunk.size()));
    size += chunk.size();
  }
  ASSERT_EQ(stream.Size(), int64_t(size));
  auto bytes = stream.Bytes();
  ASSERT_EQ(bytes.data(), stream.Memory());
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], value(i)) << i;

  TMemoryStream copy;
  stream.SetPosition(0);
  copy.LoadFromStream(stream);
  ASSERT_EQ(copy.Size(), int64_t(size));
  EXPECT_EQ(std::memcmp(copy.Memory(), stream.Memory(), size), 0);

  const size_t cut = (size_t(3) << 20) + 5;
  stream.SetSize(int64_t(cut));
  stream.SetSize(int64_t(size) + 12345);
  bytes = stream.Bytes();
  for (size_t i = 0; i < cut; ++i) ASSERT_EQ(bytes[i], value(i)) << i;
  for (size_t i = cut; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  stream.Clear();
  stream.SetSize(int64_t(size));
  bytes = stream.Bytes();
  EXPECT_EQ(size_t(std::count(bytes.begin(), bytes.end(), 0)), size);
}

}  // namespace
}  // namespace qs

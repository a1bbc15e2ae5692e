// Codec streams: inflating reads, deflating writes, stored data and CRCs.
#include <gtest/gtest.h>
#include <zlib.h>

#include "common/TestUtil.h"
#include "archive/ZipCodecStreams.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

using test::Bytes;

// Checks the compressing, decompressing and storing streams against zlib itself and against CRCs
// taken over the plain data in one go. The helper makes deflate data with zlib directly, so the
// decompressor also gets input that the compressor under test did not write. The first test goes
// the whole way round, through one memory stream that is filled, inflated by zlib and then rewound
// for the decompressor.
Bytes RawDeflate(const Bytes& in, int level) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound covers the worst case, so the single Z_FINISH call below can complete, and
  // total_out then gives the real length.
  Bytes out(deflateBound(&zs, uLong(in.size())));
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(CodecStreams, CompressThenDecompress) {
  Bytes text;
  for (int i = 0; i < 30000; ++i) {
    std::string line = "line " + std::to_string(i) + " of the chapter\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  // Random bytes hardly shrink, unlike the repetitive lines before them, so they keep the packed
  // output large.
  Bytes noise = test::RandomBytes(200000, 3);
  text.insert(text.end(), noise.begin(), noise.end());
  TMemoryStream32 packed;
  {
    TCompressStream c(packed, dtDeflateX);
    EXPECT_EQ(c.Write(text), int64_t(text.size()));
    // Finish writes out what deflate still holds, so the packed stream and TotalOut are complete
    // only after it.
    EXPECT_EQ(c.Finish(), Z_OK);
    EXPECT_EQ(c.Crc(), Crc32Zip(0, text));
    EXPECT_GT(c.TotalOut(),
              TCustomStream::kBufferSize);  // full buffers + partial
  }
  // zlib agrees on the stream.
  Bytes back(text.size());
  z_stream zs{};
  inflateInit2(&zs, -15);
  zs.next_in = const_cast<Bytef*>(packed.Memory());
  zs.avail_in = uInt(packed.Size());
  zs.next_out = back.data();
  zs.avail_out = uInt(back.size());
  // The output buffer has exactly the plain length, so reaching Z_STREAM_END in one call shows
  // that the stream is properly ended and holds no extra bytes.
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  inflateEnd(&zs);
  EXPECT_EQ(back, text);

  packed.Write(test::AsBytes("TRAILING"));  // the next entry's bytes
  packed.SetPosition(0);
  TDecompressStream d(packed);
  // "TRAILING" is 8 bytes long, so the limit falls exactly at the end of the deflate data.
  d.SetInputLimit(packed.Size() - 8);
  Bytes out(text.size() + 100);
  int64_t got = 0;
  while (got < int64_t(text.size())) {
    int64_t n = d.Read(std::span(out.data() + got, 32768));
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_EQ(got, int64_t(text.size()));
  EXPECT_TRUE(std::equal(text.begin(), text.end(), out.begin()));
  uint8_t more[16];
  EXPECT_EQ(d.Read(more), kInflateBufError);  // beyond the end
  // Offset 0 restarts from the source's start.
  d.Seek(0, soFromBeginning);
  EXPECT_EQ(d.Read(std::span(out.data(), 10)), 10);
  EXPECT_TRUE(std::equal(text.begin(), text.begin() + 10, out.begin()));
}

TEST(CodecStreams, DecompressReturnsOnlyWhatItProduced) {
  Bytes data = test::AsBytes("HB");
  Bytes packed = RawDeflate(data, 6);
  TMemoryStream32 src;
  src.Write(packed);
  src.SetPosition(0);
  TDecompressStream d(src);
  uint8_t out[100];
  EXPECT_EQ(d.Read(out), 2);
  // Truncated input: the error, never a full count.
  TMemoryStream32 cut;
  Bytes big = RawDeflate(test::RandomBytes(50000, 4), 6);
  cut.Write(std::span(big.data(), big.size() / 2));
  cut.SetPosition(0);
  TDecompressStream t(cut);
  Bytes sink(100000);
  int64_t n = t.Read(sink);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 50000);
  // The first read hands over what half of the input could yield; the error comes only with the
  // next read, so callers must read on until the full size or a negative result.
  EXPECT_LT(t.Read(sink), 0);
}

TEST(CodecStreams, StoreAndCrcStreams) {
  Bytes data = test::RandomBytes(300000, 5);
  TMemoryStream32 src, dst;
  src.Write(data);
  TStoreStream store(dst, 32);
  store.CopyFrom(src, 0);
  EXPECT_EQ(store.Crc(), Crc32Zip(0, data));
  EXPECT_EQ(dst.Size(), int64_t(data.size()));
  EXPECT_EQ(CalcStreamCrc(src, 0), Crc32Zip(0, data));
  EXPECT_EQ(src.Position(), 0);
}

}  // namespace
}  // namespace qs

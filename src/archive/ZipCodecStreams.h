// Streams that wrap the codecs so that the engine moves entry data with
// ordinary stream calls: inflating reads (TDecompressStream), deflating
// writes through zlib (TCompressStream), stored pass-through with a CRC
// (TStoreStream) and a CRC-only sink (TCalcStreamCRC).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "archive/Inflate.h"
#include "archive/ZipCrypt.h"
#include "archive/ZipStreams.h"

namespace qs {

enum TDeflateType : uint8_t { dtDeflateS, dtDeflateF, dtDeflateN, dtDeflateX };

// Common part: one 131070-byte buffer, the stream read from or written to,
// and where this stream last left that stream's position.
class TCustomStream : public TStream32 {
 public:
  static constexpr size_t kBufferSize = 131070;

  explicit TCustomStream(TStream32& target, size_t buffer_size = kBufferSize);

  // The cipher for enciphered data (keys already set up), or null.
  void SetCrypt(TZipCrypt* crypt) { crypt_ = crypt; }
  bool Encrypted() const { return crypt_ != nullptr; }
  void SetBytesToGo(int64_t* bytes_to_go) { bytes_to_go_ = bytes_to_go; }
  // Progress notification; unassigned by default.
  std::function<void()> OnProgress;

 protected:
  void NotifyProgress() {
    if (OnProgress) OnProgress();
  }

  // Allocated without clearing: every byte is written before it is read.
  struct Buffer {
    explicit Buffer(size_t n) : bytes(n ? new uint8_t[n] : nullptr), count(n) {}
    void Allocate(size_t n) {
      bytes.reset(n ? new uint8_t[n] : nullptr);
      count = n;
    }
    uint8_t* data() { return bytes.get(); }
    size_t size() const { return count; }
    void release() {
      bytes.reset();
      count = 0;
    }
    std::unique_ptr<uint8_t[]> bytes;
    size_t count;
  };
  Buffer buffer_;
  TStream32& target_;
  int64_t target_pos_ = 0;
  TZipCrypt* crypt_ = nullptr;
  int64_t* bytes_to_go_ = nullptr;
};

// Inflates raw deflate (or Deflate64) data read from a source stream,
// deciphering it first when a cipher is set. The input budget bounds how many
// bytes it may take from the source (an entry's packed size), so a damaged
// entry never reads into the next one; it never reads more than its buffer at
// once.
class TDecompressStream : public TCustomStream {
 public:
  explicit TDecompressStream(TStream32& source, bool deflate64 = false);
  // Leaves the source just after the compressed bytes consumed.
  ~TDecompressStream() override;

  void SetInputLimit(int64_t limit) { input_left_ = limit; }

  // Returns the bytes produced (at most buffer.size(); fewer only at the end
  // of the stream or before an error), or a negative inflate result when
  // nothing was produced: kInflateDataError for bad data, kInflateBufError
  // when the input ended first or the stream already ended.
  int64_t Read(std::span<uint8_t> buffer) override;
  int64_t Write(std::span<const uint8_t>) override { return -1; }
  // Offset 0 from the beginning restarts from the source's start; a forward
  // move reads and discards. Returns the output total.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  bool EndOfStream() const { return end_of_stream_; }
  uint64_t TotalIn() const { return inflater_.TotalIn(); }
  uint64_t TotalOut() const { return inflater_.TotalOut(); }

 private:
  TInflater inflater_;
  int64_t source_start_;
  int64_t input_left_ = -1;  // -1: unbounded
  int64_t input_limit_at_start_ = -1;
  size_t in_pos_ = 0;
  size_t in_avail_ = 0;
  bool input_exhausted_ = false;
  bool end_of_stream_ = false;
};

// Deflates what is written to it into `target` through zlib (raw deflate),
// enciphering the output when a cipher is set; keeps the CRC-32 of the input.
class TCompressStream : public TCustomStream {
 public:
  TCompressStream(TStream32& target, TDeflateType deflate_type,
                  int window_bits = -15);
  ~TCompressStream() override;

  int64_t Read(std::span<uint8_t>) override { return -1; }
  int64_t Write(std::span<const uint8_t> buffer) override;
  // (0, current) gives the input total; anything else -1.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Flushes the rest of the deflate stream; returns zlib's result of ending
  // it (Z_OK) or the error that stopped it.
  int Finish();

  uint32_t Crc() const { return crc_; }  // zip CRC-32 of the input so far
  uint64_t TotalIn() const { return zs_.total_in; }
  uint64_t TotalOut() const { return total_out_; }
  static int LevelOf(TDeflateType type);

 private:
  void FlushBuffer(size_t count);

  z_stream zs_{};
  bool initialised_ = false;
  bool finished_ = false;
  uint32_t crc_ = 0;
  uint64_t total_out_ = 0;
};

// Passes stored data through to `target` while computing its CRC (16 or 32
// bits), enciphering it when `encrypt_output` and a cipher are set.
class TStoreStream : public TCustomStream {
 public:
  TStoreStream(TStream32& target, int crc_width, bool encrypt_output = false);

  int64_t Read(std::span<uint8_t>) override { return -1; }
  int64_t Write(std::span<const uint8_t> buffer) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The CRC of the data so far: the finished zip CRC-32 for width 32.
  uint32_t Crc() const { return crc_; }
  int64_t TotalIn() const { return total_in_; }

 protected:
  int64_t CopyBlockSize() const override { return 102400; }

 private:
  int crc_width_;
  bool encrypt_output_;
  uint32_t crc_ = 0;
  int64_t total_in_ = 0;
  std::vector<uint8_t> scratch_;
};

// A sink that only computes the CRC of what is written to it.
class TCalcStreamCRC : public TStream32 {
 public:
  explicit TCalcStreamCRC(int crc_width = 32) : crc_width_(crc_width) {}
  int64_t Read(std::span<uint8_t>) override { return -1; }
  int64_t Write(std::span<const uint8_t> buffer) override;
  int64_t Seek(int64_t, TSeekOrigin) override { return -1; }
  int64_t Size() override { return total_; }
  uint32_t Crc() const { return crc_; }

 private:
  int crc_width_;
  uint32_t crc_ = 0;
  int64_t total_ = 0;
};

// The finished zip CRC-32 of `count` bytes of `stream` from its position
// (0: the whole stream); leaves the stream at 0.
uint32_t CalcStreamCrc(TStream32& stream, int64_t count);

}  // namespace qs

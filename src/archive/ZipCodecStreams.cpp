/*
 * Moves entry data through the codecs behind plain stream calls. Decompression pulls packed bytes
 * from the source into a buffer, deciphers them in place and inflates them; compression deflates
 * into a buffer, enciphers it and writes it on. CRCs are taken over plain data, before any cipher.
 * The inflating and deflating streams remember where they left the underlying stream and seek back
 * there before going on, since others may have moved it. Compression needs a closing Finish call,
 * because the last output stays buffered until then.
 */
#include "archive/ZipCodecStreams.h"

#include <algorithm>
#include <cstring>

#include "archive/ZipGlobals.h"
#include "platform/core/Crc32.h"

namespace qs {

TCustomStream::TCustomStream(TStream32& target, size_t buffer_size)
    : buffer_(buffer_size), target_(target) {}

TDecompressStream::TDecompressStream(TStream32& source, bool deflate64)
    : TCustomStream(source, 0), inflater_(deflate64) {
  // The input buffer is allocated at the first read, no larger than the
  // input budget allows (most entries of a book are small).
  source_start_ = source.Position();
  target_pos_ = source_start_;
}

TDecompressStream::~TDecompressStream() {
  // The buffer is filled ahead of the inflater, so the unused tail is given back: with 500 bytes
  // read and 420 consumed, the source moves back 80.
  if (in_avail_ > 0) target_.Seek(-int64_t(in_avail_), soFromCurrent);
}

int64_t TDecompressStream::Read(std::span<uint8_t> out) {
  // The budget is noted before any byte is consumed, so that a restart through Seek can restore it
  // after input_left_ has been counted down.
  if (input_limit_at_start_ < 0 && input_left_ >= 0 &&
      inflater_.TotalIn() == 0 && in_avail_ == 0)
    input_limit_at_start_ = input_left_;
  if (end_of_stream_) return out.empty() ? 0 : kInflateBufError;
  if (target_.Position() != target_pos_)
    target_.Seek(target_pos_, soFromBeginning);
  size_t produced_total = 0;
  while (produced_total < out.size()) {
    if (in_avail_ == 0 && !input_exhausted_) {
      // A budget of 300 gives a 300-byte buffer; a budget of 0 still gives 1 byte, but want is
      // then 0 and the input counts as exhausted.
      if (buffer_.size() == 0)
        buffer_.Allocate(input_left_ >= 0 ? size_t(std::clamp<int64_t>(
                                                input_left_, 1, kBufferSize))
                                          : kBufferSize);
      size_t want = buffer_.size();
      if (input_left_ >= 0)
        want = size_t(std::min<int64_t>(input_left_, int64_t(want)));
      int64_t got =
          want > 0 ? target_.Read(std::span(buffer_.data(), want)) : 0;
      if (got <= 0) {
        input_exhausted_ = true;
      } else {
        target_pos_ += got;
        if (input_left_ >= 0) input_left_ -= got;
        if (crypt_)
          crypt_->DecryptBuffer(std::span(buffer_.data(), size_t(got)));
        in_pos_ = 0;
        in_avail_ = size_t(got);
        NotifyProgress();
      }
    }
    size_t consumed = 0, produced = 0;
    int code =
        inflater_.Inflate(std::span(buffer_.data() + in_pos_, in_avail_),
                          out.subspan(produced_total), consumed, produced);
    in_pos_ += consumed;
    in_avail_ -= consumed;
    produced_total += produced;
    if (code == kInflateStreamEnd) {
      end_of_stream_ = true;
      break;
    }
    if (code == kInflateOk) continue;
    // Running dry is no error while the source may have more, so the loop goes round to refill;
    // once input_exhausted_ is set, the same code is final.
    if (code == kInflateBufError && in_avail_ == 0 && !input_exhausted_)
      continue;
    if (produced_total > 0) break;  // the error comes again on the next call
    return code;
  }
  return int64_t(produced_total);
}

// A target ahead of the output total is reached by inflating and dropping the bytes: with 1000
// bytes out, offset 5000 from the beginning skips 4000. A backward move other than the restart
// skips nothing and returns the unchanged total, so callers should compare the result with what
// they asked for.
int64_t TDecompressStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t total = int64_t(inflater_.TotalOut());
  if (origin == soFromBeginning && offset == 0) {
    inflater_.Reset();
    in_pos_ = in_avail_ = 0;
    input_exhausted_ = end_of_stream_ = false;
    if (input_limit_at_start_ >= 0) input_left_ = input_limit_at_start_;
    target_.Seek(source_start_, soFromBeginning);
    target_pos_ = source_start_;
    return 0;
  }
  int64_t skip = origin == soFromCurrent ? offset
                 : (origin == soFromBeginning && offset > total)
                     ? offset - total
                     : 0;
  uint8_t discard[4096];
  while (skip > 0) {
    int64_t n = Read(std::span(discard, size_t(std::min<int64_t>(skip, 4096))));
    if (n <= 0) break;
    skip -= n;
  }
  return int64_t(inflater_.TotalOut());
}

int TCompressStream::LevelOf(TDeflateType type) {
  switch (type) {
    case dtDeflateS:
      return 0;
    case dtDeflateF:
      return 1;
    case dtDeflateX:
      return 9;
    default:
      return Z_DEFAULT_COMPRESSION;
  }
}

TCompressStream::TCompressStream(TStream32& target, TDeflateType deflate_type,
                                 int window_bits)
    : TCustomStream(target) {
  target_pos_ = target.Position();
  initialised_ = deflateInit2(&zs_, LevelOf(deflate_type), Z_DEFLATED,
                              window_bits, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  zs_.next_out = buffer_.data();
  zs_.avail_out = uInt(buffer_.size());
}

TCompressStream::~TCompressStream() {
  if (initialised_) deflateEnd(&zs_);
}

// Enciphers in place just before writing, so each output byte passes the cipher once and in order,
// then hands zlib the whole buffer again.
void TCompressStream::FlushBuffer(size_t count) {
  if (count == 0) return;
  if (crypt_) crypt_->EncryptBuffer(std::span(buffer_.data(), count));
  target_.WriteBuffer(std::span(buffer_.data(), count));
  total_out_ += count;
  target_pos_ = target_.Position();
  zs_.next_out = buffer_.data();
  zs_.avail_out = uInt(buffer_.size());
}

int64_t TCompressStream::Write(std::span<const uint8_t> data) {
  if (!initialised_ || finished_) return 0;
  if (target_.Position() != target_pos_)
    target_.Seek(target_pos_, soFromBeginning);
  crc_ = Crc32Zip(crc_, data);
  // zlib counts input in uInt; feed large buffers in pieces.
  size_t done = 0;
  while (done < data.size() && !Cancelled()) {
    size_t piece = std::min<size_t>(data.size() - done, 1u << 30);
    zs_.next_in = const_cast<Bytef*>(data.data() + done);
    zs_.avail_in = uInt(piece);
    while (zs_.avail_in > 0) {
      // Taking off all pending input and adding back what deflate left nets the bytes consumed:
      // 1000 pending with 200 left lowers the counter by 800.
      if (bytes_to_go_) *bytes_to_go_ -= zs_.avail_in;
      int rc = deflate(&zs_, Z_NO_FLUSH);
      if (bytes_to_go_) *bytes_to_go_ += zs_.avail_in;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return int64_t(done);
      if (zs_.avail_out == 0) FlushBuffer(buffer_.size());
      NotifyProgress();
    }
    done += piece;
  }
  // A cancel also ends here with the full size, so the caller has to test the cancel flag itself,
  // as DeflateStream does.
  return int64_t(data.size());
}

int TCompressStream::Finish() {
  if (!initialised_) return Z_STREAM_ERROR;
  if (finished_) return Z_OK;
  if (target_.Position() != target_pos_)
    target_.Seek(target_pos_, soFromBeginning);
  int rc;
  // Z_FINISH may need several rounds: while zlib has more output than the buffer holds, the buffer
  // is emptied and the call repeated until Z_STREAM_END.
  for (;;) {
    rc = deflate(&zs_, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || Cancelled()) break;
    FlushBuffer(buffer_.size() - zs_.avail_out);
  }
  if (rc == Z_STREAM_END) FlushBuffer(buffer_.size() - zs_.avail_out);
  finished_ = true;
  return rc == Z_STREAM_END ? Z_OK : rc;
}

int64_t TCompressStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == soFromCurrent) return int64_t(zs_.total_in);
  return -1;
}

TStoreStream::TStoreStream(TStream32& target, int crc_width,
                           bool encrypt_output)
    : TCustomStream(target, 0),
      crc_width_(crc_width),
      encrypt_output_(encrypt_output) {}

int64_t TStoreStream::Write(std::span<const uint8_t> data) {
  if (crc_width_ == 32)
    crc_ = Crc32Zip(crc_, data);
  else if (crc_width_ == 16)
    crc_ = Crc16(uint16_t(crc_), data);
  total_in_ += int64_t(data.size());
  if (bytes_to_go_) *bytes_to_go_ -= int64_t(data.size());
  if (encrypt_output_ && crypt_) {
    // The caller's bytes are const and the cipher works in place, so a copy is enciphered;
    // scratch_ keeps its capacity between writes.
    scratch_.assign(data.begin(), data.end());
    crypt_->EncryptBuffer(scratch_);
    target_.WriteBuffer(scratch_);
  } else {
    target_.WriteBuffer(data);
  }
  NotifyProgress();
  return int64_t(data.size());
}

int64_t TStoreStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset == 0 && origin == soFromCurrent) return total_in_;
  return -1;
}

// Widths other than 16 and 32 leave the CRC at 0, though the byte total still grows.
int64_t TCalcStreamCRC::Write(std::span<const uint8_t> data) {
  if (crc_width_ == 32)
    crc_ = Crc32Zip(crc_, data);
  else if (crc_width_ == 16)
    crc_ = Crc16(uint16_t(crc_), data);
  total_ += int64_t(data.size());
  return int64_t(data.size());
}

uint32_t CalcStreamCrc(TStream32& stream, int64_t count) {
  TCalcStreamCRC sink(32);
  sink.CopyFrom(stream, count);
  stream.SetPosition(0);
  return sink.Crc();
}

}  // namespace qs

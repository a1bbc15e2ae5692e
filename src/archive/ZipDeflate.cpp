/*
 * Deflates entry data in two ways: DeflateStream moves a source of known size block by block
 * through a TCompressStream, and TSmallDeflater packs a whole memory block in one call. The first
 * polls the cancel flag between steps and sets crc and packed only once Finish has succeeded. The
 * second keeps its zlib state between calls, so one object must not serve two calls at once.
 */
#include "archive/ZipDeflate.h"

#include <algorithm>
#include <vector>

namespace qs {

TDeflateResult DeflateStream(TStream32& source, TStream32& target,
                             const TCodecSettings& settings,
                             TDeflateType deflate_type, int64_t size,
                             int window_bits) {
  TDeflateResult result;
  TCompressStream codec(target, deflate_type, window_bits);
  codec.SetOwnerCancel(settings.cancel);
  codec.SetBytesToGo(settings.bytes_to_go);
  codec.SetCrypt(settings.crypt);
  auto cancelled = [&] { return settings.cancel && *settings.cancel; };

  // Large reads keep the system-call count low; deflate itself dominates.
  constexpr int64_t kBlock = int64_t(1) << 20;
  // A size of 3000 gets a 3000-byte buffer and 5 MiB gets 1 MiB; size 0 gets one byte, skips the
  // loop and still lets Finish write a valid empty deflate stream.
  std::vector<uint8_t> buffer(size_t(std::clamp<int64_t>(size, 1, kBlock)));
  int64_t left = size;
  while (left > 0) {
    if (settings.progress) settings.progress(size - left);
    if (cancelled()) {
      result.status = TDeflateStatus::kCancelled;
      return result;
    }
    const int64_t want = std::min<int64_t>(left, int64_t(buffer.size()));
    const int64_t got = source.Read(std::span(buffer.data(), size_t(want)));
    if (got <= 0) {
      // The file shrank or cannot be read any further: the entry would not
      // hold what its size promised.
      result.status = TDeflateStatus::kSourceShort;
      result.read = size - left;
      return result;
    }
    if (codec.Write(std::span<const uint8_t>(buffer.data(), size_t(got))) !=
        got) {
      result.status = cancelled() ? TDeflateStatus::kCancelled
                                  : TDeflateStatus::kCodecError;
      return result;
    }
    left -= got;
  }
  result.read = size;
  // Write reports the full count even when cancelled, so a cancel during the last block shows only
  // here.
  if (cancelled()) {
    result.status = TDeflateStatus::kCancelled;
    return result;
  }
  result.zlib_result = codec.Finish();
  if (result.zlib_result != Z_OK) {
    result.status =
        cancelled() ? TDeflateStatus::kCancelled : TDeflateStatus::kCodecError;
    return result;
  }
  result.crc = codec.Crc();
  result.packed = int64_t(codec.TotalOut());
  return result;
}

TSmallDeflater::~TSmallDeflater() {
  if (ready_) deflateEnd(&zs_);
}

bool TSmallDeflater::Deflate(std::span<const uint8_t> data,
                             TDeflateType deflate_type,
                             std::vector<uint8_t>& out) {
  const int level = TCompressStream::LevelOf(deflate_type);
  // deflateReset keeps the compression level, so another level needs a new state.
  if (ready_ && level != level_) {
    deflateEnd(&zs_);
    ready_ = false;
  }
  if (!ready_) {
    zs_ = z_stream{};
    if (deflateInit2(&zs_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
      return false;
    ready_ = true;
    level_ = level;
  } else if (deflateReset(&zs_) != Z_OK) {
    return false;
  }
  // deflateBound gives the worst-case size, so a single Z_FINISH call can end the stream; the
  // vector is then cut to the bytes produced.
  out.resize(deflateBound(&zs_, uLong(data.size())));
  zs_.next_in = const_cast<Bytef*>(data.data());
  zs_.avail_in = uInt(data.size());
  zs_.next_out = out.data();
  zs_.avail_out = uInt(out.size());
  if (deflate(&zs_, Z_FINISH) != Z_STREAM_END) return false;
  out.resize(zs_.total_out);
  return true;
}

}  // namespace qs

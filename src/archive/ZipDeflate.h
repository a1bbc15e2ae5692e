// The one routine through which the writer deflates an entry: it pumps a
// source through the compressing codec stream into a target and reports the
// entry's CRC-32, its sizes and how the run ended.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "archive/ZipCodecStreams.h"
#include "archive/ZipCrypt.h"
#include "archive/ZipStreams.h"

namespace qs {

// What the codec stream takes from the run: the cancel flag, the run's
// bytes-to-go count and, for an encrypted entry, the cipher (keys set up).
struct TCodecSettings {
  const bool* cancel = nullptr;
  // Called before each block is read, with the bytes read so far: the
  // run's progress step, where the host's messages are processed.
  std::function<void(int64_t done)> progress;
  int64_t* bytes_to_go = nullptr;
  TZipCrypt* crypt = nullptr;
};

enum class TDeflateStatus : uint8_t {
  kOk,
  kCancelled,
  kSourceShort,  // the source ended (a zero-byte read) before `size` bytes
  kCodecError,   // zlib refused to start or to finish the stream
};

struct TDeflateResult {
  TDeflateStatus status = TDeflateStatus::kOk;
  int zlib_result = 0;  // zlib's result of the finish step
  uint32_t crc = 0;     // zip CRC-32 of the bytes read
  int64_t packed = 0;   // bytes written to the target
  int64_t read = 0;     // bytes read from the source
  bool Ok() const { return status == TDeflateStatus::kOk; }
};

// Deflates exactly `size` bytes of `source` (from its position) into
// `target` at the level of `deflate_type`, raw deflate for a negative
// `window_bits`. The finish step is an explicit call: any zlib result but
// success fails the entry. Write errors of the target propagate as the
// target's stream exceptions.
TDeflateResult DeflateStream(TStream32& source, TStream32& target,
                             const TCodecSettings& settings,
                             TDeflateType deflate_type, int64_t size,
                             int window_bits = -15);

// Deflates small entries whole, in memory, with one zlib stream reused
// from entry to entry (starting a stream costs more than deflating a few
// hundred bytes).
class TSmallDeflater {
 public:
  TSmallDeflater() = default;
  TSmallDeflater(const TSmallDeflater&) = delete;
  TSmallDeflater& operator=(const TSmallDeflater&) = delete;
  ~TSmallDeflater();

  // Raw deflate of `data` at the level of `deflate_type` into `out`; false
  // when zlib fails.
  bool Deflate(std::span<const uint8_t> data, TDeflateType deflate_type,
               std::vector<uint8_t>& out);

 private:
  z_stream zs_{};
  bool ready_ = false;
  int level_ = 0;
};

}  // namespace qs

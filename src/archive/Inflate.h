// Decoder for raw DEFLATE streams (zip method 8) and Deflate64 (method 9).
//
// One decoder serves both methods; the Deflate64 switch widens the window to
// 64 KiB, gives length code 285 a base of 3 with 16 extra bits, adds distance
// codes 30 and 31 and lifts the limit on the dynamic header's code counts.
// All state lives in the TInflater object, so any number of streams can be
// decoded at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace qs {

enum : int {
  kInflateOk = 0,
  kInflateStreamEnd = 1,
  kInflateStreamError = -2,
  kInflateDataError = -3,
  kInflateMemError = -4,
  kInflateBufError = -5
};

struct TInflateState;  // defined in Inflate.cpp

class TInflater {  // per-run object: all state inside, no module-level state
 public:
  // 32 KiB window, or 64 KiB and the Deflate64 tables.
  explicit TInflater(bool deflate64 = false);
  ~TInflater();
  TInflater(TInflater&&) noexcept;
  TInflater& operator=(TInflater&&) noexcept;
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Starts a new stream in the same mode.
  void Reset();
  // Selects the mode; starts a new stream.
  void SetDeflate64(bool on);
  bool Deflate64() const;

  // One streaming step: decodes from `in` into `out` and sets how many bytes
  // of each were used. Input that is not consumed must be offered again.
  // Returns kInflateOk (progress made, call again), kInflateStreamEnd (final
  // block done; `consumed` stops exactly after the stream's last byte),
  // kInflateDataError (bad data; sticky until Reset), kInflateMemError (no
  // window) or kInflateBufError (no progress possible: input exhausted or
  // output full).
  int Inflate(std::span<const uint8_t> in, std::span<uint8_t> out,
              size_t& consumed, size_t& produced);

  uint64_t TotalIn() const;
  uint64_t TotalOut() const;

 private:
  std::unique_ptr<TInflateState> state_;
};

struct InflateResult {
  int code;
  size_t consumed;
  size_t produced;
};

// Whole-buffer fast path (the packed bytes are all in memory): decodes a
// complete raw stream into `out`. `code` is kInflateStreamEnd on success,
// kInflateBufError if `out` is too small (produced = out.size()) or the input
// ended early, kInflateDataError on bad data.
InflateResult InflateBuffer(std::span<const uint8_t> in, std::span<uint8_t> out,
                            bool deflate64);

// Room past the ends of the whole-buffer decoder's spans that keeps it in its
// fast loop up to the stream's end: bytes of input it may load and not use,
// and output it may decode into. A caller who knows an entry's sizes and has
// the room passes spans this much longer (the extra input readable) and
// accepts the result only if `consumed` and `produced` stay within the
// entry's sizes; then the result is the same as with exact spans. A small
// entry otherwise decodes almost wholly on the slow path.
inline constexpr size_t kInflateInputRoom = 32;
inline constexpr size_t kInflateOutputRoom = 3 + 258 + 64;

// The same, handing the output to `sink` in order, in stretches of about
// `chunk` bytes, each as soon as it is decoded (while it is still in the
// processor's cache, for a checksum pass, and between stretches the caller
// may keep its user interface alive). A stretch ends at the first symbol
// boundary at or past `chunk` bytes, so it may run past by up to one match
// and three literals, which keeps the decoder at full speed up to each
// boundary. A sink answering false stops the decoder: the code is then
// kInflateBufError, unless that stretch ended the stream. The sink has seen
// exactly what was produced, whatever the code.
InflateResult InflateBuffer(
    std::span<const uint8_t> in, std::span<uint8_t> out, bool deflate64,
    size_t chunk, const std::function<bool(std::span<const uint8_t>)>& sink);

}  // namespace qs

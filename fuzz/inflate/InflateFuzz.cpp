// Differential fuzz target for the inflater.
//
// Input: one control byte, then the raw stream. Control bit 0 selects
// Deflate64; bits 1-7 pick the chunk sizes of the streaming run.
//   * Plain deflate: zlib decodes the same bytes; both must succeed with the
//     same output and input count, or both fail.
//   * Both modes: streaming through TInflater in small chunks must give what
//     the whole-buffer path gives.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "archive/Inflate.h"

namespace {

constexpr size_t kMaxOut = 1 << 17;

enum class Verdict { kOk, kDataError, kStopped };  // stopped: input or room

struct Decoded {
  Verdict verdict;
  std::vector<uint8_t> bytes;
  size_t consumed;
};

// Output buffers, allocated once: fresh large buffers per run would cost
// more than the decoding.
uint8_t* Buffer(int which) {
  static std::vector<uint8_t> buffers[3] = {std::vector<uint8_t>(kMaxOut),
                                            std::vector<uint8_t>(kMaxOut),
                                            std::vector<uint8_t>(kMaxOut)};
  return buffers[which].data();
}

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "inflate fuzz mismatch: %s\n", what);
  abort();
}

Decoded Zlib(const uint8_t* data, size_t size) {
  z_stream z{};
  inflateInit2(&z, -15);
  Decoded d{Verdict::kStopped, {}, 0};
  uint8_t* const out = Buffer(0);
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out;
  z.avail_out = kMaxOut;
  const int r = inflate(&z, Z_FINISH);
  d.verdict = r == Z_STREAM_END   ? Verdict::kOk
              : r == Z_DATA_ERROR ? Verdict::kDataError
                                  : Verdict::kStopped;
  d.bytes.assign(out, out + z.total_out);
  d.consumed = z.total_in;
  inflateEnd(&z);
  return d;
}

Decoded Whole(const uint8_t* data, size_t size, bool deflate64) {
  Decoded d{Verdict::kStopped, {}, 0};
  uint8_t* const out = Buffer(1);
  const qs::InflateResult r =
      qs::InflateBuffer({data, size}, {out, kMaxOut}, deflate64);
  if (r.code == qs::kInflateStreamEnd) {
    d.verdict = Verdict::kOk;
  } else if (r.code == qs::kInflateDataError) {
    d.verdict = Verdict::kDataError;
  } else if (r.code != qs::kInflateBufError) {
    Fail("unexpected result code");
  }
  if (r.consumed > size || r.produced > kMaxOut) Fail("counts out of range");
  d.bytes.assign(out, out + r.produced);
  d.consumed = r.consumed;
  return d;
}

Decoded Streamed(const uint8_t* data, size_t size, bool deflate64,
                 size_t in_chunk, size_t out_chunk) {
  // One inflater per mode for the whole run, reset for each input: a state
  // left over from an earlier input would show as a mismatch.
  static qs::TInflater inflaters[2] = {qs::TInflater(false),
                                       qs::TInflater(true)};
  qs::TInflater& inf = inflaters[deflate64];
  inf.Reset();
  Decoded d{Verdict::kStopped, {}, 0};
  uint8_t* const out = Buffer(2);
  size_t in_pos = 0, out_pos = 0;
  for (;;) {
    const size_t in_n = std::min(in_chunk, size - in_pos);
    const size_t out_n = std::min(out_chunk, kMaxOut - out_pos);
    size_t used = 0, made = 0;
    const int r =
        inf.Inflate({data + in_pos, in_n}, {out + out_pos, out_n}, used, made);
    if (used > in_n || made > out_n) Fail("streaming counts out of range");
    in_pos += used;
    out_pos += made;
    if (r == qs::kInflateStreamEnd) {
      d.verdict = Verdict::kOk;
      break;
    }
    if (r == qs::kInflateDataError) {
      d.verdict = Verdict::kDataError;
      break;
    }
    if (r == qs::kInflateBufError) {
      if (in_pos < size && out_pos < kMaxOut) Fail("stalled with room");
      break;
    }
    if (r != qs::kInflateOk) Fail("unexpected streaming code");
  }
  if (inf.TotalIn() != in_pos || inf.TotalOut() != out_pos) {
    Fail("totals differ from the counts");
  }
  d.bytes.assign(out, out + out_pos);
  d.consumed = in_pos;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  const bool deflate64 = control & 1;
  ++data;
  --size;
  // An exactly sized copy, so that any read past the input is caught.
  const std::vector<uint8_t> in(data, data + size);

  const Decoded whole = Whole(in.data(), in.size(), deflate64);

  static const size_t kInChunks[] = {1, 2, 3, 7, 64, 1000, 1 << 20, 1 << 20};
  static const size_t kOutChunks[] = {1, 5, 31, 258, 300, 4096, 32768, 1 << 20};
  size_t in_chunk = kInChunks[(control >> 1) & 7];
  size_t out_chunk = kOutChunks[(control >> 4) & 7];
  // Keep byte-at-a-time output runs short.
  if (out_chunk < 32 && whole.bytes.size() > 20000) out_chunk = 4096;
  const Decoded streamed =
      Streamed(in.data(), in.size(), deflate64, in_chunk, out_chunk);
  if (streamed.verdict != whole.verdict) Fail("streaming verdict");
  if (streamed.bytes != whole.bytes) Fail("streaming bytes");
  if (whole.verdict == Verdict::kOk && streamed.consumed != whole.consumed) {
    Fail("streaming input count");
  }

  // Output buffers of exactly the decoded size and one byte less, on the
  // heap, so that the sanitizer sees any write past their end.
  if (whole.verdict == Verdict::kOk) {
    const size_t n = whole.bytes.size();
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n]);
    qs::InflateResult r = qs::InflateBuffer(in, {exact.get(), n}, deflate64);
    if (r.code != qs::kInflateStreamEnd || r.produced != n ||
        (n > 0 && std::memcmp(exact.get(), whole.bytes.data(), n) != 0)) {
      Fail("exactly sized output");
    }
    // Paused at every chunk boundary, the sink sees the same bytes, each
    // stretch ending at most one match and three literals past the chunk.
    const size_t chunk = 1 + (control >> 1) * 97;
    const size_t longest = chunk + 3 + (deflate64 ? 65538 : 258);
    std::vector<uint8_t> seen;
    r = qs::InflateBuffer(in, {exact.get(), n}, deflate64, chunk,
                          [&](std::span<const uint8_t> part) {
                            if (part.size() > longest) Fail("chunk too long");
                            seen.insert(seen.end(), part.begin(), part.end());
                            return true;
                          });
    if (r.code != qs::kInflateStreamEnd || seen != whole.bytes ||
        r.consumed != whole.consumed)
      Fail("chunked output");
    if (n > 0) {
      std::unique_ptr<uint8_t[]> short_out(new uint8_t[n - 1]);
      r = qs::InflateBuffer(in, {short_out.get(), n - 1}, deflate64);
      if (r.code != qs::kInflateBufError || r.produced != n - 1) {
        Fail("output one byte short");
      }
    }
  }

  if (deflate64) return 0;
  const Decoded z = Zlib(in.data(), in.size());
  if ((z.verdict == Verdict::kOk) != (whole.verdict == Verdict::kOk)) {
    Fail("success differs from zlib");
  }
  if (z.verdict == Verdict::kOk) {
    if (z.bytes != whole.bytes) Fail("bytes differ from zlib");
    if (z.consumed != whole.consumed) Fail("input count differs from zlib");
  } else if (z.verdict != whole.verdict) {
    // zlib decodes an empty code-length code as zeros and only fails at the
    // missing end-of-block code, so it may still want input where we have
    // already failed. With padding it must fail too.
    if (whole.verdict != Verdict::kDataError) Fail("failure differs from zlib");
    std::vector<uint8_t> padded = in;
    padded.resize(in.size() + 4096, 0);
    if (Zlib(padded.data(), padded.size()).verdict != Verdict::kDataError) {
      Fail("zlib accepts what we reject");
    }
  }
  return 0;
}

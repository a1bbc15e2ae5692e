// Inflate speed in MB/s of output: ours and zlib's inflate, each on the whole
// buffer and streaming in 32 KiB output blocks, and libdeflate and ISA-L's
// inflate (whole buffer only; ISA-L where it is installed), on the same raw
// deflate streams made by zlib at levels 1, 6 and 9 from three inputs:
// Chinese UTF-16 text, executables from /usr/bin and highly repetitive data.
// All of them run side by side in alternating rounds on each input (see
// common/SideBySide.h); libdeflate and ISA-L are the rivals.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>
#ifdef QS_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/Inflate.h"
#include "common/InflateInputs.h"
#include "common/SideBySide.h"

namespace {

using qs::bench::Bytes;
using qs::bench::Contender;
using qs::bench::Deflate;

// The streams one contender decodes, each into its own output buffer.
struct Streams {
  std::vector<Bytes> original;
  std::vector<Bytes> packed;
  size_t total = 0;
};

// A contender decoding every stream of `s` with `decode(packed, out)`, which
// answers whether the stream decoded whole.
template <typename Decode>
Contender Make(std::string name, const Streams* s, Decode decode,
               bool rival = false) {
  auto outs = std::make_shared<std::vector<Bytes>>();
  for (const Bytes& o : s->original) outs->emplace_back(o.size());
  return Contender{std::move(name),
                   [s, outs, decode]() mutable {
                     bool ok = true;
                     for (size_t i = 0; i < s->packed.size(); ++i)
                       ok &= decode(s->packed[i], (*outs)[i]);
                     return ok;
                   },
                   [s, outs] { return *outs == s->original; }, rival};
}

Contender Ours(const Streams* s) {
  return Make("ours", s, [](const Bytes& in, Bytes& out) {
    return qs::InflateBuffer(in, out, false).code == qs::kInflateStreamEnd;
  });
}

Contender OursStreaming(const Streams* s) {
  auto inf = std::make_shared<qs::TInflater>();
  return Make("ours_stream32k", s, [inf](const Bytes& in, Bytes& out) {
    inf->Reset();
    size_t in_pos = 0, out_pos = 0;
    int r = qs::kInflateOk;
    while (r == qs::kInflateOk) {
      size_t used = 0, made = 0;
      const size_t room = std::min<size_t>(32768, out.size() - out_pos);
      r = inf->Inflate(std::span(in).subspan(in_pos),
                       std::span(out).subspan(out_pos, room), used, made);
      in_pos += used;
      out_pos += made;
    }
    return r == qs::kInflateStreamEnd;
  });
}

struct ZStream {
  ZStream() { inflateInit2(&z, -15); }
  ~ZStream() { inflateEnd(&z); }
  z_stream z{};
};

Contender Zlib(const Streams* s) {
  auto zs = std::make_shared<ZStream>();
  return Make("zlib", s, [zs](const Bytes& in, Bytes& out) {
    z_stream& z = zs->z;
    inflateReset(&z);
    z.next_in = const_cast<uint8_t*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    return inflate(&z, Z_FINISH) == Z_STREAM_END;
  });
}

// zlib fed the same way as ours_stream32k: 32 KiB of output per call.
Contender ZlibStreaming(const Streams* s) {
  auto zs = std::make_shared<ZStream>();
  return Make("zlib_stream32k", s, [zs](const Bytes& in, Bytes& out) {
    z_stream& z = zs->z;
    inflateReset(&z);
    z.next_in = const_cast<uint8_t*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    int r = Z_OK;
    while (r == Z_OK) {
      z.avail_out =
          static_cast<uInt>(std::min<size_t>(32768, out.size() - z.total_out));
      r = inflate(&z, Z_NO_FLUSH);
    }
    return r == Z_STREAM_END;
  });
}

Contender Libdeflate(const Streams* s) {
  std::shared_ptr<libdeflate_decompressor> d(libdeflate_alloc_decompressor(),
                                             libdeflate_free_decompressor);
  return Make(
      "libdeflate", s,
      [d](const Bytes& in, Bytes& out) {
        size_t n = 0;
        return libdeflate_deflate_decompress(d.get(), in.data(), in.size(),
                                             out.data(), out.size(),
                                             &n) == LIBDEFLATE_SUCCESS;
      },
      true);
}

#ifdef QS_HAVE_ISAL
// ISA-L's inflate of a whole buffer: one stateless call into room enough.
Contender Isal(const Streams* s) {
  auto st = std::make_shared<inflate_state>();
  return Make(
      "isal", s,
      [st](const Bytes& in, Bytes& out) {
        isal_inflate_init(st.get());
        st->crc_flag = ISAL_DEFLATE;
        st->next_in = const_cast<uint8_t*>(in.data());
        st->avail_in = uint32_t(in.size());
        st->next_out = out.data();
        st->avail_out = uint32_t(out.size());
        return isal_inflate_stateless(st.get()) == ISAL_DECOMP_OK;
      },
      true);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static std::vector<std::unique_ptr<Streams>> cases;
  const auto inputs = qs::bench::AllInputs();
  for (const auto& [name, data] : inputs) {
    for (int level : qs::bench::kLevels) {
      auto s = std::make_unique<Streams>();
      s->original.push_back(data);
      s->packed.push_back(Deflate(data, level));
      s->total = data.size();
      const std::string base = name + "/level" + std::to_string(level);
      fprintf(stderr, "%s: %zu -> %zu bytes\n", base.c_str(), data.size(),
              s->packed[0].size());
      const Streams* p = s.get();
      qs::bench::RegisterSideBySide(
          base,
          [p] {
            return std::vector<Contender>{Ours(p),       OursStreaming(p),
                                          Zlib(p),       ZlibStreaming(p),
                                          Libdeflate(p),
#ifdef QS_HAVE_ISAL
                                          Isal(p)
#endif
            };
          },
          s->total, 4.5);
      cases.push_back(std::move(s));
    }
  }
  // Many small entries, as when a folder of books is listed: 4 KiB pieces of
  // the Chinese text, each its own stream. Measures per-stream set-up too.
  auto pieces = std::make_unique<Streams>();
  const Bytes& text = inputs[0].second;
  for (size_t at = 0; at + 4096 <= text.size() && at < (4 << 20); at += 4096) {
    const Bytes piece(text.begin() + ptrdiff_t(at),
                      text.begin() + ptrdiff_t(at + 4096));
    pieces->packed.push_back(Deflate(piece, 6));
    pieces->original.push_back(piece);
    pieces->total += piece.size();
  }
  const Streams* p = pieces.get();
  qs::bench::RegisterSideBySide(
      "chinese_4k_pieces/level6",
      [p] {
        return std::vector<Contender>{Ours(p), Zlib(p), Libdeflate(p),
#ifdef QS_HAVE_ISAL
                                      Isal(p)
#endif
        };
      },
      p->total, 4.5);
  cases.push_back(std::move(pieces));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

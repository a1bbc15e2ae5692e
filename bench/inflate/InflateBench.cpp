// Inflate speed in MB/s of output: ours and zlib's inflate, each on the whole
// buffer and streaming in 32 KiB output blocks, and libdeflate and ISA-L's
// inflate (whole buffer only; ISA-L where it is installed), on the same raw
// deflate streams made by zlib at levels 1, 6 and 9 from three inputs:
// Chinese UTF-16 text, executables from /usr/bin and highly repetitive data.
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

namespace {

using qs::bench::Bytes;
using qs::bench::Deflate;

struct Case {
  Bytes original;
  Bytes packed;
};

void Check(bool ok, benchmark::State& state) {
  if (!ok) state.SkipWithError("wrong output");
}

void Ours(benchmark::State& state, const Case* c) {
  Bytes out(c->original.size());
  for (auto _ : state) {
    const qs::InflateResult r = qs::InflateBuffer(c->packed, out, false);
    benchmark::DoNotOptimize(r);
    if (r.code != qs::kInflateStreamEnd) state.SkipWithError("failed");
  }
  Check(out == c->original, state);
  state.SetBytesProcessed(state.iterations() * c->original.size());
}

void OursStreaming(benchmark::State& state, const Case* c) {
  Bytes out(c->original.size());
  qs::TInflater inf;
  for (auto _ : state) {
    inf.Reset();
    size_t in_pos = 0, out_pos = 0;
    int r = qs::kInflateOk;
    while (r == qs::kInflateOk) {
      size_t used = 0, made = 0;
      const size_t room = std::min<size_t>(32768, out.size() - out_pos);
      r = inf.Inflate(std::span(c->packed).subspan(in_pos),
                      std::span(out).subspan(out_pos, room), used, made);
      in_pos += used;
      out_pos += made;
    }
    if (r != qs::kInflateStreamEnd) state.SkipWithError("failed");
  }
  Check(out == c->original, state);
  state.SetBytesProcessed(state.iterations() * c->original.size());
}

void Zlib(benchmark::State& state, const Case* c) {
  Bytes out(c->original.size());
  z_stream z{};
  inflateInit2(&z, -15);
  for (auto _ : state) {
    inflateReset(&z);
    z.next_in = const_cast<uint8_t*>(c->packed.data());
    z.avail_in = static_cast<uInt>(c->packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("failed");
  }
  inflateEnd(&z);
  Check(out == c->original, state);
  state.SetBytesProcessed(state.iterations() * c->original.size());
}

// zlib fed the same way as OursStreaming: 32 KiB of output per call.
void ZlibStreaming(benchmark::State& state, const Case* c) {
  Bytes out(c->original.size());
  z_stream z{};
  inflateInit2(&z, -15);
  for (auto _ : state) {
    inflateReset(&z);
    z.next_in = const_cast<uint8_t*>(c->packed.data());
    z.avail_in = static_cast<uInt>(c->packed.size());
    z.next_out = out.data();
    int r = Z_OK;
    while (r == Z_OK) {
      z.avail_out =
          static_cast<uInt>(std::min<size_t>(32768, out.size() - z.total_out));
      r = inflate(&z, Z_NO_FLUSH);
    }
    if (r != Z_STREAM_END) state.SkipWithError("failed");
  }
  inflateEnd(&z);
  Check(out == c->original, state);
  state.SetBytesProcessed(state.iterations() * c->original.size());
}

void Libdeflate(benchmark::State& state, const Case* c) {
  Bytes out(c->original.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    size_t n = 0;
    if (libdeflate_deflate_decompress(d, c->packed.data(), c->packed.size(),
                                      out.data(), out.size(),
                                      &n) != LIBDEFLATE_SUCCESS) {
      state.SkipWithError("failed");
    }
  }
  libdeflate_free_decompressor(d);
  Check(out == c->original, state);
  state.SetBytesProcessed(state.iterations() * c->original.size());
}

#ifdef QS_HAVE_ISAL
// ISA-L's inflate of a whole buffer: one stateless call into room enough.
bool IsalInflate(inflate_state* st, const Bytes& in, Bytes& out) {
  isal_inflate_init(st);
  st->crc_flag = ISAL_DEFLATE;
  st->next_in = const_cast<uint8_t*>(in.data());
  st->avail_in = uint32_t(in.size());
  st->next_out = out.data();
  st->avail_out = uint32_t(out.size());
  return isal_inflate_stateless(st) == ISAL_DECOMP_OK;
}

void Isal(benchmark::State& state, const Case* c) {
  Bytes out(c->original.size());
  auto st = std::make_unique<inflate_state>();
  for (auto _ : state)
    if (!IsalInflate(st.get(), c->packed, out)) state.SkipWithError("failed");
  Check(out == c->original, state);
  state.SetBytesProcessed(state.iterations() * c->original.size());
}
#endif

// Many small entries, as when a folder of books is listed: 4 KiB pieces of
// the Chinese text, each its own stream. Measures per-stream set-up too.
struct Pieces {
  std::vector<Bytes> original;
  std::vector<Bytes> packed;
  size_t total = 0;
};

void OursPieces(benchmark::State& state, const Pieces* p) {
  Bytes out(4096);
  for (auto _ : state) {
    for (size_t i = 0; i < p->packed.size(); ++i) {
      const qs::InflateResult r = qs::InflateBuffer(p->packed[i], out, false);
      if (r.code != qs::kInflateStreamEnd) state.SkipWithError("failed");
    }
  }
  Check(out == p->original.back(), state);
  state.SetBytesProcessed(state.iterations() * p->total);
}

void ZlibPieces(benchmark::State& state, const Pieces* p) {
  Bytes out(4096);
  z_stream z{};
  inflateInit2(&z, -15);
  for (auto _ : state) {
    for (size_t i = 0; i < p->packed.size(); ++i) {
      inflateReset(&z);
      z.next_in = const_cast<uint8_t*>(p->packed[i].data());
      z.avail_in = static_cast<uInt>(p->packed[i].size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("failed");
    }
  }
  inflateEnd(&z);
  Check(out == p->original.back(), state);
  state.SetBytesProcessed(state.iterations() * p->total);
}

void LibdeflatePieces(benchmark::State& state, const Pieces* p) {
  Bytes out(4096);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    for (size_t i = 0; i < p->packed.size(); ++i) {
      size_t n = 0;
      if (libdeflate_deflate_decompress(d, p->packed[i].data(),
                                        p->packed[i].size(), out.data(),
                                        out.size(), &n) != LIBDEFLATE_SUCCESS) {
        state.SkipWithError("failed");
      }
    }
  }
  libdeflate_free_decompressor(d);
  Check(out == p->original.back(), state);
  state.SetBytesProcessed(state.iterations() * p->total);
}

#ifdef QS_HAVE_ISAL
void IsalPieces(benchmark::State& state, const Pieces* p) {
  Bytes out(4096);
  auto st = std::make_unique<inflate_state>();
  for (auto _ : state)
    for (size_t i = 0; i < p->packed.size(); ++i)
      if (!IsalInflate(st.get(), p->packed[i], out))
        state.SkipWithError("failed");
  Check(out == p->original.back(), state);
  state.SetBytesProcessed(state.iterations() * p->total);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static std::vector<std::pair<std::string, Bytes>> inputs =
      qs::bench::AllInputs();
  static std::vector<std::unique_ptr<Case>> cases;
  for (const auto& [name, data] : inputs) {
    for (int level : qs::bench::kLevels) {
      auto c = std::make_unique<Case>(Case{data, Deflate(data, level)});
      const std::string base = name + "/level" + std::to_string(level) + "/";
      fprintf(stderr, "%s: %zu -> %zu bytes\n", base.c_str(), data.size(),
              c->packed.size());
      benchmark::RegisterBenchmark((base + "ours").c_str(), Ours, c.get());
      benchmark::RegisterBenchmark((base + "ours_stream32k").c_str(),
                                   OursStreaming, c.get());
      benchmark::RegisterBenchmark((base + "zlib").c_str(), Zlib, c.get());
      benchmark::RegisterBenchmark((base + "zlib_stream32k").c_str(),
                                   ZlibStreaming, c.get());
      benchmark::RegisterBenchmark((base + "libdeflate").c_str(), Libdeflate,
                                   c.get());
#ifdef QS_HAVE_ISAL
      benchmark::RegisterBenchmark((base + "isal").c_str(), Isal, c.get());
#endif
      cases.push_back(std::move(c));
    }
  }
  static Pieces pieces;
  for (size_t at = 0; at + 4096 <= inputs[0].second.size() && at < (4 << 20);
       at += 4096) {
    const Bytes piece(inputs[0].second.begin() + at,
                      inputs[0].second.begin() + at + 4096);
    pieces.packed.push_back(Deflate(piece, 6));
    pieces.original.push_back(piece);
    pieces.total += piece.size();
  }
  benchmark::RegisterBenchmark("chinese_4k_pieces/level6/ours", OursPieces,
                               &pieces);
  benchmark::RegisterBenchmark("chinese_4k_pieces/level6/zlib", ZlibPieces,
                               &pieces);
  benchmark::RegisterBenchmark("chinese_4k_pieces/level6/libdeflate",
                               LibdeflatePieces, &pieces);
#ifdef QS_HAVE_ISAL
  benchmark::RegisterBenchmark("chinese_4k_pieces/level6/isal", IsalPieces,
                               &pieces);
#endif
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

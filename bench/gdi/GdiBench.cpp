// Drawing layer benchmarks. Each kernel runs beside its physical floor (a
// plain memcpy or memset of the same bytes) so the ratio shows the overhead
// of clipping, handles and raster-operation dispatch.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/WinGdi.h"

namespace qs {
namespace {

// Times a full-HD 32-bit copy, a solid fill and a batch of text draws, with memcpy and memset over
// the same 8,294,400 bytes as baselines. The drawing kernels open a Gdi scope, build their Memory
// surfaces and only then enter the timed loop, which keeps set-up out of the figures.
// ClobberMemory after each pass stops the compiler from dropping writes that nobody reads.
constexpr int kW = 1920, kH = 1080;
constexpr int64_t kBytes = int64_t(kW) * kH * 4;

struct Memory {
  Memory() {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(kW, kH, 1, 32, nullptr);
    SelectObject(dc, bitmap);
  }
  ~Memory() {
    // The DC goes first: the bitmap is still selected into it, and GDI does not delete a bitmap
    // that a DC holds.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HDC dc;
  HBITMAP bitmap;
};

void BM_BitBltSrcCopy(benchmark::State& state) {
  Gdi gdi;
  Gdi::Scope scope(gdi);
  // Declared after the scope, so both surfaces are destroyed while it is still open.
  Memory src, dst;
  for (auto _ : state) {
    BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_BitBltSrcCopy)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> a(size_t(kW) * kH, 1), b(size_t(kW) * kH, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), size_t(kBytes));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_FillRect(benchmark::State& state) {
  Gdi gdi;
  Gdi::Scope scope(gdi);
  Memory dst;
  HBRUSH brush = CreateSolidBrush(RGB(12, 34, 56));
  RECT r{0, 0, kW, kH};
  for (auto _ : state) {
    FillRect(dst.dc, &r, brush);
    benchmark::ClobberMemory();
  }
  DeleteObject(brush);
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_FillRect)->Unit(benchmark::kMicrosecond);

void BM_Memset(benchmark::State& state) {
  std::vector<uint32_t> a(size_t(kW) * kH, 1);
  for (auto _ : state) {
    std::memset(a.data(), 0x5A, size_t(kBytes));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memset)->Unit(benchmark::kMicrosecond);

// 10,000 short Chinese strings (2 to 7 characters) in the default GUI font,
// drawn transparently down a full-HD surface.
void BM_CjkStrings(benchmark::State& state) {
  Gdi gdi;
  Gdi::Scope scope(gdi);
  Memory dst;
  SelectObject(dst.dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dst.dc, TRANSPARENT);
  const std::u16string pool =
      u"\u4E66\u540D\u4F5C\u8005\u7AE0\u8282\u5185\u5BB9\u7B80\u4ECB\u76EE"
      u"\u5F55\u6587\u4EF6\u5939\u4FDD\u5B58\u5220\u9664\u5BFC\u51FA\u91CD"
      u"\u65B0\u8F7D\u5165\u7F16\u8F91\u6821\u5BF9\u4E0A\u4E0B\u9875";
  std::vector<std::u16string> strings;
  for (int i = 0; i < 10000; ++i) {
    // The pool has 32 characters, so start stays within 0 to 23 and no string runs past the end; i
    // = 5 gives length 7 from 35 % 24 = 11.
    size_t len = 2 + size_t(i % 6), start = size_t(i * 7) % (pool.size() - 8);
    strings.push_back(pool.substr(start, len));
  }
  for (auto _ : state) {
    int y = 0;
    for (const std::u16string& s : strings) {
      // Each 1080 of y moves one column of 120 pixels right: y = 1088 draws at (120, 8). At y =
      // 17280 the sixteen columns are full and x wraps to 0.
      TextOutW(dst.dc, (y / kH) * 120 % kW, y % kH, s.data(), int(s.size()));
      y += 16;
    }
    benchmark::ClobberMemory();
  }
  // kIsRate divides by elapsed seconds, and the 1000 turns that into milliseconds: 50 iterations
  // in 2 s give 500 / 2 = 250.
  state.counters["strings_per_ms"] = benchmark::Counter(
      double(state.iterations()) * 10000 / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CjkStrings)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

// The core kernels beside their peers, over the same bytes in one run:
//  - CRC-32 over 64 MB: ours (carry-less multiplication where available)
//    against zlib's crc32;
//  - code page 936 over 10 MB of Chinese text, both ways, against glibc
//    iconv converting the whole text in one call.
// At the end the ratios (peer time / our time; above 1 means we are faster)
// are printed.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Crc32.h"

namespace {

constexpr size_t kCrcBytes = 64u << 20;
constexpr size_t kTextBytes = 10u << 20;

const std::vector<uint8_t>& CrcData() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kCrcBytes);
    std::mt19937_64 rng(1);
    for (size_t i = 0; i < d.size(); i += 8) {
      const uint64_t v = rng();
      for (int k = 0; k < 8; ++k) d[i + k] = uint8_t(v >> (8 * k));
    }
    return d;
  }();
  return data;
}

// About 10 MB in code page 936: common characters (the first level of
// GB2312, rows 0xB0-0xD7) with a full stop or comma now and then and an
// occasional ASCII line break.
const std::string& ChineseCp936() {
  static const std::string text = [] {
    std::string t;
    t.reserve(kTextBytes + 4);
    std::mt19937 rng(2);
    while (t.size() < kTextBytes) {
      const uint32_t r = rng();
      if (r % 40 == 0) {
        t += "\xA1\xA3";  // 。
      } else if (r % 17 == 0) {
        t += "\xA3\xAC";  // ，
      } else if (r % 500 == 0) {
        t += "\r\n";
      } else {
        t += char(0xB0 + (r >> 8) % 40);
        t += char(0xA1 + (r >> 16) % 89);
      }
    }
    return t;
  }();
  return text;
}

const std::u16string& ChineseUtf16() {
  static const std::u16string text = qs::Cp936ToUtf16(ChineseCp936());
  return text;
}

void BM_Crc32_Ours(benchmark::State& state) {
  const auto& d = CrcData();
  for (auto _ : state) benchmark::DoNotOptimize(qs::Crc32Zip(0, d));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}
BENCHMARK(BM_Crc32_Ours)->Unit(benchmark::kMillisecond);

void BM_Crc32_Zlib(benchmark::State& state) {
  const auto& d = CrcData();
  for (auto _ : state) {
    // zlib's length is 32-bit; 64 MB fits.
    benchmark::DoNotOptimize(crc32(0, d.data(), uInt(d.size())));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMillisecond);

void BM_Cp936Encode_Ours(benchmark::State& state) {
  const auto& text = ChineseUtf16();
  for (auto _ : state) benchmark::DoNotOptimize(qs::Utf16ToCp936(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextBytes));
}
BENCHMARK(BM_Cp936Encode_Ours)->Unit(benchmark::kMillisecond);

// One iconv call over the whole text into a buffer of the final size: the
// peer's best case.
std::string Iconv(iconv_t cd, const char* in, size_t in_size, size_t out_max) {
  std::string out(out_max, '\0');
  char* ip = const_cast<char*>(in);
  char* op = out.data();
  size_t il = in_size, ol = out_max;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv(cd, &ip, &il, &op, &ol);
  out.resize(out_max - ol);
  return out;
}

void BM_Cp936Encode_Iconv(benchmark::State& state) {
  const auto& text = ChineseUtf16();
  iconv_t cd = iconv_open("CP936", "UTF-16LE");
  for (auto _ : state) {
    benchmark::DoNotOptimize(Iconv(cd,
                                   reinterpret_cast<const char*>(text.data()),
                                   text.size() * 2, text.size() * 2));
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextBytes));
}
BENCHMARK(BM_Cp936Encode_Iconv)->Unit(benchmark::kMillisecond);

void BM_Cp936Decode_Ours(benchmark::State& state) {
  const auto& text = ChineseCp936();
  for (auto _ : state) benchmark::DoNotOptimize(qs::Cp936ToUtf16(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Cp936Decode_Ours)->Unit(benchmark::kMillisecond);

void BM_Cp936Decode_Iconv(benchmark::State& state) {
  const auto& text = ChineseCp936();
  iconv_t cd = iconv_open("UTF-16LE", "CP936");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Iconv(cd, text.data(), text.size(), text.size() * 2));
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Cp936Decode_Iconv)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    const char* pairs[][3] = {
        {"CRC-32, 64 MB, vs zlib crc32", "BM_Crc32_Ours", "BM_Crc32_Zlib"},
        {"cp936 encode, 10 MB Chinese, vs iconv", "BM_Cp936Encode_Ours",
         "BM_Cp936Encode_Iconv"},
        {"cp936 decode, 10 MB Chinese, vs iconv", "BM_Cp936Decode_Ours",
         "BM_Cp936Decode_Iconv"},
    };
    std::printf("\nSpeed ratios (peer time / our time):\n");
    for (auto& p : pairs) {
      auto ours = seconds_.find(p[1]);
      auto peer = seconds_.find(p[2]);
      if (ours == seconds_.end() || peer == seconds_.end()) continue;
      std::printf("  %-42s %.2fx\n", p[0], peer->second / ours->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

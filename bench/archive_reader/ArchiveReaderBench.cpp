// Extraction into memory through TUnZip::ExtractToMemoryStream (whole
// archive: open, tail, directory, entries, CRC) beside zlib's inflate of the
// same raw deflate streams, in MB/s of output; and the index-only load of a
// folder of small book jars.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/UnZip.h"
#include "platform/core/Crc32.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ChineseText(size_t units) {
  std::mt19937 rng(7);
  Bytes out;
  out.reserve(units * 2);
  for (size_t i = 0; i < units; ++i) {
    uint32_t r = rng() % 1000;
    char16_t c = char16_t(0x4E00 + (r * r) % 3000);
    if (rng() % 12 == 0) c = u'，';
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

Bytes Executable() {
  std::ifstream f("/usr/bin/cmake", std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(f)), {});
  if (b.size() > (4u << 20)) b.resize(4u << 20);
  return b;
}

Bytes Repetitive() {
  Bytes b;
  const std::string line = "<p>the same paragraph again and again</p>\n";
  while (b.size() < (4u << 20)) b.insert(b.end(), line.begin(), line.end());
  return b;
}

Bytes Deflate(const Bytes& in, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, uLong(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void Put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A one-entry zip of `data` deflated at `level`, written to `path`.
Bytes WriteZip(const std::string& path, const std::string& name,
               const Bytes& data, int level) {
  Bytes packed = Deflate(data, level);
  uint32_t crc = qs::Crc32Zip(0, data);
  Bytes z;
  auto header = [&](bool central) {
    Put(z, central ? 0x02014B50 : 0x04034B50, 4);
    if (central) Put(z, 20, 2);
    Put(z, 20, 2);
    Put(z, 0, 2);
    Put(z, 8, 2);
    Put(z, 0, 4);  // time, date
    Put(z, crc, 4);
    Put(z, uint32_t(packed.size()), 4);
    Put(z, uint32_t(data.size()), 4);
    Put(z, uint32_t(name.size()), 2);
    Put(z, 0, 2);
    if (central) {
      Put(z, 0, 4 + 2 + 4);  // comment, disk, internal, external
      Put(z, 0, 4);          // local offset
    }
    z.insert(z.end(), name.begin(), name.end());
  };
  header(false);
  z.insert(z.end(), packed.begin(), packed.end());
  const size_t cd = z.size();
  header(true);
  const size_t cd_size = z.size() - cd;
  Put(z, 0x06054B50, 4);
  Put(z, 0, 4);
  Put(z, 1, 2);
  Put(z, 1, 2);
  Put(z, uint32_t(cd_size), 4);
  Put(z, uint32_t(cd), 4);
  Put(z, 0, 2);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(z.data()),
             std::streamsize(z.size()));
  return packed;
}

struct Case {
  std::string path;
  Bytes packed;
  size_t size;
};

std::string TempFolder() {
  static std::string dir = [] {
    std::string t =
        (std::filesystem::temp_directory_path() / "qsbenchXXXXXX").string();
    return std::string(mkdtemp(t.data()));
  }();
  return dir;
}

void ExtractToMemory(benchmark::State& state, const Case* c) {
  qs::TUnZip zip;
  zip.SetArchiveFile(c->path);
  zip.SetFileSpec({"*"});
  qs::TDecompMemoryStream mem;
  for (auto _ : state) {
    mem.Clear();
    if (zip.ExtractToMemoryStream(&mem) != 1) state.SkipWithError("extract");
    benchmark::DoNotOptimize(mem.Memory());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->size));
}

void ZlibInflate(benchmark::State& state, const Case* c) {
  Bytes out(c->size);
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(c->packed.data());
    z.avail_in = uInt(c->packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib");
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->size));
}

// Listing a folder of books: the index "0" of each of 100 small jars.
void IndexOfBooks(benchmark::State& state) {
  static std::vector<std::string> jars = [] {
    std::vector<std::string> v;
    Bytes index = ChineseText(300);
    for (int i = 0; i < 100; ++i) {
      v.push_back(TempFolder() + "/book" + std::to_string(i) + ".jar");
      WriteZip(v.back(), "0", index, 6);
    }
    return v;
  }();
  qs::TUnJar unjar;
  qs::TDecompMemoryStream mem;
  for (auto _ : state) {
    for (const std::string& jar : jars) {
      unjar.SetArchiveFile(jar);
      unjar.SetExactNames(true);
      unjar.SetFileSpec({"0"});
      mem.Clear();
      if (unjar.ExtractToMemoryStream(&mem) != 1) state.SkipWithError("index");
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(jars.size()));
}
BENCHMARK(IndexOfBooks)->Unit(benchmark::kMillisecond);

int RegisterAll() {
  static std::vector<std::unique_ptr<Case>> cases;
  const std::pair<std::string, Bytes> inputs[] = {
      {"chinese_utf16", ChineseText(2u << 20)},
      {"executable", Executable()},
      {"repetitive", Repetitive()}};
  for (const auto& [name, data] : inputs) {
    if (data.empty()) continue;
    for (int level : {1, 6, 9}) {
      auto c = std::make_unique<Case>();
      c->path = TempFolder() + "/" + name + std::to_string(level) + ".zip";
      c->packed = WriteZip(c->path, name, data, level);
      c->size = data.size();
      const std::string tag = name + "/level" + std::to_string(level);
      benchmark::RegisterBenchmark(("ExtractToMemoryStream/" + tag).c_str(),
                                   ExtractToMemory, c.get());
      benchmark::RegisterBenchmark(("zlib_inflate/" + tag).c_str(), ZlibInflate,
                                   c.get());
      cases.push_back(std::move(c));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(TempFolder());
  return 0;
}

// Extraction into memory through TUnZip::ExtractToMemoryStream (the whole
// run: open, tail, directory, local header, entry, CRC check, record) beside
// zlib, libdeflate and ISA-L's inflate (where it is installed) doing the same
// work on the same archive: open it, read the entry's packed bytes, inflate
// them into memory, check the CRC-32 (with the project's one CRC kernel,
// as ours does). MB/s of output, on the inputs and levels of the inflate
// benchmark, all side by side in alternating rounds of equal turns (see
// common/SideBySide.h), libdeflate and ISA-L the rivals. Then the index-only
// load of a folder of small book jars.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>
#ifdef QS_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/UnZip.h"
#include "common/InflateInputs.h"
#include "common/SideBySide.h"
#include "platform/core/Crc32.h"

namespace {

using qs::bench::Bytes;
using qs::bench::Contender;

void Put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

struct Case {
  std::string path;
  Bytes original;
  size_t data_offset = 0;  // of the packed bytes in the archive
  size_t packed_size = 0;
  uint32_t crc = 0;
};

// A one-entry zip holding `packed` (the raw deflate of `c.original`).
void WriteZip(Case& c, const std::string& name, const Bytes& packed) {
  c.crc = qs::Crc32Zip(0, c.original);
  c.packed_size = packed.size();
  Bytes z;
  auto header = [&](bool central) {
    Put(z, central ? 0x02014B50 : 0x04034B50, 4);
    if (central) Put(z, 20, 2);
    Put(z, 20, 2);
    Put(z, 0, 2);
    Put(z, 8, 2);
    Put(z, 0, 4);  // time, date
    Put(z, c.crc, 4);
    Put(z, uint32_t(packed.size()), 4);
    Put(z, uint32_t(c.original.size()), 4);
    Put(z, uint32_t(name.size()), 2);
    Put(z, 0, 2);
    if (central) {
      Put(z, 0, 4 + 2 + 4);  // comment, disk, internal, external
      Put(z, 0, 4);          // local offset
    }
    z.insert(z.end(), name.begin(), name.end());
  };
  header(false);
  c.data_offset = z.size();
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
  std::ofstream(c.path, std::ios::binary)
      .write(reinterpret_cast<const char*>(z.data()),
             std::streamsize(z.size()));
}

std::string TempFolder() {
  static std::string dir = [] {
    std::string t =
        (std::filesystem::temp_directory_path() / "qsbenchXXXXXX").string();
    return std::string(mkdtemp(t.data()));
  }();
  return dir;
}

Contender Ours(const Case* c) {
  auto zip = std::make_shared<qs::TUnZip>();
  zip->SetArchiveFile(c->path);
  zip->SetFileSpec({"*"});
  auto mem = std::make_shared<qs::TDecompMemoryStream>();
  return Contender{
      "ours",
      [zip, mem] {
        mem->Clear();  // as the book model does before each extraction
        return zip->ExtractToMemoryStream(mem.get()) == 1 &&
               mem->GetEntryStatus(0) == 0;
      },
      [c, mem] {
        const auto bytes = mem->EntryBytes(0);
        return std::equal(bytes.begin(), bytes.end(), c->original.begin(),
                          c->original.end());
      }};
}

// What a peer's extractor does for the entry: open the archive, read the
// packed bytes, decode them, check the CRC. Each peer decodes into memory of
// its own, kept from run to run as ours keeps its stream's: fresh memory for
// each run would be the same block for every peer, handed on still warm from
// one to the next as they take turns, while ours decodes into a block of its
// own.
template <typename Decode>
Contender Peer(std::string name, const Case* c, Decode decode,
               bool rival = true) {
  auto packed = std::make_shared<Bytes>(c->packed_size);
  auto out = std::make_shared<Bytes>(c->original.size());
  return Contender{
      std::move(name),
      [c, decode, packed, out]() mutable {
        const int fd = open(c->path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool read =
            fd >= 0 && pread(fd, packed->data(), c->packed_size,
                             off_t(c->data_offset)) == ssize_t(c->packed_size);
        if (fd >= 0) close(fd);
        const bool ok = read && decode(packed->data(), out->data()) &&
                        qs::Crc32Zip(0, *out) == c->crc;
        benchmark::DoNotOptimize(out->data());
        return ok;
      },
      nullptr, rival};
}

Contender Zlib(const Case* c) {
  return Peer(
      "zlib", c,
      [c](const uint8_t* in, uint8_t* out) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<uint8_t*>(in);
        z.avail_in = uInt(c->packed_size);
        z.next_out = out;
        z.avail_out = uInt(c->original.size());
        const bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
        inflateEnd(&z);
        return ok;
      },
      false);
}

Contender Libdeflate(const Case* c) {
  std::shared_ptr<libdeflate_decompressor> d(libdeflate_alloc_decompressor(),
                                             libdeflate_free_decompressor);
  return Peer("libdeflate", c, [c, d](const uint8_t* in, uint8_t* out) {
    size_t n = 0;
    return libdeflate_deflate_decompress(d.get(), in, c->packed_size, out,
                                         c->original.size(),
                                         &n) == LIBDEFLATE_SUCCESS &&
           n == c->original.size();
  });
}

#ifdef QS_HAVE_ISAL
Contender Isal(const Case* c) {
  auto st = std::make_shared<inflate_state>();
  return Peer("isal", c, [c, st](const uint8_t* in, uint8_t* out) {
    isal_inflate_init(st.get());
    st->crc_flag = ISAL_DEFLATE;
    st->next_in = const_cast<uint8_t*>(in);
    st->avail_in = uint32_t(c->packed_size);
    st->next_out = out;
    st->avail_out = uint32_t(c->original.size());
    return isal_inflate_stateless(st.get()) == ISAL_DECOMP_OK &&
           st->total_out == c->original.size();
  });
}
#endif

// Listing a folder of books: the index "0" of each of 100 small jars.
void IndexOfBooks(benchmark::State& state) {
  static std::vector<std::string> jars = [] {
    std::vector<std::string> v;
    Case c;
    const Bytes text = qs::bench::ChineseText();
    c.original.assign(text.begin(), text.begin() + 600);
    const Bytes packed = qs::bench::Deflate(c.original, 6);
    for (int i = 0; i < 100; ++i) {
      c.path = TempFolder() + "/book" + std::to_string(i) + ".jar";
      WriteZip(c, "0", packed);
      v.push_back(c.path);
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

void RegisterAll() {
  static std::vector<std::unique_ptr<Case>> cases;
  for (auto& [name, data] : qs::bench::AllInputs()) {
    for (int level : qs::bench::kLevels) {
      auto c = std::make_unique<Case>();
      c->path = TempFolder() + "/" + name + std::to_string(level) + ".zip";
      c->original = data;
      WriteZip(*c, name, qs::bench::Deflate(data, level));
      const std::string base =
          "ExtractToMemoryStream/" + name + "/level" + std::to_string(level);
      const Case* p = c.get();
      qs::bench::RegisterSideBySide(
          base,
          [p] {
            return std::vector<Contender>{Ours(p), Zlib(p), Libdeflate(p),
#ifdef QS_HAVE_ISAL
                                          Isal(p)
#endif
            };
          },
          p->original.size(), 3.0, /*equal_turns=*/true);
      cases.push_back(std::move(c));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Ours gives its stream's memory back and takes it again for each run, as
  // the book model does. Left to itself, the allocator moves its thresholds
  // for large blocks as the contenders take turns, and then returns memory to
  // the system and faults it in again on some turns and not on others: up to
  // a fourfold swing, the allocator's rather than the decoders'. Fixed
  // thresholds keep every contender reusing its memory, as each does running
  // alone.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(TempFolder());
  return 0;
}

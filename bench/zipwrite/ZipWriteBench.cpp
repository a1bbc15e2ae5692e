// Writing speed of the zip writer against its peers, in one run:
// - a 100 MB mixed corpus (text, Chinese text, random data, many small
//   files) deflated at the normal level: ours, Info-ZIP zip -6 and Python's
//   zipfile at level 6 (each a whole command, start-up included);
// - replacing one small entry of a 50 MB archive (the rest copied
//   unchanged) beside cat copying the archive into a new file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/Zip.h"
#include "archive/ZipUpdate.h"

namespace {

namespace fs = std::filesystem;

struct Corpus {
  std::string root;  // scratch folder
  std::string dir;   // the 100 MB corpus
  std::string big;   // a 50 MB archive
  Corpus() {
    std::string tmpl = (fs::temp_directory_path() / "qszwbenchXXXXXX").string();
    root = mkdtemp(tmpl.data());
    dir = root + "/corpus";
    uint32_t seed = 1;
    auto rnd = [&] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 8;
    };
    const char* words[] = {"the ",     "archive ", "of ",     "books ",
                           "chapter ", "第一章 ",  "他说 ",   "我们 ",
                           "的 ",      "jar ",     "reader ", "phone ",
                           "story ",   "夜晚 ",    "\n"};
    auto text = [&](size_t n) {
      std::string s;
      s.reserve(n + 16);
      while (s.size() < n) s += words[rnd() % 15];
      return s;
    };
    auto random = [&](size_t n) {
      std::string s(n, '\0');
      for (auto& c : s) c = char(rnd());
      return s;
    };
    auto put = [&](const std::string& name, const std::string& data) {
      fs::create_directories(fs::path(dir + "/" + name).parent_path());
      std::ofstream(dir + "/" + name, std::ios::binary) << data;
    };
    for (int i = 0; i < 10; ++i)
      put("text/t" + std::to_string(i) + ".txt", text(5 << 20));
    for (int i = 0; i < 3; ++i)
      put("bin/r" + std::to_string(i) + ".bin", random(10 << 20));
    for (int i = 0; i < 2000; ++i)
      put("small/s" + std::to_string(i) + ".txt", text(100 + rnd() % 8000));
    // The 50 MB archive: large text and random entries plus small ones.
    const std::string src = root + "/bigsrc";
    fs::create_directories(src);
    std::ofstream(src + "/0", std::ios::binary) << "index";
    for (int i = 0; i < 4; ++i)
      std::ofstream(src + "/r" + std::to_string(i), std::ios::binary)
          << random(12 << 20);
    std::ofstream(src + "/t", std::ios::binary) << text(8 << 20);
    big = root + "/big.zip";
    Run("cd " + src + " && zip -qr -6 " + big + " .");
  }
  ~Corpus() { fs::remove_all(root); }
  static void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "failed: %s\n", command.c_str());
  }
};

Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

void BM_CorpusOurs(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string out = c.root + "/ours.zip";
  for (auto _ : state) {
    fs::remove(out);
    qs::TZip zip;
    zip.SetArchiveFile(out);
    zip.SetStoredDirNames(qs::sdRelative);
    zip.SetFileSpec({c.dir + "/*"});
    zip.Compress();
    if (!zip.Succeeded()) state.SkipWithError("compress failed");
  }
  state.counters["bytes"] = double(fs::file_size(out));
}

void BM_CorpusInfoZip(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string out = c.root + "/infozip.zip";
  for (auto _ : state) {
    fs::remove(out);
    Corpus::Run("cd " + c.dir + " && zip -qr -6 " + out + " .");
  }
  state.counters["bytes"] = double(fs::file_size(out));
}

void BM_CorpusPython(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string out = c.root + "/python.zip";
  for (auto _ : state) {
    fs::remove(out);
    Corpus::Run("cd " + c.dir +
                " && python3 -c \"import zipfile,os\n"
                "z=zipfile.ZipFile('" +
                out +
                "','w',zipfile.ZIP_DEFLATED,compresslevel=6)\n"
                "for d,_,fs in os.walk('.'):\n"
                "  for f in fs: z.write(os.path.join(d,f))\n"
                "z.close()\"");
  }
  state.counters["bytes"] = double(fs::file_size(out));
}

void BM_ReplaceOneEntryOurs(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string work = c.root + "/work.zip";
  fs::copy_file(c.big, work, fs::copy_options::overwrite_existing);
  int n = 0;
  for (auto _ : state) {
    qs::TZip zip;
    qs::TZipUpdate update(zip);
    if (!update.Open(work)) state.SkipWithError("open failed");
    std::string index = "index " + std::to_string(++n);
    update.AddBuffer(
        "0", {reinterpret_cast<const uint8_t*>(index.data()), index.size()},
        qs::kDosDateTimeZero);
    if (!update.Commit().Complete()) state.SkipWithError("commit failed");
  }
  state.counters["bytes"] = double(fs::file_size(work));
}

void BM_ReplaceOneEntryCat(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string copy = c.root + "/copy.zip";
  for (auto _ : state) Corpus::Run("cat " + c.big + " > " + copy);
  state.counters["bytes"] = double(fs::file_size(copy));
}

BENCHMARK(BM_CorpusOurs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CorpusInfoZip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CorpusPython)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ReplaceOneEntryOurs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_ReplaceOneEntryCat)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();

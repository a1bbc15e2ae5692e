// Writing speed of the zip writer against its peers, in one run:
// - a mixed corpus of at least 100 MB (text, Chinese text, random data, many
//   small files) deflated at the normal level (zlib level 6): the engine in
//   process and as the qsarc command, Info-ZIP zip -6 and Python's zipfile
//   at level 6 (the commands with their start-up included);
// - replacing one small entry of a 50 MB archive (the rest copied
//   unchanged) beside cat copying the archive into a new file. The engine
//   syncs the new archive and its folder before and after the rename; cat
//   syncs nothing, so the run also times the engine's sync steps and cat
//   followed by a sync of the copy and its folder.
// A summary at the end gives the ratios the speed goals are stated in.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "archive/Zip.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Mean wall time of each benchmark, in milliseconds, for the summary.
std::map<std::string, double>& Means() {
  static std::map<std::string, double> means;
  return means;
}

// Times each iteration of `body` by wall clock and records the mean.
template <typename Body>
void Timed(benchmark::State& state, const std::string& key, Body body) {
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    body();
    total += Ms(Clock::now() - t0);
  }
  Means()[key] = total / double(state.iterations());
}

struct Corpus {
  std::string root;   // scratch folder
  std::string dir;    // the mixed corpus
  int64_t bytes = 0;  // its total size
  std::string big;    // a 50 MB archive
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
      bytes += int64_t(data.size());
    };
    for (int i = 0; i < 10; ++i)
      put("text/t" + std::to_string(i) + ".txt", text(6 << 20));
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

void Counters(benchmark::State& state, const std::string& out) {
  state.counters["in_MB"] = double(TheCorpus().bytes) / 1e6;
  state.counters["out_MB"] = double(fs::file_size(out)) / 1e6;
}

void BM_CorpusOurs(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string out = c.root + "/ours.zip";
  Timed(state, "corpus/ours", [&] {
    fs::remove(out);
    qs::TZip zip;
    zip.SetArchiveFile(out);
    zip.SetStoredDirNames(qs::sdRelative);
    zip.SetFileSpec({c.dir + "/*"});
    zip.Compress();
    if (!zip.Succeeded()) state.SkipWithError("compress failed");
  });
  Counters(state, out);
}

void BM_CorpusQsarc(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string out = c.root + "/qsarc.zip";
  Timed(state, "corpus/qsarc", [&] {
    fs::remove(out);
    Corpus::Run("cd " + c.dir + " && " QS_BINARY_DIR "/tools/qsarc/qsarc a " +
                out + " text bin small");
  });
  Counters(state, out);
}

void BM_CorpusInfoZip(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string out = c.root + "/infozip.zip";
  Timed(state, "corpus/infozip", [&] {
    fs::remove(out);
    Corpus::Run("cd " + c.dir + " && zip -qr -6 " + out + " .");
  });
  Counters(state, out);
}

void BM_CorpusPython(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string out = c.root + "/python.zip";
  Timed(state, "corpus/python", [&] {
    fs::remove(out);
    Corpus::Run("cd " + c.dir +
                " && python3 -c \"import zipfile,os\n"
                "z=zipfile.ZipFile('" +
                out +
                "','w',zipfile.ZIP_DEFLATED,compresslevel=6)\n"
                "for d,_,fs in os.walk('.'):\n"
                "  for f in fs: z.write(os.path.join(d,f))\n"
                "z.close()\"");
  });
  Counters(state, out);
}

// Replaces the entry "0" through the component, as a host would. The
// engine's commit steps are timed through its fault seam, which is asked
// before each step: a sync ("fsync" of the file, "dirsync" of its folder)
// runs until the next step is asked for, or until the end.
void BM_ReplaceOneEntryOurs(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string work = c.root + "/work.zip";
  const std::string src = c.root + "/replace";
  fs::copy_file(c.big, work, fs::copy_options::overwrite_existing);
  fs::create_directories(src);
  int n = 0;
  double sync_ms = 0;
  Timed(state, "replace/ours", [&] {
    std::ofstream(src + "/0", std::ios::binary) << "index " << ++n;
    bool in_sync = false;
    Clock::time_point sync_at;
    auto end_sync = [&](Clock::time_point now) {
      if (in_sync) sync_ms += Ms(now - sync_at);
      in_sync = false;
    };
    qs::TZip zip;
    zip.SetArchiveFile(work);
    zip.SetStoredDirNames(qs::sdRelative);
    zip.SetFileSpec({src + "/0"});
    zip.FaultSeam = [&](std::string_view step) {
      const auto now = Clock::now();
      end_sync(now);
      if (step == "fsync" || step == "dirsync") {
        in_sync = true;
        sync_at = now;
      }
      return 0;
    };
    zip.Compress();
    end_sync(Clock::now());
    if (!zip.Succeeded()) state.SkipWithError("replace failed");
  });
  Means()["replace/ours sync steps"] = sync_ms / double(state.iterations());
  state.counters["MB"] = double(fs::file_size(work)) / 1e6;
}

void BM_ReplaceOneEntryCat(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string copy = c.root + "/copy.zip";
  Timed(state, "replace/cat",
        [&] { Corpus::Run("cat " + c.big + " > " + copy); });
  state.counters["MB"] = double(fs::file_size(copy)) / 1e6;
}

void BM_ReplaceOneEntryCatSync(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const std::string copy = c.root + "/copy.zip";
  Timed(state, "replace/cat+sync", [&] {
    Corpus::Run("cat " + c.big + " > " + copy + " && sync " + copy + " " +
                c.root);
  });
  state.counters["MB"] = double(fs::file_size(copy)) / 1e6;
}

void Summary() {
  auto& m = Means();
  if (m.empty()) return;
  auto get = [&](const char* k) {
    auto it = m.find(k);
    return it == m.end() ? 0.0 : it->second;
  };
  // A filtered run may leave either half out.
  const double peer = std::min(get("corpus/infozip"), get("corpus/python"));
  if (peer > 0) {
    std::printf("\ncorpus of %.1f MB, level 6: faster peer %.0f ms\n",
                double(TheCorpus().bytes) / 1e6, peer);
    for (const char* k : {"corpus/ours", "corpus/qsarc"})
      std::printf("  %-14s %6.0f ms  ratio %.2f (goal <= 1.05)\n", k, get(k),
                  get(k) / peer);
  }
  const double ours = get("replace/ours");
  if (ours <= 0 || get("replace/cat") <= 0) return;
  const double sync = get("replace/ours sync steps");
  const double cat = get("replace/cat");
  const double cat_sync = get("replace/cat+sync");
  std::printf("replace one entry of a %.1f MB archive:\n",
              double(fs::file_size(TheCorpus().big)) / 1e6);
  std::printf(
      "  ours %.1f ms (of which sync %.1f ms), cat %.1f ms, "
      "cat+sync %.1f ms\n",
      ours, sync, cat, cat_sync);
  std::printf("  ours / cat            %.2f (goal <= 1.5)\n", ours / cat);
  std::printf("  ours without sync / cat %.2f\n", (ours - sync) / cat);
  std::printf("  ours / cat+sync       %.2f\n", ours / cat_sync);
}

BENCHMARK(BM_CorpusOurs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CorpusQsarc)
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
BENCHMARK(BM_ReplaceOneEntryCatSync)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Summary();
  return 0;
}

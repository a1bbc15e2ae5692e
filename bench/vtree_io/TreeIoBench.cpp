// The tree at scale, headless:
// - a flat tree of 1,000,000 nodes saved to and loaded from a memory stream,
//   beside memcpy of the same bytes (the floor);
// - 1,000 and 1,000,000 rows of four columns exported as CSV, HTML and RTF,
//   reported as output bytes per second, beside a fresh string of the
//   largest output's size written once.
// The save also reports its first iteration in the process (first_ms,
// first_MB/s), into memory not used before. The exports' first runs are
// measured in fresh processes of their own (BM_FirstExport*), since a figure
// of the first run inside this process would depend on what ran before it.
// Their CPU time in the exporting thread is reported too: on a loaded
// machine a run of a few hundred milliseconds shares its processor with
// others, where the small export's fraction of a millisecond mostly does
// not, and the wall times' ratio says more of the load than of the code.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/FirstRun.h"
#include "platform/core/LargeBlock.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Streams.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

constexpr int kNodes = 1000000;

HeadlessSession& TheWorld() {
  static HeadlessSession session;
  return session;
}

// A string tree without a window whose cells are made from the row index.
std::unique_ptr<TVirtualStringTree> NewTree(bool columns) {
  TheWorld();
  auto tree = std::make_unique<TVirtualStringTree>(nullptr);
  tree->SetNodeDataSize(0);
  tree->SetOptions(tree->Options() & ~(toSaveCaptions | toInitOnSave));
  if (columns) {
    const char16_t* names[] = {u"书名", u"作者", u"日期", u"大小"};
    for (const char16_t* n : names) {
      TVirtualTreeColumn* c = tree->Header()->Columns()->Add();
      c->SetText(n);
      c->SetWidth(120);
    }
  }
  tree->OnGetText = [](TBaseVirtualTree*, PVirtualNode n, TColumnIndex column,
                       TVSTTextType, std::u16string& text) {
    static const std::u16string kTitles[] = {u"红楼梦", u"A \"quoted\" <book>",
                                             u"西游记, 上", u"Plain title"};
    switch (column) {
      case 0:
        text = kTitles[n->Index % 4];
        break;
      case 1:
        text = u"作者" + std::u16string(1, char16_t(u'A' + n->Index % 26));
        break;
      case 2:
        text = u"2008-03-14";
        break;
      default: {
        std::string s = std::to_string(n->Index * 7 % 100000) + " KB";
        text.assign(s.begin(), s.end());
      }
    }
  };
  return tree;
}

void Fill(TBaseVirtualTree* tree, int count) {
  tree->BeginUpdate();
  tree->SetRootNodeCount(count);
  tree->EndUpdate();
}

void BM_SaveStream(benchmark::State& state) {
  auto tree = NewTree(false);
  Fill(tree.get(), kNodes);
  int64_t bytes = 0;
  static bench::FirstRun first;
  for (auto _ : state) {
    first.Begin();
    TMemoryStream stream;
    tree->SaveToStream(stream);
    bytes = stream.Size();
    benchmark::DoNotOptimize(stream.Memory());
    first.End();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["bytes"] = double(bytes);
  first.Report(state, bytes);
}
BENCHMARK(BM_SaveStream)->Unit(benchmark::kMillisecond);

void BM_LoadStream(benchmark::State& state) {
  auto tree = NewTree(false);
  Fill(tree.get(), kNodes);
  TMemoryStream stream;
  tree->SaveToStream(stream);
  for (auto _ : state) {
    stream.SetPosition(0);
    tree->LoadFromStream(stream);
  }
  state.SetBytesProcessed(state.iterations() * stream.Size());
}
BENCHMARK(BM_LoadStream)->Unit(benchmark::kMillisecond);

// The floor: the bytes of the same stream copied.
void BM_MemcpyStreamBytes(benchmark::State& state) {
  auto tree = NewTree(false);
  Fill(tree.get(), kNodes);
  TMemoryStream stream;
  tree->SaveToStream(stream);
  size_t size = size_t(stream.Size());
  std::vector<uint8_t> to(size);
  for (auto _ : state) {
    std::memcpy(to.data(), stream.Memory(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_MemcpyStreamBytes)->Unit(benchmark::kMillisecond);

std::string Export(TCustomVirtualStringTree* tree, int kind) {
  return kind == 0   ? tree->ContentToText(tstAll, ',')
         : kind == 1 ? tree->ContentToHTML(tstAll)
                     : tree->ContentToRTF(tstAll);
}

// Every node initialised, as a tree that has been shown and scrolled
// through has them; no rendering is made.
void InitAll(TBaseVirtualTree* tree) {
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = tree->GetNextNoInit(n))
    if (!n->Has(vsInitialized)) tree->InitNode(n);
}

template <int kKind>
void BM_Export(benchmark::State& state) {
  auto tree = NewTree(true);
  Fill(tree.get(), int(state.range(0)));
  InitAll(tree.get());
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = Export(tree.get(), kKind);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
void BM_ExportCsv(benchmark::State& s) { BM_Export<0>(s); }
void BM_ExportHtml(benchmark::State& s) { BM_Export<1>(s); }
void BM_ExportRtf(benchmark::State& s) { BM_Export<2>(s); }
BENCHMARK(BM_ExportCsv)->Arg(1000)->Arg(kNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportHtml)->Arg(1000)->Arg(kNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportRtf)->Arg(1000)->Arg(kNodes)->Unit(benchmark::kMillisecond);

// ------------------------------------------------- first runs of a process

constexpr const char* kChildFlag = "--first-export=";

struct FirstExport {
  double ms = 0;
  double cpu_ms = 0;  // of the whole process, helper threads included
  double bytes = 0;
  double faults = 0;   // minor page faults
  double warm_ms = 0;  // the same export repeated, if asked for
  // CPU time of the exporting thread alone, first and repeated.
  double thread_cpu_ms = 0;
  double warm_thread_cpu_ms = 0;
  double MBps() const { return bytes / ms / 1e3; }
  double WarmMBps() const { return bytes / warm_ms / 1e3; }
  double CpuMBps() const { return bytes / thread_cpu_ms / 1e3; }
  double WarmCpuMBps() const { return bytes / warm_thread_cpu_ms / 1e3; }
};

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The child: one export of `rows` rows, the process's first of more than a
// few rows, printed as "ms cpu_ms bytes faults warm_ms thread_cpu_ms
// warm_thread_cpu_ms". An export of a few rows of another tree goes first:
// it does what a process does once whatever the size (fonts, code paths),
// which would otherwise weigh on the small export alone.
int RunChild(const char* args) {
  int kind = 0;
  int rows = 0;
  int repeat = 0;
  if (std::sscanf(args, "%d,%d,%d", &kind, &rows, &repeat) != 3) return 2;
  {
    auto few = NewTree(true);
    Fill(few.get(), 16);
    benchmark::DoNotOptimize(Export(few.get(), kind).size());
  }
  auto tree = NewTree(true);
  Fill(tree.get(), rows);
  InitAll(tree.get());
  long faults = MinorFaults();
  double cpu = ProcessCpuMs();
  double thread_cpu = ThreadCpuMs();
  auto start = std::chrono::steady_clock::now();
  std::string out = Export(tree.get(), kind);
  double ms = std::chrono::duration<double, std::milli>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  thread_cpu = ThreadCpuMs() - thread_cpu;
  cpu = ProcessCpuMs() - cpu;
  faults = MinorFaults() - faults;
  // Asked for the small size: the same export repeated in the process,
  // into memory its earlier runs used (the median of the last three of
  // five).
  double warm_ms = 0;
  double warm_thread_cpu = 0;
  if (repeat) {
    std::vector<double> times, thread_cpus;
    for (int i = 0; i < 5; ++i) {
      double c = ThreadCpuMs();
      auto t = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(Export(tree.get(), kind).size());
      times.push_back(std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - t)
                          .count());
      thread_cpus.push_back(ThreadCpuMs() - c);
    }
    std::sort(times.begin() + 2, times.end());
    std::sort(thread_cpus.begin() + 2, thread_cpus.end());
    warm_ms = times[3];
    warm_thread_cpu = thread_cpus[3];
  }
  std::printf("%.6f %.6f %zu %ld %.6f %.6f %.6f\n", ms, cpu, out.size(), faults,
              warm_ms, thread_cpu, warm_thread_cpu);
  return 0;
}

std::string& SelfPath() {
  static std::string path;
  return path;
}

// One export in a fresh process of this program; false if it failed.
bool FirstExportInChild(int kind, int rows, bool repeat, FirstExport& result) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::string flag = kChildFlag + std::to_string(kind) + "," +
                     std::to_string(rows) + "," + (repeat ? "1" : "0");
  std::string program = SelfPath();
  char* argv[] = {program.data(), flag.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string text;
  char chunk[256];
  for (ssize_t n; spawned == 0 && (n = read(fds[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, size_t(n));
  close(fds[0]);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf %lf %lf", &result.ms,
                     &result.cpu_ms, &result.bytes, &result.faults,
                     &result.warm_ms, &result.thread_cpu_ms,
                     &result.warm_thread_cpu_ms) == 7 &&
         result.ms > 0 && result.thread_cpu_ms > 0 &&
         (!repeat || (result.warm_ms > 0 && result.warm_thread_cpu_ms > 0));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The first export of 1,000 rows and of 1,000,000 rows, each in a fresh
// process, in pairs whose order alternates (so that neither size always
// follows the other). Reported: the medians of each size's speed, the small
// export's repeated speed, and the medians of the pairs' ratios of the large
// first export's speed per byte to the small export's, first
// (large_per_small_first) and repeated (large_per_small); 1.0 is as fast per
// byte. The same ratio in the exporting thread's CPU time, the large export
// first against the small one repeated: large_per_small_cpu.
template <int kKind>
void BM_FirstExport(benchmark::State& state) {
  constexpr int kPairs = 5;
  std::vector<double> small_first, small_warm, large_first, per_first, per_warm,
      per_warm_cpu, large_ms, large_cpu, large_thread_cpu, large_faults;
  for (auto _ : state) {
    for (int pair = 0; pair < kPairs; ++pair) {
      FirstExport small, large;
      bool ok = pair % 2 == 0
                    ? FirstExportInChild(kKind, 1000, true, small) &&
                          FirstExportInChild(kKind, kNodes, false, large)
                    : FirstExportInChild(kKind, kNodes, false, large) &&
                          FirstExportInChild(kKind, 1000, true, small);
      if (!ok) {
        state.SkipWithError("an export's process failed");
        return;
      }
      small_first.push_back(small.MBps());
      small_warm.push_back(small.WarmMBps());
      large_first.push_back(large.MBps());
      per_first.push_back(large.MBps() / small.MBps());
      per_warm.push_back(large.MBps() / small.WarmMBps());
      per_warm_cpu.push_back(large.CpuMBps() / small.WarmCpuMBps());
      large_ms.push_back(large.ms);
      large_cpu.push_back(large.cpu_ms);
      large_thread_cpu.push_back(large.thread_cpu_ms);
      large_faults.push_back(large.faults);
    }
  }
  state.counters["small_first_MB/s"] = Median(small_first);
  state.counters["small_MB/s"] = Median(small_warm);
  state.counters["large_first_MB/s"] = Median(large_first);
  state.counters["large_per_small_first"] = Median(per_first);
  state.counters["large_per_small"] = Median(per_warm);
  state.counters["large_per_small_min"] =
      *std::min_element(per_warm.begin(), per_warm.end());
  state.counters["large_per_small_max"] =
      *std::max_element(per_warm.begin(), per_warm.end());
  state.counters["large_per_small_cpu"] = Median(per_warm_cpu);
  state.counters["large_first_ms"] = Median(large_ms);
  state.counters["large_first_cpu_ms"] = Median(large_cpu);
  state.counters["large_first_thread_cpu_ms"] = Median(large_thread_cpu);
  state.counters["large_first_faults"] = Median(large_faults);
}
void BM_FirstExportCsv(benchmark::State& s) { BM_FirstExport<0>(s); }
void BM_FirstExportHtml(benchmark::State& s) { BM_FirstExport<1>(s); }
void BM_FirstExportRtf(benchmark::State& s) { BM_FirstExport<2>(s); }
BENCHMARK(BM_FirstExportCsv)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstExportHtml)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstExportRtf)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor of a large export: a result string of the million-row HTML's
// size, reserved and written once, as the exports write theirs.
void BM_FreshResultOfHtmlSize(benchmark::State& state) {
  static const size_t bytes = [] {
    auto tree = NewTree(true);
    Fill(tree.get(), kNodes);
    return tree->ContentToHTML(tstAll).size();
  }();
  for (auto _ : state) {
    std::string out;
    out.reserve(bytes);
    AdviseLargePages(out.data(), bytes);
    out.append(bytes, 'x');
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_FreshResultOfHtmlSize)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
  if (argc == 2 &&
      std::strncmp(argv[1], qs::kChildFlag, std::strlen(qs::kChildFlag)) == 0)
    return qs::RunChild(argv[1] + std::strlen(qs::kChildFlag));
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  qs::SelfPath() = n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

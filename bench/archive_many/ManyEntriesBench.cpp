// An archive of 100,000 small deflated entries (about 18 MB, written by
// Python's zipfile), each command run as a process, as a user runs it:
//  - testing every entry: `qsarc t` beside Info-ZIP's `unzip -tqq`;
//  - replacing one entry of a copy: `qsarc a` beside `zip`;
//  - deleting one entry of a copy: `qsarc d` beside `zip -d`;
//  - the fsync of a freshly written copy of the archive, apart: our writer
//    syncs the new archive before it takes the old one's place, Info-ZIP
//    does not, so the goal for replacing and deleting is the peer's time
//    plus one such fsync.
// Ratios are printed at the end. Everything is made in $TMPDIR and removed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 100000;
const char kVictim[] = "d/e50000.txt";

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

struct Archive {
  std::string root;
  std::string big;
  Archive() {
    std::string t =
        (fs::temp_directory_path() / "qs-bench-many-XXXXXX").string();
    root = mkdtemp(t.data());
    big = root + "/big.zip";
    // Entries of a few hundred bytes of text, each a little different.
    Run("cd " + root +
        " && python3 -c \"import zipfile,random\n"
        "r=random.Random(7)\n"
        "w=['book','chapter','page','line','word','reader','phone','jar']\n"
        "z=zipfile.ZipFile('big.zip','w',zipfile.ZIP_DEFLATED)\n"
        "for i in range(" +
        std::to_string(kEntries) +
        "):\n"
        "  s=' '.join(r.choice(w)+str(r.randrange(1000)) for _ in range(40))\n"
        "  z.writestr('d/e%05d.txt'%i,s)\n"
        "z.close()\"");
    fs::create_directories(root + "/d");
    std::ofstream(root + "/" + kVictim) << "a new text for one entry\n";
  }
  ~Archive() { fs::remove_all(root); }
  // A fresh copy of the archive to change, made outside the timing.
  std::string Copy() const {
    const std::string copy = root + "/copy.zip";
    fs::copy_file(big, copy, fs::copy_options::overwrite_existing);
    return copy;
  }
};

Archive& TheArchive() {
  static Archive a;
  return a;
}

std::map<std::string, double>& Means() {
  static std::map<std::string, double> m;
  return m;
}

// The processor time (user and system) of the commands run, mean per
// iteration in milliseconds: on a loaded machine the wall time of a process
// follows the scheduler more than the work, which this follows.
std::map<std::string, double>& CpuMeans() {
  static std::map<std::string, double> m;
  return m;
}

double ChildrenCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto ms = [](const timeval& t) {
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
  };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// Times `body` per iteration, keeping the mean in milliseconds; `prepare`
// runs before each iteration, untimed.
template <typename Prepare, typename Body>
void Timed(benchmark::State& state, const char* key, Prepare prepare,
           Body body) {
  double total = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const double c0 = ChildrenCpuMs();
    const auto t0 = Clock::now();
    body();
    total +=
        std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    cpu += ChildrenCpuMs() - c0;
  }
  Means()[key] = total / double(state.iterations());
  CpuMeans()[key] = cpu / double(state.iterations());
}

void Nothing() {}

void BM_TestOurs(benchmark::State& state) {
  Archive& a = TheArchive();
  Timed(state, "test/qsarc", Nothing,
        [&] { Run(std::string(QS_QSARC) + " t " + a.big + " > /dev/null"); });
}

void BM_TestUnzip(benchmark::State& state) {
  Archive& a = TheArchive();
  Timed(state, "test/unzip", Nothing, [&] { Run("unzip -tqq " + a.big); });
}

void BM_ReplaceOurs(benchmark::State& state) {
  Archive& a = TheArchive();
  std::string copy;
  Timed(
      state, "replace/qsarc", [&] { copy = a.Copy(); },
      [&] {
        Run("cd " + a.root + " && " + QS_QSARC + " a " + copy + " " + kVictim +
            " > /dev/null");
      });
}

void BM_ReplaceZip(benchmark::State& state) {
  Archive& a = TheArchive();
  std::string copy;
  Timed(
      state, "replace/zip", [&] { copy = a.Copy(); },
      [&] { Run("cd " + a.root + " && zip -q " + copy + " " + kVictim); });
}

void BM_DeleteOurs(benchmark::State& state) {
  Archive& a = TheArchive();
  std::string copy;
  Timed(
      state, "delete/qsarc", [&] { copy = a.Copy(); },
      [&] {
        Run(std::string(QS_QSARC) + " d " + copy + " " + kVictim +
            " > /dev/null");
      });
}

void BM_DeleteZip(benchmark::State& state) {
  Archive& a = TheArchive();
  std::string copy;
  Timed(
      state, "delete/zip", [&] { copy = a.Copy(); },
      [&] { Run("zip -qd " + copy + " " + kVictim); });
}

// The fsync of a copy just written, as a safe save of the archive does once.
void BM_FsyncOfACopy(benchmark::State& state) {
  Archive& a = TheArchive();
  std::string copy;
  Timed(
      state, "fsync", [&] { copy = a.Copy(); },
      [&] {
        const int fd = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) state.SkipWithError("fsync");
        if (fd >= 0) close(fd);
      });
}

#define QS_MANY(name, n) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(n)
QS_MANY(BM_TestOurs, 5);
QS_MANY(BM_TestUnzip, 5);
QS_MANY(BM_ReplaceOurs, 5);
QS_MANY(BM_ReplaceZip, 5);
QS_MANY(BM_DeleteOurs, 5);
QS_MANY(BM_DeleteZip, 5);
QS_MANY(BM_FsyncOfACopy, 5);

void Summary() {
  auto& m = Means();
  auto get = [&](const char* k) {
    auto it = m.find(k);
    return it == m.end() ? 0.0 : it->second;
  };
  std::printf("\narchive of %d entries, %.1f MB:\n", kEntries,
              double(fs::file_size(TheArchive().big)) / 1e6);
  auto cpu = [&](const char* k) {
    auto it = CpuMeans().find(k);
    return it == CpuMeans().end() ? 0.0 : it->second;
  };
  if (get("test/unzip") > 0)
    std::printf(
        "  test:    qsarc %.0f ms, unzip -t %.0f ms: %.2fx (goal <= 1.0); "
        "CPU %.0f / %.0f ms: %.2fx\n",
        get("test/qsarc"), get("test/unzip"),
        get("test/qsarc") / get("test/unzip"), cpu("test/qsarc"),
        cpu("test/unzip"), cpu("test/qsarc") / cpu("test/unzip"));
  const double fsync = get("fsync");
  for (const char* op : {"replace", "delete"}) {
    const double ours = get((std::string(op) + "/qsarc").c_str());
    const double zip = get((std::string(op) + "/zip").c_str());
    const double ours_cpu = cpu((std::string(op) + "/qsarc").c_str());
    const double zip_cpu = cpu((std::string(op) + "/zip").c_str());
    if (zip > 0)
      std::printf(
          "  %-8s qsarc %.0f ms, zip %.0f ms + fsync %.0f ms: %.2fx "
          "(goal <= 1.0); CPU %.0f / %.0f ms: %.2fx\n",
          op, ours, zip, fsync, ours / (zip + fsync), ours_cpu, zip_cpu,
          ours_cpu / zip_cpu);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (!Means().empty()) Summary();
  benchmark::Shutdown();
  return 0;
}

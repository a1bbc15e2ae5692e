// The main window on a folder of 1,000 books (20 to 200 chapters of Chinese
// text each, with a reader program), in one run:
//  - choosing the folder until the sorted list is painted (the folder road:
//    names, index-only loads, rows, sort, paint), beside the index-only load
//    of the same books alone;
//  - the window made on that folder until it is first painted, skinned
//    beside the same start with the skin switched off;
//  - the program (quillstack --headless) from its start to its first painted
//    window on that folder, and its resident memory with the folder listed.
// The books are generated once into a temporary folder ($TMPDIR).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "common/BenchBooks.h"
#include "platform/core/Files.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"
#include "skin/SkinData.h"
#include "skin/SkinMessages.h"

extern char** environ;

namespace qs {
namespace {

constexpr int kBooks = 1000;

struct Library {
  std::optional<TTempFolder> folder;
  std::string books;  // without a trailing "/"
};

Library& Books() {
  static Library lib = [] {
    Library l;
    l.folder = TTempFolder::Create("qs-bench-app-");
    l.books = l.folder->Path() + "books";
    mkdir(l.books.c_str(), 0755);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> chapters(20, 200);
    for (int i = 0; i < kBooks; ++i) {
      bench::WriteBook(l.books + "/book" + std::to_string(i) + ".jar",
                       chapters(rng), rng);
    }
    return l;
  }();
  return lib;
}

void BM_IndexOnlyLoad(benchmark::State& state) {
  Library& lib = Books();
  TJarBook book;
  for (auto _ : state) {
    std::vector<std::string> names = ListFiles(lib.books + "/", "*.jar");
    std::sort(names.begin(), names.end());
    int valid = 0;
    for (const std::string& name : names)
      valid += book.LoadFromFile(lib.books + "/" + name, false) ==
                   TBookStatus::kOk &&
               book.IsValid();
    if (valid != kBooks) state.SkipWithError("a book did not load");
  }
}
BENCHMARK(BM_IndexOnlyLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChooseFolderUntilPainted(benchmark::State& state) {
  Library& lib = Books();
  HeadlessSession session;
  Headless* headless = &session.headless();
  auto dir = TTempFolder::Create("qs-bench-ini-");
  // Sorted by name, as a user would have it.
  std::ofstream(dir->Path() + "q.ini") << "[Quillstack]\nSortColumn=0\n";
  auto* form =
      new TfmMainForm(&session.application(), {dir->Path() + "q.ini", {}});
  form->Show();
  headless->PumpUntilIdle();
  for (auto _ : state) {
    form->ShltrChange(lib.books);
    UpdateWindow(form->Handle());
    if (form->Books().size() != size_t(kBooks))
      state.SkipWithError("a book is missing");
  }
  delete form;
}
BENCHMARK(BM_ChooseFolderUntilPainted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The window, made on the folder, until it is first painted: with the skin
// and with the skin switched off before it shows (goal: skinned at most
// 1.2x unskinned).
void BM_WindowStartToFirstPaint(benchmark::State& state) {
  const bool skinned = state.range(0) != 0;
  Library& lib = Books();
  auto dir = TTempFolder::Create("qs-bench-ini-");
  const std::string ini = dir->Path() + "q.ini";
  std::ofstream(ini) << "[Quillstack]\nOpenDir=" << lib.books
                     << "\nSortColumn=0\n";
  for (auto _ : state) {
    state.PauseTiming();
    {
      HeadlessSession session;
      state.ResumeTiming();
      auto* form = new TfmMainForm(&session.application(), {ini, {}});
      if (!skinned) form->Skin()->SetActive(false);
      form->Show();
      session.Pump();
      state.PauseTiming();
      if (form->Books().size() != size_t(kBooks))
        state.SkipWithError("a book is missing");
      if ((SendMessageW(form->Handle(), kSkinnedQueryMsg, 0, 0) == 1) !=
          skinned)
        state.SkipWithError("skinning is not as asked");
      delete form;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowStartToFirstPaint)
    ->ArgName("skinned")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The program, started on the folder, draws its window headless and exits.
void BM_ProgramStartToFirstPaint(benchmark::State& state) {
  Library& lib = Books();
  const std::string program = QS_PROGRAM;
  const std::string ini = program + ".ini";
  const std::string png = Books().folder->Path() + "start.png";
  long max_rss_kb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(ini, std::ios::trunc)
        << "[Quillstack]\nOpenDir=" << lib.books << "\nSortColumn=0\n";
    std::vector<std::string> args = {program, "--headless", png};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    state.ResumeTiming();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(),
                    environ) != 0) {
      state.SkipWithError("cannot start the program");
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("the program failed");
    max_rss_kb = std::max(max_rss_kb, usage.ru_maxrss);
  }
  state.counters["max_rss_MB"] = double(max_rss_kb) / 1024.0;
}
BENCHMARK(BM_ProgramStartToFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

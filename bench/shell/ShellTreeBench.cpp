// The shell folder tree on a folder of 50,000 subfolders: opening it until
// the tree has painted (goal: at most 0.5 s, the first opening of a process
// too), and reading it again after one subfolder was added (goal: at most
// 50 ms), beside `ls -f` of the same folder piped to `wc -l` as the floor.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/ShellTree.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/Forms.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"

namespace {

using namespace qs;

// Made once and removed at exit. The path outlives the statics, which go
// before the exit handlers registered while they were being made.
const std::string& Folder() {
  static const std::string& folder = *new std::string([] {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "qs-shelltree-bench-XXXXXX")
            .string();
    std::string f = mkdtemp(tmpl.data());
    std::filesystem::create_directory(f + "/big");
    for (int i = 0; i < 50000; ++i)
      std::filesystem::create_directory(f + "/big/书" + std::to_string(i));
    return f;
  }());
  static const bool removed_at_exit =
      std::atexit([] { std::filesystem::remove_all(Folder()); }) == 0;
  (void)removed_at_exit;
  return folder;
}

// A headless display with a form holding the tree, as the main window sets
// it up (folders only, no monitors), its path on the folder above the big
// one.
struct Scene {
  Scene() {
    InitCommonControls();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 700);
    tree = new TShellTree(form);
    tree->SetRootPIDL(PIDL_DRIVES);
    tree->SetUpdAutoThread(false);
    tree->SetShowVirtualFolders(false);
    tree->SetAlign(alClient);
    tree->SetParent(form);
    form->Show();
    tree->SetPath(Folder());
    headless->PumpUntilIdle();
  }
  ~Scene() { delete form; }
  TTreeNode* Big() {
    for (TTreeNode* c = tree->Selected()->GetFirstChild(); c;
         c = c->GetNextSibling())
      if (c->Text() == "big") return c;
    return nullptr;
  }

  HeadlessSession session;
  Headless* headless = &session.headless();
  TForm* form = nullptr;
  TShellTree* tree = nullptr;
};

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The first opening of a process, alone: what a user meets after starting
// the program, the nodes filling memory the process never touched before.
// It runs before any other opening; the pages it faulted in are counted.
void BM_ExpandFolderOf50000_FirstInProcess(benchmark::State& state) {
  Scene scene;
  long faults = MinorFaults();
  for (auto _ : state) {
    scene.Big()->Expand(false);
    scene.headless->PumpUntilIdle();  // painted
  }
  state.counters["page_faults"] = double(MinorFaults() - faults);
}
BENCHMARK(BM_ExpandFolderOf50000_FirstInProcess)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ExpandFolderOf50000_Ours(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    TTreeNode* big = scene.Big();
    big->Expand(false);
    scene.headless->PumpUntilIdle();  // painted
    state.PauseTiming();
    big->Collapse(false);
    big->DeleteChildren();
    big->SetHasChildren(true);
    scene.headless->PumpUntilIdle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExpandFolderOf50000_Ours)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterOneAdded_Ours(benchmark::State& state) {
  Scene scene;
  TTreeNode* big = scene.Big();
  big->Expand(false);
  scene.headless->PumpUntilIdle();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::create_directory(Folder() + "/big/new" +
                                      std::to_string(n++));
    state.ResumeTiming();
    scene.tree->FillNode(static_cast<TShellNode*>(big), false);
    scene.headless->PumpUntilIdle();
  }
  for (int i = 0; i < n; ++i)
    std::filesystem::remove(Folder() + "/big/new" + std::to_string(i));
}
BENCHMARK(BM_RefreshAfterOneAdded_Ours)->Unit(benchmark::kMillisecond);

void BM_Floor_LsWc(benchmark::State& state) {
  std::string command = "ls -f '" + Folder() + "/big' | wc -l";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    char line[64];
    while (fgets(line, sizeof line, p)) benchmark::DoNotOptimize(line);
    pclose(p);
  }
}
BENCHMARK(BM_Floor_LsWc)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

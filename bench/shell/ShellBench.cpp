// Listing a folder of 50,000 entries (files and some folders) through the
// namespace with the tree's attribute mask, beside two peers over the same
// folder: `find -printf '%y%m'`, which reads each entry's attributes as ours
// does (a stat call each), and `ls -f | wc -l`, which reads the names alone
// (no stat call at all) and so is a floor rather than a peer. Goal: at most
// twice the peer's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/CodePage.h"
#include "platform/shell/ShellFolder.h"

namespace {

using namespace qs;

// Made once and removed at exit. The path outlives the statics, which go
// before the exit handlers registered while they were being made.
const std::string& Folder() {
  static const std::string& folder = *new std::string([] {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "qs-shell-bench-XXXXXX")
            .string();
    std::string f = mkdtemp(tmpl.data());
    for (int i = 0; i < 50000; ++i) {
      std::string p = f + "/书" + std::to_string(i);
      if (i % 50 == 0) {
        std::filesystem::create_directory(p);
      } else {
        int fd = open((p + ".jar").c_str(), O_CREAT | O_WRONLY, 0644);
        close(fd);
      }
    }
    return f;
  }());
  static const bool removed_at_exit =
      std::atexit([] { std::filesystem::remove_all(Folder()); }) == 0;
  (void)removed_at_exit;
  return folder;
}

void BM_ListWithAttributes_Ours(benchmark::State& state) {
  ComPtr<IShellFolder> desktop;
  SHGetDesktopFolder(desktop.put());
  LPITEMIDLIST pidl = nullptr;
  desktop->ParseDisplayName(nullptr, nullptr, Utf8ToUtf16(Folder()).c_str(),
                            nullptr, &pidl, nullptr);
  ComPtr<IShellFolder> folder;
  desktop->BindToObject(pidl, nullptr, IID_IShellFolder, folder.put_void());
  ILFree(pidl);
  for (auto _ : state) {
    ComPtr<IEnumIDList> e;
    folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, e.put());
    LPITEMIDLIST item;
    size_t n = 0;
    while (e->Next(1, &item, nullptr) == S_OK) {
      LPCITEMIDLIST items[] = {item};
      ULONG a = 0xF60B0177;
      folder->GetAttributesOf(1, items, &a);
      ILFree(item);
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ListWithAttributes_Ours)->Unit(benchmark::kMillisecond);

void BM_ListWithAttributes_LsWc(benchmark::State& state) {
  std::string command = "ls -f '" + Folder() + "' | wc -l";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    char line[64];
    while (fgets(line, sizeof line, p)) benchmark::DoNotOptimize(line);
    pclose(p);
  }
}
BENCHMARK(BM_ListWithAttributes_LsWc)->Unit(benchmark::kMillisecond);

void BM_ListWithAttributes_Find(benchmark::State& state) {
  std::string command = "find '" + Folder() +
                        "' -mindepth 1 -maxdepth 1 -printf '%y%m\\n' | wc -l";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    char line[64];
    while (fgets(line, sizeof line, p)) benchmark::DoNotOptimize(line);
    pclose(p);
  }
}
BENCHMARK(BM_ListWithAttributes_Find)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

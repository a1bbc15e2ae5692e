// Book model speed beside its peers, in one run:
//  - listing: the index-only load of 1,000 generated books (20 to 200
//    chapters of Chinese text each, plus a reader program of classes and
//    resources) beside a Python script that opens each jar with zipfile and
//    reads its entry "0" and its manifest;
//  - saving a 200-chapter book after editing one chapter beside Info-ZIP
//    zip replacing one entry in a copy of the same jar (the copy included).
// The books are generated once into a temporary folder ($TMPDIR).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "archive/JarRebuild.h"
#include "archive/ZipStreams.h"
#include "ebook/BookFiles.h"
#include "ebook/BookType.h"
#include "ebook/JarBook.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "common/BenchBooks.h"

namespace qs {
namespace {

using bench::WriteBook;

constexpr int kBooks = 1000;

struct Library {
  std::optional<TTempFolder> folder;
  std::string base;  // with a trailing "/"
  std::vector<std::string> books;
  std::string big_book;  // 200 chapters
  std::string script;
};

Library& Books() {
  static Library lib = [] {
    Library l;
    // $QS_BENCH_DIR keeps the books between runs (for profiling).
    if (const char* keep = std::getenv("QS_BENCH_DIR")) {
      l.base = std::string(keep) + "/";
      mkdir(l.base.c_str(), 0755);
    } else {
      l.folder = TTempFolder::Create("qs-bench-books-");
      l.base = l.folder->Path();
    }
    const int books = std::getenv("QS_BENCH_BOOKS")
                          ? std::atoi(std::getenv("QS_BENCH_BOOKS"))
                          : kBooks;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> chapters(20, 200);
    const std::string dir = l.base + "books/";
    const bool made = mkdir(dir.c_str(), 0755) != 0;
    for (int i = 0; i < books; ++i) {
      l.books.push_back(dir + "book" + std::to_string(i) + ".jar");
      if (!made) WriteBook(l.books.back(), chapters(rng), rng);
    }
    l.big_book = l.base + "big.jar";
    if (!made) WriteBook(l.big_book, 200, rng);
    l.script = l.base + "list.py";
    WriteFileAtomic(l.script,
                    "import sys, os, zipfile\n"
                    "n = 0\n"
                    "d = sys.argv[1]\n"
                    "for name in sorted(os.listdir(d)):\n"
                    "    with zipfile.ZipFile(os.path.join(d, name)) as z:\n"
                    "        n += len(z.read('0'))\n"
                    "        n += len(z.read('META-INF/MANIFEST.MF'))\n"
                    "print(n)\n");
    return l;
  }();
  return lib;
}

std::string Python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

void BM_ListOurs(benchmark::State& state) {
  Library& lib = Books();
  const std::string dir = lib.base + "books/";
  TJarBook book;
  for (auto _ : state) {
    // As the peer does: the folder's names, sorted, and each book's index.
    std::vector<std::string> names = ListFiles(dir, "*.jar");
    std::sort(names.begin(), names.end());
    int valid = 0;
    for (const std::string& name : names)
      valid += book.LoadFromFile(dir + name, false) == TBookStatus::kOk &&
               book.IsValid();
    if (valid != int(lib.books.size()))
      state.SkipWithError("a book did not load");
  }
  state.counters["books"] = double(lib.books.size());
}
BENCHMARK(BM_ListOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListPythonZipfile(benchmark::State& state) {
  Library& lib = Books();
  const std::string cmd =
      Python() + " " + lib.script + " " + lib.base + "books >/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("python failed");
  state.counters["books"] = double(lib.books.size());
}
BENCHMARK(BM_ListPythonZipfile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveOneChapterOurs(benchmark::State& state) {
  Library& lib = Books();
  const std::string dir = lib.base + "save/";
  mkdir(dir.c_str(), 0755);
  const std::string path = dir + "big.jar";
  TJarBook book;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::system(("cp " + lib.big_book + " " + path).c_str());
    if (book.LoadFromFile(path, true) != TBookStatus::kOk)
      state.SkipWithError("load failed");
    // Keep the file name: the title is that of the jar.
    book.Info().title = u"big";
    book.Chapter(100).SetText(u"改过的一章 " +
                              Utf8ToUtf16(std::to_string(++round)));
    state.ResumeTiming();
    const TBookStatus s = book.SaveToFile();
    if (s != TBookStatus::kOk) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveOneChapterOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveOneEntryZip(benchmark::State& state) {
  Library& lib = Books();
  const std::string dir = lib.base + "zip/";
  mkdir(dir.c_str(), 0755);
  WriteFileAtomic(dir + "101", "HB changed chapter");
  const std::string cmd = "cd " + dir + " && cp " + lib.big_book +
                          " copy.jar && zip -q copy.jar 101";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("zip failed");
}
BENCHMARK(BM_SaveOneEntryZip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

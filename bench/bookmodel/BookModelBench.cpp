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

namespace qs {
namespace {

constexpr int kBooks = 1000;

// Chinese prose: words of common characters, punctuation and paragraphs.
std::u16string ChapterText(std::mt19937& rng, size_t chars) {
  static const std::u16string kCommon =
      u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成"
      u"会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着"
      u"等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把"
      u"性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新";
  static const std::u16string kPunct = u"，。！？；：“”";
  std::u16string text;
  text.reserve(chars + chars / 40);
  std::uniform_int_distribution<size_t> pick(0, kCommon.size() - 1);
  std::uniform_int_distribution<int> word(1, 4), sentence(3, 12), punct(0, 7);
  while (text.size() < chars) {
    for (int w = sentence(rng); w > 0; --w)
      for (int c = word(rng); c > 0; --c) text += kCommon[pick(rng)];
    text += kPunct[size_t(punct(rng)) % 2];
    if (punct(rng) == 0) text += u"\r\n　　";
  }
  return text;
}

std::string Random(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Writes one book jar with `chapters` chapters.
void WriteBook(const std::string& path, int chapters, std::mt19937& rng) {
  THandleStream32* out = nullptr;
  TFileStream32 file(path, fmCreate);
  out = &file;
  TZipBuilder zip(*out);
  const uint32_t when = 0x5A8C5000;
  zip.AddEntry("META-INF/MANIFEST.MF",
               Bytes("Manifest-Version: 1.0\r\nMIDlet-1: 书, /i.png, "
                     "Reader\r\nMIDlet-Name: 书\r\nMIDlet-Vendor: V\r\n"
                     "MIDlet-Version: 1.0\r\n"),
               when);
  // The reader program: classes and resources.
  for (int i = 0; i < 12; ++i)
    zip.AddEntry(
        "Reader" + std::to_string(i) + ".class",
        Bytes("\xCA\xFE\xBA\xBE" + Random(rng, 800) + std::string(1500, 'x')),
        when);
  zip.AddEntry("res/0", Bytes(std::string(600, 'r')), when);
  zip.AddEntry("img/1", Bytes(Random(rng, 2000)), when);
  zip.AddEntry("icon.png", Bytes("\x89PNG" + Random(rng, 400)), when);
  TBookIndex index;
  index.title = u"书" + Utf8ToUtf16(std::to_string(rng() % 100000));
  index.name = u"一本书的名字";
  index.author = u"作者：某某";
  index.maker = u"制作：某社";
  index.contact = u"联系：mail@example.com";
  std::vector<std::u16string> texts;
  for (int c = 1; c <= chapters; ++c) {
    texts.push_back(ChapterText(rng, 800 + rng() % 1600));
    index.chapters.push_back(MakeChapterRecord(
        Utf8ToUtf16(std::to_string(c)),
        u"第" + Utf8ToUtf16(std::to_string(c)) + u"章 标题", texts.back()));
  }
  zip.AddEntry("0", Bytes(*EncodeIndex(index)), when);
  for (int c = 1; c <= chapters; ++c)
    zip.AddEntry(std::to_string(c),
                 Bytes(EncodeChapterEntry(texts[size_t(c - 1)])), when);
  zip.Finish();
}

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

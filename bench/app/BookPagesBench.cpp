// The main window's shown book, in one run, on a generated book of 200
// chapters (about 2 MB of Chinese text as UTF-16, with a reader program):
//  - showing it until its pages are painted (the model's load of the
//    chapter records and of the first chapter's text, one page per chapter,
//    the visible editor laid out);
//  - leaving it after one chapter was edited, the save included, beside the
//    model's own load, edit and save of the same chapter;
//  - one keystroke typed into a chapter editor holding 1 MB of text, until
//    the editor is repainted;
//  - showing books of 400 and 4,000 shorter chapters (800 to 2,400
//    characters each), where the cost must grow with the chapters, not with
//    their square; leaving them (their pages freed) is timed apart, and
//    each book's first show in the process is reported as first_ms;
//  - a page of the 4,000-chapter book shown for the first time, its
//    chapter read from the jar then.
// The books are generated into a temporary folder ($TMPDIR), removed at the
// end; the form and the window system go before the program exits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/MainForm.h"
#include "common/BenchBooks.h"
#include "common/FirstRun.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/RichEditCtrl.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"

namespace qs {
namespace {

struct Fixture {
  std::optional<TTempFolder> folder = TTempFolder::Create("qs-bench-pages-");
  std::string jar;
  HeadlessSession session;
  Headless* headless = &session.headless();
  TfmMainForm* form = nullptr;

  Fixture() {
    jar = folder->Path() + "big.jar";
    std::mt19937 rng(11);
    bench::WriteBook(jar, 200, rng, 4000, 2000);
    bench::WriteBook(folder->Path() + "c0400.jar", 400, rng);
    bench::WriteBook(folder->Path() + "c4000.jar", 4000, rng);
    std::ofstream(folder->Path() + "q.ini") << "[Quillstack]\n";
    form = new TfmMainForm(&session.application(),
                           {folder->Path() + "q.ini", jar});
    form->Show();
    form->BookPages()->Show();
    headless->PumpUntilIdle();
  }
  ~Fixture() { delete form; }
};

// Made by the first benchmark that needs it and freed in main, while the
// program's own statics still live.
std::unique_ptr<Fixture>& SharedSlot() {
  static std::unique_ptr<Fixture> f;
  return f;
}

Fixture& Shared() {
  std::unique_ptr<Fixture>& f = SharedSlot();
  if (!f) f = std::make_unique<Fixture>();
  return *f;
}

TBookInfo ShownInfo(Fixture& f) {
  for (const TBookInfo& b : f.form->Books())
    if (b.full_path == f.form->ShownBookPath()) return b;
  return {};
}

// A book's row as the list holds it, from an index-only load.
TBookInfo InfoOf(const std::string& path) {
  TJarBook book;
  if (book.LoadFromFile(path, false) != TBookStatus::kOk) return {};
  return book.Info();
}

void BM_ShowBookOf200ChaptersUntilPainted(benchmark::State& state) {
  Fixture& f = Shared();
  const TBookInfo info = ShownInfo(f);
  for (auto _ : state) {
    f.form->ShowBook(&info);
    UpdateWindow(f.form->Handle());
    if (f.form->ChapterPageCount() != 200)
      state.SkipWithError("the pages are missing");
  }
}
BENCHMARK(BM_ShowBookOf200ChaptersUntilPainted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LeaveAfterEditingOneChapter(benchmark::State& state) {
  Fixture& f = Shared();
  int n = 0;
  for (auto _ : state) {
    TRichEdit* editor = f.form->ChapterEditor(0);
    editor->SetSelStart(0);
    editor->SetSelText(n++ % 2 ? "甲" : "乙");
    if (!f.form->CommitBookChanges()) state.SkipWithError("not saved");
  }
}
BENCHMARK(BM_LeaveAfterEditingOneChapter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same edit through the model alone: load with chapters, set the text,
// save.
void BM_ModelSaveAlone(benchmark::State& state) {
  Fixture& f = Shared();
  TJarBook book;
  int n = 0;
  for (auto _ : state) {
    book.LoadFromFile(f.form->ShownBookPath(), true);
    std::u16string text = book.Chapter(0).Text();
    text.insert(0, n++ % 2 ? u"甲" : u"乙");
    book.Chapter(0).SetText(text);
    if (book.SaveToFile() != TBookStatus::kOk) state.SkipWithError("not saved");
  }
}
BENCHMARK(BM_ModelSaveAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeystrokeInAnEditorOf1MB(benchmark::State& state) {
  Fixture& f = Shared();
  TRichEdit* editor = f.form->ChapterEditor(0);
  std::mt19937 rng(5);
  editor->SetText(Utf16ToUtf8(bench::ChapterText(rng, 512 * 1024)));
  editor->SetFocus();
  editor->SetSelStart(200000);
  f.headless->PumpUntilIdle();
  UpdateWindow(f.form->Handle());
  for (auto _ : state) {
    f.headless->Type(u"字");
    f.headless->PumpUntilIdle();
    UpdateWindow(f.form->Handle());
  }
  // Leaves the book as it was on disk.
  f.form->BtnReloadClick();
}
BENCHMARK(BM_KeystrokeInAnEditorOf1MB)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The same show on books of `chapters` shorter chapters, then back to the
// 200-chapter book.
void BM_ShowBookOfChaptersUntilPainted(benchmark::State& state) {
  Fixture& f = Shared();
  const int chapters = int(state.range(0));
  char name[16];
  std::snprintf(name, sizeof name, "c%04d.jar", chapters);
  const TBookInfo info = InfoOf(f.folder->Path() + name);
  const TBookInfo back = ShownInfo(f);
  if (info.full_path.empty() || back.full_path.empty()) {
    state.SkipWithError("the book did not load");
    return;
  }
  double leave_s = 0;
  static std::map<int, bench::FirstRun> firsts;
  bench::FirstRun& first = firsts[chapters];
  for (auto _ : state) {
    first.Begin();
    f.form->ShowBook(&info);
    UpdateWindow(f.form->Handle());
    first.End();
    state.PauseTiming();
    if (f.form->ChapterPageCount() != chapters)
      state.SkipWithError("the pages are missing");
    // Leaving the book (its pages freed) is timed apart.
    const auto start = std::chrono::steady_clock::now();
    f.form->ShowBook(nullptr);
    UpdateWindow(f.form->Handle());
    leave_s +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    f.form->ShowBook(&back);
    state.ResumeTiming();
  }
  state.counters["chapters"] = chapters;
  first.Report(state);
  state.counters["leave_ms"] =
      benchmark::Counter(leave_s * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShowBookOfChaptersUntilPainted)
    ->Arg(400)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A page of the 4,000-chapter book shown for the first time: its chapter
// read, its editor made and the window painted. Each iteration takes a page
// not shown before.
void BM_FirstShowOfAPageOf4000Chapters(benchmark::State& state) {
  Fixture& f = Shared();
  const TBookInfo info = InfoOf(f.folder->Path() + "c4000.jar");
  const TBookInfo back = ShownInfo(f);
  if (info.full_path.empty() || back.full_path.empty()) {
    state.SkipWithError("the book did not load");
    return;
  }
  f.form->ShowBook(&info);
  int page = 0;
  for (auto _ : state) {
    if (++page >= 4000) {
      state.PauseTiming();
      f.form->ShowBook(&info);
      page = 1;
      state.ResumeTiming();
    }
    f.form->BookPages()->SetActivePageIndex(page);
    if (!f.form->ChapterEditor(page)) state.SkipWithError("no editor");
    UpdateWindow(f.form->Handle());
  }
  f.form->ShowBook(&back);
}
BENCHMARK(BM_FirstShowOfAPageOf4000Chapters)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  qs::SharedSlot().reset();
  benchmark::Shutdown();
  return 0;
}

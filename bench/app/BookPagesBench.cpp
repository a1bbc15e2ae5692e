// The main window's shown book, in one run, on a generated book of 200
// chapters (about 2 MB of Chinese text as UTF-16, with a reader program):
//  - showing it until its pages are painted (the model's load with
//    chapters, one page per chapter, the visible editor laid out);
//  - leaving it after one chapter was edited, the save included, beside the
//    model's own load, edit and save of the same chapter;
//  - one keystroke typed into a chapter editor holding 1 MB of text, until
//    the editor is repainted.
// The book is generated into a temporary folder ($TMPDIR).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/MainForm.h"
#include "common/BenchBooks.h"
#include "platform/backend/Headless.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/RichEditCtrl.h"
#include "platform/user/Platform.h"

namespace qs {
namespace {

struct Fixture {
  std::optional<TTempFolder> folder = TTempFolder::Create("qs-bench-pages-");
  std::string jar;
  std::unique_ptr<Platform> platform;
  Headless* headless = nullptr;
  std::unique_ptr<TScreen> screen;
  std::unique_ptr<TMouse> mouse;
  std::unique_ptr<TApplication> application;
  TfmMainForm* form = nullptr;

  Fixture() {
    jar = folder->Path() + "big.jar";
    std::mt19937 rng(11);
    bench::WriteBook(jar, 200, rng, 4000, 2000);
    auto display = std::make_unique<Headless>();
    headless = display.get();
    platform = std::make_unique<Platform>(std::move(display));
    screen = std::make_unique<TScreen>(nullptr);
    mouse = std::make_unique<TMouse>();
    application = std::make_unique<TApplication>(nullptr);
    std::ofstream(folder->Path() + "q.ini") << "[Quillstack]\n";
    form = new TfmMainForm(application.get(), {folder->Path() + "q.ini", jar});
    form->Show();
    form->BookPages()->Show();
    headless->PumpUntilIdle();
  }
  ~Fixture() { delete form; }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

TBookInfo ShownInfo(Fixture& f) {
  for (const TBookInfo& b : f.form->Books())
    if (b.full_path == f.form->ShownBookPath()) return b;
  return {};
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

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

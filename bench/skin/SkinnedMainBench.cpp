// The control skinners in the program, each beside the same work with the
// skin switched off, in one run:
// - a full repaint of the main window showing a book of 200 chapters, its
//   chapter pages visible (goal: at most 16 ms skinned);
// - switching between two books of 200 chapters each until painted, every
//   new page and editor skinned (goal: at most 1.5x unskinned);
// - scrolling a string tree of 1,000,000 rows a page per click on its
//   vertical bar, skinned through the bar's overlay (goal: within 1.2x of
//   the system's bar).
// Each case's first iteration in the process is reported as first_ms too.
// The books are generated into a temporary folder ($TMPDIR), removed at the
// end.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/MainForm.h"
#include "common/BenchBooks.h"
#include "common/FirstRun.h"
#include "ebook/JarBook.h"
#include "platform/core/Files.h"
#include "platform/framework/Filer.h"
#include "platform/framework/Forms.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/RichEditCtrl.h"
#include "platform/session/HeadlessSession.h"
#include "skin/EmbeddedSkin.h"
#include "skin/FormSkinner.h"
#include "skin/SkinControl.h"
#include "skin/SkinData.h"
#include "skin/SkinManage.h"
#include "skin/SkinMessages.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

// Two books of 200 chapters, made once for the run.
struct Library {
  std::optional<TTempFolder> folder = TTempFolder::Create("qs-bench-skin-");
  std::string jars[2];
  Library() {
    std::mt19937 rng(23);
    for (int i = 0; i < 2; ++i) {
      jars[i] = folder->Path() + "book" + std::to_string(i) + ".jar";
      bench::WriteBook(jars[i], 200, rng);
    }
    std::ofstream(folder->Path() + "q.ini")
        << "[Quillstack]\nOpenDir=" << folder->Path() << "\n";
  }
};

// The first timed iteration of a case (skinned or not) in the process.
bench::FirstRun& First(const char* name, bool skinned) {
  static std::map<std::pair<std::string, bool>, bench::FirstRun> runs;
  return runs[{name, skinned}];
}

Library& Books() {
  static Library library;
  return library;
}

TBookInfo InfoOf(const std::string& path) {
  TJarBook book;
  if (book.LoadFromFile(path, false) != TBookStatus::kOk) return {};
  return book.Info();
}

// The main window on the first book, its chapter pages shown, with or
// without the skin.
class MainWindow {
 public:
  explicit MainWindow(bool skinned) {
    Library& lib = Books();
    form_ = new TfmMainForm(&session_.application(),
                            {lib.folder->Path() + "q.ini", lib.jars[0]});
    if (!skinned) form_->Skin()->SetActive(false);
    form_->SetBounds(0, 0, 1200, 760);
    form_->Show();
    form_->BookPages()->Show();
    session_.headless().Run(500);
    skinned_ = SendMessageW(form_->Handle(), kSkinnedQueryMsg, 0, 0) == 1;
  }
  ~MainWindow() { delete form_; }
  TfmMainForm* form() { return form_; }
  bool Skinned() const { return skinned_; }
  void Pump() { session_.Pump(); }
  // Whether every page of the shown book and the shown editor have their
  // skinners.
  bool PagesSkinned() {
    TFormSkinner* s = TSkinManage::Current()
                          ? TSkinManage::Current()->FindSkinner(form_->Handle())
                          : nullptr;
    if (!s) return false;
    // A page gets its window, and its skinner with it, when first shown:
    // the page shown must have both, and so must every page with a window.
    TPageControl* pages = form_->BookPages();
    if (!pages->ActivePage() || !pages->ActivePage()->HandleAllocated())
      return false;
    for (int i = 0; i < pages->PageCount(); ++i) {
      TTabSheet* page = pages->Pages(i);
      if (page->HandleAllocated() &&
          !s->FindSkinControl(static_cast<const TControl*>(page)))
        return false;
    }
    TControl* editor = form_->ChapterEditor();
    return editor && s->FindSkinControl(static_cast<const TControl*>(editor));
  }

 private:
  HeadlessSession session_;
  TfmMainForm* form_ = nullptr;
  bool skinned_ = false;
};

void BM_MainWindowRepaint(benchmark::State& state) {
  const bool skinned = state.range(0) != 0;
  MainWindow w(skinned);
  if (w.Skinned() != skinned) state.SkipWithError("skinning is not as asked");
  if (w.form()->ChapterPageCount() != 200)
    state.SkipWithError("the pages are missing");
  const HWND h = w.form()->Handle();
  auto repaint = [h] {
    RedrawWindow(h, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN |
                     RDW_UPDATENOW);
  };
  repaint();
  w.Pump();
  bench::FirstRun& first = First("repaint", skinned);
  for (auto _ : state) {
    first.Begin();
    repaint();
    // The overlays and skinners repaint from what the repaint posted.
    w.Pump();
    first.End();
  }
  first.Report(state);
}
BENCHMARK(BM_MainWindowRepaint)
    ->ArgName("skinned")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SwitchTwoBooksOf200Chapters(benchmark::State& state) {
  const bool skinned = state.range(0) != 0;
  MainWindow w(skinned);
  if (w.Skinned() != skinned) state.SkipWithError("skinning is not as asked");
  const TBookInfo info[2] = {InfoOf(Books().jars[0]), InfoOf(Books().jars[1])};
  int n = 0;
  bench::FirstRun& first = First("switch", skinned);
  for (auto _ : state) {
    first.Begin();
    w.form()->ShowBook(&info[++n % 2]);
    w.Pump();
    UpdateWindow(w.form()->Handle());
    first.End();
  }
  first.Report(state);
  if (w.form()->ChapterPageCount() != 200)
    state.SkipWithError("the pages are missing");
  if (skinned && !w.PagesSkinned())
    state.SkipWithError("a page or its editor is not skinned");
}
BENCHMARK(BM_SwitchTwoBooksOf200Chapters)
    ->ArgName("skinned")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A form of 900 x 700 holding a string tree of 1,000,000 rows, its skin on
// or off.
class TreeWindow {
 public:
  static constexpr int kRows = 1000000;
  explicit TreeWindow(bool skinned) {
    form_ = new TForm(nullptr);
    LoadComponents(*form_, [&] {
      form_->SetBounds(0, 0, 900, 700);
      form_->SetCaption("Tree");
      auto* skin = new TSkinData(form_);
      skin->Skin3rd()->Add("TVirtualStringTree=scrollbar");
      ReadStoredProperty(*skin, "SkinStream", EmbeddedSkinStream());
      skin->SetActive(skinned);
      tree_ = new TVirtualStringTree(form_);
      tree_->SetParent(form_);
      tree_->SetAlign(alClient);
      tree_->SetOptions(tree_->Options() &
                        ~(toShowRoot | toShowTreeLines | toShowButtons));
      tree_->OnGetText = [](TBaseVirtualTree*, PVirtualNode n, TColumnIndex,
                            TVSTTextType, std::u16string& text) {
        text = u"第" + Utf8ToUtf16(std::to_string(n->Index)) + u"本书";
      };
      tree_->SetRootNodeCount(kRows);
    });
    form_->Show();
    session_.headless().Run(400);
    skinned_ = SendMessageW(form_->Handle(), kSkinnedQueryMsg, 0, 0) == 1;
  }
  ~TreeWindow() { delete form_; }
  bool Skinned() const { return skinned_; }
  TVirtualStringTree* tree() { return tree_; }
  Headless& headless() { return session_.headless(); }

 private:
  HeadlessSession session_;
  TForm* form_ = nullptr;
  TVirtualStringTree* tree_ = nullptr;
  bool skinned_ = false;
};

void BM_ScrollMillionRowsByTheBar(benchmark::State& state) {
  const bool skinned = state.range(0) != 0;
  TreeWindow w(skinned);
  if (w.Skinned() != skinned) state.SkipWithError("skinning is not as asked");
  const HWND h = w.tree()->Handle();
  SCROLLBARINFO bar{};
  bar.cbSize = sizeof bar;
  if (!GetScrollBarInfo(h, OBJID_VSCROLL, &bar))
    state.SkipWithError("the tree shows no vertical bar");
  // A point of the page area after the thumb, above the lower arrow.
  const int a = GetSystemMetrics(SM_CXHSCROLL);
  const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
  const int y = bar.rcScrollBar.bottom - a - 4;
  auto top = [&] {
    SendMessageW(h, WM_VSCROLL, SB_TOP, 0);
    w.headless().PumpUntilIdle();
  };
  top();
  int start = w.tree()->TopNode() ? int(w.tree()->TopNode()->Index) : -1;
  long pages = 0;
  bench::FirstRun& first = First("scroll", skinned);
  for (auto _ : state) {
    first.Begin();
    w.headless().Click(x, y);
    w.headless().PumpUntilIdle();
    UpdateWindow(h);
    first.End();
    ++pages;
    // Near the end the thumb comes under the point: from the top again.
    if (pages % 5000 == 0) {
      state.PauseTiming();
      top();
      state.ResumeTiming();
    }
  }
  first.Report(state);
  if (pages > 0 && pages < 5000) {
    const int now = w.tree()->TopNode() ? int(w.tree()->TopNode()->Index) : -1;
    if (now <= start) state.SkipWithError("the clicks did not scroll");
  }
}
BENCHMARK(BM_ScrollMillionRowsByTheBar)
    ->ArgName("skinned")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

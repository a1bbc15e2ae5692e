// What must not grow with the tree, measured at 10,000 and at 1,000,000
// rows in the same run (no peer: the smaller tree is the yardstick):
// a mouse move over the list (its hit test and hot tracking); End and a
// repaint right after a structural change, before the worker has rebuilt
// the position cache; and, with variable node heights, scrolling a page
// down and repainting.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/BenchForm.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

constexpr int kWidth = 1280, kHeight = 800;

// One headless platform and form for the whole run; each benchmark builds
// its own tree of the wanted size in it.
class Harness {
 public:
  // A flat tree of `rows` rows in three columns; with `variable`, each row
  // measures itself between 16 and 40 pixels high.
  TVirtualStringTree* Build(int rows, bool variable) {
    delete tree_;
    tree_ = new TVirtualStringTree(env_.form());
    tree_->SetParent(env_.form());
    tree_->SetBounds(0, 0, kWidth, kHeight);
    TVTOptions options =
        (tree_->Options() & ~(toShowRoot | toShowTreeLines | toShowButtons)) |
        toFullRowSelect | toMultiSelect | toHotTrack;
    if (variable) options |= toVariableNodeHeight;
    tree_->SetOptions(options);
    auto* header = tree_->Header();
    const char16_t* names[] = {u"书名", u"日期", u"大小"};
    const int widths[] = {700, 280, 280};
    for (int c = 0; c < 3; ++c) {
      auto* column = header->Columns()->Add();
      column->SetText(names[c]);
      column->SetWidth(widths[c]);
    }
    header->SetOptions(header->Options() | hoVisible);
    tree_->OnGetText = [](TBaseVirtualTree*, PVirtualNode n,
                          TColumnIndex column, TVSTTextType,
                          std::u16string& text) {
      static const char16_t* const kTexts[] = {u"第一章 天地玄黄",
                                               u"2008-03-14", u"512 KB"};
      text = kTexts[column < 0 ? 0 : column % 3];
      if (column <= 0) text += static_cast<char16_t>(0x4E00 + n->Index % 4096);
    };
    if (variable) {
      tree_->OnMeasureItem = [](TBaseVirtualTree*, TCanvas*, PVirtualNode n,
                                int& height) {
        height = 16 + static_cast<int>(n->Index % 7) * 4;
      };
    }
    tree_->BeginUpdate();
    tree_->SetRootNodeCount(rows);
    tree_->EndUpdate();
    tree_->HandleNeeded();
    Settle();
    return tree_;
  }

  // Lets the worker finish and paints what is pending.
  void Settle() {
    env_.headless().PumpUntilIdle();
    tree_->Invalidate();
    UpdateWindow(tree_->Handle());
    env_.headless().PumpUntilIdle();
  }

 private:
  bench::HeadlessForm env_{kWidth, kHeight};
  TVirtualStringTree* tree_ = nullptr;
};

Harness& TheHarness() {
  static Harness* harness = new Harness;
  return *harness;
}

// The pointer moving down the middle of the visible rows, half-way through
// the list: each move is one WM_MOUSEMOVE through the window procedure.
void BM_VirtualTreeMouseMove(benchmark::State& state) {
  TVirtualStringTree* tree =
      TheHarness().Build(static_cast<int>(state.range(0)), false);
  tree->SetOffsetY(-(static_cast<long long>(tree->TotalHeight()) / 2));
  TheHarness().Settle();
  int y = 40;
  for (auto _ : state) {
    SendMessageW(tree->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(300, y));
    y = y >= 700 ? 40 : y + 7;
  }
}
BENCHMARK(BM_VirtualTreeMouseMove)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// A row added at the end, then End: the last row takes the focus and is
// scrolled into view, and the window is repainted.
void BM_VirtualTreeEndAfterStructuralChange(benchmark::State& state) {
  TVirtualStringTree* tree =
      TheHarness().Build(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    state.PauseTiming();
    tree->SetOffsetY(0);
    tree->SetFocusedNode(tree->GetFirstNoInit());
    TheHarness().Settle();
    state.ResumeTiming();
    tree->AddChild(nullptr);
    PVirtualNode last = tree->GetLastVisibleNoInit();
    tree->SetFocusedNode(last);
    tree->ScrollIntoView(last, false);
    UpdateWindow(tree->Handle());
  }
}
BENCHMARK(BM_VirtualTreeEndAfterStructuralChange)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Rows of varying height, measured as they come into view: one page down
// and a repaint, from the middle of the list on.
void BM_VirtualTreeVariableHeightPageDown(benchmark::State& state) {
  TVirtualStringTree* tree =
      TheHarness().Build(static_cast<int>(state.range(0)), true);
  const long long start = static_cast<long long>(tree->TotalHeight()) / 2;
  tree->SetOffsetY(-start);
  TheHarness().Settle();
  for (auto _ : state) {
    if (-tree->OffsetY() + 2 * tree->ClientHeight() >=
        static_cast<long long>(tree->TotalHeight())) {
      state.PauseTiming();
      tree->SetOffsetY(-start);
      TheHarness().Settle();
      state.ResumeTiming();
    }
    tree->SetOffsetY(tree->OffsetY() - tree->ClientHeight());
    UpdateWindow(tree->Handle());
  }
}
BENCHMARK(BM_VirtualTreeVariableHeightPageDown)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

// A flat string tree of N rows (N = 10,000 and 1,000,000) in four columns
// in a 1280 x 800 window, headless, driven by the window messages a user's
// mouse sends:
// - a header width drag: the press on column 0's divider, then each step is
//   one mouse move (the width set, the positions, the invalidation) and the
//   repaint that follows;
// - a rectangle selection from a press beside the captions: each step moves
//   the rubber band's corner one row down or back up, adding or removing
//   one row, with the repaint the move does itself.
// The 10,000-row run is the baseline for the 1,000,000-row one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/BenchForm.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

constexpr int kWidth = 1280, kHeight = 800;

class Bench {
 public:
  explicit Bench(int rows) {
    tree_ = new TVirtualStringTree(env_.form());
    tree_->SetParent(env_.form());
    tree_->SetBounds(0, 0, kWidth, kHeight);
    tree_->SetOptions(
        (tree_->Options() & ~(toShowRoot | toShowTreeLines | toShowButtons)) |
        toMultiSelect);
    TVTHeader* header = tree_->Header();
    const int widths[] = {300, 260, 240, 240};
    for (int w : widths) header->Columns()->Add()->SetWidth(w);
    header->SetOptions(header->Options() | hoVisible | hoColumnResize);
    tree_->OnGetText = [](TBaseVirtualTree*, PVirtualNode n, TColumnIndex c,
                          TVSTTextType, std::u16string& text) {
      text = c <= 0
                 ? u"book " + std::u16string(1, char16_t(u'0' + n->Index % 10))
                 : u"cell";
    };
    tree_->BeginUpdate();
    tree_->SetRootNodeCount(static_cast<uint32_t>(rows));
    tree_->EndUpdate();
    tree_->HandleNeeded();
    env_.headless().PumpUntilIdle();
    UpdateWindow(tree_->Handle());
  }
  TVirtualStringTree* tree() { return tree_; }
  LPARAM Client(int x, int y) { return MAKELPARAM(WORD(x), WORD(y)); }
  LPARAM Screen(int x, int y) {
    POINT p{x, y};
    ClientToScreen(tree_->Handle(), &p);
    return MAKELPARAM(WORD(p.x), WORD(p.y));
  }
  void Send(UINT msg, WPARAM wp, LPARAM lp) {
    SendMessageW(tree_->Handle(), msg, wp, lp);
  }

 private:
  bench::HeadlessForm env_{kWidth, kHeight};
  TVirtualStringTree* tree_ = nullptr;
};

void BM_HeaderWidthDragStep(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  TVirtualTreeColumn* column = b.tree()->Header()->Columns()->Items(0);
  b.Send(WM_NCLBUTTONDOWN, HTBORDER, b.Screen(300, -8));
  int x = 300;
  for (auto _ : state) {
    x = x == 300 ? 301 : 300;
    b.Send(WM_MOUSEMOVE, MK_LBUTTON, b.Client(x, -8));
    UpdateWindow(b.tree()->Handle());
  }
  b.Send(WM_LBUTTONUP, 0, b.Client(x, -8));
  if (column->Width() != 300 && column->Width() != 301)
    state.SkipWithError("the drag did not reach the column");
}
BENCHMARK(BM_HeaderWidthDragStep)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

void BM_RectSelectionMoveOneRow(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  TVirtualStringTree* tree = b.tree();
  // Beside the captions of row 0, then down over ten rows' captions.
  b.Send(WM_LBUTTONDOWN, MK_LBUTTON, b.Client(250, 9));
  int row = static_cast<int>(tree->DefaultNodeHeight());
  b.Send(WM_MOUSEMOVE, MK_LBUTTON, b.Client(10, 10 * row + 9));
  int y = 10 * row + 9;
  for (auto _ : state) {
    y = y == 10 * row + 9 ? 11 * row + 9 : 10 * row + 9;
    b.Send(WM_MOUSEMOVE, MK_LBUTTON, b.Client(10, y));
  }
  uint32_t selected = tree->SelectedCount();
  b.Send(WM_LBUTTONUP, 0, b.Client(10, y));
  if (selected != 11 && selected != 12)
    state.SkipWithError("the rectangle did not select the rows");
}
BENCHMARK(BM_RectSelectionMoveOneRow)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

// Inserting 10,000 items under one node and expanding it, each iteration on
// a fresh control, beside QTreeWidget doing the same (offscreen) when Qt is
// built in.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "common/QtRuntimeDir.h"
#include "platform/backend/Headless.h"
#include "platform/ctrls/Controls.h"
#include "platform/ctrls/TreeView.h"
#include "platform/user/Platform.h"

#ifdef QS_BENCH_QT
#include <QApplication>
#include <QTreeWidget>
#endif

namespace qs {
namespace {

// Times filling and opening a tree control, from creating the window to painting it, with teardown
// kept off the clock. Both benchmarks add one folder and then kItems children under it, in a 300 x
// 600 control, and report items per second, so their rates compare directly.
constexpr int kItems = 10000;

void BM_TreeViewInsertExpand(benchmark::State& state) {
  Platform platform(std::make_unique<Headless>());
  InitCommonControls();
  for (auto _ : state) {
    HWND tree = CreateWindowExW(
        0, u"SysTreeView32", u"",
        WS_POPUP | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
        0, 0, 300, 600, nullptr, nullptr, nullptr, nullptr);
    TVINSERTSTRUCTW is;
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT;
    is.item.pszText = const_cast<LPWSTR>(u"folder");
    // The call returns before the assignment, so the folder itself goes in under the root; the new
    // handle then makes every later insert its child.
    is.hParent = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&is)));
    HTREEITEM top = is.hParent;
    is.item.pszText = const_cast<LPWSTR>(u"book.jar");
    for (int i = 0; i < kItems; ++i)
      SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&is));
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(top));
    // No message loop runs here, so the pending paint is forced to fall inside the timed part.
    UpdateWindow(tree);
    state.PauseTiming();
    DestroyWindow(tree);
    state.ResumeTiming();
  }
  // The folder is not counted: 3 iterations report 30,000 items, not 30,003.
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TreeViewInsertExpand)->Unit(benchmark::kMillisecond);

#ifdef QS_BENCH_QT
void BM_QTreeWidgetInsertExpand(benchmark::State& state) {
  bench::UseOwnQtRuntimeDir();
  // Qt picks its platform plugin while QApplication is constructed, so this must come first.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  for (auto _ : state) {
    auto* tree = new QTreeWidget;
    tree->resize(300, 600);
    tree->show();
    auto* top = new QTreeWidgetItem(tree, QStringList{"folder"});
    for (int i = 0; i < kItems; ++i)
      new QTreeWidgetItem(top, QStringList{"book.jar"});
    tree->expandItem(top);
    tree->repaint();
    state.PauseTiming();
    // The tree owns the folder and the folder its children, so this frees all 10,001 items.
    delete tree;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_QTreeWidgetInsertExpand)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

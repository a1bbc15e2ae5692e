// The node model at 1,000,000 flat nodes, headless: setting the root node
// count inside an update bracket; that and validating the position cache on
// the worker; selecting all; clearing; and the resident memory per node
// (nodes without owner data). Beside it, when Qt is built in,
// QStandardItemModel with as many rows of four columns, filled with items
// and cleared, measured the same way.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/BenchForm.h"
#include "common/QtRuntimeDir.h"
#include "platform/user/WinUser.h"
#include "vtree/VTStrings.h"

#ifdef QS_BENCH_QT
#include <QGuiApplication>
#include <QStandardItemModel>
#endif

namespace qs {
namespace {

constexpr uint32_t kNodes = 1000000;

// Resident bytes of the process, from /proc/self/statm.
long long ResidentBytes() {
  long long pages_total = 0, pages_resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld %lld", &pages_total, &pages_resident) != 2)
      pages_resident = 0;
    std::fclose(f);
  }
  return pages_resident * sysconf(_SC_PAGESIZE);
}

class OurSide {
 public:
  OurSide() {
    tree_ = new TVirtualStringTree(env_.form());
    tree_->SetParent(env_.form());
    tree_->SetBounds(0, 0, 800, 600);
    tree_->SetOptions(tree_->Options() | toMultiSelect);
    tree_->HandleNeeded();
  }
  TVirtualStringTree* tree() { return tree_; }
  void Fill() {
    tree_->BeginUpdate();
    tree_->SetRootNodeCount(kNodes);
    tree_->EndUpdate();
  }
  // Serves the worker's report until the cache is in use.
  void WaitValidated() {
    WaitServingSentMessages([&] { return tree_->InState(tsUseCache); });
  }

 private:
  // A hidden form: nothing is painted.
  bench::HeadlessForm env_{800, 600, false};
  TVirtualStringTree* tree_ = nullptr;
};

OurSide& Ours() {
  static OurSide* side = new OurSide;
  return *side;
}

#ifdef QS_BENCH_QT
struct QtSide {
  QtSide() {
    bench::UseOwnQtRuntimeDir();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  // Every cell an item, as a model filled from data holds them.
  void Fill() {
    model.setColumnCount(4);
    model.setRowCount(static_cast<int>(kNodes));
    for (int r = 0; r < static_cast<int>(kNodes); ++r)
      for (int c = 0; c < 4; ++c) model.setItem(r, c, new QStandardItem);
  }
  int argc = 1;
  char name[6] = "bench";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QGuiApplication> app;
  QStandardItemModel model;
};

QtSide& QtPeer() {
  static QtSide* side = new QtSide;
  return *side;
}
#endif

// Runs first, while the heap is fresh: both sides are filled one after the
// other and kept until both are measured, so neither reuses the other's
// freed pages.
void BM_MemoryPerNode(benchmark::State& state) {
  for (auto _ : state) {
    OurSide& ours = Ours();
    long long before = ResidentBytes();
    ours.Fill();
    ours.WaitValidated();
    state.counters["ours_bytes_per_node"] =
        static_cast<double>(ResidentBytes() - before) / kNodes;
#ifdef QS_BENCH_QT
    QtSide& peer = QtPeer();
    before = ResidentBytes();
    peer.Fill();
    state.counters["qt_bytes_per_row"] =
        static_cast<double>(ResidentBytes() - before) / kNodes;
    peer.model.clear();
#endif
    ours.tree()->Clear();
  }
}
BENCHMARK(BM_MemoryPerNode)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VirtualTreeRootNodeCount(benchmark::State& state) {
  OurSide& o = Ours();
  for (auto _ : state) {
    state.PauseTiming();
    o.tree()->Clear();
    state.ResumeTiming();
    o.Fill();
    state.PauseTiming();
    o.WaitValidated();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_VirtualTreeRootNodeCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// From the end of the update bracket until the worker's cache is in use.
void BM_VirtualTreeValidateCache(benchmark::State& state) {
  OurSide& o = Ours();
  for (auto _ : state) {
    state.PauseTiming();
    o.tree()->Clear();
    o.tree()->BeginUpdate();
    o.tree()->SetRootNodeCount(kNodes);
    state.ResumeTiming();
    o.tree()->EndUpdate();
    o.WaitValidated();
  }
}
BENCHMARK(BM_VirtualTreeValidateCache)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_VirtualTreeSelectAll(benchmark::State& state) {
  OurSide& o = Ours();
  o.tree()->Clear();
  o.Fill();
  o.WaitValidated();
  for (auto _ : state) {
    state.PauseTiming();
    o.tree()->ClearSelection();
    state.ResumeTiming();
    o.tree()->SelectAll(false);
  }
}
BENCHMARK(BM_VirtualTreeSelectAll)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_VirtualTreeClear(benchmark::State& state) {
  OurSide& o = Ours();
  for (auto _ : state) {
    state.PauseTiming();
    o.tree()->Clear();
    o.Fill();
    o.WaitValidated();
    state.ResumeTiming();
    o.tree()->Clear();
  }
}
BENCHMARK(BM_VirtualTreeClear)->Unit(benchmark::kMillisecond)->Iterations(5);

// Deleting every other node of the flat tree, all selected at once.
void BM_VirtualTreeDeleteEveryOtherSelected(benchmark::State& state) {
  OurSide& o = Ours();
  for (auto _ : state) {
    state.PauseTiming();
    o.tree()->Clear();
    o.Fill();
    o.WaitValidated();
    std::vector<PVirtualNode> every_other;
    every_other.reserve(kNodes / 2);
    bool take = true;
    for (PVirtualNode n = o.tree()->GetFirst(); n;
         n = o.tree()->GetNextSibling(n), take = !take)
      if (take) every_other.push_back(n);
    o.tree()->AddToSelection(every_other);
    state.ResumeTiming();
    o.tree()->DeleteSelectedNodes();
  }
}
BENCHMARK(BM_VirtualTreeDeleteEveryOtherSelected)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

#ifdef QS_BENCH_QT
void BM_QStandardItemModelFill(benchmark::State& state) {
  QtSide& q = QtPeer();
  for (auto _ : state) {
    state.PauseTiming();
    q.model.clear();
    state.ResumeTiming();
    q.Fill();
  }
  q.model.clear();
}
BENCHMARK(BM_QStandardItemModelFill)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_QStandardItemModelClear(benchmark::State& state) {
  QtSide& q = QtPeer();
  for (auto _ : state) {
    state.PauseTiming();
    q.Fill();
    state.ResumeTiming();
    q.model.clear();
  }
}
BENCHMARK(BM_QStandardItemModelClear)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
#endif

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

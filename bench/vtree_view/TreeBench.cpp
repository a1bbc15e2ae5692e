// A flat list of 1,000,000 rows in four columns (a Chinese title, an author,
// a date, a size) in a 1280 x 800 window, headless: the first paint;
// sorting by the title (keys compared as they are stored, so nothing is
// converted per comparison) and repainting; End (the last row focused and
// scrolled into view) and repainting; select all and repainting, on the
// list in load order and after the sort. Each node holds its row in its data
// area. Beside it, when Qt is built in, QTreeView (offscreen) over a model of
// the same rows that sorts itself stably over cached keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "common/BenchForm.h"
#include "common/QtRuntimeDir.h"
#include "vtree/VTStrings.h"

#ifdef QS_BENCH_QT
#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QTreeView>
#endif

namespace qs {
namespace {

constexpr int kRows = 1000000;
constexpr int kWidth = 1280, kHeight = 800;

struct Row {
  std::u16string title;
  std::u16string author;
  int days;  // since 2000-01-01
  int64_t size;
};

// The same rows for both sides, from a fixed seed.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    std::mt19937 rng(2026);
    auto cjk = [&](int n) {
      std::u16string s;
      for (int i = 0; i < n; ++i)
        s += static_cast<char16_t>(0x4E00 + rng() % 0x51A6);
      return s;
    };
    std::vector<Row> v(kRows);
    for (Row& r : v) {
      r.title = cjk(2 + static_cast<int>(rng() % 9));
      r.author = cjk(2 + static_cast<int>(rng() % 2));
      r.days = static_cast<int>(rng() % 9000);
      r.size = 1000 + static_cast<int64_t>(rng() % 5000000);
    }
    return v;
  }();
  return rows;
}

std::u16string DateText(int days) {
  // Days since 2000-01-01 as a civil date.
  int z = days + 10957 + 719468;
  int era = z / 146097, doe = z - era * 146097;
  int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int mp = (5 * doy + 2) / 153;
  int d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  int y = yoe + era * 400 + (m <= 2);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return std::u16string(buf, buf + 10);
}

std::u16string SizeText(int64_t size) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%lld KB",
                        static_cast<long long>((size + 1023) / 1024));
  return std::u16string(buf, buf + n);
}

std::u16string CellText(const Row& r, int column) {
  switch (column) {
    case 0:
      return r.title;
    case 1:
      return r.author;
    case 2:
      return DateText(r.days);
    default:
      return SizeText(r.size);
  }
}

// ------------------------------------------------------------------ ours

// One headless platform with a form holding the string tree; the owner
// data of a node is the index of its row.
class OurTree {
 public:
  // A fresh tree of every row in its original order. Each node holds its
  // row in its data area, as the program's lists keep their records, with
  // the row's original place for putting the order back.
  struct NodeRow {
    Row row;
    int index;
  };
  static NodeRow& Of(TBaseVirtualTree* t, PVirtualNode n) {
    return *static_cast<NodeRow*>(t->GetNodeData(n));
  }
  void Build() {
    delete tree_;
    const std::vector<Row>& rows = Rows();
    tree_ = new TVirtualStringTree(env_.form());
    tree_->SetNodeDataSize(sizeof(NodeRow));
    tree_->SetParent(env_.form());
    tree_->SetBounds(0, 0, kWidth, kHeight);
    tree_->SetOptions(
        (tree_->Options() & ~(toShowRoot | toShowTreeLines | toShowButtons)) |
        toFullRowSelect | toMultiSelect);
    auto* header = tree_->Header();
    const char16_t* names[] = {u"书名", u"作者", u"日期", u"大小"};
    const int widths[] = {520, 260, 240, 240};
    for (int c = 0; c < 4; ++c) {
      auto* column = header->Columns()->Add();
      column->SetText(names[c]);
      column->SetWidth(widths[c]);
    }
    header->SetOptions(header->Options() | hoVisible);
    tree_->OnGetText = [](TBaseVirtualTree* t, PVirtualNode n,
                          TColumnIndex column, TVSTTextType,
                          std::u16string& text) {
      text = CellText(Of(t, n).row, column < 0 ? 0 : column);
    };
    tree_->OnCompareNodes = [](TBaseVirtualTree* t, PVirtualNode a,
                               PVirtualNode b, TColumnIndex column,
                               int& result) {
      const NodeRow& x = Of(t, a);
      const NodeRow& y = Of(t, b);
      result = column == 0 ? x.row.title.compare(y.row.title)
                           : (x.index > y.index) - (x.index < y.index);
    };
    tree_->OnFreeNode = [](TBaseVirtualTree* t, PVirtualNode n) {
      Of(t, n).~NodeRow();
    };
    tree_->BeginUpdate();
    tree_->SetRootNodeCount(kRows);
    int i = 0;
    for (PVirtualNode n = tree_->GetFirstNoInit(); n; n = n->NextSibling, ++i)
      new (tree_->GetNodeData(n)) NodeRow{rows[i], i};
    tree_->EndUpdate();
    tree_->HandleNeeded();
  }
  void Repaint() {
    tree_->Invalidate();
    UpdateWindow(tree_->Handle());
  }
  TVirtualStringTree* tree() { return tree_; }
  Headless& headless() { return env_.headless(); }

 private:
  bench::HeadlessForm env_{kWidth, kHeight};
  TVirtualStringTree* tree_ = nullptr;
};

OurTree& Ours() {
  static OurTree* ours = [] {
    auto* o = new OurTree;
    o->Build();
    o->Repaint();
    return o;
  }();
  return *ours;
}

void BM_VirtualTreeFirstPaint(benchmark::State& state) {
  OurTree& o = Ours();
  for (auto _ : state) {
    state.PauseTiming();
    o.Build();
    state.ResumeTiming();
    UpdateWindow(o.tree()->Handle());
  }
}
BENCHMARK(BM_VirtualTreeFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_VirtualTreeSortByTitle(benchmark::State& state) {
  OurTree& o = Ours();
  for (auto _ : state) {
    state.PauseTiming();
    o.tree()->Sort(nullptr, 1, sdAscending);  // the original order
    o.Repaint();
    state.ResumeTiming();
    o.tree()->SortTree(0, sdAscending, false);
    UpdateWindow(o.tree()->Handle());
  }
}
BENCHMARK(BM_VirtualTreeSortByTitle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_VirtualTreeEndAndRepaint(benchmark::State& state) {
  OurTree& o = Ours();
  for (auto _ : state) {
    state.PauseTiming();
    o.tree()->SetOffsetY(0);
    o.tree()->SetFocusedNode(o.tree()->GetFirstNoInit());
    o.Repaint();
    state.ResumeTiming();
    // What the End key does: the last visible node takes the focus and is
    // scrolled into view.
    PVirtualNode last = o.tree()->GetLastVisibleNoInit();
    o.tree()->SetFocusedNode(last);
    o.tree()->ScrollIntoView(last, false);
    UpdateWindow(o.tree()->Handle());
  }
}
BENCHMARK(BM_VirtualTreeEndAndRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Select all walks the list: in load order the nodes lie in memory order;
// after a sort by title the walk visits them scattered, which the second
// variant measures.
void SelectAllAndRepaint(benchmark::State& state, TColumnIndex order) {
  OurTree& o = Ours();
  for (auto _ : state) {
    state.PauseTiming();
    o.tree()->SortTree(order, sdAscending, false);
    o.tree()->ClearSelection();
    o.Repaint();
    state.ResumeTiming();
    o.tree()->SelectAll(false);
    UpdateWindow(o.tree()->Handle());
  }
}
void BM_VirtualTreeSelectAllAndRepaint(benchmark::State& state) {
  SelectAllAndRepaint(state, 1);
}
BENCHMARK(BM_VirtualTreeSelectAllAndRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
void BM_VirtualTreeSelectAllAfterSortAndRepaint(benchmark::State& state) {
  SelectAllAndRepaint(state, 0);
}
BENCHMARK(BM_VirtualTreeSelectAllAfterSortAndRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// ------------------------------------------------------------------ Qt

#ifdef QS_BENCH_QT
// The rows through a permutation; sorting is a stable sort of the
// permutation over the cached keys (the titles as stored).
class RowModel : public QAbstractItemModel {
 public:
  RowModel() : perm_(kRows) { Reset(); }
  void Reset() {
    beginResetModel();
    std::iota(perm_.begin(), perm_.end(), 0);
    endResetModel();
  }
  QModelIndex index(int row, int column,
                    const QModelIndex& parent) const override {
    if (parent.isValid() || row < 0 || row >= kRows) return {};
    return createIndex(row, column);
  }
  QModelIndex parent(const QModelIndex&) const override { return {}; }
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : kRows;
  }
  int columnCount(const QModelIndex&) const override { return 4; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    std::u16string text = CellText(Rows()[perm_[index.row()]], index.column());
    return QString::fromUtf16(text.data(), static_cast<int>(text.size()));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char16_t* names[] = {u"书名", u"作者", u"日期", u"大小"};
    return QString::fromUtf16(names[section]);
  }
  void sort(int column, Qt::SortOrder order) override {
    emit layoutAboutToBeChanged();
    const std::vector<Row>& rows = Rows();
    auto less = [&](int a, int b) {
      int r = column == 0 ? rows[a].title.compare(rows[b].title)
                          : (a > b) - (a < b);
      return order == Qt::AscendingOrder ? r < 0 : r > 0;
    };
    std::stable_sort(perm_.begin(), perm_.end(), less);
    emit layoutChanged();
  }

 private:
  std::vector<int> perm_;
};

struct QtSide {
  QtSide() {
    bench::UseOwnQtRuntimeDir();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QApplication>(argc, argv);
  }
  // A fresh view over a fresh model.
  void Build() {
    view.reset();
    model = std::make_unique<RowModel>();
    view = std::make_unique<QTreeView>();
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setModel(model.get());
    const int widths[] = {520, 260, 240, 240};
    for (int c = 0; c < 4; ++c) view->header()->resizeSection(c, widths[c]);
    view->resize(kWidth, kHeight);
  }
  int argc = 1;
  char name[6] = "bench";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  std::unique_ptr<RowModel> model;
  std::unique_ptr<QTreeView> view;
};

QtSide& QtPeer() {
  static QtSide* side = [] {
    auto* s = new QtSide;
    s->Build();
    s->view->show();
    QApplication::processEvents();
    return s;
  }();
  return *side;
}

void BM_QTreeViewFirstPaint(benchmark::State& state) {
  QtSide& q = QtPeer();
  for (auto _ : state) {
    state.PauseTiming();
    q.Build();
    state.ResumeTiming();
    // Shown, laid out and painted, as our window is by its first paint.
    q.view->show();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_QTreeViewFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QTreeViewSortByTitle(benchmark::State& state) {
  QtSide& q = QtPeer();
  for (auto _ : state) {
    state.PauseTiming();
    q.model->Reset();
    q.view->repaint();
    state.ResumeTiming();
    q.model->sort(0, Qt::AscendingOrder);
    q.view->repaint();
  }
}
BENCHMARK(BM_QTreeViewSortByTitle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_QTreeViewEndAndRepaint(benchmark::State& state) {
  QtSide& q = QtPeer();
  for (auto _ : state) {
    state.PauseTiming();
    q.view->scrollToTop();
    q.view->setCurrentIndex(q.model->index(0, 0, {}));
    q.view->repaint();
    state.ResumeTiming();
    q.view->setCurrentIndex(q.model->index(kRows - 1, 0, {}));
    q.view->scrollToBottom();
    q.view->repaint();
  }
}
BENCHMARK(BM_QTreeViewEndAndRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_QTreeViewSelectAllAndRepaint(benchmark::State& state) {
  QtSide& q = QtPeer();
  for (auto _ : state) {
    state.PauseTiming();
    q.view->clearSelection();
    q.view->repaint();
    state.ResumeTiming();
    q.view->selectAll();
    q.view->repaint();
  }
}
BENCHMARK(BM_QTreeViewSelectAllAndRepaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
#endif

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

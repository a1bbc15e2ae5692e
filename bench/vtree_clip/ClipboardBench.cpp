// A string tree of 100,000 top-level nodes, each with one child, in four
// columns, headless; the 100,000 top-level nodes are selected (with their
// children, 200,000 nodes travel) and copied to the clipboard:
// - CopyToClipboard and the native node data rendered into a global block,
//   as a paste in this program asks for it;
// - CopyToClipboard and the clipboard flushed, which renders every format
//   the tree offers (native, HTML, RTF twice, CSV, Unicode and plain text),
//   as when the program ends or another program pastes (its first
//   iteration in the process reported apart, as first_ms);
// - the baseline: SaveToStream of the same nodes into a memory stream;
// - pasting the copy into a second tree of 100,000 top-level nodes, as the
//   children of its first node or before it (where every later node takes
//   a new index);
// - cutting the selection and pasting it at the end of the same tree, at
//   10,000 and 100,000 nodes: every node moves.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/FirstRun.h"
#include "platform/core/GlobalMem.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Streams.h"
#include "platform/session/HeadlessSession.h"
#include "platform/shell/OleClipboard.h"
#include "platform/user/Platform.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

constexpr int kWidth = 1280, kHeight = 800;

class Bench {
 public:
  explicit Bench(int rows) {
    form_ = new TForm(nullptr);
    form_->SetBounds(0, 0, kWidth, kHeight);
    form_->HandleNeeded();
    form_->Show();
    tree_ = new TVirtualStringTree(form_);
    tree_->SetParent(form_);
    tree_->SetBounds(0, 0, kWidth, kHeight);
    tree_->SetOptions(tree_->Options() | toMultiSelect);
    TVTHeader* header = tree_->Header();
    for (int w : {300, 260, 240, 240}) header->Columns()->Add()->SetWidth(w);
    header->SetOptions(header->Options() | hoVisible);
    tree_->OnGetText = [](TBaseVirtualTree*, PVirtualNode n, TColumnIndex c,
                          TVSTTextType, std::u16string& text) {
      text = c <= 0
                 ? u"book " + std::u16string(1, char16_t(u'0' + n->Index % 10))
                 : u"cell";
    };
    // Each node's owner data travels with it: eight bytes.
    tree_->OnSaveNode = [](TBaseVirtualTree*, PVirtualNode n, TStream& s) {
      uint64_t v = n->Index;
      s.WriteBuffer(&v, sizeof v);
    };
    tree_->BeginUpdate();
    tree_->SetRootNodeCount(static_cast<uint32_t>(rows));
    for (PVirtualNode n = tree_->GetFirst(); n; n = n->NextSibling)
      tree_->SetChildCount(n, 1);
    tree_->EndUpdate();
    tree_->HandleNeeded();
    headless_->PumpUntilIdle();
    tree_->BeginUpdate();
    for (PVirtualNode n = tree_->GetFirst(); n; n = n->NextSibling)
      tree_->AddToSelection(n);
    tree_->EndUpdate();
  }
  ~Bench() {
    OleSetClipboard(nullptr);
    delete form_;
  }
  TVirtualStringTree* tree() { return tree_; }

 private:
  HeadlessSession session_;
  Headless* headless_ = &session_.headless();
  TForm* form_ = nullptr;
  TVirtualStringTree* tree_ = nullptr;
};

void BM_CopyWithNativeData(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    b.tree()->CopyToClipboard();
    IDataObject* data = nullptr;
    OleGetClipboard(&data);
    FORMATETC f;
    f.cfFormat = CF_VIRTUALTREE;
    f.tymed = TYMED_HGLOBAL;
    STGMEDIUM m;
    if (!data || data->GetData(&f, &m) != S_OK) {
      state.SkipWithError("no native data");
      break;
    }
    bytes = GlobalSize(m.hGlobal);
    ReleaseStgMedium(&m);
    data->Release();
    state.PauseTiming();
    OleSetClipboard(nullptr);
    state.ResumeTiming();
  }
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_CopyWithNativeData)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CopyAndFlushEveryFormat(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  static bench::FirstRun first;
  for (auto _ : state) {
    first.Begin();
    b.tree()->CopyToClipboard();
    OleFlushClipboard();
    first.End();
    state.PauseTiming();
    OleSetClipboard(nullptr);
    state.ResumeTiming();
  }
  first.Report(state);
}
BENCHMARK(BM_CopyAndFlushEveryFormat)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SaveToStreamBaseline(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream stream;
    b.tree()->SaveToStream(stream);
    bytes = size_t(stream.Size());
  }
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_SaveToStreamBaseline)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Pasting the copied nodes into a second tree of as many top-level nodes:
// at its end, or before its first node (every later node renumbered).
void BM_PasteIntoAnotherTree(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  b.tree()->CopyToClipboard();
  auto* other = new TVirtualStringTree(b.tree()->Owner());
  other->SetParent(b.tree()->Parent());
  other->SetBounds(0, 0, kWidth, kHeight);
  const auto mode = TVTNodeAttachMode(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    other->Clear();
    other->SetRootNodeCount(static_cast<uint32_t>(state.range(0)));
    other->SetFocusedNode(other->GetFirst());
    other->SetDefaultPasteMode(mode);
    state.ResumeTiming();
    other->PasteFromClipboard();
  }
  if (other->RootNodeCount() != 2 * uint32_t(state.range(0)) &&
      mode != amAddChildLast)
    state.SkipWithError("the paste did not arrive");
}
BENCHMARK(BM_PasteIntoAnotherTree)
    ->Args({100000, amAddChildLast})
    ->Args({100000, amInsertBefore})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Cutting the selected top-level nodes and pasting them into the same tree
// at its end: every node is moved, none copied.
void BM_CutAndPasteWithinTheTree(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    b.tree()->CutToClipboard();
    b.tree()->SetFocusedNode(nullptr);
    b.tree()->PasteFromClipboard();
    state.PauseTiming();
    OleSetClipboard(nullptr);
    b.tree()->BeginUpdate();
    for (PVirtualNode n = b.tree()->GetFirst(); n; n = n->NextSibling)
      b.tree()->AddToSelection(n);
    b.tree()->EndUpdate();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CutAndPasteWithinTheTree)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

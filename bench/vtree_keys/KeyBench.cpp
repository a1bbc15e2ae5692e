// An incremental-search keystroke on a flat string tree of 10,000 and of
// 1,000,000 rows in a 1280 x 800 window, headless: every row's text starts
// with "a", so typing "a" again and again moves the focus to the next row
// (the search's repeat mode), clearing the selection, selecting the hit
// and scrolling it into view. The cost must not grow with the rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/framework/Forms.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

constexpr int kWidth = 1280, kHeight = 800;

class SearchTree : public TVirtualStringTree {
 public:
  explicit SearchTree(TComponent* owner) : TVirtualStringTree(owner) {}
};

void BM_SearchKeystroke(benchmark::State& state) {
  HeadlessSession session(std::make_unique<Headless>(SIZE{kWidth, kHeight}));
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, kWidth, kHeight);
  form->HandleNeeded();
  auto* tree = new SearchTree(form);
  tree->SetParent(form);
  tree->SetBounds(0, 0, kWidth - 16, kHeight - 40);
  tree->OnGetText = [](TBaseVirtualTree*, PVirtualNode n, TColumnIndex,
                       TVSTTextType, std::u16string& text) {
    text = u"a" + std::u16string(1, char16_t(u'b' + n->Index % 20));
  };
  tree->BeginUpdate();
  tree->SetRootNodeCount(static_cast<uint32_t>(state.range(0)));
  tree->EndUpdate();
  tree->SetIncrementalSearch(isAll);
  form->Show();
  while (session.Pump() > 0) {
  }
  tree->SetFocusedNode(tree->GetFirst());
  tree->IncrementalSearch(u'a');
  for (auto _ : state) tree->IncrementalSearch(u'a');
  state.counters["rows"] = static_cast<double>(state.range(0));
  delete form;
}
BENCHMARK(BM_SearchKeystroke)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

// The tree at scale, headless:
// - a flat tree of 1,000,000 nodes saved to and loaded from a memory stream,
//   beside memcpy of the same bytes (the floor);
// - 1,000 and 1,000,000 rows of four columns exported as CSV, HTML and RTF,
//   reported as output bytes per second, beside a fresh string of the
//   largest output's size written once.
// The save and the exports also report their first iteration in the process
// (first_ms, first_MB/s), into memory not used before.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/FirstRun.h"
#include "platform/core/LargeBlock.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Streams.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

constexpr int kNodes = 1000000;

HeadlessSession& TheWorld() {
  static HeadlessSession session;
  return session;
}

// A string tree without a window whose cells are made from the row index.
std::unique_ptr<TVirtualStringTree> NewTree(bool columns) {
  TheWorld();
  auto tree = std::make_unique<TVirtualStringTree>(nullptr);
  tree->SetNodeDataSize(0);
  tree->SetOptions(tree->Options() & ~(toSaveCaptions | toInitOnSave));
  if (columns) {
    const char16_t* names[] = {u"书名", u"作者", u"日期", u"大小"};
    for (const char16_t* n : names) {
      TVirtualTreeColumn* c = tree->Header()->Columns()->Add();
      c->SetText(n);
      c->SetWidth(120);
    }
  }
  tree->OnGetText = [](TBaseVirtualTree*, PVirtualNode n, TColumnIndex column,
                       TVSTTextType, std::u16string& text) {
    static const std::u16string kTitles[] = {u"红楼梦", u"A \"quoted\" <book>",
                                             u"西游记, 上", u"Plain title"};
    switch (column) {
      case 0:
        text = kTitles[n->Index % 4];
        break;
      case 1:
        text = u"作者" + std::u16string(1, char16_t(u'A' + n->Index % 26));
        break;
      case 2:
        text = u"2008-03-14";
        break;
      default: {
        std::string s = std::to_string(n->Index * 7 % 100000) + " KB";
        text.assign(s.begin(), s.end());
      }
    }
  };
  return tree;
}

void Fill(TBaseVirtualTree* tree, int count) {
  tree->BeginUpdate();
  tree->SetRootNodeCount(count);
  tree->EndUpdate();
}

void BM_SaveStream(benchmark::State& state) {
  auto tree = NewTree(false);
  Fill(tree.get(), kNodes);
  int64_t bytes = 0;
  static bench::FirstRun first;
  for (auto _ : state) {
    first.Begin();
    TMemoryStream stream;
    tree->SaveToStream(stream);
    bytes = stream.Size();
    benchmark::DoNotOptimize(stream.Memory());
    first.End();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["bytes"] = double(bytes);
  first.Report(state, bytes);
}
BENCHMARK(BM_SaveStream)->Unit(benchmark::kMillisecond);

void BM_LoadStream(benchmark::State& state) {
  auto tree = NewTree(false);
  Fill(tree.get(), kNodes);
  TMemoryStream stream;
  tree->SaveToStream(stream);
  for (auto _ : state) {
    stream.SetPosition(0);
    tree->LoadFromStream(stream);
  }
  state.SetBytesProcessed(state.iterations() * stream.Size());
}
BENCHMARK(BM_LoadStream)->Unit(benchmark::kMillisecond);

// The floor: the bytes of the same stream copied.
void BM_MemcpyStreamBytes(benchmark::State& state) {
  auto tree = NewTree(false);
  Fill(tree.get(), kNodes);
  TMemoryStream stream;
  tree->SaveToStream(stream);
  size_t size = size_t(stream.Size());
  std::vector<uint8_t> to(size);
  for (auto _ : state) {
    std::memcpy(to.data(), stream.Memory(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_MemcpyStreamBytes)->Unit(benchmark::kMillisecond);

template <int kKind>
void BM_Export(benchmark::State& state) {
  auto tree = NewTree(true);
  Fill(tree.get(), int(state.range(0)));
  // The first rendering initialises every node: not part of the export.
  tree->ContentToText(tstAll, ',');
  size_t bytes = 0;
  static std::map<int64_t, bench::FirstRun> firsts;
  bench::FirstRun& first = firsts[state.range(0)];
  for (auto _ : state) {
    first.Begin();
    std::string out = kKind == 0   ? tree->ContentToText(tstAll, ',')
                      : kKind == 1 ? tree->ContentToHTML(tstAll)
                                   : tree->ContentToRTF(tstAll);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
    first.End();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
  first.Report(state, int64_t(bytes));
}
void BM_ExportCsv(benchmark::State& s) { BM_Export<0>(s); }
void BM_ExportHtml(benchmark::State& s) { BM_Export<1>(s); }
void BM_ExportRtf(benchmark::State& s) { BM_Export<2>(s); }
BENCHMARK(BM_ExportCsv)->Arg(1000)->Arg(kNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportHtml)->Arg(1000)->Arg(kNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportRtf)->Arg(1000)->Arg(kNodes)->Unit(benchmark::kMillisecond);

// The floor of a large export: a result string of the million-row HTML's
// size, reserved and written once, as the exports write theirs.
void BM_FreshResultOfHtmlSize(benchmark::State& state) {
  static const size_t bytes = [] {
    auto tree = NewTree(true);
    Fill(tree.get(), kNodes);
    return tree->ContentToHTML(tstAll).size();
  }();
  for (auto _ : state) {
    std::string out;
    out.reserve(bytes);
    AdviseLargePages(out.data(), bytes);
    out.append(bytes, 'x');
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_FreshResultOfHtmlSize)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

// The window system's bookkeeping beside plain containers doing the least
// the same job needs, in one run:
//  - creating and destroying 10,000 child windows of one parent (every
//    window gets its CBT-free creation messages, WM_NCCALCSIZE, WM_SIZE,
//    WM_MOVE, WM_DESTROY and WM_NCDESTROY), against allocating and freeing
//    10,000 records of the same size in a vector;
//  - dispatching 1,000,000 posted messages (PostMessage, PeekMessage,
//    DispatchMessage to a window procedure), against pushing and popping the
//    same records through a std::deque with a direct call.
// On the headless display.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#include "platform/backend/Headless.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

namespace {

using namespace qs;

constexpr int kChildren = 10000;
constexpr int kMessages = 1000000;

uint64_t g_sink = 0;

LRESULT CountingProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) {
    g_sink += wp;
    return 0;
  }
  return DefWindowProcW(h, m, wp, lp);
}

struct Env {
  Env() : platform(std::make_unique<Headless>()) {
    WNDCLASSW wc;
    wc.lpfnWndProc = &CountingProc;
    wc.lpszClassName = u"BenchWindow";
    RegisterClassW(&wc);
  }
  Platform platform;
};

void BM_CreateDestroyChildren(benchmark::State& state) {
  Env env;
  HWND parent = CreateWindowExW(0, u"BenchWindow", nullptr, WS_POPUP, 0, 0, 800,
                                600, nullptr, nullptr, nullptr, nullptr);
  std::vector<HWND> kids(kChildren);
  for (auto _ : state) {
    for (int i = 0; i < kChildren; ++i) {
      kids[i] = CreateWindowExW(
          0, u"BenchWindow", nullptr, WS_CHILD | WS_VISIBLE, (i % 100) * 8,
          (i / 100) * 6, 8, 6, parent, nullptr, nullptr, nullptr);
    }
    for (int i = kChildren - 1; i >= 0; --i) DestroyWindow(kids[i]);
  }
  DestroyWindow(parent);
  state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_CreateDestroyChildren)->Unit(benchmark::kMillisecond);

void BM_CreateDestroyFloor(benchmark::State& state) {
  const size_t record = Platform::WindowRecordSize();
  std::vector<std::unique_ptr<char[]>> v(kChildren);
  for (auto _ : state) {
    for (int i = 0; i < kChildren; ++i) v[i] = std::make_unique<char[]>(record);
    benchmark::DoNotOptimize(v.data());
    for (int i = kChildren - 1; i >= 0; --i) v[i].reset();
  }
  state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(BM_CreateDestroyFloor)->Unit(benchmark::kMillisecond);

void BM_DispatchPosted(benchmark::State& state) {
  Env env;
  HWND h = CreateWindowExW(0, u"BenchWindow", nullptr, WS_POPUP, 0, 0, 10, 10,
                           nullptr, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) PostMessageW(h, WM_USER, 1, 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  benchmark::DoNotOptimize(g_sink);
  DestroyWindow(h);
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_DispatchPosted)->Unit(benchmark::kMillisecond);

void BM_DispatchFloor(benchmark::State& state) {
  std::deque<MSG> q;
  HWND h = reinterpret_cast<HWND>(uintptr_t(1));
  LRESULT (*volatile proc)(HWND, UINT, WPARAM, LPARAM) = &CountingProc;
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) {
      MSG m;
      m.hwnd = h;
      m.message = WM_USER;
      m.wParam = 1;
      q.push_back(m);
    }
    while (!q.empty()) {
      MSG m = q.front();
      q.pop_front();
      proc(m.hwnd, m.message, m.wParam, m.lParam);
    }
  }
  benchmark::DoNotOptimize(g_sink);
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_DispatchFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

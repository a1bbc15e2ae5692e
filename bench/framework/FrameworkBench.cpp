// The component framework's cost over the window system, in one run:
//  - creating and freeing a form of 1,000 controls: panels aligned top, left
//    and client, nested three deep (39 panels), holding labels (961), against
//    creating and destroying the same 40 windows at the same places with the
//    bare window calls, and against the same interface made of windows only
//    (the labels as 961 more windows);
//  - one full relayout of that form after a resize, against moving the same
//    windows to the same new places with SetWindowPos.
// On the headless display.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Forms.h"
#include "platform/framework/Label.h"
#include "platform/framework/Panel.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"

namespace {

using namespace qs;

constexpr int kControls = 1000;
constexpr int kDepth = 3;

struct Env {
  Env() {
    WNDCLASSW wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"BareWindow";
    RegisterClassW(&wc);
  }
  HeadlessSession session;
};

// Builds the form: at each level a panel aligned top, one left and one
// client, three levels deep; then labels spread over the panels until the
// form holds kControls controls.
TForm* BuildForm(std::vector<TPanel*>* panels) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 1000, 700);
  form->HandleNeeded();
  std::vector<TWinControl*> level{form};
  for (int depth = 0; depth < kDepth; ++depth) {
    std::vector<TWinControl*> next;
    for (TWinControl* parent : level) {
      for (TAlign align : {alTop, alLeft, alClient}) {
        auto* p = new TPanel(form);
        p->SetBounds(0, 0, 60, 40);
        p->SetAlign(align);
        p->SetParent(parent);
        panels->push_back(p);
        next.push_back(p);
      }
    }
    level = next;
  }
  int count = int(panels->size());
  for (int i = 0; count < kControls; ++i, ++count) {
    auto* label = new TLabel(form);
    label->SetAutoSize(false);
    label->SetBounds(2, 2 + (i / int(panels->size())) % 8 * 4, 30, 12);
    label->SetCaption("书名");
    label->SetParent((*panels)[size_t(i) % panels->size()]);
  }
  return form;
}

// Where the framework put every panel window (relative to its parent).
std::vector<std::pair<int, RECT>> Places(const std::vector<TPanel*>& panels) {
  std::vector<std::pair<int, RECT>> out;
  for (TPanel* p : panels) {
    int parent = -1;
    for (size_t j = 0; j < panels.size(); ++j)
      if (panels[j] == p->Parent()) parent = int(j);
    out.emplace_back(parent, p->BoundsRect());
  }
  return out;
}

// The places of the form's panel windows, from a form built once.
std::vector<std::pair<int, RECT>> FormPlaces() {
  std::vector<TPanel*> panels;
  TForm* form = BuildForm(&panels);
  auto places = Places(panels);
  delete form;
  return places;
}

// A frame and one child window at each place; returns the frame.
HWND CreateBareWindows(const std::vector<std::pair<int, RECT>>& places,
                       std::vector<HWND>* windows) {
  HWND frame = CreateWindowExW(0, u"BareWindow", u"",
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                               1000, 700, nullptr, nullptr, nullptr, nullptr);
  windows->resize(places.size());
  for (size_t i = 0; i < places.size(); ++i) {
    const auto& [parent, r] = places[i];
    (*windows)[i] = CreateWindowExW(
        0, u"BareWindow", u"",
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r.left,
        r.top, r.right - r.left, r.bottom - r.top,
        parent < 0 ? frame : (*windows)[size_t(parent)], nullptr, nullptr,
        nullptr);
  }
  return frame;
}

void BM_FrameworkFormCreateFree(benchmark::State& state) {
  Env env;
  for (auto _ : state) {
    std::vector<TPanel*> panels;
    TForm* form = BuildForm(&panels);
    delete form;
  }
  state.counters["controls"] = kControls;
}
BENCHMARK(BM_FrameworkFormCreateFree)->Unit(benchmark::kMillisecond);

void BM_BareWindowsCreateDestroy(benchmark::State& state) {
  Env env;
  std::vector<std::pair<int, RECT>> places = FormPlaces();
  std::vector<HWND> windows(places.size());
  for (auto _ : state) {
    HWND frame = CreateBareWindows(places, &windows);
    DestroyWindow(frame);
  }
}
BENCHMARK(BM_BareWindowsCreateDestroy)->Unit(benchmark::kMillisecond);

// The same user interface made of windows only: the labels as 961 more child
// windows of their panels.
void BM_BareWindowsWithLabelWindowsCreateDestroy(benchmark::State& state) {
  Env env;
  std::vector<std::pair<int, RECT>> places = FormPlaces();
  std::vector<HWND> windows(places.size());
  for (auto _ : state) {
    HWND frame = CreateBareWindows(places, &windows);
    for (int i = 0; i < kControls - int(places.size()); ++i) {
      CreateWindowExW(0, u"BareWindow", u"书名", WS_CHILD | WS_VISIBLE, 2,
                      2 + (i / int(places.size())) % 8 * 4, 30, 12,
                      windows[size_t(i) % windows.size()], nullptr, nullptr,
                      nullptr);
    }
    DestroyWindow(frame);
  }
}
BENCHMARK(BM_BareWindowsWithLabelWindowsCreateDestroy)
    ->Unit(benchmark::kMillisecond);

void BM_FrameworkRelayout(benchmark::State& state) {
  Env env;
  std::vector<TPanel*> panels;
  TForm* form = BuildForm(&panels);
  bool big = false;
  for (auto _ : state) {
    big = !big;
    form->SetBounds(0, 0, big ? 1200 : 1000, big ? 800 : 700);
  }
  delete form;
}
BENCHMARK(BM_FrameworkRelayout)->Unit(benchmark::kMicrosecond);

void BM_BareWindowsMove(benchmark::State& state) {
  Env env;
  std::vector<TPanel*> panels;
  TForm* form = BuildForm(&panels);
  auto small = Places(panels);
  form->SetBounds(0, 0, 1200, 800);
  auto large = Places(panels);
  delete form;
  std::vector<HWND> windows;
  HWND frame = CreateBareWindows(small, &windows);
  bool big = false;
  for (auto _ : state) {
    big = !big;
    const auto& to = big ? large : small;
    SetWindowPos(frame, nullptr, 0, 0, big ? 1200 : 1000, big ? 800 : 700,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    for (size_t i = 0; i < to.size(); ++i) {
      const RECT& r = to[i].second;
      SetWindowPos(windows[i], nullptr, r.left, r.top, r.right - r.left,
                   r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  DestroyWindow(frame);
}
BENCHMARK(BM_BareWindowsMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

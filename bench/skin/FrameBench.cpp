// The skinned frame of a 1280 x 800 window carrying the program's skin, in
// one run beside the classic frame of a window of the same size:
// - a full non-client repaint (goal: at most 1 ms);
// - the window activated and deactivated (goal: at most 2 ms each);
// - 1,000 repaints leave no drawing objects and no memory behind
//   (counters: drawing objects and resident kilobytes gained).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "platform/framework/Filer.h"
#include "platform/framework/Forms.h"
#include "platform/gdi/Gdi.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"
#include "skin/EmbeddedSkin.h"
#include "skin/SkinData.h"
#include "skin/SkinManage.h"
#include "skin/SkinMessages.h"

namespace qs {
namespace {

long ResidentKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A window of 1280 x 800 with or without the skin, and another window to
// take the activation away.
class FrameWindow {
 public:
  explicit FrameWindow(bool skinned)
      : session_(std::make_unique<Headless>(SIZE{1400, 900})) {
    form_ = new TForm(nullptr);
    LoadComponents(*form_, [&] {
      form_->SetBounds(0, 0, 1280, 800);
      form_->SetCaption("Quillstack v1.00.20080314");
      auto* skin = new TSkinData(form_);
      ReadStoredProperty(*skin, "SkinStream", EmbeddedSkinStream());
      skin->SetActive(skinned);
    });
    form_->Show();
    other_ = new TForm(nullptr);
    other_->SetBounds(1300, 850, 80, 40);
    other_->SetTag(kNeverSkinTag);
    other_->Show();
    SetForegroundWindow(form_->Handle());
    session_.headless().Run(400);
    skinned_ = SendMessageW(form_->Handle(), kSkinnedQueryMsg, 0, 0) == 1;
  }
  ~FrameWindow() {
    delete other_;
    delete form_;
  }
  HWND Window() const { return form_->Handle(); }
  HWND Other() const { return other_->Handle(); }
  bool Skinned() const { return skinned_; }
  void Repaint() {
    RedrawWindow(Window(), nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
  }
  Headless& headless() { return session_.headless(); }
  size_t GdiObjects() { return session_.platform().gdi().LiveObjects(); }

 private:
  HeadlessSession session_;
  TForm* form_ = nullptr;
  TForm* other_ = nullptr;
  bool skinned_ = false;
};

void FullRepaint(benchmark::State& state, bool skinned) {
  FrameWindow w(skinned);
  if (w.Skinned() != skinned) state.SkipWithError("skinning is not as asked");
  w.Repaint();
  for (auto _ : state) w.Repaint();
}
BENCHMARK_CAPTURE(FullRepaint, skinned, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FullRepaint, classic, false)->Unit(benchmark::kMicrosecond);

// Half the iterations activate the window, half deactivate it: each is one
// of the two.
void Activation(benchmark::State& state, bool skinned) {
  FrameWindow w(skinned);
  if (w.Skinned() != skinned) state.SkipWithError("skinning is not as asked");
  bool active = true;
  for (auto _ : state) {
    SetForegroundWindow(active ? w.Other() : w.Window());
    active = !active;
  }
}
BENCHMARK_CAPTURE(Activation, skinned, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Activation, classic, false)->Unit(benchmark::kMicrosecond);

void ThousandRepaintsLeaveNothing(benchmark::State& state) {
  FrameWindow w(true);
  for (int i = 0; i < 10; ++i) w.Repaint();
  const size_t objects = w.GdiObjects();
  const long rss = ResidentKb();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) w.Repaint();
  }
  state.counters["gdi_objects_gained"] =
      double(w.GdiObjects()) - double(objects);
  state.counters["resident_kb_gained"] = double(ResidentKb() - rss);
}
BENCHMARK(ThousandRepaintsLeaveNothing)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace qs

BENCHMARK_MAIN();

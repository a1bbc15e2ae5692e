#include "platform/framework/Timer.h"

#include "platform/user/Platform.h"

namespace qs {

namespace {

constexpr char16_t kUtilityClass[] = u"TUtilityWindow";
constexpr UINT_PTR kTimerId = 1;

}  // namespace

HWND AllocateHWnd(TWndMethod method) {
  Platform* p = Platform::Current();
  HINSTANCE instance = p ? p->ProgramInstance() : nullptr;
  WNDCLASSW wc;
  if (!GetClassInfoW(instance, kUtilityClass, &wc)) {
    WNDCLASSW reg;
    reg.lpfnWndProc = &DefWindowProcW;
    reg.hInstance = instance;
    reg.lpszClassName = kUtilityClass;
    RegisterClassW(&reg);
  }
  HWND wnd = CreateWindowExW(WS_EX_TOOLWINDOW, kUtilityClass, u"", WS_POPUP, 0,
                             0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!wnd) return nullptr;
  WNDPROC proc = AllocateWindowProc(
      [method = std::move(method)](HWND, UINT msg, WPARAM wp, LPARAM lp) {
        TMessage m{msg, wp, lp, 0};
        method(m);
        return m.Result;
      });
  SetWindowLongPtrW(wnd, GWLP_USERDATA, LONG_PTR(proc));
  SetWindowLongPtrW(wnd, GWLP_WNDPROC, LONG_PTR(proc));
  return wnd;
}

void DeallocateHWnd(HWND wnd) {
  if (!wnd || !IsWindow(wnd)) return;
  auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  SetWindowLongPtrW(wnd, GWLP_WNDPROC, LONG_PTR(&DefWindowProcW));
  DestroyWindow(wnd);
  if (proc) FreeWindowProc(proc);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  window_ = AllocateHWnd([this](TMessage& m) {
    if (m.Msg == WM_TIMER && m.WParam == kTimerId) {
      Timer();
      return;
    }
    m.Result = DefWindowProcW(window_, m.Msg, m.WParam, m.LParam);
  });
  UpdateTimer();
}

TTimer::~TTimer() {
  enabled_ = false;
  UpdateTimer();
  DeallocateHWnd(window_);
}

void TTimer::PublishProperties(TPublished<TTimer>& p) {
  p.Boolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled);
  p.Ordinal("Interval", &TTimer::Interval, &TTimer::SetInterval);
}

void TTimer::SetEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  UpdateTimer();
}

void TTimer::SetInterval(UINT v) {
  if (interval_ == v) return;
  interval_ = v;
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  if (!window_) return;
  if (running_) KillTimer(window_, kTimerId);
  running_ = false;
  if (enabled_ && interval_ > 0 && !ComponentState().Contains(csDestroying)) {
    running_ = SetTimer(window_, kTimerId, interval_, nullptr) != 0;
  }
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

}  // namespace qs

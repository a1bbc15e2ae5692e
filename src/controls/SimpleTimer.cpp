#include "controls/SimpleTimer.h"

#include <unordered_set>

#include "platform/user/WinUser.h"

namespace qs {

class TSimpleTimerHandler {
 public:
  TSimpleTimerHandler();
  ~TSimpleTimerHandler();

  HWND Window() const { return window_; }
  int active_count = 0;
  // The timers alive, so that a late WM_TIMER for a freed timer's id is
  // dropped instead of being taken for an object.
  std::unordered_set<UINT_PTR> timers;

 private:
  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND window_ = nullptr;
};

namespace {

// The one handler of the process. Timers hold it jointly; this only finds it.
std::weak_ptr<TSimpleTimerHandler>& SharedHandler() {
  static std::weak_ptr<TSimpleTimerHandler> handler;
  return handler;
}

constexpr char kClassName[] = "TSimpleTimerWindow";

}  // namespace

TSimpleTimerHandler::TSimpleTimerHandler() {
  WNDCLASSA wc;
  if (!GetClassInfoA(nullptr, kClassName, &wc)) {
    wc = WNDCLASSA{};
    wc.lpfnWndProc = &TSimpleTimerHandler::WndProc;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
  }
  window_ = CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, "", WS_POPUP, 0, 0, 0,
                            0, nullptr, nullptr, nullptr, nullptr);
}

TSimpleTimerHandler::~TSimpleTimerHandler() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

LRESULT TSimpleTimerHandler::WndProc(HWND hwnd, UINT msg, WPARAM wp,
                                     LPARAM lp) {
  if (msg != WM_TIMER) return DefWindowProcA(hwnd, msg, wp, lp);
  // Held for the call: a timer freed in its own event may be the last one,
  // and the window must outlive this message.
  std::shared_ptr<TSimpleTimerHandler> handler = SharedHandler().lock();
  if (!handler || handler->window_ != hwnd || !handler->timers.contains(wp))
    return 0;
  reinterpret_cast<TSimpleTimer*>(wp)->Fire();
  return 0;
}

TSimpleTimer::TSimpleTimer(UINT interval, TNotifyEvent on_timer)
    : interval_(interval), on_timer_(std::move(on_timer)) {
  handler_ = SharedHandler().lock();
  if (!handler_) {
    handler_ = std::make_shared<TSimpleTimerHandler>();
    SharedHandler() = handler_;
  }
  handler_->timers.insert(Id());
}

TSimpleTimer::~TSimpleTimer() {
  Stop(true);
  handler_->timers.erase(Id());
}

void TSimpleTimer::SetEnabled(bool enabled) {
  if (enabled)
    Start();
  else
    Stop(true);
}

void TSimpleTimer::SetInterval(UINT interval) {
  if (interval == interval_) return;
  interval_ = interval;
  if (!running_) return;
  if (interval_ != 0)
    Start();
  else
    Stop(false);
}

void TSimpleTimer::SetOnTimer(TNotifyEvent on_timer) {
  on_timer_ = std::move(on_timer);
  if (!on_timer_ && running_) Stop(false);
}

void TSimpleTimer::Start() {
  if (interval_ == 0) return;
  if (running_) Stop(true);
  if (!handler_ || !handler_->Window()) return;
  if (SetTimer(handler_->Window(), Id(), interval_, nullptr) != 0) {
    running_ = true;
    ++handler_->active_count;
  }
}

void TSimpleTimer::Stop(bool clear_running) {
  if (clear_running) running_ = false;
  if (!handler_ || !handler_->Window()) return;
  if (KillTimer(handler_->Window(), Id()) && handler_->active_count > 0)
    --handler_->active_count;
}

void TSimpleTimer::Fire() {
  if (one_shot_) Stop(true);
  if (!on_timer_) return;
  // A copy: the event may free this timer, and with it on_timer_.
  TNotifyEvent event = on_timer_;
  event(this);
}

int SimpleTimerActiveCount() {
  auto handler = SharedHandler().lock();
  return handler ? handler->active_count : 0;
}

HWND SimpleTimerWindow() {
  auto handler = SharedHandler().lock();
  return handler ? handler->Window() : nullptr;
}

}  // namespace qs

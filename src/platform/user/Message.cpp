// Message queues: sending (also across threads), posting, retrieval with the
// generated WM_PAINT and WM_TIMER, dispatch, hooks, timers and the clock.
#include <algorithm>
#include <thread>

#include "platform/core/CodePage.h"
#include "platform/user/PlatformInternal.h"
#include "platform/user/TextMessages.h"

namespace qs {

using namespace user_internal;

namespace {

// The queue of the calling thread, cached per thread for the current
// Platform (looking it up takes the table lock).
ThreadQueue* MyQueue() {
  thread_local uint64_t cached_serial = 0;
  thread_local ThreadQueue* cached_queue = nullptr;
  WindowSystem& p = P();
  if (cached_serial != p.serial()) {
    cached_queue = p.CurrentQueue();
    cached_serial = p.serial();
  }
  return cached_queue;
}

bool MatchesFilter(HWND msg_hwnd, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return msg_hwnd == nullptr;
  if (msg_hwnd == filter) return true;
  return IsChild(filter, msg_hwnd);
}

bool InRange(UINT msg, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  return msg >= first && msg <= last;
}

LRESULT CallLocal(Window* w, UINT msg, WPARAM wp, LPARAM lp, bool unicode,
                  bool from_this_thread) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  if (HasHooks(WH_CALLWNDPROC)) {
    CWPSTRUCT cwp{lp, wp, msg, h};
    CallHooks(WH_CALLWNDPROC, HC_ACTION, from_this_thread ? 1 : 0,
              LPARAM(&cwp));
    if (!p.Get(h)) return 0;
  }
  ThreadQueue* q = w->queue;
  ++q->send_depth;
  LRESULT r = CallProc(w->proc, h, msg, wp, lp, unicode);
  --q->send_depth;
  // Every sender is of this process, which is what wParam tells here.
  if (HasHooks(WH_CALLWNDPROCRET)) {
    CWPRETSTRUCT ret{r, lp, wp, msg, h};
    CallHooks(WH_CALLWNDPROCRET, HC_ACTION, TRUE, LPARAM(&ret));
  }
  return r;
}

void ServeSent(SentMessage* sm) {
  WindowSystem& p = P();
  LRESULT r = 0;
  if (Window* w = p.Get(sm->hwnd)) {
    r = CallLocal(w, sm->msg, sm->wp, sm->lp, sm->unicode, false);
  }
  std::lock_guard<std::mutex> lock(p.mu);
  sm->result = r;
  sm->done = true;
  sm->sender->cv.notify_all();
}

// Serves every message other threads sent to this one. True if any.
bool ServeAllSent(ThreadQueue* q) {
  WindowSystem& p = P();
  bool any = false;
  for (;;) {
    SentMessage* sm = nullptr;
    {
      std::lock_guard<std::mutex> lock(p.mu);
      if (q->sent_in.empty()) return any;
      sm = q->sent_in.front();
      q->sent_in.pop_front();
    }
    ServeSent(sm);
    any = true;
  }
}

void WakeQueue(ThreadQueue* q) {
  q->cv.notify_all();
  if (q->wait_hook) q->wait_hook->Wake();
  if (q->ui_thread) P().backend().Wake();
}

// WakeQueue for a queue found under the table lock, which the caller holds
// (the queue of a thread that ends may go once it is released); the display
// is woken after the release when this returns true.
bool WakeQueueLocked(ThreadQueue* q) {
  q->cv.notify_all();
  if (q->wait_hook) q->wait_hook->Wake();
  return q->ui_thread;
}

// Serves messages sent to a queue's thread while the thread waits on kernel
// objects. It answers only while the queue's Platform is the current one.
class QueueWaitHook : public TWaitHook {
 public:
  explicit QueueWaitHook(ThreadQueue* q)
      : q_(q), serial_(Platform::Current()->serial()) {}
  bool Serve() override {
    WindowSystem* p = CurrentWindowSystem();
    return p && p->serial() == serial_ && ServeAllSent(q_);
  }

 private:
  ThreadQueue* q_;
  uint64_t serial_;
};

}  // namespace

namespace user_internal {

std::shared_ptr<TWaitHook> MakeQueueWaitHook(ThreadQueue* q) {
  return std::make_shared<QueueWaitHook>(q);
}

LRESULT Send(Window* w, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  if (w->queue == MyQueue()) return CallLocal(w, msg, wp, lp, unicode, true);
  return Send(w->hwnd, msg, wp, lp, unicode);
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  WindowSystem& p = P();
  ThreadQueue* me = MyQueue();
  SentMessage sm;
  sm.hwnd = hwnd;
  sm.msg = msg;
  sm.wp = wp;
  sm.lp = lp;
  sm.unicode = unicode;
  sm.sender = me;
  // Another thread may destroy the window at any moment, and an ended
  // thread's queue may go: the window is looked up and the message queued
  // under the table lock, and neither is touched after it is released. A
  // window destroyed before its thread serves the message answers 0.
  std::unique_lock<std::mutex> lock(p.mu);
  Window* w = p.Get(hwnd);
  if (!w) return 0;
  if (w->queue == me) {
    // Only this thread destroys its own windows.
    lock.unlock();
    return CallLocal(w, msg, wp, lp, unicode, true);
  }
  // Across threads: the owner thread runs the procedure; meanwhile this
  // thread keeps serving what others send to it, so two threads sending to
  // each other never deadlock. Nobody would ever answer for a thread that
  // has ended.
  ThreadQueue* target = w->queue;
  if (target->ended) return 0;
  target->sent_in.push_back(&sm);
  if (WakeQueueLocked(target)) {
    // The user-interface thread's queue lives as long as the Platform.
    lock.unlock();
    p.backend().Wake();
    lock.lock();
  }
  while (!sm.done) {
    if (!me->sent_in.empty()) {
      SentMessage* in = me->sent_in.front();
      me->sent_in.pop_front();
      lock.unlock();
      ServeSent(in);
      lock.lock();
      continue;
    }
    me->cv.wait(lock);
  }
  return sm.result;
}

bool Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const MSG* like) {
  WindowSystem& p = P();
  ThreadQueue* q;
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  if (like) {
    m.time = like->time;
    m.pt = like->pt;
    m.lPrivate = like->lPrivate;
  } else {
    m.time = DWORD(p.backend().Now());
    m.pt = p.input.cursor;
  }
  bool wake_display;
  {
    // The queue of a thread that ends may go once the lock is released.
    std::lock_guard<std::mutex> lock(p.mu);
    Window* w = p.Get(hwnd);
    if (!w || w->queue->ended) return false;
    q = w->queue;
    q->posted.push_back(m);
    wake_display = WakeQueueLocked(q);
  }
  if (wake_display) p.backend().Wake();
  return true;
}

bool HasHooks(int type) {
  ThreadQueue* q = MyQueue();
  int i = type + 1;
  if (i < 0 || i >= kHookTypes) return false;
  for (auto& h : q->hooks[i]) {
    if (!h->dead) return true;
  }
  return false;
}

LRESULT CallHooks(int type, int code, WPARAM wp, LPARAM lp) {
  ThreadQueue* q = MyQueue();
  int i = type + 1;
  if (i < 0 || i >= kHookTypes) return 0;
  for (auto& h : q->hooks[i]) {
    if (h->dead) continue;
    HOOKPROC proc = h->proc;
    ++q->hook_depth;
    LRESULT r = proc(code, wp, lp);
    --q->hook_depth;
    if (q->hook_depth == 0) {
      auto& v = q->hooks[i];
      for (auto it = v.begin(); it != v.end();) {
        if ((*it)->dead) {
          P().threads.hooks_by_handle.erase((*it)->handle);
          it = v.erase(it);
        } else {
          ++it;
        }
      }
    }
    return r;
  }
  return 0;
}

void KillWindowTimers(Window* w) {
  // A window's timers live in its own thread's queue.
  auto& v = w->queue->timers;
  HWND hwnd = w->hwnd;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd; }),
          v.end());
}

Window* FindPaintWindow(ThreadQueue* q, HWND filter) {
  WindowSystem& p = P();
  // Parents before their children, top-level windows in z-order.
  std::vector<Window*> stack(p.desktop()->children.rbegin(),
                             p.desktop()->children.rend());
  while (!stack.empty()) {
    Window* w = stack.back();
    stack.pop_back();
    if (!(w->style & WS_VISIBLE)) continue;
    if (w->queue == q && NeedsPaint(w) && MatchesFilter(w->hwnd, filter)) {
      return w;
    }
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
      stack.push_back(*it);
    }
  }
  return nullptr;
}

bool WaitForInput(uint64_t deadline) {
  WindowSystem& p = P();
  ThreadQueue* q = MyQueue();
  // Timers keep running in modal loops: wake for the next one too.
  for (auto& t : q->timers) deadline = std::min(deadline, t.due);
  {
    std::lock_guard<std::mutex> lock(p.mu);
    if (!q->posted.empty() || !q->sent_in.empty()) return true;
  }
  if (!q->ui_thread) return false;
  return p.backend().Wait(deadline) != WaitResult::kIdle;
}

}  // namespace user_internal

// ---------------------------------------------------------------- sending

namespace {

LRESULT SendFromCaller(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                       bool unicode) {
  WindowSystem& p = P();
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> top;
    {
      std::lock_guard<std::mutex> lock(p.mu);
      for (Window* t : p.desktop()->children) top.push_back(t->hwnd);
    }
    for (HWND h : top) Send(h, msg, wp, lp, unicode);
    return 0;
  }
  return Send(hwnd, msg, wp, lp, unicode);
}

}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return SendFromCaller(hwnd, msg, wp, lp, true);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return SendFromCaller(hwnd, msg, wp, lp, false);
}

BOOL InSendMessage() { return MyQueue()->send_depth > 0; }

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WindowSystem& p = P();
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wp, lp);
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> top;
    for (Window* t : p.desktop()->children) top.push_back(t->hwnd);
    for (HWND h : top) Post(h, msg, wp, lp);
    return TRUE;
  }
  return Post(hwnd, msg, wp, lp);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return PostMessageW(hwnd, msg, wp, lp);
}

BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wp, LPARAM lp) {
  WindowSystem& p = P();
  MSG m;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = DWORD(p.backend().Now());
  m.pt = p.input.cursor;
  bool wake_display = false;
  {
    // Found and posted to under one lock: the queue of a thread that ends
    // goes with it.
    std::lock_guard<std::mutex> lock(p.mu);
    auto it =
        std::find_if(p.threads.queues.begin(), p.threads.queues.end(),
                     [&](auto& e) { return e.second->thread_id == thread_id; });
    if (it == p.threads.queues.end()) return FALSE;
    ThreadQueue* q = it->second.get();
    q->posted.push_back(m);
    wake_display = WakeQueueLocked(q);
  }
  if (wake_display) p.backend().Wake();
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  WindowSystem& p = P();
  ThreadQueue* q = MyQueue();
  {
    std::lock_guard<std::mutex> lock(p.mu);
    q->quit = true;
    q->quit_code = exit_code;
  }
  WakeQueue(q);
}

// ---------------------------------------------------------------- retrieval

namespace {

bool TakeTimer(ThreadQueue* q, HWND filter, UINT first, UINT last, UINT flags,
               MSG* out) {
  if (q->timers.empty() || !InRange(WM_TIMER, first, last)) return false;
  WindowSystem& p = P();
  uint64_t now = p.backend().Now();
  Timer* best = nullptr;
  for (auto& t : q->timers) {
    if (t.due > now || !MatchesFilter(t.hwnd, filter)) continue;
    if (!best || t.due < best->due) best = &t;
  }
  if (!best) return false;
  out->hwnd = best->hwnd;
  out->message = WM_TIMER;
  out->wParam = best->id;
  out->lParam = LPARAM(best->proc);
  out->time = DWORD(now);
  out->pt = p.input.cursor;
  out->lPrivate = 0;
  // However long ago it expired, one WM_TIMER; the next one an interval on.
  if (flags & PM_REMOVE) best->due = now + best->interval;
  return true;
}

// One retrieval attempt: sent messages are served, then posted messages,
// WM_QUIT, input, WM_PAINT and WM_TIMER in that order.
bool TryGet(ThreadQueue* q, MSG* out, HWND filter, UINT first, UINT last,
            UINT flags) {
  WindowSystem& p = P();
  for (int round = 0;; ++round) {
    ServeAllSent(q);
    {
      std::lock_guard<std::mutex> lock(p.mu);
      for (auto it = q->posted.begin(); it != q->posted.end();) {
        if (it->hwnd && !p.Get(it->hwnd)) {
          // Messages for a window that is gone are dropped silently.
          it = q->posted.erase(it);
          continue;
        }
        if (MatchesFilter(it->hwnd, filter) &&
            InRange(it->message, first, last)) {
          *out = *it;
          if (flags & PM_REMOVE) q->posted.erase(it);
          return true;
        }
        ++it;
      }
      if (q->quit && InRange(WM_QUIT, first, last)) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = WPARAM(q->quit_code);
        out->time = DWORD(p.backend().Now());
        out->pt = p.input.cursor;
        if (flags & PM_REMOVE) q->quit = false;
        return true;
      }
    }
    if (q->ui_thread) {
      InputEvent ev;
      if (p.backend().PollEvent(&ev)) {
        ProcessInputEvent(ev);
        continue;
      }
    }
    if (InRange(WM_PAINT, first, last)) {
      if (Window* w = FindPaintWindow(q, filter)) {
        *out = MSG{};
        out->hwnd = w->hwnd;
        out->message = WM_PAINT;
        out->time = DWORD(p.backend().Now());
        out->pt = p.input.cursor;
        return true;
      }
    }
    if (TakeTimer(q, filter, first, last, flags, out)) return true;
    return false;
  }
}

uint64_t NextTimerDue(ThreadQueue* q) {
  uint64_t due = UINT64_MAX;
  for (auto& t : q->timers) due = std::min(due, t.due);
  return due;
}

void AfterRetrieve(ThreadQueue* q, MSG* msg, UINT flags) {
  // Drawing left on window DCs reaches the display at the next retrieval.
  PresentAll();
  if (HasHooks(WH_GETMESSAGE)) {
    CallHooks(WH_GETMESSAGE, HC_ACTION, flags & PM_REMOVE, LPARAM(msg));
  }
  if (flags & PM_REMOVE) {
    q->current = *msg;
    TakeInputKeyState(q, *msg);
  }
}

bool GetImpl(MSG* msg, HWND hwnd, UINT first, UINT last) {
  WindowSystem& p = P();
  ThreadQueue* q = MyQueue();
  for (;;) {
    if (TryGet(q, msg, hwnd, first, last, PM_REMOVE)) {
      AfterRetrieve(q, msg, PM_REMOVE);
      return true;
    }
    PresentAll();
    if (q->ui_thread) {
      WaitResult r = p.backend().Wait(NextTimerDue(q));
      if (r != WaitResult::kIdle) continue;
    }
    std::unique_lock<std::mutex> lock(p.mu);
    if (q->posted.empty() && q->sent_in.empty() && !q->quit) q->cv.wait(lock);
  }
}

}  // namespace

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) return -1;
  GetImpl(msg, hwnd, first, last);
  return msg->message != WM_QUIT;
}

namespace {

bool IsCharMessage(UINT m) {
  return m == WM_CHAR || m == WM_SYSCHAR || m == WM_DEADCHAR ||
         m == WM_SYSDEADCHAR;
}

// An ANSI retrieval takes the bytes left of a character it began.
bool TakeAnsiByte(ThreadQueue* q, MSG* msg, HWND filter, UINT first, UINT last,
                  UINT flags) {
  if (q->ansi_bytes.empty()) return false;
  const MSG& m = q->ansi_bytes.front();
  if (!MatchesFilter(m.hwnd, filter) || !InRange(m.message, first, last))
    return false;
  *msg = m;
  if (flags & PM_REMOVE) q->ansi_bytes.pop_front();
  return true;
}

// A character message retrieved by an ANSI call becomes the UTF-8 bytes of
// its character: the first now, the others at the next retrievals.
void CharToAnsi(ThreadQueue* q, MSG* msg, UINT flags) {
  if (!IsCharMessage(msg->message) || msg->wParam < 0x80 ||
      msg->wParam > 0xFFFF) {
    return;
  }
  std::u16string units(1, char16_t(msg->wParam));
  if (units[0] >= 0xD800 && units[0] <= 0xDBFF) {
    // The low surrogate was posted with it, by the same key.
    WindowSystem& p = P();
    std::lock_guard<std::mutex> lock(p.mu);
    auto low = std::find_if(q->posted.begin(), q->posted.end(), [&](auto& m) {
      return m.message == msg->message && m.hwnd == msg->hwnd &&
             m.lPrivate == msg->lPrivate;
    });
    if (low != q->posted.end()) {
      units.push_back(char16_t(low->wParam));
      if (flags & PM_REMOVE) q->posted.erase(low);
    }
  }
  std::string bytes = Utf16ToUtf8(units);
  if (bytes.empty()) return;
  msg->wParam = uint8_t(bytes[0]);
  if (!(flags & PM_REMOVE)) return;
  for (size_t i = 1; i < bytes.size(); ++i) {
    MSG m = *msg;
    m.wParam = uint8_t(bytes[i]);
    q->ansi_bytes.push_back(m);
  }
}

}  // namespace

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) return -1;
  ThreadQueue* q = MyQueue();
  if (!TakeAnsiByte(q, msg, hwnd, first, last, PM_REMOVE)) {
    GetImpl(msg, hwnd, first, last);
    CharToAnsi(q, msg, PM_REMOVE);
  }
  return msg->message != WM_QUIT;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  ThreadQueue* q = MyQueue();
  if (TryGet(q, msg, hwnd, first, last, remove)) {
    AfterRetrieve(q, msg, remove);
    return TRUE;
  }
  PresentAll();
  return FALSE;
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  ThreadQueue* q = MyQueue();
  if (TakeAnsiByte(q, msg, hwnd, first, last, remove)) return TRUE;
  if (!PeekMessageW(msg, hwnd, first, last, remove)) return FALSE;
  CharToAnsi(q, msg, remove);
  return TRUE;
}

BOOL WaitMessage() {
  WindowSystem& p = P();
  ThreadQueue* q = MyQueue();
  MSG m;
  if (TryGet(q, &m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
  if (q->ui_thread && p.backend().Wait(NextTimerDue(q)) != WaitResult::kIdle) {
    return TRUE;
  }
  std::unique_lock<std::mutex> lock(p.mu);
  if (q->posted.empty() && q->sent_in.empty() && !q->quit) q->cv.wait(lock);
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  WindowSystem& p = P();
  ThreadQueue* q = MyQueue();
  DWORD status = 0;
  {
    std::lock_guard<std::mutex> lock(p.mu);
    if (!q->posted.empty()) status |= QS_POSTMESSAGE;
    if (!q->sent_in.empty()) status |= QS_SENDMESSAGE;
  }
  if (FindPaintWindow(q, nullptr)) status |= QS_PAINT;
  uint64_t now = p.backend().Now();
  for (auto& t : q->timers) {
    if (t.due <= now) status |= QS_TIMER;
  }
  status &= flags;
  return status << 16 | status;
}

void WaitServingSentMessages(const std::function<bool()>& done) {
  WindowSystem& p = P();
  ThreadQueue* q = MyQueue();
  while (!done()) {
    ServeAllSent(q);
    std::unique_lock<std::mutex> lock(p.mu);
    if (q->sent_in.empty()) {
      // The waited-for thread signals nothing this wait can see, so look
      // again every millisecond; sent messages wake it at once.
      q->cv.wait_for(lock, std::chrono::milliseconds(1));
    }
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles,
                                BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask) {
  WindowSystem& p = P();
  ThreadQueue* q = MyQueue();
  // Sent messages are served inside the wait whatever the mask; the other
  // kinds stay queued for the caller (a WM_QUIT included).
  auto ready = [&](bool served) {
    if (served && (wake_mask & QS_SENDMESSAGE)) return true;
    if (!(wake_mask & ~QS_SENDMESSAGE)) return false;
    if (wake_mask & QS_POSTMESSAGE) {
      std::lock_guard<std::mutex> lock(p.mu);
      if (q->quit) return true;
    }
    return (GetQueueStatus(wake_mask & ~QS_SENDMESSAGE) & 0xFFFF) != 0;
  };
  return WaitForObjects(std::span<const HANDLE>(handles, handles ? count : 0),
                        wait_all != 0, milliseconds, ready);
}

DWORD GetMessagePos() {
  POINT pt = MyQueue()->current.pt;
  return DWORD(MAKELPARAM(WORD(pt.x), WORD(pt.y)));
}

LONG GetMessageTime() { return LONG(MyQueue()->current.time); }

// ---------------------------------------------------------------- dispatch

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  WindowSystem& p = P();
  auto it = p.input.key_texts.find(msg->lPrivate);
  if (it == p.input.key_texts.end() || it->second.empty()) return FALSE;
  UINT char_msg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  std::u16string text = std::move(it->second);
  p.input.key_texts.erase(it);
  Window* w = p.Get(msg->hwnd);
  if (!w) return TRUE;
  ThreadQueue* q = w->queue;
  bool wake_display;
  {
    // The characters come before input that a look-ahead already turned
    // into messages (other input carries another serial), as posted
    // messages come before input.
    std::lock_guard<std::mutex> lock(p.mu);
    if (q->ended) return TRUE;
    auto at =
        std::find_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) {
          return m.lPrivate && m.lPrivate != msg->lPrivate;
        });
    for (char16_t c : text) {
      MSG m = *msg;
      m.message = char_msg;
      m.wParam = c;
      at = q->posted.insert(at, m) + 1;
    }
    wake_display = WakeQueueLocked(q);
  }
  if (wake_display) p.backend().Wake();
  return TRUE;
}

namespace {

LRESULT Dispatch(const MSG* msg, bool unicode) {
  WindowSystem& p = P();
  if (!msg) return 0;
  ThreadQueue* q = MyQueue();
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a callback some timer of this thread really has is called.
    for (auto& t : q->timers) {
      if (t.hwnd == msg->hwnd && t.id == msg->wParam &&
          LPARAM(t.proc) == msg->lParam) {
        TIMERPROC proc = t.proc;
        proc(msg->hwnd, WM_TIMER, msg->wParam, DWORD(p.backend().Now()));
        return 0;
      }
    }
    return 0;
  }
  Window* w = p.Get(msg->hwnd);
  if (!w) return 0;
  MSG saved = q->current;
  q->current = *msg;
  // A wheel message from the queue remembers where it was sent, for the
  // default handling that may hand it on to the focus.
  const bool wheel = msg->message == WM_MOUSEWHEEL;
  const HWND saved_wheel = p.input.wheel_pointer;
  const bool saved_to_focus = p.input.wheel_to_focus;
  if (wheel) {
    p.input.wheel_pointer = msg->hwnd;
    p.input.wheel_to_focus = false;
  }
  LRESULT r = CallProc(w->proc, msg->hwnd, msg->message, msg->wParam,
                       msg->lParam, unicode);
  if (wheel) {
    p.input.wheel_pointer = saved_wheel;
    p.input.wheel_to_focus = saved_to_focus;
  }
  if (msg->message == WM_PAINT && p.Get(msg->hwnd)) {
    // A procedure that never called BeginPaint leaves the frame part of the
    // update region; it is not asked for again (only the client part).
    w->ncpaint = false;
    RECT c = w->client;
    OffsetRect(&c, -w->rect.left, -w->rect.top);
    w->update.Intersect(c);
  }
  q->current = saved;
  return r;
}

}  // namespace

LRESULT DispatchMessageW(const MSG* msg) { return Dispatch(msg, true); }
LRESULT DispatchMessageA(const MSG* msg) { return Dispatch(msg, false); }

int WindowSystem::ProcessPendingMessages() {
  int n = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Keep the quit for the program's own loop.
      PostQuitMessage(int(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++n;
  }
  return n;
}

uint64_t WindowSystem::NextTimerDue() { return qs::NextTimerDue(MyQueue()); }

// ---------------------------------------------------------------- hooks

namespace {

HHOOK AddHook(int type, HOOKPROC proc) {
  WindowSystem& p = P();
  int i = type + 1;
  if (!proc || i < 0 || i >= kHookTypes) return nullptr;
  ThreadQueue* q = MyQueue();
  auto h = std::make_unique<Hook>();
  h->type = type;
  h->proc = proc;
  h->handle = reinterpret_cast<HHOOK>(p.threads.next_hook++);
  HHOOK handle = h->handle;
  p.threads.hooks_by_handle[handle] = h.get();
  // The newest hook runs first.
  q->hooks[i].insert(q->hooks[i].begin(), std::move(h));
  return handle;
}

}  // namespace

HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE module,
                        DWORD thread_id) {
  (void)module, (void)thread_id;
  return AddHook(type, proc);
}

HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE module,
                        DWORD thread_id) {
  (void)module, (void)thread_id;
  return AddHook(type, proc);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  WindowSystem& p = P();
  auto it = p.threads.hooks_by_handle.find(hook);
  if (it == p.threads.hooks_by_handle.end() || it->second->dead) return FALSE;
  Hook* h = it->second;
  h->dead = true;
  ThreadQueue* q = MyQueue();
  if (q->hook_depth == 0) {
    auto& v = q->hooks[h->type + 1];
    v.erase(std::remove_if(
                v.begin(), v.end(),
                [&](const std::unique_ptr<Hook>& x) { return x.get() == h; }),
            v.end());
    p.threads.hooks_by_handle.erase(hook);
  }
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
  WindowSystem& p = P();
  auto it = p.threads.hooks_by_handle.find(hook);
  if (it == p.threads.hooks_by_handle.end()) return 0;
  ThreadQueue* q = MyQueue();
  auto& v = q->hooks[it->second->type + 1];
  bool after = false;
  for (size_t i = 0; i < v.size(); ++i) {
    Hook* h = v[i].get();
    if (!after) {
      after = h == it->second;
      continue;
    }
    if (h->dead) continue;
    ++q->hook_depth;
    LRESULT r = h->proc(code, wp, lp);
    --q->hook_depth;
    return r;
  }
  return 0;
}

BOOL CallMsgFilterW(MSG* msg, int code) {
  if (!HasHooks(WH_MSGFILTER)) return FALSE;
  return CallHooks(WH_MSGFILTER, code, 0, LPARAM(msg)) != 0;
}

// ---------------------------------------------------------------- timers

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  WindowSystem& p = P();
  ThreadQueue* q = MyQueue();
  if (hwnd) {
    Window* w = p.Get(hwnd);
    if (!w || w->queue != q) return 0;
  }
  elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
  uint64_t due = p.backend().Now() + elapse;
  if (!hwnd && id == 0) id = q->next_timer_id++;
  for (auto& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      // Setting an existing timer restarts it.
      t.interval = elapse;
      t.proc = proc;
      t.due = due;
      return hwnd ? (id ? id : 1) : id;
    }
  }
  if (!hwnd) {
    // A thread timer with an unknown id gets a new one.
    bool known = false;
    for (auto& t : q->timers) known |= t.hwnd == nullptr && t.id == id;
    if (!known && id < 0x7FFF0000) id = q->next_timer_id++;
  }
  q->timers.push_back(Timer{hwnd, id, elapse, proc, due});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  ThreadQueue* q = MyQueue();
  auto& v = q->timers;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      v.erase(it);
      // A WM_TIMER of this timer already waiting in the queue goes too.
      WindowSystem& p = P();
      std::lock_guard<std::mutex> lock(p.mu);
      auto& posted = q->posted;
      posted.erase(std::remove_if(posted.begin(), posted.end(),
                                  [&](const MSG& m) {
                                    return m.message == WM_TIMER &&
                                           m.hwnd == hwnd && m.wParam == id;
                                  }),
                   posted.end());
      return TRUE;
    }
  }
  return FALSE;
}

namespace {

// An animation may draw its frames through one window DC held across timed
// waits inside a single handler: each frame is shown when the handler reads
// the clock or sleeps, not only when the DC is released.
void PresentHeldDrawing() {
  WindowSystem& p = P();
  if (p.desktop()->queue->std_id != std::this_thread::get_id()) return;
  if (!p.dcs.window_dcs.empty()) PresentAll();
}

}  // namespace

DWORD GetTickCount() {
  PresentHeldDrawing();
  return DWORD(P().backend().ReadTickCount());
}
uint64_t GetTickCount64() {
  PresentHeldDrawing();
  return P().backend().ReadTickCount();
}
DWORD timeGetTime() {
  PresentHeldDrawing();
  return DWORD(P().backend().ReadTickCount());
}
UINT timeBeginPeriod(UINT period) {
  (void)period;
  return 0;
}
UINT timeEndPeriod(UINT period) {
  (void)period;
  return 0;
}
void Sleep(DWORD ms) {
  PresentHeldDrawing();
  P().backend().Sleep(ms);
}

}  // namespace qs

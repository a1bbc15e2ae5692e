// Window procedures: the table of procedure handles (bound procedures, and
// plain ones as callers of the other kind see them), calling a procedure in
// the caller's kind.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

namespace {

// A handle is the tag in the top 16 bits, the slot's generation in the next
// 16 and the slot in the low 32: a handle whose slot was freed, or freed and
// reused, finds nothing.
constexpr uintptr_t kProcTag = uintptr_t(0xFFFF) << 48;

bool IsProcHandle(WNDPROC fn) {
  return (reinterpret_cast<uintptr_t>(fn) & kProcTag) == kProcTag;
}

WNDPROC HandleOf(size_t index, uint16_t generation) {
  return reinterpret_cast<WNDPROC>(kProcTag | uintptr_t(generation) << 32 |
                                   index);
}

Registry::ProcEntry* ProcEntryOf(WNDPROC fn) {
  if (!IsProcHandle(fn)) return nullptr;
  const uintptr_t v = reinterpret_cast<uintptr_t>(fn);
  const size_t index = v & 0xFFFFFFFF;
  const uint16_t generation = uint16_t(v >> 32);
  WindowSystem& p = P();
  if (index == 0 || index >= p.registry.procs.size()) return nullptr;
  Registry::ProcEntry& e = p.registry.procs[index];
  if (!e.live || e.generation != generation) return nullptr;
  return &e;
}

WNDPROC NewProcHandle(WNDPROC fn, std::shared_ptr<const BoundWndProc> bound,
                      bool unicode) {
  Registry& r = P().registry;
  // An equal plain entry is reused (GetWindowLongPtr of the other kind
  // asked repeatedly must not grow the table).
  if (!bound) {
    for (size_t i = 1; i < r.procs.size(); ++i) {
      const auto& e = r.procs[i];
      if (e.live && !e.bound && e.fn == fn && e.unicode == unicode) {
        return HandleOf(i, e.generation);
      }
    }
  }
  size_t index;
  if (!r.free_procs.empty()) {
    index = r.free_procs.back();
    r.free_procs.pop_back();
  } else {
    index = r.procs.size();
    r.procs.emplace_back();
  }
  Registry::ProcEntry& e = r.procs[index];
  e.fn = fn;
  e.bound = std::move(bound);
  e.unicode = unicode;
  e.live = true;
  return HandleOf(index, e.generation);
}

}  // namespace

namespace user_internal {

LONG_PTR ProcValue(ProcRef ref, bool unicode) {
  if (!ref.fn) return 0;
  // The default procedure is one in either kind: each kind of caller gets
  // its own back, never a handle.
  if (ref.fn == &DefWindowProcW || ref.fn == &DefWindowProcA) {
    return reinterpret_cast<LONG_PTR>(unicode ? &DefWindowProcW
                                              : &DefWindowProcA);
  }
  if (IsProcHandle(ref.fn) || ref.unicode == unicode) {
    return reinterpret_cast<LONG_PTR>(ref.fn);
  }
  return reinterpret_cast<LONG_PTR>(
      NewProcHandle(ref.fn, nullptr, ref.unicode));
}

ProcRef ProcFromValue(LONG_PTR v, bool unicode) {
  WNDPROC fn = reinterpret_cast<WNDPROC>(v);
  if (auto* e = ProcEntryOf(fn)) return ProcRef{fn, e->unicode};
  return ProcRef{fn, unicode};
}

bool ProcUnicode(ProcRef proc) {
  if (auto* e = ProcEntryOf(proc.fn)) return e->unicode;
  return proc.unicode;
}

LRESULT CallRaw(ProcRef proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (IsProcHandle(proc.fn)) {
    // A freed handle answers 0; the entry may go (or the table grow) while
    // its procedure runs, so the call holds what it calls.
    auto* e = ProcEntryOf(proc.fn);
    if (!e) return 0;
    if (e->bound) {
      std::shared_ptr<const BoundWndProc> bound = e->bound;
      return (*bound)(hwnd, msg, wp, lp);
    }
    WNDPROC fn = e->fn;
    return fn ? fn(hwnd, msg, wp, lp) : 0;
  }
  return proc.fn ? proc.fn(hwnd, msg, wp, lp) : 0;
}

LRESULT CallProc(ProcRef proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                 bool caller_unicode) {
  if (ProcUnicode(proc) == caller_unicode) {
    return CallRaw(proc, hwnd, msg, wp, lp);
  }
  return CallConverting(proc, hwnd, msg, wp, lp, caller_unicode);
}

}  // namespace user_internal

WNDPROC AllocateWindowProc(BoundWndProc proc, bool unicode) {
  return NewProcHandle(
      nullptr, std::make_shared<const BoundWndProc>(std::move(proc)), unicode);
}

void FreeWindowProc(WNDPROC proc) {
  if (!Platform::Current()) return;  // the table went with its platform
  auto* e = ProcEntryOf(proc);
  if (!e) return;
  Registry& r = P().registry;
  e->bound.reset();
  e->fn = nullptr;
  e->live = false;
  ++e->generation;
  r.free_procs.push_back(uint32_t(e - r.procs.data()));
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp,
                        LPARAM lp) {
  if (!proc) return 0;
  return CallProc(ProcFromValue(reinterpret_cast<LONG_PTR>(proc), true), hwnd,
                  msg, wp, lp, true);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp,
                        LPARAM lp) {
  if (!proc) return 0;
  return CallProc(ProcFromValue(reinterpret_cast<LONG_PTR>(proc), false), hwnd,
                  msg, wp, lp, false);
}

}  // namespace qs

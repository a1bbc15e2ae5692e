// The subclass chain: one procedure of the window's kind in front of the
// window's own, and the subclasses it calls newest first.
#include "platform/user/WindowSubclass.h"

#include <limits>
#include <memory>
#include <vector>

#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

struct SubclassChain {
  struct Entry {
    SUBCLASSPROC proc = nullptr;
    UINT_PTR id = 0;
    DWORD_PTR ref_data = 0;
    // When it was added: a call goes on to the newest entry added before
    // the one it is in, whatever came and went meanwhile.
    uint64_t order = 0;
  };

  HWND hwnd = nullptr;
  bool unicode = true;
  WNDPROC own = nullptr;       // the chain's procedure, a freeable handle
  WNDPROC replaced = nullptr;  // as a caller of the chain's kind sees it
  std::vector<Entry> entries;  // oldest first
  uint64_t next_order = 1;
  // The entry each running call is in, innermost last (messages sent to
  // the window from inside a subclass nest here).
  std::vector<uint64_t> frames;

  Entry* Find(SUBCLASSPROC proc, UINT_PTR id) {
    for (Entry& e : entries) {
      if (e.proc == proc && e.id == id) return &e;
    }
    return nullptr;
  }
};

namespace {

constexpr uint64_t kAboveAll = std::numeric_limits<uint64_t>::max();

// The window, if the calling thread may subclass it.
Window* OwnWindow(HWND hwnd) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w || w == p.desktop() || w->queue != p.CurrentQueue()) return nullptr;
  return w;
}

LONG_PTR SetProc(HWND hwnd, bool unicode, WNDPROC proc) {
  return unicode ? SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(proc))
                 : SetWindowLongPtrA(hwnd, GWLP_WNDPROC, LONG_PTR(proc));
}

// Calls the newest entry added before `below`, or the replaced procedure
// when there is none.
LRESULT CallBelow(SubclassChain& chain, uint64_t below, UINT msg, WPARAM wp,
                  LPARAM lp) {
  const SubclassChain::Entry* next = nullptr;
  for (const auto& e : chain.entries) {
    if (e.order < below) next = &e;
  }
  if (!next) {
    return chain.unicode
               ? CallWindowProcW(chain.replaced, chain.hwnd, msg, wp, lp)
               : CallWindowProcA(chain.replaced, chain.hwnd, msg, wp, lp);
  }
  // The entry may go while it runs: the call keeps its own copy.
  const SubclassChain::Entry entry = *next;
  chain.frames.push_back(entry.order);
  struct Pop {
    std::vector<uint64_t>& frames;
    ~Pop() { frames.pop_back(); }
  } pop{chain.frames};
  return entry.proc(chain.hwnd, msg, wp, lp, entry.id, entry.ref_data);
}

// An empty chain that no call runs through gives the window its procedure
// back, unless someone put another in front of it since: then it stays to
// pass messages on to the one it replaced.
void ReleaseIfEmpty(const std::shared_ptr<SubclassChain>& chain) {
  if (!chain->entries.empty() || !chain->frames.empty()) return;
  Window* w = P().Get(chain->hwnd);
  if (!w || w->subclasses != chain) return;
  const LONG_PTR current = chain->unicode
                               ? GetWindowLongPtrW(chain->hwnd, GWLP_WNDPROC)
                               : GetWindowLongPtrA(chain->hwnd, GWLP_WNDPROC);
  if (current != LONG_PTR(chain->own)) return;
  SetProc(chain->hwnd, chain->unicode, chain->replaced);
  if (Window* again = P().Get(chain->hwnd)) again->subclasses.reset();
  FreeWindowProc(chain->own);
}

LRESULT ChainProc(const std::weak_ptr<SubclassChain>& weak, UINT msg, WPARAM wp,
                  LPARAM lp) {
  std::shared_ptr<SubclassChain> chain = weak.lock();
  if (!chain) return 0;
  LRESULT r = CallBelow(*chain, kAboveAll, msg, wp, lp);
  if (msg != WM_NCDESTROY) ReleaseIfEmpty(chain);
  return r;
}

}  // namespace

namespace user_internal {

void EndSubclassChain(Window* w) {
  std::shared_ptr<SubclassChain> chain = std::move(w->subclasses);
  if (!chain) return;
  chain->entries.clear();
  FreeWindowProc(chain->own);
}

}  // namespace user_internal

BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id,
                       DWORD_PTR ref_data) {
  Window* w = OwnWindow(hwnd);
  if (!w || !proc) return FALSE;
  std::shared_ptr<SubclassChain> chain = w->subclasses;
  if (!chain) {
    chain = std::make_shared<SubclassChain>();
    chain->hwnd = hwnd;
    chain->unicode = IsWindowUnicode(hwnd);
    std::weak_ptr<SubclassChain> weak = chain;
    chain->own = AllocateWindowProc(
        [weak](HWND, UINT msg, WPARAM wp, LPARAM lp) {
          return ChainProc(weak, msg, wp, lp);
        },
        chain->unicode);
    w->subclasses = chain;
    chain->replaced =
        reinterpret_cast<WNDPROC>(SetProc(hwnd, chain->unicode, chain->own));
  }
  if (SubclassChain::Entry* e = chain->Find(proc, id)) {
    e->ref_data = ref_data;
    return TRUE;
  }
  chain->entries.push_back({proc, id, ref_data, chain->next_order++});
  return TRUE;
}

BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id,
                       DWORD_PTR* ref_data) {
  Window* w = OwnWindow(hwnd);
  SubclassChain::Entry* e =
      w && w->subclasses ? w->subclasses->Find(proc, id) : nullptr;
  if (ref_data) *ref_data = e ? e->ref_data : 0;
  return e != nullptr;
}

BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) {
  Window* w = OwnWindow(hwnd);
  if (!w || !w->subclasses) return FALSE;
  std::shared_ptr<SubclassChain> chain = w->subclasses;
  SubclassChain::Entry* e = chain->Find(proc, id);
  if (!e) return FALSE;
  chain->entries.erase(chain->entries.begin() + (e - chain->entries.data()));
  ReleaseIfEmpty(chain);
  return TRUE;
}

LRESULT DefSubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = OwnWindow(hwnd);
  if (!w || !w->subclasses || w->subclasses->frames.empty()) return 0;
  std::shared_ptr<SubclassChain> chain = w->subclasses;
  return CallBelow(*chain, chain->frames.back(), msg, wp, lp);
}

}  // namespace qs

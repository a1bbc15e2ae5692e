#include "platform/shell/DragDrop.h"

#include <array>
#include <vector>

#include "platform/gdi/Artwork.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

namespace qs {
namespace {

// The window property that holds a registered target's reference.
constexpr char16_t kTargetProp[] = u"QsDropTarget";

// While the pointer rests over a target, it hears DragOver this often (so
// that it can scroll).
constexpr uint64_t kRestInterval = 50;

constexpr DWORD kButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

IDropTarget* TargetOf(HWND hwnd) {
  return static_cast<IDropTarget*>(GetPropW(hwnd, kTargetProp));
}

// The registered window under `pt`, or its nearest registered ancestor.
HWND TargetWindowAt(POINT pt) {
  for (HWND h = WindowFromPoint(pt); h; h = GetAncestor(h, GA_PARENT)) {
    if (TargetOf(h)) return h;
  }
  return nullptr;
}

// MK_* of the keys as of the input message taken last.
DWORD KeyState() {
  DWORD keys = 0;
  if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  if (GetKeyState(VK_MENU) < 0) keys |= MK_ALT;
  return keys;
}

bool IsMouseMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
         (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// The cursors the loop shows for an effect: "no" for none, the arrow with
// a page for move, with a plus on it for copy, with a bent arrow for link.
// Made per drag from the arrow cursor of the current Platform.
class DragCursors {
 public:
  DragCursors() {
    no_ = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_NO));
    HCURSOR arrow = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    int w = 0, h = 0;
    std::vector<uint32_t> base;
    POINT hot{};
    if (!arrow || !IconPixels(arrow, &w, &h, &base, &hot) || w < 24 || h < 24) {
      return;
    }
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<uint32_t> px = base;
      auto put = [&](int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
      };
      constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
      // A page of 11 x 9 below the arrow's tail.
      const int x0 = 11, y0 = 19;
      for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 11; ++x) {
          const bool edge = x == 0 || y == 0 || x == 10 || y == 8;
          put(x0 + x, y0 + y, edge ? kBlack : kWhite);
        }
      }
      if (kind == 1) {  // copy: a plus
        for (int i = -2; i <= 2; ++i) {
          put(x0 + 5 + i, y0 + 4, kBlack);
          put(x0 + 5, y0 + 4 + i, kBlack);
        }
      } else if (kind == 2) {  // link: an arrow bent up to the right
        for (int i = 0; i < 5; ++i) put(x0 + 3 + i, y0 + 6 - i, kBlack);
        for (int i = 0; i < 3; ++i) {
          put(x0 + 5 + i, y0 + 2, kBlack);
          put(x0 + 7, y0 + 2 + i, kBlack);
        }
      }
      made_[kind] = CreateIconFromPixels(w, h, px.data(), hot, false);
    }
  }
  ~DragCursors() {
    for (HCURSOR c : made_) {
      if (c) DestroyCursor(c);
    }
  }
  DragCursors(const DragCursors&) = delete;
  DragCursors& operator=(const DragCursors&) = delete;

  HCURSOR For(DWORD effect) const {
    HCURSOR c = nullptr;
    if (effect & DROPEFFECT_MOVE) {
      c = made_[0];
    } else if (effect & DROPEFFECT_COPY) {
      c = made_[1];
    } else if (effect & DROPEFFECT_LINK) {
      c = made_[2];
    }
    return c ? c : no_;
  }

 private:
  HCURSOR no_ = nullptr;
  std::array<HCURSOR, 3> made_{};  // move, copy, link
};

// One drag: where the pointer is, the keys, and the target it is over.
class DragLoop {
 public:
  DragLoop(IDataObject* data, IDropSource* source, DWORD allowed)
      : data_(data), source_(source), allowed_(allowed) {}
  ~DragLoop() { Leave(); }

  POINT pt;
  DWORD keys = 0;
  DWORD effect = DROPEFFECT_NONE;

  // The pointer moved, rests, or the keys changed: the target under it
  // hears of it, and the source gives feedback.
  void Track() {
    const HWND h = TargetWindowAt(pt);
    IDropTarget* t = h ? TargetOf(h) : nullptr;
    if (h != target_hwnd_ || t != target_.get()) {
      Leave();
      effect = DROPEFFECT_NONE;
      if (t) {
        t->AddRef();
        target_ = ComPtr<IDropTarget>(t);
        target_hwnd_ = h;
        DWORD e = allowed_;
        if (FAILED(t->DragEnter(data_, keys, Point(), &e))) e = DROPEFFECT_NONE;
        effect = Allowed(e);
      }
    } else if (target_) {
      DWORD e = allowed_;
      if (FAILED(target_->DragOver(keys, Point(), &e))) e = DROPEFFECT_NONE;
      effect = Allowed(e);
    }
    tracked_pt_ = pt;
    tracked_keys_ = keys;
    if (source_->GiveFeedback(effect) == DRAGDROP_S_USEDEFAULTCURSORS) {
      SetCursor(cursors_.For(effect & ~DROPEFFECT_SCROLL));
    }
  }

  // Whether the target has heard of the latest point (and keys).
  bool PointTracked() const {
    return tracked_pt_.x == pt.x && tracked_pt_.y == pt.y;
  }
  bool Tracked() const { return PointTracked() && tracked_keys_ == keys; }

  void Leave() {
    if (!target_) return;
    ComPtr<IDropTarget> t = std::move(target_);
    target_hwnd_ = nullptr;
    t->DragLeave();
  }

  // The drop on the target (if it would take anything): the effect done.
  HRESULT Drop(DWORD* done) {
    *done = DROPEFFECT_NONE;
    if (!target_ || !(effect & allowed_)) {
      Leave();
      return DRAGDROP_S_CANCEL;
    }
    ComPtr<IDropTarget> t = std::move(target_);
    target_hwnd_ = nullptr;
    DWORD e = allowed_;
    if (FAILED(t->Drop(data_, keys, Point(), &e))) e = DROPEFFECT_NONE;
    *done = e & allowed_;
    return DRAGDROP_S_DROP;
  }

 private:
  POINTL Point() const { return POINTL{pt.x, pt.y}; }
  DWORD Allowed(DWORD e) const { return e & (allowed_ | DROPEFFECT_SCROLL); }

  IDataObject* data_;
  IDropSource* source_;
  DWORD allowed_;
  HWND target_hwnd_ = nullptr;
  ComPtr<IDropTarget> target_;
  POINT tracked_pt_{-1000000, -1000000};
  DWORD tracked_keys_ = 0;
  DragCursors cursors_;
};

}  // namespace

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  if (TargetOf(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
  if (!SetPropW(hwnd, kTargetProp, target)) return E_OUTOFMEMORY;
  target->AddRef();
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  IDropTarget* target =
      static_cast<IDropTarget*>(RemovePropW(hwnd, kTargetProp));
  if (!target) return DRAGDROP_E_NOTREGISTERED;
  target->Release();
  return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowed,
                   DWORD* effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  Platform& p = *Platform::Current();
  // Keep ComPtr-held references to both ends for the loop's length: a
  // target may drop the caller's last one.
  data->AddRef();
  ComPtr<IDataObject> data_ref(data);
  source->AddRef();
  ComPtr<IDropSource> source_ref(source);

  DragLoop loop(data, source, allowed);
  GetCursorPos(&loop.pt);
  loop.keys = KeyState();
  // The window holding the capture keeps it (the press that started the
  // drag usually gave it one); otherwise the window under the pointer takes
  // it, so that the pointer is followed outside our windows too.
  HWND capture = GetCapture();
  bool took_capture = false;
  if (!capture) {
    capture = WindowFromPoint(loop.pt);
    if (capture) {
      SetCapture(capture);
      took_capture = true;
    }
  }
  const HCURSOR old_cursor = GetCursor();

  loop.Track();
  uint64_t next_rest = p.backend().Now() + kRestInterval;
  HRESULT result = S_OK;
  while (result == S_OK) {
    if (capture && GetCapture() != capture) {
      result = DRAGDROP_S_CANCEL;  // someone else took the pointer
      break;
    }
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (p.backend().Now() >= next_rest) {
        loop.Track();
        next_rest = p.backend().Now() + kRestInterval;
        continue;
      }
      if (p.WaitForInput(next_rest)) continue;
      // Nothing more will ever come (a used-up script): the buttons count
      // as released, and a source that would still go on is cancelled.
      loop.keys &= ~kButtons;
      result = source->QueryContinueDrag(FALSE, loop.keys);
      if (result == S_OK) result = DRAGDROP_S_CANCEL;
      break;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      result = DRAGDROP_S_CANCEL;
      break;
    }
    const bool mouse = IsMouseMessage(m.message);
    const bool key = m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST;
    if (!mouse && !key) {
      // Timers, paints, posted and sent messages go on meanwhile.
      TranslateMessage(&m);
      DispatchMessageW(&m);
      continue;
    }
    const bool escape =
        (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) &&
        m.wParam == WPARAM(VK_ESCAPE);
    const DWORD keys = KeyState();
    const bool keys_changed = keys != loop.keys;
    loop.keys = keys;
    if (mouse) loop.pt = m.pt;
    if (escape || keys_changed) {
      result = source->QueryContinueDrag(escape, keys);
      if (result != S_OK) break;
    }
    if (!loop.Tracked()) {
      loop.Track();
      next_rest = p.backend().Now() + kRestInterval;
    }
  }

  if (result == DRAGDROP_S_DROP) {
    // The target hears where the drop is before it takes it.
    if (!loop.PointTracked()) loop.Track();
    result = loop.Drop(effect);
  } else {
    loop.Leave();
  }
  if (took_capture && GetCapture() == capture) ReleaseCapture();
  SetCursor(old_cursor);
  return result;
}

}  // namespace qs

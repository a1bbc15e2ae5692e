// Wheel panning: the middle button puts a marker at the press point and the
// tree scrolls towards the mouse, (distance - 8) pixels per 20 ms on each
// axis (the auto-scroll timer's step). Held and moved it pans until the
// release; released without moving it goes on scrolling until the next
// click.
#include <cstdlib>

#include "platform/core/Module.h"
#include "platform/framework/Forms.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {

constexpr UINT_PTR kScrollTimer = 4;
constexpr UINT kPanningInterval = 20;
constexpr int kDeadZone = 8;
constexpr char16_t kPanningClass[] = u"VTPanningWindow";

// The casts keep the sign, since with the mouse captured a position may lie left of or above the
// client area: a low word of 0xFFFB gives -5, not 65531.
POINT MessagePointOf(LPARAM lp) {
  return POINT{static_cast<int16_t>(LOWORD(lp)),
               static_cast<int16_t>(HIWORD(lp))};
}

}  // namespace

// A range exactly as wide as the client area counts as fitting, so nothing scrolls on that axis.
bool TBaseVirtualTree::CanScrollSideways() const {
  return ClientWidth() < range_x_;
}

bool TBaseVirtualTree::CanScrollVertically() const {
  return ClientHeight() < range_y_;
}

// Collects, row by row, the runs of pixels that are not fuchsia into one region, which then gives
// the marker window its shape. The caller becomes the region's owner. Without a usable image it
// asserts and returns null, and StartWheelPanning leaves the window rectangular.
HRGN TBaseVirtualTree::CreatePanningRegion() {
  if (!panning_image_ || panning_image_->Empty()) {
    Assertion("Invalid wheel panning image.");
    return nullptr;
  }
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  HDC dc = panning_image_->Canvas()->Handle();
  COLORREF key = ColorToRGB(clFuchsia);
  int w = panning_image_->Width(), h = panning_image_->Height();
  auto add = [&](int left, int right, int y) {
    // A region's right and bottom edges are exclusive, so y + 1 makes it one pixel high.
    // CombineRgn copies the run, which is why it can be deleted at once.
    HRGN run = CreateRectRgn(left, y, right, y + 1);
    CombineRgn(region, region, run, RGN_OR);
    DeleteObject(run);
  };
  for (int y = 0; y < h; ++y) {
    // -1 means no run is open. In a row five wide with pixels 1, 2 and 4 opaque, a run opens at 1
    // and is added as 1 to 3 on reaching pixel 3; the one opened at 4 is still open when the row
    // ends.
    int start = -1;
    for (int x = 0; x < w; ++x) {
      bool opaque = GetPixel(dc, x, y) != key;
      if (opaque && start < 0) start = x;
      if (!opaque && start >= 0) {
        add(start, x, y);
        start = -1;
      }
    }
    // A run that touches the right edge meets no key pixel to close it, so it is closed here.
    if (start >= 0) add(start, w, y);
  }
  return region;
}

// Paints the marker from panning_image_ and leaves other messages to the default procedure.
// BeginPaint and EndPaint run even without an image, because an update region left unvalidated
// would bring WM_PAINT again and again.
LRESULT TBaseVirtualTree::PanningWindowProc(HWND hwnd, UINT msg, WPARAM wp,
                                            LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (panning_image_) {
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Draw(0, 0, panning_image_.get());
    // The canvas only borrows the paint DC, so it lets go before EndPaint gives the DC back.
    canvas.SetHandle(nullptr);
  }
  EndPaint(hwnd, &ps);
  return 0;
}

// Takes client coordinates and expects that no panning is under way, because the window, image and
// procedure members are overwritten. HandlePanningMessage checks this and stores last_click_pos_
// first.
void TBaseVirtualTree::StartWheelPanning(POINT position) {
  if (!HandleAllocated()) return;
  KillTimer(Handle(), kScrollTimer);
  // Both states are entered at the press. If tsWheelScrolling is still set at the button's
  // release, the mouse has not moved and scrolling goes on.
  DoStateChange({tsWheelPanning, tsWheelScrolling});
  HINSTANCE instance = ProgramInstance();
  // Registered on first use; again when a class of that name has another
  // procedure.
  WNDCLASSW info{};
  bool registered = GetClassInfoW(instance, kPanningClass, &info) != 0;
  if (registered && info.lpfnWndProc != &DefWindowProcW) {
    UnregisterClassW(kPanningClass, instance);
    registered = false;
  }
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = kPanningClass;
    RegisterClassW(&wc);
  }
  POINT screen = position;
  ::qs::ClientToScreen(Handle(), &screen);
  // The 32 pixel square is centred on the press: at screen position (200, 100) it spans 184 to 216
  // across and 84 to 116 down. The tree's window is its owner.
  panning_window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kPanningClass, nullptr,
                                    WS_POPUP, screen.x - 16, screen.y - 16, 32,
                                    32, Handle(), nullptr, instance, nullptr);
  panning_image_ = std::make_unique<TBitmap>();
  const char* name = !CanScrollSideways()     ? "VT_MOVENS"
                     : !CanScrollVertically() ? "VT_MOVEEW"
                                              : "VT_MOVEALL";
  panning_image_->LoadFromResourceName(instance, name);
  if (HRGN region = CreatePanningRegion())
    SetWindowRgn(panning_window_, region, FALSE);
  // The window class has only the default procedure; the one bound to this tree is set on the
  // single window, so the class can serve several trees. StopWheelPanning frees it.
  panning_proc_ =
      AllocateWindowProc([this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        return PanningWindowProc(hwnd, msg, wp, lp);
      });
  SetWindowLongPtrW(panning_window_, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(panning_proc_));
  ShowWindow(panning_window_, SW_SHOWNOACTIVATE);
  // Holding the focus lets a later WM_KILLFOCUS end the panning.
  if (CanFocus()) SetFocus();
  // Capture brings moves and the button's release here even when the mouse is outside the tree.
  SetCapture(Handle());
  SetTimer(Handle(), kScrollTimer, kPanningInterval, nullptr);
}

// Undoes StartWheelPanning. It returns at once when neither state is set, so callers need not
// check first.
void TBaseVirtualTree::StopWheelPanning() {
  if (!InState(tsWheelPanning) && !InState(tsWheelScrolling)) return;
  if (HandleAllocated()) {
    KillTimer(Handle(), kScrollTimer);
    if (GetCapture() == Handle()) ReleaseCapture();
  }
  DoStateChange({}, {tsWheelPanning, tsWheelScrolling});
  if (panning_window_) {
    // Read before the window goes, since the handle is useless afterwards. The procedure is freed
    // only after DestroyWindow, which still sends messages through it.
    auto proc = reinterpret_cast<WNDPROC>(
        GetWindowLongPtrW(panning_window_, GWLP_WNDPROC));
    DestroyWindow(panning_window_);
    if (proc && proc != &DefWindowProcW) FreeWindowProc(proc);
    // Covers a window whose procedure was replaced meanwhile; the comparison prevents freeing the
    // same one twice.
    if (panning_proc_ && panning_proc_ != proc) FreeWindowProc(panning_proc_);
    panning_window_ = nullptr;
    panning_proc_ = nullptr;
  }
  // Dropped after the window, which paints from it.
  panning_image_.reset();
  if (panning_cursor_) {
    DestroyCursor(panning_cursor_);
    panning_cursor_ = nullptr;
  }
  // Shows the tree's own cursor again now instead of at the next mouse move.
  if (Screen) ::qs::SetCursor(Screen->Cursors(Cursor()));
}

// Picks the cursor from the mouse's offset to last_click_pos_, limited to the axes that can
// scroll. With both scrollable and a press at (100, 100), the mouse at (120, 95) gives VT_MOVEE,
// and at (120, 80) VT_MOVENE.
void TBaseVirtualTree::AdjustPanningCursor(int x, int y) {
  bool h = CanScrollSideways(), v = CanScrollVertically();
  int dx = x - last_click_pos_.x, dy = y - last_click_pos_.y;
  const char* name;
  if (std::abs(dx) < kDeadZone && std::abs(dy) < kDeadZone) {
    name = h && v ? "VT_MOVEALL" : h ? "VT_MOVEEW" : "VT_MOVENS";
  } else if (h && v) {
    if (dx < -kDeadZone)
      name = dy < -kDeadZone  ? "VT_MOVENW"
             : dy > kDeadZone ? "VT_MOVESW"
                              : "VT_MOVEW";
    else if (dx > kDeadZone)
      name = dy < -kDeadZone  ? "VT_MOVENE"
             : dy > kDeadZone ? "VT_MOVESE"
                              : "VT_MOVEE";
    else
      name = y < last_click_pos_.y ? "VT_MOVEN" : "VT_MOVES";
  } else if (h) {
    name = x < last_click_pos_.x ? "VT_MOVEW" : "VT_MOVEE";
  } else {
    name = y < last_click_pos_.y ? "VT_MOVEN" : "VT_MOVES";
  }
  HCURSOR cursor = LoadCursorA(ProgramInstance(), name);
  if (cursor != panning_cursor_) {
    if (panning_cursor_) DestroyCursor(panning_cursor_);
    panning_cursor_ = cursor;
    ::qs::SetCursor(cursor);
  } else if (cursor) {
    DestroyCursor(cursor);
  }
}

// Returns true when the message is finished with here, false when it is to be handled further. The
// panning flag is taken on entry and keeps that value even after a case changes the states.
bool TBaseVirtualTree::HandlePanningMessage(TMessage& m) {
  bool panning = InState(tsWheelPanning) || InState(tsWheelScrolling);
  bool header_busy = header_->States() &
                     (hsColumnTracking | hsColumnTrackPending | hsDragging);
  switch (m.Msg) {
    case WM_MBUTTONDOWN: {
      DoStateChange({tsMiddleButtonDown});
      if (header_busy) return true;
      TCustomControl::Dispatch(m);
      // The inherited dispatch can run handlers that begin destroying the tree, so nothing more is
      // touched then.
      if (ComponentState().Contains(csDestroying)) return true;
      POINT p = MessagePointOf(m.LParam);
      if (HasOption(toWheelPanning) && !panning &&
          (CanScrollSideways() || CanScrollVertically())) {
        last_click_pos_ = p;
        StartWheelPanning(p);
        return true;
      }
      // A middle click while panning or wheel scrolling ends it.
      StopWheelPanning();
      // A middle click that ended panning, or could not start it, also counts as an ordinary mouse
      // press when this option is set.
      if (HasOption(toMiddleClickSelect)) {
        THitInfo hit;
        GetHitTestInfoAt(p.x, p.y, true, hit);
        HandleMouseDown(m, hit);
      }
      return true;
    }
    case WM_MBUTTONUP: {
      // Cleared before any early return, so the state never outlasts the button.
      DoStateChange({}, {tsMiddleButtonDown});
      if (panning) {
        // Released without moving: scrolling goes on until the next click.
        if (InState(tsWheelScrolling))
          DoStateChange({}, {tsWheelPanning});
        else
          StopWheelPanning();
        return true;
      }
      if (header_busy) return true;
      TCustomControl::Dispatch(m);
      if (HasOption(toMiddleClickSelect) &&
          !ComponentState().Contains(csDestroying)) {
        POINT p = MessagePointOf(m.LParam);
        THitInfo hit;
        GetHitTestInfoAt(p.x, p.y, true, hit);
        HandleMouseUp(m, hit);
      }
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      if (!panning) return false;
      // The click ends the scrolling and does nothing else.
      StopWheelPanning();
      m.Result = 0;
      return true;
    case WM_MOUSEMOVE:
      // The move itself (a press turning into panning, the directions to
      // scroll) is the mouse handling's; the cursor shows them.
      if (panning) {
        POINT p = MessagePointOf(m.LParam);
        AdjustPanningCursor(p.x, p.y);
      }
      return false;
    case WM_SETCURSOR:
      // The direction cursor stays while panning.
      if (!panning || !panning_cursor_) return false;
      ::qs::SetCursor(panning_cursor_);
      // A result of 1 stops further cursor processing, which would otherwise replace the direction
      // cursor.
      m.Result = 1;
      return true;
    case WM_KILLFOCUS:
    case WM_MOUSEWHEEL:
    case WM_CANCELMODE:
    case WM_DESTROY:
      // These messages end panning but still go on to their normal handling.
      StopWheelPanning();
      return false;
    default:
      return false;
  }
}

}  // namespace qs

// The display's services on a real (virtual) X server: window icons, the
// task bar from the window manager's work area, and a shaped window resized
// live.
#include "PlatformOnX11.h"
#include "platform/gdi/Artwork.h"
#include "platform/gdi/WinGdi.h"

// Xlib last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace qs {
namespace {

using X11ServicesTest = PlatformOnX11;

TEST_F(X11ServicesTest, WindowIconsBecomeTheWindowManagersIcon) {
  const uint32_t big_pixels[4] = {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0};
  const uint32_t small_pixels[1] = {0xFF123456};
  const HICON big = CreateIconFromPixels(2, 2, big_pixels, {0, 0}, true);
  const HICON small = CreateIconFromPixels(1, 1, small_pixels, {0, 0}, true);
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  backend_->display().Sync();
  const Atom icon_atom = XInternAtom(peer_, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(
      XGetWindowProperty(peer_, static_cast<::Window>(backend_->XWindow(hwnd_)),
                         icon_atom, 0, 1024, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data),
      Success);
  ASSERT_NE(data, nullptr);
  // Xlib hands 32-bit items back as sign-extended longs.
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  std::vector<unsigned long> got;
  for (unsigned long i = 0; i < count; ++i)
    got.push_back(values[i] & 0xFFFFFFFF);
  XFree(data);
  EXPECT_EQ(got, (std::vector<unsigned long>{2, 2, 0xFFFF0000, 0xFF00FF00,
                                             0x800000FF, 0, 1, 1, 0xFF123456}));
  DestroyIcon(big);
  DestroyIcon(small);
}

TEST_F(X11ServicesTest, TheTaskBarIsWhereTheWorkAreaLeavesRoom) {
  // No window manager: a zero-height strip along the bottom.
  TaskBarPlace bar = backend_->TaskBar();
  EXPECT_EQ(bar.rect, (RECT{0, 800, 1280, 800}));
  EXPECT_EQ(bar.edge, ScreenEdge::kBottom);

  // A dock at the left, as a window manager publishes it.
  const ::Window root = DefaultRootWindow(peer_);
  const long desktop = 0;
  XChangeProperty(peer_, root,
                  XInternAtom(peer_, "_NET_CURRENT_DESKTOP", False),
                  XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&desktop), 1);
  const long area[4] = {48, 0, 1232, 800};
  XChangeProperty(peer_, root, XInternAtom(peer_, "_NET_WORKAREA", False),
                  XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(area), 4);
  XSync(peer_, False);
  bar = backend_->TaskBar();
  EXPECT_EQ(bar.rect, (RECT{0, 0, 48, 800}));
  EXPECT_EQ(bar.edge, ScreenEdge::kLeft);
}

// A skinned window makes its region anew for each size: during a live
// resize the server gets the new shape before the new size, so the window
// never shows unshaped parts.
TEST_F(X11ServicesTest, AShapedWindowGetsItsShapeWithItsSize) {
  on_message_ = [](HWND h, UINT m, WPARAM, LPARAM) {
    if (m != WM_SIZE) return;
    RECT r;
    GetWindowRect(h, &r);
    // Everything but a 10-pixel notch at the top right.
    HRGN rgn = CreateRectRgn(0, 10, r.right - r.left, r.bottom - r.top);
    HRGN top = CreateRectRgn(0, 0, r.right - r.left - 10, 10);
    CombineRgn(rgn, rgn, top, RGN_OR);
    DeleteObject(top);
    SetWindowRgn(h, rgn, TRUE);
  };
  SetWindowPos(hwnd_, nullptr, 0, 0, 210, 130,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pump(std::chrono::milliseconds(20));
  const ::Window xid = static_cast<::Window>(backend_->XWindow(hwnd_));
  XSelectInput(peer_, xid, StructureNotifyMask);
  XShapeSelectInput(peer_, xid, ShapeNotifyMask);
  XSync(peer_, False);
  int shape_event = 0;
  int shape_error = 0;
  ASSERT_TRUE(XShapeQueryExtension(peer_, &shape_event, &shape_error));

  for (int step = 1; step <= 3; ++step) {
    SetWindowPos(hwnd_, nullptr, 0, 0, 210 + 20 * step, 130 + 10 * step,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump(std::chrono::milliseconds(0));
  }
  backend_->display().Sync();
  XSync(peer_, False);
  std::vector<std::string> order;
  while (XPending(peer_)) {
    XEvent ev;
    XNextEvent(peer_, &ev);
    if (ev.type == ConfigureNotify) {
      order.push_back("size " + std::to_string(ev.xconfigure.width));
    } else if (ev.type == shape_event + ShapeNotify) {
      const auto& shape = reinterpret_cast<const XShapeEvent&>(ev);
      if (shape.kind == ShapeBounding) {
        order.push_back("shape " + std::to_string(shape.width));
      }
    }
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"shape 230", "size 230", "shape 250",
                                      "size 250", "shape 270", "size 270"}));
}

}  // namespace
}  // namespace qs

// A notification on a real X server: placed by us alone, never taking the
// focus, and gone after its time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "common/XvfbServer.h"
#include "controls/NotifierPopUp.h"
#include "platform/backend/X11Backend.h"
#include "platform/session/HeadlessSession.h"

// Xlib last: its macros must not reach the headers above.
#include <X11/Xlib.h>

namespace qs {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the message loop until `done` or 10 s have passed.
template <class F>
bool PumpUntil(X11Backend& backend, F done) {
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  // The condition is tested before the time limit, so one that comes true on the final pass still
  // counts as success.
  while (!done()) {
    if (Clock::now() > give_up) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The wait has a near deadline, so `done` is tested again even when no message arrives, as a
    // condition may depend on time alone.
    backend.Wait(backend.Now() + 5);
  }
  return true;
}

bool IsTopLevelOnServer(Display* display, ::Window xid) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children,
             &count);
  bool found = false;
  for (unsigned i = 0; i < count; ++i) found |= children[i] == xid;
  // Xlib allocates the list of children and the caller must free it; it is null when the root has
  // none.
  if (children) XFree(children);
  return found;
}

TEST(NotifierOnX11, OverrideRedirectNeverFocusedGoneAfterItsTimeOut) {
  // Declared before the session, so it is destroyed after it and the X server outlasts the
  // backend's connection.
  XvfbServer server;
  X11Display::Options options;
  options.display_name = server.Name();
  auto owned_backend = std::make_unique<X11Backend>(options);
  // Taken before ownership moves into the session; the reference is good for as long as the
  // session lives.
  X11Backend& backend = *owned_backend;
  Session session(std::move(owned_backend));
  auto* owner = session.application().CreateForm<TForm>();
  owner->SetBounds(100, 100, 300, 200);
  owner->Show();
  HWND owner_window = owner->Handle();
  // Focus arrives asynchronously from the server. Without this wait the focus recorded below could
  // predate the owner's and the later comparisons would mean nothing.
  ASSERT_TRUE(PumpUntil(backend, [&] {
    return GetActiveWindow() == owner_window && GetFocus() == owner_window;
  }));
  // A second connection asks the server directly, so the checks do not rest on what the backend
  // believes about its own windows.
  Display* peer = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(peer, nullptr);
  ::Window focus_before = 0;
  int revert = 0;
  XGetInputFocus(peer, &focus_before, &revert);

  auto* notifier = new TNotifierPopUp(owner);
  notifier->SetTimeOut(1);
  notifier->SetScrollSpeed(50);
  ASSERT_TRUE(notifier->ShowPopUp());
  TfrmNotifierPopUp* popup = notifier->PopUps().at(0);
  // Kept as a plain id because the pop-up is gone by the time the server is asked about it again.
  const auto xid = ::Window(backend.XWindow(popup->Handle()));
  ASSERT_NE(xid, ::Window(0));
  const auto shown_at = Clock::now();
  ASSERT_TRUE(PumpUntil(backend, [&] { return popup->Waiting(); }));
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(peer, xid, &attributes));
  // With override-redirect set, a window manager neither places nor decorates the window.
  EXPECT_TRUE(attributes.override_redirect);
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(attributes.width, 148);
  EXPECT_EQ(attributes.height, 121);
  ::Window focus_now = 0;
  XGetInputFocus(peer, &focus_now, &revert);
  EXPECT_EQ(focus_now, focus_before);
  EXPECT_EQ(GetActiveWindow(), owner_window);

  // Looks the window up by class name instead of through `popup`, which must not be used once the
  // pop-up has closed.
  ASSERT_TRUE(PumpUntil(backend, [&] {
    return FindWindowA("TfrmNotifierPopUp", nullptr) == nullptr;
  }));
  // The clock started after ShowPopUp returned, so the span includes any scrolling; only the lower
  // bound of the time-out of 1 is checked.
  EXPECT_GE(Clock::now() - shown_at, std::chrono::seconds(1));
  XSync(peer, False);
  EXPECT_FALSE(IsTopLevelOnServer(peer, xid));
  // Checked a second time because closing a window can move the focus just as showing one can.
  XGetInputFocus(peer, &focus_now, &revert);
  EXPECT_EQ(focus_now, focus_before);
  EXPECT_EQ(GetActiveWindow(), owner_window);
  XCloseDisplay(peer);
}

}  // namespace
}  // namespace qs

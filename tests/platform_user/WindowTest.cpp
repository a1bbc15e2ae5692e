// Classes, creation and destruction with their hooks, window data,
// subclassing, enumeration and geometry.
#include <climits>
#include <cstring>
#include <functional>

#include "common/UserTestSupport.h"

namespace qs {
namespace {

// Drives the window layer through its Win32-style calls on the UserTest fixture and compares the
// results with hand-worked handles, rectangles and message orders. Window procedures and hooks
// append short strings to one vector per test, so the vector shows how hook calls and messages
// interleave, not just that they came. Plain function pointers carry no context, so hooks and raw
// subclass procedures reach the test's data through namespace-level pointers or statics. Those
// must be set before the hook or procedure can run, and the pointers are cleared only after it is
// out of use. Logs are often cleared between steps, so an expected list then covers the last
// action alone.
std::vector<std::string>* g_cbt_log = nullptr;

// Turns the four CBT codes it knows into "code class" lines, such as "create Frame". For these
// codes `wp` is the window handle; for others the class name may mean nothing, and `what` stays
// null so it is dropped. It writes through g_cbt_log without a check, so that pointer must be set
// as long as the hook is installed.
LRESULT CbtHook(int code, WPARAM wp, LPARAM lp) {
  char buf[64];
  HWND h = reinterpret_cast<HWND>(wp);
  char cls[32] = {};
  GetClassNameA(h, cls, sizeof cls);
  const char* what = code == HCBT_CREATEWND    ? "create"
                     : code == HCBT_DESTROYWND ? "destroy"
                     : code == HCBT_ACTIVATE   ? "activate"
                     : code == HCBT_SETFOCUS   ? "focus"
                                               : nullptr;
  if (what) {
    std::snprintf(buf, sizeof buf, "%s %s", what, cls);
    g_cbt_log->push_back(buf);
  }
  // For CBT codes a nonzero answer refuses the operation, so the hook returns what the rest of the
  // hook chain says rather than a value of its own.
  return CallNextHookEx(nullptr, code, wp, lp);
}

// The hook and both window procedures write to the same vector, which is what lets the test pin,
// for example, "create Frame" ahead of the frame's WM_NCCREATE.
TEST_F(UserTest, CbtHookSeesCreateActivateDestroyInOrder) {
  std::vector<std::string> log;
  // Set before the hook goes in, since the first CreateWindowExW below already calls it.
  g_cbt_log = &log;
  RegisterClass(
      u"Frame", 0,
      Logger(&log,
             {WM_NCCREATE, WM_CREATE, WM_ACTIVATE, WM_DESTROY, WM_NCDESTROY},
             "frame "));
  RegisterClass(
      u"Kid", 0,
      Logger(&log, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}, "kid "));
  HHOOK hook =
      SetWindowsHookExW(WH_CBT, &CbtHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);

  HWND frame = CreateWindowExW(0, u"Frame", u"F", WS_OVERLAPPEDWINDOW, 10, 10,
                               300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND kid = CreateWindowExW(0, u"Kid", nullptr, WS_CHILD | WS_VISIBLE, 0, 0,
                             50, 50, frame, nullptr, nullptr, nullptr);
  ASSERT_TRUE(frame && kid);
  // A popup shown without activation is no activation.
  HWND tip = CreateWindowExW(WS_EX_TOOLWINDOW, u"Kid", nullptr, WS_POPUP, 0, 0,
                             20, 20, frame, nullptr, nullptr, nullptr);
  // The tip is a popup created with the frame as parent argument, so the frame owns it. Were this
  // show treated as an activation, an "activate Kid" line would turn up ahead of "activate Frame".
  ShowWindow(tip, SW_SHOWNOACTIVATE);
  ShowWindow(frame, SW_SHOW);
  // Destroys the child and the owned tip along with the frame. The hook is still installed here
  // because the destroy lines are part of the expected log.
  DestroyWindow(frame);
  UnhookWindowsHookEx(hook);
  g_cbt_log = nullptr;

  // The child and the tip share the class Kid: the first "create Kid" is the child, the second the
  // tip. On the way out "destroy Kid" and the DESTROY and NCDESTROY after it belong to the tip;
  // the child, going down with its parent, gets no hook line, just its two messages between the
  // frame's own.
  std::vector<std::string> expected = {
      "create Frame", "frame NCCREATE", "frame CREATE", "create Kid",
      "kid NCCREATE", "kid CREATE", "create Kid", "kid NCCREATE", "kid CREATE",
      "activate Frame", "frame ACTIVATE", "focus Frame",
      // Owned windows go first; children hear WM_DESTROY after their parent
      // and WM_NCDESTROY before it.
      "destroy Frame", "destroy Kid", "kid DESTROY", "kid NCDESTROY",
      "frame DESTROY", "kid DESTROY", "kid NCDESTROY", "frame NCDESTROY"};
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(IsWindow(kid));
  EXPECT_FALSE(IsWindow(tip));
}

// Where the hook lambda of the next test writes. It has to be a global because a lambda that
// captures cannot be passed as a hook procedure.
std::vector<std::string>* g_activations = nullptr;

// HCBT_ACTIVATE comes before every real activation and never for windows
// shown or clicked without one (hints, tool tips, notifiers).
TEST_F(UserTest, CbtActivateOnlyForRealActivations) {
  std::vector<std::string> log;
  g_activations = &log;
  RegisterClass(u"Act");
  HHOOK hook = SetWindowsHookExW(
      WH_CBT,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (code == HCBT_ACTIVATE) {
          // Zeroed so that the length taken below ends at a terminator even if the window has no
          // text. Copying the char16_t units one by one into a std::string works because the
          // window names here are ASCII.
          char16_t text[16] = {};
          GetWindowTextW(reinterpret_cast<HWND>(wp), text, 16);
          std::string name(text,
                           text + std::char_traits<char16_t>::length(text));
          auto* cas = reinterpret_cast<CBTACTIVATESTRUCT*>(lp);
          // fMouse tells an activation caused by a click from one made by a call, so the same
          // window gives "other mouse" or "other".
          g_activations->push_back(name + (cas->fMouse ? " mouse" : ""));
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  // Makes hidden 100 x 100 popups whose tops are at y 100. With x at 0, 200, 400 and 600 they
  // never overlap, so a click position picks exactly one of them.
  auto make = [](const char16_t* name, DWORD ex, int x) {
    return CreateWindowExW(ex, u"Act", name, WS_POPUP, x, 100, 100, 100,
                           nullptr, nullptr, nullptr, nullptr);
  };
  HWND form = make(u"form", 0, 0);
  HWND other = make(u"other", 0, 200);
  HWND hint = make(u"hint", WS_EX_TOOLWINDOW, 400);
  HWND notifier = make(u"notifier", WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, 600);
  // The steps run in table order and build on each other: "already active" expects nothing because
  // the click before it made `other` active. The lambdas capture by reference and run in the loop
  // below, not while the table is built.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> expected;
  } steps[] = {
      {"first show", [&] { ShowWindow(form, SW_SHOW); }, {"form"}},
      {"shown without activation",
       [&] { ShowWindow(other, SW_SHOWNOACTIVATE); },
       {}},
      {"topmost hint",
       [&] {
         SetWindowPos(
             hint, HWND_TOPMOST, 0, 0, 0, 0,
             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
       },
       {}},
      {"no-activate window shown", [&] { ShowWindow(notifier, SW_SHOW); }, {}},
      {"no-activate window clicked",
       [&] {
         // x 650, y 150 lies in the notifier, which spans 600 to 700 by 100 to 200. The pump runs
         // before the log is compared, so an activation set off by the click would show up.
         hl().Click(650, 150);
         hl().PumpUntilIdle();
       },
       {}},
      {"click on an inactive window",
       [&] {
         // x 250, y 150 lies in `other`, which was shown earlier without being activated. This
         // time the click has to activate it, with the mouse flag set.
         hl().Click(250, 150);
         hl().PumpUntilIdle();
       },
       {"other mouse"}},
      {"already active", [&] { SetActiveWindow(other); }, {}},
      {"SetForegroundWindow", [&] { SetForegroundWindow(form); }, {"form"}},
      {"the active window goes", [&] { DestroyWindow(form); }, {"other"}},
  };
  for (auto& step : steps) {
    // Clearing per step keeps a stray activation from being blamed on a later step.
    log.clear();
    step.act();
    EXPECT_EQ(log, step.expected) << step.what;
  }
  // Destroying the active form hands activation to `other`, although the hint and the notifier are
  // visible as well.
  EXPECT_EQ(GetActiveWindow(), other);
  UnhookWindowsHookEx(hook);
  g_activations = nullptr;
}

// The hook runs while CreateWindowExW is still at work. It tests that the handle it gets is
// already usable, then refuses the window, and the creating call must return null.
TEST_F(UserTest, CbtCreateCanVetoAndSeesALiveHandle) {
  static bool saw_class;
  // A static keeps its value if the test runs again in the same process, so an old true could hide
  // a hook that was never called.
  saw_class = false;
  RegisterClass(u"Vetoed");
  HHOOK hook = SetWindowsHookExW(
      WH_CBT,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (code == HCBT_CREATEWND) {
          HWND h = reinterpret_cast<HWND>(wp);
          char16_t cls[32];
          // "Vetoed" has 6 characters, the count GetClassNameW must return. Setting a property
          // goes further than IsWindow: the half-made window must also accept data. The && chain
          // stores true only if all three succeed.
          saw_class = GetClassNameW(h, cls, 32) == 6 && IsWindow(h) &&
                      SetPropW(h, u"p", reinterpret_cast<HANDLE>(1));
          // Nonzero is the veto. Passing the call on instead would leave the decision to the next
          // hook.
          return 1;
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, 0);
  HWND h = CreateWindowExW(0, u"Vetoed", nullptr, WS_POPUP, 0, 0, 10, 10,
                           nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(saw_class);
  UnhookWindowsHookEx(hook);
}

// AdjustWindowRect(Ex) gives the window rectangle a window of those styles
// has around the client rectangle asked for; scroll bars are not counted,
// a menu bar is one line.
TEST_F(UserTest, AdjustWindowRectMatchesRealWindows) {
  RegisterClass(u"Frame");
  struct Case {
    DWORD style, ex;
  } cases[] = {
      {WS_OVERLAPPEDWINDOW, 0},
      {WS_OVERLAPPED, 0},
      {WS_POPUP, 0},
      {WS_POPUP | WS_BORDER, 0},
      {WS_POPUP | WS_CAPTION, 0},
      {WS_POPUP | WS_THICKFRAME, WS_EX_CLIENTEDGE},
      {WS_POPUP | WS_DLGFRAME, WS_EX_DLGMODALFRAME},
      {WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW},
      {WS_POPUP, WS_EX_STATICEDGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.ex));
    HWND h = CreateWindowExW(c.ex, u"Frame", nullptr, c.style, 100, 100, 300,
                             200, nullptr, nullptr, nullptr, nullptr);
    RECT window, client;
    GetWindowRect(h, &window);
    GetClientRect(h, &client);
    // GetClientRect answers relative to the client area, so the rectangle is mapped to the screen,
    // as two points, to be comparable with the window rectangle.
    MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT adjusted = client;
    // Starting from the real client rectangle, adding the frame must give back the real window
    // rectangle. The expected value comes from the window itself, so no border widths are written
    // down here.
    ASSERT_TRUE(AdjustWindowRectEx(&adjusted, c.style, FALSE, c.ex));
    EXPECT_EQ(adjusted, window);
    // AdjustWindowRect takes no extended styles, so it can match only the windows created without
    // them.
    if (!c.ex) {
      RECT plain = client;
      // The window was made without WS_VSCROLL. Adding it here and still expecting the same
      // rectangle shows that the style is ignored.
      ASSERT_TRUE(AdjustWindowRect(&plain, c.style | WS_VSCROLL, FALSE));
      EXPECT_EQ(plain, window);
    }
    RECT with_menu = client;
    // The window has no menu, so its top edge is the baseline, and asking for a menu must move the
    // top up by SM_CYMENU.
    AdjustWindowRectEx(&with_menu, c.style, TRUE, c.ex);
    EXPECT_EQ(with_menu.top, window.top - GetSystemMetrics(SM_CYMENU));
    DestroyWindow(h);
  }
  EXPECT_FALSE(AdjustWindowRectEx(nullptr, 0, FALSE, 0));
}

TEST_F(UserTest, StaleHandlesAreRefused) {
  RegisterClass(u"W");
  HWND a = CreateWindowExW(0, u"W", u"a", WS_POPUP, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsWindow(a));
  ASSERT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(IsWindow(a));
  // The slot is reused by the next window, but the old handle stays dead.
  HWND b = CreateWindowExW(0, u"W", u"b", WS_POPUP, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsWindow(b));
  // The new handle must differ from the old one although the slot is the same; otherwise `a` would
  // quietly come to mean `b` and the calls below would act on the wrong window.
  EXPECT_NE(a, b);
  EXPECT_FALSE(IsWindow(a));
  // From here on each call on `a` must report failure in its own way: FALSE, or 0 for the message
  // result and the style.
  EXPECT_FALSE(DestroyWindow(a));
  EXPECT_EQ(SendMessageW(a, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(a, WM_USER, 0, 0));
  EXPECT_EQ(GetWindowLongPtrW(a, GWL_STYLE), 0);
  RECT r;
  EXPECT_FALSE(GetWindowRect(a, &r));
  EXPECT_FALSE(SetWindowPos(a, nullptr, 0, 0, 5, 5, SWP_NOZORDER));
  // The title "b" is still 1 character long, so `b` is alive and kept its text after the refused
  // calls on `a`.
  EXPECT_EQ(GetWindowTextLengthW(b), 1);
  // Garbage handles too.
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t(0x12345678))));
  // A deferred batch moves its windows once, at its end; an ended batch is
  // a stale handle.
  HDWP batch = BeginDeferWindowPos(1);
  EXPECT_EQ(DeferWindowPos(batch, b, nullptr, 40, 50, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE),
            batch);
  // The window is still at 0 although the move to 40 was accepted above: the batch has only
  // recorded it. The second read, after EndDeferWindowPos, sees 40.
  GetWindowRect(b, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_TRUE(EndDeferWindowPos(batch));
  GetWindowRect(b, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(DeferWindowPos(batch, b, nullptr, 0, 0, 0, 0, SWP_NOSIZE), nullptr);
  EXPECT_FALSE(EndDeferWindowPos(batch));
  EXPECT_EQ(DeferWindowPos(BeginDeferWindowPos(1), a, nullptr, 0, 0, 0, 0,
                           SWP_NOSIZE),
            nullptr);  // a stale window ends the batch
}

// The window and class calls that fail say why through the last error.
TEST_F(UserTest, FailedWindowAndClassCallsSetTheLastError) {
  RegisterClass(u"W");
  HWND live = CreateWindowExW(0, u"W", u"a", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
  // Created and destroyed at once just to have a handle that was valid and no longer is; the cases
  // below use it as their dead window.
  HWND gone = CreateWindowExW(0, u"W", u"b", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"W";
  // `fails` makes the call and returns true if it reported failure, which hides that some calls
  // signal this with FALSE and others with 0 or null.
  struct Case {
    const char* what;
    std::function<bool()> fails;
    DWORD error;
  };
  const Case cases[] = {
      {"DestroyWindow", [&] { return !DestroyWindow(gone); },
       ERROR_INVALID_WINDOW_HANDLE},
      {"GetWindowLongW", [&] { return !GetWindowLongW(gone, GWL_STYLE); },
       ERROR_INVALID_WINDOW_HANDLE},
      {"SetWindowLongPtrA",
       [&] { return !SetWindowLongPtrA(gone, GWLP_USERDATA, 1); },
       ERROR_INVALID_WINDOW_HANDLE},
      {"GetWindowLongW past the extra bytes",
       [&] { return !GetWindowLongW(live, 64); }, ERROR_INVALID_INDEX},
      {"SetWindowLongW past the extra bytes",
       [&] { return !SetWindowLongW(live, 64, 1); }, ERROR_INVALID_INDEX},
      {"CreateWindowExW of no class",
       [&] {
         return !CreateWindowExW(0, u"NoSuchClass", nullptr, WS_POPUP, 0, 0, 1,
                                 1, nullptr, nullptr, nullptr, nullptr);
       },
       ERROR_CANNOT_FIND_WND_CLASS},
      {"RegisterClassW twice", [&] { return !RegisterClassW(&wc); },
       ERROR_CLASS_ALREADY_EXISTS},
      {"GetClassInfoW of no class",
       [&] {
         WNDCLASSW out;
         return !GetClassInfoW(nullptr, u"NoSuchClass", &out);
       },
       ERROR_CLASS_DOES_NOT_EXIST},
      {"UnregisterClassA of no class",
       [&] { return !UnregisterClassA("NoSuchClass", nullptr); },
       ERROR_CLASS_DOES_NOT_EXIST},
      {"UnregisterClassW with a window",
       [&] { return !UnregisterClassW(u"W", nullptr); },
       ERROR_CLASS_HAS_WINDOWS},
  };
  for (const Case& c : cases) {
    // A marker no case expects. The first three cases share ERROR_INVALID_WINDOW_HANDLE, so
    // without the reset the second could pass on the value the first left behind, even if its own
    // call set nothing.
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(c.fails()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // Kept until after the loop, because the last case needs a window of class W to make
  // UnregisterClassW fail.
  DestroyWindow(live);
}

TEST_F(UserTest, ClassesRegisterOnceAndReportTheirProcedure) {
  RegisterClass(u"Dup");
  WNDCLASSW wc;
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"DUP";
  EXPECT_EQ(RegisterClassW(&wc), 0);  // names ignore case
  WNDCLASSA info;
  // The class was registered as "Dup" through the fixture, yet the ANSI call finds it, in another
  // case too.
  ASSERT_TRUE(GetClassInfoA(nullptr, "dup", &info));
  // A class in use cannot go; an unused one can, and can come back.
  HWND h = CreateWindowExW(0, u"Dup", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr,
                           nullptr, nullptr, nullptr);
  EXPECT_FALSE(UnregisterClassW(u"Dup", nullptr));
  // The window has to go first: the same UnregisterClassW call that was refused above succeeds
  // once no window uses the class.
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassW(u"Dup", nullptr));
  // The same record was refused earlier under the name "DUP". It is accepted now because
  // unregistering "Dup" freed the name in every case form.
  EXPECT_NE(RegisterClassW(&wc), 0);
  WNDCLASSW back;
  ASSERT_TRUE(GetClassInfoW(nullptr, u"dup", &back));
  EXPECT_EQ(back.lpfnWndProc, &DefWindowProcW);
}

// ---------------------------------------------------------------- subclassing

struct Chain {
  // The two procedures are plain functions, so the log and the saved previous procedures live in
  // statics. The test fills `prev_a` and `prev_w` from what the SetWindowLongPtr calls return.
  static std::vector<std::string>* log;
  static WNDPROC prev_a;
  static WNDPROC prev_w;
  // An ANSI procedure: WM_SETTEXT reaches it with char text, hence the cast. It must pass on
  // through CallWindowProcA, which converts the text for a Unicode procedure below; the W call
  // would take the bytes for UTF-16.
  static LRESULT ProcA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) log->push_back("A");
    if (m == WM_SETTEXT)
      log->push_back(std::string("A:") + reinterpret_cast<const char*>(lp));
    return CallWindowProcA(prev_a, h, m, wp, lp);
  }
  // The Unicode counterpart. It logs WM_USER but not WM_SETTEXT, so in the text check below a line
  // can come from ProcA alone.
  static LRESULT ProcW(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) log->push_back("W");
    return CallWindowProcW(prev_w, h, m, wp, lp);
  }
};
std::vector<std::string>* Chain::log = nullptr;
WNDPROC Chain::prev_a = nullptr;
WNDPROC Chain::prev_w = nullptr;

TEST_F(UserTest, SubclassChainsOfBothKindsUnwindOutOfOrder) {
  std::vector<std::string> log;
  Chain::log = &log;
  RegisterClass(u"Base", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) log.push_back("base");
    return DefWindowProcW(h, m, wp, lp);
  });
  HWND h = CreateWindowExW(0, u"Base", u"x", WS_POPUP, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsWindowUnicode(h));
  // An ANSI subclass over the Unicode class, then a Unicode one over it.
  Chain::prev_a = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(&Chain::ProcA)));
  // Installing a plain procedure through the A call turns the window ANSI, although its class is
  // Unicode.
  EXPECT_FALSE(IsWindowUnicode(h));
  Chain::prev_w = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(h, GWLP_WNDPROC, LONG_PTR(&Chain::ProcW)));
  EXPECT_TRUE(IsWindowUnicode(h));
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"W", "A", "base"}));

  // Text crosses kinds: the ANSI layer sees UTF-8, the window keeps UTF-16.
  log.clear();
  SetWindowTextW(h, u"中文");
  EXPECT_EQ(log, (std::vector<std::string>{"A:中文"}));
  char buf[16];
  // Two characters of three UTF-8 bytes each make 6; the terminator is not counted. The W length
  // below counts the same text as 2 UTF-16 units.
  EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "中文");
  EXPECT_EQ(GetWindowTextLengthW(h), 2);
  EXPECT_EQ(GetWindowTextLengthA(h), 6);
  // A short ANSI buffer never cuts a character in two.
  EXPECT_EQ(GetWindowTextA(h, buf, 5), 3);

  // The inner (ANSI) layer leaves first and puts back what it saved: the
  // outer layer drops out of the chain, yet its saved value stays callable.
  SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(Chain::prev_a));
  log.clear();
  // `prev_a` stands for the class procedure, so putting it back skips both subclasses at once.
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"base"}));
  log.clear();
  // Calls the saved value directly. It leads to ProcA, which is no longer the window's procedure,
  // and ProcA passes on through `prev_a` to the base.
  CallWindowProcW(Chain::prev_w, h, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"A", "base"}));
  // The outer layer then restores its own saved value (the ANSI layer's).
  SetWindowLongPtrW(h, GWLP_WNDPROC, LONG_PTR(Chain::prev_w));
  // Set through the W call, yet the window is ANSI again: a value handed out by an earlier call
  // stands for ProcA and brings that procedure's kind with it. The mirror case follows, where the
  // A call puts back the Unicode base and the window turns Unicode.
  EXPECT_FALSE(IsWindowUnicode(h));
  log.clear();
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"A", "base"}));
  SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(Chain::prev_a));
  EXPECT_TRUE(IsWindowUnicode(h));
  DestroyWindow(h);
  Chain::log = nullptr;
}

TEST_F(UserTest, WindowDataPropertiesAndAtoms) {
  WNDCLASSW wc;
  wc.lpfnWndProc = &DefWindowProcW;
  wc.cbWndExtra = 16;
  wc.lpszClassName = u"Data";
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND h = CreateWindowExW(0, u"Data", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr,
                           nullptr, nullptr, nullptr);
  // With 16 extra bytes, an 8-byte value fits at offset 8 (8 + 8 = 16) but not at 9 (9 + 8 = 17),
  // so the read at 9 below answers 0.
  SetWindowLongPtrW(h, 8, LONG_PTR(0x1122334455667788));
  EXPECT_EQ(GetWindowLongPtrW(h, 8), LONG_PTR(0x1122334455667788));
  EXPECT_EQ(GetWindowLongPtrW(h, 9), 0);  // past the extra bytes
  SetWindowLongPtrW(h, GWLP_USERDATA, LONG_PTR(&wc));
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), LONG_PTR(&wc));
  // The 32-bit forms hold 32-bit values; a procedure cut to 32 bits would
  // crash at the next message, so those indexes are refused.
  EXPECT_EQ(SetWindowLongW(h, GWL_STYLE, LONG(WS_POPUP | WS_BORDER)),
            LONG(WS_POPUP));
  EXPECT_EQ(GetWindowLongA(h, GWL_STYLE), LONG(WS_POPUP | WS_BORDER));
  EXPECT_EQ(SetWindowLongA(h, GWLP_WNDPROC, 0x1234), 0);
  EXPECT_EQ(GetWindowLongW(h, GWLP_WNDPROC), 0);
  // The refused write of 0x1234 must have left the full procedure in place; the message sent next
  // runs through it.
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), LONG_PTR(&DefWindowProcW));
  EXPECT_EQ(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0), 0);

  ATOM atom = GlobalAddAtomW(u"ControlOfs00400000000004D2");
  EXPECT_GE(atom, 0xC000);
  // ANSI or Unicode, upper or lower case, the same name gives the same atom.
  EXPECT_EQ(GlobalAddAtomA("controlofs00400000000004d2"), atom);
  UINT msg = RegisterWindowMessageW(u"ControlOfs00400000000004D2");
  EXPECT_GE(msg, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageA("ControlOfs00400000000004D2"), msg);
  // Sets the property by atom and then reads it by name: both must lead to one entry. Removing it
  // by name returns the value, after which the atom finds nothing either.
  SetPropW(h, MAKEINTATOM(atom), reinterpret_cast<HANDLE>(42));
  EXPECT_EQ(GetPropA(h, "ControlOfs00400000000004D2"),
            reinterpret_cast<HANDLE>(42));
  EXPECT_EQ(RemovePropW(h, u"ControlOfs00400000000004D2"),
            reinterpret_cast<HANDLE>(42));
  EXPECT_EQ(GetPropW(h, MAKEINTATOM(atom)), nullptr);
}

TEST_F(UserTest, TreeZOrderEnumerationAndLookup) {
  RegisterClass(u"P");
  RegisterClass(u"TfrmNotifierPopUp");
  HWND frame = CreateWindowExW(0, u"P", u"main", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                               300, nullptr, nullptr, nullptr, nullptr);
  // For a child window the menu argument is its control id, so 7 is what GetDlgItem looks for
  // further down.
  HWND a = CreateWindowExW(0, u"P", u"a", WS_CHILD, 0, 0, 10, 10, frame,
                           reinterpret_cast<HMENU>(7), nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"P", u"b", WS_CHILD, 0, 0, 10, 10, frame,
                           nullptr, nullptr, nullptr);
  HWND c = CreateWindowExW(0, u"P", u"c", WS_CHILD, 0, 0, 10, 10, a, nullptr,
                           nullptr, nullptr);
  // A new child goes below its siblings: the first made comes first.
  EXPECT_EQ(GetWindow(frame, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), nullptr);
  // A topmost one goes on top.
  HWND t = CreateWindowExW(WS_EX_TOPMOST, u"P", u"t", WS_CHILD, 0, 0, 10, 10,
                           frame, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetWindow(frame, GW_CHILD), t);
  // Removed before the raising below, which expects an ordinary child to reach the very top.
  DestroyWindow(t);
  // With SWP_NOMOVE and SWP_NOSIZE just the z-order changes. The children go from a, b to b, a,
  // and raising `a` next brings back a, b, the order the enumeration relies on.
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(frame), b);
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetTopWindow(frame), a);
  EXPECT_EQ(GetDlgItem(frame, 7), a);
  EXPECT_EQ(GetParent(c), a);
  EXPECT_TRUE(IsChild(frame, c));
  EXPECT_EQ(GetAncestor(c, GA_ROOT), frame);

  std::vector<HWND> seen;
  // The callback cannot capture, so the vector travels as LPARAM, and returning TRUE keeps the
  // enumeration going. It walks top to bottom and enters a child before its next sibling, hence a,
  // c, b. The children are hidden and are still listed.
  EnumChildWindows(
      frame,
      [](HWND h, LPARAM l) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        return TRUE;
      },
      LPARAM(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{a, c, b}));

  // A topmost window stays above others that are activated or raised.
  HWND tip = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, u"P", nullptr,
                             WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
  ShowWindow(frame, SW_SHOW);
  BringWindowToTop(frame);
  EXPECT_EQ(GetTopWindow(nullptr), tip);
  // The frame was shown and then raised, and still ends up directly below the topmost tip.
  EXPECT_EQ(GetWindow(tip, GW_HWNDNEXT), frame);
  DestroyWindow(tip);

  // FindWindow: top-level windows only, hidden ones included, never a
  // destroyed one.
  HWND pop =
      CreateWindowExW(WS_EX_TOOLWINDOW, u"TfrmNotifierPopUp", nullptr, WS_POPUP,
                      0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(FindWindowA("TfrmNotifierPopUp", nullptr), pop);
  // A window of class P titled "b" does exist, but as a child of the frame, so it must not be
  // found.
  EXPECT_EQ(FindWindowW(u"P", u"b"), nullptr);
  DestroyWindow(pop);
  EXPECT_EQ(FindWindowA("TfrmNotifierPopUp", nullptr), nullptr);
}

// A window leaving its siblings takes only itself out, wherever it stands,
// and the others keep their order.
TEST_F(UserTest, DestroyedSiblingsLeaveTheOthersInOrder) {
  RegisterClass(u"P");
  HWND frame = CreateWindowExW(0, u"P", u"main", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                               300, nullptr, nullptr, nullptr, nullptr);
  std::vector<HWND> kids;
  // New children go below their siblings, so the vector holds the kids from top to bottom and can
  // serve as the expected order.
  for (int i = 0; i < 7; ++i)
    kids.push_back(CreateWindowExW(0, u"P", nullptr, WS_CHILD, 0, 0, 10, 10,
                                   frame, nullptr, nullptr, nullptr));
  auto order = [&] {
    std::vector<HWND> v;
    for (HWND h = GetWindow(frame, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
      v.push_back(h);
    return v;
  };
  // The middle one, the bottom one, the top one, one next to the bottom.
  for (size_t at : {size_t(3), size_t(5), size_t(0), size_t(3)}) {
    // `at` indexes the shrinking list. Of kids 0 to 6 the rounds take 3, then 6, 0 and 5, leaving
    // 1, 2 and 4.
    DestroyWindow(kids[at]);
    kids.erase(kids.begin() + std::ptrdiff_t(at));
    EXPECT_EQ(order(), kids);
  }
  DestroyWindow(frame);
}

// SetWindowPos tells the window before and after, and applies the WINDOWPOS
// as the whole subclass chain left it (a subclass that edits it after the
// previous procedure returned snaps the window); showing and hiding send
// WM_SHOWWINDOW first.
TEST_F(UserTest, PositionChangesNotifyInOrderAndHonourEditedWindowPos) {
  std::vector<std::string> log;
  RegisterClass(u"Pos", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
      case WM_SHOWWINDOW:
        log.push_back("SHOWWINDOW " + std::to_string(wp));
        break;
      case WM_WINDOWPOSCHANGING:
      case WM_WINDOWPOSCHANGED:
      case WM_NCCALCSIZE:
      case WM_MOVE:
      case WM_SIZE:
        log.push_back(Name(m));
        break;
    }
    return DefWindowProcW(h, m, wp, lp);
  });
  HWND h = CreateWindowExW(0, u"Pos", nullptr, WS_POPUP, 10, 10, 100, 100,
                           nullptr, nullptr, nullptr, nullptr);
  static WNDPROC s_prev;
  s_prev = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      h, GWLP_WNDPROC,
      LONG_PTR(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // The previous procedure runs first and the edit comes after it returns, so the change
        // holds only if the WINDOWPOS is read back once the outermost procedure is done.
        LRESULT r = CallWindowProcA(s_prev, w, m, wp, lp);
        if (m == WM_WINDOWPOSCHANGING) {
          auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
          // Integer division rounds x down to a multiple of ten for positive values: 33 becomes
          // 30, 55 becomes 50. Under SWP_NOMOVE x is not used, so it is left alone.
          if (!(pos->flags & SWP_NOMOVE)) pos->x = pos->x / 10 * 10;
        }
        return r;
      })));
  log.clear();
  EXPECT_TRUE(
      SetWindowPos(h, nullptr, 33, 47, 120, 80, SWP_NOZORDER | SWP_NOACTIVATE));
  RECT r;
  GetWindowRect(h, &r);
  // Just x is snapped, and the size is kept: 30 + 120 = 150 and 47 + 80 = 127.
  EXPECT_EQ(r, (RECT{30, 47, 150, 127}));
  // The class procedure logs a message before passing it to DefWindowProcW, which sends WM_MOVE
  // and WM_SIZE while handling WM_WINDOWPOSCHANGED. That is why "POSCHANGED" stands before both.
  EXPECT_EQ(log, (std::vector<std::string>{"POSCHANGING", "NCCALCSIZE",
                                           "POSCHANGED", "MOVE", "SIZE"}));
  // A move alone: no WM_NCCALCSIZE, no WM_SIZE.
  log.clear();
  MoveWindow(h, 55, 47, 120, 80, TRUE);
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(log,
            (std::vector<std::string>{"POSCHANGING", "POSCHANGED", "MOVE"}));
  log.clear();
  ShowWindow(h, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(IsWindowVisible(h));
  ShowWindow(h, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(h));
  // The number is the message's wParam, 1 for showing and 0 for hiding. Position and size stay the
  // same, so no NCCALCSIZE, MOVE or SIZE line may appear.
  EXPECT_EQ(log, (std::vector<std::string>{"SHOWWINDOW 1", "POSCHANGING",
                                           "POSCHANGED", "SHOWWINDOW 0",
                                           "POSCHANGING", "POSCHANGED"}));
  // Positions and sizes stay within what messages carry.
  SetWindowPos(h, nullptr, INT_MAX, INT_MIN, 100000, 10,
               SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(h, &r);
  // x is limited to 32767 before the subclass sees it and is then snapped to 32760; limiting only
  // afterwards would give 32767. y stops at -32768, and the width of 100000 becomes 32767.
  EXPECT_EQ(r, (RECT{32760, -32768, 32760 + 32767, -32768 + 10}));  // snapped
  DestroyWindow(h);
}

TEST_F(UserTest, CoordinatesMapThroughParents) {
  RegisterClass(u"P");
  HWND frame = CreateWindowExW(0, u"P", u"f", WS_POPUP | WS_BORDER, 100, 50,
                               300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND kid = CreateWindowExW(WS_EX_CLIENTEDGE, u"P", nullptr, WS_CHILD, 20, 30,
                             100, 80, frame, nullptr, nullptr, nullptr);
  RECT r;
  GetWindowRect(kid, &r);
  // The frame's 1-pixel border puts its client area at 101, 51. Adding the child's 20, 30 gives
  // 121, 81, and its size of 100 x 80 gives the other corner.
  EXPECT_EQ(r, (RECT{121, 81, 221, 161}));
  GetClientRect(kid, &r);
  // The client edge takes 2 pixels on each side: 100 - 4 = 96 and 80 - 4 = 76.
  EXPECT_EQ(r, (RECT{0, 0, 96, 76}));
  POINT pt{0, 0};
  ClientToScreen(kid, &pt);
  EXPECT_EQ(pt, Pt(123, 83));
  ScreenToClient(frame, &pt);
  // From the child's client origin on the screen, 123, 83, the frame's client origin 101, 51 is
  // taken off. MapWindowPoints below must reach the same 22, 32 in one step.
  EXPECT_EQ(pt, Pt(22, 32));
  POINT pts[2] = {{0, 0}, {5, 5}};
  MapWindowPoints(kid, frame, pts, 2);
  EXPECT_EQ(pts[0], Pt(22, 32));
  EXPECT_EQ(pts[1], Pt(27, 37));
  RECT adj{0, 0, 100, 100};
  AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, FALSE, 0);
  // 4 pixels of frame on each side, and 19 more at the top for the caption, which makes 23.
  EXPECT_EQ(adj, (RECT{-4, -23, 104, 104}));
}

// The framework registers its own class name on a standard class's
// procedure (GetClassInfoA, then RegisterClassA) and subclasses with ANSI
// procedures; texts cross kinds as UTF-8 and UTF-16.
TEST_F(UserTest, FrameworkClassOverAStandardClass) {
  std::u16string std_text;
  RegisterClass(u"StdButton", CS_DBLCLKS,
                [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  // An answer DefWindowProcW would not give, so 77 proves that a message got as
                  // far as the standard class's procedure.
                  if (m == WM_USER + 1) return 77;
                  if (m == WM_NCCREATE)
                    std_text = reinterpret_cast<CREATESTRUCTW*>(lp)->lpszName;
                  return DefWindowProcW(h, m, wp, lp);
                });
  WNDCLASSA info;
  ASSERT_TRUE(GetClassInfoA(nullptr, "STDBUTTON", &info));
  EXPECT_EQ(info.style, CS_DBLCLKS);
  // Only the name is replaced; the style and the procedure stay as GetClassInfoA delivered them,
  // so the new class runs on the standard one's procedure.
  info.lpszClassName = "TMyButton";
  ASSERT_TRUE(RegisterClassA(&info));
  HWND h = CreateWindowExA(0, "TMyButton", "按钮", WS_POPUP, 0, 0, 80, 24,
                           nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  EXPECT_EQ(std_text, u"按钮");  // the W procedure saw UTF-16
  char cls[32];
  GetClassNameA(h, cls, sizeof cls);
  EXPECT_STREQ(cls, "TMyButton");
  EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 77);

  static WNDPROC s_saved;
  static std::string s_seen;
  s_saved = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      h, GWLP_WNDPROC,
      LONG_PTR(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_SETTEXT) s_seen = reinterpret_cast<const char*>(lp);
        return CallWindowProcA(s_saved, w, m, wp, lp);
      })));
  // Set as UTF-16, seen by the ANSI subclass as UTF-8, and read back below as 2 UTF-16 units: the
  // text is converted on its way down and back without loss.
  SetWindowTextW(h, u"确定");
  EXPECT_EQ(s_seen, "确定");
  char16_t buf[8];
  EXPECT_EQ(GetWindowTextW(h, buf, 8), 2);
  EXPECT_EQ(std::u16string(buf), u"确定");
  EXPECT_EQ(SendMessageW(h, WM_USER + 1, 0, 0), 77);
  DestroyWindow(h);
}

// Superclassing through the Ex calls: the base class's record read whole
// (small icon included), registered under another name with a procedure
// that passes on to the base's; the class procedure read and replaced as an
// ANSI caller sees it.
TEST_F(UserTest, SuperclassThroughTheExClassCalls) {
  std::vector<std::string> log;
  HICON small = LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_APPLICATION));
  WNDCLASSEXW base;
  base.style = CS_DBLCLKS;
  base.lpfnWndProc = Bound([&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) log.push_back("base");
    return DefWindowProcW(h, m, wp, lp);
  });
  base.cbWndExtra = 8;
  base.hIconSm = small;
  base.lpszClassName = u"BaseEx";
  WNDCLASSEXW wrong = base;
  // The size of the shorter record, without the Ex fields. RegisterClassExW must refuse it with 0,
  // and the correct record then registers under the same name.
  wrong.cbSize = sizeof(WNDCLASSW);
  EXPECT_EQ(RegisterClassExW(&wrong), 0);
  ATOM base_atom = RegisterClassExW(&base);
  ASSERT_NE(base_atom, 0);

  WNDCLASSEXW info;
  EXPECT_EQ(GetClassInfoExW(nullptr, u"baseex", &info), base_atom);
  EXPECT_EQ(info.style, UINT(CS_DBLCLKS));
  EXPECT_EQ(info.cbWndExtra, 8);
  EXPECT_EQ(info.hIconSm, small);
  static WNDPROC s_base;
  // Saved before the field is overwritten. Had the new procedure read it from `info`, it would
  // find itself there and call itself without end.
  s_base = info.lpfnWndProc;
  info.lpfnWndProc = Bound([&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) log.push_back("derived");
    return CallWindowProcW(s_base, h, m, wp, lp);
  });
  info.lpszClassName = u"DerivedEx";
  ASSERT_NE(RegisterClassExW(&info), 0);
  HWND h = CreateWindowExW(0, u"DerivedEx", nullptr, WS_POPUP, 0, 0, 10, 10,
                           nullptr, nullptr, nullptr, nullptr);
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"derived", "base"}));
  // The small icon was never set for DerivedEx; it came along in the record read from the base
  // class.
  EXPECT_EQ(HICON(GetClassLongPtrW(h, GCLP_HICONSM)), small);
  // The 8 extra bytes came with the record too, just enough for one 8-byte value at offset 0.
  SetWindowLongPtrW(h, 0, 0x1234);
  EXPECT_EQ(GetWindowLongPtrW(h, 0), 0x1234);

  // An ANSI reader gets a value CallWindowProcA accepts for the Unicode
  // procedure; an ANSI procedure set on the class makes the class's next
  // windows ANSI.
  WNDCLASSEXA ansi;
  ASSERT_EQ(GetClassInfoExA(nullptr, "DerivedEx", &ansi),
            GetClassInfoExW(nullptr, u"DerivedEx", &info));
  // Two ways for an ANSI caller to read the class procedure, the class long and the class record,
  // must give the same value.
  EXPECT_EQ(WNDPROC(GetClassLongPtrA(h, GCLP_WNDPROC)), ansi.lpfnWndProc);
  log.clear();
  CallWindowProcA(ansi.lpfnWndProc, h, WM_USER, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"derived", "base"}));
  static WNDPROC s_previous;
  s_previous = WNDPROC(SetClassLongPtrA(
      h, GCLP_WNDPROC,
      LONG_PTR(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        return CallWindowProcA(s_previous, w, m, wp, lp);
      })));
  EXPECT_EQ(s_previous, ansi.lpfnWndProc);
  // Replacing the class procedure leaves existing windows alone: `h` keeps the procedure and the
  // kind it was created with.
  EXPECT_TRUE(IsWindowUnicode(h));
  HWND h2 = CreateWindowExW(0, u"DerivedEx", nullptr, WS_POPUP, 0, 0, 10, 10,
                            nullptr, nullptr, nullptr, nullptr);
  // Created through the W call and still ANSI, because the kind comes from the class's procedure
  // and not from the creating call.
  EXPECT_FALSE(IsWindowUnicode(h2));
  log.clear();
  SendMessageW(h2, WM_USER, 0, 0);
  // The new ANSI procedure logs nothing and passes on through `s_previous`, so the same two lines
  // show that the whole chain beneath it still runs.
  EXPECT_EQ(log, (std::vector<std::string>{"derived", "base"}));
  DestroyWindow(h);
  DestroyWindow(h2);
}

}  // namespace
}  // namespace qs

// The per-window state of the control classes: made at creation, alive
// while any message to the window is being handled, freed after the
// outermost one returns. Under AddressSanitizer a control that used its
// state after being destroyed from inside its own notification fails here.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ctrls/ComboBox.h"
#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/DateTimePick.h"
#include "platform/ctrls/ListBox.h"
#include "platform/ctrls/TabControl.h"
#include "platform/ctrls/TrackBar.h"
#include "platform/ctrls/TreeView.h"
#include "platform/ctrls/UpDown.h"
#include "ComCtlTestSupport.h"

namespace qs {
namespace {

// A state that counts the live ones.
struct Probe {
  explicit Probe(int* live) : live(live) { ++*live; }
  ~Probe() { --*live; }
  int* live;
};

using ProbeState = ctrls_internal::ControlState<Probe>;

// Both answer how many states live at their end, or -1 when the state was
// not alive and forgotten by its window there.
constexpr UINT kAskParent = WM_USER;     // the parent destroys the window
constexpr UINT kAskTwice = WM_USER + 1;  // kAskParent from inside itself

LRESULT ProbeProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    ProbeState::Attach(h, static_cast<int*>(cs->lpCreateParams));
    return DefWindowProcW(h, m, wp, lp);
  }
  ProbeState::Hold probe(h);
  if (!probe) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_NCDESTROY:
      ProbeState::Detach(h);
      return DefWindowProcW(h, m, wp, lp);
    case kAskParent:
      SendMessageW(GetParent(h), kAskParent, 0, LPARAM(h));
      // The window went; its state did not, and the window forgot it.
      return probe.Detached() && !ProbeState::Of(h) ? *probe->live : -1;
    case kAskTwice: {
      LRESULT inner = SendMessageW(h, kAskParent, 0, 0);
      return probe.Detached() && inner == 1 ? *probe->live : -1;
    }
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

class ControlStateTest : public HostTest {
 protected:
  ControlStateTest() {
    WNDCLASSW wc;
    wc.lpfnWndProc = &ProbeProc;
    wc.cbWndExtra = ProbeState::kExtraBytes;
    wc.lpszClassName = u"Probe";
    RegisterClassW(&wc);
    on_message_ = [](UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
      if (m != kAskParent) return std::nullopt;
      DestroyWindow(HWND(l));
      return 0;
    };
  }

  HWND MakeProbe() {
    return CreateWindowExW(0, u"Probe", u"", WS_CHILD, 0, 0, 10, 10, host_,
                           nullptr, nullptr, &live_);
  }

  int live_ = 0;
};

TEST_F(ControlStateTest, TheStateOutlivesADestroyInsideItsOwnMessages) {
  // Destroyed from outside: freed as WM_NCDESTROY returns.
  HWND probe = MakeProbe();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(live_, 1);
  DestroyWindow(probe);
  EXPECT_EQ(live_, 0);

  // Destroyed by the parent inside a message to it: alive until that
  // message returns, then freed.
  probe = MakeProbe();
  EXPECT_EQ(SendMessageW(probe, kAskParent, 0, 0), 1);
  EXPECT_FALSE(IsWindow(probe));
  EXPECT_EQ(live_, 0);

  // Two messages deep: the inner one returning does not free it.
  probe = MakeProbe();
  EXPECT_EQ(SendMessageW(probe, kAskTwice, 0, 0), 1);
  EXPECT_EQ(live_, 0);
}

// A standard control whose parent destroys it on its first notification
// after the control was set up, in the middle of handling user input.
struct Case {
  const char16_t* cls;
  DWORD style;
  std::function<void(HWND)> setup;
  UINT input;  // sent to the control
  WPARAM wp;
  std::function<LPARAM(HWND)> where;  // the input's lParam
};

TEST_F(ControlStateTest, AControlDestroyedByItsOwnNotificationReturnsSafely) {
  auto add_strings = [](UINT add) {
    return [add](HWND c) {
      for (const char16_t* s : {u"one", u"two", u"three"})
        SendMessageW(c, add, 0, LPARAM(s));
    };
  };
  auto at = [](int x, int y) {
    return [x, y](HWND) { return MAKELPARAM(x, y); };
  };
  auto none = [](HWND) { return LPARAM(0); };
  const Case cases[] = {
      {u"ListBox", LBS_NOTIFY, add_strings(LB_ADDSTRING), WM_LBUTTONDOWN, 0,
       at(5, 5)},
      {u"ComboBox", CBS_DROPDOWNLIST, add_strings(CB_ADDSTRING), WM_KEYDOWN,
       VK_DOWN, none},
      {u"Edit", 0, nullptr, WM_CHAR, u'a', none},
      {u"msctls_trackbar32", 0, nullptr, WM_KEYDOWN, VK_RIGHT, none},
      {u"SysTabControl32", 0,
       [](HWND c) {
         for (const char16_t* s : {u"one", u"two"}) {
           TCITEMW item{};
           item.mask = TCIF_TEXT;
           item.pszText = const_cast<LPWSTR>(s);
           SendMessageW(c, TCM_INSERTITEMW, 9, LPARAM(&item));
         }
       },
       WM_LBUTTONDOWN, 0,
       [](HWND c) {
         RECT r{};
         SendMessageW(c, TCM_GETITEMRECT, 1, LPARAM(&r));
         return MAKELPARAM(r.left + 2, r.top + 2);
       }},
      {u"msctls_updown32", 0, nullptr, WM_LBUTTONDOWN, 0, at(5, 2)},
      {u"SysTreeView32", 0,
       [](HWND c) {
         for (const char16_t* s : {u"one", u"two"}) {
           TVINSERTSTRUCTW ins{};
           ins.hParent = TVI_ROOT;
           ins.hInsertAfter = TVI_LAST;
           ins.item.mask = TVIF_TEXT;
           ins.item.pszText = const_cast<LPWSTR>(s);
           SendMessageW(c, TVM_INSERTITEMW, 0, LPARAM(&ins));
         }
       },
       WM_KEYDOWN, VK_DOWN, none},
      {u"SysDateTimePick32", 0, nullptr, WM_KEYDOWN, VK_UP, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        std::string(c.cls, c.cls + std::char_traits<char16_t>::length(c.cls)));
    HWND control = Child(c.cls, c.style, 10, 10, 120, 80);
    ASSERT_NE(control, nullptr);
    if (c.setup) c.setup(control);
    hl().PumpUntilIdle();
    UINT heard = 0;
    on_message_ = [&](UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
      HWND from =
          m == WM_NOTIFY ? reinterpret_cast<NMHDR*>(l)->hwndFrom : HWND(l);
      if (from != control || heard ||
          (m != WM_COMMAND && m != WM_NOTIFY && m != WM_HSCROLL &&
           m != WM_VSCROLL)) {
        return std::nullopt;
      }
      heard = m;
      (void)w;
      DestroyWindow(control);
      return 0;
    };
    SendMessageW(control, c.input, c.wp, c.where(control));
    EXPECT_NE(heard, 0u);
    EXPECT_FALSE(IsWindow(control));
    on_message_ = nullptr;
    hl().PumpUntilIdle();
  }
}

}  // namespace
}  // namespace qs

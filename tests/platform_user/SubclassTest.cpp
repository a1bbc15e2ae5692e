// The subclass chain and the procedure handles beneath it: subclassers that
// come and go in any order, with and without a raw procedure swapped in
// between; the hooks around a window procedure.
#include <deque>
#include <string>
#include <vector>

#include "common/UserTestSupport.h"
#include "platform/core/CodePage.h"
#include "platform/user/WindowSubclass.h"

namespace qs {
namespace {

// What a subclass of the tests knows: the log and its name. Its reference
// data points here.
struct Tag {
  std::vector<std::string>* log;
  std::string name;
  // On WM_USER: removes itself first, or adds `adds` (the chain calls a
  // subclass added meanwhile from the next message on).
  bool removes_itself = false;
  Tag* adds = nullptr;
};

LRESULT Logging(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR id,
                DWORD_PTR ref) {
  auto* tag = reinterpret_cast<Tag*>(ref);
  if (m == WM_USER) {
    tag->log->push_back(tag->name);
    if (tag->removes_itself) {
      EXPECT_TRUE(RemoveWindowSubclass(h, &Logging, id));
    }
    if (tag->adds) {
      SetWindowSubclass(h, &Logging, 99, DWORD_PTR(tag->adds));
    }
  }
  if (m == WM_NCDESTROY) {
    tag->log->push_back(tag->name + " ncdestroy");
    // The usual way out: leave at the window's end.
    RemoveWindowSubclass(h, &Logging, id);
  }
  return DefSubclassProc(h, m, wp, lp);
}

class SubclassTest : public UserTest {
 protected:
  SubclassTest() {
    RegisterClass(u"Own", 0, [this](HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_USER) {
        log_.push_back("own");
        return LRESULT(7);
      }
      if (m == WM_NCDESTROY) log_.push_back("own ncdestroy");
      return DefWindowProcW(h, m, w, l);
    });
    hwnd_ = CreateWindowExW(0, u"Own", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr,
                            nullptr, nullptr, nullptr);
    own_ = GetWindowLongPtrW(hwnd_, GWLP_WNDPROC);
  }

  // Who hears one message, in order; the answer is the window's own.
  std::vector<std::string> Send() {
    log_.clear();
    EXPECT_EQ(SendMessageW(hwnd_, WM_USER, 0, 0), 7);
    return log_;
  }

  Tag* NewTag(const std::string& name) {
    tags_.push_back(Tag{&log_, name});
    return &tags_.back();
  }

  std::vector<std::string> log_;
  std::deque<Tag> tags_;
  HWND hwnd_ = nullptr;
  LONG_PTR own_ = 0;
};

using Names = std::vector<std::string>;

// Subclasses attached and removed in every order: each message reaches each
// one still in, newest first, once; the last one out gives the window its
// own procedure back.
TEST_F(SubclassTest, AttachAndRemoveInAnyOrder) {
  struct Case {
    std::vector<int> attach;  // ids, in order
    std::vector<int> remove;
    std::vector<Names> heard;  // after each removal
  } cases[] = {
      {{1, 2}, {1, 2}, {{"2", "own"}, {"own"}}},
      {{1, 2}, {2, 1}, {{"1", "own"}, {"own"}}},
      {{1, 2, 3}, {2, 3, 1}, {{"3", "1", "own"}, {"1", "own"}, {"own"}}},
      {{1, 2, 3}, {1, 3, 2}, {{"3", "2", "own"}, {"2", "own"}, {"own"}}},
  };
  for (const Case& c : cases) {
    Names all;
    for (int id : c.attach) {
      ASSERT_TRUE(SetWindowSubclass(hwnd_, &Logging, UINT_PTR(id),
                                    DWORD_PTR(NewTag(std::to_string(id)))));
      all.insert(all.begin(), std::to_string(id));
    }
    all.push_back("own");
    EXPECT_EQ(Send(), all);
    const LONG_PTR chain = GetWindowLongPtrW(hwnd_, GWLP_WNDPROC);
    EXPECT_NE(chain, own_);
    for (size_t i = 0; i < c.remove.size(); ++i) {
      EXPECT_TRUE(RemoveWindowSubclass(hwnd_, &Logging, UINT_PTR(c.remove[i])));
      EXPECT_EQ(Send(), c.heard[i]) << "after removing " << c.remove[i];
    }
    EXPECT_FALSE(RemoveWindowSubclass(hwnd_, &Logging, 1));
    EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC), own_);
    // The chain's procedure is gone: a caller that kept it reaches nothing,
    // even once its slot serves another procedure.
    WNDPROC reuse = AllocateWindowProc(
        [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    log_.clear();
    EXPECT_EQ(
        CallWindowProcW(reinterpret_cast<WNDPROC>(chain), hwnd_, WM_USER, 0, 0),
        0);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(CallWindowProcW(reuse, hwnd_, WM_USER, 0, 0), 5);
    FreeWindowProc(reuse);
  }
}

// A procedure swapped in through GWLP_WNDPROC between subclasses: the chain
// stays under it, passing messages on, until the swapper leaves.
TEST_F(SubclassTest, ARawProcedureSwappedInBetween) {
  ASSERT_TRUE(SetWindowSubclass(hwnd_, &Logging, 1, DWORD_PTR(NewTag("a"))));
  static WNDPROC before;
  WNDPROC raw = Bound([this](HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) log_.push_back("raw");
    return CallWindowProcW(before, h, m, w, l);
  });
  before = WNDPROC(SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, LONG_PTR(raw)));
  ASSERT_TRUE(SetWindowSubclass(hwnd_, &Logging, 2, DWORD_PTR(NewTag("b"))));
  EXPECT_EQ(Send(), (Names{"raw", "b", "a", "own"}));
  EXPECT_TRUE(RemoveWindowSubclass(hwnd_, &Logging, 1));
  EXPECT_TRUE(RemoveWindowSubclass(hwnd_, &Logging, 2));
  EXPECT_EQ(Send(), (Names{"raw", "own"}));
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC), LONG_PTR(raw));
  // The swapper leaves; the empty chain still passes on, and takes new
  // subclasses.
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, LONG_PTR(before));
  EXPECT_EQ(Send(), (Names{"own"}));
  ASSERT_TRUE(SetWindowSubclass(hwnd_, &Logging, 3, DWORD_PTR(NewTag("c"))));
  EXPECT_EQ(Send(), (Names{"c", "own"}));
  EXPECT_TRUE(RemoveWindowSubclass(hwnd_, &Logging, 3));
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC), own_);
}

// Changes made during a message: a subclass that removes itself still
// passes the message on, one added is heard from the next message on; the
// reference data can be read and replaced.
TEST_F(SubclassTest, ChangesDuringAMessageAndReferenceData) {
  Tag* a = NewTag("a");
  Tag* b = NewTag("b");
  Tag* late = NewTag("late");
  b->removes_itself = true;
  a->adds = late;
  ASSERT_TRUE(SetWindowSubclass(hwnd_, &Logging, 1, DWORD_PTR(a)));
  ASSERT_TRUE(SetWindowSubclass(hwnd_, &Logging, 2, DWORD_PTR(b)));
  EXPECT_EQ(Send(), (Names{"b", "a", "own"}));
  a->adds = nullptr;
  EXPECT_EQ(Send(), (Names{"late", "a", "own"}));

  DWORD_PTR ref = 0;
  EXPECT_TRUE(GetWindowSubclass(hwnd_, &Logging, 1, &ref));
  EXPECT_EQ(ref, DWORD_PTR(a));
  EXPECT_FALSE(GetWindowSubclass(hwnd_, &Logging, 2, &ref));
  EXPECT_EQ(ref, 0u);
  // Setting an existing one again replaces its data, not its place.
  ASSERT_TRUE(SetWindowSubclass(hwnd_, &Logging, 1, DWORD_PTR(NewTag("a2"))));
  EXPECT_EQ(Send(), (Names{"late", "a2", "own"}));
  // Outside a subclass procedure DefSubclassProc reaches nothing.
  log_.clear();
  EXPECT_EQ(DefSubclassProc(hwnd_, WM_USER, 0, 0), 0);
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(SetWindowSubclass(hwnd_, nullptr, 1, 0));
  EXPECT_FALSE(SetWindowSubclass(GetDesktopWindow(), &Logging, 1, 0));
}

// The end of the window: every subclass hears WM_NCDESTROY before the
// window's own procedure, newest first, and the chain goes with the window
// (the sanitizer sees no leak), also when a raw procedure sits on top.
TEST_F(SubclassTest, TheChainEndsWithItsWindow) {
  for (bool raw_on_top : {false, true}) {
    SCOPED_TRACE(raw_on_top);
    HWND h = CreateWindowExW(0, u"Own", nullptr, WS_POPUP, 0, 0, 10, 10,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(SetWindowSubclass(h, &Logging, 1, DWORD_PTR(NewTag("a"))));
    ASSERT_TRUE(SetWindowSubclass(h, &Logging, 2, DWORD_PTR(NewTag("b"))));
    if (raw_on_top) {
      // One that swallows WM_NCDESTROY: the chain never hears it.
      static WNDPROC under;
      WNDPROC raw = Bound([](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_NCDESTROY) return LRESULT(0);
        return CallWindowProcW(under, h, m, w, l);
      });
      under = WNDPROC(SetWindowLongPtrW(h, GWLP_WNDPROC, LONG_PTR(raw)));
    }
    log_.clear();
    ASSERT_TRUE(DestroyWindow(h));
    const Names expected =
        raw_on_top ? Names{}
                   : Names{"b ncdestroy", "a ncdestroy", "own ncdestroy"};
    EXPECT_EQ(log_, expected);
    EXPECT_FALSE(RemoveWindowSubclass(h, &Logging, 1));
  }
}

// A window of the ANSI kind keeps its kind, and its subclasses hear it in
// that kind.
TEST_F(SubclassTest, AnAnsiWindowStaysAnsi) {
  static std::string heard;
  WNDCLASSA wc;
  wc.lpfnWndProc = Bound([](HWND h, UINT m, WPARAM w,
                            LPARAM l) { return DefWindowProcA(h, m, w, l); },
                         false);
  wc.lpszClassName = "Ansi";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND h = CreateWindowExA(0, "Ansi", "", WS_POPUP, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(SetWindowSubclass(
      h,
      [](HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
        if (m == WM_SETTEXT) heard = reinterpret_cast<const char*>(l);
        return DefSubclassProc(h, m, w, l);
      },
      1, 0));
  EXPECT_FALSE(IsWindowUnicode(h));
  SetWindowTextW(h, u"世界");
  EXPECT_EQ(heard, "世界");
  char16_t text[8];
  GetWindowTextW(h, text, 8);
  EXPECT_EQ(std::u16string(text), u"世界");
  DestroyWindow(h);
}

std::vector<std::string>* g_log = nullptr;

// The fields before the strings are the same in both kinds.
int cs_x(LPARAM cbt) { return reinterpret_cast<CBT_CREATEWNDW*>(cbt)->lpcs->x; }

// WH_CALLWNDPROCRET: after the procedure, with its answer.
TEST_F(SubclassTest, CallWndProcRetHookSeesTheAnswer) {
  g_log = &log_;
  HHOOK before = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (reinterpret_cast<CWPSTRUCT*>(lp)->message == WM_USER) {
          g_log->push_back("before");
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  HHOOK after = SetWindowsHookExW(
      WH_CALLWNDPROCRET,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* r = reinterpret_cast<CWPRETSTRUCT*>(lp);
        if (r->message == WM_USER) {
          g_log->push_back("after " + std::to_string(r->lResult) + " " +
                           std::to_string(r->wParam) + " " +
                           std::to_string(r->lParam));
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  ASSERT_TRUE(after);
  log_.clear();
  EXPECT_EQ(SendMessageW(hwnd_, WM_USER, 3, 4), 7);
  EXPECT_EQ(log_, (Names{"before", "own", "after 7 3 4"}));
  UnhookWindowsHookEx(before);
  UnhookWindowsHookEx(after);
  g_log = nullptr;
}

// HCBT_CREATEWND carries the creation record of the creating call's kind,
// and the class name is readable then.
TEST_F(SubclassTest, CbtCreateRecordInTheCallersKind) {
  static bool ansi_call;
  g_log = &log_;
  HHOOK hook = SetWindowsHookExA(
      WH_CBT,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (code == HCBT_CREATEWND) {
          char16_t cls[16] = {};
          GetClassNameW(reinterpret_cast<HWND>(wp), cls, 16);
          std::string line = Utf16ToUtf8(cls) + " ";
          if (ansi_call) {
            auto* cs = reinterpret_cast<CBT_CREATEWNDA*>(lp)->lpcs;
            line += std::string(cs->lpszClass) + " " + cs->lpszName;
          } else {
            auto* cs = reinterpret_cast<CBT_CREATEWNDW*>(lp)->lpcs;
            line +=
                Utf16ToUtf8(cs->lpszClass) + " " + Utf16ToUtf8(cs->lpszName);
          }
          g_log->push_back(line + " " + std::to_string(cs_x(lp)));
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  log_.clear();
  ansi_call = true;
  HWND a = CreateWindowExA(0, "own", "名字", WS_POPUP, 5, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  ansi_call = false;
  HWND w = CreateWindowExW(0, u"OWN", u"名前", WS_POPUP, 6, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  UnhookWindowsHookEx(hook);
  g_log = nullptr;
  ASSERT_TRUE(a && w);
  EXPECT_EQ(log_, (Names{"Own own 名字 5", "Own OWN 名前 6"}));
}

}  // namespace
}  // namespace qs

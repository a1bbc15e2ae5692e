/*
 * Tests the modal message box: its answers, its effect on the owner window, its child controls and
 * its layout. MessageBoxW does not return until the box ends, so a test has to arrange its input
 * beforehand or act from inside. Keys are queued before the call; otherwise the owner's
 * WM_ENTERIDLE handler calls on_idle_ with the box, which reads the controls and posts an answer.
 * Two tests install a CBT hook to watch windows being created or to answer during activation.
 * Values seen inside the box are copied to locals, because the box is gone when the call returns.
 */
#include "platform/ctrls/Button.h"
#include "platform/ctrls/MessageBox.h"
#include "platform/ctrls/Static.h"
#include "CtrlsTestSupport.h"

namespace qs {
namespace {

// The owner's window procedure writes to these members, so a test that runs several boxes with one
// owner resets whichever it counts on.
class MessageBoxTest : public CtrlsTest {
 protected:
  // A top-level owner that logs what the box does to it and runs `on_idle`
  // with the box each time the box's loop finds nothing to do.
  HWND MakeOwner() {
    RegisterClass(u"Owner", 0, [this](HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_ENABLE) log_.push_back(w ? "ENABLE" : "DISABLE");
      if (m == WM_CANCELMODE) log_.push_back("CANCELMODE");
      // The dialog loop sends this message to the owner, with the box's handle in lParam, which is
      // how a test gets hold of the box while the call is blocked.
      if (m == WM_ENTERIDLE && w == MSGF_DIALOGBOX) {
        ++idles_;
        if (on_idle_) on_idle_(reinterpret_cast<HWND>(l));
      }
      return DefWindowProcW(h, m, w, l);
    });
    HWND owner =
        CreateWindowExW(0, u"Owner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        100, 100, 400, 300, nullptr, nullptr, nullptr, nullptr);
    hl().PumpUntilIdle();
    // Messages from creating the owner are dropped, so the log starts with what a box causes.
    log_.clear();
    return owner;
  }

  std::vector<std::string> log_;
  int idles_ = 0;
  std::function<void(HWND)> on_idle_;
};

TEST_F(MessageBoxTest, QueuedKeyAnswersWhileTheOwnerIsDisabled) {
  HWND owner = MakeOwner();
  // The owner holds the mouse capture on purpose: opening the box has to cancel it, which shows as
  // CANCELMODE at the front of the log and as no capture during idle.
  SetCapture(owner);
  HWND box = nullptr;
  // The starting values are the opposite of what is expected, so the checks fail if the idle
  // callback does not run.
  bool owner_enabled = true;
  bool focus_on_yes = false;
  on_idle_ = [&](HWND b) {
    box = b;
    owner_enabled = IsWindowEnabled(owner);
    focus_on_yes = GetFocus() == GetDlgItem(b, IDYES);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetActiveWindow(), b);
  };
  // The key comes after the box has gone idle once.
  hl().KeyDown('N', {}, 50);
  hl().KeyUp('N');
  EXPECT_EQ(MessageBoxW(owner, u"您是否要删除 a.jar ？", u"操作确认",
                        MB_YESNO | MB_ICONQUESTION),
            IDNO);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(owner_enabled);
  EXPECT_TRUE(focus_on_yes);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  // At least three entries are needed for the index size() - 2 to be valid and for the first entry
  // to be distinct from the last two.
  ASSERT_GE(log_.size(), 3u);
  EXPECT_EQ(log_.front(), "CANCELMODE");
  EXPECT_EQ(log_[log_.size() - 2], "DISABLE");
  EXPECT_EQ(log_.back(), "ENABLE");
}

TEST_F(MessageBoxTest, KeysChooseTheAnswer) {
  struct Case {
    const char* what;
    UINT type;
    std::vector<std::pair<int, int>> keys;  // key, modifier held
    int answer;
  };
  // Some keys are there to expose a wrong answer. In the Escape case, Escape must leave the box
  // open, Right moves from Yes to No and Enter then answers No. In "Tab wraps" the focus starts on
  // Cancel, the third button, so Tab brings it to Yes, and Enter presses the focused button.
  const Case cases[] = {
      {"Y accelerator", MB_YESNO, {{'Y', 0}}, IDYES},
      {"Alt+N", MB_YESNO, {{'N', VK_MENU}}, IDNO},
      {"Enter on the default", MB_YESNO, {{VK_RETURN, 0}}, IDYES},
      {"second default", MB_YESNO | MB_DEFBUTTON2, {{VK_RETURN, 0}}, IDNO},
      {"Escape does nothing in a yes/no box",
       MB_YESNO,
       {{VK_ESCAPE, 0}, {VK_RIGHT, 0}, {VK_RETURN, 0}},
       IDNO},
      {"Escape with OK alone", MB_OK, {{VK_ESCAPE, 0}}, IDOK},
      {"Escape with cancel", MB_OKCANCEL, {{VK_ESCAPE, 0}}, IDCANCEL},
      {"Space on the focused button",
       MB_YESNOCANCEL,
       {{VK_TAB, 0}, {VK_SPACE, 0}},
       IDNO},
      {"Tab wraps",
       MB_YESNOCANCEL | MB_DEFBUTTON3,
       {{VK_TAB, 0}, {VK_RETURN, 0}},
       IDYES},
      {"Shift+Tab wraps back",
       MB_OKCANCEL,
       {{VK_TAB, VK_SHIFT}, {VK_RETURN, 0}},
       IDCANCEL},
      {"close box cancels", MB_RETRYCANCEL, {{VK_F4, VK_MENU}}, IDCANCEL},
  };
  HWND owner = MakeOwner();
  for (const Case& c : cases) {
    // The keys are queued before the box exists, and its own message loop takes them out. A
    // modifier is pressed before its key and released after it.
    for (auto [key, modifier] : c.keys) {
      if (modifier) hl().KeyDown(modifier);
      hl().KeyDown(key);
      hl().KeyUp(key);
      if (modifier) hl().KeyUp(modifier);
    }
    EXPECT_EQ(MessageBoxW(owner, u"text", u"caption", c.type), c.answer)
        << c.what;
    // The release of the answering key can still be queued when the box closes; draining it keeps
    // it away from the next case.
    hl().PumpUntilIdle();
    EXPECT_EQ(hl().PendingEvents(), 0u) << c.what;
  }
}

TEST_F(MessageBoxTest, ClickAndPostedCommandEndTheBox) {
  HWND owner = MakeOwner();
  on_idle_ = [&](HWND box) {
    RECT r;
    GetWindowRect(GetDlgItem(box, IDNO), &r);
    hl().Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The callback clears itself, so one click is queued however often the box goes idle.
    on_idle_ = nullptr;
  };
  EXPECT_EQ(MessageBoxW(owner, u"text", nullptr, MB_YESNO), IDNO);

  // A posted cancel is refused by a yes/no box; a posted button id answers.
  on_idle_ = [&](HWND box) {
    // The first idle posts a cancel, which a box without a Cancel button ignores. The loop then
    // runs dry again, and the second idle posts Yes.
    if (idles_ == 1) {
      PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    } else {
      PostMessageW(box, WM_COMMAND, IDYES, LPARAM(GetDlgItem(box, IDYES)));
    }
  };
  // The count also includes the previous box, so it starts again here; ending at exactly two shows
  // that the cancel did not close the box.
  idles_ = 0;
  EXPECT_EQ(MessageBoxW(owner, u"text", nullptr, MB_YESNO), IDYES);
  EXPECT_EQ(idles_, 2);

  // With no input left the headless box ends unanswered.
  on_idle_ = nullptr;
  EXPECT_EQ(MessageBoxW(owner, u"text", nullptr, MB_OKCANCEL), 0);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(MessageBoxW(owner, u"text", nullptr, 7), 0);  // no such type
}

// The hook is a plain function and cannot capture locals, so it finds the test's vector through
// this pointer. Null means nothing is recorded.
std::vector<std::u16string>* g_created = nullptr;

LRESULT RecordCreation(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND && g_created) {
    char16_t name[64];
    GetClassNameW(reinterpret_cast<HWND>(wp), name, 64);
    g_created->push_back(name);
  }
  // The result is passed on because a nonzero answer to HCBT_CREATEWND would stop the window from
  // being created.
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(MessageBoxTest, IsALayerDialogOfStaticsAndButtons) {
  HWND owner = MakeOwner();
  std::vector<std::u16string> created;
  g_created = &created;
  // Installed after the owner exists, so the list holds the windows of the box alone.
  HHOOK hook =
      SetWindowsHookExW(WH_CBT, &RecordCreation, nullptr, GetCurrentThreadId());
  DWORD style = 0;
  std::u16string caption, yes, no, text;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  on_idle_ = [&](HWND box) {
    style = DWORD(GetWindowLongW(box, GWL_STYLE));
    instance =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(box, GWLP_HINSTANCE));
    char16_t buf[64];
    GetWindowTextW(box, buf, 64);
    caption = buf;
    GetDlgItemTextW(box, IDYES, buf, 64);
    yes = buf;
    GetDlgItemTextW(box, IDNO, buf, 64);
    no = buf;
    GetDlgItemTextW(box, kMessageBoxTextId, buf, 64);
    text = buf;
    icon = reinterpret_cast<HICON>(
        SendDlgItemMessageW(box, kMessageBoxIconId, STM_GETICON, 0, 0));
    PostMessageW(box, WM_COMMAND, IDNO, 0);
  };
  // The ANSI call is given UTF-8 text, and the wide strings read back below show that it was
  // converted.
  EXPECT_EQ(MessageBoxA(owner, "删除?", "操作确认", MB_YESNO | MB_ICONQUESTION),
            IDNO);
  UnhookWindowsHookEx(hook);
  g_created = nullptr;
  // The dialog comes first, then two statics for the icon and the text, then the two buttons.
  EXPECT_EQ(created,
            (std::vector<std::u16string>{u"#32770", u"Static", u"Static",
                                         u"Button", u"Button"}));
  // WS_CAPTION is made of two bits, so the whole mask is compared; a plain truth test would pass
  // with one of them.
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & DS_MODALFRAME);
  EXPECT_FALSE(style & DS_SETFOREGROUND);
  EXPECT_EQ(instance, platform().SystemInstance());
  EXPECT_EQ(caption, u"操作确认");
  EXPECT_EQ(yes, u"是(&Y)");
  EXPECT_EQ(no, u"否(&N)");
  EXPECT_EQ(text, u"删除?");
  EXPECT_EQ(icon, LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_QUESTION)));

  on_idle_ = [&](HWND box) {
    char16_t buf[64];
    GetDlgItemTextW(box, IDOK, buf, 64);
    // The strings yes and no are used again here for the OK and Cancel labels.
    yes = buf;
    GetDlgItemTextW(box, IDCANCEL, buf, 64);
    no = buf;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  };
  EXPECT_EQ(MessageBoxW(owner, u"x", u"y", MB_OKCANCEL), IDOK);
  EXPECT_EQ(yes, u"确定");
  EXPECT_EQ(no, u"取消");
}

TEST_F(MessageBoxTest, LayoutCentresButtonsAndWrapsTextInTheWorkArea) {
  HWND owner = MakeOwner();
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Filled afresh by each box below; the rectangles outlive the box they were measured in.
  struct Seen {
    RECT box, client, text, first, last;
  } seen{};
  on_idle_ = [&](HWND box) {
    GetWindowRect(box, &seen.box);
    GetClientRect(box, &seen.client);
    auto rect_in_box = [&](int id, RECT* r) {
      GetWindowRect(GetDlgItem(box, id), r);
      // A RECT is passed as two points, which turns screen coordinates into the box's client
      // coordinates, so they can be compared with seen.client.
      MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(r), 2);
    };
    rect_in_box(kMessageBoxTextId, &seen.text);
    rect_in_box(IDYES, &seen.first);
    rect_in_box(IDCANCEL, &seen.last);
    PostMessageW(box, WM_COMMAND, IDYES, 0);
  };
  auto inside_work_area = [&] {
    return seen.box.left >= work.left && seen.box.top >= work.top &&
           seen.box.right <= work.right && seen.box.bottom <= work.bottom;
  };

  // A short text: one line, the buttons centred under it.
  MessageBoxW(owner, u"短", u"caption", MB_YESNOCANCEL);
  int left_gap = seen.first.left;
  int right_gap = seen.client.right - seen.last.right;
  // An odd amount of spare width cannot be split evenly: 101 pixels become 50 and 51, hence the
  // tolerance of one.
  EXPECT_LE(std::abs(left_gap - right_gap), 1);
  EXPECT_GE(seen.first.top, seen.text.bottom);
  // The height of this one-line text is the unit for the line counts further down.
  int line_h = seen.text.bottom - seen.text.top;
  EXPECT_TRUE(inside_work_area());

  // A long paragraph wraps into several lines, narrower than the work area.
  std::u16string para;
  for (int i = 0; i < 60; ++i) para += u"书籍内容 words ";
  MessageBoxW(owner, para.c_str(), u"caption", MB_YESNOCANCEL);
  EXPECT_GT(seen.text.bottom - seen.text.top, 2 * line_h);
  EXPECT_LT(seen.box.right - seen.box.left, work.right - work.left);
  EXPECT_TRUE(inside_work_area());

  // Text taller than the screen: the box stays within the work area.
  std::u16string tall;
  for (int i = 0; i < 200; ++i) tall += u"line\r\n";
  MessageBoxW(owner, tall.c_str(), u"caption", MB_YESNOCANCEL);
  EXPECT_TRUE(inside_work_area());
  // Even when the text does not fit, the buttons stay below it instead of being covered.
  EXPECT_GE(seen.first.top, seen.text.bottom);

  // A lone CR breaks the line too.
  MessageBoxW(owner, u"one\rtwo", u"caption", MB_YESNOCANCEL);
  EXPECT_EQ(seen.text.bottom - seen.text.top, 2 * line_h);
}

// Shared with the hook, which is a plain function, and set back to zero by the test that uses it.
int g_activations = 0;

// Presses the box's button while the box is being activated.
LRESULT AnswerOnActivation(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE) {
    ++g_activations;
    HWND ok = GetDlgItem(reinterpret_cast<HWND>(wp), IDOK);
    // The click is sent, not posted, so the box is answered before activation has finished. If a
    // click leads to another activation the hook runs again, and the limit of 50 stops that from
    // going on without end. An activated window without an OK button is counted but gets no click.
    if (ok && g_activations < 50) SendMessageW(ok, BM_CLICK, 0, 0);
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(MessageBoxTest, AHookAnsweringTheBoxWhileItActivatesEndsIt) {
  HWND owner = MakeOwner();
  g_activations = 0;
  HHOOK hook = SetWindowsHookExW(WH_CBT, &AnswerOnActivation, nullptr,
                                 GetCurrentThreadId());
  EXPECT_EQ(MessageBoxW(owner, u"text", u"caption", MB_OK), IDOK);
  UnhookWindowsHookEx(hook);
  // Well below the hook's limit of 50, so the box ended by its answer and not because the hook
  // stopped clicking.
  EXPECT_LT(g_activations, 5);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

}  // namespace
}  // namespace qs

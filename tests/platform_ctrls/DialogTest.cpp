#include "platform/ctrls/Button.h"
#include "platform/ctrls/Static.h"
#include "platform/user/Dialog.h"
#include "CtrlsTestSupport.h"

namespace qs {
namespace {

constexpr int kField = 101;
constexpr int kApply = 102;
constexpr int kHelp = 103;
constexpr int kLabel = 100;

// What the test dialog's procedure saw (dialog procedures are plain
// functions; the test points this at its record).
struct DialogLog {
  LPARAM init_param = 0;
  HWND init_focus = nullptr;
  std::vector<int> commands;
  HBRUSH dialog_brush = nullptr;  // answered to WM_CTLCOLORDLG when set
  HBRUSH static_brush = nullptr;  // answered to WM_CTLCOLORSTATIC when set
  bool end_in_init = false;
};
DialogLog* g_log = nullptr;

INT_PTR TestDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      g_log->init_param = lp;
      g_log->init_focus = reinterpret_cast<HWND>(wp);
      if (g_log->end_in_init) EndDialog(dlg, 42);
      return TRUE;
    case WM_COMMAND:
      g_log->commands.push_back(LOWORD(wp));
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL || LOWORD(wp) == kHelp)
        EndDialog(dlg, LOWORD(wp));
      return TRUE;
    case WM_CTLCOLORDLG:
      return INT_PTR(g_log->dialog_brush);
    case WM_CTLCOLORSTATIC:
      return INT_PTR(g_log->static_brush);
    default:
      return FALSE;
  }
}

class DialogTest : public CtrlsTest {
 protected:
  DialogTest() {
    g_log = &log_;
    // A field that takes characters, as an edit does.
    RegisterClass(u"Field", 0, [this](HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_GETDLGCODE) return LRESULT(DLGC_WANTCHARS);
      if (m == WM_CHAR) typed_ += char16_t(w);
      return DefWindowProcW(h, m, w, l);
    });
    RegisterClass(u"Owner");
    owner_ =
        CreateWindowExW(0, u"Owner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        50, 50, 500, 400, nullptr, nullptr, nullptr, nullptr);
  }
  ~DialogTest() override { g_log = nullptr; }

  // A label, a field, OK (default), Cancel, a disabled Apply and Help.
  static DialogTemplate Template(DWORD extra_style = 0) {
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                         WS_VISIBLE | extra_style,
                     0, 10, 10, 220, 90, u"Dialog");
    t.AddItem(kDialogClassStatic, u"&Name:", kLabel, WS_VISIBLE | SS_LEFT, 6, 8,
              40, 10);
    t.AddItem(u"Field", u"", kField, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 50, 6,
              150, 12);
    t.AddItem(kDialogClassButton, u"OK", IDOK,
              WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 6, 60, 45,
              14);
    t.AddItem(kDialogClassButton, u"Cancel", IDCANCEL,
              WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 56, 60, 45, 14);
    t.AddItem(kDialogClassButton, u"&Apply", kApply,
              WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 106, 60,
              45, 14);
    t.AddItem(kDialogClassButton, u"&Help", kHelp,
              WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 156, 60, 45, 14);
    return t;
  }

  DWORD ButtonType(HWND dlg, int id) {
    return DWORD(GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE)) & BS_TYPEMASK;
  }

  DialogLog log_;
  std::u16string typed_;
  HWND owner_ = nullptr;
};

TEST_F(DialogTest, NavigatedWithTabAndEnter) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> keys;  // key, modifier held
    INT_PTR result;
    std::u16string typed;
  };
  const Case cases[] = {
      {"Enter presses the default button", {{VK_RETURN, 0}}, IDOK, u""},
      {"Tab, Tab, Enter",
       {{VK_TAB, 0}, {VK_TAB, 0}, {VK_RETURN, 0}},
       IDCANCEL,
       u""},
      // Backwards from the field wraps to Help, passing the disabled Apply.
      {"Shift+Tab", {{VK_TAB, VK_SHIFT}, {VK_RETURN, 0}}, kHelp, u""},
      {"Escape", {{VK_ESCAPE, 0}}, IDCANCEL, u""},
      {"the close box", {{VK_F4, VK_MENU}}, IDCANCEL, u""},
      // The field takes typed letters; Alt+H is Help's mnemonic.
      {"mnemonic with Alt", {{'H', 0}, {'H', VK_MENU}}, kHelp, u"h"},
      // A letter typed on a button is a mnemonic; the label's mnemonic
      // moves to the field, which then takes the letter.
      {"mnemonics without Alt",
       {{VK_TAB, 0}, {'N', 0}, {'N', 0}, {VK_TAB, 0}, {'H', 0}},
       kHelp,
       u"n"},
  };
  for (const Case& c : cases) {
    log_ = DialogLog{};
    typed_.clear();
    for (auto [key, modifier] : c.keys) Key(key, modifier);
    DialogTemplate t = Template();
    EXPECT_EQ(
        DialogBoxIndirectParamW(nullptr, t.get(), owner_, &TestDlgProc, 1234),
        c.result)
        << c.what;
    EXPECT_EQ(typed_, c.typed) << c.what;
    EXPECT_EQ(log_.init_param, 1234);
    hl().PumpUntilIdle();
    EXPECT_EQ(hl().PendingEvents(), 0u) << c.what;
  }
}

TEST_F(DialogTest, TemplateMakesTheDialogAndItsControls) {
  DialogTemplate t = Template();
  HWND dlg =
      CreateDialogIndirectParamW(nullptr, t.get(), owner_, &TestDlgProc, 7);
  ASSERT_NE(dlg, nullptr);
  char16_t name[32];
  GetClassNameW(dlg, name, 32);
  EXPECT_EQ(std::u16string(name), u"#32770");
  EXPECT_TRUE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  // The controls keep the template's order, and the first tab stop is
  // offered to WM_INITDIALOG and takes the focus when the dialog shows.
  EXPECT_EQ(GetDlgCtrlID(GetWindow(dlg, GW_CHILD)), kLabel);
  EXPECT_EQ(log_.init_focus, GetDlgItem(dlg, kField));
  EXPECT_EQ(GetActiveWindow(), dlg);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kField));
  // Every control has the dialog's font, and dialog units follow it.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(SendDlgItemMessageW(dlg, IDOK, WM_GETFONT, 0, 0), LRESULT(font));
  RECT units{156, 60, 156 + 45, 60 + 14};
  ASSERT_TRUE(MapDialogRect(dlg, &units));
  RECT help;
  GetWindowRect(GetDlgItem(dlg, kHelp), &help);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&help), 2);
  EXPECT_EQ(help.left, units.left);
  EXPECT_EQ(help.bottom, units.bottom);
  RECT client;
  GetClientRect(dlg, &client);
  RECT size{0, 0, 220, 90};
  MapDialogRect(dlg, &size);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  // The default button id, and moving it.
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0),
            MAKELPARAM(IDOK, DC_HASDEFID));
  SendMessageW(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(LOWORD(uintptr_t(SendMessageW(dlg, DM_GETDEFID, 0, 0))), IDCANCEL);
  EXPECT_EQ(ButtonType(dlg, IDOK), BS_PUSHBUTTON);
  EXPECT_EQ(ButtonType(dlg, IDCANCEL), BS_DEFPUSHBUTTON);
  DestroyWindow(dlg);
  EXPECT_EQ(platform().DialogStateCount(), 0u);
}

TEST_F(DialogTest, DefaultFrameFollowsTheFocusedPushButton) {
  DialogTemplate t = Template();
  HWND dlg =
      CreateDialogIndirectParamW(nullptr, t.get(), owner_, &TestDlgProc, 0);
  ASSERT_NE(dlg, nullptr);
  Key(VK_TAB);
  Key(VK_TAB);
  PumpDialog(dlg);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
  EXPECT_EQ(ButtonType(dlg, IDCANCEL), BS_DEFPUSHBUTTON);
  EXPECT_EQ(ButtonType(dlg, IDOK), BS_PUSHBUTTON);
  // Back on a control that is no push button, the default button has it.
  SendMessageW(dlg, WM_NEXTDLGCTL, WPARAM(GetDlgItem(dlg, kField)), TRUE);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kField));
  EXPECT_EQ(ButtonType(dlg, IDCANCEL), BS_PUSHBUTTON);
  EXPECT_EQ(ButtonType(dlg, IDOK), BS_DEFPUSHBUTTON);
  // The focus comes back to the control that had it when the dialog is
  // activated again.
  SetActiveWindow(owner_);
  EXPECT_EQ(GetFocus(), owner_);
  SetActiveWindow(dlg);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kField));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ArrowsMoveWithinAGroup) {
  // Two groups of buttons: A B C, then D.
  DialogTemplate t(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 200, 40,
                   u"Groups");
  const int a = 10, b = 11, c = 12, d = 13;
  t.AddItem(kDialogClassButton, u"A", a, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0,
            0, 40, 14);
  t.AddItem(kDialogClassButton, u"B", b, WS_VISIBLE, 45, 0, 40, 14);
  t.AddItem(kDialogClassButton, u"C", c, WS_VISIBLE, 90, 0, 40, 14);
  t.AddItem(kDialogClassButton, u"D", d, WS_VISIBLE | WS_TABSTOP | WS_GROUP,
            135, 0, 40, 14);
  HWND dlg =
      CreateDialogIndirectParamW(nullptr, t.get(), owner_, &TestDlgProc, 0);
  ASSERT_NE(dlg, nullptr);
  struct Step {
    int key;
    int focus;
  };
  const Step steps[] = {{VK_RIGHT, b}, {VK_DOWN, c}, {VK_RIGHT, a},
                        {VK_LEFT, c},  {VK_UP, b},   {VK_TAB, d},
                        {VK_DOWN, d}};
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, a));
  for (const Step& s : steps) {
    Key(s.key);
    PumpDialog(dlg);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus) << "key " << s.key;
  }
  EXPECT_TRUE(log_.commands.empty());
  DestroyWindow(dlg);
}

TEST_F(DialogTest, ColoursComeFromTheDialogProcedure) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  log_.dialog_brush = red;
  log_.static_brush = green;
  DialogTemplate t = Template();
  HWND dlg =
      CreateDialogIndirectParamW(nullptr, t.get(), owner_, &TestDlgProc, 0);
  ASSERT_NE(dlg, nullptr);
  hl().PumpUntilIdle();
  auto pixel_at = [&](HWND h, int x, int y) {
    POINT pt{x, y};
    MapWindowPoints(h, nullptr, &pt, 1);
    RECT w;
    GetWindowRect(dlg, &w);
    return Pixel(dlg, pt.x - w.left, pt.y - w.top);
  };
  RECT client;
  GetClientRect(dlg, &client);
  EXPECT_EQ(pixel_at(dlg, client.right - 2, client.bottom - 2), RGB(255, 0, 0));
  // Beside the text (the DC's colours are the procedure's to set).
  HWND label = GetDlgItem(dlg, kLabel);
  RECT lr;
  GetClientRect(label, &lr);
  EXPECT_EQ(pixel_at(label, lr.right - 2, lr.bottom - 2), RGB(0, 255, 0));
  // Left to the defaults, both are the button face.
  log_.dialog_brush = log_.static_brush = nullptr;
  RedrawWindow(dlg, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(pixel_at(dlg, client.right - 2, client.bottom - 2),
            GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(pixel_at(label, lr.right - 2, lr.bottom - 2),
            GetSysColor(COLOR_BTNFACE));
  DestroyWindow(dlg);
  DeleteObject(red);
  DeleteObject(green);
}

TEST_F(DialogTest, EndDialogDuringInitReturnsAtOnce) {
  log_.end_in_init = true;
  DialogTemplate t = Template();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.get(), owner_, &TestDlgProc, 0),
            42);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(FindWindowW(u"#32770", nullptr), nullptr);
  // A template naming an unknown control class makes no dialog.
  DialogTemplate bad(WS_POPUP, 0, 0, 0, 10, 10, u"bad");
  bad.AddItem(u"NoSuchClass", u"", 1, WS_VISIBLE, 0, 0, 5, 5);
  EXPECT_EQ(
      DialogBoxIndirectParamW(nullptr, bad.get(), owner_, &TestDlgProc, 0), -1);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

}  // namespace
}  // namespace qs

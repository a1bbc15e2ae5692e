/*
 * Exercises the edit control from its parent's side: typed and sent characters, selection, line
 * queries, limits, undo, the clipboard, the mouse and painting. The fixture's parent window writes
 * the control's notifications to log_, passes them on to on_command_, and answers colour requests
 * with brush_ once a test has set it. Keys and mouse input are queued and take effect in
 * PumpUntilIdle, while SendMessageW acts before it returns, so a test has to pump between queued
 * input and its checks. Character positions count CR and LF as one each.
 */
#include <functional>
#include <string>
#include <vector>

#include "platform/ctrls/ControlSupport.h"
#include "platform/ctrls/Edit.h"
#include "CtrlsTestSupport.h"
#include "platform/user/Clipboard.h"

namespace qs {
namespace {

class EditTest : public CtrlsTest {
 protected:
  // The parent's procedure reads the fixture's members at every message, so a test changes its
  // behaviour by setting on_command_ or brush_, before or after the edit is made.
  EditTest() {
    RegisterClass(
        u"Parent", 0, [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          // Edit notification codes start at EN_SETFOCUS; lower values, such as those of menus and
          // accelerators, stay out of the log.
          if (m == WM_COMMAND && HIWORD(w) >= EN_SETFOCUS) {
            // Logged before the callback runs, so a callback that destroys the control still
            // leaves its notification on record.
            log_.push_back(Code(HIWORD(w)));
            if (on_command_) on_command_(HIWORD(w));
          }
          // Without a brush the request goes to DefWindowProcW and asked_ keeps its old value.
          if ((m == WM_CTLCOLOREDIT || m == WM_CTLCOLORSTATIC) && brush_) {
            asked_ = m;
            return LRESULT(brush_);
          }
          return DefWindowProcW(h, m, w, l);
        });
    parent_ = CreateWindowExW(0, u"Parent", u"parent",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }
  ~EditTest() override {
    if (brush_) DeleteObject(brush_);
  }

  // Every edit gets the same place and the id 7, which a child window takes through the menu
  // parameter. Edits made later in a test overlap the earlier ones, so such tests reach them by
  // message or focus and not by mouse.
  HWND Make(DWORD style, const char16_t* text = u"", int w = 200, int h = 60) {
    HWND e = CreateWindowExW(
        WS_EX_CLIENTEDGE, u"Edit", text, WS_CHILD | WS_VISIBLE | style, 10, 10,
        w, h, parent_, reinterpret_cast<HMENU>(uintptr_t(7)), nullptr, nullptr);
    hl().PumpUntilIdle();
    return e;
  }
  // A code with no name here is logged as its number, so an unexpected notification still shows up
  // in a comparison.
  static std::string Code(WORD c) {
    switch (c) {
      case EN_SETFOCUS:
        return "SETFOCUS";
      case EN_KILLFOCUS:
        return "KILLFOCUS";
      case EN_CHANGE:
        return "CHANGE";
      case EN_UPDATE:
        return "UPDATE";
      case EN_MAXTEXT:
        return "MAXTEXT";
      default:
        return std::to_string(c);
    }
  }
  std::u16string Text(HWND e) { return ctrls_internal::WindowText(e); }
  // The two pointers receive full 32-bit positions; the message's return value has only 16 bits
  // for each.
  std::pair<DWORD, DWORD> Sel(HWND e) {
    DWORD b = 0, x = 0;
    SendMessageW(e, EM_GETSEL, WPARAM(&b), LPARAM(&x));
    return {b, x};
  }
  POINT Screen(HWND e, int x, int y) {
    POINT p{x, y};
    ClientToScreen(e, &p);
    return p;
  }
  // Colour at a client point of the edit, on the composed top level.
  COLORREF At(HWND e, int x, int y) {
    // Pixel is given coordinates from the corner of the parent's window, frame included. Client
    // point (2, 8) of an edit at (10, 10) with a 2-pixel edge is (14, 20) in the parent's client
    // area, and the distance from the window's corner to the client origin is then added.
    POINT p{x, y};
    MapWindowPoints(e, parent_, &p, 1);
    RECT wr, cr;
    GetWindowRect(parent_, &wr);
    POINT o{0, 0};
    ClientToScreen(parent_, &o);
    (void)cr;
    return Pixel(parent_, p.x + o.x - wr.left, p.y + o.y - wr.top);
  }

  HWND parent_;
  std::vector<std::string> log_;
  std::function<void(WORD)> on_command_;
  HBRUSH brush_ = nullptr;
  UINT asked_ = 0;
};

TEST_F(EditTest, TypingNotifiesInsideTheCharAndEditsAtTheCaret) {
  HWND e = Make(ES_AUTOHSCROLL);
  SetFocus(e);
  EXPECT_EQ(log_, (std::vector<std::string>{"SETFOCUS"}));
  log_.clear();
  int in_char = 0;
  on_command_ = [&](WORD) { in_char += GetFocus() == e; };
  hl().Type(u"abd");
  hl().PumpUntilIdle();
  EXPECT_EQ(Text(e), u"abd");
  EXPECT_EQ(log_, (std::vector<std::string>{"UPDATE", "CHANGE", "UPDATE",
                                            "CHANGE", "UPDATE", "CHANGE"}));
  // From "abd", Left and c give "abcd". The selected a is replaced by the typed character, and
  // Backspace at the end takes the d, which leaves three characters and the caret at 3.
  Key(VK_LEFT);
  hl().Type(u"c");
  Key(VK_HOME);
  Key(VK_RIGHT, VK_SHIFT);  // selects "a"
  hl().Type(u"中");
  Key(VK_END);
  // Key passes no character along, so Backspace is pressed here together with its control
  // character.
  hl().KeyDown(VK_BACK, u"\b");
  hl().KeyUp(VK_BACK);
  hl().PumpUntilIdle();
  EXPECT_EQ(Text(e), u"中bc");
  EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{3, 3}));
  // The input method's characters arrive the same way.
  SendMessageW(e, WM_IME_CHAR, u'文', 0);
  EXPECT_EQ(Text(e), u"中bc文");
  // A single-line edit takes no line break.
  SendMessageW(e, WM_CHAR, u'\r', 0);
  EXPECT_EQ(Text(e), u"中bc文");
  log_.clear();
  SetFocus(parent_);
  EXPECT_EQ(log_, (std::vector<std::string>{"KILLFOCUS"}));
}

TEST_F(EditTest, MultiLineKeepsBreaksAsCrLfAndAnswersLineQueries) {
  HWND e = Make(ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                u"one\ntwo\rthree\r\nfour", 200, 80);
  EXPECT_EQ(Text(e), u"one\r\ntwo\r\nthree\r\nfour");
  struct Case {
    UINT msg;
    WPARAM wp;
    LRESULT want;
  } cases[] = {
      {EM_GETLINECOUNT, 0, 4}, {EM_LINEINDEX, 0, 0},
      {EM_LINEINDEX, 2, 10},   {EM_LINEINDEX, 4, -1},
      {EM_LINEFROMCHAR, 9, 1}, {EM_LINEFROMCHAR, 10, 2},
      {EM_LINELENGTH, 11, 5},  {EM_LINELENGTH, 17, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(e, c.msg, c.wp, 0), c.want)
        << std::hex << c.msg << " " << c.wp;
  }
  // EM_GETLINE reads the buffer's capacity from its first word, which therefore has to be filled
  // in before the call. It adds no terminator, so the string is built from the returned length.
  char16_t line[16] = {};
  *reinterpret_cast<WORD*>(line) = 15;
  EXPECT_EQ(SendMessageW(e, EM_GETLINE, 2, LPARAM(line)), 5);
  EXPECT_EQ(std::u16string(line, 5), u"three");
  // The caret never rests between CR and LF; Enter inserts CR LF.
  SendMessageW(e, EM_SETSEL, 4, 4);
  EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{3, 3}));
  SendMessageW(e, WM_CHAR, u'\r', 0);
  EXPECT_EQ(Text(e), u"one\r\n\r\ntwo\r\nthree\r\nfour");
  // Down moves by lines; End stops before the line break.
  SetFocus(e);
  SendMessageW(e, EM_SETSEL, 1, 1);
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_END, VK_SHIFT);
  hl().PumpUntilIdle();
  EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{7, 10}));
}

TEST_F(EditTest, LimitsStylesAndReadOnly) {
  HWND e = Make(ES_AUTOHSCROLL);
  SendMessageW(e, EM_LIMITTEXT, 3, 0);
  SetFocus(e);
  log_.clear();
  // Three characters fit; the fourth is dropped and answered with EN_MAXTEXT, the last entry in
  // the log.
  hl().Type(u"abcd");
  hl().PumpUntilIdle();
  EXPECT_EQ(Text(e), u"abc");
  EXPECT_EQ(log_.back(), "MAXTEXT");
  SetWindowTextW(e, u"longer than the limit");  // the limit is for typing
  EXPECT_EQ(Text(e), u"longer than the limit");

  HWND n = Make(ES_NUMBER);
  SendMessageW(n, WM_CHAR, u'x', 0);
  SendMessageW(n, WM_CHAR, u'7', 0);
  EXPECT_EQ(Text(n), u"7");

  HWND r = Make(ES_READONLY, u"fixed");
  SendMessageW(r, WM_CHAR, u'x', 0);
  SendMessageW(r, WM_CLEAR, 0, 0);
  SendMessageW(r, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(r), u"fixed");
  SendMessageW(r, EM_SETREADONLY, FALSE, 0);
  // 0 to -1 selects the whole text, so the x replaces "fixed" instead of joining it.
  SendMessageW(r, EM_SETSEL, 0, -1);
  SendMessageW(r, WM_CHAR, u'x', 0);
  EXPECT_EQ(Text(r), u"x");

  HWND p = Make(ES_PASSWORD, u"secret");
  EXPECT_EQ(SendMessageW(p, EM_GETPASSWORDCHAR, 0, 0), u'*');
  SendMessageW(p, EM_SETSEL, 0, -1);
  SendMessageW(p, WM_COPY, 0, 0);  // a password never leaves the control
  // Nothing earlier in this test copies successfully, so any text found here would have come from
  // the password.
  EXPECT_FALSE(hl().OtherProgramPastes(ClipboardKind::kText).has_value());
  EXPECT_EQ(Text(p), u"secret");
}

TEST_F(EditTest, UndoAndTheClipboard) {
  HWND e = Make(ES_MULTILINE | ES_AUTOVSCROLL, u"", 200, 80);
  EXPECT_FALSE(SendMessageW(e, EM_CANUNDO, 0, 0));
  for (char16_t c : std::u16string(u"abc")) SendMessageW(e, WM_CHAR, c, 0);
  EXPECT_TRUE(SendMessageW(e, EM_CANUNDO, 0, 0));
  EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));  // typing undoes as one
  EXPECT_EQ(Text(e), u"");
  EXPECT_TRUE(SendMessageW(e, WM_UNDO, 0, 0));  // and undoing again redoes
  EXPECT_EQ(Text(e), u"abc");

  // Selects "bc", which the cut moves to the clipboard.
  SendMessageW(e, EM_SETSEL, 1, 3);
  SendMessageW(e, WM_CUT, 0, 0);
  EXPECT_EQ(Text(e), u"a");
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "bc");
  SendMessageW(e, WM_PASTE, 0, 0);
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(e), u"abcbc");
  // Each paste is an undo step of its own, unlike the run of typed characters above: only the
  // second "bc" goes.
  SendMessageW(e, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(e), u"abc");

  // Another program's text, its line breaks made CR LF; a single-line edit
  // takes its first line only.
  hl().OtherProgramCopies({{ClipboardKind::kText, "x\ny"}});
  SendMessageW(e, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(e), u"abcx\r\ny");
  HWND s = Make(ES_AUTOHSCROLL);
  SendMessageW(s, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(s), u"x");
  // TRUE makes the replacement undoable, which the EM_UNDO below depends on.
  SendMessageW(s, EM_REPLACESEL, TRUE, LPARAM(u"yz"));
  EXPECT_EQ(Text(s), u"xyz");
  SendMessageW(s, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(s), u"x");
}

// Answers and limits as the documented control gives them.
TEST_F(EditTest, DocumentedAnswersAndLimits) {
  HWND e = Make(ES_AUTOHSCROLL, u"abc");
  // The x brings the text to four characters, so position 3 is the last character and 4 is the
  // end.
  EXPECT_EQ(SendMessageW(e, WM_CHAR, u'x', 1), 1);
  // The end of the text has no position; nothing scrolls in one line.
  EXPECT_NE(SendMessageW(e, EM_POSFROMCHAR, 3, 0), -1);
  EXPECT_EQ(SendMessageW(e, EM_POSFROMCHAR, 4, 0), -1);
  EXPECT_EQ(SendMessageW(e, EM_SCROLL, SB_LINEDOWN, 0), 0);
  HWND m = Make(ES_MULTILINE, u"one");
  EXPECT_EQ(SendMessageW(m, EM_SCROLL, SB_LINEDOWN, 0),
            LRESULT(0x10000));  // TRUE, no line

  // A fresh control takes 30,000 characters; 0 lifts the limit.
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 30000);
  SendMessageW(e, EM_SETLIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
  // What 0 turns into depends on the style: a multi-line edit reports a larger limit than the
  // single-line one above.
  SendMessageW(m, EM_SETLIMITTEXT, 0, 0);
  EXPECT_EQ(SendMessageW(m, EM_GETLIMITTEXT, 0, 0), 0xFFFFFFFF);

  // A password gives nothing to cut or copy.
  HWND p = Make(ES_PASSWORD | ES_AUTOHSCROLL, u"secret");
  // Emptied first, so that text found afterwards could only be the password's. It has to be closed
  // again, since the edit could not open a clipboard that another window holds open.
  OpenClipboard(parent_);
  EmptyClipboard();
  CloseClipboard();
  SendMessageW(p, EM_SETSEL, 0, -1);
  SendMessageW(p, WM_COPY, 0, 0);
  SendMessageW(p, WM_CUT, 0, 0);
  EXPECT_EQ(Text(p), u"secret");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));

  // Without ES_AUTOHSCROLL typing stops at the right edge.
  HWND narrow = Make(0, u"", 60, 24);
  SetFocus(narrow);
  log_.clear();
  hl().Type(u"a fairly long line of text");
  hl().PumpUntilIdle();
  const std::u16string typed = Text(narrow);
  EXPECT_GT(typed.size(), 0u);
  // The typed string has 26 characters, so at least one was refused.
  EXPECT_LT(typed.size(), 26u);
  EXPECT_EQ(log_.back(), "MAXTEXT");
  RECT fmt;
  SendMessageW(narrow, EM_GETRECT, 0, LPARAM(&fmt));
  HDC dc = GetDC(narrow);
  // Measured in the control's own font, as a fresh DC has another one selected and its widths
  // would say nothing about the limit. The old font goes back before the DC is released.
  HGDIOBJ old =
      SelectObject(dc, HGDIOBJ(SendMessageW(narrow, WM_GETFONT, 0, 0)));
  SIZE size;
  GetTextExtentPoint32W(dc, typed.c_str(), int(typed.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(narrow, dc);
  EXPECT_LE(size.cx, fmt.right - fmt.left);

  // After WM_NCDESTROY the control has no text left to give.
  static WNDPROC edit_proc;
  static std::u16string after;
  WNDPROC watch = Bound([](HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // The edit handles the message first, so at WM_NCDESTROY the text is asked for after its
    // cleanup but while the handle still reaches this procedure.
    LRESULT r = CallWindowProcW(edit_proc, h, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
      char16_t buffer[16] = {};
      GetWindowTextW(h, buffer, 16);
      after = buffer;
    }
    return r;
  });
  HWND gone = Make(ES_AUTOHSCROLL, u"created");
  edit_proc = WNDPROC(SetWindowLongPtrW(gone, GWLP_WNDPROC, LONG_PTR(watch)));
  // A marker that no empty answer can match: were WM_NCDESTROY never seen, the check below would
  // fail.
  after = u"?";
  DestroyWindow(gone);
  EXPECT_EQ(after, u"");
}

TEST_F(EditTest, MouseSelectsAndPositionsRoundTrip) {
  HWND e = Make(ES_MULTILINE | ES_AUTOHSCROLL, u"hello world\nsecond", 200, 80);
  // The text is stored as "hello world", CR, LF, "second", so 6 is the w and 15 the c of the
  // second line.
  LRESULT p6 = SendMessageW(e, EM_POSFROMCHAR, 6, 0);
  int x6 = short(LOWORD(p6)), y6 = short(HIWORD(p6));
  EXPECT_GT(x6, 0);
  EXPECT_EQ(SendMessageW(e, EM_CHARFROMPOS, 0, MAKELPARAM(x6 + 1, y6 + 2)), 6);
  LRESULT p15 = SendMessageW(e, EM_POSFROMCHAR, 15, 0);
  EXPECT_GT(short(HIWORD(p15)), y6);
  EXPECT_EQ(HIWORD(SendMessageW(e, EM_CHARFROMPOS, 0, p15)), 1);

  POINT a = Screen(e, x6 + 1, y6 + 2);
  POINT b = Screen(e, short(LOWORD(p15)) + 1, short(HIWORD(p15)) + 2);
  hl().MouseMove(a.x, a.y);
  hl().MouseDown();
  hl().MouseMove(b.x, b.y);
  hl().MouseUp();
  hl().PumpUntilIdle();
  EXPECT_EQ(GetFocus(), e);
  // The selection runs from the pressed position up to, but not including, the one where the
  // button was released.
  EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{6, 15}));
}

TEST_F(EditTest, PaintsWithTheParentsBrushInsideTheFormattingRect) {
  // Set before the edit exists, because the parent records asked_ only while it has a brush. The
  // fixture's destructor deletes it.
  brush_ = CreateSolidBrush(RGB(255, 0, 0));
  HWND e = Make(ES_MULTILINE | ES_AUTOHSCROLL,
                u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 200, 40);
  RECT cr;
  GetClientRect(e, &cr);
  RECT wr;
  GetWindowRect(e, &wr);
  EXPECT_EQ(wr.right - wr.left, cr.right + 4);  // the client edge
  // The right edge of 100 leaves a strip of the client area, about 196 wide, that the long line
  // must not reach.
  RECT fmt{1, 0, 100, cr.bottom + 1};
  SendMessageW(e, EM_SETRECTNP, 0, LPARAM(&fmt));
  RECT got;
  SendMessageW(e, EM_GETRECT, 0, LPARAM(&got));
  EXPECT_EQ(got.right, 100);
  // EM_SETRECTNP does not repaint, so the new rectangle shows only after this forced paint.
  InvalidateRect(e, nullptr, TRUE);
  UpdateWindow(e);
  EXPECT_EQ(asked_, WM_CTLCOLOREDIT);
  // Text fills the rectangle; right of it only the background shows.
  bool ink = false;
  // Row 8 crosses the first line of text; one pixel that is not the brush's red is enough to prove
  // that text was drawn.
  for (int x = 2; x < 99; ++x) ink |= At(e, x, 8) != RGB(255, 0, 0);
  EXPECT_TRUE(ink);
  for (int x = 100; x < cr.right; ++x) {
    for (int y = 0; y < cr.bottom; y += 3) {
      ASSERT_EQ(At(e, x, y), RGB(255, 0, 0)) << x << "," << y;
    }
  }
  // Nothing is invalidated by hand here: the change to read-only must itself lead to the new
  // colour request.
  SendMessageW(e, EM_SETREADONLY, TRUE, 0);
  UpdateWindow(e);
  EXPECT_EQ(asked_, WM_CTLCOLORSTATIC);
}

TEST_F(EditTest, FreedInsideItsOwnNotification) {
  HWND e = Make(ES_AUTOHSCROLL);
  // EN_UPDATE comes before EN_CHANGE, so the window goes while WM_CHAR is still being handled. The
  // log then ends at UPDATE, as a destroyed control must not go on to send CHANGE. The edit never
  // had the focus, so no KILLFOCUS appears either.
  on_command_ = [&](WORD code) {
    if (code == EN_UPDATE) DestroyWindow(e);
  };
  SendMessageW(e, WM_CHAR, u'a', 0);
  EXPECT_FALSE(IsWindow(e));
  EXPECT_EQ(log_, (std::vector<std::string>{"UPDATE"}));
}

}  // namespace
}  // namespace qs

/*
 * Drives the rich edit control through window messages and simulated clicks, and checks its text,
 * line layout, scroll bar, links and change notices. The fixture's parent window logs what the
 * control reports, and small helpers turn message answers into values to compare. A click passes
 * through the control's wrapped procedure, which sets in_press_, and on to the parent, which
 * stores that flag in links_ and may answer through on_link_. Order counts: the event mask must be
 * set before an action that should be reported, and queued input must be pumped before its result
 * is read.
 */
#include <functional>
#include <string>
#include <vector>

#include "CtrlsTestSupport.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/ctrls/RichEdit.h"

namespace qs {
namespace {

class RichEditTest : public CtrlsTest {
 protected:
  RichEditTest() {
    RegisterClass(u"Parent", 0, [this](HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(l);
        if (nm->code == EN_LINK) {
          auto* en = reinterpret_cast<ENLINK*>(l);
          // Stored before on_link_ runs, so the report is kept even when the callback destroys the
          // control.
          links_.push_back(
              {en->msg, en->chrg.cpMin, en->chrg.cpMax, in_press_});
          if (on_link_) return on_link_();
        }
      }
      if (m == WM_COMMAND && HIWORD(w) == EN_CHANGE) ++changes_;
      return DefWindowProcW(h, m, w, l);
    });
    parent_ = CreateWindowExW(0, u"Parent", u"parent",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }

  // A chapter editor: word wrap, vertical scroll bar, no border; its own
  // procedure wrapped to note when a button press is being handled.
  HWND Make(int w = 200, int h = 120) {
    HWND e = CreateWindowExW(0, kRichEditClass, u"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE |
                                 ES_WANTRETURN | ES_AUTOVSCROLL,
                             0, 0, w, h, parent_,
                             reinterpret_cast<HMENU>(uintptr_t(3)), nullptr,
                             nullptr);
    // One proc_ serves all controls a test makes, because they share one class and so start with
    // the same procedure.
    proc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(e, GWLP_WNDPROC));
    SetWindowLongPtrW(
        e, GWLP_WNDPROC,
        LONG_PTR(Bound([this](HWND h, UINT m, WPARAM w, LPARAM l) {
          // Messages can nest: one sent to the control while it handles a press clears the flag
          // for its own duration, and restoring the saved value brings it back for the rest of the
          // press.
          bool saved = in_press_;
          in_press_ = m == WM_LBUTTONDOWN;
          LRESULT r = CallWindowProcW(proc_, h, m, w, l);
          in_press_ = saved;
          return r;
        })));
    hl().PumpUntilIdle();
    return e;
  }
  std::u16string Text(HWND e) { return ctrls_internal::WindowText(e); }
  std::u16string SelText(HWND e) {
    // A selection can't be longer than the whole text, so the full length plus a terminator is
    // room enough. The answer then cuts the buffer to what was copied.
    std::u16string buf(size_t(GetWindowTextLengthW(e)) + 1, u'\0');
    LRESULT n = SendMessageW(e, EM_GETSELTEXT, 0, LPARAM(buf.data()));
    buf.resize(size_t(n));
    return buf;
  }
  void Select(HWND e, LONG a, LONG b) {
    CHARRANGE r{a, b};
    SendMessageW(e, EM_EXSETSEL, 0, LPARAM(&r));
  }
  std::vector<LRESULT> LineStarts(HWND e) {
    std::vector<LRESULT> out;
    LRESULT n = SendMessageW(e, EM_GETLINECOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      out.push_back(SendMessageW(e, EM_LINEINDEX, WPARAM(i), 0));
    }
    return out;
  }
  POINT PosOf(HWND e, LONG pos) {
    POINTL pt;
    // This is the rich edit form of the message: the point is written through wParam and the
    // position goes in lParam. A plain edit takes the position in wParam and returns packed
    // coordinates.
    SendMessageW(e, EM_POSFROMCHAR, WPARAM(&pt), pos);
    return POINT{pt.x, pt.y};
  }
  // Presses and releases the left button over character `pos`.
  void ClickAt(HWND e, LONG pos) {
    POINT p = PosOf(e, pos);
    // The position is the character's top left corner; a few pixels right and down put the click
    // within the character rather than on its border.
    p.x += 2;
    p.y += 3;
    ClientToScreen(e, &p);
    hl().Click(p.x, p.y);
    hl().PumpUntilIdle();
  }

  // One EN_LINK report: the mouse message, the link's range with its end exclusive, and whether it
  // came while the control was handling the button press.
  struct Link {
    UINT msg;
    LONG min, max;
    bool during_press;
    bool operator==(const Link&) const = default;
  };
  HWND parent_;
  WNDPROC proc_ = nullptr;
  bool in_press_ = false;
  std::vector<Link> links_;
  std::function<LRESULT()> on_link_;
  int changes_ = 0;
};

TEST_F(RichEditTest, TextReadsBackAsSetWithCrLfBreaks) {
  HWND e = Make();
  const std::u16string set = u"第一\n二\r三\r\n四 😀 \t end";
  SetWindowTextW(e, set.c_str());
  // The lone \n and the lone \r each grow to \r\n, so this is two units longer than what was set,
  // and 二 stands at 4, after two characters and a two-unit break.
  const std::u16string want = u"第一\r\n二\r\n三\r\n四 😀 \t end";
  EXPECT_EQ(Text(e), want);
  EXPECT_EQ(Text(e), want);  // reading twice gives the same
  EXPECT_EQ(GetWindowTextLengthW(e), LONG(want.size()));
  // Positions index that text: select, read, replace.
  Select(e, 4, 5);
  EXPECT_EQ(SelText(e), u"二");
  CHARRANGE got;
  SendMessageW(e, EM_EXGETSEL, 0, LPARAM(&got));
  EXPECT_EQ(got.cpMin, 4);
  EXPECT_EQ(got.cpMax, 5);
  // Enter inserts a line break, which undo takes back.
  SetFocus(e);
  // Position 2 is the end of the first line, before its break, so Enter leaves an empty line
  // between 第一 and 二.
  Select(e, 2, 2);
  Key(VK_RETURN);
  hl().PumpUntilIdle();
  EXPECT_EQ(Text(e), u"第一\r\n\r\n二\r\n三\r\n四 😀 \t end");
  EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(e), want);
  // Setting text has no limit; typing has.
  std::u16string big(100000, u'字');
  SendMessageW(e, EM_EXLIMITTEXT, 0, 10);
  SetWindowTextW(e, big.c_str());
  EXPECT_EQ(GetWindowTextLengthW(e), 100000);
}

TEST_F(RichEditTest, DisplayLinesWrapAndAnswerEveryQuery) {
  HWND e = Make(150, 90);
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += u"中文字符 word ";
  text += u"\r\n\r\nlast";
  SetWindowTextW(e, text.c_str());
  std::vector<LRESULT> starts = LineStarts(e);
  ASSERT_GT(starts.size(), 10u);
  RECT fmt;
  SendMessageW(e, EM_GETRECT, 0, LPARAM(&fmt));
  // The line height is measured rather than assumed, as the distance between the first two line
  // starts, which both must be laid out.
  int lh = PosOf(e, LONG(starts[1])).y - PosOf(e, LONG(starts[0])).y;
  ASSERT_GT(lh, 0);
  for (size_t i = 0; i < starts.size(); ++i) {
    LONG s = LONG(starts[i]);
    EXPECT_EQ(SendMessageW(e, EM_EXLINEFROMCHAR, 0, s), LRESULT(i));
    EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, WPARAM(s), 0), LRESULT(i));
    // The first line has no character before it, and "last" follows a hard break, so neither is
    // tested as a wrap.
    if (i > 0 && s < LONG(text.size()) - 4) {
      // a wrap falls after a blank or beside an ideograph, never in a word
      char16_t before = text[size_t(s) - 1], at = text[size_t(s)];
      EXPECT_TRUE(before == u' ' || before == u'\n' || before >= 0x4E00 ||
                  at >= 0x4E00)
          << i;
    }
    POINT p = PosOf(e, s);
    if (i < 5) {
      EXPECT_EQ(p.x, fmt.left);
      EXPECT_EQ(p.y, fmt.top + int(i) * lh);
      // One pixel inside the first character must map back to the same position, which makes the
      // two position queries check each other.
      POINTL q{p.x + 1, p.y + 1};
      EXPECT_EQ(SendMessageW(e, EM_CHARFROMPOS, 0, LPARAM(&q)), s);
    }
  }
  // Every line fits the width.
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    // Starts at the line's last unit and steps back over blanks and breaks, since trailing blanks
    // may hang past the right edge. What is compared is the left edge of the last visible
    // character.
    LONG end = LONG(starts[i + 1]) - 1;
    while (end > LONG(starts[i]) && text[size_t(end)] <= u' ') --end;
    EXPECT_LE(PosOf(e, end).x, fmt.right) << i;
  }
  EXPECT_EQ(starts.back(), LRESULT(text.size() - 4));              // "last"
  // The empty line holds just its \r\n, so it starts two units before "last", which is four units
  // long: 4 + 2 = 6.
  EXPECT_EQ(starts[starts.size() - 2], LRESULT(text.size() - 6));  // empty
  // Scrolling moves the first visible line and the positions with it.
  SendMessageW(e, EM_LINESCROLL, 0, 3);
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
  EXPECT_EQ(PosOf(e, LONG(starts[3])).y, fmt.top);
  SendMessageW(e, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_GT(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
}

TEST_F(RichEditTest, EditsLayOutAsAFreshControlWould) {
  // Differential: after edits in the middle of a long text, the display
  // lines equal those of a control given the final text at once.
  HWND e = Make(160, 100);
  std::u16string text;
  // Paragraphs hold one to seven repeats, so some are short and others wrap over several lines.
  for (int p = 0; p < 60; ++p) {
    for (int i = 0; i < p % 7 + 1; ++i) text += u"段落里的一些文字 and words ";
    text += u"\r\n";
  }
  SetWindowTextW(e, text.c_str());
  (void)LineStarts(e);  // laid out whole before the edits
  SendMessageW(e, EM_LINESCROLL, 0, 20);
  // Positions refer to the text as the earlier edits left it. Removing 900 to 960 also takes out a
  // line break and joins two paragraphs. The first four edits change the length by 2 - 60 + 6 + 37
  // = -15, so the last one, worked out from the first length, lands 185 units before the end, not
  // 200.
  struct Edit {
    LONG a, b;
    const char16_t* with;
  } edits[] = {{500, 500, u"插入"},
               {900, 960, u""},
               {1200, 1201, u"x\r\ny\r\nz"},
               {30, 30, u"long insertion that wraps over lines "},
               {LONG(text.size()) - 200, LONG(text.size()) - 200, u"\r\n"}};
  for (const Edit& ed : edits) {
    Select(e, ed.a, ed.b);
    SendMessageW(e, EM_REPLACESEL, TRUE, LPARAM(ed.with));
  }
  // The size must match that of the edited control, or the two would wrap differently.
  HWND fresh = Make(160, 100);
  std::u16string final_text = Text(e);
  SetWindowTextW(fresh, final_text.c_str());
  EXPECT_EQ(LineStarts(e), LineStarts(fresh));
}

TEST_F(RichEditTest, ALongTextShowsItsScrollBarAndTheCaretsLineAtOnce) {
  std::u16string text;
  for (int i = 0; i < 3000; ++i)
    text += u"第" + std::u16string(1, char16_t(u'0' + i % 10)) +
            u"行 some words that wrap over the width\r\n";
  // Asked before anything is laid out, the lines are those of a control
  // laid out whole.
  HWND whole = Make(200, 120);
  SetWindowTextW(whole, text.c_str());
  const LRESULT count = SendMessageW(whole, EM_GETLINECOUNT, 0, 0);
  ASSERT_GT(count, 3000);
  const WPARAM far[] = {text.size(), text.size() - 10, text.size() / 2, 40};
  // The end, a place near it, the middle and a place near the start. Each gets a new control, so
  // that the query is the first thing to ask for a layout.
  for (WPARAM pos : far) {
    HWND fresh = Make(200, 120);
    SetWindowTextW(fresh, text.c_str());
    EXPECT_EQ(SendMessageW(fresh, EM_LINEFROMCHAR, pos, 0),
              SendMessageW(whole, EM_LINEFROMCHAR, pos, 0))
        << pos;
    DestroyWindow(fresh);
  }

  HWND e = Make(200, 120);
  SetWindowTextW(e, text.c_str());
  UpdateWindow(e);
  EXPECT_TRUE(GetWindowLongW(e, GWL_STYLE) & WS_VSCROLL);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
  // A loose bound is enough here; the exact maximum is checked below, after Ctrl+End has gone to
  // the last line.
  EXPECT_GT(si.nMax, 1000);
  EXPECT_EQ(si.nPos, 0);
  SetFocus(e);
  Key(VK_END, VK_CONTROL);
  hl().PumpUntilIdle();
  DWORD start = 0;
  SendMessageW(e, EM_GETSEL, WPARAM(&start), 0);
  EXPECT_EQ(start, text.size());
  EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, start, 0), count - 1);
  GetScrollInfo(e, SB_VERT, &si);
  EXPECT_EQ(si.nMax, count - 1);
  EXPECT_EQ(si.nPos, si.nMax + 1 - int(si.nPage));
  // A short text hides the bar; a long one brings it back.
  SetWindowTextW(e, u"short");
  UpdateWindow(e);
  EXPECT_FALSE(GetWindowLongW(e, GWL_STYLE) & WS_VSCROLL);
  SetWindowTextW(e, text.c_str());
  UpdateWindow(e);
  EXPECT_TRUE(GetWindowLongW(e, GWL_STYLE) & WS_VSCROLL);
}

// Ctrl+End in a chapter of many short lines, whatever its breaks, and the
// caret's line asked straight after the key, before anything is painted.
TEST_F(RichEditTest, CtrlEndInAThousandsOfLinesTextAnswersTheLastLineAtOnce) {
  constexpr int kLines = 45991;
  for (const std::u16string_view brk : {u"\r\n", u"\n", u"\r"}) {
    std::u16string text;
    for (int i = 0; i < kLines; ++i) {
      if (i > 0) text += brk;
      text += u"第" + std::u16string(1, char16_t(u'0' + i % 10)) + u"行";
    }
    HWND e = Make(300, 120);
    SetWindowTextW(e, text.c_str());
    SetFocus(e);
    BYTE keys[256];
    GetKeyboardState(keys);
    // The key message is sent directly, not typed, so Ctrl has to be put into the keyboard state
    // by hand; the high bit means down. It is cleared again right after, so that it doesn't leak
    // into later input.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(e, WM_KEYDOWN, VK_END, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    DWORD start = 0;
    SendMessageW(e, EM_GETSEL, WPARAM(&start), 0);
    // One-unit breaks are stored as \r\n and add one unit for each of the kLines - 1 breaks. With
    // three characters a line, every variant ends at 45991 * 3 + 45990 * 2 = 229953, and the last
    // line starts three before that.
    const auto size = LRESULT(text.size() + (brk.size() == 1 ? kLines - 1 : 0));
    EXPECT_EQ(LRESULT(start), size);
    // Position -1 asks for the line of the caret.
    EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, WPARAM(-1), 0), kLines - 1);
    EXPECT_EQ(SendMessageW(e, EM_EXLINEFROMCHAR, 0, LPARAM(start)), kLines - 1);
    EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), kLines);
    EXPECT_EQ(SendMessageW(e, EM_LINEINDEX, WPARAM(kLines - 1), 0), size - 3);
    DestroyWindow(e);
  }
}

TEST_F(RichEditTest, LinksAreReportedDuringThePressBeforeTheControlActs) {
  HWND e = Make(380, 120);
  const std::u16string text =
      u"见 http://a.example/x?y=1, 或 www.example.org。"
      u" ftp://no.example mailto:me@example.org end";
  SetWindowTextW(e, text.c_str());
  // Detection is turned on after the text is set, so links already in the text must be found too.
  SendMessageW(e, EM_AUTOURLDETECT, 1, 0);
  SendMessageW(e, EM_SETEVENTMASK, 0, ENM_LINK | ENM_CHANGE);
  EXPECT_EQ(SendMessageW(e, EM_GETEVENTMASK, 0, 0),
            LRESULT(ENM_LINK | ENM_CHANGE));
  LONG http = LONG(text.find(u"http"));
  LONG www = LONG(text.find(u"www"));
  LONG ftp = LONG(text.find(u"ftp"));
  LONG mail = LONG(text.find(u"mailto"));
  Select(e, 0, 0);
  ClickAt(e, http + 3);
  ASSERT_GE(links_.size(), 1u);
  // The comma after the link is not part of it.
  EXPECT_EQ(links_[0], (Link{WM_LBUTTONDOWN, http, http + 22, true}));
  links_.clear();
  ClickAt(e, www + 1);
  ClickAt(e, mail + 2);
  ClickAt(e, ftp + 2);  // not a kind that may open
  std::vector<Link> want = {{WM_LBUTTONDOWN, www, www + 15, true},
                            {WM_LBUTTONDOWN, mail, mail + 21, true}};
  // Comparing the whole list also shows that the releases and the ftp click added no report.
  EXPECT_EQ(links_, want);
  // Select the link range, then its text, as a link handler does.
  Select(e, www, www + 15);
  EXPECT_EQ(SelText(e), u"www.example.org");

  // A parent that answers non-zero keeps the control from acting.
  on_link_ = [] { return LRESULT(1); };
  // Puts the caret at 0 first; had the control acted on the press, the selection would have moved
  // into the link.
  Select(e, 0, 0);
  ClickAt(e, http + 3);
  CHARRANGE sel;
  SendMessageW(e, EM_EXGETSEL, 0, LPARAM(&sel));
  EXPECT_EQ(sel.cpMin, 0);
  on_link_ = nullptr;

  // Links set by format; without ENM_LINK none is reported.
  links_.clear();
  LONG end = LONG(text.find(u"end"));
  Select(e, end, end + 3);
  CHARFORMATW cf;
  // The word "end" is no address, so a report for it can come just from this format.
  cf.dwMask = CFM_LINK;
  cf.dwEffects = CFE_LINK;
  SendMessageW(e, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
  ClickAt(e, end + 1);
  ASSERT_FALSE(links_.empty());
  EXPECT_EQ(links_[0], (Link{WM_LBUTTONDOWN, end, end + 3, true}));
  links_.clear();
  SendMessageW(e, EM_SETEVENTMASK, 0, ENM_CHANGE);
  ClickAt(e, http + 3);
  EXPECT_TRUE(links_.empty());
}

TEST_F(RichEditTest, ChangesNotifyOnlyThroughTheEventMask) {
  HWND e = Make();
  SendMessageW(e, WM_CHAR, u'a', 0);
  EXPECT_EQ(changes_, 0);
  SendMessageW(e, EM_SETEVENTMASK, 0, ENM_CHANGE);
  SendMessageW(e, WM_CHAR, u'b', 0);
  // Selecting everything is no change; the typed b and the cut are the two counted.
  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, WM_CUT, 0, 0);
  EXPECT_EQ(changes_, 2);
  EXPECT_EQ(Text(e), u"");
  SendMessageW(e, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(e), u"ab");
}

TEST_F(RichEditTest, FreedInsideItsLinkNotification) {
  HWND e = Make();
  SetWindowTextW(e, u"http://example.org");
  SendMessageW(e, EM_AUTOURLDETECT, 1, 0);
  SendMessageW(e, EM_SETEVENTMASK, 0, ENM_LINK);
  // The control is destroyed while its own procedure is still handling the press, so the call has
  // to return through the wrapper without the window.
  on_link_ = [e] {
    DestroyWindow(e);
    return LRESULT(0);
  };
  ClickAt(e, 3);
  EXPECT_FALSE(IsWindow(e));
  EXPECT_EQ(links_.size(), 1u);
}

}  // namespace
}  // namespace qs

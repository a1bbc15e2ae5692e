// The standard controls' wrappers: clicks and changes reported inside the
// controls' own messages, keys the form hands to buttons, text typed and
// read back, masks, lines and their decoding, links seen through
// WindowProc, list items outliving the window.
#include <string>
#include <vector>

#include "common/FrameworkTestSupport.h"
#include "platform/core/CodePage.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/Mask.h"
#include "platform/framework/Panel.h"
#include "platform/framework/Properties.h"
#include "platform/framework/RichEditCtrl.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/Streams.h"

namespace qs {
namespace {

class StdCtrlsTest : public FrameworkTest {
 protected:
  StdCtrlsTest() { InitCommonControls(); }

  // The form is passed as the owner, and the tests delete just the form, not the controls made
  // here. The bounds are set after the parent.
  template <class T>
  T* Make(TForm* form, int x, int y, int w, int h) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(x, y, w, h);
    return c;
  }
  void ClickAt(TControl* c, int x, int y) {
    POINT p = OnScreen(c, x, y);
    hl().Click(p.x, p.y);
    Pump();
  }
  // Press and release are both queued before the pump, so a button that acts on the release of
  // Space has clicked by the time this returns.
  void Key(int vk) {
    hl().KeyDown(vk);
    hl().KeyUp(vk);
    Pump();
  }
  // GetClassNameW returns the length without the terminator, and 0 on failure, which gives an
  // empty string. A name longer than 63 characters would come back cut.
  static std::u16string ClassOf(HWND h) {
    char16_t buf[64];
    int n = GetClassNameW(h, buf, 64);
    return std::u16string(buf, size_t(n));
  }
};

TEST_F(StdCtrlsTest, ButtonsClickInsideTheirOwnMessagesAndTakeTheFormsKeys) {
  TForm* form = NewForm(300, 200);
  auto* ok = Make<TButton>(form, 10, 10, 75, 25);
  ok->SetCaption("OK");
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = Make<TButton>(form, 100, 10, 75, 25);
  cancel->SetCancel(true);
  auto* edit = Make<TEdit>(form, 10, 50, 100, 21);
  std::vector<std::string> log;
  // The click is told inside the button's own button-up.
  bool in_up = false;
  // The earlier procedure is kept because the replacement must pass each message on to it. in_up
  // is true just while that call handles the button-up, so a click told later, from a posted
  // message, would log a plain "ok".
  TWndMethod kept = ok->WindowProc();
  ok->SetWindowProc([&](TMessage& m) {
    bool up = m.Msg == WM_LBUTTONUP;
    if (up) in_up = true;
    kept(m);
    if (up) in_up = false;
  });
  ok->OnClick = [&](TObject*) {
    log.push_back(std::string("ok") + (in_up ? " inside" : ""));
  };
  cancel->OnClick = [&](TObject*) { log.push_back("cancel"); };
  EXPECT_EQ(ClassOf(ok->Handle()), u"TButton");
  EXPECT_EQ(GetStrProp(*ok, "caption"), "OK");
  // The button kind is a number in the low style bits, not a separate flag, so it is masked out
  // and compared as a whole.
  EXPECT_EQ(GetWindowLongW(ok->Handle(), GWL_STYLE) & BS_TYPEMASK,
            LONG(BS_DEFPUSHBUTTON));

  ClickAt(ok, 5, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"ok inside"}));
  EXPECT_EQ(form->ModalResult(), mrOk);
  // The mouse click left mrOk on the form; it is cleared before the keyboard half starts.
  form->SetModalResult(mrNone);

  // Space on the focused button; Enter and Escape from the edit.
  log.clear();
  cancel->SetFocus();
  Key(VK_SPACE);
  edit->SetFocus();
  Key(VK_RETURN);
  Key(VK_ESCAPE);
  // Space presses the focused cancel button, Enter the default button and Escape the cancel button
  // again. The "ok" has no "inside" because Enter brings no mouse button-up.
  EXPECT_EQ(log, (std::vector<std::string>{"cancel", "ok", "cancel"}));
  delete form;
}

TEST_F(StdCtrlsTest, CheckBoxesCycleAndRadioButtonsUncheckTheirSiblings) {
  TForm* form = NewForm(300, 200);
  auto* box = Make<TCheckBox>(form, 10, 10, 100, 17);
  // Without this the box would have two states and the second click would uncheck it instead of
  // showing the grayed state.
  box->SetAllowGrayed(true);
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  std::vector<LRESULT> seen;
  for (int i = 0; i < 3; ++i) {
    ClickAt(box, 5, 8);
    seen.push_back(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0));
  }
  EXPECT_EQ(seen, (std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE,
                                        BST_UNCHECKED}));
  EXPECT_EQ(clicks, 3);
  // The state is set by property name here, and both the wrapper and the window must agree on it
  // afterwards.
  SetEnumProp(*box, "State", "cbChecked");
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);

  auto* a = Make<TRadioButton>(form, 10, 40, 100, 17);
  auto* b = Make<TRadioButton>(form, 10, 60, 100, 17);
  // The first button is checked beforehand so that the click on the second has something to
  // uncheck. The tab stop moves with the check, which leaves one button of the group reachable by
  // Tab.
  a->SetChecked(true);
  ClickAt(b, 5, 8);
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(a->Checked());
  EXPECT_EQ(SendMessageW(a->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(b->TabStop());
  EXPECT_FALSE(a->TabStop());
  delete form;
}

TEST_F(StdCtrlsTest, EditTextTypedIsReadBackAndChangesAreToldInside) {
  TForm* form = NewForm(300, 200);
  auto* edit = Make<TEdit>(form, 10, 10, 150, 21);
  std::vector<std::string> changes;
  // The handler reads the text back from the sender, so each entry shows what the edit already
  // holds when the change is told: first "中", then "中a".
  edit->OnChange = [&](TObject* s) {
    changes.push_back(static_cast<TEdit*>(s)->Text());
  };
  edit->SetFocus();
  hl().Type(u"中a");
  Pump();
  EXPECT_EQ(edit->Text(), "中a");
  EXPECT_EQ(changes, (std::vector<std::string>{"中", "中a"}));
  // A text set by the program is told as a change too, and just once, which makes the third entry.
  edit->SetText("hello");
  EXPECT_EQ(changes.back(), "hello");
  EXPECT_EQ(changes.size(), 3u);
  // Start 1 and length 3 select "ell" in "hello". Replacing them gives "hELo" and leaves the caret
  // at 3, so the "x" typed next lands before the "o".
  edit->SetSelStart(1);
  edit->SetSelLength(3);
  EXPECT_EQ(edit->SelText(), "ell");
  edit->SetSelText("EL");
  EXPECT_EQ(edit->Text(), "hELo");
  hl().Type(u"x");
  Pump();
  EXPECT_EQ(edit->Text(), "hELxo");
  EXPECT_TRUE(edit->CanUndo());
  // Undo takes back the typed "x" alone; the replacement made by SetSelText stays.
  edit->Undo();
  EXPECT_EQ(edit->Text(), "hELo");

  // Limits and read-only; the text survives a new window.
  edit->SetMaxLength(6);
  // The selected text is replaced by the first digit typed, and the seventh digit goes over the
  // limit of 6 and is dropped.
  edit->SelectAll();
  hl().Type(u"1234567");
  Pump();
  EXPECT_EQ(edit->Text(), "123456");
  edit->SetReadOnly(true);
  hl().Type(u"x");
  Pump();
  EXPECT_EQ(edit->Text(), "123456");
  // The old handle is kept to prove that the border change really made another window; otherwise
  // the checks after it would say nothing about surviving one.
  HWND old = edit->Handle();
  edit->SetBorderStyle(bsNone);
  EXPECT_NE(edit->Handle(), old);
  EXPECT_EQ(edit->Text(), "123456");
  EXPECT_EQ(GetWindowLongW(edit->Handle(), GWL_STYLE) & ES_READONLY,
            LONG(ES_READONLY));

  // The edit paints on its own Color.
  edit->SetColor(clRed);
  Pump();
  HDC dc = GetDC(edit->Handle());
  // The pixel lies 2 from the right edge and 2 from the top, away from the six digits at the left,
  // so it shows background and not text.
  EXPECT_EQ(GetPixel(dc, edit->ClientWidth() - 2, 2), RGB(255, 0, 0));
  ReleaseDC(edit->Handle(), dc);
  delete form;
}

TEST_F(StdCtrlsTest, MasksFilterTypingAndCheckTheWholeText) {
  TForm* form = NewForm(300, 200);
  auto* edit = Make<TMaskEdit>(form, 10, 10, 150, 21);
  edit->SetEditMask("9999999");
  edit->SetFocus();
  // The letter and the dash are refused, which leaves nine digits for seven places: 8 and 9 find
  // no room.
  hl().Type(u"12a3-456789");
  Pump();
  EXPECT_EQ(edit->Text(), "1234567");
  EXPECT_NO_THROW(edit->ValidateEdit());

  // In a mask, 9 is a digit that may be missing and 0 one that must be there. So the empty text
  // fits "9999999", while "12" does not fit "0000". A backslash makes the next character a
  // literal, as in "\\A0", which takes "A1".
  struct Case {
    const char* mask;
    std::u16string text;
    bool fits;
  };
  for (const Case& c :
       {Case{"9999999", u"", true}, Case{"9999999", u"12345678", false},
        Case{"0000", u"12", false}, Case{"00-00", u"12-34", true},
        Case{"00-00", u"12:34", false}, Case{">LL", u"ab", true},
        Case{"\\A0", u"A1", true}}) {
    edit->SetEditMask(c.mask);
    EXPECT_EQ(edit->Fits(c.text), c.fits) << c.mask;
  }
  // Literals come in by themselves; case follows the mask.
  edit->SetEditMask(">LL-00");
  // The text from the earlier mask is emptied first, so that typing starts at the first place. The
  // dash is never typed, yet appears between "AB" and "12".
  edit->SetText("");
  hl().Type(u"ab12");
  Pump();
  EXPECT_EQ(edit->Text(), "AB-12");
  edit->SetEditMask("0000");
  // Setting a text that is too short for the mask is allowed; the complaint comes from
  // ValidateEdit.
  edit->SetText("12");
  EXPECT_THROW(edit->ValidateEdit(), EDBEditError);
  delete form;
}

TEST_F(StdCtrlsTest, MemoLinesAndTheirDecodingFromFiles) {
  TForm* form = NewForm(300, 200);
  auto* memo = Make<TMemo>(form, 10, 10, 200, 100);
  // A lone line feed and a lone carriage return each end a line, and both read back as a CR LF
  // pair.
  memo->Lines()->SetText("one\ntwo\rthree");
  EXPECT_EQ(memo->Text(), "one\r\ntwo\r\nthree");
  EXPECT_EQ(memo->Lines()->Count(), 3);
  memo->Lines()->Insert(1, "1.5");
  memo->Lines()->Delete(0);
  EXPECT_EQ(memo->Lines()->Strings(2), "three");
  EXPECT_EQ(memo->Text(), "1.5\r\ntwo\r\nthree");

  const std::string chinese = "中文";
  // The same two characters come as UTF-8 and as UTF-16 in both byte orders, each with its mark,
  // then as bare UTF-8 and as code page 936. The last two have no mark, so the loader has to tell
  // them apart by the bytes themselves.
  struct Case {
    std::string bytes;
    std::string text;
  };
  for (const Case& c :
       {Case{"\xEF\xBB\xBF" + chinese, chinese},
        Case{std::string("\xFF\xFE\x2D\x4E\x87\x65", 6), chinese},
        Case{std::string("\xFE\xFF\x4E\x2D\x65\x87", 6), chinese},
        Case{chinese, chinese}, Case{Utf16ToCp936(u"中文"), chinese}}) {
    TMemoryStream stream;
    stream.WriteBuffer(c.bytes.data(), int64_t(c.bytes.size()));
    // Writing leaves the position at the end, and loading reads from the current position, so
    // without the rewind the memo would get no text.
    stream.SetPosition(0);
    memo->Lines()->LoadFromStream(stream);
    EXPECT_EQ(memo->Text(), c.text);
  }
  delete form;
}

TEST_F(StdCtrlsTest, TheWheelScrollsTheMemoUnderThePointerNotTheFocus) {
  TForm* form = NewForm(300, 200);
  auto* memo = Make<TMemo>(form, 10, 10, 200, 60);
  std::string text;
  // Fifty lines are far more than a memo 60 pixels high can show, so there is room to scroll.
  for (int i = 0; i < 50; ++i) text += "line " + std::to_string(i) + "\n";
  memo->Lines()->SetText(text);
  auto* edit = Make<TEdit>(form, 10, 100, 100, 20);
  auto* panel = Make<TPanel>(form, 150, 100, 100, 60);
  int form_wheels = 0;
  form->OnMouseWheel = [&](TObject*, TShiftState, int, POINT, bool&) {
    ++form_wheels;
  };
  edit->SetFocus();
  // The pointer is moved first because the wheel message is meant for the control under it. The
  // negative delta scrolls down, so the first visible line must grow.
  auto wheel_over = [&](TControl* c) {
    const POINT p = OnScreen(c, 5, 5);
    hl().MouseMove(p.x, p.y);
    hl().Wheel(-WHEEL_DELTA);
    Pump();
  };
  auto first_line = [&] {
    return int(SendMessageW(memo->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0));
  };
  wheel_over(memo);
  EXPECT_GT(first_line(), 0);
  EXPECT_EQ(form_wheels, 0);
  EXPECT_TRUE(edit->Focused());
  // Over a panel, the form (its parent) is told once.
  const int line = first_line();
  wheel_over(panel);
  EXPECT_EQ(form_wheels, 1);
  EXPECT_EQ(first_line(), line);
  delete form;
}

TEST_F(StdCtrlsTest, RichEditLinksReachAWindowProcHookDuringThePress) {
  TForm* form = NewForm(300, 200);
  auto* rich = new TRichEdit(form);
  rich->SetParent(form);
  rich->SetAlign(alClient);
  rich->SetScrollBars(ssVertical);
  rich->SetBorderStyle(bsNone);
  EXPECT_EQ(ClassOf(rich->Handle()), u"TRichEdit");
  EXPECT_EQ(GetEnumProp(*rich, "BorderStyle"), "bsNone");
  HWND h = rich->Handle();
  // Setting the event mask replaces all of it, so the link flag is added to the flags already
  // there. Without ENM_LINK the control sends no EN_LINK.
  SendMessageW(h, EM_SETEVENTMASK, 0,
               SendMessageW(h, EM_GETEVENTMASK, 0, 0) | ENM_LINK);
  // Detection is switched on before the text is set, so that the address in it is turned into a
  // link.
  SendMessageW(h, EM_AUTOURLDETECT, 1, 0);
  rich->SetText("see http://a.example/x here\nline");
  EXPECT_EQ(rich->Text(), "see http://a.example/x here\r\nline");

  std::string link;
  TWndMethod kept = rich->WindowProc();
  rich->SetWindowProc([&](TMessage& m) {
    // LParam points to a notification header in CN_NOTIFY alone, so the message must be tested
    // before the pointer is read. ENLINK begins with that header, which makes the second cast
    // valid once the code is EN_LINK.
    if (m.Msg == CN_NOTIFY &&
        reinterpret_cast<NMHDR*>(m.LParam)->code == EN_LINK) {
      auto* e = reinterpret_cast<ENLINK*>(m.LParam);
      if (e->msg == WM_LBUTTONDOWN) {
        // The notification carries a character range and not the text, so the range is selected
        // and read back as the selection.
        SendMessageW(rich->Handle(), EM_EXSETSEL, 0, LPARAM(&e->chrg));
        link = rich->SelText();
      }
    }
    kept(m);
  });
  POINT at{};
  // Character 8 is the colon after "see http", well inside the link. The small offsets move the
  // click from the corner of the character into its body.
  SendMessageW(h, EM_POSFROMCHAR, WPARAM(&at), 8);
  ClickAt(rich, at.x + 2, at.y + 4);
  EXPECT_EQ(link, "http://a.example/x");

  // The program's link flag stays with a new window.
  rich->SetWordWrap(false);
  EXPECT_NE(rich->Handle(), h);
  EXPECT_TRUE(SendMessageW(rich->Handle(), EM_GETEVENTMASK, 0, 0) & ENM_LINK);
  EXPECT_EQ(rich->Text(), "see http://a.example/x here\r\nline");
  // The hook refers to locals of this test, so the kept procedure is put back before the form is
  // destroyed and sends its last messages.
  rich->SetWindowProc(kept);
  delete form;
}

TEST_F(StdCtrlsTest, ListItemsWaitForTheWindowAndOutliveIt) {
  TForm* form = NewForm(300, 200);
  // The list is built by hand because Make would give it a parent at once, and the items and the
  // index must be set before that.
  auto* list = new TListBox(form);
  list->Items()->Add("b");
  list->Items()->Add("a");
  list->SetItemIndex(1);
  list->SetParent(form);
  list->SetBounds(10, 10, 100, 100);
  EXPECT_EQ(SendMessageW(list->Handle(), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(list->ItemIndex(), 1);
  int clicks = 0;
  // The new index is already visible inside the event. The count checked after the click proves
  // that this handler, and the check in it, ran at all.
  list->OnClick = [&](TObject*) {
    ++clicks;
    EXPECT_EQ(list->ItemIndex(), 0);
  };
  ClickAt(list, 5, 3);
  EXPECT_EQ(clicks, 1);

  // Sorting reorders the lines already present: "b", "a" becomes "a", "b".
  list->SetSorted(true);
  EXPECT_EQ(list->Items()->Strings(0), "a");
  EXPECT_EQ(list->Items()->IndexOf("B"), 1);  // ASCII case ignored
  list->Items()->Delete(0);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_THROW(list->Items()->Strings(5), EStringListError);
  delete form;
}

}  // namespace
}  // namespace qs

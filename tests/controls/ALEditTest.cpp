// The flat edit, the mask edit and the flat combo box: the embedded button
// and its cursor, line breaks kept out, the mask "9999999", the combo's
// frame after its list closes, and the colour scheme by state.
#include "controls/ALComboBox.h"
#include "controls/ALEdit.h"
#include "controls/ALSkin.h"
#include "ControlsTestSupport.h"
#include "platform/ctrls/ComboBox.h"
#include "platform/ctrls/Edit.h"
#include "platform/framework/Clipboard.h"

namespace qs {
namespace {

class ALEditTest : public FrameworkTest {
 protected:
  ALEditTest() { form_.reset(NewForm(300, 120)); }
  template <class T>
  T* Make(int x, int y, int w, int h) {
    auto* c = new T(form_.get());
    c->SetBounds(x, y, w, h);
    c->SetParent(form_.get());
    return c;
  }
  COLORREF At(TControl* c, int x, int y) {
    return ShownPixel(platform(), c, x, y);
  }
  void Type(std::u16string_view text) {
    hl().Type(text);
    Pump();
  }
  std::unique_ptr<TForm> form_;
};

TEST_F(ALEditTest, EmbeddedButtonTakesTheRightEdgeAndItsOwnCursor) {
  auto* edit = Make<TALEdit>(10, 10, 120, 22);
  edit->SetbtnVisible(true);
  edit->SetbtnColor(clRed);
  int clicks = 0;
  edit->OnButtonClick = [&](TObject*) { ++clicks; };
  Pump();
  const int w = edit->ClientWidth(), h = edit->ClientHeight();
  EXPECT_EQ(At(edit, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(At(edit, w - 2, h / 2), RGB(255, 0, 0));
  EXPECT_EQ(At(edit, w - 1 - 16 - 1, h / 2), RGB(0, 0, 0));  // its line
  EXPECT_EQ(At(edit, w - 1 - 16 - 3, h / 2), GetSysColor(COLOR_WINDOW));
  RECT fmt{};
  SendMessageW(edit->Handle(), EM_GETRECT, 0, LPARAM(&fmt));
  EXPECT_EQ(fmt.right, w - 16 - 1);
  EXPECT_EQ(fmt.left, 1);
  // The arrow over the button, the edit's own cursor elsewhere.
  POINT over = OnScreen(edit, w - 5, h / 2), text = OnScreen(edit, 20, h / 2);
  hl().MouseMove(over.x, over.y);
  Pump();
  EXPECT_EQ(edit->Cursor(), crArrow);
  hl().MouseMove(text.x, text.y);
  Pump();
  EXPECT_EQ(edit->Cursor(), crDefault);
  // A press on the button clicks it once and leaves the text's selection.
  edit->SetText("abc");
  edit->SetFocus();
  SendMessageW(edit->Handle(), EM_SETSEL, 1, 2);
  hl().Click(over.x, over.y);
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_EQ(edit->SelLength(), 1);
  EXPECT_FALSE(edit->ButtonPressed());
}

TEST_F(ALEditTest, LineBreaksStayOutOfTheText) {
  auto* edit = Make<TALEdit>(10, 10, 120, 22);
  edit->SetFocus();
  Pump();
  Type(u"ab");
  hl().KeyDown(VK_RETURN);
  hl().KeyUp(VK_RETURN);
  Pump();
  Type(u"c");
  EXPECT_EQ(edit->Text(), "abc");
  Clipboard().SetAsText("x\r\ny");
  SendMessageW(edit->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(edit->Text(), "abc");
  Clipboard().SetAsText("xy");
  SendMessageW(edit->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(edit->Text(), "abcxy");
}

TEST_F(ALEditTest, MaskOfSevenOptionalDigits) {
  auto* edit = Make<TALMaskEdit>(10, 10, 120, 22);
  edit->SetEditMask("9999999");
  edit->SetFocus();
  Pump();
  Type(u"12a3-4567890");
  EXPECT_EQ(edit->Text(), "1234567");
  EXPECT_TRUE(edit->ValidateEdit());
  edit->SetText("");
  Clipboard().SetAsText("12x");
  SendMessageW(edit->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(edit->Text(), "");
  Clipboard().SetAsText("42");
  SendMessageW(edit->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(edit->Text(), "42");
  EXPECT_TRUE(edit->IsValidText(u""));
  edit->SetEditMask("00-9");
  EXPECT_FALSE(edit->IsValidText(u"1"));
  EXPECT_TRUE(edit->IsValidText(u"12-"));
  EXPECT_FALSE(edit->IsValidText(u"12+3"));
}

TEST_F(ALEditTest, ClosingTheListRepaintsTheFlatFrame) {
  auto* combo = Make<TALComboBox>(10, 10, 120, 22);
  combo->AddItem("one");
  combo->AddItem("two");
  combo->SetBorderColor(clRed);
  int paints = 0;
  combo->OnPaint = [&](TObject*, bool&) { ++paints; };
  Pump();
  EXPECT_EQ(At(combo, 0, 0), RGB(255, 0, 0));
  const RECT b = combo->ButtonRect();
  EXPECT_EQ(At(combo, b.left + 4, b.top + 2), RGB(255, 0, 0));  // separator
  combo->SetDroppedDown(true);
  Pump();
  paints = 0;
  combo->SetDroppedDown(false);  // CBN_CLOSEUP
  EXPECT_GE(paints, 1);
  Pump();
  EXPECT_EQ(At(combo, 0, 0), RGB(255, 0, 0));
  // Without a border colour: the frame in Color and no separator.
  combo->SetBorderColor(clNone);
  combo->SetColor(clYellow);
  Pump();
  EXPECT_EQ(At(combo, 0, 0), RGB(255, 255, 0));
  EXPECT_EQ(At(combo, b.left + 4, b.top + 2), RGB(255, 255, 0));
}

// The colours each routine sets, by state.
TEST_F(ALEditTest, SchemeColoursByStateAndControl) {
  auto* edit = Make<TALEdit>(10, 10, 120, 22);
  auto* mask = Make<TALMaskEdit>(10, 40, 120, 22);
  auto* combo = Make<TALComboBox>(10, 70, 120, 22);
  edit->SetbtnVisible(true);
  Pump();
  enum State { kIdle, kFocused, kPressed, kDisabled };
  const TALSchemeColors* want[] = {&kALSchemeIdle, &kALSchemeFocused,
                                   &kALSchemePressed, &kALSchemeDisabled};
  for (State s : {kIdle, kFocused, kPressed, kDisabled}) {
    SCOPED_TRACE(s);
    edit->SetEnabled(s != kDisabled);
    mask->SetEnabled(s != kDisabled);
    combo->SetEnabled(s != kDisabled);
    bool cont = false;
    // The edits: focused, or the embedded button held down.
    if (s == kFocused) edit->SetFocus();
    if (s == kPressed) {
      POINT p = OnScreen(edit, edit->Width() - 4, 8);
      hl().MouseMove(p.x, p.y);
      hl().MouseDown();
    }
    Pump();
    SkinALEdit(edit, cont, false);
    EXPECT_TRUE(cont);
    EXPECT_EQ(edit->BorderColor(), want[s]->border);
    EXPECT_EQ(edit->btnColor(), want[s]->face);
    if (s == kPressed) {
      hl().MouseUp();
      Pump();
    } else {
      if (s == kFocused) mask->SetFocus();
      SkinALMaskEdit(mask, cont, false);
      EXPECT_EQ(mask->BorderColor(), want[s]->border);
      EXPECT_EQ(mask->btnColor(), want[s]->face);
    }
    // The combo box: focused, or its list dropped down.
    if (s == kFocused) combo->SetFocus();
    if (s == kPressed) combo->SetDroppedDown(true);
    Pump();
    SkinALComboBox(combo, cont, false);
    EXPECT_EQ(combo->BorderColor(), want[s]->border);
    EXPECT_EQ(combo->ButtonColor(), want[s]->face);
    EXPECT_EQ(combo->ArrowColor(), want[s]->arrow);
    if (s == kPressed) combo->SetDroppedDown(false);
    form_->SetFocus();
    Pump();
  }
  // Each routine takes only its own class.
  const TColor before = mask->btnColor();
  bool cont = true;
  SkinALEdit(mask, cont, true);
  EXPECT_EQ(mask->btnColor(), before);
  EXPECT_EQ(mask->Font()->Color(), clWindowText);
  // The font rule: a grey font on a disabled edit lets the paint go on;
  // anything else is changed and cancels it.
  mask->SetEnabled(false);
  mask->Font()->SetColor(0x808080);
  SkinALMaskEdit(mask, cont, true);
  EXPECT_TRUE(cont);
  mask->SetEnabled(true);
  SkinALMaskEdit(mask, cont, true);
  EXPECT_FALSE(cont);
  EXPECT_EQ(mask->Font()->Color(), 0);
}

TEST_F(ALEditTest, PaintCancelledByTheSchemeEndsAfterOneRepaint) {
  auto* edit = Make<TALEdit>(10, 10, 120, 22);
  int paints = 0;
  edit->OnPaint = [&](TObject* sender, bool& cont) {
    ++paints;
    SkinALEdit(sender, cont, true);
  };
  Pump();
  paints = 0;
  edit->Invalidate();
  Pump();
  hl().Run(100);
  EXPECT_LE(paints, 3);
  paints = 0;
  Pump();
  hl().Run(100);
  EXPECT_EQ(paints, 0);
  EXPECT_EQ(At(edit, 0, 0), COLORREF(kALSchemeIdle.border));
}

}  // namespace
}  // namespace qs

// The status bar and combo box wrappers: owner-drawn panels painted inside
// the bar's paint, panels' parts and texts, the combo's edit keys reaching
// OnKeyDown first, completion from the items and the list dropped to
// DropDownCount items.
#include <string>
#include <vector>

#include "common/FrameworkTestSupport.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/ComboBoxCtrl.h"
#include "platform/framework/StatusBarCtrl.h"

namespace qs {
namespace {

class ComCtrlsBarsTest : public FrameworkTest {
 protected:
  // The common control classes must be registered before a test creates a window of them.
  ComCtrlsBarsTest() { InitCommonControls(); }
};

TEST_F(ComCtrlsBarsTest, StatusPanelsAreDrawnInsideTheBarsPaint) {
  TForm* form = NewForm(300, 200);
  auto* bar = new TStatusBar(form);
  bar->SetParent(form);
  TStatusPanel* drawn = bar->Panels()->Add();
  drawn->SetWidth(100);
  drawn->SetStyle(psOwnerDraw);
  TStatusPanel* text = bar->Panels()->Add();
  text->SetText("第二");
  HWND h = bar->Handle();
  EXPECT_EQ(bar->Top(), form->ClientHeight() - bar->Height());
  EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & SBARS_SIZEGRIP);
  int edges[4] = {};
  // SB_GETPARTS returns the number of parts and fills in their right edges. The first ends at its
  // width of 100; -1 means that the last runs to the bar's right end, whatever its own width.
  EXPECT_EQ(SendMessageW(h, SB_GETPARTS, 4, LPARAM(edges)), 2);
  EXPECT_EQ(edges[0], 100);
  EXPECT_EQ(edges[1], -1);
  char16_t buf[16] = {};
  SendMessageW(h, SB_GETTEXTW, 1, LPARAM(buf));
  EXPECT_EQ(std::u16string(buf), u"第二");

  std::vector<RECT> rects;
  bool in_paint = false;
  TWndMethod kept = bar->WindowProc();
  // Wraps the bar's window procedure so that in_paint is true just while WM_PAINT is handled. The
  // handler below can then tell drawing inside the paint from drawing at another time.
  bar->SetWindowProc([&](TMessage& m) {
    bool paint = m.Msg == WM_PAINT;
    if (paint) in_paint = true;
    kept(m);
    if (paint) in_paint = false;
  });
  bar->OnDrawPanel = [&](TStatusBar* b, TStatusPanel* p, RECT r) {
    EXPECT_TRUE(in_paint);
    EXPECT_EQ(p, drawn);
    rects.push_back(r);
    b->Canvas()->Brush()->SetColor(clRed);
    b->Canvas()->FillRect(r);
  };
  bar->Invalidate();
  // Invalidate only marks the bar as needing paint; pumping the messages delivers the WM_PAINT.
  Pump();
  ASSERT_FALSE(rects.empty());
  RECT part{};
  SendMessageW(h, SB_GETRECT, 0, LPARAM(&part));
  // The handler's rectangle may be smaller than the part, but must not reach past its sides.
  EXPECT_GE(rects[0].left, part.left);
  EXPECT_LE(rects[0].right, part.right);
  HDC dc = GetDC(h);
  // The middle of the panel is sampled to stay clear of borders, and shows that the handler's
  // canvas drew on the bar itself.
  EXPECT_EQ(GetPixel(dc, (rects[0].left + rects[0].right) / 2,
                     (rects[0].top + rects[0].bottom) / 2),
            RGB(255, 0, 0));
  ReleaseDC(h, dc);
  // The wrapper refers to locals of this test, so the kept procedure goes back before the form is
  // torn down.
  bar->SetWindowProc(kept);
  delete form;
}

TEST_F(ComCtrlsBarsTest, ComboKeysCompletionAndTheDroppedList) {
  TForm* form = NewForm(300, 200);
  auto* combo = new TComboBox(form);
  // The items are added before the combo has a parent or window; the count checked further down
  // shows that they were carried into it.
  for (const char* s : {"apple", "banana", "cherry"}) combo->Items()->Add(s);
  combo->SetParent(form);
  combo->SetBounds(10, 10, 150, 21);
  char16_t cls[32];
  GetClassNameW(combo->Handle(), cls, 32);
  EXPECT_EQ(std::u16string(cls), u"TComboBox");
  EXPECT_EQ(combo->Items()->Count(), 3);
  ASSERT_NE(combo->EditHandle(), nullptr);

  std::vector<std::string> log;
  bool swallow = true;
  combo->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
    if (key == VK_DOWN) {
      log.push_back("down");
      // Setting the key to 0 swallows it before the edit acts. The first press therefore logs
      // "down" and leaves ItemIndex at -1, while the second also selects "apple" and logs the
      // change.
      if (swallow) key = 0;
    }
  };
  combo->OnChange = [&](TObject*) { log.push_back("change " + combo->Text()); };
  combo->SetFocus();
  // Typed keys go to the inner edit window, so the focus is put there explicitly; the qualified
  // name picks the free function that takes a window handle.
  qs::SetFocus(combo->EditHandle());
  hl().KeyDown(VK_DOWN);
  hl().KeyUp(VK_DOWN);
  Pump();
  EXPECT_EQ(combo->ItemIndex(), -1);
  swallow = false;
  hl().KeyDown(VK_DOWN);
  hl().KeyUp(VK_DOWN);
  Pump();
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "down", "change apple"}));

  // Typing completes from the items, the rest selected.
  combo->SetText("");
  hl().Type(u"ba");
  Pump();
  EXPECT_EQ(combo->Text(), "banana");
  // Two typed characters stay unselected and the four added ones, "nana", are selected, so further
  // typing would replace them.
  EXPECT_EQ(combo->SelStart(), 2);
  EXPECT_EQ(combo->SelLength(), 4);

  int drops = 0, closes = 0;
  combo->OnDropDown = [&](TObject*) { ++drops; };
  combo->OnCloseUp = [&](TObject*) { ++closes; };
  // Fewer than the three items, so the height below shows that the limit counts and not the number
  // of items.
  combo->SetDropDownCount(2);
  combo->SetDroppedDown(true);
  EXPECT_TRUE(combo->DroppedDown());
  RECT dropped{};
  SendMessageW(combo->Handle(), CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dropped));
  int item = int(SendMessageW(combo->Handle(), CB_GETITEMHEIGHT, 0, 0));
  // The dropped rectangle covers the combo as well as its list: two rows, the combo's own height
  // and 2 pixels more.
  EXPECT_EQ(dropped.bottom - dropped.top, 2 * item + combo->Height() + 2);
  hl().KeyDown(VK_ESCAPE);
  hl().KeyUp(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(drops, 1);
  // Escape closes the list once, matching the single OnDropDown.
  EXPECT_EQ(closes, 1);

  // The items outlive a new window.
  combo->SetItemIndex(2);
  // The three items are in alphabetical order already, so sorting moves none of them and index 2
  // still means "cherry".
  combo->SetSorted(true);
  EXPECT_EQ(combo->Items()->Count(), 3);
  EXPECT_EQ(combo->Text(), "cherry");
  // The handlers capture locals by reference, so the form goes while those are still alive.
  delete form;
}

}  // namespace
}  // namespace qs

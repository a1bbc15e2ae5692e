// Hints and cell tooltips: when the tree answers the framework's hint
// question, and the tree's hint window over a cut-off cell text.
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "vtree/VTEdit.h"
#include "vtree/VTHint.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

class HintTest : public TreeTest {
 protected:
  // Row 0 holds a text far wider than the 300 px client area, row 1 a
  // short one; rows are 18 px high.
  TVirtualStringTree* NewHintTree(TVTHintMode mode) {
    form_ = NewForm(300, 200);
    auto* tree = new TVirtualStringTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 300, 200);
    tree->OnGetText = [](TBaseVirtualTree*, PVirtualNode n, TColumnIndex,
                         TVSTTextType, std::u16string& text) {
      text = n->Index == 0 ? std::u16string(40, u'W') : u"short";
    };
    tree->SetRootNodeCount(2);
    tree->SetHintMode(mode);
    tree->SetHint("Tree hint|long");
    tree->SetShowHint(true);
    tree->HandleNeeded();
    tree->SetFocus();
    Pump();
    return tree;
  }
  // Asks the tree as the framework does before a hint at client (x, y).
  static bool Shows(TBaseVirtualTree* tree, int x, int y,
                    THintInfo* out = nullptr) {
    THintInfo info;
    info.HintControl = tree;
    info.CursorPos = POINT{x, y};
    info.CursorRect = tree->ClientRect();
    info.HintStr = "Tree hint";
    bool shown = tree->Perform(CM_HINTSHOW, 0, LPARAM(&info)) == 0;
    if (out) *out = info;
    return shown;
  }
};

TEST_F(HintTest, WhenTheTreeAnswersWithAHint) {
  struct Case {
    const char* name;
    TVTHintMode mode;
    int x, y;
    bool shows;
  };
  const Case cases[] = {
      {"tooltip over cut-off text", hmTooltip, 100, 9, true},
      {"tooltip over text that fits", hmTooltip, 30, 27, false},
      {"tooltip beside the short text", hmTooltip, 200, 27, false},
      {"tooltip below the last row", hmTooltip, 30, 150, false},
      {"hint over a node", hmHint, 30, 27, true},
      {"hint below the last row", hmHint, 30, 150, false},
      {"hint and default below the last row", hmHintAndDefault, 30, 150, true},
      {"default mode anywhere", hmDefault, 30, 150, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete form_;
    auto* tree = NewHintTree(c.mode);
    THintInfo info;
    EXPECT_EQ(Shows(tree, c.x, c.y, &info), c.shows);
    EXPECT_EQ(tree->InState(tsHint), c.shows);
    bool own = info.HintData != nullptr;
    EXPECT_EQ(own, c.shows && c.mode != hmDefault);
    if (c.mode == hmDefault) {
      EXPECT_EQ(info.HintStr, "Tree hint");
    }
  }
}

TEST_F(HintTest, TooltipLiesOverTheCutOffTextAtOnce) {
  auto* tree = NewHintTree(hmTooltip);
  int pause = 500;
  tree->Perform(CM_HINTSHOWPAUSE, 0, LPARAM(&pause));
  EXPECT_EQ(pause, 0);
  PVirtualNode row0 = tree->GetFirstNoInit();
  RECT text = tree->GetDisplayRect(row0, NoColumn, true, true);
  POINT p = OnScreen(tree, 100, 9);
  hl().MouseMove(p.x, p.y);
  hl().Run(10);  // the pause of a tooltip is 0
  auto* hint = dynamic_cast<TVirtualTreeHintWindow*>(Application->HintWindow());
  ASSERT_NE(hint, nullptr);
  ASSERT_TRUE(hint->HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));
  EXPECT_EQ(hint->HintData().HintText, std::u16string(40, u'W'));
  // The window starts one pixel before the text, kept inside the desktop.
  RECT wr{};
  GetWindowRect(hint->Handle(), &wr);
  EXPECT_EQ(wr.left, OnScreen(tree, text.left, 0).x - 1);
  EXPECT_EQ(wr.top, OnScreen(tree, 0, text.top).y - 1);
  EXPECT_LE(wr.right, 1280);
  // Moving within the text keeps the hint; deleting its node ends it.
  hl().MouseMove(p.x + 5, p.y);
  Pump();
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));
  tree->DeleteNode(row0);
  Pump();
  EXPECT_FALSE(hint->HandleAllocated() && IsWindowVisible(hint->Handle()));
  EXPECT_EQ(tree->HintData().Node, nullptr);
}

TEST_F(HintTest, NoHintOverTheEditedNode) {
  auto* tree = NewHintTree(hmHint);
  tree->SetOptions(tree->Options() | toEditable);
  PVirtualNode row1 = tree->GetFirstNoInit()->NextSibling;
  ASSERT_TRUE(tree->EditNode(row1, NoColumn));
  Pump();
  EXPECT_FALSE(Shows(tree, 280, 27));  // the edited row, beside the editor
  EXPECT_TRUE(Shows(tree, 280, 9));    // another row
  tree->CancelEditNode();
}

}  // namespace
}  // namespace qs

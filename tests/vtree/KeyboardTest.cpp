// Keyboard navigation (focus and selection by key, Ctrl scrolling, the
// space-bar check) and the incremental search.
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

// Feeds simulated key strokes to a string tree and reads focus, selection, scroll offset, check
// state and search text back from it. NewList builds the form and the focused tree, whose texts
// come from names_ at the moment they are asked for. Key and Type pass input to hl() and then
// pump, so the messages have been handled before the next expectation runs. Tests that look at a
// key while it is held call hl() themselves and pump between press and release.
class KeyboardTest : public TreeTest {
 protected:
  // A flat string tree of `names` (18 px rows) with the keyboard focus.
  TVirtualStringTree* NewList(std::vector<std::u16string> names) {
    // Filled before the tree exists, since the text handler reads this member through the captured
    // fixture and not a copy.
    names_ = std::move(names);
    form_ = NewForm(300, 200);
    auto* tree = new TVirtualStringTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 300, 200);
    tree->OnGetText = [this](TBaseVirtualTree*, PVirtualNode n, TColumnIndex,
                             TVSTTextType, std::u16string& text) {
      // Looks the text up by the index among siblings, so a child node shows the name of the
      // top-level row with the same index. An index past the end gives an empty text.
      text = n->Index < names_.size() ? names_[n->Index] : u"";
    };
    tree->SetRootNodeCount(static_cast<uint32_t>(names_.size()));
    tree->HandleNeeded();
    tree->SetFocus();
    Pump();
    return tree;
  }
  static PVirtualNode Nth(TBaseVirtualTree* tree, int i) {
    // Returns null when i reaches past the last top-level node. The walk follows sibling links
    // only, so children are not counted.
    PVirtualNode n = tree->GetFirstNoInit();
    while (i-- > 0 && n) n = n->NextSibling;
    return n;
  }
  static std::vector<uint32_t> SelectedIndexes(TBaseVirtualTree* tree) {
    std::vector<uint32_t> out;
    for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
      if (tree->Selected(n)) out.push_back(n->Index);
    return out;
  }
  // The modifiers go down before the key and come up after it, so the tree sees them held for both
  // the press and the release.
  void Key(int vk, std::vector<int> modifiers = {}) {
    for (int m : modifiers) hl().KeyDown(m);
    hl().KeyDown(vk);
    hl().KeyUp(vk);
    for (int m : modifiers) hl().KeyUp(m);
    Pump();
  }
  void Type(std::u16string_view text) {
    hl().Type(text);
    Pump();
  }
  // A running total, so a test has to compare it with a value taken earlier.
  int Beeps() { return platform().beeps(); }
  std::vector<std::u16string> names_;
};

// Row 1 is the anchor: two Shift+Down reach row 3 and give 1 to 3, then one Shift+Up moves the
// focus to row 2 and drops row 3 again.
TEST_F(KeyboardTest, ArrowsMoveFocusAndShiftExtendsAndShrinksTheRange) {
  auto* tree = NewList({u"a", u"b", u"c", u"d", u"e", u"f"});
  tree->SetOptions(tree->Options() | toMultiSelect);
  Key(VK_DOWN);  // no focus yet: the first row
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 0));
  Key(VK_DOWN);
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 1));
  EXPECT_EQ(SelectedIndexes(tree), (std::vector<uint32_t>{1}));
  Key(VK_DOWN, {VK_SHIFT});
  Key(VK_DOWN, {VK_SHIFT});
  EXPECT_EQ(SelectedIndexes(tree), (std::vector<uint32_t>{1, 2, 3}));
  Key(VK_UP, {VK_SHIFT});
  EXPECT_EQ(SelectedIndexes(tree), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 2));
  // Shift+End selects from the anchor to the last row, Shift+Home back to
  // the first; the anchor row stays selected throughout.
  Key(VK_END, {VK_SHIFT});
  EXPECT_EQ(SelectedIndexes(tree), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  Key(VK_HOME, {VK_SHIFT});
  EXPECT_EQ(SelectedIndexes(tree), (std::vector<uint32_t>{0, 1}));
  // A plain key collapses the selection onto the new focus.
  Key(VK_END);
  EXPECT_EQ(SelectedIndexes(tree), (std::vector<uint32_t>{5}));
  CheckModel(tree);
}

TEST_F(KeyboardTest, CtrlScrollsWithoutMovingTheFocusAndPagesMoveByAPage) {
  std::vector<std::u16string> names(100, u"x");
  auto* tree = NewList(names);
  Key(VK_HOME);
  ASSERT_EQ(tree->FocusedNode(), Nth(tree, 0));
  Key(VK_DOWN, {VK_CONTROL});
  // Scrolling down makes the offset negative. One line is one row of 18 pixels.
  EXPECT_EQ(tree->OffsetY(), -18);
  Key(VK_NEXT, {VK_CONTROL});
  EXPECT_EQ(tree->OffsetY(), -18 - tree->ClientHeight());
  Key(VK_UP, {VK_CONTROL});
  // Going one line up takes back the first 18 pixels, so exactly one page is left: -18 - height +
  // 18.
  EXPECT_EQ(tree->OffsetY(), -tree->ClientHeight());
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 0));
  // Page Down moves as many rows as fit above the bottom edge.
  tree->SetOffsetY(0);
  Key(VK_NEXT);
  // With a client height of 196 this is 195 / 18 = 10 rows. The minus one matters at exact
  // multiples: 180 gives 9, not 10.
  int rows = (tree->ClientHeight() - 1) / 18;
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, rows));
  Key(VK_PRIOR);
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 0));
}

// Right does one thing at a time: the first press expands the node, the second enters its first
// child. Left mirrors this, going to the parent first and collapsing on the next press. The plus
// and minus keys act on the expansion directly.
TEST_F(KeyboardTest, LeftAndRightCollapseExpandAndWalkTheLevels) {
  auto* tree = NewList({u"a", u"b"});
  PVirtualNode a = Nth(tree, 0);
  tree->SetChildCount(a, 2);
  Key(VK_HOME);
  Key(VK_RIGHT);
  EXPECT_TRUE(tree->Expanded(a));
  Key(VK_RIGHT);
  EXPECT_EQ(tree->FocusedNode(), a->FirstChild);
  Key(VK_LEFT);
  EXPECT_EQ(tree->FocusedNode(), a);
  Key(VK_LEFT);
  EXPECT_FALSE(tree->Expanded(a));
  Key(VK_ADD);
  EXPECT_TRUE(tree->Expanded(a));
  Key(VK_SUBTRACT);
  EXPECT_FALSE(tree->Expanded(a));
}

TEST_F(KeyboardTest, TabWalksTheCellsRowByRowSkippingRefusedOnes) {
  auto* tree = NewList({u"a", u"b"});
  for (int i = 0; i < 3; ++i) tree->Header()->Columns()->Add()->SetWidth(80);
  tree->SetOptions(tree->Options() | toExtendedFocus);
  tree->SetWantTabs(true);
  tree->OnFocusChanging = [](TBaseVirtualTree*, PVirtualNode, PVirtualNode,
                             TColumnIndex, TColumnIndex column, bool& allowed) {
    // With column 1 refused, Tab must look further instead of stopping: from column 0 it lands on
    // 2, then on column 0 of the next row.
    allowed = column != 1;
  };
  tree->SetFocusedNodeAndColumn(Nth(tree, 0), 0);
  Key(VK_TAB);
  EXPECT_EQ(tree->FocusedColumn(), 2);
  Key(VK_TAB);
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 1));
  EXPECT_EQ(tree->FocusedColumn(), 0);
  // Backwards from column 0 the walk wraps to the last column of the row above.
  Key(VK_TAB, {VK_SHIFT});
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 0));
  EXPECT_EQ(tree->FocusedColumn(), 2);
  EXPECT_EQ(SelectedIndexes(tree), (std::vector<uint32_t>{0}));
}

TEST_F(KeyboardTest, SpaceChecksOnReleaseAndAnotherKeyAbandonsIt) {
  auto* tree = NewList({u"a", u"b"});
  tree->SetOptions(tree->Options() | toCheckSupport);
  PVirtualNode a = Nth(tree, 0);
  a->CheckType = 2;
  int checked = 0;
  tree->OnChecked = [&](TBaseVirtualTree*, PVirtualNode) { ++checked; };
  Key(VK_HOME);
  // Only the press is sent here, because the pressed state exists just until the release.
  hl().KeyDown(VK_SPACE);
  Pump();
  EXPECT_EQ(a->CheckState, csUncheckedPressed);
  EXPECT_TRUE(tree->InState(tsKeyCheckPending));
  hl().KeyUp(VK_SPACE);
  Pump();
  EXPECT_EQ(a->CheckState, csCheckedNormal);
  EXPECT_EQ(checked, 1);
  // Pressed, then another key before the release: unchanged.
  hl().KeyDown(VK_SPACE);
  Pump();
  EXPECT_EQ(a->CheckState, csCheckedPressed);
  // Moving on while Space is down restores the state from before the press. The release that
  // follows must not toggle the box, so the counter stays at 1.
  Key(VK_DOWN);
  hl().KeyUp(VK_SPACE);
  Pump();
  EXPECT_EQ(a->CheckState, csCheckedNormal);
  EXPECT_EQ(checked, 1);
  // Deleting the pressed node forgets it.
  Key(VK_UP);
  hl().KeyDown(VK_SPACE);
  Pump();
  // The key is still down when its node goes, so the release must not reach for the freed node.
  tree->DeleteNode(a);
  hl().KeyUp(VK_SPACE);
  Pump();
  EXPECT_FALSE(tree->InState(tsKeyCheckPending));
  EXPECT_EQ(checked, 1);
}

// Each search that finds nothing ends after one walk with one beep.
TEST_F(KeyboardTest, SearchesThatFindNothingEndWithOneBeep) {
  struct Case {
    const char* name;
    int nodes;
    TVTSearchStart start;
    TVTIncrementalSearch mode;
    // Puts the focus on a child of a collapsed row, so that a visible-only search is given a start
    // node it may not use.
    bool hide_focused_parent;
  };
  const Case cases[] = {
      {"no start node", 4, ssAlwaysStartOver, isAll, false},
      {"empty tree", 0, ssFocusedNode, isAll, false},
      {"start dropped by visible-only", 4, ssFocusedNode, isVisibleOnly, true},
      {"no match from the focus", 4, ssFocusedNode, isAll, false},
      {"initialised only", 4, ssLastHit, isInitializedOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The form owns the tree, so this also removes the tree of the previous round.
    delete form_;
    auto* tree = NewList(std::vector<std::u16string>(c.nodes, u"abc"));
    tree->SetIncrementalSearch(c.mode);
    tree->SetIncrementalSearchStart(c.start);
    if (c.nodes > 0) {
      Key(VK_HOME);
      if (c.hide_focused_parent) {
        PVirtualNode parent = Nth(tree, 1);
        tree->SetChildCount(parent, 3);
        tree->SetFocusedNode(parent->FirstChild);  // collapsed: not shown
      }
    }
    // Taken after the focus has been set up, so that only beeps caused by the typed letter count.
    int before = Beeps();
    Type(u"z");
    EXPECT_EQ(Beeps(), before + 1);
    EXPECT_TRUE(tree->SearchText().empty());
  }
}

TEST_F(KeyboardTest, SearchExtendsRepeatsAndBacksUp) {
  auto* tree = NewList(
      {u"apple", u"banana", u"avocado", u"berry", u"apricot", u"cherry"});
  tree->SetIncrementalSearch(isAll);
  Type(u"a");
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 0));
  // A longer text keeps the hit while it still matches.
  Type(u"p");
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 0));
  EXPECT_EQ(tree->SearchText(), u"ap");
  // "apr" no longer fits "apple", and "avocado" does not match either, so the hit moves on to row
  // 4.
  Type(u"r");
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 4));
  // Backspace searches "ap" backwards from "apricot".
  Key(VK_BACK);
  EXPECT_EQ(tree->SearchText(), u"ap");
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 0));
  EXPECT_EQ(SelectedIndexes(tree), (std::vector<uint32_t>{0}));
  // The timeout ends the search; "a" again repeats through the a-rows.
  hl().Advance(1000);
  Pump();
  EXPECT_TRUE(tree->SearchText().empty());
  EXPECT_FALSE(tree->InState(tsIncrementalSearching));
  Type(u"b");
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 1));
  // Typing the same letter again asks for the next hit and does not make the text "bb". The b-rows
  // are 1 and 3, so the third press wraps round to 1.
  Type(u"b");
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 3));
  Type(u"b");
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 1));
  EXPECT_EQ(tree->SearchText(), u"b");
  // A one-character Backspace does nothing.
  Key(VK_BACK);
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 1));
  // Off: letters never move the focus.
  tree->SetIncrementalSearch(isNone);
  Type(u"c");
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 1));
}

TEST_F(KeyboardTest, TypingAfterTheLastHitWasDeletedIsSafe) {
  auto* tree = NewList({u"one", u"two", u"three"});
  tree->SetIncrementalSearch(isAll);
  tree->SetIncrementalSearchStart(ssLastHit);
  Type(u"t");
  ASSERT_EQ(tree->FocusedNode(), Nth(tree, 1));
  tree->DeleteNode(Nth(tree, 1));
  // The remaining "three" now has index 1, and the names have to shift with it because the handler
  // looks them up by index.
  names_ = {u"one", u"three"};
  // The typed text outlives the deleted hit: "t" plus "h" gives "th", although the search has lost
  // the node it would start from.
  Type(u"h");
  EXPECT_EQ(tree->FocusedNode(), Nth(tree, 1));
  EXPECT_EQ(tree->SearchText(), u"th");
}

}  // namespace
}  // namespace qs

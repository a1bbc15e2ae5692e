// Check states: tri-state parents following their boxes, boxes following a
// tri-state parent, radio siblings, and the owner's say in each change.
#include <stdexcept>
#include <string>
#include <vector>

#include "TreeTestSupport.h"

namespace qs {
namespace {

// The nodes of the check tree, in the order of their letters:
//   T  tri-state        top
//   I  tri-state          inner
//   a  box                  leaf
//   b  box                  leaf
//   B  box                box
//   C  box                box
constexpr char kNames[] = "TIabBC";

char StateLetter(uint8_t state) {
  switch (state) {
    case csUncheckedNormal:
      return 'u';
    case csCheckedNormal:
      return 'c';
    case csMixedNormal:
      return 'm';
    default:
      return '?';  // a pressed state: never left behind by a change
  }
}

class CheckTest : public TreeTest {
 protected:
  TTestTree* NewCheckTree() {
    TTestTree* tree = NewTree();
    tree->SetOptions(tree->Options() | toCheckSupport);
    tree->OnInitNode = [](TBaseVirtualTree* t, PVirtualNode, PVirtualNode node,
                          TVirtualNodeInitStates&) {
      bool tri = t->GetNodeLevel(node) == 0 ||
                 (t->GetNodeLevel(node) == 1 && node->Index == 0);
      node->CheckType = tri ? ctTriStateCheckBox : ctCheckBox;
    };
    PVirtualNode top = tree->AddChild(nullptr);
    PVirtualNode inner = tree->AddChild(top);
    tree->AddChild(top);
    tree->AddChild(top);
    tree->AddChild(inner);
    tree->AddChild(inner);
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
      nodes_.push_back(n);
    EXPECT_EQ(nodes_.size(), 6u);
    // GetNext walks them in the order of kNames.
    return tree;
  }
  PVirtualNode Node(char name) const {
    return nodes_[std::string(kNames).find(name)];
  }
  char Name(PVirtualNode n) const {
    for (size_t i = 0; i < nodes_.size(); ++i)
      if (nodes_[i] == n) return kNames[i];
    return '?';
  }
  std::string States() const {
    std::string out;
    for (PVirtualNode n : nodes_) out += StateLetter(n->CheckState);
    return out;
  }
  std::vector<PVirtualNode> nodes_;
};

TEST_F(CheckTest, ChangesArePassedOnToParentsAndChildren) {
  struct Case {
    const char* what;
    const char* steps;  // node letter and state letter, pair by pair
    char refuse;        // OnChecking refuses this node
    char to_mixed;      // OnChecking turns this node's change into mixed
    char disabled;
    bool tracking;       // toAutoTristateTracking
    const char* states;  // after the steps, in the order of kNames
    const char* told;    // OnChecked of the last step, in order
  };
  const Case cases[] = {
      {"one leaf checked", "ac", 0, 0, 0, true, "mmcuuu", "TIa"},
      {"both leaves checked", "acbc", 0, 0, 0, true, "mcccuu", "TIb"},
      {"the top checked", "Tc", 0, 0, 0, true, "cccccc", "abIBCT"},
      {"the top checked, a leaf unchecked", "Tcau", 0, 0, 0, true, "mmuccc",
       "TIa"},
      {"the top checked, then unchecked", "TcTu", 0, 0, 0, true, "uuuuuu",
       "abIBCT"},
      {"a refused box keeps the top mixed", "Tc", 'C', 0, 0, true, "mccccu",
       "abIBT"},
      {"a disabled box keeps the top mixed", "Tc", 0, 0, 'B', true, "mcccuc",
       "abICT"},
      {"a box changed to mixed by the owner", "ac", 0, 'a', 0, true, "mmmuuu",
       "TIa"},
      // The refusing parent keeps its state; the leaf's own change is
      // still reported.
      {"a parent refusing its share", "ac", 'I', 0, 0, true, "uucuuu", "a"},
      {"no tracking", "acTc", 0, 0, 0, false, "cucuuu", "T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nodes_.clear();
    TTestTree* tree = NewCheckTree();
    if (!c.tracking)
      tree->SetOptions(tree->Options() & ~uint64_t{toAutoTristateTracking});
    if (c.disabled) Node(c.disabled)->Set(vsDisabled);
    std::string told;
    tree->OnChecking = [&](TBaseVirtualTree*, PVirtualNode n,
                           TCheckState& state, bool& allowed) {
      if (Name(n) == c.refuse) allowed = false;
      if (Name(n) == c.to_mixed) state = csMixedNormal;
    };
    tree->OnChecked = [&](TBaseVirtualTree*, PVirtualNode n) {
      told += Name(n);
    };
    for (const char* s = c.steps; *s; s += 2) {
      told.clear();
      tree->SetCheckState(Node(s[0]),
                          s[1] == 'c' ? csCheckedNormal : csUncheckedNormal);
    }
    EXPECT_EQ(States(), c.states);
    EXPECT_EQ(told, c.told);
    EXPECT_FALSE(tree->InState(tsCheckPropagation));
    for (PVirtualNode n : nodes_) EXPECT_FALSE(n->Has(vsChecking));
    CheckModel(tree);
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(CheckTest, ReadOnlyTreesAskNobodyAndKeepTheirStates) {
  TTestTree* tree = NewCheckTree();
  int asked = 0;
  tree->OnChecking = [&](TBaseVirtualTree*, PVirtualNode, TCheckState&, bool&) {
    ++asked;
  };
  tree->SetOptions(tree->Options() | toReadOnly);
  tree->SetCheckState(Node('T'), csCheckedNormal);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(States(), "uuuuuu");
}

TEST_F(CheckTest, AnOwnerHandlerThatThrowsLeavesNoChangeRunning) {
  TTestTree* tree = NewCheckTree();
  tree->OnChecking = [&](TBaseVirtualTree*, PVirtualNode n, TCheckState&,
                         bool&) {
    if (n == Node('C')) throw std::runtime_error("no");
  };
  EXPECT_THROW(tree->SetCheckState(Node('T'), csCheckedNormal),
               std::runtime_error);
  EXPECT_FALSE(tree->InState(tsCheckPropagation));
  for (PVirtualNode n : nodes_) EXPECT_FALSE(n->Has(vsChecking));
  // The boxes before the throw kept their change; the next change runs as
  // usual and completes the top.
  EXPECT_EQ(States(), "uccccu");
  tree->OnChecking = nullptr;
  tree->SetCheckState(Node('C'), csCheckedNormal);
  EXPECT_EQ(States(), "cccccc");
}

TEST_F(CheckTest, ARadioButtonUnchecksItsSiblingsSilently) {
  TTestTree* tree = NewTree();
  tree->SetRootNodeCount(4);
  for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
    n->CheckType = n->Index < 3 ? ctRadioButton : ctCheckBox;
  PVirtualNode a = tree->GetFirst(), b = a->NextSibling,
               box = tree->GetLastNoInit();
  box->CheckState = csCheckedNormal;
  tree->SetCheckState(a, csCheckedNormal);
  std::vector<PVirtualNode> told;
  tree->OnChecking = [&](TBaseVirtualTree*, PVirtualNode n, TCheckState&,
                         bool&) { told.push_back(n); };
  tree->OnChecked = [&](TBaseVirtualTree*, PVirtualNode n) {
    told.push_back(n);
  };
  tree->SetCheckState(b, csCheckedNormal);
  EXPECT_EQ(told, (std::vector<PVirtualNode>{b, b}));
  EXPECT_EQ(a->CheckState, csUncheckedNormal);
  EXPECT_EQ(b->CheckState, csCheckedNormal);
  EXPECT_EQ(box->CheckState, csCheckedNormal);  // not a radio button
}

// The space bar asks the owner with the state it will give and applies it
// with propagation when released.
TEST_F(CheckTest, TheSpaceBarPassesItsCheckOn) {
  TTestTree* tree = NewCheckTree();
  tree->SetFocus();
  Pump();
  tree->SetFocusedNode(Node('a'));
  std::vector<TCheckState> offered;
  tree->OnChecking = [&](TBaseVirtualTree*, PVirtualNode n, TCheckState& state,
                         bool&) {
    if (n == Node('a')) offered.push_back(state);
  };
  hl().KeyDown(VK_SPACE);
  Pump();
  EXPECT_EQ(Node('a')->CheckState, csUncheckedPressed);
  EXPECT_EQ(States().substr(0, 2), "uu");
  hl().KeyUp(VK_SPACE);
  Pump();
  EXPECT_EQ(States(), "mmcuuu");
  // Asked once, on the press, with the state the release gives.
  EXPECT_EQ(offered, (std::vector<TCheckState>{csCheckedNormal}));
}

}  // namespace
}  // namespace qs

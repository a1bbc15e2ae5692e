// Pasting native node data within and between trees, refusing data that
// cannot be read whole, and moving nodes into another tree.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "platform/core/WinBase.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "platform/shell/OleClipboard.h"
#include "platform/user/Clipboard.h"
#include "common/TestDataObject.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

using Name = std::u16string;

// A node's data holds its name on the heap: a node whose data never came
// (a record cut short) holds null.
Name*& Slot(TBaseVirtualTree* tree, PVirtualNode node) {
  return *static_cast<Name**>(tree->GetNodeData(node));
}
Name NameOf(TBaseVirtualTree* tree, PVirtualNode node) {
  Name* name = Slot(tree, node);
  return name ? *name : u"?";
}

class PasteTest : public TreeTest {
 protected:
  // Two string trees side by side; each node keeps a name in its data, and
  // the name travels with the node through the tree stream.
  void MakeTrees() {
    form_ = NewForm(600, 300);
    for (int i = 0; i < 2; ++i) {
      auto* tree = new TVirtualStringTree(form_);
      tree->SetParent(form_);
      tree->SetBounds(i * 300, 0, 300, 300);
      tree->SetNodeDataSize(sizeof(Name*));
      tree->SetOptions(tree->Options() | toMultiSelect);
      tree->OnFreeNode = [this](TBaseVirtualTree* t, PVirtualNode n) {
        ++freed_;
        delete Slot(t, n);
      };
      tree->OnSaveNode = [](TBaseVirtualTree* t, PVirtualNode n, TStream& s) {
        const Name name = NameOf(t, n);
        uint32_t length = uint32_t(name.size());
        s.WriteBuffer(&length, 4);
        s.WriteBuffer(name.data(), int64_t(2 * length));
      };
      tree->OnLoadNode = [this](TBaseVirtualTree* t, PVirtualNode n,
                                TStream& s) {
        uint32_t length = 0;
        s.ReadBuffer(&length, 4);
        Name name(length, u'\0');
        s.ReadBuffer(name.data(), int64_t(2 * length));
        if (name == fail_on_load_) throw EReadError("refused by the owner");
        Slot(t, n) = new Name(name);
      };
      tree->OnUpdating = [this](TBaseVirtualTree*, TVTUpdateState state) {
        if (state == usBegin) ++brackets_;
        if (state == usEnd) --brackets_;
      };
      tree->HandleNeeded();
      (i ? b_ : a_) = tree;
    }
  }
  // `count` top-level nodes named prefix + index, each with `children`.
  void Fill(TVirtualStringTree* tree, const Name& prefix, int count,
            int children) {
    for (int i = 0; i < count; ++i) {
      PVirtualNode n = tree->AddChild(nullptr);
      Name name = prefix + char16_t(u'0' + i);
      Slot(tree, n) = new Name(name);
      for (int j = 0; j < children; ++j)
        Slot(tree, tree->AddChild(n)) =
            new Name(name + u"." + char16_t(u'0' + j));
    }
  }
  // The whole tree: "a0(a0.0 a0.1) a1 ...".
  static Name Dump(TBaseVirtualTree* tree, PVirtualNode parent = nullptr) {
    Name out;
    if (!parent) parent = tree->RootNode();
    for (PVirtualNode n = parent->FirstChild; n; n = n->NextSibling) {
      if (!out.empty()) out += u' ';
      out += NameOf(tree, n);
      if (n->FirstChild) out += u"(" + Dump(tree, n) + u")";
    }
    return out;
  }
  static PVirtualNode Find(TBaseVirtualTree* tree, const Name& name) {
    for (PVirtualNode n = tree->GetFirstNoInit(); n; n = tree->GetNextNoInit(n))
      if (NameOf(tree, n) == name) return n;
    return nullptr;
  }
  void Select(TBaseVirtualTree* tree, std::initializer_list<Name> names) {
    tree->ClearSelection();
    for (const Name& name : names) tree->AddToSelection(Find(tree, name));
  }
  // The native data `tree` renders for its selection (as a drag would).
  static std::string NativeBlock(TBaseVirtualTree* tree) {
    auto* data = new TVTDataObject(tree, false);
    FORMATETC f;
    f.cfFormat = CF_VIRTUALTREE;
    f.tymed = TYMED_HGLOBAL;
    STGMEDIUM m;
    EXPECT_EQ(data->GetData(&f, &m), S_OK);
    std::string bytes(static_cast<const char*>(GlobalLock(m.hGlobal)),
                      GlobalSize(m.hGlobal));
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
    data->Release();
    return bytes;
  }
  ~PasteTest() override {
    OleSetClipboard(nullptr);
    // The trees' handlers count into this fixture: they go first.
    delete form_;
    form_ = nullptr;
  }

  TVirtualStringTree* a_ = nullptr;
  TVirtualStringTree* b_ = nullptr;
  int freed_ = 0;
  int brackets_ = 0;
  Name fail_on_load_;
};

TEST_F(PasteTest, CopiesAndCutsArrivePastedInTheirOrderUnderEveryMode) {
  // a0, a1.1 and a2 are cut or copied (a0 with its children) and pasted at
  // a1.0 of their own tree or at b1 of the other one, through WM_PASTE.
  struct Case {
    TVTNodeAttachMode mode;
    bool cut;
    bool other_tree;
    const char16_t* a;  // the source tree afterwards
    const char16_t* b;
  } cases[] = {
      {amInsertBefore, false, false,
       u"a0(a0.0 a0.1) a1(a0(a0.0 a0.1) a1.1 a2(a2.0 a2.1) a1.0 a1.1) "
       u"a2(a2.0 a2.1)",
       u"b0 b1"},
      {amInsertAfter, false, false,
       u"a0(a0.0 a0.1) a1(a1.0 a0(a0.0 a0.1) a1.1 a2(a2.0 a2.1) a1.1) "
       u"a2(a2.0 a2.1)",
       u"b0 b1"},
      {amAddChildFirst, false, false,
       u"a0(a0.0 a0.1) a1(a1.0(a0(a0.0 a0.1) a1.1 a2(a2.0 a2.1)) a1.1) "
       u"a2(a2.0 a2.1)",
       u"b0 b1"},
      {amAddChildLast, true, false,
       u"a1(a1.0(a0(a0.0 a0.1) a1.1 a2(a2.0 a2.1)))", u"b0 b1"},
      {amInsertBefore, true, false,
       u"a1(a0(a0.0 a0.1) a1.1 a2(a2.0 a2.1) a1.0)", u"b0 b1"},
      {amInsertAfter, true, false, u"a1(a1.0 a0(a0.0 a0.1) a1.1 a2(a2.0 a2.1))",
       u"b0 b1"},
      {amAddChildFirst, true, true, u"a1(a1.0)",
       u"b0 b1(a0(a0.0 a0.1) a1.1 a2(a2.0 a2.1))"},
      {amAddChildLast, false, true,
       u"a0(a0.0 a0.1) a1(a1.0 a1.1) a2(a2.0 a2.1)",
       u"b0 b1(a0(a0.0 a0.1) a1.1 a2(a2.0 a2.1))"},
      {amInsertBefore, true, true, u"a1(a1.0)",
       u"b0 a0(a0.0 a0.1) a1.1 a2(a2.0 a2.1) b1"},
      {amInsertAfter, false, true, u"a0(a0.0 a0.1) a1(a1.0 a1.1) a2(a2.0 a2.1)",
       u"b0 b1 a0(a0.0 a0.1) a1.1 a2(a2.0 a2.1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " cut "
                                    << c.cut << " other " << c.other_tree);
    MakeTrees();
    Fill(a_, u"a", 3, 2);
    Fill(b_, u"b", 2, 0);
    Select(a_, {u"a0", u"a1.1", u"a2", u"a0.1"});
    SendMessageW(a_->Handle(), c.cut ? WM_CUT : WM_COPY, 0, 0);
    TVirtualStringTree* to = c.other_tree ? b_ : a_;
    to->ClearSelection();
    to->SetFocusedNode(Find(to, c.other_tree ? u"b1" : u"a1.0"));
    to->SetDefaultPasteMode(c.mode);
    SendMessageW(to->Handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(Dump(a_), Name(c.a));
    EXPECT_EQ(Dump(b_), Name(c.b));
    CheckModel(a_);
    CheckModel(b_);
    EXPECT_EQ(brackets_, 0);
    // A pasted cut is over; a copy may be pasted again.
    EXPECT_EQ(a_->InState(tsCutPending), false);
    EXPECT_EQ(a_->InState(tsCopyPending), !c.cut);
    if (c.cut) {
      EXPECT_EQ(a_->GetFirstCutCopy(), nullptr);
    }
    OleSetClipboard(nullptr);
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(PasteTest, TextFormatsRenderTheCopiedNodesOrTheDraggedSelection) {
  MakeTrees();
  Fill(a_, u"a", 3, 0);
  a_->OnGetText = [](TBaseVirtualTree* t, PVirtualNode n, TColumnIndex,
                     TVSTTextType,
                     std::u16string& text) { text = NameOf(t, n); };
  auto text_of = [](IDataObject* data) {
    FORMATETC f;
    f.cfFormat = CF_UNICODETEXT;
    f.tymed = TYMED_HGLOBAL;
    STGMEDIUM m;
    if (data->GetData(&f, &m) != S_OK) return Name(u"(none)");
    Name text(static_cast<const char16_t*>(GlobalLock(m.hGlobal)));
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
    return text;
  };
  Select(a_, {u"a0", u"a2"});
  a_->CopyToClipboard();
  Select(a_, {u"a1"});
  IDataObject* clip = nullptr;
  ASSERT_EQ(OleGetClipboard(&clip), S_OK);
  EXPECT_EQ(text_of(clip), u"a0\r\na2\r\n");
  clip->Release();
  auto* drag = new TVTDataObject(a_, false);
  EXPECT_EQ(text_of(drag), u"a1\r\n");
  drag->Release();
}

TEST_F(PasteTest, ACutNodeAboveTheTargetStaysUnmarkedAndOwnerRefusalsHold) {
  MakeTrees();
  Fill(a_, u"a", 3, 2);
  // The target a1.0 lies below the cut a1: a1 stays, and no mark of it is
  // left for a later cut to delete.
  Select(a_, {u"a0", u"a1"});
  a_->CutToClipboard();
  a_->SetFocusedNode(Find(a_, u"a1.0"));
  a_->PasteFromClipboard();
  EXPECT_EQ(Dump(a_), u"a1(a1.0(a0(a0.0 a0.1)) a1.1) a2(a2.0 a2.1)");
  EXPECT_TRUE(a_->GetSortedCutCopySet(false).empty());
  EXPECT_FALSE(a_->InState(tsCutPending));
  Select(a_, {u"a2"});
  a_->CutToClipboard();
  a_->FinishCutOrCopy();
  EXPECT_EQ(Dump(a_), u"a1(a1.0(a0(a0.0 a0.1)) a1.1)");

  // The owner refuses single copies; the others are reported copied.
  std::vector<Name> copied;
  a_->OnNodeCopying = [](TBaseVirtualTree* t, PVirtualNode n, PVirtualNode,
                         bool& allowed) { allowed = NameOf(t, n) != u"a1.1"; };
  a_->OnNodeCopied = [&](TBaseVirtualTree* t, PVirtualNode n) {
    copied.push_back(NameOf(t, n));
  };
  Select(a_, {u"a1.0", u"a1.1"});
  a_->CopyToClipboard();
  a_->SetFocusedNode(nullptr);  // the top level
  a_->SetDefaultPasteMode(amInsertAfter);
  a_->PasteFromClipboard();
  EXPECT_EQ(Dump(a_), u"a1(a1.0(a0(a0.0 a0.1)) a1.1) a1.0(a0(a0.0 a0.1))");
  EXPECT_EQ(copied, std::vector<Name>{u"a1.0"});
  CheckModel(a_);

  // A move into another tree the owner refuses leaves the cut node where
  // it was instead of deleting it with the finished cut.
  a_->OnNodeMoving = [](TBaseVirtualTree*, PVirtualNode, PVirtualNode,
                        bool& allowed) { allowed = false; };
  Select(a_, {u"a1"});
  a_->CutToClipboard();
  b_->PasteFromClipboard();
  EXPECT_EQ(Dump(b_), u"");
  EXPECT_EQ(Dump(a_), u"a1(a1.0(a0(a0.0 a0.1)) a1.1) a1.0(a0(a0.0 a0.1))");
  EXPECT_TRUE(a_->GetSortedCutCopySet(false).empty());
}

TEST_F(PasteTest, ASourceTreeGoneBeforeThePasteLeavesCopies) {
  for (bool cut : {false, true}) {
    MakeTrees();
    Fill(a_, u"a", 2, 1);
    Select(a_, {u"a1"});
    if (cut)
      a_->CutToClipboard();
    else
      a_->CopyToClipboard();
    delete a_;
    a_ = nullptr;
    b_->PasteFromClipboard();
    EXPECT_EQ(Dump(b_), u"a1(a1.0)");
    CheckModel(b_);
    OleSetClipboard(nullptr);
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(PasteTest, NativeDataThatCannotBeReadWholeInsertsNothing) {
  MakeTrees();
  Fill(a_, u"a", 3, 1);
  Fill(b_, u"b", 1, 0);
  Select(a_, {u"a0", u"a1", u"a2"});
  const std::string good = NativeBlock(a_);
  ASSERT_GT(good.size(), 40u);
  auto with_count = [](std::string block, uint32_t count) {
    std::memcpy(block.data(), &count, 4);
    return block;
  };
  const uint32_t n = uint32_t(good.size() - 4);
  struct Case {
    const char* what;
    std::string block;
    DWORD tymed;
    int freed;  // nodes made for the data and taken away again
  } cases[] = {
      {"a count beyond the block", with_count(good, n + 1), TYMED_HGLOBAL, 0},
      {"a huge count", with_count(good, 0xFFFFFFFF), TYMED_HGLOBAL, 0},
      {"no count", "ab", TYMED_HGLOBAL, 0},
      {"cut in the last record",
       with_count(good.substr(0, good.size() - 5), n - 5), TYMED_HGLOBAL, 5},
      {"a foreign block", with_count(std::string(64, '\x7f'), 60),
       TYMED_HGLOBAL, 1},
      {"a stream cut in the last record", good.substr(4, n - 5), TYMED_ISTREAM,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* data = TestDataObject::Make();
    data->Add(CF_VIRTUALTREE, c.block, c.tymed);
    int freed = freed_;
    EXPECT_FALSE(
        b_->ProcessOLEData(nullptr, data, nullptr, amAddChildLast, false));
    data->Release();
    EXPECT_EQ(Dump(b_), u"b0");
    CheckModel(b_);
    EXPECT_EQ(b_->UpdateCount(), 0);
    EXPECT_EQ(brackets_, 0);
    // Every node made for the data went again, through the owner.
    EXPECT_EQ(freed_ - freed, c.freed);
  }

  // The whole block, on either medium, is taken; the owner failing on the
  // last node takes everything away again.
  for (DWORD tymed : {DWORD(TYMED_HGLOBAL), DWORD(TYMED_ISTREAM)}) {
    auto* data = TestDataObject::Make();
    data->Add(CF_VIRTUALTREE, tymed == TYMED_HGLOBAL ? good : good.substr(4),
              tymed);
    fail_on_load_ = u"a2";
    EXPECT_FALSE(
        b_->ProcessOLEData(nullptr, data, nullptr, amAddChildLast, false));
    EXPECT_EQ(Dump(b_), u"b0");
    fail_on_load_.clear();
    EXPECT_TRUE(b_->ProcessOLEData(nullptr, data, b_->GetFirst(),
                                   amInsertBefore, false));
    EXPECT_EQ(Dump(b_), u"a0(a0.0) a1(a1.0) a2(a2.0) b0");
    EXPECT_EQ(brackets_, 0);
    CheckModel(b_);
    data->Release();
    b_->Clear();
    Fill(b_, u"b", 1, 0);
  }
}

TEST_F(PasteTest, DroppedNodesAreMovedOrCopiedOnceWhateverTheDragDeletes) {
  // Whole drags through the drag loop: the pointer goes from a0's row to a
  // row of the target, where the drop lands once the script is used up;
  // the target's owner inserts the data with ProcessOLEData.
  struct Case {
    const char* what;
    bool other_tree;
    int key;  // held at the drop: Shift moves, Ctrl copies
    const char16_t* a;
    const char16_t* b;
  } cases[] = {
      {"a move within the tree", false, 0, u"a2 a3(a0 a1)", u"b0"},
      {"a move into the other tree", true, VK_SHIFT, u"a2 a3", u"b0(a0 a1)"},
      {"a copy into the other tree", true, 0, u"a0 a1 a2 a3", u"b0(a0 a1)"},
      {"a copy within the tree", false, VK_CONTROL, u"a0 a1 a2 a3(a0 a1)",
       u"b0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeTrees();
    Fill(a_, u"a", 4, 0);
    Fill(b_, u"b", 1, 0);
    for (TVirtualStringTree* tree : {a_, b_}) {
      tree->OnDragOver = [](TBaseVirtualTree*, TObject*, TShiftState,
                            TDragState, POINT, TDropMode, DWORD&,
                            bool& accept) { accept = true; };
      tree->OnDragDrop = [](TBaseVirtualTree* t, TObject* source,
                            IDataObject* data, const TFormatArray&, TShiftState,
                            POINT, DWORD& effect, TDropMode) {
        auto* from = dynamic_cast<TBaseVirtualTree*>(source);
        t->ProcessOLEData(from, data, t->DropTargetNode(), amAddChildLast,
                          from && effect == DROPEFFECT_MOVE);
      };
    }
    Pump();
    Select(a_, {u"a0", u"a1"});
    TVirtualStringTree* to = c.other_tree ? b_ : a_;
    const int row = c.other_tree ? 0 : 3;  // b0, or a3
    POINT from{10, 9};
    POINT at{10, row * 18 + 9};
    ClientToScreen(a_->Handle(), &from);
    ClientToScreen(to->Handle(), &at);
    hl().MouseMove(from.x, from.y);
    hl().PumpUntilIdle();
    hl().MouseMove(at.x, at.y - 3, 10);
    if (c.key) hl().KeyDown(c.key, {}, 10);
    hl().MouseMove(at.x, at.y, 10);
    a_->DoDragging(POINT{10, 9});
    if (c.key) hl().KeyUp(c.key);
    Pump();
    EXPECT_EQ(Dump(a_), Name(c.a));
    EXPECT_EQ(Dump(b_), Name(c.b));
    EXPECT_TRUE(a_->DragSelection().empty());
    CheckModel(a_);
    CheckModel(b_);
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(PasteTest, MovesIntoAnotherTreeLeaveOneCopyInTheirOrder) {
  struct Case {
    TVTNodeAttachMode mode;
    bool children_only;
    const char16_t* a;
    const char16_t* b;
  } cases[] = {
      {amInsertBefore, false, u"a0(a0.0 a0.1 a0.2)",
       u"b0 a1(a1.0 a1.1 a1.2) b1(b1.0)"},
      {amAddChildFirst, false, u"a0(a0.0 a0.1 a0.2)",
       u"b0 b1(a1(a1.0 a1.1 a1.2) b1.0)"},
      {amInsertBefore, true, u"a0(a0.0 a0.1 a0.2) a1",
       u"b0 a1.0 a1.1 a1.2 b1(b1.0)"},
      {amInsertAfter, true, u"a0(a0.0 a0.1 a0.2) a1",
       u"b0 b1(b1.0) a1.0 a1.1 a1.2"},
      {amAddChildFirst, true, u"a0(a0.0 a0.1 a0.2) a1",
       u"b0 b1(a1.0 a1.1 a1.2 b1.0)"},
      {amAddChildLast, true, u"a0(a0.0 a0.1 a0.2) a1",
       u"b0 b1(b1.0 a1.0 a1.1 a1.2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << int(c.mode) << " children " << c.children_only);
    MakeTrees();
    Fill(a_, u"a", 2, 3);
    Fill(b_, u"b", 2, 0);
    Slot(b_, b_->AddChild(Find(b_, u"b1"))) = new Name(u"b1.0");
    std::vector<Name> moved;
    b_->OnNodeMoved = [&](TBaseVirtualTree* t, PVirtualNode n) {
      moved.push_back(NameOf(t, n));
    };
    a_->MoveTo(Find(a_, u"a1"), Find(b_, u"b1"), c.mode, c.children_only);
    EXPECT_EQ(Dump(a_), Name(c.a));
    EXPECT_EQ(Dump(b_), Name(c.b));
    EXPECT_EQ(moved.size(), c.children_only ? 3u : 1u);
    CheckModel(a_);
    CheckModel(b_);
    EXPECT_EQ(brackets_, 0);
    delete form_;
    form_ = nullptr;
  }

  // A node of another tree is not moved by this one.
  MakeTrees();
  Fill(a_, u"a", 1, 0);
  Fill(b_, u"b", 1, 0);
  b_->MoveTo(Find(a_, u"a0"), nullptr, amAddChildLast, false);
  EXPECT_EQ(Dump(a_), u"a0");
  EXPECT_EQ(Dump(b_), u"b0");
}

// A cut of many scattered nodes pasted within the tree ends as the same
// moves made one call at a time, with every index right.
TEST_F(PasteTest, ManyNodesMovedWithinTheTreeEndAsSingleMovesDo) {
  for (TVTNodeAttachMode mode :
       {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(mode));
    MakeTrees();
    std::mt19937 random(int(mode) + 7);
    for (TVirtualStringTree* tree : {a_, b_}) {
      Fill(tree, u"n", 200, 0);
      for (PVirtualNode n = tree->GetFirst(); n; n = n->NextSibling)
        for (unsigned k = 0; k < n->Index % 4; ++k)
          Slot(tree, tree->AddChild(n)) =
              new Name(NameOf(tree, n) + u"." + char16_t(u'0' + k));
    }
    std::vector<Name> picked;
    for (PVirtualNode n = a_->GetFirstNoInit(); n; n = a_->GetNextNoInit(n))
      if (random() % 2) picked.push_back(NameOf(a_, n));
    Name target_name = NameOf(a_, a_->GetFirst()->NextSibling->NextSibling);

    // The batch: cut and paste through the clipboard.
    a_->ClearSelection();
    for (const Name& name : picked) a_->AddToSelection(Find(a_, name));
    a_->CutToClipboard();
    a_->SetFocusedNode(Find(a_, target_name));
    a_->SetDefaultPasteMode(mode);
    a_->PasteFromClipboard();

    // The same moves one by one: the picked nodes below no other picked
    // node, in tree order (last first where the mode inserts at one place).
    std::vector<PVirtualNode> moves;
    for (PVirtualNode n = b_->GetFirstNoInit(); n; n = b_->GetNextNoInit(n)) {
      bool is_picked = std::count(picked.begin(), picked.end(), NameOf(b_, n));
      bool under = false;
      for (PVirtualNode p = n->Parent; p != b_->RootNode(); p = p->Parent)
        under |= bool(std::count(picked.begin(), picked.end(), NameOf(b_, p)));
      if (is_picked && !under) moves.push_back(n);
    }
    if (mode == amInsertAfter || mode == amAddChildFirst)
      std::reverse(moves.begin(), moves.end());
    PVirtualNode target = Find(b_, target_name);
    for (PVirtualNode n : moves)
      if (n != target && !b_->HasAsParent(target, n))
        b_->MoveTo(n, target, mode, false);

    EXPECT_EQ(Dump(a_), Dump(b_));
    CheckModel(a_);
    CheckModel(b_);
    OleSetClipboard(nullptr);
    delete form_;
    form_ = nullptr;
  }

  // The children of one node moved at once are numbered in their new place.
  MakeTrees();
  Fill(a_, u"a", 3, 40);
  a_->MoveTo(Find(a_, u"a2"), Find(a_, u"a0.5"), amInsertBefore, true);
  CheckModel(a_);
  EXPECT_EQ(a_->RootNode()->FirstChild->ChildCount, 80u);
  EXPECT_EQ(Find(a_, u"a0.5")->Index, 45u);
}

}  // namespace
}  // namespace qs

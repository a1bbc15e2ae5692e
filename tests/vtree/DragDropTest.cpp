// Drag and drop of nodes: the drop target side (drop target, drop mode and
// mark, auto expansion), and whole drags within a tree and between trees
// run through the drag loop with scripted input.
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "platform/shell/OleClipboard.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

class DragDropTest : public TreeTest {
 protected:
  // Two string trees side by side on one form, `a_` on the left; each node
  // keeps a name in its data ("a0", "a0.1" ...).
  void MakeTrees() {
    form_ = NewForm(600, 300);
    for (int i = 0; i < 2; ++i) {
      auto* tree = new TVirtualStringTree(form_);
      tree->SetParent(form_);
      tree->SetBounds(i * 300, 0, 300, 300);
      tree->SetNodeDataSize(sizeof(std::u16string));
      tree->SetOptions(tree->Options() | toMultiSelect);
      tree->OnFreeNode = [](TBaseVirtualTree* t, PVirtualNode n) {
        static_cast<std::u16string*>(t->GetNodeData(n))->~basic_string();
      };
      tree->OnGetText = [](TBaseVirtualTree* t, PVirtualNode n, TColumnIndex,
                           TVSTTextType, std::u16string& text) {
        text = *static_cast<std::u16string*>(t->GetNodeData(n));
      };
      tree->HandleNeeded();
      (i ? b_ : a_) = tree;
    }
    Pump();
  }
  // `count` top-level nodes named prefix + index, each with `children`.
  void Fill(TVirtualStringTree* tree, const std::u16string& prefix, int count,
            int children = 0) {
    for (int i = 0; i < count; ++i) {
      PVirtualNode n = tree->AddChild(nullptr);
      std::u16string name = prefix + char16_t(u'0' + i);
      new (tree->GetNodeData(n)) std::u16string(name);
      for (int j = 0; j < children; ++j) {
        PVirtualNode c = tree->AddChild(n);
        new (tree->GetNodeData(c))
            std::u16string(name + u"." + char16_t(u'0' + j));
      }
    }
  }
  static std::u16string Names(TBaseVirtualTree* tree, PVirtualNode parent) {
    std::u16string out;
    for (PVirtualNode n = parent ? parent->FirstChild
                                 : tree->RootNode()->FirstChild;
         n; n = n->NextSibling) {
      if (!out.empty()) out += u' ';
      out += *static_cast<std::u16string*>(tree->GetNodeData(n));
    }
    return out;
  }
  static POINT Screen(TBaseVirtualTree* tree, int x, int y) {
    POINT p{x, y};
    ClientToScreen(tree->Handle(), &p);
    return p;
  }
  // The drop target of `tree`, as the drag loop sees it.
  static IDropTarget* Target(TBaseVirtualTree* tree) {
    IDropTarget* t = nullptr;
    tree->DragManager()->QueryInterface(IID_IDropTarget,
                                        reinterpret_cast<void**>(&t));
    return t;
  }
  ~DragDropTest() override { OleSetClipboard(nullptr); }

  TVirtualStringTree* a_ = nullptr;
  TVirtualStringTree* b_ = nullptr;
};

TEST_F(DragDropTest, TheHoveredRowGivesTheDropModeItsMarkAndExpandsInTime) {
  MakeTrees();
  Fill(b_, u"b", 3, 2);  // collapsed, with children
  std::vector<TDropMode> modes;
  b_->OnDragOver = [&](TBaseVirtualTree*, TObject*, TShiftState, TDragState,
                       POINT, TDropMode mode, DWORD&, bool& accept) {
    modes.push_back(mode);
    accept = true;
  };
  IDropTarget* target = Target(b_);
  auto* data = new TVTDataObject(a_, false);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  auto at = [&](int x, int y) {
    POINT p = Screen(b_, x, y);
    return POINTL{p.x, p.y};
  };
  PVirtualNode b0 = b_->GetFirst();
  PVirtualNode b1 = b0->NextSibling;
  // Row 0 is 0..17: right of its caption, upper half then lower half; then
  // on its caption.
  ASSERT_EQ(target->DragEnter(data, MK_LBUTTON, at(250, 3), &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_COPY);  // from elsewhere: a copy
  EXPECT_EQ(b_->DropTargetNode(), b0);
  EXPECT_EQ(b_->LastDropMode(), dmAbove);
  Pump();
  HDC dc = GetDC(b_->Handle());
  COLORREF mark = ColorToRGB(b_->Colors()->Get(kDropMarkColor));
  // The arrow along the row's top, nothing of it in the row below.
  EXPECT_EQ(GetPixel(dc, 150, 1), mark);
  EXPECT_NE(GetPixel(dc, 150, 18 + 1), mark);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->DragOver(MK_LBUTTON | MK_SHIFT, at(250, 14), &effect),
            S_OK);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);  // Shift asks for a move
  EXPECT_EQ(b_->LastDropMode(), dmBelow);
  Pump();
  EXPECT_EQ(GetPixel(dc, 150, 16), mark);
  EXPECT_NE(GetPixel(dc, 150, 1), mark);
  target->DragOver(MK_LBUTTON, at(30, 9), &effect);
  EXPECT_EQ(b_->LastDropMode(), dmOnNode);
  Pump();
  EXPECT_NE(GetPixel(dc, 150, 16), mark);
  ReleaseDC(b_->Handle(), dc);

  // Resting on b0 expands it after AutoExpandDelay; moving to b1 first
  // starts the wait anew for b1.
  b_->SetAutoExpandDelay(500);
  hl().Run(300);
  target->DragOver(MK_LBUTTON, at(30, 18 + 9), &effect);
  EXPECT_EQ(b_->DropTargetNode(), b1);
  hl().Run(300);
  EXPECT_FALSE(b_->Expanded(b0));
  EXPECT_FALSE(b_->Expanded(b1));
  hl().Run(250);
  EXPECT_TRUE(b_->Expanded(b1));
  EXPECT_FALSE(b_->Expanded(b0));

  ASSERT_EQ(target->DragLeave(), S_OK);
  EXPECT_EQ(b_->DropTargetNode(), nullptr);
  EXPECT_FALSE(b_->DragManager()->GetIsDropTarget());
  EXPECT_EQ(modes.back(), dmOnNode);  // the leave tells the last mode
  target->Release();
  data->Release();
}

TEST_F(DragDropTest, EffectsFollowOperationsSourceAndKeys) {
  MakeTrees();
  auto* a = static_cast<TBaseVirtualTree*>(a_);
  const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  const DWORD cm = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  TShiftState none, shift, ctrl, both, alt;
  shift.Include(ssShift);
  ctrl.Include(ssCtrl);
  both.Include(ssShift);
  both.Include(ssCtrl);
  alt.Include(ssAlt);
  struct Case {
    TObject* source;
    TShiftState keys;
    DWORD allowed;
    DWORD want;
  } cases[] = {
      {a, none, cm, DROPEFFECT_MOVE},
      {b_, none, cm, DROPEFFECT_COPY},
      {nullptr, none, cm, DROPEFFECT_COPY},
      {a, ctrl, cm, DROPEFFECT_COPY},
      {b_, shift, cm, DROPEFFECT_MOVE},
      {a, both, all, DROPEFFECT_LINK},
      {a, alt, all, DROPEFFECT_LINK},
      {a, alt, cm, DROPEFFECT_MOVE},
      {b_, none, DROPEFFECT_LINK, DROPEFFECT_LINK},
  };
  for (const Case& c : cases)
    EXPECT_EQ(a_->SuggestDropEffect(c.source, c.keys, POINT{}, c.allowed),
              c.want);

  // The source's own loop: both buttons or Escape cancel, a button held
  // goes on, none drops.
  IDropSource* source = nullptr;
  a_->DragManager()->QueryInterface(IID_IDropSource,
                                    reinterpret_cast<void**>(&source));
  EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON | MK_RBUTTON),
            DRAGDROP_S_CANCEL);
  EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_RBUTTON), S_OK);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_MOVE),
            DRAGDROP_S_USEDEFAULTCURSORS);
  source->Release();
}

}  // namespace
}  // namespace qs

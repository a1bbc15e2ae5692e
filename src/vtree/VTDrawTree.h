// The owner-drawn tree: the tree paints backgrounds, lines, buttons and
// images; every cell's content, node width and hint come from the owner.
#pragma once

#include "vtree/VirtualTree.h"

namespace qs {

class TCustomVirtualDrawTree : public TBaseVirtualTree {
  QS_CLASS(TCustomVirtualDrawTree, TBaseVirtualTree)
 public:
  explicit TCustomVirtualDrawTree(TComponent* owner)
      : TBaseVirtualTree(owner) {}

  std::function<void(TBaseVirtualTree*, TVTPaintInfo&)> OnDrawNode;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, TColumnIndex,
                     int&)>
      OnGetNodeWidth;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex, RECT&)>
      OnGetHintSize;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, const RECT&,
                     TColumnIndex)>
      OnDrawHint;

  // The hint's size, and its drawing, asked of the owner.
  virtual void DoGetHintSize(PVirtualNode node, TColumnIndex column, RECT& r);
  virtual void DoDrawHint(TCanvas* canvas, PVirtualNode node, RECT r,
                          TColumnIndex column);

 protected:
  void DoPaintNode(TVTPaintInfo& paint_info) override;
  // 2 x TextMargin unless the owner says otherwise.
  int DoGetNodeWidth(PVirtualNode node, TColumnIndex column,
                     TCanvas* canvas = nullptr) override;
};

class TVirtualDrawTree : public TCustomVirtualDrawTree {
  QS_CLASS(TVirtualDrawTree, TCustomVirtualDrawTree)
 public:
  using TCustomVirtualDrawTree::TCustomVirtualDrawTree;
};

}  // namespace qs

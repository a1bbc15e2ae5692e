/*
 * Forwards cell painting, width measuring and hint work to the owner's handlers; with none
 * assigned, nothing is drawn here.
 */
#include "vtree/VTDrawTree.h"

namespace qs {

void TCustomVirtualDrawTree::DoPaintNode(TVTPaintInfo& paint_info) {
  if (OnDrawNode) OnDrawNode(this, paint_info);
}

int TCustomVirtualDrawTree::DoGetNodeWidth(PVirtualNode node,
                                           TColumnIndex column,
                                           TCanvas* canvas) {
  int width = 2 * TextMargin();
  // Callers may omit the canvas; the tree's own then goes to the handler for measuring.
  if (!canvas) canvas = Canvas();
  if (OnGetNodeWidth) OnGetNodeWidth(this, canvas, node, column, width);
  return width;
}

void TCustomVirtualDrawTree::DoGetHintSize(PVirtualNode node,
                                           TColumnIndex column, RECT& r) {
  // Without a handler the caller's rectangle comes back unchanged, so it must be initialised
  // beforehand.
  if (OnGetHintSize) OnGetHintSize(this, node, column, r);
}

void TCustomVirtualDrawTree::DoDrawHint(TCanvas* canvas, PVirtualNode node,
                                        RECT r, TColumnIndex column) {
  if (OnDrawHint) OnDrawHint(this, canvas, node, r, column);
}

}  // namespace qs

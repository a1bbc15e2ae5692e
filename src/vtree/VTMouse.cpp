// The mouse: hit testing, focus and selection by complete clicks.
#include <algorithm>

#include "vtree/VirtualTree.h"

namespace qs {

bool TBaseVirtualTree::DoFocusChanging(PVirtualNode old_node,
                                       PVirtualNode new_node,
                                       TColumnIndex old_column,
                                       TColumnIndex new_column) {
  bool allowed = true;
  if (OnFocusChanging)
    OnFocusChanging(this, old_node, new_node, old_column, new_column, allowed);
  return allowed;
}

void TBaseVirtualTree::DoFocusChange(PVirtualNode node, TColumnIndex column) {
  if (OnFocusChanged) OnFocusChanged(this, node, column);
}

void TBaseVirtualTree::GetHitTestInfoAt(int, int, bool, THitInfo& hit) {
  hit = THitInfo{};
}

bool TBaseVirtualTree::HandleMouseMessage(TMessage&) { return false; }

bool TBaseVirtualTree::HandleHeaderMessage(TMessage&) { return false; }

}  // namespace qs

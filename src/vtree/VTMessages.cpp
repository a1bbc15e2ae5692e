// The tree's context menu, and the window messages the tree answers that
// belong to no other unit.
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/ctrls/TreeView.h"
#include "platform/framework/Menus.h"
#include "vtree/VTStateScope.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {
// Answers window messages on the tree's behalf: the TVM_ queries of a standard tree-view control,
// the context menu gesture and a few change notifications. HandleTreeMessage is the entry; true
// means the message is finished, false leaves it to the caller. The queries speak in item handles,
// and two maps that must stay in step translate these to nodes and back. The state
// tsPopupMenuShown links a menu the tree opened itself to the WM_CONTEXTMENU that may follow, and
// the next right release clears it.
constexpr UINT_PTR kEditTimer = 2;
// A control query of the framework that the tree answers with 1.
constexpr UINT kAnsweredOne = 0xB7D0;
}  // namespace

// Asks OnGetPopupMenu level by level until it supplies a menu or clears ask_parent. A handler that
// knows a menu only for a top-level node is called three times for a click two levels below it.
TPopupMenu* TBaseVirtualTree::DoGetPopupMenu(PVirtualNode node,
                                             TColumnIndex column,
                                             POINT position) {
  if (!OnGetPopupMenu) return nullptr;
  TPopupMenu* menu = nullptr;
  // Without a node there are no parents to climb to, so the handler is asked once and its
  // ask_parent is ignored.
  if (!node) {
    bool ask_parent = true;
    OnGetPopupMenu(this, nullptr, NoColumn, position, ask_parent, menu);
    return menu;
  }
  // The node first, then its parents up to (not including) the root.
  for (PVirtualNode run = node; run && run != root_; run = run->Parent) {
    // Set anew for each level, so the handler has to act only where it wants to stop the climb.
    bool ask_parent = true;
    OnGetPopupMenu(this, run, column, position, ask_parent, menu);
    if (menu || !ask_parent) break;
  }
  return menu;
}

void TBaseVirtualTree::DoPopupMenu(PVirtualNode node, TColumnIndex column,
                                   POINT position) {
  TPopupMenu* menu = DoGetPopupMenu(node, column, position);
  if (!menu) return;
  // Set before the menu opens, so that a WM_CONTEXTMENU from the same gesture already finds it.
  DoStateChange({tsPopupMenuShown});
  // An edit still waiting for its delay must not start under the open menu. The id has to equal
  // kEditTimer in VTMouse.cpp, where the timer is set.
  if (HandleAllocated()) KillTimer(Handle(), kEditTimer);
  menu->SetPopupComponent(this);
  POINT p = ClientToScreen(position);
  menu->Popup(p.x, p.y);
}

// ------------------------------------------------------------------ items

HTREEITEM TBaseVirtualTree::ItemHandle(PVirtualNode node) {
  if (!node || node == root_) return nullptr;
  // try_emplace inserts only for a node that has no handle yet, so repeated queries give the same
  // handle. The counter moves on only after an insertion, which keeps one handle from standing for
  // two nodes.
  auto [it, added] = item_handles_.try_emplace(node, next_item_handle_);
  if (added) handle_items_.emplace(next_item_handle_++, node);
  return reinterpret_cast<HTREEITEM>(it->second);
}

// The handle is only looked up, not treated as a pointer, so an unknown or forgotten one yields
// null.
PVirtualNode TBaseVirtualTree::ItemNode(HTREEITEM item) const {
  auto it = handle_items_.find(reinterpret_cast<uintptr_t>(item));
  return it == handle_items_.end() ? nullptr : it->second;
}

// Has to run before a node's memory is released: otherwise its handle would lead to a dead node,
// and a new node at the same address would inherit it.
void TBaseVirtualTree::ForgetItemHandle(PVirtualNode node) {
  auto it = item_handles_.find(node);
  if (it == item_handles_.end()) return;
  // This map goes first, because it->second is no longer readable once the other entry is erased.
  handle_items_.erase(it->second);
  item_handles_.erase(it);
}

void TBaseVirtualTree::GetTextInfo(PVirtualNode /*node*/,
                                   TColumnIndex /*column*/, TFont* /*font*/,
                                   RECT& /*r*/, std::u16string& text) {
  text.clear();
}

// Fills just the fields named in the mask. Without TVIF_HANDLE, or with a handle that has no node,
// it returns 0 and leaves the item untouched.
LRESULT TBaseVirtualTree::GetItemQuery(TVITEMA* item) {
  if (!item) return 0;
  PVirtualNode node =
      (item->mask & TVIF_HANDLE) ? ItemNode(item->hItem) : nullptr;
  if (!node) return 0;
  bool ghosted = false;
  if (item->mask & TVIF_CHILDREN)
    item->cChildren = static_cast<int>(node->ChildCount);
  if (item->mask & TVIF_IMAGE)
    item->iImage = DoGetImageIndex(node, ikNormal, NoColumn, ghosted);
  if (item->mask & TVIF_SELECTEDIMAGE)
    item->iSelectedImage = DoGetImageIndex(node, ikSelected, NoColumn, ghosted);
  if (item->mask & TVIF_STATE) {
    item->stateMask = 0xFF2F;
    item->state = 0;
    if (node == focused_node_) item->state |= TVIS_FOCUSED;
    if (node->Has(vsSelected)) item->state |= TVIS_SELECTED;
    if (node->Has(vsCutOrCopy)) item->state |= TVIS_CUT;
    if (node == DropTargetNode()) item->state |= TVIS_DROPHILITED;
    if (node->Has(vsExpanded)) item->state |= TVIS_EXPANDED;
  }
  // The size test also protects the subtraction below: a cchTextMax of 0 would become a huge
  // size_t.
  if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    std::u16string text;
    RECT r{};
    // A copy, so that GetTextInfo can alter the font without changing the control's own.
    TFont font;
    font.Assign(Font());
    GetTextInfo(node, NoColumn, &font, r, text);
    std::string ansi = Utf16ToUtf8(text);
    // Within the buffer, never cutting a character in two.
    size_t n = std::min(ansi.size(), static_cast<size_t>(item->cchTextMax - 1));
    // Steps back while the first byte left out is a UTF-8 continuation byte. For "aé" (61 C3 A9)
    // and cchTextMax 3, n starts at 2, byte 2 is A9, so n becomes 1 and only "a" is copied. The
    // terminator fits because n is at most cchTextMax - 1.
    while (n > 0 && n < ansi.size() &&
           (static_cast<unsigned char>(ansi[n]) & 0xC0) == 0x80)
      --n;
    std::memcpy(item->pszText, ansi.data(), n);
    item->pszText[n] = 0;
  }
  return 1;
}

LRESULT TBaseVirtualTree::GetItemRectQuery(WPARAM text_only, RECT* rect) {
  if (!rect) return 0;
  // The item's handle comes in the first bytes of the rectangle.
  HTREEITEM item = nullptr;
  // Read before the rectangle is overwritten with the answer; memcpy avoids reading a RECT through
  // a pointer of another type.
  std::memcpy(&item, rect, sizeof item);
  PVirtualNode node = ItemNode(item);
  if (!node || !IsVisible(node)) return 0;
  *rect = GetDisplayRect(node, NoColumn, text_only != 0);
  return 1;
}

// A code that needs a starting node leaves the result null when the handle is unknown, and
// ItemHandle turns null into 0. The root, caret, drop target and first or last visible queries
// ignore the item.
LRESULT TBaseVirtualTree::GetNextItemQuery(WPARAM code, HTREEITEM item) {
  PVirtualNode node = ItemNode(item);
  PVirtualNode result = nullptr;
  switch (code) {
    case TVGN_ROOT:
      result = GetFirst();
      break;
    case TVGN_NEXT:
      if (node) result = GetNextSibling(node);
      break;
    case TVGN_PREVIOUS:
      if (node) result = GetPreviousSibling(node);
      break;
    case TVGN_PARENT:
      // Top-level nodes hang below the internal root_, which callers must not see, so they report
      // no parent.
      if (node && node->Parent != root_) result = node->Parent;
      break;
    case TVGN_CHILD:
      if (node) result = GetFirstChild(node);
      break;
    case TVGN_FIRSTVISIBLE:
      result = GetFirstVisible();
      break;
    case TVGN_NEXTVISIBLE:
      if (node) result = GetNextVisible(node);
      break;
    case TVGN_PREVIOUSVISIBLE:
      if (node) result = GetPreviousVisible(node);
      break;
    case TVGN_DROPHILITE:
      result = DropTargetNode();
      break;
    case TVGN_CARET:
      result = focused_node_;
      break;
    case TVGN_LASTVISIBLE:
      result = GetLastVisibleNoInit();
      break;
    default:
      break;
  }
  return reinterpret_cast<LRESULT>(ItemHandle(result));
}

// ------------------------------------------------------------------ table

bool TBaseVirtualTree::HandleTreeMessage(TMessage& m) {
  switch (m.Msg) {
    case TVM_GETITEMA:
      m.Result = GetItemQuery(reinterpret_cast<TVITEMA*>(m.LParam));
      return true;
    case TVM_GETITEMRECT:
      m.Result = GetItemRectQuery(m.WParam, reinterpret_cast<RECT*>(m.LParam));
      return true;
    case TVM_GETNEXTITEM:
      m.Result =
          GetNextItemQuery(m.WParam, reinterpret_cast<HTREEITEM>(m.LParam));
      return true;
    case WM_GETOBJECT:
      return HandleGetObject(m);
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      const bool right = m.Msg == WM_RBUTTONDBLCLK;
      const TVirtualTreeState state =
          right ? tsRightDblClick : tsMiddleDblClick;
      // The scope spans the framework's dispatch and the tree's own handler, so both run with the
      // double-click state set.
      StateScope double_click(this, {state});
      TCustomControl::Dispatch(m);
      if (HasOption(right ? toRightClickSelect : toMiddleClickSelect)) {
        THitInfo hit;
        GetHitTestInfoAt(int16_t(LOWORD(m.LParam)), int16_t(HIWORD(m.LParam)),
                         true, hit);
        HandleMouseDblClick(m, hit);
      }
      return true;
    }
    case WM_RBUTTONUP: {
      DoStateChange({}, {tsRightButtonDown, tsPopupMenuShown});
      // While a header column is being resized or dragged, the release neither selects nor opens a
      // menu.
      if (header_->States() &
          (hsColumnTracking | hsColumnTrackPending | hsDragging))
        return true;
      if (Application) Application->CancelHint();
      if (PopupMenu() &&
          (InState(tsDrawSelPending) || InState(tsDrawSelecting))) {
        DoStateChange({}, {tsDrawSelPending, tsDrawSelecting});
        Invalidate();
      }
      // The framework and the click's release, then the tree's own menu
      // when the control has none.
      HandleViewMessage(m);
      // Handlers run by the release may have begun to destroy the tree, hence the check before it
      // is hit-tested again.
      if (!PopupMenu() && !ComponentState().Contains(csDestroying)) {
        POINT p{int16_t(LOWORD(m.LParam)), int16_t(HIWORD(m.LParam))};
        THitInfo hit;
        GetHitTestInfoAt(p.x, p.y, true, hit);
        DoPopupMenu(hit.HitNode, hit.HitColumn, p);
      }
      return true;
    }
    case WM_CONTEXTMENU:
      // The menu gesture replaces whatever the press had left waiting, so no delayed edit, drag or
      // clearing follows it.
      DoStateChange({}, {tsClearPending, tsEditPending, tsOLEDragPending,
                         tsVCLDragPending});
      // A menu the tree showed itself already answered the gesture.
      if (InState(tsPopupMenuShown)) {
        m.Result = 0;
        return true;
      }
      return false;
    // WM_COPY, WM_CUT and WM_PASTE: the clipboard operations (VTClipboard.cpp).
    case kAnsweredOne:
      m.Result = 1;
      return true;
    case CM_COLORCHANGED:
      if (!ComponentState().Contains(csLoading) && HandleAllocated())
        Invalidate();
      return true;
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(m);
      if (!ComponentState().Contains(csLoading) && HandleAllocated())
        Invalidate();
      // The header follows the tree's font when it has none of its own.
      if (header_->ParentFont()) header_->Font()->Assign(Font());
      return true;
    case CM_HINTSHOW:
      m.Result = HintShow(*reinterpret_cast<THintInfo*>(m.LParam));
      return true;
    case CM_HINTSHOWPAUSE:
      HintShowPause(reinterpret_cast<int*>(m.LParam));
      return true;
    default:
      return false;
  }
}

}  // namespace qs

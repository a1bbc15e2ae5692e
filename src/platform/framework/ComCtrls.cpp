/*
 * Wraps the SysTreeView32 control so that each item of the window is paired with a TTreeNode: the
 * item's lParam points to the node and the node's item_id_ names the item. The control holds the
 * tree's order, expansion and selection, so navigation sends messages and maps the answer back
 * through GetNode, while texts and image indexes live in the nodes. Nodes enter through
 * InternalAdd and InsertItem, and usually leave when the control reports TVN_DELETEITEM to
 * HandleNotify, which frees them. When the window goes but the tree stays, Dispatch saves the
 * nodes in saved_ and CreateWnd inserts the same objects into the next window.
 */
#include "platform/framework/ComCtrls.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/ctrls/TreeView.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Properties.h"

namespace qs {

namespace {

// Null means that there is no such item. TVGN_ROOT and TVGN_CARET need no starting item, so their
// callers pass null.
HTREEITEM NextItem(HWND tree, UINT code, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_GETNEXTITEM, code, LPARAM(item)));
}

}  // namespace

// ---------------------------------------------------------------------------
// TTreeNode

TTreeNode::TTreeNode(TTreeNodes* owner) : owner_(owner) {}

// A node reaches this point either with deleting_ already set, by HandleNotify, FreeNodes,
// ~TTreeNodes or a failed InternalAdd, and then just leaves the list, or by a plain delete, and
// then it has to clear up its item and children first.
TTreeNode::~TTreeNode() {
  if (!deleting_) {
    // Freed directly rather than through Delete(): take the item (and with
    // it the children's nodes) away, or the child nodes when there is no
    // window. OnDeletion then sees only this class's part of the node.
    deleting_ = true;
    if (HWND h = TreeHandle(); h && item_id_) {
      HTREEITEM item = item_id_;
      // Clearing item_id_ before the message is the sign by which HandleNotify knows that this
      // destructor is already running and must not delete the node a second time. The children
      // still have their item_id_, so they are freed there.
      item_id_ = nullptr;
      SendMessageW(h, TVM_DELETEITEM, 0, LPARAM(item));
    } else {
      // The children are gathered before the first one is deleted, because each deletion makes
      // Unlink reorder nodes_.
      std::vector<TTreeNode*> children;
      for (TTreeNode* n : owner_->nodes_)
        if (n->parent_ == this) children.push_back(n);
      for (TTreeNode* c : children) delete c;
      if (TCustomTreeView* tree = TreeView()) {
        // The saved entry has to go with the node, or CreateWnd would insert a freed node into the
        // next window.
        std::erase_if(tree->saved_,
                      [this](const TCustomTreeView::SavedNode& s) {
                        return s.node == this;
                      });
        if (tree->saved_selected_ == this) tree->saved_selected_ = nullptr;
      }
    }
  }
  owner_->Unlink(this);
}

TCustomTreeView* TTreeNode::TreeView() const { return owner_->Owner(); }

// Null while the tree has no window. The methods of the node treat that like a null item_id_:
// setters change just the stored field, and queries answer null, false or the stored value.
HWND TTreeNode::TreeHandle() const {
  TCustomTreeView* tree = owner_->Owner();
  return tree && tree->HandleAllocated() ? tree->Handle() : nullptr;
}

// Writes the node's stored values to its item. The structure is filled in for most fields whatever
// the mask says, since the control reads just those the mask names.
void TTreeNode::StoreFields(UINT mask) const {
  HWND h = TreeHandle();
  if (!h || !item_id_) return;
  TVITEMW tv;
  tv.mask = mask | TVIF_HANDLE;
  tv.hItem = item_id_;
  // Declared outside the branch because pszText points into it until the message has been sent.
  std::u16string text;
  if (mask & TVIF_TEXT) {
    text = Utf8ToUtf16(text_);
    tv.pszText = text.data();
  }
  // The image indexes themselves are not sent: the callback value makes the control ask with
  // TVN_GETDISPINFO, and HandleNotify answers from the node after its event has run.
  tv.iImage = I_IMAGECALLBACK;
  tv.iSelectedImage = I_IMAGECALLBACK;
  tv.cChildren = has_children_ ? 1 : 0;
  tv.stateMask = TVIS_OVERLAYMASK | TVIS_STATEIMAGEMASK;
  // The overlay goes in bits 8 to 11, counted from 1, so -1 becomes 0 for none; the state image
  // goes in bits 12 to 15 as it is. With overlay_index_ 1 and state_index_ 2 the state is 0x200 |
  // 0x2000 = 0x2200.
  tv.state = INDEXTOOVERLAYMASK(UINT(std::max(overlay_index_ + 1, 0))) |
             (UINT(std::max(state_index_, 0)) << 12);
  tv.lParam = LPARAM(this);
  SendMessageW(h, TVM_SETITEMW, 0, LPARAM(&tv));
}

// Reads the state from the control at each call, as users expand and select items without the node
// being told. Without a window or an item the answer is false.
bool TTreeNode::ItemState(UINT bit) const {
  HWND h = TreeHandle();
  if (!h || !item_id_) return false;
  TVITEMW tv;
  tv.mask = TVIF_HANDLE | TVIF_STATE;
  tv.hItem = item_id_;
  tv.stateMask = bit;
  if (!SendMessageW(h, TVM_GETITEMW, 0, LPARAM(&tv))) return false;
  return (tv.state & bit) != 0;
}

void TTreeNode::SetText(std::string_view text) {
  text_ = text;
  StoreFields(TVIF_TEXT);
}

void TTreeNode::SetImageIndex(int v) {
  // Unchanged values touch nothing: handlers of OnGetImageIndex set them
  // while the control paints.
  if (image_index_ == v) return;
  image_index_ = v;
  StoreFields(TVIF_IMAGE);
}

void TTreeNode::SetSelectedIndex(int v) {
  if (selected_index_ == v) return;
  selected_index_ = v;
  StoreFields(TVIF_SELECTEDIMAGE);
}

void TTreeNode::SetOverlayIndex(int v) {
  if (overlay_index_ == v) return;
  overlay_index_ = v;
  StoreFields(TVIF_STATE);
}

void TTreeNode::SetStateIndex(int v) {
  if (state_index_ == v) return;
  state_index_ = v;
  StoreFields(TVIF_STATE);
}

// True when the control's flag is set or a real child exists. The flag alone may be set through
// SetHasChildren to show a button on a node whose children are added later, for example in
// OnExpanding.
bool TTreeNode::HasChildren() const {
  HWND h = TreeHandle();
  if (!h || !item_id_) return has_children_;
  TVITEMW tv;
  tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
  tv.hItem = item_id_;
  if (SendMessageW(h, TVM_GETITEMW, 0, LPARAM(&tv)) && tv.cChildren != 0)
    return true;
  return GetFirstChild() != nullptr;
}

void TTreeNode::SetHasChildren(bool v) {
  has_children_ = v;
  StoreFields(TVIF_CHILDREN);
}

bool TTreeNode::Expanded() const { return ItemState(TVIS_EXPANDED); }

void TTreeNode::SetExpanded(bool v) {
  if (v)
    Expand(false);
  else
    Collapse(false);
}

void TTreeNode::Expand(bool recurse) { ExpandItem(true, recurse); }
void TTreeNode::Collapse(bool recurse) { ExpandItem(false, recurse); }

// Expands or collapses one node, or its whole subtree, raising the same events as a user's click.
// Nothing happens without a window and an item.
void TTreeNode::ExpandItem(bool expand, bool recurse) {
  TCustomTreeView* tree = TreeView();
  HWND h = TreeHandle();
  if (!tree || !h || !item_id_) return;
  if (recurse) {
    // Each node of the subtree in turn; nodes a handler adds are reached
    // too, since the walk reads the tree as it goes.
    HTREEITEM self = item_id_;
    // The walk follows GetNext in display order and ends at the first node that does not lie below
    // this one. The inner calls pass false for recurse, so each handles a single node.
    TTreeNode* node = this;
    while (node) {
      node->ExpandItem(expand, false);
      if (owner_->GetNode(self) != this) return;
      node = node->GetNext();
      if (node && !node->HasAsParent(this)) break;
    }
    return;
  }
  // A programmatic expansion asks the owner itself, every time (the control
  // asks only until the item has been expanded once).
  HTREEITEM item = item_id_;
  // While manual_notify_ is set, HandleNotify ignores the control's expanding and expanded
  // notifications, which would otherwise raise the events twice. The old value is kept for calls
  // nested in a handler.
  bool manual = tree->manual_notify_;
  tree->manual_notify_ = true;
  UINT flag = 0;
  if (expand) {
    if (tree->CanExpand(this)) flag = TVE_EXPAND;
  } else {
    if (tree->CanCollapse(this)) flag = TVE_COLLAPSE;
  }
  // The second event follows only when the owner agreed and the control reports that it carried
  // out the change. The flag is put back before that event, so that expansions the control starts
  // inside its handler are reported as usual.
  if (flag && owner_->GetNode(item) == this &&
      SendMessageW(h, TVM_EXPAND, flag, LPARAM(item)) &&
      owner_->GetNode(item) == this) {
    tree->manual_notify_ = manual;
    if (expand)
      tree->Expand(this);
    else
      tree->Collapse(this);
    return;
  }
  tree->manual_notify_ = manual;
}

bool TTreeNode::Selected() const { return ItemState(TVIS_SELECTED); }

// Clearing acts only when this node is the selected one, so that setting false on another node
// leaves the selection alone.
void TTreeNode::SetSelected(bool v) {
  TCustomTreeView* tree = TreeView();
  if (!tree) return;
  if (v)
    tree->SetSelected(this);
  else if (Selected())
    tree->SetSelected(nullptr);
}

bool TTreeNode::Focused() const { return ItemState(TVIS_FOCUSED); }

// Tells whether the ancestors are all expanded, not whether the item is scrolled into view. A node
// without an item is not visible.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = parent_; p; p = p->parent_)
    if (!p->Expanded()) return false;
  return item_id_ != nullptr;
}

void TTreeNode::MakeVisible() {
  if (HWND h = TreeHandle(); h && item_id_)
    SendMessageW(h, TVM_ENSUREVISIBLE, 0, LPARAM(item_id_));
}

// TVM_GETITEMRECT takes the item in the first bytes of the rectangle it fills. The result is all
// zero without a window or an item, and when the control refuses, as it does for an item under a
// collapsed parent.
RECT TTreeNode::DisplayRect(bool text_only) const {
  RECT r{};
  HWND h = TreeHandle();
  if (!h || !item_id_) return r;
  // The item goes in the rectangle.
  std::memcpy(static_cast<void*>(&r), &item_id_, sizeof(item_id_));
  if (!SendMessageW(h, TVM_GETITEMRECT, text_only ? 1 : 0, LPARAM(&r)))
    r = RECT{};
  return r;
}

// Counted over parent_ rather than the control, so it still works when the items are gone.
// FreeNodes needs that when Clear is called without a window.
int TTreeNode::Level() const {
  int level = 0;
  for (TTreeNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

TTreeNode* TTreeNode::GetFirstChild() const {
  HWND h = TreeHandle();
  if (!h || !item_id_) return nullptr;
  return owner_->GetNode(NextItem(h, TVGN_CHILD, item_id_));
}

TTreeNode* TTreeNode::GetLastChild() const {
  TTreeNode* c = GetFirstChild();
  while (c)
    if (TTreeNode* n = c->GetNextSibling())
      c = n;
    else
      break;
  return c;
}

TTreeNode* TTreeNode::GetNextSibling() const {
  HWND h = TreeHandle();
  if (!h || !item_id_) return nullptr;
  return owner_->GetNode(NextItem(h, TVGN_NEXT, item_id_));
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  HWND h = TreeHandle();
  if (!h || !item_id_) return nullptr;
  return owner_->GetNode(NextItem(h, TVGN_PREVIOUS, item_id_));
}

// Count, Item and Index walk the siblings with messages at each step, so a loop that calls Item(i)
// for each i takes quadratic time. Walk with GetFirstChild and GetNextSibling instead.
int TTreeNode::Count() const {
  int n = 0;
  for (TTreeNode* c = GetFirstChild(); c; c = c->GetNextSibling()) ++n;
  return n;
}

TTreeNode* TTreeNode::Item(int index) const {
  TTreeNode* c = GetFirstChild();
  while (c && index-- > 0) c = c->GetNextSibling();
  if (!c || index > 0) throw EListError("Tree view index out of bounds");
  return c;
}

int TTreeNode::Index() const {
  int n = 0;
  for (TTreeNode* c = GetPrevSibling(); c; c = c->GetPrevSibling()) ++n;
  return n;
}

// The place in the display order of the whole tree, from 0, collapsed nodes included. With A
// holding B and C, followed by D, the index of D is 3: GetPrev leads to C, B and A.
int TTreeNode::AbsoluteIndex() const {
  int n = 0;
  for (TTreeNode* c = GetPrev(); c; c = c->GetPrev()) ++n;
  return n;
}

// True for an ancestor at any height, not just the direct parent; a node is not its own parent.
bool TTreeNode::HasAsParent(const TTreeNode* node) const {
  if (!node) return false;
  for (TTreeNode* p = parent_; p; p = p->parent_)
    if (p == node) return true;
  return false;
}

// Steps in display order: the first child, else the next sibling of the node or of its nearest
// ancestor that has one. With A holding B and C, followed by D, C has neither child nor sibling,
// so the search climbs to A and finds D.
TTreeNode* TTreeNode::GetNext() const {
  if (TTreeNode* c = GetFirstChild()) return c;
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (TTreeNode* s = n->GetNextSibling()) return s;
  return nullptr;
}

// The reverse of GetNext: the deepest last descendant of the previous sibling, or the parent when
// there is none. From D in the same tree this goes to A and down to C; from B it gives A.
TTreeNode* TTreeNode::GetPrev() const {
  TTreeNode* p = GetPrevSibling();
  if (!p) return parent_;
  while (TTreeNode* last = p->GetLastChild()) p = last;
  return p;
}

TTreeNode* TTreeNode::GetNextVisible() const {
  HWND h = TreeHandle();
  if (!h || !item_id_) return nullptr;
  return owner_->GetNode(NextItem(h, TVGN_NEXTVISIBLE, item_id_));
}

TTreeNode* TTreeNode::GetPrevVisible() const {
  HWND h = TreeHandle();
  if (!h || !item_id_) return nullptr;
  return owner_->GetNode(NextItem(h, TVGN_PREVIOUSVISIBLE, item_id_));
}

// With a window this differs from a plain delete in one way that matters to derived nodes:
// HandleNotify raises OnDeletion before it destroys the node, so the handler sees the whole
// object. Called again from that handler it does nothing, as deleting_ is set by then.
void TTreeNode::Delete() {
  // The item's TVN_DELETEITEM frees this node (and those of its children).
  if (HWND h = TreeHandle(); h && item_id_ && !deleting_) {
    SendMessageW(h, TVM_DELETEITEM, 0, LPARAM(item_id_));
    return;
  }
  if (!deleting_) delete this;
}

void TTreeNode::DeleteChildren() {
  HWND h = TreeHandle();
  if (!h || !item_id_) return;
  HTREEITEM self = item_id_;
  // The first child is asked for anew on each turn, since the last one is gone and handlers may
  // have changed the rest. A refused deletion ends the loop, which would otherwise get the same
  // child forever.
  while (HTREEITEM c = NextItem(h, TVGN_CHILD, self)) {
    if (!SendMessageW(h, TVM_DELETEITEM, 0, LPARAM(c))) break;
    if (owner_->GetNode(self) != this) return;
  }
}

// An empty compare makes SortTrampoline turn to OnCompare when it is set, so the order is by text
// only without such a handler.
bool TTreeNode::AlphaSort(bool recurse) {
  return CustomSort(nullptr, 0, recurse);
}

namespace {

// Lives on the caller's stack and points to the caller's compare. That is enough because
// SendMessage returns only after the sort is done.
struct SortContext {
  TCustomTreeView* tree;
  const TTVCompareProc* compare;
  intptr_t data;
};

// The control passes the lParam of the two items, which are the nodes themselves. The compare
// given by the caller comes first, then OnCompare, then the texts.
int SortTrampoline(LPARAM a, LPARAM b, LPARAM context) {
  auto* ctx = reinterpret_cast<SortContext*>(context);
  auto* n1 = reinterpret_cast<TTreeNode*>(a);
  auto* n2 = reinterpret_cast<TTreeNode*>(b);
  if (ctx->compare && *ctx->compare) return (*ctx->compare)(n1, n2, ctx->data);
  if (ctx->tree->OnCompare) {
    int r = 0;
    ctx->tree->OnCompare(ctx->tree, n1, n2, ctx->data, r);
    return r;
  }
  return AnsiCompareStr(n1 ? n1->Text() : "", n2 ? n2->Text() : "");
}

// Sorts the children of one item and, with recurse, those of each child that has any. The result
// tells of the top level of the call, not of the deeper ones.
bool SortChildrenOf(HWND h, HTREEITEM parent, SortContext& ctx,
                    TTreeNodes* nodes, bool recurse) {
  TVSORTCB cb;
  cb.hParent = parent;
  cb.lpfnCompare = &SortTrampoline;
  cb.lParam = LPARAM(&ctx);
  if (!SendMessageW(h, TVM_SORTCHILDRENCB, 0, LPARAM(&cb))) return false;
  if (recurse) {
    // TVI_ROOT is a marker and not a real item, so its first child has to be asked for with
    // TVGN_ROOT and no item.
    for (HTREEITEM c = NextItem(h, parent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD,
                                parent == TVI_ROOT ? nullptr : parent);
         c; c = NextItem(h, TVGN_NEXT, c))
      if (NextItem(h, TVGN_CHILD, c)) SortChildrenOf(h, c, ctx, nodes, true);
  }
  return true;
}

}  // namespace

bool TTreeNode::EditText() {
  HWND h = TreeHandle();
  return h && item_id_ &&
         SendMessageW(h, TVM_EDITLABELW, 0, LPARAM(item_id_)) != 0;
}

// Acts only while this node is the one being edited. A cancelled edit comes back to HandleNotify
// with a null text, which leaves the node as it was.
void TTreeNode::EndEdit(bool cancel) {
  HWND h = TreeHandle();
  if (h && TreeView()->edited_ == this)
    SendMessageW(h, TVM_ENDEDITLABELNOW, cancel, 0);
}

bool TTreeNode::CustomSort(const TTVCompareProc& compare, intptr_t data,
                           bool recurse) {
  HWND h = TreeHandle();
  if (!h || !item_id_) return false;
  SortContext ctx{TreeView(), &compare, data};
  return SortChildrenOf(h, item_id_, ctx, owner_, recurse);
}

// Copies the values but neither the place in the tree nor the children, and takes data_ as a plain
// pointer, so both nodes then refer to the same data.
void TTreeNode::Assign(TPersistent* source) {
  auto* node = dynamic_cast<TTreeNode*>(source);
  if (!node) {
    TPersistent::Assign(source);
    return;
  }
  data_ = node->data_;
  image_index_ = node->image_index_;
  selected_index_ = node->selected_index_;
  overlay_index_ = node->overlay_index_;
  state_index_ = node->state_index_;
  // Asked through the method, not the field, so a source that has real children passes on true
  // even if its flag was never set.
  has_children_ = node->HasChildren();
  text_ = node->text_;
  StoreFields(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE |
              TVIF_CHILDREN);
}

// ---------------------------------------------------------------------------
// TTreeNodes

TTreeNodes::~TTreeNodes() {
  // What is left goes without events: the tree is past its destroying
  // phase, or never had a window.
  while (!nodes_.empty()) {
    TTreeNode* n = nodes_.back();
    n->item_id_ = nullptr;
    n->deleting_ = true;
    n->parent_ = nullptr;
    delete n;  // deleting_ set: it only leaves the list
  }
}

// The slot is kept in the node so that Unlink need not search the list.
void TTreeNodes::Link(TTreeNode* node) {
  node->list_index_ = nodes_.size();
  nodes_.push_back(node);
}

// Removal moves the last node into the free slot: taking A out of A B C gives C B, with C now at
// 0. The order of nodes_ is therefore not that of the tree. SIZE_MAX marks a node that is not
// listed, and the check lets such a node through without harm.
void TTreeNodes::Unlink(TTreeNode* node) {
  size_t i = node->list_index_;
  if (i >= nodes_.size() || nodes_[i] != node) return;
  nodes_[i] = nodes_.back();
  nodes_[i]->list_index_ = i;
  nodes_.pop_back();
  node->list_index_ = SIZE_MAX;
}

HWND TTreeNodes::Handle() const { return owner_ ? owner_->Handle() : nullptr; }

int TTreeNodes::Count() const { return int(nodes_.size()); }

TTreeNode* TTreeNodes::GetFirstNode() const {
  if (!owner_ || !owner_->HandleAllocated()) return nullptr;
  return GetNode(NextItem(owner_->Handle(), TVGN_ROOT, nullptr));
}

TTreeNode* TTreeNodes::Item(int index) const {
  TTreeNode* n = GetFirstNode();
  while (n && index-- > 0) n = n->GetNext();
  if (!n || index > 0) throw EListError("Tree view index out of bounds");
  return n;
}

// No table is kept: the lParam that InsertItem stored is the node. A null item gives null, so the
// navigation methods can pass on the control's answer unchecked.
TTreeNode* TTreeNodes::GetNode(HTREEITEM item) const {
  if (!item || !owner_ || !owner_->HandleAllocated()) return nullptr;
  TVITEMW tv;
  tv.mask = TVIF_HANDLE | TVIF_PARAM;
  tv.hItem = item;
  if (!SendMessageW(owner_->Handle(), TVM_GETITEMW, 0, LPARAM(&tv)))
    return nullptr;
  return reinterpret_cast<TTreeNode*>(tv.lParam);
}

// This and the methods below differ in what they pass to InternalAdd. A sibling given to the Add
// forms names just the parent; the new node goes last or first among its children, not beside the
// sibling. The Insert forms put it right before the sibling. A null node means the top level.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, std::string_view text) {
  return InternalAdd(sibling, text, nullptr, naAdd);
}
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, std::string_view text,
                                 void* data) {
  return InternalAdd(sibling, text, data, naAdd);
}
TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, std::string_view text) {
  return InternalAdd(sibling, text, nullptr, naAddFirst);
}
TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* sibling, std::string_view text,
                                      void* data) {
  return InternalAdd(sibling, text, data, naAddFirst);
}
TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, std::string_view text) {
  return InternalAdd(parent, text, nullptr, naAddChild);
}
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, std::string_view text,
                                      void* data) {
  return InternalAdd(parent, text, data, naAddChild);
}
TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, std::string_view text) {
  return InternalAdd(parent, text, nullptr, naAddChildFirst);
}
TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* parent,
                                           std::string_view text, void* data) {
  return InternalAdd(parent, text, data, naAddChildFirst);
}
TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, std::string_view text) {
  return InternalAdd(sibling, text, nullptr, naInsert);
}
TTreeNode* TTreeNodes::InsertObject(TTreeNode* sibling, std::string_view text,
                                    void* data) {
  return InternalAdd(sibling, text, data, naInsert);
}

TTreeNode* TTreeNodes::InternalAdd(TTreeNode* relative, std::string_view text,
                                   void* data, TNodeAttachMode mode) {
  if (!owner_) throw EInvalidOperation("Tree nodes without a tree view");
  // A node gets its item at once, so the window must exist first. Adding nodes can thus bring
  // about the window's creation.
  owner_->HandleNeeded();
  if (!owner_->HandleAllocated())
    throw EInvalidOperation("Control '" + owner_->Name() +
                            "' has no parent window");
  TTreeNode* parent = nullptr;
  HTREEITEM after = TVI_LAST;
  switch (mode) {
    case naAdd:
      parent = relative ? relative->parent_ : nullptr;
      break;
    case naAddFirst:
      parent = relative ? relative->parent_ : nullptr;
      after = TVI_FIRST;
      break;
    case naAddChild:
      parent = relative;
      break;
    case naAddChildFirst:
      parent = relative;
      after = TVI_FIRST;
      break;
    case naInsert:
      parent = relative ? relative->parent_ : nullptr;
      if (relative) {
        // The control inserts after an item, so a place before `relative` is one after its
        // previous sibling. With A, B, C, inserting at B goes after A; inserting at A finds no
        // previous sibling and uses TVI_FIRST.
        TTreeNode* prev = relative->GetPrevSibling();
        after = prev ? prev->item_id_ : TVI_FIRST;
      }
      break;
  }
  TTreeNode* node = owner_->CreateNode();
  // Text and data are set before the insertion, which reads the text from the node.
  node->text_ = text;
  node->data_ = data;
  try {
    InsertItem(node, parent, after);
  } catch (...) {
    // The failed node has no item and no children; with deleting_ set, its destructor skips that
    // work.
    node->deleting_ = true;
    delete node;
    throw;
  }
  return node;
}

// Serves new nodes as well as those that CreateWnd carries over from an old window. The latter are
// still in nodes_, so they are not linked again.
void TTreeNodes::InsertItem(TTreeNode* node, TTreeNode* parent,
                            HTREEITEM after) {
  HWND h = owner_->Handle();
  std::u16string text = Utf8ToUtf16(node->text_);
  TVINSERTSTRUCTW is;
  is.hParent = parent ? parent->item_id_ : TVI_ROOT;
  is.hInsertAfter = after;
  is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  is.item.pszText = text.data();
  is.item.iImage = I_IMAGECALLBACK;
  is.item.iSelectedImage = I_IMAGECALLBACK;
  // This pointer is what GetNode, the sort and the notifications later read back.
  is.item.lParam = LPARAM(node);
  auto item = reinterpret_cast<HTREEITEM>(
      SendMessageW(h, TVM_INSERTITEMW, 0, LPARAM(&is)));
  if (!item) throw EOutOfResources("Failed to insert a tree view item");
  // Set after the null check, so a failed insertion leaves the node unlinked and without an item.
  node->item_id_ = item;
  node->parent_ = parent;
  if (node->list_index_ == SIZE_MAX) Link(node);
  if (node->has_children_ || node->overlay_index_ >= 0 ||
      node->state_index_ >= 0)
    node->StoreFields(TVIF_CHILDREN | TVIF_STATE);
}

void TTreeNodes::FreeNodes() {
  // Children before their parents (nodes are made after their parents).
  std::vector<TTreeNode*> all = nodes_;
  std::stable_sort(all.begin(), all.end(), [](TTreeNode* a, TTreeNode* b) {
    return a->Level() > b->Level();
  });
  // All nodes are marked before the first event, so a handler that calls Delete on any of them
  // does nothing, and no destructor goes looking for children. The loops run over a copy because
  // each deletion changes nodes_.
  for (TTreeNode* n : all) n->deleting_ = true;
  for (TTreeNode* n : all) {
    if (owner_) owner_->Delete(n);
    n->item_id_ = nullptr;
    n->parent_ = nullptr;
    delete n;
  }
}

void TTreeNodes::Clear() {
  if (owner_ && owner_->HandleAllocated()) {
    BeginUpdate();
    // The control reports each item with TVN_DELETEITEM, and HandleNotify frees its node.
    // FreeNodes below is for nodes without items, such as those saved between two windows.
    SendMessageW(owner_->Handle(), TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
    EndUpdate();
  }
  // Emptied before FreeNodes, so that no saved entry is left pointing to a freed node.
  if (owner_) owner_->saved_.clear();
  if (!nodes_.empty()) FreeNodes();
}

// Calls nest: painting is switched off at the first and on again at the matching last EndUpdate,
// which repaints everything because changes made in between were not drawn. A surplus EndUpdate is
// ignored.
void TTreeNodes::BeginUpdate() {
  if (update_count_++ == 0 && owner_ && owner_->HandleAllocated())
    SendMessageW(owner_->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate() {
  if (update_count_ == 0) return;
  if (--update_count_ == 0 && owner_ && owner_->HandleAllocated()) {
    SendMessageW(owner_->Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(owner_->Handle(), nullptr, TRUE);
  }
}

// ---------------------------------------------------------------------------
// TCustomTreeView

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : TWinControl(owner), items_(this) {
  ControlStyle().Exclude(csCaptureMouse);
  ControlStyle().Include(csDisplayDragImage);
  ControlStyle().Include(csReflector);
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  image_link_.OnChange = [this](TObject* s) { ImageListChange(s); };
  state_link_.OnChange = [this](TObject* s) { ImageListChange(s); };
}

TCustomTreeView::~TCustomTreeView() {
  // The links are members of this object and the image lists may live longer, so they must not
  // keep pointers to them.
  if (images_) images_->UnRegisterChanges(&image_link_);
  if (state_images_) state_images_->UnRegisterChanges(&state_link_);
}

void TCustomTreeView::PublishProperties(TPublished<TCustomTreeView>& p) {
  p.Enumeration("BorderStyle", kFormBorderStyleNames,
                &TCustomTreeView::BorderStyle,
                &TCustomTreeView::SetBorderStyle);
  p.Ordinal("Indent", &TCustomTreeView::Indent, &TCustomTreeView::SetIndent);
  p.Boolean("HideSelection", &TCustomTreeView::HideSelection,
            &TCustomTreeView::SetHideSelection);
  p.Boolean("ReadOnly", &TCustomTreeView::ReadOnly,
            &TCustomTreeView::SetReadOnly);
  p.Boolean("ShowButtons", &TCustomTreeView::ShowButtons,
            &TCustomTreeView::SetShowButtons);
  p.Boolean("ShowLines", &TCustomTreeView::ShowLines,
            &TCustomTreeView::SetShowLines);
  p.Boolean("ShowRoot", &TCustomTreeView::ShowRoot,
            &TCustomTreeView::SetShowRoot);
  p.Boolean("ToolTips", &TCustomTreeView::ToolTips,
            &TCustomTreeView::SetToolTips);
  p.Object("Images", &TCustomTreeView::Images, &TCustomTreeView::SetImages);
  p.Boolean("TabStop", &TCustomTreeView::TabStop, &TCustomTreeView::SetTabStop);
}

// The single source of the style bits, for a new window in CreateParams and for a live one in
// SetStyleFlag. Editing, selection and tooltips are stored in the opposite sense to their style
// bits, hence the negations.
DWORD TCustomTreeView::TreeStyle() const {
  DWORD s = 0;
  if (show_buttons_) s |= TVS_HASBUTTONS;
  if (show_lines_) s |= TVS_HASLINES;
  if (show_root_) s |= TVS_LINESATROOT;
  if (!read_only_) s |= TVS_EDITLABELS;
  if (!hide_selection_) s |= TVS_SHOWSELALWAYS;
  if (!tool_tips_) s |= TVS_NOTOOLTIPS;
  if (check_boxes_) s |= TVS_CHECKBOXES;
  return s;
}

void TCustomTreeView::SetStyleFlag(bool& flag, bool v) {
  if (flag == v) return;
  flag = v;
  if (!HandleAllocated()) return;
  // The control reads its style as it paints and handles input.
  constexpr DWORD kMask = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                          TVS_EDITLABELS | TVS_SHOWSELALWAYS | TVS_NOTOOLTIPS |
                          TVS_CHECKBOXES;
  HWND h = Handle();
  DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
  SetWindowLongW(h, GWL_STYLE, LONG((style & ~kMask) | TreeStyle()));
  InvalidateRect(h, nullptr, TRUE);
}

void TCustomTreeView::SetBorderStyle(TBorderStyle v) {
  // Any border other than none is taken as a single one. The border is decided in CreateParams, so
  // a change needs a new window.
  if (v != bsNone) v = bsSingle;
  if (border_style_ == v) return;
  border_style_ = v;
  RecreateWnd();
}

void TCustomTreeView::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"SysTreeView32");
  params.Style |= TreeStyle();
  if (border_style_ == bsSingle) {
    if (Ctl3D())
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
  // Without these class styles a change of size does not repaint the whole control.
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TCustomTreeView::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  HWND h = Handle();
  SendMessageW(h, TVM_SETINDENT, WPARAM(indent_), 0);
  SendImageList(TVSIL_NORMAL, images_);
  SendImageList(TVSIL_STATE, state_images_);
  if (saved_.empty()) return;
  // The nodes the old window had, in their order, silently.
  std::vector<SavedNode> saved;
  // Taking the list out leaves saved_ empty, which Dispatch requires before it saves the nodes
  // again. While recreating_ is set, HandleNotify raises no selection or expansion events.
  saved.swap(saved_);
  TTreeNode* selected = saved_selected_;
  saved_selected_ = nullptr;
  recreating_ = true;
  std::vector<TTreeNode*> parents;
  for (const SavedNode& s : saved) {
    // `parents` holds the path to the current node and is cut to its level. For levels 0, 1, 2, 1
    // the fourth node cuts it to one entry, so its parent is the first node. This relies on saved_
    // being in display order, where a parent precedes its children.
    parents.resize(size_t(s.level));
    TTreeNode* parent = parents.empty() ? nullptr : parents.back();
    items_.InsertItem(s.node, parent, TVI_LAST);
    s.node->StoreFields(TVIF_CHILDREN | TVIF_STATE);
    parents.push_back(s.node);
  }
  // A second pass, because an item can be expanded only once its children are in.
  for (const SavedNode& s : saved)
    if (s.expanded)
      SendMessageW(h, TVM_EXPAND, TVE_EXPAND, LPARAM(s.node->item_id_));
  if (selected && selected->item_id_)
    SendMessageW(h, TVM_SELECTITEM, TVGN_CARET, LPARAM(selected->item_id_));
  recreating_ = false;
}

void TCustomTreeView::SendImageList(UINT which, TCustomImageList* list) {
  if (!HandleAllocated()) return;
  SendMessageW(Handle(), TVM_SETIMAGELIST, which,
               LPARAM(list ? list->Handle() : nullptr));
}

void TCustomTreeView::ImageListChange(TObject* sender) {
  // Two separate tests, as the same list may serve for both normal and state images.
  if (sender == images_) SendImageList(TVSIL_NORMAL, images_);
  if (sender == state_images_) SendImageList(TVSIL_STATE, state_images_);
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
}

void TCustomTreeView::SetImages(TCustomImageList* images) {
  if (WatchImageList(this, images_, image_link_, images))
    SendImageList(TVSIL_NORMAL, images_);
}

void TCustomTreeView::SetStateImages(TCustomImageList* images) {
  if (WatchImageList(this, state_images_, state_link_, images))
    SendImageList(TVSIL_STATE, state_images_);
}

void TCustomTreeView::Notification(TComponent* component,
                                   TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) {
    // The list is being freed: the pointer is dropped and the control told to forget the handle
    // before it paints again.
    images_ = nullptr;
    SendImageList(TVSIL_NORMAL, nullptr);
  }
  if (component == state_images_) {
    state_images_ = nullptr;
    SendImageList(TVSIL_STATE, nullptr);
  }
}

TTreeNode* TCustomTreeView::CreateNode() { return new TTreeNode(&items_); }

TTreeNode* TCustomTreeView::Selected() const {
  if (!HandleAllocated()) return nullptr;
  return items_.GetNode(NextItem(handle_, TVGN_CARET, nullptr));
}

void TCustomTreeView::SetSelected(TTreeNode* node) {
  if (!HandleAllocated()) return;
  SendMessageW(handle_, TVM_SELECTITEM, TVGN_CARET,
               LPARAM(node ? node->item_id_ : nullptr));
}

int TCustomTreeView::Indent() const {
  // The control may adjust the width it was given, so its own value counts while there is a
  // window. SetIndent also stores the value for the next window.
  if (HandleAllocated()) return int(SendMessageW(handle_, TVM_GETINDENT, 0, 0));
  return indent_;
}

void TCustomTreeView::SetIndent(int v) {
  indent_ = v;
  if (HandleAllocated()) SendMessageW(handle_, TVM_SETINDENT, WPARAM(v), 0);
}

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) {
  if (!HandleAllocated()) return nullptr;
  TVHITTESTINFO ht;
  ht.pt = POINT{x, y};
  SendMessageW(handle_, TVM_HITTEST, 0, LPARAM(&ht));
  return items_.GetNode(ht.hItem);
}

THitTests TCustomTreeView::GetHitTestInfoAt(int x, int y) {
  THitTests r;
  if (!HandleAllocated()) return r;
  TVHITTESTINFO ht;
  ht.pt = POINT{x, y};
  SendMessageW(handle_, TVM_HITTEST, 0, LPARAM(&ht));
  static constexpr std::pair<UINT, THitTest> kMap[] = {
      {TVHT_ABOVE, htAbove},
      {TVHT_BELOW, htBelow},
      {TVHT_NOWHERE, htNowhere},
      {TVHT_ONITEMBUTTON, htOnButton},
      {TVHT_ONITEMICON, htOnIcon},
      {TVHT_ONITEMINDENT, htOnIndent},
      {TVHT_ONITEMLABEL, htOnLabel},
      {TVHT_ONITEMRIGHT, htOnRight},
      {TVHT_ONITEMSTATEICON, htOnStateIcon},
      {TVHT_TOLEFT, htToLeft},
      {TVHT_TORIGHT, htToRight}};
  for (auto [flag, hit] : kMap)
    if (ht.flags & flag) r.Include(hit);
  // TVHT_ONITEM is a combination of the icon, label and state icon bits, so it cannot stand for
  // one place in the table. A point on the label gives both htOnLabel and htOnItem.
  if (ht.flags & TVHT_ONITEM) r.Include(htOnItem);
  return r;
}

bool TCustomTreeView::AlphaSort(bool recurse) {
  return CustomSort(nullptr, 0, recurse);
}

bool TCustomTreeView::CustomSort(const TTVCompareProc& compare, intptr_t data,
                                 bool recurse) {
  if (!HandleAllocated()) return false;
  SortContext ctx{this, &compare, data};
  return SortChildrenOf(handle_, TVI_ROOT, ctx, &items_, recurse);
}

bool TCustomTreeView::IsEditing() {
  return HandleAllocated() &&
         SendMessageW(Handle(), TVM_GETEDITCONTROL, 0, 0) != 0;
}

void TCustomTreeView::FullExpand() {
  for (TTreeNode* n = items_.GetFirstNode(); n; n = n->GetNextSibling())
    n->Expand(true);
}

void TCustomTreeView::FullCollapse() {
  for (TTreeNode* n = items_.GetFirstNode(); n; n = n->GetNextSibling())
    n->Collapse(true);
}

// The methods from here to GetSelectedIndex pass events on. The Can forms start from true, so
// without a handler everything is allowed; Delete just reports and frees nothing.
bool TCustomTreeView::CanChange(TTreeNode* node) {
  bool allow = true;
  if (OnChanging) OnChanging(this, node, allow);
  return allow;
}
void TCustomTreeView::Change(TTreeNode* node) {
  if (OnChange) OnChange(this, node);
}
bool TCustomTreeView::CanExpand(TTreeNode* node) {
  bool allow = true;
  if (OnExpanding) OnExpanding(this, node, allow);
  return allow;
}
void TCustomTreeView::Expand(TTreeNode* node) {
  if (OnExpanded) OnExpanded(this, node);
}
bool TCustomTreeView::CanCollapse(TTreeNode* node) {
  bool allow = true;
  if (OnCollapsing) OnCollapsing(this, node, allow);
  return allow;
}
void TCustomTreeView::Collapse(TTreeNode* node) {
  if (OnCollapsed) OnCollapsed(this, node);
}
bool TCustomTreeView::CanEdit(TTreeNode* node) {
  bool allow = true;
  if (OnEditing) OnEditing(this, node, allow);
  return allow;
}
// The text goes by reference: HandleNotify stores whatever it holds afterwards.
void TCustomTreeView::Edit(TTreeNode* node, std::string& text) {
  if (OnEdited) OnEdited(this, node, text);
}
void TCustomTreeView::Delete(TTreeNode* node) {
  if (OnDeletion) OnDeletion(this, node);
}
void TCustomTreeView::GetImageIndex(TTreeNode* node) {
  if (OnGetImageIndex) OnGetImageIndex(this, node);
}
void TCustomTreeView::GetSelectedIndex(TTreeNode* node) {
  if (OnGetSelectedIndex) OnGetSelectedIndex(this, node);
}

void TCustomTreeView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_NOTIFY:
      HandleNotify(m);
      return;
    case WM_DESTROY:
      // The control frees its items with the window without a word. While
      // the tree lives its nodes outlast the window (kept for the next
      // one); with the tree they go now, each told through OnDeletion.
      if (ComponentState().Contains(csDestroying)) {
        saved_.clear();
        items_.FreeNodes();
      } else if (!items_.nodes_.empty() && saved_.empty()) {
        // Selection, order, children and expansion are all read from the control, so this has to
        // happen before the window goes and before the item_id_ values are cleared in the last
        // loop.
        saved_selected_ = Selected();
        for (TTreeNode* n = items_.GetFirstNode(); n; n = n->GetNext()) {
          n->has_children_ = n->HasChildren();
          saved_.push_back(SavedNode{n, n->Level(), n->Expanded()});
        }
        for (const SavedNode& s : saved_) s.node->item_id_ = nullptr;
      }
      break;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

// Turns the control's notifications into events. For the ones that ask permission a nonzero Result
// forbids the action, which is why the answers of the Can methods are negated. The A and W
// structures have the same layout, so one cast serves both codes.
void TCustomTreeView::HandleNotify(TMessage& m) {
  auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
  auto* tv = reinterpret_cast<NMTREEVIEWW*>(m.LParam);
  bool quiet = recreating_ || ComponentState().Contains(csDestroying);
  auto node_of = [](LPARAM p) { return reinterpret_cast<TTreeNode*>(p); };
  m.Result = 0;
  switch (hdr->code) {
    case TVN_SELCHANGINGA:
    case TVN_SELCHANGINGW:
      if (!quiet) m.Result = !CanChange(node_of(tv->itemNew.lParam));
      return;
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW:
      if (!quiet) Change(node_of(tv->itemNew.lParam));
      return;
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW: {
      if (quiet || manual_notify_) return;
      TTreeNode* node = node_of(tv->itemNew.lParam);
      if (!node) return;
      bool allow =
          tv->action == TVE_COLLAPSE ? CanCollapse(node) : CanExpand(node);
      m.Result = !allow;
      return;
    }
    case TVN_ITEMEXPANDEDA:
    case TVN_ITEMEXPANDEDW: {
      if (quiet || manual_notify_) return;
      TTreeNode* node = node_of(tv->itemNew.lParam);
      if (!node) return;
      if (tv->action == TVE_COLLAPSE)
        Collapse(node);
      else
        Expand(node);
      return;
    }
    case TVN_DELETEITEMA:
    case TVN_DELETEITEMW: {
      TTreeNode* node = node_of(tv->itemOld.lParam);
      if (node == edited_) edited_ = nullptr;
      if (!node || recreating_) return;
      // True when ~TTreeNode sent the deletion itself: it sets deleting_ and clears item_id_
      // first. The event is raised in that case too, but the node is not deleted again.
      bool own_destructor = node->deleting_ && !node->item_id_;
      // Set before the event, so that a handler calling Delete on this node does nothing, and so
      // that the destructor below only unlinks it.
      node->deleting_ = true;
      Delete(node);
      node->item_id_ = nullptr;
      if (!own_destructor) delete node;
      return;
    }
    case TVN_GETDISPINFOA:
    case TVN_GETDISPINFOW: {
      auto* di = reinterpret_cast<NMTVDISPINFOW*>(m.LParam);
      TTreeNode* node = node_of(di->item.lParam);
      if (!node || node->deleting_) return;
      if (di->item.mask & TVIF_IMAGE) {
        // The event comes first because its handler may set the index on the node; the answer is
        // read afterwards.
        GetImageIndex(node);
        di->item.iImage = node->image_index_;
      }
      if (di->item.mask & TVIF_SELECTEDIMAGE) {
        GetSelectedIndex(node);
        di->item.iSelectedImage = node->selected_index_;
      }
      return;
    }
    case TVN_BEGINLABELEDITA:
    case TVN_BEGINLABELEDITW: {
      auto* di = reinterpret_cast<NMTVDISPINFOW*>(m.LParam);
      TTreeNode* node = node_of(di->item.lParam);
      m.Result = node && !CanEdit(node);
      // edited_ is noted only when the edit may go ahead; EndEdit relies on it.
      if (!m.Result) edited_ = node;
      return;
    }
    case TVN_ENDLABELEDITA:
    case TVN_ENDLABELEDITW: {
      auto* di = reinterpret_cast<NMTVDISPINFOW*>(m.LParam);
      TTreeNode* node = node_of(di->item.lParam);
      edited_ = nullptr;
      // A null text means that the edit was cancelled.
      if (!node || !di->item.pszText) return;
      // Node texts are UTF-8, so the wide form is converted and the narrow one taken as it is.
      std::string text =
          hdr->code == TVN_ENDLABELEDITW
              ? Utf16ToUtf8(di->item.pszText)
              : std::string(reinterpret_cast<const char*>(di->item.pszText));
      Edit(node, text);
      // Result stays 0, so the control does not take the typed text itself. SetText stores the
      // text, with any change made by the handler, and writes it to the item.
      node->SetText(text);
      return;
    }
    default:
      m.Unhandled = true;
      return;
  }
}

}  // namespace qs

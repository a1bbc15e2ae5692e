// The framework's wrappers of the common controls: the tree view over
// "SysTreeView32" (TCustomTreeView, TTreeView, TTreeNodes, TTreeNode) here,
// the tab and page controls (PageControl.h) and the status bar
// (StatusBarCtrl.h) with it.
//
// Each windowed wrapper registers a window class named after its own class
// ("TTreeView", "TShellTree" ...) that behaves as the standard class
// (CreateSubClass), and turns the notifications its parent reflects to it
// (CN_NOTIFY, CN_COMMAND) into its events, inside the call that caused them.
//
// Tree nodes. Every item of the control carries its TTreeNode object in the
// item's lParam, and the nodes are kept in step with the items: a node made
// by TTreeNodes inserts its item at once, and the item's TVN_DELETEITEM
// frees its node (after OnDeletion), whoever deleted the item (Delete,
// DeleteChildren, Clear, a collapse with reset). Free nodes with Delete();
// a node is also freed with its tree. A descendant supplies its own node
// class through CreateNode. Items need the window: adding a node to a tree
// with no parent window raises EInvalidOperation. RecreateWnd keeps the
// nodes (the same objects) with their texts, images, children flags,
// expansion and the selection; the events stay silent meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Records.h"
#include "platform/ctrls/TreeView.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/HeaderCtrl.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/StatusBarCtrl.h"

namespace qs {

class TTreeNode;
class TTreeNodes;
class TCustomTreeView;

enum TNodeAttachMode {
  naAdd,
  naAddFirst,
  naAddChild,
  naAddChildFirst,
  naInsert
};

enum THitTest {
  htAbove,
  htBelow,
  htNowhere,
  htOnItem,
  htOnButton,
  htOnIcon,
  htOnIndent,
  htOnLabel,
  htOnRight,
  htOnStateIcon,
  htToLeft,
  htToRight
};
using THitTests = TSet<THitTest>;

using TTVChangingEvent =
    std::function<void(TObject* sender, TTreeNode* node, bool& allow_change)>;
using TTVChangedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVExpandingEvent = std::function<void(TObject* sender, TTreeNode* node,
                                             bool& allow_expansion)>;
using TTVCollapsingEvent =
    std::function<void(TObject* sender, TTreeNode* node, bool& allow_collapse)>;
using TTVExpandedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVEditingEvent =
    std::function<void(TObject* sender, TTreeNode* node, bool& allow_edit)>;
using TTVEditedEvent =
    std::function<void(TObject* sender, TTreeNode* node, std::string& text)>;
using TTVCompareEvent =
    std::function<void(TObject* sender, TTreeNode* node1, TTreeNode* node2,
                       intptr_t data, int& compare)>;
// Orders two nodes for CustomSort: negative, zero or positive.
using TTVCompareProc =
    std::function<int(TTreeNode* node1, TTreeNode* node2, intptr_t data)>;

class TTreeNode : public TPersistent {
  QS_CLASS(TTreeNode, TPersistent)
 public:
  using TCreateArg = TTreeNodes*;
  explicit TTreeNode(TTreeNodes* owner);
  // Deletes the node's item (and so its children) when it still has one.
  ~TTreeNode() override;

  TTreeNodes* Owner() const { return owner_; }
  TCustomTreeView* TreeView() const;
  HTREEITEM ItemId() const { return item_id_; }
  // True while the node is being deleted (from OnDeletion on).
  bool Deleting() const { return deleting_; }

  const std::string& Text() const { return text_; }
  void SetText(std::string_view text);
  void* Data() const { return data_; }
  void SetData(void* data) { data_ = data; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int v);
  int SelectedIndex() const { return selected_index_; }
  void SetSelectedIndex(int v);
  // An overlay image of the list (0-based, as the list's overlays); -1 none.
  int OverlayIndex() const { return overlay_index_; }
  void SetOverlayIndex(int v);
  // The state image (1-based in the state list); -1 none.
  int StateIndex() const { return state_index_; }
  void SetStateIndex(int v);

  // Shows the expansion button even before the node has children (the
  // children are added in OnExpanding).
  bool HasChildren() const;
  void SetHasChildren(bool v);
  bool Expanded() const;
  void SetExpanded(bool v);
  void Expand(bool recurse);
  void Collapse(bool recurse);
  bool Selected() const;
  void SetSelected(bool v);
  bool Focused() const;
  bool IsVisible() const;
  void MakeVisible();
  // The item's row, or only its label; empty when not shown.
  RECT DisplayRect(bool text_only) const;

  TTreeNode* Parent() const { return parent_; }
  int Level() const;
  int Count() const;
  TTreeNode* Item(int index) const;
  int Index() const;
  int AbsoluteIndex() const;
  bool HasAsParent(const TTreeNode* node) const;
  TTreeNode* GetFirstChild() const;
  TTreeNode* GetLastChild() const;
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  TTreeNode* GetNextChild(const TTreeNode* child) const {
    return child ? child->GetNextSibling() : nullptr;
  }
  // The next node in the whole tree's order (children first), or null.
  TTreeNode* GetNext() const;
  TTreeNode* GetPrev() const;
  TTreeNode* GetNextVisible() const;
  TTreeNode* GetPrevVisible() const;

  // Opens the control's edit on the node's label (OnEditing may refuse);
  // false when no edit opened.
  bool EditText();
  // Ends an edit of the node's label: the text goes through OnEdited into
  // the node unless `cancel`.
  void EndEdit(bool cancel);

  // Deletes the node with its children (the node is freed).
  void Delete();
  void DeleteChildren();
  bool AlphaSort(bool recurse = false);
  bool CustomSort(const TTVCompareProc& compare, intptr_t data,
                  bool recurse = false);
  void Assign(TPersistent* source) override;

 private:
  friend class TTreeNodes;
  friend class TCustomTreeView;
  HWND TreeHandle() const;
  // Puts the node's own fields into the item.
  void StoreFields(UINT mask) const;
  bool ItemState(UINT bit) const;
  void ExpandItem(bool expand, bool recurse);

  TTreeNodes* owner_;
  TTreeNode* parent_ = nullptr;
  HTREEITEM item_id_ = nullptr;
  std::string text_;
  void* data_ = nullptr;
  int image_index_ = 0;
  int selected_index_ = 0;
  int overlay_index_ = -1;
  int state_index_ = -1;
  bool has_children_ = false;
  bool deleting_ = false;
  size_t list_index_ = SIZE_MAX;  // in the owner's list of live nodes
};

class TTreeNodes : public TPersistent {
  QS_CLASS(TTreeNodes, TPersistent)
 public:
  explicit TTreeNodes(TCustomTreeView* owner) : owner_(owner) {}
  ~TTreeNodes() override;

  TCustomTreeView* Owner() const { return owner_; }
  // Every node of the tree.
  int Count() const;
  // The node at `index` in the tree's order (children first).
  TTreeNode* Item(int index) const;
  TTreeNode* operator[](int index) const { return Item(index); }
  TTreeNode* GetFirstNode() const;
  // The node of an item of the control, or null.
  TTreeNode* GetNode(HTREEITEM item) const;

  // Siblings: after the last child of `sibling`'s parent (the roots when
  // null), or first. Children: the last or first child of `parent` (a root
  // when null). Insert: before `sibling`.
  TTreeNode* Add(TTreeNode* sibling, std::string_view text);
  TTreeNode* AddObject(TTreeNode* sibling, std::string_view text, void* data);
  TTreeNode* AddFirst(TTreeNode* sibling, std::string_view text);
  TTreeNode* AddObjectFirst(TTreeNode* sibling, std::string_view text,
                            void* data);
  TTreeNode* AddChild(TTreeNode* parent, std::string_view text);
  TTreeNode* AddChildObject(TTreeNode* parent, std::string_view text,
                            void* data);
  TTreeNode* AddChildFirst(TTreeNode* parent, std::string_view text);
  TTreeNode* AddChildObjectFirst(TTreeNode* parent, std::string_view text,
                                 void* data);
  TTreeNode* Insert(TTreeNode* sibling, std::string_view text);
  TTreeNode* InsertObject(TTreeNode* sibling, std::string_view text,
                          void* data);
  void Delete(TTreeNode* node) { node->Delete(); }
  // Deletes every node in one call to the control, painting once.
  void Clear();
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return update_count_; }
  HWND Handle() const;

 private:
  friend class TTreeNode;
  friend class TCustomTreeView;
  TTreeNode* InternalAdd(TTreeNode* relative, std::string_view text, void* data,
                         TNodeAttachMode mode);
  // Makes the item of `node` under `parent` after `after` (a node's item or
  // TVI_FIRST / TVI_LAST).
  void InsertItem(TTreeNode* node, TTreeNode* parent, HTREEITEM after);
  // Frees every node object without the control (the window is gone).
  void FreeNodes();
  void Link(TTreeNode* node);
  void Unlink(TTreeNode* node);

  TCustomTreeView* owner_;
  int update_count_ = 0;
  // Every live node (the window may go without telling about its items).
  std::vector<TTreeNode*> nodes_;
};

class TCustomTreeView : public TWinControl {
  QS_CLASS(TCustomTreeView, TWinControl)
 public:
  explicit TCustomTreeView(TComponent* owner);
  ~TCustomTreeView() override;

  TTreeNodes* Items() { return &items_; }
  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* node);
  int Indent() const;
  void SetIndent(int v);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  TCustomImageList* StateImages() const { return state_images_; }
  void SetStateImages(TCustomImageList* images);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle v);
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool v) { SetStyleFlag(hide_selection_, v); }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { SetStyleFlag(read_only_, v); }
  bool ShowButtons() const { return show_buttons_; }
  void SetShowButtons(bool v) { SetStyleFlag(show_buttons_, v); }
  bool ShowLines() const { return show_lines_; }
  void SetShowLines(bool v) { SetStyleFlag(show_lines_, v); }
  bool ShowRoot() const { return show_root_; }
  void SetShowRoot(bool v) { SetStyleFlag(show_root_, v); }
  bool ToolTips() const { return tool_tips_; }
  void SetToolTips(bool v) { SetStyleFlag(tool_tips_, v); }
  bool CheckBoxes() const { return check_boxes_; }
  void SetCheckBoxes(bool v) { SetStyleFlag(check_boxes_, v); }

  // The node at a client point (any part of its row), or null.
  TTreeNode* GetNodeAt(int x, int y);
  THitTests GetHitTestInfoAt(int x, int y);
  bool AlphaSort(bool recurse = true);
  bool CustomSort(const TTVCompareProc& compare, intptr_t data,
                  bool recurse = true);
  // Whether a node's label is being edited.
  bool IsEditing();
  void FullExpand();
  void FullCollapse();

  TTVChangingEvent OnChanging;
  TTVChangedEvent OnChange;
  TTVExpandingEvent OnExpanding;
  TTVExpandedEvent OnExpanded;
  TTVCollapsingEvent OnCollapsing;
  TTVExpandedEvent OnCollapsed;
  TTVExpandedEvent OnDeletion;
  TTVExpandedEvent OnGetImageIndex;
  TTVExpandedEvent OnGetSelectedIndex;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;
  TTVCompareEvent OnCompare;

  void Dispatch(TMessage& m) override;

  // The dispatchers of the events; descendants override these.
  virtual bool CanChange(TTreeNode* node);
  virtual void Change(TTreeNode* node);
  virtual bool CanExpand(TTreeNode* node);
  virtual void Expand(TTreeNode* node);
  virtual bool CanCollapse(TTreeNode* node);
  virtual void Collapse(TTreeNode* node);
  virtual bool CanEdit(TTreeNode* node);
  virtual void Edit(TTreeNode* node, std::string& text);
  virtual void Delete(TTreeNode* node);
  virtual void GetImageIndex(TTreeNode* node);
  virtual void GetSelectedIndex(TTreeNode* node);

 protected:
  // The object of a new node; a descendant returns its own node class.
  virtual TTreeNode* CreateNode();
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  static void PublishProperties(TPublished<TCustomTreeView>& p);
  void SetStyleFlag(bool& flag, bool v);
  DWORD TreeStyle() const;
  void HandleNotify(TMessage& m);
  TTreeNode* edited_ = nullptr;  // the node whose label is being edited
  void ImageListChange(TObject* sender);
  void SendImageList(UINT which, TCustomImageList* list);

  // A node of the tree as RecreateWnd keeps it.
  struct SavedNode {
    TTreeNode* node;
    int level;
    bool expanded;
  };

  TTreeNodes items_;
  TCustomImageList* images_ = nullptr;
  TCustomImageList* state_images_ = nullptr;
  TChangeLink image_link_;
  TChangeLink state_link_;
  TBorderStyle border_style_ = bsSingle;
  int indent_ = 19;
  bool hide_selection_ = true;
  bool read_only_ = false;
  bool show_buttons_ = true;
  bool show_lines_ = true;
  bool show_root_ = true;
  bool tool_tips_ = true;
  bool check_boxes_ = false;
  // Programmatic expansion asks CanExpand itself; the control's
  // notifications of it are then not passed on again.
  bool manual_notify_ = false;
  // RecreateWnd: the items going with the old window are not deleted nodes,
  // and the new window's items are made without events.
  bool recreating_ = false;
  std::vector<SavedNode> saved_;
  TTreeNode* saved_selected_ = nullptr;
};

class TTreeView : public TCustomTreeView {
  QS_CLASS(TTreeView, TCustomTreeView)
 public:
  explicit TTreeView(TComponent* owner) : TCustomTreeView(owner) {}
};

}  // namespace qs

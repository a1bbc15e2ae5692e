// TShellTree: a tree view of the shell namespace (folders, optionally files)
// below a chosen root, with the shell's names, icons and overlays. Folders
// are read lazily when they open, unreadable folders open empty without a
// word, volumes arriving and leaving are followed through WM_DEVICECHANGE,
// and with UpdAutoThread each filled folder is watched by a
// TDiscMonitorThread (FolderMonitor.h).
//
// Item-id lists (PIDLs) are the shell's: items each led by a 16-bit count
// that includes itself, ended by a zero count, allocated with the shell's
// task allocator. A node keeps its item relative to its parent folder and
// the absolute list from the desktop.
//
// Paths are UTF-8 and handled whole: a path is never cut into a buffer, so
// a long one either works or fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/ComCtrls.h"
#include "platform/framework/Menus.h"
#include "platform/shell/ShellFolder.h"

namespace qs {

class NodeArena;
class TDiscMonitorThread;
class TShellTree;

enum TPidls {
  PIDL_DESKTOP,
  PIDL_PROGRAMS,
  PIDL_CONTROLS,
  PIDL_PRINTERS,
  PIDL_PERSONAL,
  PIDL_FAVORITES,
  PIDL_STARTUP,
  PIDL_RECENT,
  PIDL_SENDTO,
  PIDL_BITBUCKET,
  PIDL_STARTMENU,
  PIDL_DESKTOPDIRECTORY,
  PIDL_DRIVES,
  PIDL_NETWORK,
  PIDL_NETHOOD,
  PIDL_FONTS,
  PIDL_TEMPLATES,
  PIDL_USERDEFINED
};
// The shell's special-folder id of a TPidls value (-1 for PIDL_USERDEFINED).
int PidlsToCsidl(TPidls pidl);

enum TVisOption { TF_FOLDERS, TF_NONFOLDERS, TF_HIDDEN };
using TVisOptions = TSet<TVisOption>;
enum TFileSortType { so_Name, so_Size, so_Type, so_Date };
enum TFileSortOrder { so_Ascending, so_Descending };
enum TPopupMenuMode { pmm_System, pmm_PopupMenu };

class TShellNode;
using TOnDirAddEvent = std::function<void(const std::string& dirname,
                                          DWORD attributes, bool& allow)>;
using TOnFileAddEvent = std::function<void(const std::string& filename,
                                           DWORD attributes, bool& allow)>;
using TOnPopupMenuEvent = std::function<void(TShellNode* node, bool& allow)>;
using TSysCMenuPopupEvent = std::function<void(TShellNode* node, HMENU& menu)>;
using TOnCheckBoxChangedEvent =
    std::function<void(TShellNode* node, bool new_state)>;

// ---- item-id lists over the task allocator
UINT PidlSize(LPCITEMIDLIST pidl);  // bytes without the terminator
int PidlItemCount(LPCITEMIDLIST pidl);
LPCITEMIDLIST PidlLastItem(LPCITEMIDLIST pidl);
LPITEMIDLIST PidlCopy(LPCITEMIDLIST pidl);  // raises EOutOfMemory on failure
bool PidlStripLast(LPITEMIDLIST pidl);      // false below two items
// Item `n` of `list` against the single item `item`, byte for byte.
bool PidlItemEquals(LPCITEMIDLIST list, int n, LPCITEMIDLIST item);
// `parent` followed by the first item of `relative` (a copy of `parent`
// when `relative` is empty).
LPITEMIDLIST PidlConcat(LPCITEMIDLIST parent, LPCITEMIDLIST relative);
// Frees only a block of the task allocator, then clears the variable.
void FreePidl(LPITEMIDLIST& pidl);

// An absolute form of `path` naming an existing folder: a relative path is
// taken from the current folder, a missing tail is cut back to the nearest
// existing folder, a trailing "/" goes (the root keeps its "/"). Empty when
// nothing exists.
std::string ExpandPath(std::string_view path);

class TShellNode : public TTreeNode {
  QS_CLASS(TShellNode, TTreeNode)
 public:
  explicit TShellNode(TTreeNodes* owner);
  ~TShellNode() override;
  // Nodes come from their tree's arena (a node made elsewhere, or of a
  // larger class, from the heap).
  static void* operator new(size_t size, NodeArena& arena);
  static void* operator new(size_t size);
  static void operator delete(void* node, NodeArena& arena);
  static void operator delete(void* node);

  TShellTree* ShellTree() const;
  // The node's file-system path; empty for items without one.
  std::string GetPath() const;
  LPCITEMIDLIST RelativePidl() const { return relative_; }
  LPCITEMIDLIST AbsolutePidl() const { return absolute_; }
  IShellFolder* ParentFolder() const { return parent_folder_.get(); }
  // The item as a folder, bound on first use; null when it is no folder.
  IShellFolder* BindFolder();
  ULONG Attributes() const { return attributes_; }
  bool Filled() const { return filled_; }
  bool Monitored() const { return monitored_; }
  TDiscMonitorThread* Monitor() const { return monitor_; }

  virtual void UpdateIcons();
  virtual std::string GetDisplayName();
  virtual bool Rename(const std::string& name);

  void StartMonitor();
  // Stops the monitors of the node (unless `keep_self`) and of its expanded
  // descendants.
  static void StopMonitors(TShellNode* node, bool keep_self);

 private:
  friend class TShellTree;
  friend class TDiscMonitorThread;
  // Copies `relative` (the caller keeps it) as the node's item; `known`
  // carries attributes the caller has just read for it from
  // `parent_folder`, sparing a second look at the disk.
  void SetShellData(IShellFolder* parent_folder, LPCITEMIDLIST relative,
                    bool recurse, const ULONG* known = nullptr);
  std::string_view ItemKey() const;

  bool bound_ = false;
  bool monitored_ = false;
  bool filled_ = false;
  bool found_ = false;
  // Whether the folder holds subfolders is read when the control first
  // shows the node (its item asks through TVN_GETDISPINFO).
  bool probe_pending_ = false;
  bool checked_ = false;
  ULONG attributes_ = 0;
  // Both lists together: the absolute one, then the relative one unless it
  // is the absolute list's last item (a child's always is), where it
  // points instead. They lie in the node itself when they fit, else in a
  // block of their own.
  static constexpr size_t kLocalIds = 96;
  alignas(8) BYTE local_ids_[kLocalIds];
  std::unique_ptr<BYTE[]> ids_;
  LPITEMIDLIST relative_ = nullptr;
  LPITEMIDLIST absolute_ = nullptr;
  ComPtr<IShellFolder> parent_folder_;
  ComPtr<IShellFolder> own_folder_;
  TDiscMonitorThread* monitor_ = nullptr;
  // An item of the last listing of the node's folder with its child (null
  // for an item the tree left out).
  struct Listed {
    LPCITEMIDLIST item;
    TShellNode* node;
  };
  // The children as the last fill left them, in the control's order, the
  // listing they came from (in the folder's order, its items held by the
  // enumerator), and the tree's layout stamp of then: a refresh starts
  // from them instead of asking the control for each child and matching
  // each item anew. They count only while the stamp is the tree's; a child
  // going clears it. Only filled folders have them, so they stand apart
  // from the node.
  struct Kept {
    std::vector<TShellNode*> kids;
    std::vector<Listed> listed;
    ComPtr<IEnumIDList> listing;
  };
  std::unique_ptr<Kept> kept_;
  uint64_t kids_stamp_ = 0;
};

class TShellTree : public TCustomTreeView {
  QS_CLASS(TShellTree, TCustomTreeView)
 public:
  explicit TShellTree(TComponent* owner);
  ~TShellTree() override;

  bool RootUsePIDL() const { return root_use_pidl_; }
  void SetRootUsePIDL(bool v);
  TPidls RootPIDL() const { return root_pidl_; }
  void SetRootPIDL(TPidls v);
  // Adopts a copy of `pidl` as the PIDL_USERDEFINED root.
  void SetUserDefinedPidl(LPCITEMIDLIST pidl);
  const std::string& RootDir() const { return root_dir_; }
  void SetRootDir(std::string_view v);
  TVisOptions Options() const { return options_; }
  void SetOptions(TVisOptions v);
  std::string Path();
  void SetPath(std::string_view v);
  bool UpdAutoThread() const { return upd_auto_thread_; }
  void SetUpdAutoThread(bool v) { upd_auto_thread_ = v; }
  bool UpdAuto() const { return upd_auto_; }
  void SetUpdAuto(bool v) { upd_auto_ = v; }
  bool UpdAutoRec() const { return upd_auto_rec_; }
  void SetUpdAutoRec(bool v) { upd_auto_rec_ = v; }
  bool ShowIcons() const { return show_icons_; }
  void SetShowIcons(bool v);
  bool ShowVirtualFolders() const { return show_virtual_folders_; }
  void SetShowVirtualFolders(bool v);
  bool ShowSharedOverlay() const { return show_shared_overlay_; }
  void SetShowSharedOverlay(bool v);
  bool ShowLinkOverlay() const { return show_link_overlay_; }
  void SetShowLinkOverlay(bool v);
  bool ShowMessages() const { return show_messages_; }
  void SetShowMessages(bool v) { show_messages_ = v; }
  bool UseShellCache() const { return use_shell_cache_; }
  void SetUseShellCache(bool v) { use_shell_cache_ = v; }
  std::string FileMask() const;
  void SetFileMask(std::string_view v);
  bool FileMaskUse() const { return file_mask_use_; }
  void SetFileMaskUse(bool v);
  TFileSortType FileSortType() const { return file_sort_type_; }
  void SetFileSortType(TFileSortType v);
  TFileSortOrder FileSortOrder() const { return file_sort_order_; }
  void SetFileSortOrder(TFileSortOrder v);
  TPopupMenuMode PopupMenuMode() const { return popup_menu_mode_; }
  void SetPopupMenuMode(TPopupMenuMode v) { popup_menu_mode_ = v; }
  TPopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(TPopupMenu* menu);
  // Masks of files: "*" and "?" wildcards, ASCII case ignored; "*.*" needs
  // a dot; an empty mask matches nothing.
  static bool MatchesMask(std::string_view name, std::string_view mask);
  static bool MatchesMaskList(std::string_view name,
                              const std::vector<std::string>& masks);
  // The change-notification filter the monitors use.
  DWORD NotifyFilter() const { return notify_filter_; }

  TOnDirAddEvent OnDirAdd;
  TOnFileAddEvent OnFileAdd;
  TOnPopupMenuEvent OnPopupMenu;
  TSysCMenuPopupEvent OnSystemContextMenu;  // never fired: see ShellMenu.h
  TOnCheckBoxChangedEvent OnCheckBoxChanged;

  TShellNode* RootNode() const { return root_node_; }
  // Re-reads a node's children (and, with `recursive`, those of its
  // expanded descendants); the others are read again when they open.
  void FillNode(TShellNode* node, bool recursive);
  void RefreshRoot();
  void RefreshItem(TShellNode* node);
  void Reload(int mode);
  // The node of an absolute list: searched from the root (or the
  // selection), opening nodes on the way when `expand`; with `exact` false
  // the deepest node reached.
  TShellNode* FindNodeByPidl(LPCITEMIDLIST pidl, bool expand, bool from_root,
                             bool exact);
  // Parses `path` in `folder` (made absolute first with `expand`); null
  // when it names nothing.
  LPITEMIDLIST ParsePath(IShellFolder* folder, std::string_view path,
                         bool expand);
  IShellFolder* DesktopFolder() const { return desktop_.get(); }
  HWND OwnerWindow() const { return show_messages_ ? owner_window_ : nullptr; }

  void Dispatch(TMessage& m) override;
  void WndProc(TMessage& m) override;
  void Loaded() override;
  void BeforeDestruction() override;
  bool CanExpand(TTreeNode* node) override;
  bool CanCollapse(TTreeNode* node) override;
  bool CanEdit(TTreeNode* node) override;
  void Edit(TTreeNode* node, std::string& text) override;

 protected:
  virtual void InitImageList();
  virtual void DoPopupMenu(TShellNode* node, POINT screen_point);
  virtual void InitRoot();
  TTreeNode* CreateNode() override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TShellNode;
  friend class TDiscMonitorThread;
  // An item a listing brought that has no node yet; its bytes stay the
  // listing's until the node is made.
  struct NewItem {
    LPCITEMIDLIST item;
    ULONG attributes;
    size_t listed;  // its place in the listing kept, or kNotListed
  };
  static constexpr size_t kNotListed = size_t(-1);
  class ItemIndex;
  void BuildRoot(LPITEMIDLIST root);
  // Reads a node's folder: keeps the children still there, deletes those
  // gone, adds the new ones in their sorted places. `children`, when
  // given, receives the children afterwards (in no particular order).
  void EnumFolder(TShellNode* node, bool all,
                  std::vector<TShellNode*>* children = nullptr);
  // Takes in one item of a listing: true when the tree shows it, with
  // `kept` set to its node when `match` (the child with the same bytes, if
  // any) serves. `item` stays the caller's and must outlive `added`, where
  // a new item goes with `listed`.
  bool AddItem(TShellNode* parent, LPCITEMIDLIST item, TShellNode* match,
               std::vector<NewItem>& added, size_t listed,
               TShellNode** kept = nullptr);
  // Reads what remains of a listing, lent in place.
  void ReadListing(IEnumIDListInPlace* list,
                   std::vector<TShellNode::Listed>& listed);
  // What a refresh does for a child that is still there.
  void RefreshKept(TShellNode* parent, TShellNode* child, ULONG attributes);
  // Matches a new listing against the one the node kept, in the folder's
  // order with a hash for what moved: `listed` gets the children found,
  // `seen` marks the items of `kept_listing` found again, and the items
  // without a match are taken in as new.
  void MatchListing(TShellNode* node,
                    const std::vector<TShellNode::Listed>& kept_listing,
                    std::vector<TShellNode::Listed>& listed,
                    std::vector<uint8_t>& seen, std::vector<NewItem>& added);
  // A node's children in the control's order: those the last fill left
  // while nothing else changed the tree's children since, else read from
  // the control.
  std::vector<TShellNode*> TakeChildren(TShellNode* node);
  TShellNode* MakeNode(TShellNode* parent, const NewItem& item,
                       TShellNode* before);
  // Sets the node's expand button from its folder (and, with files shown,
  // from its files).
  void SetChildrenState(TShellNode* node, ULONG attributes);
  // Leaves the node's expand button to be read when the node is shown.
  void DeferChildren(TShellNode* node);
  bool ProbeChildren(TShellNode* node);
  bool ChildrenInfo(TMessage& m);
  bool LazyChildren() const { return !options_.Contains(TF_NONFOLDERS); }
  void SortChildren(TShellNode* node);
  int CompareShellNodes(TShellNode* a, TShellNode* b);
  int CompareShellItems(IShellFolder* folder, LPCITEMIDLIST a, ULONG a_attr,
                        LPCITEMIDLIST b, ULONG b_attr);
  void SelectPath(std::string_view path);
  void DeviceChanged(WPARAM event, LPARAM data);
  void UpdateNotifyFilter();
  void UpdateOwnerWindow();
  void AttachImageList(bool attach);
  void RefreshIfShown();
  // Stops every monitor of the tree and waits for their threads; none of
  // their queued refreshes runs any more, even while the waits serve them.
  void StopAllMonitors();
  // Ends a node's monitor without waiting for it (nodes may be going).
  void RetireMonitor(TDiscMonitorThread* monitor);
  // Deletes the retired monitors whose threads have ended.
  void ReapMonitors();
  void ContextMenu(TMessage& m);
  void MouseWheel(TMessage& m);
  void CheckBoxNotify(TMessage& m);

  ComPtr<IMalloc> malloc_;
  ComPtr<IShellFolder> desktop_;
  ComPtr<IShellFolder> drives_folder_;
  LPITEMIDLIST desktop_pidl_ = nullptr;
  LPITEMIDLIST drives_pidl_ = nullptr;
  LPITEMIDLIST user_pidl_ = nullptr;
  TShellNode* root_node_ = nullptr;
  HIMAGELIST system_images_ = nullptr;
  HWND owner_window_ = nullptr;
  HWND device_window_ = nullptr;
  bool expansion_allowed_ = false;
  bool images_initialised_ = false;
  std::string pending_path_;
  bool has_pending_path_ = false;

  bool root_use_pidl_ = true;
  TPidls root_pidl_ = PIDL_DESKTOP;
  std::string root_dir_;
  TVisOptions options_{TF_FOLDERS};
  DWORD notify_filter_ = 6;
  bool upd_auto_thread_ = true;
  bool upd_auto_ = true;
  bool upd_auto_rec_ = false;
  bool show_icons_ = true;
  bool show_virtual_folders_ = true;
  bool show_shared_overlay_ = true;
  bool show_link_overlay_ = true;
  bool show_messages_ = true;
  bool use_shell_cache_ = false;
  std::vector<std::string> file_mask_{"*.*"};
  bool file_mask_use_ = false;
  TFileSortType file_sort_type_ = so_Name;
  TFileSortOrder file_sort_order_ = so_Ascending;
  TPopupMenuMode popup_menu_mode_ = pmm_System;
  TPopupMenu* popup_menu_ = nullptr;
  std::vector<TDiscMonitorThread*> retired_;
  // The nodes' memory: the tree lets go of it, and it goes with the last
  // node (nodes may outlive the tree's own members).
  struct ReleaseArena {
    void operator()(NodeArena* arena) const;
  };
  std::unique_ptr<NodeArena, ReleaseArena> node_arena_;
  // Moves on with every insertion or sort of children that no fill made:
  // the children that fills kept are then read from the control again.
  uint64_t layout_stamp_ = 1;
  HTREEITEM filling_ = nullptr;  // whose children a fill is adding
  bool sorting_ = false;
};

}  // namespace qs

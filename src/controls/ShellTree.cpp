/*
 * Shows shell folders as a tree, where each node holds its parent's folder object, its item
 * relative to that folder and its absolute item list. Expanding a node goes through CanExpand and
 * FillNode to EnumFolder, which lists the folder, matches items to existing nodes by their bytes,
 * deletes the nodes not found and inserts new ones in sorted place. The result is kept for the
 * next refresh and holds only while the node's kids_stamp_ equals the tree's layout_stamp_.
 * Whether a folder has children can be left open until the control asks for it. Monitor threads
 * refer to nodes, so they are silenced before the nodes are cleared.
 */
#include "controls/ShellTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "controls/FolderMonitor.h"
#include "controls/ShellMenu.h"
#include "platform/core/ChangeNotify.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/NodeArena.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Forms.h"
#include "platform/framework/UtilityWindow.h"
#include "platform/shell/ShellInfo.h"
#include "platform/user/DeviceChange.h"

namespace qs {
namespace {

constexpr ULONG kRequestMask = 0xF60B0177;
// What a listing reads of each item at once. An item's id carries what it
// is (folder, link, hidden), so these need no look at the disk; whether a
// folder holds subfolders does, and is read when its node is shown.
constexpr ULONG kListingMask = kRequestMask & ~SFGAO_HASSUBFOLDER;
// Handled in Dispatch: LParam is an absolute list, a nonzero WParam starts the search at the root,
// and the result is 1 when a node was found and selected.
constexpr UINT kFindPidlMessage = WM_USER + 2;

// Reads the little-endian size that leads an item byte by byte, since items may start at odd
// addresses. Bytes 20 and 0 give 20, which counts the two size bytes too; a size of 0 ends a list.
WORD ItemSize(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
const BYTE* Bytes(LPCITEMIDLIST p) { return reinterpret_cast<const BYTE*>(p); }

// The first item of a list as its own one-item list.
std::string FirstItem(LPCITEMIDLIST pidl) {
  // A null or empty list gives just the two-byte terminator, so the result is a valid list in each
  // case. An item of 20 bytes gives a string of 22.
  std::string out;
  if (pidl && ItemSize(Bytes(pidl)))
    out.assign(reinterpret_cast<const char*>(pidl), ItemSize(Bytes(pidl)));
  out.append(2, '\0');
  return out;
}

// The item at index `n` of a list as its own one-item list.
std::string ItemAt(LPCITEMIDLIST pidl, int n) {
  // An index past the end stops at the terminator and gives an empty list. The list must not be
  // null when `n` is above 0.
  const BYTE* p = Bytes(pidl);
  for (int i = 0; i < n && ItemSize(p); ++i) p += ItemSize(p);
  return FirstItem(reinterpret_cast<LPCITEMIDLIST>(p));
}

// The bytes of a one-item list's item.
std::string_view ItemBytes(LPCITEMIDLIST item) {
  // The view borrows the list's memory and leaves out the terminator, as TShellNode::ItemKey does,
  // so the two can be compared directly.
  return {reinterpret_cast<const char*>(item), ItemSize(Bytes(item))};
}

// The pointer is good only while the string lives. A temporary string lasts to the end of the full
// expression, which is enough for an argument of a call.
LPCITEMIDLIST AsPidl(const std::string& s) {
  return reinterpret_cast<LPCITEMIDLIST>(s.data());
}

bool DirExists(const std::string& path) {
  // stat follows links, so a link to a folder counts as a folder.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string TrimBlanks(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// An unchecked cast. It holds because CreateNode makes the tree's nodes as TShellNode; a null node
// stays null.
TShellNode* AsShell(TTreeNode* node) { return static_cast<TShellNode*>(node); }

std::string NameOf(IShellFolder* folder, LPCITEMIDLIST pidl, DWORD flags) {
  if (!folder || !pidl) return {};
  STRRET s;  // zero-filled by its constructor
  if (FAILED(folder->GetDisplayNameOf(pidl, flags, &s))) return {};
  return Utf16ToUtf8(StrRetToString(s, pidl));
}

// The shell's name of an item; the parsing name when the normal one is
// empty.
std::string ShellDisplayName(IShellFolder* folder, LPCITEMIDLIST pidl,
                             DWORD flags) {
  std::string name = NameOf(folder, pidl, flags);
  if (name.empty() && flags == SHGDN_NORMAL)
    name = NameOf(folder, pidl, SHGDN_FORPARSING);
  return name;
}

}  // namespace

// Items by their bytes, for a refresh to find each item's node: one
// open-addressed table of hashes, keys and places (a folder may hold tens
// of thousands of children, and a table of separate entries would allocate
// for each).
class TShellTree::ItemIndex {
 public:
  // Indexes `count` keys, `key(i)` for each place i.
  template <class Key>
  ItemIndex(size_t count, Key key) {
    // The size is a power of two, so the mask can replace a division, and at least twice the
    // count, so a search comes to an empty slot and ends. For 100 keys it doubles from 16 up to
    // 256.
    size_t size = 16;
    while (size < count * 2) size <<= 1;
    slots_.resize(size);
    mask_ = size - 1;
    for (size_t n = 0; n < count; ++n) {
      std::string_view k = key(n);
      size_t hash = std::hash<std::string_view>{}(k);
      size_t i = hash & mask_;
      while (slots_[i].place != kNone) i = (i + 1) & mask_;
      // The slot stores a view, so the memory behind the keys must outlive the index. Equal keys
      // take a slot each, and Find returns the one put in first.
      slots_[i] = Slot{hash, k, n};
    }
  }
  // The place of a key with these bytes, or kNone.
  static constexpr size_t kNone = size_t(-1);
  size_t Find(std::string_view key) const {
    size_t hash = std::hash<std::string_view>{}(key);
    for (size_t i = hash & mask_; slots_[i].place != kNone; i = (i + 1) & mask_)
      if (slots_[i].hash == hash && slots_[i].key == key)
        return slots_[i].place;
    return kNone;
  }

 private:
  struct Slot {
    size_t hash = 0;
    std::string_view key;
    size_t place = kNone;
  };
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

int PidlsToCsidl(TPidls pidl) {
  static constexpr int kIds[] = {0,  2,  3,  4,  5,  6,  7,  8,  9,
                                 10, 11, 16, 17, 18, 19, 20, 21, -1};
  // The enum's value is the index, so the table must keep the order of TPidls. The -1 at the end
  // is no folder id; InitRoot treats PIDL_USERDEFINED before it gets here.
  return kIds[pidl];
}

// ---------------------------------------------------------------- PIDLs

UINT PidlSize(LPCITEMIDLIST pidl) {
  // Null counts as an empty list. The sum leaves out the final terminator: items of 20 and 30
  // bytes give 50, and a copy needs 52.
  if (IsBadReadPtr(pidl, 2)) return 0;
  UINT size = 0;
  for (const BYTE* p = Bytes(pidl); ItemSize(p); p += ItemSize(p))
    size += ItemSize(p);
  return size;
}

int PidlItemCount(LPCITEMIDLIST pidl) {
  if (IsBadReadPtr(pidl, 2)) return 0;
  int n = 0;
  for (const BYTE* p = Bytes(pidl); ItemSize(p); p += ItemSize(p)) ++n;
  return n;
}

LPCITEMIDLIST PidlLastItem(LPCITEMIDLIST pidl) {
  // The result points into the list given and is not a copy. An empty list gives its own
  // terminator, and null comes back as null.
  if (IsBadReadPtr(pidl, 2)) return pidl;
  const BYTE* last = Bytes(pidl);
  for (const BYTE* p = last; ItemSize(p); p += ItemSize(p)) last = p;
  return reinterpret_cast<LPCITEMIDLIST>(last);
}

// The copy comes from the shell's task allocator and belongs to the caller, who frees it with
// ILFree or FreePidl. Null gives null, while an empty list gives a new empty list.
LPITEMIDLIST PidlCopy(LPCITEMIDLIST pidl) {
  if (!pidl) return nullptr;
  UINT size = PidlSize(pidl);
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(size + 2));
  if (!p) throw EOutOfMemory("Out of memory");
  std::memcpy(p, pidl, size);
  p[size] = p[size + 1] = 0;
  return reinterpret_cast<LPITEMIDLIST>(p);
}

bool PidlStripLast(LPITEMIDLIST pidl) {
  // A list of one item is left alone, so the result never becomes the empty list, which stands for
  // the desktop.
  if (PidlItemCount(pidl) < 2) return false;
  auto* last = const_cast<BYTE*>(Bytes(PidlLastItem(pidl)));
  // A zero size turns the last item into the terminator; the block keeps its length.
  last[0] = last[1] = 0;
  return true;
}

// Compares the item at index `n` of `list` with the first item of `item`, by bytes. A list too
// short for `n`, or an empty item, is unequal.
bool PidlItemEquals(LPCITEMIDLIST list, int n, LPCITEMIDLIST item) {
  if (!list || !item) return false;
  const BYTE* p = Bytes(list);
  for (int i = 0; i < n; ++i) {
    if (!ItemSize(p)) return false;
    p += ItemSize(p);
  }
  WORD cb = ItemSize(p);
  return cb && cb == ItemSize(Bytes(item)) && std::memcmp(p, item, cb) == 0;
}

// Appends only the first item of `relative`, whatever follows it. A parent of 50 bytes and an item
// of 14 need 66 with the terminator. Null on either side counts as empty, and the caller owns the
// result.
LPITEMIDLIST PidlConcat(LPCITEMIDLIST parent, LPCITEMIDLIST relative) {
  UINT head = PidlSize(parent);
  WORD cb = relative ? ItemSize(Bytes(relative)) : 0;
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(head + cb + 2));
  if (!p) throw EOutOfMemory("Out of memory");
  if (head) std::memcpy(p, parent, head);
  if (cb) std::memcpy(p + head, relative, cb);
  p[head + cb] = p[head + cb + 1] = 0;
  return reinterpret_cast<LPITEMIDLIST>(p);
}

void FreePidl(LPITEMIDLIST& pidl) {
  if (!pidl) return;
  ComPtr<IMalloc> m;
  // Only a block that the shell's allocator says it gave out is freed and set to null; otherwise
  // the pointer stays as it was.
  if (SUCCEEDED(SHGetMalloc(m.put())) && m->DidAlloc(pidl) == 1) {
    m->Free(pidl);
    pidl = nullptr;
  }
}

// ---------------------------------------------------------------- masks

bool TShellTree::MatchesMask(std::string_view name, std::string_view mask) {
  if (mask.empty()) return false;
  // Unlike a listing's masks, "*.*" asks for a dot here.
  if (mask == "*.*") return name.find('.') != std::string_view::npos;
  return qs::MatchesMask(name, mask);
}

bool TShellTree::MatchesMaskList(std::string_view name,
                                 const std::vector<std::string>& masks) {
  // An empty list of masks matches no name.
  return std::any_of(masks.begin(), masks.end(), [&](const std::string& m) {
    return MatchesMask(name, m);
  });
}

// Gives the nearest existing folder at or above the path, without a slash at the end except for
// the root itself. When only /home/a exists, "/home/a/none/x" is cut to "/home/a/none/", then to
// "/home/a/", and "/home/a" is returned.
std::string ExpandPath(std::string_view input) {
  if (input.empty()) return {};
  std::string path(input);
  if (path[0] != '/') {
    // A relative path is taken from the current folder.
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return {};
    std::string base = cwd;
    if (base.back() != '/') base += '/';
    path = base + path;
  }
  while (!DirExists(path) && path.size() > 1) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    path.resize(slash + 1);  // keeps the root's "/"
  }
  if (!DirExists(path)) return {};
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// ---------------------------------------------------------------- nodes

TShellNode::TShellNode(TTreeNodes* owner) : TTreeNode(owner) {}

// The arena hands out blocks of one size, so an object of another size, such as one of a derived
// class, is allocated on its own.
void* TShellNode::operator new(size_t size, NodeArena& arena) {
  return size == arena.BlockSize() ? arena.Allocate()
                                   : NodeArena::AllocateLoose(size);
}

void* TShellNode::operator new(size_t size) {
  return NodeArena::AllocateLoose(size);
}

// The language calls this form when the constructor throws after the arena's operator new. Free
// gets only the address, both for arena blocks and for loose ones.
void TShellNode::operator delete(void* node, NodeArena&) {
  NodeArena::Free(node);
}

void TShellNode::operator delete(void* node) { NodeArena::Free(node); }

TShellNode::~TShellNode() {
  // Nodes go one by one inside deletions of the control: waiting here would
  // serve other monitors' refreshes of nodes half gone. The thread ends on
  // its own, a refresh it queued finds it stopped, and the tree joins it.
  if (monitor_) ShellTree()->RetireMonitor(monitor_);
  monitor_ = nullptr;
  // The parent's kept children no longer hold; a parent going itself (its
  // children go after it has begun) keeps nothing.
  if (TTreeNode* p = Parent(); p && !p->Deleting()) AsShell(p)->kids_stamp_ = 0;
}

TShellTree* TShellNode::ShellTree() const {
  return static_cast<TShellTree*>(TreeView());
}

// An item without a place in the file system gives an empty string; StartMonitor and RefreshItem
// count on that.
std::string TShellNode::GetPath() const {
  return SHGetPathFromIDList(absolute_).value_or(std::string());
}

// Binds the node's folder on the first call and keeps it. A failed bind isn't remembered, so the
// next call tries again. The pointer returned is still owned by the node.
IShellFolder* TShellNode::BindFolder() {
  if (bound_) return own_folder_.get();
  if (!parent_folder_) return nullptr;
  // An empty list names the parent folder itself, as for a root that is the desktop, so there is
  // nothing to bind.
  if (PidlSize(relative_) == 0) {
    own_folder_ = parent_folder_;
  } else if (FAILED(parent_folder_->BindToObject(relative_, nullptr,
                                                 IID_IShellFolder,
                                                 own_folder_.put_void()))) {
    own_folder_ = ComPtr<IShellFolder>();
  }
  bound_ = own_folder_.get() != nullptr;
  return own_folder_.get();
}

// The bytes of the relative list without its terminator. For a node of one item they equal what
// ItemBytes gives for the same item in a listing.
std::string_view TShellNode::ItemKey() const {
  return std::string_view(reinterpret_cast<const char*>(relative_),
                          relative_ ? PidlSize(relative_) : 0);
}

void TShellNode::SetShellData(IShellFolder* parent_folder,
                              LPCITEMIDLIST relative, bool recurse,
                              const ULONG* known) {
  ULONG a = kRequestMask;
  LPCITEMIDLIST items[] = {relative};
  // A caller that has just read the attributes passes them in, which saves asking the folder
  // again. When the folder can't answer, the old ones stay.
  if (known)
    attributes_ = *known;
  else if (parent_folder && relative &&
           SUCCEEDED(parent_folder->GetAttributesOf(1, items, &a)))
    attributes_ = a;
  parent_folder_ = ComPtr<IShellFolder>(parent_folder);
  if (parent_folder) parent_folder->AddRef();
  if (relative != relative_) {
    // Another list may name another item, so the folder bound before is let go and the next
    // BindFolder binds anew.
    bound_ = false;
    own_folder_ = ComPtr<IShellFolder>();
  }
  // The absolute list is the parent's followed by the first item of the
  // relative one (the root's is its relative list). The old lists stay
  // until the new ones are made: `relative` may lie in them.
  TShellNode* parent = AsShell(Parent());
  LPCITEMIDLIST head = parent ? parent->absolute_ : nullptr;
  UINT head_size = head ? PidlSize(head) : 0;
  UINT relative_size = relative ? PidlSize(relative) : 0;
  UINT last =
      parent ? (relative ? ItemSize(Bytes(relative)) : 0) : relative_size;
  if (!head && !relative) {
    ids_.reset();
    relative_ = absolute_ = nullptr;
  } else {
    // With one item in the relative list, both lists share their bytes: a parent of 50 bytes and
    // an item of 20 take 72, and relative_ points at offset 50. A relative list of 20 and 30 bytes
    // can't be shared, so a copy follows at offset 72 and the whole takes 124.
    bool tail = last == relative_size;  // the relative list ends the other
    size_t size = head_size + last + 2 + (tail ? 0 : relative_size + 2);
    auto* from = reinterpret_cast<const BYTE*>(relative);
    bool in_node = from >= local_ids_ && from < local_ids_ + kLocalIds;
    std::unique_ptr<BYTE[]> block;
    BYTE* p = local_ids_;
    // Short lists live inside the node to save an allocation. When `relative` itself lies in that
    // buffer, writing there would destroy the source before it is copied, so a separate block is
    // taken.
    if (size > kLocalIds || in_node) {
      block.reset(new (std::nothrow) BYTE[size]);
      if (!block) throw EOutOfMemory("Out of memory");
      p = block.get();
    }
    if (head_size) std::memcpy(p, head, head_size);
    if (last) std::memcpy(p + head_size, relative, last);
    p[head_size + last] = p[head_size + last + 1] = 0;
    BYTE* rel = p + head_size;
    if (!tail) {
      rel = p + head_size + last + 2;
      std::memcpy(rel, relative, relative_size);
      rel[relative_size] = rel[relative_size + 1] = 0;
    }
    // The old block goes only here, after the last read from `relative`, which may point into it.
    ids_ = std::move(block);
    absolute_ = reinterpret_cast<LPITEMIDLIST>(p);
    relative_ = relative ? reinterpret_cast<LPITEMIDLIST>(rel) : nullptr;
  }
  // The children's absolute lists begin with this node's, so they are rebuilt after it, from the
  // top down.
  if (recurse) {
    IShellFolder* own = BindFolder();
    for (TTreeNode* c = GetFirstChild(); c; c = c->GetNextSibling()) {
      TShellNode* child = AsShell(c);
      child->SetShellData(own, child->relative_, true);
    }
  }
}

void TShellNode::UpdateIcons() {
  TShellTree* tree = ShellTree();
  SHFILEINFOW sfi;
  auto p = reinterpret_cast<LPCWSTR>(absolute_);
  SHGetFileInfoW(p, 0, &sfi, sizeof sfi, SHGFI_PIDL | SHGFI_SYSICONINDEX);
  // Only what changed goes to the control: each change repaints a row.
  if (ImageIndex() != sfi.iIcon) SetImageIndex(sfi.iIcon);
  // For an item that is no folder `sfi` still holds the first answer, so its selected image is the
  // same as its normal one.
  if (attributes_ & SFGAO_FOLDER)
    SHGetFileInfoW(p, 0, &sfi, sizeof sfi,
                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_OPENICON);
  if (SelectedIndex() != sfi.iIcon) SetSelectedIndex(sfi.iIcon);
  // -1 means no overlay. An item that is both shared and a link shows the shared mark when that is
  // turned on.
  int overlay = -1;
  if (tree->ShowSharedOverlay() && (attributes_ & SFGAO_SHARE))
    overlay = 0;
  else if (tree->ShowLinkOverlay() && (attributes_ & SFGAO_LINK))
    overlay = 1;
  if (OverlayIndex() != overlay) SetOverlayIndex(overlay);
}

std::string TShellNode::GetDisplayName() {
  if (Parent()) return ShellDisplayName(parent_folder_.get(), relative_, 0);
  // The root: its last item first, the whole list when that says nothing.
  std::string name = ShellDisplayName(parent_folder_.get(),
                                      PidlLastItem(relative_), SHGDN_NORMAL);
  if (name.empty())
    name = ShellDisplayName(parent_folder_.get(), relative_, SHGDN_NORMAL);
  return name;
}

// Renames the item through its folder, which returns a new list because the name is part of the
// item's bytes. False means that the name was the same or the folder refused, and then the node
// keeps its data.
bool TShellNode::Rename(const std::string& name) {
  if (name == Text()) return false;
  TShellTree* tree = ShellTree();
  std::u16string wide = Utf8ToUtf16(name);
  LPITEMIDLIST renamed = nullptr;
  if (!parent_folder_ ||
      parent_folder_->SetNameOf(tree->OwnerWindow(), relative_, wide.c_str(),
                                SHGDN_NORMAL, &renamed) != S_OK ||
      !renamed) {
    ILFree(renamed);
    return false;
  }
  // Recurses because the children's absolute lists still carry the old item.
  SetShellData(parent_folder_.get(), renamed, true);
  ILFree(renamed);
  // The new name may belong at another place among its siblings.
  if (Parent()) tree->SortChildren(AsShell(Parent()));
  tree->Change(this);
  return true;
}

void TShellNode::StartMonitor() {
  TShellTree* tree = ShellTree();
  if (monitored_ || !tree->UpdAutoThread()) return;
  // Set before the path is looked at, so a node without a path isn't tried again at each call.
  monitored_ = true;
  std::string path = TrimBlanks(GetPath());
  if (path.empty()) return;
  // The thread is stored in the node before Resume lets it run.
  monitor_ = TThread::New<TDiscMonitorThread>(true, this);
  monitor_->Resume();
}

// Retires the monitors of the shown nodes below `node`, and its own unless `keep_self`. Collapsed
// nodes aren't entered, since CanCollapse has already done this for what lies below them. Clearing
// monitored_ lets StartMonitor begin again later.
void TShellNode::StopMonitors(TShellNode* node, bool keep_self) {
  if (!keep_self && node->monitored_ && node->monitor_) {
    node->monitored_ = false;
    node->ShellTree()->RetireMonitor(node->monitor_);
    node->monitor_ = nullptr;
  }
  if (node->Expanded())
    for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
      StopMonitors(AsShell(c), false);
}

// ---------------------------------------------------------------- the tree

TShellTree::TShellTree(TComponent* owner)
    : TCustomTreeView(owner), node_arena_(new NodeArena(sizeof(TShellNode))) {
  SetHeight(270);
  SetWidth(170);
  SetHideSelection(false);
  if (FAILED(SHGetMalloc(malloc_.put())) ||
      FAILED(SHGetDesktopFolder(desktop_.put())))
    throw EOutOfMemory("Out of memory");
  UpdateNotifyFilter();
  // This window lives from the constructor to the destructor, so volume changes are heard even
  // while the tree's own window doesn't exist.
  device_window_ = AllocateHWnd([this](TMessage& m) {
    if (m.Msg == WM_DEVICECHANGE && (m.WParam == DBT_DEVICEARRIVAL ||
                                     m.WParam == DBT_DEVICEREMOVECOMPLETE)) {
      DeviceChanged(m.WParam, m.LParam);
      m.Result = 1;
      return;
    }
    m.Result = DefWindowProcW(device_window_, m.Msg, m.WParam, m.LParam);
  });
}

void TShellTree::StopAllMonitors() {
  std::vector<TDiscMonitorThread*> monitors;
  for (TTreeNode* n = Items()->GetFirstNode(); n; n = n->GetNext()) {
    TShellNode* node = AsShell(n);
    if (node->monitor_) monitors.push_back(node->monitor_);
    // The pointers are cleared before any thread is deleted, so a node destroyed later doesn't
    // retire a monitor that is already gone.
    node->monitor_ = nullptr;
    node->monitored_ = false;
  }
  monitors.insert(monitors.end(), retired_.begin(), retired_.end());
  retired_.clear();
  // All are silenced before the first is deleted: waiting for one thread may serve a refresh that
  // another has queued.
  for (TDiscMonitorThread* m : monitors) m->Silence();
  for (TDiscMonitorThread* m : monitors) delete m;
}

// Passes the monitor from its node to retired_ without waiting for the thread. ReapMonitors
// deletes it once it has ended, or StopAllMonitors does so sooner.
void TShellTree::RetireMonitor(TDiscMonitorThread* monitor) {
  monitor->Retire();
  retired_.push_back(monitor);
}

void TShellTree::ReapMonitors() {
  std::vector<TDiscMonitorThread*> ended;
  // The ended monitors are taken out of the list first and deleted afterwards, so no deletion runs
  // while retired_ is being walked. Threads still running stay for a later call.
  std::erase_if(retired_, [&](TDiscMonitorThread* m) {
    if (!m->Finished()) return false;
    ended.push_back(m);
    return true;
  });
  for (TDiscMonitorThread* m : ended) delete m;
}

void TShellTree::BeforeDestruction() {
  // The monitors go while the tree is whole, before the window and its
  // nodes.
  StopAllMonitors();
  TCustomTreeView::BeforeDestruction();
}

TShellTree::~TShellTree() {
  DeallocateHWnd(device_window_);
  // BeforeDestruction has done this already; the second call takes whatever was started or retired
  // since, while the node list still exists.
  StopAllMonitors();
  root_node_ = nullptr;
  ILFree(desktop_pidl_);
  ILFree(drives_pidl_);
  ILFree(user_pidl_);
}

void TShellTree::ReleaseArena::operator()(NodeArena* arena) const {
  // Members are destroyed before the base class, which may still hold nodes placed in the arena.
  // The tree therefore gives up its hold instead of deleting the arena.
  arena->Release();
}

// Nodes added through Items() are made here, which is what AsShell relies on.
TTreeNode* TShellTree::CreateNode() {
  return new (*node_arena_) TShellNode(Items());
}

void TShellTree::CreateParams(TCreateParams& params) {
  TCustomTreeView::CreateParams(params);
}

void TShellTree::CreateWnd() {
  TCustomTreeView::CreateWnd();
  // The lists are read once and survive a window that is made again. They must stand before
  // Reload, since InitImageList and InitRoot use them.
  if (!desktop_pidl_)
    SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop_pidl_);
  if (!drives_pidl_) {
    SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives_pidl_);
    desktop_->BindToObject(drives_pidl_, nullptr, IID_IShellFolder,
                           drives_folder_.put_void());
  }
  if (!user_pidl_) user_pidl_ = PidlCopy(desktop_pidl_);
  UpdateOwnerWindow();
  // A window made again has no image list yet, so the known one is attached to it.
  if (images_initialised_) AttachImageList(show_icons_);
  // A window made again keeps its nodes; only the first one builds them.
  if (!ComponentState().Contains(csLoading) && !root_node_) Reload(0);
  // The path set before the window existed is applied once the root
  // stands (before it, there would be nothing to select).
  if (has_pending_path_) {
    has_pending_path_ = false;
    std::string p = std::move(pending_path_);
    if (root_node_) SelectPath(p);
  }
}

void TShellTree::Loaded() {
  TCustomTreeView::Loaded();
  // CreateWnd builds no nodes while the properties are still loading, so the first build happens
  // here. Without a window it is left to CreateWnd.
  if (HandleAllocated()) Reload(0);
}

void TShellTree::Notification(TComponent* component, TOperation operation) {
  TCustomTreeView::Notification(component, operation);
  // The menu is owned elsewhere; when it is destroyed the pointer must go too.
  if (operation == opRemove && component == popup_menu_) popup_menu_ = nullptr;
}

void TShellTree::SetPopupMenu(TPopupMenu* menu) {
  if (popup_menu_ == menu) return;
  if (popup_menu_) popup_menu_->RemoveFreeNotification(this);
  popup_menu_ = menu;
  // Asks to be told through Notification when the menu is destroyed.
  if (menu) menu->FreeNotification(this);
}

void TShellTree::InitImageList() {
  SHFILEINFOW sfi;
  // The call returns the system's shared image list, and UpdateIcons stores indices into that same
  // list in the nodes. The tree only attaches it and doesn't destroy it.
  system_images_ = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(
      reinterpret_cast<LPCWSTR>(desktop_pidl_), 0, &sfi, sizeof sfi,
      SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  images_initialised_ = true;
  AttachImageList(show_icons_);
}

void TShellTree::AttachImageList(bool attach) {
  if (!HandleAllocated() || ComponentState().Contains(csLoading)) return;
  SendMessageW(Handle(), TVM_SETIMAGELIST, TVSIL_NORMAL,
               reinterpret_cast<LPARAM>(attach ? system_images_ : nullptr));
}

// Picks the window that the shell uses as owner for its dialogs and menus: the form, else the
// parent, else the tree itself, taking the first one that has a handle.
void TShellTree::UpdateOwnerWindow() {
  if (TCustomForm* form = GetParentForm(this); form && form->HandleAllocated())
    owner_window_ = form->Handle();
  else if (Parent() && Parent()->HandleAllocated())
    owner_window_ = Parent()->Handle();
  else
    owner_window_ = HandleAllocated() ? Handle() : nullptr;
}

// Builds the tree anew from its root. Mode 2 selects the former path again as far as it still
// exists below the new root; the other modes leave the root selected.
void TShellTree::Reload(int mode) {
  Items()->BeginUpdate();
  if (!images_initialised_) InitImageList();
  if (!ComponentState().Contains(csLoading)) {
    // Read before the nodes go, since the path comes from the selected node and BuildRoot writes
    // over root_dir_.
    std::string path = Path();
    std::string root_dir = root_dir_;
    // Must come before Clear, so that no queued refresh reaches a node that is gone.
    StopAllMonitors();
    Items()->Clear();
    root_node_ = nullptr;
    InitRoot();
    if (mode == 2)
      SetPath(path);
    else if (root_dir.size() >= 2)
      root_dir_ = root_dir;
  }
  Items()->EndUpdate();
}

// Finds the list of the root item: a special folder, the user's own list or a directory. A special
// folder that can't be found is replaced by the desktop, and a directory by the home folder and
// then by "/". If these fail too, the tree stays empty.
void TShellTree::InitRoot() {
  LPITEMIDLIST root = nullptr;
  if (root_use_pidl_) {
    if (root_pidl_ == PIDL_USERDEFINED) {
      root = PidlCopy(user_pidl_ ? user_pidl_ : desktop_pidl_);
    } else if (FAILED(SHGetSpecialFolderLocation(
                   OwnerWindow(), PidlsToCsidl(root_pidl_), &root))) {
      SHGetSpecialFolderLocation(OwnerWindow(), CSIDL_DESKTOP, &root);
    }
  } else {
    root = ParsePath(desktop_.get(), root_dir_, true);
    // The user's home stands in for a root that names nothing.
    if (!root) {
      const char* home = getenv("HOME");
      root = ParsePath(desktop_.get(), home ? home : "/", true);
    }
    if (!root) root = ParsePath(desktop_.get(), "/", false);
  }
  if (root) BuildRoot(root);
}

// Takes over `root` and frees it once the node has its copy.
void TShellTree::BuildRoot(LPITEMIDLIST root) {
  root_node_ = nullptr;
  auto* node = AsShell(Items()->Add(nullptr, ""));
  // The desktop serves as the parent folder, so the root's relative and absolute lists are the
  // same.
  node->SetShellData(desktop_.get(), root, false);
  ILFree(root);
  node->SetText(node->GetDisplayName());
  node->SetHasChildren(true);
  node->UpdateIcons();
  // CanExpand refuses while this is false, so it must be set before the Expand below, which reads
  // the first level.
  expansion_allowed_ = true;
  root_node_ = node;
  node->Expand(false);
  node->SetSelected(true);
  if (!root_use_pidl_) root_dir_ = node->GetPath();
}

void TShellTree::UpdateNotifyFilter() {
  DWORD filter = FILE_NOTIFY_CHANGE_ATTRIBUTES;
  if (options_.Contains(TF_FOLDERS)) filter |= FILE_NOTIFY_CHANGE_DIR_NAME;
  if (options_.Contains(TF_NONFOLDERS)) filter |= FILE_NOTIFY_CHANGE_FILE_NAME;
  if (filter == notify_filter_) return;
  // The value is kept for comparison, and monitors already running are told of the change; one
  // that reports an error is passed over.
  notify_filter_ = filter;
  for (TTreeNode* n = Items()->GetFirstNode(); n; n = n->GetNext()) {
    TShellNode* node = AsShell(n);
    if (node->monitor_ && !node->monitor_->Error())
      node->monitor_->SetFilter(filter);
  }
}

void TShellTree::RefreshIfShown() {
  if (HandleAllocated() && !ComponentState().Contains(csLoading)) RefreshRoot();
}

void TShellTree::SetRootUsePIDL(bool v) {
  if (root_use_pidl_ == v) return;
  root_use_pidl_ = v;
  if (HandleAllocated()) Reload(0);
}

void TShellTree::SetRootPIDL(TPidls v) {
  if (root_pidl_ == v) return;
  root_pidl_ = v;
  if (HandleAllocated() && root_use_pidl_) Reload(1);
}

void TShellTree::SetUserDefinedPidl(LPCITEMIDLIST pidl) {
  ILFree(user_pidl_);
  // The tree keeps its own copy, so the caller's list stays the caller's. Without a list InitRoot
  // falls back to the desktop.
  user_pidl_ = pidl ? PidlCopy(pidl) : nullptr;
  if (HandleAllocated() && root_use_pidl_ && root_pidl_ == PIDL_USERDEFINED)
    Reload(1);
}

void TShellTree::SetRootDir(std::string_view v) {
  // A folder that doesn't exist becomes its nearest existing parent, and that is compared with the
  // present root. Setting "/tmp/none" when the root is "/tmp" therefore changes nothing if there
  // is no such folder.
  std::string expanded = ExpandPath(v);
  if (expanded.empty() || expanded == root_dir_) return;
  root_dir_ = expanded;
  if (HandleAllocated() && !root_use_pidl_) Reload(2);
}

void TShellTree::SetOptions(TVisOptions v) {
  bool changed = !(v == options_);
  options_ = v;
  UpdateNotifyFilter();
  if (changed) {
    ++layout_stamp_;  // each item is judged again
    RefreshIfShown();
  }
}

void TShellTree::SetShowIcons(bool v) {
  show_icons_ = v;
  if (images_initialised_) AttachImageList(v);
}

void TShellTree::SetShowVirtualFolders(bool v) {
  if (show_virtual_folders_ == v) return;
  show_virtual_folders_ = v;
  ++layout_stamp_;  // each item is judged again
  RefreshIfShown();
}

void TShellTree::SetShowSharedOverlay(bool v) {
  if (show_shared_overlay_ == v) return;
  show_shared_overlay_ = v;
  RefreshIfShown();
}

void TShellTree::SetShowLinkOverlay(bool v) {
  if (show_link_overlay_ == v) return;
  show_link_overlay_ = v;
  RefreshIfShown();
}

std::string TShellTree::FileMask() const {
  std::string out;
  for (const auto& m : file_mask_) {
    if (!out.empty()) out += ';';
    out += m;
  }
  return out;
}

void TShellTree::SetFileMask(std::string_view v) {
  std::string text = TrimBlanks(v);
  // An empty text becomes "*.*", which in this class takes only names with a dot.
  if (text.empty()) text = "*.*";
  std::vector<std::string> masks;
  size_t i = 0;
  while (i <= text.size()) {
    // Without a further semicolon the piece runs to the end, and `i` then passes the size and ends
    // the loop. "*.txt; *.md;" gives "*.txt" and "*.md", as blank pieces are dropped; ";" alone
    // gives an empty list, which matches no file.
    size_t j = std::min(text.find(';', i), text.size());
    std::string piece = TrimBlanks(std::string_view(text).substr(i, j - i));
    if (!piece.empty()) masks.push_back(piece);
    i = j + 1;
  }
  file_mask_ = std::move(masks);
  ++layout_stamp_;  // each item is judged again
  if (options_.Contains(TF_NONFOLDERS)) RefreshIfShown();
}

void TShellTree::SetFileMaskUse(bool v) {
  if (file_mask_use_ == v) return;
  file_mask_use_ = v;
  ++layout_stamp_;  // each item is judged again
  if (options_.Contains(TF_NONFOLDERS)) RefreshIfShown();
}

void TShellTree::SetFileSortType(TFileSortType v) {
  if (file_sort_type_ == v) return;
  file_sort_type_ = v;
  for (TTreeNode* n = Items()->GetFirstNode(); n; n = n->GetNext())
    SortChildren(AsShell(n));
}

void TShellTree::SetFileSortOrder(TFileSortOrder v) {
  if (file_sort_order_ == v) return;
  file_sort_order_ = v;
  for (TTreeNode* n = Items()->GetFirstNode(); n; n = n->GetNext())
    SortChildren(AsShell(n));
}

// Empty when nothing is selected or when the selected item has no path.
std::string TShellTree::Path() {
  TTreeNode* node = Selected();
  return node ? AsShell(node)->GetPath() : std::string();
}

void TShellTree::SetPath(std::string_view v) {
  if (v == Path()) return;
  if (HandleAllocated() && root_node_) {
    SelectPath(v);
  } else {
    // Without a root there is nothing to select from yet, so the path waits for CreateWnd.
    pending_path_ = std::string(v);
    has_pending_path_ = true;
  }
}

LPITEMIDLIST TShellTree::ParsePath(IShellFolder* folder, std::string_view path,
                                   bool expand) {
  // With `expand` a missing path leads to its nearest existing folder; without it the text is
  // parsed as it stands. The caller frees the list, and null means that nothing was parsed.
  std::string p = expand ? ExpandPath(path) : std::string(path);
  if (p.empty() || !folder) return nullptr;
  std::u16string wide = Utf8ToUtf16(p);
  LPITEMIDLIST pidl = nullptr;
  ULONG attributes = SFGAO_VALIDATE;
  if (folder->ParseDisplayName(OwnerWindow(), nullptr, wide.c_str(), nullptr,
                               &pidl, &attributes) != S_OK) {
    ILFree(pidl);
    return nullptr;
  }
  return pidl;
}

void TShellTree::SelectPath(std::string_view path) {
  LPITEMIDLIST pidl = ParsePath(desktop_.get(), path, true);
  if (!pidl) return;
  Items()->BeginUpdate();
  // Not exact, so a folder hidden by the options leads to its deepest parent that the tree does
  // show.
  TShellNode* node = FindNodeByPidl(pidl, true, true, false);
  Items()->EndUpdate();
  FreePidl(pidl);
  if (!node) return;
  node->Expand(false);
  SetSelected(node);
  node->MakeVisible();
}

// Walks down from the start node, one item of `pidl` at a time. With `exact` only a full match
// counts; without it the deepest node reached is returned. With `expand` the nodes on the way are
// opened, which reads their folders; otherwise only open nodes are entered.
TShellNode* TShellTree::FindNodeByPidl(LPCITEMIDLIST pidl, bool expand,
                                       bool from_root, bool exact) {
  TShellNode* start =
      from_root ? root_node_ : AsShell(Selected() ? Selected() : root_node_);
  if (!start || !pidl) return nullptr;
  int count = PidlItemCount(pidl);
  int depth = PidlItemCount(start->absolute_);
  // The walk from a node needs that node's list to lead the one sought.
  auto leads = [&](TShellNode* n, int d) {
    for (int i = 0; i < d; ++i)
      if (!PidlItemEquals(pidl, i, AsPidl(ItemAt(n->absolute_, i))))
        return false;
    return true;
  };
  // A selected node that isn't above the item sought can't lead to it, so the walk starts at the
  // root instead.
  if (!from_root && (depth > count || !leads(start, depth))) {
    start = root_node_;
    depth = PidlItemCount(start->absolute_);
  }
  if (depth == count &&
      HRESULT_CODE(desktop_->CompareIDs(0, start->absolute_, pidl)) == 0)
    return start;
  if (depth >= count || !leads(start, depth)) return exact ? nullptr : start;
  TShellNode* node = start;
  while (depth < count) {
    if (expand) node->Expand(false);
    if (!node->Expanded() && !expand) break;
    IShellFolder* folder = node->BindFolder();
    if (!folder) break;
    std::string item = ItemAt(pidl, depth);
    TShellNode* next = nullptr;
    for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
      // The folder compares the items, since two lists may name the same item with different
      // bytes.
      HRESULT hr = folder->CompareIDs(0, AsPidl(item), AsShell(c)->relative_);
      if (SUCCEEDED(hr) && HRESULT_CODE(hr) == 0) {
        next = AsShell(c);
        break;
      }
    }
    if (!next) break;
    node = next;
    ++depth;
  }
  // For a list of 4 items and a root of depth 1, three matches reach depth 4. When the last item
  // has no node the walk ends at depth 3, giving that node, or null if `exact`.
  if (depth == count) return node;
  return exact ? nullptr : node;
}

// Reads one folder again and, if `recursive`, the open folders below it. The collapsed ones only
// lose filled_, so CanExpand reads them when they are next opened.
void TShellTree::FillNode(TShellNode* node, bool recursive) {
  ReapMonitors();
  std::vector<TShellNode*> children;
  EnumFolder(node, true, &children);
  for (TShellNode* child : children) {
    // Expanded first: asking a collapsed node for children would read its
    // folder.
    if (recursive && child->Expanded() && child->HasChildren())
      FillNode(child, true);
    else
      child->filled_ = false;
  }
}

void TShellTree::RefreshRoot() {
  if (!root_node_) return;
  Items()->BeginUpdate();
  FillNode(root_node_, true);
  Items()->EndUpdate();
}

void TShellTree::RefreshItem(TShellNode* node) {
  if (!node) return;
  Items()->BeginUpdate();
  IShellFolder* folder = node->parent_folder_.get();
  // For an item without a path ParsePath returns null, and the node stays as it is.
  LPITEMIDLIST relative = ParsePath(folder, node->GetPath(), false);
  if (relative) {
    node->SetShellData(folder, relative, false);
    ILFree(relative);
    node->SetText(node->GetDisplayName());
    node->UpdateIcons();
  }
  Items()->EndUpdate();
}

std::vector<TShellNode*> TShellTree::TakeChildren(TShellNode* node) {
  std::vector<TShellNode*> children;
  // Equal stamps mean that no one else has inserted or sorted nodes since the last fill, so the
  // kept vector matches the control and the walk over its items is saved.
  if (node->kids_stamp_ == layout_stamp_ && node->kept_) {
    children.swap(node->kept_->kids);
  } else {
    if (node->kept_) node->kept_->kids.clear();
    for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
      children.push_back(AsShell(c));
  }
  // 0 marks the children as not kept until the fill ends, so a fill nested in this one doesn't
  // take the emptied vector for the real children.
  node->kids_stamp_ = 0;
  return children;
}

// Brings the node's children in line with its folder by mark and sweep: found_ marks the nodes
// whose items are still listed, the rest are deleted, and new items are collected in `added` and
// made into nodes at the end. With `all` false it stops at the first item accepted, which is
// enough to know whether the folder has anything to show.
void TShellTree::EnumFolder(TShellNode* node, bool all,
                            std::vector<TShellNode*>* children) {
  // The children kept from the last fill are known to be in order; those
  // read from the control may have been put out of order by someone else.
  bool known = node->kids_stamp_ == layout_stamp_ && node->kept_;
  std::vector<TShellNode::Listed> kept_listing;
  ComPtr<IEnumIDList> kept_list;
  if (node->kept_) {
    if (known) {
      kept_listing.swap(node->kept_->listed);
      // The kept items are lent by this enumerator, so it must be held for as long as they are
      // compared.
      kept_list = node->kept_->listing;
    }
    node->kept_->listed.clear();
    node->kept_->listing = ComPtr<IEnumIDList>();
  }
  std::vector<TShellNode*> existing = TakeChildren(node);
  IShellFolder* folder = node->BindFolder();
  if (!folder) {
    // A folder that can't be opened keeps its nodes, and the kept data is put back as it was.
    if (children) *children = existing;
    if (known) {
      node->kept_->kids = std::move(existing);
      node->kept_->listed = std::move(kept_listing);
      node->kept_->listing = kept_list;
      node->kids_stamp_ = layout_stamp_;
    }
    return;
  }
  // Compared again at the end, to notice a change made by others while the fill was running.
  uint64_t stamp = layout_stamp_;
  HTREEITEM outer_fill = filling_;
  // Tells Dispatch that inserts below this item are the fill's own. Fills can nest through
  // SetChildrenState, so the outer value is restored afterwards.
  filling_ = node->ItemId();
  Items()->BeginUpdate();
  TCursor saved = Screen ? Screen->Cursor() : crDefault;
  if (Screen) Screen->SetCursor(crHourGlass);
  DWORD flags = 0;
  if (options_.Contains(TF_FOLDERS)) flags |= SHCONTF_FOLDERS;
  if (options_.Contains(TF_NONFOLDERS)) flags |= SHCONTF_NONFOLDERS;
  if (options_.Contains(TF_HIDDEN)) flags |= SHCONTF_INCLUDEHIDDEN;
  if (!node->relative_) flags |= SHCONTF_FOLDERS;
  // Without handlers that judge each item, an item the last listing had
  // is judged as it was then (a change of the options starts afresh).
  bool plain = !OnDirAdd && !(options_.Contains(TF_NONFOLDERS) &&
                              (file_mask_use_ || OnFileAdd));
  // The items of a listing that gives copies rather than lending them; the
  // new ones among them serve until their nodes are made.
  struct Copies {
    std::vector<LPITEMIDLIST> items;
    ~Copies() {
      for (LPITEMIDLIST p : items) ILFree(p);
    }
  } copies;
  std::vector<NewItem> added;
  std::vector<TShellNode::Listed> listed;
  bool recorded = false;  // whether `listed` holds the whole listing
  ComPtr<IEnumIDList> list;
  if (SUCCEEDED(folder->EnumObjects(OwnerWindow(), flags, list.put())) &&
      list) {
    list->Reset();
    // Our enumerators lend their items: a large folder is read without a
    // copy of each item, copying only those that are new.
    ComPtr<IEnumIDListInPlace> lent;
    if (FAILED(list->QueryInterface(IID_IEnumIDListInPlace, lent.put_void())))
      lent = ComPtr<IEnumIDListInPlace>();
    if (lent && all && plain && known && kept_list) {
      // A refresh: the listing is matched against the one kept, in the
      // folder's order, without looking at the children one by one.
      ReadListing(lent.get(), listed);
      std::vector<uint8_t> seen;
      MatchListing(node, kept_listing, listed, seen, added);
      // All nodes are first taken as found, then those whose kept item wasn't seen in the new
      // listing are marked for deletion.
      for (TShellNode* c : existing) c->found_ = true;
      for (size_t j = 0; j < kept_listing.size(); ++j)
        if (!seen[j] && kept_listing[j].node)
          kept_listing[j].node->found_ = false;
      if (!existing.empty() || !added.empty()) node->StartMonitor();
      for (TShellNode* c : existing)
        if (c->found_) RefreshKept(node, c, c->attributes_ & kListingMask);
      recorded = true;
    } else {
      // A first fill has nothing to match; otherwise each item's node is
      // found by its bytes instead of searching the children for it.
      for (TShellNode* c : existing) c->found_ = false;
      ItemIndex index(existing.size(),
                      [&](size_t i) { return existing[i]->ItemKey(); });
      auto take = [&](LPCITEMIDLIST item, size_t place) {
        TShellNode* match = nullptr;
        if (!existing.empty()) {
          size_t at = index.Find(ItemBytes(item));
          if (at != ItemIndex::kNone) match = existing[at];
        }
        TShellNode* kept = nullptr;
        bool accepted = AddItem(node, item, match, added, place, &kept);
        if (kept && place != kNotListed) listed[place].node = kept;
        return accepted;
      };
      bool done = false;
      while (!done) {
        LPCITEMIDLIST batch[256];
        ULONG fetched = 0;
        if (lent) {
          // The last batch may be partly filled and come with another result than S_OK, so its
          // items are still handled after `done` is set.
          done = lent->NextInPlace(256, batch, &fetched) != S_OK;
          for (ULONG i = 0; i < fetched; ++i) {
            listed.push_back({batch[i], nullptr});
            if (take(batch[i], listed.size() - 1) && !all) {
              done = true;
              break;
            }
          }
        } else {
          LPITEMIDLIST item = nullptr;
          done = list->Next(1, &item, &fetched) != S_OK || fetched != 1;
          if (!done) {
            copies.items.push_back(item);
            done = take(item, kNotListed) && !all;
          }
        }
      }
      // Only a complete listing of lent items can serve the next refresh: copies are freed when
      // this function ends, and the judgement of a handler or mask may differ next time.
      recorded = lent && all && plain;
    }
  }
  std::vector<TShellNode*> kept;
  kept.reserve(existing.size() + added.size());
  // The sweep. After a probe with `all` false at most one child is left, the one accepted.
  for (TShellNode* c : existing) {
    if (c->found_)
      kept.push_back(c);
    else
      c->Delete();
  }
  // The children kept are still in the order of the last fill: only the
  // new items are sorted, and each goes before the first child that sorts
  // after it. Children put out of order by someone else are sorted whole.
  std::stable_sort(added.begin(), added.end(),
                   [&](const NewItem& a, const NewItem& b) {
                     return CompareShellItems(folder, a.item, a.attributes,
                                              b.item, b.attributes) < 0;
                   });
  bool in_order = known || std::is_sorted(kept.begin(), kept.end(),
                                          [&](TShellNode* a, TShellNode* b) {
                                            return CompareShellNodes(a, b) < 0;
                                          });
  if (!added.empty()) {
    // The new nodes merged into the kept ones, in the control's order.
    std::vector<TShellNode*> merged;
    merged.reserve(kept.size() + added.size());
    // The new items are sorted, so each search can begin where the last one ended. With A, C, E
    // kept and B, D new, B goes before C and D before E.
    auto at = kept.begin();
    for (const NewItem& n : added) {
      // Without a known order a new node goes to the end, and SortChildren below puts everything
      // in place.
      auto next = kept.end();
      if (in_order)
        next = std::upper_bound(
            at, kept.end(), n, [&](const NewItem& v, TShellNode* c) {
              return CompareShellItems(folder, v.item, v.attributes,
                                       c->relative_, c->attributes_) < 0;
            });
      merged.insert(merged.end(), at, next);
      at = next;
      TShellNode* made =
          MakeNode(node, n, next != kept.end() ? *next : nullptr);
      merged.push_back(made);
      // The kept listing has to name the new node, or the next refresh couldn't tell which node
      // goes when the item does.
      if (n.listed != kNotListed) listed[n.listed].node = made;
    }
    merged.insert(merged.end(), at, kept.end());
    kept.swap(merged);
  }
  node->SetHasChildren(!kept.empty());
  // The fill has answered what the control would have asked.
  node->probe_pending_ = false;
  // A folder found empty is watched for its first subfolder, as one whose
  // probe found none.
  if (all && kept.empty() && !node->monitor_) node->StartMonitor();
  if (!in_order) SortChildren(node);
  if (children) *children = kept;
  // Kept for the next refresh unless the children changed in a way this
  // fill did not follow.
  filling_ = outer_fill;
  if (in_order && layout_stamp_ == stamp) {
    if (!node->kept_) node->kept_ = std::make_unique<TShellNode::Kept>();
    node->kept_->kids = std::move(kept);
    if (recorded) {
      node->kept_->listed = std::move(listed);
      // Held together with `listed`, whose items point into the enumerator's memory.
      node->kept_->listing = list;
    }
    node->kids_stamp_ = stamp;
  }
  if (Screen) Screen->SetCursor(saved);
  Items()->EndUpdate();
}

void TShellTree::ReadListing(IEnumIDListInPlace* list,
                             std::vector<TShellNode::Listed>& listed) {
  LPCITEMIDLIST batch[256];
  ULONG fetched = 0;
  bool more = true;
  while (more) {
    more = list->NextInPlace(256, batch, &fetched) == S_OK;
    // Only pointers are stored, so the enumerator must outlive `listed`. As in EnumFolder, a last
    // batch that is partly filled still counts.
    for (ULONG i = 0; i < fetched; ++i) listed.push_back({batch[i], nullptr});
  }
}

void TShellTree::MatchListing(
    TShellNode* node, const std::vector<TShellNode::Listed>& kept_listing,
    std::vector<TShellNode::Listed>& listed, std::vector<uint8_t>& seen,
    std::vector<NewItem>& added) {
  // A folder lists its entries in the same order while they stay: walking
  // both listings side by side finds nearly every item at once. After an
  // item that went, the walk skips ahead a few items; an item that came
  // waits for the hash below.
  constexpr size_t kSkip = 8;
  size_t old_count = kept_listing.size();
  seen.assign(old_count, 0);
  std::vector<size_t> unmatched;
  size_t j = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    std::string_view item = ItemBytes(listed[i].item);
    // With A B C D kept and A C D E listed, A matches at once, C is found after skipping B, D
    // follows, and E finds nothing and goes to `unmatched`. B is left unseen, so its node is
    // deleted by the caller.
    size_t k = j;
    while (k < old_count && k - j <= kSkip &&
           ItemBytes(kept_listing[k].item) != item)
      ++k;
    if (k < old_count && k - j <= kSkip) {
      seen[k] = 1;
      // The node may be null for an item refused last time; it is then passed over again without
      // being judged anew.
      listed[i].node = kept_listing[k].node;
      j = k + 1;
    } else {
      unmatched.push_back(i);
    }
  }
  if (unmatched.empty()) return;
  // What the walk missed (items that came, went or moved) is matched by
  // bytes among the items of the kept listing not yet found.
  std::vector<size_t> missed;
  for (size_t k = 0; k < old_count; ++k)
    if (!seen[k]) missed.push_back(k);
  ItemIndex index(missed.size(), [&](size_t m) {
    return ItemBytes(kept_listing[missed[m]].item);
  });
  for (size_t i : unmatched) {
    size_t m = missed.empty() ? ItemIndex::kNone
                              : index.Find(ItemBytes(listed[i].item));
    // A kept item serves one listed item only; a second one with the same bytes is treated as new.
    if (m != ItemIndex::kNone && !seen[missed[m]]) {
      seen[missed[m]] = 1;
      listed[i].node = kept_listing[missed[m]].node;
    } else {
      AddItem(node, listed[i].item, nullptr, added, i);
    }
  }
}

// Judges one listed item and returns whether it may be shown. An accepted item either confirms its
// node or is added to `added`, from which EnumFolder makes nodes after sorting; `item` must stay
// valid until then.
bool TShellTree::AddItem(TShellNode* parent, LPCITEMIDLIST item,
                         TShellNode* match, std::vector<NewItem>& added,
                         size_t listed, TShellNode** kept) {
  TShellNode* existing = nullptr;
  // A node already claimed in this listing isn't given to a second item.
  if (match && !match->found_) {
    existing = match;
    existing->found_ = true;
  }
  IShellFolder* folder = parent->BindFolder();
  bool lazy = LazyChildren();
  ULONG attributes = lazy ? kListingMask : kRequestMask;
  if (existing) {
    // The same bytes name the same item, with the same attributes.
    attributes = existing->attributes_ & kListingMask;
  } else {
    LPCITEMIDLIST items[] = {item};
    // An item that can't be asked has no attributes, so it goes out with the virtual items when
    // those aren't shown.
    if (FAILED(folder->GetAttributesOf(1, items, &attributes))) attributes = 0;
  }
  bool allow = true;
  if (!show_virtual_folders_ &&
      !(attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
    allow = false;
  bool file = !(attributes & SFGAO_FOLDER) && options_.Contains(TF_NONFOLDERS);
  bool asks = file ? (file_mask_use_ || OnFileAdd) : bool(OnDirAdd);
  // Masks and handlers judge only items of the file system, and not in the designer.
  if (allow && asks && (attributes & SFGAO_FILESYSTEM) &&
      !ComponentState().Contains(csDesigning)) {
    std::string name = NameOf(folder, item, SHGDN_FORPARSING);
    if (file) {
      if (file_mask_use_) {
        // Takes the part after the last slash: "/a/b.txt" gives "b.txt". Without a slash npos + 1
        // is 0, and the whole name remains.
        std::string_view base = name;
        base = base.substr(base.rfind('/') + 1);
        allow = MatchesMaskList(base, file_mask_);
      }
      if (allow && OnFileAdd) OnFileAdd(name, attributes, allow);
    } else {
      OnDirAdd(name, attributes, allow);
    }
  }
  if (!allow) {
    // Takes the mark back, so the sweep in EnumFolder deletes the node.
    if (existing) existing->found_ = false;
    return false;
  }
  parent->StartMonitor();
  if (!existing) {
    added.push_back({item, attributes, listed});
    return true;
  }
  if (kept) *kept = existing;
  RefreshKept(parent, existing, attributes);
  return true;
}

void TShellTree::RefreshKept(TShellNode* parent, TShellNode* child,
                             ULONG attributes) {
  // The node keeps its lists, its bound folder, its text and its icons,
  // which all follow from the item's bytes.
  bool lazy = LazyChildren();
  if (lazy && child->probe_pending_) return;  // not shown since
  // The control is asked whether there really are child items, since its stored answer about
  // children may be out of date.
  bool has_items = SendMessageW(Handle(), TVM_GETNEXTITEM, TVGN_CHILD,
                                LPARAM(child->ItemId())) != 0;
  // A folder without child nodes goes back to the open state, so the disk is looked at only if the
  // control needs the answer.
  if (lazy && !has_items) {
    child->attributes_ = attributes;
    DeferChildren(child);
    return;
  }
  // The other nodes are asked in full now, subfolders included, because SetChildrenState decides
  // on that bit.
  attributes = kRequestMask;
  LPCITEMIDLIST items[] = {child->relative_};
  if (FAILED(parent->BindFolder()->GetAttributesOf(1, items, &attributes)))
    attributes = 0;
  child->attributes_ = attributes;
  SetChildrenState(child, attributes);
}

TShellNode* TShellTree::MakeNode(TShellNode* parent, const NewItem& n,
                                 TShellNode* before) {
  IShellFolder* folder = parent->BindFolder();
  std::string text = ShellDisplayName(folder, n.item, SHGDN_NORMAL);
  // Inserts before the given sibling, or as the last child when there is none, so the control's
  // order follows the merge in EnumFolder.
  auto* node = AsShell(before ? Items()->Insert(before, text)
                              : Items()->AddChild(parent, text));
  // Must come before the children are looked at, as that needs the node's lists and folder.
  node->SetShellData(folder, n.item, false, &n.attributes);
  node->filled_ = false;
  node->found_ = true;
  if (LazyChildren() && (n.attributes & SFGAO_FOLDER))
    DeferChildren(node);
  else
    SetChildrenState(node, n.attributes);
  node->UpdateIcons();
  return node;
}

// Decides whether the node shows that it has children, from the attributes and, where those aren't
// enough, by looking into the folder.
void TShellTree::SetChildrenState(TShellNode* node, ULONG attributes) {
  bool has_children = attributes & SFGAO_HASSUBFOLDER;
  // The attribute speaks of subfolders only. When files are shown too, a collapsed folder is read
  // up to its first acceptable item; an open one is taken to have children.
  if (options_.Contains(TF_NONFOLDERS) && !has_children &&
      (attributes & SFGAO_FOLDER) && node->BindFolder()) {
    if (node->Expanded()) {
      has_children = true;
    } else {
      EnumFolder(node, false);
      has_children = node->GetFirstChild() != nullptr;
    }
  }
  if (!has_children) {
    node->filled_ = false;
    if (node->GetFirstChild()) node->DeleteChildren();
    // Watched so that a first item arriving later is noticed.
    if (!node->monitor_) node->StartMonitor();
  }
  // While the question is open the control holds no fixed answer, so the new one is sent even if
  // HasChildren seems to agree.
  bool was_pending = node->probe_pending_;
  node->probe_pending_ = false;
  if (was_pending || node->HasChildren() != has_children)
    node->SetHasChildren(has_children);
}

void TShellTree::DeferChildren(TShellNode* node) {
  TVITEMW tv;
  tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
  tv.hItem = node->ItemId();
  // Makes the control ask with a TVN_GETDISPINFO notification when it needs to know, which
  // ChildrenInfo answers.
  tv.cChildren = I_CHILDRENCALLBACK;
  SendMessageW(Handle(), TVM_SETITEMW, 0, LPARAM(&tv));
  node->probe_pending_ = true;
}

// Asks the folder about subfolders for a single item and stores the answer in attributes_, where
// ChildrenInfo finds it next time. A failed call counts as "none".
bool TShellTree::ProbeChildren(TShellNode* node) {
  ULONG a = SFGAO_HASSUBFOLDER;
  LPCITEMIDLIST items[] = {node->relative_};
  bool has = node->parent_folder_ && node->relative_ &&
             SUCCEEDED(node->parent_folder_->GetAttributesOf(1, items, &a)) &&
             (a & SFGAO_HASSUBFOLDER);
  node->probe_pending_ = false;
  if (has) {
    node->attributes_ |= SFGAO_HASSUBFOLDER;
  } else {
    node->attributes_ &= ~SFGAO_HASSUBFOLDER;
    node->filled_ = false;
    if (!node->monitor_) node->StartMonitor();
  }
  return has;
}

// Answers the control's question about a node's children. True ends the handling of the message;
// false lets the base class go on with it, as it must when images or text are asked for as well.
bool TShellTree::ChildrenInfo(TMessage& m) {
  auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
  if (hdr->code != TVN_GETDISPINFOW && hdr->code != TVN_GETDISPINFOA)
    return false;
  auto* di = reinterpret_cast<NMTVDISPINFOW*>(m.LParam);
  if (!(di->item.mask & TVIF_CHILDREN)) return false;
  auto* node = AsShell(reinterpret_cast<TTreeNode*>(di->item.lParam));
  if (!node || node->Deleting()) return false;
  bool has = node->probe_pending_
                 ? ProbeChildren(node)
                 : (node->attributes_ & SFGAO_HASSUBFOLDER) != 0;
  di->item.cChildren = has ? 1 : 0;
  // The control keeps the answer until the next fill; images are asked
  // for each time, so an answer that carries them is not kept.
  if (di->item.mask == TVIF_CHILDREN) {
    di->item.mask |= TVIF_DI_SETITEM;
    return true;
  }
  return false;
}

int TShellTree::CompareShellNodes(TShellNode* a, TShellNode* b) {
  return CompareShellItems(a->parent_folder_.get(), a->relative_,
                           a->attributes_, b->relative_, b->attributes_);
}

int TShellTree::CompareShellItems(IShellFolder* folder, LPCITEMIDLIST a,
                                  ULONG a_attributes, LPCITEMIDLIST b,
                                  ULONG b_attributes) {
  constexpr ULONG kFileMask = SFGAO_FILESYSTEM | SFGAO_FOLDER;
  // The chosen sort type and direction apply only between two files. Any pair with a folder or a
  // virtual item keeps the shell's own order, also when descending.
  bool files = (a_attributes & kFileMask) == SFGAO_FILESYSTEM &&
               (b_attributes & kFileMask) == SFGAO_FILESYSTEM;
  if (!folder) return 0;
  if (files) {
    HRESULT hr = folder->CompareIDs(file_sort_type_, a, b);
    if (FAILED(hr)) hr = folder->CompareIDs(0, a, b);
    // The result sits in the low 16 bits as a signed number: 0xFFFF must be read as -1, not as
    // 65535.
    int order = int16_t(HRESULT_CODE(hr));
    return file_sort_order_ == so_Descending ? -order : order;
  }
  return int16_t(HRESULT_CODE(folder->CompareIDs(0, a, b)));
}

void TShellTree::SortChildren(TShellNode* node) {
  TTreeNode* first = node->GetFirstChild();
  if (!first || !first->GetNextSibling()) return;
  // Only this node's children move: the others' kept children still hold.
  node->kids_stamp_ = 0;
  // Keeps Dispatch from raising layout_stamp_ for this sort, which would make the kept children of
  // all nodes stale.
  sorting_ = true;
  node->CustomSort(
      [this](TTreeNode* a, TTreeNode* b, intptr_t) {
        return CompareShellNodes(AsShell(a), AsShell(b));
      },
      intptr_t(file_sort_order_) | intptr_t(file_sort_type_) << 8, false);
  sorting_ = false;
}

bool TShellTree::CanExpand(TTreeNode* node) {
  bool allow = expansion_allowed_ && TCustomTreeView::CanExpand(node);
  TShellNode* n = AsShell(node);
  // Reads the folder on the first opening, or on each one with upd_auto_. FillNode clears filled_
  // for collapsed children, so they are read again in turn.
  if (allow && (upd_auto_ || !n->filled_)) {
    FillNode(n, upd_auto_rec_);
    n->filled_ = true;
  }
  return allow;
}

bool TShellTree::CanCollapse(TTreeNode* node) {
  bool allow = TCustomTreeView::CanCollapse(node);
  // The collapsed node stays watched itself; only the monitors of the nodes that vanish from view
  // are retired.
  if (allow) TShellNode::StopMonitors(AsShell(node), true);
  return allow;
}

bool TShellTree::CanEdit(TTreeNode* node) {
  return TCustomTreeView::CanEdit(node) &&
         (AsShell(node)->attributes_ & SFGAO_CANRENAME);
}

void TShellTree::Edit(TTreeNode* node, std::string& text) {
  // The handler runs before the folder is asked to rename the item.
  if (OnEdited) OnEdited(this, node, text);
  AsShell(node)->Rename(text);
}

void TShellTree::DoPopupMenu(TShellNode* node, POINT pt) {
  bool allow = true;
  if (OnPopupMenu) OnPopupMenu(node, allow);
  if (!allow) return;
  if (popup_menu_mode_ == pmm_PopupMenu) {
    if (popup_menu_) {
      popup_menu_->SetPopupComponent(this);
      popup_menu_->Popup(pt.x, pt.y);
    }
    return;
  }
  LPCITEMIDLIST items[] = {node->relative_};
  bool ran = false;
  ShowItemContextMenu(node->parent_folder_.get(), items, 1, ran, pt, true,
                      OwnerWindow());
}

void TShellTree::ContextMenu(TMessage& m) {
  TShellNode* node = nullptr;
  POINT pt;
  // -1 means that the menu was called from the keyboard. It then opens at the selected node, a
  // quarter in from the left of its text and a quarter up from the bottom: for x from 20 to 100
  // and y from 40 to 56 that is 40, 52.
  if (m.LParam != -1) {
    pt = POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    POINT client = ScreenToClient(pt);
    node = AsShell(GetNodeAt(client.x, client.y));
  } else {
    node = AsShell(Selected());
    if (node) {
      RECT r = node->DisplayRect(true);
      pt = ClientToScreen(POINT{r.left + (r.right - r.left) / 4,
                                r.bottom - (r.bottom - r.top) / 4});
    }
  }
  if (node) DoPopupMenu(node, pt);
  m.Result = 0;
}

void TShellTree::MouseWheel(TMessage& m) {
  auto delta = int16_t(HIWORD(m.WParam));
  // One full notch scrolls by a page; other amounts do nothing.
  if (delta == -WHEEL_DELTA)
    Perform(WM_VSCROLL, SB_PAGEDOWN, 0);
  else if (delta == WHEEL_DELTA)
    Perform(WM_VSCROLL, SB_PAGEUP, 0);
  m.Result = 0;
}

void TShellTree::DeviceChanged(WPARAM, LPARAM) {
  if (drives_folder_ && !use_shell_cache_) {
    ULONG a = SFGAO_VALIDATE;
    // With no items given, this flag tells the folder to drop what it has cached, so the listing
    // below sees the volumes as they are now.
    drives_folder_->GetAttributesOf(0, nullptr, &a);
  }
  if (!root_node_ || !drives_pidl_) return;
  // Volumes here have no drive letters: every change is looked into by
  // reading the computer folder again, whose mark and sweep adds and
  // removes volume nodes.
  if (PidlItemCount(root_node_->absolute_) < 2) {
    // Doesn't expand anything: a computer folder without a node yet has nothing to bring up to
    // date.
    TShellNode* drives = FindNodeByPidl(drives_pidl_, false, true, true);
    if (drives && drives->HasChildren()) {
      Items()->BeginUpdate();
      FillNode(drives, false);
      Items()->EndUpdate();
    }
  }
}

void TShellTree::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_CONTEXTMENU:
      ContextMenu(m);
      return;
    case CN_NOTIFY:
      if (ChildrenInfo(m)) return;
      break;
    case TVM_INSERTITEMA:
    case TVM_INSERTITEMW:
      // Both forms lead with the parent's item.
      if (!m.LParam || !filling_ ||
          reinterpret_cast<const TVINSERTSTRUCTW*>(m.LParam)->hParent !=
              filling_)
        ++layout_stamp_;
      break;
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB:
      // A sort from outside moves nodes without the tree knowing where, so the kept orders no
      // longer hold.
      if (!sorting_) ++layout_stamp_;
      break;
    case WM_MOUSEWHEEL:
      if (!ComponentState().Contains(csDesigning)) {
        MouseWheel(m);
        return;
      }
      break;
    case kFindPidlMessage: {
      TShellNode* node = FindNodeByPidl(
          reinterpret_cast<LPCITEMIDLIST>(m.LParam), true, m.WParam != 0, true);
      if (node) {
        SetSelected(node);
        node->MakeVisible();
      }
      m.Result = node ? 1 : 0;
      return;
    }
    default:
      break;
  }
  TCustomTreeView::Dispatch(m);
}

void TShellTree::WndProc(TMessage& m) {
  TCustomTreeView::WndProc(m);
  if (m.Msg == CM_SHOWINGCHANGED) {
    // The form or parent may have a window by now that it lacked when the tree's own was made.
    UpdateOwnerWindow();
    if (show_icons_ && images_initialised_) {
      AttachImageList(false);
      AttachImageList(true);
    }
    RefreshRoot();
  }
}

}  // namespace qs

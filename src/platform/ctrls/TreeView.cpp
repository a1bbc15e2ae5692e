/*
 * Keeps a tree of items in linked nodes and shows it as rows of equal height. Messages enter
 * through TreeProc, which holds the Tree while Tree::Handle runs them. Each item carries the
 * number of rows its subtree shows, so scrolling, painting and hit-testing can turn a row into an
 * item by stepping over whole subtrees. The parent is asked and told things by synchronous
 * messages and may delete items or the control meanwhile, so the code carries handles across such
 * calls, then tests dead_ and looks the item up again before it goes on.
 */
#include "platform/ctrls/TreeView.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/NodeArena.h"
#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/ctrls/Edit.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/Dialog.h"

namespace qs {

namespace {

// The timer of a click on the selected item's label, which starts editing
// it unless a double click follows.
constexpr UINT_PTR kEditTimer = 0x7E01;

// Folds the letters A to Z, so 'A' (65) becomes 'a' (97). Other characters, accented letters among
// them, compare by their code unit.
char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
  return c;
}

// Orders by the first differing character after folding; when one text begins the other, the
// shorter comes first, so "ab" precedes "ABC".
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// One node of the tree. Siblings form a doubly linked list between the parent's first and last,
// and level is 0 for top-level items. rows starts at 1 for the item itself.
struct Item {
  std::u16string text;
  bool text_callback = false;
  int image = 0;
  int selected_image = 0;
  int children = 0;  // cChildren as given; I_CHILDRENCALLBACK asks
  UINT state = 0;
  LPARAM param = 0;
  Item* parent = nullptr;
  Item* first = nullptr;
  Item* last = nullptr;
  Item* prev = nullptr;
  Item* next = nullptr;
  int level = 0;
  // Rows the subtree shows when the item is visible: itself plus, when
  // expanded, its children's rows. child_rows is kept whether expanded or
  // not, so expanding costs one walk up the ancestors.
  int rows = 1;
  int child_rows = 0;
  // Index into slots_ and gens_, from which ToHandle builds the item's handle.
  uint32_t slot = 0;
  // Set once Delete has begun on the subtree. A nested Delete of the item and an Insert below it
  // are then refused, though its handle still works.
  bool deleting = false;
  bool Expanded() const { return state & TVIS_EXPANDED; }
};

// The layout of one row, in client coordinates.
struct RowLayout {
  int top = 0;
  int button_x = 0;  // centre of the item's own indent cell
  bool has_cell = false;
  int state_x = 0;
  int icon_x = 0;
  RECT label{};
};

// The control's whole state and behaviour. Pointers to items are good until the next call that can
// reach the parent window; beyond that, code converts to a handle first and back afterwards.
class Tree {
 public:
  explicit Tree(HWND h) : hwnd_(h) {
    // The root is a sentinel that is not shown: it counts as expanded, takes no row, and its level
    // of -1 puts top-level items at level 0. Walks up the tree can therefore treat top-level items
    // like the rest.
    root_.state = TVIS_EXPANDED;
    root_.level = -1;
    root_.rows = 0;
  }
  ~Tree() { FreeAll(&root_); }

  LRESULT Handle(UINT m, WPARAM w, LPARAM l);
  void Destroyed() { dead_ = true; }

 private:
  // ---------------------------------------------------------- handles
  HTREEITEM ToHandle(const Item* it) const {
    // The root has no handle and comes out as null, like no item at all.
    if (!it || it == &root_) return nullptr;
    // The slot plus one fills the low 32 bits, so that a handle is not null, and the slot's
    // generation the high 32. Slot 0 first gives 1; after its item is freed and the slot used
    // again, the handle is 0x100000001.
    uint64_t v = (uint64_t(gens_[it->slot]) << 32) | (it->slot + 1);
    return reinterpret_cast<HTREEITEM>(uintptr_t(v));
  }
  // Returns null for a handle whose slot is out of range, empty or of another generation. A stale
  // handle is thus found out even when its slot holds a new item, which comparing pointers could
  // not do if the memory were used again.
  Item* FromHandle(HTREEITEM h) const {
    auto v = uint64_t(reinterpret_cast<uintptr_t>(h));
    uint64_t slot = (v & 0xFFFFFFFFu);
    if (slot == 0 || slot > slots_.size()) return nullptr;
    Item* it = slots_[slot - 1];
    if (!it || gens_[slot - 1] != uint32_t(v >> 32)) return nullptr;
    return it;
  }
  // Places the item in the arena and gives it a slot, a freed one if there is one. The generation
  // is left as it is, since FreeItem has already advanced it.
  Item* NewItem() {
    static_assert(alignof(Item) <= 8, "the arena aligns blocks to 8");
    auto* it = new (arena_->Allocate()) Item;
    if (!free_.empty()) {
      it->slot = free_.back();
      free_.pop_back();
    } else {
      it->slot = uint32_t(slots_.size());
      slots_.push_back(nullptr);
      gens_.push_back(0);
    }
    slots_[it->slot] = it;
    ++count_;
    return it;
  }
  // Advancing the generation makes outstanding handles to the item fail. The destructor is called
  // by hand because the memory belongs to the arena, and it must run before the block is given
  // back.
  void FreeItem(Item* it) {
    slots_[it->slot] = nullptr;
    ++gens_[it->slot];
    free_.push_back(it->slot);
    --count_;
    it->~Item();
    NodeArena::Free(it);
  }
  // Frees a subtree without notifying anyone, as the destructor needs. The next sibling is read
  // before its predecessor is freed.
  void FreeAll(Item* parent) {
    for (Item* c = parent->first; c;) {
      Item* n = c->next;
      FreeAll(c);
      FreeItem(c);
      c = n;
    }
    parent->first = parent->last = nullptr;
  }

  // ---------------------------------------------------------- row counts
  // Adds `delta` rows to `it`'s children and carries the change up while
  // the subtree is shown.
  void AddChildRows(Item* it, int delta) {
    // A collapsed item takes the change into child_rows and stops there, since its own row count
    // does not alter. With A expanded and B below it collapsed, adding a row under B changes
    // B.child_rows but not the rows of A.
    while (it && delta) {
      it->child_rows += delta;
      if (!it->Expanded()) break;
      if (it != &root_) it->rows += delta;
      it = it->parent;
    }
  }
  // True when each ancestor is expanded. It says nothing about scrolling: the row may lie above or
  // below the window.
  bool IsVisible(const Item* it) const {
    for (const Item* p = it->parent; p; p = p->parent)
      if (!p->Expanded()) return false;
    return true;
  }
  // Adds the rows of the siblings before the item and, for each step up to a real parent, one for
  // the parent's own row. If A is first and shows A1 and A2, A2 gets 1 for A1 and 1 for A, which
  // is row 2. It has meaning for items that IsVisible accepts.
  int RowOf(const Item* it) const {
    int row = 0;
    for (const Item* c = it; c != &root_; c = c->parent) {
      for (const Item* s = c->prev; s; s = s->prev) row += s->rows;
      if (c->parent != &root_) row += 1;
    }
    return row;
  }
  // The inverse of RowOf. It steps over a subtree that ends before the row, or goes into the one
  // that contains it after taking off the row of its head. For row 2 with A showing A1 and A2, it
  // enters A with 1 left, passes A1 and returns A2. Rows below 0 or beyond the end give null.
  Item* ItemAtRow(int row) const {
    if (row < 0) return nullptr;
    const Item* p = &root_;
    for (Item* c = p->first; c;) {
      if (row < c->rows) {
        if (row == 0) return c;
        row -= 1;
        p = c;
        c = c->first;
      } else {
        row -= c->rows;
        c = c->next;
      }
    }
    return nullptr;
  }
  int TotalRows() const { return root_.child_rows; }
  // Goes to the first child if it shows, otherwise to the next sibling of the item or of its
  // nearest ancestor that has one. Null means the last row.
  Item* NextVisible(Item* it) const {
    if (it->Expanded() && it->first) return it->first;
    for (; it && it != &root_; it = it->parent)
      if (it->next) return it->next;
    return nullptr;
  }
  // Without a previous sibling the row above is the parent; with one, it is the last row shown in
  // that sibling's subtree, found by following last children.
  Item* PrevVisible(Item* it) const {
    if (!it->prev) return it->parent == &root_ ? nullptr : it->parent;
    Item* c = it->prev;
    while (c->Expanded() && c->last) c = c->last;
    return c;
  }

  // ---------------------------------------------------------- notifying
  bool Unicode() const {
    // Decides between the wide and ANSI forms of notifications by the parent's window type.
    // Without a parent the wide form is taken.
    HWND p = ctrls_internal::NotifyWindow(hwnd_);
    return !p || IsWindowUnicode(p);
  }
  LRESULT Notify(NMHDR* hdr, UINT code_a, UINT code_w) {
    hdr->hwndFrom = hwnd_;
    hdr->idFrom = UINT_PTR(GetDlgCtrlID(hwnd_));
    hdr->code = Unicode() ? code_w : code_a;
    HWND parent = ctrls_internal::NotifyWindow(hwnd_);
    // With no parent the answer is 0, which callers take as no veto.
    if (!parent) return 0;
    return SendMessageW(parent, WM_NOTIFY, hdr->idFrom, LPARAM(hdr));
  }
  LRESULT NotifySimple(UINT code) {
    NMHDR hdr;
    return Notify(&hdr, code, code);
  }
  // Gives the parent the handle, state and param of an item but no text. Callers that send text
  // add it and its mask bit themselves.
  void FillItem(const Item* it, TVITEMW* tv) const {
    tv->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    tv->hItem = ToHandle(it);
    tv->state = it->state;
    tv->stateMask = 0xFFFF;
    tv->lParam = it->param;
  }
  LRESULT NotifyTree(UINT code_a, UINT code_w, UINT action, const Item* old_it,
                     const Item* new_it, POINT pt = {}) {
    NMTREEVIEWW nm;
    nm.action = action;
    if (old_it) FillItem(old_it, &nm.itemOld);
    if (new_it) FillItem(new_it, &nm.itemNew);
    nm.ptDrag = pt;
    // The ANSI record has the same layout; the texts are not filled.
    return Notify(&nm.hdr, code_a, code_w);
  }
  // Asks the parent for the fields of `mask` the item leaves to it.
  void DispInfo(Item* it, UINT mask, TVITEMW* out) {
    // The handle is taken before the parent is asked, so that afterwards it can be checked whether
    // the item still exists.
    HTREEITEM h = ToHandle(it);
    NMTVDISPINFOW di;
    di.item.mask = mask;
    di.item.hItem = h;
    di.item.state = it->state;
    di.item.lParam = it->param;
    di.item.iImage = it->image;
    di.item.iSelectedImage = it->selected_image;
    di.item.cChildren = it->children;
    // The parent may write into the offered buffer or point pszText at text of its own, so the
    // text is read through the pointer that comes back. An ANSI parent's answer is read as UTF-8.
    char16_t wbuf[260] = {};
    char abuf[260 * 3] = {};
    bool unicode = Unicode();
    if (unicode) {
      di.item.pszText = wbuf;
      di.item.cchTextMax = 260;
    } else {
      di.item.pszText = reinterpret_cast<LPWSTR>(abuf);
      di.item.cchTextMax = int(sizeof(abuf));
    }
    Notify(&di.hdr, TVN_GETDISPINFOA, TVN_GETDISPINFOW);
    *out = di.item;
    std::u16string text;
    if ((mask & TVIF_TEXT) && di.item.pszText) {
      if (unicode) {
        auto* p = di.item.pszText;
        text.assign(p, std::char_traits<char16_t>::length(p));
      } else {
        text = Utf8ToUtf16(reinterpret_cast<const char*>(di.item.pszText));
      }
    }
    // The copy in out may point at the buffers above, which end with this call, so callers take
    // the text from here. It is set before the check for a vanished item, which returns early.
    disp_text_ = text;
    // The item may be gone if the parent deleted it meanwhile.
    if (dead_ || FromHandle(h) != it) return;
    // The parent asks for its answer to be kept. The stored values replace the callback markers,
    // and later requests for the same fields are answered from the item.
    if (di.item.mask & TVIF_DI_SETITEM) {
      if (mask & TVIF_TEXT) {
        it->text = text;
        it->text_callback = false;
      }
      if (mask & TVIF_IMAGE) it->image = di.item.iImage;
      if (mask & TVIF_SELECTEDIMAGE)
        it->selected_image = di.item.iSelectedImage;
      if (mask & TVIF_CHILDREN) it->children = di.item.cChildren;
    }
  }
  // May send a notification when the text is left to the parent, so callers check dead_ and the
  // handle before they use the item again.
  std::u16string TextOf(Item* it) {
    if (!it->text_callback) return it->text;
    TVITEMW tv;
    DispInfo(it, TVIF_TEXT, &tv);
    return disp_text_;
  }
  // Real children decide first; otherwise the count given by the owner does, which lets an item
  // show a button before its children are inserted. With I_CHILDRENCALLBACK the parent is asked,
  // and false is returned if the item vanished meanwhile.
  bool HasChildren(Item* it) {
    if (it->first) return true;
    if (it->children == I_CHILDRENCALLBACK) {
      TVITEMW tv;
      HTREEITEM h = ToHandle(it);
      DispInfo(it, TVIF_CHILDREN, &tv);
      if (dead_ || FromHandle(h) != it) return false;
      return tv.cChildren > 0;
    }
    return it->children > 0;
  }

  // ---------------------------------------------------------- structure
  Item* Insert(const TVINSERTSTRUCTW& is, bool ansi);
  bool Delete(Item* it);
  void Unlink(Item* it);
  void LinkAfter(Item* parent, Item* after, Item* it);
  void SetFields(Item* it, const TVITEMW& tv, bool ansi);
  bool GetFields(Item* it, TVITEMW* tv, bool ansi);
  bool Expand(Item* it, UINT code, bool user);
  bool Select(Item* it, UINT action);
  bool EnsureVisible(Item* it);
  void SortChildren(Item* parent, bool recurse, PFNTVCOMPARE cmp, LPARAM data);
  Item* NextItem(Item* it, UINT code);

  // ---------------------------------------------------------- view
  int ClientHeight() const {
    RECT rc;
    GetClientRect(hwnd_, &rc);
    return rc.bottom;
  }
  int VisibleCount() const {
    // Counts whole rows: a height of 100 with rows of 16 gives 6, though part of a seventh is
    // painted. Paging and scroll limits work with this number, so the last row can be brought
    // fully into view.
    return item_height_ > 0 ? ClientHeight() / item_height_ : 0;
  }
  void UpdateItemHeight();
  void UpdateScroll();
  void ScrollTo(int top);
  // The horizontal scroll bar over the widest row painted since the rows
  // last changed, and the view's left edge in it.
  void UpdateHScroll();
  void ScrollToX(int left);
  void InvalidateItem(Item* it) {
    // An item under a collapsed ancestor has no row to repaint. One that is scrolled out gives a
    // rectangle outside the client area, which does no harm.
    if (!it || !IsVisible(it)) return;
    int row = RowOf(it) - top_;
    RECT rc;
    GetClientRect(hwnd_, &rc);
    rc.top = row * item_height_;
    rc.bottom = rc.top + item_height_;
    InvalidateRect(hwnd_, &rc, TRUE);
  }
  // To be called after children of parent came or went. If they show, the widest row has to be
  // measured again and the scroll range changes; otherwise at most the parent's own row looks
  // different.
  void StructureChanged(Item* parent) {
    if (parent == &root_ || (IsVisible(parent) && parent->Expanded())) {
      widest_ = 0;
      UpdateScroll();
      InvalidateRect(hwnd_, nullptr, TRUE);
    } else if (parent != &root_) {
      InvalidateItem(parent);  // its button may come or go
    }
  }
  HFONT Font() const {
    return font_ ? font_ : HFONT(GetStockObject(DEFAULT_GUI_FONT));
  }
  RowLayout Layout(Item* it, int row, HDC dc);
  void Paint(HDC dc, const RECT& update);
  void DrawRow(HDC dc, Item* it, int row, int width);
  UINT HitTest(POINT pt, Item** out);

  // ---------------------------------------------------------- input
  void KeyDown(int vk);
  void Char(char16_t c);
  void Mouse(UINT m, LPARAM l);

  // ---------------------------------------------------------- label editing
  // Opens the edit over the item's label (TVN_BEGINLABELEDIT may refuse);
  // null when refused or impossible.
  HWND EditLabel(Item* it);
  // Tells the parent the edited text (none when cancelled) and closes the
  // edit; the label takes the text when the parent accepts it.
  BOOL EndEdit(bool cancel);

  HWND hwnd_;
  Item root_;
  // The items' memory: a tree of many thousands of items fills a few large
  // chunks rather than a heap block per item (the first filling of a large
  // tree in a process is mostly the faulting in of fresh memory).
  struct ReleaseArena {
    void operator()(NodeArena* arena) const { arena->Release(); }
  };
  // Declared after root_ but emptied before either is destroyed: the destructor's body frees the
  // items while the arena still exists, and the arena is then released.
  std::unique_ptr<NodeArena, ReleaseArena> arena_{new NodeArena(sizeof(Item))};
  // slots_ and gens_ grow together and do not shrink; the indexes of empty slots wait in free_.
  // Keeping an old slot's generation is what lets FromHandle reject stale handles.
  std::vector<Item*> slots_;
  std::vector<uint32_t> gens_;
  std::vector<uint32_t> free_;
  int count_ = 0;
  // The selected item, which also carries TVIS_SELECTED. Delete moves or clears this and drop_
  // before it frees the items they point to.
  Item* selected_ = nullptr;
  Item* drop_ = nullptr;
  // The row at the top of the window, counted over the rows shown in the tree, not in pixels.
  int top_ = 0;
  int left_ = 0;    // the view's left edge in the rows
  int widest_ = 0;  // the right edge of the widest row painted
  int indent_ = 19;
  int item_height_ = 16;
  // The image lists and the font are used but not destroyed here; they belong to whoever set them.
  HIMAGELIST images_ = nullptr;
  HIMAGELIST state_images_ = nullptr;
  HFONT font_ = nullptr;
  bool focused_ = false;
  // Set at WM_NCDESTROY while calls may still be running in the tree. Code that resumes after a
  // notification must test it before it touches the window or an item.
  bool dead_ = false;
  // SetScrollInfo can show or hide the bar, which changes the client size and sends WM_SIZE, and
  // that calls UpdateScroll again. The flag stops the inner call.
  bool in_scroll_update_ = false;
  std::u16string search_;
  DWORD search_tick_ = 0;
  // The text of the latest answer to DispInfo; the next request overwrites it.
  std::u16string disp_text_;
  // Wheel movement not yet amounting to a full notch.
  int wheel_rest_ = 0;
  HWND edit_ = nullptr;
  // Kept as a handle, since the item may be deleted while its label is being edited.
  HTREEITEM edit_item_ = nullptr;
  HTREEITEM edit_pending_ =
      nullptr;  // the label clicked, waiting for the timer
};

// ------------------------------------------------------------ structure

void Tree::LinkAfter(Item* parent, Item* after, Item* it) {
  it->parent = parent;
  it->prev = after;
  // A null after means the head of the list. The new item's own links are set first, while the
  // neighbours' old links can still be read.
  it->next = after ? after->next : parent->first;
  if (it->next)
    it->next->prev = it;
  else
    parent->last = it;
  if (after)
    after->next = it;
  else
    parent->first = it;
}

// Takes the item out of its sibling list. Its parent pointer and children stay, which Delete
// relies on afterwards for walking the subtree. Row counts are the caller's business.
void Tree::Unlink(Item* it) {
  Item* p = it->parent;
  if (it->prev)
    it->prev->next = it->next;
  else
    p->first = it->next;
  if (it->next)
    it->next->prev = it->prev;
  else
    p->last = it->prev;
  it->prev = it->next = nullptr;
}

void Tree::SetFields(Item* it, const TVITEMW& tv, bool ansi) {
  if (tv.mask & TVIF_TEXT) {
    // This value is a marker and not an address, so it has to be recognised before the text is
    // read.
    if (tv.pszText == LPSTR_TEXTCALLBACKW) {
      it->text_callback = true;
      it->text.clear();
    } else {
      it->text_callback = false;
      if (!tv.pszText) {
        it->text.clear();
      } else if (ansi) {
        it->text = Utf8ToUtf16(reinterpret_cast<const char*>(tv.pszText));
      } else {
        it->text.assign(tv.pszText,
                        std::char_traits<char16_t>::length(tv.pszText));
      }
    }
  }
  if (tv.mask & TVIF_IMAGE) it->image = tv.iImage;
  if (tv.mask & TVIF_SELECTEDIMAGE) it->selected_image = tv.iSelectedImage;
  if (tv.mask & TVIF_CHILDREN) it->children = tv.cChildren;
  if (tv.mask & TVIF_PARAM) it->param = tv.lParam;
  if (tv.mask & TVIF_STATE) {
    // Selection and expansion change only through their own calls.
    UINT mask = tv.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED | TVIS_FOCUSED);
    // Replaces just the bits named in the mask. With state 0x1000, mask 0xF000 and new state
    // 0x2000 the result is 0x2000, and bits outside the mask stay.
    it->state = (it->state & ~mask) | (tv.state & mask);
  }
}

// Collects the requested fields that are left to the parent and asks for them in one notification,
// then fills the record. Returns false without filling it if the item or the control vanished
// while the parent answered.
bool Tree::GetFields(Item* it, TVITEMW* tv, bool ansi) {
  HTREEITEM h = ToHandle(it);
  UINT ask = 0;
  if ((tv->mask & TVIF_TEXT) && it->text_callback) ask |= TVIF_TEXT;
  if ((tv->mask & TVIF_IMAGE) && it->image == I_IMAGECALLBACK)
    ask |= TVIF_IMAGE;
  if ((tv->mask & TVIF_SELECTEDIMAGE) && it->selected_image == I_IMAGECALLBACK)
    ask |= TVIF_SELECTEDIMAGE;
  if ((tv->mask & TVIF_CHILDREN) && it->children == I_CHILDRENCALLBACK)
    ask |= TVIF_CHILDREN;
  TVITEMW answer;
  std::u16string text = it->text;
  if (ask) {
    DispInfo(it, ask, &answer);
    if (dead_ || FromHandle(h) != it) return false;
    if (ask & TVIF_TEXT) text = disp_text_;
  }
  if (tv->mask & TVIF_TEXT) {
    if (tv->pszText && tv->cchTextMax > 0) {
      if (ansi) {
        std::string s = Utf16ToUtf8(text);
        auto* out = reinterpret_cast<char*>(tv->pszText);
        // One place is kept for the terminator. If "aé", which is 61 C3 A9 in UTF-8, goes into 3
        // bytes, n starts at 2; the byte there is the second half of é, so n drops to 1 and the
        // caller gets "a".
        size_t n = std::min(s.size(), size_t(tv->cchTextMax - 1));
        // Never cut a UTF-8 sequence in two.
        while (n > 0 && n < s.size() && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
        std::copy_n(s.data(), n, out);
        out[n] = 0;
      } else {
        size_t n = std::min(text.size(), size_t(tv->cchTextMax - 1));
        std::copy_n(text.data(), n, tv->pszText);
        tv->pszText[n] = 0;
      }
    }
  }
  if (tv->mask & TVIF_IMAGE)
    tv->iImage = (ask & TVIF_IMAGE) ? answer.iImage : it->image;
  if (tv->mask & TVIF_SELECTEDIMAGE)
    tv->iSelectedImage =
        (ask & TVIF_SELECTEDIMAGE) ? answer.iSelectedImage : it->selected_image;
  if (tv->mask & TVIF_CHILDREN)
    tv->cChildren = (ask & TVIF_CHILDREN) ? answer.cChildren : it->children;
  if (tv->mask & TVIF_PARAM) tv->lParam = it->param;
  if (tv->mask & TVIF_STATE) tv->state = it->state & tv->stateMask;
  return true;
}

// Adds an item and returns it, or null when the given parent is unknown or being deleted. The
// parent is checked before the item is made, so a refusal leaves nothing to undo.
Item* Tree::Insert(const TVINSERTSTRUCTW& is, bool ansi) {
  Item* parent = &root_;
  if (is.hParent && is.hParent != TVI_ROOT) {
    parent = FromHandle(is.hParent);
    if (!parent || parent->deleting) return nullptr;
  }
  Item* after = nullptr;
  HTREEITEM where = is.hInsertAfter;
  Item* it = NewItem();
  SetFields(it, is.item, ansi);
  if (is.item.mask & TVIF_STATE) {
    // SetFields leaves expansion alone, but a new item may start out expanded. It has no children
    // yet, so its row count of 1 stays right.
    UINT mask = is.item.stateMask & (TVIS_EXPANDED);
    it->state |= is.item.state & mask;
  }
  it->level = parent->level + 1;
  if (where == TVI_FIRST) {
    after = nullptr;
  } else if (where == TVI_SORT) {
    // After the last sibling whose text does not sort after the new one.
    std::u16string text = it->text;
    after = nullptr;
    // Compares stored texts without asking the parent. Stopping at the first greater one puts a
    // new item after its equals: "b" goes between "B" and "c".
    for (Item* c = parent->first; c; c = c->next) {
      if (CompareNoCase(c->text, text) > 0) break;
      after = c;
    }
  } else if (where == TVI_LAST || !where || where == TVI_ROOT) {
    after = parent->last;
  } else {
    after = FromHandle(where);
    // An unknown sibling, or one under another parent, is taken as a wish for the last place.
    if (!after || after->parent != parent) after = parent->last;
  }
  LinkAfter(parent, after, it);
  // The item must be linked before this, since StructureChanged works on the finished tree.
  AddChildRows(parent, it->rows);
  StructureChanged(parent);
  return it;
}

// Deletes an item with its subtree, telling the parent of each. Selection, drop target and label
// edit are moved out first, because those steps send messages and need a tree that is still whole.
// Returns false when the item is already being deleted.
bool Tree::Delete(Item* it) {
  if (it->deleting) return false;
  // Move the selection out of the subtree first, with notifications.
  if (selected_) {
    bool inside = false;
    for (Item* p = selected_; p; p = p->parent)
      if (p == it) inside = true;
    if (inside) {
      // The selection goes to the next sibling, else the previous one, else the parent. A lone
      // top-level item has none of these, and the selection is cleared.
      Item* to = it->next ? it->next : it->prev;
      if (!to && it->parent != &root_) to = it->parent;
      HTREEITEM h = ToHandle(it);
      Select(to, TVC_UNKNOWN);
      // The handlers may already have deleted the item, in which case there is nothing left to do
      // and it counts as a success unless the control is gone.
      if (dead_ || FromHandle(h) != it || it->deleting) return !dead_;
      // A veto does not keep a deleted item selected.
      if (selected_ && selected_ != to) {
        for (Item* p = selected_; p; p = p->parent)
          if (p == it) {
            selected_->state &= ~TVIS_SELECTED;
            selected_ = nullptr;
            break;
          }
      }
    }
  }
  if (drop_) {
    for (Item* p = drop_; p; p = p->parent)
      if (p == it) drop_ = nullptr;
  }
  // An edit of a label going with the subtree is cancelled.
  if (Item* edited = FromHandle(edit_item_)) {
    for (Item* p = edited; p; p = p->parent)
      if (p == it) {
        HTREEITEM h = ToHandle(it);
        EndEdit(true);
        if (dead_ || FromHandle(h) != it || it->deleting) return !dead_;
        break;
      }
  }
  // Take the subtree out of the tree, then tell the parent about each item
  // (children before their parent) and free it. Handlers may call back in:
  // the tree is consistent and the items still answer to their handles.
  Item* parent = it->parent;
  Unlink(it);
  // The count of the detached item is still the one its parent had included, so the same number is
  // taken off.
  AddChildRows(parent, -it->rows);
  std::vector<Item*> order;
  std::vector<std::pair<Item*, bool>> stack{{it, false}};
  // An explicit stack lists the subtree with children before parents. Each item is put back marked
  // done below its children, and these are pushed from last to first so that they come off in
  // order: A with A1 and A2 gives A1, A2, A.
  while (!stack.empty()) {
    auto [n, done] = stack.back();
    stack.pop_back();
    n->deleting = true;
    if (done) {
      order.push_back(n);
      continue;
    }
    stack.push_back({n, true});
    for (Item* c = n->last; c; c = c->prev) stack.push_back({c, false});
  }
  for (Item* n : order) {
    NotifyTree(TVN_DELETEITEMA, TVN_DELETEITEMW, 0, n, nullptr);
    if (dead_) return true;
  }
  // Freed after the last notification, so that a handler can still ask about any item of the
  // subtree by its handle.
  for (Item* n : order) FreeItem(n);
  int total = TotalRows();
  // Pulls the view back when the rows it began at are gone: top row 9 with 5 rows left becomes 4.
  if (top_ > 0 && top_ >= total) top_ = std::max(0, total - 1);
  StructureChanged(parent);
  return true;
}

// Expands or collapses an item between the two notifications, the first of which may refuse. user
// tells a person's action from a program's and decides when the parent is told. Because the parent
// may fill in children during the first notification, whether the item has any is tested after it.
bool Tree::Expand(Item* it, UINT code, bool user) {
  UINT action = code & TVE_ACTIONMASK;
  if (action == TVE_TOGGLE) action = it->Expanded() ? TVE_COLLAPSE : TVE_EXPAND;
  // Already being in the wanted state is success when expanding and failure when collapsing. A
  // collapse with TVE_COLLAPSERESET goes on even for a collapsed item, since its children still
  // have to be removed.
  if (action == TVE_EXPAND && it->Expanded()) return TRUE;
  if (action == TVE_COLLAPSE && !it->Expanded() && !(code & TVE_COLLAPSERESET))
    return FALSE;
  if (action != TVE_EXPAND && action != TVE_COLLAPSE) return FALSE;
  HTREEITEM h = ToHandle(it);
  // The owner hears of a user's expansion every time, of a program's only
  // until the item has been expanded once.
  bool notify = user || !(it->state & TVIS_EXPANDEDONCE);
  if (notify) {
    if (NotifyTree(TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDINGW, action, nullptr, it))
      return FALSE;
    // The parent may have deleted the item while it was asked.
    if (dead_ || FromHandle(h) != it) return FALSE;
  }
  if (action == TVE_EXPAND) {
    if (!it->first) {
      // Nothing to show: the button goes away.
      if (it->children != I_CHILDRENCALLBACK) it->children = 0;
      it->state |= TVIS_EXPANDEDONCE;
      InvalidateItem(it);
      return FALSE;
    }
    it->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    // The count was kept while the item was collapsed, so its children need not be walked.
    int add = it->child_rows;
    it->rows += add;
    if (it->parent->Expanded()) AddChildRows(it->parent, add);
  } else {
    // The selection moves up to the collapsed item.
    if (selected_ && selected_ != it) {
      for (Item* p = selected_->parent; p; p = p->parent)
        if (p == it) {
          Select(it, TVC_UNKNOWN);
          if (dead_ || FromHandle(h) != it) return FALSE;
          break;
        }
    }
    if (it->Expanded()) {
      it->state &= ~TVIS_EXPANDED;
      int sub = it->child_rows;
      it->rows -= sub;
      if (it->parent->Expanded()) AddChildRows(it->parent, -sub);
    }
    if (code & TVE_COLLAPSERESET) {
      it->state &= ~TVIS_EXPANDEDONCE;
      // Takes the first child anew each time, because each Delete notifies the parent and may
      // change the list. Clearing TVIS_EXPANDEDONCE lets the next expansion notify again, so the
      // owner can fill the item afresh.
      while (it->first) {
        if (!Delete(it->first) || dead_ || FromHandle(h) != it) return FALSE;
      }
    }
  }
  int total = TotalRows();
  // Fewer rows may leave the view past the end; the top is limited so that the last page stays
  // full where there are enough rows.
  top_ = std::clamp(top_, 0, std::max(0, total - VisibleCount()));
  widest_ = 0;
  UpdateScroll();
  InvalidateRect(hwnd_, nullptr, TRUE);
  if (notify) {
    NotifyTree(TVN_ITEMEXPANDEDA, TVN_ITEMEXPANDEDW, action, nullptr, it);
  }
  return TRUE;
}

// Moves the selection to an item, or clears it for null. The parent can refuse at TVN_SELCHANGING
// and is told afterwards with TVN_SELCHANGED. Selecting the item already selected succeeds without
// either notification.
bool Tree::Select(Item* it, UINT action) {
  if (it == selected_) return TRUE;
  HTREEITEM h = ToHandle(it), old_h = ToHandle(selected_);
  if (NotifyTree(TVN_SELCHANGINGA, TVN_SELCHANGINGW, action, selected_, it))
    return FALSE;
  if (dead_) return FALSE;
  // Handlers may have deleted either item or selected another.
  Item* now = it ? FromHandle(h) : nullptr;
  if (it && !now) return FALSE;
  Item* old = old_h ? FromHandle(old_h) : nullptr;
  // Works from selected_ and not from the item noted before the notification, since the handler
  // may have selected another, whose state bits must be cleared too.
  if (selected_) {
    selected_->state &= ~(TVIS_SELECTED | TVIS_FOCUSED);
    InvalidateItem(selected_);
  }
  // Set before EnsureVisible, whose expansions notify the parent: a handler that asks for the
  // selection then gets the new one.
  selected_ = now;
  if (now) {
    now->state |= TVIS_SELECTED | TVIS_FOCUSED;
    // Showing it expands its ancestors (programmatically) and scrolls.
    EnsureVisible(now);
    if (dead_) return FALSE;
    if (FromHandle(h) == now) InvalidateItem(now);
  }
  NotifyTree(TVN_SELCHANGEDA, TVN_SELCHANGEDW, action,
             old && old_h ? old : nullptr,
             selected_ && FromHandle(h) == selected_ ? selected_ : nullptr);
  return TRUE;
}

bool Tree::EnsureVisible(Item* it) {
  HTREEITEM h = ToHandle(it);
  std::vector<HTREEITEM> chain;
  // Gathers the ancestors from the inside out as handles, because each expansion can run code that
  // deletes some of them. They are then expanded from the outermost inwards.
  for (Item* p = it->parent; p != &root_; p = p->parent)
    chain.push_back(ToHandle(p));
  for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
    Item* p = FromHandle(*c);
    if (!p) return FALSE;
    if (!p->Expanded()) Expand(p, TVE_EXPAND, false);
    if (dead_) return FALSE;
  }
  it = FromHandle(h);
  if (!it || !IsVisible(it)) return FALSE;
  // Scrolls as little as possible. With a page of 10 and top row 10, row 25 makes the top 25 - 10
  // + 1 = 16, so the row becomes the last one fully shown. A window lower than one row counts as
  // one.
  int row = RowOf(it), page = std::max(1, VisibleCount());
  if (row < top_) {
    ScrollTo(row);
  } else if (row >= top_ + page) {
    ScrollTo(row - page + 1);
  }
  return TRUE;
}

// Sorts the children of one item and links them anew in that order; both ways of sorting keep
// equals in their old order. Row counts do not change, since the same subtrees stay under the same
// parent. The caller repaints.
void Tree::SortChildren(Item* parent, bool recurse, PFNTVCOMPARE cmp,
                        LPARAM data) {
  std::vector<Item*> kids;
  for (Item* c = parent->first; c; c = c->next) kids.push_back(c);
  if (cmp) {
    std::stable_sort(kids.begin(), kids.end(), [&](Item* a, Item* b) {
      return cmp(a->param, b->param, data) < 0;
    });
  } else {
    // The texts are fetched once before sorting: a callback item costs a message to the parent,
    // and the comparison must not change its answers during the sort. Indexes are sorted so that
    // texts and items stay matched.
    std::vector<std::u16string> texts;
    for (Item* c : kids) texts.push_back(TextOf(c));
    std::vector<size_t> idx(kids.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
      return CompareNoCase(texts[a], texts[b]) < 0;
    });
    std::vector<Item*> sorted;
    for (size_t i : idx) sorted.push_back(kids[i]);
    kids.swap(sorted);
  }
  parent->first = parent->last = nullptr;
  Item* prev = nullptr;
  for (Item* c : kids) {
    c->prev = prev;
    c->next = nullptr;
    if (prev)
      prev->next = c;
    else
      parent->first = c;
    prev = c;
  }
  parent->last = prev;
  if (recurse)
    for (Item* c : kids) SortChildren(c, true, cmp, data);
}

// The first group of codes does not depend on the item, so it is answered before the test for
// null. The second group walks from the item and gives null at the end of its direction.
Item* Tree::NextItem(Item* it, UINT code) {
  switch (code) {
    case TVGN_ROOT:
      return root_.first;
    case TVGN_CARET:
      return selected_;
    case TVGN_DROPHILITE:
      return drop_;
    case TVGN_FIRSTVISIBLE:
      return ItemAtRow(top_);
    case TVGN_LASTVISIBLE:
      return ItemAtRow(TotalRows() - 1);
  }
  if (!it) return nullptr;
  switch (code) {
    case TVGN_NEXT:
      return it->next;
    case TVGN_PREVIOUS:
      return it->prev;
    case TVGN_PARENT:
      return it->parent == &root_ ? nullptr : it->parent;
    case TVGN_CHILD:
      return it->first;
    case TVGN_NEXTVISIBLE:
      // An item hidden by a collapsed ancestor has no row, so it has no neighbouring one either.
      return IsVisible(it) ? NextVisible(it) : nullptr;
    case TVGN_PREVIOUSVISIBLE:
      return IsVisible(it) ? PrevVisible(it) : nullptr;
  }
  return nullptr;
}

// ------------------------------------------------------------ view

void Tree::UpdateItemHeight() {
  // The row height follows the font plus 3 pixels, and grows to the taller image list. Needed
  // after a change of font or images, before the scroll range is set, since that depends on how
  // many rows fit.
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, Font());
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  int h = tm.tmHeight + 3;
  int cx = 0, cy = 0;
  if (images_ && ImageList_GetIconSize(images_, &cx, &cy)) h = std::max(h, cy);
  if (state_images_ && ImageList_GetIconSize(state_images_, &cx, &cy))
    h = std::max(h, cy);
  // Rounds up to an even number: 16 stays 16 and 17 becomes 18.
  item_height_ = (h + 1) & ~1;  // even, so dotted lines meet between rows
}

void Tree::UpdateScroll() {
  if (in_scroll_update_ || dead_) return;
  in_scroll_update_ = true;
  int total = TotalRows(), page = VisibleCount();
  // Puts the top row back in range after rows or the window's height changed. With 100 rows and a
  // page of 10 the largest top is 90.
  top_ = std::clamp(top_, 0, std::max(0, total - page));
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // The range is inclusive, so 100 rows end at 99.
  si.nMax = std::max(0, total - 1);
  si.nPage = UINT(std::max(page, 0));
  si.nPos = top_;
  SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
  in_scroll_update_ = false;
}

void Tree::ScrollTo(int top) {
  int total = TotalRows();
  // Callers may pass any row, such as the total for the bottom, and rely on this to bring it in
  // range. Returning when nothing changes also leaves an open label edit alone.
  top = std::clamp(top, 0, std::max(0, total - VisibleCount()));
  if (top == top_) return;
  // The edit of a label stays where the label was: the edit ends first.
  if (edit_) {
    EndEdit(false);
    if (dead_) return;
  }
  top_ = top;
  UpdateScroll();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Sets the horizontal bar from the widest row seen so far. With TVS_NOHSCROLL the width counts as
// 0, which brings the view back to the left edge. The width is known after painting, so WM_PAINT
// calls this when it has grown.
void Tree::UpdateHScroll() {
  if (dead_) return;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  const bool allowed =
      !(DWORD(GetWindowLongW(hwnd_, GWL_STYLE)) & TVS_NOHSCROLL);
  const int widest = allowed ? widest_ : 0;
  const int left = std::clamp(left_, 0, std::max(0, widest - int(rc.right)));
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = std::max(0, widest - 1);
  si.nPage = UINT(std::max(int(rc.right), 0));
  si.nPos = left;
  SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
  if (left != left_) {
    left_ = left;
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
}

void Tree::ScrollToX(int left) {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  // Kept so that the right end of the widest row can reach the window's right edge but not go
  // further left: 300 pixels in a window of 200 allow 0 to 100.
  left = std::clamp(left, 0, std::max(0, widest_ - int(rc.right)));
  if (left == left_) return;
  if (edit_) {
    EndEdit(false);
    if (dead_) return;
  }
  left_ = left;
  UpdateHScroll();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// Computes where the parts of a row lie, from left to right: indent cells, state image, image,
// label. DrawRow and HitTest both use it, so what is drawn and what is hit agree. row counts from
// the top of the window. Measuring the text may ask the parent for it, so callers check the item
// afterwards.
RowLayout Tree::Layout(Item* it, int row, HDC dc) {
  RowLayout r;
  DWORD style = DWORD(GetWindowLongW(hwnd_, GWL_STYLE));
  r.top = row * item_height_;
  // Top-level items get an indent cell of their own when lines or buttons are to be shown at the
  // root. With an indent of 19 and no scrolling, their content then starts at 19 and the middle of
  // the button is at 19 - 9 = 10.
  bool root_cell =
      (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
  int cells = it->level + (root_cell ? 1 : 0);
  int x = cells * indent_ - left_;
  r.has_cell = cells > it->level;
  r.button_x = x - indent_ / 2;
  if (it->level > 0 || root_cell) r.has_cell = true;
  r.state_x = x;
  int cx = 0, cy = 0;
  // Space for the state image is reserved when the item has a state image index, so items without
  // one start further left.
  if (state_images_ && (it->state & TVIS_STATEIMAGEMASK) &&
      ImageList_GetIconSize(state_images_, &cx, &cy))
    x += cx;
  r.icon_x = x;
  if (images_ && ImageList_GetIconSize(images_, &cx, &cy)) x += cx + 3;
  std::u16string text = TextOf(it);
  SIZE sz{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &sz);
  // Four pixels wider than the text, two of which DrawRow leaves on the left.
  r.label = RECT{x, r.top, x + sz.cx + 4, r.top + item_height_};
  return r;
}

// Draws one row on the background that Paint has filled. Buttons, images and text may each need an
// answer from the parent, so after each of them the item is looked up again and drawing stops if
// it is gone.
void Tree::DrawRow(HDC dc, Item* it, int row, int width) {
  DWORD style = DWORD(GetWindowLongW(hwnd_, GWL_STYLE));
  HTREEITEM h = ToHandle(it);
  RowLayout r = Layout(it, row, dc);
  if (dead_ || FromHandle(h) != it) return;
  // The layout is in client coordinates, so the scroll offset is added back: a label ending at 150
  // with left_ 40 makes a row 190 wide.
  widest_ = std::max(widest_, int(r.label.right) + left_);
  int mid = r.top + item_height_ / 2;
  COLORREF line = GetSysColor(COLOR_GRAYTEXT);
  bool at_root_cell = it->level > 0 || (style & TVS_LINESATROOT);
  if ((style & TVS_HASLINES) && at_root_cell && r.has_cell) {
    // Dotted lines on every other pixel, aligned to the client grid.
    auto dot = [&](int x, int y) {
      if (((x + y) & 1) == 0) SetPixel(dc, x, y, line);
    };
    int cx = r.button_x;
    // The line to the item runs from the middle of its cell to the content. The upright one starts
    // at the middle for the very first item, which has nothing above it, and ends there for a last
    // sibling.
    for (int x = cx; x < cx + indent_ / 2 + 1; ++x) dot(x, mid);
    int y0 = (it->prev || it->parent != &root_) ? r.top : mid;
    int y1 = it->next ? r.top + item_height_ : mid;
    for (int y = y0; y <= y1 && y < r.top + item_height_; ++y) dot(cx, y);
    int ax = cx - indent_;
    // Each step up moves one indent cell left. A line passes through the row where that ancestor
    // has a later sibling to connect to, and is left out where it has none.
    for (Item* p = it->parent; p && p != &root_ && ax >= 0; p = p->parent) {
      if (p->next)
        for (int y = r.top; y < r.top + item_height_; ++y) dot(ax, y);
      ax -= indent_;
    }
  }
  if ((style & TVS_HASBUTTONS) && at_root_cell && r.has_cell &&
      HasChildren(it)) {
    if (dead_ || FromHandle(h) != it) return;
    int cx = r.button_x;
    // A box of 9 by 9 pixels with strokes of 5. The horizontal one makes a minus, and the upright
    // one added for a collapsed item makes it a plus.
    RECT box{cx - 4, mid - 4, cx + 5, mid + 5};
    FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    COLORREF sign = GetSysColor(COLOR_WINDOWTEXT);
    for (int x = cx - 2; x <= cx + 2; ++x) SetPixel(dc, x, mid, sign);
    if (!it->Expanded())
      for (int y = mid - 2; y <= mid + 2; ++y) SetPixel(dc, cx, y, sign);
  }
  int cx = 0, cy = 0;
  if (state_images_ && (it->state & TVIS_STATEIMAGEMASK)) {
    ImageList_GetIconSize(state_images_, &cx, &cy);
    // The index sits in bits 12 to 15 of the state, so 0x2000 draws image 2. Index 0 means no
    // state image and was excluded above.
    ImageList_Draw(state_images_, int((it->state & TVIS_STATEIMAGEMASK) >> 12),
                   dc, r.state_x, r.top + (item_height_ - cy) / 2,
                   ILD_TRANSPARENT);
  }
  // The drop target takes the selected image and highlight too, though it is not selected.
  bool selected = it == selected_ || it == drop_;
  if (images_) {
    int index = selected ? it->selected_image : it->image;
    if (index == I_IMAGECALLBACK) {
      TVITEMW tv;
      UINT which = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
      DispInfo(it, which, &tv);
      if (dead_ || FromHandle(h) != it) return;
      index = selected ? tv.iSelectedImage : tv.iImage;
    }
    ImageList_GetIconSize(images_, &cx, &cy);
    ImageList_Draw(images_, index, dc, r.icon_x,
                   r.top + (item_height_ - cy) / 2,
                   ILD_TRANSPARENT | (it->state & TVIS_OVERLAYMASK));
  }
  std::u16string text = TextOf(it);
  if (dead_ || FromHandle(h) != it) return;
  // Without the focus the selection is shown only under TVS_SHOWSELALWAYS, and then in the button
  // colour instead of the highlight.
  bool show = (it == selected_ && (focused_ || (style & TVS_SHOWSELALWAYS))) ||
              it == drop_;
  COLORREF fg = GetSysColor(COLOR_WINDOWTEXT);
  if (show) {
    bool active = focused_ || it == drop_;
    FillRect(dc, &r.label,
             GetSysColorBrush(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    if (active) fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, fg);
  RECT tr = r.label;
  tr.left += 2;
  DrawTextW(dc, text.c_str(), int(text.size()), &tr,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (it == selected_ && focused_) DrawFocusRect(dc, &r.label);
  (void)width;
}

void Tree::Paint(HDC dc, const RECT& update) {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  FillRect(dc, &update, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ old_font = SelectObject(dc, Font());
  // Rows touched by the update rectangle, the end rounded up. With rows of 16, an update from 20
  // to 50 gives first 1 and last 4, so rows 1 to 3 are drawn.
  int first = update.top / item_height_;
  int last = (update.bottom + item_height_ - 1) / item_height_;
  // Walk only the rows being painted; handles, not pointers, cross the
  // owner's answers to display requests.
  HTREEITEM h = ToHandle(ItemAtRow(top_ + first));
  for (int row = first; row < last && h; ++row) {
    Item* it = FromHandle(h);
    if (!it) break;
    DrawRow(dc, it, row, rc.right);
    if (dead_) return;
    // The item is looked up again after drawing, since the next row is found from it. If it was
    // deleted meanwhile, painting stops here.
    it = FromHandle(h);
    if (!it) break;
    h = ToHandle(NextVisible(it));
  }
  SelectObject(dc, old_font);
}

// Tells which part of which row a point is on. Points outside the client area give direction
// flags, which may combine, and no item. out stays null unless the point is on an item's row.
UINT Tree::HitTest(POINT pt, Item** out) {
  *out = nullptr;
  RECT rc;
  GetClientRect(hwnd_, &rc);
  UINT flags = 0;
  if (pt.y < 0) flags |= TVHT_ABOVE;
  if (pt.y >= rc.bottom) flags |= TVHT_BELOW;
  if (pt.x < 0) flags |= TVHT_TOLEFT;
  if (pt.x >= rc.right) flags |= TVHT_TORIGHT;
  if (flags) return flags;
  int row = pt.y / item_height_;
  Item* it = ItemAtRow(top_ + row);
  if (!it) return TVHT_NOWHERE;
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, Font());
  HTREEITEM h = ToHandle(it);
  RowLayout r = Layout(it, row, dc);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  if (dead_ || FromHandle(h) != it) return TVHT_NOWHERE;
  *out = it;
  DWORD style = DWORD(GetWindowLongW(hwnd_, GWL_STYLE));
  // Tested from right to left, so each comparison needs just the left edge of its part. With an
  // indent of 19, lines at the root and images 16 wide, the image starts at 19 and the label at
  // 38: x 40 is on the label and x 25 on the image.
  if (pt.x >= r.label.right) return TVHT_ONITEMRIGHT;
  if (pt.x >= r.label.left) return TVHT_ONITEMLABEL;
  if (pt.x >= r.icon_x && images_) return TVHT_ONITEMICON;
  if (pt.x >= r.state_x && r.icon_x > r.state_x) return TVHT_ONITEMSTATEICON;
  // The button's area is its whole indent cell, wider than the box drawn. HasChildren comes last
  // in the test because it may have to ask the parent.
  if ((style & TVS_HASBUTTONS) && r.has_cell &&
      pt.x >= r.button_x - indent_ / 2 && HasChildren(it))
    return TVHT_ONITEMBUTTON;
  return TVHT_ONITEMINDENT;
}

// ------------------------------------------------------------ input

void Tree::KeyDown(int vk) {
  // Navigation keys work out a target and select it at the end; keys that expand, collapse or
  // notify return on their own. Without a selection the up, down and page keys start at the first
  // item.
  Item* sel = selected_;
  Item* to = nullptr;
  // One row less than fits, so a row of the old page stays in view. With 10 rows visible, Page
  // Down from row 3 goes to row 12.
  int page = std::max(1, VisibleCount() - 1);
  switch (vk) {
    case VK_UP:
      to = sel ? PrevVisible(sel) : root_.first;
      break;
    case VK_DOWN:
      to = sel ? NextVisible(sel) : root_.first;
      break;
    case VK_HOME:
      to = root_.first;
      break;
    case VK_END:
      to = ItemAtRow(TotalRows() - 1);
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      if (!sel) {
        to = root_.first;
        break;
      }
      int row = RowOf(sel) + (vk == VK_NEXT ? page : -page);
      to = ItemAtRow(std::clamp(row, 0, std::max(0, TotalRows() - 1)));
      break;
    }
    case VK_LEFT:
      if (!sel) return;
      // The first press collapses an expanded item and the next one goes to its parent. Right
      // works the other way round: it expands, then goes to the first child.
      if (sel->Expanded()) {
        Expand(sel, TVE_COLLAPSE, true);
        return;
      }
      to = sel->parent == &root_ ? nullptr : sel->parent;
      break;
    case VK_RIGHT:
      if (!sel) return;
      if (!sel->Expanded()) {
        if (HasChildren(sel) && !dead_) Expand(sel, TVE_EXPAND, true);
        return;
      }
      to = sel->first;
      break;
    case VK_ADD:
      if (sel && !sel->Expanded()) Expand(sel, TVE_EXPAND, true);
      return;
    case VK_SUBTRACT:
      if (sel && sel->Expanded()) Expand(sel, TVE_COLLAPSE, true);
      return;
    case VK_MULTIPLY: {
      if (!sel) return;
      // Expands the whole subtree, by handles, since each expansion may
      // add or remove items.
      std::vector<HTREEITEM> todo{ToHandle(sel)};
      while (!todo.empty() && !dead_) {
        Item* it = FromHandle(todo.back());
        todo.pop_back();
        if (!it) continue;
        if (!it->Expanded()) {
          HTREEITEM h = ToHandle(it);
          Expand(it, TVE_EXPAND, true);
          if (dead_ || !(it = FromHandle(h))) continue;
        }
        // Pushed from last to first so that the first child is taken next and the tree opens from
        // top to bottom. Children added during the expansion are included, since the list is read
        // after it.
        for (Item* c = it->last; c; c = c->prev) todo.push_back(ToHandle(c));
      }
      return;
    }
    case VK_RETURN:
      NotifySimple(NM_RETURN);
      return;
    default:
      return;
  }
  if (to) Select(to, TVC_BYKEYBOARD);
}

// Incremental search: characters typed within a second of each other add up to a prefix, and the
// first item shown that begins with it is selected.
void Tree::Char(char16_t c) {
  if (c < 0x20) return;
  DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps round.
  if (now - search_tick_ > 1000) search_.clear();
  search_tick_ = now;
  search_ += c;
  // A new search starts after the selection; a longer one may stay on it.
  Item* start = selected_;
  Item* it = start;
  if (!it)
    it = root_.first;
  else if (search_.size() == 1)
    it = NextVisible(it);
  if (!it) it = root_.first;
  int total = TotalRows();
  // Looks at no more items than there are rows, going round from the last to the first. A single
  // letter starts after the selection, so typing it again after the pause moves on to the next
  // match, and the selected item itself is tried last.
  for (int n = 0; it && n < total; ++n) {
    HTREEITEM h = ToHandle(it);
    std::u16string text = TextOf(it);
    if (dead_ || FromHandle(h) != it) return;
    if (text.size() >= search_.size() &&
        CompareNoCase(std::u16string_view(text).substr(0, search_.size()),
                      search_) == 0) {
      Select(it, TVC_BYKEYBOARD);
      return;
    }
    it = NextVisible(it);
    if (!it) it = root_.first;
  }
}

// Finds the item under the pointer before acting. Only its handle is used across the focus changes
// and notifications that follow.
void Tree::Mouse(UINT m, LPARAM l) {
  POINT pt{short(LOWORD(l)), short(HIWORD(l))};
  Item* it = nullptr;
  UINT where = HitTest(pt, &it);
  if (dead_) return;
  HTREEITEM h = ToHandle(it);
  switch (m) {
    case WM_LBUTTONDOWN: {
      // A click on the label of the item already selected in the focused
      // tree edits it, once no double click came in the double-click time.
      bool edit = (where & TVHT_ONITEMLABEL) && it && it == selected_ &&
                  GetFocus() == hwnd_ &&
                  (GetWindowLongW(hwnd_, GWL_STYLE) & TVS_EDITLABELS);
      // A new press drops an edit still waiting from an earlier click.
      KillTimer(hwnd_, kEditTimer);
      edit_pending_ = nullptr;
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      if (dead_) return;
      it = FromHandle(h);
      if (!it) return;
      if (edit) {
        edit_pending_ = h;
        SetTimer(hwnd_, kEditTimer, GetDoubleClickTime(), nullptr);
      }
      if (where == TVHT_ONITEMBUTTON) {
        Expand(it, TVE_TOGGLE, true);
      } else if (where & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) {
        Select(it, TVC_BYMOUSE);
      }
      break;
    }
    case WM_LBUTTONUP:
      NotifySimple(NM_CLICK);
      break;
    case WM_LBUTTONDBLCLK:
      KillTimer(hwnd_, kEditTimer);
      edit_pending_ = nullptr;
      // The parent can answer NM_DBLCLK with a nonzero value to keep the item from expanding or
      // collapsing.
      if (!NotifySimple(NM_DBLCLK) && !dead_ && (it = FromHandle(h)) &&
          (where & TVHT_ONITEM))
        Expand(it, TVE_TOGGLE, true);
      break;
    case WM_RBUTTONUP:
      // Unless the parent handled the click, the tree sends itself WM_CONTEXTMENU with the point
      // in screen coordinates, as that message expects.
      if (!NotifySimple(NM_RCLICK) && !dead_) {
        POINT sp = pt;
        ClientToScreen(hwnd_, &sp);
        SendMessageW(hwnd_, WM_CONTEXTMENU, WPARAM(hwnd_),
                     MAKELPARAM(sp.x, sp.y));
      }
      break;
  }
}

// ------------------------------------------------------------ messages

LRESULT Tree::Handle(UINT m, WPARAM w, LPARAM l) {
  // Messages handled here return directly; those that break out, and unknown ones, go to
  // DefWindowProcW.
  switch (m) {
    case WM_CREATE:
      UpdateItemHeight();
      UpdateScroll();
      return 0;
    case WM_SIZE:
      // The vertical bar goes first, because showing or hiding it changes the width that
      // UpdateHScroll reads.
      UpdateScroll();
      UpdateHScroll();
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(w);
      widest_ = 0;
      UpdateItemHeight();
      UpdateScroll();
      if (LOWORD(l)) InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return LRESULT(font_);
    case WM_ERASEBKGND:
      // Paint fills the update area itself, so nothing is erased beforehand.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      // Remembered to see whether painting met a wider row. After a change of rows it is 0, so the
      // next painting measures anew.
      const int widest = widest_;
      if (dc) Paint(dc, ps.rcPaint);
      if (dead_) return 0;
      EndPaint(hwnd_, &ps);
      // A row wider than any before it brings the scroll bar.
      if (widest_ != widest) UpdateHScroll();
      return 0;
    }
    case WM_HSCROLL: {
      RECT rc;
      GetClientRect(hwnd_, &rc);
      int left = left_;
      switch (LOWORD(w)) {
        case SB_LINELEFT:
          left -= indent_;
          break;
        case SB_LINERIGHT:
          left += indent_;
          break;
        case SB_PAGELEFT:
          left -= rc.right;
          break;
        case SB_PAGERIGHT:
          left += rc.right;
          break;
        case SB_LEFT:
          left = 0;
          break;
        case SB_RIGHT:
          // Too far on purpose: ScrollToX limits it to the last full view.
          left = widest_;
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          SCROLLINFO si;
          // The message carries just 16 bits of the thumb's position; the full value comes from
          // the scroll bar.
          si.fMask = SIF_TRACKPOS;
          GetScrollInfo(hwnd_, SB_HORZ, &si);
          left = si.nTrackPos;
          break;
        }
      }
      ScrollToX(left);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      focused_ = m == WM_SETFOCUS;
      InvalidateItem(selected_);
      NotifySimple(focused_ ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      KeyDown(int(w));
      return 0;
    case WM_CHAR:
      Char(char16_t(w));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
      Mouse(m, l);
      return 0;
    case WM_RBUTTONDOWN:
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      return 0;
    case WM_VSCROLL: {
      int page = std::max(1, VisibleCount());
      int top = top_;
      switch (LOWORD(w)) {
        case SB_LINEUP:
          --top;
          break;
        case SB_LINEDOWN:
          ++top;
          break;
        case SB_PAGEUP:
          top -= page;
          break;
        case SB_PAGEDOWN:
          top += page;
          break;
        case SB_TOP:
          top = 0;
          break;
        case SB_BOTTOM:
          top = TotalRows();
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          SCROLLINFO si;
          si.fMask = SIF_TRACKPOS;
          GetScrollInfo(hwnd_, SB_VERT, &si);
          top = si.nTrackPos;
          break;
        }
      }
      ScrollTo(top);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Small steps add up until they make a notch, which scrolls 3 rows. A turn of 180 scrolls
      // one notch and keeps 60, and another 60 then completes the second. Turning forward is
      // positive and moves towards the top.
      wheel_rest_ += short(HIWORD(w));
      int notches = wheel_rest_ / WHEEL_DELTA;
      wheel_rest_ -= notches * WHEEL_DELTA;
      ScrollTo(top_ - notches * 3);
      return 0;
    }

    case TVM_INSERTITEMA:
    case TVM_INSERTITEMW: {
      if (!l) return 0;
      // The ANSI record is read through the wide type, and the flag passed on tells Insert how to
      // read its text.
      auto is = *reinterpret_cast<const TVINSERTSTRUCTW*>(l);
      return LRESULT(ToHandle(Insert(is, m == TVM_INSERTITEMA)));
    }
    case TVM_DELETEITEM: {
      auto h = reinterpret_cast<HTREEITEM>(l);
      if (!h || h == TVI_ROOT) {
        // Starts from the first item each time, as handlers may change the list during a deletion.
        while (root_.first && !dead_) {
          if (!Delete(root_.first)) return FALSE;
        }
        return TRUE;
      }
      Item* it = FromHandle(h);
      return it ? Delete(it) : FALSE;
    }
    case TVM_EXPAND: {
      Item* it = FromHandle(reinterpret_cast<HTREEITEM>(l));
      return it ? Expand(it, UINT(w), false) : FALSE;
    }
    case TVM_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(l);
      if (!rc) return FALSE;
      HTREEITEM h;
      std::memcpy(&h, rc, sizeof(h));  // the item comes in the rectangle
      Item* it = FromHandle(h);
      if (!it || !IsVisible(it)) return FALSE;
      int row = RowOf(it) - top_;
      // A nonzero wParam asks for the label's rectangle alone; otherwise the row is given over the
      // full client width.
      if (w) {
        HDC dc = GetDC(hwnd_);
        HGDIOBJ old = SelectObject(dc, Font());
        RowLayout r = Layout(it, row, dc);
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        *rc = r.label;
      } else {
        GetClientRect(hwnd_, rc);
        rc->top = row * item_height_;
        rc->bottom = rc->top + item_height_;
      }
      return TRUE;
    }
    case TVM_GETCOUNT:
      return count_;
    case TVM_GETINDENT:
      return indent_;
    case TVM_SETINDENT:
      indent_ = std::max(int(w), 4);
      widest_ = 0;
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case TVM_GETIMAGELIST:
      return LRESULT(w == TVSIL_STATE ? state_images_ : images_);
    case TVM_SETIMAGELIST: {
      auto list = reinterpret_cast<HIMAGELIST>(l);
      HIMAGELIST old = w == TVSIL_STATE ? state_images_ : images_;
      if (w == TVSIL_STATE)
        state_images_ = list;
      else if (w == TVSIL_NORMAL)
        images_ = list;
      else
        return 0;
      UpdateItemHeight();
      UpdateScroll();
      InvalidateRect(hwnd_, nullptr, TRUE);
      return LRESULT(old);
    }
    case TVM_GETNEXTITEM:
      return LRESULT(ToHandle(
          NextItem(FromHandle(reinterpret_cast<HTREEITEM>(l)), UINT(w))));
    case TVM_SELECTITEM: {
      auto h = reinterpret_cast<HTREEITEM>(l);
      Item* it = h ? FromHandle(h) : nullptr;
      // A null handle clears the selection or drop target, but one that no longer names an item is
      // an error and must not do so.
      if (h && !it) return FALSE;
      if (w == TVGN_CARET) return Select(it, TVC_UNKNOWN);
      if (w == TVGN_DROPHILITE) {
        InvalidateItem(drop_);
        drop_ = it;
        InvalidateItem(drop_);
        return TRUE;
      }
      if (w == TVGN_FIRSTVISIBLE && it) {
        if (!EnsureVisible(it)) return FALSE;
        // EnsureVisible may leave the item anywhere in the window, so a second scroll brings it to
        // the top. It is looked up again because expanding its ancestors notifies the parent.
        if ((it = FromHandle(h))) ScrollTo(RowOf(it));
        return TRUE;
      }
      return FALSE;
    }
    case TVM_GETITEMA:
    case TVM_GETITEMW: {
      auto* tv = reinterpret_cast<TVITEMW*>(l);
      Item* it = tv ? FromHandle(tv->hItem) : nullptr;
      return it ? GetFields(it, tv, m == TVM_GETITEMA) : FALSE;
    }
    case TVM_SETITEMA:
    case TVM_SETITEMW: {
      auto* tv = reinterpret_cast<const TVITEMW*>(l);
      Item* it = tv ? FromHandle(tv->hItem) : nullptr;
      if (!it) return FALSE;
      SetFields(it, *tv, m == TVM_SETITEMA);
      InvalidateItem(it);
      return TRUE;
    }
    case TVM_GETVISIBLECOUNT:
      return VisibleCount();
    case TVM_HITTEST: {
      auto* ht = reinterpret_cast<TVHITTESTINFO*>(l);
      if (!ht) return 0;
      Item* it = nullptr;
      ht->flags = HitTest(ht->pt, &it);
      ht->hItem = ToHandle(it);
      return LRESULT(ht->hItem);
    }
    case TVM_ENSUREVISIBLE: {
      Item* it = FromHandle(reinterpret_cast<HTREEITEM>(l));
      return it ? EnsureVisible(it) : FALSE;
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
      Item* parent = &root_;
      PFNTVCOMPARE cmp = nullptr;
      LPARAM data = 0;
      HTREEITEM h = nullptr;
      BOOL recurse = FALSE;
      if (m == TVM_SORTCHILDREN) {
        h = reinterpret_cast<HTREEITEM>(l);
        recurse = BOOL(w);
      } else {
        auto* cb = reinterpret_cast<const TVSORTCB*>(l);
        if (!cb || !cb->lpfnCompare) return FALSE;
        h = cb->hParent;
        cmp = cb->lpfnCompare;
        data = cb->lParam;
      }
      if (h && h != TVI_ROOT && !(parent = FromHandle(h))) return FALSE;
      SortChildren(parent, recurse, cmp, data);
      InvalidateRect(hwnd_, nullptr, TRUE);
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      int old = item_height_;
      // A height of 0 or less returns to the one computed from font and images. A height set here
      // lasts until the font or an image list changes.
      if (int(w) > 0)
        item_height_ = int(w);
      else
        UpdateItemHeight();
      UpdateScroll();
      InvalidateRect(hwnd_, nullptr, TRUE);
      return old;
    }
    case TVM_GETITEMHEIGHT:
      return item_height_;
    case TVM_EDITLABELA:
    case TVM_EDITLABELW: {
      Item* it = FromHandle(reinterpret_cast<HTREEITEM>(l));
      return it ? LRESULT(EditLabel(it)) : 0;
    }
    case TVM_GETEDITCONTROL:
      return LRESULT(edit_);
    case TVM_ENDEDITLABELNOW:
      return EndEdit(w != 0);
    case WM_TIMER:
      if (w == kEditTimer) {
        KillTimer(hwnd_, kEditTimer);
        Item* it = FromHandle(edit_pending_);
        edit_pending_ = nullptr;
        // The edit starts only if the clicked item still exists and is still the selected one when
        // the timer runs out.
        if (it && it == selected_) EditLabel(it);
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd_, m, w, l);
}

// The edit of a label: Enter ends it, Escape cancels it, and it ends when
// it loses the focus.
LRESULT LabelEditProc(HWND e, UINT m, WPARAM w, LPARAM l) {
  // The class still holds the Edit control's own procedure, since EditLabel replaced it for this
  // one window. Reading it there saves storing it.
  auto edit_proc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(e, GCLP_WNDPROC));
  HWND tree = GetParent(e);
  switch (m) {
    case WM_GETDLGCODE:
      // Claims Enter and Escape, which a dialog would otherwise take for its default and cancel
      // buttons.
      return CallWindowProcW(edit_proc, e, m, w, l) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (w == VK_RETURN || w == VK_ESCAPE) {
        // The edit window is destroyed inside this call, so nothing may use it afterwards.
        SendMessageW(tree, TVM_ENDEDITLABELNOW, w == VK_ESCAPE, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      // The characters belonging to Enter and Escape are dropped; the key press has dealt with
      // them.
      if (w == u'\r' || w == 27) return 0;
      break;
    case WM_KILLFOCUS: {
      LRESULT r = CallWindowProcW(edit_proc, e, m, w, l);
      // When the tree itself is closing the edit it has already forgotten this window, so the
      // comparison fails and the edit is not ended a second time.
      if (IsWindow(tree) &&
          HWND(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0)) == e)
        SendMessageW(tree, TVM_ENDEDITLABELNOW, FALSE, 0);
      return r;
    }
    default:
      break;
  }
  return CallWindowProcW(edit_proc, e, m, w, l);
}

HWND Tree::EditLabel(Item* it) {
  // Ending another edit, taking the focus, scrolling and asking for the text can each run the
  // parent's code. The item is therefore looked up by its handle after each of them, and null is
  // returned when it is gone.
  HTREEITEM h = ToHandle(it);
  if (edit_) EndEdit(false);
  KillTimer(hwnd_, kEditTimer);
  edit_pending_ = nullptr;
  if (dead_ || !(it = FromHandle(h))) return nullptr;
  if (GetFocus() != hwnd_) SetFocus(hwnd_);
  if (dead_ || !(it = FromHandle(h)) || !EnsureVisible(it)) return nullptr;
  if (dead_ || !(it = FromHandle(h))) return nullptr;
  std::u16string text = TextOf(it);
  if (dead_ || !(it = FromHandle(h))) return nullptr;
  NMTVDISPINFOW di;
  FillItem(it, &di.item);
  std::string ansi = Utf16ToUtf8(text);
  di.item.mask |= TVIF_TEXT;
  if (Unicode()) {
    di.item.pszText = text.data();
    di.item.cchTextMax = int(text.size() + 1);
  } else {
    di.item.pszText = reinterpret_cast<LPWSTR>(ansi.data());
    di.item.cchTextMax = int(ansi.size() + 1);
  }
  // A nonzero answer refuses the edit. The handler may also have opened one itself, which the test
  // of edit_ on the next line respects.
  if (Notify(&di.hdr, TVN_BEGINLABELEDITA, TVN_BEGINLABELEDITW)) return nullptr;
  if (dead_ || !(it = FromHandle(h)) || edit_) return nullptr;
  RECT label;
  // The item goes in the rectangle.
  std::memcpy(static_cast<void*>(&label), &h, sizeof(h));
  if (!Handle(TVM_GETITEMRECT, TRUE, LPARAM(&label))) return nullptr;
  RECT client;
  GetClientRect(hwnd_, &client);
  // Room to type beyond the text, within the window.
  int right = std::max<int>(label.right + item_height_ * 2,
                            label.left + item_height_ * 4);
  // With rows of 16 and a label from 40 to 80, the right side is the greater of 112 and 104, so
  // 112, unless the window ends before that.
  right = std::min<int>(right, client.right);
  HWND edit = CreateWindowExW(
      0, u"Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL,
      label.left - 1, label.top, std::max<int>(right - label.left + 1, 8),
      label.bottom - label.top, hwnd_, nullptr,
      HINSTANCE(GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE)), nullptr);
  if (!edit) return nullptr;
  SendMessageW(edit, WM_SETFONT, WPARAM(Font()), FALSE);
  // Replaced after creation, so that the Edit control sets itself up with its own procedure. From
  // here on the keys and the loss of focus reach the tree.
  SetWindowLongPtrW(edit, GWLP_WNDPROC, LONG_PTR(&LabelEditProc));
  // Recorded before the edit gets the focus, because from then on a loss of focus ends the edit
  // through these fields.
  edit_ = edit;
  edit_item_ = h;
  SendMessageW(edit, EM_SETSEL, 0, -1);
  ShowWindow(edit, SW_SHOW);
  SetFocus(edit);
  return edit_;
}

BOOL Tree::EndEdit(bool cancel) {
  if (!edit_) return FALSE;
  HWND edit = edit_;
  HTREEITEM h = edit_item_;
  // Cleared first: the edit's loss of focus below must not end it twice.
  edit_ = nullptr;
  edit_item_ = nullptr;
  // Read before the parent is told, since the edit may be destroyed by what the handler does. The
  // second call gives the true length, which can be less than the first one promised.
  std::u16string text(size_t(std::max(GetWindowTextLengthW(edit), 0)), u'\0');
  if (!text.empty())
    text.resize(size_t(
        std::max(GetWindowTextW(edit, text.data(), int(text.size() + 1)), 0)));
  BOOL accepted = FALSE;
  if (Item* it = FromHandle(h)) {
    NMTVDISPINFOW di;
    FillItem(it, &di.item);
    std::string ansi = Utf16ToUtf8(text);
    di.item.mask |= TVIF_TEXT;
    di.item.pszText = nullptr;
    di.item.cchTextMax = 0;
    if (!cancel) {
      if (Unicode()) {
        di.item.pszText = text.data();
        di.item.cchTextMax = int(text.size() + 1);
      } else {
        di.item.pszText = reinterpret_cast<LPWSTR>(ansi.data());
        di.item.cchTextMax = int(ansi.size() + 1);
      }
    }
    // The parent is told in the case of a cancel too, with a null text. The label changes only on
    // a nonzero answer and if the item still exists; an item whose text comes from the parent
    // keeps no copy.
    accepted = BOOL(Notify(&di.hdr, TVN_ENDLABELEDITA, TVN_ENDLABELEDITW));
    if (!cancel && accepted && !dead_ && (it = FromHandle(h)) &&
        !it->text_callback) {
      it->text = text;
      InvalidateItem(it);
    }
  }
  if (IsWindow(edit)) {
    // The focus goes back to the tree only if the edit still has it; if the user moved elsewhere,
    // it is left there.
    if (!dead_ && GetFocus() == edit) SetFocus(hwnd_);
    DestroyWindow(edit);
  }
  return TRUE;
}

using TreeState = ctrls_internal::ControlState<Tree>;

// Every call into the tree comes through here, holding the tree for the
// length of the message: a notification whose receiver destroys the control
// leaves the tree alive (seeing dead_) until the outermost message returns.
LRESULT TreeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    TreeState::Attach(h, h);
    return DefWindowProcW(h, m, w, l);
  }
  TreeState::Hold tree(h);
  // Messages before WM_NCCREATE or after the state was detached find no tree and get the default
  // handling.
  if (!tree) return DefWindowProcW(h, m, w, l);
  if (m == WM_NCDESTROY) {
    // Marks the tree before detaching it, so that calls still running further up the stack see
    // that the window is gone.
    tree->Destroyed();
    TreeState::Detach(h);
    return DefWindowProcW(h, m, w, l);
  }
  return tree->Handle(m, w, l);
}

}  // namespace

namespace ctrls_internal {

void RegisterTreeViewClass() {
  RegisterControlClass(u"SysTreeView32", CS_DBLCLKS, TreeProc,
                       TreeState::kExtraBytes);
}

}  // namespace ctrls_internal

}  // namespace qs

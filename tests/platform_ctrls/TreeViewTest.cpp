/*
 * Exercises a tree view from the outside, through its messages, simulated mouse and keyboard
 * input, and the pixels it paints. A host window stands as the tree's parent and appends the
 * notifications it receives to a list, then passes them to a handler the test may install, whose
 * answer goes back to the control and can veto a change. Tests build a tree with MakeTree, fill it
 * with Add, empty the list, act, and compare the recorded sequence and the resulting state.
 * Because the list and the handler are shared by the whole test, the point at which they are
 * cleared or replaced decides what a check sees.
 */
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ctrls/TreeView.h"
#include "platform/gdi/WinGdi.h"
#include "CtrlsTestSupport.h"

namespace qs {
namespace {

// The usual style for these tests. Lines and buttons at the root give root items an indent of one
// cell, which the expected x positions rely on.
constexpr DWORD kLook = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
// The centre of a root item's button: the middle of the first 19-pixel cell.
constexpr int kButtonX = 19 - 19 / 2;

// Owns the host window and keeps the current tree in tree_, which the helpers below use, so
// MakeTree has to run before them. A second MakeTree replaces the handle without destroying the
// old window; tests that build several trees destroy the earlier one themselves.
class TreeViewTest : public CtrlsTest {
 protected:
  // One notification, reduced to what the tests compare. For codes that do not carry a tree
  // record, action is 0 and both items are null.
  struct Note {
    UINT code;
    UINT action;
    HTREEITEM old_item;
    HTREEITEM new_item;
    // Compares the four fields, so a whole vector of notes can be checked for content and order at
    // once.
    bool operator==(const Note&) const = default;
  };

  TreeViewTest() {
    RegisterClass(
        u"Host", 0, [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          if (m == WM_NOTIFY) {
            auto* hdr = reinterpret_cast<NMHDR*>(l);
            // Requests for callback text or children are answered here and return early, so they
            // appear neither in notes_ nor in on_notify_.
            if (hdr->code == TVN_GETDISPINFOW) {
              auto* di = reinterpret_cast<NMTVDISPINFOW*>(l);
              if (di->item.mask & TVIF_TEXT) {
                // The text is derived from the item's lParam: 5 gives "cb5". Adding to '0' yields
                // a digit for 0 to 9 only.
                std::u16string t =
                    u"cb" + std::u16string(1, char16_t(u'0' + di->item.lParam));
                std::copy(t.begin(), t.end(), di->item.pszText);
                di->item.pszText[t.size()] = 0;
              }
              if (di->item.mask & TVIF_CHILDREN) di->item.cChildren = 1;
              return 0;
            }
            // The cast alone proves nothing about the record; its fields are read only when the
            // code says it is a tree record. Notification codes count down from TVN_FIRST as
            // unsigned values, so the range below runs from the lowest code up to TVN_FIRST and
            // leaves out common codes such as NM_CLICK.
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(l);
            // Label edits carry an item record, not a tree record.
            bool tree = hdr->code >= TVN_ENDLABELEDITW &&
                        hdr->code <= TVN_FIRST &&
                        hdr->code != TVN_BEGINLABELEDITW &&
                        hdr->code != TVN_ENDLABELEDITW;
            // Recorded before the handler runs, so a vetoed notification is still in the list, and
            // whatever the handler triggers comes after it.
            notes_.push_back({hdr->code, tree ? nm->action : 0,
                              tree ? nm->itemOld.hItem : nullptr,
                              tree ? nm->itemNew.hItem : nullptr});
            // The handler's result becomes the result of WM_NOTIFY; this is how a test vetoes an
            // expansion or a selection.
            if (on_notify_) return on_notify_(hdr);
            return 0;
          }
          return DefWindowProcW(h, m, w, l);
        });
    host_ = CreateWindowExW(0, u"Host", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240,
                            200, nullptr, nullptr, nullptr, nullptr);
  }

  HWND MakeTree(DWORD style = kLook, int w = 200, int h = 160) {
    tree_ = CreateWindowExW(0, u"SysTreeView32", u"",
                            WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, host_,
                            reinterpret_cast<HMENU>(7), nullptr, nullptr);
    // Lets the messages of creation and first painting pass before the test starts acting.
    hl().PumpUntilIdle();
    return tree_;
  }

  // Appends to the root by default. A children value of 1 claims children that need not exist yet,
  // which gives the item a button and lets a test fill it during expansion.
  HTREEITEM Add(const char16_t* text, HTREEITEM parent = TVI_ROOT,
                HTREEITEM after = TVI_LAST, int children = 0,
                LPARAM param = 0) {
    TVINSERTSTRUCTW is;
    is.hParent = parent;
    is.hInsertAfter = after;
    is.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM;
    // The structure's text pointer is not const because the same field also serves as an output
    // buffer in queries.
    is.item.pszText = const_cast<LPWSTR>(text);
    is.item.cChildren = children;
    is.item.lParam = param;
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree_, TVM_INSERTITEMW, 0, LPARAM(&is)));
  }
  // Wraps TVM_GETNEXTITEM. For codes such as TVGN_ROOT and TVGN_CARET, which start from no item,
  // the tests pass null.
  HTREEITEM Next(HTREEITEM h, UINT code) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree_, TVM_GETNEXTITEM, code, LPARAM(h)));
  }
  HTREEITEM Selected() { return Next(nullptr, TVGN_CARET); }
  std::u16string Text(HTREEITEM h) {
    char16_t buf[64] = {};
    TVITEMW tv;
    tv.mask = TVIF_TEXT;
    tv.hItem = h;
    tv.pszText = buf;
    tv.cchTextMax = 64;
    // A refused query gives "?", which no item here uses as its text, so tests can tell a dead
    // handle from an item.
    if (!SendMessageW(tree_, TVM_GETITEMW, 0, LPARAM(&tv))) return u"?";
    return buf;
  }
  UINT State(HTREEITEM h) {
    TVITEMW tv;
    tv.mask = TVIF_STATE;
    tv.hItem = h;
    // The mask covers the low 16 bits, so the overlay index comes back together with the TVIS_
    // flags.
    tv.stateMask = 0xFFFF;
    SendMessageW(tree_, TVM_GETITEMW, 0, LPARAM(&tv));
    return tv.state;
  }
  // With text_only the rectangle covers the label alone, otherwise the whole row. A failed query
  // is reported as a test failure and leaves no usable rectangle.
  RECT ItemRect(HTREEITEM h, bool text_only = true) {
    RECT rc{};
    // TVM_GETITEMRECT takes the item handle in the first bytes of the rectangle it is about to
    // fill. Copying the bytes avoids writing a handle through a pointer to RECT.
    std::memcpy(static_cast<void*>(&rc), &h, sizeof(h));
    EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, text_only, LPARAM(&rc)));
    return rc;
  }
  TVHITTESTINFO Hit(int x, int y) {
    TVHITTESTINFO ht;
    ht.pt = {x, y};
    SendMessageW(tree_, TVM_HITTEST, 0, LPARAM(&ht));
    return ht;
  }
  // Host and tree share the origin, so client points are window points.
  void ClickAt(int x, int y, int button = 0) {
    // Button 0 is the left one; 1 gives a right click. Pumping afterwards means the notifications
    // are recorded by the time the call returns.
    hl().Click(x, y, button);
    hl().PumpUntilIdle();
  }
  void Press(int vk) {
    Key(vk);
    hl().PumpUntilIdle();
  }
  // Focus notifications are dropped because they depend on where the focus was before, not on the
  // action being checked.
  std::vector<UINT> Codes() {
    std::vector<UINT> c;
    for (auto& n : notes_)
      if (n.code != NM_SETFOCUS && n.code != NM_KILLFOCUS) c.push_back(n.code);
    return c;
  }

  HWND host_ = nullptr;
  HWND tree_ = nullptr;
  // In order of arrival, and kept until a test clears it; inserting, selecting and painting steps
  // before the clear do not count.
  std::vector<Note> notes_;
  // Optional. Handlers often capture locals of the test by reference and may send messages to the
  // tree from inside the notification.
  std::function<LRESULT(NMHDR*)> on_notify_;
};

TEST_F(TreeViewTest, InsertsWhereAskedAndWalksEveryWay) {
  MakeTree();
  HTREEITEM b = Add(u"b");
  HTREEITEM d = Add(u"d");
  HTREEITEM a = Add(u"a", TVI_ROOT, TVI_FIRST);
  // Without regard to case "C" falls between "b" and "d". By character code it would come before
  // "a".
  HTREEITEM c = Add(u"C", TVI_ROOT, TVI_SORT);  // sorts without case
  HTREEITEM e = Add(u"e", TVI_ROOT, d);
  HTREEITEM c1 = Add(u"c1", c);
  HTREEITEM c2 = Add(u"c2", c);
  // The count includes c1 and c2, although their parent is still collapsed.
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 7);
  std::vector<std::u16string> order;
  for (HTREEITEM h = Next(nullptr, TVGN_ROOT); h; h = Next(h, TVGN_NEXT))
    order.push_back(Text(h));
  EXPECT_EQ(order, (std::vector<std::u16string>{u"a", u"b", u"C", u"d", u"e"}));

  // Expanding gives c1 and c2 rows of their own, so the visible order becomes a, b, C, c1, c2, d,
  // e. The visible steps below cross into and out of the subtree, while TVGN_NEXT stays among
  // siblings.
  SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(c));
  struct Case {
    HTREEITEM from;
    UINT code;
    HTREEITEM want;
  } cases[] = {
      {nullptr, TVGN_ROOT, a},
      {b, TVGN_NEXT, c},
      {e, TVGN_NEXT, nullptr},
      {b, TVGN_PREVIOUS, a},
      {c2, TVGN_PARENT, c},
      {a, TVGN_PARENT, nullptr},
      {c, TVGN_CHILD, c1},
      {nullptr, TVGN_FIRSTVISIBLE, a},
      {c, TVGN_NEXTVISIBLE, c1},
      {c2, TVGN_NEXTVISIBLE, d},
      {d, TVGN_PREVIOUSVISIBLE, c2},
      {a, TVGN_PREVIOUSVISIBLE, nullptr},
      {nullptr, TVGN_LASTVISIBLE, e},
      {nullptr, TVGN_CARET, nullptr},
      {nullptr, TVGN_DROPHILITE, nullptr},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Next(k.from, k.code), k.want) << "code " << k.code;

  // Hidden items have no visible neighbours.
  SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, LPARAM(c));
  EXPECT_EQ(Next(c1, TVGN_NEXTVISIBLE), nullptr);
  EXPECT_EQ(Next(c, TVGN_NEXTVISIBLE), d);
}

TEST_F(TreeViewTest, DeletingTellsTheParentOfEveryItemAndKillsTheHandles) {
  MakeTree();
  HTREEITEM a = Add(u"a");
  HTREEITEM a1 = Add(u"a1", a);
  HTREEITEM a2 = Add(u"a2", a);
  HTREEITEM b = Add(u"b");
  // Drops whatever the insertions produced, leaving the deletion's own notes.
  notes_.clear();
  EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, LPARAM(a)));
  // Children are reported before their parent, and the item being deleted travels in the old-item
  // field.
  EXPECT_EQ(notes_, (std::vector<Note>{{TVN_DELETEITEMW, 0, a1, nullptr},
                                       {TVN_DELETEITEMW, 0, a2, nullptr},
                                       {TVN_DELETEITEMW, 0, a, nullptr}}));
  EXPECT_EQ(Text(a1), u"?");  // stale handles are refused
  EXPECT_FALSE(SendMessageW(tree_, TVM_DELETEITEM, 0, LPARAM(a)));
  HTREEITEM c = Add(u"c");  // reuses the slot under a new generation
  EXPECT_NE(c, a2);
  EXPECT_EQ(Text(a2), u"?");
  // Only b and c are left: deleting a took its two children with it.
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 2);
  // TVI_ROOT stands for the whole tree, so this empties it.
  EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)));
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Text(b), u"?");
}

TEST_F(TreeViewTest, ItemFieldsRoundTripAndCallbacksAskTheParent) {
  MakeTree();
  HTREEITEM a = Add(u"\u4e2d\u6587abc", TVI_ROOT, TVI_LAST, 0, 42);
  TVITEMW tv;
  tv.mask = TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tv.hItem = a;
  // The selected bit is requested in both the value and the mask, to show that it is ignored while
  // the overlay index and the bold flag beside it are stored.
  tv.state = INDEXTOOVERLAYMASK(2) | TVIS_SELECTED | TVIS_BOLD;
  tv.stateMask = TVIS_OVERLAYMASK | TVIS_SELECTED | TVIS_BOLD;
  tv.iImage = 3;
  tv.iSelectedImage = 4;
  EXPECT_TRUE(SendMessageW(tree_, TVM_SETITEMW, 0, LPARAM(&tv)));
  // Selection changes only through TVM_SELECTITEM.
  EXPECT_EQ(State(a), INDEXTOOVERLAYMASK(2) | TVIS_BOLD);
  TVITEMW got;
  got.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  got.hItem = a;
  SendMessageW(tree_, TVM_GETITEMW, 0, LPARAM(&got));
  EXPECT_EQ(got.iImage, 3);
  EXPECT_EQ(got.iSelectedImage, 4);
  EXPECT_EQ(got.lParam, 42);

  // The ANSI query gives UTF-8, cut short only between characters.
  char buf[6];
  TVITEMA ta;
  ta.mask = TVIF_TEXT;
  ta.hItem = a;
  ta.pszText = buf;
  ta.cchTextMax = sizeof buf;
  SendMessageW(tree_, TVM_GETITEMA, 0, LPARAM(&ta));
  EXPECT_EQ(std::string(buf), "\xe4\xb8\xad");

  // Text and children left to the parent are asked for when needed.
  TVINSERTSTRUCTW is;
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM;
  is.item.pszText = LPSTR_TEXTCALLBACKW;
  is.item.cChildren = I_CHILDRENCALLBACK;
  is.item.lParam = 5;
  auto cb = reinterpret_cast<HTREEITEM>(
      SendMessageW(tree_, TVM_INSERTITEMW, 0, LPARAM(&is)));
  // The control stored no text for this item; it passes the item's lParam, 5, to the host and
  // hands on the answer.
  EXPECT_EQ(Text(cb), u"cb5");
  got.mask = TVIF_CHILDREN;
  got.hItem = cb;
  // The record is reused with a new mask, so only the child count is asked for. The 1 comes from
  // the host, as no child was inserted.
  SendMessageW(tree_, TVM_GETITEMW, 0, LPARAM(&got));
  EXPECT_EQ(got.cChildren, 1);
}

TEST_F(TreeViewTest, LazyChildrenComeInsideTheExpandingNotification) {
  MakeTree();
  HTREEITEM folder = Add(u"folder", TVI_ROOT, TVI_LAST, 1);
  on_notify_ = [&](NMHDR* hdr) -> LRESULT {
    auto* nm = reinterpret_cast<NMTREEVIEWW*>(hdr);
    // The check for an existing child keeps a repeated expansion from adding x and y twice.
    if (hdr->code == TVN_ITEMEXPANDINGW && nm->action == TVE_EXPAND &&
        !Next(folder, TVGN_CHILD)) {
      Add(u"x", folder);
      Add(u"y", folder);
    }
    return 0;
  };
  // Succeeds because the control looks for children after the notification has returned; before
  // it, the folder had none.
  EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(folder)));
  EXPECT_EQ(notes_, (std::vector<Note>{
                        {TVN_ITEMEXPANDINGW, TVE_EXPAND, nullptr, folder},
                        {TVN_ITEMEXPANDEDW, TVE_EXPAND, nullptr, folder}}));
  EXPECT_EQ(State(folder) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE),
            TVIS_EXPANDED | TVIS_EXPANDEDONCE);
  // The last visible item is the second child, y, so both children added in the handler have
  // become rows.
  EXPECT_EQ(Next(nullptr, TVGN_LASTVISIBLE),
            Next(Next(folder, TVGN_CHILD), TVGN_NEXT));

  // Once expanded, a program's expansion is silent; the user's never is.
  notes_.clear();
  SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, LPARAM(folder));
  SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(folder));
  EXPECT_TRUE(notes_.empty());
  SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, LPARAM(folder));
  SetFocus(tree_);
  // The folder has to be selected and the tree focused for the key presses below to act on it. The
  // notes are cleared next because selecting makes notes of its own.
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(folder));
  notes_.clear();
  Press(VK_ADD);
  EXPECT_EQ(Codes(),
            (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));

  // A veto keeps the item as it is.
  Press(VK_SUBTRACT);
  // The comparison turns into 1 for the expanding notification, which forbids it, and 0 for
  // anything else. It is installed after the collapse above, so that collapse is not affected.
  on_notify_ = [](NMHDR* hdr) -> LRESULT {
    return hdr->code == TVN_ITEMEXPANDINGW;
  };
  notes_.clear();
  Press(VK_ADD);
  // With the expansion refused, the second notification is not sent either.
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDINGW}));
  EXPECT_FALSE(State(folder) & TVIS_EXPANDED);

  // Expanding an item that turns out empty takes its button away.
  on_notify_ = nullptr;
  HTREEITEM empty = Add(u"empty", TVI_ROOT, TVI_LAST, 1);
  // The item claimed a child but no handler supplies one, so the expansion fails and the claim is
  // corrected to 0.
  EXPECT_FALSE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(empty)));
  TVITEMW tv;
  tv.mask = TVIF_CHILDREN;
  tv.hItem = empty;
  SendMessageW(tree_, TVM_GETITEMW, 0, LPARAM(&tv));
  EXPECT_EQ(tv.cChildren, 0);

  // TVE_COLLAPSERESET drops the children and the expanded-once mark.
  EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET,
                           LPARAM(folder)));
  // The folder was already collapsed, since the last expansion was vetoed, yet the reset still
  // removes x and y.
  EXPECT_EQ(Next(folder, TVGN_CHILD), nullptr);
  EXPECT_FALSE(State(folder) & TVIS_EXPANDEDONCE);
}

TEST_F(TreeViewTest, SelectionNotifiesInsideTheCallAndCanBeVetoed) {
  MakeTree();
  HTREEITEM a = Add(u"a");
  HTREEITEM a1 = Add(u"a1", a);
  HTREEITEM b = Add(u"b");
  HTREEITEM seen_during_changed = nullptr;
  on_notify_ = [&](NMHDR* hdr) -> LRESULT {
    // Asks for the selection from inside the notification, to show that the change is already in
    // effect when the parent hears of it.
    if (hdr->code == TVN_SELCHANGEDW) seen_during_changed = Selected();
    return 0;
  };
  EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(a1)));
  // Selecting a hidden item shows it: its parent expands first (silently
  // here, as the program asked), then the selection is announced.
  EXPECT_EQ(notes_,
            (std::vector<Note>{{TVN_SELCHANGINGW, TVC_UNKNOWN, nullptr, a1},
                               {TVN_ITEMEXPANDINGW, TVE_EXPAND, nullptr, a},
                               {TVN_ITEMEXPANDEDW, TVE_EXPAND, nullptr, a},
                               {TVN_SELCHANGEDW, TVC_UNKNOWN, nullptr, a1}}));
  EXPECT_EQ(seen_during_changed, a1);
  EXPECT_EQ(State(a1) & TVIS_SELECTED, TVIS_SELECTED);

  notes_.clear();
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(a1));
  EXPECT_TRUE(notes_.empty());  // already selected

  on_notify_ = [](NMHDR* hdr) -> LRESULT {
    return hdr->code == TVN_SELCHANGINGW;
  };
  // The refusal is visible to the caller as FALSE, and a1 remains selected.
  EXPECT_FALSE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(b)));
  EXPECT_EQ(Selected(), a1);
  on_notify_ = nullptr;

  // Collapsing over the selection moves it to the collapsed item; deleting
  // the selection moves it to a neighbour; each with notifications.
  notes_.clear();
  SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, LPARAM(a));
  EXPECT_EQ(Selected(), a);
  // The note names the old selection a1 and the new one a. A hidden item does not stay selected.
  EXPECT_EQ(notes_.front(), (Note{TVN_SELCHANGINGW, TVC_UNKNOWN, a1, a}));
  notes_.clear();
  SendMessageW(tree_, TVM_DELETEITEM, 0, LPARAM(a));
  EXPECT_EQ(Selected(), b);
  // The selection leaves for b before the first deletion is announced, so the two deletions, a1
  // and a, no longer involve the selected item.
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW,
                                        TVN_DELETEITEMW, TVN_DELETEITEMW}));
  notes_.clear();
  SendMessageW(tree_, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
  // When everything goes there is no neighbour to move to, and the selection ends as null.
  EXPECT_EQ(Selected(), nullptr);
  EXPECT_EQ(notes_.back(), (Note{TVN_DELETEITEMW, 0, b, nullptr}));
}

TEST_F(TreeViewTest, KeyboardMovesTheSelection) {
  MakeTree();
  HTREEITEM a = Add(u"apple");
  HTREEITEM a1 = Add(u"a1", a);
  HTREEITEM a2 = Add(u"a2", a);
  HTREEITEM b = Add(u"banana");
  HTREEITEM c = Add(u"cherry");
  HTREEITEM b2 = Add(u"blue");
  SetFocus(tree_);
  // The steps below form one walk, so each expected item depends on the steps before it. At the
  // start a is collapsed, which is why the first VK_DOWN goes to b and not to a1.
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(a));
  struct Step {
    int vk;
    HTREEITEM want;
  } steps[] = {
      {VK_DOWN, b},   {VK_UP, a},    {VK_RIGHT, a},  // expands
      {VK_RIGHT, a1}, {VK_DOWN, a2}, {VK_LEFT, a},   // to the parent
      {VK_LEFT, a},                                  // collapses
      {VK_DOWN, b},   {VK_END, b2},  {VK_HOME, a},
      {VK_NEXT, b2},  {VK_PRIOR, a},
  };
  for (const Step& s : steps) {
    // Cleared at each step, so after the loop notes_ holds the notes of the last key alone.
    notes_.clear();
    Press(s.vk);
    EXPECT_EQ(Selected(), s.want) << "key " << s.vk;
  }
  // The second VK_LEFT collapsed a, and nothing later in the walk expanded it again.
  EXPECT_FALSE(State(a) & TVIS_EXPANDED);
  for (auto& n : notes_) {
    if (n.code == TVN_SELCHANGEDW) {
      EXPECT_EQ(n.action, TVC_BYKEYBOARD);
    }
  }

  // Typing finds items by prefix; a pause starts a new search.
  hl().Type(u"b");
  hl().PumpUntilIdle();
  EXPECT_EQ(Selected(), b);
  // Typed soon after "b", this extends the prefix to "bl", which passes over "banana" and finds
  // "blue".
  hl().Type(u"l");
  hl().PumpUntilIdle();
  EXPECT_EQ(Selected(), b2);
  // Long enough for the typed prefix to expire. Without the pause "c" would extend it to "blc",
  // which matches no item.
  hl().Run(2000);
  hl().Type(u"c");
  hl().PumpUntilIdle();
  EXPECT_EQ(Selected(), c);
  // Tells a dialog to leave arrow keys and characters to the tree instead of using them for
  // navigation.
  EXPECT_EQ(SendMessageW(tree_, WM_GETDLGCODE, 0, 0),
            DLGC_WANTARROWS | DLGC_WANTCHARS);
}

TEST_F(TreeViewTest, HitTestingAndTheMouse) {
  MakeTree();
  HTREEITEM a = Add(u"alpha", TVI_ROOT, TVI_LAST, 1);
  HTREEITEM b = Add(u"beta");
  RECT ra = ItemRect(a);
  int h = int(SendMessageW(tree_, TVM_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(ra.left, 19);  // one cell in, for the root's lines and buttons
  EXPECT_EQ(ra.bottom - ra.top, h);
  RECT rb = ItemRect(b);
  // The second row starts where the first ends, as rows are stacked without a gap.
  EXPECT_EQ(rb.top, h);
  struct Case {
    int x, y;
    UINT flags;
    HTREEITEM item;
  } cases[] = {
      {ra.left + 3, ra.top + 3, TVHT_ONITEMLABEL, a},
      {ra.right + 5, ra.top + 3, TVHT_ONITEMRIGHT, a},
      {kButtonX, ra.top + h / 2, TVHT_ONITEMBUTTON, a},
      {kButtonX, rb.top + h / 2, TVHT_ONITEMINDENT,
       b},  // no children, no button
      {20, 3 * h, TVHT_NOWHERE, nullptr},
      {20, 500, TVHT_BELOW, nullptr},
      {-1, 3, TVHT_TOLEFT, nullptr},
  };
  // The same x of 10 hits a button on a and plain indent on b, because only a claims children.
  // With two rows, y = 3 * h is inside the window but under no item, while 500 is beyond its 160
  // pixels.
  for (const Case& k : cases) {
    TVHITTESTINFO ht = Hit(k.x, k.y);
    EXPECT_EQ(ht.flags, k.flags) << k.x << "," << k.y;
    EXPECT_EQ(ht.hItem, k.item) << k.x << "," << k.y;
  }

  ClickAt(rb.left + 3, rb.top + 3);
  EXPECT_EQ(GetFocus(), tree_);
  EXPECT_EQ(Selected(), b);
  // The click is reported last, after the selection it caused has been announced.
  EXPECT_EQ(Codes(),
            (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW, NM_CLICK}));
  // The last note is the click, so the one before it is the completed selection change.
  EXPECT_EQ(notes_[notes_.size() - 2].action, TVC_BYMOUSE);

  // The button toggles with a notification each time, without selecting.
  Add(u"a1", a);
  notes_.clear();
  ClickAt(kButtonX, ra.top + h / 2);
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW,
                                        NM_CLICK}));
  EXPECT_EQ(Selected(), b);

  notes_.clear();
  ClickAt(rb.left + 3, rb.top + 3, 1);
  EXPECT_EQ(Codes(), (std::vector<UINT>{NM_RCLICK}));
}

TEST_F(TreeViewTest, PaintsTheClassicLook) {
  MakeTree(kLook);
  HTREEITEM a = Add(u"alpha", TVI_ROOT, TVI_LAST, 1);
  HTREEITEM b = Add(u"beta");
  // Paints at once, so the pixels read next show the current state and not an earlier one.
  UpdateWindow(tree_);
  int h = int(SendMessageW(tree_, TVM_GETITEMHEIGHT, 0, 0));
  int mid = h / 2;
  // The plus box of "alpha": a shadow frame around a window-coloured box
  // with a cross of text colour.
  EXPECT_EQ(Pixel(host_, kButtonX - 4, mid), GetSysColor(COLOR_BTNSHADOW));
  // This point lies inside the frame but beside the cross; the next two lie on its upright and its
  // crossbar.
  EXPECT_EQ(Pixel(host_, kButtonX - 1, mid - 3), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(Pixel(host_, kButtonX, mid - 2), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(Pixel(host_, kButtonX + 2, mid), GetSysColor(COLOR_WINDOWTEXT));
  // "beta" has no button: a dotted line runs across its indent.
  int dots = 0, gaps = 0;
  // The run from 10 to 18 is nine pixels. A line of alternate dots gives five of one kind and four
  // of the other, whichever comes first, so both counts are held to at least four.
  for (int x = kButtonX; x < 19; ++x)
    (Pixel(host_, x, h + mid) == GetSysColor(COLOR_GRAYTEXT) ? dots : gaps)++;
  EXPECT_GE(dots, 4);
  EXPECT_GE(gaps, 4);

  // Selected with the focus: highlight; without it: nothing, unless
  // TVS_SHOWSELALWAYS, which keeps a button-face mark.
  RECT rb = ItemRect(b);
  SetFocus(tree_);
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(b));
  UpdateWindow(tree_);
  EXPECT_EQ(Pixel(host_, rb.right - 2, rb.top + 2),
            GetSysColor(COLOR_HIGHLIGHT));
  SetFocus(host_);
  UpdateWindow(tree_);
  EXPECT_EQ(Pixel(host_, rb.right - 2, rb.top + 2), GetSysColor(COLOR_WINDOW));
  SetWindowLongW(tree_, GWL_STYLE,
                 GetWindowLongW(tree_, GWL_STYLE) | TVS_SHOWSELALWAYS);
  // Asks for a full repaint, so that the row is drawn again under the new style before its colour
  // is read.
  InvalidateRect(tree_, nullptr, TRUE);
  UpdateWindow(tree_);
  EXPECT_EQ(Pixel(host_, rb.right - 2, rb.top + 2), GetSysColor(COLOR_BTNFACE));
  (void)a;
}

TEST_F(TreeViewTest, ScrollingMovesTheViewNotTheSelection) {
  MakeTree(kLook, 200, 100);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 30; ++i) items.push_back(Add(u"row"));
  int h = int(SendMessageW(tree_, TVM_GETITEMHEIGHT, 0, 0));
  int page = int(SendMessageW(tree_, TVM_GETVISIBLECOUNT, 0, 0));
  // The page counts whole rows; a row cut off at the bottom is not part of it.
  EXPECT_EQ(page, 100 / h);
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(items[0]));
  SendMessageW(tree_, WM_VSCROLL, SB_PAGEDOWN, 0);
  // Scrolling down a page advances by exactly the page, so row number page becomes the first.
  EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[size_t(page)]);
  EXPECT_EQ(Selected(), items[0]);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  GetScrollInfo(tree_, SB_VERT, &si);
  // The vertical scroll bar counts rows, not pixels: 30 rows give positions 0 to 29.
  EXPECT_EQ(si.nMax, 29);
  EXPECT_EQ(si.nPos, page);
  SendMessageW(tree_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  // One wheel notch away from the user moves three rows back up.
  EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[size_t(page - 3)]);
  // Selecting an item below the page scrolls it into view at the bottom.
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(items[29]));
  // The view moves just far enough to make row 29 the last full one. With a page of 6, say, rows
  // 24 to 29 show and the first is 30 - 6 = 24.
  EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[size_t(30 - page)]);
  EXPECT_TRUE(SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, LPARAM(items[2])));
  // Coming from below, the item lands at the top, again the shortest move that shows it.
  EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[2]);
  SendMessageW(tree_, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[size_t(30 - page)]);
}

TEST_F(TreeViewTest, AWideRowBringsAHorizontalScrollBarUnlessForbidden) {
  // Reads the style bit, which the control sets and clears itself as the width of its rows
  // changes.
  auto horizontal = [&] {
    return (GetWindowLongW(tree_, GWL_STYLE) & WS_HSCROLL) != 0;
  };
  MakeTree(kLook, 120, 100);
  HTREEITEM narrow = Add(u"row");
  UpdateWindow(tree_);
  EXPECT_FALSE(horizontal());
  // Inserted under a collapsed parent, the long label has no row yet; the expansion below makes it
  // count.
  HTREEITEM wide =
      Add(u"a folder whose name is much wider than the pane", narrow);
  SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(narrow));
  UpdateWindow(tree_);
  // An assertion, because the scroll figures that follow mean nothing without the bar.
  ASSERT_TRUE(horizontal());
  const RECT before = ItemRect(wide);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  GetScrollInfo(tree_, SB_HORZ, &si);
  // Horizontally the bar counts pixels, and its range ends at the right edge of the widest row.
  EXPECT_EQ(si.nMax + 1, before.right);
  RECT client;
  GetClientRect(tree_, &client);
  EXPECT_EQ(int(si.nPage), client.right);
  // Scrolled right: the rows move left, and clicks find them there.
  SendMessageW(tree_, WM_HSCROLL, SB_LINERIGHT, 0);
  const RECT after = ItemRect(wide);
  // One line to the right is 19 pixels, the width of an indent cell.
  EXPECT_EQ(after.left, before.left - 19);
  EXPECT_EQ(Hit(after.left + 2, after.top + 2).hItem, wide);
  SendMessageW(tree_, WM_HSCROLL, SB_RIGHT, 0);
  GetScrollInfo(tree_, SB_HORZ, &si);
  // The largest position is the range less one page. With a content width of 400 and a page of
  // 120, say, it is 280, which puts the row's right edge at 400 - 280 = 120, the edge of the pane.
  EXPECT_EQ(si.nPos, si.nMax + 1 - int(si.nPage));
  EXPECT_EQ(ItemRect(wide).right, int(si.nPage));
  // Collapsed again: nothing is wider than the pane, the rows come back.
  SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, LPARAM(narrow));
  UpdateWindow(tree_);
  EXPECT_FALSE(horizontal());
  // The scroll offset has to return to 0 along with the bar; otherwise the row would stay shifted
  // with no means to bring it back.
  EXPECT_EQ(ItemRect(narrow).left, 19);
  // The second tree is made in the same place, so the first one goes before it.
  DestroyWindow(tree_);

  MakeTree(kLook | TVS_NOHSCROLL, 120, 100);
  Add(u"a folder whose name is much wider than the pane");
  UpdateWindow(tree_);
  EXPECT_FALSE(horizontal());
}

TEST_F(TreeViewTest, ManyChildrenKeepTheRowArithmetic) {
  MakeTree();
  HTREEITEM top = Add(u"top", TVI_ROOT, TVI_LAST, 1);
  HTREEITEM last = nullptr;
  for (int i = 0; i < 10000; ++i) last = Add(u"child", top);
  Add(u"after");
  SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, LPARAM(top));
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  GetScrollInfo(tree_, SB_VERT, &si);
  // 10000 children, "top" and "after" make 10002 rows, numbered 0 to 10001.
  EXPECT_EQ(si.nMax, 10001);
  EXPECT_EQ(Next(last, TVGN_NEXTVISIBLE), Next(top, TVGN_NEXT));
  SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, LPARAM(last));
  int page = int(SendMessageW(tree_, TVM_GETVISIBLECOUNT, 0, 0));
  HTREEITEM first = Next(nullptr, TVGN_FIRSTVISIBLE);
  // Since last was scrolled in from below, it is the bottom row of the page, and page - 1 steps
  // from the first visible row must reach it.
  for (int i = 1; i < page; ++i) first = Next(first, TVGN_NEXTVISIBLE);
  EXPECT_EQ(first, last);
  SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, LPARAM(top));
  GetScrollInfo(tree_, SB_VERT, &si);
  // The collapse removes the 10000 rows in one go, leaving two, with 1 as the highest index.
  EXPECT_EQ(si.nMax, 1);
}

// The sign of data sets the direction: 1 sorts upwards and -1 downwards. For items 3 and 1 with -1
// the result is -1 * 2 = -2, which puts 3 first. The difference is narrowed to int, which suits
// small parameters like those below.
int ByParamDescending(LPARAM a, LPARAM b, LPARAM data) {
  return int(data) * int(a - b);
}

TEST_F(TreeViewTest, SortsByTextOrByTheCallersOrder) {
  MakeTree();
  HTREEITEM p = Add(u"p");
  Add(u"b", p, TVI_LAST, 0, 1);
  Add(u"C", p, TVI_LAST, 0, 2);
  Add(u"a", p, TVI_LAST, 0, 3);
  auto texts = [&] {
    std::u16string s;
    for (HTREEITEM h = Next(p, TVGN_CHILD); h; h = Next(h, TVGN_NEXT))
      s += Text(h);
    return s;
  };
  SendMessageW(tree_, TVM_SORTCHILDREN, 0, LPARAM(p));
  // By text, case is ignored again, so "C" comes last and not first.
  EXPECT_EQ(texts(), u"abC");
  TVSORTCB cb;
  cb.hParent = p;
  cb.lpfnCompare = ByParamDescending;
  cb.lParam = -1;
  SendMessageW(tree_, TVM_SORTCHILDRENCB, 0, LPARAM(&cb));
  // The parameters are b = 1, C = 2 and a = 3, so falling order reads a, C, b.
  EXPECT_EQ(texts(), u"aCb");
}

// Handlers that free what the control is working on.
TEST_F(TreeViewTest, SurvivesHandlersThatDeleteItemsOrTheControl) {
  MakeTree();
  HTREEITEM a = Add(u"a");
  HTREEITEM b = Add(u"b");
  // Deletes the very item about to be selected, while the control is waiting for the answer. It
  // has to check the handle again afterwards.
  on_notify_ = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == TVN_SELCHANGINGW)
      SendMessageW(tree_, TVM_DELETEITEM, 0, LPARAM(b));
    return 0;
  };
  // The target no longer exists, so the call fails and nothing is selected.
  EXPECT_FALSE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(b)));
  EXPECT_EQ(Selected(), nullptr);

  on_notify_ = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == TVN_DELETEITEMW) {
      // Other items still answer while one is being deleted.
      EXPECT_EQ(Text(Next(nullptr, TVGN_ROOT)), u"c");
    }
    return 0;
  };
  // Placed first so that the handler's walk from the root reaches c and not the item being
  // deleted.
  HTREEITEM c = Add(u"c", TVI_ROOT, TVI_FIRST);
  SendMessageW(tree_, TVM_DELETEITEM, 0, LPARAM(a));
  (void)c;

  // Here the whole control goes away in the middle of a mouse click. After the notification
  // returns it must not touch its own data or go on to select the item.
  on_notify_ = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == TVN_SELCHANGINGW || hdr->code == NM_CLICK)
      DestroyWindow(tree_);
    return 0;
  };
  // Taken before the click, while there is still a tree to ask.
  RECT rc = ItemRect(c);
  ClickAt(rc.left + 2, rc.top + 2);
  EXPECT_FALSE(IsWindow(tree_));
}

TEST_F(TreeViewTest, LabelsAreEditedInPlace) {
  MakeTree(kLook | TVS_EDITLABELS);
  HTREEITEM a = Add(u"书名");
  HTREEITEM b = Add(u"作者");
  std::u16string begun, ended;
  bool ended_without_text = false;
  // The two answers have opposite senses: a nonzero result to the begin notification forbids the
  // edit, while a nonzero result to the end notification accepts the text. The handler reads them
  // by reference, so the test changes its behaviour by assigning them.
  LRESULT refuse = FALSE, accept = TRUE;
  on_notify_ = [&](NMHDR* nm) -> LRESULT {
    auto* di = reinterpret_cast<NMTVDISPINFOW*>(nm);
    if (nm->code == TVN_BEGINLABELEDITW) {
      begun = di->item.pszText;
      return refuse;
    }
    if (nm->code == TVN_ENDLABELEDITW) {
      // A null text pointer means the edit was cancelled. It is tested first because building a
      // string from null is not allowed.
      ended_without_text = !di->item.pszText;
      ended = di->item.pszText ? di->item.pszText : u"";
      return accept;
    }
    return 0;
  };
  auto edit_label = [&](HTREEITEM h) {
    return reinterpret_cast<HWND>(
        SendMessageW(tree_, TVM_EDITLABELW, 0, LPARAM(h)));
  };
  auto edit_control = [&] {
    return reinterpret_cast<HWND>(
        SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0));
  };

  // The edit lies over the label with the text selected; what is typed
  // replaces it and Enter gives it to the parent, which takes it.
  HWND edit = edit_label(a);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(begun, u"书名");
  EXPECT_EQ(edit_control(), edit);
  EXPECT_EQ(GetFocus(), edit);
  RECT label = ItemRect(a), placed;
  GetWindowRect(edit, &placed);
  // The edit's rectangle is in screen coordinates and the label's in the tree's own. Passing the
  // rectangle as two points converts both corners.
  MapWindowPoints(nullptr, tree_, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_LE(std::abs(placed.left - label.left), 1);
  EXPECT_EQ(placed.top, label.top);
  hl().Type(u"新名");
  Press(VK_RETURN);
  EXPECT_EQ(ended, u"新名");
  EXPECT_EQ(Text(a), u"新名");
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(edit_control(), nullptr);
  EXPECT_EQ(GetFocus(), tree_);

  // Escape cancels: the parent hears of no text and the label stays.
  ASSERT_NE(edit_label(b), nullptr);
  hl().Type(u"x");
  Press(VK_ESCAPE);
  EXPECT_TRUE(ended_without_text);
  EXPECT_EQ(Text(b), u"作者");

  // A parent that refuses the text keeps the label; one that refuses to
  // begin gets no edit.
  accept = FALSE;
  ASSERT_NE(edit_label(a), nullptr);
  hl().Type(u"y");
  Press(VK_RETURN);
  EXPECT_EQ(ended, u"y");
  // The parent was shown "y", but its FALSE leaves the stored label as it was.
  EXPECT_EQ(Text(a), u"新名");
  refuse = TRUE;
  EXPECT_EQ(edit_label(a), nullptr);
  EXPECT_EQ(edit_control(), nullptr);

  // Losing the focus ends the edit with its text; deleting the item ends
  // it cancelled, before the item goes.
  refuse = FALSE;
  accept = TRUE;
  ASSERT_NE(edit_label(b), nullptr);
  hl().Type(u"z");
  // Typed characters wait in the queue while SetFocus acts at once, so they are delivered first;
  // otherwise the edit could end before "z" arrived.
  hl().PumpUntilIdle();
  SetFocus(host_);
  EXPECT_EQ(Text(b), u"z");
  edit = edit_label(b);
  ASSERT_NE(edit, nullptr);
  // Reset so that the check below can be met only by the deletion's own end notification.
  ended_without_text = false;
  SendMessageW(tree_, TVM_DELETEITEM, 0, LPARAM(b));
  EXPECT_TRUE(ended_without_text);
  EXPECT_FALSE(IsWindow(edit));
}

// A click on a label that is already selected starts a wait of one double-click time, and the edit
// opens when it runs out. The other cases show what prevents it: a second click within that time,
// a label the click first has to select, or a tree without TVS_EDITLABELS.
TEST_F(TreeViewTest, AClickOnTheSelectedLabelEditsItAfterTheDoubleClickTime) {
  struct Case {
    const char* name;
    DWORD style;
    bool select_first;
    int clicks;
    bool edits;
  } cases[] = {
      {"selected label", TVS_EDITLABELS, true, 1, true},
      {"double click", TVS_EDITLABELS, true, 2, false},
      {"not selected", TVS_EDITLABELS, false, 1, false},
      {"read-only tree", 0, true, 1, false},
  };
  for (const Case& c : cases) {
    // On the first round there is no tree yet; later rounds remove the one before, so each case
    // starts with a fresh selection and no pending timer.
    if (tree_) DestroyWindow(tree_);
    MakeTree(kLook | c.style);
    HTREEITEM a = Add(u"one");
    Add(u"two");
    SetFocus(tree_);
    if (c.select_first)
      SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, LPARAM(a));
    hl().PumpUntilIdle();
    RECT r = ItemRect(a);
    for (int i = 0; i < c.clicks; ++i)
      ClickAt(r.left + 3, (r.top + r.bottom) / 2);
    // Right after the clicks no edit exists in any of the cases, not even the one that will open
    // it.
    EXPECT_EQ(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0), 0) << c.name;
    // The extra 50 ms carry the clock safely past the moment the edit is due.
    hl().Run(GetDoubleClickTime() + 50);
    EXPECT_EQ(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0) != 0, c.edits)
        << c.name;
    // Whether selected beforehand or by the click, the first item ends up selected in all four
    // cases.
    EXPECT_EQ(Selected(), a) << c.name;
  }
}

}  // namespace
}  // namespace qs

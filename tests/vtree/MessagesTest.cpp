// The window messages the tree answers itself, the system tree-view item
// queries (handles from outside never read as addresses) and the
// accessibility query.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "platform/ctrls/TreeView.h"
#include "vtree/VTAccessibility.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

// Sends messages straight to the tree's window and checks the direct answer together with the
// state left behind. NewTextTree supplies a small two-level tree whose texts tell where a node
// sits. Send waits for the result, so no pumping is needed between a message and its check. Next
// asks for related items, and the handles it returns are fed back into later queries. Two small
// accessibility classes count how many objects the tree requests.
class MessagesTest : public TreeTest {
 protected:
  // Two top-level nodes "n0", "n1"; n0 has children "n0.0", "n0.1".
  TVirtualStringTree* NewTextTree() {
    form_ = NewForm(300, 200);
    auto* tree = new TVirtualStringTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 300, 200);
    tree->OnGetText = [](TBaseVirtualTree* t, PVirtualNode n, TColumnIndex,
                         TVSTTextType, std::u16string& text) {
      // The text is built from the node's own index first, then rebuilt for a child: index 1 under
      // node 0 gives "n1", then "n0" + "." + "1". One character per index limits this to indexes 0
      // to 9.
      text = u"n" + std::u16string(1, char16_t(u'0' + n->Index));
      if (n->Parent != t->RootNode())
        text = u"n" + std::u16string(1, char16_t(u'0' + n->Parent->Index)) +
               u"." + text.substr(1);
    };
    tree->SetRootNodeCount(2);
    tree->SetChildCount(tree->GetFirstNoInit(), 2);
    tree->HandleNeeded();
    Pump();
    return tree;
  }
  static LRESULT Send(TBaseVirtualTree* tree, UINT msg, WPARAM wp = 0,
                      LPARAM lp = 0) {
    return SendMessageW(tree->Handle(), msg, wp, lp);
  }
  static HTREEITEM Next(TBaseVirtualTree* tree, WPARAM code,
                        HTREEITEM item = nullptr) {
    return reinterpret_cast<HTREEITEM>(
        Send(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
};

TEST_F(MessagesTest, EachMessageOfTheTableGivesItsAnswerOrState) {
  struct Case {
    const char* name;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    std::function<void(TVirtualStringTree*)> before;
    LRESULT result;
    std::function<bool(TVirtualStringTree*)> after;
  };
  // Makes a check for the after column. The state is captured by value because the check runs long
  // after this call has returned.
  auto no_state = [](TVirtualTreeState s) {
    return [s](TVirtualStringTree* t) { return !t->InState(s); };
  };
  // The before step puts the tree into a state by hand, and the after step looks at what the
  // message left of it. Either may be null and is then skipped. Wanting tabs adds one bit to the
  // dialog code: 129 + 2 = 131.
  const Case cases[] = {
      {"dialog code", WM_GETDLGCODE, 0, 0, nullptr, 129, nullptr},
      {"dialog code with tabs", WM_GETDLGCODE, 0, 0,
       [](TVirtualStringTree* t) { t->SetWantTabs(true); }, 131, nullptr},
      {"control query", 0xB7D0, 0, 0, nullptr, 1, nullptr},
      {"accessible object of the client", WM_GETOBJECT, 0,
       static_cast<LPARAM>(OBJID_CLIENT), nullptr, 0,
       [](TVirtualStringTree* t) {
         // No provider is registered here, so the query answers 0 and creates neither object.
         return !t->Accessible() && !t->AccessibleItem();
       }},
      {"context menu drops pending gestures", WM_CONTEXTMENU, 0, 0,
       [](TVirtualStringTree* t) { t->DoStateChange({tsEditPending}); }, 0,
       no_state(tsEditPending)},
      {"right double click leaves its state", WM_RBUTTONDBLCLK, 0,
       MAKELPARAM(20, 9), nullptr, 0, no_state(tsRightDblClick)},
      {"middle double click leaves its state", WM_MBUTTONDBLCLK, 0,
       MAKELPARAM(20, 9), nullptr, 0, no_state(tsMiddleDblClick)},
      {"left button down enters its state", WM_LBUTTONDOWN, 0,
       MAKELPARAM(20, 9), nullptr, 0,
       [](TVirtualStringTree* t) { return t->InState(tsLeftButtonDown); }},
      {"right button up ends the menu state", WM_RBUTTONUP, 0,
       MAKELPARAM(20, 9),
       [](TVirtualStringTree* t) {
         // Entered directly, since no button press precedes the release in this case.
         t->DoStateChange({tsRightButtonDown, tsPopupMenuShown});
       },
       0,
       [](TVirtualStringTree* t) {
         return !t->InState(tsRightButtonDown) && !t->InState(tsPopupMenuShown);
       }},
      {"timer 7 ends a search", WM_TIMER, 7, 0,
       [](TVirtualStringTree* t) {
         t->DoStateChange({tsIncrementalSearching});
       },
       0, no_state(tsIncrementalSearching)},
      {"cancel mode ends a search", WM_CANCELMODE, 0, 0,
       [](TVirtualStringTree* t) {
         t->DoStateChange({tsIncrementalSearching});
       },
       0, no_state(tsIncrementalSearching)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new form and tree for each case keep the state left by one message out of the next.
    delete form_;
    TVirtualStringTree* tree = NewTextTree();
    if (c.before) c.before(tree);
    EXPECT_EQ(Send(tree, c.msg, c.wp, c.lp), c.result);
    if (c.after) {
      EXPECT_TRUE(c.after(tree));
    }
  }
}

TEST_F(MessagesTest, ItemQueriesWalkTheTreeAndRefuseForeignHandles) {
  TVirtualStringTree* tree = NewTextTree();
  HTREEITEM first = Next(tree, TVGN_ROOT);
  ASSERT_NE(first, nullptr);
  HTREEITEM second = Next(tree, TVGN_NEXT, first);
  HTREEITEM child = Next(tree, TVGN_CHILD, first);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Next(tree, TVGN_PARENT, child), first);
  EXPECT_EQ(Next(tree, TVGN_PARENT, first), nullptr);  // top level
  EXPECT_EQ(Next(tree, TVGN_PREVIOUS, second), first);
  EXPECT_EQ(Next(tree, TVGN_NEXTVISIBLE, first), second);  // collapsed
  EXPECT_EQ(Next(tree, TVGN_LASTVISIBLE), second);
  // An unknown relation code answers null even though the handle itself is valid.
  EXPECT_EQ(Next(tree, 42, first), nullptr);
  tree->SetFocusedNode(tree->GetFirstNoInit());
  EXPECT_EQ(Next(tree, TVGN_CARET), first);

  char buffer[8] = {};
  TVITEMA item;
  item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_CHILDREN | TVIF_STATE;
  item.hItem = first;
  item.pszText = buffer;
  item.cchTextMax = 2;  // room for one character and the terminator
  EXPECT_EQ(Send(tree, TVM_GETITEMA, 0, LPARAM(&item)), 1);
  EXPECT_STREQ(buffer, "n");
  EXPECT_EQ(item.cChildren, 2);
  // Masked to the two bits of interest: the node has the focus and was not expanded, so just the
  // focus bit may remain.
  EXPECT_EQ(item.state & (TVIS_FOCUSED | TVIS_EXPANDED), TVIS_FOCUSED);
  item.cchTextMax = sizeof buffer;
  item.hItem = child;
  // The five bytes of "n0.0" with its terminator fit the buffer of eight, so nothing is cut this
  // time.
  EXPECT_EQ(Send(tree, TVM_GETITEMA, 0, LPARAM(&item)), 1);
  EXPECT_STREQ(buffer, "n0.0");

  RECT r{};
  // This message expects the item handle in the first bytes of the rectangle that later receives
  // the answer. Copying bytes avoids writing through a pointer of the wrong type.
  std::memcpy(static_cast<void*>(&r), &second, sizeof second);
  EXPECT_EQ(Send(tree, TVM_GETITEMRECT, 0, LPARAM(&r)), 1);
  // The children of the first node are not shown, so the second node is the second row, from 18 to
  // 36.
  EXPECT_EQ(r.top, 18);
  EXPECT_EQ(r.bottom, 36);

  // Handles that are no node of this tree (made up, a node's address, a
  // deleted node's handle) are harmless and answer nothing.
  const HTREEITEM bogus[] = {
      reinterpret_cast<HTREEITEM>(uintptr_t{0xDEADBEEF}),
      reinterpret_cast<HTREEITEM>(tree->GetFirstNoInit()),
      child,
  };
  // Comes after the array was filled, which turns the child's handle into a stale one.
  tree->DeleteChildren(tree->GetFirstNoInit());
  for (HTREEITEM h : bogus) {
    item.hItem = h;
    EXPECT_EQ(Send(tree, TVM_GETITEMA, 0, LPARAM(&item)), 0);
    EXPECT_EQ(Next(tree, TVGN_NEXT, h), nullptr);
    // The handle has to be written again in each round, because the rectangle serves as input and
    // output.
    std::memcpy(static_cast<void*>(&r), &h, sizeof h);
    EXPECT_EQ(Send(tree, TVM_GETITEMRECT, 1, LPARAM(&r)), 0);
  }
  // Without a structure to fill, both queries fail instead of writing through the null pointer.
  EXPECT_EQ(Send(tree, TVM_GETITEMA, 0, 0), 0);
  EXPECT_EQ(Send(tree, TVM_GETITEMRECT, 0, 0), 0);
}

// A provider that makes a counted object each time it is asked.
class CountingAccessible final : public IAccessible {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is copied first because the object, and refs_ with it, is gone after the delete.
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }

 private:
  // A new object starts with one reference, so a single Release without an AddRef before it
  // destroys it.
  ULONG refs_ = 1;
};

class CountingProvider : public IVTAccessibleProvider {
 public:
  ComPtr<IAccessible> CreateIAccessible(TBaseVirtualTree*) override {
    ++made;
    return ComPtr<IAccessible>(new CountingAccessible);
  }
  // Counts requests and not living objects. The test reads it after the tree has made its queries.
  int made = 0;
};

TEST_F(MessagesTest, ARegisteredProviderMakesTheTreeAndItemObjectsOnce) {
  TVirtualStringTree* tree = NewTextTree();
  auto provider = std::make_shared<CountingProvider>();
  GetAccessibilityFactory().RegisterAccessibleProvider(provider);
  Send(tree, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  Send(tree, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  // The factory is shared beyond this test, so the provider must not stay registered. The local
  // pointer keeps it alive for the count below.
  GetAccessibilityFactory().UnRegisterAccessibleProvider(provider.get());
  EXPECT_TRUE(tree->Accessible());
  EXPECT_TRUE(tree->AccessibleItem());
  // One object for the tree and one for the item. The second query reuses both, otherwise the
  // count would be 4.
  EXPECT_EQ(provider->made, 2);
}

}  // namespace
}  // namespace qs

// The node model against a plain reference tree, with the worker live.
#include <map>
#include <random>

#include "TreeTestSupport.h"

namespace qs {
namespace {

// The reference: each node's children in order (the root under nil).
using Ref = std::map<PVirtualNode, std::vector<PVirtualNode>>;

// Removes a node and all its descendants from the reference, using a stack of its own instead of
// recursion. The children are pushed before the entry is erased, since erasing destroys their
// list. The node stays in its parent's list, which the caller has to correct.
void RefErase(Ref& ref, PVirtualNode node) {
  std::vector<PVirtualNode> stack{node};
  while (!stack.empty()) {
    PVirtualNode n = stack.back();
    stack.pop_back();
    for (PVirtualNode c : ref[n]) stack.push_back(c);
    ref.erase(n);
  }
}

// Compares the child lists in order, reading the null key as the tree's root. A failed ASSERT
// leaves only this function, so callers wrap it to stop the test.
void ExpectSameAsRef(TBaseVirtualTree* tree, Ref& ref) {
  for (auto& [node, kids] : ref) {
    PVirtualNode n = node ? node : tree->RootNode();
    std::vector<PVirtualNode> have;
    for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling)
      have.push_back(c);
    ASSERT_EQ(have, kids);
  }
  // The root counts itself and also has an entry in the reference. An empty tree therefore gives 1
  // on both sides.
  EXPECT_EQ(tree->RootNode()->TotalCount, ref.size());
}

// The order follows the map's keys, which are addresses, and not the position in the tree. The
// root's null key is left out.
std::vector<PVirtualNode> AllNodes(const Ref& ref) {
  std::vector<PVirtualNode> nodes;
  for (auto& entry : ref)
    if (entry.first) nodes.push_back(entry.first);
  return nodes;
}

// Translates the tree's root node into null, the key that holds the top-level list in the
// reference.
PVirtualNode Parent(TBaseVirtualTree* tree, PVirtualNode n) {
  return n->Parent == tree->RootNode() ? nullptr : n->Parent;
}

// Applies each random operation to the tree and to the reference, then compares the two, also
// while update brackets are open. The seed is in the trace, so a failure names the round it came
// from.
TEST_F(TreeTest, RandomOperationsKeepTheModelEqualToAReferenceTree) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    TTestTree* tree = NewTree();
    tree->SetOptions(toMultiSelect);
    std::mt19937 rng(seed);
    // Needs a non-empty list, as size() - 1 would wrap round at zero. An empty tree is therefore
    // sent to the adding case below.
    auto pick = [&](const std::vector<PVirtualNode>& v) {
      return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
    };
    Ref ref{{nullptr, {}}};
    int open_brackets = 0;
    for (int step = 0; step < 400; ++step) {
      auto nodes = AllNodes(ref);
      int op = static_cast<int>(rng() % 11);
      if (nodes.empty()) op = 0;
      switch (op) {
        case 0: {  // add a child
          PVirtualNode parent =
              nodes.empty() || rng() % 3 == 0 ? nullptr : pick(nodes);
          PVirtualNode n = tree->AddChild(parent);
          ref[parent].push_back(n);
          // The lookup alone creates an empty list, without which the new node would be missing
          // from the count and from later picks.
          ref[n];
          break;
        }
        case 1: {  // child count up or down
          PVirtualNode n = pick(nodes);
          uint32_t count = rng() % 5;
          tree->SetChildCount(n, count);
          auto& kids = ref[n];
          // A smaller count removes children from the end. The kids reference stays valid
          // meanwhile, since erasing other map entries does not move this one.
          while (kids.size() > count) {
            RefErase(ref, kids.back());
            kids.pop_back();
          }
          for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling)
            if (std::find(kids.begin(), kids.end(), c) == kids.end()) {
              kids.push_back(c);
              ref[c];
            }
          break;
        }
        case 2: {  // delete a node
          PVirtualNode n = pick(nodes);
          // The parent is read from the node itself, so the reference must be updated before the
          // tree frees the node.
          auto& siblings = ref[Parent(tree, n)];
          siblings.erase(std::find(siblings.begin(), siblings.end(), n));
          RefErase(ref, n);
          tree->DeleteNode(n);
          break;
        }
        case 3: {  // delete children
          PVirtualNode n = pick(nodes);
          for (PVirtualNode c : ref[n]) RefErase(ref, c);
          ref[n].clear();
          tree->DeleteChildren(n);
          break;
        }
        case 4:
        case 5: {  // move, every mode, children only too
          PVirtualNode src = pick(nodes);
          PVirtualNode target = rng() % 5 == 0 ? nullptr : pick(nodes);
          auto mode = static_cast<TVTNodeAttachMode>(1 + rng() % 4);
          bool children_only = rng() % 3 == 0;
          // True when the target is the moved node or lies below it, where a move of the node
          // would tie the tree into a ring.
          bool inside =
              target && (target == src || tree->HasAsParent(target, src));
          // A node can't be moved relative to itself, but its children alone can be placed
          // directly before or after it.
          if (target == src && !(children_only && (mode == amInsertBefore ||
                                                   mode == amInsertAfter)))
            break;  // nothing happens
          // Every other target inside the moved subtree must be refused. The comparison after the
          // switch then proves that the refusal changed nothing.
          if (inside && !(children_only && target == src)) {
            EXPECT_THROW(tree->MoveTo(src, target, mode, children_only),
                         EVirtualTreeError);
            break;
          }
          std::vector<PVirtualNode> moving =
              children_only ? ref[src] : std::vector<PVirtualNode>{src};
          if (moving.empty()) {
            // The node has no children to move. The call is still made, to see that it leaves the
            // tree alone.
            tree->MoveTo(src, target, mode, children_only);
            break;
          }
          TVTNodeAttachMode m = mode;
          // A null target means the root, where each mode comes down to becoming the first
          // top-level node.
          if (!target) m = amAddChildFirst;
          for (PVirtualNode n : moving) {
            // The nodes leave their old lists before the new position is looked up. Moving A after
            // C in A, B, C leaves B, C, finds C at 1 and inserts at 2. Looked up earlier, the
            // position would be 3, past the end.
            auto& from = ref[Parent(tree, n)];
            from.erase(std::find(from.begin(), from.end(), n));
          }
          std::vector<PVirtualNode>* list;
          size_t at;
          if (m == amAddChildFirst || m == amAddChildLast) {
            list = &ref[target];
            at = m == amAddChildFirst ? 0 : list->size();
          } else {
            list = &ref[Parent(tree, target)];
            at = std::find(list->begin(), list->end(), target) - list->begin();
            if (m == amInsertAfter) ++at;
          }
          list->insert(list->begin() + static_cast<std::ptrdiff_t>(at),
                       moving.begin(), moving.end());
          // Last on purpose: the bookkeeping above reads parents from the tree and needs them as
          // they were before the move.
          tree->MoveTo(src, target, mode, children_only);
          break;
        }
        case 6:
          tree->ToggleNode(pick(nodes));
          break;
        case 7:
          tree->SetNodeHeight(pick(nodes), rng() % 40);
          break;
        case 8:
          tree->SetIsVisible(pick(nodes), rng() % 4 != 0);
          break;
        case 9:
          // At most three brackets are nested, and the counter makes sure that none is closed
          // without having been opened.
          if (open_brackets < 3 && rng() % 2) {
            tree->BeginUpdate();
            ++open_brackets;
          } else if (open_brackets > 0) {
            tree->EndUpdate();
            --open_brackets;
          }
          break;
        case 10: {
          PVirtualNode n = pick(nodes);
          tree->SetSelected(n, !tree->Selected(n));
          break;
        }
      }
      ASSERT_NO_FATAL_FAILURE(CheckModel(tree));
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsRef(tree, ref));
      // With a bracket open there may be no validation to wait for, so the position check runs
      // only between brackets.
      if (step % 50 == 0 && open_brackets == 0) {
        // Between operations the worker may validate; the cache must then
        // agree with a walk.
        WaitValidated(tree);
        // Adds up the heights along the visible rows. Asking for the node at each sum must give
        // that row and the same top.
        long long top = 0;
        for (PVirtualNode n = tree->GetFirstVisibleNoInit(); n;
             n = tree->GetNextVisibleNoInit(n)) {
          long long found_top = -1;
          ASSERT_EQ(tree->GetNodeAt(0, top, false, &found_top), n);
          ASSERT_EQ(found_top, top);
          top += n->NodeHeight;
        }
      }
    }
    while (open_brackets-- > 0) tree->EndUpdate();
    EXPECT_TRUE(tree->LastAssertion().empty()) << tree->LastAssertion();
    delete form_;
    // Cleared after the delete so that nothing later frees the form a second time.
    form_ = nullptr;
  }
}

TEST_F(TreeTest, NodeAtAgreesWithAWalkWithAndWithoutTheCache) {
  TTestTree* tree = NewTree();
  std::mt19937 rng(7);
  // The cache has one entry for each started block of 2000 visible rows, so the first two counts
  // lie on either side of a block's end.
  for (uint32_t visible : {1999u, 2001u, 12345u}) {
    SCOPED_TRACE(visible);
    tree->BeginUpdate();
    tree->Clear();
    tree->SetRootNodeCount(visible);
    for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
      tree->SetNodeHeight(n, 1 + rng() % 50);
    tree->EndUpdate();
    std::vector<std::pair<PVirtualNode, long long>> rows;
    long long top = 0;
    for (PVirtualNode n = tree->GetFirstVisibleNoInit(); n;
         n = tree->GetNextVisibleNoInit(n)) {
      rows.push_back({n, top});
      top += n->NodeHeight;
    }
    EXPECT_EQ(static_cast<uint64_t>(top), tree->TotalHeight());
    for (bool cached : {false, true}) {
      if (cached) {
        WaitValidated(tree);
        // Rounds up: 1999 rows need 1 entry, 2001 need 2 and 12345 need 7.
        EXPECT_EQ(tree->CacheEntryCount(), (visible + 1999) / 2000);
      }
      for (int probe = 0; probe < 300; ++probe) {
        auto [node, node_top] = rows[rng() % rows.size()];
        // Picks a pixel inside the row and not just its top. The heights start at 1, so the
        // remainder is defined.
        long long y = node_top + rng() % node->NodeHeight;
        long long found_top = -1;
        ASSERT_EQ(tree->GetNodeAt(0, y, false, &found_top), node);
        ASSERT_EQ(found_top, node_top);
        ASSERT_EQ(tree->GetNodeTop(node), node_top);
      }
      // The sum of all heights is the first position below the last row, where there is no node.
      EXPECT_EQ(tree->GetNodeAt(0, top, false, nullptr), nullptr);
    }
  }
}

// A height change keeps a complete position cache, moving the entries below
// the node; its lookups must still agree with a walk, whether the changed
// row is shown, hidden or under a collapsed parent.
TEST_F(TreeTest, AHeightChangeKeepsTheCacheInStepWithAWalk) {
  TTestTree* tree = NewTree();
  std::mt19937 rng(11);
  tree->BeginUpdate();
  tree->SetRootNodeCount(9000);
  std::vector<PVirtualNode> nodes;
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling) {
    nodes.push_back(n);
    // These parents stay collapsed, so their children give the later steps rows whose height must
    // not shift anything.
    if (rng() % 500 == 0) tree->SetChildCount(n, 3);
    if (rng() % 300 == 0) tree->SetIsVisible(n, false);
  }
  tree->EndUpdate();
  WaitValidated(tree);
  ASSERT_TRUE(tree->InState(tsUseCache));
  for (int step = 0; step < 200; ++step) {
    PVirtualNode n = nodes[rng() % nodes.size()];
    if (n->FirstChild && rng() % 2) n = n->FirstChild;
    tree->SetNodeHeight(n, 1 + rng() % 60);
    // Checked straight after the change and without waiting for the worker, so the cache was
    // adjusted and not rebuilt.
    EXPECT_TRUE(tree->InState(tsUseCache));
    // A full walk over thousands of rows is costly, so it follows only each twentieth change,
    // first at step 19.
    if (step % 20 != 19) continue;
    long long top = 0;
    int row = 0;
    for (PVirtualNode v = tree->GetFirstVisibleNoInit(); v;
         v = tree->GetNextVisibleNoInit(v), ++row) {
      // Probes the last pixel of a row, where an entry that is off by one pixel would already give
      // the neighbour.
      if (row % 37 == 0) {
        long long found_top = -1;
        ASSERT_EQ(
            tree->GetNodeAt(0, top + v->NodeHeight - 1, false, &found_top), v);
        ASSERT_EQ(found_top, top);
      }
      top += v->NodeHeight;
    }
    ASSERT_EQ(static_cast<uint64_t>(top), tree->TotalHeight());
  }
  CheckModel(tree);
}

TEST_F(TreeTest, UserDataIsAlignedAndTooSmallAnAreaRefusesWithoutAChange) {
  struct Case {
    int data_size;
    bool fits;
  };
  // The area must hold a pointer: 3 and 4 bytes are too few for the 8 of a 64-bit build.
  for (Case c : {Case{3, false}, Case{4, false}, Case{8, true}}) {
    TTestTree tree(nullptr);
    int internal = tree.AllocateInternalDataArea(4);
    // The internal area begins right behind the node record, and the user data comes after it.
    EXPECT_EQ(internal, static_cast<int>(sizeof(TVirtualNode)));
    tree.SetNodeDataSize(c.data_size);
    int value = 42;
    if (!c.fits) {
      EXPECT_THROW(tree.AddChild(nullptr, &value), EVirtualTreeError);
      // The refusal comes before a node is linked in, so the count has not moved.
      EXPECT_EQ(tree.RootNodeCount(), 0u);
      CheckModel(&tree);
      continue;
    }
    PVirtualNode n = tree.AddChild(nullptr, &value);
    void* data = tree.GetNodeData(n);
    // The four internal bytes in front would leave the user data misaligned without padding.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(std::max_align_t),
              0u);
    // The area holds the address that was passed in and not a copy of the 42.
    EXPECT_EQ(*static_cast<int**>(data), &value);
    EXPECT_TRUE(n->Has(vsInitialUserData));
    EXPECT_EQ(tree.GetNodeData(nullptr), nullptr);
    EXPECT_EQ(tree.GetNodeData(tree.RootNode()), nullptr);
  }
}

TEST_F(TreeTest, HeightsAreClampedAndTotalsPassTwoToTheThirtyOne) {
  TTestTree tree(nullptr);
  tree.SetDefaultNodeHeight(0);
  EXPECT_EQ(tree.DefaultNodeHeight(), 1u);
  tree.SetDefaultNodeHeight(60000);
  tree.SetRootNodeCount(40000);
  // 40000 rows of 60000 pixels pass 2147483647, so a signed 32-bit sum would overflow.
  EXPECT_EQ(tree.TotalHeight(), 2400000000ull);
  PVirtualNode last = tree.GetLastNoInit();
  long long top = -1;
  // The last valid position. Its row begins one height earlier, at 2400000000 - 60000 =
  // 2399940000.
  EXPECT_EQ(tree.GetNodeAt(0, 2399999999ll, false, &top), last);
  EXPECT_EQ(top, 2399940000ll);
  PVirtualNode first = tree.GetFirstNoInit();
  // One value above the range and two below it. The totals are checked after each, since they must
  // follow the clamped height and not the requested one.
  for (long long h : {70000ll, -5ll, 0ll}) {
    tree.SetNodeHeight(first, h);
    CheckModel(&tree);
  }
  EXPECT_EQ(first->NodeHeight, 1u);
  tree.SetNodeHeight(first, 70000);
  EXPECT_EQ(first->NodeHeight, 65535u);
  CheckModel(&tree);
}

TEST_F(TreeTest, DeletingTheSelectionLeavesExactlyTheUnselectedSubtrees) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    TTestTree tree(nullptr);
    tree.SetOptions(toMultiSelect);
    std::mt19937 rng(seed);
    // Three levels; some nodes selected together with nodes below them.
    std::vector<PVirtualNode> all;
    tree.BeginUpdate();
    for (int i = 0; i < 30; ++i) {
      PVirtualNode top = tree.AddChild(nullptr);
      all.push_back(top);
      // The bound is drawn again before each pass, so there are at most five children and smaller
      // numbers are more likely.
      for (int j = 0; j < static_cast<int>(rng() % 6); ++j) {
        PVirtualNode mid = tree.AddChild(top);
        all.push_back(mid);
        for (int k = 0; k < static_cast<int>(rng() % 4); ++k)
          all.push_back(tree.AddChild(mid));
      }
    }
    tree.EndUpdate();
    for (PVirtualNode n : all)
      if (rng() % 3 == 0) tree.SetSelected(n, true);
    // Worked out before the deletion, while the parent links can still be followed. A node goes if
    // it or a node above it is selected.
    std::set<PVirtualNode> kept;
    for (PVirtualNode n : all) {
      bool goes = false;
      for (PVirtualNode up = n; up != tree.RootNode(); up = up->Parent)
        goes = goes || tree.Selected(up);
      if (!goes) kept.insert(n);
    }
    tree.DeleteSelectedNodes();
    std::set<PVirtualNode> left;
    for (PVirtualNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n))
      left.insert(n);
    // Compares addresses only, so pointers to deleted nodes are not followed.
    EXPECT_EQ(left, kept);
    EXPECT_EQ(tree.SelectedCount(), 0u);
    CheckModel(&tree);  // sibling indexes renumbered under every parent
  }
}

TEST_F(TreeTest, FreeingForgetsEveryRememberedNodeAndDeepTreesNeedNoStack) {
  TTestTree tree(nullptr);
  tree.SetOptions(toMultiSelect);
  std::vector<PVirtualNode> freed;
  // Only notes the order in which nodes are freed. The stored pointers are compared later but not
  // followed.
  tree.OnFreeNode = [&](TBaseVirtualTree*, PVirtualNode n) {
    freed.push_back(n);
  };
  // A deep chain: deleting, counting and expanding walk it without recursion.
  PVirtualNode top = tree.AddChild(nullptr);
  PVirtualNode run = top;
  tree.BeginUpdate();
  // Each new node becomes the parent of the next, giving 8001 levels with the top one. Recursion
  // would need a stack frame for each.
  for (int i = 0; i < 8000; ++i) run = tree.AddChild(run);
  tree.EndUpdate();
  tree.FullExpand();
  EXPECT_EQ(tree.VisibleCount(), 8001u);
  // Focus and selection sit on the deepest node, so deleting the top one must clear both on the
  // way through its subtree.
  tree.SetFocusedNode(run);
  tree.SetSelected(run, true);
  tree.DeleteNode(top);
  EXPECT_EQ(freed.size(), 8001u);
  EXPECT_EQ(freed.front(), run);  // children before their parents
  EXPECT_EQ(tree.FocusedNode(), nullptr);
  EXPECT_EQ(tree.SelectedCount(), 0u);
  CheckModel(&tree);
}

TEST_F(TreeTest, OwnerHandlersCannotChangeTheStructureUnderAWalk) {
  TTestTree tree(nullptr);
  tree.SetRootNodeCount(3);
  PVirtualNode victim = tree.GetFirstNoInit()->NextSibling;
  // Tries to delete the middle node whenever a node is initialised, including while the walk
  // stands on it.
  tree.OnInitNode = [&](TBaseVirtualTree* t, PVirtualNode, PVirtualNode,
                        TVirtualNodeInitStates&) { t->DeleteNode(victim); };
  int seen = 0;
  // This walk initialises nodes as it reaches them, so the handler runs in the middle of it.
  for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) ++seen;
  EXPECT_EQ(seen, 3);
  // The refused deletion leaves a message behind, which shows that the handler really was called
  // and turned down.
  EXPECT_FALSE(tree.LastAssertion().empty());
  CheckModel(&tree);
}

}  // namespace
}  // namespace qs

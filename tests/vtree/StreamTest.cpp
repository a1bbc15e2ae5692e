// The tree stream: trees saved and loaded back with the owner's data and
// captions, and streams from outside that are truncated, mutated or crafted
// to lie, each of which loads or raises EVirtualTreeError with the tree
// consistent.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

// The owner's record: an id saved through OnSaveNode and a heap note that
// OnFreeNode must free (ASan reports a leak when a load loses a node).
struct Record {
  // An id of 0 marks a node without a user chunk, so a zero id is not a value that can be stored
  // and read back as owner data.
  int32_t id;
  // Owned by the node and null until a note is made. A null note and an empty one are saved alike,
  // as length 0, and both load back as an empty string.
  std::string* note;
};

// Fixture for the stream tests. It builds trees whose handlers save, load and free a Record per
// node, and it holds the captions that those handlers look up by node pointer.
class StreamTest : public TreeTest {
 protected:
  // The trees go before the maps their handlers use.
  ~StreamTest() override {
    // Deleting the form here, in the destructor's body, takes its trees along while captions_ is
    // still alive. OnFreeNode erases from that map for each node, and members are destroyed only
    // after this body has run.
    delete form_;
    form_ = nullptr;
  }
  // A string tree whose captions live in `captions_` and whose owner data
  // goes through the stream as id and note.
  TVirtualStringTree* NewStringTree(bool with_window = true) {
    // Trees made in one test share the form, and so they share captions_ too. Node pointers are
    // unique among living nodes, which keeps the entries of two trees apart.
    if (!form_) form_ = NewForm(300, 200);
    auto* tree = new TVirtualStringTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 300, 200);
    // The data size is set before a node exists, because the handlers below treat each node's data
    // as a whole Record.
    tree->SetNodeDataSize(sizeof(Record));
    tree->SetOptions(tree->Options() | toMultiSelect);
    tree->OnGetText = [this](TBaseVirtualTree*, PVirtualNode n, TColumnIndex,
                             TVSTTextType, std::u16string& text) {
      auto it = captions_.find(n);
      text = it == captions_.end() ? u"" : it->second;
    };
    tree->OnNewText = [this](TBaseVirtualTree*, PVirtualNode n, TColumnIndex,
                             const std::u16string& text) {
      captions_[n] = text;
    };
    // Runs once for a node that goes. Besides the note it drops the caption, since a later node
    // may get the same address and would otherwise inherit the old text.
    tree->OnFreeNode = [this](TBaseVirtualTree* t, PVirtualNode n) {
      auto* r = static_cast<Record*>(t->GetNodeData(n));
      delete r->note;
      r->note = nullptr;
      captions_.erase(n);
    };
    tree->OnSaveNode = [](TBaseVirtualTree* t, PVirtualNode n, TStream& s) {
      auto* r = static_cast<Record*>(t->GetNodeData(n));
      if (r->id == 0) return;  // nothing written: no user chunk
      // The user chunk is the id, the note's length and the note's bytes. Id 7 with the note "ccc"
      // takes 4 + 4 + 3 = 11 bytes.
      s.WriteBuffer(&r->id, 4);
      uint32_t len = r->note ? uint32_t(r->note->size()) : 0;
      s.WriteBuffer(&len, 4);
      if (len) s.WriteBuffer(r->note->data(), len);
    };
    tree->OnLoadNode = [](TBaseVirtualTree* t, PVirtualNode n, TStream& s) {
      auto* r = static_cast<Record*>(t->GetNodeData(n));
      uint32_t len = 0;
      // The fields are read in the order OnSaveNode wrote them. If a read or the length check
      // raises, note is still null and OnFreeNode can delete it without harm.
      s.ReadBuffer(&r->id, 4);
      s.ReadBuffer(&len, 4);
      // A careful owner believes no length its chunk cannot hold.
      if (len > s.Size() - s.Position()) throw EReadError("note too long");
      r->note = new std::string(len, '\0');
      s.ReadBuffer(r->note->data(), len);
    };
    // Without this call the tree has structure and handlers but no window is asked for, which is
    // how the truncation and mutation test runs it.
    if (with_window) tree->HandleNeeded();
    return tree;
  }

  static Record* Data(TBaseVirtualTree* t, PVirtualNode n) {
    return static_cast<Record*>(t->GetNodeData(n));
  }

  // Three levels: 10 top-level nodes with 0..3 children each, some with
  // grandchildren, states, heights, check marks, captions and records.
  void Populate(TVirtualStringTree* tree, unsigned seed) {
    // The standard fixes the sequence mt19937 gives for a seed, so a failing seed builds the same
    // tree again. The order of the rng() calls is part of that: moving one changes every later
    // value.
    std::mt19937 rng(seed);
    tree->BeginUpdate();
    int id = 1;
    auto fill = [&](PVirtualNode n) {
      Record* r = Data(tree, n);
      // About one node in four gets id 0. Such a node gets no note either, because OnSaveNode
      // would skip it and the loaded tree could not match.
      r->id = (rng() % 4 == 0) ? 0 : id;
      if (r->id != 0 && rng() % 2)
        r->note = new std::string(rng() % 40, char('a' + id % 26));
      ++id;
      // About one node in five stays without a caption. The id has already moved on here: the
      // first node has id 1 and a note made of 'b', but its caption ends in 0x4E02.
      if (rng() % 5) {
        std::u16string caption =
            u"n" + std::u16string(1, char16_t(0x4E00 + id));
        captions_[n] = caption;
      }
      // The node is initialised before its fields are set, so that the values below stand whatever
      // the initialisation assigns.
      static_cast<TBaseVirtualTree*>(tree)->InitNode(n);
      tree->SetNodeHeight(n, 10 + rng() % 50);
      // The values stay in the ranges a load accepts: check types 0 to 3, check states 0 to 5 and
      // Align 0 to 100. A value the loader corrects would make source and target differ.
      n->CheckType = uint8_t(rng() % 4);
      n->CheckState = uint8_t(rng() % 6);
      n->Align = uint8_t(rng() % 101);
      if (rng() % 4 == 0) n->Set(vsDisabled);
      if (rng() % 3 == 0) tree->AddToSelection(n);
    };
    // This gives between 10 nodes, when no top-level node has children, and 10 + 30 + 30 = 70,
    // when each has three children and each of those has one of its own.
    for (int i = 0; i < 10; ++i) {
      PVirtualNode top = tree->AddChild(nullptr);
      fill(top);
      for (unsigned c = rng() % 4; c > 0; --c) {
        PVirtualNode child = tree->AddChild(top);
        fill(child);
        if (rng() % 3 == 0) fill(tree->AddChild(child));
      }
      // Done after the children exist. Collapsed and hidden branches make the visible count and
      // the total height differ from plain sums over all nodes, which the round trip compares.
      if (rng() % 2) tree->SetExpanded(top, true);
      if (rng() % 5 == 0) tree->SetIsVisible(top, false);
    }
    tree->EndUpdate();
  }

  // With a null node the whole tree is saved. With a node given, the stream holds that node's
  // record, with its subtree inside it, as the one top-level record.
  static std::vector<uint8_t> Save(TBaseVirtualTree* tree,
                                   PVirtualNode node = nullptr) {
    TMemoryStream stream;
    tree->SaveToStream(stream, node);
    return {stream.Bytes().begin(), stream.Bytes().end()};
  }
  static void Load(TBaseVirtualTree* tree, const std::vector<uint8_t>& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes);
    // Writing leaves the position at the end of the stream, so without this the load would find
    // nothing to read.
    stream.SetPosition(0);
    tree->LoadFromStream(stream);
  }

  // Loads `bytes`, which may be hostile: the load either succeeds or
  // raises EVirtualTreeError; either way the tree stays consistent and
  // usable. Answers whether it raised.
  bool LoadHostile(TVirtualStringTree* tree,
                   const std::vector<uint8_t>& bytes) {
    bool raised = false;
    try {
      // Only EVirtualTreeError is caught. Any other exception, such as an EReadError that escapes
      // from a handler, leaves this method and fails the test.
      Load(tree, bytes);
    } catch (const EVirtualTreeError&) {
      raised = true;
    }
    // A load that raises must still release its update lock. A count above 0 would leave the tree
    // stuck in an update.
    EXPECT_EQ(tree->UpdateCount(), 0);
    CheckModel(tree);
    // The NoInit walk looks at the nodes as the load left them. An initialising walk could change
    // states before they are checked.
    for (PVirtualNode n = tree->GetFirstNoInit(); n;
         n = tree->GetNextNoInit(n)) {
      // These flags describe an operation under way. A byte in the stream may set them, but no
      // such operation runs on a node just loaded.
      EXPECT_FALSE(n->Has(vsDeleting | vsCutOrCopy | vsChecking | vsClearing |
                          vsToggling));
      // A stored byte can be anything up to 255, so these limits hold only if the loader corrects
      // what it reads.
      EXPECT_LE(n->CheckType, 4);
      EXPECT_LE(n->CheckState, 5);
      EXPECT_GE(n->NodeHeight, 1);
    }
    // Later structural changes work on what was loaded.
    if (PVirtualNode first = tree->GetFirstNoInit()) tree->DeleteNode(first);
    // If the deletion emptied the tree, the parent is null and the new node goes to the top level.
    // Otherwise it becomes a child of a loaded node, which also tests the counts up its chain of
    // parents.
    tree->AddChild(tree->GetFirstNoInit());
    CheckModel(tree);
    // Leaves an empty tree for the caller's next stream and sends the remaining nodes through
    // OnFreeNode, so a lost note shows up as a leak.
    tree->Clear();
    return raised;
  }

  // Captions by node address, for all trees of the test. An entry is valid until OnFreeNode erases
  // it, and a missing entry reads as empty text.
  std::map<PVirtualNode, std::u16string> captions_;
};

// Flattens a tree into comparable lines (pre-order, everything stored).
std::vector<std::string> Describe(
    TVirtualStringTree* tree, std::map<PVirtualNode, std::u16string>& caps) {
  // Two trees are equal when their lines are equal. The level and child count in each line,
  // together with the order of the walk, fix the shape without comparing pointers.
  std::vector<std::string> lines;
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = tree->GetNextNoInit(n)) {
    auto* r = static_cast<Record*>(tree->GetNodeData(n));
    std::string caption;
    // Looking up with [] adds an empty caption for a node that has none. This changes nothing for
    // OnGetText, which answers empty text either way.
    for (char16_t c : caps[n]) caption += std::to_string(int(c)) + ",";
    // Two state flags are masked out because they may differ between a built and a loaded tree.
    // Null and empty notes both print "-", since a null note comes back as an empty string.
    lines.push_back(
        std::to_string(tree->GetNodeLevel(n)) + " " +
        std::to_string(n->ChildCount) + " h" + std::to_string(n->NodeHeight) +
        " s" +
        std::to_string(n->States.load() &
                       ~(vsHeightMeasured | vsInitialUserData)) +
        " a" + std::to_string(n->Align) + " c" + std::to_string(n->CheckType) +
        "/" + std::to_string(n->CheckState) + " id" + std::to_string(r->id) +
        " note" + (r->note && !r->note->empty() ? *r->note : std::string("-")) +
        " cap" + caption);
  }
  return lines;
}

TEST_F(StreamTest, TreesLoadBackEqualWithOwnerDataAndCaptions) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    TVirtualStringTree* source = NewStringTree();
    Populate(source, seed);
    std::vector<uint8_t> bytes = Save(source);
    TVirtualStringTree* target = NewStringTree();
    int loaded_signals = 0;
    // The end of a whole load is signalled once, with a null node. A signal for each node would
    // fail both the argument check and the count.
    target->OnNodeCopied = [&](TBaseVirtualTree*, PVirtualNode n) {
      EXPECT_EQ(n, nullptr);
      ++loaded_signals;
    };
    Load(target, bytes);
    EXPECT_EQ(loaded_signals, 1);
    EXPECT_EQ(target->UpdateCount(), 0);
    CheckModel(target);
    EXPECT_EQ(Describe(target, captions_), Describe(source, captions_));
    EXPECT_EQ(target->SelectedCount(), source->SelectedCount());
    EXPECT_EQ(target->TotalHeight(), source->TotalHeight());
    EXPECT_EQ(target->VisibleCount(), source->VisibleCount());
    // Saving what was loaded gives the same bytes.
    EXPECT_EQ(Save(target), bytes);
    // Both trees go within the iteration, because the target's handler holds loaded_signals by
    // reference. The form stays for the next seed.
    delete source;
    delete target;
  }
}

TEST_F(StreamTest, RecordSizesAndSingleNodes) {
  TVirtualStringTree* tree = NewStringTree();
  EXPECT_EQ(Save(tree).size(), 16u);  // header and a count of 0
  PVirtualNode a = tree->AddChild(nullptr);
  PVirtualNode b = tree->AddChild(a);
  static_cast<TBaseVirtualTree*>(tree)->InitNode(a);
  static_cast<TBaseVirtualTree*>(tree)->InitNode(b);
  // No owner data and no caption: anchor, base chunk and its body.
  EXPECT_EQ(Save(tree, b).size(), 16u + 33u);
  // A node takes 33 bytes: 8 for the anchor's type and size, 8 for the base chunk's and 17 for its
  // body. The child's 33 bytes lie inside its parent's record, so nesting adds nothing else.
  EXPECT_EQ(Save(tree).size(), 16u + 33u + 33u);
  captions_[b] = u"x";
  std::vector<uint8_t> one = Save(tree, b);
  // The caption chunk adds 10 bytes: 8 for its type and size and 2 for the one UTF-16 unit.
  ASSERT_EQ(one.size(), 16u + 33u + 10u);
  uint32_t count;
  // The count of top-level records follows the 12 bytes of magic and version. It is copied out
  // because a byte buffer promises no alignment for a uint32_t.
  std::memcpy(&count, one.data() + 12, 4);
  EXPECT_EQ(count, 1u);

  TVirtualStringTree* target = NewStringTree();
  target->SetOptions(target->Options() & ~toMultiSelect);
  // The node is selected before it is saved, so the stream carries the flag and the target has
  // something to drop.
  tree->AddToSelection(b);
  Load(target, Save(tree, b));
  ASSERT_EQ(target->RootNodeCount(), 1u);
  EXPECT_EQ(captions_[target->GetFirstNoInit()], u"x");
  // Without multiple selection nothing loaded is selected.
  EXPECT_EQ(target->SelectedCount(), 0u);
  EXPECT_FALSE(target->GetFirstNoInit()->Has(vsSelected));
}

TEST_F(StreamTest, UninitialisedNodesWithChildrenLoadBack) {
  TVirtualStringTree* tree = NewStringTree();
  // With the option off, saving must take the nodes as they are, initialised or not.
  tree->SetOptions(tree->Options() & ~toInitOnSave);
  tree->SetRootNodeCount(3);
  PVirtualNode middle = tree->GetFirstNoInit()->NextSibling;
  tree->SetChildCount(middle, 4);  // middle is not initialised
  static_cast<TBaseVirtualTree*>(tree)->InitNode(tree->GetFirstNoInit());
  std::vector<uint8_t> bytes = Save(tree);
  TVirtualStringTree* target = NewStringTree();
  Load(target, bytes);
  CheckModel(target);
  ASSERT_EQ(target->RootNodeCount(), 3u);
  PVirtualNode loaded = target->GetFirstNoInit()->NextSibling;
  // The four children of the uninitialised node are not stored. Only the fact that it has children
  // survives, so the count is 0 while the flag is set.
  EXPECT_EQ(loaded->ChildCount, 0u);
  EXPECT_TRUE(loaded->Has(vsHasChildren));  // asked for again later

  // With toInitOnSave every node is initialised and its children asked for.
  TVirtualStringTree* lazy = NewStringTree();
  int inits = 0;
  lazy->OnInitNode = [&](TBaseVirtualTree*, PVirtualNode parent, PVirtualNode,
                         TVirtualNodeInitStates& states) {
    ++inits;
    // Only top-level nodes announce children. The tree therefore ends at its second level instead
    // of growing without end while it is saved.
    if (!parent) states |= ivsHasChildren;
  };
  lazy->OnInitChildren = [](TBaseVirtualTree*, PVirtualNode, uint32_t& n) {
    n = 2;
  };
  lazy->SetRootNodeCount(2);
  bytes = Save(lazy);
  // Saving alone causes the calls: two top-level nodes and two children for each, 2 + 2 * 2 = 6.
  EXPECT_EQ(inits, 6);
  Load(target, bytes);
  // The count includes the root itself: 1 + 2 + 4 = 7. The three nodes from the first load are
  // gone, so a load replaces the contents.
  EXPECT_EQ(target->RootNode()->TotalCount, 7u);
}

// Builds a version 2 stream from raw node records.
struct StreamBuilder {
  std::vector<uint8_t> bytes;
  StreamBuilder(uint32_t count, uint16_t version = 2) {
    // Six 16-bit units written in memory order, which is low byte first on the machines this
    // expects: 0x2045 gives 0x45, 0x20. The version sits at bytes 6 and 7. Streams before version
    // 2 have no count after it.
    const uint16_t magic[6] = {0x2045, 'V', 'T', version, ' ', 0x2046};
    Put(magic, 12);
    if (version >= 2) Put32(count);
  }
  void Put(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void Put32(uint32_t v) { Put(&v, 4); }
  // A whole node record: base chunk with `child_count` and the given
  // extra chunks (raw bytes).
  static std::vector<uint8_t> Node(uint32_t child_count, uint16_t states,
                                   std::vector<uint8_t> children = {},
                                   std::vector<uint8_t> extra = {},
                                   uint8_t check_type = 0, uint32_t height = 18,
                                   int32_t base_size = -1) {
    StreamBuilder b(0);
    // The constructor has written a stream header, which must not appear inside a record.
    b.bytes.clear();
    // The fixed part of the body is 4 bytes of child count, 4 of height, 2 of states and a tail of
    // 7. Child records count as part of this body.
    int32_t body = 17 + int32_t(children.size());
    b.Put32(1);
    // The anchor spans the base chunk with its 8 header bytes and the extra chunks behind it. A
    // plain leaf has 8 + 17 = 25 here and is 33 bytes long in all.
    b.Put32(uint32_t(8 + body + int32_t(extra.size())));
    b.Put32(2);
    // A base_size of 0 or more replaces the true size in the header only. The bytes that follow
    // stay the same, so the chunk lies about its length.
    b.Put32(uint32_t(base_size >= 0 ? base_size : body));
    b.Put32(child_count);
    b.Put32(height);
    b.Put(&states, 2);
    uint8_t tail[7] = {50, 0, check_type, 0, 0, 0, 0};
    b.Put(tail, 7);
    b.Put(children.data(), children.size());
    b.Put(extra.data(), extra.size());
    return b.bytes;
  }
  // The size is written as given and is not taken from the body, so that a case can claim -8 or
  // 1,000,000 bytes and supply none.
  static std::vector<uint8_t> Chunk(int32_t type, int32_t size,
                                    std::vector<uint8_t> body) {
    StreamBuilder b(0);
    b.bytes.clear();
    b.Put32(uint32_t(type));
    b.Put32(uint32_t(size));
    b.Put(body.data(), body.size());
    return b.bytes;
  }
  StreamBuilder& Add(const std::vector<uint8_t>& record) {
    Put(record.data(), record.size());
    return *this;
  }
};

TEST_F(StreamTest, HostileStreamsRaiseWithTheTreeConsistent) {
  TVirtualStringTree* tree = NewStringTree();
  auto good = StreamBuilder::Node(0, vsVisible | vsInitialized);
  auto leaf = StreamBuilder::Node(0, vsVisible);
  std::vector<uint8_t> two_leaves = leaf;
  two_leaves.insert(two_leaves.end(), leaf.begin(), leaf.end());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int help_context;  // 0: loads
    uint32_t nodes;    // what remains
  };
  // The expected codes fall into groups: 2003 for the version, 2004 for data that ends before its
  // stated size, 2005 for records or children that are missing or cannot be, and 2006 for a chunk
  // with bad contents. Complete top-level nodes read before the error remain, but the failing one
  // goes with its children.
  std::vector<Case> cases = {
      {"short header", {0x45, 0x20, 'V'}, 2004, 0},
      {"wrong magic", StreamBuilder(1).bytes, 0, 0},
      {"version 3", StreamBuilder(0, 3).bytes, 2003, 0},
      {"count missing",
       [] {
         // Cutting at 14 bytes leaves the 12 header bytes whole and only two of the count's four.
         std::vector<uint8_t> b = StreamBuilder(0).bytes;
         b.resize(14);
         return b;
       }(),
       2004, 0},
      {"child count 0xFFFFFFFF",
       StreamBuilder(2)
           .Add(good)
           .Add(StreamBuilder::Node(0xFFFFFFFF, vsVisible | vsInitialized))
           .bytes,
       2005, 1},
      {"children missing",
       StreamBuilder(1)
           .Add(StreamBuilder::Node(3, vsInitialized | vsVisible, two_leaves))
           .bytes,
       2005, 0},
      {"negative chunk size",
       StreamBuilder(2).Add(good).Add(StreamBuilder::Chunk(1, -8, {})).bytes,
       2006, 1},
      {"chunk past the stream",
       StreamBuilder(2)
           .Add(good)
           .Add(StreamBuilder::Chunk(1, 1000000, {}))
           .bytes,
       2004, 1},
      {"base chunk past its anchor",
       StreamBuilder(1)
           .Add(StreamBuilder::Node(0, vsVisible, {}, {}, 0, 18, 40))
           .bytes,
       2004, 0},
      {"base chunk too short",
       StreamBuilder(1)
           .Add(StreamBuilder::Node(0, vsVisible, {}, {}, 0, 18, 5))
           .bytes,
       2006, 0},
      {"anchor missing",
       StreamBuilder(2).Add(good).Add(StreamBuilder::Chunk(2, 0, {})).bytes,
       2005, 1},
      {"user chunk runs past its node",
       StreamBuilder(2)
           .Add(StreamBuilder::Node(0, vsVisible, {},
                                    StreamBuilder::Chunk(4, 100, {1, 2, 3, 4})))
           .Add(StreamBuilder::Node(
               0, vsVisible, {},
               StreamBuilder::Chunk(4, 200, std::vector<uint8_t>(200, 0))))
           .bytes,
       2006, 0},
      {"owner data shorter than its reader wants",
       StreamBuilder(2)
           .Add(good)
           .Add(StreamBuilder::Node(0, vsVisible, {},
                                    StreamBuilder::Chunk(4, 4, {7, 0, 0, 0})))
           .bytes,
       2006, 1},
  };
  // A stream whose magic is right but whose character 5 is not: the
  // format error, not the version error.
  cases[1].bytes[10] = 0x47;
  // Index 1 is the "wrong magic" row, so a row inserted before it would need both of these indexes
  // changed.
  cases[1].help_context = 2002;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Load(tree, c.bytes);
      EXPECT_EQ(c.help_context, 0);
    } catch (const EVirtualTreeError& e) {
      // In the last row the failure starts in the owner's handler: the id takes all four bytes and
      // nothing is left for the length. It must still arrive here as the tree's own error, with
      // 2006.
      EXPECT_EQ(e.HelpContext(), c.help_context) << e.what();
    }
    EXPECT_EQ(tree->UpdateCount(), 0);
    EXPECT_EQ(tree->RootNodeCount(), c.nodes);
    CheckModel(tree);
    // Each case starts with an empty tree, so the node count does not depend on whether a rejected
    // header leaves earlier nodes in place.
    tree->Clear();
  }
}

TEST_F(StreamTest, StoredValuesAreCleanedOnLoad) {
  TVirtualStringTree* tree = NewStringTree();
  // vsSelected is in the set but is the one flag that must survive, since this tree allows
  // multiple selection.
  uint16_t transient = vsDeleting | vsCutOrCopy | vsChecking | vsClearing |
                       vsToggling | vsAllChildrenHidden | vsSelected;
  // Five bytes make two UTF-16 units and half of a third. The odd last byte is dropped and the
  // caption becomes "ab".
  std::vector<uint8_t> odd_caption =
      StreamBuilder::Chunk(3, 5, {'a', 0, 'b', 0, 'c'});
  Load(tree,
       StreamBuilder(2)
           .Add(StreamBuilder::Node(0, vsVisible | vsInitialized | transient,
                                    {}, odd_caption, 200, 0))
           .Add(StreamBuilder::Node(0, vsVisible, {}, {}, 3, 70000))
           .bytes);
  ASSERT_EQ(tree->RootNodeCount(), 2u);
  PVirtualNode a = tree->GetFirstNoInit();
  // An exact comparison, so a flag that slips through fails it, vsAllChildrenHidden included.
  EXPECT_EQ(a->States.load(), vsVisible | vsInitialized | vsSelected);
  EXPECT_EQ(a->CheckType, 0);
  EXPECT_EQ(a->NodeHeight, 1);
  EXPECT_EQ(captions_[a], u"ab");
  EXPECT_EQ(tree->SelectedCount(), 1u);
  EXPECT_EQ(a->NextSibling->CheckType, 3);
  // The stored height of 70000 does not fit in 16 bits and is limited to 65535. Plain truncation
  // would have given 4464.
  EXPECT_EQ(a->NextSibling->NodeHeight, 65535);
  CheckModel(tree);
  // The loaded nodes delete and cut like any other.
  tree->DeleteNode(a);
  CheckModel(tree);
}

TEST_F(StreamTest, VersionOneStreamsLoadUntilTheirEnd) {
  TVirtualStringTree* tree = NewStringTree();
  StreamBuilder b(0, 1);
  // Without a count in the header, the end of the stream is what stops the load after these two
  // records.
  for (uint8_t state : {uint8_t(0x00), uint8_t(0x80)}) {
    b.Put32(1);
    // The anchor holds 8 header bytes and the older body of 12: child count, height and a 4-byte
    // tail whose first byte is the state.
    b.Put32(8 + 12);
    b.Put32(2);
    b.Put32(12);
    b.Put32(0);
    b.Put32(20);
    uint8_t tail[4] = {state, 50, 0, 0};
    b.Put(tail, 4);
  }
  Load(tree, b.bytes);
  ASSERT_EQ(tree->RootNodeCount(), 2u);
  // The first record's state byte is 0, yet the node is visible, while 0x80 in the second one
  // turns into vsSelected.
  EXPECT_TRUE(tree->GetFirstNoInit()->Has(vsVisible));
  EXPECT_FALSE(tree->GetFirstNoInit()->Has(vsSelected));
  EXPECT_TRUE(tree->GetFirstNoInit()->NextSibling->Has(vsSelected));
  EXPECT_EQ(tree->TotalHeight(), 40u);
}

TEST_F(StreamTest, EveryTruncationAndSeededMutationsLoadOrRaise) {
  TVirtualStringTree* source = NewStringTree();
  Populate(source, 7);
  std::vector<uint8_t> bytes = Save(source);
  // Guards the sample itself: a nearly empty tree would make the cuts and mutations below prove
  // little.
  ASSERT_GE(source->RootNode()->TotalCount, 20u);
  TVirtualStringTree* tree = NewStringTree(false);
  int raised = 0;
  // Tries each length from 0 up to one byte short of the whole stream. The trace names the length
  // at which a check failed.
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
    raised += LoadHostile(tree, cut);
    if (HasFailure()) return;
  }
  // Some cuts may load without an error, so only more than half of them are required to raise.
  EXPECT_GT(raised, int(bytes.size()) / 2);
  std::mt19937 rng(21);
  for (int i = 0; i < 1500; ++i) {
    std::vector<uint8_t> mutated = bytes;
    // Changes one to four bytes, all behind the 16 bytes of header and count, so the damage
    // reaches the node records instead of stopping at the magic. A mutation may still load, which
    // is why the answer is not counted.
    for (int k = 1 + int(rng() % 4); k > 0; --k)
      mutated[16 + rng() % (mutated.size() - 16)] = uint8_t(rng());
    SCOPED_TRACE(i);
    LoadHostile(tree, mutated);
    if (HasFailure()) return;
  }
}

TEST_F(StreamTest, DeepNestingIsRejectedWithoutExhaustingTheStack) {
  // 100,000 nested records, built from the innermost outwards.
  const int kLevels = 100000;
  std::vector<uint8_t> record;
  std::vector<uint8_t> bytes;
  // Sizes first: anchor(level) = 8 + 17 + anchor(level + 1) + 8 headers.
  std::vector<uint32_t> anchor_size(kLevels + 1, 0);
  // A record's size includes the record inside it, so the innermost is worked out first: 25, then
  // 25 + 8 + 25 = 58, and 33 more for each further level.
  for (int level = kLevels - 1; level >= 0; --level)
    anchor_size[level] =
        8 + 17 + (level + 1 < kLevels ? 8 + anchor_size[level + 1] : 0);
  StreamBuilder b(1);
  // The records are written outermost first. Nothing follows a nested record in its parent, so a
  // flat loop is enough to write them.
  for (int level = 0; level < kLevels; ++level) {
    b.Put32(1);
    b.Put32(anchor_size[level]);
    b.Put32(2);
    // The base chunk fills its anchor but for its own 8 header bytes, and the next level's record
    // lies in its body. Every size is true, so only the depth can cause the rejection.
    b.Put32(anchor_size[level] - 8);
    b.Put32(level + 1 < kLevels ? 1 : 0);
    b.Put32(18);
    uint16_t states = vsVisible | vsInitialized | vsExpanded;
    b.Put(&states, 2);
    uint8_t tail[7] = {50, 0, 0, 0, 0, 0, 0};
    b.Put(tail, 7);
  }
  TVirtualStringTree* tree = NewStringTree();
  try {
    Load(tree, b.bytes);
    FAIL() << "loaded";
  } catch (const EVirtualTreeError& e) {
    EXPECT_EQ(e.HelpContext(), 2005);
  }
  // The whole chain hangs from one top-level node, so rejecting it must leave nothing behind.
  EXPECT_EQ(tree->RootNodeCount(), 0u);
  EXPECT_EQ(tree->UpdateCount(), 0);
  CheckModel(tree);
}

TEST_F(StreamTest, TheOwnersReaderSeesOnlyItsChunk) {
  TVirtualStringTree* tree = NewStringTree();
  std::vector<int64_t> got;
  tree->OnLoadNode = [&](TBaseVirtualTree*, PVirtualNode, TStream& s) {
    uint8_t buffer[64];
    // The handler gets a stream as long as the chunk's body, not the rest of the file.
    EXPECT_EQ(s.Size(), 3);
    // Read asks for 64 bytes and answers how many it got. ReadBuffer would raise here instead.
    got.push_back(s.Read(buffer, sizeof buffer));
  };
  auto node = StreamBuilder::Node(0, vsVisible, {},
                                  StreamBuilder::Chunk(4, 3, {1, 2, 3}));
  // Three equal records in a row: a reader that took bytes beyond its chunk would spoil the
  // records after it.
  Load(tree, StreamBuilder(3).Add(node).Add(node).Add(node).bytes);
  EXPECT_EQ(got, (std::vector<int64_t>{3, 3, 3}));
  EXPECT_EQ(tree->RootNodeCount(), 3u);
}

// The fuzz target's seeds and what the fuzzer once tripped on, through the
// tree's and the header's readers.
TEST_F(StreamTest, ReplaysTheFuzzCorpus) {
  TVirtualStringTree* tree = NewStringTree();
  int replayed = 0, headers = 0;
  for (const char* folder :
       {"/fuzz/vtree_stream/corpus", "/tests/vtree/regressions"}) {
    std::string dir = std::string(QS_SOURCE_DIR) + folder;
    // A folder that does not exist is skipped. The count of replayed files at the end keeps the
    // test from passing when neither folder has any.
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
      SCOPED_TRACE(f.path().string());
      std::ifstream in(f.path(), std::ios::binary);
      // The extra parentheses around the first argument make this a variable. Without them it
      // would declare a function.
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      LoadHostile(tree, bytes);
      ++replayed;
      // The same bytes through the header's reader.
      TMemoryStream s;
      s.WriteBuffer(bytes);
      s.SetPosition(0);
      try {
        tree->Header()->LoadFromStream(s);
        ++headers;
      } catch (const EVirtualTreeError&) {
      }
      // Checked whether or not the header loaded. Sorted, the positions must read 0, 1, 2 and so
      // on, which shows that each column occurs exactly once.
      TVirtualTreeColumns* columns = tree->Header()->Columns();
      std::vector<int> order(columns->PositionToIndex().begin(),
                             columns->PositionToIndex().end());
      std::sort(order.begin(), order.end());
      for (int i = 0; i < int(order.size()); ++i)
        ASSERT_EQ(order[size_t(i)], i);
      EXPECT_EQ(int(order.size()), columns->Count());
    }
  }
  EXPECT_GT(replayed, 0);
  EXPECT_GT(headers, 0);
}

}  // namespace
}  // namespace qs

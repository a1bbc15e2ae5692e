// Drives the tree stream reader over arbitrary bytes: a string tree with
// owner data loads each input whole or raises EVirtualTreeError; either way
// its counts, heights, links and selection must agree with its nodes, its
// update bracket must be closed, and the tree must clear cleanly. The same
// bytes go to the header's stream reader, after which the columns' order
// must still name every column once.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Forms.h"
#include "platform/framework/Streams.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"
#include "vtree/VTStrings.h"

namespace {

using namespace qs;

// Recomputes every aggregate from the links; aborts on a difference.
void Check(TBaseVirtualTree* tree) {
  PVirtualNode root = tree->RootNode();
  uint32_t visible = 0;
  size_t selected = 0;
  // Post-order without recursion.
  PVirtualNode run = root;
  while (run->FirstChild) run = run->FirstChild;
  for (;;) {
    uint32_t count = 1, index = 0;
    uint64_t height = run->NodeHeight;
    bool expanded = run == root || run->Has(vsExpanded);
    PVirtualNode prev = nullptr;
    for (PVirtualNode c = run->FirstChild; c; c = c->NextSibling) {
      if (c->Parent != run || c->PrevSibling != prev || c->Index != index++)
        abort();
      count += c->TotalCount;
      if (expanded && c->Has(vsVisible)) height += c->TotalHeight;
      prev = c;
    }
    if (run->LastChild != prev || run->ChildCount != index ||
        run->TotalCount != count || run->TotalHeight != height)
      abort();
    if (run != root) {
      if (run->Has(vsSelected)) ++selected;
      if (run->Has(vsDeleting | vsCutOrCopy | vsChecking | vsClearing) ||
          run->CheckType > 4 || run->CheckState > 5 || run->NodeHeight == 0)
        abort();
      if (tree->FullyVisible(run)) ++visible;
    }
    if (run == root) break;
    if (run->NextSibling) {
      run = run->NextSibling;
      while (run->FirstChild) run = run->FirstChild;
    } else {
      run = run->Parent;
    }
  }
  if (visible != tree->VisibleCount() || selected != tree->SelectedCount() ||
      tree->UpdateCount() != 0)
    abort();
}

struct World {
  World() {
    tree = std::make_unique<TVirtualStringTree>(nullptr);
    tree->SetNodeDataSize(sizeof(std::string*));
    tree->SetOptions(tree->Options() | toMultiSelect);
    // The owner keeps a string per node, read from its data chunk.
    tree->OnLoadNode = [](TBaseVirtualTree* t, PVirtualNode n, TStream& s) {
      auto** slot = static_cast<std::string**>(t->GetNodeData(n));
      uint8_t len = 0;
      s.ReadBuffer(&len, 1);
      delete *slot;
      *slot = new std::string(len, '\0');
      s.ReadBuffer((*slot)->data(), len);
    };
    tree->OnFreeNode = [](TBaseVirtualTree* t, PVirtualNode n) {
      auto** slot = static_cast<std::string**>(t->GetNodeData(n));
      delete *slot;
      *slot = nullptr;
    };
    tree->OnNewText = [](TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                         const std::u16string&) {};
  }
  HeadlessSession session;
  std::unique_ptr<TVirtualStringTree> tree;
};

// The header's columns in a consistent order.
void CheckHeader(TVTHeader* header) {
  TVirtualTreeColumns* columns = header->Columns();
  auto order = columns->PositionToIndex();
  if (int(order.size()) != columns->Count()) abort();
  std::vector<bool> seen(order.size(), false);
  for (size_t p = 0; p < order.size(); ++p) {
    if (!columns->IsValidColumn(order[p]) || seen[size_t(order[p])]) abort();
    seen[size_t(order[p])] = true;
    if (columns->Items(order[p])->Position() != p) abort();
  }
  if (header->States() & hsLoading) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: at exit the platform's thread data is gone before
  // function statics would be.
  static World* world = new World;
  TVirtualStringTree* tree = world->tree.get();
  TMemoryStream stream;
  stream.WriteBuffer(data, int64_t(size));
  stream.SetPosition(0);
  try {
    tree->LoadFromStream(stream);
  } catch (const EVirtualTreeError&) {
  }
  Check(tree);
  // What loaded must save and load again.
  TMemoryStream again;
  tree->SaveToStream(again);
  again.SetPosition(0);
  tree->LoadFromStream(again);
  Check(tree);
  tree->Clear();
  TMemoryStream header_stream;
  header_stream.WriteBuffer(data, int64_t(size));
  header_stream.SetPosition(0);
  try {
    tree->Header()->LoadFromStream(header_stream);
  } catch (const EVirtualTreeError&) {
  }
  CheckHeader(tree->Header());
  return 0;
}

// Pasting and dropping the tree's native node data, and moving nodes into
// another tree.
//
// Native data come from outside the tree (another tree, another program, a
// clipboard that outlived its tree), so they are inserted whole or not at
// all: a block whose byte count exceeds the block, a record that cannot be
// read or an owner handler that raises takes every node this call inserted
// away again, with the update bracket closed and the medium released.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/core/GlobalMem.h"
#include "platform/framework/Streams.h"
#include "platform/shell/OleClipboard.h"
#include "vtree/VTStrings.h"
#include "vtree/VTUpdateBracket.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {

constexpr int kNativeVersion = 2;

// Reads from bytes it does not own (a locked global block).
class TBytesStream : public TStream {
  QS_CLASS(TBytesStream, TStream)
 public:
  TBytesStream(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    int64_t n =
        std::clamp<int64_t>(size_ - pos_, 0, std::max<int64_t>(count, 0));
    if (n > 0) std::memcpy(buffer, data_ + pos_, size_t(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == soBeginning ? 0
                   : origin == soCurrent ? pos_
                                         : size_;
    if (base + offset < 0 || base + offset > size_) return -1;
    pos_ = base + offset;
    return pos_;
  }
  int64_t Size() override { return size_; }

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t pos_ = 0;
};

// Reads an IStream medium from its position on.
class TIStreamReader : public TStream {
  QS_CLASS(TIStreamReader, TStream)
 public:
  explicit TIStreamReader(IStream* stream) : stream_(stream) {}
  int64_t Read(void* buffer, int64_t count) override {
    int64_t total = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (total < count) {
      ULONG chunk = ULONG(std::min<int64_t>(count - total, 1 << 30));
      ULONG got = 0;
      if (FAILED(stream_->Read(out + total, chunk, &got)) || got == 0) break;
      total += got;
    }
    return total;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    DWORD how = origin == soBeginning ? STREAM_SEEK_SET
                : origin == soCurrent ? STREAM_SEEK_CUR
                                      : STREAM_SEEK_END;
    uint64_t position = 0;
    if (FAILED(stream_->Seek(offset, how, &position))) return -1;
    return int64_t(position);
  }

 private:
  IStream* stream_;
};

// Releases a medium on every exit.
struct MediumHolder {
  STGMEDIUM medium;
  ~MediumHolder() { ReleaseStgMedium(&medium); }
};

PVirtualNode TopOf(PVirtualNode node) {
  while (node->Parent) node = node->Parent;
  return node;
}

}  // namespace

TBaseVirtualTree* TBaseVirtualTree::TreeOfNode(PVirtualNode node) {
  if (!node) return nullptr;
  PVirtualNode top = TopOf(node);
  for (TBaseVirtualTree* tree : LiveTrees())
    if (tree->root_ == top) return tree;
  return nullptr;
}

TBaseVirtualTree* TBaseVirtualTree::MoveTargetTree(PVirtualNode source,
                                                   PVirtualNode target) {
  if (TopOf(source) != root_) {
    Assertion("The source tree must contain the source node.");
    return nullptr;
  }
  if (TopOf(target) == root_) return this;
  TBaseVirtualTree* tree = TreeOfNode(target);
  if (!tree) Assertion("The target node must be a node of a tree.");
  return tree;
}

// ------------------------------------------------------------------ paste

void TBaseVirtualTree::PasteFromClipboard() {
  if (HasOption(toReadOnly)) return;
  IDataObject* data = nullptr;
  if (FAILED(OleGetClipboard(&data)) || !data)
    throw EVirtualTreeError("Clipboard operation failed.", 0);
  struct Release {
    IDataObject* data;
    ~Release() { data->Release(); }
  } release{data};
  TBaseVirtualTree* source = GetTreeFromDataObject(data);
  const bool optimized = source && source->InState(tsCutPending);
  ProcessOLEData(source, data, focused_node_, default_paste_mode_, optimized);
  // A cut is over once pasted. Moved nodes lost their marks on the way;
  // the others (a target below them, a move refused) stay where they are,
  // unmarked, so that no later cut takes them along.
  if (optimized) source->CancelCutOrCopy();
}

bool TBaseVirtualTree::ProcessOLEData(TBaseVirtualTree* source,
                                      IDataObject* data, PVirtualNode target,
                                      TVTNodeAttachMode mode, bool optimized) {
  if (!data || HasOption(toReadOnly) || CF_VIRTUALTREE == 0) return false;
  if (target == root_) target = nullptr;
  if (target && TopOf(target) != root_) {
    Assertion("The target node must be a node of this tree.");
    return false;
  }
  FORMATETC format;
  format.cfFormat = CF_VIRTUALTREE;
  format.tymed = TYMED_HGLOBAL | TYMED_ISTREAM;
  if (data->QueryGetData(&format) != S_OK) return false;
  if (optimized && !source) return false;
  if (!StructureChangeAllowed()) return false;

  if (!target) {
    target = root_;
    if (mode == amInsertBefore) mode = amAddChildFirst;
    if (mode == amInsertAfter) mode = amAddChildLast;
  }
  if (mode == amNoWhere) return false;

  if (optimized) {
    UpdateBracket bracket(this);
    try {
      MoveCutOrDraggedNodes(source, target, mode);
    } catch (...) {
      // A move that could not be made leaves its node where it was.
      return false;
    }
    bracket.End();
    return true;
  }

  MediumHolder held;
  if (FAILED(data->GetData(&format, &held.medium))) return false;
  UpdateBracket bracket(this);
  try {
    if (held.medium.tymed == TYMED_ISTREAM && held.medium.pstm) {
      // A stream medium holds the records alone; it may come at its end,
      // as its writer left it.
      TIStreamReader stream(held.medium.pstm);
      if (stream.Seek(0, soBeginning) != 0) return false;
      InsertNodeRecords(stream, target, mode, false);
    } else if (held.medium.tymed == TYMED_HGLOBAL && held.medium.hGlobal) {
      // The block: a byte count, then that many bytes of node records. A
      // count the block cannot hold is refused before anything is read.
      size_t size = GlobalSize(held.medium.hGlobal);
      if (size < 4) return false;
      const auto* bytes =
          static_cast<const uint8_t*>(GlobalLock(held.medium.hGlobal));
      if (!bytes) return false;
      struct Unlock {
        HGLOBAL block;
        ~Unlock() { GlobalUnlock(block); }
      } unlock{held.medium.hGlobal};
      uint32_t count = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                       uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
      if (count > size - 4) return false;
      TBytesStream stream(bytes + 4, count);
      InsertNodeRecords(stream, target, mode, false);
    } else {
      return false;
    }
  } catch (...) {
    // Nothing of the data stays; the bracket and the medium close below.
    return false;
  }
  bracket.End();
  return true;
}

void TBaseVirtualTree::InsertNodeRecords(TStream& stream, PVirtualNode target,
                                         TVTNodeAttachMode mode, bool moving) {
  // The records are read into new last children of the parent they are
  // meant for, where no sibling follows to be renumbered on each one (or
  // on each one taken away again); once all stand, the run of new nodes
  // moves to its place in one step, in the order of the records.
  const bool as_child = mode == amAddChildFirst || mode == amAddChildLast;
  PVirtualNode parent = as_child ? target : target->Parent;
  PVirtualNode before = mode == amInsertBefore    ? target
                        : mode == amInsertAfter   ? target->NextSibling
                        : mode == amAddChildFirst ? target->FirstChild
                                                  : nullptr;
  std::vector<PVirtualNode> inserted;
  try {
    const int64_t end = stream.Size();
    while (stream.Position() < end) {
      PVirtualNode node = MakeNewNode();
      InterruptValidation();
      ConnectNode(node, parent, amAddChildLast);
      // An unreadable record is removed again by the reader itself.
      AddFromStream(stream, kNativeVersion, node);
      if (moving) {
        DoNodeMoved(node);
      } else {
        if (!DoNodeCopying(node, target)) {
          DeleteNode(node);
          continue;
        }
        {
          StructureGuard guard(this);
          DoNodeCopied(node);
        }
        StructureChanged(node, crNodeCopied);
      }
      inserted.push_back(node);
    }
  } catch (...) {
    for (auto it = inserted.rbegin(); it != inserted.rend(); ++it)
      DeleteNode(*it);
    throw;
  }
  if (inserted.empty()) return;
  PVirtualNode first = inserted.front();
  PVirtualNode last = parent->LastChild;
  if (before && before != first) {
    InterruptValidation();
    // Unlink the run from the end of the list ...
    PVirtualNode prev = first->PrevSibling;
    if (prev)
      prev->NextSibling = nullptr;
    else
      parent->FirstChild = nullptr;
    parent->LastChild = prev;
    // ... and link it in before `before`, renumbering from there on.
    PVirtualNode after = before->PrevSibling;
    first->PrevSibling = after;
    last->NextSibling = before;
    if (after)
      after->NextSibling = first;
    else
      parent->FirstChild = first;
    before->PrevSibling = last;
    uint32_t index = after ? after->Index + 1 : 0;
    for (PVirtualNode run = first; run; run = run->NextSibling)
      run->Index = index++;
    ++membership_generation_;
    InvalidateCache();
  }
  if (moving) StructureChanged(first, crNodeMoved);
}

void TBaseVirtualTree::MoveCutOrDraggedNodes(TBaseVirtualTree* source,
                                             PVirtualNode target,
                                             TVTNodeAttachMode mode) {
  std::vector<PVirtualNode> nodes = source->InState(tsOLEDragging)
                                        ? source->drag_selection_
                                        : source->GetSortedCutCopySet(true);
  // Nothing moved here is deleted by the drag afterwards: the nodes were
  // not copied anywhere.
  if (source->InState(tsOLEDragging)) source->drag_selection_.clear();
  // Each node is moved by the mode itself, so for the modes that insert at
  // a fixed place the nodes go last to first to come out in their order.
  const bool reverse = mode == amInsertAfter || mode == amAddChildFirst;
  if (reverse) std::reverse(nodes.begin(), nodes.end());
  // Within this tree the siblings are renumbered once at the end, not
  // after each node; the owner's handlers meanwhile see the moved nodes'
  // links right and their indexes as they were.
  std::optional<DeferredReindex> reindex;
  if (source == this) reindex.emplace(this);
  for (PVirtualNode node : nodes) {
    if (source == this && (node == target || HasAsParent(target, node)))
      continue;
    source->MoveTo(node, target, mode, false);
  }
}

// ------------------------------------------------------------------ move

void TBaseVirtualTree::MoveToTree(PVirtualNode source, TBaseVirtualTree* tree,
                                  PVirtualNode target, TVTNodeAttachMode mode,
                                  bool children_only) {
  if (tree->HasOption(toReadOnly) || !tree->StructureChangeAllowed()) return;
  if (target == tree->root_) {
    if (mode == amInsertBefore) mode = amAddChildFirst;
    if (mode == amInsertAfter) mode = amAddChildLast;
  }
  if (!target->Has(vsInitialized)) tree->InitNode(target);
  if (target->Has(vsHasChildren) && target->ChildCount == 0)
    tree->InitChildren(target);
  if (!DoNodeMoving(source, target == tree->root_ ? nullptr : target)) return;

  // The nodes travel as node records, in their order.
  TMemoryStream records;
  if (children_only) {
    for (PVirtualNode c = source->FirstChild; c; c = c->NextSibling)
      WriteNode(records, c);
  } else {
    WriteNode(records, source);
  }
  records.Seek(0, soBeginning);
  {
    UpdateBracket bracket(tree);
    tree->InsertNodeRecords(records, target, mode, true);
    bracket.End();
  }
  // Only once the copies stand do the originals go.
  UpdateBracket bracket(this);
  if (children_only) {
    DeleteChildren(source, false);
    StructureChanged(source, crNodeMoved);
  } else {
    DeleteNode(source);
  }
  bracket.End();
}

// ------------------------------------------------------------------ strings

HRESULT TCustomVirtualStringTree::RenderOLEData(const FORMATETC& format,
                                                STGMEDIUM& medium,
                                                bool for_clipboard) {
  HRESULT result =
      TBaseVirtualTree::RenderOLEData(format, medium, for_clipboard);
  if (SUCCEEDED(result) || !(format.tymed & TYMED_HGLOBAL)) return result;
  HGLOBAL block = RenderTextFormat(format.cfFormat,
                                   for_clipboard ? tstCutCopySet : tstSelected);
  if (!block) return result;
  medium = STGMEDIUM();
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  return S_OK;
}

}  // namespace qs

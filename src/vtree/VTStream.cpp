// The tree stream: a header, a node count and one record per node, each
// record a tree of chunks (anchor, base data with the child records, the
// owner's data, the caption of the string tree).
//
// Whatever a stream holds comes from outside the program (files, the
// clipboard, drags), so the reader trusts none of it: every chunk must lie
// inside its enclosing chunk and the stream, counts are checked against the
// bytes left, values are clamped, transient state bits dropped and the
// nesting is limited. A record that cannot be read is removed again whole,
// leaving the tree as consistent as before it.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "vtree/VTStrings.h"
#include "vtree/VTUpdateBracket.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {

constexpr int kAnchorChunk = 1;
constexpr int kBaseChunk = 2;
constexpr int kCaptionChunk = 3;
constexpr int kUserChunk = 4;
constexpr int kChunkHeaderSize = 8;
constexpr int kBaseBodySize = 17;    // version 2
constexpr int kBaseBodySizeV1 = 12;  // version 1, read only
constexpr char16_t kMagic[6] = {0x2045, u'V', u'T', 2, u' ', 0x2046};
constexpr int kStreamVersion = 2;
// Deep enough for any tree people build, shallow enough that the
// recursive reader and writer stay far from the end of the stack.
constexpr int kMaxStreamDepth = 2048;
constexpr uint8_t kMaxCheckType = 4;
constexpr uint8_t kMaxCheckState = csMixedPressed;

// Bits that describe a running operation, never a stored node.
constexpr uint16_t kTransientStates = vsChecking | vsCutOrCopy | vsDeleting |
                                      vsInitialUserData | vsClearing |
                                      vsHeightMeasured | vsToggling;

[[noreturn]] void Fail(const char* message, int help_context) {
  throw EVirtualTreeError(message, help_context);
}
[[noreturn]] void NotEnoughData() {
  Fail("Unable to load tree structure, not enough data available.", 2004);
}
[[noreturn]] void AnchorMissing() {
  Fail("Stream data corrupt. A node's anchor chunk is missing.", 2005);
}
[[noreturn]] void DataAfterEnd() {
  Fail("Stream data corrupt. Unexpected data after node's end position.", 2006);
}

uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}
uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void ReadExact(TStream& stream, void* buffer, int64_t count) {
  if (stream.Read(buffer, count) != count) NotEnoughData();
}

void WriteChunkHeader(TStream& stream, int type, int size) {
  uint8_t header[kChunkHeaderSize];
  PutLE32(header, uint32_t(type));
  PutLE32(header + 4, uint32_t(size));
  stream.WriteBuffer(header, kChunkHeaderSize);
}

struct ChunkHeader {
  int type;
  int size;
  int64_t end;  // position after the chunk
};

// Reads a chunk header at the stream's position; the chunk must end by
// `limit` (the end of its enclosing chunk) and by the stream's end.
ChunkHeader ReadChunkHeader(TStream& stream, int64_t limit,
                            int64_t stream_end) {
  int64_t pos = stream.Position();
  if (limit - pos < kChunkHeaderSize) {
    if (stream_end - pos < kChunkHeaderSize) NotEnoughData();
    DataAfterEnd();
  }
  uint8_t raw[kChunkHeaderSize];
  ReadExact(stream, raw, kChunkHeaderSize);
  ChunkHeader h{int32_t(GetLE32(raw)), int32_t(GetLE32(raw + 4)), 0};
  if (h.size < 0) DataAfterEnd();
  h.end = pos + kChunkHeaderSize + h.size;
  if (h.end > limit) {
    if (h.end > stream_end) NotEnoughData();
    DataAfterEnd();
  }
  return h;
}

// The owner's view of its data chunk: reading stops at the chunk's end, so
// a handler can never read into the records that follow.
class TChunkView : public TStream {
  QS_CLASS(TChunkView, TStream)
 public:
  TChunkView(TStream& base, int64_t start, int64_t size)
      : base_(base), start_(start), size_(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    int64_t n =
        std::clamp<int64_t>(size_ - pos_, 0, std::max<int64_t>(count, 0));
    if (n == 0) return 0;
    if (base_.Seek(start_ + pos_, soBeginning) != start_ + pos_) return 0;
    int64_t got = base_.Read(buffer, n);
    if (got > 0) pos_ += got;
    return std::max<int64_t>(got, 0);
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == soBeginning ? 0
                   : origin == soCurrent ? pos_
                                         : size_;
    int64_t target = base + offset;
    if (target < 0 || target > size_) return -1;
    pos_ = target;
    return pos_;
  }
  int64_t Size() override { return size_; }
  bool Touched() const { return pos_ != 0; }

 private:
  TStream& base_;
  int64_t start_;
  int64_t size_;
  int64_t pos_ = 0;
};

// Counts the nesting of a recursive read or write.
class DepthGuard {
 public:
  DepthGuard(int& depth, bool writing) : depth_(depth) {
    if (++depth_ > kMaxStreamDepth) {
      --depth_;
      if (writing)
        Fail("Unable to save tree structure, the nodes are nested too deeply.",
             2007);
      Fail("Stream data corrupt. The nodes are nested too deeply.", 2005);
    }
  }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

TBaseVirtualTree::WalkGuard::WalkGuard(TBaseVirtualTree* tree) : tree_(tree) {
  ++tree_->structure_lock_;
}
TBaseVirtualTree::WalkGuard::~WalkGuard() { --tree_->structure_lock_; }

// ------------------------------------------------------------------ writing

void TBaseVirtualTree::SaveToStream(TStream& stream, PVirtualNode node) {
  if (node == root_) node = nullptr;
  uint8_t header[16];
  for (int i = 0; i < 6; ++i) PutLE16(header + 2 * i, kMagic[i]);
  PutLE32(header + 12, 0);
  int64_t count_pos = stream.Position() + 12;
  stream.WriteBuffer(header, sizeof header);
  uint32_t written = 0;
  if (node) {
    WriteNode(stream, node);
    written = 1;
  } else {
    for (PVirtualNode run = root_->FirstChild; run; run = run->NextSibling) {
      WriteNode(stream, run);
      ++written;
    }
  }
  // The count of records actually written, whatever initialising on the
  // way did to the list.
  int64_t end = stream.Position();
  stream.Seek(count_pos, soBeginning);
  uint8_t raw[4];
  PutLE32(raw, written);
  stream.WriteBuffer(raw, 4);
  stream.Seek(end, soBeginning);
}

void TBaseVirtualTree::WriteNode(TStream& stream, PVirtualNode node) {
  DepthGuard depth(stream_depth_, true);
  if (HasOption(toInitOnSave)) {
    if (!node->Has(vsInitialized)) InitNode(node);
    if (node->Has(vsHasChildren) && node->ChildCount == 0) InitChildren(node);
  }
  int64_t start = stream.Position();
  WriteChunkHeader(stream, kAnchorChunk, 0);
  WriteChunks(stream, node);
  FinishChunkHeader(stream, start, stream.Position());
}

void TBaseVirtualTree::WriteChunks(TStream& stream, PVirtualNode node) {
  // Children are written only for an initialised node, and the count
  // written is the count of records that follow: a reader creates exactly
  // that many. An uninitialised node keeps vsHasChildren, so its children
  // are asked for again after loading.
  bool with_children = node->Has(vsInitialized);
  uint32_t child_count = with_children ? node->ChildCount : 0;
  int64_t start = stream.Position();
  uint8_t base[kChunkHeaderSize + kBaseBodySize] = {};
  PutLE32(base, kBaseChunk);
  uint8_t* body = base + kChunkHeaderSize;
  PutLE32(body, child_count);
  PutLE32(body + 4, node->NodeHeight);
  PutLE16(body + 8, uint16_t(node->States.load(std::memory_order_relaxed) &
                             ~kTransientStates));
  body[10] = node->Align;
  body[11] = node->CheckState;
  body[12] = node->CheckType;
  stream.WriteBuffer(base, sizeof base);
  if (with_children) {
    uint32_t written = 0;
    for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling) {
      WriteNode(stream, c);
      ++written;
    }
    if (written != child_count) {
      int64_t end = stream.Position();
      stream.Seek(start + kChunkHeaderSize, soBeginning);
      uint8_t raw[4];
      PutLE32(raw, written);
      stream.WriteBuffer(raw, 4);
      stream.Seek(end, soBeginning);
    }
  }
  FinishChunkHeader(stream, start, stream.Position());

  start = stream.Position();
  WriteChunkHeader(stream, kUserChunk, 0);
  DoSaveNode(node, stream);
  int64_t end = stream.Position();
  if (end == start + kChunkHeaderSize) {
    // Nothing written: the empty chunk goes again.
    bool at_end = stream.Size() == end;
    stream.Seek(start, soBeginning);
    if (at_end) stream.SetSize(start);
  } else {
    FinishChunkHeader(stream, start, end);
  }
}

void TBaseVirtualTree::FinishChunkHeader(TStream& stream, int64_t start_pos,
                                         int64_t end_pos) {
  int64_t size = end_pos - start_pos - kChunkHeaderSize;
  if (size < 0 || size > INT32_MAX)
    Fail("Unable to save tree structure, a node's data is too large.", 2007);
  stream.Seek(start_pos + 4, soBeginning);
  uint8_t raw[4];
  PutLE32(raw, uint32_t(size));
  stream.WriteBuffer(raw, 4);
  stream.Seek(end_pos, soBeginning);
}

void TBaseVirtualTree::DoSaveNode(PVirtualNode node, TStream& stream) {
  if (!OnSaveNode) return;
  StructureGuard guard(this);
  OnSaveNode(this, node == root_ ? nullptr : node, stream);
}

// ------------------------------------------------------------------ reading

void TBaseVirtualTree::LoadFromStream(TStream& stream) {
  if (HasOption(toReadOnly)) return;
  Clear();
  uint8_t header[12];
  if (stream.Read(header, sizeof header) != int64_t(sizeof header))
    NotEnoughData();
  for (int i : {0, 1, 2, 5})
    if (GetLE16(header + 2 * i) != kMagic[i])
      Fail("Unable to load tree structure, the format is wrong.", 2002);
  int version = GetLE16(header + 6);
  if (version > kStreamVersion)
    Fail("Unable to load tree structure, the version is unknown.", 2003);
  UpdateBracket bracket(this);
  uint32_t count = INT32_MAX;
  if (version >= 2) {
    uint8_t raw[4];
    ReadExact(stream, raw, 4);
    count = GetLE32(raw);
  }
  int64_t size = stream.Size();
  while (count > 0 && stream.Position() < size) {
    --count;
    PVirtualNode node = MakeNewNode();
    ConnectNode(node, root_, amAddChildLast);
    AddFromStream(stream, version, node);
  }
  DoNodeCopied(nullptr);
  bracket.End();
}

void TBaseVirtualTree::LoadFromFile(const std::string& file_name) {
  TFileStream file(file_name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TBaseVirtualTree::AddFromStream(TStream& stream, int version,
                                     PVirtualNode node) {
  if (!node || node == root_) {
    Assertion("The root node cannot be loaded from stream.");
    return;
  }
  InterruptValidation();
  PVirtualNode parent = node->Parent;
  auto height_share = [&] {
    return node->Has(vsVisible) && (parent == root_ || parent->Has(vsExpanded))
               ? static_cast<long long>(node->TotalHeight)
               : 0;
  };
  auto shown_rows = [&]() -> long long {
    return FullyVisible(node) ? 1 + VisibleDescendants(node) : 0;
  };
  long long old_count = node->TotalCount;
  long long old_height = height_share();
  long long old_rows = shown_rows();
  int64_t saved_end = stream_end_;
  stream_end_ = stream.Size();

  // Sums counts and heights bottom-up, without recursion, and brings every
  // node's hidden-children mark in line with its children; then hands the
  // differences to the ancestors.
  auto settle = [&] {
    PVirtualNode run = node;
    while (run->FirstChild) run = run->FirstChild;
    for (;;) {
      uint32_t count = 1;
      uint64_t height = run->NodeHeight;
      bool expanded = run->Has(vsExpanded);
      bool any_visible = false;
      for (PVirtualNode c = run->FirstChild; c; c = c->NextSibling) {
        count += c->TotalCount;
        if (c->Has(vsVisible)) {
          any_visible = true;
          if (expanded) height += c->TotalHeight;
        }
      }
      run->TotalCount = count;
      run->TotalHeight = height;
      if (run->ChildCount > 0 && !any_visible)
        run->Set(vsAllChildrenHidden);
      else
        run->Clear(vsAllChildrenHidden);
      if (run == node) break;
      if (run->NextSibling) {
        run = run->NextSibling;
        while (run->FirstChild) run = run->FirstChild;
      } else {
        run = run->Parent;
      }
    }
    AdjustTotalCount(parent, node->TotalCount - old_count);
    long long delta = height_share() - old_height;
    if (delta != 0) AdjustTotalHeight(parent, delta);
    visible_count_ =
        static_cast<uint32_t>(visible_count_ + shown_rows() - old_rows);
    RecomputeHiddenChildren(parent);
  };

  try {
    // Nothing repaints or measures a subtree whose sums are not settled.
    ++update_count_;
    struct Restore {
      int& count;
      ~Restore() { --count; }
    } restore{update_count_};
    ReadNode(stream, version, node, stream_end_);
  } catch (...) {
    stream_end_ = saved_end;
    settle();
    // The partly read record goes whole; the owner frees what it loaded.
    DisconnectNode(node, false);
    FreeSubtree(node);
    AfterStructureChange();
    throw;
  }
  stream_end_ = saved_end;
  settle();

  // Selection marks from the stream become real selections (or none).
  std::vector<PVirtualNode> selected;
  for (PVirtualNode run = node; run;) {
    if (run->Has(vsSelected)) {
      run->Clear(vsSelected);
      selected.push_back(run);
    }
    if (run->FirstChild) {
      run = run->FirstChild;
      continue;
    }
    while (run != node && !run->NextSibling) run = run->Parent;
    run = run == node ? nullptr : run->NextSibling;
  }
  if (HasOption(toMultiSelect) && !selected.empty()) {
    MergeIntoSelection(selected, true);
    Change(nullptr);
  }
  AfterStructureChange();
}

void TBaseVirtualTree::ReadNode(TStream& stream, int version, PVirtualNode node,
                                int64_t limit) {
  DepthGuard depth(stream_depth_, false);
  int64_t pos = stream.Position();
  if (limit - pos < kChunkHeaderSize) {
    if (stream_end_ - pos < kChunkHeaderSize) NotEnoughData();
    AnchorMissing();
  }
  ChunkHeader anchor = ReadChunkHeader(stream, limit, stream_end_);
  if (anchor.type != kAnchorChunk) AnchorMissing();
  while (stream.Position() < anchor.end) {
    ChunkHeader chunk = ReadChunkHeader(stream, anchor.end, stream_end_);
    ReadChunk(stream, version, node, chunk.type, chunk.size);
    int64_t at = stream.Position();
    if (at > chunk.end) DataAfterEnd();
    // What a chunk's reader left unread is skipped.
    if (at < chunk.end && stream.Seek(chunk.end, soBeginning) != chunk.end)
      NotEnoughData();
  }
  if (stream.Position() != anchor.end) DataAfterEnd();
}

bool TBaseVirtualTree::ReadChunk(TStream& stream, int version,
                                 PVirtualNode node, int chunk_type,
                                 int chunk_size) {
  int64_t start = stream.Position();
  int64_t end = start + chunk_size;
  switch (chunk_type) {
    case kBaseChunk: {
      int body_size = version >= 2 ? kBaseBodySize : kBaseBodySizeV1;
      if (chunk_size < body_size) DataAfterEnd();
      uint8_t body[kBaseBodySize];
      ReadExact(stream, body, body_size);
      uint32_t child_count = GetLE32(body);
      uint32_t height = GetLE32(body + 4);
      uint16_t states;
      int at = 8;
      if (version >= 2) {
        states = GetLE16(body + 8);
        at = 10;
      } else {
        // The old state byte: bit 7 meant selected; old nodes are shown.
        uint8_t old = body[8];
        states =
            uint16_t((old & 0x7F) | vsVisible | (old & 0x80 ? vsSelected : 0));
        at = 9;
      }
      states &= uint16_t(~(kTransientStates | vsAllChildrenHidden));
      // vsSelected only by the loader's selection step.
      node->States.store(states, std::memory_order_relaxed);
      node->NodeHeight = uint16_t(std::clamp<uint32_t>(height, 1, 65535));
      node->TotalHeight = node->NodeHeight;
      node->Align = body[at];
      node->CheckState = body[at + 1] <= kMaxCheckState ? body[at + 1] : 0;
      node->CheckType = body[at + 2] <= kMaxCheckType ? body[at + 2] : 0;
      // Every child record takes at least an anchor, a base chunk and its
      // body: a count the chunk cannot hold is a lie.
      int64_t min_record = 2 * kChunkHeaderSize + body_size;
      if (child_count > 0 && static_cast<int64_t>(child_count) >
                                 (end - stream.Position()) / min_record)
        AnchorMissing();
      // Children are counted as they are linked, so the counts are right
      // wherever a read stops.
      for (uint32_t i = 0; i < child_count; ++i) {
        PVirtualNode child = MakeNewNode();
        PVirtualNode last = node->LastChild;
        child->Parent = node;
        child->Index = last ? last->Index + 1 : 0;
        child->PrevSibling = last;
        if (last)
          last->NextSibling = child;
        else
          node->FirstChild = child;
        node->LastChild = child;
        ++node->ChildCount;
        node->Set(vsHasChildren);
        ReadNode(stream, version, child, end);
      }
      return true;
    }
    case kUserChunk: {
      if (chunk_size < 1) return true;
      TChunkView view(stream, start, chunk_size);
      bool read = DoLoadNode(node, view);
      stream.Seek(start + std::max<int64_t>(view.Position(), 0), soBeginning);
      return read;
    }
    default:
      return false;
  }
}

void TBaseVirtualTree::SkipNode(TStream& stream) {
  uint8_t raw[kChunkHeaderSize];
  ReadExact(stream, raw, kChunkHeaderSize);
  int32_t size = int32_t(GetLE32(raw + 4));
  if (int32_t(GetLE32(raw)) != kAnchorChunk || size < 0) AnchorMissing();
  int64_t target = stream.Position() + size;
  if (stream.Seek(target, soBeginning) != target) NotEnoughData();
}

bool TBaseVirtualTree::DoLoadNode(PVirtualNode node, TStream& stream) {
  if (!OnLoadNode) return false;
  StructureGuard guard(this);
  int64_t before = stream.Position();
  try {
    OnLoadNode(this, node == root_ ? nullptr : node, stream);
  } catch (const EReadError&) {
    // The owner's reader wanted more than its chunk holds.
    Fail("Stream data corrupt. A node's user data is incomplete.", 2006);
  }
  return stream.Position() != before;
}

void TBaseVirtualTree::DoNodeCopied(PVirtualNode node) {
  if (OnNodeCopied) OnNodeCopied(this, node);
}

// ------------------------------------------------------------------ captions

void TCustomVirtualStringTree::WriteChunks(TStream& stream, PVirtualNode node) {
  TBaseVirtualTree::WriteChunks(stream, node);
  if (!HasOption(toSaveCaptions) || !node->Has(vsInitialized)) return;
  std::u16string text = Text(node, Header()->MainColumn());
  if (text.empty()) return;
  if (text.size() > size_t(INT32_MAX / 2))
    Fail("Unable to save tree structure, a node's data is too large.", 2007);
  std::vector<uint8_t> bytes(kChunkHeaderSize + 2 * text.size());
  PutLE32(bytes.data(), kCaptionChunk);
  PutLE32(bytes.data() + 4, uint32_t(2 * text.size()));
  for (size_t i = 0; i < text.size(); ++i)
    PutLE16(bytes.data() + kChunkHeaderSize + 2 * i, text[i]);
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

bool TCustomVirtualStringTree::ReadChunk(TStream& stream, int version,
                                         PVirtualNode node, int chunk_type,
                                         int chunk_size) {
  if (chunk_type != kCaptionChunk)
    return TBaseVirtualTree::ReadChunk(stream, version, node, chunk_type,
                                       chunk_size);
  // The size was checked against the enclosing chunk; an odd last byte is
  // skipped with the rest of the chunk.
  std::vector<uint8_t> bytes(size_t(chunk_size / 2) * 2);
  ReadExact(stream, bytes.data(), int64_t(bytes.size()));
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char16_t(GetLE16(bytes.data() + 2 * i));
  SetText(node, Header()->MainColumn(), text);
  return true;
}

}  // namespace qs

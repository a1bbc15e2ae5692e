// The tree and OLE: its set-up, the clipboard operations, cut and copy
// marks, the native format and the insertion of dropped or pasted nodes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/core/GlobalMem.h"
#include "platform/core/LargeBlock.h"
#include "platform/core/WinBase.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "platform/shell/OleClipboard.h"
#include "platform/user/Clipboard.h"
#include "vtree/VTStateScope.h"
#include "vtree/VTUpdateBracket.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {

// Trees alive: the first one initialises OLE, the last one uninitialises it.
int ole_trees = 0;
bool ole_initialized = false;

// Writes into a growing global block (moveable, shareable), which Finish
// hands over cut to the bytes written. The block grows by doubling; a large
// one is a mapping whose pages move as it grows, so the records are never
// written into one buffer and then copied into another.
class TGlobalBlockWriter : public TStream {
  QS_CLASS(TGlobalBlockWriter, TStream)
 public:
  explicit TGlobalBlockWriter(int64_t start) : size_(start), pos_(start) {
    Reserve(std::max<int64_t>(start, 1) + 4096);
  }
  ~TGlobalBlockWriter() override {
    if (block_) GlobalFree(block_);
  }
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    if (!Reserve(pos_ + count)) return 0;
    std::memcpy(data_ + pos_, buffer, size_t(count));
    pos_ += count;
    size_ = std::max(size_, pos_);
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == soBeginning ? 0
                   : origin == soCurrent ? pos_
                                         : size_;
    if (base + offset < 0) return -1;
    pos_ = base + offset;
    return pos_;
  }
  int64_t Size() override { return size_; }
  void SetSize(int64_t size) override {
    if (size < 0 || !Reserve(size))
      throw EStreamError("Stream size cannot be changed");
    if (size > size_) std::memset(data_ + size_, 0, size_t(size - size_));
    size_ = size;
    pos_ = std::min(pos_, size_);
  }
  // Room for `total` bytes in all, when there is memory for it: a hint.
  void ReserveAhead(int64_t total) { Reserve(total); }
  // The block of exactly the bytes written (null when it cannot be made);
  // the writer holds nothing afterwards.
  HGLOBAL Finish() {
    HGLOBAL block = block_;
    block_ = nullptr;
    data_ = nullptr;
    if (!block) return nullptr;
    HGLOBAL cut = GlobalReAlloc(block, size_t(size_), GMEM_MOVEABLE);
    if (!cut) GlobalFree(block);
    return cut;
  }

 private:
  bool Reserve(int64_t need) {
    if (need <= capacity_) return true;
    int64_t capacity = std::max(need, capacity_ * 2);
    HGLOBAL block =
        block_ ? GlobalReAlloc(block_, size_t(capacity), GMEM_MOVEABLE)
               : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE,
                             size_t(capacity));
    if (!block) return false;
    block_ = block;
    capacity_ = capacity;
    // A moveable block stays where it is until it is reallocated.
    data_ = static_cast<uint8_t*>(GlobalLock(block_));
    GlobalUnlock(block_);
    return data_ != nullptr;
  }

  HGLOBAL block_ = nullptr;
  uint8_t* data_ = nullptr;
  int64_t capacity_ = 0;
  int64_t size_;
  int64_t pos_;
};

// The pre-order successor of `node` that is not inside its subtree.
PVirtualNode NextSkippingChildren(PVirtualNode node, PVirtualNode root) {
  for (PVirtualNode up = node; up && up != root; up = up->Parent)
    if (up->NextSibling) return up->NextSibling;
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ set-up

void TBaseVirtualTree::SetUpOle() {
  if (ole_trees++ == 0) ole_initialized = SUCCEEDED(OleInitialize(nullptr));
  RegisterTreeClipboardFormats();
  clipboard_formats_ = std::make_unique<TClipboardFormats>(this);
  live_tree_id_ = RegisterLiveTree(this);
}

void TBaseVirtualTree::BeforeDestruction() {
  ReleaseOleObjects();
  TCustomControl::BeforeDestruction();
}

void TBaseVirtualTree::ReleaseOleObjects() {
  if (live_tree_id_ == 0) return;
  // A clipboard object of this tree puts its data on the clipboard now, so
  // that they can still be pasted (as copies) after the tree went.
  TVTDataObject* on_clipboard = nullptr;
  for (TVTDataObject* data : data_objects_)
    if (data->ForClipboard() && OleIsCurrentClipboard(data) == S_OK)
      on_clipboard = data;
  if (on_clipboard) {
    StateScope flushing(this, {tsClipboardFlushing});
    OleFlushClipboard();
  }
  ReleaseDragManager();
  // Whatever still holds one of its objects gets nothing more from it.
  std::vector<TVTDataObject*> objects = data_objects_;
  for (TVTDataObject* data : objects) data->Detach();
  UnregisterLiveTree(live_tree_id_);
  live_tree_id_ = 0;
  if (--ole_trees == 0 && ole_initialized) {
    ole_initialized = false;
    OleUninitialize();
  }
}

void TBaseVirtualTree::DataObjectGone(TVTDataObject* data) {
  std::erase(data_objects_, data);
}

bool TBaseVirtualTree::HandleOleMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_CREATE:
      UpdateDropTargetRegistration();
      return false;
    case WM_NCDESTROY:
      if (drop_target_registered_) RevokeDragDrop(Handle());
      drop_target_registered_ = false;
      return false;
    case WM_TIMER:
      if (m.WParam != 1) return false;  // the auto-expand timer
      DoDragExpand();
      m.Result = 0;
      return true;
    case WM_COPY:
      CopyToClipboard();
      m.Result = 0;
      return true;
    case WM_CUT:
      CutToClipboard();
      m.Result = 0;
      return true;
    case WM_PASTE:
      PasteFromClipboard();
      m.Result = 0;
      return true;
    default:
      return false;
  }
}

// ------------------------------------------------------------------ formats

void TBaseVirtualTree::SetClipboardFormats(const TStrings& value) {
  clipboard_formats_->Clear();
  for (int i = 0; i < value.Count(); ++i)
    clipboard_formats_->Add(value.Strings(i));
}

void TBaseVirtualTree::GetNativeClipboardFormats(TFormatEtcArray& formats) {
  EnumerateVTClipboardFormats(ClassType(), formats, clipboard_formats_.get());
  DoGetUserClipboardFormats(formats);
}

void TBaseVirtualTree::DoGetUserClipboardFormats(TFormatEtcArray& formats) {
  if (OnGetUserClipboardFormats) OnGetUserClipboardFormats(this, formats);
}

HRESULT TBaseVirtualTree::DoRenderOLEData(const FORMATETC& format,
                                          STGMEDIUM& medium,
                                          bool for_clipboard) {
  HRESULT result = E_FAIL;
  if (OnRenderOLEData)
    OnRenderOLEData(this, format, medium, for_clipboard, result);
  return result;
}

void TBaseVirtualTree::DoCreateDataObject(IDataObject*& data) {
  if (OnCreateDataObject) OnCreateDataObject(this, data);
}

bool TBaseVirtualTree::DoNodeCopying(PVirtualNode node, PVirtualNode target) {
  bool allowed = true;
  if (OnNodeCopying) {
    StructureGuard guard(this);
    OnNodeCopying(this, node, target == root_ ? nullptr : target, allowed);
  }
  return allowed;
}

HRESULT TBaseVirtualTree::RenderOLEData(const FORMATETC& format,
                                        STGMEDIUM& medium, bool for_clipboard) {
  medium = STGMEDIUM();
  const DWORD native_media = TYMED_ISTREAM | TYMED_HGLOBAL;
  if (format.cfFormat != CF_VIRTUALTREE || CF_VIRTUALTREE == 0 ||
      !(format.tymed & native_media))
    return DoRenderOLEData(format, medium, for_clipboard);

  // The node records of the cut or copied nodes (the clipboard) or of the
  // selection (a drag), in tree order, each with its subtree, written
  // straight into the global block that carries them. A global block
  // starts with the byte count of the records; a stream holds them alone.
  std::vector<PVirtualNode> nodes =
      for_clipboard ? GetSortedCutCopySet(true) : GetSortedSelection(true);
  const bool as_stream = (format.tymed & TYMED_ISTREAM) != 0;
  const int64_t start = as_stream ? 0 : 4;
  TGlobalBlockWriter records(start);
  // Once the first nodes are written, room for all of them at their
  // average size and a quarter more is taken at once: a block of that size
  // is a mapping of its own, whose pages are only faulted in as they are
  // written, and the block is not moved and grown step by step.
  constexpr size_t kSampleNodes = 64;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i == kSampleNodes) {
      const int64_t per_node = (records.Size() - start) / int64_t(i) + 1;
      const int64_t rest = int64_t(nodes.size() - i);
      if (rest < (INT64_MAX / 4) / per_node)
        records.ReserveAhead(records.Size() + per_node * rest / 4 * 5);
    }
    WriteNode(records, nodes[i]);
  }
  const int64_t size = records.Size() - start;
  if (!as_stream && (size == 0 || size > int64_t(UINT32_MAX))) return E_FAIL;
  HGLOBAL block = records.Finish();
  if (!block) return E_OUTOFMEMORY;
  if (as_stream) {
    IStream* stream = nullptr;
    HRESULT hr = CreateStreamOnHGlobal(block, TRUE, &stream);
    if (FAILED(hr)) {
      GlobalFree(block);
      return hr;
    }
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = stream;
    return S_OK;
  }
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint64_t(size) >> (8 * i));
  GlobalUnlock(block);
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  return S_OK;
}

TBaseVirtualTree* TBaseVirtualTree::GetTreeFromDataObject(IDataObject* data) {
  if (!data || CF_VTREFERENCE == 0) return nullptr;
  FORMATETC format;
  format.cfFormat = CF_VTREFERENCE;
  format.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium;
  if (data->GetData(&format, &medium) != S_OK) return nullptr;
  TBaseVirtualTree* tree = nullptr;
  if (medium.tymed == TYMED_HGLOBAL &&
      GlobalSize(medium.hGlobal) >= sizeof(TVTReference)) {
    if (const auto* ref =
            static_cast<const TVTReference*>(GlobalLock(medium.hGlobal))) {
      // Only a tree that lives in this process now is taken.
      if (ref->process == GetCurrentProcessId()) tree = FindLiveTree(ref->tree);
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
  return tree;
}

// ------------------------------------------------------------------ marks

std::vector<PVirtualNode> TBaseVirtualTree::GetSortedCutCopySet(bool resolve) {
  std::vector<PVirtualNode> result;
  // The marks are set on the selection: room for it spares growing the
  // list step by step.
  ReserveInLargePages(result, SelectedCount());
  PVirtualNode run = GetFirstNoInit();
  while (run) {
    if (run->Has(vsCutOrCopy)) {
      result.push_back(run);
      if (resolve) {
        run = NextSkippingChildren(run, root_);
        continue;
      }
    }
    run = GetNextNoInit(run);
  }
  return result;
}

PVirtualNode TBaseVirtualTree::GetFirstCutCopy() {
  if (!InState(tsCutPending) && !InState(tsCopyPending)) return nullptr;
  return GetNextCutCopy(nullptr);
}

PVirtualNode TBaseVirtualTree::GetNextCutCopy(PVirtualNode node) {
  if (!InState(tsCutPending) && !InState(tsCopyPending)) return nullptr;
  for (PVirtualNode run = node ? GetNextNoInit(node) : GetFirstNoInit(); run;
       run = GetNextNoInit(run))
    if (run->Has(vsCutOrCopy)) return run;
  return nullptr;
}

void TBaseVirtualTree::MarkCutCopyNodes() {
  for (PVirtualNode node : GetSortedSelection(true))
    if (!node->Has(vsDisabled)) node->Set(vsCutOrCopy);
}

void TBaseVirtualTree::CancelCutOrCopy() {
  if (!InState(tsCutPending) && !InState(tsCopyPending)) return;
  for (PVirtualNode run = GetFirstNoInit(); run; run = GetNextNoInit(run))
    run->Clear(vsCutOrCopy);
  DoStateChange({}, {tsCutPending, tsCopyPending});
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::FinishCutOrCopy() {
  if (!InState(tsCutPending)) return;
  std::vector<PVirtualNode> nodes = GetSortedCutCopySet(true);
  UpdateBracket bracket(this);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) DeleteNode(*it);
  bracket.End();
  // No mark outlives the cut it belonged to.
  CancelCutOrCopy();
}

// ------------------------------------------------------------------ clipboard

namespace {

// Puts a new clipboard object of `tree` on the clipboard; false (and nothing
// changed) when the clipboard refuses it.
bool PutOnClipboard(TBaseVirtualTree* tree) {
  auto* data = new TVTDataObject(tree, true);
  HRESULT hr = OleSetClipboard(data);
  // A refused object must not end the cut or copy still on the clipboard.
  if (FAILED(hr)) data->Detach();
  data->Release();
  return SUCCEEDED(hr);
}

}  // namespace

void TBaseVirtualTree::CopyToClipboard() {
  if (SelectedCount() == 0) return;
  if (!PutOnClipboard(this)) return;
  MarkCutCopyNodes();
  DoStateChange({tsCopyPending});
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::CutToClipboard() {
  if (SelectedCount() == 0 || HasOption(toReadOnly)) return;
  if (!PutOnClipboard(this)) return;
  MarkCutCopyNodes();
  DoStateChange({tsCutPending}, {tsCopyPending});
  if (HandleAllocated()) Invalidate();
}

}  // namespace qs

// OLE drag and drop: the drag manager and the tree's drag source and drop
// target sides (drop target node, drop mode and mark, auto expansion and
// scrolling while a drag hovers).
#include "vtree/VTDragDrop.h"

#include <algorithm>

#include "platform/user/WinUser.h"
#include "vtree/VTStateScope.h"
#include "vtree/VTUpdateBracket.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {

// Runs drags that start in a tree and drags that pass over one. On the source side BeginDrag leads
// to DoDragging, which fetches a data object from the manager, blocks in DragAndDrop until the
// drag ends and then cleans up. On the target side OLE calls the manager, which feeds the shell's
// drag image helper, remembers the data object and source tree, and forwards to the tree's
// DragEnter, DragOver, DragLeave or DragDrop. Between those calls the tree keeps drop_target_node_
// and last_drop_mode_, so DragOver can tell what changed.
constexpr UINT_PTR kExpandTimer = 1;
constexpr UINT_PTR kScrollTimer = 4;
// How long a drag must hover near an edge before the tree scrolls.
constexpr DWORD kDragScrollDelay = 1000;

// Translates the OLE key mask bit by bit. For example 9 (MK_LBUTTON 1 plus MK_CONTROL 8) becomes
// {ssLeft, ssCtrl}; bits not tested here are dropped.
TShiftState KeysToShift(DWORD keys) {
  TShiftState shift;
  if (keys & MK_SHIFT) shift.Include(ssShift);
  if (keys & MK_CONTROL) shift.Include(ssCtrl);
  if (keys & MK_ALT) shift.Include(ssAlt);
  if (keys & MK_LBUTTON) shift.Include(ssLeft);
  if (keys & MK_RBUTTON) shift.Include(ssRight);
  if (keys & MK_MBUTTON) shift.Include(ssMiddle);
  return shift;
}

}  // namespace

// ------------------------------------------------------------------ manager

TVTDragManager::TVTDragManager(TBaseVirtualTree* tree) : owner_(tree) {
  void* helper = nullptr;
  // A failure is tolerated: drags then run without the shell's image, which is why each later use
  // tests drop_target_helper_ first.
  if (SUCCEEDED(CoCreateInstance(CLSID_DragDropHelper, nullptr,
                                 CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                                 &helper)))
    drop_target_helper_ = static_cast<IDropTargetHelper*>(helper);
}

TVTDragManager::~TVTDragManager() {
  SetDataObject(nullptr);
  if (drop_target_helper_) drop_target_helper_->Release();
}

// Holds one reference to the current object; null just lets go of it. AddRef comes before Release
// so that setting the object already held cannot destroy it in between.
void TVTDragManager::SetDataObject(IDataObject* data) {
  if (data) data->AddRef();
  if (data_object_) data_object_->Release();
  data_object_ = data;
}

void TVTDragManager::ForceDragLeave() {
  if (drop_target_helper_ && full_dragging_) drop_target_helper_->DragLeave();
}

// While a drag hovers this answers the object being dragged in; otherwise it asks the owner's
// DoCreateDataObject and falls back to a TVTDataObject made for a drag. The caller owns the
// reference it gets and must release it, as DoDragging does, so an object supplied through
// DoCreateDataObject has to come with a reference to give away. Null when there is no owner.
IDataObject* TVTDragManager::GetDataObject() {
  if (data_object_) {
    data_object_->AddRef();
    return data_object_;
  }
  if (!owner_) return nullptr;
  IDataObject* data = nullptr;
  owner_->DoCreateDataObject(data);
  if (!data) data = new TVTDataObject(owner_, false);
  return data;
}

HRESULT TVTDragManager::QueryContinueDrag(BOOL escape_pressed,
                                          DWORD key_state) {
  const DWORD both = MK_LBUTTON | MK_RBUTTON;
  // Pressing the second button cancels: with left 1 and right 2, a mask of 3 cancels, 1 or 2
  // carries on and 0 drops. The middle button is not looked at, so it cannot keep a drag going.
  if (escape_pressed || (key_state & both) == both) return DRAGDROP_S_CANCEL;
  if (key_state & both) return S_OK;
  return DRAGDROP_S_DROP;
}

HRESULT TVTDragManager::GiveFeedback(DWORD) {
  return DRAGDROP_S_USEDEFAULTCURSORS;
}

HRESULT TVTDragManager::DragEnter(IDataObject* data, DWORD key_state, POINTL pt,
                                  DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  if (!owner_) {
    *effect = DROPEFFECT_NONE;
    return E_FAIL;
  }
  SetDataObject(data);
  is_drop_target_ = true;
  // The preset TRUE stands if the system call fails. The answer is kept in full_dragging_ because
  // the later calls of the same drag must treat the helper the same way as this one.
  BOOL full = TRUE;
  SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
  full_dragging_ = full != FALSE;
  // Passing null unlocks a window locked against drawing, so that the tree can paint its drop
  // feedback.
  if (!full_dragging_) LockWindowUpdate(nullptr);
  POINT p{pt.x, pt.y};
  if (drop_target_helper_ && full_dragging_)
    drop_target_helper_->DragEnter(owner_->Handle(), data, &p, *effect);
  // Must be set before the call below, since the tree's DragEnter asks the manager for the drag
  // source to choose an effect and an image.
  drag_source_ = owner_->GetTreeFromDataObject(data);
  return owner_->DragEnter(key_state, p, *effect);
}

HRESULT TVTDragManager::DragOver(DWORD key_state, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  if (!owner_) {
    *effect = DROPEFFECT_NONE;
    return E_FAIL;
  }
  POINT p{pt.x, pt.y};
  if (drop_target_helper_ && full_dragging_)
    drop_target_helper_->DragOver(&p, *effect);
  return owner_->DragOver(drag_source_, key_state, dsDragMove, p, *effect);
}

HRESULT TVTDragManager::DragLeave() {
  if (drop_target_helper_ && full_dragging_) drop_target_helper_->DragLeave();
  // The tree is told before drag_source_ is cleared, because its DragLeave still needs the source
  // to hide that tree's drag image.
  if (owner_) owner_->DragLeave();
  drag_source_ = nullptr;
  is_drop_target_ = false;
  SetDataObject(nullptr);
  return S_OK;
}

HRESULT TVTDragManager::Drop(IDataObject* data, DWORD key_state, POINTL pt,
                             DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  POINT p{pt.x, pt.y};
  if (drop_target_helper_ && full_dragging_)
    drop_target_helper_->Drop(data, &p, *effect);
  HRESULT result = E_FAIL;
  // The source and the data object are let go only after this call: the tree's DragDrop asks for
  // the source twice, once to settle the effect and once for the handler.
  if (owner_)
    result = owner_->DragDrop(data, key_state, p, *effect);
  else
    *effect = DROPEFFECT_NONE;
  is_drop_target_ = false;
  drag_source_ = nullptr;
  SetDataObject(nullptr);
  return result;
}

// ------------------------------------------------------------------ tree

IVTDragManager* TBaseVirtualTree::DragManager() {
  if (!drag_manager_) {
    IVTDragManager* manager = nullptr;
    DoCreateDragManager(manager);
    // Created on first use. The tree keeps this one reference until ReleaseDragManager, whether
    // the manager came from the event or was made here.
    drag_manager_ = manager ? manager : new TVTDragManager(this);
  }
  return drag_manager_;
}

void TBaseVirtualTree::DoCreateDragManager(IVTDragManager*& manager) {
  if (OnCreateDragManager) OnCreateDragManager(this, manager);
}

// Brings the window's OLE registration in line with the option and may be called repeatedly:
// nothing happens when the state already matches. A failed registration leaves the flag false, so
// a later call tries again.
void TBaseVirtualTree::UpdateDropTargetRegistration() {
  if (!HandleAllocated()) return;
  bool wanted =
      HasOption(toAcceptOLEDrop) && !ComponentState().Contains(csDestroying);
  if (wanted == drop_target_registered_) return;
  if (wanted) {
    IDropTarget* target = nullptr;
    if (SUCCEEDED(DragManager()->QueryInterface(
            IID_IDropTarget, reinterpret_cast<void**>(&target)))) {
      drop_target_registered_ = SUCCEEDED(RegisterDragDrop(Handle(), target));
      // RegisterDragDrop holds its own reference, so the one from QueryInterface is given back
      // whether it succeeded or not.
      target->Release();
    }
  } else {
    RevokeDragDrop(Handle());
    drop_target_registered_ = false;
  }
}

void TBaseVirtualTree::ReleaseDragManager() {
  if (drop_target_registered_ && HandleAllocated()) RevokeDragDrop(Handle());
  drop_target_registered_ = false;
  if (!drag_manager_) return;
  // Others may still hold references to the manager after the tree's is released, so it is
  // detached from the tree first; its methods test owner_ for null.
  if (auto* own = dynamic_cast<TVTDragManager*>(drag_manager_)) own->Detach();
  IVTDragManager* manager = drag_manager_;
  // Cleared before the release so that code reached from Release does not find the outgoing
  // manager through this field.
  drag_manager_ = nullptr;
  manager->Release();
}

void TBaseVirtualTree::BeginDrag(bool immediate, int threshold) {
  if (drag_type_ == dtVCL) {
    DoStateChange({tsVCLDragPending});
    TCustomControl::BeginDrag(immediate, threshold);
    return;
  }
  if (InState(tsOLEDragPending) || InState(tsOLEDragging)) return;
  // A negative threshold means the system's drag distance. Unless the drag is immediate, only the
  // pending state is set here and no drag runs yet.
  drag_threshold_ = threshold < 0 ? GetSystemMetrics(SM_CXDRAG) : threshold;
  if (immediate)
    DoDragging(last_click_pos_);
  else
    DoStateChange({tsOLEDragPending});
}

bool TBaseVirtualTree::DoDragAllowed(PVirtualNode node, TColumnIndex column) {
  bool allowed = false;
  if (OnDragAllowed) OnDragAllowed(this, node, column, allowed);
  return allowed;
}

void TBaseVirtualTree::DoDragging(POINT p) {
  if (IsEditing()) DoCancelEdit();
  if (hot_node_) {
    InvalidateNode(hot_node_);
    hot_node_ = nullptr;
  }
  // A focused but unselected node joins the selection now, before drag_selection_ is taken below;
  // otherwise it would be missing from the drag.
  if (focused_node_ && !Selected(focused_node_)) {
    AddToSelection(focused_node_);
    InvalidateNode(focused_node_);
  }
  // Paints the pending changes now, before the call to DragAndDrop blocks until the drag is over.
  Update();
  drag_selection_ = GetSortedSelection(true);
  {
    // Left however the drag ends, an owner's handler that throws included:
    // a tree left dragging would start no drag again.
    StateScope dragging(this, {tsOLEDragging}, {},
                        {tsOLEDragPending, tsClearPending});
    DoStartDrag();
    IDataObject* data = DragManager()->GetDataObject();
    if (CanShowDragImage()) PrepareDragImage(p, data);
    // Resets what an earlier drag left behind, since DragEnter hands this value to the handler
    // before it has worked out a mode of its own.
    last_drop_mode_ = dmOnNode;
    DWORD effect = DROPEFFECT_NONE;
    DWORD allowed = drag_operations_ == 0
                        ? DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK
                        : DWORD(drag_operations_);
    // Blocks until the drop or cancel, while messages and handlers run. The window or the manager
    // may go meanwhile, hence the tests that follow. If no data object or drop source is
    // available, effect stays DROPEFFECT_NONE and nothing gets deleted.
    DragAndDrop(allowed, data, effect);
    if (data) data->Release();
    if (drag_manager_) drag_manager_->ForceDragLeave();
    POINT cursor{};
    GetCursorPos(&cursor);
    if (HandleAllocated()) ::qs::ScreenToClient(Handle(), &cursor);
    DoEndDrag(nullptr, cursor.x, cursor.y);
    DragFinished();
    if (drag_image_) drag_image_->EndDrag();
    // A move to another program leaves the nodes to be deleted here. Nodes a
    // tree of this program moved left the drag selection as they went, so
    // only nodes that were copied away are deleted.
    if ((effect & ~DROPEFFECT_SCROLL) == DROPEFFECT_MOVE &&
        HasOption(toAutoDeleteMovedNodes) && !drag_selection_.empty()) {
      // Works on a copy because ForgetDragNode erases from drag_selection_ while the loop runs.
      // Each node is looked up again before deletion, so one that has already left the list is
      // skipped rather than used after it went.
      std::vector<PVirtualNode> nodes = drag_selection_;
      UpdateBracket bracket(this);
      for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (std::find(drag_selection_.begin(), drag_selection_.end(), *it) !=
            drag_selection_.end())
          DeleteNode(*it);
      bracket.End();
    }
  }
  drag_selection_.clear();
}

void TBaseVirtualTree::DragAndDrop(DWORD allowed_effects, IDataObject* data,
                                   DWORD& drag_effect) {
  IDropSource* source = nullptr;
  if (!data || FAILED(DragManager()->QueryInterface(
                   IID_IDropSource, reinterpret_cast<void**>(&source))))
    return;
  qs::DoDragDrop(data, source, allowed_effects, &drag_effect);
  source->Release();
}

// Picks the default first: move within the same tree, copy from anywhere else, or the whole
// allowed mask if that effect is not allowed. Modifiers then override it, but only with an allowed
// effect. With copy and move allowed (1 | 2 = 3), Ctrl+Shift wants link (4), 3 & 4 is 0, and the
// default stays. Alt counts only when neither Shift nor Ctrl alone has decided.
DWORD TBaseVirtualTree::SuggestDropEffect(TObject* source, TShiftState shift,
                                          POINT, DWORD allowed_effects) {
  DWORD result = allowed_effects;
  if (source != this) {
    if (allowed_effects & DROPEFFECT_COPY) result = DROPEFFECT_COPY;
  } else if (allowed_effects & DROPEFFECT_MOVE) {
    result = DROPEFFECT_MOVE;
  }
  bool s = shift.Contains(ssShift);
  bool c = shift.Contains(ssCtrl);
  bool a = shift.Contains(ssAlt);
  DWORD wanted = DROPEFFECT_NONE;
  if (s && !c)
    wanted = DROPEFFECT_MOVE;
  else if (c && !s)
    wanted = DROPEFFECT_COPY;
  else if ((c && s) || a)
    wanted = DROPEFFECT_LINK;
  if (wanted && (allowed_effects & wanted)) result = wanted;
  return result;
}

// Without a handler the answer is false, so a tree accepts no drop until OnDragOver says so.
bool TBaseVirtualTree::DoDragOver(TObject* source, TShiftState shift,
                                  TDragState state, POINT pt, TDropMode mode,
                                  DWORD& effect) {
  bool accept = false;
  if (OnDragOver)
    OnDragOver(this, source, shift, state, pt, mode, effect, accept);
  return accept;
}

void TBaseVirtualTree::DoDragDrop(TObject* source, IDataObject* data,
                                  const TFormatArray& formats,
                                  TShiftState shift, POINT pt, DWORD& effect,
                                  TDropMode mode) {
  if (OnDragDrop)
    OnDragDrop(this, source, data, formats, shift, pt, effect, mode);
}

void TBaseVirtualTree::DoDragExpand() {
  // A window timer repeats until killed, so this makes the expansion happen once per hover. The
  // null test below covers a tick that arrives after the target was cleared.
  KillTimer(Handle(), kExpandTimer);
  if (drop_target_node_ && drop_target_node_->Has(vsHasChildren) &&
      !drop_target_node_->Has(vsExpanded))
    ToggleNode(drop_target_node_);
}

void TBaseVirtualTree::RepaintDropTarget() {
  if (drop_target_node_ && HandleAllocated()) InvalidateNode(drop_target_node_);
}

// Drops the tree's drag references to a node that is going away, so that neither a repaint, the
// expand timer nor the delete loop in DoDragging touches it afterwards.
void TBaseVirtualTree::ForgetDragNode(PVirtualNode node) {
  if (drop_target_node_ == node) {
    drop_target_node_ = nullptr;
    if (HandleAllocated()) KillTimer(Handle(), kExpandTimer);
  }
  if (!drag_selection_.empty()) std::erase(drag_selection_, node);
}

TDropMode TBaseVirtualTree::DropModeAt(POINT client, PVirtualNode& node) {
  THitInfo hit;
  GetHitTestInfoAt(client.x, client.y, true, hit);
  node = hit.HitNode;
  const bool on_caption = (hit.HitPositions & hpOnLabel) != 0;
  const bool on_image =
      (hit.HitPositions & (hpOnNormalImage | hpOnStateImage)) != 0;
  // In report mode only the caption or image in the main column counts as a node; elsewhere on the
  // row the drop goes to no node.
  if (node && HasOption(toReportMode) &&
      !((on_caption || on_image) && IsMainColumn(hit.HitColumn)))
    node = nullptr;
  if (!node) return dmNowhere;
  if (!on_caption && !on_image && HasOption(toShowDropmark)) {
    RECT r = GetDisplayRect(node, NoColumn, false);
    // The row is split at its middle: for a node from 40 to 60, y = 45 gives dmAbove and y = 50
    // gives dmBelow.
    return client.y < (r.top + r.bottom) / 2 ? dmAbove : dmBelow;
  }
  return dmOnNode;
}

bool TBaseVirtualTree::DragScroll(POINT client) {
  // Hovering at an edge scrolls there once the drag rested near it for a
  // while; the step is a line up or down and an increment sideways.
  const int m = int(default_node_height_);
  const int width = ClientWidth();
  const int height = ClientHeight();
  int dx = 0;
  long long dy = 0;
  if (client.y < m && offset_y_ != 0)
    dy = std::min<int>(scroll_bar_options_.VerticalIncrement(), height);
  // offset_y_ is zero or negative, so height - offset_y_ is the bottom of the visible part. With
  // height 200, offset -300 and range 600, 500 < 600 leaves room to scroll down.
  if (client.y > height - m && height - offset_y_ < range_y_)
    dy = -std::min<int>(scroll_bar_options_.VerticalIncrement(), height);
  const int scrolled_x = EffectiveOffsetX();
  if (client.x < m && scrolled_x != 0)
    dx = scroll_bar_options_.HorizontalIncrement();
  if (client.x > width - m && width + scrolled_x < range_x_)
    dx = -scroll_bar_options_.HorizontalIncrement();
  // OffsetX counts from the right end in a right-to-left tree.
  if (UseRightToLeftAlignment()) dx = -dx;
  if (dx == 0 && dy == 0) {
    // Zero means not hovering at an edge, so moving away starts the wait afresh.
    drag_scroll_start_ = 0;
    return false;
  }
  DWORD now = GetTickCount();
  if (drag_scroll_start_ == 0) drag_scroll_start_ = now;
  // The unsigned difference stays right when the tick count wraps. The start time is kept after
  // the delay has passed, so each further DragOver at the edge scrolls another step.
  if (now - drag_scroll_start_ < kDragScrollDelay) return false;
  return SetOffsetXY(offset_x_ + dx, offset_y_ + dy);
}

HRESULT TBaseVirtualTree::DragEnter(DWORD key_state, POINT pt, DWORD& effect) {
  try {
    drag_scroll_start_ = 0;
    TShiftState shift = KeysToShift(key_state);
    POINT client = pt;
    ::qs::ScreenToClient(Handle(), &client);
    TBaseVirtualTree* source = DragManager()->GetDragSource();
    effect = SuggestDropEffect(source, shift, client, effect);
    if (!DoDragOver(source, shift, dsDragEnter, client, last_drop_mode_,
                    effect)) {
      // A refusal is reported through the effect while the call still succeeds.
      effect = DROPEFFECT_NONE;
    } else {
      PVirtualNode node = nullptr;
      last_drop_mode_ = DropModeAt(client, node);
      drop_target_node_ = node;
      RepaintDropTarget();
    }
    if (TVTDragImage* image = SourceDragImage(source)) image->ShowDragImage();
    return S_OK;
  } catch (...) {
    // Handler exceptions must not travel through OLE's calls, so they become an error code with no
    // effect.
    effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
}

HRESULT TBaseVirtualTree::DragOver(TObject* source, DWORD key_state,
                                   TDragState state, POINT pt, DWORD& effect) {
  try {
    POINT client = pt;
    ::qs::ScreenToClient(Handle(), &client);
    // Scrolling comes before the hit test so that the node found is the one under the cursor after
    // the move.
    bool scrolled = DragScroll(client);
    TShiftState shift = KeysToShift(key_state);
    if (InState(tsLeftButtonDown)) shift.Include(ssLeft);
    if (InState(tsMiddleButtonDown)) shift.Include(ssMiddle);
    if (InState(tsRightButtonDown)) shift.Include(ssRight);
    PVirtualNode node = nullptr;
    TDropMode mode = DropModeAt(client, node);
    if (node != drop_target_node_ || mode != last_drop_mode_) {
      last_drop_mode_ = mode;
      if (node != drop_target_node_) {
        KillTimer(Handle(), kExpandTimer);
        // Repaints the old target before it is replaced; the call after this block repaints the
        // new one, or the same node when only the mode changed.
        RepaintDropTarget();
        drop_target_node_ = node;
        if (focused_column_ == NoColumn)
          focused_column_ = header_->MainColumn();
        if (node && HasOption(toAutoDropExpand) && node->Has(vsHasChildren))
          SetTimer(Handle(), kExpandTimer, auto_expand_delay_, nullptr);
      }
      RepaintDropTarget();
    }
    Update();
    if (TVTDragImage* image =
            SourceDragImage(dynamic_cast<TBaseVirtualTree*>(source))) {
      // Scrolling moved the pixels under the image.
      if (scrolled)
        UpdateWindowAndDragImage(image->Owner(), ClientRect(), false, true);
      if (image->WillMove(pt)) image->DragTo(pt);
    }
    effect = SuggestDropEffect(source, shift, client, effect);
    if (!DoDragOver(source, shift, state, client, mode, effect))
      effect = DROPEFFECT_NONE;
    // Added last, so the flag is reported even when the drop is refused. DragDrop strips it again
    // before it tests for DROPEFFECT_NONE.
    if (scrolled) effect |= DROPEFFECT_SCROLL;
    return S_OK;
  } catch (...) {
    effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
}

void TBaseVirtualTree::DragLeave() {
  KillTimer(Handle(), kExpandTimer);
  if (TVTDragImage* image = SourceDragImage(DragManager()->GetDragSource()))
    image->HideDragImage();
  // Has to precede the clearing below, because it repaints whatever drop_target_node_ still names.
  RepaintDropTarget();
  drop_target_node_ = nullptr;
  drag_scroll_start_ = 0;
  Update();
  DWORD effect = DROPEFFECT_NONE;
  // Only a notification: the handler's answer and effect are discarded.
  DoDragOver(nullptr, TShiftState(), dsDragLeave, POINT{0, 0}, last_drop_mode_,
             effect);
}

HRESULT TBaseVirtualTree::DragDrop(IDataObject* data, DWORD key_state, POINT pt,
                                   DWORD& effect) {
  KillTimer(Handle(), kExpandTimer);
  KillTimer(Handle(), kScrollTimer);
  DoStateChange({}, {tsScrolling});
  // Runs one more DragOver at the final point, so that target, mode and effect match the place of
  // the drop. The handler can still refuse here, which ends in E_FAIL without DoDragDrop being
  // called.
  HRESULT result = DragOver(DragManager()->GetDragSource(), key_state,
                            dsDragMove, pt, effect);
  effect &= ~DROPEFFECT_SCROLL;
  if (FAILED(result) || effect == DROPEFFECT_NONE) {
    result = E_FAIL;
  } else {
    try {
      TShiftState shift = KeysToShift(key_state);
      if (InState(tsLeftButtonDown)) shift.Include(ssLeft);
      if (InState(tsMiddleButtonDown)) shift.Include(ssMiddle);
      if (InState(tsRightButtonDown)) shift.Include(ssRight);
      POINT client = pt;
      ::qs::ScreenToClient(Handle(), &client);
      TFormatArray formats;
      IEnumFORMATETC* e = nullptr;
      if (FAILED(data->EnumFormatEtc(DATADIR_GET, &e)) || !e ||
          FAILED(e->Reset())) {
        if (e) e->Release();
        // Caught by the handler below and turned into E_UNEXPECTED, so the enumerator is released
        // first.
        throw EVirtualTreeError("The data object cannot list its formats.", 0);
      }
      FORMATETC f;
      ULONG got = 0;
      // Only the format id is kept, so a format listed with two media appears twice.
      while (e->Next(1, &f, &got) == S_OK && got == 1)
        formats.push_back(f.cfFormat);
      e->Release();
      DoDragDrop(DragManager()->GetDragSource(), data, formats, shift, client,
                 effect, last_drop_mode_);
      result = S_OK;
    } catch (...) {
      result = E_UNEXPECTED;
    }
  }
  RepaintDropTarget();
  drop_target_node_ = nullptr;
  return result;
}

TVTDragImage* TBaseVirtualTree::SourceDragImage(TBaseVirtualTree* source) {
  // The source's own image, unless the system's helper draws one.
  if (!source || DragManager()->GetDropTargetHelperSupported()) return nullptr;
  return source->DragImage();
}

// Stands in for the button release that OLE's drag loop consumed, by sending the window a
// button-up at the cursor. Right wins over the others, middle is used only when left is not down,
// and left is the default.
void TBaseVirtualTree::DragFinished() {
  DoStateChange({}, {tsUserDragObject, tsVCLDragging, tsVCLDragPending});
  if (!HandleAllocated()) return;
  POINT p{};
  GetCursorPos(&p);
  ::qs::ScreenToClient(Handle(), &p);
  UINT msg = WM_LBUTTONUP;
  if (InState(tsRightButtonDown))
    msg = WM_RBUTTONUP;
  else if (InState(tsMiddleButtonDown) && !InState(tsLeftButtonDown))
    msg = WM_MBUTTONUP;
  SendMessageW(Handle(), msg, 0, MAKELPARAM(p.x, p.y));
}

// Fills a two pixel bar with a pointed leg at each end, turned into the node. For dmAbove with
// left 0, right 100 and top 20, the bar spans y 20 to 22 from x = 2 to 98 and its legs reach down
// to y = 26. Other modes draw nothing.
void TBaseVirtualTree::DoPaintDropMark(TCanvas* canvas, PVirtualNode,
                                       const RECT& r) {
  if (last_drop_mode_ != dmAbove && last_drop_mode_ != dmBelow) return;
  TPenStyle old_style = canvas->Pen()->Style();
  TColor old_color = canvas->Brush()->Color();
  // No outline is drawn, so the shape shows only the brush colour.
  canvas->Pen()->SetStyle(psClear);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(colors_.Get(kDropMarkColor));
  if (last_drop_mode_ == dmAbove) {
    POINT p[] = {{r.left + 2, r.top},      {r.right - 2, r.top},
                 {r.right - 2, r.top + 6}, {r.right - 6, r.top + 2},
                 {r.left + 6, r.top + 2},  {r.left + 2, r.top + 6}};
    canvas->Polygon(p);
  } else {
    POINT p[] = {{r.left + 2, r.bottom - 1},  {r.right - 2, r.bottom - 1},
                 {r.right - 2, r.bottom - 8}, {r.right - 7, r.bottom - 3},
                 {r.left + 7, r.bottom - 3},  {r.left + 2, r.bottom - 8}};
    canvas->Polygon(p);
  }
  canvas->Pen()->SetStyle(old_style);
  canvas->Brush()->SetColor(old_color);
}

}  // namespace qs

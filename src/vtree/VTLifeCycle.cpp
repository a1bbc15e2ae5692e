// The tree's part in the framework's life cycle: the end of loading, the
// assignment from another tree, removal notifications of the components it
// refers to, focusability and the focus on a click of the header, and the
// header rectangle.
#include <algorithm>

#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "vtree/VTStateScope.h"
#include "vtree/VTUpdateBracket.h"
#include "vtree/VirtualTree.h"

namespace qs {

void TBaseVirtualTree::SetRootNodeCount(uint32_t value) {
  // Read from a form: the nodes are made once loading ends (Loaded).
  if (ComponentState().Contains(csLoading)) {
    pending_root_count_ = value;
    DoStateChange({tsNeedRootCountUpdate});
    return;
  }
  SetChildCount(nullptr, value);
}

void TBaseVirtualTree::Loaded() {
  TCustomControl::Loaded();
  if (InState(tsNeedRootCountUpdate)) {
    DoStateChange({}, {tsNeedRootCountUpdate});
    uint32_t count = pending_root_count_;
    pending_root_count_ = 0;
    if (count > 0) {
      // A read-only tree still gets the nodes its form stored.
      bool read_only = HasOption(toReadOnly);
      options_ &= ~TVTOptions{toReadOnly};
      UpdateBracket bracket(this);
      SetChildCount(nullptr, count);
      bracket.End();
      if (read_only) options_ |= toReadOnly;
    }
  }
  TVirtualTreeColumns* columns = header_->Columns();
  int column_count = columns->Count();
  header_->SetMainColumn(column_count == 0 ? NoColumn
                                           : std::clamp(header_->MainColumn(),
                                                        0, column_count - 1));
  columns->FixPositions();
  if (HasOption(toAutoBidiColumnOrdering))
    columns->ReorderColumns(UseRightToLeftAlignment());
  header_->RecalculateHeader();
  if (header_->HasOption(hoAutoResize))
    columns->AdjustAutoSize(InvalidColumn, true);
}

void TBaseVirtualTree::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TBaseVirtualTree*>(source);
  if (!other || HasOption(toReadOnly)) {
    TCustomControl::Assign(source);
    return;
  }
  // Each through its setter, in this order, so each has its usual effect.
  SetAlign(other->Align());
  SetAnchors(other->Anchors());
  SetAutoScrollDelay(other->AutoScrollDelay());
  SetAutoScrollInterval(other->AutoScrollInterval());
  SetAutoSize(other->AutoSize());
  SetBackground(other->Background());
  SetBevelEdges(other->BevelEdges());
  SetBevelInner(other->BevelInner());
  SetBevelKind(other->BevelKind());
  SetBevelOuter(other->BevelOuter());
  SetBevelWidth(other->BevelWidth());
  SetBiDiMode(other->BiDiMode());
  SetBorderStyle(other->BorderStyle());
  SetBorderWidth(other->BorderWidth());
  SetChangeDelay(other->ChangeDelay());
  SetCheckImageKind(other->CheckImageKind());
  SetColor(other->Color());
  for (int i = 0; i < kColorCount; ++i) {
    auto index = static_cast<TVTColorIndex>(i);
    colors_.Set(index, other->colors_.Get(index));
  }
  const TSizeConstraints& limits = other->Constraints();
  Constraints().SetMinWidth(limits.MinWidth());
  Constraints().SetMinHeight(limits.MinHeight());
  Constraints().SetMaxWidth(limits.MaxWidth());
  Constraints().SetMaxHeight(limits.MaxHeight());
  SetCtl3D(other->Ctl3D());
  SetDefaultNodeHeight(other->DefaultNodeHeight());
  SetDefaultPasteMode(other->DefaultPasteMode());
  SetDragCursor(other->DragCursor());
  SetDragImageKind(other->DragImageKind());
  SetDragKind(other->DragKind());
  SetDragMode(other->DragMode());
  SetEnabled(other->Enabled());
  SetFont(other->Font());
  header_->Assign(other->header_.get());
  SetHintAnimation(other->HintAnimation());
  SetHintMode(other->HintMode());
  SetHotCursor(other->HotCursor());
  SetImages(other->Images());
  SetIndent(other->Indent());
  SetMargin(other->Margin());
  SetNodeAlignment(other->NodeAlignment());
  SetNodeDataSize(other->NodeDataSize());
  SetOptions(other->Options());
  SetParentBiDiMode(other->ParentBiDiMode());
  SetParentColor(other->ParentColor());
  SetParentCtl3D(other->ParentCtl3D());
  SetParentFont(other->ParentFont());
  SetParentShowHint(other->ParentShowHint());
  SetPopupMenu(other->PopupMenu());
  // That many fresh root nodes.
  SetRootNodeCount(0);
  SetRootNodeCount(other->RootNodeCount());
  scroll_bar_options_.Assign(&other->scroll_bar_options_);
  SetShowHint(other->ShowHint());
  SetStateImages(other->StateImages());
  SetTabOrder(other->TabOrder());
  SetTabStop(other->TabStop());
  SetVisible(other->Visible());
  SetSelectionCurveRadius(other->SelectionCurveRadius());
  SetSelectionBlendFactor(other->SelectionBlendFactor());
}

void TBaseVirtualTree::Notification(TComponent* component,
                                    TOperation operation) {
  if (operation == opRemove && component && component != this) {
    bool lists = false;
    if (component == images_) {
      images_ = nullptr;
      lists = true;
    }
    if (component == state_images_) {
      state_images_ = nullptr;
      lists = true;
    }
    if (component == custom_check_images_) {
      custom_check_images_ = nullptr;
      check_images_ = nullptr;
      check_image_kind_ = ckLightCheck;
      lists = true;
    }
    if (lists) {
      if (!ComponentState().Contains(csDestroying) && HandleAllocated())
        Invalidate();
    } else if (component != PopupMenu() && header_ &&
               component == header_->Images()) {
      header_->SetImages(nullptr);
    }
  }
  TCustomControl::Notification(component, operation);
}

void TBaseVirtualTree::SetBorderStyle(TBorderStyle value) {
  if (value == presentation_.border_style) return;
  presentation_.border_style = value;
  RecreateWnd();
}

void TBaseVirtualTree::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (scroll_bar_options_.Horizontal()) params.Style |= WS_HSCROLL;
  if (scroll_bar_options_.Vertical()) params.Style |= WS_VSCROLL;
  if (HasOption(toFullRepaintOnResize))
    params.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
  else
    params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  if (presentation_.border_style == bsSingle) {
    if (Ctl3D()) {
      params.ExStyle |= WS_EX_CLIENTEDGE;
      params.Style &= ~WS_BORDER;
    } else {
      params.Style |= WS_BORDER;
    }
  } else {
    params.Style &= ~WS_BORDER;
  }
}

void TBaseVirtualTree::CreateWnd() {
  {
    StateScope creating(this, {tsWindowCreating});
    TCustomControl::CreateWnd();
  }
  if (!HandleAllocated()) return;
  // No visual styles on this platform.
  DoStateChange({}, {tsUseThemes});
  if (header_->HasOption(hoAutoResize))
    header_->Columns()->AdjustAutoSize(InvalidColumn);
  // The bars the styles brought stay only where there is something to
  // scroll.
  UpdateScrollBars(true);
  UpdateHeaderRect();
}

SIZE TBaseVirtualTree::GetBorderDimensions() {
  DWORD style, ex_style;
  if (HandleAllocated()) {
    style = static_cast<DWORD>(GetWindowLongW(Handle(), GWL_STYLE));
    ex_style = static_cast<DWORD>(GetWindowLongW(Handle(), GWL_EXSTYLE));
  } else {
    TCreateParams params;
    CreateParams(params);
    style = params.Style;
    ex_style = params.ExStyle;
  }
  SIZE size{0, 0};
  if (style & WS_BORDER) {
    size.cx -= 1;
    size.cy -= 1;
  }
  if (style & WS_THICKFRAME) {
    size.cx -= GetSystemMetrics(SM_CXFRAME);
    size.cy -= GetSystemMetrics(SM_CYFRAME);
  }
  if (ex_style & WS_EX_CLIENTEDGE) {
    size.cx -= GetSystemMetrics(SM_CXEDGE);
    size.cy -= GetSystemMetrics(SM_CYEDGE);
  }
  return size;
}

bool TBaseVirtualTree::CanFocus() const {
  if (!TCustomControl::CanFocus()) return false;
  if (ComponentState().Contains(csDesigning)) return true;
  // Not while its form cannot take the focus either.
  TCustomForm* form = GetParentForm(const_cast<TBaseVirtualTree*>(this));
  return !form || (form->Enabled() && form->Visible());
}

void TBaseVirtualTree::MainColumnChanged() {
  if (IsEditing()) DoCancelEdit();
  if (HandleAllocated())
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, Handle(), OBJID_CLIENT,
                   CHILDID_SELF);
}

void TBaseVirtualTree::UpdateHeaderRect() {
  header_rect_ = RECT{0, 0, 0, 0};
  if (!HandleAllocated()) return;
  // The area inside the frame, the border and the bevel, in window
  // coordinates: the client area with the header band above it.
  RECT window;
  GetWindowRect(Handle(), &window);
  POINT origin{0, 0};
  ::qs::ClientToScreen(Handle(), &origin);
  RECT r = ClientRect();
  OffsetRect(&r, origin.x - window.left, origin.y - window.top);
  bool visible = header_->HasOption(hoVisible);
  if (visible) r.top -= static_cast<LONG>(header_->Height());
  if (r.left > r.right) return;
  r.bottom = visible ? r.top + static_cast<LONG>(header_->Height()) : r.top;
  header_rect_ = r;
}

void TBaseVirtualTree::HandleLifeCycleMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      // A click on the header focuses the tree before the header sees it.
      if (!Focused() && CanFocus()) SetFocus();
      break;
    case CM_CTL3DCHANGED:
      // The 3D look decides between the client edge and a plain border.
      if (presentation_.border_style == bsSingle) RecreateWnd();
      break;
    case CM_BIDIMODECHANGED:
      // The effective offset follows the direction by itself; the columns
      // may change their order, and everything is drawn the other way.
      if (HasOption(toAutoBidiColumnOrdering))
        header_->Columns()->ReorderColumns(UseRightToLeftAlignment());
      if (HandleAllocated()) {
        UpdateHorizontalScrollBar(false);
        if (header_->HasOption(hoVisible)) header_->Invalidate(nullptr);
        Invalidate();
      }
      break;
    default:
      break;
  }
}

}  // namespace qs

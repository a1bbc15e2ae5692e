// In-place editing: the tree's side of the edit life cycle.
#include "vtree/VTEdit.h"

#include "platform/ctrls/Controls.h"
#include "platform/ctrls/Edit.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Messages.h"
#include "vtree/VTStrings.h"

namespace qs {

namespace {
// The edit timer: its expiry starts a scheduled edit.
constexpr UINT_PTR kEditTimer = 2;
}  // namespace

bool TBaseVirtualTree::CanEdit(PVirtualNode node, TColumnIndex column) {
  return DoEditing(
      node, column,
      HasOption(toEditable) && Enabled() && !HasOption(toReadOnly));
}

bool TBaseVirtualTree::DoEditing(PVirtualNode node, TColumnIndex column,
                                 bool allowed) {
  if (OnEditing) {
    StructureGuard guard(this);
    OnEditing(this, node, column, allowed);
  }
  return allowed;
}

void TBaseVirtualTree::DoCreateEditor(PVirtualNode node, TColumnIndex column,
                                      std::shared_ptr<IVTEditLink>& link) {
  if (!OnCreateEditor) return;
  OnCreateEditor(this, node, column, link);
  if (!link) throw EVirtualTreeError("Edit link must not be nil.", 2000);
}

bool TBaseVirtualTree::EditNode(PVirtualNode node, TColumnIndex column) {
  if (!node || node == root_) {
    Assertion("Node must not be nil.");
    return false;
  }
  if (column < NoColumn) {
    Assertion(
        "Column must be a valid column index (-1 if no header is shown).");
    return false;
  }
  if (InState(tsEditing)) return true;
  if (HasOption(toReadOnly)) return false;
  SetFocusedNode(node);
  if (focused_node_ == node && CanEdit(node, column)) {
    edit_column_ = column;
    if (!node->Has(vsInitialized)) InitNode(node);
    DoEdit();
  }
  return InState(tsEditing);
}

void TBaseVirtualTree::ScheduleEdit(TColumnIndex column) {
  if (!HandleAllocated() || !focused_node_ || InState(tsEditing)) return;
  edit_column_ = column;
  DoStateChange({tsEditPending});
  SetTimer(Handle(), kEditTimer, edit_delay_, nullptr);
}

void TBaseVirtualTree::DoEdit() {
  if (HandleAllocated()) KillTimer(Handle(), kEditTimer);
  DoStateChange({}, {tsEditPending});
  PVirtualNode node = focused_node_;
  if (node && !node->Has(vsDisabled) && !HasOption(toReadOnly) && !edit_link_) {
    std::shared_ptr<IVTEditLink> link;
    DoCreateEditor(node, edit_column_, link);
    edit_link_ = std::move(link);
  }
  if (!edit_link_ || !node) {
    edit_link_.reset();
    return;
  }
  // Held here: the calls below may end the edit and drop the tree's own
  // reference (the node deleted by owner code, an editor that cancels).
  std::shared_ptr<IVTEditLink> link = edit_link_;
  DoStateChange({tsEditing}, {tsToggleFocusedSelection, tsClearPending,
                              tsMouseCheckPending, tsScrolling});
  edit_node_ = node;
  ScrollIntoView(node, HasOption(toCenterScrollIntoView),
                 !HasOption(toDisableAutoscrollOnEdit));
  if (link->PrepareEdit(this, node, edit_column_)) {
    if (InState(tsEditing) && edit_link_ == link) {
      UpdateEditBounds();
      if (HandleAllocated()) Invalidate();
      if (!link->BeginEdit()) DoStateChange({}, {tsEditing});
    }
  } else {
    DoStateChange({}, {tsEditing});
  }
  if (!InState(tsEditing) && edit_link_ == link) {
    edit_link_.reset();
    edit_node_ = nullptr;
  }
}

void TBaseVirtualTree::UpdateEditBounds() {
  if (!InState(tsEditing) || !edit_link_ || !edit_node_) return;
  PVirtualNode node = edit_node_;
  TColumnIndex column = edit_column_;
  // The text part of a single-line node, the whole cell of a multi-line one.
  RECT r = GetDisplayRect(node, column, !node->Has(vsMultiline), true);
  if (HasOption(toGridExtensions)) {
    // The editor reaches to the column's edge on the side the text runs to.
    TVirtualTreeColumns* columns = Header()->Columns();
    TAlignment alignment = columns->IsValidColumn(column)
                               ? columns->Items(column)->Alignment()
                               : Alignment();
    int left, right;
    columns->GetColumnBounds(column, left, right);
    if (alignment == taLeftJustify)
      r.right = right;
    else
      r.left = left;
  }
  if (HasOption(toShowHorzGridLines)) --r.bottom;
  edit_link_->SetBounds(r);
}

// The edited cell is left out of painting while its editor covers it. A
// paint that ran while the editor went away (hiding it moves the focus, and
// a focus change may paint at once) left the cell empty: it is painted
// again now that it shows its content.
void TBaseVirtualTree::RepaintEditedCell(PVirtualNode node) {
  if (node && HandleAllocated()) InvalidateNode(node);
}

bool TBaseVirtualTree::DoEndEdit() {
  if (HandleAllocated()) KillTimer(Handle(), kEditTimer);
  bool result = false;
  if (InState(tsEditing) && edit_link_) {
    std::shared_ptr<IVTEditLink> link = edit_link_;
    PVirtualNode node = edit_node_;
    TColumnIndex column = edit_column_;
    result = link->EndEdit();
    // Storing the text may have deleted the node, which cancelled the edit
    // and reported it; nothing is left to end then.
    if (result && edit_link_ == link) {
      DoStateChange({}, {tsEditing});
      edit_link_.reset();
      edit_node_ = nullptr;
      RepaintEditedCell(node);
      // The node that was edited, whatever has the focus now.
      if (OnEdited) OnEdited(this, node, column);
    }
  }
  DoStateChange({}, {tsEditPending});
  return result;
}

bool TBaseVirtualTree::DoCancelEdit() {
  if (HandleAllocated()) KillTimer(Handle(), kEditTimer);
  DoStateChange({}, {tsEditPending});
  bool result = false;
  if (InState(tsEditing) && edit_link_) {
    std::shared_ptr<IVTEditLink> link = edit_link_;
    result = link->CancelEdit();
    if (result && edit_link_ == link) {
      PVirtualNode node = edit_node_;
      DoStateChange({}, {tsEditing});
      edit_link_.reset();
      edit_node_ = nullptr;
      RepaintEditedCell(node);
      if (OnEditCancelled) OnEditCancelled(this, edit_column_);
    }
  }
  return result;
}

bool TBaseVirtualTree::EndEditNode() {
  if (!InState(tsEditing) && !InState(tsEditPending)) return true;
  return DoEndEdit();
}

bool TBaseVirtualTree::CancelEditNode() {
  if (HandleAllocated() && (InState(tsEditing) || InState(tsEditPending)))
    return DoCancelEdit();
  return true;
}

// The edited node is going (or the tree is): the edit cannot go on. The
// editor is asked to cancel; one that refuses is dropped all the same.
void TBaseVirtualTree::AbandonEdit() {
  if (HandleAllocated()) KillTimer(Handle(), kEditTimer);
  DoStateChange({}, {tsEditPending});
  if (!edit_link_) {
    edit_node_ = nullptr;
    return;
  }
  std::shared_ptr<IVTEditLink> link = edit_link_;
  TColumnIndex column = edit_column_;
  {
    StructureGuard guard(this);
    link->CancelEdit();
  }
  DoStateChange({}, {tsEditing});
  edit_link_.reset();
  edit_node_ = nullptr;
  if (OnEditCancelled && !ComponentState().Contains(csDestroying)) {
    StructureGuard guard(this);
    OnEditCancelled(this, column);
  }
}

void TBaseVirtualTree::ColumnDeleting(TColumnIndex index) {
  if (edit_column_ < 0) return;
  // NoColumn: every column goes.
  if (index == NoColumn || edit_column_ == index) {
    if (edit_link_) AbandonEdit();
    edit_column_ = NoColumn;
  } else if (edit_column_ > index) {
    --edit_column_;
  }
}

// ------------------------------------------------------------------ TVTEdit

namespace {
// Posted to the edit: fit its width to the text.
constexpr UINT kAutoAdjustSize = WM_APP + 0x3F1;
}  // namespace

TVTEdit::TVTEdit(TComponent* owner, TStringEditLink* link)
    : TWinControl(owner),
      link_ref_(link->shared_from_this()),
      link_(link),
      owner_link_(link) {
  SetVisible(false);
  SetTabStop(true);
}

TVTEdit::~TVTEdit() {
  if (owner_link_) owner_link_->edit_ = nullptr;
  owner_link_ = nullptr;
  link_ = nullptr;
  // The last reference to the link may be this one.
  auto ref = std::move(link_ref_);
}

void TVTEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InitCommonControls();  // the "Edit" class; nothing when registered
  CreateSubClass(params, u"Edit");
  params.Style |= WS_CHILD | ES_MULTILINE | WS_BORDER;
  params.ExStyle &= ~WS_EX_CLIENTEDGE;
  if (multiline_node_)
    params.Style |= WS_VSCROLL | ES_AUTOVSCROLL;
  else
    params.Style |= ES_AUTOHSCROLL;
}

std::u16string TVTEdit::Text16() {
  if (!HandleAllocated()) return {};
  int n = GetWindowTextLengthW(handle_);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  n = GetWindowTextW(handle_, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return text;
}

void TVTEdit::SetText16(const std::u16string& text) {
  HandleNeeded();
  SetWindowTextW(handle_, text.c_str());
  SendMessageW(handle_, EM_SETMODIFY, FALSE, 0);
}

bool TVTEdit::Modified() {
  return HandleAllocated() && SendMessageW(handle_, EM_GETMODIFY, 0, 0) != 0;
}

void TVTEdit::SelectAll() {
  if (HandleAllocated()) SendMessageW(handle_, EM_SETSEL, 0, -1);
}

void TVTEdit::Detach() {
  link_ = nullptr;
  // May free the link, which then releases this edit.
  auto ref = std::move(link_ref_);
}

void TVTEdit::Release() {
  if (release_pending_) return;
  release_pending_ = true;
  if (HandleAllocated())
    PostMessageW(handle_, CM_RELEASE, 0, 0);
  else
    FreeAfterMessages(this);
}

void TVTEdit::AutoAdjustSize() {
  if (!link_ || link_->stopping_ || !HandleAllocated()) return;
  TCustomVirtualStringTree* tree = link_->tree_;
  if (tree->HasOption(toGridExtensions) || multiline_node_) return;
  std::u16string text = Text16();
  HDC dc = GetDC(handle_);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(handle_, dc);
  int width = size.cx + 2 * tree->TextMargin();
  RECT r = BoundsRect();
  if (r.right - r.left > width) tree->InvalidateNode(link_->node_);
  if (link_->alignment_ == taRightJustify)
    r.left = r.right - width;
  else
    r.right = r.left + width;
  link_->SetBounds(r);
}

void TVTEdit::WndProc(TMessage& m) {
  // A handler below may end the edit and drop the tree's reference.
  std::shared_ptr<IVTEditLink> hold = link_ref_;
  switch (m.Msg) {
    case WM_GETDLGCODE:
      TWinControl::WndProc(m);
      // An edit types characters, and this one takes every key too.
      m.Result |= DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
                  DLGC_WANTTAB | DLGC_WANTALLKEYS;
      return;
    case WM_CHAR:
      if (m.WParam == VK_TAB || m.WParam == VK_ESCAPE) return;
      break;
    case WM_KEYDOWN: {
      if (!link_) break;
      TCustomVirtualStringTree* tree = link_->tree_;
      switch (m.WParam) {
        case VK_RETURN:
          if (multiline_node_ && GetKeyState(VK_CONTROL) >= 0) break;
          tree->InvalidateNode(link_->node_);
          tree->EndEditNode();
          if (tree->CanFocus()) tree->SetFocus();
          return;
        case VK_ESCAPE:
          tree->CancelEditNode();
          if (tree->CanFocus()) tree->SetFocus();
          return;
        case VK_UP:
          if (!multiline_node_) m.WParam = VK_LEFT;
          break;
        case VK_DOWN:
          if (!multiline_node_) m.WParam = VK_RIGHT;
          break;
        default:
          break;
      }
      break;
    }
    case CM_EXIT:
      if (link_ && !link_->stopping_) {
        TCustomVirtualStringTree* tree = link_->tree_;
        if (tree->HasOption(toAutoAcceptEditChange))
          tree->EndEditNode();
        else
          tree->CancelEditNode();
      }
      break;
    case CN_COMMAND:
      if (HIWORD(m.WParam) == EN_UPDATE && HandleAllocated())
        PostMessageW(handle_, kAutoAdjustSize, 0, 0);
      break;
    case kAutoAdjustSize:
      AutoAdjustSize();
      return;
    case CM_RELEASE:
      FreeAfterMessages(this);
      return;
    case WM_DESTROY:
      // The tree's window goes while the edit runs: an accepted change is
      // kept (not while the tree itself is being freed).
      if (link_ && !link_->stopping_ &&
          link_->tree_->HasOption(toAutoAcceptEditChange) && Modified() &&
          !link_->tree_->ComponentState().Contains(csDestroying))
        link_->tree_->SetText(link_->node_, link_->column_, Text16());
      Detach();
      break;
    case WM_NCDESTROY:
      TWinControl::WndProc(m);
      // The window's last message: a release posted to it would never
      // arrive now.
      if (release_pending_) FreeAfterMessages(this);
      return;
    default:
      break;
  }
  TWinControl::WndProc(m);
}

// ------------------------------------------------------------------ link

TStringEditLink::TStringEditLink() = default;

TStringEditLink::~TStringEditLink() {
  if (TVTEdit* edit = edit_) {
    edit_ = nullptr;
    edit->owner_link_ = nullptr;
    edit->link_ = nullptr;
    edit->Release();
  }
}

bool TStringEditLink::PrepareEdit(TBaseVirtualTree* tree, PVirtualNode node,
                                  TColumnIndex column) {
  auto* string_tree = dynamic_cast<TCustomVirtualStringTree*>(tree);
  if (!string_tree) return false;
  tree_ = string_tree;
  node_ = node;
  column_ = column;
  if (!edit_) edit_ = new TVTEdit(nullptr, this);
  edit_->multiline_node_ = node->Has(vsMultiline);
  std::u16string text;
  tree_->GetTextInfo(node, column, edit_->Font(), text_bounds_, text);
  edit_->Font()->SetColor(clWindowText);
  edit_->SetParent(tree_);
  edit_->HandleNeeded();
  SendMessageW(edit_->Handle(), WM_SETFONT,
               reinterpret_cast<WPARAM>(edit_->Font()->Handle()), FALSE);
  edit_->SetText16(text);
  auto* columns = tree_->Header()->Columns();
  alignment_ = columns->IsValidColumn(column)
                   ? columns->Items(column)->Alignment()
                   : tree_->Alignment();
  return true;
}

bool TStringEditLink::BeginEdit() {
  if (stopping_ || !edit_) return false;
  edit_->Show();
  edit_->SelectAll();
  if (edit_->CanFocus()) edit_->SetFocus();
  return true;
}

bool TStringEditLink::EndEdit() {
  if (stopping_) return false;
  stopping_ = true;
  auto hold = shared_from_this();
  if (edit_ && edit_->Modified())
    tree_->SetText(node_, column_, edit_->Text16());
  if (edit_) {
    edit_->Hide();
    edit_->Detach();
  }
  return true;
}

bool TStringEditLink::CancelEdit() {
  if (stopping_) return false;
  stopping_ = true;
  auto hold = shared_from_this();
  if (edit_) edit_->Hide();
  tree_->CancelEditNode();
  if (edit_) edit_->Detach();
  return true;
}

RECT TStringEditLink::GetBounds() {
  return edit_ ? edit_->BoundsRect() : RECT{};
}

void TStringEditLink::ProcessMessage(TMessage& message) {
  if (edit_ && edit_->HandleAllocated())
    message.Result = SendMessageW(edit_->Handle(), message.Msg, message.WParam,
                                  message.LParam);
}

void TStringEditLink::SetBounds(RECT r) {
  if (stopping_ || !edit_) return;
  constexpr int kMinWidth = 30;
  if (r.left < 0) r.left = 0;
  if (r.right - r.left < kMinWidth) {
    if (alignment_ == taRightJustify)
      r.left = r.right - kMinWidth;
    else
      r.right = r.left + kMinWidth;
  }
  r.right = std::min<int>(r.right, tree_->ClientWidth());
  edit_->SetBoundsRect(r);
  // The text sits where the cell shows it: margins taken out of the edit's
  // client area, centred on the cell's text line.
  RECT fr = edit_->ClientRect();
  InflateRect(&fr, 2 - tree_->TextMargin(), 2);
  if (!node_->Has(vsMultiline)) OffsetRect(&fr, 0, text_bounds_.top - r.top);
  SendMessageW(edit_->Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&fr));
}

}  // namespace qs

// The main window's detail grid (the shown book's fields as rows of caption
// and value, five of them edited in place) and the category strip that
// switches between the grid and the chapter pages.
#include <algorithm>
#include <cstdlib>

#include "app/MainForm.h"
#include "app/PropertyEditLink.h"
#include "controls/mxGradient.h"
#include "platform/core/CodePage.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/Panel.h"
#include "vtree/VTHeader.h"

namespace qs {
namespace {

constexpr TColor kGradientEnd = TColor(0xE7D0C4);
constexpr TColor kGradientBegin = TColor(0xFFFFFF);
constexpr TColor kValueColor = TColor(0x800000);
// The two shares add up to 1 and DetailColumnsResize rounds each product down, so the columns
// together are never wider than the client area.
constexpr double kCaptionShare = 0.3;
constexpr double kValueShare = 0.7;

// What a row starts with. The default value is copied into the row, where an editor whose text was
// emptied falls back on it.
struct TDetailRowDef {
  const char16_t* caption;
  uint8_t kind;
  std::u16string_view default_value;
};

}  // namespace

void TfmMainForm::BuildDetailGrid() {
  // The order matters: SetDetailValue and GetDetailValue step from a row to its next sibling, so
  // their callers meet the rows in this order. For the history rows the caption is also the name
  // of the ini section holding earlier values, so a changed caption loses sight of what was stored
  // under the old one.
  const TDetailRowDef rows[] = {{u"书名", kEditFlat, u""},
                                {u"作者", kEditHistory, u"佚名"},
                                {u"制作", kEditHistory, u"Quillstack"},
                                {u"联系", kEditHistory, kContactAddress},
                                {u"文件名", kEditFlat, u""},
                                {u"日期", kEditNone, u""},
                                {u"大小", kEditNone, u""}};
  TVirtualStringTree* t = vst_detail_ = new TVirtualStringTree(this);
  t->SetParent(pnl_detail_);
  t->SetAlign(alClient);
  t->SetNodeDataSize(int(sizeof(TPropertyRow)));
  // Rows as tall as an in-place combo box (a line of text with a pixel above
  // and below, in a frame of three pixels a side): an editor covers its own
  // row and nothing of the next.
  t->SetDefaultNodeHeight(
      std::max(t->DefaultNodeHeight(), unsigned(t->TextHeight() + 8)));
  t->SetOptions((t->Options() & ~(toShowRoot | toShowTreeLines | toShowButtons |
                                  toToggleOnDblClick)) |
                toEditable | toFullRowSelect);
  TVTHeader* header = t->Header();
  header->SetOptions(header->Options() | hoVisible);
  header->Font()->Assign(Font());
  for (const char16_t* caption : {u"名称", u"值"}) {
    TVirtualTreeColumn* c = header->Columns()->Add();
    c->SetText(caption);
    c->SetWidth(100);
  }
  // No column is stretched by the header itself, since DetailColumnsResize sets both widths.
  header->SetAutoSizeIndex(NoColumn);
  for (const TDetailRowDef& row_def : rows) {
    PVirtualNode n = t->AddChild(nullptr);
    // The node's data is raw storage of the size given above. The row holds strings, so it is
    // constructed in place here and destroyed by hand in OnFreeNode. Value and saved value both
    // start as one blank, which makes the row count as unmodified.
    new (t->GetNodeData(n))
        TPropertyRow{row_def.kind, row_def.caption,
                     u" ",         std::u16string(row_def.default_value),
                     u" ",         0};
  }

  t->OnFreeNode = [](TBaseVirtualTree* tree, PVirtualNode node) {
    // The tree gives back the storage but knows nothing of the strings in it; without this call
    // their memory would leak.
    if (TPropertyRow* row = PropertyRowOf(tree, node)) row->~TPropertyRow();
  };
  t->OnGetText = [](TBaseVirtualTree* tree, PVirtualNode node,
                    TColumnIndex column, TVSTTextType, std::u16string& text) {
    if (const TPropertyRow* row = PropertyRowOf(tree, node))
      text = column == 0 ? row->caption : row->value;
  };
  t->OnGetImageIndex = [](TBaseVirtualTree*, PVirtualNode, TVTImageKind,
                          TColumnIndex column, bool&, int& index) {
    if (column == 0) index = 0;
  };
  t->OnPaintText = [](TBaseVirtualTree* tree, TCanvas* canvas,
                      PVirtualNode node, TColumnIndex column, TVSTTextType) {
    if (column != 1) return;
    // A selected row keeps the highlight text colour the tree gave it.
    if (!(tree->Selected(node) && tree->Focused()))
      canvas->Font()->SetColor(kValueColor);
    const TPropertyRow* row = PropertyRowOf(tree, node);
    // Bold marks a value that differs from the saved one. EndEdit of the editor link sets the
    // flag; SetDetailValue and GetDetailValue clear it.
    if (row && row->modified)
      canvas->Font()->SetStyle(canvas->Font()->Style().Include(fsBold));
  };
  t->OnBeforeCellPaint = [this](TBaseVirtualTree* tree, TCanvas* canvas,
                                PVirtualNode node, TColumnIndex column,
                                const RECT& rect) {
    // A selected cell gets no gradient, so the tree's own selection stays visible.
    if (!tree->Selected(node))
      PaintGradient(canvas, rect, column == 0 ? gdNormal : gdInverse,
                    gtLeftToRight, kGradientEnd, kGradientBegin);
  };
  t->OnCreateEditor = [this](TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                             std::shared_ptr<IVTEditLink>& link) {
    // Each edit gets a link of its own. It keeps a bare pointer to the form's ini object, and its
    // refusal handler captures the form, so the form has to outlive it.
    auto editor = std::make_shared<TPropertyEditLink>(&ini_);
    editor->OnPaintEditor = [](TObject* sender, bool& cont) {
      PaintALControl(sender, cont);
    };
    editor->OnRefused = [this](const std::string& text) {
      ShowPopupMessage(text, "信息");
    };
    link = std::move(editor);
  };
  t->OnEditing = [this](TBaseVirtualTree* tree, PVirtualNode node,
                        TColumnIndex column, bool& allowed) {
    // Date and size rows are kEditNone and never open an editor. The other rows do so in the value
    // column alone, and not while no book is shown or the shown one is read only.
    const TPropertyRow* row = PropertyRowOf(tree, node);
    allowed = column == 1 && row && row->kind != kEditNone &&
              !shown_book_path_.empty() && !shown_read_only_;
  };
  t->OnChange = [this](TBaseVirtualTree*, PVirtualNode node) {
    // The editor is asked for by a posted message, so the tree finishes its change of selection
    // first. During an incremental search the selection follows the typed keys, and an editor
    // opened then would take the focus away from the search.
    if (node && !vst_detail_->InState(tsIncrementalSearching) &&
        vst_detail_->HandleAllocated() && HandleAllocated())
      PostMessageW(Handle(), kStartEditingMessage, WPARAM(node), 0);
  };
  t->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
    DetailMouseMove(vst_detail_, x, y);
  };
  // The panels resize before the grid's own window follows them: the grid
  // tells of its new size itself.
  auto resize = [this](TObject*) { DetailColumnsResize(); };
  pnl_detail_->OnResize = resize;
  pnl_category_->OnResize = resize;
  t->OnResize = resize;
  // The panels were laid out before these handlers were set.
  DetailColumnsResize();
}

// The strip's nodes hold the same TPropertyRow as the grid's, so PropertyRowOf and DetailMouseMove
// serve both trees. Here the value is no text to show but an id, which chooses the image and, in
// ActionChange, the page.
void TfmMainForm::SetupCategoryStrip() {
  TVirtualStringTree* t = vst_action_ = new TVirtualStringTree(this);
  t->SetParent(pnl_category_);
  t->SetAlign(alClient);
  t->SetNodeDataSize(int(sizeof(TPropertyRow)));
  t->SetOptions(
      (t->Options() & ~(toShowRoot | toShowTreeLines | toShowButtons)) |
      toFullRowSelect);
  // The strip must keep to one column: DetailMouseMove takes a tree with two or more for the grid
  // and would show the id as well.
  t->Header()->Columns()->Add()->SetText(u"Action");
  for (auto [caption, id] : {std::pair{u"详细信息", u"1"}, {u"内容", u"2"}}) {
    PVirtualNode n = t->AddChild(nullptr);
    new (t->GetNodeData(n)) TPropertyRow{kEditNone, caption, id, {}, {}, 0};
  }
  t->OnFreeNode = [](TBaseVirtualTree* tree, PVirtualNode node) {
    if (TPropertyRow* row = PropertyRowOf(tree, node)) row->~TPropertyRow();
  };
  t->OnGetText = [](TBaseVirtualTree* tree, PVirtualNode node, TColumnIndex,
                    TVSTTextType, std::u16string& text) {
    if (const TPropertyRow* row = PropertyRowOf(tree, node))
      text = row->caption;
  };
  t->OnGetImageIndex = [](TBaseVirtualTree* tree, PVirtualNode node,
                          TVTImageKind, TColumnIndex, bool&, int& index) {
    // The id doubles as image index, so "1" gives 1 and "2" gives 2. Text that is no number gives
    // 0, and a negative number is raised to 0.
    if (const TPropertyRow* row = PropertyRowOf(tree, node))
      index = std::max(0, std::atoi(Utf16ToUtf8(row->value).c_str()));
  };
  t->OnPaintBackground = [this](TBaseVirtualTree*, TCanvas* canvas,
                                const RECT& rect, bool& handled) {
    PaintGradient(canvas, rect, gdNormal, gtVerticalToCenter, kGradientEnd,
                  kGradientBegin);
    handled = true;
  };
  t->OnChange = [this](TBaseVirtualTree*, PVirtualNode node) {
    ActionChange(node);
  };
  t->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
    DetailMouseMove(vst_action_, x, y);
  };
}

// Splits the client width 3 to 7 between caption and value. A width of 333 gives 99 and 233,
// leaving one pixel over.
void TfmMainForm::DetailColumnsResize() {
  if (!vst_detail_) return;
  const int width = vst_detail_->ClientWidth();
  TVirtualTreeColumns* columns = vst_detail_->Header()->Columns();
  columns->Items(0)->SetWidth(int(width * kCaptionShare));
  columns->Items(1)->SetWidth(int(width * kValueShare));
}

void TfmMainForm::ActionChange(PVirtualNode node) {
  const TPropertyRow* row = PropertyRowOf(vst_action_, node);
  // With no node there is no row, and the page last chosen stays.
  if (!row) return;
  const bool details = row->value == u"1";
  vst_detail_->SetVisible(details);
  // The grid and the pages swap places. Before the page control exists only the grid's visibility
  // changes.
  if (pgc_book_) pgc_book_->SetVisible(!details);
}

void TfmMainForm::DetailMouseMove(TBaseVirtualTree* tree, int x, int y) {
  PVirtualNode node = tree->GetNodeAt(x, y);
  const TPropertyRow* row = PropertyRowOf(tree, node);
  // Off the rows GetNodeAt finds no node, so moving the mouse into empty space clears the status
  // text, as does having no book shown.
  if (!row || shown_book_path_.empty()) {
    SetStatusText(0, "");
    return;
  }
  std::u16string text = row->caption;
  // In the grid this reads like "作者: 佚名"; in the strip the caption stands alone.
  if (tree->Header()->Columns()->Count() >= 2) text += u": " + row->value;
  SetStatusText(0, Utf16ToUtf8(text));
}

void TfmMainForm::WMStartEditing(PVirtualNode node) {
  // The message may come after the row changed again: only a row of the
  // grid, and only the focused one.
  if (!node || node != vst_detail_->FocusedNode()) return;
  // A second message for the row already being edited must not restart the editor, or the text
  // typed so far would be lost. An edit on another row is stored or dropped before the new one
  // opens.
  if (vst_detail_->IsEditing()) {
    if (vst_detail_->EditedNode() == node) return;
    EndDetailEdit();
  }
  vst_detail_->EditNode(node, 1);
}

// Loads one row and returns the next, so a caller can fill the grid by passing each result on. The
// text becomes the saved value too, the baseline EndEdit compares with. A null row changes nothing
// and yields null, so a chain may run past the last row.
PVirtualNode TfmMainForm::SetDetailValue(PVirtualNode row,
                                         const std::u16string& text) {
  if (TPropertyRow* r = PropertyRowOf(vst_detail_, row)) {
    r->value = text;
    r->saved_value = text;
    r->modified = 0;
    vst_detail_->InvalidateNode(row);
  }
  return row ? vst_detail_->GetNextSibling(row) : nullptr;
}

// Reads one row for the caller and moves `row` on to the next. `rows_changed` is set but never
// reset here, so it adds up over several calls and must start out false. A null row returns the
// fallback and stays null.
std::string TfmMainForm::GetDetailValue(PVirtualNode& row,
                                        const std::string& fallback,
                                        bool& rows_changed) {
  TPropertyRow* r = PropertyRowOf(vst_detail_, row);
  if (!r) return fallback;
  if (r->modified) {
    rows_changed = true;
    if (r->kind == kEditHistory) SaveFieldHistory(ini_, r->caption, r->value);
  }
  // An empty value takes the fallback in the grid as well, without being reported as a change.
  if (r->value.empty()) r->value = Utf8ToUtf16(fallback);
  r->modified = 0;
  // What was read is the new baseline, so a second call with no edit in between reports nothing.
  r->saved_value = r->value;
  vst_detail_->InvalidateNode(row);
  std::string value = Utf16ToUtf8(r->value);
  row = vst_detail_->GetNextSibling(row);
  return value;
}

void TfmMainForm::EndDetailEdit() {
  if (!vst_detail_->IsEditing()) return;
  // An editor that refuses its text (too long) has told the user so; the
  // edit goes rather than stay open over another book.
  if (!vst_detail_->EndEditNode()) vst_detail_->CancelEditNode();
}

// Drops the typed text and leaves the row as it was, where EndDetailEdit tries to store it first.
void TfmMainForm::CancelDetailEdit() {
  if (vst_detail_->IsEditing()) vst_detail_->CancelEditNode();
}

}  // namespace qs

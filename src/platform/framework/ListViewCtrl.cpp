/*
 * Draws a scrolling list of items itself, with a child header control supplying the report
 * columns. top_index_ is the first row shown; it is kept between 0 and the last position that
 * still fills the page, and the scroll bar mirrors it. Changes to items, size, view or header go
 * through UpdateScrollBar, which recomputes the page and corrects top_index_. Paint then draws
 * rows from that index down, taking cell positions from the header's sections.
 */
#include "platform/framework/ListViewCtrl.h"

#include <algorithm>

#include "platform/framework/Messages.h"

namespace qs {

TListView::TListView(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 250, 150);
  SetColor(clWindow);
  SetTabStop(true);
  header_ = new THeaderControl(this);
  header_->SetAlign(alTop);
  header_->SetHeight(20);
  header_->SetParent(this);
  // Paint reads the column edges from the sections, so both a finished resize and each tracking
  // step need a repaint.
  header_->OnSectionResize = [this](THeaderControl*, THeaderSection*) {
    Invalidate();
  };
  header_->OnSectionTrack = [this](THeaderControl*, THeaderSection*, int&,
                                   TSectionTrackState) { Invalidate(); };
}

TListView::~TListView() = default;

void TListView::PublishProperties(TPublished<TListView>& p) {
  p.Enumeration("ViewStyle", kViewStyleNames, &TListView::ViewStyle,
                &TListView::SetViewStyle);
  p.Boolean("ShowColumnHeaders", &TListView::ShowColumnHeaders,
            &TListView::SetShowColumnHeaders);
}

void TListView::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  // Keeps the background fill in Paint from drawing over the header.
  params.Style |= WS_CLIPCHILDREN;
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TListView::CreateWnd() {
  TCustomControl::CreateWnd();
  UpdateScrollBar();
}

void TListView::Resize() {
  TCustomControl::Resize();
  UpdateScrollBar();
}

THeaderSection* TListView::AddColumn(std::string_view caption, int width) {
  THeaderSection* s = Columns()->Add();
  s->SetText(caption);
  s->SetWidth(width);
  Invalidate();
  return s;
}

// Each item is a separate heap object, so the returned reference stays valid while more items are
// added, until ClearItems.
TListItem& TListView::AddItem(std::string_view caption,
                              std::vector<std::string> sub_items) {
  auto item = std::make_unique<TListItem>();
  item->Caption = std::string(caption);
  item->SubItems = std::move(sub_items);
  items_.push_back(std::move(item));
  UpdateScrollBar();
  Invalidate();
  return *items_.back();
}

void TListView::ClearItems() {
  items_.clear();
  top_index_ = 0;
  UpdateScrollBar();
  Invalidate();
}

void TListView::SetViewStyle(TViewStyle v) {
  view_style_ = v;
  UpdateHeader();
}

void TListView::SetShowColumnHeaders(bool v) {
  show_column_headers_ = v;
  UpdateHeader();
}

void TListView::UpdateHeader() {
  header_->SetVisible(view_style_ == vsReport && show_column_headers_);
  // Showing or hiding the header changes the room for rows, and with it the page size.
  UpdateScrollBar();
  Invalidate();
}

int TListView::HeaderHeight() const {
  return header_->Visible() ? header_->Height() : 0;
}

int TListView::RowHeight() {
  Canvas()->SetFont(Font());
  // The four extra pixels leave two above and two below the text, matching the y + 2 in Paint.
  return Canvas()->TextHeight(std::string_view("Wg")) + 4;
}

int TListView::VisibleRowCount() {
  // Counts whole rows only: a client height of 150 less a header of 20, with rows of 17, gives 7.
  // A header taller than the client area gives 0.
  return std::max((ClientHeight() - HeaderHeight()) / RowHeight(), 0);
}

void TListView::SetTopIndex(int v) {
  // The last top index still fills the page: 20 items with 7 visible rows give 13.
  const int last = std::max(ItemCount() - VisibleRowCount(), 0);
  v = std::clamp(v, 0, last);
  if (v == top_index_) return;
  top_index_ = v;
  UpdateScrollBar();
  Invalidate();
}

void TListView::UpdateScrollBar() {
  // Without a window there is no client area to measure; CreateWnd calls this again once there is
  // one.
  if (!HandleAllocated()) return;
  const int page = VisibleRowCount();
  // Removing items or enlarging the window can leave the index too far down. It is set directly
  // because SetTopIndex calls back into this method.
  top_index_ = std::clamp(top_index_, 0, std::max(ItemCount() - page, 0));
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // The range end is inclusive, and Windows limits the position to nMax - nPage + 1: for 20 items
  // and a page of 7 that is 19 - 7 + 1 = 13, the same limit as in SetTopIndex.
  si.nMax = std::max(ItemCount() - 1, 0);
  si.nPage = UINT(page);
  si.nPos = top_index_;
  SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
  ShowScrollBar(Handle(), SB_VERT, ItemCount() > page);
}

void TListView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case LVM_GETHEADER:
      m.Result = LRESULT(header_->Handle());
      return;
    case WM_VSCROLL: {
      // At least one, so that paging still moves when no whole row fits.
      const int page = std::max(VisibleRowCount(), 1);
      switch (LOWORD(m.WParam)) {
        case SB_LINEUP:
          SetTopIndex(top_index_ - 1);
          break;
        case SB_LINEDOWN:
          SetTopIndex(top_index_ + 1);
          break;
        case SB_PAGEUP:
          SetTopIndex(top_index_ - page);
          break;
        case SB_PAGEDOWN:
          SetTopIndex(top_index_ + page);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          SetTopIndex(short(HIWORD(m.WParam)));
          break;
        case SB_TOP:
          SetTopIndex(0);
          break;
        case SB_BOTTOM:
          // Past the end on purpose: SetTopIndex clamps it to the last full page.
          SetTopIndex(ItemCount());
          break;
        default:
          break;
      }
      m.Result = 0;
      return;
    }
    default:
      break;
  }
  TCustomControl::Dispatch(m);
}

void TListView::Paint() {
  TCanvas* c = Canvas();
  const RECT all = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(all);
  c->SetFont(Font());
  SetBkMode(c->Handle(), TRANSPARENT);
  const int row = RowHeight();
  int y = HeaderHeight();
  // Runs until y passes the bottom edge, so a partly visible last row is drawn although
  // VisibleRowCount leaves it out.
  for (int i = top_index_; i < ItemCount() && y < all.bottom; ++i, y += row) {
    const TListItem& item = *items_[size_t(i)];
    // Views other than vsReport show just the caption, one item per row.
    if (view_style_ != vsReport) {
      c->TextOut(2, y + 2, item.Caption);
      continue;
    }
    for (int col = 0; col < Columns()->Count(); ++col) {
      THeaderSection* s = Columns()->Items(col);
      // Column 0 is the caption and column n is sub-item n - 1, so column 2 reads SubItems[1]. An
      // item with fewer sub-items than columns gets empty cells.
      const std::string& text = col == 0 ? item.Caption
                                : size_t(col - 1) < item.SubItems.size()
                                    ? item.SubItems[size_t(col - 1)]
                                    : std::string();
      // Two pixels are kept free on each side so that neighbouring columns do not touch.
      const RECT cell{s->Left() + 2, y, s->Right() - 2, y + row};
      c->TextRect(cell, cell.left, y + 2, text);
    }
  }
}

}  // namespace qs

/*
 * Lays out, paints and hit-tests a row of tabs whose widths come from measuring their text. No
 * positions are stored: ItemRect and VisibleTabs work them out afresh from first_index_, the
 * margins and the client width, so a setter only has to change its field and invalidate. Paint and
 * ItemAtPos both go through these two methods, so what is drawn and what can be clicked agree. A
 * left click runs from Dispatch to the arrows, or through ItemAtPos to Select, which asks OnChange
 * before SetTabIndex.
 */
#include "platform/framework/Tabs.h"

#include <algorithm>

#include "platform/framework/Messages.h"

namespace qs {

TTabSet::TTabSet(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 185, 21);
  ControlStyle().Include(csOpaque);
  SetColor(clBtnFace);
  // Pulls both indices back when the list shrinks. With tab 4 selected and 3 tabs left, tab_index_
  // becomes 2; with none left it becomes -1, while first_index_ stops at 0.
  tabs_->OnChange = [this](TObject*) {
    if (tab_index_ >= tabs_->Count()) tab_index_ = tabs_->Count() - 1;
    if (first_index_ >= tabs_->Count())
      first_index_ = std::max(tabs_->Count() - 1, 0);
    Invalidate();
  };
}

// The handler captures this, so it is taken off before the members go.
TTabSet::~TTabSet() { tabs_->OnChange = nullptr; }

void TTabSet::PublishProperties(TPublished<TTabSet>& p) {
  p.Ordinal("TabIndex", &TTabSet::TabIndex, &TTabSet::SetTabIndex);
  p.Ordinal("FirstIndex", &TTabSet::FirstIndex, &TTabSet::SetFirstIndex);
  p.Ordinal("StartMargin", &TTabSet::StartMargin, &TTabSet::SetStartMargin);
  p.Ordinal("EndMargin", &TTabSet::EndMargin, &TTabSet::SetEndMargin);
  p.Boolean("AutoScroll", &TTabSet::AutoScroll, &TTabSet::SetAutoScroll);
}

void TTabSet::SetTabIndex(int v) {
  // An empty list gives the range -1 to -1, which std::clamp accepts. OnChange is not asked here,
  // only in Select.
  tab_index_ = std::clamp(v, -1, tabs_->Count() - 1);
  Invalidate();
}
void TTabSet::SetFirstIndex(int v) {
  first_index_ = std::clamp(v, 0, std::max(tabs_->Count() - 1, 0));
  Invalidate();
}
void TTabSet::SetStartMargin(int v) {
  start_margin_ = std::max(v, 0);
  Invalidate();
}
void TTabSet::SetEndMargin(int v) {
  end_margin_ = std::max(v, 0);
  Invalidate();
}
void TTabSet::SetAutoScroll(bool v) {
  auto_scroll_ = v;
  Invalidate();
}

int TTabSet::TabWidth(int index) {
  // TextWidth measures with the canvas's current font, so the control's font must be set first.
  Canvas()->SetFont(Font());
  return Canvas()->TextWidth(tabs_->Strings(index)) + 9;
}

bool TTabSet::ScrollArrowsVisible() {
  if (!auto_scroll_) return false;
  if (first_index_ > 0) return true;
  int x = start_margin_;
  // Limit() can't be used here, since it calls this method. With a width of 185, margins of 5 and
  // three tabs of 60, x reaches 65, 125 and 185; 185 exceeds 180, so the arrows show.
  const int limit = ClientWidth() - end_margin_;
  for (int i = 0; i < tabs_->Count(); ++i) {
    x += TabWidth(i);
    if (x > limit) return true;
  }
  return false;
}

int TTabSet::Limit() {
  return ClientWidth() - end_margin_ -
         (ScrollArrowsVisible() ? 2 * kArrowWidth : 0);
}

int TTabSet::VisibleTabs() {
  int x = start_margin_, n = 0;
  const int limit = Limit();
  for (int i = first_index_; i < tabs_->Count(); ++i) {
    x += TabWidth(i);
    // A tab that fits only in part isn't counted, so the result is 0 when even the first one is
    // too wide.
    if (x > limit) break;
    ++n;
  }
  return n;
}

RECT TTabSet::ItemRect(int index) {
  if (index < first_index_ || index >= first_index_ + VisibleTabs())
    return RECT{};
  int x = start_margin_;
  for (int i = first_index_; i < index; ++i) x += TabWidth(i);
  return RECT{x, 0, x + TabWidth(index), ClientHeight()};
}

int TTabSet::ItemAtPos(POINT p) {
  const int n = VisibleTabs();
  for (int i = first_index_; i < first_index_ + n; ++i) {
    const RECT r = ItemRect(i);
    // PtInRect leaves out the right edge, so the x shared by two neighbours belongs to the right
    // one.
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

void TTabSet::Select(int index) {
  if (index == tab_index_) return;
  bool allow = true;
  // A handler that leaves allow alone accepts the change.
  if (OnChange) OnChange(this, index, allow);
  if (allow) SetTabIndex(index);
}

void TTabSet::Dispatch(TMessage& m) {
  if (m.Msg == WM_LBUTTONDOWN) {
    const POINT p{short(LOWORD(m.LParam)), short(HIWORD(m.LParam))};
    const int arrows = ClientWidth() - end_margin_ - 2 * kArrowWidth;
    // Arrows are tested before tabs. The left one relies on SetFirstIndex to stop at 0; the right
    // one stops once the last tab is in view.
    if (ScrollArrowsVisible() && p.x >= arrows &&
        p.x < arrows + 2 * kArrowWidth) {
      if (p.x < arrows + kArrowWidth)
        SetFirstIndex(first_index_ - 1);
      else if (first_index_ + VisibleTabs() < tabs_->Count())
        SetFirstIndex(first_index_ + 1);
    } else if (const int i = ItemAtPos(p); i >= 0) {
      Select(i);
    }
  }
  TCustomControl::Dispatch(m);
}

void TTabSet::Paint() {
  TCanvas* c = Canvas();
  const RECT all = ClientRect();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(all);
  // The edge of the sheet the tabs hang from.
  c->Pen()->SetColor(clBtnShadow);
  c->MoveTo(0, 0);
  c->LineTo(all.right, 0);
  c->SetFont(Font());
  const int n = VisibleTabs();
  SetBkMode(c->Handle(), TRANSPARENT);
  for (int i = first_index_; i < first_index_ + n; ++i) {
    RECT r = ItemRect(i);
    const bool selected = i == tab_index_;
    if (selected) {
      c->Brush()->SetColor(clWindow);
      c->FillRect(RECT{r.left, 0, r.right, r.bottom - 1});
    }
    c->Pen()->SetColor(clWindowText);
    // The selected tab starts at row 0, over the shadow line, and so looks joined to the sheet;
    // the others start at row 1 and leave the line whole.
    const POINT edge[] = {
        {r.left, selected ? 0 : 1}, {r.left, r.bottom - 2},
        {r.left + 2, r.bottom - 1}, {r.right - 2, r.bottom - 1},
        {r.right, r.bottom - 3},    {r.right, selected ? -1 : 0}};
    c->Polyline(edge);
    const std::string text = tabs_->Strings(i);
    const int th = c->TextHeight(text);
    c->TextOut(r.left + 5, (r.bottom - th) / 2 - 1, text);
  }
  PaintScrollArrows(c->Handle());
}

void TTabSet::PaintScrollArrows(HDC dc) {
  if (!ScrollArrowsVisible()) return;
  // Must match the left edge Dispatch tests clicks against.
  const int x = ClientWidth() - end_margin_ - 2 * kArrowWidth;
  for (int k = 0; k < 2; ++k) {
    RECT a{x + k * kArrowWidth, 1, x + (k + 1) * kArrowWidth,
           std::min(ClientHeight(), 1 + kArrowWidth)};
    DrawFrameControl(dc, &a, DFC_SCROLL,
                     k == 0 ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT);
  }
}

}  // namespace qs

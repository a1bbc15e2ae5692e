/*
 * Paints bevelled panels with a caption, and lets the user resize an aligned control by dragging
 * the splitter beside it. A panel's bevels both paint its edge and inset the area for its
 * children, so Paint and AdjustClientRect have to agree on their widths. A splitter drag runs from
 * MouseDown, which picks the neighbour and fixes the limits, through MouseMove, which turns the
 * pointer's offset into a size, to MouseUp, which applies it. A non-null control_ marks a drag in
 * progress.
 */
#include "platform/framework/Panel.h"

#include <algorithm>

#include "platform/core/CodePage.h"

namespace qs {

namespace {

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  // The brush is a GDI object made for this one call, and it would leak if it were not deleted.
  DeleteObject(b);
}

// A raised or lowered frame `width` pixels wide; `rect` shrinks inside it.
void Frame3D(HDC dc, RECT& rect, COLORREF top_left, COLORREF bottom_right,
             int width) {
  for (int i = 0; i < width; ++i) {
    // The top and left strips stop one pixel short, which leaves the top right and bottom left
    // corners to the other colour. In a 10 by 10 rectangle the top strip covers x 0 to 8, and the
    // right strip takes x 9.
    FillSolid(dc, RECT{rect.left, rect.top, rect.right - 1, rect.top + 1},
              top_left);
    FillSolid(dc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom - 1},
              top_left);
    FillSolid(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom},
              bottom_right);
    FillSolid(dc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom},
              bottom_right);
    InflateRect(&rect, -1, -1);
  }
}

// A cut that is neither none, raised nor lowered paints nothing but still takes up its width, just
// as AdjustClientRect counts it.
void DrawBevel(HDC dc, RECT& rect, TBevelCut cut, int width) {
  if (cut == bvNone) return;
  COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF sh = GetSysColor(COLOR_BTNSHADOW);
  if (cut == bvRaised)
    Frame3D(dc, rect, hi, sh, width);
  else if (cut == bvLowered)
    Frame3D(dc, rect, sh, hi, width);
  else
    InflateRect(&rect, -width, -width);
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  ControlStyle() = TControlStyle{
      csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
      csOpaque,          csDoubleClicks, csReplicatable};
  color_ = clBtnFace;
  width_ = 185;
  height_ = 41;
}

void TCustomPanel::PublishProperties(TPublished<TCustomPanel>& p) {
  p.String("Caption", &TControl::Caption,
           [](TCustomPanel& c, std::string_view v) { c.SetCaption(v); });
  p.Enumeration("Alignment", kAlignmentNames, &TCustomPanel::Alignment,
                &TCustomPanel::SetAlignment);
  p.Enumeration("BevelInner", kBevelCutNames, &TCustomPanel::BevelInner,
                &TCustomPanel::SetBevelInner);
  p.Enumeration("BevelOuter", kBevelCutNames, &TCustomPanel::BevelOuter,
                &TCustomPanel::SetBevelOuter);
  p.Ordinal("BevelWidth", &TCustomPanel::BevelWidth,
            &TCustomPanel::SetBevelWidth);
  p.Boolean("FullRepaint", &TCustomPanel::FullRepaint,
            &TCustomPanel::SetFullRepaint);
}

void TCustomPanel::SetAlignment(TAlignment v) {
  alignment_ = v;
  Invalidate();
}

void TCustomPanel::BevelsChanged() {
  // The bevels set the inset in AdjustClientRect, so the children have to be laid out again as
  // well as the panel repainted.
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
  panel_inner_ = v;
  BevelsChanged();
}
void TCustomPanel::SetBevelOuter(TBevelCut v) {
  panel_outer_ = v;
  BevelsChanged();
}
void TCustomPanel::SetBevelWidth(TBevelWidth v) {
  // A width of 0 or less becomes 1.
  panel_bevel_width_ = std::max(1, v);
  BevelsChanged();
}

void TCustomPanel::AdjustClientRect(RECT& rect) const {
  TCustomControl::AdjustClientRect(rect);
  // With both bevels on and a width of 2 the inset is 4 a side, so a client area of 185 by 41
  // leaves 177 by 33 for the children.
  int inset = 0;
  if (panel_outer_ != bvNone) inset += panel_bevel_width_;
  if (panel_inner_ != bvNone) inset += panel_bevel_width_;
  InflateRect(&rect, -inset, -inset);
}

void TCustomPanel::Dispatch(TMessage& m) {
  // The caption's place and the far bevel edges depend on the size, so with full_repaint_ set a
  // resize repaints the whole panel.
  if (m.Msg == WM_SIZE && full_repaint_) Invalidate();
  TCustomControl::Dispatch(m);
}

void TCustomPanel::Paint() {
  HDC dc = Canvas()->Handle();
  RECT r = ClientRect();
  // Each bevel shrinks r, so the inner one lies inside the outer one, and the fill and the caption
  // use only what is left.
  DrawBevel(dc, r, panel_outer_, panel_bevel_width_);
  DrawBevel(dc, r, panel_inner_, panel_bevel_width_);
  FillSolid(dc, r, ResolvedColor());
  if (Caption().empty()) return;
  std::u16string text = Utf8ToUtf16(Caption());
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font()->Color()));
  UINT align = alignment_ == taLeftJustify    ? DT_LEFT
               : alignment_ == taRightJustify ? DT_RIGHT
                                              : DT_CENTER;
  DrawTextW(dc, text.c_str(), int(text.size()), &r,
            align | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS);
  // Puts the previous font back, so that the panel's font does not stay selected in the canvas's
  // device context.
  SelectObject(dc, old);
}

// ---------------------------------------------------------------------------
// TSplitter

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  SetAlign(alLeft);
  width_ = 3;
  height_ = 100;
  SetCursor(crHSplit);
  SetParentColor(true);
  // MouseDown takes the capture itself, and only when there is a control to resize.
  ControlStyle().Exclude(csCaptureMouse);
}

void TSplitter::PublishProperties(TPublished<TSplitter>& p) {
  p.Boolean("AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap);
  p.Boolean("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled);
  p.Ordinal("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize);
  p.Enumeration("ResizeStyle", kResizeStyleNames, &TSplitter::ResizeStyle,
                &TSplitter::SetResizeStyle);
}

void TSplitter::SetBeveled(bool v) {
  beveled_ = v;
  Invalidate();
}

TControl* TSplitter::FindControl() const {
  TWinControl* parent = Parent();
  if (!parent) return nullptr;
  // The probe lies just outside the splitter, on the side of the control it resizes. For alLeft at
  // x 100 it is x 99, inside a neighbour spanning 0 to 100, as PtInRect leaves out the right edge;
  // for alRight, Left() + Width() is the neighbour's first column.
  POINT probe{};
  switch (Align()) {
    case alLeft:
      probe = POINT{Left() - 1, Top()};
      break;
    case alRight:
      probe = POINT{Left() + Width(), Top()};
      break;
    case alTop:
      probe = POINT{Left(), Top() - 1};
      break;
    case alBottom:
      probe = POINT{Left(), Top() + Height()};
      break;
    default:
      return nullptr;
  }
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    RECT r = c->BoundsRect();
    if (PtInRect(&r, probe)) return c;
  }
  return nullptr;
}

int TSplitter::MinSizeFor(const TControl* control) const {
  int constraint = Horizontal() ? control->Constraints().MinWidth()
                                : control->Constraints().MinHeight();
  return std::max(min_size_, constraint);
}

int TSplitter::MaxSizeFor(const TControl* control) const {
  TWinControl* parent = Parent();
  RECT client = parent->ClientRect();
  parent->AdjustClientRect(client);
  int room =
      Horizontal() ? client.right - client.left : client.bottom - client.top;
  int keep = min_size_;  // what the client control keeps
  // The splitter counts among the aligned controls, so its own width goes off too; the resized
  // control is skipped, as its size is what is sought. In a client width of 400 with a splitter of
  // 3, another aligned control of 100 and a keep of 30, the limit is 267.
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == control || !c->Visible()) continue;
    TAlign a = c->Align();
    if (Horizontal() && (a == alLeft || a == alRight)) room -= c->Width();
    if (!Horizontal() && (a == alTop || a == alBottom)) room -= c->Height();
    if (a == alClient) {
      int min = Horizontal() ? c->Constraints().MinWidth()
                             : c->Constraints().MinHeight();
      keep = std::max(keep, min);
    }
  }
  return std::max(0, room - keep);
}

void TSplitter::ApplySize(int size) {
  if (!control_ || size == SizeOf(control_)) return;
  TControl* c = control_;
  switch (Align()) {
    case alLeft:
      c->SetWidth(size);
      break;
    case alRight:
      // The far edge must stay put, so the control moves as it grows: at left 300 and width 100, a
      // size of 120 puts the left at 280. alBottom does the same vertically.
      c->SetBounds(c->Left() + c->Width() - size, c->Top(), size, c->Height());
      break;
    case alTop:
      c->SetHeight(size);
      break;
    case alBottom:
      c->SetBounds(c->Left(), c->Top() + c->Height() - size, c->Width(), size);
      break;
    default:
      break;
  }
}

void TSplitter::DrawLine() {
  TWinControl* parent = Parent();
  if (!parent || !parent->HandleAllocated() || !control_) return;
  RECT r = BoundsRect();
  switch (Align()) {
    case alLeft:
      OffsetRect(&r, control_->Left() + line_pos_ - r.left, 0);
      break;
    case alRight:
      OffsetRect(
          &r,
          control_->Left() + control_->Width() - line_pos_ - Width() - r.left,
          0);
      break;
    case alTop:
      OffsetRect(&r, 0, control_->Top() + line_pos_ - r.top);
      break;
    case alBottom:
      OffsetRect(
          &r, 0,
          control_->Top() + control_->Height() - line_pos_ - Height() - r.top);
      break;
    default:
      return;
  }
  // The line runs outside the splitter's own bounds, so it is drawn on the parent. Child windows
  // are not clipped out, which lets the line cross them.
  HDC dc = GetDCEx(parent->Handle(), nullptr,
                   DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
  HGDIOBJ old = SelectObject(dc, GetStockObject(GRAY_BRUSH));
  // PATINVERT combines by XOR, so drawing again at the same place restores the pixels. line_pos_
  // must therefore not change between showing and erasing a line.
  PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATINVERT);
  SelectObject(dc, old);
  ReleaseDC(parent->Handle(), dc);
  line_visible_ = !line_visible_;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x,
                          int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  control_ = FindControl();
  if (!control_) return;
  SetMouseCapture(true);
  // Kept in the parent's coordinates, because the splitter may move during the drag and its own x
  // and y would shift with it.
  down_ = POINT{Left() + x, Top() + y};
  start_size_ = new_size_ = SizeOf(control_);
  max_size_ = MaxSizeFor(control_);
  // A control already below the minimum keeps its size as the lower limit: starting at 10 with a
  // minimum of 30 gives 10, so it does not jump on the first move.
  min_allowed_ = std::min(MinSizeFor(control_), std::max(start_size_, 0));
  if (resize_style_ == rsLine || resize_style_ == rsPattern) {
    line_pos_ = new_size_;
    DrawLine();
  }
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!control_) return;
  POINT p{Left() + x, Top() + y};
  int delta = Horizontal() ? p.x - down_.x : p.y - down_.y;
  // A control on the right or bottom grows as the pointer moves left or up. From a start size of
  // 150, a move of 30 to the right gives 180 for alLeft and 120 for alRight.
  if (Align() == alRight || Align() == alBottom) delta = -delta;
  int size = start_size_ + delta;
  // The upper limit is raised to min_allowed_ if it lies below it, so the lower limit wins when
  // there is too little room.
  size = std::min(size, std::max(max_size_, min_allowed_));
  size = std::max(size, min_allowed_);
  bool accept = true;
  if (OnCanResize) OnCanResize(this, size, accept);
  if (!accept || size == new_size_) return;
  new_size_ = size;
  if (resize_style_ == rsUpdate) {
    ApplySize(size);
  } else if (resize_style_ != rsNone) {
    // The old line is erased while line_pos_ still holds the place where it was drawn.
    if (line_visible_) DrawLine();
    line_pos_ = new_size_;
    DrawLine();
  }
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!control_ || button != mbLeft) return;
  // The line goes before the resize, since repainting beneath it would make the XOR leave traces.
  if (line_visible_) DrawLine();
  // With rsUpdate the control normally has this size already and the call returns early; the other
  // styles resize only here.
  ApplySize(new_size_);
  control_ = nullptr;
  SetMouseCapture(false);
  if (OnMoved) OnMoved(this);
}

void TSplitter::Paint() {
  HDC dc = Canvas()->Handle();
  RECT r = ClientRect();
  FillSolid(dc, r, ResolvedColor());
  if (beveled_) {
    // The frame reaches 2 pixels past both ends of the splitter, so only its long edges show.
    if (Horizontal())
      InflateRect(&r, -1, 2);
    else
      InflateRect(&r, 2, -1);
    DrawBevel(dc, r, bvRaised, 1);
  }
  if (OnPaint) OnPaint(this);
}

}  // namespace qs

/*
 * Wraps the Windows status bar control and draws its parts itself from a collection of panels. A
 * panel's change comes back through the collection's Update, which lays out all parts or marks one
 * panel as pending and invalidates it. The next WM_PAINT hands the pending parts to the control as
 * owner-drawn, and the control then asks for each through CN_DRAWITEM, which ends in DrawPanel.
 * Panel widths are kept here and sent as part edges, while hit tests, hints and hosted controls
 * read the rectangles back from the control, so they need its window.
 */
#include "controls/StatusBarPro.h"

#include <algorithm>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/ctrls/Controls.h"
#include "platform/ctrls/StatusBar.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/gdi/WinGdi.h"

namespace qs {

namespace {

// The width of `text` in `font`.
int TextWidthIn(TFont* font, const std::string& text) {
  if (text.empty()) return 0;
  // A memory DC of its own lets text be measured without the bar's window or its canvas.
  HDC dc = CreateCompatibleDC(nullptr);
  int w = 0;
  {
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font()->Assign(font);
    w = canvas.TextWidth(text);
    // Detached before DeleteDC, so the canvas is not left holding a deleted handle.
    canvas.SetHandle(nullptr);
  }
  DeleteDC(dc);
  return w;
}

}  // namespace

// ---------------------------------------------------------------- panel

TStatusPanelPro::TStatusPanelPro(TCollection* collection)
    : TCollectionItem(collection) {
  // A font changed from outside ends the link to the bar's font; taking_font_ marks the changes
  // TakeParentFont makes itself, which must not.
  font_.OnChange = [this](TObject*) {
    if (!taking_font_) parent_font_ = false;
    Changed();
  };
  TakeParentFont();
  TakeParentColor();
}

// The bar remembers the panel last under the mouse by plain pointer, which would dangle after
// this.
TStatusPanelPro::~TStatusPanelPro() {
  if (TStatusBarPro* bar = StatusBar()) {
    if (bar->mouse_panel_ == this) bar->mouse_panel_ = nullptr;
  }
}

// Null for a panel without a collection or in one that no status bar owns, so callers test the
// result.
TStatusBarPro* TStatusPanelPro::StatusBar() const {
  return Collection() ? dynamic_cast<TStatusBarPro*>(Collection()->GetOwner())
                      : nullptr;
}

std::string TStatusPanelPro::GetDisplayName() {
  return text_.empty() ? TCollectionItem::GetDisplayName() : text_;
}

void TStatusPanelPro::Assign(TPersistent* source) {
  auto* p = dynamic_cast<TStatusPanelPro*>(source);
  if (!p) {
    TCollectionItem::Assign(source);
    return;
  }
  SetText(p->text_);
  // The automatic modes and the limits come before the width: SetWidth ignores its value in either
  // automatic mode and clamps it to the limits otherwise.
  SetAutoSize(p->auto_size_);
  SetAutoWidth(p->auto_width_);
  SetMinWidth(p->min_width_);
  SetMaxWidth(p->max_width_);
  SetWidth(p->width_);
  // SetColor clears parent_color_, so the flag is copied after the colour; the reading direction
  // and the font follow the same order. With the flag set, the panel then takes its own bar's
  // colour rather than the source's.
  SetColor(p->color_);
  SetParentColor(p->parent_color_);
  SetAlignment(p->alignment_);
  SetBevel(p->bevel_);
  SetBiDiMode(p->bidi_mode_);
  SetParentBiDiMode(p->parent_bidi_mode_);
  SetFont(&p->font_);
  SetParentFont(p->parent_font_);
  SetStyle(p->style_);
  SetHint(p->hint_);
  SetImageIndex(p->image_index_);
  SetPopupMenu(p->popup_menu_);
  OnClick = p->OnClick;
  OnDblClick = p->OnDblClick;
}

void TStatusPanelPro::SetText(std::string_view v) {
  if (text_ == v) return;
  text_ = v;
  // The text decides the width of an auto-width panel, so the flag asks for a new layout of all
  // parts then and for this panel alone otherwise. The image and the indent do the same.
  TCollectionItem::Changed(auto_width_);
}

void TStatusPanelPro::SetImageIndex(int v) {
  if (image_index_ == v) return;
  image_index_ = v;
  TCollectionItem::Changed(auto_width_);
}

void TStatusPanelPro::SetPopupMenu(TPopupMenu* v) {
  popup_menu_ = v;
  // The bar is told when the menu is freed, and its Notification clears the pointer here.
  if (v)
    if (TStatusBarPro* bar = StatusBar()) v->FreeNotification(bar);
}

void TStatusPanelPro::SetWidth(int v) {
  // In the automatic modes ComputeAutoWidths owns the width.
  if (auto_size_ || auto_width_) return;
  // std::clamp needs its upper bound not below the lower one. With a minimum of 50 and a maximum
  // of 30 both bounds become 50, so the minimum wins.
  v = std::clamp(v, min_width_, std::max(min_width_, max_width_));
  if (width_ == v) return;
  width_ = v;
  TCollectionItem::Changed(true);
}

void TStatusPanelPro::SetMinWidth(int v) {
  if (min_width_ == v) return;
  min_width_ = v;
  // An auto-size panel takes its share of the free space whatever its limits, so they are not
  // applied to it.
  if (!auto_size_) width_ = std::max(width_, v);
  TCollectionItem::Changed(true);
}

void TStatusPanelPro::SetMaxWidth(int v) {
  if (max_width_ == v) return;
  max_width_ = v;
  // A width of 120 with a minimum of 50 and a new maximum of 30 ends at 50, as in SetWidth.
  if (!auto_size_) width_ = std::min(width_, std::max(v, min_width_));
  TCollectionItem::Changed(true);
}

void TStatusPanelPro::SetAutoWidth(bool v) {
  if (auto_width_ == v) return;
  auto_width_ = v;
  // The two automatic modes exclude each other, so switching one on switches the other off.
  // Switching this one off leaves the last measured width as the fixed one.
  if (v) auto_size_ = false;
  TCollectionItem::Changed(true);
}

void TStatusPanelPro::SetAutoSize(bool v) {
  if (auto_size_ == v) return;
  auto_size_ = v;
  // The share a panel got while auto-sized may lie outside its limits: 300 with a maximum of 200
  // becomes 200 when the mode ends.
  if (v)
    auto_width_ = false;
  else
    width_ = std::clamp(width_, min_width_, std::max(min_width_, max_width_));
  TCollectionItem::Changed(true);
}

void TStatusPanelPro::SetColor(TColor v) {
  // Cleared before the comparison, so that setting the very colour the bar has now still detaches
  // the panel from later changes of the bar.
  parent_color_ = false;
  if (color_ == v) return;
  color_ = v;
  Changed();
}

void TStatusPanelPro::SetParentColor(bool v) {
  parent_color_ = v;
  if (v) TakeParentColor();
  Changed();
}

// Does nothing for a panel with its own colour, so the bar can call it for every panel when its
// colour changes.
void TStatusPanelPro::TakeParentColor() {
  if (!parent_color_) return;
  if (TStatusBarPro* bar = StatusBar()) color_ = bar->Color();
}

void TStatusPanelPro::SetParentFont(bool v) {
  parent_font_ = v;
  if (v) TakeParentFont();
  Changed();
}

void TStatusPanelPro::TakeParentFont() {
  if (!parent_font_) return;
  TStatusBarPro* bar = StatusBar();
  if (!bar) return;
  // Assign fires font_.OnChange; without this mark the handler would clear parent_font_ and the
  // panel would stop following the bar.
  taking_font_ = true;
  font_.Assign(bar->Font());
  taking_font_ = false;
}

void TStatusPanelPro::SetBiDiMode(TBiDiMode v) {
  parent_bidi_mode_ = false;
  bidi_mode_ = v;
  Changed();
}

void TStatusPanelPro::SetParentBiDiMode(bool v) {
  parent_bidi_mode_ = v;
  if (v)
    if (TStatusBarPro* bar = StatusBar()) bidi_mode_ = bar->BiDiMode();
  Changed();
}

void TStatusPanelPro::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  Changed();
}

void TStatusPanelPro::SetBevel(TStatusPanelBevel v) {
  if (bevel_ == v) return;
  bevel_ = v;
  Changed();
}

void TStatusPanelPro::SetIndent(int v) {
  if (indent_ == v) return;
  indent_ = v;
  TCollectionItem::Changed(auto_width_);
}

void TStatusPanelPro::SetStyle(TStatusPanelStyle v) {
  if (style_ == v) return;
  style_ = v;
  Changed();
}

// Null, or a panel without a bar, ends after the pointer is stored. Otherwise the control is made
// a child of the bar before it is placed, because PartRect gives coordinates in the bar's client
// area.
void TStatusPanelPro::SetControl(TControl* v) {
  control_ = v;
  TStatusBarPro* bar = StatusBar();
  if (!bar || !v) return;
  // A control lives in one panel only.
  TStatusPanelsPro* panels = bar->Panels();
  for (int i = panels->Count() - 1; i >= 0; --i) {
    TStatusPanelPro* other = panels->Items(i);
    if (other != this && other->control_ == v) other->control_ = nullptr;
  }
  v->FreeNotification(bar);
  v->SetParent(bar);
  UpdateControl();
}

void TStatusPanelPro::UpdateControl() {
  TStatusBarPro* bar = StatusBar();
  if (!control_ || !bar) return;
  // Stays empty in simple mode or without a window, which shrinks the control to nothing while its
  // part is not on show.
  RECT r{};
  if (!bar->SimplePanel() && bar->HandleAllocated()) {
    r = bar->PartRect(Index());
    int borders[3] = {0, 0, 0};
    SendMessageW(bar->Handle(), SB_GETBORDERS, 0, LPARAM(borders));
    // Half of each border the control reports is taken off both sides: 2 insets by one pixel, 1 by
    // none.
    InflateRect(&r, -(borders[1] / 2), -(borders[0] / 2));
  }
  // The framework's bounds move a window and keep its record in step.
  control_->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// ---------------------------------------------------------------- panels

TStatusPanelsPro::TStatusPanelsPro(TStatusBarPro* bar)
    : TOwnedCollection(bar, TStatusPanelPro::StaticClass()), bar_(bar) {}

TStatusPanelsPro::~TStatusPanelsPro() { Clear(); }

// Null stands for a change of the whole collection and brings a new layout. Both calls pass false
// for the text, so parts are merely marked here and handed over at the next WM_PAINT.
void TStatusPanelsPro::Update(TCollectionItem* item) {
  if (item)
    bar_->UpdatePanel(item->Index(), false);
  else
    bar_->UpdatePanels(true, false);
}

// ---------------------------------------------------------------- bar

TStatusBarPro::TStatusBarPro(TComponent* owner)
    : TWinControl(owner), panels_(std::make_unique<TStatusPanelsPro>(this)) {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse,
                                csClickEvents, csDoubleClicks, csOpaque});
  SetColor(clBtnFace);
  height_ = 19;
  SetAlign(alBottom);
  SetParentFont(false);
  image_link_.OnChange = [this](TObject* sender) { ImageListChange(sender); };
  canvas_.SetControl(this);
  if (use_system_font_) TakeSystemFont();
}

TStatusBarPro::~TStatusBarPro() {
  // The image list may outlive the bar and would otherwise call back into a link that is gone.
  if (images_) images_->UnRegisterChanges(&image_link_);
  canvas_.SetControl(nullptr);
  // Done while the bar is still whole, since each dying panel looks it up to clear mouse_panel_.
  // The pointer already reads null while the panels are being deleted, which is why Notification
  // and Dispatch test it.
  panels_.reset();
}

void TStatusBarPro::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // Registers the control's window class, which CreateSubClass names next.
  InitCommonControls();
  CreateSubClass(params, u"msctls_statusbar32");
  // The framework places the bar; it does not move itself.
  params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE;
  if (size_grip_)
    if (auto* form = dynamic_cast<TCustomForm*>(Parent()))
      if (form->BorderStyle() == bsSizeable ||
          form->BorderStyle() == bsSizeToolWin)
        params.Style |= SBARS_SIZEGRIP;
  // Widening the window no longer repaints it through the class style; the WM_SIZE case
  // invalidates after its layout instead.
  params.WindowClass.style &= ~UINT(CS_HREDRAW);
}

void TStatusBarPro::CreateWnd() {
  TWinControl::CreateWnd();
  // A new window knows nothing of the state kept here, so colour, parts, simple text and simple
  // mode are sent again, also after RecreateWnd.
  SendMessageW(handle_, SB_SETBKCOLOR, 0, LPARAM(ColorToRGB(Color())));
  for (int i = 0; i < panels_->Count(); ++i)
    panels_->Items(i)->text_pending_ = true;
  UpdatePanels(true, false);
  if (!simple_text_.empty()) {
    std::u16string text = Utf8ToUtf16(simple_text_);
    SendMessageW(handle_, SB_SETTEXTW, SB_SIMPLEID, LPARAM(text.c_str()));
  }
  if (simple_panel_) SendMessageW(handle_, SB_SIMPLE, TRUE, 0);
}

void TStatusBarPro::SetImages(TCustomImageList* v) {
  WatchImageList(this, images_, image_link_, v);
  ImageListChange(images_);
}

// The image's size matters to the layout just where an auto-width panel shows an image. One such
// panel is enough to lay out all parts, so the search ends there; without one a repaint does.
void TStatusBarPro::ImageListChange(TObject*) {
  for (int i = 0; i < panels_->Count(); ++i) {
    TStatusPanelPro* p = panels_->Items(i);
    if (p->auto_width_ && p->image_index_ >= 0) {
      UpdatePanels(true, false);
      return;
    }
  }
  Invalidate();
}

void TStatusBarPro::SetSimplePanel(bool v) {
  if (simple_panel_ == v) return;
  simple_panel_ = v;
  if (HandleAllocated()) SendMessageW(handle_, SB_SIMPLE, v, 0);
  // Entering simple mode collapses the hosted controls, leaving it puts them back on their parts.
  for (int i = 0; i < panels_->Count(); ++i) panels_->Items(i)->UpdateControl();
}

void TStatusBarPro::SetSimpleText(std::string_view v) {
  simple_text_ = v;
  if (HandleAllocated()) {
    std::u16string text = Utf8ToUtf16(simple_text_);
    SendMessageW(handle_, SB_SETTEXTW, SB_SIMPLEID, LPARAM(text.c_str()));
  }
}

void TStatusBarPro::SetSizeGrip(bool v) {
  if (size_grip_ == v) return;
  size_grip_ = v;
  // The grip is a window style read in CreateParams, so an existing window has to be made anew.
  if (HandleAllocated()) RecreateWnd();
}

void TStatusBarPro::SetUseSystemFont(bool v) {
  use_system_font_ = v;
  if (v) {
    // Goes first, because a parent font change that finds ParentFont set clears use_system_font_
    // again.
    SetParentFont(false);
    TakeSystemFont();
  }
}

void TStatusBarPro::TakeSystemFont() {
  if (Screen) Font()->Assign(Screen->HintFont());
}

void TStatusBarPro::SetAutoHintPanelIndex(int v) {
  // An index without a panel is ignored; UpdatePanels resets a stored one to 0 when panels have
  // gone.
  if (v >= 0 && v < panels_->Count()) auto_hint_panel_index_ = v;
}

bool TStatusBarPro::DoHint() {
  if (!OnHint) return false;
  OnHint(this);
  return true;
}

// Empty without a window, so PanelAt finds nothing then.
RECT TStatusBarPro::PartRect(int index) {
  RECT r{};
  if (HandleAllocated())
    SendMessageW(handle_, SB_GETRECT, WPARAM(index), LPARAM(&r));
  return r;
}

// Sets the widths of the automatic panels in two passes. The first measures the auto-width panels
// and takes them and the fixed ones off the client width; the second splits the rest evenly among
// the auto-size panels. With 400 free and one fixed panel of 100, two auto-size panels get 150
// each.
void TStatusBarPro::ComputeAutoWidths() {
  const int count = std::min(panels_->Count(), kMaxStatusParts);
  int available = ClientWidth() - (size_grip_ ? kSizeGripWidth : 0);
  int sharing = 0;
  for (int i = 0; i < count; ++i) {
    TStatusPanelPro* p = panels_->Items(i);
    if (p->auto_size_) {
      ++sharing;
      continue;
    }
    if (p->auto_width_) {
      // The same margins DrawPanel leaves: the indent plus one pixel on each side. A text of 40
      // with an indent of 2 needs 46, and a 16 pixel image with its gap of 2 makes it 64.
      int w = TextWidthIn(p->Font(), p->text_) + 2 * (p->indent_ + 1);
      if (images_ && p->image_index_ >= 0 && p->image_index_ < images_->Count())
        w += images_->Width() + 2;
      p->width_ =
          std::clamp(w, p->min_width_, std::max(p->min_width_, p->max_width_));
    }
    available -= p->width_;
  }
  if (sharing == 0) return;
  for (int i = 0; i < count; ++i) {
    TStatusPanelPro* p = panels_->Items(i);
    // Zero when the other panels already use up the width. What the division leaves over goes to
    // the last part, whose edge UpdatePanels opens.
    if (p->auto_size_) p->width_ = std::max(0, available / sharing);
  }
}

void TStatusBarPro::UpdatePanels(bool update_rects, bool update_text) {
  if (!HandleAllocated()) return;
  const int count = std::min(panels_->Count(), kMaxStatusParts);
  if (update_rects) {
    if (count > 0) {
      ComputeAutoWidths();
      // The control wants right edges, not widths: 100, 50 and 80 become 100, 150 and -1, where -1
      // runs the last part to the window's edge.
      std::vector<INT> edges(static_cast<size_t>(count));
      int edge = 0;
      for (int i = 0; i < count; ++i) {
        edge += panels_->Items(i)->width_;
        edges[size_t(i)] = edge;
      }
      edges.back() = -1;
      SendMessageW(handle_, SB_SETPARTS, WPARAM(count), LPARAM(edges.data()));
    } else {
      // Without panels a single part with a plain empty text fills the bar, so the control has no
      // owner-drawn part to ask for.
      INT whole = -1;
      SendMessageW(handle_, SB_SETPARTS, 1, LPARAM(&whole));
      SendMessageW(handle_, SB_SETTEXTW, 0, LPARAM(u""));
    }
  }
  for (int i = 0; i < count; ++i) UpdatePanel(i, update_text);
  if (auto_hint_panel_index_ >= panels_->Count()) auto_hint_panel_index_ = 0;
}

void TStatusBarPro::UpdatePanel(int index, bool update_text) {
  if (!HandleAllocated() || index < 0 || index >= panels_->Count() ||
      index >= kMaxStatusParts)
    return;
  TStatusPanelPro* p = panels_->Items(index);
  // The first of two steps: mark the panel and invalidate its part. WM_PAINT later calls with
  // update_text set, so several changes in between cost one message to the control.
  if (!update_text) {
    p->text_pending_ = true;
    RECT r = PartRect(index);
    InvalidateRect(handle_, &r, TRUE);
    return;
  }
  // Without this test each WM_PAINT would send every part again, and SB_SETTEXT itself invalidates
  // the part it sets.
  if (!p->text_pending_) return;
  p->text_pending_ = false;
  // The look flags lie above the low byte, which carries the part's index in the same parameter.
  WPARAM flags = p->bevel_ == pbNone     ? SBT_NOBORDERS
                 : p->bevel_ == pbRaised ? SBT_POPOUT
                                         : 0;
  // The part is drawn by the bar itself: the control gets no text, only
  // the look of its bevel.
  SendMessageW(handle_, SB_SETTEXTW, flags | SBT_OWNERDRAW | WPARAM(index), 0);
  // The parts have their final places by now, so a hosted control moves here with its part.
  p->UpdateControl();
}

int TStatusBarPro::PanelAt(POINT p) {
  for (int i = 0; i < std::min(panels_->Count(), kMaxStatusParts); ++i) {
    RECT r = PartRect(i);
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

void TStatusBarPro::MouseDown(TMouseButton button, TShiftState shift, int x,
                              int y) {
  int i = PanelAt(POINT{x, y});
  // Set before the inherited handling, because Click and DblClick choose the panel by this pointer
  // and get no position themselves.
  mouse_panel_ = i >= 0 ? panels_->Items(i) : nullptr;
  TWinControl::MouseDown(button, shift, x, y);
}

void TStatusBarPro::MouseMove(TShiftState shift, int x, int y) {
  if (ShowHint()) {
    // A new panel under the mouse brings its own hint.
    int i = PanelAt(POINT{x, y});
    TStatusPanelPro* panel = i >= 0 ? panels_->Items(i) : nullptr;
    if (panel != mouse_panel_) {
      mouse_panel_ = panel;
      // Ends the hint of the panel just left, so that CM_HINTSHOW can answer for the new one.
      if (Application) Application->CancelHint();
    }
  }
  TWinControl::MouseMove(shift, x, y);
}

void TStatusBarPro::Click() {
  if (mouse_panel_ && mouse_panel_->OnClick) {
    // A panel's event replaces the bar's own. Nothing is read from the panel after the call, so
    // the handler may delete it.
    mouse_panel_->OnClick(mouse_panel_);
    return;
  }
  TWinControl::Click();
}

void TStatusBarPro::DblClick() {
  if (mouse_panel_ && mouse_panel_->OnDblClick) {
    mouse_panel_->OnDblClick(mouse_panel_);
    return;
  }
  TWinControl::DblClick();
}

void TStatusBarPro::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove || !panels_) return;
  if (component == images_) {
    images_ = nullptr;
    Invalidate();
  }
  for (int i = 0; i < panels_->Count(); ++i) {
    TStatusPanelPro* p = panels_->Items(i);
    // SetPopupMenu and SetControl registered the bar for these removals, since the panels hold
    // plain pointers. One menu may serve several panels, so the loop goes through them all.
    if (p->popup_menu_ == component) p->popup_menu_ = nullptr;
    if (p->control_ == component) p->control_ = nullptr;
  }
}

void TStatusBarPro::DrawPanel(TStatusPanelPro* panel, const RECT& rect) {
  // An owner-drawn panel without a handler falls through to the ordinary drawing.
  if (panel->style_ == psOwnerDraw && OnDrawPanel) {
    OnDrawPanel(this, panel, rect);
    return;
  }
  TCanvas* c = &canvas_;
  const TAlignment align = panel->alignment_;
  const bool image = images_ && panel->image_index_ >= 0 &&
                     panel->image_index_ < images_->Count();
  const int w = image ? images_->Width() : 0;
  const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
  // Measured in the bar's font, as the canvas holds it now.
  const int tw = c->TextWidth(panel->text_);
  const bool right_to_left = align == taRightJustify;
  // For right alignment x is the image's left edge, or the text's right edge without an image;
  // otherwise it is where the content starts. In a part from 0 to 100 with an indent of 2, a 16
  // pixel image and a text of 30, right alignment puts the image at 81 and the text at 49, left
  // alignment puts them at 3 and 21, centring at 27 and 45.
  int x = align == taLeftJustify    ? rect.left + 1 + panel->indent_
          : align == taRightJustify ? rect.right - w - 1 - panel->indent_
                                    : rect.left + (rw - (tw + w)) / 2;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(panel->color_);
  c->FillRect(rect);
  if (image) {
    images_->Draw(c, x, rect.top + (rh - images_->Height()) / 2,
                  panel->image_index_, true);
    if (right_to_left)
      x -= 2;
    else
      x += w + 2;
  }
  if (!panel->text_.empty()) {
    c->Font()->Assign(panel->Font());
    if (right_to_left) x -= tw;
    const int y = rect.top + (rh - c->TextHeight("H")) / 2;
    c->SetTextFlags(c->TextFlags() & ~UINT(ETO_RTLREADING));
    // Status texts are shown as they are: no "&" processing.
    c->TextOut(x, y, panel->text_);
  }
}

// The first switch acts before the inherited handling or replaces it; the second reacts after it,
// when the bar's own colour and font have settled.
void TStatusBarPro::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      // Pending parts go to the control before it paints, so this same paint already asks for
      // them.
      UpdatePanels(false, true);
      break;
    case WM_SIZE:
      UpdatePanels(true, false);
      TWinControl::Dispatch(m);
      if (!ComponentState().Contains(csLoading)) Invalidate();
      return;
    case WM_NCCALCSIZE:
      TWinControl::Dispatch(m);
      // With WParam set the result is a set of redraw flags, so the bits are added to the
      // inherited ones rather than replacing them.
      if (m.WParam) m.Result |= 0x300;
      return;
    case WM_GETTEXTLENGTH:
      m.Result = LRESULT(simple_text_.size());
      return;
    case CN_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
      const int index = int(di->itemID);
      if (index >= 0 && index < panels_->Count()) {
        // The DC belongs to the control, so the font, brush and text settings chosen while drawing
        // are undone afterwards.
        const int saved = SaveDC(di->hDC);
        canvas_.PaintOn(di->hDC, [&] {
          // The canvas starts with the bar's font and colour: DrawPanel measures with this font,
          // and an OnDrawPanel handler begins from both.
          canvas_.Font()->Assign(Font());
          canvas_.Brush()->SetStyle(bsSolid);
          canvas_.Brush()->SetColor(Color());
          RECT r = di->rcItem;
          // The last panel gives up the strip under the size grip, so right-aligned content stays
          // clear of it.
          if (size_grip_ && index == panels_->Count() - 1)
            r.right -= kSizeGripWidth;
          DrawPanel(panels_->Items(index), r);
        });
        RestoreDC(di->hDC, saved);
      }
      m.Result = 1;
      return;
    }
    case CM_PARENTFONTCHANGED:
      // Going over to the parent's font gives up the system font; the panels follow in the second
      // switch.
      if (use_system_font_ && ParentFont()) use_system_font_ = false;
      break;
    case CM_HINTSHOW: {
      // The panel's own hint, for as long as the mouse stays on it.
      auto* info = reinterpret_cast<THintInfo*>(m.LParam);
      if (mouse_panel_) {
        if (!mouse_panel_->hint_.empty()) info->HintStr = mouse_panel_->hint_;
        // Limits the hint to the part, so it ends when the mouse leaves the panel.
        info->CursorRect = PartRect(mouse_panel_->Index());
      }
      m.Result = 0;
      return;
    }
    case WM_CONTEXTMENU: {
      // The panel's event first, then its menu; the bar's otherwise.
      POINT screen{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
      int i = PanelAt(ScreenToClient(screen));
      if (i >= 0) {
        TStatusPanelPro* panel = panels_->Items(i);
        mouse_panel_ = panel;
        bool handled = false;
        if (panel->OnContextPopup)
          panel->OnContextPopup(panel, ScreenToClient(screen), handled);
        if (!handled && panel->popup_menu_) {
          panel->popup_menu_->SetPopupComponent(this);
          panel->popup_menu_->Popup(screen.x, screen.y);
          handled = true;
        }
        // An unhandled request, or one outside every panel, goes on to the inherited handling.
        if (handled) {
          m.Result = 1;
          return;
        }
      }
      break;
    }
    default:
      break;
  }
  TWinControl::Dispatch(m);
  if (!panels_) return;  // being destroyed
  switch (m.Msg) {
    case CM_COLORCHANGED:
      if (HandleAllocated())
        SendMessageW(handle_, SB_SETBKCOLOR, 0, LPARAM(ColorToRGB(Color())));
      for (int i = 0; i < panels_->Count(); ++i) {
        // Panels with a colour of their own keep it, but each part is marked and repainted either
        // way.
        panels_->Items(i)->TakeParentColor();
        UpdatePanel(i, false);
      }
      break;
    case CM_FONTCHANGED:
    case CM_PARENTFONTCHANGED:
      for (int i = 0; i < panels_->Count(); ++i) {
        panels_->Items(i)->TakeParentFont();
        UpdatePanel(i, false);
      }
      break;
    default:
      break;
  }
}

}  // namespace qs

/*
 * Paints a skinned frame and drop button over a combo box and skinned scroll bars over its list,
 * while the system controls keep doing the real work. Attaching hooks the combo through the base
 * class, then its edit field and its list, so presses and paints in those parts also reach the
 * skin. Messages reach the controls first; what follows updates the hot, pressed and dropped flags
 * and repaints, and painting turns the flags into one state number and records the button's
 * rectangle for the next hit test. The drop-down list's skinner swallows non-client painting and
 * runs its own message loop while the thumb is dragged, during which the skinner itself may be
 * freed.
 */
#include "skin/SkinCombo.h"

#include <algorithm>

#include "platform/core/WinBase.h"
#include "platform/ctrls/ComboBox.h"
#include "platform/framework/Messages.h"
#include "platform/framework/Properties.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/Platform.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinScrollbarH.h"
#include "skin/WScrollbar.h"

namespace qs {

namespace {

void FrameWith(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

void FillWith(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A window point of a client point of `hwnd`.
POINT ClientToWindow(HWND hwnd, POINT p) {
  ::qs::ClientToScreen(hwnd, &p);
  // Screen coordinates are the meeting point: with the window at (100,200) and its client area
  // starting at (102,202), client point (5,5) becomes (107,207) on screen and (7,7) in the window.
  RECT wr;
  GetWindowRect(hwnd, &wr);
  return POINT{p.x - wr.left, p.y - wr.top};
}

}  // namespace

// ================================================================ the combo

TSkinComBox::TSkinComBox(TComponent* owner) : TSkinControl(owner) {}

TSkinComBox::~TSkinComBox() { ReleaseParts(); }

// Lets the parts go while this object is still whole. The destructor calls ReleaseParts again,
// which then finds no list skinner left to delete.
void TSkinComBox::BeforeDestruction() {
  ReleaseParts();
  TSkinControl::BeforeDestruction();
}

void TSkinComBox::ReleaseParts() {
  // The edit's hook captures this object, so it has to be gone before the object is.
  edit_.Detach();
  // The list's skinner is ours; it tells us as it goes.
  delete list_skinner_;
  list_skinner_ = nullptr;
}

// The list's skinner can be freed by someone else, for instance along with its window. Clearing
// the pointer here keeps ReleaseParts from deleting it a second time.
void TSkinComBox::Notification(TComponent* component, TOperation operation) {
  TSkinControl::Notification(component, operation);
  if (operation == opRemove && component == list_skinner_)
    list_skinner_ = nullptr;
}

void TSkinComBox::AttachControl(TFormSkinner* form_skinner,
                                TSkinData* skin_data, bool recolour, int kind) {
  // The base call returns silently when already attached, so without this check a second call
  // would build the parts twice. The check after it covers the base refusing, as it does when the
  // owner is not a control.
  if (Attached()) return;
  TSkinControl::AttachControl(form_skinner, skin_data, recolour, kind);
  if (Attached()) AttachParts();
}

void TSkinComBox::AttachWindow(HWND hwnd, TSkinData* skin_data,
                               TFormSkinner* form_skinner, int kind) {
  if (Attached()) return;
  TSkinControl::AttachWindow(hwnd, skin_data, form_skinner, kind);
  if (Attached()) AttachParts();
}

void TSkinComBox::AttachParts() {
  COMBOBOXINFO info;
  if (!IsWindow(Window()) || !GetComboBoxInfo(Window(), &info)) return;
  // The low two style bits hold the combo's type: 1 simple, 2 drop-down with an edit field, 3
  // drop-down list.
  const DWORD kind = DWORD(WindowLong(GWL_STYLE)) & 0x3;
  if (kind == CBS_SIMPLE) {
    // The list is a child of the combo, showing its bars inside it: the
    // bars get overlays, children of the combo's control.
    auto* host = dynamic_cast<TWinControl*>(Control());
    const LONG list_style =
        info.hwndList ? GetWindowLongW(info.hwndList, GWL_STYLE) : 0;
    if (host && (list_style & WS_CHILD) && !(list_style & WS_POPUP)) {
      auto* list = new TSkinScrollbarH(this);
      list_skinner_ = list;
      list->FreeNotification(this);
      list->SetHost(host);
      list->AttachWindow(info.hwndList, SkinData(), FormSkinner(), Kind());
    }
    // A simple combo has no drop button, so its edit field needs no hook.
    return;
  }
  if (info.hwndList) {
    // The list's skinner is owned by this one, but FreeNotification is what makes its removal
    // arrive in Notification. It takes the list as a bare window, with no framework control behind
    // it.
    auto* list = new TComboxScrollBar(this);
    list_skinner_ = list;
    list->FreeNotification(this);
    list->AttachWindow(info.hwndList, SkinData(), FormSkinner(), Kind());
  }
  // Presses in the edit field show the button pressed too, and the edit's
  // own painting is followed by the frame's.
  if (HWND edit = GetWindow(Window(), GW_CHILD)) {
    edit_.Attach(edit, [this](UINT msg, WPARAM wp, LPARAM lp) {
      return EditMessage(msg, wp, lp);
    });
  }
}

// Runs in the edit field's window procedure. Each path passes the message on exactly once; the
// skin's work comes after, so it lands on top of what the edit has done.
LRESULT TSkinComBox::EditMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (!SkinEnabled()) return edit_.CallNext(msg, wp, lp);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: {
      const LRESULT r = edit_.CallNext(msg, wp, lp);
      // A press or double click sets the flag and a release clears it, since all three messages
      // share this branch.
      pressed_ = msg != WM_LBUTTONUP;
      Repaint();
      return r;
    }
    case WM_PAINT: {
      const LRESULT r = edit_.CallNext(msg, wp, lp);
      // Only painted over: a repaint of the whole combo would have the edit
      // paint again.
      PaintWindow(nullptr);
      return r;
    }
    // The window is going for good, so the hook is dropped once the edit has handled its last
    // message.
    case WM_NCDESTROY: {
      const LRESULT r = edit_.CallNext(msg, wp, lp);
      edit_.Detach();
      return r;
    }
    default:
      return edit_.CallNext(msg, wp, lp);
  }
}

bool TSkinComBox::Focused() const {
  HWND focus = GetFocus();
  // With an editable combo the focus sits in the edit field, a child window, so testing the
  // combo's own handle alone would miss it.
  return focus && (focus == Window() || IsChild(Window(), focus));
}

// button_rect_ is in window coordinates and comes from the last paint, so the client point has to
// be converted first. Before the first paint the rectangle is empty and no point is hot.
void TSkinComBox::TrackHot(LPARAM lp) {
  const POINT p =
      ClientToWindow(Window(), POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
  const bool hot = IsWindowEnabled(Window()) && PtInRect(&button_rect_, p);
  // Mouse moves come in streams; repainting only on a change avoids a full repaint for each one.
  if (hot != hot_) {
    hot_ = hot;
    Repaint();
  }
  // A leave request is used up once it fires, so it is made again on moves over the button. The
  // WM_MOUSELEAVE it brings clears hot_ in AfterMessage.
  if (hot_) {
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = Window();
    TrackMouseEvent(&tme);
  }
}

// Called by WndProc after the combo has handled the message. Messages not listed go to the base,
// including WM_PAINT, which leads to PaintWindow and from there to PaintControl.
void TSkinComBox::AfterMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      pressed_ = true;
      Repaint();
      break;
    case WM_LBUTTONUP:
      pressed_ = false;
      Repaint();
      break;
    case WM_MOUSEMOVE:
      TrackHot(m.LParam);
      break;
    case CM_MOUSELEAVE:
    case WM_MOUSELEAVE:
      if (hot_) {
        hot_ = false;
        Repaint();
      }
      break;
    // The parent's WM_COMMAND comes back to the combo in this form, with the notification code in
    // the high word.
    case CN_COMMAND:
      // The list holds the mouse while it is dropped, so the button's
      // release never reaches the combo: closing ends the press. The
      // combo repaints itself as the list closes.
      if (HIWORD(m.WParam) == CBN_DROPDOWN) {
        dropped_ = true;
      } else if (HIWORD(m.WParam) == CBN_CLOSEUP) {
        dropped_ = false;
        pressed_ = false;
      }
      break;
    case WM_DRAWITEM:
    case WM_NCPAINT:
      Repaint();
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case CM_MOUSEENTER:
    case CM_EXIT:
      // A combo that draws itself outside its paint (the program's flat
      // combo does on these) is painted over again at once.
      PaintWindow(nullptr);
      break;
    default:
      TSkinControl::AfterMessage(m);
      break;
  }
}

void TSkinComBox::PaintControl(HDC dc, const RECT& rect) {
  if (!SkinData() || !IsWindow(Window())) return;
  TSkinDescription& skin = SkinData()->Skin();
  TDataSkinObject* button = skin.Element("ComboButton");
  // Without usable button art nothing is drawn, and the combo keeps the look it painted itself.
  if (!button || button->Map->Empty()) return;
  COMBOBOXINFO info;
  // A combo with a hidden button, such as a simple one, is left alone. If the query fails,
  // painting goes ahead as if the button were visible.
  if (GetComboBoxInfo(Window(), &info) &&
      (info.stateButton & STATE_SYSTEM_INVISIBLE)) {
    return;
  }
  // The clip region is narrowed further down; saving the DC here and restoring it on both ways out
  // keeps that from leaking to the caller.
  const int saved = SaveDC(dc);
  if (button->Style == 1) {
    PaintFlat(dc, rect, *button);
    RestoreDC(dc, saved);
    return;
  }
  const bool left = WindowLong(GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
  // Later lines override earlier ones: disabled beats pressed, and pressed beats focused or hot. A
  // disabled combo with pressed_ still set is therefore drawn in state 3.
  int state = 1;
  if (Focused() || hot_) state = 4;
  if (pressed_) state = 2;
  if (WindowLong(GWL_STYLE) & WS_DISABLED) state = 3;
  // With a scroll bar metric of 17 the button is 19 wide: in a combo 100 wide it spans 81 to 100
  // and the field 2 to 81. With the scroll bar on the left the button spans 0 to 19 and the field
  // 19 to 98.
  const int bw = GetSystemMetrics(SM_CXHSCROLL) + 2;
  const RECT b = left
                     ? RECT{rect.left, rect.top, rect.left + bw, rect.bottom}
                     : RECT{rect.right - bw, rect.top, rect.right, rect.bottom};
  button_rect_ = b;
  // The field keeps the control's own text.
  const RECT field =
      left ? RECT{b.right, rect.top + 2, rect.right - 2, rect.bottom - 2}
           : RECT{rect.left + 2, rect.top + 2, b.left, rect.bottom - 2};
  // The elements below may cover the whole rectangle; clipping the field out is what keeps the
  // text from being painted over.
  ExcludeClipRect(dc, field.left, field.top, field.right, field.bottom);
  if (button->Style == 2) {
    // The strip composed at loading: the sunken edge with the button at
    // its right end, kept at its size by the margins.
    DrawElement(dc, rect, *button, state);
  } else {
    if (TDataSkinObject* sunk = skin.Element("SunkEdge"))
      DrawElement(dc, rect, *sunk, state);
    DrawElement(dc, b, *button, state);
    if (TDataSkinObject* extra = skin.Element("ExtraImages"))
      DrawElement(dc, b, extra->Map.get(), false, false, true, extra->Frame,
                  state, RECT{});
  }
  painted_state_ = state;
  RestoreDC(dc, saved);
}

// Paints the flat look from outside in: a shadow line on the edge, a ring of background just
// inside it, and a background block that hides the system's button before the arrow cell goes on
// top. The caller saves and restores the DC.
void TSkinComBox::PaintFlat(HDC dc, const RECT& rect,
                            const TDataSkinObject& button) {
  const TSkinColors& colours = SkinData()->Skin().Colors();
  const bool left = WindowLong(GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR;
  const bool enabled = !(WindowLong(GWL_STYLE) & WS_DISABLED);
  // Here pressed comes first, then hot, then focused, and the disabled state is used only when
  // none of them holds.
  int state = Focused() ? 4 : enabled ? 1 : 3;
  if (pressed_)
    state = 2;
  else if (hot_)
    state = 4;
  const int cell_w = button.FrameWidth(), cell_h = button.FrameHeight();
  // The control's background: its own colour, else the window colour.
  COLORREF back = GetSysColor(COLOR_WINDOW);
  if (Control() && IsPublishedProp(*Control(), "Color"))
    back = ColorToRGB(TColor(GetOrdProp(*Control(), "Color")));
  RECT ring = rect;
  InflateRect(&ring, -1, -1);
  FrameWith(dc, ring, back);
  // For a combo 100 by 22 and a metric of 17, the block spans 81 to 98 across and 2 to 20 down.
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  const RECT area = left ? RECT{rect.left + 2, rect.top + 2, rect.left + 2 + cx,
                                rect.bottom - 2}
                         : RECT{rect.right - 2 - cx, rect.top + 2,
                                rect.right - 2, rect.bottom - 2};
  FillWith(dc, area, back);
  RECT arrow =
      left ? RECT{area.left, area.top, area.left + cell_w, area.bottom}
           : RECT{area.right - cell_w, area.top, area.right, area.bottom};
  // The arrow takes the cell's width at the block's outer side. With a metric of 17 and a cell 13
  // by 15 it spans 85 to 98 and 2 to 17; when the metric is not larger than the cell's height it
  // fills the block's height.
  if (cx > cell_h) arrow.bottom = arrow.top + cell_h;
  button_rect_ = arrow;
  FrameWith(dc, rect, ColorToRGB(colours.ButtonShadow));
  DrawStripFrame(dc, arrow, button.Map.get(), true, button.Frame, state);
  painted_state_ = state;
}

// ================================================================ the list

TComboxScrollBar::TComboxScrollBar(TComponent* owner) : TSkinControl(owner) {}

TComboxScrollBar::~TComboxScrollBar() = default;

bool TComboxScrollBar::BeforeMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_NCPAINT:
      // The system's bars are never drawn; ours are.
      PaintWindow(nullptr);
      m.Result = 0;
      return false;
    case WM_NCMOUSEMOVE:
      // Moves over the bars end here, so the list's own handling never reacts to them.
      if (m.WParam == HTHSCROLL || m.WParam == HTVSCROLL) {
        m.Result = 0;
        return false;
      }
      break;
    case WM_CANCELMODE:
      // A sent WM_CANCELMODE goes straight to the window procedure and never comes out of
      // PeekMessage, so this flag is how DragThumb learns of it.
      cancelled_ = true;
      break;
    case WM_NCLBUTTONDOWN: {
      // A press during a running drag must not start a second loop inside the first.
      if (m.WParam != HTVSCROLL || dragging_) break;
      SCROLLBARINFO info;
      if (!GetScrollBarInfo(Window(), OBJID_VSCROLL, &info) ||
          info.xyThumbBottom <= info.xyThumbTop) {
        break;
      }
      // The press and the bar's rectangle are both in screen coordinates, while the thumb's ends
      // count from the bar's top.
      const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
      const int at = p.y - info.rcScrollBar.top;
      // Presses on the arrows or the bare track go on to the list, which scrolls as usual.
      if (at < info.xyThumbTop || at >= info.xyThumbBottom) break;
      m.Result = 0;
      // The loop may free this object, so no member may be touched after it. Returning false makes
      // WndProc stop without using one either.
      DragThumb(p, info.xyThumbTop, info.xyThumbBottom - info.xyThumbTop);
      return false;
    }
    default:
      break;
  }
  return TSkinControl::BeforeMessage(m);
}

void TComboxScrollBar::DragThumb(POINT press, int thumb_top, int thumb_length) {
  // The loop dispatches messages: this skinner may go with its combo.
  const std::shared_ptr<bool> alive = AliveToken();
  const HWND list = Window();
  SCROLLINFO si;
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  SCROLLBARINFO info;
  if (!GetScrollInfo(list, SB_VERT, &si) ||
      !GetScrollBarInfo(list, OBJID_VSCROLL, &info)) {
    return;
  }
  // This must be the same metric that PaintBar passes as the arrow size, or the drawn thumb and
  // the computed position would drift apart.
  const int arrow = GetSystemMetrics(SM_CXHSCROLL);
  const int track = info.rcScrollBar.bottom - info.rcScrollBar.top - 2 * arrow;
  const int room = track - thumb_length;
  const int page = int(si.nPage);
  int pos = si.nPos;
  // Set before the first paint, because PaintBar places the thumb by these fields. Starting at the
  // pressed position keeps the thumb from jumping.
  dragging_ = true;
  cancelled_ = false;
  drag_thumb_start_ = thumb_top;
  SetCapture(list);
  PaintWindow(nullptr);
  auto gone = [&] { return !*alive || !IsWindow(list); };
  for (;;) {
    // Once the skinner or the list is gone the loop returns without any clean-up, since that would
    // touch freed members or a dead window.
    if (gone()) return;
    if (cancelled_ || GetCapture() != list || !IsWindowVisible(list)) break;
    MSG msg;
    // With the queue empty the loop sleeps until input arrives. A failed wait, or no platform,
    // ends the drag through the normal clean-up.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      Platform* platform = Platform::Current();
      if (!platform || !platform->WaitForInput(UINT64_MAX)) break;
      continue;
    }
    if (msg.message == WM_QUIT) {
      // Left for the loop that waits for it.
      PostQuitMessage(int(msg.wParam));
      break;
    }
    // The release has been taken from the queue and is not dispatched.
    if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) break;
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
      DispatchMessageW(&msg);
      if (gone()) return;
      // Client and non-client moves carry different coordinates, so the cursor is read in screen
      // coordinates, as the press was.
      POINT now;
      GetCursorPos(&now);
      // How far the thumb's top now lies from the track's start.
      const int travel = std::clamp(thumb_top - arrow + (now.y - press.y), 0,
                                    std::max(room + 1, 0));
      int next;
      // Range 0 to 99, page 10 and room 100 give a last position of 99 - 10 + 1 = 90. A travel of
      // 50 gives 50 * 89 / 100, rounded to 45; a travel of 100 gives 89, and the one extra pixel
      // allowed above gives 90.
      if (page > 0) {
        next = si.nMin +
               (room > 0 ? MulDiv(travel, si.nMax - si.nMin - page, room) : 0);
        next = std::min(next, si.nMax - page + 1);
      } else {
        next = si.nMin +
               (track > 0 ? MulDiv(travel, si.nMax - si.nMin, track) : 0);
        next = std::min(next, si.nMax);
      }
      next = std::max(next, si.nMin);
      // The extra pixel counts for the position only; the drawn thumb stops short of the lower
      // arrow.
      drag_thumb_start_ = arrow + std::min(travel, std::max(room, 0));
      // The list scrolls only when the position changes, but the bar is repainted on each move so
      // that the thumb follows the cursor between positions.
      if (next != pos) {
        pos = next;
        SendMessageW(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
        if (gone()) return;
      }
      PaintWindow(nullptr);
      continue;
    }
    // This catches a posted WM_CANCELMODE for any window; one sent to the list is seen through
    // cancelled_.
    const bool cancel = msg.message == WM_CANCELMODE;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (cancel) break;
  }
  // Cleared first, so paints caused by the messages below show the thumb where the list reports
  // it. Sending the final position and releasing the capture both run other code, hence the check
  // after each.
  dragging_ = false;
  SendMessageW(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
  if (gone()) return;
  PostMessageW(list, WM_VSCROLL, SB_ENDSCROLL, 0);
  if (GetCapture() == list) ReleaseCapture();
  if (gone()) return;
  PaintWindow(nullptr);
}

void TComboxScrollBar::PaintControl(HDC dc, const RECT& rect) {
  if (!SkinData() || !IsWindow(Window())) return;
  // The border the list's own non-client painting would have drawn.
  if (WindowLong(GWL_STYLE) & WS_BORDER)
    FrameWith(dc, rect, GetSysColor(COLOR_WINDOWFRAME));
  RECT wr;
  GetWindowRect(Window(), &wr);
  PaintBar(dc, OBJID_VSCROLL, wr);
  PaintBar(dc, OBJID_HSCROLL, wr);
  // The square where two visible bars meet belongs to neither, so it is filled with the face
  // colour.
  SCROLLBARINFO v, h;
  if (GetScrollBarInfo(Window(), OBJID_VSCROLL, &v) &&
      GetScrollBarInfo(Window(), OBJID_HSCROLL, &h) &&
      !(v.rgstate[0] & STATE_SYSTEM_INVISIBLE) &&
      !(h.rgstate[0] & STATE_SYSTEM_INVISIBLE)) {
    RECT corner{v.rcScrollBar.left, h.rcScrollBar.top, v.rcScrollBar.right,
                h.rcScrollBar.bottom};
    OffsetRect(&corner, -wr.left, -wr.top);
    FillFace(dc, corner);
  }
}

void TComboxScrollBar::PaintBar(HDC dc, LONG which, const RECT& window) {
  SCROLLBARINFO info;
  if (!GetScrollBarInfo(Window(), which, &info) ||
      (info.rgstate[0] & STATE_SYSTEM_INVISIBLE)) {
    return;
  }
  RECT r = info.rcScrollBar;
  // The system reports the bar in screen coordinates, while the DC starts at the window's corner.
  OffsetRect(&r, -window.left, -window.top);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  TSkinBarLook look;
  look.vertical = which == OBJID_VSCROLL;
  look.disabled = !IsWindowEnabled(Window()) ||
                  (info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
  // The thumb where the list's bar has it (where presses find it), or
  // under the cursor while it is dragged.
  look.thumb = !look.disabled && info.xyThumbBottom > info.xyThumbTop;
  look.thumb_start = info.xyThumbTop;
  look.thumb_end = info.xyThumbBottom;
  if (look.vertical && dragging_) {
    look.hot_part = TWScrollbar::kThumb;
    look.dragging = true;
    // The end is computed before the start is overwritten, as it needs the old length: a thumb
    // reported at 40 to 60 and dragged to 75 is drawn from 75 to 95.
    look.thumb_end = drag_thumb_start_ + (look.thumb_end - look.thumb_start);
    look.thumb_start = drag_thumb_start_;
  }
  // Both bars share this buffer, so it is resized when their sizes differ. Composing the bar there
  // first keeps half-drawn stages off the screen.
  if (buffer_->Width() != w || buffer_->Height() != h) buffer_->SetSize(w, h);
  HDC b = buffer_->Canvas()->Handle();
  PaintSkinScrollBar(b, w, h, GetSystemMetrics(SM_CXHSCROLL), SkinData(), look);
  BitBlt(dc, r.left, r.top, w, h, b, 0, 0, SRCCOPY);
}

}  // namespace qs

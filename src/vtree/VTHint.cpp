// Hints and cell tooltips: when the tree shows one, where and with which
// text (the framework asks before every hint), and the tree's hint window.
#include "vtree/VTHint.h"

#include <algorithm>

#include "platform/framework/Forms.h"

namespace qs {

namespace {
// Decides whether the tree shows a hint at the pointer, and measures, paints and animates the
// window that shows it. HintShow answers the framework's request and passes the address of
// hint_data_; CalcHintRect copies that record, fetches the text and returns the size;
// ActivateHintData then shows the window, at once or by fade or slide. Activation relies on the
// copy and the text height left by CalcHintRect, so measuring comes first. Animation steps process
// messages, so the hint can be hidden, replaced or freed in the middle of one. ForgetHintNode cuts
// the link when a node or the tree goes.
std::u16string ShortHint(const std::string& hint) {
  return Utf8ToUtf16(std::string_view(hint).substr(0, hint.find('|')));
}
}  // namespace

// ------------------------------------------------------------------ window

TVirtualTreeHintWindow::TVirtualTreeHintWindow(TComponent* owner)
    : THintWindow(owner) {
  // Frames are copied and blended between these three, so they share one pixel format.
  for (TBitmap* b : {&background_buffer_, &draw_buffer_, &target_})
    b->SetPixelFormat(pf32bit);
}

// The step callback in ActivateHintData holds its own reference to this flag and can read it after
// the window is gone.
TVirtualTreeHintWindow::~TVirtualTreeHintWindow() { *alive_ = false; }

void TVirtualTreeHintWindow::CreateParams(TCreateParams& params) {
  THintWindow::CreateParams(params);
  // No frame: the window paints its own one-pixel border.
  params.Style = WS_POPUP;
  // The style is replaced whole, while the extended style loses this one bit and keeps the rest of
  // what the base set.
  params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

// A header hint carries no node, so it is laid out as a plain hint even when the tree's mode is
// hmTooltip.
bool TVirtualTreeHintWindow::IsTooltip() const {
  return has_data_ && data_.Tree && data_.Node &&
         data_.Tree->HintMode() == hmTooltip;
}

// A tooltip lies over the cell text and therefore uses the tree's font. Measuring and painting
// must both take the font from here, or the text would not fit its window.
HFONT TVirtualTreeHintWindow::TextFont() {
  if (IsTooltip()) return data_.Tree->Font()->Handle();
  return Screen ? Screen->HintFont()->Handle()
                : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Returns an empty rectangle for "show nothing", which ActivateHintData turns into a cancel. With
// `data` given, its Tree must be set, as it is used without a test.
RECT TVirtualTreeHintWindow::CalcHintRect(int max_width, std::string_view hint,
                                          void* data) {
  if (!data) {
    has_data_ = false;
    data_ = TVTHintData{};
    return THintWindow::CalcHintRect(max_width, hint, data);
  }
  // A copy, because the tree refills its record for the next request. Text, alignment and line
  // break style are changed in the copy alone.
  data_ = *static_cast<const TVTHintData*>(data);
  has_data_ = true;
  TBaseVirtualTree* tree = data_.Tree;
  TVirtualTreeColumns* columns = tree->Header()->Columns();
  data_.Alignment =
      static_cast<uint8_t>(columns->IsValidColumn(data_.Column)
                               ? columns->Items(data_.Column)->Alignment()
                               : tree->Alignment());
  // Asked after data_ and has_data_ are set, since IsTooltip reads both.
  const bool tooltip = IsTooltip();
  // A default text, from a header button or the control's hint, goes before the text of the node.
  if (data_.DefaultHint.empty()) {
    data_.HintText = tooltip ? tree->DoGetNodeTooltip(data_.Node, data_.Column,
                                                      data_.LineBreakStyle)
                             : tree->DoGetNodeHint(data_.Node, data_.Column,
                                                   data_.LineBreakStyle);
  } else {
    data_.HintText = data_.DefaultHint;
  }
  RECT r{};
  if (data_.HintText.empty()) return r;  // no text, no hint

  // Measured on a memory DC, which needs no window handle. The return for an empty text lies
  // before this line and leaves nothing to release.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old_font = SelectObject(dc, TextFont());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  text_height_ = tm.tmHeight;
  const std::u16string& text = data_.HintText;
  const int length = static_cast<int>(text.size());
  if (tooltip) {
    PVirtualNode node = data_.Node;
    // hlbDefault is settled here by the node's vsMultiline; PaintHint later reads the settled
    // value through MultiLine().
    if (data_.LineBreakStyle == hlbDefault)
      data_.LineBreakStyle =
          node->Has(vsMultiline) ? hlbForceMultiLine : hlbForceSingleLine;
    if (data_.LineBreakStyle == hlbForceSingleLine) {
      r = tree->GetDisplayRect(node, data_.Column, true, true);
      // Leaves the pixel row of the grid line uncovered.
      if (tree->HasOption(toShowHorzGridLines)) --r.bottom;
    } else {
      r = tree->GetDisplayRect(node, data_.Column, false, true);
      RECT measured = r;
      DrawTextW(dc, text.c_str(), length, &measured,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      r.right = measured.right + tree->TextMargin() + 1;
      // DT_CALCRECT draws nothing and fits the rectangle to the wrapped text. A row of 18 pixels
      // counts as showing text 20 pixels high (18 + 2 >= 20); 21 pixels bring the tooltip.
      r.bottom = measured.bottom;
      // The whole wrapped text is visible in the row: no tooltip.
      if (static_cast<int>(tree->NodeHeight(node)) + 2 >= r.bottom - r.top &&
          r.left >= 0 && r.top >= 0 && r.right <= tree->ClientWidth() + 3 &&
          r.bottom <= tree->ClientHeight() + 3)
        r = RECT{};
    }
    // Adds the frame and moves the corner to -1, -1: {50, 20, 150, 38} becomes {-1, -1, 101, 19}.
    // As HintShow puts HintPos at the text's corner, the frame falls one pixel outside the text.
    if (!IsRectEmpty(&r)) {
      InflateRect(&r, 1, 1);
      OffsetRect(&r, -1 - r.left, -1 - r.top);
    }
  } else {
    r = RECT{0, 0, max_width, text_height_};
    // Without DT_WORDBREAK, lines end where the text breaks them and max_width does not wrap. Text
    // of 100 by 16 pixels with a margin of 4 gives 110 by 22.
    DrawTextW(dc, text.c_str(), length, &r, DT_CALCRECT | DT_NOPREFIX);
    r.bottom += 6;
    r.right += 2 * tree->TextMargin() + 2;
  }
  // The font must be out of the DC before the DC is deleted.
  SelectObject(dc, old_font);
  DeleteDC(dc);
  return r;
}

// Returns after the animation has run, not when the window appears. A plain hint has no tree and
// is shown without animation.
void TVirtualTreeHintWindow::ActivateHintData(RECT rect, std::string_view hint,
                                              void* data) {
  if (IsRectEmpty(&rect)) {
    if (Application) Application->CancelHint();
    return;
  }
  TBaseVirtualTree* tree = has_data_ ? data_.Tree : nullptr;
  const bool was_animating = tree && tree->InState(tsInAnimation);
  // An earlier animation may still be running further down the call stack. Its flag comes off for
  // this hint's own run, and the last lines here tell it to stop.
  if (was_animating) tree->DoStateChange({}, {tsInAnimation});
  animation_ = tree ? tree->DoGetAnimationType() : hatNone;
  if (animation_ == hatFade || animation_ == hatSlide) {
    // The place the window will take on the desktop, and the screen there
    // before it shows: the first frames show it unchanged.
    RECT desk = Screen ? Screen->DesktopRect() : RECT{0, 0, 1 << 14, 1 << 14};
    // Right and bottom come first, so that a hint larger than the desktop keeps its left and top
    // edges in view. On a desktop 1000 wide, 950..1100 moves to 850..1000.
    if (rect.right > desk.right) OffsetRect(&rect, desk.right - rect.right, 0);
    if (rect.bottom > desk.bottom)
      OffsetRect(&rect, 0, desk.bottom - rect.bottom);
    if (rect.left < desk.left) OffsetRect(&rect, desk.left - rect.left, 0);
    if (rect.top < desk.top) OffsetRect(&rect, 0, desk.top - rect.top);
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    for (TBitmap* b : {&background_buffer_, &draw_buffer_, &target_})
      b->SetSize(w, h);
    // Pending painting must reach the screen before it is copied, or the first frames would show
    // an old picture.
    if (tree->HandleAllocated()) UpdateWindow(tree->Handle());
    GdiFlush();
    HDC screen = GetDC(nullptr);
    BitBlt(background_buffer_.Canvas()->Handle(), 0, 0, w, h, screen, rect.left,
           rect.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    PaintHint(draw_buffer_.Canvas()->Handle(), RECT{0, 0, w, h});
    // Step 0 makes Paint show the plain background until the first step arrives.
    step_ = 0;
  } else {
    animation_ = hatNone;
  }
  // Placed inside the desktop, shown topmost without activation, painted
  // (the first frame of an animation: what lay under it).
  THintWindow::ActivateHintData(rect, hint, data);
  if (animation_ == hatNone) return;
  const unsigned duration = tree->AnimationDuration();
  std::shared_ptr<bool> alive = alive_;
  // `this` may be dangling when a step is called, so the shared flag is tested first and
  // AnimationStep is not entered once it is false.
  auto step = [this, alive](int s, int size) {
    return *alive && AnimationStep(s, size);
  };
  // A fade counts to 255, the full opacity; a slide counts pixel rows up to the window's height.
  if (animation_ == hatFade)
    tree->Animate(255, 2 * duration, step);
  else
    tree->Animate(unsigned(Height()), duration, step);
  // The window may have been freed during the animation: no member may be read before this test.
  if (!*alive) return;
  // Whatever stopped the animation, the hint now shows whole.
  if (animation_ != hatNone) {
    animation_ = hatNone;
    if (HandleAllocated() && IsWindowVisible(Handle()))
      InvalidateRect(Handle(), nullptr, FALSE);
  }
  // This hint replaced one that was still coming in: that one stops.
  if (was_animating && HandleAllocated())
    tree->DoStateChange({tsCancelHintAnimation});
}

// False ends the animation. Hiding the window clears has_data_, so a hidden hint stops here as
// well.
bool TVirtualTreeHintWindow::AnimationStep(int step, int step_size) {
  if (!HandleAllocated() || !IsWindowVisible(Handle()) || !has_data_ ||
      !data_.Tree || data_.Tree->InState(tsCancelHintAnimation))
    return false;
  // The closing call (no step size) shows the whole hint.
  step_ = step_size == 0 ? -1 : step;
  HDC dc = GetDC(Handle());
  PaintFrame(dc, step_);
  ReleaseDC(Handle(), dc);
  // Input goes on meanwhile: typing reaches the tree, a move may end the
  // hint.
  if (Application) Application->ProcessMessages();
  // The messages may have freed this window, so nothing of it is touched after them.
  return true;
}

void TVirtualTreeHintWindow::PaintFrame(HDC dc, int step) {
  const int w = draw_buffer_.Width(), h = draw_buffer_.Height();
  HDC draw = draw_buffer_.Canvas()->Handle();
  HDC back = background_buffer_.Canvas()->Handle();
  if (step < 0 || animation_ == hatNone) {
    BitBlt(dc, 0, 0, w, h, draw, 0, 0, SRCCOPY);
  } else if (animation_ == hatSlide) {
    // The hint's lower `step` rows at the top, the screen below them.
    const int shown = std::clamp(step, 0, h);
    // Height 20 at step 5: hint rows 15 to 19 land on rows 0 to 4, and the screen's rows 5 to 19
    // stay where they were.
    BitBlt(dc, 0, 0, w, shown, draw, 0, h - shown, SRCCOPY);
    BitBlt(dc, 0, shown, w, h - shown, back, 0, shown, SRCCOPY);
  } else {
    HDC target = target_.Canvas()->Handle();
    // Each frame starts from the untouched background, otherwise the blends would add up. The mix
    // is built in target_ and reaches the window in one copy.
    BitBlt(target, 0, 0, w, h, back, 0, 0, SRCCOPY);
    AlphaBlend(draw, target, RECT{0, 0, w, h}, POINT{0, 0}, bmConstantAlpha,
               MulDiv(step, 256, 255), 0);
    BitBlt(dc, 0, 0, w, h, target, 0, 0, SRCCOPY);
  }
}

bool TVirtualTreeHintWindow::IsHintMsg(const MSG& msg) const {
  if (msg.message == WM_NCMOUSEMOVE ||
      (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
    return false;
  return THintWindow::IsHintMsg(msg);
}

// Also called when just the shown node goes. With has_data_ false, Paint falls back to the base
// class and a running animation ends at its next step.
void TVirtualTreeHintWindow::TreeGone(TBaseVirtualTree* tree) {
  if (data_.Tree != tree) return;
  data_ = TVTHintData{};
  has_data_ = false;
}

void TVirtualTreeHintWindow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND:
      m.Result = 1;  // Paint covers every pixel
      return;
    case WM_NCPAINT:
      m.Result = 0;
      return;
    case WM_SHOWWINDOW:
      if (m.WParam == 0) {
        // A hint that goes while it comes in stops its animation.
        if (animation_ != hatNone && has_data_ && data_.Tree &&
            data_.Tree->InState(tsInAnimation))
          data_.Tree->DoStateChange({tsCancelHintAnimation});
        // Cleared after the state change above, which still needs data_.Tree. A hidden window then
        // holds no pointer into the tree.
        data_ = TVTHintData{};
        has_data_ = false;
      }
      break;
    case WM_DESTROY:
      data_ = TVTHintData{};
      has_data_ = false;
      break;
    default:
      break;
  }
  THintWindow::Dispatch(m);
}

void TVirtualTreeHintWindow::Paint() {
  if (!has_data_ || !data_.Tree) {
    THintWindow::Paint();
    return;
  }
  HDC dc = Canvas()->Handle();
  // A repaint during the animation repeats the current frame; painting the finished hint here
  // would make it flash up early.
  if (animation_ != hatNone) {
    // Before the first step the window shows the screen it covers.
    PaintFrame(dc, step_);
    return;
  }
  PaintHint(dc, ClientRect());
}

// Used for the off-screen picture and for the window itself. Needs data_.Tree, which both callers
// have tested.
void TVirtualTreeHintWindow::PaintHint(HDC dc, RECT r) {
  // clInfoBk inside a black one-pixel frame.
  HBRUSH back = CreateSolidBrush(ColorToRGB(clInfoBk));
  FillRect(dc, &r, back);
  DeleteObject(back);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  InflateRect(&r, -1, -1);
  const bool tooltip = IsTooltip();
  HGDIOBJ old_font = SelectObject(dc, TextFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(clInfoText));
  UINT flags = DT_NOPREFIX;
  if (tooltip && MultiLine()) {
    flags |= DT_WORDBREAK;
    r.top = 1;
  } else if (tooltip) {
    // Centers the line inside the frame: rows 1 to 19 and a text height of 14 give (18 - 14) / 2 +
    // 1 = 3.
    r.top = (r.bottom - r.top - text_height_) / 2 + r.top;
  } else {
    // Belongs to the 6 pixels CalcHintRect adds to the height: two above the text, four below,
    // frame included.
    r.top = 2;
  }
  r.left += data_.Tree->TextMargin();
  DrawTextW(dc, data_.HintText.c_str(), static_cast<int>(data_.HintText.size()),
            &r, flags);
  SelectObject(dc, old_font);
}

// ------------------------------------------------------------------ tree

THintWindowClass TBaseVirtualTree::GetHintWindowClass() {
  return &TVirtualTreeHintWindow::Create;
}

// Resolves hatSystemDefault into a concrete type. Switched-off animation wins over the fade
// setting, and a failed query leaves FALSE, which means no animation, or a slide instead of a
// fade.
THintAnimationType TBaseVirtualTree::DoGetAnimationType() {
  if (hint_animation_ != hatSystemDefault) return hint_animation_;
  BOOL animate = FALSE, fade = FALSE;
  SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animate, 0);
  if (!animate) return hatNone;
  SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0);
  return fade ? hatFade : hatSlide;
}

// Gives each node the control's own hint and leaves the choice of line breaks to CalcHintRect.
std::u16string TBaseVirtualTree::DoGetNodeHint(
    PVirtualNode /*node*/, TColumnIndex /*column*/,
    TVTTooltipLineBreakStyle& style) {
  style = hlbDefault;
  return Utf8ToUtf16(Hint());
}

std::u16string TBaseVirtualTree::DoGetNodeTooltip(
    PVirtualNode node, TColumnIndex column, TVTTooltipLineBreakStyle& style) {
  return DoGetNodeHint(node, column, style);
}

// A null node stands for the whole tree. The window's copy is tested apart from hint_data_,
// because it may belong to another node or another tree, whose hint must stay.
void TBaseVirtualTree::ForgetHintNode(PVirtualNode node) {
  // Cheap for the common case: called for every node that is freed.
  if (node && hint_data_.Node != node) return;
  if (node) hint_data_.Node = nullptr;
  if (!Application) return;
  auto* window =
      dynamic_cast<TVirtualTreeHintWindow*>(Application->HintWindow());
  if (!window || window->HintData().Tree != this) return;
  if (node && window->HintData().Node != node) return;
  // Done before the cancel, so that the hide it causes finds no tree to call back into.
  window->TreeGone(this);
  Application->CancelHint();
  // Otherwise HintShow would take the pointer for still being inside a shown hint and return
  // early.
  last_hint_rect_ = RECT{};
  DoStateChange({}, {tsHint});
}

// Returns 0 to show a hint and 1 for none. With own_hint set, the tree's window and record are
// used; without it, a result of 0 leaves the framework's standard window with HintStr.
LRESULT TBaseVirtualTree::HintShow(THintInfo& info) {
  LRESULT result = 1;  // no hint
  const POINT cp = info.CursorPos;
  // Still inside the area of the hint already shown: it stays.
  if (PtInRect(&last_hint_rect_, cp)) return result;
  THitInfo hit;
  GetHitTestInfoAt(cp.x, cp.y, true, hit);

  bool permitted;
  // While a node is edited, the other nodes keep their hints. Otherwise the form or the
  // application must be active or, without a form, the tree focused.
  if (IsEditing()) {
    permitted = hit.HitNode != edit_node_;
  } else if (TCustomForm* form = GetParentForm(this)) {
    permitted = form->Active() || (Application && Application->Active());
  } else {
    permitted = Focused();
  }
  const bool drawing_selection =
      InState(tsDrawSelPending) || InState(tsDrawSelecting);
  bool own_hint = false;
  if (!GetCapture() && ShowHint() && !Dragging() && !drawing_selection &&
      !InState(tsScrolling) && header_->States() == 0 && permitted) {
    result = 0;
    info.HintStr.clear();
    // The record outlives the request: a header text left in it would replace the text of the next
    // node.
    hint_data_.DefaultHint.clear();
    TVirtualTreeColumns* columns = header_->Columns();
    if (columns->Count() > 0 && header_->HasOption(hoShowHint) &&
        header_->InHeader(cp)) {
      // Over a header button: its column's hint.
      int left = 0, right = 0;
      TColumnIndex column =
          columns->GetColumnAndBounds(POINT{cp.x, 0}, left, right);
      // The header lies above the client area: with a height of 17 it covers y from -17 to 0.
      RECT r{left, -static_cast<int>(header_->Height()), right, 0};
      info.CursorRect = r;
      info.HintPos.y =
          std::max<int>(info.HintPos.y, ClientToScreen(POINT{0, r.bottom}).y);
      // GetKeyState is negative while the key is down, so a pressed left button means no header
      // hint.
      if (column >= 0 && GetKeyState(VK_LBUTTON) >= 0) {
        hint_data_.DefaultHint = columns->Items(column)->Hint();
        if (hint_data_.DefaultHint.empty())
          result = 1;
        else
          own_hint = true;
      } else {
        result = 1;
      }
      // Drops the node under the pointer, so the window treats this as a plain hint and not as a
      // cell tooltip.
      hit = THitInfo{};
      hit.HitColumn = column;
    } else if (hint_mode_ == hmDefault) {
      // The framework's standard hint with the control's short hint.
      info.HintStr = Utf16ToUtf8(ShortHint(Hint()));
    } else if (hit.HitNode && hit.HitColumn >= NoColumn) {
      int left = 0, right = ClientWidth();
      if (columns->IsValidColumn(hit.HitColumn)) {
        columns->GetColumnBounds(hit.HitColumn, left, right);
        // Text may run on over empty cells to the right. With columns ending at 100, 150 and 220
        // and the second one empty, right moves from 100 to 150.
        if (HasOption(toAutoSpanColumns))
          for (TColumnIndex next = columns->GetNextVisibleColumn(hit.HitColumn);
               next >= 0 && DoGetCellIsEmpty(hit.HitNode, next);
               next = columns->GetNextVisibleColumn(next)) {
            int l = 0, r = 0;
            columns->GetColumnBounds(next, l, r);
            right = r;
          }
      }
      if (hint_mode_ == hmTooltip) {
        RECT r;
        bool show;
        if (!hit.HitNode->Has(vsMultiline)) {
          r = GetDisplayRect(hit.HitNode, hit.HitColumn, true, true);
          // Only text that is cut off: by the column, the client area's
          // right or bottom edge, or above the client area.
          show = PtInRect(&r, cp) && cp.x >= left && cp.x < right &&
                 (std::min(right, ClientWidth()) < r.right ||
                  r.left < std::max(left, 0) || ClientHeight() < r.bottom ||
                  r.top < 0);
        } else {
          // Whether wrapped text is cut off is not decided here: CalcHintRect measures it and
          // returns an empty rectangle if it shows whole.
          r = GetDisplayRect(hit.HitNode, hit.HitColumn, true, false);
          show = (hit.HitPositions & hpOnLabel) != 0;
        }
        if (show) {
          info.HintPos = ClientToScreen(POINT{r.left, r.top});
          info.CursorRect = r;
          own_hint = true;
        } else {
          result = 1;
        }
      } else {
        RECT r = GetDisplayRect(hit.HitNode, hit.HitColumn, false, false);
        r.left = left;
        r.right = right;
        // The rectangle spans the cell with its empty neighbours, and the hint is placed at least
        // two pixels below the row.
        info.CursorRect = r;
        info.HintPos.y = std::max<int>(info.HintPos.y,
                                       ClientToScreen(POINT{0, r.bottom}).y) +
                         2;
        own_hint = true;
      }
    } else if (hint_mode_ == hmHintAndDefault) {
      // ShortHint keeps what stands before the first '|': "Open|Opens a file" gives "Open". A hint
      // without a bar is taken whole.
      hint_data_.DefaultHint = ShortHint(Hint());
      if (hint_data_.DefaultHint.empty())
        result = 1;
      else
        own_hint = true;
    } else {
      result = 1;
    }
  }
  if (own_hint && result == 0) {
    info.HintWindowClass = GetHintWindowClass();
    hint_data_.Tree = this;
    hint_data_.Node = hit.HitNode;
    hint_data_.Column = hit.HitColumn;
    hint_data_.HintRect = info.CursorRect;
    hint_data_.LineBreakStyle = hlbDefault;
    last_hint_rect_ = info.CursorRect;
    info.HintData = &hint_data_;
  } else {
    // An empty rectangle contains no point, so the next request is judged afresh.
    last_hint_rect_ = RECT{};
  }
  if (result == 0)
    DoStateChange({tsHint});
  else
    DoStateChange({}, {tsHint});
  return result;
}

// Sets the pause to 0 for cell tooltips and over the header; elsewhere the framework's value
// stays.
void TBaseVirtualTree::HintShowPause(int* pause) {
  if (!pause) return;
  if (hint_mode_ == hmTooltip) {
    *pause = 0;
    return;
  }
  POINT p{};
  GetCursorPos(&p);
  p = ScreenToClient(p);
  if (header_->Columns()->Count() > 0 && header_->HasOption(hoShowHint) &&
      header_->InHeader(p))
    *pause = 0;
}

}  // namespace qs

/*
 * Opens borderless notification windows and drives each one through slide in, wait and slide out
 * with three timers. The component picks the task bar side and the stack offset, creates a window,
 * copies its settings into it with Setup and then starts it with PopUp, which needs the size and
 * margins Setup stored. From there ScrollTick, ExitTick and ScrollDownTick hand over to one
 * another until ClosePopUp ends the window. Closing reports back through PopUpClosed, which
 * updates the list and the open count. Either side may go first, so each drops its pointer to the
 * other.
 */
#include "controls/NotifierPopUp.h"

#include <algorithm>

#include "platform/shell/ShellApi.h"

namespace qs {

namespace {

constexpr UINT kScrollStep = 25;  // ms between two steps of a slide

RECT WorkArea() {
  // Zeroed first, so a failed query yields an empty rectangle instead of stack garbage.
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// Runs `f` on scope exit.
template <class F>
struct ScopeExit {
  F f;
  // Runs during stack unwinding too, so state is restored even when an event handler throws.
  ~ScopeExit() { f(); }
};
template <class F>
ScopeExit(F) -> ScopeExit<F>;

}  // namespace

int NotifierTaskBarEdge() {
  APPBARDATA data;
  if (!SHAppBarMessage(ABM_GETTASKBARPOS, &data)) return 3;
  const RECT& r = data.rc;
  // Equal left and top mean the bar starts in the screen's origin corner, so only its shape tells
  // left (taller than wide) from top. Otherwise the larger offset decides: a bar at left 0, top
  // 1040 gives 3, one at left 1880, top 0 gives 2.
  if (r.left == r.top) return r.bottom - r.top > r.right - r.left ? 0 : 1;
  return r.left < r.top ? 3 : 2;
}

// ---------------------------------------------------------------------------
// TNotifierPopUp

TNotifierPopUp::TNotifierPopUp(TComponent* owner) : TComponent(owner) {
  hover_font_.SetStyle(TFontStyles{fsUnderline});
  hover_font_.SetColor(clBlue);
  title_font_.SetStyle(TFontStyles{fsBold});
}

TNotifierPopUp::~TNotifierPopUp() = default;

void TNotifierPopUp::BeforeDestruction() {
  // The windows outlive the component by a message at most: they are told
  // to go and forget it now.
  std::vector<TfrmNotifierPopUp*> popups = popups_;
  // Walks a copy, because ClosePopUp leads back to PopUpClosed, which erases from popups_.
  for (TfrmNotifierPopUp* popup : popups) popup->ClosePopUp();
  TComponent::BeforeDestruction();
}

void TNotifierPopUp::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Covers a window destroyed without passing through ClosePopUp, which would otherwise leave a
  // dangling pointer in the list.
  if (operation == opRemove) std::erase(popups_, component);
}

void TNotifierPopUp::SetScrollSpeed(int v) {
  // The lower bound keeps the slides moving: with a step of 0 neither ScrollTick nor
  // ScrollDownTick would reach its end.
  scroll_speed_ = std::clamp(v, 1, 50);
}

// The system font name is applied at the moment of this call. Taking npoSystemFont out later does
// not bring the earlier names back, and a font name set afterwards stays in force.
void TNotifierPopUp::SetOptions(TNotifierPopupOptions v) {
  options_ = v;
  if (!options_.Contains(npoSystemFont)) return;
  NONCLIENTMETRICSW metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics,
                             0)) {
    return;
  }
  // Just the face name is taken over; size, style and colour of the three fonts stay, so the title
  // remains bold and the hover text underlined.
  std::string name = Utf16ToUtf8(metrics.lfMessageFont.lfFaceName);
  if (name.empty()) return;
  font_.SetName(name);
  hover_font_.SetName(name);
  title_font_.SetName(name);
}

bool TNotifierPopUp::ShowPopUp() {
  int edge = NotifierTaskBarEdge();
  // A task bar that moved starts a new stack. Windows still open at the old side keep their old
  // stack number and no longer count.
  if (edge != last_edge_) {
    last_edge_ = edge;
    open_count_ = 0;
  }
  const RECT area = WorkArea();
  // The first window of a stack is shown without a room test. With the default sizes and a work
  // area from 0 to 1040 at the bottom edge, the offset may be at most 1040 - 2 - 121 = 917.
  // Offsets grow by 123, so the eighth window at 861 fits and a ninth at 984 is refused.
  if (open_count_ > 0) {
    // The next window must lie inside the work area on the axis the stack
    // grows along: downwards from a top task bar, upwards otherwise.
    bool fits =
        edge == 1
            ? area.top + popup_start_y_ + stack_offset_ + height_ <= area.bottom
            : area.bottom - popup_start_y_ - height_ - stack_offset_ >=
                  area.top;
    if (!fits) return false;
  } else {
    // The offset returns to the corner here alone, once the count has dropped to 0. A place freed
    // in the middle of a stack is not used again while other windows of that stack are open.
    stack_offset_ = 0;
    ++stack_;
  }
  ++open_count_;
  // Owned by Application and not by this component, so the window can finish its own release after
  // the component is gone.
  auto* popup = new TfrmNotifierPopUp(Application);
  popups_.push_back(popup);
  FreeNotification(popup);
  popup->Setup(*this, stack_);
  popup->PopUp(edge, stack_offset_);
  // Advanced after PopUp, so the offset describes the next window. Without npoCascadePopups it
  // stays put and the windows of a stack cover each other.
  if (options_.Contains(npoCascadePopups))
    stack_offset_ += height_ + popup_marge_;
  return true;
}

void TNotifierPopUp::ClosePopUps() {
  std::vector<TfrmNotifierPopUp*> popups = popups_;
  for (TfrmNotifierPopUp* popup : popups) {
    // Closing one window runs handlers that may close others, so each pointer in the copy is
    // looked up in the live list before it is used.
    if (std::find(popups_.begin(), popups_.end(), popup) == popups_.end())
      continue;  // gone meanwhile
    if (popup->HandleAllocated())
      SendMessageW(popup->Handle(), WM_CLOSE, 0, 0);
    else
      popup->ClosePopUp();
  }
  // Lets the releases requested by ClosePopUp be carried out before this returns.
  if (Application) Application->ProcessMessages();
}

void TNotifierPopUp::PopUpClosed(TfrmNotifierPopUp* popup) {
  std::erase(popups_, popup);
  RemoveFreeNotification(popup);
  // Suppose stack 1 has two windows open when the task bar moves and stack 2 opens one. Closing
  // the two old ones must leave the count at 1, or the next window would start at offset 0 on top
  // of the one still open.
  if (popup->stack_ == stack_ && open_count_ > 0) --open_count_;
}

// ---------------------------------------------------------------------------
// TNotifierTextLabel

void TNotifierTextLabel::Dispatch(TMessage& m) {
  if (m.Msg == CM_MOUSEENTER && OnMouseEnter) OnMouseEnter(this);
  if (m.Msg == CM_MOUSELEAVE && OnMouseLeave) OnMouseLeave(this);
  TLabel::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TfrmNotifierPopUp

TfrmNotifierPopUp::TfrmNotifierPopUp(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  // The skin engine leaves windows with this tag alone.
  SetTag(99);
  // The controls are owned by the form, which frees them; the members are plain pointers for
  // access.
  panel_ = new TPanel(this);
  panel_->SetBevelOuter(bvRaised);
  panel_->SetParent(this);
  background_ = new TImage(this);
  background_->SetAlign(alClient);
  background_->SetParent(panel_);
  icon_ = new TImage(this);
  icon_->SetParent(panel_);
  title_label_ = new TLabel(this);
  title_label_->SetTransparent(true);
  title_label_->SetAutoSize(true);
  title_label_->SetParent(panel_);
  text_label_ = new TNotifierTextLabel(this);
  text_label_->SetTransparent(true);
  text_label_->SetWordWrap(true);
  text_label_->SetAutoSize(true);
  text_label_->SetParent(panel_);

  auto mouse_up = [this](TObject*, TMouseButton button, TShiftState, int, int) {
    ControlMouseUp(button);
  };
  background_->OnMouseUp = mouse_up;
  icon_->OnMouseUp = mouse_up;
  title_label_->OnMouseUp = mouse_up;
  text_label_->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState,
                                  int, int) {
    // A left click on the text arrives through OnClick and TextClick. Passing its mouse-up on as
    // well would raise the component's click event a second time.
    if (button == mbRight) ControlMouseUp(button);
  };
  text_label_->OnClick = [this](TObject*) { TextClick(); };
  text_label_->OnMouseEnter = [this](TObject*) {
    if (!allow_hyperlink_) return;
    // The hover font can change the size of the text, so it is measured and centred again after
    // each switch.
    text_label_->SetFont(&hover_font_);
    LayoutText();
  };
  text_label_->OnMouseLeave = [this](TObject*) {
    if (!allow_hyperlink_) return;
    text_label_->SetFont(&font_);
    LayoutText();
  };

  // The ten seconds are a placeholder: Setup puts in the component's time-out before the timer is
  // enabled.
  exit_ =
      std::make_unique<TSimpleTimer>(10000, [this](TObject*) { ExitTick(); });
  scroll_ = std::make_unique<TSimpleTimer>(kScrollStep,
                                           [this](TObject*) { ScrollTick(); });
  scroll_down_ = std::make_unique<TSimpleTimer>(
      kScrollStep, [this](TObject*) { ScrollDownTick(); });
}

TfrmNotifierPopUp::~TfrmNotifierPopUp() = default;

void TfrmNotifierPopUp::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // Replaces the inherited style, so no caption or frame remains. The extended styles added below
  // keep the window off the task bar and stop a click from activating it.
  params.Style = WS_POPUP | WS_CLIPCHILDREN;
  params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  params.WindowClass.style |= CS_DROPSHADOW;
}

void TfrmNotifierPopUp::Notification(TComponent* component,
                                     TOperation operation) {
  TForm::Notification(component, operation);
  // Handlers test notifier_ before use because it can become null here at any time during the
  // window's life.
  if (operation == opRemove && component == notifier_) notifier_ = nullptr;
}

void TfrmNotifierPopUp::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_MOUSEACTIVATE:
      // The click is still delivered to the window; it just does not activate it.
      m.Result = MA_NOACTIVATE;
      return;
    // Showing and hiding is done completely here and the message does not reach TForm, so DoShow
    // and DoHide have to be called by hand.
    case CM_VISIBLECHANGED:
      // Shown on top of the others without taking the activation.
      if (Visible()) {
        HandleNeeded();
        SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        DoShow();
      } else {
        DoHide();
        if (HandleAllocated())
          SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                           SWP_HIDEWINDOW);
      }
      return;
    default:
      TForm::Dispatch(m);
  }
}

void TfrmNotifierPopUp::DoClose(TCloseAction& action) {
  TForm::DoClose(action);
  // The inherited call may refuse the close by setting caNone, and then the window stays as it is.
  if (action == caNone) return;
  ClosePopUp();
  action = caNone;  // done: hidden or on its way out
}

void TfrmNotifierPopUp::ClosePopUp() {
  // Reached while TextClick runs an event. Hiding is enough, since TextClick calls again once
  // closing_ is restored.
  if (!closing_) {
    Hide();
    return;
  }
  if (closed_) return;
  // Set before anything else happens, so a nested call returns at once and PopUpClosed lowers the
  // count once per window.
  closed_ = true;
  exit_->SetEnabled(false);
  scroll_->SetEnabled(false);
  scroll_down_->SetEnabled(false);
  if (TNotifierPopUp* notifier = notifier_) {
    notifier_ = nullptr;
    notifier->PopUpClosed(this);
  }
  Hide();
  // Freed after the message being handled (a timer tick, a click) is done.
  Release();
}

// Copies what the window needs later, so changing the component's properties does not alter a
// window already open. Must run before PopUp.
void TfrmNotifierPopUp::Setup(TNotifierPopUp& notifier, int stack) {
  notifier_ = &notifier;
  stack_ = stack;
  const int width = notifier.Width(), height = notifier.Height();
  // Holds just the size for now, which LayoutText needs; PopUp moves the rectangle to its place on
  // the screen.
  full_ = RECT{0, 0, width, height};
  TControl::SetBounds(0, 0, width, height);
  panel_->SetBounds(0, 0, width, height);
  url_ = notifier.URL();
  font_.Assign(notifier.Font());
  hover_font_.Assign(notifier.HoverFont());
  scroll_speed_ = notifier.ScrollSpeed();
  start_x_ = notifier.PopupStartX();
  start_y_ = notifier.PopupStartY();
  exit_->SetInterval(UINT(notifier.TimeOut()) * 1000);
  const TNotifierPopupOptions options = notifier.Options();
  allow_scroll_ = options.Contains(npoAllowScroll);
  allow_hyperlink_ = options.Contains(npoAllowHyperlink);
  close_on_click_ = options.Contains(npoCloseOnClick);

  PaintBackground(notifier);
  TBitmap* icon = notifier.IconBitmap();
  icon_->SetBounds(notifier.IconLeft(), notifier.IconTop(), icon->Width(),
                   icon->Height());
  icon_->Picture()->Assign(icon->Empty() ? nullptr : icon);
  icon_->SetVisible(!icon->Empty());
  title_label_->SetFont(notifier.TitleFont());
  title_label_->SetCaption(notifier.Title());
  // With the default IconLeft of 8, a 16 pixel wide icon puts the title at 28; without an icon the
  // title takes the icon's place at 8.
  title_label_->SetLeft(icon->Empty()
                            ? notifier.IconLeft()
                            : notifier.IconLeft() + icon->Width() + 4);
  title_label_->SetTop(notifier.IconTop());
  text_label_->SetFont(&font_);
  text_label_->SetAlignment(notifier.TextAlignment());
  text_label_->SetCursor(notifier.TextCursor());
  text_label_->SetCaption(notifier.Text());
  LayoutText();
}

void TfrmNotifierPopUp::PaintBackground(TNotifierPopUp& notifier) {
  TBitmap* bitmap = background_->Picture()->Bitmap();
  const int width = std::max(panel_->ClientWidth(), 1);
  const int height = std::max(panel_->ClientHeight(), 1);
  bitmap->SetSize(width, height);
  TCanvas* canvas = bitmap->Canvas();
  const COLORREF c1 = ColorToRGB(notifier.GradientColor1());
  const COLORREF c2 = ColorToRGB(notifier.GradientColor2());
  const bool vertical = notifier.GradientOrientation() == mbVertical;
  const int steps = vertical ? height : width;
  auto mix = [&](int shift, int i) {
    int a = int((c1 >> shift) & 0xFF), b = int((c2 >> shift) & 0xFF);
    return steps > 1 ? a + (b - a) * i / (steps - 1) : a;
  };
  for (int i = 0; i < steps; ++i) {
    canvas->Brush()->SetColor(
        TColor(mix(0, i) | mix(8, i) << 8 | mix(16, i) << 16));
    canvas->FillRect(vertical ? RECT{0, i, width, i + 1}
                              : RECT{i, 0, i + 1, height});
  }
  TBitmap* image = notifier.BackgroundImage();
  if (image->Empty()) return;
  switch (notifier.BackgroundDrawMethod()) {
    case dmActualSize:
      // A smaller image leaves the gradient visible to its right and below.
      canvas->Draw(0, 0, image);
      break;
    case dmTile:
      for (int y = 0; y < height; y += image->Height())
        for (int x = 0; x < width; x += image->Width())
          canvas->Draw(x, y, image);
      break;
    case dmFit:
      canvas->StretchDraw(RECT{0, 0, width, height}, image);
      break;
  }
}

void TfrmNotifierPopUp::LayoutText() {
  // Taken from full_ and not from the window's present size, which may be a one pixel strip during
  // a slide.
  const int panel_width = full_.right - full_.left;
  const int panel_height = full_.bottom - full_.top;
  const int width = std::max(panel_width - 15, 1);
  // Measured again at the fixed width (the font may have changed).
  text_label_->SetAutoSize(false);
  text_label_->SetWidth(width);
  text_label_->SetAutoSize(true);
  // A panel 148 wide gives the text 133 pixels and a left edge of (148 - 133 + 1) / 2 = 8.
  text_label_->SetLeft((panel_width - text_label_->Width() + 1) / 2);
  text_label_->SetTop((panel_height - text_label_->Height() + 1) / 2);
}

void TfrmNotifierPopUp::PopUp(int edge, int stack_offset) {
  edge_ = edge;
  stack_offset_ = stack_offset;
  work_ = WorkArea();
  const int width = full_.right - full_.left;
  const int height = full_.bottom - full_.top;
  // Bottom right corner unless the side says otherwise. A work area of 1920 by 1040 with the
  // default sizes gives left 1920 - 148 - 16 = 1756 and top 1040 - 2 - 121 = 917.
  int left = work_.right - width - start_x_;
  int top = work_.bottom - start_y_ - height - stack_offset;
  if (edge == 0) left = work_.left + start_x_;
  if (edge == 1) top = work_.top + start_y_ + stack_offset;
  full_ = RECT{left, top, left + width, top + height};
  if (allow_scroll_) {
    // Collapsed to one pixel on the side toward the task bar.
    int w = width, h = height;
    if (edge == 0) w = 1;
    if (edge == 1) h = 1;
    if (edge == 2) left += width, w = 1;
    if (edge == 3) top += height, h = 1;
    SetBounds(left, top, w, h);
    scroll_->SetEnabled(true);
  } else {
    SetBounds(left, top, width, height);
    // Without a slide the wait starts at once; otherwise ScrollTick starts it when the window is
    // fully out.
    exit_->SetEnabled(true);
  }
  // Not Show(), which brings a form to the foreground.
  SetVisible(true);
}

// Grows the window by one step while the panel inside keeps its full size, so more of it is
// uncovered. At the default speed a height of 1 passes 121 on the 14th tick (1 + 14 * 9 = 127) and
// is cut back to 121.
void TfrmNotifierPopUp::ScrollTick() {
  const int full_width = full_.right - full_.left;
  const int full_height = full_.bottom - full_.top;
  int left = Left(), top = Top(), width = Width(), height = Height();
  bool done = false;
  switch (edge_) {
    case 0:
      width += scroll_speed_;
      if ((done = width >= full_width)) width = full_width;
      break;
    case 1:
      height += scroll_speed_;
      if ((done = height >= full_height)) height = full_height;
      break;
    case 2:
      // Position and width change together, which keeps the right edge still while the left one
      // moves out.
      left -= scroll_speed_;
      width += scroll_speed_;
      if ((done = width >= full_width)) {
        left = work_.right - start_x_ - full_width;
        width = full_width;
      }
      break;
    default:
      top -= scroll_speed_;
      height += scroll_speed_;
      if ((done = height >= full_height)) {
        // Computed afresh because the last step overshoots: top went from 1038 to 912 in the
        // example sizes, but belongs at 917.
        top = work_.bottom - start_y_ - full_height - stack_offset_;
        height = full_height;
      }
      break;
  }
  SetBounds(left, top, width, height);
  if (!done) return;
  scroll_->SetEnabled(false);
  exit_->SetEnabled(true);
}

void TfrmNotifierPopUp::ExitTick() {
  // Makes the wait a one-shot; a second tick must not come during the slide back.
  exit_->SetEnabled(false);
  scroll_down_->SetEnabled(true);
}

void TfrmNotifierPopUp::ScrollDownTick() {
  int left = Left(), top = Top(), width = Width(), height = Height();
  switch (edge_) {
    case 0:
      width -= scroll_speed_;
      break;
    case 1:
      height -= scroll_speed_;
      break;
    case 2:
      left += scroll_speed_;
      width -= scroll_speed_;
      break;
    default:
      top += scroll_speed_;
      height -= scroll_speed_;
      break;
  }
  // Tested before SetBounds, so no zero or negative size is ever set. From 121 at speed 9, the
  // 13th tick leaves 4 and the 14th closes the window.
  if (width < 1 || height < 1) {
    ClosePopUp();
    return;
  }
  SetBounds(left, top, width, height);
}

void TfrmNotifierPopUp::TextClick() {
  {
    // A handler that closes the window then merely hides it, so the members read after the event
    // are still there.
    closing_ = false;
    ScopeExit restore{[this] { closing_ = true; }};
    if (!allow_hyperlink_) {
      if (TNotifierPopUp* n = notifier_; n && n->OnClick) {
        // Called through a copy, so a handler may replace the event or destroy the component while
        // it runs.
        TNotifyEvent event = n->OnClick;
        event(n);
      }
    } else {
      if (TNotifierPopUp* n = notifier_; n && n->OnURLClick) {
        TURLClickEvent event = n->OnURLClick;
        event(n, url_);
      }
      // The component may have gone in its event.
      if (TNotifierPopUp* n = notifier_;
          n && n->Options().Contains(npoAutoOpenURL)) {
        // Opens the URL copied in Setup, while npoAutoOpenURL is read from the component as it is
        // now.
        ShellExecuteA(nullptr, "open", url_.c_str(), nullptr, nullptr,
                      SW_SHOWNORMAL);
      }
    }
  }
  // A click on the text closes the window whether or not npoCloseOnClick is set.
  ClosePopUp();
}

// Reacts to whichever button it is given; the text label filters its own mouse-ups before calling.
void TfrmNotifierPopUp::ControlMouseUp(TMouseButton) {
  if (TNotifierPopUp* n = notifier_; n && n->OnClick) {
    TNotifyEvent event = n->OnClick;
    event(n);
  }
  if (close_on_click_) ClosePopUp();
}

}  // namespace qs

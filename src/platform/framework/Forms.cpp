/*
 * Runs the program's forms and its message loop. TApplication takes messages from the queue and
 * dispatches them; forms turn them into showing, closing and modal runs, and TScreen lists the
 * forms so that ShowModal can disable the others. A modal form ends through modal_result_, which
 * Close sets and ShowModal's loop watches. Controls freed during a message wait in a list until
 * the outermost message ends. Hints go from mouse message to timer to window, with their state in
 * hint_control_, hint_active_ and hint_timer_kind_.
 */
#include "platform/framework/Forms.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/core/CodePage.h"
#include "platform/ctrls/MessageBox.h"
#include "platform/framework/HintWindow.h"
#include "platform/framework/Menus.h"
#include "platform/user/Platform.h"

namespace qs {

// Each constructor saves the former pointer in previous_ and takes its place, and the destructor
// puts it back only if its object is still the current one. Nested instances should therefore end
// in reverse order. All three may be null.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;
TMouse* Mouse = nullptr;

namespace {

// Controls whose freeing waits for the messages being handled.
thread_local std::vector<TControl*> t_pending_free;
// How many framework messages are nested on this thread; 0 means that a control can be deleted at
// once.
thread_local int t_message_depth = 0;

constexpr UINT_PTR kHintTimer = 1;

}  // namespace

// Call this only from inside a catch block: the bare throw, here and in HandleException, rethrows
// the current exception and would terminate the program without one.
void HandleControlException(TObject* sender) {
  if (Application) {
    Application->HandleException(sender);
    return;
  }
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
  }
}

// Brackets every framework message (see TWinControl::MainWndProc): frees
// what waited for the outermost one to end.
void EnterControlMessage() { ++t_message_depth; }
void LeaveControlMessage() {
  // Inner messages only count down, because a handler further up the stack may still be using the
  // waiting controls.
  if (--t_message_depth > 0 || t_pending_free.empty()) return;
  ++t_message_depth;  // what the freeing sends does not free again
  while (!t_pending_free.empty()) {
    // Taken off the list before the delete, since a destructor may change the list. Controls
    // queued by a destructor are freed in this same loop.
    TControl* c = t_pending_free.back();
    t_pending_free.pop_back();
    delete c;
  }
  --t_message_depth;
}
// Takes a control that is being destroyed some other way off the list, so that LeaveControlMessage
// does not delete it a second time.
void ForgetPendingFree(TControl* control) {
  std::erase(t_pending_free, control);
}

// The caller must not touch the control afterwards, as outside a message it is already gone.
// Inside one it is queued once only; a second entry would be a second delete.
void FreeAfterMessages(TControl* control) {
  if (t_message_depth == 0) {
    delete control;
    return;
  }
  if (std::find(t_pending_free.begin(), t_pending_free.end(), control) ==
      t_pending_free.end())
    t_pending_free.push_back(control);
}

// The first single "&" decides. In "Save && E&xit" the pair is skipped as a literal ampersand and
// x is the key, in either case. An "&" at the very end marks nothing, and only ASCII letters are
// folded.
bool IsAccel(char16_t key, std::string_view caption) {
  std::u16string text = Utf8ToUtf16(caption);
  auto fold = [](char16_t c) -> char16_t {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
  };
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return fold(text[i + 1]) == fold(key);
  }
  return false;
}

// Climbs to the topmost parent, so a form placed inside another control is passed over. Null when
// control is null or the top is not a form.
TCustomForm* GetParentForm(TControl* control) {
  TControl* top = control;
  while (top && top->Parent()) top = top->Parent();
  return dynamic_cast<TCustomForm*>(top);
}

// ---------------------------------------------------------------------------

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner) {}

void TScrollingWinControl::PublishProperties(
    TPublished<TScrollingWinControl>& p) {
  p.Boolean("AutoScroll", &TScrollingWinControl::AutoScroll,
            &TScrollingWinControl::SetAutoScroll);
}

void TCustomForm::PublishProperties(TPublished<TCustomForm>& p) {
  p.String("Caption", &TControl::Caption,
           [](TCustomForm& c, std::string_view v) { c.SetCaption(v); });
  p.Enumeration("BorderStyle", kFormBorderStyleNames, &TCustomForm::BorderStyle,
                &TCustomForm::SetBorderStyle);
  p.Enumeration("Position", kPositionNames, &TCustomForm::Position,
                &TCustomForm::SetPosition);
  p.Enumeration("WindowState", kWindowStateNames, &TCustomForm::WindowState,
                &TCustomForm::SetWindowState);
  p.Boolean("KeyPreview", &TCustomForm::KeyPreview,
            &TCustomForm::SetKeyPreview);
}

TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner) {
  ControlStyle() = TControlStyle{csAcceptsControls, csCaptureMouse,
                                 csClickEvents, csSetCaption, csDoubleClicks};
  // Forms begin hidden, and no window is needed until they are first shown.
  SetVisible(false);
  color_ = clBtnFace;
  left_ = 0;
  top_ = 0;
  width_ = 320;
  height_ = 240;
  if (Screen) Screen->forms_.push_back(this);
}

TCustomForm::~TCustomForm() {
  // Does nothing after BeforeDestruction has already taken the form out of the list.
  if (Screen) std::erase(Screen->forms_, this);
}

void TCustomForm::BeforeDestruction() {
  // OnDestroy still sees the window and its bounds.
  if (!destroy_notified_) {
    // Set before the handler runs, so OnDestroy runs once even if this method is entered again.
    destroy_notified_ = true;
    if (OnDestroy) OnDestroy(this);
  }
  // From here on the form can no longer be found through Screen or as the main form, and no hint
  // refers to a control inside it, while the rest is torn down.
  if (Screen) std::erase(Screen->forms_, this);
  if (Application) {
    if (Application->main_form_ == this) Application->main_form_ = nullptr;
    if (Application->hint_control_ &&
        ContainsControl(Application->hint_control_))
      Application->CancelHint();
  }
  TScrollingWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  // Assigned rather than added: the style bits chosen by the base class are dropped, and the
  // border style alone builds them anew.
  params.Style = WS_CLIPCHILDREN;
  params.ExStyle = 0;
  switch (border_style_) {
    case bsNone:
      params.Style |= WS_POPUP;
      break;
    case bsSingle:
    case bsToolWindow:
      params.Style |= WS_CAPTION | WS_SYSMENU | WS_BORDER;
      if (border_style_ == bsSingle) params.Style |= WS_MINIMIZEBOX;
      break;
    case bsSizeable:
    case bsSizeToolWin:
      params.Style |= WS_OVERLAPPEDWINDOW;
      break;
    case bsDialog:
      params.Style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
      params.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
  }
  if (border_style_ == bsToolWindow || border_style_ == bsSizeToolWin)
    params.ExStyle |= WS_EX_TOOLWINDOW;
  if (form_style_ == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
  // A form other than the main one is owned by the main form's window and so stays above it.
  // Without a main window yet, it has no owner.
  params.WndParent = nullptr;
  if (Application && Application->main_form_ &&
      Application->main_form_ != this &&
      Application->main_form_->HandleAllocated())
    params.WndParent = Application->main_form_->Handle();
  params.WindowClass.style = CS_DBLCLKS;
}

void TCustomForm::CreateWnd() {
  TScrollingWinControl::CreateWnd();
  // Menu and icon belong to the window, not the form, so each new window has to be given them
  // again, also after RecreateWnd.
  if (handle_ && menu_) ::qs::SetMenu(handle_, menu_->Handle());
  if (handle_ && icon_) {
    SendMessageW(handle_, WM_SETICON, ICON_BIG, LPARAM(icon_));
    SendMessageW(handle_, WM_SETICON, ICON_SMALL, LPARAM(icon_));
  }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (border_style_ == v) return;
  border_style_ = v;
  RecreateWnd();
}

TWindowState TCustomForm::WindowState() const {
  // The user can minimize or maximize without SetWindowState, so a live window is asked.
  // window_state_ holds the state wanted at the next showing.
  if (handle_) {
    if (IsIconic(handle_)) return wsMinimized;
    if (IsZoomed(handle_)) return wsMaximized;
    return wsNormal;
  }
  return window_state_;
}

void TCustomForm::SetWindowState(TWindowState v) {
  window_state_ = v;
  // A hidden form only remembers the state; the CM_VISIBLECHANGED branch of Dispatch applies it
  // when the form is shown.
  if (handle_ && Visible())
    ShowWindow(handle_, v == wsMaximized   ? SW_SHOWMAXIMIZED
                        : v == wsMinimized ? SW_SHOWMINIMIZED
                                           : SW_SHOWNORMAL);
}

void TCustomForm::SetMenu(TMainMenu* menu) {
  // The free notifications follow the menu in use, so that Notification can clear menu_ if the
  // menu is destroyed before the form.
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = menu;
  if (menu_) menu_->FreeNotification(this);
  Perform(CM_MENUCHANGED, 0, 0);
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TScrollingWinControl::Notification(component, operation);
  if (operation == opRemove && component == menu_) {
    menu_ = nullptr;
    if (handle_) ::qs::SetMenu(handle_, nullptr);
  }
}

bool TCustomForm::IsShortCut(WORD key, TShiftState shift) {
  return menu_ && menu_->IsShortCut(key, shift);
}

void TCustomForm::SetIcon(HICON icon) {
  icon_ = icon;
  if (handle_) {
    SendMessageW(handle_, WM_SETICON, ICON_BIG, LPARAM(icon));
    SendMessageW(handle_, WM_SETICON, ICON_SMALL, LPARAM(icon));
  }
  Perform(CM_ICONCHANGED, 0, 0);
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  // A control outside this form is ignored; null clears the choice.
  if (control && !ContainsControl(control)) return;
  // Remembered even when it cannot take the focus now: the WM_SETFOCUS branch of Dispatch passes
  // the focus on later.
  active_control_ = control;
  if (control && handle_ && Active() && control->CanFocus())
    control->SetFocus();
}

bool TCustomForm::Active() const {
  return handle_ && GetActiveWindow() == handle_;
}

void TCustomForm::PlaceOnScreen() {
  if (position_ != poScreenCenter && position_ != poDesktopCenter &&
      position_ != poMainFormCenter && position_ != poOwnerFormCenter)
    return;
  RECT area = Screen ? Screen->WorkAreaRect() : RECT{0, 0, 1024, 768};
  // Both positions centre on the main form; the form's owner is not consulted. The main form
  // itself, or a program without one, falls back to the work area.
  if ((position_ == poMainFormCenter || position_ == poOwnerFormCenter) &&
      Application && Application->MainForm() && Application->MainForm() != this)
    area = Application->MainForm()->BoundsRect();
  // A 320 by 240 form in a 1024 by 768 area goes to 352, 264.
  SetBounds(area.left + (area.right - area.left - Width()) / 2,
            area.top + (area.bottom - area.top - Height()) / 2, Width(),
            Height());
}

void TCustomForm::Show() {
  // Only a hidden form is placed, so calling Show on a visible one raises it without moving it.
  if (!Visible()) PlaceOnScreen();
  SetVisible(true);
  if (handle_) {
    SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(handle_);
  }
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

bool TCustomForm::CloseQuery() {
  bool can_close = true;
  // The handler answers through the reference; without a handler the form may close.
  if (OnCloseQuery) OnCloseQuery(this, can_close);
  return can_close;
}

void TCustomForm::Close() {
  // A modal form is only marked here. ShowModal's loop sees the result and asks CloseQuery and
  // OnClose itself, so asking here too would run the handlers twice.
  if (modal_) {
    modal_result_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the program for any action except caNone, so the hiding and freeing
  // below do not happen for it.
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  if (action == caHide) Hide();
  if (action == caMinimize) SetWindowState(wsMinimized);
  // Released rather than deleted, because Close may be running inside one of this form's own
  // handlers.
  if (action == caFree) Release();
}

void TCustomForm::Release() {
  // The posted message arrives after the handlers now running have returned. Without a window
  // there is nothing to post to, so the waiting list does the work.
  if (HandleAllocated())
    PostMessageW(handle_, CM_RELEASE, 0, 0);
  else
    FreeAfterMessages(this);
}

TModalResult TCustomForm::ShowModal() {
  // A form already running modally, or a program without Application, returns mrNone at once and
  // shows nothing.
  if (modal_ || !Application) return mrNone;
  modal_ = true;
  modal_result_ = mrNone;
  // The thread's other top-level windows are disabled while the form runs.
  std::vector<HWND> disabled;
  for (int i = 0; Screen && i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    // Only windows still enabled are disabled and recorded. A nested modal form thus gives back
    // just its own, and those disabled by the outer one stay disabled.
    if (f != this && f->HandleAllocated() && IsWindowEnabled(f->handle_)) {
      EnableWindow(f->handle_, FALSE);
      disabled.push_back(f->handle_);
    }
  }
  Show();
  while (modal_result_ == mrNone) {
    Application->HandleMessage();
    // At program end the form cannot refuse: the loop stops without asking CloseQuery.
    if (Application->Terminated()) {
      modal_result_ = mrCancel;
      break;
    }
    if (modal_result_ != mrNone) {
      // Closing a modal form asks as Close does.
      if (!CloseQuery()) {
        // Back to mrNone, or the loop would end although the close was refused.
        modal_result_ = mrNone;
        continue;
      }
      TCloseAction action = caHide;
      DoClose(action);
      // Of the actions only caNone has an effect here. After any other the form is hidden, and
      // caFree does not free it, as the result is still read below.
      if (action == caNone) modal_result_ = mrNone;
    }
  }
  // Enabled before the form is hidden, so that the system can activate one of them instead of
  // another program's window. IsWindow skips those destroyed meanwhile.
  for (HWND h : disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  Hide();
  modal_ = false;
  return modal_result_;
}

void TCustomForm::Dispatch(TMessage& m) {
  // A branch that returns has finished with the message; one that breaks lets the base class
  // handle it as well.
  switch (m.Msg) {
    case WM_CLOSE:
      Close();
      return;
    case CM_RELEASE:
      // This message is itself still being handled, so the delete normally waits until it ends.
      FreeAfterMessages(this);
      return;
    case CM_MENUCHANGED:
      if (handle_) {
        ::qs::SetMenu(handle_, menu_ ? menu_->Handle() : nullptr);
        DrawMenuBar(handle_);
      }
      return;
    // A menu command has zero in LParam and in the high word of WParam; a control's notification
    // carries its window handle in LParam.
    case WM_COMMAND:
      // A command of the menu bar.
      if (m.LParam == 0 && HIWORD(m.WParam) == 0 && menu_ &&
          menu_->DispatchCommand(LOWORD(m.WParam)))
        return;
      break;
    case CM_VISIBLECHANGED:
      if (Visible()) {
        // The first showing makes the window here. OnShow runs once it is up, and OnHide below
        // runs before it disappears.
        HandleNeeded();
        ShowWindow(handle_, window_state_ == wsMaximized   ? SW_SHOWMAXIMIZED
                            : window_state_ == wsMinimized ? SW_SHOWMINIMIZED
                                                           : SW_SHOW);
        DoShow();
      } else {
        DoHide();
        if (handle_) ShowWindow(handle_, SW_HIDE);
      }
      return;
    case CM_TEXTCHANGED:
      if (handle_) {
        std::u16string t = Utf8ToUtf16(Caption());
        SetWindowTextW(handle_, t.c_str());
      }
      return;
    case CM_DIALOGKEY:
      // Ctrl+Tab is not the form's: a page control holding the focus turns
      // its pages with it.
      if (m.WParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
        TWinControl* current = nullptr;
        if (TWinControl* f = FindControl(GetFocus()); f && ContainsControl(f))
          current = f;
        // GetKeyState is negative while a key is held, so plain Tab goes forward and Shift+Tab
        // back. With the focus outside this form, current is null.
        SelectNext(current, GetKeyState(VK_SHIFT) >= 0, true);
        m.Result = 1;
        return;
      }
      break;
    case WM_SETFOCUS:
      // Focus that lands on the form itself goes on to the remembered control. The test against
      // this keeps the form from passing it to itself without end.
      if (active_control_ && active_control_ != this &&
          active_control_->CanFocus()) {
        active_control_->SetFocus();
        return;
      }
      break;
    case CM_ENTER:
      break;
    case WM_ACTIVATE:
      // Default handling comes first, so the event handlers run after it.
      DefaultHandler(m);
      if (LOWORD(m.WParam) != WA_INACTIVE) {
        if (OnActivate) OnActivate(this);
        return;
      }
      // Another window came to the front (a modal box among them): a hint
      // over this form would stay above it.
      if (Application && Application->hint_control_ &&
          ContainsControl(Application->hint_control_))
        Application->CancelHint();
      if (OnDeactivate) OnDeactivate(this);
      return;
    case WM_GETICON:
      if (icon_) {
        m.Result = LRESULT(icon_);
        return;
      }
      break;
    default:
      break;
  }
  TScrollingWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
  previous_ = Application;
  Application = this;
  HintWindowClass = &THintWindow::Create;
  title_ = "Quillstack";
}

TApplication::~TApplication() {
  // Needs handle_ and hint_window_, so it comes before both are taken down.
  CancelHint();
  if (hint_window_) {
    delete hint_window_;
    hint_window_ = nullptr;
  }
  if (handle_) {
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
  // Freed after DestroyWindow, which still sends messages through this procedure.
  if (handle_proc_) FreeWindowProc(handle_proc_);
  if (Application == this) Application = previous_;
}

void TApplication::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op != opRemove) return;
  if (c == main_form_) main_form_ = nullptr;
  if (c == hint_window_) hint_window_ = nullptr;
}

HWND TApplication::Handle() {
  // The window is made on first use, and again if it has been destroyed. It has no size; it
  // carries the hint timer and answers for the icon.
  if (handle_ && IsWindow(handle_)) return handle_;
  // One procedure serves every window made here, so a second window does not allocate another.
  handle_proc_ = handle_proc_
                     ? handle_proc_
                     : AllocateWindowProc([this](HWND h, UINT msg, WPARAM wp,
                                                 LPARAM lp) -> LRESULT {
                         switch (msg) {
                           case WM_GETICON:
                             return LRESULT(icon_);
                           case WM_TIMER:
                             if (wp == kHintTimer) {
                               HintTimerExpired();
                               return 0;
                             }
                             break;
                           default:
                             break;
                         }
                         return DefWindowProcW(h, msg, wp, lp);
                       });
  WNDCLASSW wc;
  Platform* p = Platform::Current();
  HINSTANCE instance = p ? p->ProgramInstance() : nullptr;
  if (!GetClassInfoW(instance, u"TApplication", &wc)) {
    WNDCLASSW reg;
    // The class gets the default procedure and each window its own by SetWindowLongPtrW below, so
    // the class holds nothing tied to this object.
    reg.lpfnWndProc = &DefWindowProcW;
    reg.hInstance = instance;
    reg.lpszClassName = u"TApplication";
    RegisterClassW(&reg);
  }
  std::u16string title = Utf8ToUtf16(title_);
  handle_ = CreateWindowExW(WS_EX_TOOLWINDOW, u"TApplication", title.c_str(),
                            WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                            nullptr);
  if (handle_) SetWindowLongPtrW(handle_, GWLP_WNDPROC, LONG_PTR(handle_proc_));
  return handle_;
}

bool TApplication::Active() const { return GetActiveWindow() != nullptr; }

std::string TApplication::ExeName() const {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. On failure
  // the name is empty.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  // True means that a message was taken, and the quit message counts as one. It sets terminated_,
  // which ends both Run and ShowModal, and is not dispatched.
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  // The hint goes before the message is dispatched, so its handler does not run with the old hint
  // on screen.
  if (IsHintMsg(msg)) CancelHint();
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::HandleMessage() {
  MSG msg;
  // Handles one message and returns, so the calling loop can check its end condition after each.
  // OnIdle runs only when the queue is empty.
  if (ProcessMessage(msg)) return;
  if (OnIdle) OnIdle(this);
  // OnIdle may itself have processed the quit message; waiting then could block with nothing left
  // to come.
  if (!terminated_) WaitMessage();
}

void TApplication::Run() {
  if (main_form_) main_form_->Show();
  while (!terminated_) {
    HandleMessage();
    // Also stops once the main form is gone. Without a main form from the start, this ends after
    // one HandleMessage.
    if (!main_form_ && !terminated_) break;
  }
}

void TApplication::Terminate() {
  if (terminated_) return;
  // Only asks for the end: terminated_ becomes true when ProcessMessage takes the quit message
  // from the queue.
  PostQuitMessage(0);
}

void TApplication::HandleException(TObject* sender) {
  try {
    throw;
  } catch (const std::exception& e) {
    // A handler replaces the message box altogether.
    if (OnException) {
      OnException(sender, e);
      return;
    }
    ShowException(e);
  } catch (...) {
  }
}

void TApplication::ShowException(const std::exception& e) {
  MessageBox(e.what(), title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(std::string_view text, std::string_view caption,
                             UINT flags) {
  // Owned by the active form (else the main form), so it stays above it.
  HWND owner = nullptr;
  if (TCustomForm* f = Screen ? Screen->ActiveForm() : nullptr)
    owner = f->Handle();
  else if (main_form_ && main_form_->HandleAllocated())
    owner = main_form_->Handle();
  // The views need not end in a zero, so copies supply one for the call.
  return MessageBoxA(owner, std::string(text).c_str(),
                     std::string(caption).c_str(), flags);
}

// ---- hints

void TApplication::SetHint(std::string_view hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  if (OnHint) OnHint(this);
}

void TApplication::SetShowHint(bool v) {
  show_hint_ = v;
  if (!v) CancelHint();
}

// Kind 1 shows the hint after a pause, kind 2 hides it after its time. Both use one timer, so
// starting either cancels the other.
void TApplication::StartHintTimer(int ms, int kind) {
  StopHintTimer();
  hint_timer_kind_ = kind;
  SetTimer(Handle(), kHintTimer, UINT(std::max(ms, 1)), nullptr);
}

void TApplication::StopHintTimer() {
  if (hint_timer_kind_ && handle_) KillTimer(handle_, kHintTimer);
  hint_timer_kind_ = 0;
}

void TApplication::CancelHint() {
  StopHintTimer();
  if (hint_control_) {
    hint_control_->RemoveFreeNotification(this);
    hint_control_ = nullptr;
  }
  hint_active_ = false;
  // Only the window handle is given up; the hint_window_ object stays for the next hint.
  if (hint_window_ && hint_window_->HandleAllocated())
    hint_window_->ReleaseHandle();
}

bool TApplication::IsHintMsg(const MSG& msg) {
  return hint_window_ && hint_window_->HandleAllocated() &&
         IsWindowVisible(hint_window_->Handle()) &&
         hint_window_->IsHintMsg(msg);
}

// Called as the mouse moves over a control. The same control either keeps its hint, is asked again
// at once, or has its pause restarted; a new control drops the old hint and begins a pause of its
// own.
void TApplication::HintMouseMessage(TControl* control, POINT client_pt) {
  if (!show_hint_) return;
  POINT screen_pt = control->ClientToScreen(client_pt);
  if (control == hint_control_) {
    if (hint_active_) {
      // Still inside the rectangle the hint was shown for: keep it.
      if (PtInRect(&hint_cursor_rect_, screen_pt)) return;
      // Left it: the control is asked at once for the hint of the new
      // place (CancelHint forgets the control, so it is taken again).
      CancelHint();
      hint_control_ = control;
      control->FreeNotification(this);
      ActivateHint(screen_pt);
      return;
    }
    // No hint shown yet, or the control had none here: it is asked again
    // once the pointer rests (a cell further on may have one).
    int pause = hint_pause_;
    control->Perform(CM_HINTSHOWPAUSE, 0, LPARAM(&pause));
    // Each move restarts the pause, so it runs out only when the pointer rests.
    StartHintTimer(pause, 1);
    return;
  }
  // Read before CancelHint clears it: moving on from a visible hint earns the short pause.
  bool was_active = hint_active_;
  CancelHint();
  // A control without a Hint text may still show hints of its own (cell
  // tooltips): CM_HINTSHOW decides.
  if (!control->ShowHint()) return;
  hint_control_ = control;
  control->FreeNotification(this);
  RECT r = control->ClientRect();
  POINT tl = control->ClientToScreen(POINT{r.left, r.top});
  // The whole client area in screen coordinates, until ActivateHint puts in the area the control
  // names.
  hint_cursor_rect_ =
      RECT{tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
  int pause = was_active ? hint_short_pause_ : hint_pause_;
  // The control may change the pause through the pointer.
  control->Perform(CM_HINTSHOWPAUSE, was_active, LPARAM(&pause));
  StartHintTimer(pause, 1);
}

void TApplication::HintTimerExpired() {
  // Saved first, because StopHintTimer resets it. Stopping also matters because a system timer
  // repeats until it is killed.
  int kind = hint_timer_kind_;
  StopHintTimer();
  if (kind == 1) {
    POINT pt;
    GetCursorPos(&pt);
    ActivateHint(pt);
  } else if (kind == 2) {
    CancelHint();
  }
}

void TApplication::ActivateHint(POINT cursor_pos) {
  TControl* control = hint_control_;
  if (!control) return;
  THintInfo info;
  info.HintControl = control;
  info.HintWindowClass = HintWindowClass;
  // 20 pixels below the pointer, so that the hint does not lie under it. The control or OnShowHint
  // may move it.
  info.HintPos = POINT{cursor_pos.x, cursor_pos.y + 20};
  info.HintMaxWidth = Screen ? Screen->Width() : 1024;
  info.HintColor = hint_color_;
  RECT r = control->ClientRect();
  info.CursorRect = r;
  info.CursorPos = control->ScreenToClient(cursor_pos);
  info.HideTimeout = hint_hide_pause_;
  // The short hint: the text before the first "|".
  std::string hint = control->Hint();
  if (auto bar = hint.find('|'); bar != std::string::npos) hint.resize(bar);
  info.HintStr = hint;
  // The control may rewrite any field of info, and a nonzero result refuses the hint. OnShowHint
  // is asked after it, and only if it agreed.
  bool can_show = control->Perform(CM_HINTSHOW, 0, LPARAM(&info)) == 0;
  if (can_show && OnShowHint) OnShowHint(info.HintStr, can_show, info);
  // A hint window handed its data may find its text itself.
  if (!can_show || (info.HintStr.empty() && !info.HintData)) return;
  POINT tl =
      control->ClientToScreen(POINT{info.CursorRect.left, info.CursorRect.top});
  // The control may have narrowed CursorRect, to one cell for instance. With the client corner at
  // screen 100, 200, the cell 10, 20, 60, 40 becomes 110, 220, 160, 240, and leaving it asks for a
  // new hint.
  hint_cursor_rect_ =
      RECT{tl.x, tl.y, tl.x + info.CursorRect.right - info.CursorRect.left,
           tl.y + info.CursorRect.bottom - info.CursorRect.top};
  THintWindowClass cls =
      info.HintWindowClass ? info.HintWindowClass : &THintWindow::Create;
  // The window is kept between hints and replaced only when a hint asks for another class.
  if (hint_window_ && hint_window_class_ != cls) {
    delete hint_window_;
    hint_window_ = nullptr;
  }
  if (!hint_window_) {
    // Made without an owner, so it is deleted here or in the destructor.
    hint_window_ = cls(nullptr);
    hint_window_class_ = cls;
  }
  hint_window_->SetColor(info.HintColor);
  RECT hr = hint_window_->CalcHintRect(info.HintMaxWidth, info.HintStr,
                                       info.HintData);
  if (IsRectEmpty(&hr)) return;  // nothing to show
  OffsetRect(&hr, info.HintPos.x, info.HintPos.y);
  hint_window_->ActivateHintData(hr, info.HintStr, info.HintData);
  hint_active_ = true;
  // A timeout of zero or less starts no timer to hide the hint.
  if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout, 2);
}

// ---------------------------------------------------------------------------
// TScreen and TMouse

TScreen::TScreen(TComponent* owner) : TComponent(owner) {
  previous_ = Screen;
  Screen = this;
}

TScreen::~TScreen() {
  if (Screen == this) Screen = previous_;
}

TCustomForm* TScreen::ActiveForm() const {
  HWND active = GetActiveWindow();
  // Null when the active window is not one of the forms, as with a message box.
  for (TCustomForm* f : forms_)
    if (f->HandleAllocated() && f->Handle() == active) return f;
  return nullptr;
}

void TScreen::SetCursor(TCursor c) {
  cursor_ = c;
  // crDefault is shown as the arrow but stays crDefault in cursor_. The qualifier picks the
  // platform's function, as this method hides its name.
  qs::SetCursor(Cursors(c == crDefault ? crArrow : c));
}

HCURSOR TScreen::Cursors(TCursor c) const {
  // Registered cursors come first and can replace a standard one. A number known to neither gives
  // the arrow.
  for (const auto& [id, h] : cursors_)
    if (id == c) return h;
  int id = IDC_ARROW;
  switch (c) {
    case crCross:
      id = IDC_CROSS;
      break;
    case crIBeam:
      id = IDC_IBEAM;
      break;
    case crSizeNESW:
      id = IDC_SIZENESW;
      break;
    case crSizeNS:
    case crVSplit:
      id = IDC_SIZENS;
      break;
    case crSizeNWSE:
      id = IDC_SIZENWSE;
      break;
    case crSizeWE:
    case crHSplit:
      id = IDC_SIZEWE;
      break;
    case crUpArrow:
      id = IDC_UPARROW;
      break;
    case crHourGlass:
    case crSQLWait:
      id = IDC_WAIT;
      break;
    case crNo:
    case crNoDrop:
      id = IDC_NO;
      break;
    case crAppStart:
      id = IDC_APPSTARTING;
      break;
    case crHelp:
      id = IDC_HELP;
      break;
    case crHandPoint:
      id = IDC_HAND;
      break;
    case crSizeAll:
      id = IDC_SIZEALL;
      break;
    default:
      break;
  }
  return LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
}

void TScreen::SetCursors(TCursor c, HCURSOR cursor) {
  for (auto& [id, h] : cursors_)
    if (id == c) {
      // The former handle is overwritten, not destroyed.
      h = cursor;
      return;
    }
  cursors_.emplace_back(c, cursor);
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

RECT TScreen::DesktopRect() const { return RECT{0, 0, Width(), Height()}; }

RECT TScreen::WorkAreaRect() const {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

TFont* TScreen::HintFont() {
  // Called only for its side effect: the first call fills both fonts.
  MenuFont();
  return &hint_font_;
}

TFont* TScreen::MenuFont() {
  if (!fonts_made_) {
    fonts_made_ = true;
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    // The fonts take the attributes; the handles made here go again.
    for (auto [font, lf] : {std::pair{&hint_font_, &m.lfStatusFont},
                            std::pair{&menu_font_, &m.lfMenuFont}}) {
      HFONT h = CreateFontIndirectW(lf);
      font->SetHandle(h);
      DeleteObject(h);
    }
  }
  return &menu_font_;
}

TMouse::TMouse() {
  previous_ = Mouse;
  Mouse = this;
}

TMouse::~TMouse() {
  if (Mouse == this) Mouse = previous_;
}

POINT TMouse::CursorPos() const {
  // Zeroed so that a failed call still returns a defined point.
  POINT p{};
  GetCursorPos(&p);
  return p;
}

void TMouse::SetCursorPos(POINT pt) { qs::SetCursorPos(pt.x, pt.y); }

}  // namespace qs

// Forms and the application: top-level windows built in code, the
// application object with its message loop, hints and exception handling,
// the screen and the mouse.
//
// Application, Screen and Mouse are the per-run objects of the program: the
// last TApplication, TScreen and TMouse made and not yet freed (tests make
// their own).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ctrls/MessageBox.h"
#include "platform/framework/Controls.h"

namespace qs {

class TMainMenu;
class THintWindow;

// A windowed control whose children may lie beyond its client area.
class TScrollingWinControl : public TWinControl {
  QS_CLASS(TScrollingWinControl, TWinControl)
 public:
  explicit TScrollingWinControl(TComponent* owner);
  bool AutoScroll() const { return auto_scroll_; }
  void SetAutoScroll(bool v) { auto_scroll_ = v; }

 private:
  static void PublishProperties(TPublished<TScrollingWinControl>& p);
  bool auto_scroll_ = false;
};

enum TFormBorderStyle {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};
using TBorderStyle = TFormBorderStyle;
inline constexpr std::string_view kFormBorderStyleNames[] = {
    "bsNone",   "bsSingle",     "bsSizeable",
    "bsDialog", "bsToolWindow", "bsSizeToolWin"};
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
inline constexpr std::string_view kPositionNames[] = {
    "poDesigned",        "poDefault",        "poDefaultPosOnly",
    "poDefaultSizeOnly", "poScreenCenter",   "poDesktopCenter",
    "poMainFormCenter",  "poOwnerFormCenter"};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
inline constexpr std::string_view kWindowStateNames[] = {
    "wsNormal", "wsMinimized", "wsMaximized"};
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& can_close)>;

class TCustomForm : public TScrollingWinControl {
  QS_CLASS(TCustomForm, TScrollingWinControl)
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle v);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition v) { position_ = v; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState v);
  TFormStyle FormStyle() const { return form_style_; }
  void SetFormStyle(TFormStyle v) { form_style_ = v; }
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);
  HICON Icon() const { return icon_; }
  void SetIcon(HICON icon);
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult v) { modal_result_ = v; }
  TWinControl* ActiveControl() const { return active_control_; }
  void SetActiveControl(TWinControl* control);
  bool Active() const;
  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool v) { key_preview_ = v; }

  void Show();
  void Hide() { SetVisible(false); }
  // Shows the form and runs a message loop until ModalResult is set (or the
  // form is closed); returns ModalResult. The other windows of the thread
  // are disabled meanwhile.
  TModalResult ShowModal();
  void Close();
  bool CloseQuery();
  // Frees the form once every message of the thread being handled now is
  // done (posts CM_RELEASE).
  void Release();

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

  void Dispatch(TMessage& m) override;

  // Calls OnCreate (a form built in code calls it once its controls exist).
  void DoCreate();
  // A shortcut key of the form's main menu: runs its item.
  bool IsShortCut(WORD key, TShiftState shift);

  void BeforeDestruction() override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);

 private:
  friend class TWinControl;
  static void PublishProperties(TPublished<TCustomForm>& p);
  void PlaceOnScreen();

  TFormBorderStyle border_style_ = bsSizeable;
  TPosition position_ = poDesigned;
  TWindowState window_state_ = wsNormal;
  TFormStyle form_style_ = fsNormal;
  TMainMenu* menu_ = nullptr;
  HICON icon_ = nullptr;
  TModalResult modal_result_ = mrNone;
  TWinControl* active_control_ = nullptr;
  bool key_preview_ = false;
  bool modal_ = false;
  bool destroy_notified_ = false;
};

class TForm : public TCustomForm {
  QS_CLASS(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// Whether `caption` marks `key` as its accelerator ("&X"; "&&" is a plain
// ampersand), ignoring case.
bool IsAccel(char16_t key, std::string_view caption);

// Frees a control now, or when the message being handled on this thread
// (the outermost one) is done.
void FreeAfterMessages(TControl* control);

using THintWindowClass = THintWindow* (*)(TComponent* owner);

struct THintInfo {
  TControl* HintControl = nullptr;
  THintWindowClass HintWindowClass = nullptr;
  POINT HintPos{};
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  RECT CursorRect{};
  POINT CursorPos{};
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  std::string HintStr;
  void* HintData = nullptr;
};

using TExceptionEvent =
    std::function<void(TObject* sender, const std::exception& e)>;
using TShowHintEvent =
    std::function<void(std::string& hint_str, bool& can_show, THintInfo& info)>;

class TApplication : public TComponent {
  QS_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  void Initialize() {}
  // Makes a form owned by the application; the first becomes MainForm.
  template <class F>
  F* CreateForm() {
    auto* form = new F(this);
    if (!main_form_) main_form_ = form;
    return form;
  }
  // Shows the main form and handles messages until Terminate.
  void Run();
  // Handles every message waiting now, then returns.
  void ProcessMessages();
  // Handles one message, waiting for one when none is there.
  void HandleMessage();
  void Terminate();
  bool Terminated() const { return terminated_; }

  TCustomForm* MainForm() const { return main_form_; }
  void SetMainForm(TCustomForm* form) { main_form_ = form; }
  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view title) { title_ = title; }
  // The hidden application window ("TApplication").
  HWND Handle();
  HICON Icon() const { return icon_; }
  void SetIcon(HICON icon) { icon_ = icon; }
  bool Active() const;
  bool MainFormOnTaskBar() const { return main_form_on_taskbar_; }
  void SetMainFormOnTaskBar(bool v) { main_form_on_taskbar_ = v; }
  std::string ExeName() const;
  int HelpContext() const { return 0; }

  // Shows the message of the exception being handled (OnException when
  // set).
  void HandleException(TObject* sender);
  void ShowException(const std::exception& e);
  int MessageBox(std::string_view text, std::string_view caption,
                 UINT flags = MB_OK);

  // Hints.
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view hint);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool v);
  int HintPause() const { return hint_pause_; }
  void SetHintPause(int v) { hint_pause_ = v; }
  int HintShortPause() const { return hint_short_pause_; }
  void SetHintShortPause(int v) { hint_short_pause_ = v; }
  int HintHidePause() const { return hint_hide_pause_; }
  void SetHintHidePause(int v) { hint_hide_pause_ = v; }
  TColor HintColor() const { return hint_color_; }
  void SetHintColor(TColor c) { hint_color_ = c; }
  void CancelHint();
  // The hint window is shown and `msg` is one that cancels it.
  bool IsHintMsg(const MSG& msg);
  // Called by the controls as the pointer moves over them.
  void HintMouseMessage(TControl* control, POINT client_pt);
  THintWindow* HintWindow() const { return hint_window_; }
  THintWindowClass HintWindowClass = nullptr;

  TExceptionEvent OnException;
  TNotifyEvent OnHint;
  TShowHintEvent OnShowHint;
  TNotifyEvent OnIdle;

  // The form whose ShowModal loop runs (innermost), for tests and menus.
  void Notification(TComponent* c, TOperation op) override;

 private:
  friend class TCustomForm;
  bool ProcessMessage(MSG& msg);
  void ActivateHint(POINT cursor_pos);
  void HintTimerExpired();
  void StartHintTimer(int ms, int kind);
  void StopHintTimer();

  TCustomForm* main_form_ = nullptr;
  std::string title_;
  HWND handle_ = nullptr;
  WNDPROC handle_proc_ = nullptr;
  HICON icon_ = nullptr;
  bool terminated_ = false;
  bool main_form_on_taskbar_ = false;
  std::string hint_;
  bool show_hint_ = true;
  int hint_pause_ = 500;
  int hint_short_pause_ = 50;
  int hint_hide_pause_ = 2500;
  TColor hint_color_ = clInfoBk;
  TControl* hint_control_ = nullptr;
  THintWindow* hint_window_ = nullptr;
  THintWindowClass hint_window_class_ = nullptr;
  RECT hint_cursor_rect_{};
  bool hint_active_ = false;
  int hint_timer_kind_ = 0;  // 0 none, 1 pause, 2 hide
  TApplication* previous_ = nullptr;
};

class TScreen : public TComponent {
  QS_CLASS(TScreen, TComponent)
 public:
  explicit TScreen(TComponent* owner);
  ~TScreen() override;

  int FormCount() const { return int(forms_.size()); }
  TCustomForm* Forms(int index) const { return forms_[index]; }
  TCustomForm* ActiveForm() const;
  // The cursor shown over every window of the program (crDefault: each
  // control's own).
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);
  HCURSOR Cursors(TCursor c) const;
  void SetCursors(TCursor c, HCURSOR cursor);
  int PixelsPerInch() const { return 96; }
  int Width() const;
  int Height() const;
  RECT DesktopRect() const;
  RECT WorkAreaRect() const;
  // The system's status-bar font (hints) and menu font.
  TFont* HintFont();
  TFont* MenuFont();

 private:
  friend class TCustomForm;
  std::vector<TCustomForm*> forms_;
  TCursor cursor_ = crDefault;
  std::vector<std::pair<TCursor, HCURSOR>> cursors_;
  TFont hint_font_;
  TFont menu_font_;
  bool fonts_made_ = false;
  TScreen* previous_ = nullptr;
};

class TMouse {
 public:
  TMouse();
  ~TMouse();
  int DragThreshold() const { return drag_threshold_; }
  void SetDragThreshold(int v) { drag_threshold_ = v; }
  POINT CursorPos() const;
  void SetCursorPos(POINT pt);
  HWND Capture() const { return GetCapture(); }

 private:
  int drag_threshold_ = 5;
  TMouse* previous_ = nullptr;
};

extern TApplication* Application;
extern TScreen* Screen;
extern TMouse* Mouse;

}  // namespace qs

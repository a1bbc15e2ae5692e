// TSkinControl: the skinner of one child control inside a skinned window.
// It takes over the control's messages (through the control's WindowProc,
// or for a window without a framework control through the window's
// subclass chain), lets the painters of its subclasses run before and after
// the control's own handling, and registers with the form skinner of the
// window it sits in.
//
// Skinner kinds name the painters of the skin engine. A form skinner picks
// a kind for each control by the class rules and asks NewSkinner for an
// object of it; a kind without a painter of its own gets the base, which
// keeps the control's own look while it answers the skinned query and
// takes part in switching and reloading.
//
// Lifetimes: a skinner is owned by its control (or by nobody for a bare
// window); its form skinner frees the skinners it still holds when it goes,
// and a skinner leaves its form skinner's list when it is freed. Taking a
// skinner out never cuts others out of a control's message chain, whatever
// the order they were installed in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/framework/Component.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Graphics.h"
#include "skin/SkinSubclass.h"

namespace qs {

class TWScrollbar;

class TFormSkinner;
class TSkinData;

enum class TSkinnerKind {
  Base,
  Button,
  BitButton,
  PngBitButton,
  MenuButton,
  SpeedButton,
  MediaPlayer,
  StatusBar,
  GroupBox,
  Box,
  BoxH,
  Tab,
  Tab31,
  TabSheet,
  TabBtn,
  AdvPage,
  CheckBox,
  RadioButton,
  ObjImageCheck,
  ObjImageRadio,
  TrackBar,
  UpDown,
  Progress,
  Edit,
  ComBox,
  DateTime,
  Scrollbar,
  SingleScrollbar,
  ScControl,
  ListView,
  Header,
  Sizer,
  Count
};

class TSkinControl : public TComponent {
  QS_CLASS(TSkinControl, TComponent)

 public:
  explicit TSkinControl(TComponent* owner);
  ~TSkinControl() override;

  // Attaches to the form skinner's framework control `owner` gave at
  // creation (once; a second call does nothing).
  virtual void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                             bool recolour, int kind);
  // Attaches to a window without a framework control (once).
  virtual void AttachWindow(HWND hwnd, TSkinData* skin_data,
                            TFormSkinner* form_skinner, int kind);
  // Gives the control its colour back (when it was recoloured).
  virtual void RestoreColor();
  // Before the control handles `m`: false when the skinner answered it
  // (m.Result), true to let the control handle it and then AfterMessage.
  virtual bool BeforeMessage(TMessage& m);
  virtual void AfterMessage(TMessage& m);
  // Paints the skin over the control: on `dc`, or when null on the window
  // DC.
  virtual void PaintWindow(HDC dc);
  virtual void PaintControl(HDC dc, const RECT& rect);
  // The skin changed: recolour again and repaint.
  virtual void SkinChanged();
  // True while the skinner leaves the control's look to the control (the
  // base, which paints nothing); a painter answers false.
  virtual bool KeepsOwnLook() const { return true; }

  // Repaints the whole control (the repaint hook when set).
  void Repaint();
  // Hands `m` to the control's own handling.
  void CallDefault(TMessage& m);

  // The kind the class rules chose for the control.
  TSkinnerKind SkinnerKind() const { return skinner_kind_; }
  void SetSkinnerKind(TSkinnerKind kind) { skinner_kind_ = kind; }
  HWND Window() const { return window_; }
  TControl* Control() const { return control_; }
  TSkinData* SkinData() const { return skin_data_; }
  TFormSkinner* FormSkinner() const { return form_skinner_; }
  bool Bare() const { return bare_; }
  bool SkinEnabled() const { return enabled_; }
  // 1 attached, 6 detached (the window was destroyed).
  int State() const { return state_; }
  bool Attached() const { return attached_; }
  int Kind() const { return kind_; }
  bool Recolour() const { return recolour_; }
  void SetRecolour(bool v) { recolour_ = v; }

  std::function<void()> RepaintHook;

  // The form skinner is going: it takes this skinner off first.
  void ForgetFormSkinner() { form_skinner_ = nullptr; }

 protected:
  // False once this skinner is freed: code that runs the message loop, or
  // hands a message on, checks its copy before it touches the skinner again.
  std::shared_ptr<bool> AliveToken() const { return alive_; }

  // A skinner that only recolours its control stays out of the control's
  // messages (set before attaching).
  void SetTakesMessages(bool v) { takes_messages_ = v; }

  // ---- shared painting routines
  // Answers WM_PAINT by painting the client area through PaintControl: on
  // the DC the message brings, else between BeginPaint and EndPaint.
  void PaintClient(TMessage& m);
  // For skinners that paint the whole client: answers WM_PAINT through
  // PaintClient and WM_ERASEBKGND with "erased" (the paint covers it all).
  // False for every other message, which the caller then handles.
  bool PaintsWholeClient(TMessage& m);
  void FillColor(HDC dc, const RECT& rect, TColor color);
  void FillFace(HDC dc, const RECT& rect);
  // Fills the size box between two shown overlay bars laid over this
  // skinner's window (its non-client corner) with the skin's face.
  void PaintBarCorner(const TWScrollbar* h, const TWScrollbar* v);
  // The control's own published "Color" (else, and for the system's face,
  // the skin's button face).
  void FillControlColor(HDC dc, const RECT& rect);
  LONG_PTR WindowLong(int index) const;
  std::u16string WindowText() const;
  // A focus rectangle around `text` as DrawText lays it out in `rect`
  // (format bit 1 centred, bit 2 right-aligned).
  void DrawFocusText(HDC dc, std::u16string_view text, RECT rect, UINT format);
  void MouseLeaveNotice();
  // The skin's button face.
  TColor Face() const;

  RECT window_rect_{};
  std::u16string window_text_;

 private:
  void WndProc(TMessage& m);

  TSkinnerKind skinner_kind_ = TSkinnerKind::Base;
  int kind_ = 0;
  bool bare_ = false;
  bool enabled_ = true;
  bool unicode_ = true;
  TSkinData* skin_data_ = nullptr;
  HWND window_ = nullptr;
  TControl* control_ = nullptr;
  TWndMethod old_window_proc_;
  bool chain_installed_ = false;
  bool takes_messages_ = true;
  TWindowSubclass subclass_;
  bool recolour_ = false;
  TColor old_color_ = clNone;
  bool attached_ = false;
  int state_ = 0;
  TFormSkinner* form_skinner_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Makes the painter of `kind`, owned by `owner`; the base for a kind whose
// painter is not part of the engine.
TSkinControl* NewSkinner(TSkinnerKind kind, TComponent* owner);

}  // namespace qs

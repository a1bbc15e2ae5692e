// Controls: the visual components. A TControl has bounds inside its parent,
// alignment, visibility and the mouse events; a TWinControl owns a window
// and lays its children out; a TGraphicControl paints on its parent's
// window; a TCustomControl is a window with a canvas and Paint.
//
// Messages. Every message of a control, window messages, framework messages
// (CM_*) and notifications reflected from the parent (CN_*), goes through
// the control's WindowProc. By default WindowProc calls the virtual
// WndProc, which does the framework's common handling and then Dispatch,
// where each class handles its messages in a switch and hands the rest to
// its base class; what nobody handles ends in DefaultHandler (for a window,
// the procedure of the standard class it wraps, or DefWindowProc).
//
// WindowProc may be replaced by anyone: read it, keep the value, install a
// function that calls the kept value, and later put the kept value back.
// The control keeps the installed functions as a chain, so putting a kept
// value back removes exactly the function installed over it, even when
// others have installed theirs on top meanwhile (out of order): their kept
// values then skip the removed function.
//
// Destruction. `delete control` first runs the destroying phase while the
// object is whole (csDestroying set, the window and the windows of its
// children destroyed, the control taken out of its parent), and only then
// the destructors. No message reaches a control whose destructor has begun.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Canvas.h"
#include "platform/framework/Component.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Messages.h"
#include "platform/framework/SysUtils.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/WinUser.h"

namespace qs {

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;

using TWndMethod = std::function<void(TMessage&)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
inline constexpr std::string_view kAlignNames[] = {
    "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};
// Where a glyph sits beside a caption: one type for every kind of button
// (the flat buttons, the tree's header columns).
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
inline constexpr std::string_view kButtonLayoutNames[] = {
    "blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"};
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
inline constexpr std::string_view kAnchorNames[] = {"akLeft", "akTop",
                                                    "akRight", "akBottom"};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TControlStyleItem {
  csAcceptsControls,
  csCaptureMouse,
  csDesignInteractive,
  csClickEvents,
  csFramed,
  csSetCaption,
  csOpaque,
  csDoubleClicks,
  csFixedWidth,
  csFixedHeight,
  csNoDesignVisible,
  csReplicatable,
  csNoStdEvents,
  csDisplayDragImage,
  csReflector,
  csActionClient,
  csMenuEvents,
};
using TControlStyle = TSet<TControlStyleItem>;

enum TControlStateItem {
  csLButtonDown,
  csClicked,
  csPalette,
  csReadingState,
  csAlignmentNeeded,
  csFocusing,
  csCreating,
  csPaintCopy,
  csCustomPaint,
  csDestroyingHandle,
  csDocking,
};
using TControlState = TSet<TControlStateItem>;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
inline constexpr std::string_view kBevelCutNames[] = {"bvNone", "bvLowered",
                                                      "bvRaised", "bvSpace"};
enum TBevelEdge { beLeft, beTop, beRight, beBottom };
using TBevelEdges = TSet<TBevelEdge>;
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
inline constexpr std::string_view kBevelKindNames[] = {"bkNone", "bkTile",
                                                       "bkSoft", "bkFlat"};
using TBevelWidth = int;
enum TBiDiMode {
  bdLeftToRight,
  bdRightToLeft,
  bdRightToLeftNoAlign,
  bdRightToLeftReadingOnly
};
enum TDragMode { dmManual, dmAutomatic };
enum TDragKind { dkDrag, dkDock };

using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button,
                                       TShiftState shift, int x, int y)>;
using TMouseMoveEvent =
    std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TMouseWheelEvent =
    std::function<void(TObject* sender, TShiftState shift, int wheel_delta,
                       POINT mouse_pos, bool& handled)>;
using TKeyEvent =
    std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char16_t& key)>;
using TContextPopupEvent =
    std::function<void(TObject* sender, POINT mouse_pos, bool& handled)>;
using TStartDragEvent = std::function<void(TObject* sender)>;
using TEndDragEvent =
    std::function<void(TObject* sender, TObject* target, int x, int y)>;

// Minimum and maximum sizes a control keeps to; 0 is no limit.
class TSizeConstraints : public TPersistent {
  QS_CLASS(TSizeConstraints, TPersistent)
 public:
  int MinWidth() const { return min_width_; }
  int MinHeight() const { return min_height_; }
  int MaxWidth() const { return max_width_; }
  int MaxHeight() const { return max_height_; }
  void SetMinWidth(int v) { Set(min_width_, v); }
  void SetMinHeight(int v) { Set(min_height_, v); }
  void SetMaxWidth(int v) { Set(max_width_, v); }
  void SetMaxHeight(int v) { Set(max_height_, v); }
  TEventSlot<TNotifyEvent> OnChange;

 private:
  friend class TControl;
  void Set(int& field, int v);
  int min_width_ = 0, min_height_ = 0, max_width_ = 0, max_height_ = 0;
  // The control whose constraints these are: told of each change before
  // OnChange, with no handler of its own to keep.
  TControl* control_ = nullptr;
};

// A control's font: tells its control of each change after OnChange, with
// no handler of its own to keep (a control's font is made with every
// control, and most never change).
class TControlFont final : public TFont {
 public:
  explicit TControlFont(TControl* control) : control_(control) {}

 protected:
  void Changed() override;

 private:
  TControl* control_;
};

struct TCreateParams {
  std::u16string Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASSW WindowClass;
  std::u16string WinClassName;
};

class TControl : public TComponent {
  QS_CLASS(TControl, TComponent)
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  RECT BoundsRect() const {
    return RECT{left_, top_, left_ + width_, top_ + height_};
  }
  void SetBoundsRect(const RECT& r) {
    SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  virtual void SetBounds(int left, int top, int width, int height);
  virtual RECT ClientRect() const;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int v);
  void SetClientHeight(int v);
  POINT ClientOrigin() const;
  POINT ClientToScreen(POINT pt) const;
  POINT ScreenToClient(POINT pt) const;

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors) { anchors_ = anchors; }
  TSizeConstraints& Constraints() { return constraints_; }
  const TSizeConstraints& Constraints() const { return constraints_; }
  bool AutoSize() const { return auto_size_; }
  virtual void SetAutoSize(bool v) { auto_size_ = v; }

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible with every parent up to a shown window.
  virtual bool Showing() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);

  TColor Color() const { return color_; }
  void SetColor(TColor c);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool v);

  TFont* Font() { return &font_; }
  void SetFont(TFont* font) { font_.Assign(font); }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool v);

  const std::string& Caption() const { return Text(); }
  void SetCaption(std::string_view text) { SetText(text); }
  const std::string& Text() const {
    if (text_stale_) FetchText();
    return text_;
  }
  virtual void SetText(std::string_view text);

  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view hint) { hint_ = hint; }
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool v);
  bool ParentShowHint() const { return parent_show_hint_; }
  void SetParentShowHint(bool v);

  TPopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(TPopupMenu* menu);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);
  TCursor DragCursor() const { return drag_cursor_; }
  void SetDragCursor(TCursor c) { drag_cursor_ = c; }
  TDragMode DragMode() const { return drag_mode_; }
  void SetDragMode(TDragMode m) { drag_mode_ = m; }
  TDragKind DragKind() const { return drag_kind_; }
  void SetDragKind(TDragKind k) { drag_kind_ = k; }
  TBiDiMode BiDiMode() const { return bidi_mode_; }
  void SetBiDiMode(TBiDiMode m);
  bool ParentBiDiMode() const { return parent_bidi_mode_; }
  void SetParentBiDiMode(bool v) { parent_bidi_mode_ = v; }
  // The program reads left to right.
  bool UseRightToLeftAlignment() const { return false; }
  bool UseRightToLeftReading() const { return false; }
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int v) { help_context_ = v; }

  TControlStyle& ControlStyle() { return control_style_; }
  TControlStyle ControlStyle() const { return control_style_; }
  void SetControlStyle(TControlStyle s) { control_style_ = s; }
  TControlState& ControlState() { return control_state_; }
  TControlState ControlState() const { return control_state_; }

  // The message chain (see the top of this file).
  TWndMethod WindowProc() const;
  void SetWindowProc(TWndMethod proc);
  LRESULT Perform(UINT msg, WPARAM wp, LPARAM lp);
  // Sends `m` through WindowProc, keeping the whole record.
  void PerformMessage(TMessage& m);
  virtual void WndProc(TMessage& m);
  virtual void Dispatch(TMessage& m);
  virtual void DefaultHandler(TMessage& m);

  virtual void Invalidate();
  virtual void Update();
  void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  bool MouseCapture() const;
  void SetMouseCapture(bool v);

  void BeginDrag(bool immediate, int threshold = -1);
  bool Dragging() const { return dragging_; }
  void EndDrag(bool drop);
  void ChangeScale(int m, int d);

  // Event handlers (called by the message handling; reachable so that a
  // skinner can drive a control's own mouse handling).
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void Click();
  virtual void DblClick();
  virtual bool DoMouseWheel(TShiftState shift, int wheel_delta,
                            POINT mouse_pos);
  virtual void Resize();
  virtual void DoStartDrag();
  virtual void DoEndDrag(TObject* target, int x, int y);
  virtual void DragCanceled() {}

  TEventSlot<TNotifyEvent> OnClick;
  TEventSlot<TNotifyEvent> OnDblClick;
  TEventSlot<TMouseEvent> OnMouseDown;
  TEventSlot<TMouseMoveEvent> OnMouseMove;
  TEventSlot<TMouseEvent> OnMouseUp;
  TEventSlot<TMouseWheelEvent> OnMouseWheel;
  TEventSlot<TNotifyEvent> OnResize;
  TEventSlot<TContextPopupEvent> OnContextPopup;
  TEventSlot<TStartDragEvent> OnStartDrag;
  TEventSlot<TEndDragEvent> OnEndDrag;

  // The destroying phase, on the whole object before any destructor: the
  // control leaves its parent (a windowed one first destroys its window).
  void BeforeDestruction() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  // Asks the parent to lay out its children again.
  void RequestAlign();
  // Fits a width and height to the constraints.
  void ApplyConstraints(int& width, int& height) const;
  // Stores new bounds; a windowed control moves its window.
  virtual void UpdateBoundsRect(const RECT& r);
  // Where ParentColor and the others come from.
  virtual void ParentChanged() {}
  // The brush colour (a system colour resolved).
  COLORREF ResolvedColor() const;
  // The control is inside one of its own messages (nesting depth).
  int dispatch_depth_ = 0;

  // The window changed its text itself (typing): Text reads it back once,
  // when next asked.
  void TextChangedInWindow() { text_stale_ = true; }
  virtual void FetchText() const { text_stale_ = false; }

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  mutable std::string text_;
  mutable bool text_stale_ = false;
  TColor color_ = clWindow;

 public:
  struct ProcChain;  // the WindowProc chain (Controls.cpp)

 private:
  friend class TWinControl;
  friend class TControlFont;
  friend class TSizeConstraints;

  static void PublishProperties(TPublished<TControl>& p);

  TWinControl* parent_ = nullptr;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  TSizeConstraints constraints_;
  bool auto_size_ = false;
  bool visible_ = true;
  bool enabled_ = true;
  bool parent_color_ = false;
  TControlFont font_{this};
  bool parent_font_ = true;
  bool taking_parent_font_ = false;
  std::string hint_;
  bool show_hint_ = false;
  bool parent_show_hint_ = true;
  TPopupMenu* popup_menu_ = nullptr;
  TCursor cursor_ = crDefault;
  TCursor drag_cursor_ = crDrag;
  TDragMode drag_mode_ = dmManual;
  TDragKind drag_kind_ = dkDrag;
  TBiDiMode bidi_mode_ = bdLeftToRight;
  bool parent_bidi_mode_ = true;
  int help_context_ = 0;
  TControlStyle control_style_{csCaptureMouse, csClickEvents, csSetCaption,
                               csDoubleClicks};
  TControlState control_state_;
  bool dragging_ = false;
  // Made on demand (see Chain()).
  mutable std::shared_ptr<ProcChain> chain_;
  const std::shared_ptr<ProcChain>& Chain() const;
};

// The control object of a framework window (through the control atom
// property), or null.
TWinControl* FindControl(HWND hwnd);
// The name of the control atom: "ControlOfs" with the program instance and
// the thread id as eight hex digits each.
std::u16string ControlAtomName();
// The form a control sits on (its topmost parent that is a form), or null.
TCustomForm* GetParentForm(TControl* control);

class TWinControl : public TControl {
  QS_CLASS(TWinControl, TControl)
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded();
  void RecreateWnd();
  // The procedure of the standard class the window wraps.
  WNDPROC DefWndProc() const { return def_wnd_proc_; }

  int ControlCount() const { return int(controls_.size()); }
  TControl* Controls(int index) const { return controls_[index]; }
  bool ContainsControl(const TControl* control) const;
  TControl* ControlAtPos(POINT pt, bool allow_disabled,
                         bool allow_windows = false) const;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  // Layout of the children by Align (top, bottom, left, right, client) and
  // by Anchors; windows are moved in one deferred batch.
  void Realign();
  void DisableAlign() { ++align_disabled_; }
  void EnableAlign();
  bool AlignDisabled() const { return align_disabled_ > 0; }
  virtual void AdjustClientRect(RECT& rect) const;
  RECT ClientRect() const override;
  bool Showing() const override;

  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool v) { tab_stop_ = v; }
  int TabOrder() const;
  void SetTabOrder(int order);
  // The windowed children in tab order.
  std::vector<TWinControl*> GetTabOrderList() const;
  TWinControl* FindNextControl(TWinControl* current, bool go_forward,
                               bool check_tab_stop, bool check_parent) const;
  void SelectNext(TWinControl* current, bool go_forward, bool check_tab_stop);
  virtual bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();

  int BorderWidth() const { return border_width_; }
  void SetBorderWidth(int v);
  TBevelKind BevelKind() const { return bevel_kind_; }
  void SetBevelKind(TBevelKind v);
  TBevelCut BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TBevelCut v);
  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TBevelCut v);
  TBevelEdges BevelEdges() const { return bevel_edges_; }
  void SetBevelEdges(TBevelEdges v);
  TBevelWidth BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(TBevelWidth v);
  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool v);
  bool ParentCtl3D() const { return parent_ctl3d_; }
  void SetParentCtl3D(bool v) { parent_ctl3d_ = v; }
  int ImeMode() const { return 0; }
  // The background brush, in Color.
  TBrush* Brush() { return &brush_; }

  // Paints the graphic children onto `dc` (in this control's client
  // coordinates), starting after `first` (all when null).
  void PaintControls(HDC dc, TControl* first);
  void SetBounds(int left, int top, int width, int height) override;
  void Invalidate() override;
  void Update() override;

  TEventSlot<TKeyEvent> OnKeyDown;
  TEventSlot<TKeyEvent> OnKeyUp;
  TEventSlot<TKeyPressEvent> OnKeyPress;
  TEventSlot<TNotifyEvent> OnEnter;
  TEventSlot<TNotifyEvent> OnExit;

  void WndProc(TMessage& m) override;
  void Dispatch(TMessage& m) override;
  void DefaultHandler(TMessage& m) override;

  // The procedure every framework window class is registered with.
  static LRESULT FrameworkWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  void BeforeDestruction() override;

 protected:
  virtual void CreateParams(TCreateParams& params);
  // Copies the class of the standard window class `class_name` into the
  // parameters: the window is made of a class named after the control
  // class whose default procedure is the standard one.
  void CreateSubClass(TCreateParams& params, const char16_t* class_name);
  virtual void CreateWnd();
  // Whether the window is made together with the parent's. A control that
  // stays hidden until it is shown may say no: its window is then made when
  // it is shown or first asked for, so that a parent of thousands of such
  // children does not make thousands of windows nobody sees.
  virtual bool CreatedWithParent() const { return true; }
  virtual void CreateWindowHandle(const TCreateParams& params);
  virtual void DestroyWnd();
  void DestroyHandle();
  // Paints the window's own face (between BeginPaint and EndPaint, or onto
  // the DC a WM_PAINT carries).
  virtual void PaintWindow(HDC dc);
  void PaintHandler(TMessage& m);
  virtual bool DoKeyDown(TMessage& m);
  virtual bool DoKeyUp(TMessage& m);
  virtual bool DoKeyPress(TMessage& m);
  virtual void DoEnter();
  virtual void DoExit();
  void UpdateBoundsRect(const RECT& r) override;
  virtual void AlignControls(TControl* control, RECT& rect);
  void FetchText() const override;
  // Sizes of the non-client border this control adds (border width and
  // bevels).
  RECT NonClientInsets() const;

  HWND handle_ = nullptr;
  WNDPROC def_wnd_proc_ = nullptr;

 private:
  friend class TControl;
  void MainWndProc(TMessage& m);
  bool IsControlMouseMsg(TMessage& m);
  void ReflectToChild(TMessage& m, HWND child);
  void NcPaint();
  void FrameChanged();
  void ReleaseHandleTree();
  void UpdateMouseControl(TControl* control);

  static void PublishProperties(TPublished<TWinControl>& p);

  std::vector<TControl*> controls_;       // children in z-order, bottom first
  std::vector<TWinControl*> tab_list_;    // windowed children in tab order
  TControl* captured_control_ = nullptr;  // graphic child with the mouse
  int align_disabled_ = 0;
  bool align_pending_ = false;
  bool aligning_ = false;
  HDWP defer_ = nullptr;  // the batch children's windows move in
  int last_client_width_ = -1, last_client_height_ = -1;
  // The aligned children in the order the last alignment laid them out:
  // children that tie on position (squeezed to nothing) keep it.
  std::vector<TControl*> align_order_;
  bool tab_stop_ = false;
  int border_width_ = 0;
  TBevelKind bevel_kind_ = bkNone;
  TBevelCut bevel_inner_ = bvRaised;
  TBevelCut bevel_outer_ = bvLowered;
  TBevelEdges bevel_edges_{beLeft, beTop, beRight, beBottom};
  TBevelWidth bevel_width_ = 1;
  bool ctl3d_ = true;
  bool parent_ctl3d_ = true;
  TBrush brush_;
};

// A canvas on a control: bound to the DC of a paint, or on its own to a DC
// of the control's window (a graphic control's part of its parent's).
class TControlCanvas : public TCanvas {
  QS_CLASS(TControlCanvas, TCanvas)
 public:
  TControlCanvas() = default;
  ~TControlCanvas() override;
  TControl* Control() const { return control_; }
  void SetControl(TControl* control);
  // Lets go of a DC the canvas got for itself.
  void FreeHandle();
  // Runs `paint` with the canvas locked and bound to `dc`, unbound after.
  void PaintOn(HDC dc, const std::function<void()>& paint);

 protected:
  void CreateHandle() override;

 private:
  TControl* control_ = nullptr;
  HDC own_dc_ = nullptr;
  HWND own_dc_window_ = nullptr;
};

// A window-less control: paints on its parent's window during the parent's
// WM_PAINT and gets its mouse messages through the parent.
class TGraphicControl : public TControl {
  QS_CLASS(TGraphicControl, TControl)
 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  // Made on first use: most graphic controls of a form are built and freed
  // long before they paint, and many never measure anything.
  TCanvas* Canvas();
  void Dispatch(TMessage& m) override;

 protected:
  // Paints on Canvas, whose origin is the control's top left.
  virtual void Paint();

 private:
  TControlCanvas& OwnCanvas();

  std::unique_ptr<TControlCanvas> canvas_;
};

// A window with its own painting.
class TCustomControl : public TWinControl {
  QS_CLASS(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas* Canvas() { return &canvas_; }

 protected:
  void PaintWindow(HDC dc) override;
  // Paints on Canvas, bound to the paint's DC.
  virtual void Paint();

 private:
  TControlCanvas canvas_;
};

}  // namespace qs

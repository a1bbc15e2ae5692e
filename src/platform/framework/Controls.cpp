/*
 * Gives controls their behaviour: bounds, alignment, painting, mouse, keys and focus. A window's
 * message enters FrameworkWndProc, which finds the control by a window property, then runs through
 * MainWndProc, the chain of installed functions, WndProc, Dispatch and, for what is left over,
 * DefaultHandler, which calls the wrapped class's procedure. Perform enters the same path after
 * MainWndProc, for framework notices and for controls without a window, which get mouse and paint
 * messages from their parent in their own coordinates. Windows are made on demand, parent first,
 * and normally destroyed while the control is still whole.
 */
#include "platform/framework/Controls.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/core/CodePage.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/user/Platform.h"

namespace qs {

// Declared here, defined with the application: shows an exception that
// escaped a message handler and lets the message loop go on.
void HandleControlException(TObject* sender);
// MainWndProc calls these two as a pair around every window message it runs; its catch block lies
// between them, so a handler that throws does not by itself skip the second call.
void EnterControlMessage();
void LeaveControlMessage();
void ForgetPendingFree(TControl* control);

namespace {

// Layouts of the parts of message records the reflection reads.
struct NotifyHeader {  // the head of every WM_NOTIFY record
  // Order and types must match the head of the system's record, because the message's LParam is
  // cast straight to this struct. Only the sender's window is read here, to find the control to
  // reflect to.
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
// The layout has to match the system's: five UINTs take 20 bytes, and on a 64-bit build the
// compiler pads to 24 before the window handle, as it does in the real record.
struct DrawItemHeader {  // WM_DRAWITEM's record up to the item's window
  UINT CtlType, CtlID, itemID, itemAction, itemState;
  HWND hwndItem;
};

// Bits of a WM_GETDLGCODE answer. DoKeyDown tests the first three to see which navigation keys the
// control keeps for itself, DoKeyPress the last to see whether it types characters.
constexpr LRESULT kDlgcWantArrows = 0x0001;
constexpr LRESULT kDlgcWantTab = 0x0002;
constexpr LRESULT kDlgcWantAllKeys = 0x0004;
constexpr LRESULT kDlgcWantChars = 0x0080;

// The window being created by this thread, bound to the first message its
// window gets.
thread_local TWinControl* t_creating = nullptr;
// The control under the pointer (mouse enter and leave).
thread_local TControl* t_mouse_control = nullptr;

// The atom names the window property that holds the control pointer; the message, registered under
// the same name, asks a window for that pointer. Both count only for the platform whose serial is
// kept beside them.
struct AtomCache {
  uint64_t platform = 0;
  ATOM atom = 0;
  UINT message = 0;
};
thread_local AtomCache t_atom;

// Registers on the thread's first use and again when the current platform's serial differs from
// the cached one. Without a platform the serial is 0, the same as the cache's initial value, so it
// is the test for a zero atom that makes the first registration happen.
const AtomCache& ControlAtom() {
  Platform* p = Platform::Current();
  uint64_t serial = p ? p->serial() : 0;
  if (t_atom.platform != serial || !t_atom.atom) {
    std::u16string name = ControlAtomName();
    t_atom.platform = serial;
    t_atom.atom = GlobalAddAtomW(name.c_str());
    t_atom.message = RegisterWindowMessageW(name.c_str());
  }
  return t_atom;
}

TShiftState MouseShift(WPARAM keys) { return KeysToShiftState(UINT(keys)); }

// The halves are signed: a captured mouse left of the window, or a screen to the left of the main
// one, gives negative coordinates. 0xFFFF must read as -1, not 65535.
POINT MsgPoint(LPARAM lp) {
  return POINT{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
}

// The wheel is left out because its point is in screen coordinates, while the routing to graphic
// children reads client ones.
bool IsMouseMessage(UINT msg) {
  return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL;
}

}  // namespace

// Eight hex digits of the program instance (its low 32 bits) and eight of the thread id follow the
// prefix. Instance 0x400000 and thread 0x1A4 give "ControlOfs00400000000001A4". The 26 characters
// and the terminator fit the buffer.
std::u16string ControlAtomName() {
  Platform* p = Platform::Current();
  auto instance =
      p ? uint32_t(reinterpret_cast<uintptr_t>(p->ProgramInstance())) : 0u;
  char buf[40];
  std::snprintf(buf, sizeof buf, "ControlOfs%.8X%.8X", instance,
                unsigned(GetCurrentThreadId()));
  return Utf8ToUtf16(buf);
}

// Null for a window that is gone or carries no property under this thread's atom, so foreign
// windows and the inner windows of standard controls give null instead of a wrong pointer.
TWinControl* FindControl(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  return static_cast<TWinControl*>(
      GetPropW(hwnd, MAKEINTATOM(ControlAtom().atom)));
}

// ---------------------------------------------------------------------------
// The WindowProc chain. Entry 0 is the control's own WndProc; each function
// installed over it is an entry that remembers which entry was on top when
// it went in (its base), which is the value its installer kept. A control
// makes its chain when it first needs one (its WindowProc read or set, its
// window's first message): the thousands of controls that only ever get
// framework messages call their WndProc directly.

struct TControl::ProcChain {
  struct Entry {
    // Given out once and never used again, so a kept value naming a removed entry cannot come to
    // mean a later one.
    uint64_t id;
    // The id of the entry on top at installation, 0 for WndProc itself. SetWindowProc uses it to
    // tell which entry goes when a kept value is put back.
    uint64_t base;
    // Shared with a call in progress: the entry may go meanwhile, and
    // holding it costs no copy of the function.
    std::shared_ptr<const TWndMethod> proc;
  };
  explicit ProcChain(TControl* c) : control(c) {}
  TControl* control;           // entry 0
  std::vector<Entry> entries;  // installed over entry 0, bottom first; ids
                               // grow upwards from 1
  uint64_t next_id = 1;
  // Set by the control's destructor. Code that holds the chain across a handler reads it to learn
  // whether the control may still be touched.
  bool dead = false;

  // Calls entry `id`, or when it was removed, the nearest entry below the
  // place it had.
  void Call(uint64_t id, TMessage& m) {
    if (dead) return;
    // Ids grow from bottom to top, so the first one not above `id` is the entry itself or its
    // nearest survivor. With entries 1, 2 and 3 and 2 removed, a call to 2 runs 1; with 1 removed
    // as well it falls through to WndProc. Id 0 matches no entry, as ids start at 1.
    for (size_t i = entries.size(); i-- > 0;) {
      if (entries[i].id <= id) {
        std::shared_ptr<const TWndMethod> proc = entries[i].proc;
        (*proc)(m);
        return;
      }
    }
    control->WndProc(m);
  }
  uint64_t Top() const { return entries.empty() ? 0 : entries.back().id; }
};

namespace {

// The value WindowProc gives out: a reference into the chain.
struct ChainRef {
  // Shared, so a value kept by someone outlives the control: calling it then meets a dead chain
  // and does nothing.
  std::shared_ptr<TControl::ProcChain> chain;
  uint64_t id;
  void operator()(TMessage& m) const { chain->Call(id, m); }
};

}  // namespace

// The const_cast is needed because the chain calls the non-const WndProc, while reading WindowProc
// is a const operation that may have to make the chain.
const std::shared_ptr<TControl::ProcChain>& TControl::Chain() const {
  if (!chain_)
    chain_ = std::make_shared<ProcChain>(const_cast<TControl*>(this));
  return chain_;
}

TWndMethod TControl::WindowProc() const {
  // The reference is fixed to the entry on top now. A function installed later does not change
  // what this value calls, which lets the installer use it as its inherited procedure without
  // calling itself.
  return ChainRef{Chain(), Chain()->Top()};
}

// Installs a function, or removes one when given a value that WindowProc returned for this same
// control. Removal works out of order: with A (id 1, base 0) below B (id 2, base 1), putting back
// A's kept value 0 erases A alone. B stays on top, and its own kept value 1 now reaches WndProc. A
// value taken from another control's chain is installed like any other function.
void TControl::SetWindowProc(TWndMethod proc) {
  ProcChain& chain = *Chain();
  auto& entries = chain.entries;
  if (const ChainRef* ref = proc.target<ChainRef>();
      ref && ref->chain == chain_) {
    // Putting back a kept value: remove the function installed over it.
    uint64_t kept = ref->id;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
      return e.id > kept && e.base == kept;
    });
    if (it != entries.end()) {
      uint64_t removed = it->id;
      entries.erase(it);
      for (auto& e : entries)
        if (e.base == removed) e.base = kept;
    } else {
      // Nothing was installed over it: everything above it goes.
      std::erase_if(entries, [&](const auto& e) { return e.id > kept; });
    }
    return;
  }
  // An empty function is not installed, so Call never has to test for one.
  if (!proc) return;
  // Top is read before the new entry is in the list, so the base is the entry that was on top
  // until now.
  entries.push_back({chain.next_id++, chain.Top(),
                     std::make_shared<const TWndMethod>(std::move(proc))});
}

// Runs the message at once, past the message queue and MainWndProc; an exception in a handler
// therefore reaches the caller. The result is read from a local record, which stays valid even
// when the handler frees the control.
LRESULT TControl::Perform(UINT msg, WPARAM wp, LPARAM lp) {
  TMessage m{msg, wp, lp, 0};
  PerformMessage(m);
  return m.Result;
}

void TControl::PerformMessage(TMessage& m) {
  if (!chain_) {
    WndProc(m);  // nothing of the control is touched after it
    return;
  }
  auto chain = chain_;  // the control may be freed by the handler
  chain->Call(chain->Top(), m);
}

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // The constraints need the way back to their control, to apply a new limit to its present size
  // at once.
  constraints_.control_ = this;
}

// Zero means no limit, and a negative value is taken as zero. The call with unchanged bounds is
// not idle: SetBounds clamps before it compares, so a control 300 wide whose MaxWidth becomes 200
// shrinks to 200. Lifting a limit later does not bring the earlier size back.
void TSizeConstraints::Set(int& field, int v) {
  if (v < 0) v = 0;
  if (field == v) return;
  field = v;
  if (control_)
    control_->SetBounds(control_->left_, control_->top_, control_->width_,
                        control_->height_);
  if (OnChange) OnChange(this);
}

// A font changed directly stops following the parent's. The flag is raised only while
// CM_PARENTFONTCHANGED copies the parent's font, so that inheriting it does not end the
// inheritance.
void TControlFont::Changed() {
  TFont::Changed();
  if (!control_->taking_parent_font_) control_->parent_font_ = false;
  control_->Perform(CM_FONTCHANGED, 0, 0);
}

// Values set by name go through the same setters as in code, side effects included: Align puts the
// anchors back to left and top, and Color turns ParentColor off.
void TControl::PublishProperties(TPublished<TControl>& p) {
  p.Ordinal("Left", &TControl::Left, &TControl::SetLeft);
  p.Ordinal("Top", &TControl::Top, &TControl::SetTop);
  p.Ordinal("Width", &TControl::Width, &TControl::SetWidth);
  p.Ordinal("Height", &TControl::Height, &TControl::SetHeight);
  p.Enumeration("Align", kAlignNames, &TControl::Align, &TControl::SetAlign);
  p.Set("Anchors", kAnchorNames, &TControl::Anchors, &TControl::SetAnchors);
  p.Boolean("Visible", &TControl::Visible, &TControl::SetVisible);
  p.Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled);
  p.Ordinal("Color", &TControl::Color, &TControl::SetColor);
  p.Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
  p.Object("Font", &TControl::Font, &TControl::SetFont);
  p.Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
  p.String("Hint", &TControl::Hint, &TControl::SetHint);
  p.Boolean("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
  p.Boolean("ParentShowHint", &TControl::ParentShowHint,
            &TControl::SetParentShowHint);
  p.Ordinal("Cursor", &TControl::Cursor, &TControl::SetCursor);
  p.Object("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
}

// Turning it on takes the parent's font at once. Turning it off, or having no parent yet, leaves
// the present font; InsertControl sends the same message when a parent comes.
void TControl::SetParentFont(bool v) {
  parent_font_ = v;
  if (v && parent_) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

// MainWndProc and kept WindowProc values may still hold the chain, so it is marked dead and not
// just dropped. Clearing the entries lets go of the installed functions; one that is running is
// kept alive by the copy Call holds.
TControl::~TControl() {
  if (!chain_) return;
  chain_->dead = true;
  chain_->entries.clear();
}

// Capture is given up before the parent is left, because a control without a window holds it
// through its parent's window and could no longer find it afterwards. The pointer to the control
// under the mouse is cleared so that no later leave message goes to a freed object.
void TControl::BeforeDestruction() {
  ForgetPendingFree(this);
  if (t_mouse_control == this) t_mouse_control = nullptr;
  if (MouseCapture()) SetMouseCapture(false);
  SetParent(nullptr);
  TComponent::BeforeDestruction();
}

// The old parent is left before the new one is joined, so the control is never in two lists.
// RemoveControl and InsertControl set parent_ themselves; ParentChanged runs after both, also when
// the new parent is null.
void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  if (parent == this) return;
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
  ParentChanged();
}

// Minimum is applied after maximum and so wins when they contradict: with a maximum of 100 and a
// minimum of 150, a width of 120 becomes 100 and then 150. The result is never negative.
void TControl::ApplyConstraints(int& width, int& height) const {
  const auto& c = constraints_;
  if (c.MaxWidth() > 0 && width > c.MaxWidth()) width = c.MaxWidth();
  if (c.MinWidth() > 0 && width < c.MinWidth()) width = c.MinWidth();
  if (c.MaxHeight() > 0 && height > c.MaxHeight()) height = c.MaxHeight();
  if (c.MinHeight() > 0 && height < c.MinHeight()) height = c.MinHeight();
  if (width < 0) width = 0;
  if (height < 0) height = 0;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  ApplyConstraints(width, height);
  if (left == left_ && top == top_ && width == width_ && height == height_)
    return;
  bool resized = width != width_ || height != height_;
  // Invalidated twice: here for the place the control leaves, and again after the bounds are
  // stored for the place it takes. Either one alone would leave stale pixels in the parent.
  Invalidate();
  UpdateBoundsRect(RECT{left, top, left + width, top + height});
  Invalidate();
  RequestAlign();
  if (resized) Resize();
}

// Stores the bounds as they are, with no constraints, layout or events. The windowed override also
// moves the window; WM_WINDOWPOSCHANGED calls this base version to record a move that has already
// happened.
void TControl::UpdateBoundsRect(const RECT& r) {
  left_ = r.left;
  top_ = r.top;
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
}

RECT TControl::ClientRect() const { return RECT{0, 0, width_, height_}; }
int TControl::ClientWidth() const {
  RECT r = ClientRect();
  return r.right - r.left;
}
int TControl::ClientHeight() const {
  RECT r = ClientRect();
  return r.bottom - r.top;
}
// Whatever lies between the outer and the client width is kept: at a width of 200 with a client
// width of 190, asking for 100 sets the width to 110.
void TControl::SetClientWidth(int v) { SetWidth(width_ - ClientWidth() + v); }
void TControl::SetClientHeight(int v) {
  SetHeight(height_ - ClientHeight() + v);
}

// A control with a window asks the system, which counts borders and scrolling. Any other adds its
// position to its parent's origin, and so on up to the first window; a control with neither takes
// its own position as the origin.
POINT TControl::ClientOrigin() const {
  if (auto* w = dynamic_cast<const TWinControl*>(this); w && w->handle_) {
    POINT p{0, 0};
    qs::ClientToScreen(w->handle_, &p);
    return p;
  }
  if (!parent_) return POINT{left_, top_};
  POINT p = parent_->ClientOrigin();
  return POINT{p.x + left_, p.y + top_};
}

POINT TControl::ClientToScreen(POINT pt) const {
  POINT o = ClientOrigin();
  return POINT{pt.x + o.x, pt.y + o.y};
}

POINT TControl::ScreenToClient(POINT pt) const {
  POINT o = ClientOrigin();
  return POINT{pt.x - o.x, pt.y - o.y};
}

// Without the test of aligning_, each SetBounds that AlignControls makes on a child would start
// the parent's layout again.
void TControl::RequestAlign() {
  if (parent_ && align_ != alNone && !parent_->aligning_) parent_->Realign();
}

// Old anchors are dropped, as they described a free position. The parent lays out again even for
// alNone, since the other aligned children may take the room this one gives up.
void TControl::SetAlign(TAlign align) {
  if (align_ == align) return;
  align_ = align;
  anchors_ = TAnchors{akLeft, akTop};
  if (parent_) parent_->Realign();
}

void TControl::SetVisible(bool v) {
  if (visible_ == v) return;
  // Invalidate does nothing for a hidden control, so the area is invalidated before visible_ turns
  // false when hiding, and after it turns true when showing.
  if (!v) Invalidate();
  visible_ = v;
  Perform(CM_VISIBLECHANGED, v, 0);
  if (v) Invalidate();
  if (parent_) parent_->Realign();
}

bool TControl::Showing() const {
  return visible_ && parent_ && parent_->Showing();
}

void TControl::SetEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

COLORREF TControl::ResolvedColor() const { return ColorToRGB(color_); }

void TControl::SetColor(TColor c) {
  if (color_ == c) return;
  color_ = c;
  parent_color_ = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

// The colour is written directly, since SetColor would turn parent_color_ off again.
void TControl::SetParentColor(bool v) {
  parent_color_ = v;
  if (v && parent_) {
    color_ = parent_->Color();
    Perform(CM_COLORCHANGED, 0, 0);
  }
}

void TControl::SetText(std::string_view text) {
  // The window may hold newer text than the cached copy. Comparing with the old copy could take a
  // real change for none: cached "a", window "b", and a call with "a" must still set the window's
  // text.
  if (text_stale_) FetchText();
  if (text_ == text) return;
  text_ = text;
  Perform(CM_TEXTCHANGED, 0, 0);
}

// Setting the value directly ends following the parent, and the message passes it on to children
// that still follow theirs.
void TControl::SetShowHint(bool v) {
  show_hint_ = v;
  parent_show_hint_ = false;
  Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool v) {
  parent_show_hint_ = v;
  if (v && parent_) show_hint_ = parent_->ShowHint();
}

// The free notification is what keeps popup_menu_ from dangling: when the menu goes first,
// Notification clears the pointer. The old menu's link is dropped before the new one is made.
void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (popup_menu_) popup_menu_->RemoveFreeNotification(this);
  popup_menu_ = menu;
  if (popup_menu_) popup_menu_->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == popup_menu_) popup_menu_ = nullptr;
}

void TControl::SetCursor(TCursor c) {
  if (cursor_ == c) return;
  cursor_ = c;
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::SetBiDiMode(TBiDiMode m) {
  if (bidi_mode_ == m) return;
  bidi_mode_ = m;
  parent_bidi_mode_ = false;
  Perform(CM_BIDIMODECHANGED, 0, 0);
}

// A control without a window owns pixels of its parent, so the rectangle is its bounds in the
// parent's client area. The background is erased first unless the control is opaque and covers it
// itself.
void TControl::Invalidate() {
  if (!parent_ || !parent_->HandleAllocated() || !visible_) return;
  RECT r = BoundsRect();
  InvalidateRect(parent_->Handle(), &r, !control_style_.Contains(csOpaque));
}

void TControl::Update() {
  if (parent_ && parent_->HandleAllocated()) parent_->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::BringToFront() {
  if (!parent_) return;
  // The list runs from the bottom of the z-order to the top: painting goes forward through it, hit
  // testing backward. The window, if there is one, is moved along so that both orders agree.
  auto& list = parent_->controls_;
  std::erase(list, this);
  list.push_back(this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->handle_, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Invalidate();
}

void TControl::SendToBack() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  std::erase(list, this);
  list.insert(list.begin(), this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->handle_, HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Invalidate();
}

// The system knows only which window has the capture. A graphic control has it when its parent's
// window does and the parent names it in captured_control_; a window has it for itself only when
// it names no child.
bool TControl::MouseCapture() const {
  HWND cap = GetCapture();
  if (!cap) return false;
  if (auto* self = dynamic_cast<const TWinControl*>(this))
    return self->handle_ == cap && !self->captured_control_;
  return parent_ && parent_->handle_ == cap &&
         parent_->captured_control_ == this;
}

void TControl::SetMouseCapture(bool v) {
  if (MouseCapture() == v) return;
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    if (v) {
      if (self->HandleAllocated()) SetCapture(self->handle_);
    } else {
      ReleaseCapture();
    }
    return;
  }
  if (!parent_ || !parent_->HandleAllocated()) return;
  if (v) {
    parent_->captured_control_ = this;
    SetCapture(parent_->handle_);
  } else {
    // Cleared before the release, because ReleaseCapture sends a message on the spot and its
    // handler should no longer find this control as the captured one.
    parent_->captured_control_ = nullptr;
    ReleaseCapture();
  }
}

void TControl::BeginDrag(bool immediate, int /*threshold*/) {
  if (dragging_) return;
  if (immediate) {
    dragging_ = true;
    DoStartDrag();
  }
}

void TControl::EndDrag(bool drop) {
  if (!dragging_) return;
  // Cleared first, so that a handler calling EndDrag again finds nothing to end. The position
  // passed on is the cursor's at this moment, in this control's client coordinates.
  dragging_ = false;
  if (!drop) DragCanceled();
  POINT pt{};
  GetCursorPos(&pt);
  pt = ScreenToClient(pt);
  DoEndDrag(nullptr, pt.x, pt.y);
}

void TControl::DoStartDrag() {
  if (OnStartDrag) OnStartDrag(this);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

// Integer arithmetic rounds toward zero: scaling by 120/96 turns a width of 75 into 93. A zero
// divisor leaves the bounds alone.
void TControl::ChangeScale(int m, int d) {
  if (m == d || d == 0) return;
  SetBounds(left_ * m / d, top_ * m / d, width_ * m / d, height_ * m / d);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
bool TControl::DoMouseWheel(TShiftState shift, int wheel_delta,
                            POINT mouse_pos) {
  // Stays false without a handler, and the wheel then goes on to the default handling.
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheel_delta, mouse_pos, handled);
  return handled;
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::WndProc(TMessage& m) {
  // Mouse state common to every control: capture on a left press with
  // csCaptureMouse, the click flag, and the pointer's control.
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The capture makes the release arrive here even when the button is let go outside the
      // control. csClicked only notes that a press began here; the release decides whether it
      // becomes a click.
      if (control_style_.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (control_style_.Contains(csClickEvents))
        control_state_.Include(csClicked);
      control_state_.Include(csLButtonDown);
      break;
    case WM_LBUTTONUP:
      control_state_.Exclude(csLButtonDown);
      break;
    default:
      break;
  }
  Dispatch(m);
}

void TControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      // The standard control's handling may free this control (a handler
      // of its notification did): nothing more is done then.
      auto chain = Chain();
      // The wrapped control sees the press first, so that the handlers find its state, such as a
      // new selection or caret, already up to date.
      DefaultHandler(m);
      if (chain->dead) return;
      TMouseButton b =
          m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK   ? mbLeft
          : m.Msg == WM_RBUTTONDOWN || m.Msg == WM_RBUTTONDBLCLK ? mbRight
                                                                 : mbMiddle;
      TShiftState shift = MouseShift(m.WParam);
      bool dbl = m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK ||
                 m.Msg == WM_MBUTTONDBLCLK;
      // The double click event comes before MouseDown, which then sees ssDouble in the shift
      // state. Controls without csDoubleClicks get only the latter.
      if (dbl) {
        shift.Include(ssDouble);
        if (b == mbLeft && control_style_.Contains(csDoubleClicks)) DblClick();
      }
      POINT p = MsgPoint(m.LParam);
      MouseDown(b, shift, p.x, p.y);
      if (b == mbLeft && drag_mode_ == dmAutomatic) BeginDrag(false);
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      auto chain = Chain();
      DefaultHandler(m);
      if (chain->dead) return;
      TMouseButton b = m.Msg == WM_LBUTTONUP   ? mbLeft
                       : m.Msg == WM_RBUTTONUP ? mbRight
                                               : mbMiddle;
      POINT p = MsgPoint(m.LParam);
      // Read before the flag is cleared. Flag, capture and drag are all settled before Click and
      // MouseUp run, so those handlers find the mouse free.
      bool clicked = b == mbLeft && control_state_.Contains(csClicked);
      if (b == mbLeft) {
        control_state_.Exclude(csClicked);
        if (MouseCapture()) SetMouseCapture(false);
        if (dragging_) EndDrag(true);
      }
      RECT cr = ClientRect();
      // A release outside the client area is no click, although the capture delivered it here. In
      // a control of 75 by 25, letting go at (80, 10) gives only MouseUp.
      if (clicked && PtInRect(&cr, p)) Click();
      MouseUp(b, MouseShift(m.WParam), p.x, p.y);
      return;
    }
    case WM_MOUSEMOVE: {
      auto chain = Chain();
      DefaultHandler(m);
      if (chain->dead) return;
      POINT p = MsgPoint(m.LParam);
      MouseMove(MouseShift(m.WParam), p.x, p.y);
      return;
    }
    case WM_MOUSEWHEEL:
    case CM_MOUSEWHEEL: {
      POINT p = MsgPoint(m.LParam);
      // The low word holds the key and button flags, the high word the signed distance, 120 for a
      // notch forward and 0xFF88, read as -120, for a notch back.
      TShiftState shift = KeysToShiftState(LOWORD(m.WParam));
      if (DoMouseWheel(shift, int16_t(HIWORD(m.WParam)), p)) {
        m.Result = 1;
        return;
      }
      // Window procedures know nothing of the framework's own wheel message, so an unhandled one
      // ends here with the result untouched for its sender to see.
      if (m.Msg == CM_MOUSEWHEEL) return;
      // The window's own procedure: a standard control scrolls, any other
      // window passes the wheel to its parent window.
      break;
    }
    case WM_CONTEXTMENU: {
      // Screen coordinates, both for the handler and for Popup. The handler is asked first and can
      // keep the menu from opening by setting handled.
      POINT p = MsgPoint(m.LParam);
      bool handled = false;
      if (OnContextPopup) OnContextPopup(this, p, handled);
      if (handled) {
        m.Result = 1;
        return;
      }
      if (popup_menu_ && popup_menu_->AutoPopup()) {
        // From the keyboard (-1, -1): at the control's middle.
        if (p.x == -1 && p.y == -1)
          p = ClientToScreen(POINT{width_ / 2, height_ / 2});
        // Set before Popup, so that the menu's handlers can tell which control it was opened for,
        // as one menu may serve several controls.
        popup_menu_->SetPopupComponent(this);
        popup_menu_->Popup(p.x, p.y);
        m.Result = 1;
        return;
      }
      break;
    }
    case CM_PARENTCOLORCHANGED:
      if (parent_color_ && parent_) {
        // Written directly, so that parent_color_ stays on. The message that follows makes a
        // windowed control tell its own children, which carries an inherited colour down the tree.
        color_ = parent_->Color();
        Perform(CM_COLORCHANGED, 0, 0);
      }
      return;
    case CM_PARENTFONTCHANGED:
      if (parent_font_ && parent_) {
        // Assigning the font calls TControlFont::Changed, which would otherwise take it for a font
        // set by hand and turn parent_font_ off.
        taking_parent_font_ = true;
        font_.Assign(parent_->Font());
        taking_parent_font_ = false;
      }
      return;
    case CM_PARENTSHOWHINTCHANGED:
      if (parent_show_hint_ && parent_) show_hint_ = parent_->ShowHint();
      return;
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
      Invalidate();
      return;
    case CM_HITTEST:
      m.Result = 1;  // HTCLIENT
      return;
    default:
      break;
  }
  DefaultHandler(m);
}

void TControl::DefaultHandler(TMessage& m) {
  // Reflected notifications are system messages, all below 0x400, moved up by CN_BASE. One that
  // gets this far was wanted by no one, and the mark tells the parent in ReflectToChild to go on
  // with its own handling.
  if (m.Msg >= CN_BASE && m.Msg < CN_BASE + 0x400) m.Unhandled = true;
}

// The topmost windowed parent, where keys and characters the controls leave
// alone are offered (a form, or a bare top-level control).
TWinControl* TopParent(TControl* control) {
  // The control itself is the answer when it has no windowed parent; the result is null only for a
  // control without a window that stands alone.
  TWinControl* top = dynamic_cast<TWinControl*>(control);
  for (TControl* c = control; c; c = c->Parent())
    if (auto* w = dynamic_cast<TWinControl*>(c)) top = w;
  return top;
}

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  // The brush paints the background and has to match the colour from the start; later changes
  // reach it through CM_COLORCHANGED.
  brush_.SetColor(color_);
}

TWinControl::~TWinControl() {
  // The destroying phase destroyed the window; a control built on the stack
  // skips it, and its window goes here, answering nothing more.
  if (handle_) {
    // With the property gone, FrameworkWndProc no longer finds this object, and the messages
    // DestroyWindow sends do not reach its half-destroyed state.
    RemovePropW(handle_, MAKEINTATOM(ControlAtom().atom));
    // The windowed children are whole objects still: their windows go
    // first, through their own messages, so that what a child ties to its
    // window (a registered drop target holds a reference) is let go.
    for (TControl* c : std::vector<TControl*>(controls_))
      if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    HWND h = handle_;
    // The handles are forgotten before the window is destroyed, since no message will come to this
    // control to clear them.
    ReleaseHandleTree();
    DestroyWindow(h);
  }
  // Written directly, because SetParent would call back into this object, whose derived parts are
  // already gone. The children themselves belong to their owners.
  for (TControl* c : controls_) c->parent_ = nullptr;
}

void TWinControl::BeforeDestruction() {
  // The window and its children's windows go while the object is whole.
  DestroyHandle();
  // Children stay alive (their owner frees them) without a parent.
  while (!controls_.empty()) controls_.back()->SetParent(nullptr);
  TControl::BeforeDestruction();
}

// Forgets the handles of this control and its windowed children (used when
// the window is destroyed without the messages reaching the controls).
void TWinControl::ReleaseHandleTree() {
  handle_ = nullptr;
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->ReleaseHandleTree();
}

// Makes the window when there is none, so code that only wants to know about one looks at
// HandleAllocated. The result is still null for a control being destroyed or when creation failed.
HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

void TWinControl::HandleNeeded() {
  if (handle_) return;
  // A control on its way out must not get a new window just because some teardown code asks for
  // its handle.
  if (ComponentState().Contains(csDestroying)) return;
  if (parent_) parent_->HandleNeeded();
  if (handle_) return;  // the parent made ours with its own
  CreateWnd();
}

// The first step of making a window. An override calls this one and then changes what it needs;
// starting from a fresh record means nothing from an earlier creation lingers.
void TWinControl::CreateParams(TCreateParams& params) {
  params = TCreateParams{};
  params.Caption = Utf8ToUtf16(text_);
  params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (ControlStyle().Contains(csAcceptsControls))
    params.Style |= WS_CLIPCHILDREN;
  if (!Enabled()) params.Style |= WS_DISABLED;
  if (tab_stop_) params.Style |= WS_TABSTOP;
  params.X = left_;
  params.Y = top_;
  params.Width = width_;
  params.Height = height_;
  if (parent_) params.WndParent = parent_->handle_;
  params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // Also the sign that no standard class is wrapped: creation and painting compare def_wnd_proc_
  // with this address to choose their path.
  params.WindowClass.lpfnWndProc = &DefWindowProcW;
  params.WindowClass.hCursor =
      LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
  params.WinClassName = Utf8ToUtf16(ClassName());
}

// Takes over the data of an existing class, its window procedure included, which CreateWnd then
// keeps as the one DefaultHandler calls. The whole WindowClass is overwritten, so changes to it
// belong after this call. An unknown class leaves the parameters as they were.
void TWinControl::CreateSubClass(TCreateParams& params,
                                 const char16_t* class_name) {
  WNDCLASSW wc;
  if (GetClassInfoW(nullptr, class_name, &wc)) {
    params.WindowClass = wc;
    params.WindowClass.lpszClassName = nullptr;
  }
}

namespace {

// A new child window starts below its siblings; a control's window goes
// where the control stands among its parent's controls instead: below the
// window of the next control above it, or on top.
void PlaceInZOrder(TWinControl* control, TWinControl* parent,
                   HWND parent_window) {
  // The control is looked for from the top: a control mostly comes last,
  // and a parent of thousands of children must not cost their square.
  const int count = parent->ControlCount();
  // Ends as the control's index plus one, which is where the search for a window above it starts.
  // Among A, B and C, a new window for B gives 2, finds C and goes directly below C's window. If
  // the control is not in the list it ends as 0 and the window goes on top.
  int at = count;
  while (at > 0 && parent->Controls(at - 1) != control) --at;
  HWND above = nullptr;
  for (int i = at; at > 0 && i < count && !above; ++i) {
    auto* w = dynamic_cast<TWinControl*>(parent->Controls(i));
    if (w && w->HandleAllocated() && GetParent(w->Handle()) == parent_window)
      above = w->Handle();
  }
  HWND h = control->Handle();
  // Already there (asked from the side that is found without a search
  // through every sibling).
  if (above ? GetWindow(above, GW_HWNDNEXT) == h
            : GetWindow(parent_window, GW_CHILD) == h)
    return;
  // The system puts a window below the one named here, so naming the next window above gives the
  // right place.
  SetWindowPos(h, above ? above : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if (parent_ && !params.WndParent) return;  // the parent has no window
  // A child is shown with its parent; a top-level window when it is shown.
  if (parent_ && Visible())
    params.Style |= WS_VISIBLE;
  else
    params.Style &= ~WS_VISIBLE;
  // Kept before the class is registered with the framework's procedure in its place, and before
  // creation, because messages already reach DefaultHandler while the window is being made.
  def_wnd_proc_ = params.WindowClass.lpfnWndProc;
  Platform* p = Platform::Current();
  HINSTANCE instance = p ? p->ProgramInstance() : nullptr;
  WNDCLASSW existing;
  if (!GetClassInfoW(instance, params.WinClassName.c_str(), &existing) ||
      existing.lpfnWndProc != &FrameworkWndProc) {
    if (existing.lpfnWndProc)
      UnregisterClassW(params.WinClassName.c_str(), instance);
    // Controls of the same class name share one registration. That works because the registered
    // procedure is the same for all, while the wrapped procedure is kept in each control.
    WNDCLASSW wc = params.WindowClass;
    wc.lpfnWndProc = &FrameworkWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = params.WinClassName.c_str();
    RegisterClassW(&wc);
  }
  control_state_.Include(csCreating);
  CreateWindowHandle(params);
  control_state_.Exclude(csCreating);
  // A failed creation raises nothing here: the control stays without a window and the next
  // HandleNeeded tries again.
  if (!handle_) return;
  if (parent_ && (params.Style & WS_CHILD))
    PlaceInZOrder(this, parent_, params.WndParent);
  // A wrapped standard control draws with the control's font.
  if (def_wnd_proc_ != &DefWindowProcW)
    SendMessageW(handle_, WM_SETFONT, WPARAM(font_.Handle()), 0);
  // The children's windows, in z-order.
  for (TControl* c : std::vector<TControl*>(controls_))
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->CreatedWithParent())
      w->HandleNeeded();
  // The real client area may differ from the one computed without a window, so the children are
  // laid out once more.
  Realign();
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
  Platform* p = Platform::Current();
  // The new window's first message arrives before CreateWindowExW returns, and FrameworkWndProc
  // binds it to t_creating. Creations can nest when a handler makes another control's window, so
  // the outer value is put back afterwards.
  TWinControl* previous = t_creating;
  t_creating = this;
  HWND h =
      CreateWindowExW(params.ExStyle, params.WinClassName.c_str(),
                      params.Caption.c_str(), params.Style, params.X, params.Y,
                      params.Width, params.Height, params.WndParent, nullptr,
                      p ? p->ProgramInstance() : nullptr, params.Param);
  t_creating = previous;
  if (h) handle_ = h;
}

// Copies the window's text into the cache. The stale mark is cleared even without a window, as the
// cache is then all there is. The reported length can exceed what is copied, so the buffer is cut
// to the count really received.
void TWinControl::FetchText() const {
  text_stale_ = false;
  if (!handle_) return;
  int n = GetWindowTextLengthW(handle_);
  std::u16string buf(size_t(n) + 1, u'\0');
  n = GetWindowTextW(handle_, buf.data(), n + 1);
  buf.resize(size_t(std::max(n, 0)));
  text_ = Utf16ToUtf8(buf);
}

// Saves the text before the window goes, so that a window made later starts with it as its
// caption. DestroyHandle alone does not save it.
void TWinControl::DestroyWnd() {
  if (!handle_) return;
  FetchText();
  DestroyHandle();
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  control_state_.Include(csDestroyingHandle);
  // Copied first, because WM_NCDESTROY sets handle_ to null while DestroyWindow is still running.
  HWND h = handle_;
  DestroyWindow(h);  // WM_NCDESTROY clears the handles of the tree
  ReleaseHandleTree();
  control_state_.Exclude(csDestroyingHandle);
}

// For settings a window takes only at creation. Without a window there is nothing to do, since the
// next creation reads them anyway. The focus is looked up before the old window goes, as
// destroying it loses the focus.
void TWinControl::RecreateWnd() {
  if (!handle_) return;
  bool had_focus = Focused();
  DestroyWnd();
  HandleNeeded();
  if (had_focus && handle_) qs::SetFocus(handle_);
}

LRESULT TWinControl::FrameworkWndProc(HWND hwnd, UINT msg, WPARAM wp,
                                      LPARAM lp) {
  const AtomCache& atom = ControlAtom();
  auto* control =
      static_cast<TWinControl*>(GetPropW(hwnd, MAKEINTATOM(atom.atom)));
  if (!control) {
    control = t_creating;
    if (!control) return DefWindowProcW(hwnd, msg, wp, lp);
    // Cleared at once, so that another window whose first message comes during this creation is
    // not bound to the same control.
    t_creating = nullptr;
    control->handle_ = hwnd;
    SetPropW(hwnd, MAKEINTATOM(atom.atom), control);
  }
  // Lets anyone holding only the window handle ask for the control behind it by sending the
  // registered message.
  if (msg == atom.message) return reinterpret_cast<LRESULT>(control);
  TMessage m{msg, wp, lp, 0};
  control->MainWndProc(m);
  return m.Result;
}

void TWinControl::MainWndProc(TMessage& m) {
  auto chain = Chain();  // kept: a handler may free the control
  // Counts the messages in progress for this control, nested ones included. It is a member, so it
  // is counted down only when the chain shows that the control survived.
  ++dispatch_depth_;
  EnterControlMessage();
  try {
    chain->Call(chain->Top(), m);
  } catch (...) {
    // An exception must not pass through the system's code that called the window procedure. When
    // the control is gone, null is passed as the sender.
    HandleControlException(chain->dead ? nullptr : this);
  }
  if (!chain->dead) --dispatch_depth_;
  LeaveControlMessage();
}

void TWinControl::DefaultHandler(TMessage& m) {
  // Framework messages stop here; their numbers mean nothing to a window procedure, or something
  // else.
  if (m.Msg >= CM_BASE && m.Msg < CN_BASE + 0x400) {
    TControl::DefaultHandler(m);
    return;
  }
  if (!handle_) return;
  m.Result = CallWindowProcW(def_wnd_proc_ ? def_wnd_proc_ : &DefWindowProcW,
                             handle_, m.Msg, m.WParam, m.LParam);
}

// A control counts as containing itself.
bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->parent_)
    if (c == this) return true;
  return false;
}

void TWinControl::InsertControl(TControl* control) {
  // Set first, since making the window just below asks the parent for its handle. If this control
  // has no window yet, the child's is left for CreateWnd.
  control->parent_ = this;
  controls_.push_back(control);
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    tab_list_.push_back(w);
    if (handle_ && w->CreatedWithParent()) w->HandleNeeded();
  }
  if (control->parent_color_) control->color_ = Color();
  if (control->parent_font_) control->Perform(CM_PARENTFONTCHANGED, 0, 0);
  if (control->parent_show_hint_) control->show_hint_ = ShowHint();
  // An LParam of 1 reports a control that joined, 0 one that left. The notice climbs from parent
  // to parent, so the form hears of it too.
  Perform(CM_CONTROLLISTCHANGE, WPARAM(control), 1);
  if (control->Align() != alNone) Realign();
  control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
  // Done while the control still knows its parent, whose pixels it has to clear.
  control->Invalidate();
  if (captured_control_ == control) {
    captured_control_ = nullptr;
    if (handle_ && GetCapture() == handle_) ReleaseCapture();
  }
  // Each list holds a control once; it is looked for from the end, where
  // children mostly leave (a parent freeing thousands of children from the
  // last must not cost their square).
  auto erase_last = [](auto& list, auto* item) {
    // A reverse iterator's base lies one element further on, so it is advanced once before it is
    // converted; otherwise the neighbour would be erased.
    auto it = std::find(list.rbegin(), list.rend(), item);
    if (it != list.rend()) list.erase(std::next(it).base());
  };
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    erase_last(tab_list_, w);
    // The window cannot live on without its parent's.
    if (w->handle_ && !ComponentState().Contains(csDestroying))
      w->DestroyHandle();
  }
  erase_last(controls_, control);
  erase_last(align_order_, control);
  control->parent_ = nullptr;
  Perform(CM_CONTROLLISTCHANGE, WPARAM(control), 0);
  if (control->Align() != alNone) Realign();
}

// Searches from the top of the z-order down, in this window's client coordinates, and only among
// direct children. Hidden ones are passed over, and so are disabled or windowed ones unless the
// caller asks for them.
TControl* TWinControl::ControlAtPos(POINT pt, bool allow_disabled,
                                    bool allow_windows) const {
  for (size_t i = controls_.size(); i-- > 0;) {
    TControl* c = controls_[i];
    if (!allow_windows && dynamic_cast<TWinControl*>(c)) continue;
    if (!c->Visible() || (!c->Enabled() && !allow_disabled)) continue;
    RECT r = c->BoundsRect();
    if (PtInRect(&r, pt)) return c;
  }
  return nullptr;
}

// The room border and bevels take on each side. A border of 2 with two soft cuts of width 1 gives
// 4 on the sides that have an edge and 2 on the others. WM_NCCALCSIZE, NcPaint and ClientRect all
// use this, so the reserved and the painted frame agree.
RECT TWinControl::NonClientInsets() const {
  RECT in{border_width_, border_width_, border_width_, border_width_};
  if (bevel_kind_ != bkNone) {
    int edge = 0;
    if (bevel_inner_ != bvNone) edge += bevel_width_;
    if (bevel_outer_ != bvNone) edge += bevel_width_;
    if (bevel_kind_ == bkFlat && edge == 0) edge = 1;
    if (bevel_edges_.Contains(beLeft)) in.left += edge;
    if (bevel_edges_.Contains(beTop)) in.top += edge;
    if (bevel_edges_.Contains(beRight)) in.right += edge;
    if (bevel_edges_.Contains(beBottom)) in.bottom += edge;
  }
  return in;
}

RECT TWinControl::ClientRect() const {
  if (handle_) {
    RECT r;
    GetClientRect(handle_, &r);
    return r;
  }
  // Before there is a window only the framework's own frame can be subtracted; a system border or
  // scroll bar shows up once the window exists.
  RECT in = NonClientInsets();
  return RECT{0, 0, std::max(0, width_ - in.left - in.right),
              std::max(0, height_ - in.top - in.bottom)};
}

bool TWinControl::Showing() const {
  if (handle_) return IsWindowVisible(handle_) != 0;
  return TControl::Showing();
}

void TWinControl::AdjustClientRect(RECT& /*rect*/) const {}

// Holds nest: only the call that brings the count back to 0 lays out, and only when a layout was
// asked for meanwhile.
void TWinControl::EnableAlign() {
  if (align_disabled_ > 0 && --align_disabled_ == 0 && align_pending_)
    Realign();
}

void TWinControl::Realign() {
  // While layout is held off or already running the request is only noted, which also stops the
  // recursion from children that report their new bounds.
  if (align_disabled_ > 0 || aligning_) {
    align_pending_ = true;
    return;
  }
  if (ComponentState().Contains(csDestroying)) return;
  align_pending_ = false;
  RECT rect = ClientRect();
  AlignControls(nullptr, rect);
}

// Moves anchored children by the change in client size, then docks the aligned ones against what
// is left of `rect`. `control` is the child being changed, or null as in Realign, and only decides
// ties.
void TWinControl::AlignControls(TControl* control, RECT& rect) {
  aligning_ = true;
  AdjustClientRect(rect);
  int windows = 0;
  for (TControl* c : controls_)
    if (dynamic_cast<TWinControl*>(c)) ++windows;
  // Gathers the window moves into one batch, so that the children move together. When no batch can
  // be had, UpdateBoundsRect moves each window by itself.
  if (handle_ && windows > 0) defer_ = BeginDeferWindowPos(windows);

  // Anchored children follow the client size.
  int cw = rect.right - rect.left, ch = rect.bottom - rect.top;
  if (last_client_width_ >= 0) {
    // The change since the last layout; a negative stored width means there was none yet. Growing
    // from 400 to 450 widens a child anchored left and right by 50, moves one anchored only right
    // by 50 and one anchored to neither by 25.
    int dw = cw - last_client_width_, dh = ch - last_client_height_;
    if (dw != 0 || dh != 0) {
      for (TControl* c : controls_) {
        if (c->Align() != alNone || !c->Visible()) continue;
        TAnchors a = c->Anchors();
        int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
        if (a.Contains(akRight)) {
          if (a.Contains(akLeft))
            w += dw;
          else
            l += dw;
        } else if (!a.Contains(akLeft)) {
          l += dw / 2;
        }
        if (a.Contains(akBottom)) {
          if (a.Contains(akTop))
            h += dh;
          else
            t += dh;
        } else if (!a.Contains(akTop)) {
          t += dh / 2;
        }
        c->SetBounds(l, t, w, h);
      }
    }
  }
  // Remembered while `rect` is still the whole area; docking below shrinks it.
  last_client_width_ = cw;
  last_client_height_ = ch;

  // Aligned children, side by side in the order top, bottom, left, right,
  // client; within a side by position, the control being changed first
  // among equals, and other equals in the order they had.
  auto rank = [this](TControl* c) {
    // Place in the previous layout, or for a newcomer a value behind all of those. With three in
    // the old order, a new child at index 1 of controls_ ranks 4.
    auto it = std::find(align_order_.begin(), align_order_.end(), c);
    if (it != align_order_.end()) return size_t(it - align_order_.begin());
    return align_order_.size() +
           size_t(std::find(controls_.begin(), controls_.end(), c) -
                  controls_.begin());
  };
  auto before = [&](TControl* a, TControl* b, TAlign align) {
    int pa = 0, pb = 0;
    switch (align) {
      case alTop:
        pa = a->top_, pb = b->top_;
        break;
      case alBottom:
        // Negated, so that the child nearest the bottom edge comes first: of bottoms 300 and 280,
        // -300 sorts ahead of -280. alRight does the same with right edges.
        pa = -(a->top_ + a->height_), pb = -(b->top_ + b->height_);
        break;
      case alLeft:
        pa = a->left_, pb = b->left_;
        break;
      case alRight:
        pa = -(a->left_ + a->width_), pb = -(b->left_ + b->width_);
        break;
      default:
        return false;
    }
    if (pa != pb) return pa < pb;
    if (a == control || b == control) return a == control;
    return rank(a) < rank(b);
  };
  std::vector<TControl*> order;
  std::vector<TControl*> list;
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    list.clear();
    for (TControl* c : controls_) {
      if (c->Align() != align || !c->Visible()) continue;
      // An insertion sort: a child goes ahead of the first one it must precede and behind its
      // equals.
      auto it = list.begin();
      while (it != list.end() && !before(c, *it, align)) ++it;
      list.insert(it, c);
    }
    order.insert(order.end(), list.begin(), list.end());
    for (TControl* c : list) {
      int w = c->width_, h = c->height_;
      int rw = std::max(0, int(rect.right - rect.left));
      int rh = std::max(0, int(rect.bottom - rect.top));
      switch (align) {
        case alTop:
          c->SetBounds(rect.left, rect.top, rw, h);
          // Read back after the call, because SetBounds may apply constraints and give the child a
          // different height from the one passed in. The next child starts where this one really
          // ends.
          rect.top += c->height_;
          break;
        case alBottom:
          c->SetBounds(rect.left, rect.bottom - h, rw, h);
          rect.bottom -= c->height_;
          break;
        case alLeft:
          c->SetBounds(rect.left, rect.top, w, rh);
          rect.left += c->width_;
          break;
        case alRight:
          c->SetBounds(rect.right - w, rect.top, w, rh);
          rect.right -= c->width_;
          break;
        default:
          // Each client child gets the whole remaining rectangle and nothing is taken off it, so
          // several of them lie on top of one another.
          c->SetBounds(rect.left, rect.top, rw, rh);
          break;
      }
      // When the children need more than there is, the rectangle stays empty instead of turning
      // inside out, and those that follow get no extent along the used up direction.
      if (rect.bottom < rect.top) rect.bottom = rect.top;
      if (rect.right < rect.left) rect.right = rect.left;
    }
  }
  align_order_ = std::move(order);
  if (defer_) {
    // Taken out of the member before the batch ends, since ending it sends messages whose handlers
    // may set bounds, and those must not join a finished batch.
    HDWP d = defer_;
    defer_ = nullptr;
    EndDeferWindowPos(d);
  }
  // Reset only after the batch has ended, so that the children's WM_WINDOWPOSCHANGED messages do
  // not ask this parent for another layout.
  aligning_ = false;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  ApplyConstraints(width, height);
  if (left == left_ && top == top_ && width == width_ && height == height_)
    return;
  bool resized = width != width_ || height != height_;
  UpdateBoundsRect(RECT{left, top, left + width, top + height});
  RequestAlign();
  // With a window, WM_SIZE lays out the children and fires OnResize (in a
  // deferred batch, when the batch ends).
  if (!handle_ && resized) {
    Realign();
    Resize();
  }
}

void TWinControl::UpdateBoundsRect(const RECT& r) {
  TControl::UpdateBoundsRect(r);
  if (!handle_) return;
  if (parent_ && parent_->defer_) {
    // DeferWindowPos may reallocate the batch, so the returned handle has to replace the old one.
    parent_->defer_ =
        DeferWindowPos(parent_->defer_, handle_, nullptr, left_, top_, width_,
                       height_, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(handle_, nullptr, left_, top_, width_, height_,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TWinControl::Invalidate() {
  if (handle_)
    InvalidateRect(handle_, nullptr, !ControlStyle().Contains(csOpaque));
}

void TWinControl::Update() {
  if (handle_) UpdateWindow(handle_);
}

void TWinControl::PublishProperties(TPublished<TWinControl>& p) {
  p.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
  p.Ordinal("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
  p.Ordinal("BorderWidth", &TWinControl::BorderWidth,
            &TWinControl::SetBorderWidth);
  p.Enumeration("BevelKind", kBevelKindNames, &TWinControl::BevelKind,
                &TWinControl::SetBevelKind);
  p.Enumeration("BevelInner", kBevelCutNames, &TWinControl::BevelInner,
                &TWinControl::SetBevelInner);
  p.Enumeration("BevelOuter", kBevelCutNames, &TWinControl::BevelOuter,
                &TWinControl::SetBevelOuter);
  p.Ordinal("BevelWidth", &TWinControl::BevelWidth,
            &TWinControl::SetBevelWidth);
  p.Boolean("Ctl3D", &TWinControl::Ctl3D, &TWinControl::SetCtl3D);
}

// ---- focus and tab order

int TWinControl::TabOrder() const {
  if (!parent_) return -1;
  auto& list = parent_->tab_list_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!parent_) return;
  auto& list = parent_->tab_list_;
  // Removed first, so that the order counts among the others. With three siblings a request for 9
  // is cut to 2, the last place.
  std::erase(list, this);
  order = std::clamp(order, 0, int(list.size()));
  list.insert(list.begin() + order, this);
}

// Depth first: each control is followed directly by everything inside it, so tabbing passes
// through a panel before it reaches the panel's next sibling.
std::vector<TWinControl*> TWinControl::GetTabOrderList() const {
  std::vector<TWinControl*> out;
  for (TWinControl* c : tab_list_) {
    out.push_back(c);
    auto sub = c->GetTabOrderList();
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool go_forward,
                                          bool check_tab_stop,
                                          bool check_parent) const {
  std::vector<TWinControl*> list = GetTabOrderList();
  if (list.empty()) return nullptr;
  int n = int(list.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (list[i] == current) start = i;
  // For a control not in the list the start is chosen so that the first step lands on the first
  // entry going forward (n - 1 wraps to 0) or on the last one going back.
  if (start < 0) start = go_forward ? n - 1 : 0;
  int i = start;
  for (int step = 0; step < n; ++step) {
    i = go_forward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[i];
    // Back where it began: nothing else qualified, and null tells the caller to leave the focus
    // alone.
    if (c == current) break;
    if ((!check_tab_stop || c->TabStop()) &&
        (!check_parent || c->Parent() == this) && c->CanFocus())
      return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool go_forward,
                             bool check_tab_stop) {
  if (TWinControl* next =
          FindNextControl(current, go_forward, check_tab_stop, false))
    next->SetFocus();
}

// One hidden or disabled ancestor is enough to refuse. The window need not exist yet, since
// SetFocus makes it.
bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

void TWinControl::SetFocus() {
  HandleNeeded();
  if (handle_) qs::SetFocus(handle_);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// ---- border and bevels

void TWinControl::SetBorderWidth(int v) {
  if (border_width_ == v) return;
  border_width_ = std::max(0, v);
  FrameChanged();
}

// The frame flag makes the system send WM_NCCALCSIZE again, where the new insets are taken off the
// client area. The children are laid out afterwards, with or without a window.
void TWinControl::FrameChanged() {
  if (handle_)
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                     SWP_FRAMECHANGED);
  Realign();
}

void TWinControl::SetBevelKind(TBevelKind v) {
  bevel_kind_ = v;
  FrameChanged();
}
void TWinControl::SetBevelInner(TBevelCut v) {
  bevel_inner_ = v;
  FrameChanged();
}
void TWinControl::SetBevelOuter(TBevelCut v) {
  bevel_outer_ = v;
  FrameChanged();
}
void TWinControl::SetBevelEdges(TBevelEdges v) {
  bevel_edges_ = v;
  FrameChanged();
}
void TWinControl::SetBevelWidth(TBevelWidth v) {
  bevel_width_ = std::max(1, v);
  FrameChanged();
}
void TWinControl::SetCtl3D(bool v) {
  if (ctl3d_ == v) return;
  ctl3d_ = v;
  parent_ctl3d_ = false;
  Perform(CM_CTL3DCHANGED, 0, 0);
}

void TWinControl::NcPaint() {
  RECT in = NonClientInsets();
  if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0) return;
  HDC dc = GetWindowDC(handle_);
  RECT wr;
  GetWindowRect(handle_, &wr);
  OffsetRect(&wr, -wr.left, -wr.top);
  // The default frame (border, scroll bars) lies outside ours.
  RECT cr;
  GetClientRect(handle_, &cr);
  POINT origin{0, 0};
  qs::ClientToScreen(handle_, &origin);
  RECT wscreen;
  GetWindowRect(handle_, &wscreen);
  // A window DC starts at the window's corner, so the client rectangle is shifted by the client's
  // distance from it: a window at (100, 100) whose client area begins at (104, 104) gives an
  // offset of 4 both ways.
  OffsetRect(&cr, origin.x - wscreen.left, origin.y - wscreen.top);
  RECT outer{cr.left - in.left, cr.top - in.top, cr.right + in.right,
             cr.bottom + in.bottom};
  // The border width in the control's colour.
  HRGN frame = CreateRectRgnIndirect(&outer);
  HRGN inner = CreateRectRgnIndirect(&cr);
  // Leaves only the ring between the two rectangles, so that filling it does not touch the client
  // area.
  CombineRgn(frame, frame, inner, RGN_DIFF);
  FillRgn(dc, frame, brush_.Handle());
  DeleteObject(inner);
  DeleteObject(frame);
  if (bevel_kind_ != bkNone) {
    UINT edges = 0;
    if (bevel_edges_.Contains(beLeft)) edges |= BF_LEFT;
    if (bevel_edges_.Contains(beTop)) edges |= BF_TOP;
    if (bevel_edges_.Contains(beRight)) edges |= BF_RIGHT;
    if (bevel_edges_.Contains(beBottom)) edges |= BF_BOTTOM;
    UINT edge = 0;
    if (bevel_inner_ == bvLowered) edge |= BDR_SUNKENINNER;
    if (bevel_inner_ == bvRaised) edge |= BDR_RAISEDINNER;
    if (bevel_outer_ == bvLowered) edge |= BDR_SUNKENOUTER;
    if (bevel_outer_ == bvRaised) edge |= BDR_RAISEDOUTER;
    if (bevel_kind_ == bkFlat) edges |= BF_FLAT;
    if (bevel_kind_ == bkSoft) edges |= BF_SOFT;
    DrawEdge(dc, &outer, edge, edges);
  }
  ReleaseDC(handle_, dc);
}

// ---- painting

void TWinControl::PaintWindow(HDC dc) {
  // A wrapped standard window paints itself onto the given DC.
  if (def_wnd_proc_ && def_wnd_proc_ != &DefWindowProcW)
    CallWindowProcW(def_wnd_proc_, handle_, WM_PAINT, WPARAM(dc), 0);
}

// Paints the children without a window, from the bottom of the z-order up. With `first` given,
// painting starts with the control just above it. Windowed children are passed over, as the system
// sends them their own paint messages.
void TWinControl::PaintControls(HDC dc, TControl* first) {
  size_t start = 0;
  if (first) {
    auto it = std::find(controls_.begin(), controls_.end(), first);
    if (it != controls_.end()) start = size_t(it - controls_.begin()) + 1;
  }
  RECT clip;
  GetClipBox(dc, &clip);
  for (size_t i = start; i < controls_.size(); ++i) {
    TControl* c = controls_[i];
    if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
    RECT r = c->BoundsRect(), hit;
    if (!IntersectRect(&hit, &r, &clip)) continue;
    // Each child gets the DC with its own corner as the origin and clipped to its size, so it
    // paints in its own coordinates. Restoring the state keeps one child's settings from the next.
    int saved = SaveDC(dc);
    POINT old;
    OffsetViewportOrgEx(dc, c->left_, c->top_, &old);
    IntersectClipRect(dc, 0, 0, c->width_, c->height_);
    c->Perform(WM_PAINT, WPARAM(dc), 0);
    RestoreDC(dc, saved);
  }
}

void TWinControl::PaintHandler(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  PAINTSTRUCT ps;
  // A DC in WParam means the caller wants the picture there. BeginPaint and EndPaint are then both
  // left out, since they belong to a real paint request.
  if (!dc) dc = BeginPaint(handle_, &ps);
  int saved = SaveDC(dc);
  PaintWindow(dc);
  RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
  if (!m.WParam) EndPaint(handle_, &ps);
  m.Result = 0;
}

// ---- mouse routing to graphic children

bool TWinControl::IsControlMouseMsg(TMessage& m) {
  TControl* target = nullptr;
  POINT p = MsgPoint(m.LParam);
  // While a graphic child holds the capture it gets every mouse message, wherever the pointer is.
  // Otherwise the topmost enabled child without a window under the point gets it.
  if (captured_control_ && GetCapture() == handle_) {
    target = captured_control_;
  } else {
    target = ControlAtPos(p, false);
  }
  if (m.Msg == WM_MOUSEMOVE) {
    TControl* under = target ? target : this;
    UpdateMouseControl(under);
    if (Application) {
      POINT cp = target ? POINT{p.x - target->left_, p.y - target->top_} : p;
      Application->HintMouseMessage(under, cp);
    }
  }
  if (!target) return false;
  // Translated to the child's coordinates. Under capture these can be negative: a pointer at (5,
  // 5) and a child at (20, 10) give (-15, -5), which survive the cast to WORD because MsgPoint
  // reads them as signed.
  LPARAM lp = MAKELPARAM(WORD(p.x - target->left_), WORD(p.y - target->top_));
  m.Result = target->Perform(m.Msg, m.WParam, lp);
  return true;
}

void TWinControl::UpdateMouseControl(TControl* control) {
  if (t_mouse_control == control) return;
  TControl* old = t_mouse_control;
  // Stored before either message is sent, so that a handler causing another mouse move does not
  // repeat the change.
  t_mouse_control = control;
  if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
  if (control) control->Perform(CM_MOUSEENTER, 0, 0);
  // The leave when the pointer leaves our windows.
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof tme;
  tme.dwFlags = TME_LEAVE;
  // The system reports a leave once per request, so it is asked for again with each change of
  // control.
  tme.hwndTrack = handle_;
  TrackMouseEvent(&tme);
}

// ---- reflection

void TWinControl::ReflectToChild(TMessage& m, HWND child) {
  TWinControl* control = FindControl(child);
  if (!control || control == this) {
    m.Unhandled = true;
    return;
  }
  // Shifted by CN_BASE, so that a control can tell a notification about itself from the same
  // message about one of its own children. The notification thus reaches the control that caused
  // it.
  TMessage r{m.Msg + CN_BASE, m.WParam, m.LParam, 0};
  control->PerformMessage(r);
  m.Result = r.Result;
  m.Unhandled = r.Unhandled;
}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    default:
      // Tested before the common mouse handling, so that a press on a graphic child neither
      // captures the mouse for this window nor sets its click flag.
      if (IsMouseMessage(m.Msg) && IsControlMouseMsg(m)) return;
      break;
  }
  TControl::WndProc(m);
}

void TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      if (!m.WParam && def_wnd_proc_ && def_wnd_proc_ != &DefWindowProcW) {
        // A wrapped standard control paints itself between its own
        // BeginPaint and EndPaint; graphic children go over it in the
        // region it painted.
        bool graphic = std::any_of(
            controls_.begin(), controls_.end(),
            [](TControl* c) { return !dynamic_cast<TWinControl*>(c); });
        HRGN update = nullptr;
        if (graphic) {
          // Taken before the default handling, whose EndPaint marks the region as painted and
          // leaves nothing to read.
          update = CreateRectRgn(0, 0, 0, 0);
          GetUpdateRgn(handle_, update, FALSE);
        }
        auto chain = Chain();
        DefaultHandler(m);
        if (update) {
          if (!chain->dead && handle_) {
            HDC dc = GetDC(handle_);
            SelectClipRgn(dc, update);
            PaintControls(dc, nullptr);
            ReleaseDC(handle_, dc);
          }
          DeleteObject(update);
        }
        return;
      }
      PaintHandler(m);
      return;
    case WM_ERASEBKGND: {
      // An opaque control covers its whole area when it paints. Reporting the background as erased
      // keeps it from flashing in between.
      if (ControlStyle().Contains(csOpaque)) {
        m.Result = 1;
        return;
      }
      RECT r;
      GetClientRect(handle_, &r);
      FillRect(reinterpret_cast<HDC>(m.WParam), &r, brush_.Handle());
      m.Result = 1;
      return;
    }
    case WM_NCCALCSIZE: {
      DefaultHandler(m);
      // The system's own frame has been taken off by now, so ours lies inside it. In both forms of
      // this message LParam points to data that begins with the rectangle to shrink.
      RECT in = NonClientInsets();
      auto* r = reinterpret_cast<RECT*>(m.LParam);
      r->left += in.left;
      r->top += in.top;
      r->right = std::max(r->left, int(r->right - in.right));
      r->bottom = std::max(r->top, int(r->bottom - in.bottom));
      return;
    }
    case WM_NCPAINT:
      DefaultHandler(m);
      NcPaint();
      return;
    case WM_SIZE:
      DefaultHandler(m);
      if (!ComponentState().Contains(csDestroying)) {
        Realign();
        Resize();
      }
      return;
    case WM_WINDOWPOSCHANGED: {
      DefaultHandler(m);
      auto* wp = reinterpret_cast<WINDOWPOS*>(m.LParam);
      // The default handling above turns this message into WM_SIZE and WM_MOVE. What follows
      // concerns only a real move or resize, not a mere change of z-order or visibility.
      if (!(wp->flags & SWP_NOMOVE) || !(wp->flags & SWP_NOSIZE)) {
        RECT r;
        GetWindowRect(handle_, &r);
        // Bounds are in the parent's client area for a child window and in screen coordinates for
        // a top-level one, so only the former are converted.
        if (HWND parent = GetParent(handle_);
            parent && (GetWindowLongW(handle_, GWL_STYLE) & WS_CHILD))
          MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        RECT now = BoundsRect();
        if (!EqualRect(&r, &now)) {  // moved from outside the framework
          TControl::UpdateBoundsRect(r);
          if (parent_ && !parent_->aligning_ && Align() != alNone)
            parent_->Realign();
        }
      }
      return;
    }
    case WM_COMMAND:
      // LParam is zero when the command comes from a menu or an accelerator; there is no child to
      // reflect it to then.
      if (m.LParam) {
        ReflectToChild(m, reinterpret_cast<HWND>(m.LParam));
        if (!m.Unhandled) return;
        // Reset, so that the mark left by the child does not stand as the outcome of this window's
        // own handling.
        m.Unhandled = false;
      }
      break;
    case WM_NOTIFY:
      if (m.LParam) {
        ReflectToChild(m, reinterpret_cast<NotifyHeader*>(m.LParam)->hwndFrom);
        if (!m.Unhandled) return;
        m.Unhandled = false;
      }
      break;
    case WM_DRAWITEM:
      if (m.LParam) {
        ReflectToChild(m,
                       reinterpret_cast<DrawItemHeader*>(m.LParam)->hwndItem);
        if (!m.Unhandled) return;
        m.Unhandled = false;
      }
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      if (m.LParam) {
        ReflectToChild(m, reinterpret_cast<HWND>(m.LParam));
        if (!m.Unhandled) return;
        m.Unhandled = false;
      }
      break;
    case WM_SETFOCUS:
      DefaultHandler(m);
      // The form remembers the control before any enter handler runs, so that a handler already
      // finds it as the active one.
      if (TCustomForm* form = GetParentForm(this); form && form != this)
        form->active_control_ = this;
      Perform(CM_ENTER, 0, 0);
      DoEnter();
      return;
    case WM_KILLFOCUS:
      DefaultHandler(m);
      Perform(CM_EXIT, 0, 0);
      DoExit();
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // True means a handler or the form took the key, and the wrapped control never sees it.
      if (DoKeyDown(m)) return;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (DoKeyUp(m)) return;
      break;
    case WM_CHAR:
      if (DoKeyPress(m)) return;
      break;
    case WM_SYSCHAR:
      if (TWinControl* form = TopParent(this)) {
        if (form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam)) {
          m.Result = 0;
          return;
        }
      }
      break;
    case WM_CONTEXTMENU:
      if (handle_ && reinterpret_cast<HWND>(m.WParam) == handle_) {
        POINT p = MsgPoint(m.LParam);
        POINT client = p;
        qs::ScreenToClient(handle_, &client);
        // A right click on a graphic child arrives at this window, so the child is offered the
        // menu first. It gets the original screen point, and a result of 0 leaves the menu to this
        // control.
        if (TControl* c = ControlAtPos(client, false)) {
          if ((m.Result = c->Perform(m.Msg, m.WParam, m.LParam)) != 0) return;
        }
      }
      break;
    case WM_MOUSELEAVE:
      // The pointer may already be over a control in another window, which has then taken the
      // variable over; a late leave must not undo that.
      if (t_mouse_control &&
          (t_mouse_control == this || t_mouse_control->Parent() == this)) {
        TControl* old = t_mouse_control;
        t_mouse_control = nullptr;
        old->Perform(CM_MOUSELEAVE, 0, 0);
      }
      break;
    case WM_NCDESTROY: {
      // The last message a window gets: the default handling still needs handle_, so it runs
      // before the property and the handle are cleared.
      DefaultHandler(m);
      RemovePropW(handle_, MAKEINTATOM(ControlAtom().atom));
      if (captured_control_) captured_control_ = nullptr;
      handle_ = nullptr;
      return;
    }
    case CM_ENABLEDCHANGED:
      if (handle_) EnableWindow(handle_, Enabled());
      Invalidate();
      return;
    case CM_VISIBLECHANGED:
      if (handle_) {
        // A child keeps its own visibility: shown inside a hidden parent,
        // it appears when the parent does.
        ShowWindow(handle_, Visible() ? SW_SHOWNA : SW_HIDE);
      } else if (Visible() && parent_ && parent_->HandleAllocated()) {
        // A child shown for the first time after its parent's window was made gets its own window
        // now.
        HandleNeeded();
      }
      return;
    case CM_TEXTCHANGED:
      if (handle_) {
        // Straight to the class's procedure: a wrapped control keeps its
        // text itself.
        std::u16string t = Utf8ToUtf16(text_);
        CallWindowProcW(def_wnd_proc_ ? def_wnd_proc_ : &DefWindowProcW,
                        handle_, WM_SETTEXT, 0, LPARAM(t.c_str()));
      }
      Invalidate();
      return;
    case CM_COLORCHANGED:
      // The background brush follows the colour before the repaint, and children that follow their
      // parent then take it over.
      brush_.SetColor(Color());
      Invalidate();
      for (TControl* c : controls_) c->Perform(CM_PARENTCOLORCHANGED, 0, 0);
      return;
    case CM_FONTCHANGED:
      // A wrapped standard control draws its own text and has to be handed the font; the children
      // hear of it even when there is no window.
      if (handle_) SendMessageW(handle_, WM_SETFONT, WPARAM(font_.Handle()), 0);
      Invalidate();
      for (TControl* c : controls_) c->Perform(CM_PARENTFONTCHANGED, 0, 0);
      return;
    case CM_SHOWHINTCHANGED:
      for (TControl* c : controls_) c->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
      return;
    case CM_CONTROLLISTCHANGE:
      // Whoever watches a form's controls (its skinner) hears of controls
      // joining or leaving anywhere beneath it; not while windows are torn
      // down.
      if (parent_ && !ComponentState().Contains(csDestroying) &&
          !parent_->ComponentState().Contains(csDestroying))
        parent_->Perform(m.Msg, m.WParam, m.LParam);
      return;
    case CM_DIALOGCHAR:
    case CM_DIALOGKEY:
      // Offered to the children in turn; the first to answer takes it.
      for (TControl* c : std::vector<TControl*>(controls_)) {
        if (!c->Visible() || !c->Enabled()) continue;
        if ((m.Result = c->Perform(m.Msg, m.WParam, m.LParam)) != 0) return;
      }
      return;
    default:
      break;
  }
  TControl::Dispatch(m);
}

// ---- keys

namespace {

// The message loop made a key's character before the key reached the
// control; when the key did something else, nobody types it.
void DropTypedChar(WORD key) {
  // Zero for any other key, which removes nothing. The next character is only looked at first,
  // since it may belong to a different key and must then stay in the queue.
  const WPARAM typed = key == VK_TAB      ? u'\t'
                       : key == VK_RETURN ? u'\r'
                       : key == VK_ESCAPE ? 0x1B
                                          : 0;
  MSG next;
  if (typed && PeekMessageW(&next, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE) &&
      next.wParam == typed)
    PeekMessageW(&next, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE);
}

}  // namespace

// Offers a key to OnKeyDown, then to the form's shortcuts, then, for navigation keys the control
// does not claim, to the topmost parent as a dialog key. True tells Dispatch to stop.
bool TWinControl::DoKeyDown(TMessage& m) {
  WORD key = WORD(m.WParam);
  if (OnKeyDown) {
    OnKeyDown(this, key, KeyDataToShiftState(m.LParam));
    // A handler may swap the key, and the wrapped control then acts on the new one. Zero swallows
    // it.
    m.WParam = key;
    if (key == 0) return true;
  }
  // The form's menu shortcuts.
  if (TCustomForm* form = GetParentForm(this);
      form && form->IsShortCut(key, KeyDataToShiftState(m.LParam)))
    return true;
  // Keys the control does not want go to its form (tab, return, escape,
  // arrows): Tab only to a control that asks for it, whatever else it
  // wants. Ctrl+PageUp and Ctrl+PageDown go to the form first, for a page
  // control holding the focus to turn its pages.
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if (key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE ||
      (key >= VK_LEFT && key <= VK_DOWN) ||
      (ctrl && (key == VK_PRIOR || key == VK_NEXT))) {
    // The control is asked which keys it keeps. One that answers with arrows only keeps Left but
    // gives up Return; one that wants all keys keeps both, yet still loses Tab unless it asks for
    // Tab as well.
    LRESULT code = Perform(WM_GETDLGCODE, 0, 0);
    bool wanted = key == VK_TAB ? (code & kDlgcWantTab) != 0
                  : key >= VK_LEFT && key <= VK_DOWN
                      ? (code & (kDlgcWantAllKeys | kDlgcWantArrows)) != 0
                  : key == VK_RETURN || key == VK_ESCAPE
                      ? (code & kDlgcWantAllKeys) != 0
                      : false;
    if (!wanted) {
      if (TWinControl* form = TopParent(this);
          form && form->Perform(CM_DIALOGKEY, key, m.LParam)) {
        DropTypedChar(key);
        return true;
      }
    }
  }
  return false;
}

bool TWinControl::DoKeyUp(TMessage& m) {
  WORD key = WORD(m.WParam);
  if (!OnKeyUp) return false;
  OnKeyUp(this, key, KeyDataToShiftState(m.LParam));
  // Passed on as the handler left it, so a changed key is what the wrapped control gets.
  m.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& m) {
  char16_t key = char16_t(m.WParam);
  if (OnKeyPress) {
    OnKeyPress(this, key);
    m.WParam = key;
    if (key == 0) return true;
  }
  // A character a control does not type is an accelerator for its form.
  if (!(Perform(WM_GETDLGCODE, 0, 0) & kDlgcWantChars) && key >= 0x20) {
    // A topmost parent is not offered its own character. A nonzero answer means some control took
    // it as its accelerator, and it is not typed.
    if (TWinControl* form = TopParent(this);
        form && form != this && form->Perform(CM_DIALOGCHAR, key, m.LParam))
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// TGraphicControl and TCustomControl

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* control) {
  if (control_ == control) return;
  // The DC belongs to the old control's window and must go back before the canvas turns to
  // another.
  FreeHandle();
  control_ = control;
}

void TControlCanvas::FreeHandle() {
  if (!own_dc_) return;
  // Taken off the canvas first, so that nothing draws on a DC already returned. A DC lent to
  // PaintOn is never released here, because own_dc_ holds only those CreateHandle got itself.
  SetHandle(nullptr);
  ReleaseDC(own_dc_window_, own_dc_);
  own_dc_ = nullptr;
  own_dc_window_ = nullptr;
}

// Lends the canvas a DC for the length of one paint. A DC the canvas had fetched for itself is
// released first.
void TControlCanvas::PaintOn(HDC dc, const std::function<void()>& paint) {
  Lock();
  FreeHandle();
  SetHandle(dc);
  // A destructor does the undoing, so that the DC is taken off and the lock released even when the
  // paint handler throws.
  struct Unbind {
    TControlCanvas* canvas;
    ~Unbind() {
      canvas->SetHandle(nullptr);
      canvas->Unlock();
    }
  } unbind{this};
  paint();
}

void TControlCanvas::CreateHandle() {
  if (!control_) return;
  if (auto* w = dynamic_cast<TWinControl*>(control_)) {
    own_dc_window_ = w->Handle();
    own_dc_ = GetDC(own_dc_window_);
  } else if (TWinControl* parent = control_->Parent();
             parent && parent->HandleAllocated()) {
    own_dc_window_ = parent->Handle();
    own_dc_ = GetDC(own_dc_window_);
    // A graphic control draws on its parent's DC, with the origin moved to its corner and the
    // output clipped to its size, the same view PaintControls gives it. Without a parent window
    // the canvas gets no handle.
    SetViewportOrgEx(own_dc_, control_->Left(), control_->Top(), nullptr);
    IntersectClipRect(own_dc_, 0, 0, control_->Width(), control_->Height());
  }
  if (own_dc_) SetHandle(own_dc_);
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

TGraphicControl::~TGraphicControl() {
  // Releases a DC the canvas may still hold while the control's parts are intact.
  if (canvas_) canvas_->SetControl(nullptr);
}

TControlCanvas& TGraphicControl::OwnCanvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TControlCanvas>();
    canvas_->SetControl(this);
  }
  return *canvas_;
}

TCanvas* TGraphicControl::Canvas() { return &OwnCanvas(); }

void TGraphicControl::Dispatch(TMessage& m) {
  // Only a paint that brings a DC is taken, which is how PaintControls sends it; the control has
  // no window to get one from by BeginPaint.
  if (m.Msg == WM_PAINT && m.WParam) {
    OwnCanvas().PaintOn(reinterpret_cast<HDC>(m.WParam), [this] { Paint(); });
    return;
  }
  TControl::Dispatch(m);
}

void TGraphicControl::Paint() {}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
  canvas_.SetControl(this);
}

TCustomControl::~TCustomControl() { canvas_.SetControl(nullptr); }

void TCustomControl::PaintWindow(HDC dc) {
  // PaintHandler passes the DC, from BeginPaint or from the caller, so Paint draws the same way on
  // the screen and on a given DC. The graphic children come after it, on top.
  canvas_.PaintOn(dc, [this] { Paint(); });
}

void TCustomControl::Paint() {}

}  // namespace qs

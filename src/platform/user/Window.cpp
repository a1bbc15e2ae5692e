// Window classes, windows and their data: creation and destruction with
// their hooks and messages, styles, window longs, properties, the window
// tree and lookups.
#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/user/Clipboard.h"
#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

// ---------------------------------------------------------------- classes

namespace {

// Looks up by the folded name, the same key Register stores and Unregister erases, so the three
// must keep folding alike. A miss gives null and sets no error; callers choose the error.
std::shared_ptr<WndClass> FindClass(const std::u16string& name) {
  WindowSystem& p = P();
  std::u16string key = Fold(name);
  auto it = p.registry.classes.find(key);
  if (it != p.registry.classes.end()) return it->second;
  // An integer atom names the class registered under it.
  if (!name.empty() && name[0] == u'#') {
    for (auto& [k, c] : p.registry.classes) {
      // The comparison is on text: a class with atom 49200 is found as "#49200", but "#049200"
      // finds nothing because the digits are rebuilt from the atom without padding.
      std::string digits = std::to_string(c->atom);
      std::u16string atom_name(1, u'#');
      atom_name.append(digits.begin(), digits.end());
      if (atom_name == name) return c;
    }
  }
  return nullptr;
}

// The name may be a string or an atom packed into the pointer, so it has to be tested before it is
// read as text. The atom case walks all classes, since the map is keyed by name only.
std::shared_ptr<WndClass> FindClassW(LPCWSTR name) {
  if (!name) return nullptr;
  if (IsIntAtom(name)) {
    ATOM a = ATOM(reinterpret_cast<uintptr_t>(name));
    for (auto& [k, c] : P().registry.classes) {
      if (c->atom == a) return c;
    }
    return nullptr;
  }
  return FindClass(name);
}

std::shared_ptr<WndClass> FindClassA(LPCSTR name) {
  if (!name) return nullptr;
  // An atom has no character kind, so the pointer can pass unchanged to the wide lookup; only real
  // strings are converted.
  if (IsIntAtom(name)) return FindClassW(reinterpret_cast<LPCWSTR>(name));
  return FindClass(Utf8ToUtf16(name));
}

// All four RegisterClass forms end here. Returns the new class's atom, or 0 for an empty name, a
// missing procedure or a name already taken; only the last sets an error. The instance is stored
// but is not part of the key, so two instances cannot both register the same name.
ATOM Register(std::u16string name, const WNDCLASSW& wc, bool unicode,
              std::u16string menu, HICON icon_small = nullptr) {
  WindowSystem& p = P();
  if (name.empty() || !wc.lpfnWndProc) return 0;
  // The key is taken before the name is moved into the class below; after that move the parameter
  // can no longer be used.
  std::u16string key = Fold(name);
  if (p.registry.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WndClass>();
  c->name = std::move(name);
  c->style = wc.style;
  // The procedure is stored together with its kind, wide or narrow, given by the form that
  // registered it. Each window copies this value when it is created.
  c->proc = ProcFromValue(reinterpret_cast<LONG_PTR>(wc.lpfnWndProc), unicode);
  // Negative sizes count as none. Unclamped, -1 would turn into a huge size_t in the resize below.
  c->cls_extra = std::max(0, wc.cbClsExtra);
  c->wnd_extra = std::max(0, wc.cbWndExtra);
  c->extra.resize(size_t(c->cls_extra));
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->icon_small = icon_small;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->menu_name = std::move(menu);
  // Unregister gives this atom back with GlobalDeleteAtom, so the two calls must stay paired.
  c->atom = GlobalAddAtomW(c->name.c_str());
  p.registry.classes[key] = c;
  return c->atom;
}

// The procedure is reported in the form that suits the caller's kind. The class name points into
// the class's own string, so the GetClassInfo functions replace it with the pointer the caller
// passed in.
void FillClassInfo(const WndClass& c, WNDCLASSW* out, bool unicode) {
  out->style = c.style;
  out->lpfnWndProc = reinterpret_cast<WNDPROC>(ProcValue(c.proc, unicode));
  out->cbClsExtra = c.cls_extra;
  out->cbWndExtra = c.wnd_extra;
  out->hInstance = c.instance;
  out->hIcon = c.icon;
  out->hCursor = c.cursor;
  out->hbrBackground = c.background;
  out->lpszMenuName = nullptr;
  out->lpszClassName = c.name.c_str();
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  return Register(NameFromW(wc->lpszClassName), *wc, true,
                  NameFromW(wc->lpszMenuName));
}

namespace {

// The fields every class record kind shares, from one kind to another.
template <typename To, typename From>
void CopyClassFields(To* to, const From& from) {
  to->style = from.style;
  to->lpfnWndProc = from.lpfnWndProc;
  to->cbClsExtra = from.cbClsExtra;
  to->cbWndExtra = from.cbWndExtra;
  to->hInstance = from.hInstance;
  to->hIcon = from.hIcon;
  to->hCursor = from.hCursor;
  to->hbrBackground = from.hbrBackground;
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  WNDCLASSW w;
  CopyClassFields(&w, *wc);
  // The names travel as separate converted strings, because the record's own name pointers were
  // not filled. Passing false marks the procedure as a narrow one.
  return Register(NameFromA(wc->lpszClassName), w, false,
                  NameFromA(wc->lpszMenuName));
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // A record whose cbSize is not exactly the structure's size is refused with 0, before any other
  // field is used.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName) return 0;
  WNDCLASSW w;
  CopyClassFields(&w, *wc);
  return Register(NameFromW(wc->lpszClassName), w, true,
                  NameFromW(wc->lpszMenuName), wc->hIconSm);
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName) return 0;
  WNDCLASSW w;
  CopyClassFields(&w, *wc);
  return Register(NameFromA(wc->lpszClassName), w, false,
                  NameFromA(wc->lpszMenuName), wc->hIconSm);
}

namespace {
// Takes the pointer by value on purpose: the reference keeps the class alive after it leaves the
// registry, so its atom can still be read. The class named #32769 is answered as if it did not
// exist.
BOOL Unregister(std::shared_ptr<WndClass> c) {
  if (!c || c->name == u"#32769") {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The count rises in CreateImpl and falls in FreeTree, so a class stays registered until its
  // last window has been fully freed, not merely sent WM_DESTROY.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  DeleteClassDc(*c);
  P().registry.classes.erase(Fold(c->name));
  GlobalDeleteAtom(c->atom);
  return TRUE;
}
}  // namespace

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance) {
  (void)instance;
  return Unregister(FindClassW(name));
}
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance) {
  (void)instance;
  return Unregister(FindClassA(name));
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR name, WNDCLASSW* out) {
  (void)instance;
  auto c = FindClassW(name);
  // A missing class sets an error, while a null record for an existing class fails without one.
  if (!c) SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  if (!c || !out) return FALSE;
  FillClassInfo(*c, out, true);
  out->lpszClassName = name;
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* out) {
  (void)instance;
  auto c = FindClassA(name);
  if (!c) SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  if (!c || !out) return FALSE;
  WNDCLASSW w;
  FillClassInfo(*c, &w, false);
  CopyClassFields(out, w);
  out->lpszMenuName = nullptr;
  out->lpszClassName = name;
  return TRUE;
}

// The record's cbSize is the caller's business: it is neither checked nor
// changed.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR name, WNDCLASSEXW* out) {
  (void)instance;
  auto c = FindClassW(name);
  if (!c) SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  if (!c || !out) return FALSE;
  WNDCLASSW w;
  FillClassInfo(*c, &w, true);
  CopyClassFields(out, w);
  out->lpszMenuName = nullptr;
  out->lpszClassName = name;
  out->hIconSm = c->icon_small;
  // The Ex forms answer with the class atom, which is nonzero for a registered class, where the
  // plain forms answer TRUE.
  return c->atom;
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* out) {
  (void)instance;
  auto c = FindClassA(name);
  if (!c) SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  if (!c || !out) return FALSE;
  WNDCLASSW w;
  FillClassInfo(*c, &w, false);
  CopyClassFields(out, w);
  out->lpszMenuName = nullptr;
  out->lpszClassName = name;
  out->hIconSm = c->icon_small;
  return c->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int count) {
  Window* w = P().Get(hwnd);
  if (!w || !buffer || count <= 0) return 0;
  // The count includes the terminator, so one place is held back. With "Button" and a count of 4,
  // three characters are copied, a zero follows and the result is 3.
  size_t n = std::min(w->cls->name.size(), size_t(count - 1));
  std::copy_n(w->cls->name.data(), n, buffer);
  buffer[n] = 0;
  return int(n);
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int count) {
  Window* w = P().Get(hwnd);
  if (!w || !buffer || count <= 0) return 0;
  std::string a = Utf16ToUtf8(w->cls->name);
  // The room is counted in UTF-8 bytes here, not in characters, and so is the result.
  size_t n = std::min(a.size(), size_t(count - 1));
  std::memcpy(buffer, a.data(), n);
  buffer[n] = 0;
  return int(n);
}

namespace {

// Serves both character kinds; the flag matters only for the procedure. An unknown index, a dead
// window and a stored zero all give 0, and no error is set here.
ULONG_PTR GetClassLong(HWND hwnd, int index, bool unicode) {
  Window* w = P().Get(hwnd);
  if (!w) return 0;
  WndClass& c = *w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND:
      return ULONG_PTR(c.background);
    case GCLP_HCURSOR:
      return ULONG_PTR(c.cursor);
    case GCLP_HICON:
      return ULONG_PTR(c.icon);
    case GCLP_HICONSM:
      return ULONG_PTR(c.icon_small);
    case GCLP_HMODULE:
      return ULONG_PTR(c.instance);
    case GCL_CBWNDEXTRA:
      return ULONG_PTR(c.wnd_extra);
    case GCL_CBCLSEXTRA:
      return ULONG_PTR(c.cls_extra);
    case GCLP_WNDPROC:
      return ULONG_PTR(ProcValue(c.proc, unicode));
    case GCL_STYLE:
      return c.style;
    case GCW_ATOM:
      return c.atom;
    default:
      // The sign must be tested first. An index of -8 cast to size_t and increased by 8 wraps to
      // 0, which would pass the size test and read before the buffer.
      if (index >= 0 && size_t(index) + sizeof(ULONG_PTR) <= c.extra.size()) {
        ULONG_PTR v;
        // Copied byte by byte because the index need not be a multiple of the value's size.
        std::memcpy(&v, c.extra.data() + index, sizeof v);
        return v;
      }
      return 0;
  }
}

// Changes the class shared by all its windows, not just the given one, and returns the previous
// value. The old value has to be read before the switch overwrites it.
ULONG_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value, bool unicode) {
  Window* w = P().Get(hwnd);
  if (!w) return 0;
  ULONG_PTR old = GetClassLong(hwnd, index, unicode);
  WndClass& c = *w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND:
      c.background = reinterpret_cast<HBRUSH>(value);
      break;
    case GCLP_HCURSOR:
      c.cursor = reinterpret_cast<HCURSOR>(value);
      break;
    case GCLP_HICON:
      c.icon = reinterpret_cast<HICON>(value);
      break;
    case GCLP_HICONSM:
      c.icon_small = reinterpret_cast<HICON>(value);
      break;
    case GCLP_WNDPROC:
      // Windows made from now on take the new procedure and its kind.
      c.proc = ProcFromValue(value, unicode);
      break;
    case GCL_STYLE:
      c.style = UINT(value);
      break;
    default:
      if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= c.extra.size()) {
        std::memcpy(c.extra.data() + index, &value, sizeof value);
      } else {
        // Negative indexes without a case of their own end here, among them the atom and the two
        // extra-byte counts: they can be read but not set, so the counts keep matching the buffers
        // sized from them.
        return 0;
      }
  }
  return old;
}

}  // namespace

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  return GetClassLong(hwnd, index, true);
}
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  return GetClassLong(hwnd, index, false);
}
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  return SetClassLong(hwnd, index, value, true);
}
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  return SetClassLong(hwnd, index, value, false);
}

// ---------------------------------------------------------------- creation

namespace {

// Removes a window from its siblings' z-order. Windows mostly leave from
// either end (new children go to the bottom and are often destroyed newest
// first; a window brought forward sits at the top), so the search runs from
// both ends at once.
void Unlink(std::deque<Window*>& v, Window* w) {
  size_t top = 0;
  size_t bottom = v.size();
  while (top < bottom) {
    if (v[top] == w) {
      v.erase(v.begin() + std::ptrdiff_t(top));
      return;
    }
    if (v[--bottom] == w) {
      v.erase(v.begin() + std::ptrdiff_t(bottom));
      return;
    }
    ++top;
  }
}

// Puts a window into its parent's list, where the front is the top of the z-order. The window's
// extended style must already be final, because the topmost bit, not the value of after, decides
// its group. Pass fresh only for a window that is not yet in the list, as it skips the removal
// that prevents a double entry.
void LinkChild(Window* parent, Window* w, HWND after, bool fresh = false) {
  auto& v = parent->children;
  if (!fresh) Unlink(v, w);
  // Bottom means the end of the list for children and top-level windows alike.
  if (after == HWND_BOTTOM) {
    v.push_back(w);
    return;
  }
  if (IsTopLevel(w) || parent == P().desktop()) {
    // Topmost windows stay above the others.
    bool topmost = w->ex_style & WS_EX_TOPMOST;
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST ||
        !after) {
      auto it = v.begin();
      // In a list T1 T2 A, with T1 and T2 topmost, an ordinary window B goes in after T2, giving
      // T1 T2 B A. A topmost one goes in before T1.
      if (!topmost) {
        while (it != v.end() && ((*it)->ex_style & WS_EX_TOPMOST)) ++it;
      }
      v.insert(it, w);
      return;
    }
  } else if (after == HWND_TOP || after == HWND_TOPMOST ||
             after == HWND_NOTOPMOST || !after) {
    v.insert(v.begin(), w);
    return;
  }
  Window* a = P().Get(after);
  // Any other value names a sibling, and the window goes directly below it. A handle that is dead
  // or belongs to another parent finds no place, and the window goes to the front.
  auto it = a ? std::find(v.begin(), v.end(), a) : v.end();
  if (it == v.end()) {
    v.insert(v.begin(), w);
  } else {
    v.insert(it + 1, w);
  }
}

// Both CreateWindowEx forms end here. The window gets its handle and its place in the tree before
// any hook or message, so handlers can already use it. They can also destroy it, and so the handle
// is looked up again after calls into them before w is used further. The result is null whenever
// the window did not survive its own creation.
HWND CreateImpl(DWORD ex_style, std::shared_ptr<WndClass> cls,
                const std::u16string& title, bool has_title, DWORD style, int x,
                int y, int cx, int cy, HWND parent_h, HMENU menu,
                HINSTANCE instance, void* param, bool unicode_call,
                LPCWSTR class_arg_w, LPCSTR class_arg_a) {
  WindowSystem& p = P();
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Window* parent = nullptr;
  Window* owner = nullptr;
  // A message-only parent is treated as no parent, so such a window is placed under the desktop
  // without an owner.
  if (parent_h == HWND_MESSAGE) parent_h = nullptr;
  if (style & WS_CHILD) {
    // A child needs a live parent and fails without one. For other windows the same argument names
    // an owner instead, and the desktop becomes the parent.
    parent = p.Get(parent_h);
    if (!parent) return nullptr;
  } else {
    if (parent_h) {
      owner = p.Get(parent_h);
      if (!owner) return nullptr;
      // The owner is raised to its top-level window, so naming a button inside a dialog makes the
      // dialog the owner. GetAncestor relies on this when it climbs owners.
      owner = TopLevelOf(owner);
    }
    parent = p.desktop();
  }
  // Overlapped windows always have a caption and clip their siblings.
  if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  // WS_CAPTION is made of two bits, so the whole mask must match; a plain border alone sets one of
  // them and is not a caption.
  if ((style & WS_CAPTION) == WS_CAPTION || (ex_style & WS_EX_DLGMODALFRAME) ||
      (style & WS_THICKFRAME)) {
    if (!(style & WS_CHILD)) ex_style |= WS_EX_WINDOWEDGE;
  }

  // Default placement for overlapped windows.
  if (!(style & (WS_CHILD | WS_POPUP))) {
    RECT wa = p.backend().WorkArea();
    if (x == CW_USEDEFAULT) {
      // Windows cascade in eight steps, counted before this one is linked. With 10 top-level
      // windows the step is 10 % 8 = 2, which puts the window 52 pixels right of and below the
      // work area's corner. A default x also decides y, whatever y was passed.
      int n = int(p.desktop()->children.size() % 8);
      x = wa.left + 26 * n;
      y = wa.top + 26 * n;
    }
    if (cx == CW_USEDEFAULT) {
      // Three quarters of the work area: 1920 by 1040 gives 1440 by 780. As with the position, a
      // default width decides the height too.
      cx = (wa.right - wa.left) * 3 / 4;
      cy = (wa.bottom - wa.top) * 3 / 4;
    }
  }
  // Children and popups have no default placement, so the marker becomes zero here and never
  // reaches the clamping as a real coordinate.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (cx == CW_USEDEFAULT) cx = cy = 0;
  x = ClampWindowPos(x);
  y = ClampWindowPos(y);
  cx = ClampWindowSize(cx);
  cy = ClampWindowSize(cy);

  auto w = new Window;
  w->cls = cls;
  w->queue = p.CurrentQueue();
  // The visible bit is held back until the end, where ShowWindow sets it. Handlers of the creation
  // messages therefore find a hidden window, even when the caller asked for a visible one.
  w->style = style & ~WS_VISIBLE;
  w->ex_style = ex_style;
  w->parent = parent;
  w->owner = owner;
  w->rect = RECT{x, y, x + cx, y + cy};
  w->client = w->rect;
  w->normal_rect = w->rect;
  w->instance = instance;
  // The menu argument has two meanings: for a child it is the control id, otherwise a menu handle,
  // kept only if it really names a menu.
  w->id = (style & WS_CHILD) ? LONG_PTR(menu) : 0;
  if (!(style & WS_CHILD) && IsMenu(menu)) w->menu = menu;
  // A copy, so a later change of the class procedure does not reach this window, and a change of
  // the window's procedure does not reach the class.
  w->proc = cls->proc;
  w->extra.resize(size_t(cls->wnd_extra));
  HWND hwnd = p.NewHandle(w);
  w->hwnd = hwnd;
  // Counted as soon as the window has its handle, so that the failure paths, which go through
  // FreeTree, take off exactly what was added.
  ++cls->windows;
  // A new top-level window goes on top; a new child below its siblings
  // (the first child made comes first, as the tab order reads them), unless
  // made topmost.
  bool child_below = parent != p.desktop() && !(ex_style & WS_EX_TOPMOST);
  LinkChild(parent, w, child_below ? HWND_BOTTOM : HWND_TOP, true);

  CREATESTRUCTW csw;
  csw.lpCreateParams = param;
  csw.hInstance = instance;
  csw.hMenu = menu;
  csw.hwndParent =
      (style & WS_CHILD) ? parent->hwnd : (owner ? owner->hwnd : nullptr);
  csw.cx = cx;
  csw.cy = cy;
  csw.x = x;
  csw.y = y;
  csw.style = LONG(style);
  csw.lpszName = has_title ? title.c_str() : nullptr;
  csw.lpszClass = class_arg_w ? class_arg_w : cls->name.c_str();
  csw.dwExStyle = ex_style;
  // The converted strings are named locals because the narrow record holds pointers into them;
  // they must live until the last creation message has returned.
  std::string title_a = Utf16ToUtf8(title);
  CREATESTRUCTA csa;
  CopyCreateHead(&csa, csw);
  csa.lpszName = has_title ? title_a.c_str() : nullptr;
  std::string cls_a = Utf16ToUtf8(cls->name);
  csa.lpszClass = class_arg_a ? class_arg_a : cls_a.c_str();
  csa.dwExStyle = ex_style;

  // Undoes a creation that was refused. The handle is checked first, since the handler that
  // refused may already have destroyed the window, leaving w dangling.
  auto fail = [&]() -> HWND {
    if (p.Get(hwnd)) DestroyWindowImpl(w);
    return nullptr;
  };

  // The CBT hook sees every window, the layer's own included, with a live
  // handle before any message reaches the window.
  if (HasHooks(WH_CBT)) {
    LRESULT veto;
    if (unicode_call) {
      CBT_CREATEWNDW cbt{&csw, HWND_TOP};
      veto = CallHooks(WH_CBT, HCBT_CREATEWND, WPARAM(hwnd), LPARAM(&cbt));
    } else {
      CBT_CREATEWNDA cbt{&csa, HWND_TOP};
      veto = CallHooks(WH_CBT, HCBT_CREATEWND, WPARAM(hwnd), LPARAM(&cbt));
    }
    // Any nonzero answer from the hook cancels the creation, and the window is taken down before
    // it has received a creation message.
    if (veto) return fail();
    if (!p.Get(hwnd)) return nullptr;
  }

  if (!(w->style & WS_CHILD) &&
      ((w->style & WS_THICKFRAME) || (w->style & WS_CAPTION) == WS_CAPTION)) {
    MINMAXINFO mmi;
    FillMinMax(w, &mmi);
    Send(w, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
    if (!p.Get(hwnd)) return nullptr;
  }

  LPARAM cs_param = unicode_call ? LPARAM(&csw) : LPARAM(&csa);
  // The two creation messages refuse differently: zero stops the window at WM_NCCREATE, but only
  // -1 stops it at WM_CREATE. Both carry the same record, in the caller's character kind.
  if (!Send(w, WM_NCCREATE, 0, cs_param, unicode_call)) return fail();
  if (!p.Get(hwnd)) return nullptr;
  WINDOWPOS pos{hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER};
  // The client area is worked out between the two messages, so that a WM_CREATE handler placing
  // children finds it ready.
  RecalcClient(w, &pos);
  if (!p.Get(hwnd)) return nullptr;
  if (Send(w, WM_CREATE, 0, cs_param, unicode_call) == -1) return fail();
  if (!p.Get(hwnd)) return nullptr;
  // From here on destruction sends the full set of messages. A window refused earlier gets
  // WM_NCDESTROY but no WM_DESTROY, and its parents hear nothing of it.
  w->created = true;
  if (IsTopLevel(w)) {
    DisplayWindowInfo info;
    info.rect = w->rect;
    info.popup = w->style & WS_POPUP;
    info.topmost = w->ex_style & WS_EX_TOPMOST;
    info.no_activate = w->ex_style & WS_EX_NOACTIVATE;
    // Top-level windows get their surface and display window only once WM_CREATE has accepted
    // them; children have no display window of their own.
    EnsureSurface(w);
    p.backend().CreateDisplayWindow(hwnd, info);
    // A region given before the display window existed (at WM_CREATE).
    if (w->window_rgn) ShowDisplayShape(w);
  }
  // The first WM_SIZE and WM_MOVE.
  RECT c;
  GetClientRect(hwnd, &c);
  // Width goes in the low word and height in the high one: a 300 by 200 client area is sent as
  // 0x00C8012C.
  Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(c.right), WORD(c.bottom)));
  if (!p.Get(hwnd)) return nullptr;
  Send(w, WM_MOVE, 0, MAKELPARAM(WORD(w->client.left), WORD(w->client.top)));
  if (!p.Get(hwnd)) return nullptr;
  if ((w->style & WS_CHILD) && !(w->ex_style & WS_EX_NOPARENTNOTIFY)) {
    for (Window* a = w->parent; a && a != p.desktop(); a = a->parent) {
      Send(a, WM_PARENTNOTIFY, MAKEWPARAM(WORD(WM_CREATE), WORD(w->id)),
           LPARAM(hwnd));
      // The test follows the message, so the ancestor that ends the chain is still told. The chain
      // ends at the first ancestor that is not a child or that has WS_EX_NOPARENTNOTIFY.
      if (!(a->style & WS_CHILD) || (a->ex_style & WS_EX_NOPARENTNOTIFY)) break;
    }
    if (!p.Get(hwnd)) return nullptr;
  }
  // Reads the style the caller asked for, because the window's own copy had its visible bit
  // removed. Maximize wins when minimize is set too.
  if (style & WS_VISIBLE) {
    int cmd = (style & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
              : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                      : SW_SHOW;
    // A child is shown without being activated, whatever state was asked for.
    if (w->style & WS_CHILD) cmd = SW_SHOWNOACTIVATE;
    ShowWindow(hwnd, cmd);
  }
  return p.Get(hwnd) ? hwnd : nullptr;
}

}  // namespace

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name,
                     DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  auto cls = FindClassW(class_name);
  std::u16string title = window_name ? std::u16string(window_name) : u"";
  return CreateImpl(ex_style, cls, title, window_name != nullptr, style, x, y,
                    width, height, parent, menu, instance, param, true,
                    class_name, nullptr);
}

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name,
                     DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  auto cls = FindClassA(class_name);
  std::u16string title = window_name ? Utf8ToUtf16(window_name) : u"";
  return CreateImpl(ex_style, cls, title, window_name != nullptr, style, x, y,
                    width, height, parent, menu, instance, param, false,
                    nullptr, class_name);
}

// ---------------------------------------------------------------- destruction

namespace {

// Sends WM_DESTROY down the tree without freeing anything, so a parent's handler can still reach
// its children. FreeTree does the freeing afterwards.
void SendDestroy(Window* w) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  Send(w, WM_DESTROY, 0, 0);
  if (!p.Get(h)) return;
  // Children are told after their parent, bottom-up by their own order.
  std::vector<HWND> kids;
  // Handles are collected rather than pointers, since a handler may destroy a sibling that is
  // still waiting; its handle then finds nothing and is skipped.
  for (Window* c : w->children) kids.push_back(c->hwnd);
  for (HWND k : kids) {
    if (Window* c = p.Get(k)) {
      // Marked before its message goes out, so that a handler calling DestroyWindow on this child
      // gets TRUE at once and starts no second destruction.
      c->destroying = true;
      SendDestroy(c);
    }
  }
}

// Frees the deepest windows first. For A with child B and grandchild C, WM_DESTROY went A, B, C,
// and WM_NCDESTROY now goes C, B, A.
void FreeTree(Window* w) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->hwnd);
  for (HWND k : kids) {
    if (Window* c = p.Get(k)) FreeTree(c);
  }
  if (!p.Get(h)) return;
  // Everything that refers to the window by handle is cleared before the last message, so neither
  // its handler nor later input finds a window that is about to vanish.
  KillWindowTimers(w);
  if (p.input.capture == h) p.input.capture = nullptr;
  if (p.input.focus == h) p.input.focus = nullptr;
  if (p.input.active == h) p.input.active = nullptr;
  if (p.input.leave_hwnd == h) p.input.leave_hwnd = nullptr;
  if (p.input.last_down_hwnd == h) p.input.last_down_hwnd = nullptr;
  if (p.locked_window == h) p.locked_window = nullptr;
  // The caret belongs to the thread's queue, not to the window, so its blink timer has to be
  // stopped separately from the window's own timers.
  if (w->queue->caret.hwnd == h) {
    if (w->queue->caret.timer) KillTimer(nullptr, w->queue->caret.timer);
    w->queue->caret = Caret{};
  }
  // The last message the window receives from here. The subclass chain is ended after it, so it is
  // still in place while the message is handled.
  Send(w, WM_NCDESTROY, 0, 0);
  if (!p.Get(h)) return;
  EndSubclassChain(w);
  if (IsTopLevel(w)) p.backend().DestroyDisplayWindow(h);
  ReleaseWindowDcs(w);
  // Must come before the handle is freed, or the parent's list would keep a pointer to a dead
  // window.
  if (w->parent) Unlink(w->parent->children, w);
  // Windows owned by this one lose their owner.
  for (Window* t : p.desktop()->children) {
    if (t->owner == w) t->owner = nullptr;
  }
  // The window is still needed to reach its class here, so the count goes down before FreeHandle;
  // nothing may use w after that.
  --w->cls->windows;
  p.FreeHandle(h);
}

}  // namespace

namespace user_internal {

// Does the work for DestroyWindow and for a creation that failed. The window must be live, and it
// is DestroyWindow that turns away repeated calls, not this function. The order is: hide, owned
// windows, focus and capture, parents, clipboard, WM_DESTROY, then freeing. Many steps run
// handlers that can end the window, so its handle is kept aside and checked after them.
void DestroyWindowImpl(Window* w) {
  WindowSystem& p = P();
  HWND h = w->hwnd;
  if (w->destroying && w->created) {
    // Already on its way (a handler destroying the window again).
  }
  // Makes nested DestroyWindow calls return at once and hides the window from the FindWindow
  // functions, although its handle stays valid until FreeTree ends.
  w->destroying = true;
  bool was_visible = w->style & WS_VISIBLE;
  if (was_visible && w->created) {
    SetWindowPosImpl(w, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                         SWP_NOACTIVATE);
    if (!p.Get(h)) return;
  }
  if (IsTopLevel(w)) {
    // Owned windows go first.
    std::vector<HWND> owned;
    for (Window* t : p.desktop()->children) {
      if (t->owner == w) owned.push_back(t->hwnd);
    }
    // Goes through DestroyWindow, so hooks are asked about each owned window and may refuse. One
    // that is kept survives and has its owner cleared in FreeTree. The handles are gathered
    // beforehand because each destruction alters the desktop's list.
    for (HWND o : owned) DestroyWindow(o);
    if (!p.Get(h)) return;
  }
  // Focus inside the window goes away before it dies.
  if (Window* f = p.Get(p.input.focus); f && IsDescendant(w, f)) {
    HWND old = p.input.focus;
    // Cleared before the message, so a handler that asks for the focus no longer finds this
    // window. The capture below is handled in the same order.
    p.input.focus = nullptr;
    Send(f, WM_KILLFOCUS, 0, 0);
    (void)old;
    if (!p.Get(h)) return;
  }
  if (Window* c = p.Get(p.input.capture); c && IsDescendant(w, c)) {
    p.input.capture = nullptr;
    Send(c, WM_CAPTURECHANGED, 0, 0);
    if (!p.Get(h)) return;
  }
  if ((w->style & WS_CHILD) && !(w->ex_style & WS_EX_NOPARENTNOTIFY) &&
      w->created) {
    for (Window* a = w->parent; a && a != p.desktop(); a = a->parent) {
      Send(a, WM_PARENTNOTIFY, MAKEWPARAM(WORD(WM_DESTROY), WORD(w->id)),
           LPARAM(h));
      if (!(a->style & WS_CHILD) || (a->ex_style & WS_EX_NOPARENTNOTIFY)) break;
    }
    if (!p.Get(h)) return;
  }
  // The clipboard's owner renders what it still owes while it can.
  if (w->created) ClipboardWindowDestroying(h);
  if (!p.Get(h)) return;
  if (w->created) SendDestroy(w);
  if (!p.Get(h)) return;
  // Read now, because FreeTree clears the active window and frees w; the owner and the queue are
  // needed after that as well.
  bool was_active = p.input.active == h;
  Window* owner = w->owner;
  ThreadQueue* queue = w->queue;
  DestroyWindowMenus(w);
  FreeTree(w);
  if (was_active) {
    p.input.active = nullptr;
    // The owner is offered to the search for the next window, so closing a dialog can lead back to
    // the window that owns it.
    if (Window* next = NextToActivate(nullptr, owner)) {
      Activate(next, false);
    } else {
      // The activation goes to another program.
      SendActivateApp(queue, false);
    }
  }
}

}  // namespace user_internal

// Returns FALSE for a dead handle, the desktop or a hook's refusal. A window already being
// destroyed gives TRUE with no further messages, which makes the call harmless from inside a
// WM_DESTROY handler.
BOOL DestroyWindow(HWND hwnd) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  if (!w || w == p.desktop()) return FALSE;
  if (w->destroying) return TRUE;
  if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_DESTROYWND, WPARAM(hwnd), 0)) {
    return FALSE;
  }
  // The hook itself may have destroyed the window; the caller's wish is then met, so the answer is
  // TRUE.
  if (!p.Get(hwnd)) return TRUE;
  DestroyWindowImpl(w);
  return TRUE;
}

// ---------------------------------------------------------------- state

BOOL IsWindow(HWND hwnd) {
  // Can be asked when there is no window system at all, in which case no handle is valid. The
  // lookup is made under the lock because another thread may ask while windows come and go.
  WindowSystem* p = CurrentWindowSystem();
  if (!p) return FALSE;
  std::lock_guard<std::mutex> lock(p->mu);
  return p->Get(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = P().Get(hwnd);
  return w && IsVisibleChain(w);
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = P().Get(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// Returns whether the window was disabled before, not whether the call worked. Enabling an enabled
// window, or disabling a disabled one, sends nothing.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) return FALSE;
  BOOL was_disabled = (w->style & WS_DISABLED) != 0;
  if (enable && was_disabled) {
    w->style &= ~WS_DISABLED;
    Send(w, WM_ENABLE, TRUE, 0);
  } else if (!enable && !was_disabled) {
    // Sent while the window is still enabled, so it can leave a drag or menu mode before it stops
    // taking input. Its handler may destroy the window, hence the check that follows.
    Send(w, WM_CANCELMODE, 0, 0);
    if (!p.Get(hwnd)) return FALSE;
    w->style |= WS_DISABLED;
    if (Window* f = p.Get(p.input.focus); f && IsDescendant(w, f))
      SetFocus(nullptr);
    if (p.Get(hwnd)) Send(w, WM_ENABLE, FALSE, 0);
  }
  return was_disabled;
}

BOOL IsWindowUnicode(HWND hwnd) {
  Window* w = P().Get(hwnd);
  return w && ProcUnicode(w->proc);
}

BOOL IsChild(HWND parent, HWND hwnd) {
  WindowSystem& p = P();
  Window* a = p.Get(parent);
  Window* w = p.Get(hwnd);
  if (!a || !w) return FALSE;
  // Climbs only while the windows are children, so an owned popup is no child of its owner. With C
  // inside B inside A, C's parent B does not match, then B's parent A does. A window is not its
  // own child.
  for (Window* x = w; x && (x->style & WS_CHILD); x = x->parent) {
    if (x->parent == a) return TRUE;
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = P().Get(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = P().Get(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

// Gives the owner for an owned popup but null for an owned overlapped window. GetAncestor with
// GA_PARENT differs: it gives the parent in the tree, which is the desktop for a window placed
// directly under it.
HWND GetParent(HWND hwnd) {
  Window* w = P().Get(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent ? w->parent->hwnd : nullptr;
  if ((w->style & WS_POPUP) && w->owner) return w->owner->hwnd;
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w || w == p.desktop()) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent ? w->parent->hwnd : nullptr;
    case GA_ROOT:
      return TopLevelOf(w)->hwnd;
    case GA_ROOTOWNER: {
      // Only owners need climbing, since owners are stored as top-level windows both at creation
      // and in SetLong.
      Window* t = TopLevelOf(w);
      while (t->owner) t = t->owner;
      return t->hwnd;
    }
    default:
      return nullptr;
  }
}

// Moves a window in the tree and returns its former parent; a null new parent means the desktop.
// The style bits are left as they are, so WS_CHILD is neither set nor removed by the move.
HWND SetParent(HWND hwnd, HWND new_parent) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w || w == p.desktop()) return nullptr;
  Window* np = new_parent ? p.Get(new_parent) : p.desktop();
  // A window cannot move under its own descendant: that would make a ring in the tree, and walks
  // up through the parents would not end.
  if (!np || IsDescendant(w, np)) return nullptr;
  Window* old = w->parent;
  HWND old_h = old ? old->hwnd : nullptr;
  bool visible = w->style & WS_VISIBLE;
  if (visible) ShowWindow(hwnd, SW_HIDE);
  // Asked before the parent changes, because the display window belongs to the old place in the
  // tree; the same question is asked again after the move to decide whether a new one is needed.
  bool was_top = IsTopLevel(w);
  if (was_top) p.backend().DestroyDisplayWindow(hwnd);
  Unlink(old->children, w);
  w->parent = np;
  LinkChild(np, w, HWND_TOP);
  if (IsTopLevel(w)) {
    w->surface.reset();
    EnsureSurface(w);
    DisplayWindowInfo info;
    info.rect = w->rect;
    info.popup = w->style & WS_POPUP;
    p.backend().CreateDisplayWindow(hwnd, info);
    // A region given before the display window existed (at WM_CREATE).
    if (w->window_rgn) ShowDisplayShape(w);
  } else {
    w->surface.reset();
  }
  if (visible) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  return old_h == p.desktop()->hwnd ? p.desktop()->hwnd : old_h;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) return nullptr;
  // A window without a parent has no sibling list, so the sibling queries on it answer null.
  auto siblings = [&]() -> std::deque<Window*>* {
    return w->parent ? &w->parent->children : nullptr;
  };
  switch (cmd) {
    case GW_HWNDFIRST:
      if (auto* s = siblings(); s && !s->empty()) return s->front()->hwnd;
      return nullptr;
    case GW_HWNDLAST:
      if (auto* s = siblings(); s && !s->empty()) return s->back()->hwnd;
      return nullptr;
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      auto* s = siblings();
      if (!s) return nullptr;
      auto it = std::find(s->begin(), s->end(), w);
      if (it == s->end()) return nullptr;
      if (cmd == GW_HWNDNEXT) {
        // The list runs from top to bottom, so next means the window just below and previous the
        // one just above. Both ends answer null instead of wrapping round.
        ++it;
        return it == s->end() ? nullptr : (*it)->hwnd;
      }
      return it == s->begin() ? nullptr : (*(it - 1))->hwnd;
    }
    case GW_OWNER:
      return w->owner ? w->owner->hwnd : nullptr;
    case GW_CHILD:
      return w->children.empty() ? nullptr : w->children.front()->hwnd;
    case GW_ENABLEDPOPUP:
      // Takes the topmost owned window that is both visible and enabled, and gives null if there
      // is none.
      for (Window* t : p.desktop()->children) {
        if (t->owner == w && (t->style & WS_VISIBLE) &&
            !(t->style & WS_DISABLED)) {
          return t->hwnd;
        }
      }
      return nullptr;
    default:
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  WindowSystem& p = P();
  Window* w = hwnd ? p.Get(hwnd) : p.desktop();
  if (!w || w->children.empty()) return nullptr;
  return w->children.front()->hwnd;
}

HWND GetDesktopWindow() { return P().desktop()->hwnd; }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  // Asked from any thread: the window may go meanwhile.
  WindowSystem& p = P();
  std::lock_guard<std::mutex> lock(p.mu);
  Window* w = p.Get(hwnd);
  if (!w) return 0;
  if (process_id) *process_id = GetCurrentProcessId();
  return w->queue->thread_id;
}

// ---------------------------------------------------------------- longs

namespace {

// The size, 4 or 8 bytes, affects only the extra window bytes; the named indexes yield their full
// value, which the 32-bit callers then cut. A failure returns 0 and sets an error, but a stored
// zero also returns 0.
LONG_PTR GetLong(HWND hwnd, int index, bool unicode, size_t size) {
  Window* w = P().Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return ProcValue(w->proc, unicode);
    case GWLP_HINSTANCE:
      return LONG_PTR(w->instance);
    case GWLP_HWNDPARENT:
      return LONG_PTR((w->style & WS_CHILD)
                          ? (w->parent ? w->parent->hwnd : nullptr)
                          : (w->owner ? w->owner->hwnd : nullptr));
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      // Goes through a signed 32-bit value, so a style with WS_POPUP, 0x80000000, comes back as
      // 0xFFFFFFFF80000000. Compare styles after cutting them to 32 bits.
      return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE:
      return LONG_PTR(LONG(w->ex_style));
    case GWLP_USERDATA:
      return w->user_data;
    default:
      // The whole value must fit. With 8 extra bytes, index 4 works for a 4-byte value but not for
      // an 8-byte one, as 4 + 8 is more than 8.
      if (index >= 0 && size_t(index) + size <= w->extra.size()) {
        if (size == 4) {
          LONG v;
          std::memcpy(&v, w->extra.data() + index, 4);
          return v;
        }
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value, bool unicode,
                 size_t size) {
  WindowSystem& p = P();
  Window* w = p.Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Read before anything changes, as this is what a successful call returns.
  LONG_PTR old = GetLong(hwnd, index, unicode, size);
  switch (index) {
    case GWLP_WNDPROC:
      // The window takes the new procedure's kind, as on the original.
      w->proc = ProcFromValue(value, unicode);
      return old;
    case GWLP_HINSTANCE:
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // Despite the index's name this changes the owner, never the parent; for a child it does
      // nothing, and SetParent is the way to move one. A null or dead handle clears the owner.
      if (!(w->style & WS_CHILD)) {
        Window* o = p.Get(reinterpret_cast<HWND>(value));
        w->owner = o ? TopLevelOf(o) : nullptr;
      }
      return old;
    case GWLP_ID:
      w->id = value;
      return old;
    case GWLP_USERDATA:
      w->user_data = value;
      return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // STYLESTRUCT: old and new 32-bit styles.
      struct {
        DWORD old_style;
        DWORD new_style;
      } ss{DWORD(old), DWORD(value)};
      WPARAM which = WPARAM(LONG_PTR(index));
      // The handler gets a pointer to the pair and may alter the new style; what is stored
      // afterwards is the value it left there, not the one the caller passed.
      Send(w, WM_STYLECHANGING, which, LPARAM(&ss));
      if (!p.Get(hwnd)) return 0;
      if (index == GWL_STYLE) {
        // Visibility changes only through ShowWindow.
        w->style = (ss.new_style & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
      } else {
        w->ex_style = ss.new_style;
      }
      // Sent once the style is in place, so a handler reading it sees the new one. The window is
      // not used after this, since the handler may destroy it.
      Send(w, WM_STYLECHANGED, which, LPARAM(&ss));
      return old;
    }
    default:
      if (index >= 0 && size_t(index) + size <= w->extra.size()) {
        if (size == 4) {
          LONG v = LONG(value);
          std::memcpy(w->extra.data() + index, &v, 4);
        } else {
          std::memcpy(w->extra.data() + index, &value, sizeof value);
        }
        return old;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

}  // namespace

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  return GetLong(hwnd, index, true, sizeof(LONG_PTR));
}
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  return GetLong(hwnd, index, false, sizeof(LONG_PTR));
}
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  return SetLong(hwnd, index, value, true, sizeof(LONG_PTR));
}
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  return SetLong(hwnd, index, value, false, sizeof(LONG_PTR));
}
// The 32-bit forms serve 32-bit values (styles, ids, extra bytes); in this
// 64-bit build procedures, instances and user data pointers go through the
// Ptr forms, which is what the higher layers call. Instances and window
// handles fit in 32 bits here; the procedure does not, so WinUser.h names
// no 32-bit index for it and the index -4 is refused here (0, nothing
// changed), as on a 64-bit platform: a procedure cut to 32 bits would be
// called at the next message.
namespace {
bool PointerIndex(int index) { return index == GWLP_WNDPROC; }
}  // namespace

LONG GetWindowLongW(HWND hwnd, int index) {
  return PointerIndex(index) ? 0 : LONG(GetLong(hwnd, index, true, 4));
}
LONG GetWindowLongA(HWND hwnd, int index) {
  return PointerIndex(index) ? 0 : LONG(GetLong(hwnd, index, false, 4));
}
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  return PointerIndex(index) ? 0 : LONG(SetLong(hwnd, index, value, true, 4));
}
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  return PointerIndex(index) ? 0 : LONG(SetLong(hwnd, index, value, false, 4));
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = P().Get(hwnd);
  return w && (w->style & WS_CHILD) ? int(w->id) : 0;
}

// Searches direct children only, from the top of the z-order, so of two with the same id the upper
// one is found.
HWND GetDlgItem(HWND parent, int id) {
  Window* w = P().Get(parent);
  if (!w) return nullptr;
  for (Window* c : w->children) {
    if (c->id == id) return c->hwnd;
  }
  return nullptr;
}

// ---------------------------------------------------------------- text

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  Window* w = P().Get(hwnd);
  if (!w) return FALSE;
  // Text goes through the window's own procedure, so a control can handle it its own way, and the
  // result is whatever that procedure answers. The last argument tells which character kind the
  // pointer refers to.
  return BOOL(Send(w, WM_SETTEXT, 0, LPARAM(text ? text : u""), true));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  Window* w = P().Get(hwnd);
  if (!w) return FALSE;
  return BOOL(Send(w, WM_SETTEXT, 0, LPARAM(text ? text : ""), false));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int count) {
  Window* w = P().Get(hwnd);
  if (!w || !buffer || count <= 0) return 0;
  // Terminated in advance, so a procedure that ignores the message leaves a valid empty text
  // rather than the buffer's old content.
  buffer[0] = 0;
  return int(Send(w, WM_GETTEXT, WPARAM(count), LPARAM(buffer), true));
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int count) {
  Window* w = P().Get(hwnd);
  if (!w || !buffer || count <= 0) return 0;
  buffer[0] = 0;
  return int(Send(w, WM_GETTEXT, WPARAM(count), LPARAM(buffer), false));
}

int GetWindowTextLengthW(HWND hwnd) {
  Window* w = P().Get(hwnd);
  return w ? int(Send(w, WM_GETTEXTLENGTH, 0, 0, true)) : 0;
}

int GetWindowTextLengthA(HWND hwnd) {
  Window* w = P().Get(hwnd);
  return w ? int(Send(w, WM_GETTEXTLENGTH, 0, 0, false)) : 0;
}

// ---------------------------------------------------------------- properties

namespace {

// Properties are kept by atom. Only setting a property may add a name to the atom table; reading
// and removing just look it up, and an unknown name gives 0, which the functions below treat as no
// property.
ATOM PropAtomW(LPCWSTR name, bool add) {
  if (!name) return 0;
  if (IsIntAtom(name)) return ATOM(reinterpret_cast<uintptr_t>(name));
  return add ? GlobalAddAtomW(name) : GlobalFindAtomW(name);
}

ATOM PropAtomA(LPCSTR name, bool add) {
  if (!name) return 0;
  if (IsIntAtom(name)) return ATOM(reinterpret_cast<uintptr_t>(name));
  std::u16string w = Utf8ToUtf16(name);
  // Narrow names are converted and share the wide names' atoms, so a property set through one form
  // can be read through the other.
  return PropAtomW(w.c_str(), add);
}

BOOL SetPropAtom(HWND hwnd, ATOM atom, HANDLE data) {
  Window* w = P().Get(hwnd);
  if (!w || !atom) return FALSE;
  // Setting a name again replaces its value in place, so the list holds at most one entry for each
  // atom.
  for (auto& [a, d] : w->props) {
    if (a == atom) {
      d = data;
      return TRUE;
    }
  }
  w->props.emplace_back(atom, data);
  return TRUE;
}

// Null means either that the property is missing or that null was stored; the two cannot be told
// apart here.
HANDLE GetPropAtom(HWND hwnd, ATOM atom) {
  Window* w = P().Get(hwnd);
  if (!w || !atom) return nullptr;
  for (auto& [a, d] : w->props) {
    if (a == atom) return d;
  }
  return nullptr;
}

HANDLE RemovePropAtom(HWND hwnd, ATOM atom) {
  Window* w = P().Get(hwnd);
  if (!w || !atom) return nullptr;
  for (auto it = w->props.begin(); it != w->props.end(); ++it) {
    if (it->first == atom) {
      // The value is copied out before the erase, which ends the life of the entry it came from.
      HANDLE d = it->second;
      w->props.erase(it);
      return d;
    }
  }
  return nullptr;
}

}  // namespace

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  return SetPropAtom(hwnd, PropAtomW(name, true), data);
}
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  return SetPropAtom(hwnd, PropAtomA(name, true), data);
}
HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  return GetPropAtom(hwnd, PropAtomW(name, false));
}
HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  return GetPropAtom(hwnd, PropAtomA(name, false));
}
HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  return RemovePropAtom(hwnd, PropAtomW(name, false));
}
HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  return RemovePropAtom(hwnd, PropAtomA(name, false));
}

// ---------------------------------------------------------------- enumeration

namespace {

// Handles first, then calls: the callback may destroy windows.
void CollectDescendants(Window* w, std::vector<HWND>* out) {
  for (Window* c : w->children) {
    out->push_back(c->hwnd);
    CollectDescendants(c, out);
  }
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  WindowSystem& p = P();
  Window* w = parent ? p.Get(parent) : p.desktop();
  if (!w || !proc) return FALSE;
  std::vector<HWND> all;
  CollectDescendants(w, &all);
  for (HWND h : all) {
    // An earlier callback may have destroyed this window. Windows made during the calls are not
    // visited, as the list was fixed beforehand.
    if (!p.Get(h)) continue;
    // A callback returning FALSE stops the walk, and the function then returns FALSE too.
    if (!proc(h, param)) return FALSE;
  }
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  WindowSystem& p = P();
  if (!proc) return FALSE;
  std::vector<HWND> top;
  for (Window* t : p.desktop()->children) top.push_back(t->hwnd);
  for (HWND h : top) {
    if (!p.Get(h)) continue;
    if (!proc(h, param)) return FALSE;
  }
  return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param) {
  WindowSystem& p = P();
  if (!proc) return FALSE;
  std::vector<HWND> top;
  for (Window* t : p.desktop()->children) {
    // The filter is applied while collecting, so the callbacks run only for windows whose queue
    // belonged to that thread at the start.
    if (t->queue->thread_id == thread_id) top.push_back(t->hwnd);
  }
  for (HWND h : top) {
    if (!p.Get(h)) continue;
    if (!proc(h, param)) return FALSE;
  }
  return TRUE;
}

namespace {

// Returns the first direct child, from the top down, that matches both filters; a null filter
// matches everything. Class names are compared folded, titles exactly. The title is read from the
// stored text, so no message is sent and no handler runs during the search.
HWND FindIn(Window* parent, HWND after, const std::u16string* cls,
            const std::u16string* title) {
  WindowSystem& p = P();
  bool started = after == nullptr;
  Window* a = after ? p.Get(after) : nullptr;
  if (after && !a) return nullptr;
  for (Window* c : parent->children) {
    if (!started) {
      // The search resumes with the sibling below the given window, which lets a caller pass each
      // result back in to walk through all matches. A window that is not a direct child of this
      // parent never starts it, and the result is null.
      started = c == a;
      continue;
    }
    if (c->destroying) continue;
    if (cls && Fold(c->cls->name) != Fold(*cls)) continue;
    if (title && c->text != *title) continue;
    return c->hwnd;
  }
  return nullptr;
}

}  // namespace

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  return FindWindowExW(nullptr, nullptr, class_name, window_name);
}

HWND FindWindowA(LPCSTR class_name, LPCSTR window_name) {
  std::u16string c = NameFromA(class_name);
  std::u16string t = window_name ? Utf8ToUtf16(window_name) : u"";
  WindowSystem& p = P();
  if (class_name && IsIntAtom(class_name)) {
    auto cls = FindClassA(class_name);
    if (!cls) return nullptr;
    // An atom is turned into its class's name, because the search compares names. An atom that
    // names no class ends the search early, instead of dropping the filter.
    c = cls->name;
  }
  return FindIn(p.desktop(), nullptr, class_name ? &c : nullptr,
                window_name ? &t : nullptr);
}

HWND FindWindowExW(HWND parent, HWND after, LPCWSTR class_name,
                   LPCWSTR window_name) {
  WindowSystem& p = P();
  // A null parent searches the top-level windows, which is how FindWindowW uses this function. A
  // dead parent handle gives null and does not fall back to the desktop.
  Window* w = parent ? p.Get(parent) : p.desktop();
  if (!w) return nullptr;
  std::u16string c;
  if (class_name) {
    if (IsIntAtom(class_name)) {
      auto cls = FindClassW(class_name);
      if (!cls) return nullptr;
      c = cls->name;
    } else {
      c = class_name;
    }
  }
  std::u16string t = window_name ? std::u16string(window_name) : u"";
  return FindIn(w, after, class_name ? &c : nullptr,
                window_name ? &t : nullptr);
}

}  // namespace qs

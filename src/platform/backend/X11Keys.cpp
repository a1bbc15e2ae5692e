// Keyboard input: X key symbols to virtual-key codes, the key state, and text
// through the X input method.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstring>

#include "platform/backend/X11Internal.h"
#include "platform/core/CodePage.h"

namespace qs {

namespace {

// Virtual-key codes (the documented values).
enum : std::uint8_t {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkClear = 0x0C,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkPause = 0x13,
  kVkCapital = 0x14,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkSelect = 0x29,
  kVkExecute = 0x2B,
  kVkSnapshot = 0x2C,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkHelp = 0x2F,
  kVkLWin = 0x5B,
  kVkRWin = 0x5C,
  kVkApps = 0x5D,
  // The keypad digits and, below, the function keys are runs from their first code: MapKeySym adds
  // the distance from XK_KP_0 or XK_F1, so keypad 7 gives 0x67 and F24 gives 0x87.
  kVkNumpad0 = 0x60,
  kVkMultiply = 0x6A,
  kVkAdd = 0x6B,
  kVkSeparator = 0x6C,
  kVkSubtract = 0x6D,
  kVkDecimal = 0x6E,
  kVkDivide = 0x6F,
  kVkF1 = 0x70,
  kVkNumLock = 0x90,
  kVkScroll = 0x91,
  // Each right-hand code must stay one above its left-hand code: HandleKey finds the right side of
  // a modifier as left + 1.
  kVkLShift = 0xA0,
  kVkRShift = 0xA1,
  kVkLControl = 0xA2,
  kVkRControl = 0xA3,
  kVkLMenu = 0xA4,
  kVkRMenu = 0xA5,
  kVkOem1 = 0xBA,
  kVkOemPlus = 0xBB,
  kVkOemComma = 0xBC,
  kVkOemMinus = 0xBD,
  kVkOemPeriod = 0xBE,
  kVkOem2 = 0xBF,
  kVkOem3 = 0xC0,
  kVkOem4 = 0xDB,
  kVkOem5 = 0xDC,
  kVkOem6 = 0xDD,
  kVkOem7 = 0xDE,
  kVkOem102 = 0xE2,
};

// The result of a key lookup. A vk of 0 means that no virtual key was found, which the callers
// take as the signal to try MapByPosition or to send no key event.
struct VkMapping {
  std::uint8_t vk = 0;        // what the key messages carry
  std::uint8_t sided_vk = 0;  // left or right variant of a modifier, else 0
  bool extended = false;
};

// Relies on the keypad symbols, both digits and navigation, forming one range of values.
bool IsKeypad(KeySym sym) { return sym >= XK_KP_Space && sym <= XK_KP_Equal; }

// Maps by the symbol alone, without the key's place or the modifier state. Callers pass the
// unshifted symbol except for the keypad, where the symbol already reflects number lock. Symbols
// not listed, such as Cyrillic letters or an ampersand, give a vk of 0.
VkMapping MapKeySym(KeySym sym) {
  // Letters of either case share the code of the capital: XK_c is XK_a + 2, so it gives 'A' + 2 =
  // 'C'.
  if (sym >= XK_a && sym <= XK_z) return {std::uint8_t('A' + (sym - XK_a))};
  if (sym >= XK_A && sym <= XK_Z) return {std::uint8_t('A' + (sym - XK_A))};
  if (sym >= XK_0 && sym <= XK_9) return {std::uint8_t('0' + (sym - XK_0))};
  if (sym >= XK_KP_0 && sym <= XK_KP_9) {
    return {std::uint8_t(kVkNumpad0 + (sym - XK_KP_0))};
  }
  if (sym >= XK_F1 && sym <= XK_F24) {
    return {std::uint8_t(kVkF1 + (sym - XK_F1))};
  }
  switch (sym) {
    case XK_BackSpace:
      return {kVkBack};
    case XK_Tab:
    case XK_ISO_Left_Tab:
    case XK_KP_Tab:
      return {kVkTab};
    case XK_Clear:
    // The middle key of the keypad (5) with number lock off.
    case XK_KP_Begin:
      return {kVkClear};
    case XK_Return:
      return {kVkReturn};
    case XK_KP_Enter:
      return {kVkReturn, 0, true};
    case XK_Pause:
    case XK_Break:
      return {kVkPause};
    case XK_Caps_Lock:
      return {kVkCapital};
    case XK_Escape:
      return {kVkEscape};
    case XK_space:
    case XK_KP_Space:
      return {kVkSpace};
    // The navigation block is "extended"; the same keys on the keypad
    // (number lock off) are not.
    case XK_Prior:
      return {kVkPrior, 0, true};
    case XK_Next:
      return {kVkNext, 0, true};
    case XK_End:
      return {kVkEnd, 0, true};
    case XK_Home:
      return {kVkHome, 0, true};
    case XK_Left:
      return {kVkLeft, 0, true};
    case XK_Up:
      return {kVkUp, 0, true};
    case XK_Right:
      return {kVkRight, 0, true};
    case XK_Down:
      return {kVkDown, 0, true};
    case XK_Insert:
      return {kVkInsert, 0, true};
    case XK_Delete:
      return {kVkDelete, 0, true};
    case XK_KP_Prior:
      return {kVkPrior};
    case XK_KP_Next:
      return {kVkNext};
    case XK_KP_End:
      return {kVkEnd};
    case XK_KP_Home:
      return {kVkHome};
    case XK_KP_Left:
      return {kVkLeft};
    case XK_KP_Up:
      return {kVkUp};
    case XK_KP_Right:
      return {kVkRight};
    case XK_KP_Down:
      return {kVkDown};
    case XK_KP_Insert:
      return {kVkInsert};
    case XK_KP_Delete:
      return {kVkDelete};
    case XK_Select:
      return {kVkSelect};
    case XK_Execute:
      return {kVkExecute};
    case XK_Print:
    case XK_Sys_Req:
      return {kVkSnapshot, 0, true};
    case XK_Help:
      return {kVkHelp};
    case XK_Super_L:
      return {kVkLWin, 0, true};
    case XK_Super_R:
      return {kVkRWin, 0, true};
    case XK_Menu:
      return {kVkApps, 0, true};
    case XK_KP_Multiply:
      return {kVkMultiply};
    case XK_KP_Add:
      return {kVkAdd};
    case XK_KP_Separator:
      return {kVkSeparator};
    case XK_KP_Subtract:
      return {kVkSubtract};
    case XK_KP_Decimal:
      return {kVkDecimal};
    case XK_KP_Divide:
      return {kVkDivide, 0, true};
    case XK_Num_Lock:
      return {kVkNumLock, 0, true};
    case XK_Scroll_Lock:
      return {kVkScroll};
    case XK_Shift_L:
      return {kVkShift, kVkLShift};
    case XK_Shift_R:
      return {kVkShift, kVkRShift};
    case XK_Control_L:
      return {kVkControl, kVkLControl};
    case XK_Control_R:
      return {kVkControl, kVkRControl, true};
    case XK_Alt_L:
    case XK_Meta_L:
      return {kVkMenu, kVkLMenu};
    case XK_Alt_R:
    case XK_Meta_R:
    // AltGr on many layouts; it is reported as the right Alt key.
    case XK_ISO_Level3_Shift:
      return {kVkMenu, kVkRMenu, true};
    case XK_semicolon:
    case XK_colon:
      return {kVkOem1};
    case XK_equal:
    case XK_plus:
      return {kVkOemPlus};
    case XK_comma:
      return {kVkOemComma};
    case XK_minus:
    case XK_underscore:
      return {kVkOemMinus};
    case XK_period:
      return {kVkOemPeriod};
    case XK_slash:
    case XK_question:
      return {kVkOem2};
    case XK_grave:
    case XK_asciitilde:
      return {kVkOem3};
    case XK_bracketleft:
    case XK_braceleft:
      return {kVkOem4};
    case XK_backslash:
    case XK_bar:
      return {kVkOem5};
    case XK_bracketright:
    case XK_braceright:
      return {kVkOem6};
    case XK_apostrophe:
    case XK_quotedbl:
      return {kVkOem7};
    case XK_less:
    case XK_greater:
      return {kVkOem102};
    default:
      return {};
  }
}

// Text of a key symbol when there is no input method: Latin-1 and the
// symbols that carry a Unicode code point.
char32_t KeySymToChar(KeySym sym) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) {
    return static_cast<char32_t>(sym);
  }
  if (sym >= 0x01000100 && sym <= 0x0110FFFF) {
    return static_cast<char32_t>(sym - 0x01000000);
  }
  return 0;
}

// A key whose symbol names no key code (a layout for another script): the
// Latin symbol of another group of the same key, else the key's place on a
// standard keyboard (key codes 8 above the kernel's numbers), so that
// shortcuts such as Ctrl+C work whatever the layout.
VkMapping MapByPosition(Display* dpy, unsigned keycode) {
  const int groups = 4;
  // Group 0 is tried again along with the others, which costs nothing but a lookup. A group the
  // key does not have yields NoSymbol and is passed over.
  for (int group = 0; group < groups; ++group) {
    const KeySym sym =
        XkbKeycodeToKeysym(dpy, static_cast<::KeyCode>(keycode), group, 0);
    // Only Latin-1 symbols count here, so a letter of another script in one group does not end the
    // search. A key with Cyrillic in group 0 and "c" in group 1 gives 'C'.
    if (sym != NoSymbol && sym < 0x100) {
      if (VkMapping key = MapKeySym(sym); key.vk) return key;
    }
  }
  static constexpr char kRows[][11] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL",
                                       "ZXCVBNM"};
  // The key code of the first key in each row of kRows, in the same order. Key code 54 lies in the
  // last row, which starts at 52, so it takes index 2 of "ZXCVBNM", which is 'C'. Codes between
  // the rows match none and give a vk of 0.
  static constexpr unsigned kFirst[] = {2 + 8, 16 + 8, 30 + 8, 44 + 8};
  for (int row = 0; row < 4; ++row) {
    const unsigned n = static_cast<unsigned>(std::strlen(kRows[row]));
    if (keycode >= kFirst[row] && keycode < kFirst[row] + n) {
      return {static_cast<std::uint8_t>(kRows[row][keycode - kFirst[row]])};
    }
  }
  return {};
}

}  // namespace

// Prepares what the key handlers depend on. The modifier for number lock must be found before
// UpdateLockState runs at the end, because that skips number lock while numlock_mask is 0.
void X11Display::Impl::InitKeys() {
  Bool supported = False;
  // Held keys repeat as presses only, so a repeat is told from a new press.
  XkbSetDetectableAutoRepeat(dpy, True, &supported);
  numlock_mask = 0;
  if (XModifierKeymap* map = XGetModifierMapping(dpy)) {
    for (int mod = 0; mod < 8; ++mod) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        // The map holds max_keypermod key codes for each of the eight modifiers; unused places are
        // 0. Which modifier carries number lock is up to the server's configuration: found at
        // index 4 (Mod2), it gives the mask 1 << 4 = 0x10.
        const ::KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
        if (code && XkbKeycodeToKeysym(dpy, code, 0, 0) == XK_Num_Lock) {
          numlock_mask = 1u << mod;
        }
      }
    }
    XFreeModifiermap(map);
  }
  unsigned mask = 0;
  QueryPointer(&mask);
  UpdateLockState(mask);
}

// Leaves xim null when both attempts fail; CreateInputContext then makes no context and HandleKey
// takes its text from XLookupString.
void X11Display::Impl::OpenInputMethod() {
  // XMODIFIERS names the input method server, if any; without one the
  // built-in method still composes and converts text.
  if (!XSetLocaleModifiers("")) XSetLocaleModifiers("@im=none");
  xim = XOpenIM(dpy, nullptr, nullptr, nullptr);
  // The server named by XMODIFIERS may not be running, so a failed open is tried once more with
  // the built-in method.
  if (!xim) {
    XSetLocaleModifiers("@im=none");
    xim = XOpenIM(dpy, nullptr, nullptr, nullptr);
  }
}

// Gives the window its own input context, or leaves data.xic null when there is no input method or
// it supports neither style below.
void X11Display::Impl::CreateInputContext(Window w, X11WindowData& data) {
  if (!xim) return;
  // With the first style the input method shows unfinished text and status in windows of its own;
  // the second, for methods without that, shows neither.
  data.xic = XCreateIC(xim, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                       XNClientWindow, w, XNFocusWindow, w, nullptr);
  if (!data.xic) {
    data.xic = XCreateIC(xim, XNInputStyle, XIMPreeditNone | XIMStatusNone,
                         XNClientWindow, w, XNFocusWindow, w, nullptr);
  }
  if (!data.xic) return;
  long filter = 0;
  // The input method may need events the window has not selected. XGetICValues returns null on
  // success. XSelectInput replaces this client's whole mask, so the events already selected are
  // read back and kept.
  if (!XGetICValues(data.xic, XNFilterEvents, &filter, nullptr) && filter) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, w, &attributes);
    XSelectInput(dpy, w, attributes.your_event_mask | filter);
  }
}

// Takes the lock keys' lights from an X modifier state. Only bit 0 is replaced; bit 0x80 stays, so
// a Caps Lock key held down goes from 0x80 to 0x81 when its light is on.
void X11Display::Impl::UpdateLockState(unsigned state) {
  auto set = [&](std::uint8_t vk, bool on) {
    keys[vk] = static_cast<std::uint8_t>((keys[vk] & 0x80) | (on ? 1 : 0));
  };
  set(kVkCapital, state & LockMask);
  // Without a known modifier the state says nothing about number lock, so its old bit is kept.
  if (numlock_mask) set(kVkNumLock, state & numlock_mask);
}

// Translates an X modifier and button state into kX11* bits. Alt and Super are taken to be Mod1
// and Mod4, their usual places.
std::uint32_t X11Display::Impl::StateBits(unsigned state) const {
  std::uint32_t bits = 0;
  if (state & ShiftMask) bits |= kX11Shift;
  if (state & ControlMask) bits |= kX11Control;
  if (state & Mod1Mask) bits |= kX11Alt;
  if (state & Mod4Mask) bits |= kX11Super;
  if (state & Button1Mask) bits |= kX11LeftButton;
  if (state & Button2Mask) bits |= kX11MiddleButton;
  if (state & Button3Mask) bits |= kX11RightButton;
  // The X state has no bits for the two extra buttons, so these come from the key table instead.
  if (keys[0x05] & 0x80) bits |= kX11X1Button;
  if (keys[0x06] & 0x80) bits |= kX11X2Button;
  return bits;
}

std::array<std::uint8_t, 256> X11Display::ServerKeyState() {
  Impl& d = *impl_;
  char keymap[32] = {};
  XQueryKeymap(d.dpy, keymap);
  std::array<std::uint8_t, 256> down{};
  // X key codes start at 8. The bitmap holds one bit per code: code 54 is bit 6 of byte 6.
  for (unsigned code = 8; code < 256; ++code) {
    if (!(keymap[code / 8] & (1 << (code % 8)))) {
      // Forgets a press whose release went to another program; otherwise the next press of that
      // key would be reported as a repeat.
      d.pressed_vk[code] = 0;
      continue;
    }
    const KeySym sym =
        XkbKeycodeToKeysym(d.dpy, static_cast<::KeyCode>(code), 0, 0);
    VkMapping key = MapKeySym(sym);
    if (!key.vk) key = MapByPosition(d.dpy, code);
    down[key.vk] = 0x80;
    // For a key without sides this writes entry 0, as an unmapped key does above; that entry is
    // cleared after the loop.
    down[key.sided_vk] = 0x80;
  }
  unsigned mask = 0;
  d.QueryPointer(&mask);
  // X numbers the buttons left, middle, right, while the table has left, right, middle at 1, 2 and
  // 4, hence the crossed order.
  if (mask & Button1Mask) down[0x01] = 0x80;
  if (mask & Button3Mask) down[0x02] = 0x80;
  if (mask & Button2Mask) down[0x04] = 0x80;
  down[0] = 0;  // keys of no virtual key
  for (size_t vk = 0; vk < 256; ++vk) {
    // The down bits are replaced by the server's answer, but the toggle bits are kept, since the
    // keymap does not tell them. Caps Lock and number lock are then corrected from the modifier
    // state.
    d.keys[vk] = static_cast<std::uint8_t>((d.keys[vk] & 0x01) | down[vk]);
  }
  d.UpdateLockState(mask);
  return d.keys;
}

// Turns one X key event into up to two queued events: the key going down or up, then, for a press,
// the text it types. The key table is updated before the key event is queued.
void X11Display::Impl::HandleKey(XKeyEvent& ev, bool press) {
  last_time = ev.time;
  X11WindowData* data = Find(ev.window);
  if (!data) return;
  UpdateLockState(ev.state);

  // A key code of 0 carries text an input method committed.
  if (ev.keycode != 0) {
    // Index 0 is the unshifted symbol whatever modifiers are held, so Shift+1 is still the key
    // '1'; the shifted character shows only in the text.
    KeySym base = XLookupKeysym(&ev, 0);
    if (IsKeypad(XLookupKeysym(&ev, 0)) || IsKeypad(XLookupKeysym(&ev, 1))) {
      // The keypad follows number lock and shift: digits or navigation.
      KeySym shifted = 0;
      char ignored[8];
      XLookupString(&ev, ignored, sizeof ignored, &shifted, nullptr);
      if (shifted) base = shifted;
    }
    VkMapping key = MapKeySym(base);
    if (!key.vk) key = MapByPosition(dpy, ev.keycode);
    const unsigned code = ev.keycode & 0xFF;
    // A release must name the key its press named, even when the mapping changed in between.
    // Keypad 7 pressed with number lock on is 0x67; released with it off it would map to Home,
    // 0x24, and 0x67 would stay down.
    if (!press && pressed_vk[code])
      key.vk = static_cast<std::uint8_t>(pressed_vk[code]);
    if (key.sided_vk == 0 && !press && pressed_vk[code]) {
      key.sided_vk = static_cast<std::uint8_t>(pressed_vk[code] >> 8);
    }
    if (key.vk) {
      // Must be read before the press is recorded below. A held key sends presses with no release
      // between them, so a recorded code means a repeat.
      const bool repeat = press && pressed_vk[code] != 0;
      X11Event out;
      out.type = press ? X11EventType::kKeyDown : X11EventType::kKeyUp;
      out.window = ev.window;
      out.vk = key.vk;
      out.scan_code = static_cast<std::uint16_t>(code >= 8 ? code - 8 : code);
      out.extended = key.extended;
      out.repeat = repeat;
      out.state = StateBits(ev.state);
      out.pt = {ev.x_root, ev.y_root};
      out.time = static_cast<std::uint32_t>(ev.time);
      if (press) {
        // The low byte keeps the virtual key and the high byte its sided variant: right Shift is
        // stored as 0xA110, from 0x10 and 0xA1.
        pressed_vk[code] =
            static_cast<std::uint16_t>(key.vk | (key.sided_vk << 8));
      } else {
        pressed_vk[code] = 0;
      }
      if (key.sided_vk) {
        SetKeyDown(key.sided_vk, press);
        // The generic modifier is down while either side is.
        const std::uint8_t left = key.vk == kVkShift     ? kVkLShift
                                  : key.vk == kVkControl ? kVkLControl
                                                         : kVkLMenu;
        const bool any = (keys[left] & 0x80) || (keys[left + 1] & 0x80);
        // The sided key was updated first, so with both Shift keys down, releasing the left one
        // still finds the right one down and leaves kVkShift down.
        if (press || !any) SetKeyDown(key.vk, press);
      } else {
        SetKeyDown(key.vk, press);
      }
      Push(std::move(out));
    }
  }
  // Text comes from presses only. Keys without a virtual key and events with key code 0 also get
  // this far, so their text is not lost.
  if (!press) return;

  std::string utf8;
  KeySym sym = 0;
  if (data->xic) {
    char buffer[64];
    Status status = 0;
    int n =
        Xutf8LookupString(data->xic, &ev, buffer, sizeof buffer, &sym, &status);
    // The buffer was too small and n is the size needed, so the lookup is repeated with enough
    // room. Other statuses without characters leave the text empty.
    if (status == XBufferOverflow) {
      std::string big(static_cast<size_t>(n) + 1, '\0');
      n = Xutf8LookupString(data->xic, &ev, big.data(),
                            static_cast<int>(big.size()), &sym, &status);
      if (status == XLookupChars || status == XLookupBoth) {
        utf8.assign(big.data(), static_cast<size_t>(n));
      }
    } else if (status == XLookupChars || status == XLookupBoth) {
      utf8.assign(buffer, static_cast<size_t>(n));
    }
  } else {
    char buffer[16];
    const int n = XLookupString(&ev, buffer, sizeof buffer, &sym, nullptr);
    // XLookupString gives Latin-1 bytes, which are not valid UTF-8 above 0x7F, so such characters
    // are built from the symbol. Plain ASCII and control characters are taken from the buffer.
    if (const char32_t c = KeySymToChar(sym); c >= 0x80) {
      char16_t units[2];
      if (c >= 0x10000) {
        // Beyond U+FFFF a character needs a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        units[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        utf8 = Utf16ToUtf8(std::u16string_view(units, 2));
      } else {
        units[0] = static_cast<char16_t>(c);
        utf8 = Utf16ToUtf8(std::u16string_view(units, 1));
      }
    } else if (n > 0) {
      utf8.assign(buffer, static_cast<size_t>(n));
    }
  }
  // The Delete key types no character here.
  std::erase(utf8, '\x7F');
  // Modifiers, arrows and the like type nothing and send no kChar.
  if (utf8.empty()) return;
  X11Event out;
  out.type = X11EventType::kChar;
  out.window = ev.window;
  // One event carries all the text of the press, which may be several characters when an input
  // method commits a word.
  out.text = Utf8ToUtf16(utf8);
  out.state = StateBits(ev.state);
  out.time = static_cast<std::uint32_t>(ev.time);
  Push(std::move(out));
}

}  // namespace qs

/*
 * Compiles an edit mask into positions_, one entry per character of the text, and holds the edit's
 * contents to it. TypeChar checks typed characters against the entry at the caret, while Fits
 * checks a whole text. Dispatch joins the two: WM_CHAR goes through TypeChar, and CM_EXIT runs the
 * full check and brings the focus back on failure.
 */
#include "platform/framework/Mask.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/framework/Properties.h"

namespace qs {

namespace {

// Posted when the focus left with text that does not fit: it comes back
// once the focus change is over.
constexpr UINT kCmRefocus = CM_BASE + 0x170;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) {
  // Letters of any script: what is neither a digit, a blank, punctuation
  // nor a control character of ASCII.
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  // Beyond ASCII the test is only a range: 0x80 to 0x9F, the C1 control characters, fail and
  // everything from 0xA0 on passes.
  return c >= 0xA0;
}

}  // namespace

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TCustomMaskEdit::PublishProperties(TPublished<TCustomMaskEdit>& p) {
  p.String("EditMask", &TCustomMaskEdit::EditMask,
           [](TCustomMaskEdit& e, std::string v) { e.SetEditMask(v); });
}

void TCustomMaskEdit::SetEditMask(std::string_view mask) {
  edit_mask_ = mask;
  positions_.clear();
  // Only the part before the first semicolon describes positions; without one, find gives npos and
  // the whole mask is used.
  std::u16string m = Utf8ToUtf16(mask.substr(0, mask.find(';')));
  // The case in force is copied into each position added after it. ">LL-00" gives two upper-case
  // letters, a literal dash and two digits, five positions in all; the ">" itself takes none.
  int char_case = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    char16_t c = m[i];
    auto add = [&](Kind kind, bool required, char16_t literal = 0) {
      positions_.push_back(Position{kind, required, char_case, literal});
    };
    switch (c) {
      case u'!':
        break;
      case u'>':
        char_case = 1;
        break;
      case u'<':
        if (i + 1 < m.size() && m[i + 1] == u'>') {
          char_case = 0;
          ++i;
        } else {
          char_case = -1;
        }
        break;
      case u'\\':
        // A backslash at the very end has nothing to escape and adds no position.
        if (i + 1 < m.size()) add(Kind::Literal, true, m[++i]);
        break;
      case u'0':
        add(Kind::Digit, true);
        break;
      case u'9':
        add(Kind::Digit, false);
        break;
      case u'#':
        add(Kind::DigitSign, false);
        break;
      case u'L':
        add(Kind::Letter, true);
        break;
      case u'l':
        add(Kind::Letter, false);
        break;
      case u'A':
        add(Kind::AlNum, true);
        break;
      case u'a':
        add(Kind::AlNum, false);
        break;
      case u'C':
        add(Kind::Any, true);
        break;
      case u'c':
        add(Kind::Any, false);
        break;
      default:
        add(Kind::Literal, true, c);
        break;
    }
  }
  // Without a window the limit waits for CreateWnd. An empty mask gives the edit its own MaxLength
  // back.
  if (HandleAllocated())
    SendMessageW(
        Handle(), EM_LIMITTEXT,
        positions_.empty() ? WPARAM(MaxLength()) : WPARAM(positions_.size()),
        0);
}

void TCustomMaskEdit::CreateWnd() {
  TCustomEdit::CreateWnd();
  if (HandleAllocated() && IsMasked())
    SendMessageW(Handle(), EM_LIMITTEXT, WPARAM(positions_.size()), 0);
}

bool TCustomMaskEdit::Accepts(const Position& pos, char16_t c) const {
  switch (pos.kind) {
    case Kind::Literal:
      return c == pos.literal;
    case Kind::Digit:
      return IsDigit(c);
    case Kind::DigitSign:
      return IsDigit(c) || c == u'+' || c == u'-';
    case Kind::Letter:
      return IsLetter(c);
    case Kind::AlNum:
      return IsLetter(c) || IsDigit(c);
    case Kind::Any:
      return c >= 0x20;
  }
  return false;
}

bool TCustomMaskEdit::Fits(std::u16string_view text) const {
  if (!IsMasked()) return true;
  // The edit control's limit holds for user input, not for text set by the program, so the length
  // is checked here as well.
  if (text.size() > positions_.size()) return false;
  for (size_t i = 0; i < positions_.size(); ++i) {
    if (i < text.size()) {
      if (!Accepts(positions_[i], text[i])) return false;
    } else if (positions_[i].required && positions_[i].kind != Kind::Literal) {
      return false;
    }
  }
  return true;
}

void TCustomMaskEdit::ValidateEdit() {
  if (Fits(Utf8ToUtf16(Text()))) return;
  throw EDBEditError("Invalid input value: \"" + Text() +
                     "\" does not fit the mask \"" + edit_mask_ + "\"");
}

bool TCustomMaskEdit::TypeChar(char16_t c) {
  HWND h = Handle();
  DWORD start = 0, end = 0;
  SendMessageW(h, EM_GETSEL, WPARAM(&start), LPARAM(&end));
  size_t length = size_t(GetWindowTextLengthW(h));
  // Literals at the caret: typed ones go in as they are, others are put in
  // before the character.
  std::u16string insert;
  // With mask "00-00" and the caret after "12", typing 3 collects the dash and inserts "-3";
  // typing the dash itself inserts just "-".
  size_t at = start;
  bool done = false;
  while (at < positions_.size() && positions_[at].kind == Kind::Literal) {
    insert += positions_[at].literal;
    ++at;
    if (positions_[at - 1].literal == c) {
      done = true;
      break;
    }
  }
  if (!done) {
    if (at >= positions_.size() || !Accepts(positions_[at], c)) return false;
    if (positions_[at].char_case > 0 && c < 0x80) c = char16_t(std::toupper(c));
    if (positions_[at].char_case < 0 && c < 0x80) c = char16_t(std::tolower(c));
    insert += c;
  }
  // What the selection gives up counts as free room. Text behind the caret moves along unchecked
  // until Fits sees it on exit.
  if (length - (end - start) + insert.size() > positions_.size()) return false;
  SendMessageW(h, EM_REPLACESEL, TRUE, LPARAM(insert.c_str()));
  return true;
}

void TCustomMaskEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_CHAR:
      // Control characters such as Backspace and Enter are below 0x20 and take the ordinary path
      // of the edit.
      if (IsMasked() && m.WParam >= 0x20 && !ReadOnly()) {
        if (DoKeyPress(m)) return;
        // WParam is tested again after DoKeyPress, so a key that has become a control code by then
        // is swallowed without a beep.
        if (m.WParam >= 0x20 && !TypeChar(char16_t(m.WParam))) MessageBeep(0);
        m.Result = 0;
        return;
      }
      break;
    case CM_EXIT:
      if (IsMasked() && !ComponentState().Contains(csDestroying) &&
          !Fits(Utf8ToUtf16(Text()))) {
        // Posted before the check, because ValidateEdit leaves by an exception and nothing after
        // it would run, the inherited CM_EXIT handling included.
        PostMessageW(Handle(), kCmRefocus, 0, 0);
        ValidateEdit();
      }
      break;
    case kCmRefocus:
      if (CanFocus()) {
        SetFocus();
        SelectAll();
      }
      return;
    default:
      break;
  }
  TCustomEdit::Dispatch(m);
}

}  // namespace qs

/*
 * Keeps the text, its display lines, the selection and the links of an edit control in step, and
 * paints them. Edits of the selection go through ReplaceSel to ReplaceRaw, which records undo,
 * moves links and drops the affected layout; Changed then scrolls, places the caret and tells the
 * parent. `lines_` holds the start of each display line laid so far, `laid_to_` the position
 * reached and `complete_` whether that is the end. Queries call LayUntil first, which has
 * LayParagraph append what they need. The parent may destroy the control inside a notification,
 * which `dead_` records.
 */
#include "platform/ctrls/EditState.h"

#include <algorithm>

#include "platform/core/GlobalMem.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/user/Clipboard.h"

namespace qs::ctrls_internal {

namespace {

bool IsLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }
// Characters after which a wrapped line may break without a space.
bool IsIdeographic(char16_t c) {
  return (c >= 0x2E80 && c < 0xA000) || (c >= 0xAC00 && c < 0xD800) ||
         (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF00 && c < 0xFFF0);
}
bool IsUrlChar(char16_t c) {
  return c > 0x20 && c < 0x7F && c != u'"' && c != u'<' && c != u'>' &&
         c != u'`' && c != u'{' && c != u'}' && c != u'|' && c != u'\\' &&
         c != u'^';
}

// -------------------------------------------------------------- clipboard
void SetClipboardText(HWND owner, std::u16string_view text) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  if (mem) {
    auto* p = static_cast<char16_t*>(GlobalLock(mem));
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
    GlobalUnlock(mem);
    // On success the clipboard owns the block and it must not be freed here; on failure it still
    // belongs to this function.
    if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
  }
  CloseClipboard();
}

std::optional<std::u16string> ClipboardText(HWND owner) {
  if (!OpenClipboard(owner)) return std::nullopt;
  std::optional<std::u16string> out;
  if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const char16_t*>(GlobalLock(mem))) {
      size_t cap = GlobalSize(mem) / 2, n = 0;
      while (n < cap && p[n]) ++n;
      out = std::u16string(p, n);
      GlobalUnlock(mem);
    }
  }
  CloseClipboard();
  return out;
}

}  // namespace

// Turns CR, LF and CR LF each into one CR LF, so "a LF b CR LF c" grows by one unit. The layout
// finds breaks by that pair alone, so text must pass through here before it enters a multi-line
// buffer.
std::u16string NormalizeBreaks(std::u16string_view in) {
  std::u16string out;
  out.reserve(in.size() + in.size() / 32);
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    if (c == u'\r') {
      out += u"\r\n";
      if (i + 1 < in.size() && in[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool EditState::Wraps() const {
  return rich_ || (Multi() && !(Style() & ES_AUTOHSCROLL));
}

// ------------------------------------------------------------ metrics

void EditState::SetFont(HFONT f) {
  font_ = f;
  if (link_font_) DeleteObject(link_font_);
  link_font_ = nullptr;
  HDC dc = GetDC(h_);
  HGDIOBJ old = SelectObject(dc, Font());
  TEXTMETRICW tm;
  if (GetTextMetricsW(dc, &tm)) {
    line_height_ = std::max<int>(1, tm.tmHeight);
    ave_width_ = std::max<int>(1, tm.tmAveCharWidth);
  }
  SelectObject(dc, old);
  ReleaseDC(h_, dc);
  // Widths are measured on first use, with -1 as not yet measured. The table has one entry for
  // each UTF-16 unit and must be emptied when the font changes, or lines would wrap by the old
  // font.
  widths_.assign(0x10000, -1);
  LOGFONTW lf;
  if (GetObjectW(Font(), sizeof(lf), &lf)) {
    lf.lfUnderline = 1;
    link_font_ = CreateFontIndirectW(&lf);
  }
  Relayout();
}

HFONT EditState::Font() const {
  return font_ ? font_ : HFONT(GetStockObject(SYSTEM_FONT));
}

// `dc` must have Font() selected, since a measured width is kept for later calls. A surrogate pair
// has its whole width on the high half and 0 on the low one, so summing units gives the right
// total. With a mask such as '*' each unit measures as that character; a tab is a fixed eight
// average widths, not a tab stop.
int EditState::Width(size_t i, HDC dc) {
  char16_t c = text_[i];
  if (password_) c = password_;
  if (c == u'\t') return ave_width_ * 8;
  if (IsHigh(c) && i + 1 < Size() && IsLow(text_[i + 1])) {
    char16_t pair[2] = {c, text_[i + 1]};
    SIZE sz{0, 0};
    GetTextExtentPoint32W(dc, pair, 2, &sz);
    return sz.cx;
  }
  if (IsLow(c) && i > 0 && IsHigh(text_[i - 1])) return 0;
  int16_t& w = widths_[c];
  if (w < 0) {
    INT v = 0;
    GetCharWidth32W(dc, c, c, &v);
    w = int16_t(std::clamp(v, 0, 0x7FFF));
  }
  return w;
}

// ------------------------------------------------------------ geometry

RECT EditState::Client() const {
  RECT rc;
  GetClientRect(h_, &rc);
  return rc;
}

RECT EditState::Fmt() const {
  if (fmt_set_) return fmt_;
  RECT rc = Client();
  rc.left += left_margin_;
  rc.right -= right_margin_;
  if (rc.right < rc.left) rc.right = rc.left;
  return rc;
}

int EditState::WrapWidth() const {
  RECT f = Fmt();
  return std::max(1, int(f.right - f.left));
}

int EditState::VisibleLines() const {
  RECT f = Fmt();
  return std::max(1, int(f.bottom - f.top) / line_height_);
}

// ------------------------------------------------------------ layout

void EditState::Relayout() {
  lines_.clear();
  laid_to_ = 0;
  complete_ = false;
}

// Lays out the paragraph at `laid_to_` and appends its display lines, at least one even for an
// empty paragraph. `e` becomes the paragraph's CR, or the end of the text; a single-line control
// is one paragraph whatever it contains.
void EditState::LayParagraph(HDC dc) {
  size_t s = laid_to_;
  size_t n = Size();
  size_t e = Multi() ? text_.Find(u'\r', s) : n;
  while (e < n && !(e + 1 < n && text_[e + 1] == u'\n')) {
    e = text_.Find(u'\r', e + 1);  // a lone CR is not a break
  }
  if (!Wraps()) {
    lines_.push_back(s);
  } else {
    int limit = WrapWidth();
    size_t pos = s;
    for (;;) {
      lines_.push_back(pos);
      // With a limit of 50 and characters 10 wide, "ab cdefgh" fills up at 'e': the last break was
      // noted after the space, so the next line starts at 3. There "cdefg" fills the width and has
      // no break, so it is cut at 8 and "h" gets its own line.
      int x = 0;
      size_t brk = kNoPos, i = pos;
      for (; i < e; ++i) {
        char16_t c = text_[i];
        if (IsLow(c) && i > pos && IsHigh(text_[i - 1])) continue;
        int w = Width(i, dc);
        // `i > pos` puts at least one character on each line; without it a width narrower than a
        // character would loop forever. A space may exceed the limit, so it stays at the line's
        // end instead of starting the next.
        if (x + w > limit && i > pos && c != u' ') break;
        if (IsIdeographic(c) && i > pos) brk = i;
        x += w;
        if (c == u' ' || c == u'\t' || c == u'-' || IsIdeographic(c)) {
          brk = i + 1;
        }
      }
      if (i >= e) break;
      size_t next = (brk != kNoPos && brk > pos) ? brk : i;
      while (next < e && text_[next] == u' ') ++next;  // spaces hang
      if (next >= e) break;
      pos = next;
    }
  }
  if (e >= n) {
    laid_to_ = n;
    complete_ = true;
  } else {
    laid_to_ = e + 2;
    if (laid_to_ >= n) {  // the text ends with a break: an empty last line
      lines_.push_back(n);
      laid_to_ = n;
      complete_ = true;
    }
  }
}

// On return either the layout is complete, or line `line_count` exists and the text is laid beyond
// `pos`. Callers still compare with `lines_.size()`, because the text may end earlier.
void EditState::LayUntil(size_t line_count, size_t pos) {
  if (complete_) return;
  if (lines_.size() > line_count && laid_to_ > pos) return;
  MeasureDc m(*this);
  while (!complete_ && (lines_.size() <= line_count || laid_to_ <= pos)) {
    LayParagraph(m.dc);
  }
}

size_t EditState::LineCount() {
  LayAll();
  return lines_.size();
}

size_t EditState::LineOf(size_t pos) {
  pos = std::min(pos, Size());
  LayUntil(0, pos);
  auto it = std::upper_bound(lines_.begin(), lines_.end(), pos);
  return size_t(it - lines_.begin()) - 1;
}

size_t EditState::LineStart(size_t line) {
  LayUntil(line, 0);
  return line < lines_.size() ? lines_[line] : Size();
}

size_t EditState::LineEnd(size_t line) {
  // The next line's start has to be known to find this one's end. The break is left off, but not
  // for an empty last line: there the end equals LineStart, and stepping back would land in the
  // line before.
  LayUntil(line + 1, 0);
  size_t end = line + 1 < lines_.size() ? lines_[line + 1] : Size();
  if (end >= 2 && end > LineStart(line) && text_[end - 1] == u'\n' &&
      text_[end - 2] == u'\r') {
    end -= 2;
  }
  return end;
}

void EditState::Relaid(size_t begin, size_t removed, size_t added) {
  // Runs after the text has changed, so Truncate reads the new text; the units it looks at lie
  // before `begin` and are the same in both. An edit beyond the laid part needs nothing.
  if (lines_.empty() || begin > laid_to_ || (begin == laid_to_ && !complete_)) {
    // nothing laid there yet; lines before `begin` stay valid
    if (!lines_.empty() && begin <= laid_to_) {
      Truncate(begin);
    }
    return;
  }
  Truncate(begin);
  (void)removed;
  (void)added;
}

void EditState::Truncate(size_t pos) {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), pos);
  size_t line = size_t(it - lines_.begin());
  if (line > 0) --line;
  // back to the paragraph's first line
  while (line > 0) {
    size_t s = lines_[line];
    if (s >= 2 && text_[s - 1] == u'\n' && text_[s - 2] == u'\r') break;
    --line;
  }
  laid_to_ = line < lines_.size() ? lines_[line] : 0;
  lines_.resize(line);
  complete_ = false;
}

// ------------------------------------------------------------ positions

size_t EditState::Snap(size_t pos, bool forward) const {
  // Between CR and LF, at position 2 of "a CR LF b", backward gives 1 and forward gives 3.
  // Surrogate pairs are treated alike; other positions are just limited to the text.
  pos = std::min(pos, Size());
  if (pos > 0 && pos < Size()) {
    char16_t a = text_[pos - 1], b = text_[pos];
    if ((a == u'\r' && b == u'\n') || (IsHigh(a) && IsLow(b))) {
      pos += forward ? 1 : -1;
    }
  }
  return pos;
}

POINT EditState::PosFromChar(size_t pos) {
  pos = std::min(pos, Size());
  size_t line = LineOf(pos);
  size_t s = LineStart(line);
  RECT f = Fmt();
  int x = 0;
  {
    MeasureDc m(*this);
    size_t end = std::min(pos, LineEnd(line));
    for (size_t i = s; i < end; ++i) x += Width(i, m.dc);
  }
  x += AlignOffset(line) - x_offset_;
  long y = (long(line) - long(first_line_)) * line_height_;
  return POINT{f.left + x, f.top + int(y)};
}

int EditState::LineWidth(size_t line) {
  MeasureDc m(*this);
  int x = 0;
  for (size_t i = LineStart(line), e = LineEnd(line); i < e; ++i) {
    x += Width(i, m.dc);
  }
  return x;
}

int EditState::AlignOffset(size_t line) {
  DWORD a = Style() & (ES_CENTER | ES_RIGHT);
  if (rich_ || !a) return 0;
  int room = WrapWidth() - LineWidth(line);
  if (room <= 0) return 0;
  return (a & ES_CENTER) ? room / 2 : room;
}

size_t EditState::CharFromPos(int x, int y, size_t* line_out) {
  RECT f = Fmt();
  // Division rounds toward zero, so points above the rectangle have a formula of their own: with
  // 16-pixel lines, 1 to 16 pixels above is row -1 and 17 is row -2.
  long row = y < f.top ? -1 - (f.top - y - 1) / line_height_
                       : (y - f.top) / line_height_;
  long l = long(first_line_) + row;
  if (l < 0) l = 0;
  LayUntil(size_t(l), 0);
  size_t line = std::min(size_t(l), lines_.size() - 1);
  if (line_out) *line_out = line;
  size_t s = LineStart(line), e = LineEnd(line);
  int px = x - f.left + x_offset_ - AlignOffset(line);
  MeasureDc m(*this);
  int cx = 0;
  for (size_t i = s; i < e; ++i) {
    int w = Width(i, m.dc);
    if (px < cx + w / 2) return Snap(i, false);
    cx += w;
  }
  return e;
}

// ------------------------------------------------------------ scrolling

void EditState::SetFirstLine(size_t line) {
  LayUntil(line, 0);
  line = std::min(line, lines_.empty() ? 0 : lines_.size() - 1);
  if (line == first_line_) return;
  first_line_ = line;
  InvalidateRect(h_, nullptr, TRUE);
  UpdateScrollBar();
}

void EditState::ScrollCaret() {
  size_t line = LineOf(caret_);
  size_t vis = size_t(VisibleLines());
  if (Multi()) {
    if (line < first_line_) {
      SetFirstLine(line);
    } else if (line >= first_line_ + vis) {
      SetFirstLine(line + 1 - vis);
    }
  }
  if (!Wraps()) {
    POINT p = PosFromChar(caret_);
    RECT f = Fmt();
    int width = f.right - f.left;
    if (p.x > f.right) {
      // Goes a quarter of the width further than needed, so typing at the edge does not scroll at
      // each character. In a rectangle from 0 to 200 a caret at 210 adds 60 and ends up at 150.
      x_offset_ += p.x - f.right + width / 4;
      InvalidateRect(h_, nullptr, TRUE);
    } else if (p.x < f.left) {
      x_offset_ = std::max(0, x_offset_ - (f.left - p.x) - width / 4);
      InvalidateRect(h_, nullptr, TRUE);
    }
  }
}

void EditState::UpdateScrollBar() {
  if (!vscroll_) return;
  // The estimate below needs some text laid out: the lines in view, as a
  // paint would lay them (a resize has just thrown them away).
  LayUntil(first_line_ + size_t(VisibleLines()), 0);
  SCROLLINFO si;
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // Until the layout is complete, estimate the lines still to come from
  // the share of the text laid so far.
  size_t total = lines_.size();
  if (!complete_ && laid_to_ > 0) {
    // After 10 lines for the first 250 of 1000 units, 30 more are expected, 40 in all. nMax below
    // is the last line's index, hence 39.
    total += size_t(double(Size() - laid_to_) * double(lines_.size()) /
                    double(laid_to_));
  }
  si.nMax = int(std::max<size_t>(total, 1) - 1);
  si.nPage = UINT(VisibleLines());
  si.nPos = int(first_line_);
  SetScrollInfo(h_, SB_VERT, &si, TRUE);
}

// ------------------------------------------------------------ caret

void EditState::PlaceCaret() {
  // The caret belongs to whichever window has the focus, so moving it without focus would disturb
  // another control's.
  if (!focused_) return;
  POINT p = PosFromChar(caret_);
  SetCaretPos(p.x, p.y);
}

// ------------------------------------------------------------ editing

std::pair<size_t, size_t> EditState::Sel() const {
  return {std::min(anchor_, caret_), std::max(anchor_, caret_)};
}

void EditState::SetSel(size_t anchor, size_t caret) {
  anchor = Snap(anchor, false);
  caret = Snap(caret, false);
  if (anchor == anchor_ && caret == caret_) return;
  auto [a0, a1] = Sel();
  anchor_ = anchor;
  caret_ = caret;
  auto [b0, b1] = Sel();
  if (a0 != a1 || b0 != b1) InvalidateRect(h_, nullptr, FALSE);
  PlaceCaret();
  if (rich_ && (event_mask_ & ENM_SELCHANGE)) {
    SELCHANGE sc;
    sc.nmhdr = {h_, UINT_PTR(GetDlgCtrlID(h_)), EN_SELCHANGE};
    sc.chrg = {LONG(b0), LONG(b1)};
    sc.seltyp = b0 == b1 ? 0 : 1;
    SendMessageW(NotifyWindow(h_), WM_NOTIFY, WPARAM(sc.nmhdr.idFrom),
                 LPARAM(&sc));
  }
}

void EditState::Notify(WORD code) {
  // The parent may have destroyed the window during EN_UPDATE; the EN_CHANGE that Changed sends
  // next then stops here.
  if (dead_) return;
  if (rich_) {
    DWORD need = code == EN_CHANGE   ? ENM_CHANGE
                 : code == EN_UPDATE ? ENM_UPDATE
                                     : 0;
    if (need && !(event_mask_ & need)) return;
  }
  NotifyParent(h_, code);
}

void EditState::ReplaceRaw(size_t begin, size_t end, std::u16string_view text,
                           bool record, bool typing) {
  if (record) {
    std::u16string removed = text_.Substr(begin, end);
    // Characters typed one after another join into one undo step: with "ab" recorded at 0, a "c"
    // at 2 makes it "abc". A removed selection or a caret moved elsewhere starts a new step, and
    // so does a paste.
    if (typing && undo_ && undo_->typing && removed.empty() &&
        undo_->pos + undo_->inserted.size() == begin) {
      undo_->inserted += text;
    } else {
      undo_ = Undo{begin, std::move(removed), std::u16string(text), typing};
    }
  }
  text_.Replace(begin, end, text);
  ShiftLinks(begin, end - begin, text.size());
  Relaid(begin, end - begin, text.size());
  modified_ = true;
  size_t c = begin + text.size();
  anchor_ = caret_ = c;
  InvalidateRect(h_, nullptr, TRUE);
}

void EditState::ShiftLinks(size_t begin, size_t removed, size_t added) {
  std::vector<CHARRANGE> kept;
  // A link behind the edit moves with its text: replacing 3 units at 2 by 1 turns [10, 15) into
  // [8, 13). A link the edit overlaps is dropped, while text inserted right at its start or end
  // leaves it intact.
  for (CHARRANGE r : links_) {
    if (size_t(r.cpMax) <= begin) {
      kept.push_back(r);
    } else if (size_t(r.cpMin) >= begin + removed) {
      long d = long(added) - long(removed);
      kept.push_back({LONG(r.cpMin + d), LONG(r.cpMax + d)});
    }
  }
  links_ = std::move(kept);
}

bool EditState::ReplaceSel(std::u16string text, bool record, bool typing,
                           bool limited) {
  if (Multi()) {
    text = NormalizeBreaks(text);
  } else if (size_t nl = text.find_first_of(u"\r\n");
             nl != std::u16string::npos) {
    text.resize(nl);  // one line only
  }
  auto [b, e] = Sel();
  if (limited) {
    // Room is counted as if the selection were already gone: limit 10, size 8 and 3 selected leave
    // 5. The inner min keeps the subtraction from wrapping round when SetText has stored more than
    // the limit.
    size_t room = limit_ - std::min(limit_, Size() - (e - b));
    if (text.size() > room) {
      text.resize(room);
      if (room > 0 && IsHigh(text.back())) text.pop_back();
      Notify(EN_MAXTEXT);
      if (dead_ || (text.empty() && b == e)) return false;
    }
  }
  if (limited && text.size() > FittingUnits(text)) {
    text.resize(FittingUnits(text));
    Notify(EN_MAXTEXT);
    if (dead_ || (text.empty() && b == e)) return false;
  }
  if (text.empty() && b == e) return false;
  ReplaceRaw(b, e, text, record, typing);
  Changed();
  return true;
}

size_t EditState::FittingUnits(std::u16string_view text) {
  if (Multi() || (Style() & ES_AUTOHSCROLL) || text.empty()) return text.size();
  auto [b, e] = Sel();
  const std::u16string before = text_.Substr(0, b);
  const std::u16string after = text_.Substr(e, Size());
  MeasureDc m(*this);
  const int room = WrapWidth();
  auto fits = [&](size_t n) {
    std::u16string line = before + std::u16string(text.substr(0, n)) + after;
    if (password_) line.assign(line.size(), password_);
    SIZE size{0, 0};
    GetTextExtentPoint32W(m.dc, line.c_str(), int(line.size()), &size);
    return size.cx <= room;
  };
  // The longest start of `text` that fits, never half a surrogate pair.
  size_t lo = 0, hi = text.size();
  if (fits(hi)) return hi;
  // `hi` is known not to fit, and `lo` is the longest found to fit so far. With 8 units of which 5
  // fit, it tries 4, 6 and 5 and stops at 5. If nothing fits, `lo` stays 0.
  while (lo + 1 < hi) {
    size_t mid = (lo + hi) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  if (lo > 0 && IsHigh(text[lo - 1])) --lo;
  return lo;
}

// The caret is placed after scrolling, which may move it. The parent hears last, when the state is
// consistent, because it may query or destroy the control from there.
void EditState::Changed() {
  ScrollCaret();
  UpdateScrollBar();
  PlaceCaret();
  Notify(EN_UPDATE);
  Notify(EN_CHANGE);
}

void EditState::SetText(std::u16string_view t) {
  std::u16string text = Multi() ? NormalizeBreaks(t) : std::u16string(t);
  text_.Assign(text);
  links_.clear();
  undo_.reset();
  modified_ = false;
  anchor_ = caret_ = 0;
  first_line_ = 0;
  x_offset_ = 0;
  Relayout();
  InvalidateRect(h_, nullptr, TRUE);
  UpdateScrollBar();
  PlaceCaret();
  Notify(EN_UPDATE);
  Notify(EN_CHANGE);
}

bool EditState::DoUndo() {
  if (!undo_ || ReadOnly()) return false;
  // Copied because the record is replaced below by its mirror image, with inserted and removed
  // text exchanged; a second undo thus redoes the change. The text put back is left selected.
  Undo u = *undo_;
  ReplaceRaw(u.pos, u.pos + u.inserted.size(), u.removed, false, false);
  undo_ = Undo{u.pos, u.inserted, u.removed, false};
  anchor_ = u.pos;
  caret_ = u.pos + u.removed.size();
  Changed();
  return true;
}

// ------------------------------------------------------------ links

std::optional<CHARRANGE> EditState::LinkAt(size_t pos) {
  for (CHARRANGE r : links_) {
    if (size_t(r.cpMin) <= pos && pos < size_t(r.cpMax)) return r;
  }
  // Links set by range come first; only then is the run of URL characters around `pos` examined,
  // at most 4096 units each way so that a huge unbroken text stays cheap.
  if (!auto_url_ || pos >= Size() || !IsUrlChar(text_[pos])) return {};
  size_t b = pos, e = pos;
  while (b > 0 && pos - b < 4096 && IsUrlChar(text_[b - 1])) --b;
  while (e < Size() && e - pos < 4096 && IsUrlChar(text_[e])) ++e;
  for (auto r : Links(b, e)) {
    if (size_t(r.cpMin) <= pos && pos < size_t(r.cpMax)) return r;
  }
  return {};
}

std::vector<CHARRANGE> EditState::Links(size_t b, size_t e) {
  static constexpr std::u16string_view kPrefixes[] = {u"http://", u"https://",
                                                      u"mailto:", u"www."};
  std::vector<CHARRANGE> out;
  std::u16string run = text_.Substr(b, e);
  size_t i = 0;
  while (i < run.size()) {
    size_t best = std::u16string::npos, best_len = 0;
    for (auto p : kPrefixes) {
      for (size_t f = i; f + p.size() <= run.size(); ++f) {
        bool eq = true;
        for (size_t k = 0; k < p.size() && eq; ++k) {
          char16_t c = run[f + k];
          if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
          eq = c == p[k];
        }
        if (eq) {
          if (f < best) {
            best = f;
            best_len = p.size();
          }
          break;
        }
      }
    }
    if (best == std::u16string::npos) break;
    size_t end = run.size();
    // trailing punctuation belongs to the sentence, not the link
    while (end > best + best_len &&
           std::u16string_view(u".,;:!?)]'").find(run[end - 1]) !=
               std::u16string_view::npos) {
      --end;
    }
    if (end > best + best_len) {
      out.push_back({LONG(b + best), LONG(b + end)});
    }
    i = run.size();
  }
  return out;
}

std::vector<CHARRANGE> EditState::LinksIn(size_t s, size_t e) {
  std::vector<CHARRANGE> out;
  for (CHARRANGE r : links_) {
    if (size_t(r.cpMax) > s && size_t(r.cpMin) < e) out.push_back(r);
  }
  if (!auto_url_) return out;
  // Starts before `s` when a URL has wrapped from the line above; without that its tail would have
  // no prefix and look like plain text. Returned ranges may therefore reach outside [s, e).
  size_t i = s;
  while (i > 0 && s - i < 4096 && IsUrlChar(text_[i - 1])) --i;
  while (i < e) {
    if (!IsUrlChar(text_[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < Size() && j - i < 8192 && IsUrlChar(text_[j])) ++j;
    for (auto r : Links(i, j)) out.push_back(r);
    i = j;
  }
  return out;
}

// ------------------------------------------------------------ painting

void EditState::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h_, &ps);
  if (!dc) return;
  RECT rc = Client();
  bool grey = ReadOnly() || !IsWindowEnabled(h_);
  HBRUSH brush = ControlBrush(
      h_, dc, (grey && !rich_) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  if (rich_) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    brush = GetSysColorBrush(COLOR_WINDOW);
  }
  if (brush) FillRect(dc, &rc, brush);
  COLORREF text_color =
      IsWindowEnabled(h_) ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  RECT f = Fmt();
  IntersectClipRect(dc, f.left, f.top, f.right, f.bottom);
  HGDIOBJ old_font = SelectObject(dc, Font());
  SetBkMode(dc, TRANSPARENT);
  // Plain variables, not a structured binding: the lambda below captures
  // them, which clang 14 (the fuzz builds) does not allow of bindings.
  const auto sel = Sel();
  const size_t s0 = sel.first, s1 = sel.second;
  bool show_sel = s0 != s1 && (focused_ || (Style() & ES_NOHIDESEL));
  size_t vis = size_t(VisibleLines()) + 1;
  LayUntil(first_line_ + vis, 0);
  for (size_t line = first_line_;
       line < lines_.size() && line < first_line_ + vis; ++line) {
    size_t s = LineStart(line), e = LineEnd(line);
    int y = f.top + int(line - first_line_) * line_height_;
    int x = f.left - x_offset_ + AlignOffset(line);
    std::vector<CHARRANGE> links;
    if (rich_) links = LinksIn(s, e);
    // Runs of one look: plain, selected, link.
    size_t i = s;
    while (i < e) {
      auto look = [&](size_t k) {
        int l = 0;
        if (show_sel && k >= s0 && k < s1) l = 1;
        for (CHARRANGE r : links) {
          if (k >= size_t(r.cpMin) && k < size_t(r.cpMax)) l |= 2;
        }
        return l;
      };
      // Bit 1 is selected and bit 2 is link, so 3 is a selected link: highlight colours with the
      // underlined font.
      int l = look(i);
      size_t j = i + 1;
      while (j < e && look(j) == l) ++j;
      std::u16string run =
          password_ ? std::u16string(j - i, password_) : text_.Substr(i, j);
      for (auto& c : run) {
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
      }
      int w = 0;
      for (size_t k = i; k < j; ++k) w += Width(k, dc);
      if (l & 1) {
        RECT hr{x, y, x + w, y + line_height_};
        FillRect(dc, &hr, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else if (l & 2) {
        SetTextColor(dc, RGB(0, 0, 255));
      } else {
        SetTextColor(dc, text_color);
      }
      if ((l & 2) && link_font_) SelectObject(dc, link_font_);
      // Tabs draw as blanks of their width: draw up to each tab.
      int cx = x;
      size_t from = 0;
      for (size_t k = 0; k <= run.size(); ++k) {
        // Tabs are looked up in `text_` because they have already become blanks in `run`. For
        // "ab", tab, "c" this draws "ab", moves on by all three widths, and draws "c" at the end.
        if (k == run.size() || text_[i + k] == u'\t') {
          if (k > from) {
            TextOutW(dc, cx, y, run.data() + from, int(k - from));
          }
          for (size_t q = i + from; q < i + k + (k < run.size()); ++q) {
            cx += Width(q, dc);
          }
          from = k + 1;
        }
      }
      if ((l & 2) && link_font_) SelectObject(dc, Font());
      x += w;
      i = j;
    }
  }
  SelectObject(dc, old_font);
  EndPaint(h_, &ps);
}

// ------------------------------------------------------------ keys

size_t EditState::WordLeft(size_t p) const {
  while (p > 0 && text_[p - 1] <= u' ') --p;
  while (p > 0 && text_[p - 1] > u' ') --p;
  return p;
}

size_t EditState::WordRight(size_t p) const {
  size_t n = Size();
  while (p < n && text_[p] > u' ') ++p;
  while (p < n && text_[p] <= u' ') ++p;
  return p;
}

size_t EditState::Vertical(size_t pos, long lines) {
  POINT pt = PosFromChar(pos);
  size_t line = LineOf(pos);
  long target = long(line) + lines;
  if (target < 0) return 0;
  LayUntil(size_t(target), 0);
  if (size_t(target) >= lines_.size()) return Size();
  RECT f = Fmt();
  return CharFromPos(
      pt.x, f.top + int(long(target) - long(first_line_)) * line_height_);
}

// Returns false for a key it has no use for, which OnKeyDown then gives to DefWindowProcW; up,
// down and paging do so in a single-line control.
bool EditState::KeyDown(WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  size_t c = caret_;
  size_t n = Size();
  switch (vk) {
    case VK_LEFT:
      if (!shift && anchor_ != caret_) {
        c = Sel().first;
      } else {
        c = ctrl ? WordLeft(c) : (c > 0 ? Snap(c - 1, false) : 0);
      }
      break;
    case VK_RIGHT:
      if (!shift && anchor_ != caret_) {
        c = Sel().second;
      } else {
        c = ctrl ? WordRight(c) : (c < n ? Snap(c + 1, true) : n);
      }
      break;
    case VK_HOME:
      c = ctrl ? 0 : LineStart(LineOf(c));
      break;
    case VK_END:
      c = ctrl ? n : LineEnd(LineOf(c));
      break;
    case VK_UP:
      if (!Multi()) return false;
      c = Vertical(c, -1);
      break;
    case VK_DOWN:
      if (!Multi()) return false;
      c = Vertical(c, 1);
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      if (!Multi()) return false;
      long page = VisibleLines();
      long d = vk == VK_PRIOR ? -page : page;
      c = Vertical(c, d);
      // The view moves by as many lines as the caret, so away from the ends of the text the caret
      // stays at the same height.
      long first = long(first_line_) + d;
      SetFirstLine(size_t(std::max(0L, first)));
      break;
    }
    case VK_DELETE:
      if (ReadOnly()) return true;
      if (shift) {
        Cut();
      } else {
        if (anchor_ == caret_ && caret_ < n) {
          anchor_ = Snap(caret_ + 1, true);
        }
        ReplaceSel(u"", true, false, false);
      }
      return true;
    case VK_INSERT:
      if (ctrl) Copy();
      if (shift) Paste();
      return true;
    default:
      return false;
  }
  SetSel(shift ? anchor_ : c, c);
  ScrollCaret();
  PlaceCaret();
  return true;
}

void EditState::Char(char16_t ch) {
  switch (ch) {
    case 1:  // Ctrl+A
      SetSel(0, Size());
      return;
    case 3:  // Ctrl+C
      Copy();
      return;
    case 22:  // Ctrl+V
      Paste();
      return;
    case 24:  // Ctrl+X
      Cut();
      return;
    case 26:  // Ctrl+Z
      DoUndo();
      return;
    default:
      break;
  }
  // Comes after the control codes so that select all and copy work in a read-only control; Paste,
  // Cut and DoUndo test for it themselves.
  if (ReadOnly()) return;
  if (ch == 8) {
    if (anchor_ == caret_ && caret_ > 0) anchor_ = Snap(caret_ - 1, false);
    ReplaceSel(u"", true, false, false);
    return;
  }
  if (ch == u'\r' || ch == u'\n') {
    if (!Multi()) return;
    ReplaceSel(u"\r\n", true, true, true);
    return;
  }
  if (ch == u'\t') {
    if (!Multi()) return;
  } else if (ch < 0x20 || ch == 0x7F) {
    return;
  }
  if ((Style() & ES_NUMBER) && !rich_ && (ch < u'0' || ch > u'9')) {
    MessageBeep(0);
    return;
  }
  if (!rich_ && (Style() & ES_UPPERCASE) && ch >= u'a' && ch <= u'z') {
    ch = char16_t(ch - 32);
  }
  if (!rich_ && (Style() & ES_LOWERCASE) && ch >= u'A' && ch <= u'Z') {
    ch = char16_t(ch + 32);
  }
  ReplaceSel(std::u16string(1, ch), true, true, true);
}

// ------------------------------------------------------------ clipboard

void EditState::Copy() {
  auto [b, e] = Sel();
  if (b == e || password_) return;
  SetClipboardText(h_, text_.Substr(b, e));
}

void EditState::Cut() {
  // Masked text is refused here as well: Copy would do nothing and the deletion would then lose
  // the text.
  if (ReadOnly() || password_) return;
  Copy();
  ReplaceSel(u"", true, false, false);
}

void EditState::Paste() {
  if (ReadOnly()) return;
  auto t = ClipboardText(h_);
  if (!t || t->empty()) return;
  // A paste is an undo step of its own but obeys the typing limit, unlike EM_REPLACESEL.
  ReplaceSel(*t, true, false, true);
}

}  // namespace qs::ctrls_internal

// DrawTextW: prefixes, line breaks, word wrapping (also between CJK
// characters), tabs, ellipses, alignment and the calculate-rectangle mode.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/GdiObjects.h"

namespace qs {

namespace {

struct Ch {
  char16_t c;
  bool underline;
  int width;  // filled per line (tabs depend on the position)
};
using Line = std::vector<Ch>;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// Ideographs, kana, hangul and full-width forms: a line may break before and
// after each of them.
bool IsCjk(char16_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x3000 && c <= 0x303F);
}

// Characters that must not start a line (closing punctuation).
bool NoBreakBefore(char16_t c) {
  return std::u16string_view(
             u"\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF01"
             u"\uFF1F\uFF09\u300B\u300D\u300F\u201D\u2019"
             u",.;:!?)]}")
             .find(c) != std::u16string_view::npos;
}

class Layout {
 public:
  Layout(DcObj& dc, FontInstance& font, UINT fmt, int tab_chars)
      : dc_(dc), font_(font), fmt_(fmt) {
    tab_ = std::max(1, tab_chars * font.Metrics().tmAveCharWidth);
  }

  int Advance(char16_t c) {
    if (c == u'\t' && !(fmt_ & DT_EXPANDTABS)) return 0;
    if (c == u'\r' || c == u'\n') return 0;
    return font_.Advance(c) + dc_.st.char_extra;
  }

  // Sets each character's width from the line start; returns the width.
  int Measure(Line& line) {
    int x = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      Ch& ch = line[i];
      if (ch.c == u'\t' && (fmt_ & DT_EXPANDTABS)) {
        ch.width = (x / tab_ + 1) * tab_ - x;
      } else if (ch.c >= 0xD800 && ch.c < 0xDC00 && i + 1 < line.size()) {
        char32_t cp = 0x10000 + ((char32_t(ch.c) - 0xD800) << 10) +
                      (line[i + 1].c - 0xDC00);
        ch.width = font_.Advance(cp) + dc_.st.char_extra;
        line[i + 1].width = 0;
        x += ch.width;
        ++i;
        continue;
      } else {
        ch.width = Advance(ch.c);
      }
      x += ch.width;
    }
    return x;
  }

  int Width(const Line& line) {
    Line copy = line;
    return Measure(copy);
  }

  // Breaks a paragraph into lines of at most `limit` pixels.
  std::vector<Line> Wrap(const Line& para, int limit) {
    std::vector<Line> out;
    size_t start = 0;
    const size_t n = para.size();
    while (start < n || out.empty()) {
      if (start >= n) {
        out.emplace_back();
        break;
      }
      int x = 0;
      size_t i = start, last_break = std::string::npos;
      for (; i < n; ++i) {
        char16_t c = para[i].c;
        // A break opportunity before i: after spaces, around CJK characters.
        if (i > start) {
          char16_t p = para[i - 1].c;
          if ((IsSpace(p) && !IsSpace(c)) ||
              ((IsCjk(c) || IsCjk(p)) && !NoBreakBefore(c) && !IsSpace(c)))
            last_break = i;
        }
        int w;
        if (c == u'\t' && (fmt_ & DT_EXPANDTABS))
          w = (x / tab_ + 1) * tab_ - x;
        else
          w = Advance(c);
        if (x + w > limit && i > start && !IsSpace(c)) break;
        x += w;
      }
      size_t end = i;
      if (i < n) {
        // Break after the last word that fits; a word longer than the whole
        // line breaks at the character that does not fit.
        if (last_break != std::string::npos && last_break > start)
          end = last_break;
      }
      Line line(para.begin() + ptrdiff_t(start), para.begin() + ptrdiff_t(end));
      while (!line.empty() && IsSpace(line.back().c)) line.pop_back();
      out.push_back(std::move(line));
      start = end;
      while (start < n && IsSpace(para[start].c)) ++start;
      if (start >= n) break;
    }
    return out;
  }

  // Shortens a line to `limit` with "..." at the end, or in the middle of a
  // path (keeping the last component).
  // `force`: the text goes on after this line, so "..." is added even when
  // the line itself fits.
  void Ellipsize(Line& line, int limit, bool path, bool force = false) {
    if (!force && Width(line) <= limit) return;
    Line dots(3, Ch{u'.', false, 0});
    int dots_w = Width(dots);
    Line tail;
    Line head = line;
    if (path) {
      size_t sep = std::string::npos;
      for (size_t i = 0; i < line.size(); ++i)
        if (line[i].c == u'\\' || line[i].c == u'/') sep = i;
      if (sep != std::string::npos) {
        tail.assign(line.begin() + ptrdiff_t(sep), line.end());
        head.assign(line.begin(), line.begin() + ptrdiff_t(sep));
      }
    }
    int tail_w = Width(tail);
    if (path && !tail.empty() && dots_w + tail_w > limit) {
      // Not even the last component fits: end ellipsis on the whole line.
      tail.clear();
      head = line;
      tail_w = 0;
    }
    // Prefix widths once; the cut keeps the longest prefix that fits.
    Line measured = head;
    Measure(measured);
    size_t keep = 0;
    int x = 0;
    while (keep < measured.size() &&
           x + measured[keep].width + dots_w + tail_w <= limit)
      x += measured[keep++].width;
    // Never split a surrogate pair.
    if (keep > 0 && keep < head.size() && head[keep - 1].c >= 0xD800 &&
        head[keep - 1].c < 0xDC00)
      --keep;
    head.resize(keep);
    head.insert(head.end(), dots.begin(), dots.end());
    head.insert(head.end(), tail.begin(), tail.end());
    line = std::move(head);
  }

 private:
  DcObj& dc_;
  FontInstance& font_;
  UINT fmt_;
  int tab_ = 8;
};

}  // namespace

namespace {

// DrawTextW with the tab length given apart (0: from DT_TABSTOP or 8), as
// DrawTextExW has it.
int DrawTextImpl(HDC hdc, const char16_t* text, int count, RECT* rect_in,
                 UINT fmt, int tab_length) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !rect_in) return 0;
  // Laid out in the coordinate range; only right and bottom go back.
  RECT clamped = ClampRc(*rect_in);
  RECT* rect = &clamped;
  auto font = DcFont(*dc);
  if (!font) return 0;
  if (!text) count = 0;
  std::u16string_view t = count < 0 ? std::u16string_view(text)
                                    : std::u16string_view(text, size_t(count));
  int tab_chars = 8;
  if (tab_length > 0) {
    tab_chars = tab_length;
  } else if (fmt & DT_TABSTOP) {
    tab_chars = int((fmt >> 8) & 0xFF);
    fmt &= ~UINT(0xFF00);
  }
  const TEXTMETRICW& tm = font->Metrics();
  int line_h =
      tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  bool single = fmt & DT_SINGLELINE;
  Layout layout(*dc, *font, fmt, tab_chars);

  // Prefix characters: "&x" underlines x, "&&" is "&".
  std::vector<Line> paras(1);
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    if (!single && (c == u'\r' || c == u'\n')) {
      if (c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ++i;
      paras.emplace_back();
      continue;
    }
    if (c == u'&' && !(fmt & DT_NOPREFIX)) {
      if (i + 1 >= t.size()) break;
      char16_t next = t[++i];
      if (next == u'&') {
        paras.back().push_back({u'&', false, 0});
        continue;
      }
      if (!single && (next == u'\r' || next == u'\n')) {
        --i;
        continue;
      }
      paras.back().push_back({next, !(fmt & DT_HIDEPREFIX), 0});
      continue;
    }
    paras.back().push_back({c, false, 0});
  }

  int width_limit = Coord(int64_t(rect->right) - rect->left);
  std::vector<Line> lines;
  for (Line& p : paras) {
    if ((fmt & DT_WORDBREAK) && !single) {
      for (Line& l : layout.Wrap(p, width_limit)) lines.push_back(std::move(l));
    } else {
      lines.push_back(std::move(p));
    }
  }
  bool ellipsis = fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
  if (ellipsis && !single && (fmt & DT_WORDBREAK) && !(fmt & DT_CALCRECT)) {
    // Wrapped text taller than the rectangle ends with "..." on its last
    // shown line (as edit controls and icon labels show it): the last fully
    // visible line with DT_EDITCONTROL, else the last one that shows at all.
    int avail = Coord(int64_t(rect->bottom) - rect->top);
    size_t shown = size_t(std::max(1, (fmt & DT_EDITCONTROL)
                                          ? avail / line_h
                                          : (avail + line_h - 1) / line_h));
    if (shown < lines.size()) {
      Line& last = lines[shown - 1];
      for (size_t k = shown; k < lines.size(); ++k) {
        last.push_back({u' ', false, 0});
        last.insert(last.end(), lines[k].begin(), lines[k].end());
      }
      lines.resize(shown);
      layout.Ellipsize(last, std::max(width_limit, 0), false, true);
    }
  }
  if (ellipsis)
    for (Line& l : lines)
      layout.Ellipsize(l, std::max(width_limit, 0), fmt & DT_PATH_ELLIPSIS);

  std::vector<int> widths;
  int max_w = 0;
  for (Line& l : lines) {
    widths.push_back(layout.Measure(l));
    max_w = std::max(max_w, widths.back());
  }
  int total_h = int(lines.size()) * line_h;
  if (t.empty()) {
    // Empty text: nothing drawn; the height of one line comes back, and the
    // calculated rectangle is empty (one line high when single-line).
    if (fmt & DT_CALCRECT) {
      rect_in->right = rect_in->left;
      rect_in->bottom = Sat(int64_t(rect_in->top) + (single ? line_h : 0));
    }
    return line_h;
  }

  if (fmt & DT_CALCRECT) {
    // Only right and bottom change. With an ellipsis the shortened width
    // comes back, so the rectangle never grows past the given width.
    rect_in->right = Sat(int64_t(rect_in->left) + max_w);
    rect_in->bottom = Sat(int64_t(rect_in->top) + total_h);
    return total_h;
  }

  int y = rect->top;
  if (single) {
    if (fmt & DT_VCENTER)
      y = Coord(rect->top + (int64_t(rect->bottom) - rect->top - line_h) / 2);
    else if (fmt & DT_BOTTOM)
      y = rect->bottom - line_h;
  }
  UINT saved_align = dc->st.text_align;
  dc->st.text_align = TA_LEFT | TA_TOP;
  bool clip = !(fmt & DT_NOCLIP);
  int drawn_bottom = y;
  for (size_t li = 0; li < lines.size(); ++li, y += line_h) {
    if (!single && (fmt & DT_EDITCONTROL) && li > 0 &&
        y + line_h > rect->bottom)
      break;  // no partly visible last line
    if (clip && y >= rect->bottom) break;
    const Line& l = lines[li];
    int x = rect->left;
    if (fmt & DT_CENTER)
      x = rect->left + (width_limit - widths[li]) / 2;
    else if (fmt & DT_RIGHT)
      x = rect->right - widths[li];
    std::u16string s;
    std::vector<INT> dx;
    for (const Ch& ch : l) {
      s.push_back(ch.c == u'\t' ? u' ' : ch.c);
      dx.push_back(ch.width);
    }
    if (!(fmt & DT_PREFIXONLY))
      ExtTextOutW(hdc, x, y, clip ? ETO_CLIPPED : 0, rect, s.data(),
                  UINT(s.size()), dx.data());
    // Underlines of prefixed characters.
    int cx = x;
    for (const Ch& ch : l) {
      if (ch.underline && ch.width > 0) {
        int uy = dc->Sy(y + tm.tmAscent + font->UnderlinePos());
        RECT u{dc->Sx(cx), uy, dc->Sx(cx + ch.width),
               uy + font->UnderlineThickness()};
        if (clip) u = IntersectRc(u, dc->ToSurface(*rect));
        PaintRect(*dc, u, RealizeColor(*dc, dc->st.text_color), 0xF0);
      }
      cx += ch.width;
    }
    drawn_bottom = y + line_h;
  }
  dc->st.text_align = saved_align;
  if (single && (fmt & (DT_VCENTER | DT_BOTTOM)))
    return drawn_bottom - rect->top;
  return total_h;
}

}  // namespace

int DrawTextW(HDC hdc, const char16_t* text, int count, RECT* rect, UINT fmt) {
  return DrawTextImpl(hdc, text, count, rect, fmt, 0);
}

int DrawTextExW(HDC hdc, const char16_t* text, int count, RECT* rect, UINT fmt,
                DRAWTEXTPARAMS* params) {
  if (!params) return DrawTextW(hdc, text, count, rect, fmt);
  if (params->cbSize != sizeof(DRAWTEXTPARAMS) || !rect || !GetDc(hdc))
    return 0;
  // The text is laid out between the margins; a calculated rectangle
  // keeps them.
  RECT inner = *rect;
  inner.left = Sat(int64_t(inner.left) + params->iLeftMargin);
  inner.right = Sat(int64_t(inner.right) - params->iRightMargin);
  int h = DrawTextImpl(hdc, text, count, &inner, fmt,
                       std::clamp(params->iTabLength, 0, 0xFFFF));
  if (fmt & DT_CALCRECT) {
    rect->right = Sat(int64_t(inner.right) + params->iRightMargin);
    rect->bottom = inner.bottom;
  }
  size_t n = !text       ? 0
             : count < 0 ? std::u16string_view(text).size()
                         : size_t(count);
  params->uiLengthDrawn = UINT(n);
  return h;
}

namespace {

// Lays out tabbed text: each run between tabs with its x offset from the
// start, and the whole width.
struct TabbedRun {
  std::u16string_view text;
  int x;
  int width;
};

int LayOutTabbed(HDC hdc, std::u16string_view t, int tab_count,
                 const INT* stops, int origin_offset,
                 std::vector<TabbedRun>* runs) {
  TEXTMETRICW tm;
  GetTextMetricsW(hdc, &tm);
  const int default_tab = std::max(1, 8 * int(tm.tmAveCharWidth));
  if (!stops) tab_count = 0;
  // Where the next tab from `x` goes (x and stops counted from the origin).
  auto next_stop = [&](int x) {
    if (tab_count == 1 && stops[0] > 0) return (x / stops[0] + 1) * stops[0];
    for (int i = 0; i < tab_count; ++i) {
      int stop = std::abs(stops[i]);
      if (stop > x) return stop;
    }
    return (x / default_tab + 1) * default_tab;
  };
  int x = 0;
  size_t start = 0;
  for (;;) {
    size_t tab = t.find(u'\t', start);
    std::u16string_view run = t.substr(
        start, tab == std::u16string_view::npos ? t.npos : tab - start);
    SIZE size{};
    GetTextExtentPoint32W(hdc, run.data(), int(run.size()), &size);
    if (runs) runs->push_back(TabbedRun{run, x, int(size.cx)});
    x += size.cx;
    if (tab == std::u16string_view::npos) break;
    x = next_stop(x + origin_offset) - origin_offset;
    start = tab + 1;
  }
  return x;
}

LONG TabbedSize(HDC hdc, int width) {
  TEXTMETRICW tm;
  GetTextMetricsW(hdc, &tm);
  DWORD w = DWORD(std::clamp(width, 0, 0xFFFF));
  DWORD h = DWORD(std::clamp(int(tm.tmHeight), 0, 0xFFFF));
  return LONG(h << 16 | w);
}

}  // namespace

LONG TabbedTextOutW(HDC hdc, int x, int y, const char16_t* text, int count,
                    int tab_count, const INT* tab_stops, int tab_origin) {
  if (!GetDc(hdc) || !text) return 0;
  std::u16string_view t = count < 0 ? std::u16string_view(text)
                                    : std::u16string_view(text, size_t(count));
  std::vector<TabbedRun> runs;
  int width = LayOutTabbed(hdc, t, tab_count, tab_stops, x - tab_origin, &runs);
  TEXTMETRICW tm;
  GetTextMetricsW(hdc, &tm);
  // An opaque background covers the gaps the tabs leave too.
  if (GetBkMode(hdc) == OPAQUE) {
    RECT all{x, y, x + width, y + int(tm.tmHeight)};
    ExtTextOutW(hdc, x, y, ETO_OPAQUE, &all, nullptr, 0, nullptr);
  }
  for (const TabbedRun& r : runs) {
    ExtTextOutW(hdc, x + r.x, y, 0, nullptr, r.text.data(), UINT(r.text.size()),
                nullptr);
  }
  return TabbedSize(hdc, width);
}

DWORD GetTabbedTextExtentW(HDC hdc, const char16_t* text, int count,
                           int tab_count, const INT* tab_stops) {
  if (!GetDc(hdc) || !text) return 0;
  std::u16string_view t = count < 0 ? std::u16string_view(text)
                                    : std::u16string_view(text, size_t(count));
  return DWORD(
      TabbedSize(hdc, LayOutTabbed(hdc, t, tab_count, tab_stops, 0, nullptr)));
}

int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT fmt) {
  if (!text) return DrawTextW(dc, nullptr, 0, rect, fmt);
  std::string_view bytes = count < 0 ? std::string_view(text)
                                     : std::string_view(text, size_t(count));
  std::u16string w = Utf8ToUtf16(bytes);
  return DrawTextW(dc, w.data(), int(w.size()), rect, fmt);
}

int DrawTextExA(HDC dc, const char* text, int count, RECT* rect, UINT fmt,
                DRAWTEXTPARAMS* params) {
  if (!text) return DrawTextExW(dc, nullptr, 0, rect, fmt, params);
  std::string_view bytes = count < 0 ? std::string_view(text)
                                     : std::string_view(text, size_t(count));
  std::u16string w = Utf8ToUtf16(bytes);
  int h = DrawTextExW(dc, w.data(), int(w.size()), rect, fmt, params);
  if (params && params->uiLengthDrawn) {
    // Back to bytes: the UTF-8 length of the units drawn.
    const size_t units = std::min<size_t>(params->uiLengthDrawn, w.size());
    params->uiLengthDrawn =
        UINT(Utf16ToUtf8(std::u16string_view(w).substr(0, units)).size());
  }
  return h;
}

}  // namespace qs

// The text engine of the "Edit" and "RichEdit" classes, private to
// platform/ctrls: the text, its layout in display lines, the selection, one
// level of undo, links, painting and the keys. The window procedure
// (EditControl.cpp) turns messages into its calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ctrls/Edit.h"
#include "platform/ctrls/RichEdit.h"
#include "platform/ctrls/TextBuffer.h"
#include "platform/user/WinUser.h"

namespace qs::ctrls_internal {

inline constexpr size_t kNoPos = size_t(-1);

inline bool IsHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }

// Line breaks in any form (CR LF, CR, LF) as CR LF.
std::u16string NormalizeBreaks(std::u16string_view in);

class EditState {
 public:
  EditState(HWND h, bool rich) : h_(h), rich_(rich) {
    if (rich) {
      event_mask_ = 0;
      limit_ = kEditMaxLimit;
    }
  }

  HWND h_;
  bool rich_;
  TextBuffer text_;
  size_t anchor_ = 0, caret_ = 0;
  size_t limit_ = kEditDefaultLimit;
  bool limit_set_ = false;
  // Made with a vertical scroll bar: the window system takes WS_VSCROLL
  // away while the bar is hidden, so the style cannot tell.
  bool vscroll_ = false;
  char16_t password_ = 0;
  bool modified_ = false;
  bool focused_ = false;
  bool tracking_ = false;
  HFONT font_ = nullptr;
  HFONT link_font_ = nullptr;
  int line_height_ = 16;
  int ave_width_ = 8;
  std::vector<int16_t> widths_;  // advance of each UTF-16 unit, -1 unknown
  RECT fmt_{0, 0, 0, 0};
  bool fmt_set_ = false;
  int left_margin_ = 1, right_margin_ = 1;
  // Display lines: lines_[i] is where line i starts; they describe the text
  // up to laid_to_ (a paragraph boundary); complete_ once they reach the end.
  std::vector<size_t> lines_;
  size_t laid_to_ = 0;
  bool complete_ = false;
  size_t first_line_ = 0;
  int x_offset_ = 0;
  // One level of undo: undoing swaps the record, so a second undo redoes.
  struct Undo {
    size_t pos = 0;
    std::u16string removed, inserted;
    bool typing = false;
  };
  std::optional<Undo> undo_;
  DWORD event_mask_ = 0;
  bool auto_url_ = false;
  std::vector<CHARRANGE> links_;  // set with EM_SETCHARFORMAT
  bool dead_ = false;  // the window went while a message still held this

  ~EditState() {
    if (link_font_) DeleteObject(link_font_);
  }

  DWORD Style() const { return DWORD(GetWindowLongW(h_, GWL_STYLE)); }
  bool Multi() const { return rich_ || (Style() & ES_MULTILINE); }
  bool ReadOnly() const { return Style() & ES_READONLY; }
  bool Wraps() const;
  size_t Size() const { return text_.size(); }

  // ------------------------------------------------------------ metrics
  void SetFont(HFONT f);
  HFONT Font() const;

  int Width(size_t i, HDC dc);

  // A DC with the font selected for measuring; released by the guard.
  struct MeasureDc {
    explicit MeasureDc(const EditState& s) : h(s.h_), dc(GetDC(s.h_)) {
      old = SelectObject(dc, s.Font());
    }
    ~MeasureDc() {
      SelectObject(dc, old);
      ReleaseDC(h, dc);
    }
    HWND h;
    HDC dc;
    HGDIOBJ old;
  };

  // ------------------------------------------------------------ geometry
  RECT Client() const;
  RECT Fmt() const;
  int WrapWidth() const;
  int VisibleLines() const;

  // ------------------------------------------------------------ layout
  void Relayout();

  // Lays out one paragraph starting at laid_to_.
  void LayParagraph(HDC dc);
  void LayUntil(size_t line_count, size_t pos);
  void LayAll() { LayUntil(kNoPos - 1, kNoPos - 1); }
  size_t LineCount();
  // The display line holding `pos` (a position at a wrap belongs to the
  // line it starts).
  size_t LineOf(size_t pos);
  size_t LineStart(size_t line);
  // End of the line's characters, without the CR LF that ends a paragraph.
  size_t LineEnd(size_t line);

  // The text changed in [begin, begin + removed) now [begin, begin + added):
  // lay out again from the line holding `begin` to the end of the paragraph,
  // and shift the lines after it.
  void Relaid(size_t begin, size_t removed, size_t added);
  // Forgets the lines from the paragraph holding `pos` on. Laying out again
  // is lazy: only what painting and queries reach is laid.
  void Truncate(size_t pos);

  // ------------------------------------------------------------ positions
  // A position moved off the middle of CR LF and of a surrogate pair.
  size_t Snap(size_t pos, bool forward) const;
  POINT PosFromChar(size_t pos);
  int LineWidth(size_t line);
  int AlignOffset(size_t line);
  size_t CharFromPos(int x, int y, size_t* line_out = nullptr);

  // ------------------------------------------------------------ scrolling
  void SetFirstLine(size_t line);
  void ScrollCaret();
  void UpdateScrollBar();

  // ------------------------------------------------------------ caret
  void PlaceCaret();

  // ------------------------------------------------------------ editing
  std::pair<size_t, size_t> Sel() const;
  void SetSel(size_t anchor, size_t caret);
  void Notify(WORD code);

  // Replaces [begin, end) with `text` and records it for undo; no
  // notification.
  void ReplaceRaw(size_t begin, size_t end, std::u16string_view text,
                  bool record, bool typing);
  void ShiftLinks(size_t begin, size_t removed, size_t added);
  // A change made by the user or a program: undo, limit, notifications.
  bool ReplaceSel(std::u16string text, bool record, bool typing, bool limited);
  // How much of `text` fits in a single line that does not scroll, in
  // place of the selection (all of it when the line scrolls).
  size_t FittingUnits(std::u16string_view text);
  void Changed();
  void SetText(std::u16string_view t);
  bool DoUndo();

  // ------------------------------------------------------------ links
  // The link holding `pos`: a range set with EM_SETCHARFORMAT, or, with
  // automatic detection, a run of URL characters that starts with one of
  // the recognised prefixes.
  std::optional<CHARRANGE> LinkAt(size_t pos);
  // The detected links inside a run [b, e) of URL characters.
  std::vector<CHARRANGE> Links(size_t b, size_t e);
  // The links that meet [s, e).
  std::vector<CHARRANGE> LinksIn(size_t s, size_t e);

  // ------------------------------------------------------------ painting
  void Paint();

  // ------------------------------------------------------------ keys
  size_t WordLeft(size_t p) const;
  size_t WordRight(size_t p) const;
  size_t Vertical(size_t pos, long lines);
  bool KeyDown(WPARAM vk);
  void Char(char16_t ch);

  // ------------------------------------------------------------ clipboard
  void Copy();
  void Cut();
  void Paste();
};

}  // namespace qs::ctrls_internal

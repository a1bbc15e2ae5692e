// The string tree: texts asked of the owner, drawn with an ellipsis when
// they do not fit their cell, and the cached width of the main column.
#include "vtree/VTStrings.h"

#include <algorithm>

#include "platform/framework/Messages.h"

namespace qs {

namespace {

// UTF-16 writes a character above U+FFFF as a high unit from this range followed by a low one, so
// a text cut right after a high unit would leave half a character.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Measures with the font currently selected into dc, so the caller must select the right one
// first. The length is passed along, hence a view into the middle of a text needs no terminator.
// If the call fails, the zeroed size gives 0.
int Extent(HDC dc, std::u16string_view s) {
  SIZE size{};
  GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
  return size.cx;
}

// What decides a text's measure: a paint-text handler that changes any of
// these has changed the font.
struct FontKey {
  // Colour is left out on purpose of the comparison: a handler that only recolours the text keeps
  // the width and ellipsis already measured.
  std::string name;
  int height;
  TFontStyles style;
  bool operator==(const FontKey&) const = default;
};
FontKey KeyOf(TFont* f) { return {f->Name(), f->Height(), f->Style()}; }

}  // namespace

// Appends the ellipsis even when s would have fitted, so callers check the width first. The result
// is empty when the room is no wider than the ellipsis; a single character that gets past that
// test becomes the bare ellipsis. An ellipsis_width of 0 means not known and is measured here, in
// the font selected into dc.
std::u16string ShortenString(HDC dc, std::u16string_view s, int width,
                             int ellipsis_width) {
  if (s.empty() || width <= 0) return {};
  if (ellipsis_width == 0) ellipsis_width = Extent(dc, u"...");
  if (width <= ellipsis_width) return {};
  // Binary search for the longest prefix (at most all but one character)
  // whose extent leaves room for the ellipsis.
  size_t lo = 0, hi = s.size() - 1;
  // Prefix lo is known to fit, or is empty, and no prefix longer than hi can be the answer.
  while (lo < hi) {
    // Rounds up so that the range shrinks on each pass: with lo 4 and hi 5 this tries 5, whereas
    // rounding down would try 4 and, if it fits, set lo to 4 forever.
    size_t n = (lo + hi + 1) / 2;
    if (Extent(dc, s.substr(0, n)) + ellipsis_width <= width)
      lo = n;
    else
      hi = n - 1;
  }
  // Never end on the first half of a surrogate pair.
  if (lo > 0 && IsHighSurrogate(s[lo - 1])) --lo;
  std::u16string result(s.substr(0, lo));
  result += u"...";
  return result;
}

TCustomVirtualStringTree::TCustomVirtualStringTree(TComponent* owner)
    : TBaseVirtualTree(owner) {
  // Room for one uint32_t in each node, the type of the cached width that WidthSlot refers to.
  internal_offset_ = AllocateInternalDataArea(sizeof(uint32_t));
}

TCustomVirtualStringTree::~TCustomVirtualStringTree() = default;

// The default text stands in wherever the owner supplies none, so a change can alter the width of
// nodes anywhere in the tree and all cached widths are dropped.
void TCustomVirtualStringTree::SetDefaultText(std::u16string_view value) {
  if (value == default_text_) return;
  default_text_ = value;
  ResetAllCachedWidths();
  if (HandleAllocated()) Invalidate();
}

// ------------------------------------------------------------------ text

void TCustomVirtualStringTree::DoGetText(PVirtualNode node, TColumnIndex column,
                                         TVSTTextType type,
                                         std::u16string& text) {
  if (OnGetText) OnGetText(this, node, column, type, text);
}

// Not a plain getter: it asks the owner each time and, through CellText, initialises a node that
// is not yet initialised. The null node and the root raise an assertion and give an empty text.
std::u16string TCustomVirtualStringTree::Text(PVirtualNode node,
                                              TColumnIndex column) {
  if (!node || node == RootNode()) {
    Assertion("Node must not be nil.");
    return {};
  }
  std::u16string text;
  CellText(node, column, text);
  return text;
}

// Returns a reference to the caller's buffer, so the result lives only as long as that buffer.
// Unlike Text, it does not check the node, which must not be null.
const std::u16string& TCustomVirtualStringTree::CellText(
    PVirtualNode node, TColumnIndex column, std::u16string& buffer) {
  if (!node->Has(vsInitialized)) InitNode(node);
  // Filled in before the owner is asked, so a handler that leaves the text alone yields the
  // default text, and old buffer contents never show through.
  buffer = default_text_;
  DoGetText(node, column, ttNormal, buffer);
  return buffer;
}

void TCustomVirtualStringTree::DoNewText(PVirtualNode node, TColumnIndex column,
                                         const std::u16string& text) {
  if (OnNewText) OnNewText(this, node, column, text);
}

// The tree keeps no text itself: the new value goes to the owner through OnNewText, and the next
// call of Text asks for it again. The caption reader of the stream comes through here as well.
void TCustomVirtualStringTree::SetText(PVirtualNode node, TColumnIndex column,
                                       std::u16string_view value) {
  if (!node || node == RootNode()) {
    Assertion("Node must not be nil.");
    return;
  }
  // The owner may delete the node in its handler: it is looked at again
  // only while it is still ours.
  text_watch_.push_back(node);
  DoNewText(node, column, std::u16string(value));
  // DoForgetNode blanks the entry if the node went away during the handler. Nested calls push and
  // pop their own entries, so the last one belongs to this call again.
  bool alive = text_watch_.back() == node;
  text_watch_.pop_back();
  if (!alive) return;
  if (UpdateCount() == 0) UpdateHorizontalScrollBar(true);
  InvalidateNode(node);
}

void TCustomVirtualStringTree::DoForgetNode(PVirtualNode node) {
  // Goes through the whole list, as nested SetText calls may be watching the same node more than
  // once.
  for (PVirtualNode& watched : text_watch_)
    if (watched == node) watched = nullptr;
  TBaseVirtualTree::DoForgetNode(node);
}

// ------------------------------------------------------------------ widths

void TCustomVirtualStringTree::MeasureFont() {
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  HDC dc = canvas->Handle();
  HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  text_height_ = tm.tmHeight;
  ellipsis_width_ = Extent(dc, u"...");
  // The old object goes back into the device context so that the canvas's font handle does not
  // stay selected there.
  SelectObject(dc, old);
  font_measured_ = true;
}

int TCustomVirtualStringTree::TextHeight() {
  if (!font_measured_) MeasureFont();
  return text_height_;
}

int TCustomVirtualStringTree::EllipsisWidth() {
  if (!font_measured_) MeasureFont();
  return ellipsis_width_;
}

void TCustomVirtualStringTree::ResetAllCachedWidths() {
  // The walk that does not initialise is needed here: dropping widths must not make the owner set
  // up every node of a large tree.
  for (PVirtualNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
    WidthSlot(n) = 0;
}

// Any call that marks a node for repainting also forgets its width, which is how SetText gets the
// new text measured.
RECT TCustomVirtualStringTree::InvalidateNode(PVirtualNode node) {
  ResetCachedWidth(node);
  return TBaseVirtualTree::InvalidateNode(node);
}

void TCustomVirtualStringTree::InitNode(PVirtualNode node) {
  if (node && node != RootNode()) WidthSlot(node) = 0;
  TBaseVirtualTree::InitNode(node);
}

int TCustomVirtualStringTree::DoTextMeasure(TCanvas* canvas,
                                            const std::u16string& text) {
  return canvas->TextExtent(std::u16string_view(text)).cx;
}

// The paint-text handler runs before measuring because it may choose a larger or bolder font. An
// empty text is just its two margins. The canvas keeps the handler's font afterwards.
int TCustomVirtualStringTree::CalculateTextWidth(TCanvas* canvas,
                                                 PVirtualNode node,
                                                 TColumnIndex column,
                                                 const std::u16string& text) {
  int width = 2 * TextMargin();
  if (!text.empty()) {
    canvas->Font()->Assign(Font());
    DoPaintText(node, canvas, column, ttNormal);
    width += DoTextMeasure(canvas, text);
  }
  return width;
}

int TCustomVirtualStringTree::CachedTextWidth(PVirtualNode node,
                                              TCanvas* canvas) {
  uint32_t& slot = WidthSlot(node);
  // Zero means not measured. With a margin of 4 and a text 50 pixels wide the slot becomes 58, and
  // later calls return that without asking the owner. Text may run InitNode, which zeroes the
  // slot, but the new width is stored after that.
  if (slot == 0) {
    TColumnIndex main = Header()->MainColumn();
    slot = static_cast<uint32_t>(
        CalculateTextWidth(canvas, node, main, Text(node, main)));
  }
  return static_cast<int>(slot);
}

int TCustomVirtualStringTree::DoGetNodeWidth(PVirtualNode node,
                                             TColumnIndex column,
                                             TCanvas* canvas) {
  if (!node || node == RootNode()) return 0;
  auto* columns = Header()->Columns();
  // Multiline text wraps inside its column, so the column's width is the node's width. Without a
  // valid column the text is measured as usual.
  if (node->Has(vsMultiline) && columns->IsValidColumn(column))
    return columns->Items(column)->Width();
  if (!canvas) canvas = Canvas();
  // The node has a single width slot and it belongs to the main column; other columns are measured
  // on each call.
  if (column != Header()->MainColumn())
    return CalculateTextWidth(canvas, node, column, Text(node, column));
  return CachedTextWidth(node, canvas);
}

bool TCustomVirtualStringTree::DoGetCellIsEmpty(PVirtualNode node,
                                                TColumnIndex column) {
  if (!Text(node, column).empty()) return false;
  return TBaseVirtualTree::DoGetCellIsEmpty(node, column);
}

// Returns 0 for a match and 1 for none. The built-in test is a case-sensitive prefix comparison:
// "App" finds "Apple", "app" does not, and an empty search text matches every cell.
int TCustomVirtualStringTree::DoIncrementalSearch(PVirtualNode node,
                                                  const std::u16string& text,
                                                  TColumnIndex column) {
  if (OnIncrementalSearch)
    return TBaseVirtualTree::DoIncrementalSearch(node, text);
  std::u16string cell = Text(node, column);
  return cell.compare(0, text.size(), text) == 0 && cell.size() >= text.size()
             ? 0
             : 1;
}

std::u16string TCustomVirtualStringTree::DoGetNodeHint(
    PVirtualNode node, TColumnIndex column, TVTTooltipLineBreakStyle& style) {
  std::u16string text = TBaseVirtualTree::DoGetNodeHint(node, column, style);
  if (OnGetHint) OnGetHint(this, node, column, style, text);
  return text;
}

std::u16string TCustomVirtualStringTree::DoGetNodeTooltip(
    PVirtualNode node, TColumnIndex column, TVTTooltipLineBreakStyle& style) {
  std::u16string text = TBaseVirtualTree::DoGetNodeTooltip(node, column, style);
  // A handler starts from the base class's text and may replace it. Without one the tooltip is the
  // cell's full text, useful where the painted text was shortened.
  if (OnGetHint)
    OnGetHint(this, node, column, style, text);
  else if (node)
    text = Text(node, column);
  return text;
}

void TCustomVirtualStringTree::GetTextInfo(PVirtualNode node,
                                           TColumnIndex column, TFont* font,
                                           RECT& r, std::u16string& text) {
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(font);
  FontKey before = KeyOf(canvas->Font());
  DoPaintText(node, canvas, column, ttNormal);
  int height;
  // The caller's font is written only when the handler changed name, height or style; otherwise
  // the cached height of the tree's font serves.
  if (!(KeyOf(canvas->Font()) == before)) {
    font->Assign(canvas->Font());
    height = canvas->TextHeight(std::u16string_view(u"Wj"));
  } else {
    height = TextHeight();
  }
  text = Text(node, column);
  r = GetDisplayRect(node, column, !node->Has(vsMultiline), true);
  if (HasOption(toShowHorzGridLines)) --r.bottom;
  // Centres the text height on the cell: for a height of 20 in a 16 pixel rectangle grow is 2 on
  // each side, and in a 30 pixel one it is -5, which shrinks the rectangle to 20.
  int grow = (height - (r.bottom - r.top)) / 2;
  r.top -= grow;
  r.bottom += grow;
}

// ------------------------------------------------------------------ paint

void TCustomVirtualStringTree::DoPaintText(PVirtualNode node, TCanvas* canvas,
                                           TColumnIndex column,
                                           TVSTTextType type) {
  if (OnPaintText) OnPaintText(this, canvas, node, column, type);
}

std::u16string TCustomVirtualStringTree::DoShortenString(
    TCanvas* canvas, PVirtualNode node, TColumnIndex column,
    const std::u16string& s, int width, int ellipsis_width) {
  std::u16string result;
  bool done = false;
  if (OnShortenString)
    OnShortenString(this, canvas, node, column, s, width, result, done);
  // The handler's result counts only if it set done, even when that result is empty.
  if (done) return result;
  HDC dc = canvas->Handle();
  // ShortenString measures through the bare device context, so the canvas's font must be selected
  // there or the prefix would be fitted to another font.
  HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
  result = ShortenString(dc, s, width, ellipsis_width);
  SelectObject(dc, old);
  return result;
}

void TCustomVirtualStringTree::DoTextDrawing(TVTPaintInfo& paint_info,
                                             const std::u16string& text, RECT r,
                                             UINT flags) {
  TCanvas* canvas = paint_info.Canvas;
  HDC dc = canvas->Handle();
  HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
  SetTextColor(dc, ColorToRGB(canvas->Font()->Color()));
  SetBkMode(dc, (canvas->TextFlags() & ETO_OPAQUE) ? OPAQUE : TRANSPARENT);
  if (canvas->TextFlags() & ETO_OPAQUE)
    SetBkColor(dc, ColorToRGB(canvas->Brush()->Color()));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
  SelectObject(dc, old);
}

void TCustomVirtualStringTree::PrepareTextFont(TVTPaintInfo& info,
                                               bool selection_colours) {
  TFont* font = info.Canvas->Font();
  // Starts afresh from the tree's font, because handlers change the canvas's font and their
  // changes would carry over to the next text.
  font->Assign(Font());
  if (HasOption(toHotTrack) && info.Node == HotNode()) {
    TFontStyles style = font->Style();
    style.Include(fsUnderline);
    font->SetStyle(style);
    font->SetColor(Colors()->HotColor());
  }
  // Comes after the hot-track step so that the highlight colour wins on a selected hot node, which
  // still keeps its underline.
  if (selection_colours && info.Node->Has(vsSelected) &&
      (info.PaintOptions & poDrawSelection) &&
      (Focused() || HasOption(toPopupMode)))
    font->SetColor(clHighlightText);
}

void TCustomVirtualStringTree::PaintNormalText(TVTPaintInfo& info,
                                               std::u16string text) {
  PVirtualNode node = info.Node;
  RECT r = info.ContentRect;
  r.left += TextMargin();
  r.right -= TextMargin();
  UINT align = info.Alignment == taRightJustify ? DT_RIGHT
               : info.Alignment == taCenter     ? DT_CENTER
                                                : DT_LEFT;
  UINT rtl = info.BidiMode != bdLeftToRight ? DT_RTLREADING : 0;
  UINT flags;
  bool disabled = node->Has(vsDisabled) || !Enabled();
  if (node->Has(vsMultiline)) {
    DoPaintText(node, info.Canvas, info.Column, ttNormal);
    // Set after the handler has run, so the disabled colour overrides any colour the handler
    // chose.
    if (disabled) info.Canvas->Font()->SetColor(Colors()->DisabledColor());
    flags = align | DT_NOPREFIX | DT_WORDBREAK | DT_END_ELLIPSIS |
            DT_EDITCONTROL | rtl;
  } else {
    // Taken before the handler runs, as the comparison below must see only what the handler
    // changed.
    FontKey before = KeyOf(info.Canvas->Font());
    DoPaintText(node, info.Canvas, info.Column, ttNormal);
    int ellipsis = EllipsisWidth();
    if (!(KeyOf(info.Canvas->Font()) == before)) {
      // Measured again in the handler's font; the ellipsis likewise.
      info.NodeWidth = DoTextMeasure(info.Canvas, text) + 2 * TextMargin();
      // Makes ShortenString measure the ellipsis itself, since the cached width belongs to the
      // tree's font.
      ellipsis = 0;
    }
    if (disabled) info.Canvas->Font()->SetColor(Colors()->DisabledColor());
    flags = DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE | rtl;
    // Without columns long text is clipped, never shortened.
    if (info.Column > NoColumn &&
        info.NodeWidth - 2 * TextMargin() > r.right - r.left) {
      // With a margin of 4 and a content width of 100, 92 pixels remain for the text. A NodeWidth
      // of 100 just fits; 108 needs 100 pixels and is shortened to 92.
      text = DoShortenString(info.Canvas, node, info.Column, text,
                             r.right - r.left, ellipsis);
      if (info.Alignment == taRightJustify) flags |= DT_RIGHT;
    } else {
      flags |= align;
    }
  }
  DoTextDrawing(info, text, r, flags);
}

void TCustomVirtualStringTree::PaintStaticText(TVTPaintInfo& info,
                                               const std::u16string& text) {
  PVirtualNode node = info.Node;
  // Prepared again, or the static text would inherit the font that the handler set for the normal
  // text.
  PrepareTextFont(info, HasOption(toFullRowSelect));
  DoPaintText(node, info.Canvas, info.Column, ttStatic);
  if (node->Has(vsDisabled) || !Enabled())
    info.Canvas->Font()->SetColor(Colors()->DisabledColor());
  RECT r = info.ContentRect;
  // NodeWidth already includes both margins of the normal text: with 58 and a margin of 4,
  // left-aligned static text starts 62 pixels into the content rectangle.
  if (info.Alignment == taRightJustify)
    r.right -= info.NodeWidth + TextMargin();
  else
    r.left += info.NodeWidth + TextMargin();
  DoTextDrawing(info, text, r, DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);
}

void TCustomVirtualStringTree::DoPaintNode(TVTPaintInfo& info) {
  if (!info.Node) return;
  std::u16string text = Text(info.Node, info.Column);
  if (!text.empty()) {
    PrepareTextFont(
        info, info.Column == FocusedColumn() || HasOption(toFullRowSelect));
    // Must come before the static text, because it may correct info.NodeWidth, from which
    // PaintStaticText takes its position.
    PaintNormalText(info, std::move(text));
  }
  if (Alignment() != taCenter && !info.Node->Has(vsMultiline) &&
      HasOption(toShowStaticText)) {
    std::u16string static_text;
    // Asks the owner directly instead of through CellText, so the default text is not repeated as
    // static text.
    DoGetText(info.Node, info.Column, ttStatic, static_text);
    if (!static_text.empty()) PaintStaticText(info, static_text);
  }
}

void TCustomVirtualStringTree::Dispatch(TMessage& m) {
  TBaseVirtualTree::Dispatch(m);
  if (m.Msg == CM_FONTCHANGED) {
    // Only marks the measures as stale; TextHeight or EllipsisWidth measures again when next
    // asked.
    font_measured_ = false;
    ResetAllCachedWidths();
  }
}

// ------------------------------------------------------------------ editor

void TCustomVirtualStringTree::DoCreateEditor(
    PVirtualNode node, TColumnIndex column,
    std::shared_ptr<IVTEditLink>& link) {
  TBaseVirtualTree::DoCreateEditor(node, column, link);
  // A link supplied by the base class call is kept; the plain string editor is only the fallback.
  if (!link) link = std::make_shared<TStringEditLink>();
}

}  // namespace qs

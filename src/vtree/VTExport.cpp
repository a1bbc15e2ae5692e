// The string tree's renderings as plain text, Unicode text, CSV, RTF and
// HTML: the chosen nodes in tree order, the visible columns in display
// order, each cell's text from OnGetText and its font through OnPaintText.
//
// Everything a cell holds is the owner's text, which may hold anything: CSV
// cells are quoted wherever they hold the separator, a quote or a line
// break; HTML text and attribute values are escaped; RTF text goes out as
// signed \u control words and font names are escaped.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/GlobalMem.h"
#include "platform/core/LargeBlock.h"
#include "platform/core/Locale.h"
#include "platform/gdi/WinGdi.h"
#include "platform/shell/OleClipboard.h"
#include "platform/user/Clipboard.h"
#include "vtree/VTBufferedString.h"
#include "vtree/VTStrings.h"

namespace qs {

namespace {

// The column list of an export: the visible columns in position order, or
// the one pseudo-column NoColumn.
struct ExportColumn {
  TColumnIndex index;
  TAlignment alignment;
  bool right_to_left;
  TVirtualTreeColumn* column;  // nil for the pseudo-column
};

template <typename Char>
bool Contains(std::basic_string_view<Char> s, Char c) {
  return s.find(c) != std::basic_string_view<Char>::npos;
}

// A cell by the CSV rule: plain unless it holds the separator, a double
// quote or a line break; then quoted with inner quotes doubled.
void AddCsvCell(TBufferedString& out, std::string_view text, char separator) {
  bool quote = Contains(text, separator) || Contains(text, '"') ||
               Contains(text, '\r') || Contains(text, '\n');
  if (!quote) {
    out.Add(text);
    return;
  }
  out.Add('"');
  for (size_t start = 0;;) {
    size_t q = text.find('"', start);
    out.Add(
        text.substr(start, q == std::string_view::npos ? q : q + 1 - start));
    if (q == std::string_view::npos) break;
    out.Add('"');
    start = q + 1;
  }
  out.Add('"');
}

// The same from UTF-16 text, encoded straight into the buffer.
void AddCsvCell(TBufferedString& out, std::u16string_view text,
                char separator) {
  if (static_cast<unsigned char>(separator) >= 0x80) {
    AddCsvCell(out, std::string_view(Utf16ToUtf8(text)), separator);
    return;
  }
  bool quote = false;
  for (char16_t c : text)
    if (c == char16_t(separator) || c == u'"' || c == u'\r' || c == u'\n') {
      quote = true;
      break;
    }
  if (!quote) {
    out.AddUtf8(text);
    return;
  }
  out.Add('"');
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'"') continue;
    out.AddUtf8(text.substr(start, i + 1 - start));
    out.Add('"');
    start = i + 1;
  }
  out.AddUtf8(text.substr(start));
  out.Add('"');
}

// The Unicode text rule: quoted only when the cell holds the separator,
// inner quotes as they are (what readers of this format expect).
void AddUnicodeCell(TWideBufferedString& out, std::u16string_view text,
                    char16_t separator) {
  if (!Contains(text, separator)) {
    out.Add(text);
    return;
  }
  out.Add(u'"');
  out.Add(text);
  out.Add(u'"');
}

// The markup characters as bits of the first 64 codes: most text is told
// apart from them by one test.
constexpr uint64_t kMarkupBits = (uint64_t(1) << '&') | (uint64_t(1) << '<') |
                                 (uint64_t(1) << '>') | (uint64_t(1) << '"');
template <typename Char>
bool IsMarkup(Char c) {
  return c < 64 && ((kMarkupBits >> c) & 1) != 0;
}

const char* HtmlEntity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}

void AddHtmlEscaped(TBufferedString& out, std::string_view utf8) {
  size_t start = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (!IsMarkup(static_cast<unsigned char>(utf8[i]))) continue;
    out.Add(utf8.substr(start, i - start));
    out.Add(std::string_view(HtmlEntity(utf8[i])));
    start = i + 1;
  }
  out.Add(utf8.substr(start));
}

// The same from UTF-16 text, encoded straight into the buffer: the markup
// characters are ASCII, so the runs between them never split a pair.
void AddHtmlEscaped(TBufferedString& out, std::u16string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsMarkup(text[i])) continue;
    out.AddUtf8(text.substr(start, i - start));
    out.Add(std::string_view(HtmlEntity(char(text[i]))));
    start = i + 1;
  }
  out.AddUtf8(text.substr(start));
}

// A font name inside a CSS string: quotes, backslashes and markup
// characters as CSS escapes, so that neither the string nor the style
// element can be closed by it.
std::string CssFontName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' ||
        static_cast<unsigned char>(c) < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\%X ", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string HtmlColor(TColor color) {
  COLORREF rgb = ColorToRGB(color);
  char s[8];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", GetRValue(rgb), GetGValue(rgb),
                GetBValue(rgb));
  return s;
}

// "{font: underline italic bold 9pt "Name";color:#RRGGBB;}" and the like.
std::string FontRule(TFont* font) {
  std::string rule = "{font:";
  TFontStyles style = font->Style();
  if (style.Contains(fsUnderline)) rule += " underline";
  if (style.Contains(fsItalic)) rule += " italic";
  if (style.Contains(fsBold)) rule += " bold";
  rule += ' ';
  rule += std::to_string(font->Size());
  rule += "pt \"";
  rule += CssFontName(font->Name());
  rule += "\";color:";
  rule += HtmlColor(font->Color());
  rule += ";}";
  return rule;
}

struct FontKey {
  std::string name;
  int height;
  TFontStyles style;
  TColor color;
  bool operator==(const FontKey&) const = default;
};
FontKey KeyOf(TFont* f) {
  return {f->Name(), f->Height(), f->Style(), f->Color()};
}
bool HasKey(TFont* f, const FontKey& key) {
  return f->Height() == key.height && f->Style() == key.style &&
         f->Color() == key.color && f->Name() == key.name;
}

// Whether `font` already is what Assign(source) would make of it. Each cell
// starts from the tree's font; assigning it again where no OnPaintText
// changed it cost more than the rest of the cell.
bool AssignKeeps(TFont* font, TFont* source) {
  return font->PixelsPerInch() == source->PixelsPerInch() &&
         font->Height() == source->Height() &&
         font->Color() == source->Color() && font->Style() == source->Style() &&
         font->Pitch() == source->Pitch() &&
         font->Charset() == source->Charset() && font->Name() == source->Name();
}

const char* AlignAttribute(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify:
      return " align=right";
    case taCenter:
      return " align=center";
    default:
      return " align=left";
  }
}

// Right-to-left columns show their alignment mirrored.
TAlignment Mirrored(TAlignment a, bool rtl) {
  if (!rtl) return a;
  if (a == taLeftJustify) return taRightJustify;
  if (a == taRightJustify) return taLeftJustify;
  return a;
}

// A font name in the RTF font table: control characters of RTF escaped,
// anything beyond ASCII as \u control words.
std::string RtfFontName(std::string_view utf8) {
  std::string out;
  for (char16_t c : Utf8ToUtf16(utf8)) {
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x80 && c != u';') {
      out += char(c);
    } else {
      out += "\\u" + std::to_string(c >= 0x8000 ? int(c) - 0x10000 : int(c)) +
             "\\'3f";
    }
  }
  return out;
}

// Screen pixels to twips. The display's resolution is asked of a memory DC:
// the screen's DC would have every window composed onto the screen's pixels
// first, for each column.
int Twips(int pixels) {
  HDC dc = CreateCompatibleDC(nullptr);
  int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) DeleteDC(dc);
  if (ppi <= 0) ppi = 96;
  return static_cast<int>((static_cast<long long>(pixels) * 1440 + ppi / 2) /
                          ppi);
}

// Once the first rows are written, room for all of them at their average
// length and a quarter more is reserved.
template <typename Char>
void ReserveAfterSample(TBasicBufferedString<Char>& out, size_t row,
                        size_t rows) {
  constexpr size_t kSampleRows = 64;
  if (row != kSampleRows) return;
  size_t per_row = out.Length() / kSampleRows + 1;
  size_t rest = rows - row;
  if (rest > (size_t(-1) / 4) / per_row) return;
  out.ReserveAhead(out.Length() + per_row * rest / 4 * 5);
}

}  // namespace

// ------------------------------------------------------------------ sources

PVirtualNode TCustomVirtualStringTree::GetFirstInSource(
    TVSTTextSourceType source) {
  switch (source) {
    case tstInitialized:
      return GetFirstInitialized();
    case tstCutCopySet:
      return GetFirstCutCopy();
    case tstSelected:
      return GetFirstSelected();
    case tstVisible:
      return GetFirstVisible();
    default:
      return GetFirst();
  }
}

PVirtualNode TCustomVirtualStringTree::GetNextInSource(
    PVirtualNode node, TVSTTextSourceType source) {
  switch (source) {
    case tstInitialized:
      return GetNextInitialized(node);
    case tstCutCopySet:
      return GetNextCutCopy(node);
    case tstSelected:
      return GetNextSelected(node);
    case tstVisible:
      return GetNextVisible(node);
    default:
      return GetNext(node);
  }
}

// The nodes of a source, initialised, walked once before the rendering is
// built; the owner handlers that the rendering fires then cannot change the
// tree under it. All nodes are not listed: the rendering walks the tree a
// second time, under a WalkGuard that refuses every change of its structure,
// so that it meets the same nodes in the same order. A list of a million
// nodes is 8 MB of fresh memory, which cost the first rendering of a
// process more to fault in than the walk itself.
std::vector<PVirtualNode> TCustomVirtualStringTree::SourceNodes(
    TVSTTextSourceType source, size_t& count, unsigned& max_level) {
  std::vector<PVirtualNode> nodes;
  count = 0;
  max_level = 0;
  const bool listed = source != tstAll;
  if (listed) {
    // Room for every node there is now, in memory that is only touched as
    // the list fills: growing it by doubling cost more than the walk
    // itself.
    size_t room =
        source == tstSelected ? SelectedCount() : RootNode()->TotalCount - 1;
    if (room * sizeof(PVirtualNode) >= kLargePageSize)
      room = WholeLargePagesBytes(room * sizeof(PVirtualNode)) /
             sizeof(PVirtualNode);
    nodes.reserve(room);
    AdviseLargePagesOfBlock(nodes.data(),
                            nodes.capacity() * sizeof(PVirtualNode));
  }
  for (PVirtualNode n = GetFirstInSource(source); n;
       n = GetNextInSource(n, source)) {
    if (!n->Has(vsInitialized)) InitNode(n);
    if (listed) nodes.push_back(n);
    ++count;
    max_level = std::max(max_level, GetNodeLevel(n));
  }
  return nodes;
}

namespace {

std::vector<ExportColumn> ExportColumns(TCustomVirtualStringTree* tree) {
  std::vector<ExportColumn> columns;
  TVirtualTreeColumns* all = tree->Header()->Columns();
  for (TVirtualTreeColumn* c : all->GetVisibleColumns())
    columns.push_back({static_cast<TColumnIndex>(c->Index()), c->Alignment(),
                       c->UseRightToLeftReading(), c});
  if (columns.empty())
    columns.push_back({NoColumn, tree->Alignment(),
                       tree->BiDiMode() != bdLeftToRight, nullptr});
  return columns;
}

// The nodes of a rendering in order: the source's list, or for all nodes
// the tree walked again (its structure cannot change meanwhile, and the
// first walk initialised every node and child list on the way).
class ExportNodes {
 public:
  ExportNodes(TBaseVirtualTree* tree, std::vector<PVirtualNode> list,
              size_t count)
      : tree_(tree), list_(std::move(list)), count_(count) {}
  size_t Count() const { return count_; }
  // The next node; nil after the last.
  PVirtualNode Next() {
    if (done_ == count_) return nullptr;
    ++done_;
    if (!list_.empty()) return list_[done_ - 1];
    node_ = node_ ? tree_->GetNextNoInit(node_) : tree_->GetFirstNoInit();
    return node_;
  }

 private:
  TBaseVirtualTree* tree_;
  std::vector<PVirtualNode> list_;
  size_t count_;
  size_t done_ = 0;
  PVirtualNode node_ = nullptr;
};

}  // namespace

// ------------------------------------------------------------------ text

std::string TCustomVirtualStringTree::ContentToText(TVSTTextSourceType source,
                                                    char separator) {
  unsigned max_level = 0;
  size_t count = 0;
  std::vector<PVirtualNode> list = SourceNodes(source, count, max_level);
  WalkGuard guard(this);
  ExportNodes nodes(this, std::move(list), count);
  std::vector<ExportColumn> columns = ExportColumns(this);
  bool with_columns = columns.front().index != NoColumn;
  TColumnIndex main = Header()->MainColumn();
  TBufferedString out;
  auto pad = [&](unsigned n) {
    for (unsigned i = 0; i < n; ++i) out.Add(separator);
  };
  if (with_columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
      AddCsvCell(out, Utf16ToUtf8(columns[i].column->Text()), separator);
      if (i + 1 < columns.size()) {
        if (columns[i].index == main) pad(max_level);
        out.Add(separator);
      }
    }
    out.AddNewLine();
  }
  std::u16string cell;
  for (size_t row = 0; PVirtualNode node = nodes.Next(); ++row) {
    ReserveAfterSample(out, row, nodes.Count());
    unsigned level = GetNodeLevel(node);
    if (!with_columns) {
      pad(level);
      AddCsvCell(out, std::u16string_view(CellText(node, NoColumn, cell)),
                 separator);
    } else {
      for (size_t i = 0; i < columns.size(); ++i) {
        bool is_main = columns[i].index == main;
        if (is_main) pad(level);
        AddCsvCell(out,
                   std::u16string_view(CellText(node, columns[i].index, cell)),
                   separator);
        if (is_main) pad(max_level - level);
        if (i + 1 < columns.size()) out.Add(separator);
      }
    }
    out.AddNewLine();
  }
  return out.AsString();
}

std::u16string TCustomVirtualStringTree::ContentToUnicode(
    TVSTTextSourceType source, char16_t separator) {
  unsigned max_level = 0;
  size_t count = 0;
  std::vector<PVirtualNode> list = SourceNodes(source, count, max_level);
  WalkGuard guard(this);
  ExportNodes nodes(this, std::move(list), count);
  std::vector<ExportColumn> columns = ExportColumns(this);
  bool with_columns = columns.front().index != NoColumn;
  TColumnIndex main = Header()->MainColumn();
  TWideBufferedString out;
  auto pad = [&](unsigned n) {
    for (unsigned i = 0; i < n; ++i) out.Add(separator);
  };
  if (with_columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
      out.Add(std::u16string_view(columns[i].column->Text()));
      if (i + 1 < columns.size()) {
        if (columns[i].index == main) pad(max_level);
        out.Add(separator);
      }
    }
    out.AddNewLine();
  }
  std::u16string cell;
  for (size_t row = 0; PVirtualNode node = nodes.Next(); ++row) {
    ReserveAfterSample(out, row, nodes.Count());
    unsigned level = GetNodeLevel(node);
    if (!with_columns) {
      pad(level);
      out.Add(std::u16string_view(CellText(node, NoColumn, cell)));
    } else {
      for (size_t i = 0; i < columns.size(); ++i) {
        bool is_main = columns[i].index == main;
        if (is_main) pad(level);
        AddUnicodeCell(out, CellText(node, columns[i].index, cell), separator);
        if (is_main) pad(max_level - level);
        if (i + 1 < columns.size()) out.Add(separator);
      }
    }
    out.AddNewLine();
  }
  return out.AsString();
}

// ------------------------------------------------------------------ RTF

std::string TCustomVirtualStringTree::ContentToRTF(TVSTTextSourceType source) {
  unsigned max_level = 0;
  size_t count = 0;
  std::vector<PVirtualNode> list = SourceNodes(source, count, max_level);
  WalkGuard guard(this);
  ExportNodes nodes(this, std::move(list), count);
  std::vector<ExportColumn> columns = ExportColumns(this);
  bool with_columns = columns.front().index != NoColumn;
  TColumnIndex main = Header()->MainColumn();

  std::vector<std::string> fonts;
  std::vector<COLORREF> colors;
  int current_font = -1;
  int current_color = -1;
  int current_size = -1;
  TBufferedString body;
  // The text in `font`, every code unit as a signed \u control word.
  auto text_in_font = [&](std::u16string_view text, TFont* font) {
    if (text.empty()) return;
    TFontStyles style = font->Style();
    if (style.Contains(fsUnderline)) body.Add(std::string_view("\\ul"));
    if (style.Contains(fsItalic)) body.Add(std::string_view("\\i"));
    if (style.Contains(fsBold)) body.Add(std::string_view("\\b"));
    auto f = std::find(fonts.begin(), fonts.end(), font->Name());
    int font_index = static_cast<int>(f - fonts.begin());
    if (f == fonts.end()) fonts.push_back(font->Name());
    if (font_index != current_font) {
      current_font = font_index;
      body.Add(std::string_view("\\f" + std::to_string(font_index)));
    }
    COLORREF rgb = ColorToRGB(font->Color());
    auto c = std::find(colors.begin(), colors.end(), rgb);
    int color_index = static_cast<int>(c - colors.begin());
    if (c == colors.end()) colors.push_back(rgb);
    if (color_index != current_color) {
      current_color = color_index;
      body.Add(std::string_view("\\cf" + std::to_string(color_index + 1)));
    }
    if (font->Size() != current_size) {
      current_size = font->Size();
      body.Add(std::string_view("\\fs" + std::to_string(2 * current_size)));
    }
    body.Add(' ');
    for (char16_t ch : text) {
      body.Add(std::string_view("\\u"));
      body.AddInt(ch >= 0x8000 ? int(ch) - 0x10000 : int(ch));
      body.Add(std::string_view("\\'3f"));
    }
    if (style.Contains(fsUnderline)) body.Add(std::string_view("\\ul0"));
    if (style.Contains(fsItalic)) body.Add(std::string_view("\\i0"));
    if (style.Contains(fsBold)) body.Add(std::string_view("\\b0"));
  };
  auto alignment = [&](const ExportColumn& c) {
    TAlignment a = Mirrored(c.alignment, c.right_to_left);
    if (a == taRightJustify) body.Add(std::string_view("\\qr"));
    if (a == taCenter) body.Add(std::string_view("\\qc"));
  };

  body.Add(std::string_view("\\uc1\\trowd\\trgaph70"));
  if (with_columns) {
    int x = 0;
    for (const ExportColumn& c : columns) {
      x += c.column->Width();
      body.Add(std::string_view("\\cellx" + std::to_string(Twips(x))));
    }
    body.Add(std::string_view("\\pard\\intbl"));
    for (const ExportColumn& c : columns) {
      alignment(c);
      text_in_font(c.column->Text(), Header()->Font());
      body.Add(std::string_view("\\cell"));
    }
    body.Add(std::string_view("\\row"));
  } else {
    body.Add(
        std::string_view("\\cellx" + std::to_string(Twips(ClientWidth()))));
  }
  TCanvas* canvas = Canvas();
  std::u16string cell;
  for (size_t row = 0; PVirtualNode node = nodes.Next(); ++row) {
    ReserveAfterSample(body, row, nodes.Count());
    unsigned level = GetNodeLevel(node);
    for (const ExportColumn& c : columns) {
      body.Add(std::string_view("\\pard\\intbl"));
      alignment(c);
      if (!AssignKeeps(canvas->Font(), Font())) canvas->Font()->Assign(Font());
      DoPaintText(node, canvas, c.index, ttNormal);
      if (c.index == main && level > 0) {
        for (unsigned i = 0; i < level; ++i)
          body.Add(std::string_view("\\tab"));
        body.Add(' ');
      }
      text_in_font(CellText(node, c.index, cell), canvas->Font());
      body.Add(std::string_view("\\cell"));
    }
    body.Add(std::string_view("\\row"));
  }
  body.Add(std::string_view("\\pard\\par"));

  std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl";
  for (size_t i = 0; i < fonts.size(); ++i)
    head += "{\\f" + std::to_string(i) + " " + RtfFontName(fonts[i]) + ";}";
  head += "}{\\colortbl;";
  for (COLORREF rgb : colors)
    head += "\\red" + std::to_string(GetRValue(rgb)) + "\\green" +
            std::to_string(GetGValue(rgb)) + "\\blue" +
            std::to_string(GetBValue(rgb)) + ";";
  head += '}';
  body.Prepend(head);
  body.Add('}');
  return body.AsString();
}

// ------------------------------------------------------------------ HTML

std::string TCustomVirtualStringTree::ContentToHTML(
    TVSTTextSourceType source, std::u16string_view caption) {
  unsigned max_level = 0;
  size_t count = 0;
  std::vector<PVirtualNode> list = SourceNodes(source, count, max_level);
  WalkGuard guard(this);
  ExportNodes nodes(this, std::move(list), count);
  std::vector<ExportColumn> columns = ExportColumns(this);
  bool with_columns = columns.front().index != NoColumn;
  TColumnIndex main = Header()->MainColumn();
  TBufferedString out;
  auto add = [&](std::string_view s) { out.Add(s); };

  std::string padding = "padding-left:" + std::to_string(Margin()) +
                        "px;padding-right:" + std::to_string(Margin()) + "px;";
  // Grid lines as the tree draws its lines.
  std::string border_word = LineStyle() == lsSolid ? "solid;" : "dotted;";
  add("<style type=\"text/css\">");
  out.AddNewLine();
  add(".default" + FontRule(Font()));
  out.AddNewLine();
  add(".header" + FontRule(Header()->Font()));
  out.AddNewLine();
  if (HasOption(toShowHorzGridLines))
    add(".noborder{border-style:" + border_word +
        " border-bottom:1;border-left:0;border-right:0; border-top:0;");
  else
    add(".noborder{border-style:none;");
  add(padding + "}");
  out.AddNewLine();
  add(".normalborder {border-top:none; border-left:none; ");
  add(HasOption(toShowVertGridLines) ? "border-right:1 " + border_word
                                     : std::string("border-right:none;"));
  add(HasOption(toShowHorzGridLines) ? "border-bottom:1 " + border_word
                                     : std::string("border-bottom:none;"));
  add(padding + "}</style>");
  out.AddNewLine();

  add("<table class=\"default\" bgcolor=" + HtmlColor(Color()) + " ");
  if (!caption.empty()) {
    add("caption=\"");
    AddHtmlEscaped(out, caption);
    add("\"");
  }
  if (HasBorder())
    add(" border=\"" + std::to_string(BorderWidth() + 1) + "\" frame=box");
  add(" cellspacing=\"0\" cellpadding=" + std::to_string(Margin()) + ">");
  out.AddNewLine();

  // What changes per cell is the font OnPaintText may set; the rest is
  // worked out once per column.
  struct HtmlColumn {
    bool parent_color;
    std::string color;
    std::string direction_and_alignment;
    // What follows a cell's height up to its text: the attributes, then
    // (after a colspan, if any) the closing part.
    std::string attributes;
    std::string close;
    std::string attributes_and_close;
  };
  std::vector<HtmlColumn> html_columns;
  for (const ExportColumn& c : columns) {
    HtmlColumn h;
    h.parent_color = !c.column || (c.column->Options() & coParentColor) != 0;
    h.color = c.column ? HtmlColor(c.column->Color()) : HtmlColor(Color());
    h.direction_and_alignment = c.right_to_left ? " dir=\"rtl\"" : "";
    h.direction_and_alignment +=
        AlignAttribute(Mirrored(c.alignment, c.right_to_left));
    h.attributes = "\"" + h.direction_and_alignment;
    h.close = h.parent_color ? ">" : " bgcolor=" + h.color + ">";
    h.attributes_and_close = h.attributes + h.close;
    html_columns.push_back(std::move(h));
  }
  if (with_columns) {
    add("<tr class=\"header\" style=\"" + padding + "\">");
    out.AddNewLine();
    for (size_t i = 0; i < columns.size(); ++i) {
      const ExportColumn& c = columns[i];
      add("<th height=\"" + std::to_string(Header()->Height()) + "px\"");
      add(html_columns[i].direction_and_alignment);
      if (c.index == main && max_level > 0)
        add(" colspan=\"" + std::to_string(max_level + 1) + "\"");
      add(" bgcolor=" + HtmlColor(clBtnFace) + " width=\"" +
          std::to_string(c.column->Width()) + "px\">");
      AddHtmlEscaped(out, c.column->Text());
      add("</th>");
    }
    add("</tr>");
    out.AddNewLine();
  }
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  const FontKey tree_font = KeyOf(canvas->Font());
  std::u16string cell;
  for (size_t row = 0; PVirtualNode node = nodes.Next(); ++row) {
    ReserveAfterSample(out, row, nodes.Count());
    unsigned level = GetNodeLevel(node);
    char row_height_text[24];
    char* row_height_end =
        std::to_chars(row_height_text, row_height_text + 20, NodeHeight(node))
            .ptr;
    std::memcpy(row_height_end, "px", 2);
    const std::string_view row_height(
        row_height_text, size_t(row_height_end + 2 - row_height_text));
    add(" <tr class=\"default\">\r\n");
    for (size_t i = 0; i < columns.size(); ++i) {
      const ExportColumn& c = columns[i];
      const HtmlColumn& h = html_columns[i];
      if (!AssignKeeps(canvas->Font(), Font())) canvas->Font()->Assign(Font());
      DoPaintText(node, canvas, c.index, ttNormal);
      if (c.index == main) {
        for (unsigned l = 0; l < level; ++l) {
          if (h.parent_color) {
            if (l == 0) {
              add(" <td height=\"");
              add(row_height);
              add("\">&nbsp;</td>");
            } else {
              add(" <td>&nbsp;</td>");
            }
          } else {
            add("<td class=\"noborder\" width=\"" + std::to_string(Indent()) +
                "\" height=\"" + std::string(row_height) +
                "\" bgcolor=" + h.color + ">&nbsp;</td>");
          }
        }
      }
      if (!HasKey(canvas->Font(), tree_font)) {
        add(" <td class=\"normalborder\"  style=\"");
        AddHtmlEscaped(out, std::string_view(FontRule(canvas->Font())));
        add("\" height=\"");
      } else {
        add(" <td class=\"normalborder\"  height=\"");
      }
      add(row_height);
      if (c.index == main && max_level > 0 && level < max_level) {
        add(h.attributes);
        add(" colspan=\"");
        out.AddInt(max_level - level + 1);
        add("\"");
        add(h.close);
      } else {
        add(h.attributes_and_close);
      }
      AddHtmlEscaped(out, CellText(node, c.index, cell));
      add("</td>");
    }
    add(" </tr>\r\n");
  }
  add("</table>");
  return out.AsString();
}

bool TCustomVirtualStringTree::HasBorder() {
  if (!HandleAllocated()) return true;
  LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE);
  LONG_PTR ex_style = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
  return (style & WS_BORDER) != 0 || (ex_style & WS_EX_CLIENTEDGE) != 0;
}

std::string HTMLClipboardFormat(std::string fragment) {
  static constexpr std::string_view kPrologue =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"
      "<html><head><META http-equiv=Content-Type content=\"text/html; "
      "charset=utf-8\"></head><body><!--StartFragment-->";
  static constexpr std::string_view kEpilogue =
      "<!--EndFragment--></body></html>";
  constexpr size_t kHeaderSize = 97;
  size_t start_fragment = kHeaderSize + kPrologue.size();
  size_t end_fragment = start_fragment + fragment.size();
  size_t end_html = end_fragment + kEpilogue.size();
  char header[kHeaderSize + 1];
  std::snprintf(header, sizeof header,
                "Version:1.0\r\nStartHTML:%.8zu\r\nEndHTML:%.8zu\r\n"
                "StartFragment:%.8zu\r\nEndFragment:%.8zu\r\n",
                kHeaderSize, end_html, start_fragment, end_fragment);
  const size_t fragment_size = fragment.size();
  fragment.resize(end_html);
  char* p = fragment.data();
  std::memmove(p + start_fragment, p, fragment_size);
  std::memcpy(p, header, kHeaderSize);
  std::memcpy(p + kHeaderSize, kPrologue.data(), kPrologue.size());
  std::memcpy(p + end_fragment, kEpilogue.data(), kEpilogue.size());
  return fragment;
}

HGLOBAL TCustomVirtualStringTree::RenderTextFormat(UINT format,
                                                   TVSTTextSourceType source) {
  std::string bytes;
  bool wide = false;
  std::u16string wide_text;
  if (format == CF_TEXT) {
    bytes = ContentToText(source, '\t');
  } else if (format == CF_UNICODETEXT) {
    wide_text = ContentToUnicode(source, u'\t');
    wide = true;
  } else if (format == RegisterClipboardFormatW(u"CSV")) {
    char separator[8] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLIST, separator,
                       sizeof separator) < 2)
      separator[0] = ',';
    bytes = ContentToText(source, separator[0]);
  } else if (format == RegisterClipboardFormatW(u"Rich Text Format") ||
             format == RegisterClipboardFormatW(
                           u"Rich Text Format Without Objects")) {
    return RenderRtfFormat(source);
  } else if (format == RegisterClipboardFormatW(u"HTML Format")) {
    bytes = HTMLClipboardFormat(ContentToHTML(source));
  } else {
    return nullptr;
  }
  if (wide ? wide_text.empty() : bytes.empty()) return nullptr;
  // The rendering's own buffer, its terminator included, becomes the block:
  // a copy would fault in as many bytes of fresh memory again.
  return wide ? GlobalAllocOverString(std::move(wide_text))
              : GlobalAllocOverString(std::move(bytes));
}

HGLOBAL TCustomVirtualStringTree::RenderRtfFormat(TVSTTextSourceType source) {
  const uint64_t flush = OleClipboardFlush();
  std::shared_ptr<std::string> bytes;
  if (flush != 0 && flushed_rtf_.flush == flush &&
      flushed_rtf_.source == source)
    bytes = flushed_rtf_.bytes.lock();
  if (!bytes) {
    std::string rtf = ContentToRTF(source);
    if (rtf.empty()) return nullptr;
    bytes = std::make_shared<std::string>(std::move(rtf));
    flushed_rtf_ = FlushedRendering{flush, source, bytes};
  }
  // The blocks hold the rendering; the tree keeps no more than a weak
  // reference to it. Blocks on the clipboard are only read, so the two
  // formats' blocks may share its bytes.
  return GlobalAllocOverString(std::move(bytes));
}

}  // namespace qs

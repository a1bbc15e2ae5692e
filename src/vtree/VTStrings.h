// The string tree: every cell's text is asked of the owner through
// OnGetText whenever it is painted, measured, edited or searched; the tree
// keeps no text itself, only the pixel width of each node's main-column text
// (in its internal data area, 0 = not measured).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/GlobalMem.h"
#include "vtree/VTEdit.h"
#include "vtree/VirtualTree.h"

namespace qs {

enum TVSTTextType : uint8_t { ttNormal, ttStatic };

// Which nodes an export renders.
enum TVSTTextSourceType : uint8_t {
  tstAll,
  tstInitialized,
  tstSelected,
  tstCutCopySet,
  tstVisible
};

// `fragment` (UTF-8 HTML) in the clipboard's "HTML Format" layout: the
// header of byte offsets, then the document around the fragment. The
// fragment's own string becomes the result (the text before it goes in
// place when the string has the room), so that a large rendering is not
// copied into a second fresh string.
std::string HTMLClipboardFormat(std::string fragment);

// The longest prefix of `s` whose extent plus `ellipsis_width` fits `width`
// (at most all but one character), followed by "..."; empty when nothing
// fits. A surrogate pair is never split. `ellipsis_width` 0 measures "...".
std::u16string ShortenString(HDC dc, std::u16string_view s, int width,
                             int ellipsis_width);

class TCustomVirtualStringTree : public TBaseVirtualTree {
  QS_CLASS(TCustomVirtualStringTree, TBaseVirtualTree)
 public:
  explicit TCustomVirtualStringTree(TComponent* owner);
  ~TCustomVirtualStringTree() override;

  const std::u16string& DefaultText() const { return default_text_; }
  void SetDefaultText(std::u16string_view value);

  // The cell's text: DefaultText unless OnGetText replaces it.
  std::u16string Text(PVirtualNode node, TColumnIndex column);
  // Hands the new text to the owner (OnNewText) and repaints the node.
  void SetText(PVirtualNode node, TColumnIndex column,
               std::u16string_view value);

  // The cell's text, its font and its text rectangle, for an editor.
  void GetTextInfo(PVirtualNode node, TColumnIndex column, TFont* font, RECT& r,
                   std::u16string& text) override;
  // Forgets the cached width of one node, or of every node.
  void ResetCachedWidth(PVirtualNode node) {
    if (node && node != RootNode()) WidthSlot(node) = 0;
  }
  void ResetAllCachedWidths();
  RECT InvalidateNode(PVirtualNode node) override;
  // Height of a text line and width of "..." in the tree's font.
  int TextHeight();
  int EllipsisWidth();

  // 2 x margin plus, for a non-empty text, its width in the tree's font
  // after OnPaintText (ttNormal) had its say.
  int CalculateTextWidth(TCanvas* canvas, PVirtualNode node,
                         TColumnIndex column, const std::u16string& text);

  using TGetTextEvent =
      std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                         TVSTTextType, std::u16string&)>;
  TGetTextEvent OnGetText;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, TColumnIndex,
                     TVSTTextType)>
      OnPaintText;
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                     const std::u16string&)>
      OnNewText;
  std::function<void(TBaseVirtualTree*, TCanvas*, PVirtualNode, TColumnIndex,
                     const std::u16string&, int, std::u16string&, bool&)>
      OnShortenString;

  // The incremental-search answer: 0 when the focused column's text starts
  // with `text` (exact comparison), else 1, unless OnIncrementalSearch
  // decides.
  virtual int DoIncrementalSearch(PVirtualNode node, const std::u16string& text,
                                  TColumnIndex focused_column);
  // A node's hint text (and its line breaking); also the cell tooltip's
  // text when assigned, which is otherwise the cell text.
  std::function<void(TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                     TVTTooltipLineBreakStyle&, std::u16string&)>
      OnGetHint;
  std::u16string DoGetNodeHint(PVirtualNode node, TColumnIndex column,
                               TVTTooltipLineBreakStyle& style) override;
  std::u16string DoGetNodeTooltip(PVirtualNode node, TColumnIndex column,
                                  TVTTooltipLineBreakStyle& style) override;
  // The keyboard's search asks with the focused column.
  int DoIncrementalSearch(PVirtualNode node,
                          const std::u16string& text) override {
    return DoIncrementalSearch(node, text, FocusedColumn());
  }

  // Exports (VTExport.cpp): the nodes of `source` in tree order, the
  // visible columns in display order (or the text of column -1 when none
  // is visible), lines ended by CR LF. Text, CSV and HTML are UTF-8.
  std::string ContentToText(TVSTTextSourceType source, char separator);
  std::u16string ContentToUnicode(TVSTTextSourceType source,
                                  char16_t separator);
  std::string ContentToRTF(TVSTTextSourceType source);
  std::string ContentToHTML(TVSTTextSourceType source,
                            std::u16string_view caption = {});
  // The rendering for a text clipboard format (CF_TEXT, CF_UNICODETEXT,
  // "CSV", "Rich Text Format", "Rich Text Format Without Objects", "HTML
  // Format") in a movable global block ending with a zero character; null
  // for an empty rendering or another format.
  HGLOBAL RenderTextFormat(UINT format, TVSTTextSourceType source);
  // The native data first, then the text formats: the cut or copied nodes
  // for the clipboard, the selected ones for a drag.
  HRESULT RenderOLEData(const FORMATETC& format, STGMEDIUM& medium,
                        bool for_clipboard) override;
  PVirtualNode GetFirstInSource(TVSTTextSourceType source);
  PVirtualNode GetNextInSource(PVirtualNode node, TVSTTextSourceType source);

 protected:
  void Dispatch(TMessage& m) override;
  void DoCreateEditor(PVirtualNode node, TColumnIndex column,
                      std::shared_ptr<IVTEditLink>& link) override;
  void DoPaintNode(TVTPaintInfo& paint_info) override;
  int DoGetNodeWidth(PVirtualNode node, TColumnIndex column,
                     TCanvas* canvas = nullptr) override;
  bool DoGetCellIsEmpty(PVirtualNode node, TColumnIndex column) override;
  void InitNode(PVirtualNode node) override;
  void DoForgetNode(PVirtualNode node) override;
  // Tree streams: the caption chunk (VTStream.cpp).
  void WriteChunks(TStream& stream, PVirtualNode node) override;
  bool ReadChunk(TStream& stream, int version, PVirtualNode node,
                 int chunk_type, int chunk_size) override;
  // Exports: the nodes of a source, initialised, their number and their
  // deepest level (the list is left empty for all nodes: see VTExport.cpp);
  // whether the tree's window has a border.
  std::vector<PVirtualNode> SourceNodes(TVSTTextSourceType source,
                                        size_t& count, unsigned& max_level);
  bool HasBorder();
  // Text into a buffer the caller reuses from cell to cell: a rendering of
  // many rows then makes no string per cell.
  const std::u16string& CellText(PVirtualNode node, TColumnIndex column,
                                 std::u16string& buffer);

  virtual void DoGetText(PVirtualNode node, TColumnIndex column,
                         TVSTTextType type, std::u16string& text);
  virtual void DoNewText(PVirtualNode node, TColumnIndex column,
                         const std::u16string& text);
  virtual void DoPaintText(PVirtualNode node, TCanvas* canvas,
                           TColumnIndex column, TVSTTextType type);
  virtual std::u16string DoShortenString(TCanvas* canvas, PVirtualNode node,
                                         TColumnIndex column,
                                         const std::u16string& s, int width,
                                         int ellipsis_width);
  virtual int DoTextMeasure(TCanvas* canvas, const std::u16string& text);
  virtual void DoTextDrawing(TVTPaintInfo& paint_info,
                             const std::u16string& text, RECT r, UINT flags);
  // Measures the text height and the ellipsis width in the current font.
  void MeasureFont();

 private:
  // The canvas takes the tree's font, with the hot and selected colours.
  void PrepareTextFont(TVTPaintInfo& paint_info, bool selection_colours);
  void PaintNormalText(TVTPaintInfo& paint_info, std::u16string text);
  void PaintStaticText(TVTPaintInfo& paint_info, const std::u16string& text);
  int CachedTextWidth(PVirtualNode node, TCanvas* canvas);

  uint32_t& WidthSlot(PVirtualNode node) {
    return *static_cast<uint32_t*>(InternalData(node, internal_offset_));
  }

  // Both RTF formats carry the same bytes: the rendering made for one of
  // them in a clipboard flush serves the other in the same flush.
  HGLOBAL RenderRtfFormat(TVSTTextSourceType source);
  struct FlushedRendering {
    uint64_t flush = 0;
    TVSTTextSourceType source = tstAll;
    std::weak_ptr<std::string> bytes;
  };

  int internal_offset_ = 0;
  FlushedRendering flushed_rtf_;
  std::u16string default_text_ = u"Node";
  // Nodes handed to OnNewText right now; the forget step clears them.
  std::vector<PVirtualNode> text_watch_;
  int text_height_ = 0;
  int ellipsis_width_ = 0;
  bool font_measured_ = false;
};

// The published string tree.
class TVirtualStringTree : public TCustomVirtualStringTree {
  QS_CLASS(TVirtualStringTree, TCustomVirtualStringTree)
 public:
  explicit TVirtualStringTree(TComponent* owner)
      : TCustomVirtualStringTree(owner) {}
};

}  // namespace qs

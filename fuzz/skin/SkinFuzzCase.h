// One input of the skin fuzz target, also replayed by the skin tests over
// the seed corpus: a skin container (or, after a leading 'R', an unpacked
// image that is packed first, so that mutations reach the directory and the
// description rather than dying in the compressed stream) is loaded,
// described, and every element it yields is drawn at 1 x 1, 7 x 5 and
// 64 x 64 in every way the painters draw, in each of its frames. Nothing
// may crash, hang, leak or touch memory it does not own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "LzhEncoder.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Streams.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinIni.h"
#include "skin/SkinReader.h"

namespace qs::fuzz {

// Draws one element every way, at three sizes, each frame (the first few
// and the last, and one past it).
inline void DrawEveryWay(HDC dc, TCanvas* canvas, TDataSkinObject& e) {
  TBitmap* map = e.Map.get();
  const RECT margins = ElementMargins(e);
  std::vector<int> frames;
  for (int k = 0; k <= std::min<int>(e.Frame, 4); ++k) frames.push_back(k);
  frames.push_back(e.Frame);
  frames.push_back(e.Frame + 1);
  for (RECT r : {RECT{0, 0, 1, 1}, RECT{0, 0, 7, 5}, RECT{0, 0, 64, 64}})
    for (int k : frames) {
      DrawElement(dc, r, e, k);
      DrawElement(dc, r, map, e.Stacked, !e.Tile, true, e.Frame, k, margins);
      DrawElementTiled(canvas, r, map, e.Stacked, e.Trans != 0, e.Frame, k,
                       margins);
      StretchThreePart(dc, r, map, e.Stacked, e.Frame, k, margins);
      DrawStripFrame(dc, r, map, e.Trans != 0, e.Frame, k);
      DrawFrameCentred(dc, r, map, e.Trans != 0, e.Frame, k);
    }
  auto rendered = RenderElement(RECT{0, 0, 64, 64}, map, margins, e.Stacked,
                                false, e.Frame, 1);
  DeleteObject(RegionFromBitmap(rendered.get(), 3, -2, 1, 1, 1, 0xFF00FF));
}

inline void RunSkinCase(std::span<const uint8_t> input) {
  std::vector<uint8_t> container;
  if (!input.empty() && input[0] == 'R') {
    std::span<const uint8_t> image = input.subspan(1);
    uint32_t size = uint32_t(image.size());
    container = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                 uint8_t(size >> 24)};
    std::vector<uint8_t> packed = skinpack::LzhEncode(image);
    container.insert(container.end(), packed.begin(), packed.end());
  } else {
    container.assign(input.begin(), input.end());
  }
  TSkinReader reader;
  if (!reader.LoadSkinContainer(container)) return;
  TMemoryStream text;
  std::string found;
  reader.ExtractMemberLike(".ini", text, found);
  TQuickIni ini;
  ini.LoadFromStream(text);
  TSkinDescription skin;
  skin.Load(ini, reader);

  TBitmap surface;
  surface.SetSize(64, 64);
  TCanvas* canvas = surface.Canvas();
  HDC dc = canvas->Handle();
  for (TDataSkinObject* e : std::initializer_list<TDataSkinObject*>{
           &skin.Left(), &skin.Right(), &skin.Top(), &skin.Bottom(),
           &skin.Title(), &skin.Buttons()})
    DrawEveryWay(dc, canvas, *e);
  for (const auto& b : skin.SysButtons()) DrawEveryWay(dc, canvas, *b);
  for (const auto& [name, e] : skin.Elements()) DrawEveryWay(dc, canvas, *e);
}

}  // namespace qs::fuzz

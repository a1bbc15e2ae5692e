/*
 * Paints a progress bar into an off-screen bitmap and copies it to the window's DC in one step.
 * PaintControl draws the empty bar, then the filled part, either from the same element or through
 * PaintChunks; both take its length from FilledLength, which asks the control itself. All drawing
 * assumes a horizontal bar, and a vertical one is turned just before the copy.
 */
#include "skin/SkinProgress.h"

#include <algorithm>
#include <memory>

#include "platform/core/WinBase.h"
#include "platform/ctrls/Progress.h"
#include "platform/framework/Bitmap.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

namespace {

// Null without a valid skin, the element or its bitmap; KeepsOwnLook and PaintControl both rely on
// this one test.
TDataSkinObject* ProgressElement(TSkinData* data) {
  if (!data || !data->ValidSkin()) return nullptr;
  TDataSkinObject* e = data->Skin().Element("Progress");
  return e && !e->Map->Empty() ? e : nullptr;
}

}  // namespace

TSkinProgress::TSkinProgress(TComponent* owner) : TSkinControl(owner) {}

bool TSkinProgress::KeepsOwnLook() const {
  return ProgressElement(SkinData()) == nullptr;
}

bool TSkinProgress::BeforeMessage(TMessage& m) {
  // While the skin draws the bar, these messages are answered here and never reach the base class.
  if (!KeepsOwnLook() && PaintsWholeClient(m)) return false;
  return TSkinControl::BeforeMessage(m);
}

int TSkinProgress::FilledLength(int length) const {
  const int position = int(SendMessageW(Window(), PBM_GETPOS, 0, 0));
  const int upper = int(SendMessageW(Window(), PBM_GETRANGE, FALSE, 0));
  if (position < 1 || upper < 1) return 0;
  // MulDiv rounds and keeps a 64-bit product: length 200 at position 30 of 100 gives 60. The clamp
  // covers a position above the upper limit and MulDiv's -1 on failure.
  return std::clamp(MulDiv(length, position, upper), 0, length);
}

void TSkinProgress::PaintControl(HDC dc, const RECT& rect) {
  TDataSkinObject* bar = ProgressElement(SkinData());
  if (!bar) return;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  // A vertical bar is drawn lying down and turned at the end.
  const bool vertical = WindowLong(GWL_STYLE) & PBS_VERTICAL;
  // A bar 20 wide and 200 high is drawn as 200 by 20.
  const int bw = vertical ? h : w, bh = vertical ? w : h;
  auto work = std::make_unique<TBitmap>();
  work->SetPixelFormat(pf24bit);
  work->SetSize(bw, bh);
  HDC wdc = work->Canvas()->Handle();
  const RECT all{0, 0, bw, bh};
  FillFace(wdc, all);
  const RECT margins = ElementMargins(*bar);
  TDataSkinObject* chunk = SkinData()->Skin().Element("Progress.Chunk");
  if (bar->Style == 1) {
    // Style 1 passes a frame count of 1 instead of the element's Frame, so the image is not
    // divided into empty and filled frames.
    DrawElement(wdc, all, bar->Map.get(), false, bar->Tile == 1, true, 1, 1,
                margins);
    if (chunk && !chunk->Map->Empty()) PaintChunks(wdc, bw, bh, *chunk);
  } else {
    DrawElement(wdc, all, bar->Map.get(), false, bar->Tile == 1, true,
                bar->Frame, 1, margins);
    const int filled = FilledLength(bw);
    if (filled > 0)
      DrawElement(wdc, RECT{0, 0, filled, bh}, bar->Map.get(), false,
                  bar->Tile == 1, true, bar->Frame, 2, margins);
  }
  // The turn brings the left end to the bottom, so a vertical bar fills upwards, and gives the
  // bitmap the w by h shape copied below.
  if (vertical) RotateLeft(work.get());
  BitBlt(dc, rect.left, rect.top, w, h, work->Canvas()->Handle(), 0, 0,
         SRCCOPY);
}

void TSkinProgress::PaintChunks(HDC work, int bw, int bh,
                                const TDataSkinObject& chunk) {
  const int filled = FilledLength(bw);
  if (filled <= 0) return;
  if (chunk.Tile != 1) {
    // One chunk stretched along the filled part, its ends kept.
    if (bh - 4 <= 0) return;
    StretchThreePart(work, RECT{2, 2, 2 + filled, bh - 2}, chunk.Map.get(),
                     false, chunk.Frame, 1, ElementMargins(chunk));
    return;
  }
  // Chunks side by side over the filled part.
  const int cw = chunk.FrameWidth(), ch = chunk.FrameHeight();
  // A width of 0 would keep the loop below from ever advancing.
  if (cw <= 0 || ch <= 0) return;
  // The row is exactly as wide as the filled part, so its edge cuts the last chunk: 50 pixels with
  // chunks of 12 end in a piece 2 wide.
  auto row = std::make_unique<TBitmap>();
  row->SetPixelFormat(pf24bit);
  row->SetSize(filled, ch);
  HDC rdc = row->Canvas()->Handle();
  const RECT first = chunk.FrameRect(1);
  for (int x = 0; x < filled; x += cw)
    BitBlt(rdc, x, 0, cw, ch, chunk.Map->Canvas()->Handle(), first.left,
           first.top, SRCCOPY);
  // The row is centred in height: a chunk 12 high in a bar of 20 starts at 4.
  const int x = chunk.LeftWidth + 2, y = (bh - ch) / 2;
  DrawTransparent(work, RECT{x, y, x + filled, y + ch}, row.get(),
                  kSkinKeyColor);
}

}  // namespace qs

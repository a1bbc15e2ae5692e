// TWScrollbar: a small window of the skin engine laid exactly over one of
// a control's window scroll bars (the system bars cannot be repainted from
// outside). It paints the bar from the skin's "Scrollbar", "HorzScroll" /
// "VertScroll" and "HorzScrollThumb" / "VertScrollThumb" elements and hands
// every press to the real scroll bar underneath, so the control scrolls
// exactly as a click on its own bar would scroll it.
//
// The overlay is a sibling of the scrolled window (a child of its parent),
// placed directly above it. Its skinner and it are linked by free
// notification both ways: whichever goes first, the other forgets it.
#pragma once

#include <memory>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Controls.h"

namespace qs {

class TSkinControl;
class TSkinData;

// What a skinned scroll bar shows: its direction, whether it is disabled,
// the part under the mouse (a part number of TWScrollbar) and whether it is
// pressed, and the thumb along the bar (when it has one).
struct TSkinBarLook {
  bool vertical = true;
  bool disabled = false;
  int hot_part = -1;
  bool dragging = false;
  bool thumb = false;
  int thumb_start = 0, thumb_end = 0;
};

// What decides every pixel of a skinned bar: its size, the skin, and the
// frames its look picks for the track, the arrows and the thumb. Looks
// that differ only in what the skin does not show (the page part under the
// mouse, say) give the same picture.
struct TSkinBarPicture {
  int w = 0, h = 0;
  int arrow = 0;  // the arrows' length along the bar
  const TSkinData* data = nullptr;
  unsigned serial = 0;
  bool vertical = true;
  bool disabled = false;
  int first_arrow = 0, second_arrow = 0;
  bool thumb = false;
  int thumb_start = 0, thumb_end = 0, thumb_frame = 0;
  bool operator==(const TSkinBarPicture&) const = default;
  // Equal but for the thumb.
  bool SameBack(const TSkinBarPicture& other) const;
};

TSkinBarPicture SkinBarPicture(int w, int h, int arrow, TSkinData* data,
                               const TSkinBarLook& look);

// Paints a scroll bar of w x h at (0, 0) of `dc` from the skin's
// "Scrollbar", "HorzScroll" / "VertScroll" and "HorzScrollThumb" /
// "VertScrollThumb" elements, with arrows of `arrow` pixels; without skin
// data only the face colour.
void PaintSkinScrollBar(HDC dc, int w, int h, int arrow, TSkinData* data,
                        const TSkinBarLook& look);
// The parts of PaintSkinScrollBar: the face, track and arrows of a
// picture, and its thumb over them.
void PaintSkinBarBack(HDC dc, TSkinData* data, const TSkinBarPicture& picture);
void PaintSkinBarThumb(HDC dc, TSkinData* data, const TSkinBarPicture& picture);

class TWScrollbar : public TCustomControl {
  QS_CLASS(TWScrollbar, TCustomControl)

 public:
  // Parts of the bar; the numbers are the scroll codes they send.
  static constexpr int kNone = -1, kFirstArrow = 0, kSecondArrow = 1,
                       kPageBefore = 2, kPageAfter = 3, kThumb = 5;
  // The thumb is never shorter than this.
  static constexpr int kMinThumb = 8;

  // An overlay of `skinner` for `window`'s horizontal (kind 0) or vertical
  // (kind 1) window scroll bar.
  TWScrollbar(TComponent* owner, TSkinControl* skinner, HWND window, int kind);
  ~TWScrollbar() override;

  // Lays the overlay over the bar, or hides it when the window or its bar
  // is hidden.
  void Place();
  void HideBar();
  // Paints the overlay now.
  void Redraw();

  int Kind() const { return kind_; }
  bool Vertical() const { return kind_ == 1; }
  bool Shown() const { return shown_; }
  // Where the overlay lies, in the parent's client coordinates.
  const RECT& BarRect() const { return bar_rect_; }
  int Length() const { return length_; }
  int HotPart() const { return hot_part_; }
  void SetHotPart(int part) { hot_part_ = part; }
  bool Dragging() const { return dragging_; }
  // The thumb along the bar, from its start (as the last paint laid it).
  int ThumbStart() const { return thumb_start_; }
  int ThumbEnd() const { return thumb_end_; }
  // The part under a point `at` pixels along the bar.
  int HitTest(int at) const;
  // Computes the thumb from the window's scroll information; false when
  // the bar shows no thumb.
  bool ComputeThumb();

 protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TMessage& m) override;
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // What the bar shows now.
  TSkinBarPicture CurrentPicture();
  // Puts `picture` on the screen through `dc`, over the whole bar or not.
  void Show(HDC dc, const TSkinBarPicture& picture, bool whole);
  // Brings buffer_ to `picture`, from the cached bar without its thumb.
  void Compose(const TSkinBarPicture& picture, TSkinData* data);
  // Whether no other window draws where the overlay lies, so that what it
  // last painted stays on the screen until it is invalidated.
  bool KeepsItsPixels();
  int Along(POINT client) const { return Vertical() ? client.y : client.x; }
  bool BarDisabled() const;

  TSkinControl* skinner_;
  HWND window_;
  int kind_;
  int arrow_ = 16;
  int length_ = 0;
  int thumb_start_ = 0, thumb_end_ = 0;
  bool has_thumb_ = false;
  int hot_part_ = kNone;
  bool dragging_ = false;
  POINT press_point_{};
  int press_thumb_start_ = 0;
  bool shown_ = false;
  RECT bar_rect_{};
  std::unique_ptr<TBitmap> buffer_ = std::make_unique<TBitmap>();
  // The bar without its thumb, stretched from the skin once for each size,
  // skin and state of the arrows (back_picture_'s), not at every paint.
  std::unique_ptr<TBitmap> back_ = std::make_unique<TBitmap>();
  bool back_valid_ = false;
  TSkinBarPicture back_picture_;
  // What buffer_ and the screen show.
  bool buffer_valid_ = false;
  TSkinBarPicture buffer_picture_;
  bool screen_valid_ = false;
  TSkinBarPicture screen_picture_;
};

}  // namespace qs

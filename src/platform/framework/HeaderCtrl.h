// The header wrapper over "SysHeader32": THeaderControl with its
// THeaderSections. A section's width is kept between MinWidth and MaxWidth
// while the user drags its divider (OnSectionTrack for the start, each move
// and the end) and when it is set; OnSectionResize follows a width the user
// changed. A click on a section that allows it (the control shows its
// sections as buttons) calls OnSectionClick. Owner-drawn sections are
// painted by OnDrawSection on Canvas inside the header's own WM_PAINT.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/ctrls/Header.h"
#include "platform/framework/Collections.h"
#include "platform/framework/Controls.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Panel.h"

namespace qs {

class THeaderControl;

enum THeaderSectionStyle { hsText, hsOwnerDraw };
inline constexpr std::string_view kHeaderSectionStyleNames[] = {"hsText",
                                                                "hsOwnerDraw"};
enum TSectionTrackState { tsTrackBegin, tsTrackMove, tsTrackEnd };

class THeaderSection : public TCollectionItem {
  QS_CLASS(THeaderSection, TCollectionItem)
 public:
  explicit THeaderSection(TCollection* collection);

  const std::string& Text() const { return text_; }
  void SetText(std::string_view v);
  int Width() const { return width_; }
  void SetWidth(int v);
  int MinWidth() const { return min_width_; }
  void SetMinWidth(int v);
  int MaxWidth() const { return max_width_; }
  void SetMaxWidth(int v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool AllowClick() const { return allow_click_; }
  void SetAllowClick(bool v);
  THeaderSectionStyle Style() const { return style_; }
  void SetStyle(THeaderSectionStyle v);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int v);
  // The left and right edges in the control's client coordinates.
  int Left() const;
  int Right() const { return Left() + width_; }
  // The width held between MinWidth and MaxWidth.
  int Clamp(int width) const;
  void Assign(TPersistent* source) override;
  std::string GetDisplayName() override { return text_; }

 private:
  friend class THeaderControl;
  static void PublishProperties(TPublished<THeaderSection>& p);
  std::string text_;
  int width_ = 50;
  int min_width_ = 0;
  int max_width_ = 10000;
  TAlignment alignment_ = taLeftJustify;
  bool allow_click_ = true;
  THeaderSectionStyle style_ = hsText;
  int image_index_ = -1;
};

class THeaderSections : public TCollection {
  QS_CLASS(THeaderSections, TCollection)
 public:
  explicit THeaderSections(THeaderControl* header);
  THeaderSection* Add() {
    return static_cast<THeaderSection*>(TCollection::Add());
  }
  THeaderSection* Items(int index) const {
    return static_cast<THeaderSection*>(TCollection::Items(index));
  }
  THeaderSection* operator[](int index) const { return Items(index); }
  TPersistent* GetOwner() override;

 protected:
  void Update(TCollectionItem* item) override;

 private:
  THeaderControl* header_;
};

using TSectionNotifyEvent =
    std::function<void(THeaderControl* header, THeaderSection* section)>;
using TSectionTrackEvent =
    std::function<void(THeaderControl* header, THeaderSection* section,
                       int& width, TSectionTrackState state)>;
using TDrawSectionEvent =
    std::function<void(THeaderControl* header, THeaderSection* section,
                       const RECT& rect, bool pressed)>;

class THeaderControl : public TWinControl {
  QS_CLASS(THeaderControl, TWinControl)
 public:
  explicit THeaderControl(TComponent* owner);
  ~THeaderControl() override;

  THeaderSections* Sections() { return &sections_; }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  bool HotTrack() const { return hot_track_; }
  void SetHotTrack(bool v);
  // The canvas OnDrawSection paints on (bound to the paint's DC).
  TCanvas* Canvas() { return &canvas_; }

  TSectionNotifyEvent OnSectionClick;
  TSectionNotifyEvent OnSectionResize;
  TSectionTrackEvent OnSectionTrack;
  TDrawSectionEvent OnDrawSection;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;
  virtual void DrawSection(THeaderSection* section, const RECT& rect,
                           bool pressed);

 private:
  friend class THeaderSections;
  static void PublishProperties(TPublished<THeaderControl>& p);
  // Sends every section (all == true, items re-made) or one section.
  void UpdateSections(THeaderSection* section);
  void SendSection(int index, bool insert);
  void SendImageList();
  // Answers a header notification; returns the notification's answer.
  LRESULT Notify(const NMHEADERW& nm);
  int Track(THeaderSection* section, int width, TSectionTrackState state);

  THeaderSections sections_{this};
  TControlCanvas canvas_;
  TCustomImageList* images_ = nullptr;
  TChangeLink image_link_;
  bool hot_track_ = false;
  int sent_count_ = 0;    // items the control holds
  bool setting_ = false;  // the wrapper itself is changing an item
};

}  // namespace qs

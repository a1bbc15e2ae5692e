// TSplites: a splitter bar drawn with a dotted grip texture and a small
// double-arrow mark; resizing is the framework splitter's own.
#pragma once

#include <memory>
#include <string_view>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Panel.h"

namespace qs {

enum TArrowPlace { apCenter, apLeftOrTop, apRightOrBottom };
inline constexpr std::string_view kArrowPlaceNames[] = {
    "apCenter", "apLeftOrTop", "apRightOrBottom"};

class TSplites : public TSplitter {
  QS_CLASS(TSplites, TSplitter)
 public:
  explicit TSplites(TComponent* owner);
  ~TSplites() override;

  TArrowPlace ArrowPlace() const { return arrow_place_; }
  void SetArrowPlace(TArrowPlace v);
  bool ArrowBackgr() const { return arrow_backgr_; }
  void SetArrowBackgr(bool v);

  // The mark's rectangle in client coordinates.
  RECT ArrowRect() const;

 protected:
  void Paint() override;

 private:
  static void PublishProperties(TPublished<TSplites>& p);
  bool Vertical() const { return Align() == alLeft || Align() == alRight; }
  void Build();

  TArrowPlace arrow_place_ = apCenter;
  bool arrow_backgr_ = true;
  std::unique_ptr<TBitmap> grip_;
  std::unique_ptr<TBitmap> arrow_;
  TAlign built_for_ = alClient;
  TColor built_color_ = clNone;
};

}  // namespace qs

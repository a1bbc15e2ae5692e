// TSkinListView: a list view's skinned scroll bars (as every scrolling
// control gets them) and its column header, which the list view names when
// asked with LVM_GETHEADER, skinned by the header skinner.
#pragma once

#include "skin/SkinScrollbar.h"

namespace qs {

class TSkinListView : public TSkinScrollbar {
  QS_CLASS(TSkinListView, TSkinScrollbar)

 public:
  explicit TSkinListView(TComponent* owner);
  ~TSkinListView() override;

  void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                     bool recolour, int kind) override;
  // (The header's skinner hears of skin changes from the form skinner.)
  // The header's skinner goes first, while this skinner still hears of it.
  void BeforeDestruction() override;

  // The skinner of the list view's header (null without a header).
  TSkinControl* HeaderSkinner() const { return header_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TSkinControl* header_ = nullptr;
};

}  // namespace qs

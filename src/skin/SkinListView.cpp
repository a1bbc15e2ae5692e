/*
 * Skins a list view's header window with a second skinner beside its own scroll bar skinning, and
 * lets go of that pointer whichever of the two is destroyed first.
 */
#include "skin/SkinListView.h"

#include "platform/framework/ListViewCtrl.h"

namespace qs {

TSkinListView::TSkinListView(TComponent* owner) : TSkinScrollbar(owner) {}
TSkinListView::~TSkinListView() = default;

void TSkinListView::AttachControl(TFormSkinner* form_skinner,
                                  TSkinData* skin_data, bool recolour,
                                  int kind) {
  if (Attached()) return;
  TSkinScrollbar::AttachControl(form_skinner, skin_data, recolour, kind);
  HWND header =
      reinterpret_cast<HWND>(SendMessageW(Window(), LVM_GETHEADER, 0, 0));
  // A list view without a header window answers null; header_ then stays null and just the scroll
  // bars are skinned.
  if (!header || !IsWindow(header)) return;
  // Owned here, so that it goes with the list view's skinner.
  header_ = NewSkinner(TSkinnerKind::Header, this);
  header_->FreeNotification(this);
  header_->AttachWindow(header, skin_data, form_skinner, kind);
}

void TSkinListView::BeforeDestruction() {
  if (header_) {
    TSkinControl* header = header_;
    // Cleared before the delete, so a removal notice raised by it no longer matches header_.
    header_ = nullptr;
    delete header;
  }
  TSkinScrollbar::BeforeDestruction();
}

void TSkinListView::Notification(TComponent* component, TOperation operation) {
  TSkinScrollbar::Notification(component, operation);
  if (operation == opRemove && component == header_) header_ = nullptr;
}

}  // namespace qs

// OLE drag and drop of the tree: the drag manager, which is at once the
// tree's drop target, its drop source and its view of the running drag.
#pragma once

#include <cstdint>

#include "platform/shell/DragDrop.h"

namespace qs {

class TBaseVirtualTree;

enum TDropMode { dmNowhere, dmAbove, dmOnNode, dmBelow };
enum TVTDragType { dtOLE, dtVCL };
enum TVTDragImageKind { diComplete, diMainColumnOnly, diNoImage };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// A set of drag operations.
using TDragOperations = uint8_t;
inline constexpr TDragOperations doCopy = 1 << 0;
inline constexpr TDragOperations doMove = 1 << 1;
inline constexpr TDragOperations doLink = 1 << 2;

inline constexpr IID IID_IVTDragManager{
    0xC4B25559,
    0x14DA,
    0x446B,
    {0x89, 0x01, 0x0C, 0x87, 0x90, 0x00, 0xEB, 0x16}};

class IVTDragManager : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IVTDragManager;
  virtual void ForceDragLeave() = 0;
  // The data object of the drag (made for it when there is none yet); the
  // caller gets a reference.
  virtual IDataObject* GetDataObject() = 0;
  // The tree the drag comes from when it lives in this process.
  virtual TBaseVirtualTree* GetDragSource() = 0;
  virtual bool GetDropTargetHelperSupported() = 0;
  virtual bool GetIsDropTarget() = 0;

 protected:
  ~IVTDragManager() = default;
};

class TVTDragManager
    : public TComObject<IVTDragManager, IDropSource, IDropTarget> {
 public:
  explicit TVTDragManager(TBaseVirtualTree* tree);

  // The tree is going: the manager forgets it.
  void Detach() { owner_ = nullptr; }

  void ForceDragLeave() override;
  IDataObject* GetDataObject() override;
  TBaseVirtualTree* GetDragSource() override { return drag_source_; }
  bool GetDropTargetHelperSupported() override {
    return drop_target_helper_ != nullptr;
  }
  bool GetIsDropTarget() override { return is_drop_target_; }

  HRESULT QueryContinueDrag(BOOL escape_pressed, DWORD key_state) override;
  HRESULT GiveFeedback(DWORD effect) override;

  HRESULT DragEnter(IDataObject* data, DWORD key_state, POINTL pt,
                    DWORD* effect) override;
  HRESULT DragOver(DWORD key_state, POINTL pt, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD key_state, POINTL pt,
               DWORD* effect) override;

 protected:
  ~TVTDragManager() override;

 private:
  void SetDataObject(IDataObject* data);

  TBaseVirtualTree* owner_;
  TBaseVirtualTree* drag_source_ = nullptr;
  bool is_drop_target_ = false;
  IDataObject* data_object_ = nullptr;  // one reference
  IDropTargetHelper* drop_target_helper_ = nullptr;
  bool full_dragging_ = false;
};

}  // namespace qs

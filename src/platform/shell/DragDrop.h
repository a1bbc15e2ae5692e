// Drag and drop inside the process: windows register a drop target, and
// DoDragDrop runs the modal loop that carries a data object from a drop
// source to the target under the pointer.
//
// The loop keeps (or takes) the mouse capture and takes every input message
// itself: moves find the registered window under the pointer (or its
// nearest registered ancestor), which hears DragEnter, DragOver while the
// pointer moves or rests, and DragLeave when the pointer leaves it; each
// change of the buttons or modifier keys, and Escape, asks the source's
// QueryContinueDrag whether to go on, drop or cancel. Timers, paints and
// other messages are dispatched meanwhile. On the headless display the loop
// takes the scripted input; when the script is used up, the buttons count
// as released.
//
// Files dropped from other programs do not come this way: they arrive as
// WM_DROPFILES (DragAcceptFiles).
#pragma once

#include "platform/ctrls/RichEdit.h"  // POINTL
#include "platform/gdi/WinGdi.h"
#include "platform/shell/DataObject.h"

namespace qs {

inline constexpr IID IID_IDropSource{
    0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDropTarget{
    0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline constexpr HRESULT DRAGDROP_S_DROP = HRESULT(0x00040100);
inline constexpr HRESULT DRAGDROP_S_CANCEL = HRESULT(0x00040101);
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = HRESULT(0x00040102);
inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = HRESULT(0x80040100);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = HRESULT(0x80040101);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = HRESULT(0x80040102);

inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;
inline constexpr DWORD DROPEFFECT_LINK = 4;
inline constexpr DWORD DROPEFFECT_SCROLL = 0x80000000;

// Key states of the drag calls (MK_LBUTTON ... MK_MBUTTON are WinUser's).
inline constexpr DWORD MK_ALT = 0x20;

class IDropSource : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IDropSource;
  // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL cancels.
  virtual HRESULT QueryContinueDrag(BOOL escape_pressed, DWORD key_state) = 0;
  // DRAGDROP_S_USEDEFAULTCURSORS lets the loop show its cursor for the
  // effect; S_OK means the source set one itself.
  virtual HRESULT GiveFeedback(DWORD effect) = 0;

 protected:
  ~IDropSource() = default;
};

// Points are in screen coordinates; `effect` comes in as the effects the
// source allows and goes out as what the target would do.
class IDropTarget : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IDropTarget;
  virtual HRESULT DragEnter(IDataObject* data, DWORD key_state, POINTL pt,
                            DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD key_state, POINTL pt, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD key_state, POINTL pt,
                       DWORD* effect) = 0;

 protected:
  ~IDropTarget() = default;
};

// The window takes a reference to `target` until RevokeDragDrop.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);

// Runs the drag until the source drops or cancels: DRAGDROP_S_DROP with the
// effect the target chose (within `allowed`), or DRAGDROP_S_CANCEL with
// DROPEFFECT_NONE (also when the target under the pointer at the drop would
// take nothing: it hears DragLeave instead of Drop). A failing
// QueryContinueDrag ends the drag with its result.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowed,
                   DWORD* effect);

// ---- drag image helpers
// No helper class is registered (CoCreateInstance answers
// REGDB_E_CLASSNOTREG): callers draw their own drag images. The interfaces
// are declared for them to ask with.
inline constexpr CLSID CLSID_DragDropHelper{
    0x4657278A,
    0x411B,
    0x11D2,
    {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr IID IID_IDropTargetHelper{
    0x4657278B,
    0x411B,
    0x11D2,
    {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr IID IID_IDragSourceHelper{
    0xDE5BF786,
    0x477A,
    0x11D2,
    {0x83, 0x9D, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};

struct SHDRAGIMAGE {
  SIZE sizeDragImage{};
  POINT ptOffset{};
  HBITMAP hbmpDragImage = nullptr;
  COLORREF crColorKey = 0;
};

class IDropTargetHelper : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IDropTargetHelper;
  virtual HRESULT DragEnter(HWND target, IDataObject* data, POINT* pt,
                            DWORD effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT DragOver(POINT* pt, DWORD effect) = 0;
  virtual HRESULT Drop(IDataObject* data, POINT* pt, DWORD effect) = 0;
  virtual HRESULT Show(BOOL show) = 0;

 protected:
  ~IDropTargetHelper() = default;
};

class IDragSourceHelper : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IDragSourceHelper;
  virtual HRESULT InitializeFromBitmap(SHDRAGIMAGE* image,
                                       IDataObject* data) = 0;
  virtual HRESULT InitializeFromWindow(HWND hwnd, POINT* pt,
                                       IDataObject* data) = 0;

 protected:
  ~IDragSourceHelper() = default;
};

}  // namespace qs

// TSkinData: the component a program puts on its main form to have its
// windows painted from a skin. It carries the skin container as the stored
// binary property "SkinStream" (a u32 byte count, then the container),
// loads it into a skin description (element records, colours, derived
// images), holds the switches that say which windows and controls are
// skinned and the events through which the host may veto or replace
// skinning, and the shared pieces the painters use: the menu font, the
// menu glyph images, the application's small icon as a bitmap, and the
// class map from control classes to skinner kinds.
//
// A skin loads whole or not at all: a container that is refused, lacks its
// INI description or spends more than the decode budget leaves the
// component without a valid skin; a skin file that cannot be loaded leaves
// the skin in use as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/WinTypes.h"
#include "platform/framework/Component.h"
#include "platform/framework/Sets.h"

namespace qs {

class TBitmap;
class TMemoryStream;
class TStream;
class TControl;
class TCustomImageList;
class TFont;
class TSkinData;
class TSkinDescription;
class TStringList;
class TStrings;

enum TSkinControlType : uint8_t {
  xcMainMenu,
  xcPopupMenu,
  xcMenuItem,
  xcToolbar,
  xcControlbar,
  xcCombo,
  xcCheckBox,
  xcRadioButton,
  xcProgress,
  xcScrollbar,
  xcEdit,
  xcButton,
  xcBitBtn,
  xcSpeedButton,
  xcSpin,
  xcPanel,
  xcGroupBox,
  xcStatusBar,
  xcTab,
  xcTrackBar,
  xcSystemMenu,
  xcFastReport,
};
using TSkinControlTypes = TSet<TSkinControlType>;
inline constexpr std::string_view kSkinControlTypeNames[] = {
    "xcMainMenu",   "xcPopupMenu",   "xcMenuItem", "xcToolbar",
    "xcControlbar", "xcCombo",       "xcCheckBox", "xcRadioButton",
    "xcProgress",   "xcScrollbar",   "xcEdit",     "xcButton",
    "xcBitBtn",     "xcSpeedButton", "xcSpin",     "xcPanel",
    "xcGroupBox",   "xcStatusBar",   "xcTab",      "xcTrackBar",
    "xcSystemMenu", "xcFastReport"};

enum TSkinOption : uint8_t {
  xoMDIScrollbar,
  xoMenuMerge,
  xoTransparent,
  xoPreview,
  xoParentBackGround,
  xoNoFocusRect,
  xoToolbarBK,
  xoMDIChildBorder,
  xoMenuBG,
  xoFormScrollbar,
};
using TSkinOptions = TSet<TSkinOption>;
inline constexpr std::string_view kSkinOptionNames[] = {
    "xoMDIScrollbar",     "xoMenuMerge",    "xoTransparent", "xoPreview",
    "xoParentBackGround", "xoNoFocusRect",  "xoToolbarBK",   "xoMDIChildBorder",
    "xoMenuBG",           "xoFormScrollbar"};

enum TSkinFormType : uint8_t { sfMainform, sfOnlyThisForm, sfDialog, sfDLL };
inline constexpr std::string_view kSkinFormTypeNames[] = {
    "sfMainform", "sfOnlyThisForm", "sfDialog", "sfDLL"};

// Asked before a window is skinned; `name` is its class name.
using TOnFormSkin =
    std::function<void(TObject* sender, const std::string& name, bool& skin)>;
// Before and after a window is skinned.
using TOnSkinForm =
    std::function<void(TObject* sender, HWND window, const std::string& name)>;
// Lets the host supply the skinner of a control.
using TOnSkinControl = std::function<void(
    TComponent* sender, TSkinData* skin_data, TControl* form, TControl* control,
    const std::string& control_class, TComponent*& skinned_control)>;

class TSkinData : public TComponent {
  QS_CLASS(TSkinData, TComponent)

 public:
  static constexpr const char* kVersion = "4.22.08.28";
  // A skin file larger than this is not read.
  static constexpr int64_t kMaxSkinFileSize = int64_t(128) << 20;

  explicit TSkinData(TComponent* owner);
  ~TSkinData() override;

  // ---- published properties
  bool Active() const { return active_; }
  void SetActive(bool value);
  int DisableTag() const { return disable_tag_; }
  void SetDisableTag(int tag) { disable_tag_ = tag; }
  TSkinControlTypes SkinControls() const { return skin_controls_; }
  void SetSkinControls(TSkinControlTypes value) { skin_controls_ = value; }
  TSkinOptions Options() const { return options_; }
  void SetOptions(TSkinOptions value) { options_ = value; }
  // The class map: rows "ClassName=kind", the kind compared ignoring case.
  TStringList* Skin3rd() const { return skin3rd_.get(); }
  void SetSkin3rd(TStrings* rows);
  // The kind the class map gives a class, lowercased (at most 50
  // characters), from the first row for it; false when no row names it.
  // The rows are indexed once, and again after they change.
  bool ClassKind(std::string_view class_name, std::string& kind) const;
  const std::string& SkinFile() const { return skin_file_; }
  // Loads the named skin file. One that does not exist or cannot be
  // loaded changes nothing but the name.
  void SetSkinFile(std::string_view name);
  // "(Good)" when the component holds a container, else "(none)";
  // writing it does nothing.
  std::string SkinStore() const;
  void SetSkinStore(std::string_view) {}
  TSkinFormType SkinFormtype() const { return form_type_; }
  void SetSkinFormtype(TSkinFormType type) { form_type_ = type; }
  std::string Version() const { return kVersion; }
  bool MenuUpdate() const { return menu_update_; }
  void SetMenuUpdate(bool value) { menu_update_ = value; }
  bool MenuMerge() const { return menu_merge_; }
  void SetMenuMerge(bool value) { menu_merge_ = value; }

  TOnFormSkin OnFormSkin;
  TNotifyEvent OnSkinChanged;
  TOnSkinControl OnSkinControl;
  TOnSkinForm OnBeforeSkinForm;
  TOnSkinForm OnAfterSkinForm;

  // "SkinStream", always stored.
  void DefineProperties(TFiler& filer) override;

  // Loads the container held in SkinStream; true when it gave a valid
  // skin.
  bool LoadSkin();
  // Applies the loaded skin to the windows skinned with this component.
  void ApplySkin();
  // Off while a form changes its menu: skinned frames are not painted.
  bool FramePaint() const { return frame_paint_; }
  void SetFramePaint(bool v) { frame_paint_ = v; }
  // True while a valid skin is loaded.
  bool ValidSkin() const { return valid_; }
  // The loaded skin (an empty description while there is none). Pointers
  // into it stay valid until another skin is loaded.
  TSkinDescription& Skin() const { return *skin_; }
  // Counts the skins loaded: a painter that keeps what it drew from the
  // skin compares it to know when to draw anew.
  unsigned SkinSerial() const { return skin_serial_; }
  // The container bytes.
  TMemoryStream& SkinStream() { return *skin_stream_; }

  // The veto asked before a window is skinned: OnFormSkin when assigned,
  // else "SysMonthCal32" and, with xcFastReport, classes beginning "Tfr"
  // are refused. The window becomes the current form.
  void DoFormSkin(HWND window, const std::string& class_name, bool& do_skin);
  void DoSkinChanged();
  HWND CurrentForm() const { return current_form_; }

  // Shared by the painters.
  TFont* MenuFont() const { return menu_font_.get(); }
  // The 16 x 16 menu glyphs (restore, maximise, minimise, close), white
  // transparent.
  TCustomImageList* MenuImages() const { return menu_images_.get(); }
  // The application's small icon on magenta, transparent (made by Loaded).
  TBitmap* AppIconBitmap() const { return app_icon_.get(); }
  TBitmap* ScratchBitmap() const { return scratch_.get(); }
  int MaxWidth() const { return max_width_; }
  int MaxHeight() const { return max_height_; }

  // The built-in rows of the class map, in order.
  static void BuildSkinClassMap(TStrings* rows);

 protected:
  void Loaded() override;
  // Takes the skinners using this component along.
  void BeforeDestruction() override;

 private:
  static void PublishProperties(TPublished<TSkinData>& p);
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  void ReadSkinStream(TStream& stream);
  void WriteSkinStream(TStream& stream);
  // The description of the container in `container`, or null.
  static std::unique_ptr<TSkinDescription> LoadSkinFrom(TStream& container);
  void MakeAppIconBitmap();
  void MakeMenuFont();

  bool active_ = false;
  int disable_tag_ = 99;
  TSkinControlTypes skin_controls_;
  TSkinOptions options_{xoPreview, xoToolbarBK};
  std::unique_ptr<TStringList> skin3rd_;
  std::string skin_file_;
  TSkinFormType form_type_ = sfMainform;
  bool menu_update_ = true;
  bool menu_merge_ = false;

  std::unique_ptr<TMemoryStream> skin_stream_;
  bool valid_ = false;
  bool frame_paint_ = true;
  std::unique_ptr<TSkinDescription> skin_;
  unsigned skin_serial_ = 0;
  // Skin3rd by lowercased class name (see ClassKind).
  mutable std::unordered_map<std::string, std::string> class_kinds_;
  mutable bool class_kinds_valid_ = false;
  HWND current_form_ = nullptr;
  std::unique_ptr<TFont> menu_font_;
  std::unique_ptr<TCustomImageList> menu_images_;
  std::unique_ptr<TBitmap> app_icon_;
  std::unique_ptr<TBitmap> scratch_;
  int max_width_ = 0;
  int max_height_ = 0;
};

}  // namespace qs

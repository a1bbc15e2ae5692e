/*
 * Holds one skin as container bytes and as the description decoded from them, and hands both to
 * the skin manager when something has to be painted. A container arrives from the stored stream or
 * from a named file; both paths decode it through LoadSkinFrom, and each replaced description
 * raises the serial that painters compare. Setters store their value during design and streaming,
 * and Loaded then registers the component with the manager and starts skinning. In front of each
 * call to Refresh or ReloadSkin from a setter, SetCurrentData makes this component the current
 * one. The class map is a plain row list with a lazily built index beside it.
 */
#include "skin/SkinData.h"

#include <cstring>

#include "platform/core/Module.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Persistent.h"
#include "platform/framework/Streams.h"
#include "platform/framework/Strings.h"
#include "platform/framework/SysUtils.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/WinUser.h"
#include "skin/SkinDescription.h"
#include "skin/SkinIni.h"
#include "skin/SkinManage.h"
#include "skin/SkinReader.h"

namespace qs {

namespace {

// The built-in class map, grouped by kind.
struct ClassGroup {
  const char* kind;
  std::initializer_list<const char*> classes;
};
// Order matters, because the first row for a class wins and case is ignored. TLMDGROUPBOX under
// "panel" comes before TLMDGroupBox under "groupbox", so a lookup of either spelling gives
// "panel". A class listed twice under one kind changes nothing.
const ClassGroup kClassMap[] = {
    {"scrollbar",
     {"TCategoryButtons", "TVirtualStringTree", "TVirtualDrawTree",
      "TAdvPanelGroup", "THTMLViewer", "TDBCtrlGrid", "TImageEnMView",
      "TImageEnView", "TAdvMemo", "TDBAdvMemo"}},
    {"pngbitbtn", {"TPngBitBtn"}},
    {"panel",
     {"TTBXDockablePanel", "TControlBar", "TTBDock", "TTBToolbar", "TRzGroup",
      "TLMDCalculator", "TLMDGROUPBOX", "TLMDSIMPLEPANEL", "TLMDDBCalendar",
      "TLMDButtonPanel", "TLMDLMDCalculator", "TLMDHeaderPanel",
      "TLMDTechnicalLine", "TLMDLMDClock", "TLMDTrackbar"}},
    {"combobox", {"TComboboxex",
                  "TcxDBLookupComboBox",
                  "TcxDBComboBox",
                  "TcxDBDateEdit",
                  "TcxDBImageComboBox",
                  "TcxDBCalcEdit",
                  "TcxDBBlobEdit",
                  "TcxDBPopupEdit",
                  "TcxDBFontNameComboBox",
                  "TcxDBShellComboBox",
                  "TRxLookupEdit",
                  "TRxDBLookupCombo",
                  "TRzDateTimeEdit",
                  "TRzColorEdit",
                  "TRzDateTimePicker",
                  "TRzDBDateTimeEdit",
                  "TRzDbColorEdit",
                  "TRzDBDateTimePicker",
                  "TLMDListCombobox",
                  "TLMDCheckListCombobox",
                  "TLMDHeaderListCombobox",
                  "TLMDImageCombobox",
                  "TLMDColorCombobox",
                  "TLMDFontCombobox",
                  "TLMDFontSizeCombobox",
                  "TLMDFontSizeCombobox",
                  "TLMDPrinterCombobox",
                  "TLMDDriveCombobox",
                  "TLMDCalculatorComboBox",
                  "TLMDTrackBarComboBox",
                  "TLMDCalendarComboBox",
                  "TLMDTreeComboBox",
                  "TDBLookupCombobox",
                  "TWWDBCombobox",
                  "TWWDBCombobox",
                  "TWWDBLookupCombo",
                  "TWWKeyCombo",
                  "TWWTempKeyCombo",
                  "TWWDBDateTimePicker"}},
    {"speedbutton", {"TRxSpeedButton", "TfrSpeedButton", "TfrTBButton"}},
    {"button", {"TRzButton"}},
    {"bitbtn", {"TRzBitbtn", "TLMDButton", "TcxButton"}},
    {"menubtn", {"TRzMenuButton"}},
    {"checkgroup", {"TRzCheckGroup", "TLMDCheckGroup", "TLMDDBCheckGroup"}},
    {"radiogroup",
     {"TRzRadioGroup", "TRzDBRadioGroup", "TLMDRADIOGROUP", "TLMDDBRADIOGROUP",
      "TWWRADIOGROUP", "TcxDBRadioGroup", "TcxRadioGroup"}},
    {"edit", {"TRzButtonEdit",      "TLMDCalculatorEdit", "TLMDEDIT",
              "TLMDMASKEDIT",       "TLMDBROWSEEDIT",     "TLMDEXTSPINEDIT",
              "TLMDCALENDAREDIT",   "TLMDFILEOPENEDIT",   "TLMDFILESAVEEDIT",
              "TLMDCOLOREDIT",      "TLMDDBEDIT",         "TLMDDBMASKEDIT",
              "TLMDDBEXTSPINEDIT",  "TLMDDBSPINEDIT",     "TLMDDBEDITDBLookup",
              "TLMDEDITDBLookup",   "TWWDBEDIT",          "TOVCPICTUREFIELD",
              "TOVCDBPICTUREFIELD", "TOVCSLIDEREDIT",     "TOVCDBSLIDEREDIT",
              "TOVCSIMPLEFIELD",    "TOVCDBSIMPLEFIELD",  "TO32DBFLEXEDIT",
              "TOVCNUMERICFIELD",   "TOVCDBNUMERICFIELD"}},
    {"radiobutton", {"TRzDBRadioButton", "TLMDRadiobutton"}},
    {"groupbox", {"TLMDGroupBox", "TcxGroupbox"}},
    {"checkbox",
     {"TDBCheckboxEh", "TDBCheckboxEh", "TLMDCHECKBOX", "TLMDDBCHECKBOX"}},
};

// Assembles the value byte by byte, so neither the alignment of p nor the byte order of the
// machine matters: 00 01 00 00 gives 256. Widening each byte before its shift keeps a high top
// byte from running into the sign bit of an int.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}

}  // namespace

// The owned objects are created in the initializer list, since the body and later the accessors
// use them without a null test. The loop over control types ends at xcSystemMenu, so xcFastReport
// starts switched off and a host has to include it.
TSkinData::TSkinData(TComponent* owner)
    : TComponent(owner),
      skin3rd_(std::make_unique<TStringList>()),
      skin_stream_(std::make_unique<TMemoryStream>()),
      skin_(std::make_unique<TSkinDescription>()),
      menu_font_(std::make_unique<TFont>()),
      menu_images_(std::make_unique<TImageList>(nullptr)),
      app_icon_(std::make_unique<TBitmap>()),
      scratch_(std::make_unique<TBitmap>()) {
  // Every kind of control but single menu items.
  for (int t = xcMainMenu; t <= xcSystemMenu; ++t)
    if (t != xcMenuItem) skin_controls_.Include(TSkinControlType(t));
  app_icon_->SetPixelFormat(pf24bit);
  scratch_->SetPixelFormat(pf24bit);
  BuildSkinClassMap(skin3rd_.get());
  // Installed after the built-in rows are in; filling them needs no notice because the index
  // starts out invalid. From here on a change to the rows just drops the index, and the next
  // ClassKind call rebuilds it.
  skin3rd_->OnChange = [this](TObject*) { class_kinds_valid_ = false; };
  menu_images_->SetWidth(16);
  menu_images_->SetHeight(16);
  menu_images_->GetInstRes(GetModuleHandleW(nullptr), "DEDUVUREROV", 16,
                           clWhite);
  // Measured once, at creation; nothing here updates the two values later.
  max_width_ = GetSystemMetrics(SM_CXMAXIMIZED);
  max_height_ = GetSystemMetrics(SM_CYMAXIMIZED);
}

// Defined here because the header merely forward declares the types held by unique_ptr, and
// destroying them needs their full definitions.
TSkinData::~TSkinData() = default;

void TSkinData::PublishProperties(TPublished<TSkinData>& p) {
  p.Boolean("Active", &TSkinData::Active, &TSkinData::SetActive);
  p.Ordinal("DisableTag", &TSkinData::DisableTag, &TSkinData::SetDisableTag);
  p.Set("SkinControls", kSkinControlTypeNames, &TSkinData::SkinControls,
        &TSkinData::SetSkinControls);
  p.Set("Options", kSkinOptionNames, &TSkinData::Options,
        &TSkinData::SetOptions);
  p.Object("Skin3rd", &TSkinData::Skin3rd,
           [](TSkinData& d, TStringList* rows) { d.SetSkin3rd(rows); });
  p.String("SkinFile", &TSkinData::SkinFile,
           [](TSkinData& d, const std::string& v) { d.SetSkinFile(v); });
  // The setter is empty on purpose of the property: SkinStore is a status text derived from the
  // stream, so a stored value is accepted and dropped.
  p.String("SkinStore", &TSkinData::SkinStore,
           [](TSkinData&, const std::string&) {});
  p.Enumeration("SkinFormtype", kSkinFormTypeNames, &TSkinData::SkinFormtype,
                &TSkinData::SetSkinFormtype);
  p.String("Version", &TSkinData::Version);
  p.Boolean("MenuUpdate", &TSkinData::MenuUpdate, &TSkinData::SetMenuUpdate);
  p.Boolean("MenuMerge", &TSkinData::MenuMerge, &TSkinData::SetMenuMerge);
}

// Clears the list first, so custom rows in it are lost. The update bracket groups the many
// additions into one change. Each row has the form ClassName=kind, for example TRzButton=button.
void TSkinData::BuildSkinClassMap(TStrings* rows) {
  rows->BeginUpdate();
  rows->Clear();
  for (const ClassGroup& g : kClassMap)
    for (const char* cls : g.classes)
      rows->Add(std::string(cls) + "=" + g.kind);
  rows->EndUpdate();
}

// Copies the rows into the component's own list, so the caller keeps ownership of its list; null
// empties the map.
void TSkinData::SetSkin3rd(TStrings* rows) {
  if (rows)
    skin3rd_->Assign(rows);
  else
    skin3rd_->Clear();
}

bool TSkinData::ClassKind(std::string_view class_name,
                          std::string& kind) const {
  // Both sides are lowercased before they are compared, so the kind comes back in lowercase too.
  const std::string name = LowerCase(class_name);
  // Rows in the middle of a change are read as they stand.
  if (skin3rd_->UpdateCount() > 0 || name.find('=') != std::string::npos) {
    // The index splits a row at its first equals sign, so a name that contains one cannot be found
    // there. For the name a=b the key is "a=b=", which matches the row a=b=edit and yields edit,
    // while the index would file that row under a.
    const std::string key = name + "=";
    for (int i = 0; i < skin3rd_->Count(); ++i) {
      const std::string row = LowerCase(skin3rd_->Strings(i));
      if (row.compare(0, key.size(), key) != 0) continue;
      // The kind is cut to 50 characters here and in the index below, so both ways of looking up
      // give the same answer.
      kind = row.substr(key.size(), 50);
      return true;
    }
    return false;
  }
  if (!class_kinds_valid_) {
    class_kinds_.clear();
    for (int i = 0; i < skin3rd_->Count(); ++i) {
      const std::string row = LowerCase(skin3rd_->Strings(i));
      const size_t eq = row.find('=');
      // A row without an equals sign names no kind and is left out. A row with nothing after the
      // sign stays in and yields an empty kind with a true result.
      if (eq == std::string::npos) continue;
      // The first row for a class wins.
      class_kinds_.emplace(row.substr(0, eq), row.substr(eq + 1, 50));
    }
    class_kinds_valid_ = true;
  }
  auto it = class_kinds_.find(name);
  if (it == class_kinds_.end()) return false;
  kind = it->second;
  return true;
}

std::string TSkinData::SkinStore() const {
  return skin_stream_->Bytes().empty() ? "(none)" : "(Good)";
}

// Setting the same value again does nothing. During design or streaming just the flag is stored,
// and Loaded acts on it later. For form types other than sfMainform and sfOnlyThisForm the flag is
// also all that changes.
void TSkinData::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  if (Designing() || ComponentState().Contains(csLoading)) return;
  TSkinManage* m = TSkinManage::Current();
  if (!m) return;
  switch (form_type_) {
    case sfMainform:
      if (value) {
        // Without a valid skin the manager keeps its current component, since this return comes
        // before SetCurrentData.
        if (!valid_) return;
        m->SetCurrentData(this);
        m->Refresh(srSkin, 250);
        m->MarkStarted();
      } else {
        m->SetCurrentData(this);
        m->Refresh(srUnskin, 250);
      }
      break;
    case sfOnlyThisForm:
      m->SetCurrentData(this);
      if (!value)
        m->Refresh(srUnskin, 250);
      else if (valid_)
        m->Refresh(srSkin, 250);
      break;
    default:
      break;
  }
}

// Does nothing while the component is still streaming, because Loaded does the first skinning once
// all properties are in.
void TSkinData::ApplySkin() {
  if (Designing() || ComponentState().Contains(csLoading)) return;
  TSkinManage* m = TSkinManage::Current();
  if (!m) {
    // With no manager yet, Loaded creates one through Need and registers this component. The
    // pointer has to be fetched again afterwards.
    Loaded();
    m = TSkinManage::Current();
    if (!m) return;
  }
  m->SetCurrentData(this);
  // Caption buttons hold records of the skin that was replaced.
  m->ReloadSkin();
  // The manager reloads before the skinners are told, so they repaint from the new records. With
  // no skinners there is nobody to tell.
  if (!m->Skinners().empty()) m->Refresh(srSkinChanged, 250);
}

// Deregisters while the component is still whole, ahead of the base class teardown, so the manager
// can still use it while it lets go of it.
void TSkinData::BeforeDestruction() {
  TSkinManage::RemoveSkinData(this);
  TComponent::BeforeDestruction();
}

// ---------------------------------------------------------------- loading

void TSkinData::DefineProperties(TFiler& filer) {
  TComponent::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "SkinStream", [this](TStream& s) { ReadSkinStream(s); },
      [this](TStream& s) { WriteSkinStream(s); }, true);
}

// Reads a four-byte little-endian count and then that many container bytes. A short header or a
// count below 1 leaves the present container alone; a stored count of 0x80000000 or more turns
// negative in the cast and is caught by the same test.
void TSkinData::ReadSkinStream(TStream& stream) {
  uint8_t head[4];
  if (stream.Read(head, 4) != 4) return;
  const int32_t count = int32_t(Le32(head));
  if (count < 1) return;
  // A count beyond what is stored is refused before anything is sized.
  if (count > stream.Size() - stream.Position()) {
    skin_stream_->Clear();
    valid_ = false;
    return;
  }
  skin_stream_->Clear();
  skin_stream_->SetSize(count);
  stream.ReadBuffer(skin_stream_->Memory(), count);
  skin_stream_->SetPosition(0);
  // At design time the bytes are kept undecoded, so they can be written back unchanged.
  if (!Designing()) LoadSkin();
}

// Mirrors ReadSkinStream. An empty container is written as four zero bytes, which the reader takes
// as a count of 0 and skips.
void TSkinData::WriteSkinStream(TStream& stream) {
  uint32_t count = uint32_t(skin_stream_->Size());
  uint8_t head[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                     uint8_t(count >> 24)};
  stream.WriteBuffer(head, 4);
  if (count >= 1) stream.WriteBuffer(skin_stream_->Bytes());
}

// Touches no member of the component, so a caller can decode a candidate and still keep the skin
// in use. Null stands for a refused container, a missing .ini member or a description that fails
// to load. The reader is passed along to Load and lives until it returns.
std::unique_ptr<TSkinDescription> TSkinData::LoadSkinFrom(TStream& container) {
  TSkinReader reader;
  if (!reader.LoadSkinContainer(container)) return nullptr;
  TMemoryStream description;
  std::string found;
  reader.ExtractMemberLike(".ini", description, found);
  // A container without its description is no skin.
  if (found.empty()) return nullptr;
  TQuickIni ini;
  ini.LoadFromStream(description);
  auto skin = std::make_unique<TSkinDescription>();
  if (!skin->Load(ini, reader)) return nullptr;
  return skin;
}

// Decodes the held container in place. Unlike SetSkinFile, a failure here throws the old
// description away, because the bytes it came from have already been replaced.
bool TSkinData::LoadSkin() {
  valid_ = false;
  if (Designing()) return false;
  std::unique_ptr<TSkinDescription> skin = LoadSkinFrom(*skin_stream_);
  skin_stream_->SetPosition(0);
  if (!skin) {
    // An empty description takes the place of the old one so that Skin() always has an object to
    // return. The serial rises on failure too, since anything drawn from the old skin is now out
    // of date.
    skin_ = std::make_unique<TSkinDescription>();
    ++skin_serial_;
    return false;
  }
  skin_ = std::move(skin);
  ++skin_serial_;
  valid_ = true;
  return true;
}

void TSkinData::SetSkinFile(std::string_view name) {
  // The name is stored before any check, so SkinFile reports it even when the file is missing or
  // refused.
  skin_file_ = std::string(name);
  if (Designing()) {
    // At design time a chosen file name displaces the embedded container; an empty name leaves the
    // container in place.
    if (!name.empty() && skin_stream_->Size() > 0) skin_stream_->Clear();
    return;
  }
  if (name.empty() || !FileExists(skin_file_)) return;
  // The file is loaded on the side; only a skin that loads whole replaces
  // the one in use.
  TMemoryStream file;
  try {
    TFileStream in(skin_file_, fmOpenRead | fmShareDenyNone);
    // The limit is 128 << 20, or 134217728 bytes; a file of exactly that size is still read.
    if (in.Size() > kMaxSkinFileSize) return;
    file.LoadFromStream(in);
  } catch (const Exception&) {
    return;
  }
  std::unique_ptr<TSkinDescription> skin = LoadSkinFrom(file);
  if (!skin) return;
  // From here on the decode has succeeded, so bytes, description, serial and valid flag change
  // together. Keeping the raw bytes as well lets LoadSkin decode the same skin again and
  // WriteSkinStream store it.
  skin_stream_->Clear();
  skin_stream_->WriteBuffer(file.Bytes());
  skin_stream_->SetPosition(0);
  skin_ = std::move(skin);
  ++skin_serial_;
  valid_ = true;
  ApplySkin();
}

// Runs after streaming, and also from ApplySkin when no manager exists. Components that are not on
// the main form are finished early: they enable the manager, count as started and skin their own
// form at once. The main form type installs the hook and refreshes through the manager instead.
void TSkinData::Loaded() {
  TComponent::Loaded();
  if (Designing()) return;
  TSkinManage* m = TSkinManage::Need();
  m->AddSkinData(this);
  MakeMenuFont();
  if (form_type_ != sfMainform) {
    m->SetEnabled(true);
    m->IncStarted();
    // The form is skinned here only if it already has a window; testing HandleAllocated first
    // keeps the Handle call from creating one.
    if (auto* form = dynamic_cast<TCustomForm*>(Owner());
        form && active_ && form->HandleAllocated()) {
      m->SkinWindow(form->Handle());
    }
    return;
  }
  m->InstallCbtHook();
  if (active_) {
    // Active without a valid skin falls back to False, quietly.
    if (!valid_)
      active_ = false;
    else
      m->Refresh(srSkin, 250);
  }
  // Menu items and the system menu exclude each other: with xcMainMenu in the set xcMenuItem is
  // taken out, otherwise xcSystemMenu is.
  if (skin_controls_.Contains(xcMainMenu))
    skin_controls_.Exclude(xcMenuItem);
  else
    skin_controls_.Exclude(xcSystemMenu);
  MakeAppIconBitmap();
}

void TSkinData::MakeMenuFont() {
  NONCLIENTMETRICSA metrics;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics,
                             0))
    return;
  HFONT font = CreateFontIndirectA(&metrics.lfMenuFont);
  if (!font) return;
  menu_font_->SetHandle(font);
  DeleteObject(font);
}

void TSkinData::MakeAppIconBitmap() {
  const int cx = GetSystemMetrics(SM_CXSMICON),
            cy = GetSystemMetrics(SM_CYSMICON);
  HWND app = Application ? Application->Handle() : nullptr;
  // The small icon is asked for first and the big one is the fallback. With no application window
  // or no icon at all the bitmap stays as it was.
  HICON icon = app ? reinterpret_cast<HICON>(
                         SendMessageW(app, WM_GETICON, ICON_SMALL, 0))
                   : nullptr;
  if (app && !icon)
    icon = reinterpret_cast<HICON>(SendMessageW(app, WM_GETICON, ICON_BIG, 0));
  if (!icon) return;
  app_icon_->SetPixelFormat(pf24bit);
  app_icon_->SetSize(cx, cy);
  TCanvas* canvas = app_icon_->Canvas();
  // Magenta fills the area first, so pixels the icon does not cover match the transparent colour
  // set below. 0xFF00FF reads the same in either order of red and blue.
  canvas->Brush()->SetColor(TColor(0xFF00FF));
  canvas->FillRect(RECT{0, 0, cx, cy});
  // The window still owns the icon it returned, so a copy in the wanted size is drawn and
  // destroyed, and the original is left alone.
  HICON copy = static_cast<HICON>(
      CopyImage(icon, IMAGE_ICON, cx, cy, LR_COPYFROMRESOURCE));
  if (copy) {
    DrawIconEx(canvas->Handle(), 0, 0, copy, cx, cy, 0, nullptr, DI_NORMAL);
    DestroyIcon(copy);
  }
  app_icon_->SetTransparentColor(TColor(0xFF00FF));
  app_icon_->SetTransparent(true);
}

void TSkinData::DoFormSkin(HWND window, const std::string& class_name,
                           bool& do_skin) {
  // Recorded before the decision, so CurrentForm names this window even when it is refused.
  current_form_ = window;
  if (OnFormSkin) {
    // An assigned handler replaces the built-in refusals below completely. Without one, do_skin is
    // only ever turned off, so the caller's starting value stands for other classes.
    OnFormSkin(this, class_name, do_skin);
    return;
  }
  if (SameText(class_name, "SysMonthCal32")) do_skin = false;
  // This prefix test respects case: TfrSpeedButton is refused, while TFrame is not.
  if (skin_controls_.Contains(xcFastReport) && class_name.rfind("Tfr", 0) == 0)
    do_skin = false;
}

void TSkinData::DoSkinChanged() {
  if (OnSkinChanged) OnSkinChanged(this);
}

}  // namespace qs

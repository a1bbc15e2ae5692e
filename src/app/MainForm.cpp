/*
 * Builds the main window in code and ties the folder tree, the book list and the shown book
 * together. The constructor makes the controls, then the skin, then restores the stored placement
 * and sort order, and last selects a folder or the startup book. A folder chosen in the tree runs
 * ShltrChange, which refills the list from disk and blanks the detail; a chosen row runs
 * BookSelected, which hands a copy of its record to ShowBook. Moving to another row, another
 * folder or another located book, and closing the window, first ask CommitBookChanges, and a false
 * answer keeps the user where they are. The steps share folder_, sort_column_ and
 * shown_book_path_.
 */
#include "app/MainForm.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "app/BookList.h"
#include "app/ProgramIcon.h"
#include "app/StartUp.h"
#include "controls/ALButton.h"
#include "controls/ALSkin.h"
#include "controls/DropTarget.h"
#include "controls/MMJLabel.h"
#include "controls/MagneticForm.h"
#include "controls/NotifierPopUp.h"
#include "controls/OfficePopupMenu.h"
#include "controls/ShellTree.h"
#include "controls/SimpleTimer.h"
#include "controls/Splites.h"
#include "controls/StatusBarPro.h"
#include "controls/mxGradient.h"
#include "platform/framework/Filer.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Label.h"
#include "platform/framework/Panel.h"
#include "platform/shell/ShellApi.h"
#include "platform/user/Menu.h"
#include "skin/EmbeddedSkin.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "vtree/VTHeader.h"

namespace qs {
namespace {

constexpr std::string_view S = kSettingsSection;
// LoadWindowState takes this off the height before it fits the stored layout, because the list and
// the detail area end above the status bar.
constexpr int kStatusBarHeight = 20;
// Used twice in BuildControls, as the list's height and as the top of the splitter under it; the
// two must agree for the splitter to dock below the list.
constexpr int kDefaultListHeight = 260;

// Where the folder tree starts when nothing is remembered: the home folder.
std::string HomeFolder() {
  // An unset HOME and an empty one both give "/", so the result is never an empty path.
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TPanel* Area(TComponent* owner, TWinControl* parent, TAlign align,
             TColor color = clBtnFace) {
  auto* p = new TPanel(owner);
  p->SetParent(parent);
  p->SetAlign(align);
  p->SetBevelOuter(bvNone);
  p->SetCaption("");
  p->SetColor(color);
  return p;
}

}  // namespace

TfmMainForm::TfmMainForm(TComponent* owner, TMainFormStart start)
    : TForm(owner), start_(std::move(start)) {
  Font()->SetCharset(GB2312_CHARSET);
  Font()->SetHeight(-12);
  // The controls come before the skin because BuildSkin recolours spl_div3_, and before
  // LoadWindowState, which sets the sizes of the tree, the list and the category strip.
  BuildControls();
  BuildSkin();
  // Covers a window destroyed without having been closed: SaveWindowState does nothing when
  // DoClose has already run it. The timer is dropped here so that its callback, which holds this
  // window, stops with it.
  OnDestroy = [this](TObject*) {
    SaveWindowState();
    timer_.reset();
    if (popup_) popup_->ClosePopUps();
  };

  // Creation order.
  ini_.SetFileName(start_.settings_file);
  LoadWindowState();
  drop_client_ = new TDropFilesTarget(this);
  drop_client_->SetTargetControl(pnl_client_);
  drop_client_->OnDropFiles = [this](TObject*, TDropFilesInfo* info) {
    FilesDropped(info);
  };
  drop_client_->SetEnabled(true);
  // The chapter pages' target: enabled only while a book has pages.
  drop_pages_ = new TDropFilesTarget(this);
  drop_pages_->SetTargetControl(pgc_book_);
  drop_pages_->SetEnabled(false);
  drop_pages_->OnDropFiles = drop_client_->OnDropFiles;
  AddAboutMenuItem();
  if (Application) {
    Application->SetTitle(std::string(kProgramTitle) + " v" +
                          std::string(kProgramVersion));
    SetCaption(Application->Title());
  } else {
    SetCaption(std::string(kProgramTitle) + " v" +
               std::string(kProgramVersion));
  }
  // A missing or unreadable number and one below -1 all end as -1, which means the list stays in
  // the order it was read.
  sort_column_ = std::max(ini_.ReadInteger(S, "SortColumn", -1), -1);
  if (sort_column_ >= 0) {
    // Keeps a stored number usable as a column index: a value equal to kBookColumnCount becomes 0,
    // one more becomes 1.
    sort_column_ %= kBookColumnCount;
    sort_ascending_ = ini_.ReadBool(S, "SortDirection", true);
    // -1 says that no column was coloured before. No rows exist yet; the sort order has to be
    // known at this point because the first listing, further down, sorts by it.
    ColourSortColumn(-1);
  }
  timer_ = std::make_unique<TSimpleTimer>(
      1000, [this](TObject*) { StatusTimerTick(); });
  timer_->SetEnabled(true);
  popup_ = new TNotifierPopUp(this);
  popup_->SetFont(Font());
  popup_->SetHoverFont(Font());
  popup_->SetTitleFont(Font());
  popup_->SetTimeOut(5);
  popup_->SetOptions(popup_->Options().Exclude(npoAutoOpenURL));
  magnet_ = new TsgmMagneticForm(this);
  magnet_->SetActiveSizing(true);
  magnet_->SetActiveMoving(true);
  magnet_->SetIndent(16);
  // With a startup book the remembered folder is not opened, as LocateBook selects the book's own
  // folder; listing both would read one folder for nothing.
  if (start_.startup_book.empty()) {
    std::string dir = ini_.ReadString(S, "OpenDir", HomeFolder());
    // The remembered folder may have been deleted or be on a drive that is gone, so it is checked
    // before the tree is sent there.
    if (!IsFolder(dir)) dir = HomeFolder();
    SelectFolder(dir);
  }
  if (!start_.startup_book.empty() && !LocateBook(start_.startup_book))
    TellBookNotShown(start_.startup_book);
}

// Defined here and not in the header, because the unique_ptr members need the full types of
// TSimpleTimer and TmxGradient, which the header only declares.
TfmMainForm::~TfmMainForm() = default;

void TfmMainForm::BuildControls() {
  SetBounds(0, 0, kDefaultWindowWidth, kDefaultWindowHeight);
  // The status bar: two owner-drawn panels hosting the two labels.
  status_bar_ = new TStatusBarPro(this);
  status_bar_->SetParent(this);
  status_bar_->SetAlign(alBottom);
  status_bar_->SetColor(clWhite);
  // PaintGradient takes the end colour before the begin colour, so this runs from white at the top
  // to 0xE7D0C4 at the bottom. TColor holds blue in its high byte, which makes that a pale blue.
  status_bar_->OnDrawPanel = [this](TStatusBarPro* bar, TStatusPanelPro*,
                                    const RECT& rect) {
    PaintGradient(bar->Canvas(), rect, gdNormal, gtTopToBottom,
                  TColor(0xE7D0C4), TColor(0xFFFFFF));
  };
  status_bar_->OnMouseMove = [this](TObject* sender, TShiftState, int, int) {
    ControlMouseMove(sender);
  };
  // The label is hosted by its panel, so it follows the panel's width. The widths set here are a
  // start; FormResize replaces them by halves of the real client width.
  for (int i = 0; i < 2; ++i) {
    lbl_status_[i] = new TMMJLabel(this);
    lbl_status_[i]->SetParent(status_bar_);
    lbl_status_[i]->SetStyle(csRaised);
    lbl_status_[i]->SetBorderStyle(bsBump);
    lbl_status_[i]->SetBorder(false);
    lbl_status_[i]->SetButton(false);
    lbl_status_[i]->SetAngle(0);
    lbl_status_[i]->SetTrapMouse(false);
    lbl_status_[i]->SetTransparent(true);
    lbl_status_[i]->SetCaption(" ");
    TStatusPanelPro* panel = status_bar_->Panels()->Add();
    panel->SetStyle(psOwnerDraw);
    panel->SetBevel(pbNone);
    panel->SetWidth(kDefaultWindowWidth / 2);
    panel->SetControl(lbl_status_[i]);
  }

  shell_tree_ = new TShellTree(this);
  shell_tree_->SetParent(this);
  shell_tree_->SetAlign(alLeft);
  shell_tree_->SetWidth(210);
  shell_tree_->SetRootUsePIDL(true);
  shell_tree_->SetRootPIDL(PIDL_DRIVES);
  shell_tree_->SetOptions(TVisOptions{TF_FOLDERS});
  shell_tree_->SetUpdAutoThread(false);
  shell_tree_->SetUpdAuto(false);
  shell_tree_->SetUpdAutoRec(false);
  shell_tree_->SetShowVirtualFolders(false);
  shell_tree_->SetShowIcons(true);
  shell_tree_->SetShowSharedOverlay(true);
  shell_tree_->SetShowLinkOverlay(true);
  shell_tree_->SetShowMessages(true);
  shell_tree_->SetPopupMenuMode(pmm_System);
  shell_tree_->SetReadOnly(true);
  shell_tree_->SetIndent(20);
  // Leaving a folder commits the shown book's edits; edits that could not
  // be saved and that the user keeps hold the folder.
  shell_tree_->OnChanging = [this](TObject*, TTreeNode*, bool& allow) {
    allow = CommitBookChanges();
  };
  // The listing runs inside the tree's own change event. SelectFolder depends on that: after
  // SetPath returns it looks at folder_ to learn whether the listing has happened.
  shell_tree_->OnChange = [this](TObject*, TTreeNode*) {
    ShltrChange(shell_tree_->Path());
  };
  shell_tree_->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
    // Over empty space there is no node, the cast gives null, and the status text is cleared
    // instead of keeping the last path.
    auto* node = dynamic_cast<TShellNode*>(shell_tree_->GetNodeAt(x, y));
    SetStatusText(0, node ? node->GetPath() : std::string());
  };
  // The same object as shell_tree_, seen as a plain window control; the layout code needs nothing
  // but its width.
  shltr_ = shell_tree_;
  spl_div_ = new TSplites(this);
  spl_div_->SetParent(this);
  // Placed at the tree's right edge (its width is 210) before being aligned, so that among the
  // left-aligned controls it docks after the tree and not before it.
  spl_div_->SetLeft(210);
  spl_div_->SetAlign(alLeft);
  spl_div_->SetMinSize(kMinTreeWidth);

  pnl_client_ = Area(this, this, alClient);
  pnl_client_->OnResize = [this](TObject*) { PnlClientResize(); };
  vst_book_list_ = new TVirtualStringTree(this);
  vst_book_list_->SetParent(pnl_client_);
  vst_book_list_->SetAlign(alTop);
  vst_book_list_->SetHeight(kDefaultListHeight);
  // The handlers set in here use the popup menu and its items, which BuildCategoryStrip makes
  // later; they read those pointers when a click comes, not now.
  SetupBookList();
  spl_div2_ = new TSplites(this);
  spl_div2_->SetParent(pnl_client_);
  spl_div2_->SetAlign(alTop);
  spl_div2_->SetBounds(0, kDefaultListHeight, 100, 3);
  spl_div2_->SetMinSize(kMinListHeight);
  pnl_detail_ = Area(this, pnl_client_, alClient);
  pnl_category_ = Area(this, pnl_detail_, alLeft, clWindow);
  pnl_category_->SetWidth(kMinCategoryWidth);
  pnl_category_->Constraints().SetMinWidth(kMinCategoryWidth);
  spl_div3_ = new TSplites(this);
  spl_div3_->SetParent(pnl_detail_);
  spl_div3_->SetLeft(kMinCategoryWidth);
  spl_div3_->SetAlign(alLeft);
  spl_div3_->SetMinSize(kMinCategoryWidth);
  // The skin gives it its scroll-bar colour (BuildSkin); this is the colour
  // without a skin.
  spl_div3_->SetColor(TColor(0xE7D0C4));
  BuildDetailGrid();
  BuildCategoryStrip();
  BuildBookPages();

  OnResize = [this](TObject*) { FormResize(); };
}

void TfmMainForm::BuildSkin() {
  // Made as a stored form would make it, so that its Loaded runs: the skin
  // is read, and the skin engine starts watching the program's windows.
  LoadComponents(*this, [this] {
    skin_ = new TSkinData(this);
    skin_->SetName("Skin");
    skin_->SetSkinControls(TSkinControlTypes{
        xcMainMenu, xcControlbar, xcCombo, xcCheckBox, xcRadioButton,
        xcProgress, xcScrollbar, xcEdit, xcButton, xcBitBtn, xcSpeedButton,
        xcSpin, xcPanel, xcGroupBox, xcStatusBar, xcTab, xcTrackBar,
        xcSystemMenu});
    // Each row maps a control class, before the "=", to the kind of skin element it is drawn as,
    // for classes the skin component is told about by name.
    for (const char* row : {"TALEdit=Edit", "TALMaskEdit=Edit",
                            "TAlComboBox=combobox", "TStatusBarPro=statusbar"})
      skin_->Skin3rd()->Add(row);
    ReadStoredProperty(*skin_, "SkinStream", EmbeddedSkinStream());
    skin_->SetActive(true);
  });
  // Asked after LoadComponents because the skin is read when Loaded runs at its end. Without a
  // valid skin the splitter keeps the colour BuildControls gave it.
  if (skin_->ValidSkin()) spl_div3_->SetColor(skin_->Skin().Colors().Scrollbar);
}

// ------------------------------------------------------------ window state

TWindowLayout TfmMainForm::Layout() const {
  // Filled by position, so the order must follow the fields of TWindowLayout: tree width, list
  // height, category width.
  return {shltr_->Width(), vst_book_list_->Height(), pnl_category_->Width()};
}

void TfmMainForm::LoadWindowState() {
  const TWindowStateSettings s = ReadWindowState(ini_, BoundsRect(), Layout());
  // The fixed rectangle stands in when there is no Screen object, so that the clamping below still
  // has an area to work with.
  RECT work = Screen ? Screen->WorkAreaRect() : RECT{0, 0, 1280, 770};
  // The bounds are set before the layout is fitted, because ClientWidth and ClientHeight below
  // must already be those of the restored window.
  SetBoundsRect(ClampToWorkArea(s.bounds, work));
  if (s.maximized) SetWindowState(wsMaximized);
  if (s.layout) {
    // The client area the layout must fit: the maximised one when the
    // window opens maximised.
    const int width = s.maximized ? work.right - work.left : ClientWidth();
    const int height = (s.maximized ? work.bottom - work.top : ClientHeight()) -
                       kStatusBarHeight;
    const TWindowLayout l = ClampLayout(*s.layout, width, height);
    shltr_->SetWidth(l.tree_width);
    vst_book_list_->SetHeight(l.list_height);
    pnl_category_->SetWidth(l.category_width);
  }
}

void TfmMainForm::SaveWindowState() {
  // Both DoClose and OnDestroy come here; the first call wins, so a later one cannot overwrite
  // good values with those of a window being torn down.
  if (saved_) return;
  saved_ = true;
  RECT restored = BoundsRect();
  bool maximized = false;
  if (HandleAllocated()) {
    WINDOWPLACEMENT wp{};
    // GetWindowPlacement needs the structure's size filled in beforehand.
    wp.length = sizeof wp;
    if (GetWindowPlacement(Handle(), &wp)) {
      // The normal position is the place the window returns to when it is restored. BoundsRect of
      // a maximised window would store the full-screen size as the normal one.
      restored = wp.rcNormalPosition;
      maximized = wp.showCmd == SW_SHOWMAXIMIZED || IsZoomed(Handle());
    }
  }
  WriteWindowState(ini_, restored, maximized, Layout());
}

void TfmMainForm::AddAboutMenuItem() {
  // FALSE gives this window's own copy of the system menu, which can be extended; TRUE would reset
  // it to the default one. The chosen item comes back to Dispatch as WM_SYSCOMMAND.
  HMENU menu = GetSystemMenu(Handle(), FALSE);
  if (!menu) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kAboutCommand, u"关于Quillstack...");
}

void TfmMainForm::FormResize() {
  // Status panel 0 takes half the client width, panel 1 the rest.
  if (!status_bar_) return;
  // The division rounds down and panel 1 takes the remainder: a client width of 801 gives 400 and
  // 401, leaving no uncovered pixel.
  const int half = ClientWidth() / 2;
  status_bar_->Panels()->Items(0)->SetWidth(half);
  status_bar_->Panels()->Items(1)->SetWidth(ClientWidth() - half);
}

void TfmMainForm::PnlClientResize() {
  const int width = vst_book_list_->ClientWidth();
  TVirtualTreeColumns* columns = vst_book_list_->Header()->Columns();
  // Count is checked as well, so a resize that comes before SetupBookList has added the columns
  // changes nothing. The cast drops fractions: a width of 101 at a share of 0.5 gives 50.
  for (int i = 0; i < kBookColumnCount && i < columns->Count(); ++i)
    columns->Items(i)->SetWidth(int(width * kBookColumnShares[i]));
}

void TfmMainForm::DoShow() {
  TForm::DoShow();
  // A hidden or disabled list cannot take the focus, so it is asked first; the base class has run
  // by then and the window is being shown.
  if (vst_book_list_->CanFocus()) vst_book_list_->SetFocus();
}

void TfmMainForm::DoClose(TCloseAction& action) {
  // Edits that could not be saved and that the user keeps hold the window.
  if (!CommitBookChanges()) {
    action = caNone;
    return;
  }
  // The base class may set the action to caNone. The window then stays open, nothing is saved, and
  // saved_ remains false for the real close later.
  TForm::DoClose(action);
  // The place is written while the window still has it.
  if (action != caNone) SaveWindowState();
}

void TfmMainForm::Dispatch(TMessage& m) {
  if (m.Msg == kStartEditingMessage) {
    // WParam carries the row's node. The message is posted, so editing begins after the focus
    // change that caused it has finished.
    WMStartEditing(reinterpret_cast<PVirtualNode>(m.WParam));
    return;
  }
  if (m.Msg == kBookChangedMessage) {
    // Posted for the same reason: the question opens a dialog, which should not happen in the
    // middle of showing a page.
    AskReopenChangedBook();
    return;
  }
  // The program's own command arrives unchanged; only the system's
  // commands carry detail in their low four bits (1000 is no multiple of 16).
  if (m.Msg == WM_SYSCOMMAND && m.WParam == kAboutCommand) {
    // The program's own icon, drawn for the box and gone with it.
    HICON icon = CreateProgramIcon(GetSystemMetrics(SM_CXICON));
    ShellAboutA(Handle(), Caption().c_str(), kAboutText, icon);
    if (icon) DestroyIcon(icon);
    m.Result = 0;
    return;
  }
  TForm::Dispatch(m);
}

// ------------------------------------------------------------ status

void TfmMainForm::StatusTimerTick() {
  ++timer_ticks_;
  ChapterStatusTick();
}

void TfmMainForm::ControlMouseMove(TObject* sender) {
  // A control without a hint clears the text; a sender that is no control leaves it as it was.
  if (auto* control = dynamic_cast<TControl*>(sender))
    SetStatusText(0, control->Hint());
}

void TfmMainForm::ShowPopupMessage(const std::string& text,
                                   const std::string& title) {
  popup_->SetText(text);
  popup_->SetTitle(title);
  // Blue is the high byte of a TColor, so this value is blue, not red.
  popup_->TitleFont()->SetColor(TColor(0xFF0000));
  popup_->ShowPopUp();
}

void TfmMainForm::SetStatusText(int panel, const std::string& text) {
  // The mask keeps the index inside the two-element arrays: 2 means panel 0 and 3 means panel 1.
  // status_ keeps the text as given, while the label gets a blank in front as a margin.
  status_[panel & 1] = text;
  lbl_status_[panel & 1]->SetCaption(" " + text);
}

// ------------------------------------------------------------ folder road

void TfmMainForm::SetupBookList() {
  il_icon_ = new TImageList(this);
  il_demo_ = new TImageList(this);
  AddBookImages(il_icon_, il_demo_);
  TVirtualStringTree* t = vst_book_list_;
  // The tree sets aside raw bytes for a TBookInfo in every node and knows nothing of its type.
  // AddBookNode constructs the record there and OnFreeNode destroys it; a change to one needs the
  // other.
  t->SetNodeDataSize(int(sizeof(TBookInfo)));
  t->SetImages(il_icon_);
  // Column 0 shows the book's image.
  t->OnGetImageIndex = [](TBaseVirtualTree* tree, PVirtualNode node,
                          TVTImageKind kind, TColumnIndex column, bool&,
                          int& index) {
    // The selected state is answered like the normal one so that a selected row keeps its picture;
    // other image kinds are left as the tree set them.
    const TBookInfo* info = BookOf(tree, node);
    if (info && column == 0 && (kind == ikNormal || kind == ikSelected))
      index = info->image_index;
  };
  t->SetOptions((t->Options() & ~(toShowRoot | toShowTreeLines | toShowButtons |
                                  toToggleOnDblClick)) |
                toFullRowSelect | toRightClickSelect | toHotTrack);
  TVTHeader* header = t->Header();
  header->SetOptions(header->Options() | hoVisible | hoAutoResize |
                     hoShowSortGlyphs | hoHotTrack);
  header->Font()->Assign(Font());
  for (int i = 0; i < kBookColumnCount; ++i) {
    TVirtualTreeColumn* c = header->Columns()->Add();
    c->SetText(kBookColumnCaptions[i]);
    c->SetWidth(100);
    c->SetOptions(c->Options() | coParentColor);
    if (i == 3) c->SetAlignment(taRightJustify);
  }
  // No single column is to soak up the spare width, since PnlClientResize shares it among them by
  // kBookColumnShares.
  header->SetAutoSizeIndex(NoColumn);
  t->OnFreeNode = [](TBaseVirtualTree* tree, PVirtualNode node) {
    // Called by hand because the record was built with placement new; without it the strings
    // inside would leak when the node's memory goes.
    if (TBookInfo* info = BookOf(tree, node)) info->~TBookInfo();
  };
  t->OnGetText = [](TBaseVirtualTree* tree, PVirtualNode node,
                    TColumnIndex column, TVSTTextType, std::u16string& text) {
    if (const TBookInfo* info = BookOf(tree, node))
      text = BookColumnText(*info, column);
  };
  // A row's hint: the book's name, author, maker and contact lines and its
  // path, one to a line.
  t->SetHintMode(hmHint);
  t->SetShowHint(true);
  t->OnGetHint = [](TBaseVirtualTree* tree, PVirtualNode node, TColumnIndex,
                    TVTTooltipLineBreakStyle&, std::u16string& text) {
    if (const TBookInfo* info = BookOf(tree, node))
      text = u"书名：" + info->name + u"\r" + info->author + u"\r" +
             info->maker + u"\r" + info->contact + u"\r路径：" +
             Utf8ToUtf16(info->full_path);
  };
  t->OnCompareNodes = [](TBaseVirtualTree* tree, PVirtualNode a, PVirtualNode b,
                         TColumnIndex column, int& result) {
    const TBookInfo* x = BookOf(tree, a);
    const TBookInfo* y = BookOf(tree, b);
    // A row without a record compares equal to any other. The comparison takes no account of
    // direction, which is given to SortTree.
    result = x && y ? CompareBooks(*x, *y, column) : 0;
  };
  t->OnHeaderClick = [this](TVTHeader*, TColumnIndex column,
                            TMouseButton button, TShiftState, int, int) {
    if (button == mbLeft) BookListHeaderClick(column);
  };
  // Clearing the selection can report a null node; BookSelected ignores it, so the shown book
  // stays.
  t->OnChange = [this](TBaseVirtualTree*, PVirtualNode node) {
    BookSelected(node, false);
  };
  t->OnFocusChanging = [this](TBaseVirtualTree*, PVirtualNode old_node,
                              PVirtualNode new_node, TColumnIndex, TColumnIndex,
                              bool& allowed) {
    // Focus moving between columns of one row leaves no book, so no commit is made and `allowed`
    // stays as it came.
    if (old_node == new_node) return;
    allowed = CommitBookChanges();
    // A click has cleared the selection before asking: the book kept (its
    // edits could not be saved) keeps its row selected.
    if (!allowed && old_node && !vst_book_list_->Selected(old_node)) {
      vst_book_list_->ClearSelection();
      vst_book_list_->SetSelected(old_node, true);
    }
  };
  t->OnBeforeCellPaint = [this](TBaseVirtualTree* tree, TCanvas* canvas,
                                PVirtualNode node, TColumnIndex,
                                const RECT& rect) {
    // Selected rows are skipped so that the gradient does not cover the selection colour.
    if (!tree->Selected(node))
      PaintGradient(canvas, rect, gdNormal, gtTopToBottom, TColor(0xE7D0C4),
                    TColor(0xFFFFFF));
  };
  t->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x,
                        int y) {
    if (button != mbRight) return;
    // The items act on the shown book: only its row offers them.
    const TBookInfo* info =
        BookOf(vst_book_list_, vst_book_list_->GetNodeAt(x, y));
    // A click on empty space gives no record, and a click on another row a different path; the
    // menu still opens then, with both items greyed.
    const bool on_shown = info && !shown_book_path_.empty() &&
                          info->full_path == shown_book_path_;
    mi_save_file_->SetEnabled(on_shown);
    mi_delete_file_->SetEnabled(on_shown);
    pm_book_list_->PopupAtCursor();
  };
  t->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
    PVirtualNode node = vst_book_list_->GetNodeAt(x, y);
    const TBookInfo* info = BookOf(vst_book_list_, node);
    SetStatusText(0, info ? info->full_path : std::string());
  };
}

void TfmMainForm::BuildCategoryStrip() {
  SetupCategoryStrip();
  // The buttons, bottom up.
  auto button = [this](const char* caption) {
    auto* b = new TALButton(this);
    b->SetParent(pnl_category_);
    b->SetAlign(alBottom);
    b->SetHeight(24);
    b->SetCaption(caption);
    b->OnPaint = [](TObject* sender, bool& cont) {
      PaintALControl(sender, cont);
    };
    // Disabled until a book is shown; EnableBookButtons then sets all three together.
    b->SetEnabled(false);
    return b;
  };
  btn_reload_ = button("取消修改");
  // The hint feeds ControlMouseMove, which shows it in the status bar while the pointer is over
  // the button.
  btn_reload_->SetHint("取消修改");
  btn_reload_->OnMouseMove = [this](TObject* sender, TShiftState, int, int) {
    ControlMouseMove(sender);
  };
  btn_save_ = button("保存为文本文件");
  btn_delete_ = button("删除");

  pm_book_list_ = new TOfficePopupMenu(this);
  mi_save_file_ = new TMenuItem(this);
  mi_save_file_->SetCaption("保存为文本文件");
  pm_book_list_->Items()->Add(mi_save_file_);
  mi_delete_file_ = new TMenuItem(this);
  mi_delete_file_->SetCaption("删除");
  pm_book_list_->Items()->Add(mi_delete_file_);
}

void TfmMainForm::EnableBookButtons() {
  // An empty shown_book_path_ is the sign that no book is shown, so this has to run after that
  // path changes.
  const bool shown = !shown_book_path_.empty();
  btn_delete_->SetEnabled(shown);
  btn_save_->SetEnabled(shown);
  btn_reload_->SetEnabled(shown);
}

void TfmMainForm::PaintALControl(TObject* sender, bool& cont) {
  // Each routine acts only on its own class.
  SkinALEdit(sender, cont, true);
  SkinALMaskEdit(sender, cont, true);
  SkinALComboBox(sender, cont, true);
  SkinALButton(sender, cont, true);
}

void TfmMainForm::PaintGradient(TCanvas* canvas, const RECT& rect,
                                int direction, int style, TColor end_colour,
                                TColor begin_colour) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // All six values must match, as the cached rendering depends on each of them. The position is
  // not among them, so cells of equal size share one gradient wherever they lie.
  auto same = [&](const TGradientCache& g) {
    return g.width == w && g.height == h && g.direction == direction &&
           g.style == style && g.end_colour == end_colour &&
           g.begin_colour == begin_colour;
  };
  auto it = std::find_if(gradients_.begin(), gradients_.end(), same);
  if (it == gradients_.end()) {
    // A handful of sizes are in use at a time; a resize starts afresh.
    constexpr size_t kMaxGradients = 16;
    // The seventeenth distinct gradient empties the whole cache and becomes its first entry; the
    // ones still in use are made again at their next paint.
    if (gradients_.size() >= kMaxGradients) gradients_.clear();
    auto gradient = std::make_unique<TmxGradient>();
    gradient->SetBeginColor(begin_colour);
    gradient->SetEndColor(end_colour);
    gradient->SetDrawStyle(TmxGradientStyle(style));
    gradient->SetDirection(TmxGradientDirection(direction));
    // Filled by position: direction comes before style, as in TGradientCache.
    gradients_.push_back({w, h, direction, style, end_colour, begin_colour,
                          std::move(gradient)});
    // The old iterator pointed at the end, and clear or push_back has made it invalid, so it is
    // taken anew.
    it = gradients_.end() - 1;
  }
  it->gradient->Draw(canvas, rect);
}

// The data is untyped, so the cast holds only for nodes that AddBookNode filled. A null node gives
// null, which lets callers pass the result of GetNodeAt directly.
TBookInfo* TfmMainForm::BookOf(TBaseVirtualTree* tree, PVirtualNode node) {
  if (!node) return nullptr;
  return static_cast<TBookInfo*>(tree->GetNodeData(node));
}

PVirtualNode TfmMainForm::AddBookNode(const TBookInfo& info) {
  PVirtualNode node = vst_book_list_->AddChild(nullptr);
  // Constructs the record in the node's raw memory. A plain assignment would treat unconstructed
  // bytes as existing strings; nothing may read the row before this line.
  new (vst_book_list_->GetNodeData(node)) TBookInfo(info);
  return node;
}

// Copies the records in display order, so index i is the i-th node from the top; LocateBook turns
// an index back into a node by that rule.
std::vector<TBookInfo> TfmMainForm::Books() {
  std::vector<TBookInfo> out;
  for (PVirtualNode n = vst_book_list_->GetFirst(); n;
       n = vst_book_list_->GetNextSibling(n)) {
    out.push_back(*BookOf(vst_book_list_, n));
  }
  return out;
}

// Found by walking the list from the top, so it counts rows in their present sort order; with no
// focused node nothing matches and the result is -1.
int TfmMainForm::FocusedRow() {
  PVirtualNode focused = vst_book_list_->FocusedNode();
  int i = 0;
  for (PVirtualNode n = vst_book_list_->GetFirst(); n;
       n = vst_book_list_->GetNextSibling(n), ++i) {
    if (n == focused) return i;
  }
  return -1;
}

void TfmMainForm::BookSelected(PVirtualNode node, bool force) {
  const TBookInfo* info = BookOf(vst_book_list_, node);
  if (!info) return;
  // Choosing the shown book again would reload it and lose the place in it; `force` skips this
  // test.
  if (!force && SamePath(info->full_path, shown_book_path_)) return;
  // ShowBook gets a copy, so the record it works from stays intact even if the row is changed or
  // freed during the call.
  const TBookInfo copy = *info;
  ShowBook(&copy);
}

// This body asks for no commit of pending edits: the tree's OnChanging and LocateBook do so before
// they get here, and another caller must do the same.
void TfmMainForm::ShltrChange(const std::string& folder) {
  if (folder.empty()) return;
  folder_ = folder;
  ini_.WriteString(S, "OpenDir", folder);
  // The bracket closes whatever happens on the road.
  struct Bracket {
    // Repainting stays off from Clear to the last step; the destructor turns it on again even when
    // listing or sorting throws, as a missing EndUpdate would leave the list frozen.
    TBaseVirtualTree* t;
    explicit Bracket(TBaseVirtualTree* tree) : t(tree) { t->BeginUpdate(); }
    ~Bracket() { t->EndUpdate(); }
  } bracket(vst_book_list_);
  vst_book_list_->Clear();
  ListFolderBooks(folder, book_,
                  [this](const TBookInfo& info) { AddBookNode(info); });
  if (sort_column_ >= 0) SortBooks();
  // A new listing has no chosen row, so the detail area is set to a blank record instead of a book
  // from the previous folder.
  ShowBook(nullptr);
}

void TfmMainForm::SortBooks() {
  if (sort_column_ < 0) return;
  vst_book_list_->SortTree(sort_column_,
                           sort_ascending_ ? sdAscending : sdDescending);
}

void TfmMainForm::ColourSortColumn(int old_column) {
  TVirtualTreeColumns* columns = vst_book_list_->Header()->Columns();
  // The old column is reset before the new one is coloured. When the sorted column is clicked
  // again both are the same, and the later colour must win.
  if (old_column >= 0 && old_column < columns->Count()) {
    TVirtualTreeColumn* c = columns->Items(old_column);
    c->SetOptions(c->Options() | coParentColor);
  }
  if (sort_column_ >= 0 && sort_column_ < columns->Count())
    columns->Items(sort_column_)->SetColor(kSortColumnColor);
  vst_book_list_->Header()->SetSortColumn(sort_column_);
  vst_book_list_->Header()->SetSortDirection(sort_ascending_ ? sdAscending
                                                             : sdDescending);
}

void TfmMainForm::BookListHeaderClick(int column) {
  // A click beside the columns reports a negative index and is ignored.
  if (column < 0 || column >= kBookColumnCount) return;
  const int old_column = sort_column_;
  // With column 2 sorted ascending, a click on 2 makes it descending, and a click on 0 then sorts
  // column 0 ascending.
  if (column != sort_column_) {
    sort_column_ = column;
    sort_ascending_ = true;
  } else {
    sort_ascending_ = !sort_ascending_;
  }
  ColourSortColumn(old_column);
  SortBooks();
  ini_.WriteInteger(S, "SortColumn", sort_column_);
  ini_.WriteBool(S, "SortDirection", sort_ascending_);
}

void TfmMainForm::SelectFolder(const std::string& folder) {
  // The tree lists the folder from its change event, inside this call; a
  // folder it shows already (or cannot reach) is listed here.
  const std::string before = folder_;
  shell_tree_->SetPath(folder);
  // An unchanged folder_ means the change event listed nothing new. Without this test a changed
  // folder would be read twice.
  if (folder_ == before) ShltrChange(folder);
}

bool TfmMainForm::LocateBook(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  // Leaving the shown book: its edits are written first (or kept, and the
  // book stays).
  if (!CommitBookChanges()) return false;
  // "/a/b.jar" gives "/a", "/b.jar" gives "/" and "b.jar" gives ".", so the folder is never empty.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos
                                 ? "."
                                 : (slash == 0 ? "/" : path.substr(0, slash));
  auto find = [&] {
    const std::vector<TBookInfo> rows = Books();
    const int row = FindBookRow(rows, path);
    if (row < 0) return false;
    PVirtualNode node = vst_book_list_->GetFirst();
    // Nothing may sort or refill the list between Books and this walk, since `row` counts the
    // order Books saw.
    for (int i = 0; i < row; ++i) node = vst_book_list_->GetNextSibling(node);
    vst_book_list_->EndEditNode();
    vst_book_list_->ClearSelection();
    vst_book_list_->SetFocusedNode(node);
    // Selecting the row raises the list's OnChange, and BookSelected then shows the book; the
    // focus is moved first, so its commit check comes before that.
    vst_book_list_->SetSelected(node, true);
    return true;
  };
  const bool same_folder = !folder_.empty() && SamePath(folder_, folder);
  // A folder listed just now is up to date, so a miss after it is final; a listing from earlier
  // gets one second reading below.
  if (!same_folder) SelectFolder(folder);
  if (find()) return true;
  // The folder was listed before this book came: list it again.
  if (same_folder) {
    ShltrChange(folder);
    return find();
  }
  return false;
}

}  // namespace qs

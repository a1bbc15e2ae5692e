// The program's only window: the folder tree on the left, the book list of
// the chosen folder on the right, below it the category strip with the
// buttons and the book's detail grid or chapter pages, and the status bar.
// It remembers its place, its layout, the folder and the list's sort order
// in the settings file.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ChapterText.h"
#include "app/IniUnt.h"
#include "app/WindowState.h"
#include "ebook/JarBook.h"
#include "platform/framework/Forms.h"
#include "vtree/VTStrings.h"

namespace qs {

class TPanel;
class TSplitter;
class TLabel;
class TSimpleTimer;
class TDropFilesTarget;
class TDropFilesInfo;
class TNotifierPopUp;
class TsgmMagneticForm;
class TmxGradient;
class TMMJLabel;
class TALButton;
class TOfficePopupMenu;
class TMenuItem;
class TStatusBarPro;
class TShellTree;
class TPageControl;
class TTabSheet;
class TRichEdit;
struct ENLINK;
class TImageList;
class TSkinData;

// What the program hands the window at its start.
struct TMainFormStart {
  std::string settings_file;  // the INI file (SettingsFilePath)
  std::string startup_book;   // a book to open, or empty
};

class TfmMainForm : public TForm {
  QS_CLASS(TfmMainForm, TForm)
 public:
  // The system menu's command of the about item.
  static constexpr UINT kAboutCommand = 1000;
  // The colour of the sorted column.
  static constexpr TColor kSortColumnColor = TColor(0xF7F7F7);

  TfmMainForm(TComponent* owner, TMainFormStart start);
  ~TfmMainForm() override;

  // ---- the folder road and the book list
  // The folder shown (the folder tree's path); empty before the first.
  const std::string& Folder() const { return folder_; }
  // Lists the valid books of `folder` (what choosing it in the folder tree
  // does).
  void ShltrChange(const std::string& folder);
  // The rows of the book list in their order.
  std::vector<TBookInfo> Books();
  TVirtualStringTree* BookList() { return vst_book_list_; }
  int SortColumn() const { return sort_column_; }
  bool SortAscending() const { return sort_ascending_; }
  // A left click on a column header: a new column sorts ascending, the
  // sorted one flips its direction; remembered in the settings.
  void BookListHeaderClick(int column);
  // Selects the folder of the book at `path` and focuses its row; false when
  // the book is not listed there.
  bool LocateBook(const std::string& path);
  // The focused row, or -1.
  int FocusedRow();
  // The path of the book shown in the detail grid and chapter pages.
  const std::string& ShownBookPath() const { return shown_book_path_; }
  // The shown book can only be read (its jar is damaged, or a chapter could
  // not be read): nothing of it is edited or saved.
  bool ShownReadOnly() const { return shown_read_only_; }

  // ---- status texts
  void SetStatusText(int panel, const std::string& text);
  const std::string& StatusText(int panel) const { return status_[panel & 1]; }

  // ---- notifications and drops
  // Shows a notification with `title` in blue.
  void ShowPopupMessage(const std::string& text, const std::string& title);
  // Files dropped on the client panel: the first one's book is located, or
  // the user is told it is no book.
  void FilesDropped(TDropFilesInfo* info);
  int TimerTicks() const { return timer_ticks_; }
  TNotifierPopUp* Popup() { return popup_; }

  // Draws a gradient from `begin_colour` to `end_colour` into `rect`.
  void PaintGradient(TCanvas* canvas, const RECT& rect, int direction,
                     int style, TColor end_colour, TColor begin_colour);
  // The paint event of the flat buttons and editors: the colour scheme of
  // the control's class.
  static void PaintALControl(TObject* sender, bool& cont);
  // The buttons act on the shown book: enabled exactly while one is shown.
  TALButton* DeleteButton() { return btn_delete_; }
  TALButton* ReloadButton() { return btn_reload_; }
  TOfficePopupMenu* BookListMenu() { return pm_book_list_; }
  // The window's image lists (see AddBookImages).
  TImageList* IlIcon() { return il_icon_; }
  TImageList* IlDemo() { return il_demo_; }

  // The skin the window and every window of the program are drawn with.
  TSkinData* Skin() const { return skin_; }

  // ---- layout
  TWindowLayout Layout() const;
  TIniFilePlus& Ini() { return ini_; }

  void Dispatch(TMessage& m) override;

 protected:
  void DoShow() override;
  void DoClose(TCloseAction& action) override;

 private:
  void BuildControls();
  // The skin component, as the stored form would make it.
  void BuildSkin();
  void LoadWindowState();
  void SaveWindowState();
  void AddAboutMenuItem();
  void SortBooks();
  PVirtualNode AddBookNode(const TBookInfo& info);
  static TBookInfo* BookOf(TBaseVirtualTree* tree, PVirtualNode node);
  void BookSelected(PVirtualNode node, bool force);
  void SetupBookList();
  void ColourSortColumn(int old_column);
  void BuildCategoryStrip();
  void EnableBookButtons();
  void FormResize();
  void PnlClientResize();
  void StatusTimerTick();
  // The pointer over a control: its hint in status panel 0.
  void ControlMouseMove(TObject* sender);
  // Selects `folder` in the folder tree, which lists it.
  void SelectFolder(const std::string& folder);

  TMainFormStart start_;
  TIniFilePlus ini_;
  TJarBook book_;
  std::string folder_;
  int sort_column_ = -1;
  bool sort_ascending_ = true;
  std::string shown_book_path_;
  bool shown_read_only_ = false;
  // The shown book's jar as it was shown: a commit that finds another one
  // on disk asks before writing over it.
  TJarBook::TVersion shown_version_;
  // The line break of the shown book: a chapter without any is edited into
  // this form. Found when first needed when the chapters' texts are read as
  // their pages are shown.
  TLineBreak shown_line_break_ = TLineBreak::kLf;
  bool shown_line_break_known_ = false;
  // The bytes of chapter text read from the jar since the book was shown:
  // they stay within the budget a load with chapters keeps.
  int64_t late_text_bytes_ = 0;
  // A chapter found changed on disk waits for the question to reopen.
  bool reopen_pending_ = false;
  std::string status_[2];
  bool saved_ = false;
  int timer_ticks_ = 0;

  std::unique_ptr<TSimpleTimer> timer_;
  TDropFilesTarget* drop_client_ = nullptr;
  TDropFilesTarget* drop_pages_ = nullptr;
  TNotifierPopUp* popup_ = nullptr;
  TsgmMagneticForm* magnet_ = nullptr;

  // Components (places of pieces still to come are plain panels).
  TSplitter* spl_div_ = nullptr;
  TWinControl* shltr_ = nullptr;  // the folder tree
  TShellTree* shell_tree_ = nullptr;
  TPanel* pnl_client_ = nullptr;
  TSplitter* spl_div2_ = nullptr;
  TPanel* pnl_detail_ = nullptr;
  TVirtualStringTree* vst_book_list_ = nullptr;
  TSplitter* spl_div3_ = nullptr;
  TSkinData* skin_ = nullptr;
  TPanel* pnl_category_ = nullptr;
  TStatusBarPro* status_bar_ = nullptr;
  TMMJLabel* lbl_status_[2] = {};
  TVirtualStringTree* vst_action_ = nullptr;
  TALButton* btn_delete_ = nullptr;
  TALButton* btn_save_ = nullptr;
  TALButton* btn_reload_ = nullptr;
  TOfficePopupMenu* pm_book_list_ = nullptr;
  TMenuItem* mi_save_file_ = nullptr;
  TMenuItem* mi_delete_file_ = nullptr;
  TImageList* il_icon_ = nullptr;
  TImageList* il_demo_ = nullptr;
  // The gradients drawn lately, each keeping its rendering for its size and
  // colours: the list's cells come in a few widths, and one gradient object
  // would render again at every change of width.
  struct TGradientCache {
    int width = 0;
    int height = 0;
    int direction = 0;
    int style = 0;
    TColor end_colour{};
    TColor begin_colour{};
    std::unique_ptr<TmxGradient> gradient;
  };
  std::vector<TGradientCache> gradients_;

  // ---- the shown book, its chapter pages and the book commands
 public:
  // The about box's extra text: where the program's makers are found.
  static constexpr const char* kAboutText = "http://www.quillstack.example/";

  // Shows `info`'s book, or a blank one: its detail rows and one page with a
  // chapter editor per chapter, the active page's editor made first and the
  // others when their page is first shown. The load's status (kOk for a
  // blank record); a failed load is reported and shows no chapters.
  TBookStatus ShowBook(const TBookInfo* info);
  // Writes the shown book's pending edits (changed rows and chapters only)
  // into its jar. True when nothing was pending, the save succeeded, or the
  // user chose to discard edits that could not be saved; false when they
  // are kept pending, and whoever is leaving the book must stay on it.
  bool CommitBookChanges();
  // The book commands: save as text, delete to the trash, reload.
  void BtnSaveClick();
  void BtnDeleteClick();
  void BtnReloadClick();
  TPageControl* BookPages() { return pgc_book_; }
  int ChapterPageCount() const { return int(chapter_pages_.size()); }
  // The editor of page `index` (the active page when -1), its window made
  // when first asked; null when there is no such page.
  TRichEdit* ChapterEditor(int index = -1);
  // Whether the editor of page `index` differs from the text last loaded
  // or written.
  bool ChapterChanged(int index);
  // A book command or a commit is running: others refuse to start.
  bool Busy() const { return busy_; }
  TJarBook& Book() { return book_; }
  TALButton* SaveButton() { return btn_save_; }
  TOfficePopupMenu* MemoMenu() { return pm_memo_; }

 private:
  struct TChapterPage {
    TTabSheet* page = nullptr;
    // Made, with the chapter's text, when the page is first shown or the
    // editor first asked for: a book of thousands of chapters is shown
    // without thousands of editors and copies of their texts.
    TRichEdit* editor = nullptr;
    // The chapter's text as the book stored it (UTF-16LE units) until the
    // editor holds it.
    std::string stored;
    // The text is still in the jar, to be read when the editor is made.
    bool unread = false;
    std::u16string entry;  // the chapter's entry name in the jar
    // Set when the editor is made.
    TLineBreak line_break = TLineBreak::kLf;
    bool attached = false;  // the editor has its window
    bool touched = false;   // the editor told of a change since its text
                            // was last loaded or written
    // The editor's text measured in code page 936 bytes for the status
    // line; measured again only after the text changed.
    std::optional<size_t> cp936_length;
  };
  void BuildBookPages();
  void ClearBookPages();
  void MakeChapterEditor(TChapterPage& page);
  void AttachChapterEditor(TChapterPage& page);
  // Reads the texts of the shown book's chapters `indexes` from its jar as
  // it was shown (see TJarBook::ReadChapterTexts).
  TBookStatus ReadShownChapters(std::span<const int> indexes,
                                std::vector<std::string>& texts,
                                int64_t budget);
  // Finds shown_line_break_ from the chapters as the jar holds them.
  TBookStatus FindShownLineBreak();
  // A chapter's text could not be read when its page was shown: the book
  // is then read-only, or the user is asked to reopen one changed on disk.
  void ChapterNotRead(TBookStatus status);
  void AskReopenChangedBook();
  int ActiveChapterIndex() const;
  uint32_t EditorCrc(TRichEdit* editor);
  bool DiscardAfterFailure(const std::string& reason);
  void ChapterEditorLink(TRichEdit* editor, const ENLINK& link);
  void TextDropped(const std::string& file);
  // Names a book given or dropped that could not be shown, and why.
  void TellBookNotShown(const std::string& path);
  void MemoPopup();
  void ChapterStatusTick();
  PVirtualNode ShownBookNode();
  std::string ShownFileName() const;
  // Reads the detail rows into `info`: only a changed row rebuilds its
  // field. Bit i is set for each row i that changed (0: name, 1: author,
  // 2: maker, 3: contact, 4: title).
  unsigned ReadDetailRows(TBookInfo& info);
  void ShowDetailRows(const TBookInfo& info);

  TPageControl* pgc_book_ = nullptr;
  TOfficePopupMenu* pm_memo_ = nullptr;
  TMenuItem* mi_undo_ = nullptr;
  TMenuItem* mi_cut_ = nullptr;
  TMenuItem* mi_copy_ = nullptr;
  TMenuItem* mi_paste_ = nullptr;
  TMenuItem* mi_delete_ = nullptr;
  TMenuItem* mi_select_all_ = nullptr;
  std::vector<TChapterPage> chapter_pages_;
  // Owns the shown book's pages (and so their editors); null while no book
  // is shown.
  TComponent* page_owner_ = nullptr;
  bool busy_ = false;

  // ---- the detail grid and its editors
 public:
  // The contact address an emptied "联系" row falls back to.
  static constexpr std::u16string_view kContactAddress =
      u"http://www.quillstack.example/";
  // Posted by a change of the grid's focused row: starts editing its value.
  static constexpr UINT kStartEditingMessage = 2023;
  // Posted when a page found its chapter changed on disk: asks to reopen.
  static constexpr UINT kBookChangedMessage = 2024;
  TVirtualStringTree* DetailGrid() { return vst_detail_; }
  TVirtualStringTree* CategoryStrip() { return vst_action_; }
  // Loads `row` (its value and saved value; not modified) and returns the
  // next row.
  PVirtualNode SetDetailValue(PVirtualNode row, const std::u16string& text);
  // The commit's reading of `row`, which then moves to the next row: a
  // modified row sets `rows_changed` (and a history row stores its value in
  // the field history); an empty value gives `fallback`. The row becomes
  // unmodified with its value saved. UTF-8.
  std::string GetDetailValue(PVirtualNode& row, const std::string& fallback,
                             bool& rows_changed);
  // Ends (or, when the editor refuses its text, cancels) an edit of the
  // grid; cancels one.
  void EndDetailEdit();
  void CancelDetailEdit();

 private:
  void BuildDetailGrid();
  void SetupCategoryStrip();
  void DetailColumnsResize();
  void WMStartEditing(PVirtualNode node);
  // The pointer over the grid or the strip: the row's caption and value.
  void DetailMouseMove(TBaseVirtualTree* tree, int x, int y);
  void ActionChange(PVirtualNode node);

  TVirtualStringTree* vst_detail_ = nullptr;
};

}  // namespace qs

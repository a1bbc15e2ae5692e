// The main window's shown book: its chapter pages and their editors, the
// commit of edits into the jar when the book is left, and the commands on
// the book (save as text, delete, reload, drops, links, the editors' menu
// and the about box).
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "app/BookList.h"
#include "app/ChapterText.h"
#include "app/MainForm.h"
#include "app/PropertyEditLink.h"
#include "controls/ALButton.h"
#include "controls/DropTarget.h"
#include "controls/NotifierPopUp.h"
#include "controls/OfficePopupMenu.h"
#include "ebook/CRC32.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/Trash.h"
#include "platform/ctrls/MessageBox.h"
#include "platform/framework/Messages.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/RichEditCtrl.h"
#include "platform/framework/SysUtils.h"
#include "platform/shell/ShellApi.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Dialog.h"
#include "platform/user/Menu.h"

namespace qs {
namespace {

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The hourglass while a book command runs, and the mark that refuses other
// commands meanwhile.
class TBusyScope {
 public:
  explicit TBusyScope(bool& busy) : busy_(busy) {
    busy_ = true;
    if (Screen) {
      saved_ = Screen->Cursor();
      Screen->SetCursor(crHourGlass);
    }
  }
  ~TBusyScope() {
    busy_ = false;
    if (Screen) Screen->SetCursor(saved_);
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  bool& busy_;
  TCursor saved_ = crDefault;
};

}  // namespace

// ------------------------------------------------------------ pages

void TfmMainForm::BuildBookPages() {
  pgc_book_ = new TPageControl(this);
  pgc_book_->SetName("pgcBook");
  pgc_book_->SetParent(pnl_detail_);
  pgc_book_->SetAlign(alClient);
  pgc_book_->SetVisible(false);
  // A page's editor gets its window when the page is first shown.
  pgc_book_->OnChange = [this](TObject*) {
    const int i = ActiveChapterIndex();
    if (i >= 0) AttachChapterEditor(chapter_pages_[size_t(i)]);
  };

  pm_memo_ = new TOfficePopupMenu(this);
  pm_memo_->SetName("pmMemo");
  auto item = [this](const char* name, const char* caption,
                     std::function<void(TRichEdit*)> run) {
    auto* mi = new TMenuItem(this);
    mi->SetName(name);
    mi->SetCaption(caption);
    mi->OnClick = [this, run](TObject*) {
      if (TRichEdit* editor = ChapterEditor()) run(editor);
    };
    pm_memo_->Items()->Add(mi);
    return mi;
  };
  mi_undo_ = item("miUndo", "撤消", [](TRichEdit* e) { e->Undo(); });
  mi_cut_ = item("miCut", "剪切", [](TRichEdit* e) { e->CutToClipboard(); });
  mi_copy_ = item("miCopy", "复制", [](TRichEdit* e) { e->CopyToClipboard(); });
  mi_paste_ =
      item("miPaste", "粘贴", [](TRichEdit* e) { e->PasteFromClipboard(); });
  mi_delete_ =
      item("miDelete", "删除", [](TRichEdit* e) { e->ClearSelection(); });
  mi_select_all_ =
      item("miSelectAll", "全选", [](TRichEdit* e) { e->SelectAll(); });
  pm_memo_->OnPopup = [this](TObject*) { MemoPopup(); };

  btn_save_->OnClick = [this](TObject*) { BtnSaveClick(); };
  btn_delete_->OnClick = [this](TObject*) { BtnDeleteClick(); };
  btn_reload_->OnClick = [this](TObject*) { BtnReloadClick(); };
  mi_save_file_->OnClick = [this](TObject*) { BtnSaveClick(); };
  mi_delete_file_->OnClick = [this](TObject*) { BtnDeleteClick(); };
  btn_delete_->OnMouseMove = [this](TObject*, TShiftState, int, int) {
    PVirtualNode node = vst_book_list_->FocusedNode();
    const TBookInfo* info = BookOf(vst_book_list_, node);
    SetStatusText(0, info ? "删除 " + BaseName(info->full_path) : "");
  };
  btn_save_->OnMouseMove = [this](TObject*, TShiftState, int, int) {
    PVirtualNode node = vst_book_list_->FocusedNode();
    const TBookInfo* info = BookOf(vst_book_list_, node);
    SetStatusText(
        0, info ? "将 " + BaseName(info->full_path) + " 保存为文本文件" : "");
  };
}

void TfmMainForm::ClearBookPages() {
  chapter_pages_.clear();
  if (!page_owner_) return;
  // The pages go with their owner, from the last to the first, each with its
  // editor: an owner that goes as a whole tells none of the pages left that
  // another one went, where deleting them one by one would tell every page
  // left each time. Nothing is shown or aligned meanwhile.
  pgc_book_->SetActivePage(nullptr);
  pgc_book_->DisableAlign();
  delete page_owner_;
  page_owner_ = nullptr;
  pgc_book_->EnableAlign();
}

int TfmMainForm::ActiveChapterIndex() const {
  const TTabSheet* active = pgc_book_->ActivePage();
  for (size_t i = 0; i < chapter_pages_.size(); ++i)
    if (chapter_pages_[i].page == active) return int(i);
  return -1;
}

uint32_t TfmMainForm::EditorCrc(TRichEdit* editor) {
  return StrCrc32(editor->Text());
}

TBookStatus TfmMainForm::ReadShownChapters(std::span<const int> indexes,
                                           std::vector<std::string>& texts,
                                           int64_t budget) {
  std::vector<std::u16string> entries;
  entries.reserve(indexes.size());
  for (int i : indexes) entries.push_back(chapter_pages_[size_t(i)].entry);
  return book_.ReadChapterTexts(shown_book_path_, shown_version_, entries,
                                texts, budget);
}

TBookStatus TfmMainForm::FindShownLineBreak() {
  // The first chapter with a line break tells the book's; the chapters are
  // read in runs that double, so that a book whose first chapters have
  // none is not read once per chapter.
  TLineBreak found = TLineBreak::kLf;
  std::vector<int> indexes;
  std::vector<std::string> texts;
  std::u16string text;
  bool done = false;
  for (size_t start = 0, n = 1; !done && start < chapter_pages_.size();
       start += n, n *= 2) {
    indexes.clear();
    for (size_t i = start; i < std::min(start + n, chapter_pages_.size()); ++i)
      indexes.push_back(int(i));
    const TBookStatus status =
        ReadShownChapters(indexes, texts, TJarBook::kMaxBookBytes);
    if (status != TBookStatus::kOk) return status;
    for (size_t k = 0; !done && k < texts.size(); ++k) {
      UnitsToText(texts[k], text);
      if (HasLineBreak(text)) {
        found = DetectLineBreak(text, found);
        done = true;
      }
    }
  }
  shown_line_break_ = found;
  shown_line_break_known_ = true;
  return TBookStatus::kOk;
}

void TfmMainForm::ChapterNotRead(TBookStatus status) {
  if (status == TBookStatus::kChanged) {
    // Asked once the page's change is done: reopening frees the pages.
    if (!reopen_pending_ && HandleAllocated()) {
      reopen_pending_ = true;
      PostMessageW(Handle(), kBookChangedMessage, 0, 0);
    }
    return;
  }
  // As when the book was loaded with a chapter that could not be read: it
  // is shown, but not edited or saved.
  shown_read_only_ = true;
  for (TChapterPage& c : chapter_pages_)
    if (c.editor) c.editor->SetReadOnly(true);
  ShowPopupMessage(
      ShownFileName() + " 只能阅读，不能保存：" + book_.LastError().Text(),
      "信息");
}

void TfmMainForm::AskReopenChangedBook() {
  // Not asked for a book shown again meanwhile.
  if (!reopen_pending_) return;
  reopen_pending_ = false;
  if (busy_ || shown_book_path_.empty()) return;
  const std::string question = ShownFileName() +
                               " 已被其他程序改变。\r\n"
                               "是否重新打开它？您的修改将被放弃。";
  if (MessageBoxA(Handle(), question.c_str(), "操作确认",
                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  // The book as the other program left it, on the same page where it can.
  const int active = ActiveChapterIndex();
  BtnReloadClick();
  if (active >= 0 && active < int(chapter_pages_.size())) {
    pgc_book_->SetActivePage(chapter_pages_[size_t(active)].page);
    AttachChapterEditor(chapter_pages_[size_t(active)]);
  }
}

void TfmMainForm::MakeChapterEditor(TChapterPage& p) {
  if (p.editor) return;
  p.editor = new TRichEdit(p.page);
  p.editor->SetName(p.page->Name() + "_Content");
  p.editor->SetAlign(alClient);
  p.editor->SetWordWrap(true);
  p.editor->SetScrollBars(ssVertical);
  p.editor->SetBorderStyle(bsNone);
  p.editor->SetPopupMenu(pm_memo_);
  TBookStatus read = TBookStatus::kOk;
  if (p.unread) {
    p.unread = false;
    // The chapter as the jar shown holds it, or nothing.
    const int index[] = {int(&p - chapter_pages_.data())};
    std::vector<std::string> texts;
    read = ReadShownChapters(index, texts,
                             TJarBook::kMaxBookBytes - late_text_bytes_);
    if (read == TBookStatus::kOk) {
      late_text_bytes_ += int64_t(texts[0].size()) + 2;
      p.stored = std::move(texts[0]);
    }
  }
  std::u16string text;
  UnitsToText(p.stored, text);
  std::string().swap(p.stored);
  if (read == TBookStatus::kOk && !shown_line_break_known_ &&
      !HasLineBreak(text)) {
    read = FindShownLineBreak();
    // A text read from a jar that changed since is not shown.
    if (read == TBookStatus::kChanged) text.clear();
  }
  p.line_break = DetectLineBreak(text, shown_line_break_);
  std::string editor_text;
  ToEditorTextUtf8(text, editor_text);
  p.editor->SetText(editor_text);
  // A book that could not be read whole is shown, but not edited; nor is a
  // page whose chapter could not be read.
  if (shown_read_only_ || read != TBookStatus::kOk) p.editor->SetReadOnly(true);
  if (read != TBookStatus::kOk) ChapterNotRead(read);
  TRichEdit* editor = p.editor;
  editor->OnChange = [this, editor](TObject*) {
    for (TChapterPage& c : chapter_pages_)
      if (c.editor == editor) {
        c.touched = true;
        c.cp936_length.reset();
      }
  };
  // Links reach the window whichever window the editor tells first.
  TWndMethod old_proc = editor->WindowProc();
  editor->SetWindowProc([this, editor, old_proc](TMessage& m) {
    if (m.Msg == CN_NOTIFY) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(m.LParam);
      if (hdr && hdr->code == EN_LINK)
        ChapterEditorLink(editor, *reinterpret_cast<const ENLINK*>(m.LParam));
    }
    old_proc(m);
  });
}

void TfmMainForm::AttachChapterEditor(TChapterPage& p) {
  if (p.attached) return;
  MakeChapterEditor(p);
  p.attached = true;
  // A page's window is made when the page is first shown; the editor gets
  // its own window with it here, whatever page it is on, so that it is set
  // up for links and measured as the control holds its text.
  if (pgc_book_->HandleAllocated()) p.page->HandleNeeded();
  p.editor->SetParent(p.page);
  if (p.editor->HandleAllocated()) {
    HWND h = p.editor->Handle();
    const auto mask = DWORD(SendMessageW(h, EM_GETEVENTMASK, 0, 0));
    SendMessageW(h, EM_SETEVENTMASK, 0, LPARAM(mask | ENM_LINK));
    SendMessageW(h, EM_AUTOURLDETECT, 1, 0);
  }
  // The text as the control returns it is the one edits are measured
  // against.
  if (!p.touched) p.editor->SetTag(intptr_t(EditorCrc(p.editor)));
  p.touched = false;
}

TRichEdit* TfmMainForm::ChapterEditor(int index) {
  if (index < 0) index = ActiveChapterIndex();
  if (index < 0 || index >= int(chapter_pages_.size())) return nullptr;
  TChapterPage& p = chapter_pages_[size_t(index)];
  AttachChapterEditor(p);
  return p.editor;
}

bool TfmMainForm::ChapterChanged(int index) {
  if (index < 0 || index >= int(chapter_pages_.size())) return false;
  const TChapterPage& p = chapter_pages_[size_t(index)];
  // An editor that told of no change holds its text as loaded.
  if (!p.touched || p.editor->ReadOnly()) return false;
  return EditorCrc(p.editor) != uint32_t(p.editor->Tag());
}

TBookStatus TfmMainForm::ShowBook(const TBookInfo* info) {
  TBookInfo blank;
  blank.file_date = Now();
  const TBookInfo& rec = info ? *info : blank;
  shown_book_path_ = rec.full_path;
  shown_read_only_ = false;
  SetStatusText(1, shown_book_path_);
  ShowDetailRows(rec);
  EnableBookButtons();
  vst_action_->SetEnabled(!shown_book_path_.empty());

  const bool was_visible = pgc_book_->Visible();
  pgc_book_->SetVisible(false);
  ClearBookPages();
  TBookStatus status = TBookStatus::kOk;
  late_text_bytes_ = 0;
  shown_line_break_known_ = false;
  reopen_pending_ = false;
  if (rec.file_size > 0) {
    // The chapters' records now, and their texts as their pages are first
    // shown: only the first page's is read here. A book read with damage,
    // or whose first chapter cannot be read from the jar just listed, is
    // read whole at once, as it stands.
    std::vector<std::string> texts;
    status = book_.LoadChapterList(rec.full_path);
    bool late = false;
    if (status == TBookStatus::kOk && book_.Damage() == 0) {
      late = book_.ChapterCount() == 0;
      if (!late) {
        const std::u16string first[] = {book_.Chapter(0).FileName()};
        late = book_.ReadChapterTexts(rec.full_path, book_.Version(), first,
                                      texts) == TBookStatus::kOk;
        if (late) late_text_bytes_ = int64_t(texts[0].size()) + 2;
      }
    }
    if (status == TBookStatus::kOk && !late)
      status = book_.LoadFromFile(rec.full_path, true);
    if (status != TBookStatus::kOk) {
      ShowPopupMessage(
          BaseName(rec.full_path) + " 无法打开：" + book_.LastError().Text(),
          "信息");
    } else {
      shown_read_only_ = book_.ReadOnly();
      shown_version_ = book_.Version();
      // A chapter without line breaks is edited into the book's own form.
      shown_line_break_ = TLineBreak::kLf;
      std::u16string text;
      if (late && !texts.empty()) {
        UnitsToText(texts[0], text);
        if (HasLineBreak(text)) {
          shown_line_break_ = DetectLineBreak(text, shown_line_break_);
          shown_line_break_known_ = true;
        }
      } else if (!late) {
        for (int i = 0; i < book_.ChapterCount(); ++i) {
          book_.Chapter(i).TextTo(text);
          if (HasLineBreak(text)) {
            shown_line_break_ = DetectLineBreak(text, shown_line_break_);
            break;
          }
        }
        shown_line_break_known_ = true;
        // The pages keep the chapters' texts, taken from the model without
        // a copy, until their editors are made.
        texts = book_.TakeChapterTexts();
      }
      // Every command loads the book again before it reads or writes
      // chapters.
      chapter_pages_.reserve(size_t(book_.ChapterCount()));
      page_owner_ = new TComponent(this);
      // The pages are aligned once, when all of them are there.
      struct TAlignLater {
        explicit TAlignLater(TWinControl* c) : c_(c) { c_->DisableAlign(); }
        ~TAlignLater() { c_->EnableAlign(); }
        TAlignLater(const TAlignLater&) = delete;
        TAlignLater& operator=(const TAlignLater&) = delete;
        TWinControl* c_;
      };
      std::optional<TAlignLater> align_later;
      align_later.emplace(pgc_book_);
      for (int i = 0; i < book_.ChapterCount(); ++i) {
        const TBookChapter& chapter = book_.Chapter(i);
        const std::string title = Utf16ToUtf8(chapter.Title());
        TChapterPage p;
        p.entry = chapter.FileName();
        if (size_t(i) < texts.size())
          p.stored = std::move(texts[size_t(i)]);
        else
          p.unread = late;
        p.page = new TTabSheet(page_owner_);
        p.page->SetName("tsChapter" + std::to_string(i));
        // Caption and image first: the tab is then laid out once.
        p.page->SetImageIndex(2);
        p.page->SetCaption(title);
        p.page->SetPageControl(pgc_book_);
        // The hint keeps the bare title, the caption a mark of a change.
        p.page->SetHint(title);
        p.page->OnMouseMove = [this](TObject* sender, TShiftState, int, int) {
          ControlMouseMove(sender);
        };
        chapter_pages_.push_back(std::move(p));
      }
      if (!chapter_pages_.empty()) {
        pgc_book_->SetActivePage(chapter_pages_.front().page);
        AttachChapterEditor(chapter_pages_.front());
      }
      align_later.reset();
      if (shown_read_only_)
        ShowPopupMessage(BaseName(rec.full_path) + " 只能阅读，不能保存：" +
                             book_.LastError().Text(),
                         "信息");
    }
  }
  pgc_book_->SetVisible(was_visible);
  drop_pages_->SetEnabled(!chapter_pages_.empty());
  return status;
}

// ------------------------------------------------------------ commit

void TfmMainForm::ShowDetailRows(const TBookInfo& info) {
  vst_detail_->BeginUpdate();
  PVirtualNode row = vst_detail_->GetFirst();
  row = SetDetailValue(row, info.name);
  row = SetDetailValue(row, TextAfterColon(info.author));
  row = SetDetailValue(row, TextAfterColon(info.maker));
  row = SetDetailValue(row, TextAfterColon(info.contact));
  row = SetDetailValue(row, info.title);
  if (info.name.empty()) {
    row = SetDetailValue(row, u"");
    SetDetailValue(row, u"");
  } else {
    row = SetDetailValue(row, Utf8ToUtf16(FormatDateTime("yyyy-mm-dd hh:nn:ss",
                                                         info.file_date)));
    SetDetailValue(row, Utf8ToUtf16(std::to_string(info.file_size)));
  }
  vst_detail_->EndUpdate();
}

unsigned TfmMainForm::ReadDetailRows(TBookInfo& info) {
  // Rows 0 to 4 in order: the field each fills, the label put before its
  // value, and what an emptied value falls back to.
  struct TField {
    std::u16string* field;
    std::u16string_view label;
    std::u16string fallback;
  } fields[] = {{&info.name, u"", info.name},
                {&info.author, u"作者：", u"佚名"},
                {&info.maker, u"制作：", u"Quillstack"},
                {&info.contact, u"联系：", std::u16string(kContactAddress)},
                {&info.title, u"", info.title}};
  unsigned changed = 0;
  PVirtualNode row = vst_detail_->GetFirst();
  for (size_t i = 0; i < std::size(fields); ++i) {
    const TField& f = fields[i];
    const TPropertyRow* r = PropertyRowOf(vst_detail_, row);
    if (!r) break;
    // Only a row the user changed rebuilds its field; the others stay byte
    // for byte as the book has them.
    if (r->modified) {
      changed |= 1u << i;
      if (r->kind == kEditHistory) SaveFieldHistory(ini_, r->caption, r->value);
      *f.field =
          std::u16string(f.label) + (r->value.empty() ? f.fallback : r->value);
    }
    row = vst_detail_->GetNextSibling(row);
  }
  return changed;
}

PVirtualNode TfmMainForm::ShownBookNode() {
  if (shown_book_path_.empty()) return nullptr;
  for (PVirtualNode n = vst_book_list_->GetFirst(); n;
       n = vst_book_list_->GetNextSibling(n))
    if (BookOf(vst_book_list_, n)->full_path == shown_book_path_) return n;
  return nullptr;
}

std::string TfmMainForm::ShownFileName() const {
  return BaseName(shown_book_path_);
}

bool TfmMainForm::DiscardAfterFailure(const std::string& reason) {
  const std::string text =
      ShownFileName() + " 无法被保存：" + reason + "\r\n是否放弃修改？";
  const int answer = MessageBoxA(Handle(), text.c_str(), "操作确认",
                                 MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  if (answer != IDYES) return false;
  // The book as it stands on disk; the edits are gone.
  PVirtualNode node = ShownBookNode();
  const TBookInfo* info = BookOf(vst_book_list_, node);
  TBookInfo copy = info ? *info : TBookInfo{};
  if (!info) copy.full_path = shown_book_path_;
  ShowBook(&copy);
  return true;
}

bool TfmMainForm::CommitBookChanges() {
  if (busy_) return false;
  if (shown_book_path_.empty()) return true;
  EndDetailEdit();
  // A book that could not be read whole is never written back.
  if (shown_read_only_) return true;

  // Which chapters changed, and the fields as they would be written: all
  // from copies, so that a failed save leaves every edit pending.
  std::vector<int> changed;
  for (int i = 0; i < int(chapter_pages_.size()); ++i)
    if (ChapterChanged(i)) changed.push_back(i);
  PVirtualNode node = ShownBookNode();
  TBookInfo* rec = BookOf(vst_book_list_, node);
  TBookInfo edited = rec ? *rec : TBookInfo{};
  const unsigned rows_changed = ReadDetailRows(edited);
  if (!rows_changed && changed.empty()) {
    // Chapters typed into and typed back are not changed.
    for (TChapterPage& p : chapter_pages_) p.touched = false;
    return true;
  }
  if (!rec) return DiscardAfterFailure("它已不在书目列表中");

  // The book as it is on disk now: the edits go onto it, field by field and
  // chapter by chapter, so that nothing another program saved meanwhile is
  // written back over with what this window showed.
  TBookStatus loaded;
  {
    TBusyScope busy(busy_);
    loaded = book_.LoadFromFile(rec->full_path, true);
  }
  if (loaded != TBookStatus::kOk)
    return DiscardAfterFailure(book_.LastError().Text());
  if (book_.Version() != shown_version_) {
    const std::string question = ShownFileName() +
                                 " 已被其他程序改变。\r\n"
                                 "是否重新打开它？您的修改将被放弃。\r\n"
                                 "选“否”用您的修改覆盖它，选“取消”继续编辑。";
    const int answer =
        MessageBoxA(Handle(), question.c_str(), "操作确认",
                    MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3);
    if (answer == IDYES) {
      // The book as another program left it; the edits are gone.
      *rec = book_.Info();
      vst_book_list_->InvalidateNode(node);
      const TBookInfo copy = *rec;
      ShowBook(&copy);
      return true;
    }
    if (answer != IDNO) return false;
  }

  std::string reason;
  std::string saved_name;
  bool rebuilt = false;
  {
    TBusyScope busy(busy_);
    // The pages must still be the book's chapters, in order.
    bool same = book_.ChapterCount() == int(chapter_pages_.size());
    for (int i = 0; same && i < book_.ChapterCount(); ++i)
      same = book_.Chapter(i).FileName() == chapter_pages_[size_t(i)].entry;
    if (!same) {
      reason = "书中的章节已被其他程序改变，请重新打开这本书";
    } else {
      TBookInfo info = book_.Info();
      std::u16string TBookInfo::*const fields[] = {
          &TBookInfo::name, &TBookInfo::author, &TBookInfo::maker,
          &TBookInfo::contact, &TBookInfo::title};
      for (size_t i = 0; i < std::size(fields); ++i)
        if (rows_changed & (1u << i)) info.*fields[i] = edited.*fields[i];
      book_.Info() = info;
      for (int i : changed) {
        const TChapterPage& p = chapter_pages_[size_t(i)];
        book_.Chapter(i).SetText(
            ToChapterText(Utf8ToUtf16(p.editor->Text()), p.line_break));
      }
      const TBookStatus saved = book_.SaveToFile({}, changed.empty());
      if (saved != TBookStatus::kOk && saved != TBookStatus::kSavedNotRenamed &&
          saved != TBookStatus::kSavedWithoutDescriptor) {
        reason = book_.LastError().Text();
      } else {
        saved_name = book_.SavedName();
        rebuilt = book_.ChaptersRebuilt();
        // Saved, but under the old name (the title's is taken) or without
        // its descriptor: told as what it is.
        if (saved != TBookStatus::kOk)
          ShowPopupMessage(
              BaseName(saved_name) + "：" + book_.LastError().Text(), "信息");
      }
    }
  }
  if (!reason.empty()) return DiscardAfterFailure(reason);

  // Saved: the list, the rows, the path and the pages follow the jar.
  if (book_.LoadFromFile(saved_name, false) == TBookStatus::kOk) {
    *rec = book_.Info();
    shown_version_ = book_.Version();
  } else {
    *rec = edited;
    rec->full_path = saved_name;
  }
  vst_book_list_->InvalidateNode(node);
  shown_book_path_ = rec->full_path;
  SetStatusText(1, shown_book_path_);
  if (rebuilt) {
    const int active = ActiveChapterIndex();
    const TBookInfo copy = *rec;
    ShowBook(&copy);
    if (active >= 0 && active < int(chapter_pages_.size())) {
      pgc_book_->SetActivePage(chapter_pages_[size_t(active)].page);
      AttachChapterEditor(chapter_pages_[size_t(active)]);
    }
  } else {
    ShowDetailRows(*rec);
    for (int i : changed) {
      TChapterPage& p = chapter_pages_[size_t(i)];
      p.editor->SetTag(intptr_t(EditorCrc(p.editor)));
      p.page->SetCaption(p.page->Hint());
    }
    for (TChapterPage& p : chapter_pages_) p.touched = false;
  }
  return true;
}

// ------------------------------------------------------------ commands

void TfmMainForm::BtnSaveClick() {
  if (busy_ || shown_book_path_.empty()) return;
  if (!CommitBookChanges()) return;
  TBookStatus r;
  {
    TBusyScope busy(busy_);
    r = book_.LoadFromFile(shown_book_path_, true);
  }
  if (r == TBookStatus::kOk) {
    // A file of the export's name (another export, or a file of the
    // user's own) is replaced only when the user says so.
    const std::string target = book_.ExportPath();
    bool replace = false;
    if (FileExists(target)) {
      const std::string question = BaseName(target) + " 已存在，是否替换它？";
      if (MessageBoxA(Handle(), question.c_str(), "操作确认",
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
      replace = true;
    }
    TBusyScope busy(busy_);
    r = book_.ExportAsText({}, replace);
  }
  const std::string name = book_.ExportName().empty()
                               ? ShownFileName()
                               : BaseName(book_.ExportName());
  if (r == TBookStatus::kOk)
    ShowPopupMessage(name + " 已被保存到当前目录下！", btn_save_->Caption());
  else
    ShowPopupMessage(
        name + " 无法被保存为文本文件！" + book_.LastError().Text(),
        btn_save_->Caption());
}

void TfmMainForm::BtnDeleteClick() {
  if (busy_ || shown_book_path_.empty()) return;
  const std::string name = ShownFileName();
  const std::string question = "您是否要删除 " + name + " ？";
  if (MessageBoxA(Handle(), question.c_str(), "操作确认",
                  MB_YESNO | MB_ICONQUESTION) != IDYES) {
    CommitBookChanges();
    return;
  }
  const std::string path = shown_book_path_;
  CancelDetailEdit();
  ShowBook(nullptr);
  std::string reason;
  {
    TBusyScope busy(busy_);
    // The jar first; its descriptor only once the jar is gone, so that a
    // book is never left without the file that describes it.
    if (!FileExists(path)) {
      reason = "文件不存在";
    } else {
      const std::string paths[] = {path};
      const TTrashResult r = MoveToTrash(paths);
      if (!r.Ok() || FileExists(path)) {
        reason = "无法移到回收站";
      } else if (const std::optional<std::string> jad =
                     FindCompanionFile(path, ".jad")) {
        const std::string jads[] = {*jad};
        if (!MoveToTrash(jads).Ok())
          reason = BaseName(*jad) + " 无法移到回收站";
      }
    }
  }
  ShltrChange(folder_);
  if (reason.empty())
    ShowPopupMessage(name + " 已被删除！", btn_delete_->Caption());
  else
    ShowPopupMessage(name + " 无法被删除！" + reason, btn_delete_->Caption());
}

void TfmMainForm::BtnReloadClick() {
  if (busy_ || shown_book_path_.empty()) return;
  CancelDetailEdit();
  PVirtualNode node = ShownBookNode();
  const TBookInfo* info = BookOf(vst_book_list_, node);
  const std::string name = ShownFileName();
  TBookStatus r = TBookStatus::kNotFound;
  std::string reason = "它已不在书目列表中";
  if (info) {
    TBookInfo copy = *info;
    // The record as it is on disk now, and the book shown from it.
    r = book_.LoadFromFile(copy.full_path, false);
    if (r == TBookStatus::kOk) {
      copy = book_.Info();
      *BookOf(vst_book_list_, node) = copy;
      vst_book_list_->InvalidateNode(node);
      r = ShowBook(&copy);
    }
    reason = book_.LastError().Text();
  }
  if (r == TBookStatus::kOk)
    ShowPopupMessage(name + " 已被重新打开！", btn_reload_->Caption());
  else
    ShowPopupMessage(name + " 无法被重新打开：" + reason,
                     btn_reload_->Caption());
}

void TfmMainForm::TextDropped(const std::string& file) {
  TRichEdit* editor = ChapterEditor();
  if (!editor || editor->ReadOnly()) return;
  const std::optional<std::u16string> text = ReadDroppedTextFile(file);
  if (!text) {
    ShowPopupMessage(BaseName(file) + " 的格式不可识别！", "信息");
    return;
  }
  editor->SetText(Utf16ToUtf8(ToEditorText(*text)));
  for (TChapterPage& p : chapter_pages_)
    if (p.editor == editor) {
      p.touched = true;
      p.cp936_length.reset();
    }
}

void TfmMainForm::FilesDropped(TDropFilesInfo* info) {
  if (busy_ || !info || info->Files()->Count() == 0) return;
  const std::string file = info->Files()->Strings(0);
  if (info->Target() == pgc_book_) {
    TextDropped(file);
    return;
  }
  // Leaving the shown book for another one.
  if (!CommitBookChanges()) return;
  if (!LocateBook(file)) TellBookNotShown(file);
}

void TfmMainForm::TellBookNotShown(const std::string& path) {
  const std::string name = BaseName(path);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    ShowPopupMessage(name + " 无法被打开！" +
                         TBookError{TBookStatus::kNotFound, 0, {}}.Text(),
                     "信息");
    return;
  }
  // The list leaves out what is no book without saying why: the book is
  // read once more for the reason.
  const TBookStatus status = book_.LoadFromFile(path, false);
  const std::string reason = status == TBookStatus::kOk
                                 ? std::string("Only .jar files are listed")
                                 : book_.LastError().Text();
  ShowPopupMessage(name + " 的格式不可识别！" + reason, "信息");
}

void TfmMainForm::ChapterEditorLink(TRichEdit* editor, const ENLINK& link) {
  if (link.msg != WM_LBUTTONDOWN) return;
  SendMessageW(editor->Handle(), EM_EXSETSEL, 0, LPARAM(&link.chrg));
  const std::string target = LinkTarget(editor->SelText());
  // Only the kinds of link that can open are handed on, as one argument.
  if (!target.empty())
    ShellExecuteA(Handle(), "open", target.c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}

void TfmMainForm::MemoPopup() {
  TRichEdit* editor = ChapterEditor();
  const bool has_editor = editor != nullptr;
  const bool selected = has_editor && editor->SelLength() > 0;
  const bool writable = has_editor && !editor->ReadOnly();
  mi_undo_->SetEnabled(writable && editor->CanUndo());
  mi_cut_->SetEnabled(writable && selected);
  mi_copy_->SetEnabled(selected);
  mi_delete_->SetEnabled(writable && selected);
  mi_paste_->SetEnabled(writable &&
                        (IsClipboardFormatAvailable(CF_UNICODETEXT) ||
                         IsClipboardFormatAvailable(CF_TEXT)));
  mi_select_all_->SetEnabled(has_editor && StrCrc32(editor->SelText()) !=
                                               uint32_t(editor->Tag()));
}

void TfmMainForm::ChapterStatusTick() {
  if (chapter_pages_.empty() || !pgc_book_->Visible()) return;
  const int active = ActiveChapterIndex();
  if (active < 0) return;
  TChapterPage& p = chapter_pages_[size_t(active)];
  if (!p.attached) return;
  TRichEdit* editor = p.editor;
  POINT pt{};
  GetCursorPos(&pt);
  if (editor->HandleAllocated() && WindowFromPoint(pt) == editor->Handle()) {
    const int sel = editor->SelStart();
    const auto line =
        int(SendMessageW(editor->Handle(), EM_LINEFROMCHAR, WPARAM(sel), 0));
    const auto start =
        int(SendMessageW(editor->Handle(), EM_LINEINDEX, WPARAM(line), 0));
    // Converting the whole chapter costs with its size: only after a change.
    if (!p.cp936_length)
      p.cp936_length = Cp936Length(Utf8ToUtf16(editor->Text()));
    SetStatusText(0, std::to_string(line + 1) + ": " +
                         std::to_string(sel - start + 1) + ", " +
                         std::to_string(*p.cp936_length) + " 字节");
  }
  if (TimerTicks() % 4 == 0) {
    const std::string& title = p.page->Hint();
    p.page->SetCaption(ChapterChanged(active) ? title + " *" : title);
  }
}

}  // namespace qs

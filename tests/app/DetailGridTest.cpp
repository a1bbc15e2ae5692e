// The main window's detail grid on the headless display: rows edited in
// place through their editors with Enter, Escape and the arrow keys, what an
// edit leaves in the row (untouched, defaults, control characters, a value
// too long), the commit's reading of the rows and the field history in the
// settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "MainFormTestSupport.h"
#include "app/MainForm.h"
#include "app/PropertyEditLink.h"
#include "controls/ALComboBox.h"
#include "controls/ALEdit.h"
#include "controls/NotifierPopUp.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/framework/DateTimePicker.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/RichEditCtrl.h"
#include "platform/framework/SysUtils.h"
#include "platform/session/HeadlessSession.h"
#include "skin/FormSkinner.h"
#include "skin/SkinCombo.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinManage.h"

namespace qs {
namespace {

std::optional<TTempFolder>* g_books = nullptr;

class DetailGridTest : public MainFormFixture {
 protected:
  static void SetUpTestSuite() {
    g_books = new std::optional<TTempFolder>(MakeSampleBooks("qs-grid-", ""));
  }
  static void TearDownTestSuite() { delete g_books; }

  DetailGridTest() : MainFormFixture("qs-grid-ini-") {
    std::ofstream(ini_) << "[Quillstack]\nOpenDir=" << Books() << "\n";
  }

  static std::string Books() { return (*g_books)->Path() + "books"; }

  // The window on a shown book, its rows loaded as the book's would be.
  void Start() {
    form_ = new TfmMainForm(application_, {ini_, Books() + "/星河旅人.jar"});
    application_->SetMainForm(form_);
    form_->Show();
    headless_->PumpUntilIdle();
    ASSERT_FALSE(form_->ShownBookPath().empty());
    grid_ = form_->DetailGrid();
    PVirtualNode row = grid_->GetFirst();
    for (const char16_t* value :
         {u"星河旅人", u"林一", u"小工坊", u"lin@example.org", u"星河旅人",
          u"2008-03-14 10:00:00", u"12345"})
      row = form_->SetDetailValue(row, value);
  }
  PVirtualNode Row(int i) {
    PVirtualNode n = grid_->GetFirst();
    while (i-- > 0) n = grid_->GetNextSibling(n);
    return n;
  }
  TPropertyRow& Data(int i) { return *PropertyRowOf(grid_, Row(i)); }
  // Focuses row `i`, which starts editing its value.
  void Focus(int i) {
    grid_->SetFocusedNode(Row(i));
    headless_->PumpUntilIdle();
  }
  TWinControl* Editor() {
    auto* link = dynamic_cast<TPropertyEditLink*>(grid_->EditLink().get());
    return link ? link->Edit() : nullptr;
  }
  void Key(int vk) {
    headless_->KeyDown(vk);
    headless_->KeyUp(vk);
    headless_->PumpUntilIdle();
  }
  void Replace(std::u16string_view text) {
    // Select everything typed so far, then type over it.
    if (auto* edit = dynamic_cast<TCustomEdit*>(Editor())) edit->SelectAll();
    if (auto* combo = dynamic_cast<TCustomComboBox*>(Editor()))
      combo->SelectAll();
    if (text.empty()) {
      Key(VK_DELETE);
    } else {
      headless_->Type(text);
      headless_->PumpUntilIdle();
    }
  }
  std::string History(const std::string& caption) {
    TIniFilePlus ini;
    ini.SetFileName(ini_);
    ini.ReadSection(caption);
    std::string out;
    for (const std::string& line : ini.Values()) out += line + "\n";
    return out;
  }

  TfmMainForm* form_ = nullptr;
  TVirtualStringTree* grid_ = nullptr;
};

TEST_F(DetailGridTest, RowsShowTheirKindsAndOnlyValuesOfABookAreEdited) {
  Start();
  const std::u16string captions[] = {u"书名",   u"作者", u"制作", u"联系",
                                     u"文件名", u"日期", u"大小"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(grid_->Text(Row(i), 0), captions[i]);
    Focus(i);
    // Rows 5 and 6 are shown only.
    EXPECT_EQ(grid_->IsEditing(), i < 5) << i;
    TWinControl* editor = Editor();
    if (i == 0 || i == 4) {
      EXPECT_NE(dynamic_cast<TALEdit*>(editor), nullptr);
    }
    if (i >= 1 && i <= 3) {
      EXPECT_NE(dynamic_cast<TALComboBox*>(editor), nullptr);
    }
    if (editor) {
      EXPECT_TRUE(editor->Visible());
      EXPECT_EQ(editor->Parent(), grid_);
      // The editor ends at the value column's right edge.
      EXPECT_EQ(editor->BoundsRect().right,
                grid_->Header()->Columns()->Items(1)->GetAbsoluteLeft() +
                    grid_->Header()->Columns()->Items(1)->Width());
      EXPECT_EQ(Utf8ToUtf16(editor->Text()), Data(i).value);
    }
  }
  // Clicking through every row changed nothing.
  form_->EndDetailEdit();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Data(i).modified, 0) << i;
  // The pointer over a row shows its caption and value.
  const RECT r = grid_->GetDisplayRect(Row(1), 1, false);
  const POINT p = grid_->ClientToScreen(POINT{r.left + 2, r.top + 2});
  headless_->MouseMove(p.x, p.y);
  headless_->PumpUntilIdle();
  EXPECT_EQ(form_->StatusText(0), "作者: 林一");
  // The category strip switches between the grid and the chapter pages.
  TVirtualStringTree* strip = form_->CategoryStrip();
  strip->SetFocusedNode(strip->GetNextSibling(strip->GetFirst()));
  EXPECT_FALSE(grid_->Visible());
  EXPECT_TRUE(form_->BookPages()->Visible());
  strip->SetFocusedNode(strip->GetFirst());
  EXPECT_TRUE(grid_->Visible());
  EXPECT_FALSE(form_->BookPages()->Visible());
  // No book shown: nothing is edited.
  form_->ShltrChange(dir_->Path());
  Focus(1);
  EXPECT_FALSE(grid_->IsEditing());
}

TEST_F(DetailGridTest, EnterStoresEscapeDropsAndEmptiedValuesFallBack) {
  Start();
  Focus(0);
  Replace(u"新书名");
  Key(VK_ESCAPE);
  EXPECT_FALSE(grid_->IsEditing());
  EXPECT_EQ(Data(0).value, u"星河旅人");
  EXPECT_EQ(Data(0).modified, 0);

  Focus(1);
  Replace(u"王五");
  Key(VK_RETURN);
  EXPECT_FALSE(grid_->IsEditing());
  EXPECT_EQ(Data(1).value, u"王五");
  EXPECT_EQ(Data(1).modified, 1);
  EXPECT_TRUE(grid_->Focused());

  // An emptied author falls back to its default; an emptied name (no
  // default) to the value it was loaded with.
  grid_->SetFocusedNode(nullptr);
  Focus(1);
  Replace(u"");
  Key(VK_RETURN);
  EXPECT_EQ(Data(1).value, u"佚名");
  EXPECT_EQ(Data(1).modified, 1);
  Focus(0);
  Replace(u"");
  Key(VK_RETURN);
  EXPECT_EQ(Data(0).value, u"星河旅人");
  EXPECT_EQ(Data(0).modified, 0);
  // Typing the loaded value back leaves the row unmodified.
  Focus(1);
  Replace(u"林一");
  Key(VK_RETURN);
  EXPECT_EQ(Data(1).value, u"林一");
  EXPECT_EQ(Data(1).modified, 0);
}

TEST_F(DetailGridTest, ArrowKeysMoveTheEditToTheNeighbouringRow) {
  Start();
  Focus(1);
  Replace(u"王五");
  // The combo's list is closed: Down keeps the typed value and edits the
  // next row.
  Key(VK_DOWN);
  EXPECT_EQ(Data(1).value, u"王五");
  EXPECT_EQ(Data(1).modified, 1);
  ASSERT_TRUE(grid_->IsEditing());
  EXPECT_EQ(grid_->EditedNode(), Row(2));
  EXPECT_NE(dynamic_cast<TALComboBox*>(Editor()), nullptr);
  Key(VK_UP);
  Key(VK_UP);
  EXPECT_EQ(grid_->EditedNode(), Row(0));
  EXPECT_NE(dynamic_cast<TALEdit*>(Editor()), nullptr);
  EXPECT_EQ(Data(2).modified, 0);
  // Onto a row that is shown only: the edit ends there.
  Focus(4);
  Key(VK_DOWN);
  EXPECT_EQ(grid_->FocusedNode(), Row(5));
  EXPECT_FALSE(grid_->IsEditing());
  EXPECT_EQ(Data(4).modified, 0);
}

TEST_F(DetailGridTest, AnUntouchedValueStaysAsLoadedWhateverItHolds) {
  Start();
  // A crafted book's values: outer blanks, control characters, empty.
  form_->SetDetailValue(Row(1), u"  林\t一 ");
  form_->SetDetailValue(Row(2), u"");
  form_->SetDetailValue(Row(3), u"a\nb");
  for (int i : {1, 2, 3}) {
    Focus(i);
    ASSERT_TRUE(grid_->IsEditing()) << i;
    Key(VK_RETURN);
  }
  EXPECT_EQ(Data(1).value, u"  林\t一 ");
  EXPECT_EQ(Data(2).value, u"");
  EXPECT_EQ(Data(3).value, u"a\nb");
  bool changed = false;
  PVirtualNode row = Row(1);
  EXPECT_EQ(form_->GetDetailValue(row, "佚名", changed), "  林\t一 ");
  EXPECT_EQ(form_->GetDetailValue(row, "Quillstack", changed), "Quillstack");
  EXPECT_FALSE(changed);
  EXPECT_EQ(row, Row(3));
  EXPECT_EQ(History("制作"), "");
}

TEST_F(DetailGridTest,
       ChangedValuesLoseControlCharactersAndLongOnesAreRefused) {
  Start();
  Focus(0);
  auto* edit = dynamic_cast<TALEdit*>(Editor());
  ASSERT_NE(edit, nullptr);
  // Tabs typed or set in the editor become blanks, outer ones go.
  edit->SetText(" \t新\x01书\t ");
  Key(VK_RETURN);
  EXPECT_EQ(Data(0).value, u"新 书");

  // A value longer than 1024 characters is kept whole.
  const std::u16string long_value(5000, u'长');
  Focus(4);
  Editor()->SetText(Utf16ToUtf8(long_value));
  Key(VK_RETURN);
  EXPECT_EQ(Data(4).value, long_value);
  // One too long for the book's index is refused with a message; the edit
  // stays open with the text, and the commit drops it.
  Focus(0);
  const std::u16string too_long(kMaxPropertyValueBytes / 3 + 1, u'长');
  Editor()->SetText(Utf16ToUtf8(too_long));
  Key(VK_RETURN);
  EXPECT_TRUE(grid_->IsEditing());
  EXPECT_EQ(Utf8ToUtf16(Editor()->Text()), too_long);
  EXPECT_EQ(form_->Popup()->Title(), "信息");
  EXPECT_NE(form_->Popup()->Text().find("书名"), std::string::npos);
  form_->EndDetailEdit();
  EXPECT_FALSE(grid_->IsEditing());
  EXPECT_EQ(Data(0).value, u"新 书");
}

TEST_F(DetailGridTest, TheCommitReadsRowsAndPutsHistoryValuesFirst) {
  std::ofstream(ini_, std::ios::app) << "[作者]\n1=甲\n2=乙\n7=丙\nx=Tom\n";
  Start();
  Focus(1);
  auto* combo = dynamic_cast<TALComboBox*>(Editor());
  ASSERT_NE(combo, nullptr);
  // The stored authors once each, in their order, then the current one.
  std::string items;
  for (int i = 0; i < combo->Items()->Count(); ++i)
    items += combo->Items()->Strings(i) + ",";
  EXPECT_EQ(items, "甲,乙,丙,Tom,林一,");
  EXPECT_EQ(combo->DropDownCount(), 20);
  Replace(u"乙");
  Key(VK_RETURN);
  Focus(2);
  Replace(u"新工坊");
  Key(VK_RETURN);

  bool changed = false;
  PVirtualNode row = Row(0);
  EXPECT_EQ(form_->GetDetailValue(row, "x", changed), "星河旅人");
  EXPECT_FALSE(changed);
  EXPECT_EQ(form_->GetDetailValue(row, "佚名", changed), "乙");
  EXPECT_TRUE(changed);
  EXPECT_EQ(form_->GetDetailValue(row, "Quillstack", changed), "新工坊");
  EXPECT_EQ(Data(1).modified, 0);
  EXPECT_EQ(Data(1).saved_value, u"乙");
  // A stored value keeps its key and comes first; a new one takes the
  // largest key + 1.
  EXPECT_EQ(History("作者"), "2=乙\n1=甲\n7=丙\nx=Tom\n");
  EXPECT_EQ(History("制作"), "1=新工坊\n");
  // Read again: nothing left to write.
  changed = false;
  row = Row(1);
  form_->GetDetailValue(row, "佚名", changed);
  EXPECT_FALSE(changed);
}

TEST_F(DetailGridTest, ColumnsShareTheWidthAndEditorsStayInTheirRow) {
  Start();
  TVirtualTreeColumns* columns = grid_->Header()->Columns();
  auto expect_shares = [&](const char* when) {
    const int width = grid_->ClientWidth();
    EXPECT_GT(width, 200) << when;
    EXPECT_EQ(columns->Items(0)->Width(), int(width * 0.3)) << when;
    EXPECT_EQ(columns->Items(1)->Width(), int(width * 0.7)) << when;
  };
  expect_shares("at start");
  form_->SetBounds(form_->Left(), form_->Top(), form_->Width() + 150,
                   form_->Height());
  headless_->PumpUntilIdle();
  expect_shares("window wider");
  // Each editor covers its row's value cell and nothing of the next row.
  for (int i : {0, 1, 4}) {
    Focus(i);
    ASSERT_NE(Editor(), nullptr) << i;
    const RECT cell = grid_->GetDisplayRect(Row(i), 1, false);
    const RECT editor = Editor()->BoundsRect();
    EXPECT_GE(editor.top, cell.top) << i;
    EXPECT_LE(editor.bottom, cell.bottom) << i;
  }
}

TEST_F(DetailGridTest, TheSelectedRowReadsInTheHighlightColours) {
  Start();
  // Row 5 is shown only: selecting it opens no editor and the grid keeps
  // the focus.
  const RECT r = grid_->GetDisplayRect(Row(5), 1, true);
  const POINT p =
      grid_->ClientToScreen(POINT{r.left + 3, (r.top + r.bottom) / 2});
  headless_->Click(p.x, p.y);
  headless_->PumpUntilIdle();
  ASSERT_FALSE(grid_->IsEditing());
  ASSERT_TRUE(grid_->Focused());
  const int width = grid_->ClientWidth(), height = grid_->ClientHeight();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  grid_->Perform(WM_PAINT, WPARAM(dc), 0);
  auto count = [&](const RECT& r, COLORREF color) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == color;
    return n;
  };
  const COLORREF value_colour = 0x800000;
  const COLORREF text = ColorToRGB(clHighlightText);
  // The selected value is written in the highlight text colour; another
  // row's value in the value colour.
  const RECT selected = grid_->GetDisplayRect(Row(5), 1, false);
  EXPECT_EQ(count(selected, value_colour), 0);
  EXPECT_GT(count(selected, text), 0);
  EXPECT_GT(count(grid_->GetDisplayRect(Row(6), 1, false), value_colour), 0);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(DetailGridTest, AClickOnAnEditedRowNeverEditsItsCaption) {
  Start();
  // A click on the author's value opens its editor; Enter ends the edit.
  const RECT r = grid_->GetDisplayRect(Row(1), 1, true);
  const POINT p =
      grid_->ClientToScreen(POINT{r.left + 3, (r.top + r.bottom) / 2});
  headless_->Click(p.x, p.y);
  headless_->PumpUntilIdle();
  ASSERT_TRUE(grid_->IsEditing());
  Key(VK_RETURN);
  ASSERT_FALSE(grid_->IsEditing());
  // A while later (no double click) one more click on the value, then the
  // tree's edit delay.
  headless_->Run(1000);
  headless_->Click(p.x, p.y);
  headless_->PumpUntilIdle();
  headless_->Run(2000);
  if (grid_->IsEditing()) {
    EXPECT_EQ(grid_->EditColumn(), 1);
    Replace(u"王五");
    Key(VK_RETURN);
    EXPECT_EQ(Data(1).value, u"王五");
  }
  EXPECT_EQ(grid_->Text(Row(1), 0), u"作者");
  EXPECT_EQ(Data(1).caption, u"作者");
}

TEST_F(DetailGridTest, TabEndsTheEditAsEnterDoesAndMovesOn) {
  Start();
  for (bool back : {false, true}) {
    grid_->SetFocusedNode(nullptr);
    Focus(1);
    ASSERT_TRUE(grid_->IsEditing());
    Replace(back ? u"赵六" : u"王五");
    if (back) headless_->KeyDown(VK_SHIFT);
    Key(VK_TAB);
    if (back) headless_->KeyUp(VK_SHIFT);
    headless_->PumpUntilIdle();
    EXPECT_FALSE(grid_->IsEditing()) << back;
    EXPECT_EQ(Data(1).value, back ? u"赵六" : u"王五");
    EXPECT_EQ(Data(1).modified, 1);
    // The focus went on from the grid; back, to the category strip's panel
    // (its last button).
    TWinControl* focused = FindControl(GetFocus());
    ASSERT_NE(focused, nullptr) << back;
    EXPECT_NE(focused, grid_);
    EXPECT_EQ(focused->Parent() == form_->CategoryStrip()->Parent(), back);
    EXPECT_EQ(Editor(), nullptr);
  }
}

TEST_F(DetailGridTest, TabVisitsTheListsTheGridTheEditorAndTheButtons) {
  Start();
  auto visits = [&](bool back) {
    std::vector<TWinControl*> seen;
    form_->BookList()->SetFocus();
    headless_->PumpUntilIdle();
    for (int i = 0; i < 12; ++i) {
      if (back) headless_->KeyDown(VK_SHIFT);
      Key(VK_TAB);
      if (back) headless_->KeyUp(VK_SHIFT);
      headless_->PumpUntilIdle();
      if (grid_->IsEditing()) form_->EndDetailEdit();
      TWinControl* c = FindControl(GetFocus());
      while (c && !c->TabStop()) c = c->Parent();
      seen.push_back(c);
    }
    return seen;
  };
  auto has = [](const std::vector<TWinControl*>& seen, TWinControl* c) {
    return std::find(seen.begin(), seen.end(), c) != seen.end();
  };
  for (bool back : {false, true}) {
    const std::vector<TWinControl*> seen = visits(back);
    EXPECT_TRUE(has(seen, form_->BookList())) << back;
    EXPECT_TRUE(has(seen, form_->CategoryStrip())) << back;
    EXPECT_TRUE(has(seen, grid_)) << back;
    EXPECT_TRUE(has(seen, form_->DeleteButton())) << back;
    EXPECT_TRUE(has(seen, form_->SaveButton())) << back;
    EXPECT_TRUE(has(seen, form_->ReloadButton())) << back;
  }
  // With the chapter pages shown, their editor is visited in the grid's
  // place.
  TVirtualStringTree* strip = form_->CategoryStrip();
  strip->SetFocusedNode(strip->GetNextSibling(strip->GetFirst()));
  headless_->PumpUntilIdle();
  const std::vector<TWinControl*> seen = visits(false);
  TWinControl* editor = form_->ChapterEditor();
  EXPECT_TRUE(has(seen, editor));
  EXPECT_FALSE(has(seen, grid_));
}

// The editor kinds no row of the window uses, on a grid of their own.
class PropertyEditLinkTest : public ::testing::Test {
 protected:
  PropertyEditLinkTest() {
    form_ = new TForm(application_);
    form_->SetBounds(0, 0, 400, 200);
    tree_ = new TVirtualStringTree(form_);
    tree_->SetParent(form_);
    tree_->SetAlign(alClient);
    tree_->SetNodeDataSize(int(sizeof(TPropertyRow)));
    tree_->SetOptions(tree_->Options() | toEditable);
    tree_->Header()->Columns()->Add()->SetWidth(100);
    tree_->Header()->Columns()->Add()->SetWidth(250);
    tree_->OnFreeNode = [](TBaseVirtualTree* t, PVirtualNode n) {
      PropertyRowOf(t, n)->~TPropertyRow();
    };
    tree_->OnGetText = [](TBaseVirtualTree* t, PVirtualNode n, TColumnIndex c,
                          TVSTTextType, std::u16string& text) {
      text = c == 0 ? PropertyRowOf(t, n)->caption : PropertyRowOf(t, n)->value;
    };
    tree_->OnCreateEditor = [](TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                               std::shared_ptr<IVTEditLink>& link) {
      link = std::make_shared<TPropertyEditLink>(nullptr);
    };
    for (auto [kind, value] : {std::pair{kEditDigits, u"42"},
                               {kEditDate, u"2008-03-14"},
                               {kEditCombo, u"b"},
                               {uint8_t(7), u"x"}}) {
      PVirtualNode n = tree_->AddChild(nullptr);
      new (tree_->GetNodeData(n))
          TPropertyRow{kind, u"caption", value, {}, value, 0};
    }
    form_->Show();
    headless_->PumpUntilIdle();
  }
  PVirtualNode Row(int i) {
    PVirtualNode n = tree_->GetFirst();
    while (i-- > 0) n = tree_->GetNextSibling(n);
    return n;
  }
  TWinControl* Editor() {
    auto* link = dynamic_cast<TPropertyEditLink*>(tree_->EditLink().get());
    return link ? link->Edit() : nullptr;
  }
  void Key(int vk) {
    headless_->KeyDown(vk);
    headless_->KeyUp(vk);
    headless_->PumpUntilIdle();
  }

  HeadlessSession session_;
  Headless* headless_ = &session_.headless();
  TApplication* application_ = &session_.application();
  TForm* form_ = nullptr;
  TVirtualStringTree* tree_ = nullptr;
};

TEST_F(PropertyEditLinkTest, MaskEditTakesSevenDigitsAndPickerADate) {
  ASSERT_TRUE(tree_->EditNode(Row(0), 1));
  auto* mask = dynamic_cast<TALMaskEdit*>(Editor());
  ASSERT_NE(mask, nullptr);
  mask->SelectAll();
  headless_->Type(u"12a34567890");
  headless_->PumpUntilIdle();
  Key(VK_RETURN);
  EXPECT_EQ(PropertyRowOf(tree_, Row(0))->value, u"1234567");

  // The picker shows the value's date; left alone, the value stays as it
  // was written, though the picker would write it otherwise.
  ASSERT_TRUE(tree_->EditNode(Row(1), 1));
  auto* picker = dynamic_cast<TDateTimePicker*>(Editor());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->Date(), EncodeDate(2008, 3, 14));
  EXPECT_EQ(picker->CalColors()->TitleBackColor(), clBtnShadow);
  Key(VK_RETURN);
  EXPECT_EQ(PropertyRowOf(tree_, Row(1))->value, u"2008-03-14");
  EXPECT_EQ(PropertyRowOf(tree_, Row(1))->modified, 0);
  ASSERT_TRUE(tree_->EditNode(Row(1), 1));
  dynamic_cast<TDateTimePicker*>(Editor())->SetDate(EncodeDate(2009, 1, 2));
  Key(VK_RETURN);
  EXPECT_EQ(PropertyRowOf(tree_, Row(1))->value, u"2009-1-2");
  EXPECT_EQ(PropertyRowOf(tree_, Row(1))->modified, 1);

  // A kind beyond the date picker has no editor.
  EXPECT_FALSE(tree_->EditNode(Row(3), 1));
  EXPECT_FALSE(tree_->IsEditing());
}

TEST_F(PropertyEditLinkTest, CtrlArrowsOpenAndCloseTheListWhichKeepsTheArrows) {
  ASSERT_TRUE(tree_->EditNode(Row(2), 1));
  auto* combo = dynamic_cast<TALComboBox*>(Editor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->Items()->Count(), 0);  // no history for this kind
  headless_->KeyDown(VK_CONTROL);
  Key(VK_DOWN);
  EXPECT_TRUE(combo->DroppedDown());
  headless_->KeyUp(VK_CONTROL);
  // The open list keeps plain arrows; the edit stays on its row.
  Key(VK_DOWN);
  EXPECT_TRUE(tree_->IsEditing());
  EXPECT_EQ(tree_->EditedNode(), Row(2));
  headless_->KeyDown(VK_CONTROL);
  Key(VK_UP);
  headless_->KeyUp(VK_CONTROL);
  EXPECT_FALSE(combo->DroppedDown());
  // Shift+Up is the editor's own.
  headless_->KeyDown(VK_SHIFT);
  Key(VK_UP);
  headless_->KeyUp(VK_SHIFT);
  EXPECT_EQ(tree_->EditedNode(), Row(2));
  Key(VK_ESCAPE);
  EXPECT_FALSE(tree_->IsEditing());
  EXPECT_EQ(PropertyRowOf(tree_, Row(2))->value, u"b");
}

TEST_F(DetailGridTest, TheFlatComboEditorComesOutSkinned) {
  Start();
  headless_->Run(500);  // skinning completes
  Focus(1);
  headless_->Run(50);
  auto* combo = dynamic_cast<TALComboBox*>(Editor());
  ASSERT_NE(combo, nullptr);
  TFormSkinner* fs = TSkinManage::Current()->FindSkinner(form_->Handle());
  ASSERT_NE(fs, nullptr);
  auto* skinner = dynamic_cast<TSkinComBox*>(
      fs->FindSkinControl(static_cast<const TControl*>(combo)));
  ASSERT_NE(skinner, nullptr);
  EXPECT_NE(skinner->ListSkinner(), nullptr);
  // The hover and focus changes the flat combo draws itself on leave the
  // skin's frame in place.
  RECT er, fr;
  GetWindowRect(combo->Handle(), &er);
  GetWindowRect(form_->Handle(), &fr);
  headless_->MouseMove(er.left + 5, er.top + 5);
  headless_->PumpUntilIdle();
  auto shown = headless_->Displayed(form_->Handle());
  ASSERT_NE(shown, nullptr);
  const COLORREF shadow =
      ColorToRGB(fs->SkinData()->Skin().Colors().ButtonShadow);
  const uint32_t want = uint32_t(GetRValue(shadow)) << 16 |
                        uint32_t(GetGValue(shadow)) << 8 | GetBValue(shadow);
  const int x = er.left - fr.left, y = er.top - fr.top;
  const int h = er.bottom - er.top;
  EXPECT_EQ(shown->Pixel(x, y + h / 2) & 0xFFFFFF, want);
  EXPECT_EQ(shown->Pixel(er.right - fr.left - 1, y + h / 2) & 0xFFFFFF, want);
  // Inside it, a ring of the control's own colour.
  EXPECT_EQ(shown->Pixel(x + 1, y + h / 2) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(FieldHistoryTest, KeepsTheNewestFiftyAndMatchesIgnoringAsciiCase) {
  auto dir = TTempFolder::Create("qs-history-");
  TIniFilePlus ini;
  ini.SetFileName(dir->Path() + "h.ini");
  for (int i = 1; i <= 60; ++i)
    SaveFieldHistory(ini, u"作者", u"author " + Utf8ToUtf16(std::to_string(i)));
  ini.ReadSection("作者");
  ASSERT_EQ(ini.Values().size(), 50u);
  EXPECT_EQ(ini.Values().front(), "60=author 60");
  EXPECT_EQ(ini.Values().back(), "11=author 11");
  // A value stored in another case takes its key and comes first.
  SaveFieldHistory(ini, u"作者", u"AUTHOR 30");
  ini.ReadSection("作者");
  EXPECT_EQ(ini.Values().front(), "30=AUTHOR 30");
  EXPECT_EQ(ini.Values()[1], "60=author 60");
  EXPECT_EQ(ini.Values().size(), 50u);
  // A new one after that: the largest key + 1.
  SaveFieldHistory(ini, u"作者", u"new");
  ini.ReadSection("作者");
  EXPECT_EQ(ini.Values().front(), "61=new");
  EXPECT_EQ(ini.Values().size(), 50u);
  EXPECT_EQ(ini.Values().back(), "12=author 12");
}

}  // namespace
}  // namespace qs

// The skin data component: the stored "SkinStream", loading whole or not at
// all, the veto, the loaded switches, our own embedded skin element by
// element, and the program's named artwork.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "SkinArt.h"
#include "SkinTestSupport.h"
#include "platform/core/CodePage.h"
#include "platform/core/Module.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Filer.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/Properties.h"
#include "platform/framework/Streams.h"
#include "platform/framework/Strings.h"
#include "skin/EmbeddedSkin.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {
namespace {

// Gives the tests two helpers. Streamed builds a component by the loading route rather than by
// plain setter calls, and TempFile writes skin files that stay on disk until the fixture is
// destroyed, so a component may read one at any point in a test.
class SkinDataTest : public SkinTest {
 protected:
  // A TSkinData built as a form reads one: "SkinStream" and Active while
  // loading, then Loaded.
  std::unique_ptr<TSkinData> Streamed(std::span<const uint8_t> value,
                                      bool active = true) {
    // The caller owns the component. Assigning a second result to the same pointer destroys the
    // first component, so references taken from its Skin() end there.
    auto data = std::make_unique<TSkinData>(nullptr);
    LoadComponents(*data, [&] {
      // Both values are set inside the callback, so they arrive while the component is still
      // loading. What they lead to, such as Active falling back without a valid skin, is settled
      // once the callback has returned.
      ReadStoredProperty(*data, "SkinStream", value);
      data->SetActive(active);
    });
    return data;
  }
  std::string TempFile(std::string_view name,
                       const std::vector<uint8_t>& bytes) {
    // The process id keeps test processes that run at the same time apart. Within one process the
    // same name gives the same path, and a second call overwrites the first file.
    std::string path =
        (std::filesystem::temp_directory_path() /
         ("qs_skin_" + std::to_string(getpid()) + "_" + std::string(name)))
            .string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is therefore complete before its path is handed to a caller that loads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               std::streamsize(bytes.size()));
    files_.push_back(path);
    return path;
  }
  ~SkinDataTest() override {
    for (const std::string& f : files_) std::remove(f.c_str());
  }
  std::vector<std::string> files_;
};

// Works in two stages: the embedded bytes are compared with a freshly generated container, then
// the parsed result is checked against tables. A change to the artwork or its INI therefore needs
// the matching row changed here as well.
TEST_F(SkinDataTest, TheEmbeddedSkinHoldsEveryElementThisProgramDraws) {
  // The build embeds exactly what the generator draws and packs.
  EXPECT_TRUE(std::ranges::equal(
      EmbeddedSkinStream(), skinpack::SkinStreamValue(skinpack::SkinContainer(
                                skinpack::QuillstackSkin()))));
  auto data = Streamed(EmbeddedSkinStream());
  ASSERT_TRUE(data->ValidSkin());
  EXPECT_TRUE(data->Active());
  TSkinDescription& skin = data->Skin();
  EXPECT_EQ(skin.SkinName(), "Quillstack");
  // Width and height are those of the whole bitmap, not of one frame. Frames lie side by side
  // unless stacked is set, so Left is 8 / 2 = 4 pixels wide per frame, while Top is 46 / 2 = 23
  // pixels high.
  struct Row {
    const char* name;
    int width, height, frames;
    bool stacked;
    int left, top, right, bottom, trans;
  };
  // The frame: the classic sizes, 4 pixels around and 4 + 19 at the top.
  const Row frame[] = {
      {"Left", 8, 64, 2, false, 0, 23, 0, 4, 1},
      {"Right", 8, 64, 2, false, 0, 23, 0, 4, 1},
      {"Top", 64, 46, 2, true, 8, 0, 8, 0, 0},
      {"Bottom", 64, 8, 2, true, 0, 0, 0, 0, 0},
  };
  // Must keep the order of the rows in frame, since the loop pairs the two arrays by index.
  TDataSkinObject* borders[] = {&skin.Left(), &skin.Right(), &skin.Top(),
                                &skin.Bottom()};
  for (size_t i = 0; i < std::size(frame); ++i) {
    const Row& r = frame[i];
    TDataSkinObject* e = borders[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(e->Map->Width(), r.width);
    EXPECT_EQ(e->Map->Height(), r.height);
    EXPECT_EQ(e->Frame, r.frames);
    EXPECT_EQ(e->Stacked, r.stacked);
    // Comparing the values as one vector makes a failure print all five together, in the order
    // left, top, right, bottom, trans.
    EXPECT_EQ((std::vector<int>{e->LeftWidth, e->TopHeight, e->RightWidth,
                                e->BottomHeight, e->Trans}),
              (std::vector<int>{r.left, r.top, r.right, r.bottom, r.trans}));
  }
  EXPECT_EQ(skin.Left().FrameWidth(), 4);
  EXPECT_EQ(skin.Top().FrameHeight(), 23);
  EXPECT_EQ(skin.Bottom().FrameHeight(), 4);
  const Row elements[] = {
      {"MenuBackground", 16, 16, 1, false, 3, 3, 3, 3, 0},
      {"MenuItem", 120, 22, 5, false, 3, 3, 3, 3, 1},
      {"Tabs", 140, 22, 5, false, 4, 4, 4, 2, 0},
      {"UpDown.Horz", 128, 16, 8, false, 3, 3, 3, 3, 0},
      {"Scrollbar", 368, 16, 23, false, 0, 0, 0, 0, 1},
      {"HorzScroll", 64, 16, 4, false, 0, 0, 0, 0, 0},
      {"VertScroll", 64, 16, 4, false, 0, 0, 0, 0, 0},
      {"HorzScrollThumb", 48, 16, 3, false, 4, 0, 4, 0, 0},
      {"VertScrollThumb", 48, 16, 3, false, 0, 4, 0, 4, 0},
      {"ComboButton", 64, 16, 4, false, 0, 0, 0, 0, 1},
      {"ComboxArrow", 64, 16, 4, false, 0, 0, 0, 0, 0},
      {"Toolbar", 10, 40, 1, false, 0, 0, 0, 0, 0},
      // Drawn on the skinned fixture form only.
      {"Progress", 48, 16, 2, false, 3, 3, 3, 3, 1},
      {"Trackbar.ThumbHorz", 55, 20, 5, false, 0, 0, 0, 0, 1},
      {"Trackbar.ThumbVert", 100, 11, 5, false, 0, 0, 0, 0, 1},
      {"StatusBarEdges", 36, 12, 3, false, 2, 2, 2, 2, 0},
      {"ExtraImages", 65, 13, 5, false, 0, 0, 0, 0, 1},
      {"Headerbar", 48, 22, 3, false, 3, 3, 3, 3, 0},
  };
  for (const Row& r : elements) {
    SCOPED_TRACE(r.name);
    TDataSkinObject* e = skin.Element(r.name);
    // An element missing from the skin comes back as null, so this must stop the test before the
    // map is read.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Map->Width(), r.width);
    EXPECT_EQ(e->Map->Height(), r.height);
    EXPECT_EQ(e->Frame, r.frames);
    EXPECT_EQ((std::vector<int>{e->LeftWidth, e->TopHeight, e->RightWidth,
                                e->BottomHeight, e->Trans}),
              (std::vector<int>{r.left, r.top, r.right, r.bottom, r.trans}));
  }
  // 1 is the flat drop button, whose picture is used without a sunken edge behind it. That fits
  // with SunkEdge being absent below.
  EXPECT_EQ(skin.Element("ComboButton")->Style, 1);
  // Element returns the base type, and the second map belongs to the border type. The cast is
  // unchecked, so it relies on Tabs being created as a TDataSkinBorder.
  EXPECT_EQ(static_cast<TDataSkinBorder*>(skin.Element("Tabs"))->Map2->Width(),
            16);
  // Elements this program does not draw are left out.
  for (const char* name : {"menuBar", "SunkEdge", "GroupBox", "ToolBars"})
    EXPECT_EQ(skin.Element(name), nullptr) << name;
  // Without Track sections the program's own channel artwork stands in.
  ASSERT_NE(skin.Element("Track"), nullptr);
  EXPECT_FALSE(skin.Element("Track")->Map->Empty());
  // Check boxes: 12 cells of 13 x 13; radio buttons: 8.
  EXPECT_EQ(skin.Buttons().CheckMap->Width(), 12 * 13);
  EXPECT_EQ(skin.Buttons().CheckFrame, 12);
  EXPECT_EQ(skin.Buttons().RadioMap->Width(), 8 * 13);
  EXPECT_EQ(skin.Buttons().RadioFrame, 8);
  // Push buttons: five 32 x 23 frames, margins 3.
  EXPECT_EQ(skin.Buttons().Map->Width(), 160);
  EXPECT_EQ(skin.Buttons().Frame, 5);
  EXPECT_EQ(skin.Buttons().LeftWidth, 3);
  // Caption buttons: 17 x 15 cells, four frames, from the right edge.
  struct Button {
    // The coordinates are offsets from the edge that align names. Close, max and min stand at 23,
    // 41 and 59, steps of 18 for cells 17 wide, which leaves one pixel between them. Max and
    // restore share action 1 and the place at 41, and differ in visibility.
    const char* name;
    int action, align, x, y, visibility, visibility1, width;
  } buttons[] = {
      {"BUTTON.CLOSE", 0, 1, 23, 4, 0, 0, 68},
      {"BUTTON.MAX", 1, 1, 41, 4, 2, 6, 68},
      {"BUTTON.RESTORE", 1, 1, 41, 4, 1, 6, 68},
      {"BUTTON.MIN", 2, 1, 59, 4, 8, 0, 68},
      {"BUTTON.ICON", 3, 0, 8, 4, 0, 0, 0},
  };
  // The list holds three buttons beyond the ones in the table. The loop below goes by index, so
  // the named five must come first and in this order.
  ASSERT_EQ(skin.SysButtons().size(), std::size(buttons) + 3);
  for (size_t i = 0; i < std::size(buttons); ++i) {
    const Button& b = buttons[i];
    const TDataSkinSysButton& s = *skin.SysButtons()[i];
    SCOPED_TRACE(b.name);
    EXPECT_EQ(s.Name, b.name);
    EXPECT_EQ((std::vector<int>{s.Action, s.Align, s.Xcoord, s.Ycoord,
                                s.Visibility, s.Visibility1, s.Map->Width()}),
              (std::vector<int>{b.action, b.align, b.x, b.y, b.visibility,
                                b.visibility1, b.width}));
    // The icon button has no strip of its own and its width is 0, so there are no frames to check.
    // For the others 68 is four cells of 17.
    if (b.width) {
      EXPECT_EQ(s.Frame, 4);
      EXPECT_EQ(s.Map->Height(), 15);
    }
  }
  // The title and the colours.
  EXPECT_EQ(skin.Title().TextShift, 24);
  EXPECT_EQ(skin.Title().TextRightClip, 64);
  EXPECT_EQ(skin.Title().ActiveTextColor, 0xFFFFFF);
  EXPECT_EQ(skin.Colors().ButtonFace, 0xF5F2F0);
  EXPECT_EQ(skin.Colors().TitleTextActive, 0xFFFFFF);
  EXPECT_EQ(skin.Colors().Hilight, 0xC8783A);
  // The rounded corners: magenta at the outer top of the side borders, so
  // that the window's region cuts them.
  Canvas s(8, 64);
  // Copies the whole border bitmap to a canvas whose pixels can be read. The first frame covers x
  // from 0 to 3, so the three points below are its outer corner, a point inside the curve and the
  // outer edge further down.
  BitBlt(s.dc, 0, 0, 8, 64, skin.Left().Map->Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(Px(s, 0, 0), 0xFF00FFu);
  EXPECT_NE(Px(s, 3, 3), 0xFF00FFu);
  EXPECT_NE(Px(s, 0, 30), 0xFF00FFu);
}

TEST_F(SkinDataTest, StreamedValues) {
  // A count of 0: nothing read, nothing loaded.
  const uint8_t zero[] = {0, 0, 0, 0};
  // The value is a four-byte count followed by that many bytes of container. Active is requested
  // as true here, which is what makes the false below a fallback and not just the default.
  auto data = Streamed(zero);
  EXPECT_EQ(data->SkinStream().Size(), 0);
  EXPECT_FALSE(data->ValidSkin());
  EXPECT_FALSE(data->Active());  // no valid skin: Active falls back
  EXPECT_EQ(data->SkinStore(), "(none)");
  // A count beyond the stored bytes is refused.
  const uint8_t beyond[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
  // The count reads as 2,147,483,647 with only three bytes behind it. The stream has to stay empty
  // rather than hold those three bytes.
  data = Streamed(beyond);
  EXPECT_EQ(data->SkinStream().Size(), 0);
  EXPECT_FALSE(data->ValidSkin());
  // Written back, the embedded value is the same bytes.
  data = Streamed(EmbeddedSkinStream());
  EXPECT_EQ(data->SkinStore(), "(Good)");
  auto written = WriteStoredProperty(*data, "SkinStream");
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(std::ranges::equal(*written, EmbeddedSkinStream()));
  // A container without an INI member is no skin.
  std::vector<uint8_t> no_ini = skinpack::SkinStreamValue(
      skinpack::SkinContainer({{"a.bmp", FlatStrip(2, 2, {0x1})}}));
  // The container itself is well formed and its bitmap is readable, so the missing INI is the one
  // reason for the refusal.
  data = Streamed(no_ini);
  EXPECT_FALSE(data->ValidSkin());
  EXPECT_FALSE(data->Active());
}

TEST_F(SkinDataTest, ActiveWithoutASkinChangesOnlyTheProperty) {
  // Built directly, without the loading route. Active therefore stays true with no skin, whereas a
  // component that was streamed without one falls back to false.
  TSkinData data(nullptr);
  EXPECT_FALSE(data.ValidSkin());
  data.SetActive(true);
  EXPECT_TRUE(data.Active());
  EXPECT_FALSE(data.ValidSkin());
  EXPECT_EQ(GetEnumProp(data, "Active"), "True");
  EXPECT_EQ(GetStrProp(data, "Version"), "4.22.08.28");
  EXPECT_EQ(GetOrdProp(data, "DisableTag"), 99);
  EXPECT_EQ(GetSetProp(data, "Options"), "xoPreview,xoToolbarBK");
}

TEST_F(SkinDataTest, LoadedSettlesTheMenuSwitches) {
  auto data = Streamed(EmbeddedSkinStream());
  // The default set: everything but single menu items, xcFastReport out.
  EXPECT_TRUE(data->SkinControls().Contains(xcMainMenu));
  EXPECT_TRUE(data->SkinControls().Contains(xcSystemMenu));
  EXPECT_FALSE(data->SkinControls().Contains(xcMenuItem));
  EXPECT_FALSE(data->SkinControls().Contains(xcFastReport));
  // Without the main menu the system menu is dropped and single menu items are kept. With the main
  // menu it is the other way round: single items go and the system menu stays. The sets are given
  // while loading because this is settled when loading ends.
  auto without = std::make_unique<TSkinData>(nullptr);
  LoadComponents(*without, [&] {
    without->SetSkinControls({xcMenuItem, xcSystemMenu, xcScrollbar});
  });
  EXPECT_FALSE(without->SkinControls().Contains(xcSystemMenu));
  EXPECT_TRUE(without->SkinControls().Contains(xcMenuItem));
  auto with = std::make_unique<TSkinData>(nullptr);
  LoadComponents(*with, [&] {
    with->SetSkinControls({xcMainMenu, xcMenuItem, xcSystemMenu});
  });
  EXPECT_FALSE(with->SkinControls().Contains(xcMenuItem));
  EXPECT_TRUE(with->SkinControls().Contains(xcSystemMenu));
  // The count together with a row near the start and the last row, index 116, shows up a lost,
  // added or shifted row without listing them all.
  EXPECT_EQ(with->Skin3rd()->Count(), 117);
  EXPECT_EQ(with->Skin3rd()->Strings(1), "TVirtualStringTree=scrollbar");
  EXPECT_EQ(with->Skin3rd()->Strings(116), "TLMDDBCHECKBOX=checkbox");
  // Only zero is wrong here: a font height may be negative, which measures the characters rather
  // than the line.
  EXPECT_EQ(with->MenuFont()->Height() != 0, true);
}

// ClassKind returns whether the class has a row and puts its kind in the second argument in lower
// case, however the row spells it. The argument is read only after a true result.
TEST_F(SkinDataTest, TheClassMapAnswersAsItsRowsStandNow) {
  TSkinData data(nullptr);
  std::string kind;
  ASSERT_TRUE(data.ClassKind("TVirtualStringTree", kind));
  EXPECT_EQ(kind, "scrollbar");
  EXPECT_TRUE(data.ClassKind("tvirtualstringtree", kind));  // case ignored
  EXPECT_FALSE(data.ClassKind("TMyGrid", kind));
  // Rows added, put first, or the whole map replaced are seen at once.
  data.Skin3rd()->Add("TMyGrid=Scrollbar");
  ASSERT_TRUE(data.ClassKind("TMyGrid", kind));
  EXPECT_EQ(kind, "scrollbar");
  // The older row for the same class is still there, now further down, and comes back into force
  // when this one is deleted.
  data.Skin3rd()->Insert(0, "TVirtualStringTree=nil");
  ASSERT_TRUE(data.ClassKind("TVirtualStringTree", kind));
  EXPECT_EQ(kind, "nil");  // the first row for a class wins
  // Read in the middle of a change, too.
  data.Skin3rd()->BeginUpdate();
  // Inside an update the list holds back its change notices, so a lookup that refreshed only on
  // those would still answer nil here.
  data.Skin3rd()->Delete(0);
  ASSERT_TRUE(data.ClassKind("TVirtualStringTree", kind));
  EXPECT_EQ(kind, "scrollbar");
  data.Skin3rd()->EndUpdate();
  TStringList rows;
  rows.Add("TOnly=Button");
  data.SetSkin3rd(&rows);
  EXPECT_FALSE(data.ClassKind("TVirtualStringTree", kind));
  ASSERT_TRUE(data.ClassKind("TOnly", kind));
  EXPECT_EQ(kind, "button");
}

// The flag goes in as true and DoFormSkin may clear it. The calendar class is refused in either
// spelling. TfrPreviewForm is refused only while xcFastReport is in the set, and TFRForm is let
// through even then, so case matters for that rule.
TEST_F(SkinDataTest, FormSkinVeto) {
  TSkinData data(nullptr);
  struct Case {
    const char* cls;
    bool fast_report;
    bool want;
  } cases[] = {
      {"TfmMainForm", false, true},    {"SysMonthCal32", false, false},
      {"sysmonthcal32", false, false}, {"TfrPreviewForm", false, true},
      {"TfrPreviewForm", true, false}, {"TFRForm", true, true},
      {"#32770", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    // The set lives on in the component from one row to the next, so each row must either include
    // or exclude xcFastReport explicitly.
    TSkinControlTypes controls = data.SkinControls();
    if (c.fast_report)
      controls.Include(xcFastReport);
    else
      controls.Exclude(xcFastReport);
    data.SetSkinControls(controls);
    bool skin = true;
    // A made-up handle that belongs to no window. It serves only to be recognised again in
    // CurrentForm.
    HWND window = reinterpret_cast<HWND>(uintptr_t(0x1234));
    data.DoFormSkin(window, c.cls, skin);
    EXPECT_EQ(skin, c.want);
    EXPECT_EQ(data.CurrentForm(), window);
  }
  // With OnFormSkin it alone decides.
  std::string asked;
  // The handler leaves the flag alone. The calendar class, which the built-in rule refuses, then
  // stays accepted, which shows that the rule is not applied once a handler is set.
  data.OnFormSkin = [&](TObject*, const std::string& name, bool&) {
    asked = name;
  };
  bool skin = true;
  data.DoFormSkin(nullptr, "SysMonthCal32", skin);
  EXPECT_TRUE(skin);
  EXPECT_EQ(asked, "SysMonthCal32");
}

TEST_F(SkinDataTest, AFailedSkinFileKeepsTheSkinInUse) {
  auto data = Streamed(EmbeddedSkinStream());
  ASSERT_TRUE(data->ValidSkin());
  // Kept only to compare addresses. A skin that had been rebuilt with equal contents would still
  // show up as a different button object.
  TDataSkinObject* close_before = data->Skin().SysButtons()[0].get();
  // Draws the first frame of the push button at 40 x 30 and returns a copy of the 1200 pixels,
  // because the canvas and its bits are gone when the lambda returns.
  auto pixels = [&] {
    Canvas s(40, 30);
    DrawElement(s.dc, RECT{0, 0, 40, 30}, data->Skin().Buttons(), 1);
    return std::vector<uint32_t>(s.bits, s.bits + 40 * 30);
  };
  std::vector<uint32_t> before = pixels();
  int64_t size = data->SkinStream().Size();
  const unsigned serial = data->SkinSerial();
  std::vector<uint8_t> broken =
      skinpack::SkinContainer({{"a.bmp", FlatStrip(2, 2, {0x1})}});  // no INI
  // A skin file is the bare container, so the four count bytes at the front of the embedded value
  // are skipped. Cutting 100 bytes off the end then leaves a file that starts correctly but cannot
  // be read whole.
  std::vector<uint8_t> truncated(EmbeddedSkinStream().begin() + 4,
                                 EmbeddedSkinStream().end() - 100);
  // Three ways to fail: the file cannot be opened, it reads well but has no INI, or it breaks off
  // before its end.
  for (const std::string& file :
       {std::string("/nonexistent/skin.skn"), TempFile("noini.skn", broken),
        TempFile("truncated.skn", truncated)}) {
    SCOPED_TRACE(file);
    data->SetSkinFile(file);
    // The property takes the new name even though the load failed, so SkinFile does not tell which
    // skin is in use.
    EXPECT_EQ(data->SkinFile(), file);
    EXPECT_TRUE(data->ValidSkin());
    EXPECT_EQ(data->SkinStream().Size(), size);
    EXPECT_EQ(data->Skin().SysButtons()[0].get(), close_before);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(data->SkinSerial(), serial);
  }
  // A good file replaces the skin whole: elements it lacks are gone.
  std::string other = TempFile(
      "other.skn",
      FixtureContainer(
          "[Buttons]\nBitmap=b.bmp\n",
          {{"b.bmp", FlatStrip(4, 4, std::vector<uint32_t>(5, 0x00AA00))}}));
  data->SetSkinFile(other);
  EXPECT_TRUE(data->ValidSkin());
  EXPECT_EQ(data->Skin().Element("Scrollbar"), nullptr);
  EXPECT_NE(pixels(), before);
  // Painters that keep what they drew see that the skin is another.
  EXPECT_NE(data->SkinSerial(), serial);
  // The stream holds the container without its count, so its size is exactly that of the file.
  EXPECT_EQ(data->SkinStream().Size(),
            int64_t(std::filesystem::file_size(other)));
}

TEST_F(SkinDataTest, LoadingAgainAndAgainLeaksNoDrawingObjects) {
  // Each load replaces the brush, the bitmaps and their drawing contexts;
  // the count after a load and a paint of every element stays put.
  auto data = Streamed(EmbeddedSkinStream());
  // The return value is worked out before the local canvas is destroyed, so each count includes
  // the canvas's own objects, the same number every time.
  auto load_and_paint = [&] {
    EXPECT_TRUE(data->LoadSkin());
    Canvas s(64, 64);
    for (const auto& [name, e] : data->Skin().Elements())
      DrawElement(s.dc, RECT{0, 0, 64, 64}, *e, 1);
    return Gdi::Current()->LiveObjects();
  };
  // The first round sets the baseline, so anything created only at the first paint is already
  // counted. The twenty rounds after it must then match exactly.
  size_t live = load_and_paint();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(load_and_paint(), live);
  // Taken with no canvas alive, so the drop after the reset comes from the component's own objects
  // alone.
  size_t empty = Gdi::Current()->LiveObjects();
  data.reset();
  EXPECT_LT(Gdi::Current()->LiveObjects(), empty);
}

TEST_F(SkinDataTest, TheProgramsNamedArtworkLoadsByName) {
  HINSTANCE program = GetModuleHandleW(nullptr);
  struct Art {
    const char16_t* name;
    int min_width, height;
  } art[] = {
      {u"DEDUVUREROV", 64, 16}, {u"TRACK", 1, 0},     {u"TRACKVERT", 1, 0},
      {u"SBLEFT", 1, 0},        {u"SBRIGHT", 1, 0},   {u"SBUP", 1, 0},
      {u"SBDOWN", 1, 0},        {u"SBLEFTDIS", 1, 0}, {u"SBRIGHTDIS", 1, 0},
      {u"SBUPDIS", 1, 0},       {u"SBDOWNDIS", 1, 0},
  };
  // A height of 0 in the table means that the height is not checked. Each bitmap loaded belongs to
  // the caller and is deleted before the next one.
  for (const Art& a : art) {
    SCOPED_TRACE(Utf16ToUtf8(a.name));
    HBITMAP b = LoadBitmapW(program, a.name);
    ASSERT_NE(b, nullptr);
    BITMAP info;
    // GetObjectW returns the number of bytes it filled in, so this also makes sure that info is
    // set before its fields are read.
    ASSERT_EQ(GetObjectW(b, sizeof info, &info), int(sizeof info));
    EXPECT_GE(info.bmWidth, a.min_width);
    if (a.height) {
      EXPECT_EQ(info.bmHeight, a.height);
    }
    DeleteObject(b);
  }
  // A null instance asks for one of the system's predefined bitmaps instead of the program's own
  // resources.
  HBITMAP check = LoadBitmapW(nullptr, MAKEINTRESOURCEW(OBM_CHECK));
  ASSERT_NE(check, nullptr);
  BITMAP info;
  GetObjectW(check, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);  // monochrome, drawn in a text colour
  DeleteObject(check);
  // The component's menu glyphs come from "DEDUVUREROV": restore, maximise,
  // minimise, close.
  TSkinData data(nullptr);
  EXPECT_GE(data.MenuImages()->Count(), 4);
}

TEST_F(SkinDataTest, TheApplicationIconBecomesABitmap) {
  // The icon is set before the component is built, so that it is in place whenever the component
  // turns it into a bitmap.
  Application->SetIcon(LoadIconW(GetModuleHandleW(nullptr), u"MAINICON"));
  auto data = Streamed(EmbeddedSkinStream());
  TBitmap* icon = data->AppIconBitmap();
  // The expected width comes from the system's small icon size, so the test holds at other display
  // settings too.
  EXPECT_EQ(icon->Width(), GetSystemMetrics(SM_CXSMICON));
  EXPECT_TRUE(icon->Transparent());
}

}  // namespace
}  // namespace qs

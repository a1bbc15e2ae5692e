// The loaders of the skin description, run in the order the description's
// parts depend on each other: name, frame borders, colours (the element
// loaders' text colours default to ButtonText), caption buttons, the
// push-button element, the title, the element sections, then what is
// derived from them.
#include "skin/SkinDescription.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Module.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/WinUser.h"
#include "skin/ImgUtil.h"
#include "skin/SkinDraw.h"
#include "skin/SkinIni.h"
#include "skin/SkinReader.h"

namespace qs {

namespace {

// Changes ASCII letters only, independent of locale. Element keys are stored and looked up through
// this, and member names go through it before the ".bmp" test, so both sides of a lookup must keep
// using it.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Builds the value byte by byte, so `p` needs no alignment; the caller must have checked that four
// bytes are there.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}

// The picture size a BMP member declares, read from its headers without
// decoding anything. False when the bytes are no BMP.
bool BmpSize(std::span<const uint8_t> bytes, int64_t* width, int64_t* height) {
  // 14 bytes of file header plus 12 of the smallest info header: this covers every read below up
  // to info[7]. The 40-byte header gets its own length check.
  if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M')
    return false;
  const uint8_t* info = bytes.data() + 14;
  uint32_t header = Le32(info);
  if (header == 12) {  // the old core header: 16-bit sides
    *width = info[4] | info[5] << 8;
    *height = info[6] | info[7] << 8;
  } else if (header >= 40 && bytes.size() >= 14 + 40) {
    *width = int32_t(Le32(info + 4));
    *height = int32_t(Le32(info + 8));
    // A negative height marks a top-down bitmap. The value is already 64 bits wide here, so
    // negating even the lowest 32-bit number cannot overflow.
    if (*height < 0) *height = -*height;
  } else {
    // Also reached by a header that claims 40 bytes or more while the data ends earlier.
    return false;
  }
  // Negative or zero sides end here, so callers may multiply the two without meeting a zero or
  // negative area.
  return *width > 0 && *height > 0;
}

}  // namespace

// The result has red in the low byte: "255,128,0" becomes 0x0080FF. Anything that is not a digit
// only separates numbers, so a minus sign is ignored and "-1" reads as 1.
TColor ColourFromText(std::string_view text, TColor default_value) {
  if (text.empty()) return default_value;
  uint32_t channel[3] = {0, 0, 0};
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9')) ++i;
    // Text that runs out keeps the remaining channels at 0, so "12" gives red 12 and no green or
    // blue.
    if (i == text.size()) break;
    // The cap at 0xFFFFFF keeps v * 10 + 9 well inside 32 bits however long the run of digits is.
    // A capped run ends as 255.
    uint32_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      v = std::min<uint32_t>(v * 10 + uint32_t(text[i] - '0'), 0xFFFFFFu);
    // Wraps rather than clamps: 256 gives 0 and 300 gives 44.
    channel[k] = v & 0xFF;
  }
  return TColor(channel[0] | channel[1] << 8 | channel[2] << 16);
}

// One load: the INI, the container's members and the decode budget.
class TSkinDescription::Loader {
 public:
  // Holds references only; the description, the INI and the reader must outlive the loader, which
  // lives for a single Load call.
  Loader(TSkinDescription& d, const TQuickIni& ini, const TSkinReader& reader)
      : d_(d), ini_(ini), reader_(reader) {}

  // Returns false once the budget is exceeded. After the caption buttons that ends the load at
  // once; if it happens later, the remaining steps still run with empty bitmaps and the last line
  // reports it.
  bool Run() {
    d_.skin_name_ = ini_.ReadString("TitlebarSkin", "SkinName", "");
    LoadBorders();
    LoadColours();
    LoadSysButtons();
    if (over_budget_) return Refused();
    LoadButtons();
    LoadTitle();
    LoadElements();
    Derive();
    // LoadElements has already normalized the loaded records; this second pass takes in what
    // Derive added or changed, such as "ComboxArrow" and "Toolbar".
    for (auto& [name, element] : d_.elements_) element->Normalize();
    for (auto& button : d_.sys_buttons_) button->Normalize();
    // ButtonFace may still be a system colour constant when the skin gives none, so it is resolved
    // to a plain RGB value before GDI sees it. The destructor deletes the brush.
    d_.brush_ = CreateSolidBrush(ColorToRGB(d_.colors_.ButtonFace));
    d_.decoded_ = spent_;
    return !over_budget_;
  }

  // Records the bytes spent on the early way out too. No brush has been made at this point.
  bool Refused() {
    d_.decoded_ = spent_;
    return false;
  }

 private:
  std::string Str(std::string_view section, std::string_view key) {
    return ini_.ReadString(section, key, "");
  }
  int32_t Int(std::string_view section, std::string_view key, int32_t def) {
    return ini_.ReadInteger(section, key, def);
  }
  // A missing key and an empty value both read as empty text, and so both give `def`.
  TColor Colour(std::string_view section, std::string_view key, TColor def) {
    return ColourFromText(Str(section, key), def);
  }

  // Counts `pixels` decoded pixels; false once the budget is spent.
  bool Spend(int64_t pixels) {
    // Once over budget, every later call fails, even for a tiny image. The budget of 64 MiB is
    // 16,777,216 pixels: four bitmaps of the largest permitted area fill it exactly, and one more
    // pixel exceeds it.
    if (over_budget_) return false;
    spent_ += pixels * 4;
    if (spent_ > kDecodeBudget) over_budget_ = true;
    return !over_budget_;
  }

  // The bitmap member `name` into `bitmap`; an empty name, a name that is
  // no ".bmp", a missing or empty member, or one that is no readable BMP
  // within the caps leaves the bitmap empty.
  void LoadBitmap(std::string_view name, TBitmap* bitmap) {
    // Cleared first, so that each early return below leaves the bitmap empty rather than holding
    // an earlier picture.
    bitmap->SetHandle(nullptr);
    if (over_budget_ || name.empty()) return;
    std::string lower = Lower(name);
    // The length test comes first because size() - 4 would wrap around for a shorter name.
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".bmp") != 0)
      return;
    std::span<const uint8_t> bytes =
        reader_.MemberBytes(reader_.IndexOfMember(lower));
    int64_t w = 0, h = 0;
    if (!BmpSize(bytes, &w, &h)) return;
    // 4096 x 1024 just fits the area cap, 4096 x 1025 does not. A bitmap turned away here costs no
    // budget and does not fail the load; only its own picture stays empty.
    if (w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapArea)
      return;
    // Charged from the header before any decoding, so an oversized set of pictures is stopped
    // before its memory is taken. The charge stands even if decoding then fails.
    if (!Spend(w * h)) return;
    TMemoryStream stream;
    stream.WriteBuffer(bytes);
    stream.SetPosition(0);
    // The header check reads only the signature and the sides, so damaged data can still make the
    // decoder throw. That costs this picture, not the whole skin.
    try {
      bitmap->LoadFromStream(stream);
    } catch (const Exception&) {
      bitmap->SetHandle(nullptr);
    }
  }

  // A derived image of w x h pixels is about to be made.
  bool Derived(int64_t w, int64_t h) { return w > 0 && h > 0 && Spend(w * h); }

  // ---- 2. frame borders, all from [Personality]
  void LoadBorders() {
    // Keys are built from the border's name, so the left border reads "LeftTopHeight" and the top
    // one "TopTopHeight", which despite its name sets a left margin there.
    for (TDataSkinBorder* b : {&d_.left_, &d_.right_, &d_.top_, &d_.bottom_}) {
      const std::string& n = b->Name;
      bool across = b == &d_.top_ || b == &d_.bottom_;
      LoadBitmap(Str("Personality", n), b->Map.get());
      int32_t first = Int("Personality", n + "TopHeight", 0);
      int32_t second = Int("Personality", n + "BotHeight", 0);
      // Left and Right: top and bottom margins; Top and Bottom: left and
      // right ones.
      b->LeftWidth = across ? first : 0;
      b->RightWidth = across ? second : 0;
      b->TopHeight = across ? 0 : first;
      b->BottomHeight = across ? 0 : second;
      b->Frame = Int("Personality", n + "Frame", 1);
      // Capped from above only: 3 becomes 1, while 0 stays 0.
      b->Tile = std::min(Int("Personality", n + "Stretch", 1), 1);
      b->Trans = Int("Personality", n + "Trans", 1);
      b->Stacked = across;
      b->Normalize();
    }
  }

  // ---- 3. colours
  void LoadColours() {
    TSkinColors& c = d_.colors_;
    const char* s = "Colours";
    c.WindowText = Colour(s, "WindowText", clWindowText);
    c.ButtonFace = Colour(s, "ButtonFace", clBtnFace);
    c.Scrollbar = Colour(s, "Scrollbar", clScrollBar);
    c.HilightText = Colour(s, "HilightText", clHighlightText);
    c.Hilight = Colour(s, "Hilight", clHighlight);
    // Defaults to the skin's own button face, not a system colour, so ButtonFace must be read
    // before it.
    c.Menubar = Colour(s, "Menubar", c.ButtonFace);
    c.Menu = Colour(s, "Menu", clMenu);
    c.MenuText = Colour(s, "MenuText", clMenuText);
    c.ButtonText = Colour(s, "ButtonText", clBtnText);
    c.ButtonHilight = Colour(s, "ButtonHilight", clBtnHighlight);
    c.Buttonlight = Colour(s, "Buttonlight", clBtnHighlight);
    c.ButtonShadow = Colour(s, "ButtonShadow", clBtnShadow);
    c.ButtonDkShadow = Colour(s, "ButtonDkShadow", cl3DDkShadow);
    c.MenuBarText = Colour(s, "MenuBarText", clMenuText);
    c.TitleTextActive = Colour(s, "TitleTextActive", clCaptionText);
    c.TitleTextNoActive = Colour(s, "TitleTextNoActive", clInactiveCaptionText);
    // Any section starting with "Colour", such as "Colour1", adds one entry; only the main
    // "Colours" table is left out. A section without a "color" key still adds the window text
    // colour, so positions keep matching the sections.
    for (const std::string& name : ini_.SectionNames()) {
      std::string upper = Upper(name);
      if (StartsWith(upper, "COLOUR") && upper != "COLOURS")
        d_.extra_colors_.push_back(Colour(name, "color", clWindowText));
    }
    for (int k = 0; k < 10; ++k)
      d_.custom_colors_[size_t(k)] =
          Colour("Customcolors", "Color" + std::to_string(k), 0xFFFFFF);
  }

  // ---- 4. caption buttons
  void LoadSysButtons() {
    for (const std::string& name : ini_.SectionNames()) {
      // Leaves without making the MDI buttons, which does no harm because Run refuses the skin
      // right after this step.
      if (over_budget_) return;
      std::string upper = Upper(name);
      // Caption buttons are found by prefix alone, so the push-button sections that share it have
      // to be excluded by name.
      if (!StartsWith(upper, "BUTTON") || upper == "BUTTONS" ||
          upper == "BUTTON.RADIO" || upper == "BUTTON.CHECKBOX" ||
          upper == "BUTTON")
        continue;
      int32_t action = Int(name, "Action", 0);
      int32_t visibility = Int(name, "Visibility", 0);
      if (action == -1 && visibility != 0) continue;
      auto b = std::make_unique<TDataSkinSysButton>(name);
      b->Action = action;
      b->Visibility = visibility;
      // Action -1 gets here only with Visibility 0, and then a missing Visibility1 counts as -1
      // instead of 0.
      b->Visibility1 = Int(name, "Visibility1", action == -1 ? -1 : 0);
      b->Align = Int(name, "Align", 0);
      b->Xcoord = Int(name, "Xcoord", 0);
      b->Ycoord = Int(name, "Ycoord", 0);
      b->CombineOp = Int(name, "CombineOp", -1);
      b->Frame = Int(name, "frame", 0);
      LoadBitmap(Str(name, "ButtonImage"), b->Map.get());
      // Without a frame count the strip's shape decides: 60 x 20 is at most 3.8 times as wide as
      // high and gets 3 frames, 120 x 20 gets 6. An empty picture or a negative action gives 6.
      // This must run before the icon buttons lose their image below.
      if (b->Frame == 0) {
        TBitmap* m = b->Map.get();
        b->Frame = !m->Empty() && m->Width() <= 3.8 * m->Height() ? 3 : 6;
        if (action < 0) b->Frame = 6;
      }
      // The window icon takes the place of these buttons' images.
      if (action == 3 || action == 11) b->Map->SetHandle(nullptr);
      d_.sys_buttons_.push_back(std::move(b));
    }
    // The MDI child buttons, from one strip of 12 cells (4 a button).
    auto strip = std::make_unique<TBitmap>();
    LoadBitmap(Str("MDICONTROLS", "Image"), strip.get());
    // Pixels left over after dividing by 12 are ignored. A strip narrower than 12 pixels gives a
    // cell of 0, and the three buttons are then still added, without pictures.
    int cell = strip->Width() / 12;
    for (int k = 0; k < 3; ++k) {
      auto b = std::make_unique<TDataSkinSysButton>("MDICONTROLS" +
                                                    std::to_string(k + 1));
      b->Action = 7 + k;
      b->Align = b->Visibility = b->Visibility1 = 100;
      b->Frame = 4;
      // Later buttons get smaller offsets: with 18-pixel cells the three are 66, 44 and 22.
      b->Xcoord = (cell + 4) * (3 - k);
      if (cell > 0 && Derived(4 * cell, strip->Height())) {
        b->Map->SetSize(4 * cell, strip->Height());
        // Each button takes its own run of four cells; with 18-pixel cells the second one is
        // copied from x = 72.
        BitBlt(b->Map->Canvas()->Handle(), 0, 0, 4 * cell, strip->Height(),
               strip->Canvas()->Handle(), 4 * k * cell, 0, SRCCOPY);
      }
      d_.sys_buttons_.push_back(std::move(b));
    }
  }

  // Colour text of the element loaders, defaulting to the button text.
  void TextColours(std::string_view section, TDataSkinObject* e) {
    // Needs LoadColours to have run, since the default is the skin's button text and not the
    // system's.
    TColor text = d_.colors_.ButtonText;
    e->NormalColour2 = Colour(section, "NormalColour2", text);
    e->MouseOverColour2 = Colour(section, "MouseOverColour2", text);
    e->PressedColour2 = Colour(section, "PressedColour2", text);
  }
  void Colours(std::string_view section, TDataSkinObject* e) {
    // These three are read as plain integers, not as "R,G,B" text, with -1 when the key is
    // missing.
    e->NormalColour = Int(section, "NormalColour", -1);
    e->MouseOverColour = Int(section, "MouseOverColour", -1);
    e->PressedColour = Int(section, "PressedColour", -1);
  }
  void Margins(std::string_view section, TDataSkinObject* e) {
    e->LeftWidth = Int(section, "LeftWidth", 0);
    e->RightWidth = Int(section, "RightWidth", 0);
    e->TopHeight = Int(section, "TopHeight", 0);
    e->BottomHeight = Int(section, "BottomHeight", 0);
  }

  // ---- 5. the push-button element with the check and radio images
  void LoadButtons() {
    TDataSkinButton& b = d_.buttons_;
    const char* s = "Buttons";
    Margins(s, &b);
    b.Trans = Int(s, "Trans", 0);
    LoadBitmap(Str(s, "Bitmap"), b.Map.get());
    b.Tile = Int(s, "Tile", 0);
    // Values above 1 fall back to 0 here, whereas the borders and the menu bar cap them at 1.
    if (b.Tile > 1) b.Tile = 0;
    LoadBitmap(Str(s, "CheckButton"), b.CheckMap.get());
    LoadBitmap(Str(s, "RadioButton"), b.RadioMap.get());
    Colours(s, &b);
    // A count of 0, here and for the check boxes, is replaced in Derive by one worked out from the
    // picture's size.
    b.RadioFrame = Int(s, "RadioButtonFrame", 0);
    b.CheckFrame = Int(s, "CheckButtonFrame", 0);
    TextColours(s, &b);
    // TextColours has already filled in defaults, so the colour alone no longer shows whether the
    // skin set it; these flags keep that knowledge.
    b.NormalColour2Given = !Str(s, "NormalColour2").empty();
    b.MouseOverColour2Given = !Str(s, "MouseOverColour2").empty();
    b.PressedColour2Given = !Str(s, "PressedColour2").empty();
    b.Frame = 5;
  }

  // ---- 6. the title
  void LoadTitle() {
    TDataSkinTitle& t = d_.title_;
    const char* s = "Personality";
    LoadBitmap(Str(s, "TextBack"), t.Map.get());
    t.TextShift = Int(s, "TextShift", 0);
    t.TextShiftVert = Int(s, "TextShiftVert", 0);
    t.TextRightClip = Int(s, "TextRightClip", 0);
    t.TextAlignment = Int(s, "TextAlignment", 0);
    t.TextBackground = Int(s, "Textbackground", 0);
    t.TXTBackleft = Int(s, "TXTBackleft", 0);
    t.TXTBackRight = Int(s, "TXTBackRight", 0);
    // The margins repeat the two text-back values, so the title can be handled through the common
    // element fields as well.
    t.LeftWidth = t.TXTBackleft;
    t.RightWidth = t.TXTBackRight;
    t.FontHeight = Int("Fonts", "FontHeight", 14);
    // Reads three keys, such as "ActiveTextR", "ActiveTextG" and "ActiveTextB". If one is missing
    // or negative the whole colour is clNone; there is no partial colour.
    auto rgb = [&](std::string_view base) -> TColor {
      int32_t r = Int("Fonts", std::string(base) + "R", -1);
      int32_t g = Int("Fonts", std::string(base) + "G", -1);
      int32_t b = Int("Fonts", std::string(base) + "B", -1);
      if (r < 0 || g < 0 || b < 0) return clNone;
      return TColor((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
    };
    t.ActiveTextColor = rgb("ActiveText");
    t.InActiveTextColor = rgb("InActiveText");
    t.Frame = 2;
    t.Stacked = true;
    // The title is not in the element map, so the normalizing loops in Run and LoadElements do not
    // reach it.
    t.Normalize();
  }

  // ---- 7. element sections
  enum Kind { kE, kBox, kG, kB };

  // Loads one element by its loader kind; null when its image key is
  // empty. The record replaces any earlier one of the same name.
  TDataSkinObject* Element(std::string_view section, Kind kind,
                           std::string_view glyph_key = {}) {
    // kB reads its picture from "Bitmap" and takes no colours; the other kinds use "Image". kBox
    // adds background placement and kG a second picture.
    std::string image = Str(section, kind == kB ? "Bitmap" : "Image");
    if (image.empty()) return nullptr;
    std::unique_ptr<TDataSkinObject> e;
    if (kind == kBox)
      e = std::make_unique<TDataSkinBoxLabel>(std::string(section));
    else if (kind == kG)
      e = std::make_unique<TDataSkinBorder>(std::string(section));
    else
      e = std::make_unique<TDataSkinObject>(std::string(section));
    // The record is kept even if this leaves the picture empty, so a non-null element does not
    // promise a bitmap.
    LoadBitmap(image, e->Map.get());
    e->Style = Int(section, "Style", 0);
    Margins(section, e.get());
    e->Trans = Int(section, "Trans", 0);
    e->Tile = Int(section, "Tile", 0);
    if (kind == kB) {
      if (e->Tile > 1) e->Tile = 1;
    } else {
      if (e->Tile > 1) e->Tile = 0;
      Colours(section, e.get());
      TextColours(section, e.get());
    }
    // kG and kB do not read a frame count, so their callers must set one.
    if (kind == kE || kind == kBox) e->Frame = Int(section, "Frame", 0);
    if (kind == kBox) {
      auto* box = static_cast<TDataSkinBoxLabel*>(e.get());
      box->BackgroundAlignment = Int(section, "BackgroundAlignment", 0);
      box->BackgroundLeftShift = Int(section, "BackgroundLeftShift", 0);
      box->BackgroundRightShift = Int(section, "BackgroundRightShift", 0);
    }
    if (kind == kG)
      LoadBitmap(Str(section, glyph_key),
                 static_cast<TDataSkinBorder*>(e.get())->Map2.get());
    return Put(std::move(e));
  }

  TDataSkinObject* Put(std::unique_ptr<TDataSkinObject> e) {
    // The key is the lower-case name while the record keeps its spelling. Replacing a record
    // destroys the old one, so pointers to it taken earlier in the load become invalid.
    auto& slot = d_.elements_[Lower(e->Name)];
    slot = std::move(e);
    return slot.get();
  }

  void Fixed(TDataSkinObject* e, int32_t frames) {
    // Accepts null so that the result of Element can be passed straight in when the skin lacks the
    // section. It overrides a "Frame" key read before.
    if (e) e->Frame = frames;
  }

  void LoadElements() {
    if (TDataSkinObject* e = Element("Progress", kB))
      e->Frame = e->Style != 0 ? 1 : 2;
    Element("Progress.Chunk", kE);  // its own Frame key
    LoadMenuBar();
    Fixed(Element("GroupBoxEdge", kE), 2);
    Fixed(Element("GroupBox", kBox), 1);
    Fixed(Element("Tabs", kG, "Border"), 5);
    Fixed(Element("StatusBarEdges", kE), 3);
    // Margins larger than 4 are cut to 4; smaller ones stay as given.
    if (TDataSkinObject* e = Element("Tab.Pane", kE)) {
      e->Frame = 1;
      for (int32_t* m :
           {&e->LeftWidth, &e->TopHeight, &e->RightWidth, &e->BottomHeight})
        *m = std::min(*m, 4);
    }
    Fixed(Element("ToolBars", kE), 5);
    Fixed(Element("ComboButton", kG, "****"), 4);
    Fixed(Element("SunkEdge", kE), 4);
    Fixed(Element("ExtraImages", kE), 5);
    // Unlike its neighbours this keeps the skin's own frame count and uses 5 only when that is 0.
    if (TDataSkinObject* e = Element("Headerbar", kE))
      if (e->Frame == 0) e->Frame = 5;
    Fixed(Element("MenuItem", kE), 5);
    Fixed(Element("MenuBackground", kE), 1);
    Fixed(Element("Scrollbar", kE), 23);
    Fixed(Element("HorzScroll", kE), 4);
    Fixed(Element("VertScroll", kE), 4);
    // The count comes from "FrameCount", 3 if absent, and replaces whatever "Frame" said.
    for (const char* thumb : {"HorzScrollThumb", "VertScrollThumb"})
      Fixed(Element(thumb, kE), Int(thumb, "FrameCount", 3));
    for (const char* thumb :
         {"Trackbar.ThumbHorz", "Trackbar.ThumbVert", "Trackbar.ThumbLeft",
          "Trackbar.ThumbRight", "Trackbar.ThumbUp", "Trackbar.ThumbDown"})
      Fixed(Element(thumb, kE), 5);
    Fixed(Element("UpDown.Horz", kG, "GlyphImage"), 8);
    Fixed(Element("UpDown.Vert", kG, "GlyphImage"), 8);
    // The built-in artwork steps in only when the section names no image. A named image that
    // cannot be loaded keeps its empty record.
    for (const char* track : {"Track", "TRACKVERT"})
      if (!Element(track, kE)) BuiltInTrack(track);
    // Everything loaded so far gets sane geometry before anything is
    // derived from it.
    for (auto& [name, element] : d_.elements_) element->Normalize();
  }

  void LoadMenuBar() {
    const char* s = "Personality";
    // The menu bar has no section of its own; its picture and margins are keys of [Personality],
    // which is why Element cannot load it.
    std::string image = Str(s, "menuBar");
    if (image.empty()) return;
    auto e = std::make_unique<TDataSkinObject>("menuBar");
    LoadBitmap(image, e->Map.get());
    e->Tile = std::min(Int(s, "TileMenu", 1), 1);
    e->LeftWidth = Int(s, "TileLeftMenu", 1);
    e->RightWidth = Int(s, "TileRightMenu", 1);
    e->Frame = 2;
    Put(std::move(e));
  }

  // The program's own channel artwork, margins 3, stretched.
  void BuiltInTrack(const char* name) {
    auto e = std::make_unique<TDataSkinObject>(name);
    // A null module handle means the running program's own file, so the picture is a resource
    // named like the track. It is not charged to the budget.
    HBITMAP art = LoadBitmapA(GetModuleHandleW(nullptr), name);
    // Without the resource no record is stored, and looking up the track gives null.
    if (!art) return;
    e->Map->SetHandle(art);
    e->LeftWidth = e->TopHeight = e->RightWidth = e->BottomHeight = 3;
    e->Frame = 1;
    e->Tile = 0;
    Put(std::move(e));
  }

  // ---- 8 and 9: check and radio frames, derived images
  void Derive() {
    TDataSkinButton& b = d_.buttons_;
    // Pictures under 16 pixels high are taken as 13-pixel cells, others as 16-pixel ones, with at
    // least 4 frames: 65 x 13 gives 5, while 32 x 16 gives 2 and is raised to 4.
    auto cells = [](TBitmap* m) {
      int32_t n = m->Width() / (m->Height() < 16 ? 13 : 16);
      return std::max(n, 4);
    };
    if (b.RadioFrame == 0) b.RadioFrame = cells(b.RadioMap.get());
    if (b.CheckFrame == 0) b.CheckFrame = cells(b.CheckMap.get());
    b.Normalize();

    TDataSkinObject* sunk = d_.Element("SunkEdge");
    TDataSkinObject* button = d_.Element("ComboButton");
    // Composing must come first: it sets the button's Style to 2 and swaps its picture, and
    // ComboArrow chooses its source by that.
    if (sunk && button) ComposeComboButton(sunk, button);
    if (button) ComboArrow(sunk, button);
    MakeToolbar();
  }

  // The drop button composed over the sunken edge: one 50 x 21 cell per
  // frame of SunkEdge.
  void ComposeComboButton(TDataSkinObject* sunk, TDataSkinObject* button) {
    constexpr int kCellW = 50, kCellH = 21;
    const int frames = sunk->Frame;
    // Leaving here changes neither record, so the button keeps the picture and style it was loaded
    // with.
    if (sunk->Map->Empty() || !Derived(int64_t(kCellW) * frames, kCellH))
      return;
    // Follows the system's scroll bar arrow width. At 17 pixels bw is 19, and in the first cell
    // the button covers x 31 to 50.
    const int bw = GetSystemMetrics(SM_CXHSCROLL) + 2;
    // Drawn into a separate strip because the loop still reads the button's old picture for every
    // frame; it is handed over only after the loop.
    auto strip = std::make_unique<TBitmap>();
    strip->SetSize(kCellW * frames, kCellH);
    HDC dc = strip->Canvas()->Handle();
    TDataSkinObject* extra = d_.Element("ExtraImages");
    // DrawElement is given frame numbers counted from 1, while the cell positions count from 0.
    // Within a cell the edge goes first, then the button, then the optional extra image on top.
    for (int k = 1; k <= frames; ++k) {
      RECT cell{(k - 1) * kCellW, 0, k * kCellW, kCellH};
      DrawElement(dc, cell, sunk->Map.get(), false, false, false, sunk->Frame,
                  k, ElementMargins(*sunk));
      RECT part{cell.right - bw, 0, cell.right, kCellH};
      DrawElement(dc, part, button->Map.get(), false, false, true,
                  button->Frame, k, RECT{});
      if (extra)
        DrawElement(dc, part, extra->Map.get(), false, false, true,
                    extra->Frame, k, RECT{});
    }
    button->Map = std::move(strip);
    button->Frame = frames;
    button->Style = 2;
    button->LeftWidth = 2;
    button->TopHeight = sunk->TopHeight;
    button->RightWidth = bw + 2;
    button->BottomHeight = sunk->BottomHeight;
    button->Normalize();
    // Changed only after the loop, which draws with the edge's original margins. With bw at 19 the
    // left margin becomes 21.
    sunk->LeftWidth = bw + 2;
    sunk->RightWidth = 2;
    sunk->Normalize();
  }

  // "ComboxArrow": the arrow squares of the composed strip, or the drop
  // button with its magenta turned into the button face.
  void ComboArrow(TDataSkinObject* sunk, TDataSkinObject* button) {
    auto arrow = std::make_unique<TDataSkinObject>("ComboxArrow");
    TBitmap* src = button->Map.get();
    // An empty button picture means there is no "ComboxArrow" element at all.
    if (src->Empty()) return;
    if (sunk && button->Style == 2) {
      constexpr int kSide = 17;
      const int frames = sunk->Frame;
      if (!Derived(int64_t(kSide) * frames, kSide)) return;
      arrow->Map->SetSize(kSide * frames, kSide);
      HDC dc = arrow->Map->Canvas()->Handle();
      HDC from = src->Canvas()->Handle();
      int fw = src->Width() / std::max<int>(button->Frame, 1);
      for (int k = 0; k < frames; ++k) {
        // The square whose right edge lies 2 pixels inside the frame's
        // right end, from row 2; only pixels inside the strip are copied.
        int x = (k + 1) * fw - 2 - kSide;
        // With 50-pixel frames the first square spans x 31 to 48 and rows 2 to 19; the next starts
        // at x 81.
        RECT want{x, 2, x + kSide, 2 + kSide};
        // Frames narrower than 19 pixels push the first square past the left edge: at 10 pixels it
        // would start at -9, so copying starts at 0 and lands 9 pixels into its cell.
        RECT have{std::max<LONG>(want.left, 0), want.top,
                  std::min<LONG>(want.right, src->Width()),
                  std::min<LONG>(want.bottom, src->Height())};
        if (have.right > have.left && have.bottom > have.top)
          BitBlt(dc, k * kSide + (have.left - want.left), 0,
                 have.right - have.left, have.bottom - have.top, from,
                 have.left, have.top, SRCCOPY);
      }
      arrow->Frame = frames;
    } else {
      if (!Derived(src->Width(), src->Height())) return;
      // Works on a copy, so the drop button's own picture keeps its magenta.
      CopyBitmap(src, arrow->Map.get());
      ReplaceMagenta(arrow->Map.get(), d_.colors_.ButtonFace);
      arrow->Frame = button->Frame;
    }
    Put(std::move(arrow));
  }

  // "Toolbar": 10 x 40, a vertical gradient from the button face lightened
  // towards white to a second colour derived from the reference colour.
  void MakeToolbar() {
    if (!Derived(10, 40)) return;
    const TColor face = d_.colors_.ButtonFace;
    const TColor reference = face;
    int saturation = ColorSaturation(reference);
    // Integer division: a saturation of 165 gives 60 * 25 / 140 + 50 = 60, and 111 gives 70.
    // Exactly 110 still takes the grey blend.
    TColor end = saturation > 110
                     ? BlendColors(reference, clWhite,
                                   (225 - saturation) * 25 / 140 + 50)
                     : BlendColors(TColor(0x808080), reference, 150);
    auto e = std::make_unique<TDataSkinObject>("Toolbar");
    e->Map->SetSize(10, 40);
    GradientFill(e->Map->Canvas()->Handle(), RECT{0, 0, 10, 40},
                 BlendColors(face, clWhite, 150), true, end);
    e->Frame = 1;
    Put(std::move(e));
  }

  TSkinDescription& d_;
  const TQuickIni& ini_;
  const TSkinReader& reader_;
  // Counted in bytes, four per pixel, whatever colour depth the file has.
  int64_t spent_ = 0;
  bool over_budget_ = false;
};

TSkinDescription::TSkinDescription() {
  // Set here as well as in the loaders, so a description that was never loaded already reports the
  // right frame direction.
  top_.Stacked = bottom_.Stacked = title_.Stacked = true;
  custom_colors_.fill(0xFFFFFF);
}

TSkinDescription::~TSkinDescription() {
  // The brush is null if no load ran or the load was refused early.
  if (brush_) DeleteObject(brush_);
}

// Each call starts with a fresh budget. On false the records read so far stay in place and the
// brush may be missing.
bool TSkinDescription::Load(const TQuickIni& ini, const TSkinReader& reader) {
  return Loader(*this, ini, reader).Run();
}

// The map keeps ownership of the result. Derive uses this same lookup during the load, so it works
// on a half-built description too.
TDataSkinObject* TSkinDescription::Element(std::string_view name) const {
  auto it = elements_.find(Lower(name));
  return it == elements_.end() ? nullptr : it->second.get();
}

}  // namespace qs

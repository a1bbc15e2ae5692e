// The header's own stream: its columns, their order and the header's
// values, little-endian 32-bit values after a marker and a version.
//
// A stream is read whole into plain values and checked before anything is
// applied, so a truncated or forged stream raises EVirtualTreeError and
// leaves the header as it was.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/Streams.h"
#include "vtree/VTHeader.h"
#include "vtree/VTUpdateBracket.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {

// Saves a tree header to a stream and builds it again from one. Loading has two halves: ReadHeader
// pulls the fields through THeaderReader into a THeaderValues, and LoadFromStream then hands those
// values to the column and header setters. Saving goes straight from the fields to THeaderWriter.
// Nothing but the order of the calls ties the two sides together, so ReadHeader and SaveToStream
// must name the same fields in the same order. A field added to the format needs a higher version
// and a version test in the reader.
constexpr int32_t kHeaderMarker = -1;
// Version 1 brought tag, alignment and the sorting values, version 2 the column color. Saving
// writes this number; loading takes 0 up to it and refuses higher ones.
constexpr int32_t kHeaderVersion = 3;
// Far beyond any real header, small enough that widths and positions
// summed over all columns stay inside an int.
constexpr int32_t kMaxColumns = 1024;
// 1024 columns of 1 << 20 pixels add up to 1 << 30, which an int still holds.
constexpr int32_t kMaxPixels = 1 << 20;
// Counts 16-bit units, so a text takes at most 2 MiB. This limit alone bounds the allocation when
// the stream does not tell its size.
constexpr int32_t kMaxTextUnits = 1 << 20;
constexpr int32_t kMaxFontName = 1024;
// Bits above these masks are dropped on load instead of raising an error.
constexpr TVTColumnOptions kColumnOptionBits = 0x3FF;
constexpr TVTHeaderOptions kHeaderOptionBits = 0xFFF;

[[noreturn]] void Corrupt() {
  throw EVirtualTreeError("Header data corrupt.", 0);
}

// Reads little-endian values and counted strings, never past the stream's
// end: a length is checked against the bytes left before anything is
// allocated for it.
class THeaderReader {
 public:
  explicit THeaderReader(TStream& stream) : stream_(stream) {
    int64_t size = stream.Size();
    int64_t position = stream.Position();
    left_ = size >= 0 && position >= 0 ? size - position : -1;
  }

  // With a known size the shortage is found before the stream is touched; with an unknown one, the
  // short read itself reveals it.
  void Read(void* buffer, int64_t count) {
    if (left_ >= 0 && count > left_) Truncated();
    if (stream_.Read(buffer, count) != count) Truncated();
    if (left_ >= 0) left_ -= count;
  }
  int32_t Int() {
    uint8_t b[4];
    Read(b, 4);
    // Each byte is widened to unsigned before the shift, since b[3] << 24 as an int could run into
    // the sign bit. The bytes FF FF FF FF give -1, the marker.
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                   uint32_t(b[3]) << 24);
  }
  // Both bounds are inclusive. Enum values are read through this too, so that a later cast meets a
  // known enumerator.
  int32_t Int(int32_t lo, int32_t hi) {
    int32_t v = Int();
    if (v < lo || v > hi) Corrupt();
    return v;
  }
  // A length in units of `unit` bytes, checked against what is left.
  int32_t Length(int32_t max, int unit) {
    int32_t n = Int(0, max);
    if (left_ >= 0 && int64_t(n) * unit > left_) Truncated();
    return n;
  }
  // The length counts UTF-16 units, not bytes or characters, and no terminator is stored. Building
  // each unit from two bytes keeps the result independent of the machine's byte order.
  std::u16string Text() {
    std::u16string s(size_t(Length(kMaxTextUnits, 2)), u'\0');
    for (char16_t& c : s) {
      uint8_t b[2];
      Read(b, 2);
      c = char16_t(b[0] | b[1] << 8);
    }
    return s;
  }
  std::string Bytes(int32_t max) {
    std::string s(size_t(Length(max, 1)), '\0');
    if (!s.empty()) Read(s.data(), int64_t(s.size()));
    return s;
  }
  int64_t Left() const { return left_; }

 private:
  [[noreturn]] static void Truncated() {
    throw EVirtualTreeError(
        "Unable to load the header, not enough data available.", 0);
  }
  TStream& stream_;
  int64_t left_;  // -1: the stream does not tell its size
};

class THeaderWriter {
 public:
  explicit THeaderWriter(TStream& stream) : stream_(stream) {}
  void Int(int32_t v) {
    // As unsigned, negative values shift out in a defined way: -1 is written as FF FF FF FF.
    uint32_t u = uint32_t(v);
    uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16),
                    uint8_t(u >> 24)};
    stream_.WriteBuffer(b, 4);
  }
  void Text(const std::u16string& s) {
    Int(int32_t(s.size()));
    // The units are gathered first so that the text goes out in one write.
    std::vector<uint8_t> bytes;
    bytes.reserve(s.size() * 2);
    for (char16_t c : s) {
      bytes.push_back(uint8_t(c));
      bytes.push_back(uint8_t(c >> 8));
    }
    stream_.WriteBuffer(bytes);
  }
  void Bytes(const std::string& s) {
    Int(int32_t(s.size()));
    stream_.WriteBuffer(s.data(), int64_t(s.size()));
  }

 private:
  TStream& stream_;
};

// Column options of older versions in today's bits.
TVTColumnOptions ConvertColumnOptions(int32_t version, int32_t value) {
  // Version 1 value 0x53: 0x03 stays, 0x50 moves up to 0xA0, the result is 0xA3. Version 3 values
  // are just masked. A stream without a marker has version -1 and takes the same path as versions
  // 0 and 1.
  uint32_t v = uint32_t(value);
  if (version == 2) v &= ~0xFF00u;
  if (version < 2)
    // Bits 0-3 stay, 4-6 move up by one; bit 15 moved to 16, which no
    // column option uses any more.
    v = (v & 0x0F) | ((v & 0x70) << 1);
  return TVTColumnOptions(v & kColumnOptionBits);
}

// Enums are held as plain integers until they are applied. The defaults of tag, alignment and
// color matter for older streams, which do not carry these fields.
struct TColumnValues {
  std::u16string text, hint;
  int32_t width = 50, min_width = 10, max_width = 10000;
  int32_t style = vsText, image_index = -1, layout = blGlyphLeft;
  int32_t margin = 4, spacing = 4, bidi_mode = bdLeftToRight;
  TVTColumnOptions options = kDefaultColumnOptions;
  int32_t tag = 0, alignment = taLeftJustify;
  int32_t color = int32_t(clWindow);
};

struct THeaderValues {
  std::vector<TColumnValues> columns;
  std::vector<TColumnIndex> position_to_index;
  int32_t auto_size_index = 0, background = 0, height = 17;
  TVTHeaderOptions options = 0;
  int32_t style = hsThickButtons;
  int32_t font_color = 0, font_height = 0;
  std::string font_name;
  TFontPitch font_pitch = fpDefault;
  TFontStyles font_style;
  // False for streams before version 1: LoadFromStream then skips the setters for the main column,
  // the sort column and the direction.
  bool has_sorting = false;
  int32_t main_column = 0, sort_column = NoColumn, sort_direction = 0;
};

THeaderValues ReadHeader(TStream& stream) {
  THeaderReader r(stream);
  THeaderValues h;
  // Stays -1 when the stream starts with the column count itself, so that all the version tests
  // below choose the oldest layout.
  int32_t version = -1;
  int32_t count = r.Int();
  if (count < 0) {
    if (count != kHeaderMarker) Corrupt();
    version = r.Int(0, kHeaderVersion);
    count = r.Int();
  }
  // Each column takes at least its two lengths, ten values and its place.
  if (count < 0 || count > kMaxColumns ||
      (r.Left() >= 0 && int64_t(count) * 52 > r.Left()))
    Corrupt();
  // Memory is taken after the check. The 52 above is 13 values of four bytes: with 100 bytes left,
  // two columns (104) are refused.
  h.columns.resize(size_t(count));
  for (TColumnValues& c : h.columns) {
    c.text = r.Text();
    c.hint = r.Text();
    c.width = r.Int(0, kMaxPixels);
    c.min_width = r.Int(0, kMaxPixels);
    c.max_width = r.Int(0, kMaxPixels);
    c.style = r.Int(vsText, vsOwnerDraw);
    c.image_index = r.Int();
    c.layout = r.Int(blGlyphLeft, blGlyphBottom);
    c.margin = r.Int(-kMaxPixels, kMaxPixels);
    c.spacing = r.Int(-kMaxPixels, kMaxPixels);
    c.bidi_mode = r.Int(bdLeftToRight, bdRightToLeftReadingOnly);
    c.options = ConvertColumnOptions(version, r.Int());
    if (version > 0) {
      c.tag = r.Int();
      c.alignment = r.Int(taLeftJustify, taCenter);
    }
    if (version > 1) c.color = r.Int();
  }
  h.position_to_index.resize(size_t(count));
  std::vector<bool> seen(static_cast<size_t>(count), false);
  bool permutation = true;
  // Reading goes on after a bad entry, because the fields behind the list must still be found at
  // their place. With three columns, 2, 0, 2 repeats an index and becomes 0, 1, 2. The range test
  // stands before seen[] and guards its index.
  for (TColumnIndex& i : h.position_to_index) {
    i = r.Int();
    if (i < 0 || i >= count || seen[size_t(i)])
      permutation = false;
    else
      seen[size_t(i)] = true;
  }
  // An order that does not name every column once is no order: the
  // columns keep their index order.
  if (!permutation)
    for (int32_t p = 0; p < count; ++p) h.position_to_index[size_t(p)] = p;
  h.auto_size_index = r.Int();
  h.background = r.Int();
  h.height = r.Int(0, 0xFFFF);
  h.options = TVTHeaderOptions(uint32_t(r.Int()) & kHeaderOptionBits);
  h.style = r.Int(hsThickButtons, hsXPStyle);
  h.font_color = r.Int();
  h.font_height = r.Int(-0x7FFF, 0x7FFF);
  h.font_name = r.Bytes(kMaxFontName);
  // An unknown pitch falls back to the default, unlike the ranged reads, which raise an error.
  int32_t pitch = r.Int() & 0x7F;
  h.font_pitch = pitch <= fpFixed ? TFontPitch(pitch) : fpDefault;
  h.font_style = TFontStyles::FromBits(uint32_t(r.Int()) & 0x0F);
  if (version > 0) {
    h.has_sorting = true;
    h.main_column = r.Int();
    h.sort_column = r.Int();
    h.sort_direction = r.Int(sdAscending, sdDescending);
  }
  return h;
}

// Sets a header state bit for as long as it lives.
class THeaderLoading {
 public:
  explicit THeaderLoading(uint8_t& states) : states_(states) {
    states_ |= hsLoading;
  }
  // Runs on an exception too. Two of these must not nest on one header: the end of the inner one
  // would clear the bit for the outer one.
  ~THeaderLoading() { states_ &= uint8_t(~hsLoading); }
  THeaderLoading(const THeaderLoading&) = delete;
  THeaderLoading& operator=(const THeaderLoading&) = delete;

 private:
  uint8_t& states_;
};

}  // namespace

void TVTHeader::LoadFromStream(TStream& stream) {
  THeaderValues h = ReadHeader(stream);
  {
    THeaderLoading loading(states_);
    TVTHeaderOptions saved = options_;
    // The setters below run with no header option in force until the stream's own set is applied.
    options_ = 0;
    columns_->Clear();
    int32_t count = int32_t(h.columns.size());
    if (count > 0) {
      try {
        UpdateBracket bracket(columns_.get());
        for (const TColumnValues& v : h.columns) {
          TVirtualTreeColumn* c = columns_->Add();
          // The new column's options are taken away while its values are set, then put back so
          // that SetOptions starts from the real old set.
          TVTColumnOptions kept = c->options_;
          c->options_ = 0;
          c->SetText(v.text);
          c->SetHint(v.hint);
          // The limits go in before the width, so the width meets the stream's limits and not
          // those of a fresh column.
          c->SetMaxWidth(v.max_width);
          c->SetMinWidth(v.min_width);
          c->SetWidth(v.width);
          c->SetStyle(TVirtualTreeColumnStyle(v.style));
          c->SetImageIndex(v.image_index);
          c->SetLayout(TVTHeaderColumnLayout(v.layout));
          c->SetMargin(v.margin);
          c->SetSpacing(v.spacing);
          c->SetBiDiMode(TBiDiMode(v.bidi_mode));
          c->SetTag(v.tag);
          c->SetAlignment(TAlignment(v.alignment));
          c->SetColor(TColor(v.color));
          c->options_ = kept;
          c->SetOptions(v.options);
        }
        // Ended inside the try: an exception from the closing update restores options_ as well.
        bracket.End();
      } catch (...) {
        options_ = saved;
        throw;
      }
    }
    // Needs the columns to exist and the list to name each of them once, which ReadHeader has
    // ensured. The list 2, 0, 1 puts column 2 in front.
    columns_->position_to_index_ = h.position_to_index;
    columns_->UpdatePositions(true);
    TColumnIndex auto_size = h.auto_size_index;
    // ReadHeader takes this index unchecked, so one that names no loaded column is turned into
    // NoColumn here.
    if (auto_size != NoColumn && !columns_->IsValidColumn(auto_size))
      auto_size = NoColumn;
    SetAutoSizeIndex(auto_size);
    SetBackground(TColor(h.background));
    SetHeight(unsigned(h.height));
    // SetOptions must find the former options, not the temporary zero.
    options_ = saved;
    SetOptions(h.options);
    SetStyle(TVTHeaderStyle(h.style));
    font_.SetColor(TColor(h.font_color));
    font_.SetHeight(h.font_height);
    font_.SetName(h.font_name);
    font_.SetPitch(h.font_pitch);
    font_.SetStyle(h.font_style);
    if (h.has_sorting) {
      SetMainColumn(h.main_column);
      SetSortColumn(h.sort_column);
      SetSortDirection(TSortDirection(h.sort_direction));
    }
  }
  // Called after the block, when the loading bit is cleared again.
  owner_->DoColumnResize(NoColumn);
}

// Writes the newest layout with all its fields, whatever version the header was loaded from.
void TVTHeader::SaveToStream(TStream& stream) {
  THeaderWriter w(stream);
  w.Int(kHeaderMarker);
  w.Int(kHeaderVersion);
  int count = columns_->Count();
  w.Int(count);
  for (int i = 0; i < count; ++i) {
    TVirtualTreeColumn* c = columns_->Items(i);
    w.Text(c->text_);
    w.Text(c->hint_);
    w.Int(c->width_);
    w.Int(c->min_width_);
    w.Int(c->max_width_);
    w.Int(c->style_);
    w.Int(c->image_index_);
    w.Int(c->layout_);
    w.Int(c->margin_);
    w.Int(c->spacing_);
    w.Int(c->bidi_mode_);
    w.Int(c->options_);
    w.Int(c->tag_);
    w.Int(c->alignment_);
    w.Int(int32_t(c->color_));
  }
  // Entry p is the index of the column shown at position p, the form in which position_to_index_
  // is filled on load.
  for (int p = 0; p < count; ++p)
    w.Int(columns_->ColumnIndexAtPosition(TColumnPosition(p)));
  w.Int(auto_size_index_);
  w.Int(int32_t(background_));
  w.Int(int32_t(height_));
  w.Int(options_);
  w.Int(style_);
  w.Int(int32_t(font_.Color()));
  w.Int(font_.Height());
  w.Bytes(font_.Name());
  w.Int(font_.Pitch());
  w.Int(int32_t(font_.Style().Bits()));
  w.Int(main_column_);
  w.Int(sort_column_);
  w.Int(sort_direction_);
}

}  // namespace qs

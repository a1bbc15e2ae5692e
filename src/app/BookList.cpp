/*
 * Turns jar books into the rows, hint and small images of a list, without touching a window
 * itself. ListFolderBooks takes the sorted names from BookFileNames, loads each file into one
 * reused TJarBook and hands out its TBookInfo record. The column text, comparison and hint
 * functions then work from such records alone. Two book paths are matched by spelling or by what
 * the file system says they point to, and relative ones are resolved against the current directory
 * at the time of the call.
 */
#include "app/BookList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>

#include "app/StartUp.h"
#include "ebook/Utils.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/SysUtils.h"

namespace qs {

// Both colons are a single UTF-16 unit, so stepping one past the match is right for either. Later
// colons stay in the result: "a:b:c" gives "b:c". Blanks after the colon are kept.
std::u16string TextAfterColon(std::u16string_view text) {
  const size_t colon = text.find_first_of(u":\uFF1A");
  if (colon == std::u16string_view::npos) return {};
  return std::u16string(text.substr(colon + 1));
}

namespace {

// One 16 x 16 image drawn by `draw` on a ground of the mask colour.
void AddImage(TCustomImageList* list,
              const std::function<void(TCanvas*)>& draw) {
  TBitmap bitmap;
  bitmap.SetSize(16, 16);
  TCanvas* c = bitmap.Canvas();
  // Whatever `draw` leaves unpainted keeps this colour and becomes transparent in AddMasked, so no
  // image may use clFuchsia as a visible colour.
  c->Brush()->SetColor(clFuchsia);
  c->FillRect(RECT{0, 0, 16, 16});
  draw(c);
  list->AddMasked(&bitmap, clFuchsia);
}

void Box(TCanvas* c, TColor fill, TColor line, const RECT& r) {
  c->Brush()->SetColor(fill);
  c->Pen()->SetColor(line);
  c->Rectangle(r);
}

void Line(TCanvas* c, TColor color, int x1, int y1, int x2, int y2) {
  c->Pen()->SetColor(color);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

// Page lines of a text, from `top` down every other row.
void TextLines(TCanvas* c, int left, int right, int top, int bottom) {
  // `bottom` is exclusive: 5 to 14 gives rows 5, 7, 9, 11 and 13.
  for (int y = top; y < bottom; y += 2) Line(c, clGray, left, y, right, y);
}

}  // namespace

// Callers pick images by index, so the order of the AddImage calls matters; add new ones at the
// end.
void AddBookImages(TCustomImageList* icons, TCustomImageList* demo) {
  // A closed book: a red cover with a white page edge and a gold band.
  AddImage(icons, [](TCanvas* c) {
    // The pages go first: the cover painted next hides all but a strip at the right and bottom.
    Box(c, TColor(0xEEEEEE), clGray, RECT{3, 2, 14, 15});
    Box(c, TColor(0x2020B0), TColor(0x101060), RECT{2, 1, 12, 14});
    Line(c, TColor(0x30C0E0), 4, 4, 10, 4);
    Line(c, TColor(0x30C0E0), 4, 6, 10, 6);
    Line(c, TColor(0x101060), 3, 1, 3, 14);
  });
  // A field: a label tag with its string.
  AddImage(demo, [](TCanvas* c) {
    Box(c, TColor(0x80E0F0), TColor(0x206080), RECT{2, 4, 14, 12});
    Box(c, clWhite, TColor(0x206080), RECT{4, 7, 6, 9});
    Line(c, TColor(0x206080), 8, 8, 12, 8);
  });
  // The details: a list of rows with bullets.
  AddImage(demo, [](TCanvas* c) {
    Box(c, clWhite, clNavy, RECT{1, 1, 15, 15});
    for (int y = 4; y <= 11; y += 3) {
      Line(c, clNavy, 3, y, 5, y);
      Line(c, clGray, 7, y, 13, y);
    }
  });
  // A text: a page with a folded corner and its lines.
  AddImage(demo, [](TCanvas* c) {
    Box(c, clWhite, clGray, RECT{3, 1, 14, 15});
    Line(c, clGray, 10, 1, 13, 4);
    TextLines(c, 5, 11, 5, 14);
  });
}

std::u16string BookColumnText(const TBookInfo& info, int column) {
  switch (column) {
    case 0:
      return info.name;
    case 1:
      return TextAfterColon(info.author);
    case 2:
      return Utf8ToUtf16(FormatDateTime("yyyy-mm-dd hh:mm;ss", info.file_date));
    case 3:
      return Utf8ToUtf16(Format("%.0n", {double(info.file_size)}));
    default:
      return {};
  }
}

int CompareBooks(const TBookInfo& a, const TBookInfo& b, int column) {
  auto bytes = [](std::u16string_view x, std::u16string_view y) {
    const std::string u = Utf16ToUtf8(x);
    const std::string v = Utf16ToUtf8(y);
    // CompareStringA answers 1, 2 or 3 for less, equal or greater; taking away CSTR_EQUAL (2)
    // gives -1, 0 or 1.
    return CompareStringA(LOCALE_USER_DEFAULT, 0, u.data(), int(u.size()),
                          v.data(), int(v.size())) -
           CSTR_EQUAL;
  };
  switch (column) {
    case 0:
      return bytes(a.name, b.name);
    case 1:
      return bytes(TextAfterColon(a.author), TextAfterColon(b.author));
    case 2:
      // In time order, however close the two dates are.
      return a.file_date < b.file_date ? -1 : a.file_date > b.file_date ? 1 : 0;
    case 3:
      return a.file_size < b.file_size ? -1 : a.file_size > b.file_size ? 1 : 0;
    default:
      return 0;
  }
}

// Only the name and path get a label here; the other three lines go in whole, whereas the author
// column cuts off everything up to the colon.
std::u16string BookHint(const TBookInfo& info) {
  return u"书名：" + info.name + u"\r" + info.author + u"\r" + info.maker +
         u"\r" + info.contact + u"\r路径：" + Utf8ToUtf16(info.full_path);
}

std::vector<std::string> BookFileNames(const std::string& folder) {
  std::vector<std::string> names;
  FindFiles(folder, "*.jar", names);
  // Each name's collation key made once (AnsiCompareText's order is that of
  // these keys), not twice per comparison.
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names)
    keyed.emplace_back(Cp936SortKey(name, true), std::move(name));
  // Pairs compare by key first and by name second, which gives names with equal keys a fixed
  // order.
  std::sort(keyed.begin(), keyed.end());
  for (size_t i = 0; i < keyed.size(); ++i)
    names[i] = std::move(keyed[i].second);
  return names;
}

int ListFolderBooks(const std::string& folder, TJarBook& book,
                    const std::function<void(const TBookInfo&)>& add) {
  const std::string prefix =
      folder.ends_with('/') ? folder : folder + std::string("/");
  int added = 0;
  for (const std::string& name : BookFileNames(folder)) {
    try {
      if (book.LoadFromFile(prefix + name, false) != TBookStatus::kOk ||
          !book.IsValid()) {
        continue;
      }
      // The next pass loads into the same `book`, so `add` should copy what it wants to keep. If
      // `add` throws, the handler below swallows it and the book is not counted.
      add(book.Info());
      ++added;
    } catch (const std::exception&) {
      // One bad book never stops the list.
    }
  }
  return added;
}

namespace {
std::string Here() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? cwd : "/";
}
}  // namespace

int FindBookRow(const std::vector<TBookInfo>& rows, std::string_view path) {
  if (path.empty()) return -1;
  const std::string here = Here();
  const std::string want = AbsolutePath(path, here);
  // A full pass by spelling comes before any file is compared. If row 0 is a link to the book in
  // row 1, asking for row 1's path gives 1, not 0.
  for (size_t i = 0; i < rows.size(); ++i)
    if (AbsolutePath(rows[i].full_path, here) == want) return int(i);
  for (size_t i = 0; i < rows.size(); ++i)
    if (SamePath(rows[i].full_path, path)) return int(i);
  return -1;
}

bool SamePath(std::string_view a, std::string_view b) {
  if (a == b) return !a.empty();
  if (a.empty() || b.empty()) return false;
  const std::string x(a);
  const std::string y(b);
  struct stat sa;
  struct stat sb;
  const bool ha = stat(x.c_str(), &sa) == 0;
  const bool hb = stat(y.c_str(), &sb) == 0;
  // stat follows symbolic links, so a link equals its target, and hard links to one file are equal
  // too.
  if (ha && hb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // Just one of them could be found, so they can't be the same file; spelling decides only when
  // neither could.
  if (ha != hb) return false;
  const std::string here = Here();
  return AbsolutePath(a, here) == AbsolutePath(b, here);
}

}  // namespace qs

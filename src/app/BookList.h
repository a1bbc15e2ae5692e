// The book list's side of the main window that needs no window: the folder
// road (which books of a folder are listed), the texts of the list's columns
// and hint, the column comparisons, and when two paths name one book.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ebook/JarBook.h"

namespace qs {

class TCustomImageList;

inline constexpr int kBookColumnCount = 4;
// Column captions and their shares of the list's client width.
inline constexpr std::u16string_view kBookColumnCaptions[kBookColumnCount] = {
    u"书名", u"作者", u"日期", u"大小"};
inline constexpr double kBookColumnShares[kBookColumnCount] = {0.4, 0.2, 0.24,
                                                               0.16};

// The part of `text` after its first colon (":" or the full-width "："),
// empty when it has none.
std::u16string TextAfterColon(std::u16string_view text);

// The text of `column`: the name, the author's value, the date as
// "yyyy-mm-dd hh:mm;ss" and the size with thousands separators.
std::u16string BookColumnText(const TBookInfo& info, int column);

// The order of two books in `column` (negative, 0, positive): names and
// authors by their code page 936 bytes, dates and sizes by sign.
int CompareBooks(const TBookInfo& a, const TBookInfo& b, int column);

// Fills the window's image lists with their 16 x 16 images: `icons`
// (ilIcon) the book list's, 0 a book; `demo` (ilDemo) the detail grid's
// and the category strip's, 0 a field, 1 the details, 2 a text.
void AddBookImages(TCustomImageList* icons, TCustomImageList* demo);

// The hint of a row: the name, the three display lines and the path, each
// on its own line (CR between them).
std::u16string BookHint(const TBookInfo& info);

// The names of the "*.jar" files of `folder` (regular files and links to
// them; any case of the extension) in the list's order: the personality's
// collation ignoring case, ties by the exact bytes.
std::vector<std::string> BookFileNames(const std::string& folder);

// The folder road: loads the index of each file of `folder` into `book` and
// calls `add` with the record of every valid book, in BookFileNames order.
// A book that fails to load, or throws, is left out; the rest are listed.
// Returns the number of books added.
int ListFolderBooks(const std::string& folder, TJarBook& book,
                    const std::function<void(const TBookInfo&)>& add);

// The row of `rows` whose book is the file at `path`: one spelled the same
// (normalised) first, else one that is the same file (a link to it); -1.
int FindBookRow(const std::vector<TBookInfo>& rows, std::string_view path);

// Whether `a` and `b` name the same file: equal paths, the same device and
// inode, or (for files that do not exist) equal normalised absolute paths.
// Case always counts.
bool SamePath(std::string_view a, std::string_view b);

}  // namespace qs

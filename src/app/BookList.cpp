#include "app/BookList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "app/StartUp.h"
#include "ebook/Utils.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/framework/SysUtils.h"

namespace qs {

std::u16string TextAfterColon(std::u16string_view text) {
  const size_t colon = text.find_first_of(u":\uFF1A");
  if (colon == std::u16string_view::npos) return {};
  return std::u16string(text.substr(colon + 1));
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
    return CompareStringA(LOCALE_USER_DEFAULT, 0, u.data(), int(u.size()),
                          v.data(), int(v.size())) -
           CSTR_EQUAL;
  };
  switch (column) {
    case 0:
      return bytes(a.name, b.name);
    case 1:
      return bytes(TextAfterColon(a.author), TextAfterColon(b.author));
    case 2: {
      // Truncated toward zero: dates closer than 1/10000 of a day are equal.
      const double d = (a.file_date - b.file_date) * 10000.0;
      return d >= 1 ? 1 : d <= -1 ? -1 : 0;
    }
    case 3:
      return a.file_size < b.file_size ? -1 : a.file_size > b.file_size ? 1 : 0;
    default:
      return 0;
  }
}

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
  if (ha && hb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (ha != hb) return false;
  const std::string here = Here();
  return AbsolutePath(a, here) == AbsolutePath(b, here);
}

}  // namespace qs

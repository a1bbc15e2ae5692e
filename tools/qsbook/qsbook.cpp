// qsbook: a small driver of the book model for scripts and tests.
//   qsbook list FOLDER              one line per valid book of the folder:
//                                   file name, title, author line, chapters
//   qsbook show JAR                 the fields, then one line per chapter
//   qsbook set JAR FIELD VALUE      sets name, author, maker, contact or
//                                   title, then saves
//   qsbook chapter JAR N FILE       replaces chapter N's text with FILE's
//                                   UTF-8 text, then saves
//   qsbook export JAR OUT [--force] exports as text (.txt, or a zip of
//                                   chapter texts when OUT ends in ".zip");
//                                   an existing OUT is replaced (and kept as
//                                   OUT.bak) only with --force, a ".jar" or
//                                   ".jad" never
// Names and texts are printed with "\" and control bytes written as "\\"
// and "\xHH", as qsarc prints names. Exit status 0 on success, 1 on
// failure (the reason on stderr), 2 for bad usage.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ZipGlobals.h"
#include "ebook/BookFiles.h"
#include "ebook/JarBook.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

int Usage() {
  std::fputs(
      "usage: qsbook list FOLDER\n"
      "       qsbook show JAR\n"
      "       qsbook set JAR name|author|maker|contact|title VALUE\n"
      "       qsbook chapter JAR N FILE\n"
      "       qsbook export JAR OUT [--force]\n",
      stderr);
  return 2;
}

int Failed(const TJarBook& book, const std::string& what) {
  std::fprintf(stderr, "qsbook: %s: %s\n", what.c_str(),
               book.LastError().Text().c_str());
  return 1;
}

// A text for a line of output: a name or title from a jar may hold line
// breaks and tabs.
std::string U8(std::u16string_view s) { return PrintableName(Utf16ToUtf8(s)); }

bool Load(TJarBook& book, const std::string& path, bool with_chapters) {
  return book.LoadFromFile(path, with_chapters) == TBookStatus::kOk &&
         book.IsValid();
}

// `chapters_unchanged`: only fields changed, as the main window saves them.
int Save(TJarBook& book, bool chapters_unchanged) {
  const TBookStatus s = book.SaveToFile({}, chapters_unchanged);
  if (s != TBookStatus::kOk && s != TBookStatus::kSavedNotRenamed &&
      s != TBookStatus::kSavedWithoutDescriptor)
    return Failed(book, book.FileName());
  std::printf("%s\n", book.SavedName().c_str());
  if (s == TBookStatus::kSavedNotRenamed)
    std::fprintf(stderr, "qsbook: %s\n", book.LastError().Text().c_str());
  // The jar is saved; its descriptor is not, which the user must hear.
  if (s == TBookStatus::kSavedWithoutDescriptor)
    return Failed(book, book.SavedName());
  return 0;
}

int List(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      access(folder.c_str(), R_OK | X_OK) != 0) {
    std::fprintf(stderr, "qsbook: cannot read the folder %s\n", folder.c_str());
    return 1;
  }
  std::vector<std::string> names = ListFiles(folder, "*.jar");
  std::sort(names.begin(), names.end());
  TJarBook book;
  const std::string dir =
      folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const std::string& name : names) {
    if (!Load(book, dir + name, false)) continue;
    std::printf("%s\t%s\t%s\t%d\n", PrintableName(name).c_str(),
                U8(book.Info().title).c_str(), U8(book.Info().author).c_str(),
                book.IndexChapterCount());
  }
  return 0;
}

int Show(const std::string& path) {
  TJarBook book;
  if (!Load(book, path, true)) return Failed(book, path);
  const TBookInfo& info = book.Info();
  std::printf(
      "title\t%s\nname\t%s\nauthor\t%s\nmaker\t%s\ncontact\t%s\n"
      "chapters\t%d\n",
      U8(info.title).c_str(), U8(info.name).c_str(), U8(info.author).c_str(),
      U8(info.maker).c_str(), U8(info.contact).c_str(), book.ChapterCount());
  for (int i = 0; i < book.ChapterCount(); ++i)
    std::printf("chapter\t%d\t%s\t%zu\n", i + 1,
                U8(book.Chapter(i).Title()).c_str(), book.Chapter(i).Length());
  return 0;
}

int Set(const std::string& path, std::string_view field,
        const std::string& value) {
  TJarBook book;
  if (!Load(book, path, true)) return Failed(book, path);
  TBookInfo& info = book.Info();
  std::u16string* target = field == "name"      ? &info.name
                           : field == "author"  ? &info.author
                           : field == "maker"   ? &info.maker
                           : field == "contact" ? &info.contact
                           : field == "title"   ? &info.title
                                                : nullptr;
  if (!target) return Usage();
  *target = Utf8ToUtf16(value);
  return Save(book, true);
}

int Chapter(const std::string& path, const std::string& number,
            const std::string& file) {
  char* end = nullptr;
  const long n = std::strtol(number.c_str(), &end, 10);
  if (number.empty() || *end != '\0') return Usage();
  TJarBook book;
  if (!Load(book, path, true)) return Failed(book, path);
  if (n < 1 || n > book.ChapterCount()) {
    std::fprintf(stderr, "qsbook: no chapter %ld (the book has %d)\n", n,
                 book.ChapterCount());
    return 1;
  }
  std::optional<std::string> text = ReadWholeFile(file, uint64_t(1) << 30);
  if (!text) {
    std::fprintf(stderr, "qsbook: cannot read %s\n", file.c_str());
    return 1;
  }
  book.Chapter(int(n - 1)).SetText(Utf8ToUtf16(*text));
  return Save(book, false);
}

int Export(const std::string& path, const std::string& out, bool force) {
  TJarBook book;
  if (!Load(book, path, true)) return Failed(book, path);
  const bool zip =
      out.size() >= 4 && out.compare(out.size() - 4, 4, ".zip") == 0;
  const TBookStatus s = book.ExportTo(out, zip, force);
  if (s == TBookStatus::kTargetExists) {
    std::fprintf(stderr, "qsbook: %s exists (--force replaces it)\n",
                 book.ExportName().c_str());
    return 1;
  }
  if (s != TBookStatus::kOk) return Failed(book, book.ExportName());
  std::printf("%s\n", book.ExportName().c_str());
  return 0;
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
  if (argc < 3) return qs::Usage();
  const std::string_view cmd = argv[1];
  if (cmd == "list" && argc == 3) return qs::List(argv[2]);
  if (cmd == "show" && argc == 3) return qs::Show(argv[2]);
  if (cmd == "set" && argc == 5) return qs::Set(argv[2], argv[3], argv[4]);
  if (cmd == "chapter" && argc == 5)
    return qs::Chapter(argv[2], argv[3], argv[4]);
  if (cmd == "export" && argc == 4) return qs::Export(argv[2], argv[3], false);
  if (cmd == "export" && argc == 5 && std::string_view(argv[4]) == "--force")
    return qs::Export(argv[2], argv[3], true);
  return qs::Usage();
}

// The book model against book jars written by other tools (Python's zipfile,
// the JDK's jar): load, edit, save, reload; the saved jars checked with
// unzip, zipfile, readUTF and java.util.jar.Manifest; the commit point of a
// save shown by failing each of its steps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <sstream>

#include "BookTestSupport.h"
#include "archive/ZipGlobals.h"
#include "archive/ZipMessages.h"
#include "common/BookOracle.h"
#include "ebook/BookFiles.h"
#include "ebook/JarBook.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

using namespace std::string_literals;
using test::ChapterEntry;
using test::MakeBook;
using test::Quote;
using test::ReadFile;

using test::Snapshot;
using test::TBookRecipe;
using test::TRecipeChapter;
using test::ZipEntries;

// Entries of the test jars that are neither index, manifest nor chapter. A save has to carry them
// over unchanged, so several tests compare them before and after.
const char* const kReaderEntries[] = {"Reader.class", "res/0", "img/1",
                                      "icon.png"};

// Follows links, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

using test::Escape;

// Drops one CR before the line feed, so text with CRLF and text with LF give the same lines. A
// last line without a line feed is still returned, and a final line feed adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The descriptor's size and URL lines name `jar` as it stands.
void ExpectDescriptorNames(const std::string& jad, const std::string& jar) {
  // The size is expected on the second line and the URL on the third, the places these lines have
  // in the test descriptors; the length check keeps the two accesses below in range. The size is
  // compared with the jar now on disk, so a descriptor written for an earlier state of the jar
  // fails.
  const std::vector<std::string> lines = Lines(ReadFile(jad));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1],
            "MIDlet-Jar-Size: " + std::to_string(ReadFile(jar).size()));
  EXPECT_EQ(lines[2], "MIDlet-Jar-URL: " + BaseNameOf(jar));
}

// Gives each test its own temporary folder and one book model. File names are appended to dir_
// directly, which relies on the folder's path ending in a slash. Tests that compare a whole folder
// depend on nothing else being written there.
class BookModel : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TTempFolder::Create("qs-book-");
    ASSERT_TRUE(folder_);
    dir_ = folder_->Path();
  }

  // The path is returned even when the jar could not be made: the assertion inside MakeBook ends
  // only MakeBook, and the failure is already recorded for the test.
  std::string Book(const std::string& name, const TBookRecipe& recipe) {
    const std::string path = dir_ + name;
    MakeBook(path, recipe);
    return path;
  }

  // Chapters are the entries 1, 2 and 3 with two characters each. The recipe's title stays "book"
  // unless a test sets it, and since a save names the jar after its title, a test that wants no
  // rename calls its file book.jar.
  static TBookRecipe ThreeChapters(std::string writer = "zipfile") {
    TBookRecipe recipe;
    recipe.writer = std::move(writer);
    recipe.chapters = {{u"1", u"第一章", u"一一", {}},
                       {u"2", u"第二章", u"二二", {}},
                       {u"3", u"第三章", u"三三", {}}};
    return recipe;
  }

  // No temporary file of ours is left in the folder.
  void ExpectNoTemporaries() {
    // A search from the back that may start only at position 0 is a prefix test: it gives 0 for a
    // name that begins with .qs- and npos for others, even if they hold it further on.
    for (const auto& [name, bytes] : Snapshot(dir_))
      EXPECT_NE(name.rfind(".qs-", 0), 0u) << name;
  }

  std::optional<TTempFolder> folder_;
  std::string dir_;
  TJarBook book_;
};

// ---------------------------------------------------------------------------
// The JDK reads what we write.

class JavaChecks {
 public:
  // Built on first use and kept for the rest of the process, so the Java helpers are compiled once
  // however many tests ask, and not at all when no test does.
  static JavaChecks& Get() {
    static JavaChecks checks;
    return checks;
  }
  // Runs the Java oracle on the bytes in the given mode and returns the lines it prints. The input
  // file has a fixed name in the shared folder and is overwritten by the next call, so calls must
  // not overlap. Error output is merged into the result so that an exception's text appears in the
  // failure message.
  std::vector<std::string> Check(const char* mode, const std::string& bytes) {
    if (!compiled_) {
      ADD_FAILURE() << "javac is needed (scripts/setup installs the JDK)";
      return {};
    }
    test::WriteFile(folder_->Path() + "input", bytes);
    const auto [status, out] =
        test::Run("java -cp " + Quote(folder_->Path()) + " BookOracle " + mode +
                  " " + Quote(folder_->Path() + "input") + " 2>&1");
    EXPECT_EQ(status, 0) << out;
    return Lines(out);
  }

  // The jar as a streaming reader sees it: "name<TAB>length<TAB>crc" per
  // entry, sorted.
  std::vector<std::string> Stream(const std::string& jar) {
    // Checked before the folder is used: compiled_ is false as well when the temporary folder
    // could not be created, and then folder_ holds nothing to dereference.
    if (!compiled_) {
      ADD_FAILURE() << "javac is needed (scripts/setup installs the JDK)";
      return {};
    }
    const auto [status, out] = test::Run("java -cp " + Quote(folder_->Path()) +
                                         " JarStream " + Quote(jar) + " 2>&1");
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines = Lines(out);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

 private:
  JavaChecks() : folder_(TTempFolder::Create("qs-java-")) {
    const std::string source = QS_SOURCE_DIR;
    // The test of folder_ comes first, so a missing folder is not dereferenced. Both helpers are
    // compiled in one command: if either source fails to compile, Check and Stream both report a
    // failure.
    compiled_ =
        folder_ &&
        test::Run("javac -encoding UTF-8 -d " + Quote(folder_->Path()) + " " +
                  Quote(source + "/tests/ebook/java/BookOracle.java") + " " +
                  Quote(source + "/tests/ebook_model/java/JarStream.java") +
                  " 2>&1")
                .first == 0;
  }
  std::optional<TTempFolder> folder_;
  bool compiled_ = false;
};

// What a streaming reader must see of `jar`: every entry as zipfile reads it
// through the central directory, in the form JavaChecks::Stream prints.
std::vector<std::string> StreamLinesOf(const std::string& jar) {
  std::vector<std::string> lines;
  for (const auto& [name, data] : ZipEntries(jar)) {
    // The inner call gives zlib's starting value. The checksum is computed from the data zipfile
    // unpacked, not taken from the directory, so the comparison covers the bytes themselves. An
    // empty entry gives length 0 and checksum 0.
    const uLong crc =
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()),
              uInt(data.size()));
    lines.push_back(name + "\t" + std::to_string(data.size()) + "\t" +
                    std::to_string(crc));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Every reader we know accepts `jar` and reads the same entries from it:
// unzip's test, the JDK's jar tool, a streaming reader and zipfile.
void ExpectReadersAccept(const std::string& jar) {
  const auto [unzip_status, unzip_out] = test::Run("unzip -t " + Quote(jar));
  EXPECT_EQ(unzip_status, 0) << unzip_out;
  const auto [jar_status, jar_out] =
      test::Run("jar tf " + Quote(jar) + " 2>&1");
  EXPECT_EQ(jar_status, 0) << jar_out;
  std::vector<std::string> listed = Lines(jar_out);
  // The jar tool need not list in name order, while the map from ZipEntries is sorted by name, so
  // the list is sorted before the two are compared.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> names;
  for (const auto& [name, data] : ZipEntries(jar)) names.push_back(name);
  EXPECT_EQ(listed, names);
  EXPECT_EQ(JavaChecks::Get().Stream(jar), StreamLinesOf(jar));
}

// ---------------------------------------------------------------------------
// Load, edit every field and chapter, save, reload.

class BookRoundTrip : public BookModel,
                      public ::testing::WithParamInterface<const char*> {};

// Takes one book through a load of the index, a full load, an edit of its fields and texts, a save
// that renames it, and a reload, once for each writer. The old jar's contents are read up front,
// because the save removes the jar from its old name and they are needed for comparison
// afterwards.
TEST_P(BookRoundTrip, EditSaveReload) {
  TBookRecipe recipe = ThreeChapters(GetParam());
  recipe.title = u"旧书";
  recipe.author = u"作者：Pokémon 😀";
  // Index records separate number, length and title by commas. This title holds commas of its own,
  // so a reader that splits at more than the first two would cut it short.
  recipe.chapters[0].title = u"第一章, 开始, 了";
  // The text mixes a CRLF, a surrogate pair, Hangul, which code page 936 lacks, and a zero unit in
  // the middle. A step that went through that code page or through a zero-terminated string would
  // lose part of it.
  recipe.chapters[0].text =
      u"中文正文\r\n第二行 Pokémon é 😀 한글 \u00A0\u00FF\u0080"s + u'\0' +
      u"end";
  recipe.jad = true;
  const std::string old_path = Book("old.jar", recipe);
  const std::string old_bytes = ReadFile(old_path);
  const auto old_entries = ZipEntries(old_path);
  const auto old_raw = test::RawZipEntries(old_path);

  // Index only: the fields, no chapters, the chapter count of the index.
  ASSERT_EQ(book_.LoadFromFile(old_path, false), TBookStatus::kOk);
  EXPECT_TRUE(book_.IsValid());
  EXPECT_EQ(book_.Info().title, u"旧书");
  EXPECT_EQ(book_.Info().name, recipe.name);
  EXPECT_EQ(book_.Info().author, recipe.author);
  EXPECT_EQ(book_.Info().maker, recipe.maker);
  EXPECT_EQ(book_.Info().contact, recipe.contact);
  EXPECT_EQ(book_.Info().file_size, old_bytes.size());
  EXPECT_EQ(book_.Info().full_path, old_path);
  // ChapterCount tells how many chapters the model holds, IndexChapterCount how many the index
  // lists. After a load without chapters the two differ.
  EXPECT_EQ(book_.ChapterCount(), 0);
  EXPECT_EQ(book_.IndexChapterCount(), 3);
  // The model holds no chapter here although the index lists three, so writing it would drop them.
  // The save is refused and the file keeps its bytes.
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kRefused);
  EXPECT_EQ(ReadFile(old_path), old_bytes);

  // With chapters: every UTF-16 unit as written.
  ASSERT_EQ(book_.LoadFromFile(old_path, true), TBookStatus::kOk);
  ASSERT_EQ(book_.ChapterCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(book_.Chapter(i).Text(), recipe.chapters[size_t(i)].text);
    EXPECT_EQ(book_.Chapter(i).Title(), recipe.chapters[size_t(i)].title);
    EXPECT_EQ(book_.Chapter(i).Status(), 0);
  }
  EXPECT_FALSE(book_.JadLines().empty());
  EXPECT_FALSE(book_.ManifestLines().empty());

  // Edit everything.
  TBookInfo& info = book_.Info();
  // The reference points into the model, so these assignments are the edit itself. The new title
  // also decides the file name that the save below moves the book to.
  info.title = u"新书";
  info.name = u"新名 Pokémon";
  info.author = u"作者：é 😀";
  info.maker = u"制作：新";
  info.contact = u"联系：新";
  // The first text ends in a zero unit and the third holds U+2A6A5, which takes the two units D869
  // DEA5. Both must come back exactly from the saved jar.
  const std::u16string texts[] = {u"改过 é 😀\r\n第二段"s + u'\0', u"二改",
                                  u"三改 \U0002A6A5"};
  for (int i = 0; i < 3; ++i) book_.Chapter(i).SetText(texts[i]);
  // The other two titles stay as they were, which lets the index check below show changed and
  // unchanged titles side by side.
  book_.Chapter(2).SetTitle(u"第三章（改）");
  // Taken before the save, to be compared with the checksum of the same chapter once a second
  // model has loaded it from disk.
  const uint32_t checksum = book_.Chapter(0).Checksum();

  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk) << book_.LastError().Text();
  const std::string saved = dir_ + "新书.jar";
  EXPECT_EQ(book_.SavedName(), saved);
  // No chapter was emptied, so none was dropped or renumbered. The test that empties a chapter
  // expects the opposite value.
  EXPECT_FALSE(book_.ChaptersRebuilt());
  EXPECT_FALSE(Exists(old_path));
  EXPECT_FALSE(Exists(dir_ + "old.jad"));
  // The backup takes the old file's name with its extension replaced, not the new title's name,
  // and holds the jar as it was before the save.
  EXPECT_EQ(ReadFile(dir_ + "old.bak"), old_bytes);
  ExpectNoTemporaries();

  // unzip, jar, a streaming reader and zipfile read it whole; the reader
  // program is untouched.
  ExpectReadersAccept(saved);
  auto entries = ZipEntries(saved);
  const auto new_raw = test::RawZipEntries(saved);
  const std::map<std::string, std::string> old_raw_map(old_raw.begin(),
                                                       old_raw.end());
  const std::map<std::string, std::string> new_raw_map(new_raw.begin(),
                                                       new_raw.end());
  // The first comparison shows that the contents are equal. The second is stricter: an entry
  // unpacked and deflated again could pass the first and fail this one.
  for (const char* name : kReaderEntries) {
    EXPECT_EQ(entries[name], old_entries.at(name)) << name;
    // Copied as they were stored: method and compressed bytes.
    EXPECT_EQ(new_raw_map.at(name), old_raw_map.at(name)) << name;
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(entries[std::to_string(i + 1)], ChapterEntry(texts[i]));

  // The descriptor names the jar as it now stands.
  const std::vector<std::string> jad = Lines(ReadFile(dir_ + "新书.jad"));
  // Measured on the finished file, so a size noted before the last change to the jar would not
  // match. In the MIDlet-1 line only the name changes; the icon and the class after it stay, as do
  // vendor and version.
  const std::string size = std::to_string(ReadFile(saved).size());
  EXPECT_EQ(jad, (std::vector<std::string>{
                     "MIDlet-1: 新名 Pokémon, /icon.png, Reader",
                     "MIDlet-Jar-Size: " + size, "MIDlet-Jar-URL: 新书.jar",
                     "MIDlet-Name: 新名 Pokémon", "MIDlet-Vendor: Books",
                     "MIDlet-Version: 1.0"}));

  // The phones' readUTF reads the index; the JDK parses the manifest.
  const std::vector<std::string> index =
      JavaChecks::Get().Check("index", entries["0"]);
  // One line per record: a leading 0, the title, the chapter count, the chapters, an empty record,
  // then name, author, maker and contact. The second number of a chapter is its length in code
  // page 936 bytes. The third text gives 7: two Chinese characters make 4, the space 1 and the
  // surrogate pair 2.
  const std::vector<std::string> want_index = {
      "0",
      Escape(u"新书"),
      "3",
      Escape(u"1," + std::u16string(u"") +
             Utf8ToUtf16(std::to_string(Cp936Length(texts[0]))) +
             u",第一章, 开始, 了"),
      Escape(u"2,4,第二章"),
      Escape(u"3,7,第三章（改）"),
      "",
      Escape(info.name),
      Escape(info.author),
      Escape(info.maker),
      Escape(info.contact)};
  EXPECT_EQ(index, want_index);
  const std::vector<std::string> manifest =
      JavaChecks::Get().Check("manifest", entries["META-INF/MANIFEST.MF"]);
  // Looked up by content and not by position, because the manifest has further attributes whose
  // order does not matter here.
  EXPECT_NE(std::find(manifest.begin(), manifest.end(),
                      Escape(u"MIDlet-Name=新名 Pokémon")),
            manifest.end());
  EXPECT_NE(std::find(manifest.begin(), manifest.end(),
                      Escape(u"MIDlet-1=新名 Pokémon, /icon.png, Reader")),
            manifest.end());

  // Reloaded, the book is what was saved.
  TJarBook again;
  // A fresh model has nothing left in memory from the edit, so what it reports can only come from
  // the saved file.
  ASSERT_EQ(again.LoadFromFile(saved, true), TBookStatus::kOk);
  EXPECT_EQ(again.Info().title, info.title);
  EXPECT_EQ(again.Info().name, info.name);
  EXPECT_EQ(again.Info().author, info.author);
  EXPECT_EQ(again.Info().maker, info.maker);
  EXPECT_EQ(again.Info().contact, info.contact);
  ASSERT_EQ(again.ChapterCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(again.Chapter(i).Text(), texts[i]);
  EXPECT_EQ(again.Chapter(0).Title(), u"第一章, 开始, 了");
  EXPECT_EQ(again.Chapter(2).Title(), u"第三章（改）");
  EXPECT_EQ(again.Chapter(0).Checksum(), checksum);

  // A second save of the saved book changes nothing the user sees.
  ASSERT_EQ(again.SaveToFile(), TBookStatus::kOk);
  EXPECT_EQ(again.SavedName(), saved);
  EXPECT_EQ(ZipEntries(saved), entries);
}

// The two writers store entries differently, the jar tool with data descriptors, and the model has
// to give the same result for both.
INSTANTIATE_TEST_SUITE_P(Writers, BookRoundTrip,
                         ::testing::Values("zipfile", "jar"));

// ---------------------------------------------------------------------------
// Renumbering, unchanged chapters, zero chapters.

TEST_F(BookModel, EmptyChapterDroppedAndRestRenumberedWithoutReDeflating) {
  const std::string path = Book("book.jar", ThreeChapters());
  const auto old_raw = test::RawZipEntries(path);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  // Emptying the text only marks the chapter for removal by the save. Chapter 3 then moves up to
  // number 2, both in the jar and in the model, so the model's indexes from before the save no
  // longer fit.
  book_.Chapter(1).SetText(u"");
  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
  EXPECT_TRUE(book_.ChaptersRebuilt());
  ASSERT_EQ(book_.ChapterCount(), 2);
  EXPECT_EQ(book_.Chapter(0).FileName(), u"1");
  EXPECT_EQ(book_.Chapter(1).FileName(), u"2");
  EXPECT_EQ(book_.Chapter(1).Title(), u"第三章");

  const auto entries = ZipEntries(path);
  EXPECT_EQ(entries.at("1"), ChapterEntry(u"一一"));
  EXPECT_EQ(entries.at("2"), ChapterEntry(u"三三"));
  EXPECT_FALSE(entries.count("3"));
  // The third chapter's compressed bytes moved under its new name.
  std::map<std::string, std::string> old_map(old_raw.begin(), old_raw.end());
  const auto new_raw = test::RawZipEntries(path);
  std::map<std::string, std::string> new_map(new_raw.begin(), new_raw.end());
  EXPECT_EQ(new_map.at("2"), old_map.at("3"));
  EXPECT_EQ(new_map.at("Reader.class"), old_map.at("Reader.class"));
}

// An emptied chapter is normally dropped, but not when it is the last one left. It also keeps its
// own name, 7, instead of being renumbered to 1, and its entry shrinks to the two bytes HB.
TEST_F(BookModel, LastChapterStaysEvenWhenEmpty) {
  TBookRecipe recipe;
  recipe.chapters = {{u"7", u"唯一", u"", {}}};
  const std::string path = Book("book.jar", recipe);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
  ASSERT_EQ(book_.ChapterCount(), 1);
  EXPECT_EQ(book_.Chapter(0).FileName(), u"7");
  EXPECT_EQ(ZipEntries(path).at("7"), "HB");
}

TEST_F(BookModel, ChaptersUnchangedKeepsChapterEntries) {
  const std::string path = Book("book.jar", ThreeChapters("jar"));
  const auto old_raw = test::RawZipEntries(path);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  book_.Info().author = u"作者：另一人";
  // The second argument says that the chapters are unchanged. Their entries are then copied with
  // the compressed bytes they had, which the comparison of raw entries below proves.
  ASSERT_EQ(book_.SaveToFile({}, true), TBookStatus::kOk);
  std::map<std::string, std::string> old_map(old_raw.begin(), old_raw.end());
  const auto new_raw = test::RawZipEntries(path);
  std::map<std::string, std::string> new_map(new_raw.begin(), new_raw.end());
  for (const char* name : {"1", "2", "3", "Reader.class", "img/1"})
    EXPECT_EQ(new_map.at(name), old_map.at(name)) << name;
  // The index has to differ, or the equal entries above would prove nothing more than that no save
  // took place.
  EXPECT_NE(new_map.at("0"), old_map.at("0"));
  TJarBook again;
  ASSERT_EQ(again.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_EQ(again.Info().author, u"作者：另一人");

  // An edited chapter is written even when the caller says otherwise.
  again.Chapter(2).SetText(u"改");
  ASSERT_EQ(again.SaveToFile({}, true), TBookStatus::kOk);
  EXPECT_EQ(ZipEntries(path).at("3"), ChapterEntry(u"改"));
}

// A book without chapters is valid: it loads, saves with a count of 0 and an empty record right
// after it, and exports as text to an empty file.
TEST_F(BookModel, ZeroChaptersSaveAndExport) {
  TBookRecipe recipe;
  recipe.title = u"空";
  const std::string path = Book("空.jar", recipe);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_EQ(book_.ChapterCount(), 0);
  book_.Info().name = u"空书";
  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
  EXPECT_EQ(
      JavaChecks::Get().Check("index", ZipEntries(path).at("0")),
      (std::vector<std::string>{"0", Escape(u"空"), "0", "", Escape(u"空书"),
                                Escape(recipe.author), Escape(recipe.maker),
                                Escape(recipe.contact)}));
  // With no chapter at all the export is a .txt file and not a zip, just as it is with a single
  // chapter.
  ASSERT_EQ(book_.ExportAsText(), TBookStatus::kOk);
  EXPECT_EQ(book_.ExportName(), dir_ + "空.txt");
  EXPECT_EQ(ReadFile(dir_ + "空.txt"), "");
  // A zip with nothing in it is refused, and names the file it would be.
  EXPECT_EQ(book_.ExportTo(dir_ + "空.zip", true), TBookStatus::kRefused);
  EXPECT_EQ(book_.ExportName(), dir_ + "空.zip");
  EXPECT_FALSE(Exists(dir_ + "空.zip"));
}

TEST_F(BookModel, SettingTheSameTextKeepsTheStoredBytes) {
  TBookRecipe recipe = ThreeChapters();
  // An odd trailing byte and a lone CR that an editor would normalise.
  recipe.chapters[0].raw = "HBa\0b\0\r\0c"s;
  const std::string path = Book("book.jar", recipe);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_EQ(book_.Chapter(0).Text(), u"ab\r");
  // Equal text does not count as a change, so the save copies the stored entry and the spare byte
  // survives. Were the chapter marked as modified, the entry would be written anew from three
  // units.
  book_.Chapter(0).SetText(u"ab\r");
  EXPECT_FALSE(book_.Chapter(0).Modified());
  // Changes another chapter so that the save has chapters to write, and chapter 1 is kept for its
  // own sake.
  book_.Chapter(1).SetText(u"changed");
  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
  EXPECT_EQ(ZipEntries(path).at("1"), "HBa\0b\0\r\0c"s);
}

// The texts handed over are the chapters' stored units, and the book left
// behind refuses to be saved until it is loaded again: its chapters would
// be written empty.
TEST_F(BookModel, TakenChapterTextsLeaveABookThatIsNotSaved) {
  TBookRecipe recipe = ThreeChapters();
  recipe.chapters[0].raw = "HBa\0b\0c"s;  // an odd trailing byte
  const std::string path = Book("book.jar", recipe);
  const auto before = ZipEntries(path);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  const std::vector<std::string> texts = book_.TakeChapterTexts();
  ASSERT_EQ(texts.size(), 3u);
  // The bytes after HB are handed over as stored, with the odd byte that Text would leave out.
  EXPECT_EQ(texts[0], "a\0b\0c"s);
  for (size_t i = 1; i < 3; ++i)
    EXPECT_EQ(texts[i], before.at(std::to_string(i + 1)).substr(2)) << i;
  // Only the texts have left the model: the count and the titles can still be shown.
  EXPECT_EQ(book_.ChapterCount(), 3);
  EXPECT_EQ(book_.Chapter(1).Title(), recipe.chapters[1].title);
  // Gives the save a real change to write, so the refusals below come from the missing texts.
  // Claiming that the chapters are unchanged does not get around them.
  book_.Info().name = u"改过";
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kRefused);
  EXPECT_EQ(book_.SaveToFile({}, true), TBookStatus::kRefused);
  EXPECT_EQ(ZipEntries(path), before);
  // Loaded again, the book has its texts and saves.
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_EQ(book_.Chapter(0).Text(), u"ab");
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kOk);
}

// One model loads a large book, a small one, and the large one again: the
// memory a load used before serves the next, and each book holds only its
// own chapters.
TEST_F(BookModel, ABookLoadedAfterALargerOneHoldsOnlyItsOwnText) {
  TBookRecipe large = ThreeChapters();
  // The added chapters differ in length, from 3000 to 3029 units, and in the character they
  // repeat. A text taken from the wrong chapter or left over from another book therefore cannot
  // pass for the right one.
  for (int i = 0; i < 30; ++i)
    large.chapters.push_back(
        {Utf8ToUtf16(std::to_string(i + 4)),
         u"章",
         std::u16string(size_t(3000 + i), char16_t(u'甲' + i)),
         {},
         false});
  const std::string large_path = Book("large.jar", large);
  TBookRecipe small = ThreeChapters();
  small.chapters[0].raw = "HBa\0b\0c"s;  // an odd trailing byte
  const std::string small_path = Book("small.jar", small);
  // Large, small, large: the second load must not show remains of the longer texts, and the third
  // must fill memory that a smaller book used in between.
  for (const auto& [path, recipe] :
       {std::pair{large_path, &large}, std::pair{small_path, &small},
        std::pair{large_path, &large}}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
    ASSERT_EQ(book_.ChapterCount(), int(recipe->chapters.size()));
    // Starts with foreign content and is then reused from chapter to chapter, because TextTo has
    // to replace what the string holds and not append to it.
    std::u16string reused = u"left over from before";
    for (int i = 0; i < book_.ChapterCount(); ++i) {
      const std::u16string want =
          i == 0 && recipe == &small ? u"ab" : recipe->chapters[size_t(i)].text;
      EXPECT_EQ(book_.Chapter(i).Text(), want) << i;
      book_.Chapter(i).TextTo(reused);
      EXPECT_EQ(reused, want) << i;
    }
  }
}

// ---------------------------------------------------------------------------
// File names: the rename after the title, case, existing files.

TEST_F(BookModel, RenameAfterTitleMakesSafeNames) {
  const std::u16string long_title(100, u'书');
  struct Case {
    std::u16string title;
    std::string want;  // file name after the save
  } cases[] = {
      {u"卷1.上", "卷1.上.jar"},
      {u"a/b", "a_b.jar"},
      {u"..", "__.jar"},
      {u"a:b*c?\"<>|\\", "a_b_c______.jar"},
      {u"a\tb\x01", "a_b_.jar"},
      {long_title, Utf16ToUtf8(std::u16string(82, u'书')) + ".jar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.title));
    // The distance from the start of the array is the case's number. A folder for each case keeps
    // the backups and descriptors apart, so the count of files below means something.
    const std::string sub = dir_ + std::to_string(&c - cases) + "/";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    TBookRecipe recipe = ThreeChapters();
    recipe.jad = true;
    MakeBook(sub + "old.jar", recipe);
    ASSERT_EQ(book_.LoadFromFile(sub + "old.jar", true), TBookStatus::kOk);
    book_.Info().title = c.title;
    ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk) << book_.LastError().Text();
    EXPECT_EQ(book_.SavedName(), sub + c.want);
    // The name must leave four more bytes below the limit. For the long title that is 250 plus 4,
    // or 254; one more character would make it 257.
    EXPECT_LE(BaseNameOf(book_.SavedName()).size() + 4, kMaxFileNameBytes);
    EXPECT_TRUE(Exists(sub + c.want));
    EXPECT_TRUE(Exists(ChangeFileExt(sub + c.want, ".jad")));
    const auto snapshot = Snapshot(sub);
    EXPECT_EQ(snapshot.size(), 3u);  // the jar, its descriptor, old.bak
    // Saved again, the book stays where it is.
    ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
    EXPECT_EQ(book_.SavedName(), sub + c.want);
  }
}

TEST_F(BookModel, ExistingJarOrDescriptorOfTheTitleKeepsTheOldName) {
  // A foreign descriptor blocks the rename as a foreign jar does, in either case of its extension;
  // otherwise the book's own descriptor would end up in its place or beside it.
  for (const char* existing : {"新.jar", "新.jad", "新.JAD"}) {
    SCOPED_TRACE(existing);
    const std::string sub = dir_ + existing + ".d/";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    TBookRecipe recipe = ThreeChapters();
    recipe.jad = true;
    MakeBook(sub + "old.jar", recipe);
    test::WriteFile(sub + existing, "someone else's file");
    ASSERT_EQ(book_.LoadFromFile(sub + "old.jar", true), TBookStatus::kOk);
    book_.Info().title = u"新";
    book_.Chapter(0).SetText(u"新文");
    // The edits are saved although the new name is taken. The status tells the caller that the
    // content is on disk but the file is still called old.jar.
    EXPECT_EQ(book_.SaveToFile(), TBookStatus::kSavedNotRenamed);
    EXPECT_EQ(book_.SavedName(), sub + "old.jar");
    EXPECT_EQ(ReadFile(sub + existing), "someone else's file");
    TJarBook again;
    ASSERT_EQ(again.LoadFromFile(sub + "old.jar", true), TBookStatus::kOk);
    EXPECT_EQ(again.Chapter(0).Text(), u"新文");
    // The descriptor has to name the file that really exists, not the one the title asked for.
    EXPECT_EQ(again.JadLines()[2], "MIDlet-Jar-URL: old.jar");
  }
}

// Needs a file system that tells case apart. Saving a.jar must neither touch A.jar nor treat it as
// the book's own file, and the different author shows which of the two was read.
TEST_F(BookModel, FileNamesDifferingInCaseAreTwoBooks) {
  TBookRecipe lower = ThreeChapters();
  lower.title = u"a";
  TBookRecipe upper = ThreeChapters();
  upper.title = u"A";
  upper.author = u"作者：大写";
  const std::string a = Book("a.jar", lower);
  const std::string A = Book("A.jar", upper);
  const std::string upper_bytes = ReadFile(A);
  ASSERT_EQ(book_.LoadFromFile(a, true), TBookStatus::kOk);
  book_.Info().author = u"作者：小写";
  book_.Chapter(0).SetText(u"改");
  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
  EXPECT_EQ(book_.SavedName(), a);
  EXPECT_EQ(ReadFile(A), upper_bytes);
  ASSERT_EQ(book_.LoadFromFile(A, false), TBookStatus::kOk);
  EXPECT_EQ(book_.Info().author, u"作者：大写");
}

TEST_F(BookModel, UpperCaseJarKeepsItsExtensionAndDescriptor) {
  TBookRecipe recipe = ThreeChapters();
  recipe.title = u"BOOK";
  recipe.jad = true;
  recipe.jad_name = dir_ + "BOOK.JAD";
  const std::string path = Book("BOOK.JAR", recipe);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  // The descriptor is found under the name it has on disk. A path made by simply putting .jad in
  // place of the extension would miss it.
  EXPECT_EQ(book_.JadPath(), dir_ + "BOOK.JAD");
  book_.Chapter(2).SetText(u"新");
  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
  // The title matches the name without its extension, so there is nothing to rename. Forcing .jar
  // here would create a second file beside the first.
  EXPECT_EQ(book_.SavedName(), path);
  const auto files = Snapshot(dir_);
  EXPECT_EQ(files.size(), 3u);  // BOOK.JAR, BOOK.JAD, BOOK.bak
  ExpectDescriptorNames(dir_ + "BOOK.JAD", path);
}

// ---------------------------------------------------------------------------
// The commit point: a failure before it leaves every byte as it was, one
// after it leaves the new jar whole with a descriptor that matches it.

TEST_F(BookModel, FailureBeforeTheCommitPointChangesNothing) {
  // Lists the steps up to the moment the new jar takes the old one's place. Failures of the rename
  // and of the descriptor's last step come later and have tests of their own, because the content
  // is already saved by then.
  for (TFaultPoint point :
       {TFaultPoint::kBackup, TFaultPoint::kChapterWrite, TFaultPoint::kRebuild,
        TFaultPoint::kDescriptor, TFaultPoint::kCommit}) {
    SCOPED_TRACE(int(point));
    const std::string sub = dir_ + std::to_string(int(point)) + "/";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    TBookRecipe recipe = ThreeChapters();
    recipe.jad = true;
    MakeBook(sub + "old.jar", recipe);
    const auto before = Snapshot(sub);
    ASSERT_EQ(book_.LoadFromFile(sub + "old.jar", true), TBookStatus::kOk);
    book_.Info().title = u"新";
    // One emptied and one changed chapter give the save both a renumbering and a chapter to write;
    // without them some of the listed steps would have nothing to do.
    book_.Chapter(1).SetText(u"");
    book_.Chapter(2).SetText(u"改");
    // The model asks this function at its fault points, and a true answer makes that step fail.
    // The point is captured by value, so the function does not depend on the loop variable.
    book_.OnFault = [point](TFaultPoint p) { return p == point; };
    // Two separate saves run here, so a failed attempt is also followed by another one under the
    // same fault. Neither may leave a trace in the folder.
    EXPECT_NE(book_.SaveToFile(), TBookStatus::kOk);
    EXPECT_NE(book_.SaveToFile(), TBookStatus::kSavedNotRenamed);
    EXPECT_FALSE(book_.LastError().Text().empty());
    EXPECT_EQ(book_.SavedName(), sub + "old.jar");
    // Compares names and bytes of the whole folder, so a leftover backup or temporary file fails
    // the test as surely as a changed jar does.
    EXPECT_EQ(Snapshot(sub), before);
    // The model still holds the edits: a later save writes them.
    book_.OnFault = nullptr;
    // The emptied chapter is still in the model. Dropping and renumbering must take effect there
    // only when the save succeeds, or the next attempt would start from a half-changed book.
    ASSERT_EQ(book_.ChapterCount(), 3);
    ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
    TJarBook again;
    ASSERT_EQ(again.LoadFromFile(sub + "新.jar", true), TBookStatus::kOk);
    ASSERT_EQ(again.ChapterCount(), 2);
    EXPECT_EQ(again.Chapter(1).Text(), u"改");
  }
}

TEST_F(BookModel, FailedRenameLeavesTheSavedJarUnderItsOldName) {
  TBookRecipe recipe = ThreeChapters();
  recipe.jad = true;
  const std::string path = Book("old.jar", recipe);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  book_.Info().title = u"新";
  book_.Chapter(0).SetText(u"改");
  // Fails only the step that gives the jar its new name, after the new content is already in place
  // under the old one.
  book_.OnFault = [](TFaultPoint p) { return p == TFaultPoint::kRename; };
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kSavedNotRenamed);
  EXPECT_EQ(book_.SavedName(), path);
  EXPECT_FALSE(Exists(dir_ + "新.jar"));
  ExpectNoTemporaries();
  EXPECT_EQ(test::Run("unzip -tq " + Quote(path)).first, 0);
  TJarBook again;
  ASSERT_EQ(again.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_EQ(again.Chapter(0).Text(), u"改");
  // The title inside the jar is the new one although the file kept its old name. The two may
  // differ, and the status of the save is what reports it.
  EXPECT_EQ(again.Info().title, u"新");
  ExpectDescriptorNames(dir_ + "old.jad", path);
}

TEST_F(BookModel, DescriptorThatCannotFollowTheRenameKeepsTheJarBesideIt) {
  TBookRecipe recipe = ThreeChapters();
  recipe.jad = true;
  const std::string path = Book("old.jar", recipe);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  book_.Info().title = u"新";
  book_.Chapter(0).SetText(u"改");
  // Here the descriptor is the part that fails. The jar has to stay with it, since a descriptor
  // that names a missing file would be of no use.
  book_.OnFault = [](TFaultPoint p) {
    return p == TFaultPoint::kDescriptorCommit;
  };
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kSavedNotRenamed);
  EXPECT_EQ(book_.SavedName(), path);
  const auto files = Snapshot(dir_);
  // A fourth file would mean that a jar or descriptor with the new name was left behind.
  EXPECT_EQ(files.size(), 3u);  // old.jar, old.jad, old.bak
  ExpectDescriptorNames(dir_ + "old.jad", path);
  TJarBook again;
  ASSERT_EQ(again.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_EQ(again.Chapter(0).Text(), u"改");
}

// Copies keep their compressed bytes but not their data descriptors: the
// jar tool writes every entry with one, and an entry zip added from a
// stream has zip64 fields too.
TEST_F(BookModel, CopiedEntriesStayReadableByEveryReader) {
  const std::string path = Book("book.jar", ThreeChapters("jar"));
  // Given a dash as file name, zip reads standard input and stores it as an entry called "-". Its
  // size is not known in advance, which leads to the special fields that this test is about.
  ASSERT_EQ(test::Run("printf 'streamed' | zip -q " + Quote(path) + " -").first,
            0);
  const auto old_raw = test::RawZipEntries(path);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  // Emptying the first chapter moves the other two up by one: the edited chapter 2 becomes entry
  // 1, and the untouched chapter 3 becomes entry 2 by a copy of its compressed bytes.
  book_.Chapter(0).SetText(u"");
  book_.Chapter(1).SetText(u"改");
  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
  ExpectReadersAccept(path);
  const auto entries = ZipEntries(path);
  EXPECT_EQ(entries.at("-"), "streamed");
  EXPECT_EQ(entries.at("1"), ChapterEntry(u"改"));
  EXPECT_EQ(entries.at("2"), ChapterEntry(u"三三"));
  std::map<std::string, std::string> old_map(old_raw.begin(), old_raw.end());
  const auto new_raw = test::RawZipEntries(path);
  std::map<std::string, std::string> new_map(new_raw.begin(), new_raw.end());
  for (const char* name : {"Reader.class", "res/0", "img/1", "icon.png", "-"})
    EXPECT_EQ(new_map.at(name), old_map.at(name)) << name;
  EXPECT_EQ(new_map.at("2"), old_map.at("3"));
  // Bit 8 of the flags marks an entry whose sizes follow its data. The sum over the entries is 0
  // only if none of them has it.
  EXPECT_EQ(test::Run(test::Python() + " -c " +
                      Quote("import sys, zipfile\n"
                            "print(sum(i.flag_bits & 8 for i in "
                            "zipfile.ZipFile(sys.argv[1]).infolist()))") +
                      " " + Quote(path))
                .second,
            "0\n");

  // A jar with zip64 fields everywhere is saved as a plain one.
  TBookRecipe zip64 = ThreeChapters();
  zip64.zip64 = "all";
  zip64.title = u"zip64";
  const std::string path64 = Book("zip64.jar", zip64);
  const auto old64 = ZipEntries(path64);
  ASSERT_EQ(book_.LoadFromFile(path64, true), TBookStatus::kOk);
  book_.Chapter(2).SetText(u"改");
  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
  ExpectReadersAccept(path64);
  const auto new64 = ZipEntries(path64);
  for (const char* name : {"Reader.class", "res/0", "img/1", "icon.png", "1"})
    EXPECT_EQ(new64.at(name), old64.at(name)) << name;
  EXPECT_EQ(new64.at("3"), ChapterEntry(u"改"));
  // These four bytes begin the zip64 end record, which a plain jar does not have.
  EXPECT_EQ(ReadFile(path64).find("PK\x06\x06"), std::string::npos);
}

TEST_F(BookModel, NothingIsSavedThatCouldNotBeLoadedAgain) {
  const std::string path = Book("book.jar", ThreeChapters());
  const std::string bytes = ReadFile(path);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  // A title of 20000 characters takes 60000 bytes in UTF-8, which still fits in one record. Twenty
  // of them make 1,200,000 bytes, more than the 1 MiB that a load accepts for an index.
  for (int i = 0; i < 20; ++i)
    book_.AddChapter(Utf8ToUtf16(std::to_string(i + 4)),
                     std::u16string(20000, u'长'), u"文");
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kRefused);
  EXPECT_FALSE(book_.LastError().Text().empty());
  // The jar is still alone in its folder: the refusal came before a backup or a temporary file was
  // left there.
  EXPECT_EQ(Snapshot(dir_).size(), 1u);
  EXPECT_EQ(ReadFile(path), bytes);

  // Chapters that fit one by one but not together within the book's budget.
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  // The budget is 2 times 2002 plus 4, or 4008 bytes. Three chapters of 1000 characters need 6006
  // and are refused. With the third cut to one character the book needs exactly 4008 and is saved,
  // so the limit itself is still allowed.
  book_.SetMaxBookBytes(2 * (2 + 2 * 1000) + (2 + 2));
  for (int i = 0; i < 3; ++i)
    book_.Chapter(i).SetText(std::u16string(1000, u'满'));
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kRefused);
  EXPECT_FALSE(book_.LastError().Text().empty());
  EXPECT_EQ(ReadFile(path), bytes);
  book_.Chapter(2).SetText(u"短");
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kOk);
}

// ---------------------------------------------------------------------------
// Untrusted books.

TEST_F(BookModel, ChapterNamesSelectOnlyThemselves) {
  TBookRecipe recipe;
  // The second name would match other entries if taken as a mask, and the third would lead out of
  // a folder if taken as a path. The last two belong to entries that are not chapters: one of the
  // reader program and the index itself.
  recipe.chapters = {{u"1", u"一", u"one", {}},
                     {u"*", u"星", u"star", {}},
                     {u"../x", u"点", u"dots", {}},
                     {u"res/0", u"资源", u"", {}, true},
                     {u"0", u"索引", u"", {}, true}};
  const std::string path = Book("book.jar", recipe);
  const auto before = ZipEntries(path);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  ASSERT_EQ(book_.ChapterCount(), 5);
  EXPECT_EQ(book_.Chapter(1).Text(), u"star");
  EXPECT_EQ(book_.Chapter(2).Text(), u"dots");
  EXPECT_EQ(book_.Chapter(3).Text(), u"");  // not an "HB" entry
  book_.Chapter(0).SetText(u"one!");
  // The last two chapters read as empty, so the save drops them from the book, but the entries
  // they named belong to others and stay. The remaining three are numbered 1 to 3, and the two odd
  // names disappear from the jar.
  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
  const auto after = ZipEntries(path);
  for (const char* name : kReaderEntries)
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  EXPECT_EQ(after.at("1"), ChapterEntry(u"one!"));
  EXPECT_EQ(after.at("2"), ChapterEntry(u"star"));
  EXPECT_EQ(after.at("3"), ChapterEntry(u"dots"));
  EXPECT_FALSE(after.count("*"));
  EXPECT_FALSE(after.count("../x"));
  EXPECT_EQ(Snapshot(dir_).size(), 2u);  // book.jar, book.bak

  // The last chapter left keeps its name, but never takes another entry's.
  TBookRecipe lone;
  lone.title = u"lone";
  // The single chapter of this book names the reader's class file. As the last chapter it may not
  // be dropped, and under its own name it would overwrite the class, so it is written as entry 1.
  lone.chapters = {{u"Reader.class", u"读者", u"", {}, true}};
  const std::string lone_path = Book("lone.jar", lone);
  ASSERT_EQ(book_.LoadFromFile(lone_path, true), TBookStatus::kOk);
  ASSERT_EQ(book_.SaveToFile(), TBookStatus::kOk);
  const auto lone_after = ZipEntries(lone_path);
  EXPECT_EQ(lone_after.at("Reader.class"), before.at("Reader.class"));
  EXPECT_EQ(lone_after.at("1"), "HB");
  EXPECT_EQ(book_.Chapter(0).FileName(), u"1");
}

TEST_F(BookModel, UnreadableChapterMakesTheBookReadOnly) {
  const std::string path = Book("book.jar", ThreeChapters());
  // Spoil the deflated data of chapter "2".
  std::string bytes = ReadFile(path);
  const auto raw = test::RawZipEntries(path);
  for (const auto& [name, data] : raw) {
    if (name != "2") continue;
    // The first byte of the raw data is the method added by the helper, so the search uses what
    // follows it. The assertion makes sure that the bytes were found before one of them is
    // changed.
    const size_t at = bytes.find(data.substr(1));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = char(bytes[at] ^ 0x55);
  }
  test::WriteFile(path, bytes);
  // A damaged chapter does not fail the load. The book stays valid and can be shown, while the
  // chapter's status and the last error tell which entry could not be read.
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_TRUE(book_.IsValid());
  EXPECT_NE(book_.Chapter(1).Status(), 0);
  EXPECT_EQ(book_.LastError().status, TBookStatus::kChapterUnreadable);
  EXPECT_EQ(book_.LastError().detail, "2");
  book_.Chapter(0).SetText(u"改");
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kChapterUnreadable);
  EXPECT_EQ(book_.ExportAsText(), TBookStatus::kChapterUnreadable);
  // The export's name is set although the export failed, so a message can mention it. It is a zip
  // because the book has three chapters.
  EXPECT_EQ(book_.ExportName(), dir_ + "book.zip");
  EXPECT_EQ(ReadFile(path), bytes);
  // Not even fields alone are saved: the book is read-only.
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_TRUE(book_.ReadOnly());
  book_.Info().contact = u"联系：新";
  // The new contact needs no chapter text, and the caller says that the chapters are unchanged.
  // Even so nothing is written, and no backup appears either.
  EXPECT_EQ(book_.SaveToFile({}, true), TBookStatus::kChapterUnreadable);
  EXPECT_EQ(ReadFile(path), bytes);
  EXPECT_FALSE(Exists(dir_ + "book.bak"));
}

// A book loaded without its texts reads them from the jar later, and only
// from the jar it was loaded from: another jar at the same place, even of
// the same file, size and time, gives nothing, nor does an entry that is
// not read whole or that would pass the budget.
TEST_F(BookModel, ChapterTextsReadLaterComeOnlyFromTheJarLoaded) {
  TBookRecipe recipe = ThreeChapters();
  recipe.stored = true;  // another jar of texts as long is as long
  recipe.chapters.push_back({u"4", u"第四章", u"", {}, true});  // no entry
  recipe.chapters.push_back({u"1", u"重", u"", {}, true});      // "1" again
  const std::string path = Book("book.jar", recipe);
  const auto entries = ZipEntries(path);
  const std::string original = ReadFile(path);
  ASSERT_EQ(book_.LoadChapterList(path), TBookStatus::kOk);
  ASSERT_EQ(book_.ChapterCount(), 5);
  EXPECT_EQ(book_.Chapter(2).Title(), u"第三章");
  // Only the list was read: the titles are there, the texts are not. The length 0 therefore does
  // not mean that the chapter is empty in the jar.
  EXPECT_EQ(book_.Chapter(0).Length(), 0u);
  EXPECT_FALSE(book_.ReadOnly());
  // Identifies the jar as it was when the list was read. Later reads pass it back, so that texts
  // are not taken from a file that has changed since.
  const TJarBook::TVersion version = book_.Version();
  // Never saved: its chapters would be written empty.
  book_.Info().name = u"改过";
  EXPECT_EQ(book_.SaveToFile({}, true), TBookStatus::kRefused);
  EXPECT_EQ(ZipEntries(path), entries);

  // Not in the jar's order, with one name twice and one that has no entry. The results must follow
  // this order, one for each name, with an empty text for the missing entry and not an error.
  const std::u16string names[] = {u"3", u"1", u"4", u"1"};
  std::vector<std::string> texts;
  ASSERT_EQ(book_.ReadChapterTexts(path, version, names, texts),
            TBookStatus::kOk);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], entries.at("3").substr(2));
  EXPECT_EQ(texts[1], entries.at("1").substr(2));
  EXPECT_EQ(texts[2], "");
  EXPECT_EQ(texts[3], texts[1]);
  const std::u16string present[] = {u"2", u"3"};
  ASSERT_EQ(book_.ReadChapterTexts(path, version, present, texts),
            TBookStatus::kOk);
  EXPECT_EQ(texts, (std::vector<std::string>{entries.at("2").substr(2),
                                             entries.at("3").substr(2)}));
  // The budget counts every chapter given, in the jar's order, as a load
  // with chapters does: "3" comes after "1".
  const int64_t three = int64_t(entries.at("3").size());
  EXPECT_EQ(
      book_.ReadChapterTexts(path, version, std::span(names, 1), texts, three),
      TBookStatus::kOk);
  EXPECT_EQ(
      book_.ReadChapterTexts(path, version, std::span(names, 2), texts, three),
      TBookStatus::kChapterUnreadable);
  EXPECT_EQ(book_.LastError().message_id, kErrMaxFileSize);
  EXPECT_EQ(book_.LastError().detail, "3");
  // A failed read leaves no texts at all, not the ones that were read before the limit was
  // reached.
  EXPECT_TRUE(texts.empty());

  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  auto reset_time = [&] {
    // Both times are put back to the nanosecond. The inode's change time cannot be set this way,
    // so a version that depended on it would fail the check further down, where the original bytes
    // are restored.
    const struct timespec times[] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  // The same file rewritten with another author of the same length, its
  // time put back: only its index tells it apart.
  TBookRecipe other = recipe;
  other.author = u"作者：别人";
  MakeBook(path, other);
  reset_time();
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // Makes sure of the premise: if the rewritten file had another inode or size, the changed status
  // below could be due to that and would say nothing about the index.
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(book_.ReadChapterTexts(path, version, names, texts),
            TBookStatus::kChanged);
  EXPECT_TRUE(texts.empty());
  // Its own bytes again at its own time: read as before. At another time,
  // or gone: changed.
  test::WriteFile(path, original);
  reset_time();
  EXPECT_EQ(book_.ReadChapterTexts(path, version, names, texts),
            TBookStatus::kOk);
  EXPECT_EQ(texts.size(), 4u);
  // Passing no times sets both to the present, so the content is the original's and only the time
  // differs.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
  EXPECT_EQ(book_.ReadChapterTexts(path, version, names, texts),
            TBookStatus::kChanged);
  std::remove(path.c_str());
  EXPECT_EQ(book_.ReadChapterTexts(path, version, names, texts),
            TBookStatus::kChanged);
  EXPECT_EQ(book_.LastError().detail, path);

  // A spoilt entry is refused by name; the others are still read.
  std::string spoilt = original;
  const size_t at = spoilt.find(entries.at("2"));
  ASSERT_NE(at, std::string::npos);
  // The jar is stored uncompressed, so the entry's bytes can be found as they are. The change
  // falls on the first byte after HB, which leaves the mark intact, and only the checksum can
  // reveal it.
  spoilt[at + 2] = char(spoilt[at + 2] ^ 0x55);
  test::WriteFile(path, spoilt);
  ASSERT_EQ(book_.LoadChapterList(path), TBookStatus::kOk);
  // Reading the list does not touch the texts, so the damage is not noticed yet and the book is
  // not read-only.
  EXPECT_FALSE(book_.ReadOnly());
  EXPECT_EQ(book_.ReadChapterTexts(path, book_.Version(), names, texts),
            TBookStatus::kOk);
  const std::u16string second[] = {u"2"};
  EXPECT_EQ(book_.ReadChapterTexts(path, book_.Version(), second, texts),
            TBookStatus::kChapterUnreadable);
  EXPECT_EQ(book_.LastError().detail, "2");
  EXPECT_NE(book_.LastError().message_id, 0);
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(ReadFile(path), spoilt);
}

// Records that all name one large entry cannot make a load take memory
// without bound: past the book's budget, chapters are unreadable.
TEST_F(BookModel, ChaptersBeyondTheBookBudgetAreUnreadable) {
  TBookRecipe recipe;
  const std::u16string big(512 * 1024, u'字');  // 1 MiB as UTF-16
  // Only the first record brings an entry; the nine others repeat its name. The jar stays small,
  // while a full load would need the same 1 MiB ten times.
  for (int i = 0; i < 10; ++i)
    recipe.chapters.push_back({u"1", u"同", i == 0 ? big : u"", {}, i > 0});
  const std::string path = Book("book.jar", recipe);
  book_.SetMaxBookBytes((int64_t(4) << 20) +
                        8);  // four entries of "HB" + 1 MiB
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_TRUE(book_.IsValid());
  EXPECT_EQ(book_.LastError().status, TBookStatus::kChapterUnreadable);
  ASSERT_EQ(book_.ChapterCount(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    // Four times 1 MiB plus HB is exactly the budget, so chapters 0 to 3 are read. From the fifth
    // on the chapters get an error status and hold no text, which makes the book read-only below.
    EXPECT_EQ(book_.Chapter(i).Status(), i < 4 ? 0 : 25256);
    EXPECT_EQ(book_.Chapter(i).Length(), i < 4 ? big.size() : 0u);
  }
  book_.Info().author = u"作者：新";
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kChapterUnreadable);
}

TEST_F(BookModel, LoadFailuresClearThePreviousBook) {
  const std::string good = Book("good.jar", ThreeChapters());
  test::WriteFile(dir_ + "junk.jar", std::string(5000, 'x'));
  // A sound zip with neither index nor manifest. The next one has an entry called 0 but no
  // manifest, so the two cases call for different statuses.
  ASSERT_EQ(test::Run("cd " + Quote(dir_) +
                      " && echo hi > hi.txt && zip -q nobook.jar hi.txt")
                .first,
            0);
  ASSERT_EQ(test::Run("cd " + Quote(dir_) +
                      " && printf 'x' > 0 && zip -q nomanifest.jar 0")
                .first,
            0);
  // An index of more than 1 MiB.
  TBookRecipe huge = ThreeChapters();
  for (int i = 0; i < 20; ++i)
    huge.chapters.push_back({Utf8ToUtf16(std::to_string(i + 4)),
                             std::u16string(20000, u'长'),
                             u"",
                             {},
                             true});
  const std::string huge_path = Book("huge.jar", huge);
  // A pipe named like a book: nothing may wait for a writer.
  ASSERT_EQ(mkfifo((dir_ + "pipe.jar").c_str(), 0600), 0);

  struct Case {
    std::string path;
    TBookStatus want;
  } cases[] = {{dir_ + "missing.jar", TBookStatus::kNotFound},
               {dir_ + "pipe.jar", TBookStatus::kNotFound},
               {dir_ + "junk.jar", TBookStatus::kArchiveError},
               {dir_ + "nobook.jar", TBookStatus::kNotABook},
               {dir_ + "nomanifest.jar", TBookStatus::kNoManifest},
               {huge_path, TBookStatus::kArchiveError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A good book goes in before each bad one. Without it the checks for an empty model would pass
    // even if a failed load left the earlier content in place.
    ASSERT_EQ(book_.LoadFromFile(good, true), TBookStatus::kOk);
    EXPECT_EQ(book_.LoadFromFile(c.path, true), c.want);
    EXPECT_EQ(book_.LastError().status, c.want);
    EXPECT_FALSE(book_.LastError().Text().empty());
    EXPECT_FALSE(book_.IsValid());
    EXPECT_EQ(book_.ChapterCount(), 0);
    EXPECT_TRUE(book_.ManifestLines().empty());
    EXPECT_EQ(book_.SaveToFile(), TBookStatus::kRefused);
    // The load without chapters may take another route through the file, but it has to end in the
    // same status.
    EXPECT_EQ(book_.LoadFromFile(c.path, false), c.want);
    EXPECT_FALSE(book_.IsValid());
  }
  EXPECT_EQ(book_.LoadFromFile(huge_path, false), TBookStatus::kArchiveError);
  EXPECT_EQ(book_.LastError().message_id, 25256);
}

// Listing reads plain jars without the extractor and leaves every other
// form to it: whatever form a jar has, the index-only load finds what the
// load with chapters finds.
TEST_F(BookModel, IndexOnlyLoadAgreesWithFullLoad) {
  // Changes a byte near the middle of the index's compressed data. The headers and the directory
  // stay as they were, so the damage shows only when the entry is read.
  auto spoil_index = [](const std::string& path) {
    std::string bytes = ReadFile(path);
    for (const auto& [name, data] : test::RawZipEntries(path)) {
      if (name != "0") continue;
      const size_t at = bytes.find(data.substr(1));
      ASSERT_NE(at, std::string::npos);
      bytes[at + data.size() / 2] ^= 0x5A;
    }
    test::WriteFile(path, bytes);
  };
  // The form function changes the recipe before the jar is written, and the after function changes
  // the finished file. Either may be empty, which is why both are tested before they are called.
  struct Case {
    const char* name;
    std::function<void(TBookRecipe&)> form;
    std::function<void(const std::string&)> after;
    TBookStatus want;
  } cases[] = {
      {"deflated", nullptr, nullptr, TBookStatus::kOk},
      {"jar tool", [](TBookRecipe& s) { s.writer = "jar"; }, nullptr,
       TBookStatus::kOk},
      {"stored", [](TBookRecipe& s) { s.stored = true; }, nullptr,
       TBookStatus::kOk},
      {"comment", [](TBookRecipe& s) { s.comment = "书的注释"; }, nullptr,
       TBookStatus::kOk},
      {"zip64 local fields", [](TBookRecipe& s) { s.zip64 = "local"; }, nullptr,
       TBookStatus::kOk},
      {"zip64 throughout", [](TBookRecipe& s) { s.zip64 = "all"; }, nullptr,
       TBookStatus::kOk},
      {"long comment",
       [](TBookRecipe& s) { s.comment = std::string(30000, 'c'); }, nullptr,
       TBookStatus::kOk},
      {"many chapters",
       [](TBookRecipe& s) {
         // Brings the book to 1500 chapters, so that the index and the zip directory are both
         // large.
         for (int i = 4; i <= 1500; ++i)
           s.chapters.push_back(
               {Utf8ToUtf16(std::to_string(i)), u"章", u"文", {}});
       },
       nullptr, TBookStatus::kOk},
      {"data before it", nullptr,
       [](const std::string& path) {
         // Puts 3000 bytes before the zip. The offsets in its directory are then too small by that
         // amount, and a reader has to work out the shift for itself.
         test::WriteFile(path, std::string(3000, 'x') + ReadFile(path));
       },
       TBookStatus::kOk},
      {"entry added by a stream", nullptr,
       [](const std::string& path) {
         ASSERT_EQ(test::Run("printf 'streamed' | zip -q " + Quote(path) + " -")
                       .first,
                   0);
       },
       TBookStatus::kOk},
      {"manifest name in other case",
       [](TBookRecipe& s) { s.manifest_name = "meta-inf/Manifest.MF"; },
       nullptr, TBookStatus::kOk},
      {"manifest name with backslash",
       [](TBookRecipe& s) { s.manifest_name = "META-INF\\MANIFEST.MF"; },
       nullptr, TBookStatus::kOk},
      {"no manifest", [](TBookRecipe& s) { s.manifest_name = ""; }, nullptr,
       TBookStatus::kNoManifest},
      {"no index", [](TBookRecipe& s) { s.no_index = true; }, nullptr,
       TBookStatus::kNotABook},
      {"spoiled index", nullptr, spoil_index, TBookStatus::kArchiveError},
      {"cut short", nullptr,
       [](const std::string& path) {
         const std::string bytes = ReadFile(path);
         // The end record of a zip without a comment is 22 bytes, so cutting 30 removes it and the
         // end of the directory with it.
         test::WriteFile(path, bytes.substr(0, bytes.size() - 30));
       },
       TBookStatus::kArchiveError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBookRecipe recipe = ThreeChapters();
    recipe.title = u"形式";
    if (c.form) c.form(recipe);
    const std::string path = dir_ + c.name + ".jar";
    MakeBook(path, recipe);
    if (c.after) c.after(path);
    // A new model for the quick load, so it cannot owe a field to the full load of an earlier
    // case.
    TJarBook listed;
    const TBookStatus quick = listed.LoadFromFile(path, false);
    EXPECT_EQ(quick, c.want) << listed.LastError().Text();
    const TBookStatus full = book_.LoadFromFile(path, true);
    if (c.want == TBookStatus::kOk) {
      EXPECT_EQ(full, TBookStatus::kOk) << book_.LastError().Text();
      EXPECT_TRUE(listed.IsValid());
      const TBookInfo& a = listed.Info();
      const TBookInfo& b = book_.Info();
      EXPECT_EQ(a.title, u"形式");
      EXPECT_EQ(a.title, b.title);
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.author, b.author);
      EXPECT_EQ(a.maker, b.maker);
      EXPECT_EQ(a.contact, b.contact);
      EXPECT_EQ(a.full_path, b.full_path);
      // Checked against the file itself and not only against the other load, because two loads
      // could agree on a wrong size.
      EXPECT_EQ(a.file_size, ReadFile(path).size());
      EXPECT_EQ(a.file_size, b.file_size);
      EXPECT_EQ(a.file_date, b.file_date);
      EXPECT_EQ(listed.IndexChapterCount(), book_.ChapterCount());
      EXPECT_EQ(listed.IndexChapterCount(), int(recipe.chapters.size()));
    } else {
      EXPECT_FALSE(listed.IsValid());
      EXPECT_EQ(listed.LastError().status, c.want);
    }
  }
}

// A bit flipped anywhere in the jar's directory never costs text: the book
// loads damaged and read-only (or not at all) and nothing is written, or it
// loads whole and a field-only save keeps every chapter. Every eleventh bit
// of the directory and the end record of a book of four chapters.
TEST_F(BookModel, AFlippedDirectoryBitNeverCostsText) {
  TBookRecipe recipe = ThreeChapters();
  recipe.chapters.push_back({u"4", u"第四章", u"四四", {}});
  const std::string path = Book("book.jar", recipe);
  const std::string original = ReadFile(path);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  // Texts of the undamaged book, against which each later reload is measured.
  std::vector<std::u16string> texts;
  for (int i = 0; i < book_.ChapterCount(); ++i)
    texts.push_back(book_.Chapter(i).Text());
  ASSERT_EQ(texts.size(), 4u);
  const size_t end = original.rfind("PK\x05\x06");
  ASSERT_NE(end, std::string::npos);
  // Bytes 16 to 19 of the end record hold the offset at which the directory begins.
  const size_t cd =
      GetU32(reinterpret_cast<const uint8_t*>(&original[end + 16]));
  int saved = 0, refused = 0;
  // The end record is 22 bytes long and closes the range. A step of 11 bits shares no factor with
  // 8, so the flips visit the bit positions of a byte in turn: 0, 3, 6, 1 and so on.
  for (size_t bit = cd * 8; bit < (end + 22) * 8; bit += 11) {
    std::string bytes = original;
    bytes[bit / 8] = char(bytes[bit / 8] ^ (1 << (bit % 8)));
    test::WriteFile(path, bytes);
    // Removes the backup of the previous round, so that one found below must come from this
    // round's save.
    std::remove((dir_ + "book.bak").c_str());
    TJarBook book;
    if (book.LoadFromFile(path, true) == TBookStatus::kOk && book.IsValid()) {
      book.Info().author = u"作者：新";
      // Refused when the load found the damage, or when the save found
      // an entry it would copy whose local header is not its own (the load
      // reads only the local headers of the index, manifest and chapters).
      if (book.SaveToFile({}, true) != TBookStatus::kOk)
        EXPECT_TRUE(book.ReadOnly() ||
                    book.LastError().message_id == kErrLocalHeader)
            << bit << " " << book.LastError().Text();
      else
        EXPECT_FALSE(book.ReadOnly()) << bit;
    }
    // An unchanged file means that the load or the save turned the book down. In that case there
    // must be no backup either; otherwise the save has gone through and the checks after this
    // block apply.
    if (ReadFile(path) == bytes) {
      ++refused;
      EXPECT_FALSE(Exists(dir_ + "book.bak")) << bit;
      continue;
    }
    ++saved;
    // The backup holds the file with the flipped bit, as it was just before the save, and not the
    // undamaged original.
    EXPECT_EQ(ReadFile(dir_ + "book.bak"), bytes) << bit;
    TJarBook after;
    ASSERT_EQ(after.LoadFromFile(path, true), TBookStatus::kOk) << bit;
    EXPECT_FALSE(after.ReadOnly()) << bit;
    ASSERT_EQ(after.ChapterCount(), 4) << bit;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(after.Chapter(i).Text(), texts[size_t(i)]) << bit;
  }
  // Both outcomes occur: flips in dates or attributes are harmless.
  EXPECT_GT(saved, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(BookModel, BookChangedOnDiskIsNotOverwritten) {
  const std::string path = Book("book.jar", ThreeChapters());
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  TBookRecipe other = ThreeChapters();
  other.author = u"作者：别人";
  // Another writer replaces the jar while the model still holds the old one. A save now would
  // overwrite the other author's version, so it is refused and the new file keeps its bytes.
  MakeBook(path, other);
  const std::string bytes = ReadFile(path);
  book_.Chapter(0).SetText(u"改");
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kChanged);
  EXPECT_EQ(ReadFile(path), bytes);
  std::remove(path.c_str());
  // The missing file has its own status. The save does not create the jar again from memory.
  EXPECT_EQ(book_.SaveToFile(), TBookStatus::kNotFound);
}

// ---------------------------------------------------------------------------
// Text export.

std::string FromCp936(const std::string& bytes) {
  // Works in a folder of its own so that its input file does not show up in a test's view of its
  // book folder. iconv fails on bytes that are not valid in the code page, so the status is part
  // of the check.
  const auto folder = TTempFolder::Create("qs-iconv-");
  test::WriteFile(folder->Path() + "in", bytes);
  const auto [status, out] =
      test::Run("iconv -f CP936 -t UTF-8 " + Quote(folder->Path() + "in"));
  EXPECT_EQ(status, 0);
  return out;
}

TEST_F(BookModel, ExportOneChapterAsTextWithBackup) {
  TBookRecipe recipe;
  recipe.title = u"卷1.上";
  // Covers spaces and a tab at line ends, both kinds of line break, an empty line and a last line
  // without an end. The export drops the blanks, keeps the empty line and ends each line,
  // including the last, with CRLF.
  recipe.chapters = {{u"1", u"一", u"第一行  \r\n第二行\t\n\n末行 ", {}}};
  const std::string path = Book("book.jar", recipe);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  ASSERT_EQ(book_.ExportAsText(), TBookStatus::kOk);
  const std::string txt = dir_ + "卷1.上.txt";
  EXPECT_EQ(book_.ExportName(), txt);
  EXPECT_EQ(FromCp936(ReadFile(txt)), "第一行\r\n第二行\r\n\r\n末行\r\n");
  const std::string first = ReadFile(txt);
  book_.Chapter(0).SetText(u"新");
  // The file of the export's name is replaced only when asked to be.
  EXPECT_EQ(book_.ExportAsText(), TBookStatus::kTargetExists);
  EXPECT_EQ(ReadFile(txt), first);
  ASSERT_EQ(book_.ExportAsText({}, true), TBookStatus::kOk);
  // An export's backup adds .bak to the full name, unlike the backup of a saved book, which takes
  // the place of the extension.
  EXPECT_EQ(ReadFile(txt + ".bak"), first);
  EXPECT_EQ(FromCp936(ReadFile(txt)), "新\r\n");
  EXPECT_TRUE(Exists(path));
  ExpectNoTemporaries();
}

TEST_F(BookModel, ExportChaptersAsZipWithDistinctNames) {
  TBookRecipe recipe;
  recipe.title = u"a/b";
  // Two chapters share a title and would give the same file name, so the second gets (2) added.
  // The third holds a colon, which becomes an underscore.
  recipe.chapters = {{u"1", u"标题", u"甲\r\n", {}},
                     {u"2", u"标题", u"乙", {}},
                     {u"3", u"c:d", u"丙 é", {}}};
  const std::string path = Book("book.jar", recipe);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  ASSERT_EQ(book_.ExportAsText(), TBookStatus::kOk);
  const std::string zip = dir_ + "a_b.zip";
  EXPECT_EQ(book_.ExportName(), zip);
  EXPECT_EQ(test::Run("unzip -tq " + Quote(zip)).first, 0);
  const auto entries = ZipEntries(zip);
  ASSERT_EQ(entries.size(), 3u);
  // This text already ends in a line break and gets no second one, while the next text has none
  // and gets one.
  EXPECT_EQ(FromCp936(entries.at("标题.txt")), "甲\r\n");
  EXPECT_EQ(FromCp936(entries.at("标题 (2).txt")), "乙\r\n");
  EXPECT_EQ(FromCp936(entries.at("c_d.txt")), "丙 é\r\n");
  // Names beyond ASCII are stored in UTF-8 with the flag that says so.
  EXPECT_EQ(test::Run(test::Python() + " -c " +
                      Quote("import sys, zipfile\n"
                            "print([i.flag_bits & 0x800 for i in "
                            "zipfile.ZipFile(sys.argv[1]).infolist()])") +
                      " " + Quote(zip))
                .second,
            "[2048, 2048, 0]\n");
  // A second export replaces the zip whole and keeps the first as backup.
  const std::string first = ReadFile(zip);
  book_.Chapter(0).SetText(u"丁");
  ASSERT_EQ(book_.ExportAsText({}, true), TBookStatus::kOk);
  EXPECT_EQ(ReadFile(zip + ".bak"), first);
  EXPECT_EQ(ZipEntries(zip).size(), 3u);
  ExpectNoTemporaries();
}

// An export never writes over a book or a descriptor (its own book's or
// another's, whatever the case of the extension, asked to replace or not),
// nor over the book under another name.
TEST_F(BookModel, ExportNeverReplacesABook) {
  TBookRecipe recipe = ThreeChapters();
  recipe.jad = true;
  const std::string path = Book("book.jar", recipe);
  Book("other.jar", recipe);
  // The link has a harmless extension but leads to the book that is open. It has to be refused for
  // the file behind it, not for its name.
  ASSERT_EQ(symlink("book.jar", (dir_ + "link.zip").c_str()), 0);
  const auto before = Snapshot(dir_);
  ASSERT_EQ(book_.LoadFromFile(path, true), TBookStatus::kOk);
  // OTHER.JAD and new.jar do not exist, and they are refused all the same: the extension alone is
  // enough, whatever its case.
  for (const char* name : {"book.jar", "book.jad", "other.jar", "OTHER.JAD",
                           "new.jar", "link.zip"})
    for (bool replace : {false, true}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(book_.ExportTo(dir_ + name, false, replace),
                TBookStatus::kRefused);
      EXPECT_EQ(book_.ExportName(), dir_ + name);
    }
  // Links are followed when the folder is read, so this would also notice if the book had been
  // written through the link.
  EXPECT_EQ(Snapshot(dir_), before);
}

TEST_F(BookModel, DeleteBookTakesItsDescriptor) {
  TBookRecipe recipe = ThreeChapters();
  recipe.jad = true;
  const std::string path = Book("book.jar", recipe);
  ASSERT_EQ(DeleteBookFiles(path, false), TBookStatus::kOk);
  EXPECT_TRUE(Snapshot(dir_).empty());
  // The jar is gone by now, and deleting it again is reported instead of passing as a success.
  EXPECT_EQ(DeleteBookFiles(path, false), TBookStatus::kNotFound);

  // To the trash: both files can be restored from there.
  const std::string books = dir_ + "books/";
  ASSERT_EQ(mkdir(books.c_str(), 0755), 0);
  MakeBook(books + "book.jar", recipe);
  const std::string jar_bytes = ReadFile(books + "book.jar");
  const char* old_data = std::getenv("XDG_DATA_HOME");
  // Copied into a string because the pointer from getenv may no longer be valid after the setenv
  // below. The variable points the trash at the test's folder, so the user's own trash is left
  // alone.
  const std::string saved_data = old_data ? old_data : "";
  setenv("XDG_DATA_HOME", (dir_ + "data").c_str(), 1);
  const TBookStatus trashed = DeleteBookFiles(books + "book.jar", true);
  // Restored before the result is asserted: a failed ASSERT_EQ leaves the test at once, and later
  // tests would then run with the wrong trash.
  if (old_data)
    setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(trashed, TBookStatus::kOk);
  EXPECT_TRUE(Snapshot(books).empty());
  EXPECT_EQ(ReadFile(dir_ + "data/Trash/files/book.jar"), jar_bytes);
  EXPECT_TRUE(Exists(dir_ + "data/Trash/files/book.jad"));
}

// ---------------------------------------------------------------------------
// The qsbook driver.

TEST_F(BookModel, QsbookDriver) {
  const std::string qsbook =
      std::string(QS_BINARY_DIR) + "/tools/qsbook/qsbook";
  TBookRecipe recipe = ThreeChapters();
  recipe.author = u"作者：甲";
  recipe.title = u"b";
  // Written before a.jar, so the order of the listing below does not merely repeat the order of
  // creation.
  Book("b.jar", recipe);
  recipe.title = u"第二本";
  Book("a.jar", recipe);
  test::WriteFile(dir_ + "c.jar", "not a zip");
  auto [status, out] = test::Run(qsbook + " list " + Quote(dir_));
  EXPECT_EQ(status, 0);
  // One line per book with file name, title, author and chapter count. The file that is not a zip
  // is left out, and the listing still succeeds.
  EXPECT_EQ(out, "a.jar\t第二本\t作者：甲\t3\nb.jar\tb\t作者：甲\t3\n");

  std::tie(status, out) = test::Run(qsbook + " set " + Quote(dir_ + "b.jar") +
                                    " author '作者：乙 é😀'");
  EXPECT_EQ(status, 0) << out;
  test::WriteFile(dir_ + "text", "新的第二章 Pokémon\n");
  std::tie(status, out) =
      test::Run(qsbook + " chapter " + Quote(dir_ + "b.jar") + " 2 " +
                Quote(dir_ + "text"));
  EXPECT_EQ(status, 0) << out;
  std::tie(status, out) = test::Run(qsbook + " show " + Quote(dir_ + "b.jar"));
  EXPECT_EQ(status, 0);
  // The last column counts UTF-16 units. The new chapter has 5 Chinese characters, a space, 7
  // letters and the line feed from the file, 14 in total.
  EXPECT_EQ(out,
            "title\tb\nname\t书名\nauthor\t作者：乙 é😀\nmaker\t制作：某社\n"
            "contact\t联系：mail@example.com\nchapters\t3\n"
            "chapter\t1\t第一章\t2\nchapter\t2\t第二章\t14\n"
            "chapter\t3\t第三章\t2\n");
  EXPECT_EQ(
      test::Run(qsbook + " set " + Quote(dir_ + "c.jar") + " author x").first,
      1);
  EXPECT_EQ(
      test::Run(qsbook + " list " + Quote(dir_ + "nowhere") + " 2>/dev/null")
          .first,
      1);
  // The book has three chapters, so number 9 is an error and not a request to add one.
  EXPECT_EQ(test::Run(qsbook + " chapter " + Quote(dir_ + "b.jar") + " 9 " +
                      Quote(dir_ + "text") + " 2>/dev/null")
                .first,
            1);

  // The force argument is appended as it stands, so it must bring its own leading space. Error
  // output is merged in because the text of the refusal is checked below.
  auto export_to = [&](const std::string& out_name, const char* force) {
    return test::Run(qsbook + " export " + Quote(dir_ + "b.jar") + " " +
                     Quote(dir_ + out_name) + force + " 2>&1");
  };
  std::tie(status, out) = export_to("out.zip", "");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(ZipEntries(dir_ + "out.zip").size(), 3u);
  // An existing export is replaced only with --force (and kept as .bak); a
  // book, never.
  const std::string first = ReadFile(dir_ + "out.zip");
  std::tie(status, out) = export_to("out.zip", "");
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("exists"), std::string::npos) << out;
  EXPECT_EQ(export_to("out.zip", " --force").first, 0);
  EXPECT_EQ(ReadFile(dir_ + "out.zip.bak"), first);
  const std::string book_a = ReadFile(dir_ + "a.jar");
  for (const char* force : {"", " --force"}) {
    EXPECT_EQ(export_to("a.jar", force).first, 1);
    EXPECT_EQ(ReadFile(dir_ + "a.jar"), book_a);
  }
  // Even with --force no backup of the book was made, so the refusal came before its file was
  // touched.
  EXPECT_FALSE(Exists(dir_ + "a.jar.bak"));

  // Names and texts with control characters are printed as qsarc prints
  // names.
  recipe.title = u"行\n一\t二";
  Book("d\x01.jar", recipe);
  std::tie(status, out) = test::Run(qsbook + " list " + Quote(dir_));
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("d\\x01.jar\t行\\x0A一\\x09二\t"), std::string::npos)
      << out;
}

}  // namespace
}  // namespace qs

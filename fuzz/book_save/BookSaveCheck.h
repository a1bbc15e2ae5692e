// One run of the book-save fuzz target, shared with the test that replays
// its corpus: the bytes become a book jar (with a descriptor) in `folder`,
// which is loaded with its chapters, given a new author and saved with its
// chapters unchanged, then given a new chapter text and saved again. A save
// never writes fewer chapters than the source holds: whenever one succeeds,
// the jar it leaves holds every chapter the load read, with the same text
// (the edited one as edited), and the backup holds the jar it replaced.
// Returns false, with the reason in `why`, when that does not hold.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ebook/BookFiles.h"
#include "ebook/JarBook.h"
#include "platform/core/Files.h"

namespace qs::fuzz {

inline bool WriteWhole(const std::string& path, std::span<const uint8_t> b) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < b.size()) {
    const ssize_t n = write(fd, b.data() + done, b.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  return done == b.size();
}

// Empties `folder` (files only: the check makes no folders).
inline void ClearFolder(const std::string& folder) {
  if (DIR* dir = opendir(folder.c_str())) {
    // ("." and ".." are refused, as folders.)
    while (const dirent* e = readdir(dir)) unlinkat(dirfd(dir), e->d_name, 0);
    closedir(dir);
  }
}

inline bool CheckBookSave(std::span<const uint8_t> bytes,
                          const std::string& folder, std::string& why) {
  ClearFolder(folder);
  const std::string path = folder + "book.jar";
  if (!WriteWhole(path, bytes)) return true;
  const std::string jad =
      "MIDlet-Name: x\r\nMIDlet-Jar-Size: " + std::to_string(bytes.size()) +
      "\r\nMIDlet-Jar-URL: book.jar\r\n";
  WriteWhole(folder + "book.jad",
             {reinterpret_cast<const uint8_t*>(jad.data()), jad.size()});
  TJarBook book;
  book.SetLockWaitMs(0);
  if (book.LoadFromFile(path, true) != TBookStatus::kOk || !book.IsValid())
    return true;
  std::vector<std::u16string> texts;
  for (int i = 0; i < book.ChapterCount(); ++i)
    texts.push_back(book.Chapter(i).Text());
  const bool read_only = book.ReadOnly();

  // A field-only save, then a chapter edited.
  for (int round = 0; round < 2; ++round) {
    const std::string before = book.SavedName();
    struct stat st;
    if (stat(before.c_str(), &st) != 0) return true;
    std::vector<uint8_t> old_jar(size_t(st.st_size));
    {
      const int fd = open(before.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || read(fd, old_jar.data(), old_jar.size()) != st.st_size) {
        if (fd >= 0) close(fd);
        return true;
      }
      close(fd);
    }
    if (round == 0) {
      book.Info().author = u"作者：模糊";
    } else {
      if (texts.empty()) return true;
      texts[0] = u"改" + texts[0];
      book.Chapter(0).SetText(texts[0]);
    }
    const TBookStatus s = book.SaveToFile({}, round == 0);
    const bool saved = s == TBookStatus::kOk ||
                       s == TBookStatus::kSavedNotRenamed ||
                       s == TBookStatus::kSavedWithoutDescriptor;
    if (!saved) return true;
    if (read_only) {
      why = "a book read damaged was saved";
      return false;
    }
    // Chapters rewritten: the empty ones go while more than one is left.
    if (round == 1) {
      std::vector<std::u16string> kept;
      size_t left = texts.size();
      for (const std::u16string& text : texts) {
        if (left > 1 && text.empty()) {
          --left;
          continue;
        }
        kept.push_back(text);
      }
      texts = std::move(kept);
    }
    TJarBook after;
    if (after.LoadFromFile(book.SavedName(), true) != TBookStatus::kOk ||
        after.ReadOnly()) {
      why = "a saved jar does not load whole";
      return false;
    }
    if (after.ChapterCount() != int(texts.size())) {
      why = "a save wrote " + std::to_string(after.ChapterCount()) +
            " chapters of " + std::to_string(texts.size());
      return false;
    }
    for (int i = 0; i < after.ChapterCount(); ++i)
      if (after.Chapter(i).Text() != texts[size_t(i)]) {
        why = "a save changed the text of chapter " + std::to_string(i + 1);
        return false;
      }
    const std::string bak = ChangeFileExt(before, ".bak");
    std::vector<uint8_t> backup(old_jar.size() + 1);
    const int fd = open(bak.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : read(fd, backup.data(), backup.size());
    if (fd >= 0) close(fd);
    if (n != ssize_t(old_jar.size()) ||
        !std::equal(old_jar.begin(), old_jar.end(), backup.begin())) {
      why = "the backup is not the jar the save replaced";
      return false;
    }
  }
  return true;
}

}  // namespace qs::fuzz

// Book jars for the benchmarks: generated with the archive writer, each with
// a reader program (classes and resources), a manifest, an index and
// chapters of Chinese prose.
#pragma once

#include <random>
#include <span>
#include <string>
#include <vector>

#include "archive/JarRebuild.h"
#include "archive/ZipStreams.h"
#include "ebook/BookType.h"
#include "platform/core/CodePage.h"

namespace qs::bench {

// Chinese prose: words of common characters, punctuation and paragraphs.
inline std::u16string ChapterText(std::mt19937& rng, size_t chars) {
  static const std::u16string kCommon =
      u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成"
      u"会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着"
      u"等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把"
      u"性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新";
  static const std::u16string kPunct = u"，。！？；：“”";
  std::u16string text;
  // The length is tested only between sentences, so the result runs past `chars`, by at most 52: a
  // sentence may add 12 words of 4 characters, a mark and a 4-character paragraph break.
  text.reserve(chars + chars / 40);
  std::uniform_int_distribution<size_t> pick(0, kCommon.size() - 1);
  std::uniform_int_distribution<int> word(1, 4), sentence(3, 12), punct(0, 7);
  while (text.size() < chars) {
    for (int w = sentence(rng); w > 0; --w)
      for (int c = word(rng); c > 0; --c) text += kCommon[pick(rng)];
    // The remainder picks one of the first two marks only: a draw of 6 gives the comma, 7 the full
    // stop.
    text += kPunct[size_t(punct(rng)) % 2];
    if (punct(rng) == 0) text += u"\r\n　　";
  }
  return text;
}

// Keeps the low byte of each draw; such noise hardly compresses, unlike the runs of one letter
// used beside it.
inline std::string Random(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

// A view without ownership: a temporary passed here lives until the end of the full expression, so
// the view must not be kept beyond it.
inline std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Writes one book jar with `chapters` chapters.
// Chapters of `min_chars` to `min_chars` + `spread` - 1 characters.
inline void WriteBook(const std::string& path, int chapters, std::mt19937& rng,
                      size_t min_chars = 800, size_t spread = 1600) {
  THandleStream32* out = nullptr;
  TFileStream32 file(path, fmCreate);
  out = &file;
  TZipBuilder zip(*out);
  // One fixed stamp for all entries keeps the clock out of the jar's bytes.
  const uint32_t when = 0x5A8C5000;
  zip.AddEntry("META-INF/MANIFEST.MF",
               Bytes("Manifest-Version: 1.0\r\nMIDlet-1: 书, /i.png, "
                     "Reader\r\nMIDlet-Name: 书\r\nMIDlet-Vendor: V\r\n"
                     "MIDlet-Version: 1.0\r\n"),
               when);
  // The reader program: classes and resources.
  for (int i = 0; i < 12; ++i)
    zip.AddEntry(
        "Reader" + std::to_string(i) + ".class",
        Bytes("\xCA\xFE\xBA\xBE" + Random(rng, 800) + std::string(1500, 'x')),
        when);
  zip.AddEntry("res/0", Bytes(std::string(600, 'r')), when);
  zip.AddEntry("img/1", Bytes(Random(rng, 2000)), when);
  zip.AddEntry("icon.png", Bytes("\x89PNG" + Random(rng, 400)), when);
  TBookIndex index;
  index.title = u"书" + Utf8ToUtf16(std::to_string(rng() % 100000));
  index.name = u"一本书的名字";
  index.author = u"作者：某某";
  index.maker = u"制作：某社";
  index.contact = u"联系：mail@example.com";
  // The index entry precedes the chapters but needs a record of each, so all texts are made first
  // and kept.
  std::vector<std::u16string> texts;
  for (int c = 1; c <= chapters; ++c) {
    // `spread` must not be 0; the defaults ask for 800 to 2399 characters.
    texts.push_back(ChapterText(rng, min_chars + rng() % spread));
    index.chapters.push_back(MakeChapterRecord(
        Utf8ToUtf16(std::to_string(c)),
        u"第" + Utf8ToUtf16(std::to_string(c)) + u"章 标题", texts.back()));
  }
  zip.AddEntry("0", Bytes(*EncodeIndex(index)), when);
  // Entry "0" is the index, so entry "1" holds texts[0].
  for (int c = 1; c <= chapters; ++c)
    zip.AddEntry(std::to_string(c),
                 Bytes(EncodeChapterEntry(texts[size_t(c - 1)])), when);
  // Must follow the last entry, as a zip's closing directory lists them all.
  zip.Finish();
}

}  // namespace qs::bench

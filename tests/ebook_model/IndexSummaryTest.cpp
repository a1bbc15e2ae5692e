// The listing's cheap read of an index counts exactly the chapter records
// that the full read keeps, whatever bytes the records hold.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ebook/BookType.h"

namespace qs {
namespace {

std::string Record(const std::string& bytes) {
  return std::string{char(bytes.size() >> 8), char(bytes.size() & 0xFF)} +
         bytes;
}

TEST(IndexSummary, CountsWhatTheFullReadKeeps) {
  // Pieces that matter to trimming and splitting, in every encoding the
  // decoder meets: blanks, control bytes, commas, the zero (raw and as
  // C0 80), overlong and broken sequences, Chinese, surrogate halves.
  const std::string pieces[] = {",",
                                " ",
                                "\t",
                                "\x01",
                                "1",
                                "12",
                                "ab",
                                "\xE4\xB8\xAD",
                                "\0",
                                "\xC0\x80",
                                "\xC0\xAC",
                                "\xE0\x80\xAC",
                                "\xED\xA0\x80",
                                "\x80",
                                "\xF0\x9F\x98\x80",
                                "\xC3\xA9",
                                "\xFF",
                                "\xE4\xB8",
                                ",,"};
  std::mt19937 rng(11);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 7), records(0, 6);
  for (int round = 0; round < 5000; ++round) {
    std::string entry = Record("0") + Record("title") + Record("3");
    const int n = records(rng);
    for (int r = 0; r < n; ++r) {
      std::string bytes;
      for (int k = length(rng); k > 0; --k) bytes += pieces[pick(rng)];
      // Chapter records with anything as title, and anything at all.
      switch (rng() % 4) {
        case 0:
          bytes = std::to_string(r + 1) + ",5," + bytes + "x";
          break;
        case 1:
          bytes = std::to_string(r + 1) + ",5," + bytes;
          break;
        case 2:
          bytes = pieces[pick(rng)] + bytes;
          break;
        default:
          break;
      }
      entry += Record(bytes);
    }
    entry += Record("") + Record("name") + Record("author") + Record("maker") +
             Record("contact");
    const std::span<const uint8_t> bytes(
        reinterpret_cast<const uint8_t*>(entry.data()), entry.size());
    const TBookIndex full = DecodeIndex(bytes);
    size_t count = 99;
    const TBookIndex summary = DecodeIndexSummary(bytes, count);
    ASSERT_EQ(count, full.chapters.size()) << "round " << round;
    ASSERT_EQ(summary.title, full.title);
    ASSERT_EQ(summary.name, full.name);
    ASSERT_EQ(summary.author, full.author);
    ASSERT_EQ(summary.maker, full.maker);
    ASSERT_EQ(summary.contact, full.contact);
  }
}

}  // namespace
}  // namespace qs

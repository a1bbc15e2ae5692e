// The skin container and its LZHUF decoder.
//
// A container is a u32 little-endian unpacked size followed by an LZHUF bit
// stream. Unpacked, it holds a 16-byte header (version 20000 or 30000, the
// length of the member-name text, two words nobody reads), for version
// 30000 a 256-byte block that is skipped, the member names one per line,
// one u32 size per member in the names' order, and the members' bytes
// concatenated in the same order. Members are bitmaps (".bmp") and one INI
// text (a name containing ".ini").
//
// Containers come from skin files as well as from the program itself, so
// nothing in them is trusted: the declared size is checked against what
// the compressed bytes could possibly yield before anything is allocated,
// a stream that runs out of input fails, and the directory must fit inside
// the image. A refused container leaves the reader empty and says nothing;
// only a container of an unknown version shows the older-skin message.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Exceptions.h"
#include "skin/LzhModel.h"

namespace qs {

class TStream;

// The decoder's exception class; loading a container never raises it.
class ElzhException : public Exception {
 public:
  using Exception::Exception;
};

// LZHUF with a 4096-byte window, matches of 3 to 60 bytes and an adaptive
// Huffman code over 314 symbols (256 literals and 58 match lengths); match
// positions carry a static prefix code for their upper 6 bits.
class TLZH {
 public:
  static constexpr int N = 4096;       // ring buffer size
  static constexpr int F = 60;         // longest match
  static constexpr int THRESHOLD = 2;  // matches are longer than this
  static constexpr int N_CHAR = 256 - THRESHOLD + F;  // 314 symbols
  static constexpr int T = N_CHAR * 2 - 1;            // 627 tree nodes
  static constexpr int R = T - 1;                     // the root
  static constexpr unsigned MAX_FREQ = 0x8000;        // rebuild at this

  // The static position prefix code: for the first 8 bits read, the upper
  // 6 bits of the position and the length of its code.
  static const std::array<uint8_t, 256> d_code;
  static const std::array<uint8_t, 256> d_len;

  // Reads up to `count` bytes into `buffer`, returning how many it gave.
  using ReadRoutine = std::function<int64_t(uint8_t* buffer, int64_t count)>;
  // Takes `count` bytes.
  using WriteRoutine =
      std::function<void(const uint8_t* buffer, int64_t count)>;

  // Decodes exactly `size` bytes from what `read` delivers and hands them
  // to `write`. False when the stream ends before them (the bytes decoded
  // so far are not handed over).
  bool LzhDecode(uint32_t size, const WriteRoutine& write,
                 const ReadRoutine& read);

  // Decodes `input` into exactly `output.size()` bytes; false when the
  // input runs out first (more than 8 bits read past its end).
  static bool Decode(std::span<const uint8_t> input, std::span<uint8_t> output);
};

class TSkinReader {
 public:
  static constexpr uint32_t kVersion20000 = 20000;
  static constexpr uint32_t kVersion30000 = 30000;
  static constexpr int kMaxMembers = 1001;
  // No skin comes near this; a declared size above it is refused.
  static constexpr uint32_t kMaxUnpackedSize = 64u << 20;
  // The most an LZHUF stream can yield per input byte: a 60-byte match
  // costs at least 10 bits (a 1-bit symbol, 9 position bits).
  static constexpr uint32_t kMaxExpansion = 48;
  static constexpr const char* kOlderSkinMessage =
      "This is Older Skin File\rPlease update to new version !";

  TSkinReader() = default;
  TSkinReader(const TSkinReader&) = delete;
  TSkinReader& operator=(const TSkinReader&) = delete;

  // Unpacks the container read from `container` (from its start) and keeps
  // its members. False for a container that does not hold a well-formed
  // image of version 20000 or 30000; then nothing is kept.
  bool LoadSkinContainer(TStream& container);
  bool LoadSkinContainer(std::span<const uint8_t> container);

  // The member named `name` (any case) copied into `destination`, which is
  // cleared first and left at position 0; empty when there is none.
  void ExtractMember(std::string_view name, TStream& destination) const;
  // The first member whose name contains `part` (compared with the
  // lower-case names as given), copied as above, its name put in
  // `found_name`; without one `found_name` stays as it was.
  void ExtractMemberLike(std::string_view part, TStream& destination,
                         std::string& found_name) const;

  int MemberCount() const { return int(names_.size()); }
  const std::vector<std::string>& MemberNames() const { return names_; }
  // The bytes of member `index` (valid until the next load).
  std::span<const uint8_t> MemberBytes(int index) const;
  // The index of the member named `name` (any case), or -1.
  int IndexOfMember(std::string_view name) const;
  // The version of the image last loaded.
  uint32_t Version() const { return version_; }

 private:
  void Clear();

  std::vector<std::string> names_;  // lower case
  std::vector<uint32_t> sizes_;
  std::vector<uint64_t> offsets_;  // of each member within image_
  std::vector<uint8_t> image_;     // the whole unpacked image
  uint32_t version_ = 0;
};

}  // namespace qs

// Shared types and small routines of the archive engine: the engine's
// exception, archive and record kinds, path and name conversions between the
// stored zip form and the platform form, MS-DOS dates, percentages, attribute
// filtering and the CRC-16 used by the non-zip archive kinds.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"

namespace qs {

// The engine's exception: its message is the text of the numbered message
// `Code()` (see ZipMessages.h).
class E_RAISE : public std::runtime_error {
 public:
  E_RAISE(int code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

enum TArcType : uint8_t {
  atNA,
  atUnsupported,
  atFileOpenErr,
  atUnknown,
  atAce,
  atAceExe,
  atArc,
  atArcExe,
  atArj,
  atArjExe,
  atBh,
  atBhExe,
  atCab,
  atCabExe,
  atGZip,
  atHA,
  atJar,
  atJarExe,
  atLha,
  atLhaExe,
  atLzh,
  atLzhExe,
  atMsGZ,
  atPak,
  atPakExe,
  atRar,
  atRarExe,
  atTar,
  atTarGZip,
  atUUE,
  atZip,
  atZipExe,
  atZipDS,
  atZipMV,
  atZoo
};

// Archive types that carry zip records.
bool IsZipFamily(TArcType type);

enum THeaderType : uint8_t {
  htLocal,
  htCentral,
  htEnding,
  htLocator,
  htEnding64,
  htNone
};
// A set of THeaderType: bit n stands for kind n.
using THeaderTypeState = uint8_t;
constexpr THeaderTypeState HeaderBit(THeaderType t) {
  return THeaderTypeState(1u << t);
}

// Paths and names. Paths use "/" on this platform; "\" written by callers in
// the Windows manner counts as a separator too.
std::string AppendBackslash(std::string_view path);  // trailing "/"
std::string JoinPath(std::string_view dir, std::string_view name);
std::string RemoveBackslash(std::string_view path);
std::string ToZipSlashes(std::string_view name);       // "\" -> "/"
std::string ToPlatformSlashes(std::string_view name);  // "\" -> "/"
// A stored entry name to UTF-8: a name with the UTF-8 flag (general purpose
// bit 11), plain ASCII or valid UTF-8 is taken as it is; any other name is
// code page 936 when `translate` is set, else left as it is.
std::string ZipNameToPlatform(std::string_view stored, bool utf8_flag,
                              bool translate);
// A UTF-8 name to its stored form ("/" separators); `utf8_flag` is set when
// the name holds anything but ASCII.
std::string PlatformNameToZip(std::string_view name, bool* utf8_flag);
// A name for messages and listings, whole: "\" and control bytes (NUL
// included) are escaped as "\\" and "\xHH", so nothing cuts it or breaks
// its line.
std::string PrintableName(std::string_view name);
// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool IsValidUtf8(std::string_view text);
std::string SplitFirst(std::string& text, char separator);
// Directory part (up to and including the last separator) and name part.
std::string_view ZipFileDir(std::string_view path);
std::string_view ZipFileName(std::string_view path);
bool IsDirectory(const std::string& path);
bool ForceDirectories(const std::string& path);
bool DirTreeHoldsNoFiles(const std::string& dir);

// Dates (TDateTime and its calendar are core's).
inline constexpr uint32_t kDosDateTimeZero = 0x00210020;  // 1980-01-01 00:01
bool TryEncodeDosDate(int year, int month, int day, TDateTime* date);
TDateTime DosDateToDate(int year, int month, int day);
// An invalid DOS date-time (month 0 or above 12, a day beyond the month,
// hours above 23, minutes above 59, seconds above 59) gives 1980-01-01 00:01.
TDateTime DosDateTimeToDateTime(uint32_t dos_date_time);
bool IsValidDosDateTime(uint32_t dos_date_time);
uint32_t UnixTimeToDosDateTime(int64_t unix_time);  // local time

// Numbers and bytes.
int Percent(int64_t part, int64_t whole);
int SavedPercent(int64_t whole, int64_t part);
uint32_t FilterAttributes(uint32_t attributes);
std::string_view DeflateMethodName(uint16_t flags);
std::string_view Deflate64MethodName(uint16_t flags);

// CRC-16 with the reflected polynomial 0xA001, unconditioned.
uint16_t Crc16(uint16_t crc, std::span<const uint8_t> data);

// Little-endian field access over record bytes.
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}
inline uint64_t GetU64(const uint8_t* p) {
  return uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32;
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace qs

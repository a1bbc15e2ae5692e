/*
 * Fills a table of function pointers for string and memory routines from a processor description.
 * SelectStringRoutines puts the same plain functions in the slots for any processor; only the
 * recorded variant numbers and the move limit depend on its argument. StringRoutines builds one
 * table on first use and hands out that same table afterwards.
 */
#include "controls/ALfcnString.h"

#include <cstring>

#include "platform/core/Locale.h"
#include "platform/framework/SysUtils.h"

namespace qs {

namespace {

int PlainPosEx(std::string_view sub, std::string_view s, int offset) {
  // Testing offset < 1 first keeps a zero or negative offset from turning into a huge size_t.
  // Searching "abcb" for "b" from offset 3 starts at index 2, finds index 3 and returns 4.
  if (offset < 1 || sub.empty() || size_t(offset - 1) > s.size()) return 0;
  size_t at = s.find(sub, size_t(offset - 1));
  return at == std::string_view::npos ? 0 : int(at) + 1;
}

int PlainPos(std::string_view sub, std::string_view s) {
  return PlainPosEx(sub, s, 1);
}

void PlainMove(const void* source, void* dest, size_t count) {
  if (count) std::memmove(dest, source, count);
}

const char* PlainStrScan(const char* s, char ch) {
  return s ? std::strchr(s, ch) : nullptr;
}

int PlainCompareText(std::string_view a, std::string_view b) {
  return CompareText(a, b);
}

std::string PlainLowerCase(std::string_view s) { return LowerCase(s); }
std::string PlainUpperCase(std::string_view s) { return UpperCase(s); }

// The offset-search variant of each target number.
int PosExVariantOf(int target) {
  switch (target) {
    case 1:
    case 4:
      return 1;
    case 6:
    case 7:
      return 2;
    case 8:
    case 9:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

TALStringRoutines SelectStringRoutines(const TALCpuInfo& cpu) {
  TALStringRoutines r;
  r.PosEx = PlainPosEx;
  r.Move = PlainMove;
  r.Pos = PlainPos;
  r.StrScan = PlainStrScan;
  r.CompareText = PlainCompareText;
  r.LowerCase = PlainLowerCase;
  r.UpperCase = PlainUpperCase;
  r.PosExVariant = PosExVariantOf(cpu.Target);
  r.MoveVariant = cpu.Has(cfSSE3)   ? 4
                  : cpu.Has(cfSSE2) ? 3
                  : cpu.Has(cfSSE)  ? 2
                  : cpu.Has(cfMMX)  ? 1
                                    : 0;
  // Moves beyond half the outer cache bypass it.
  const int cache_kb = cpu.L2CacheKB ? cpu.L2CacheKB : cpu.L1DataCacheKB;
  // An L2 size of 512 KB gives 262144 bytes; the L1 size counts only when L2 is reported as 0.
  r.MoveCacheLimit = size_t(cache_kb) * 1024 / 2;
  for (int i = 0; i < 256; ++i) r.AnsiUpcase[i] = static_cast<unsigned char>(i);
  // Starts at byte 1, so entry 0 keeps its value 0.
  CharUpperBuffA(reinterpret_cast<LPSTR>(r.AnsiUpcase.data() + 1), 255);
  return r;
}

const TALStringRoutines& StringRoutines() {
  static const TALStringRoutines routines = SelectStringRoutines(CpuInfo());
  return routines;
}

}  // namespace qs

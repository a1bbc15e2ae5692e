// String and memory routine slots, each filled with the variant chosen for
// the processor's target number. The variants of a routine differ only in
// speed; this build carries the ordinary routine for each, so every slot
// gives the same results wherever it points.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "controls/ALCPUID.h"

namespace qs {

struct TALStringRoutines {
  // 1-based position of `sub` in `s` from `offset` on; 0 when absent.
  int (*PosEx)(std::string_view sub, std::string_view s, int offset) = nullptr;
  void (*Move)(const void* source, void* dest, size_t count) = nullptr;
  int (*Pos)(std::string_view sub, std::string_view s) = nullptr;
  // The first `ch` in `s`, or null.
  const char* (*StrScan)(const char* s, char ch) = nullptr;
  int (*CompareText)(std::string_view a, std::string_view b) = nullptr;
  std::string (*LowerCase)(std::string_view s) = nullptr;
  std::string (*UpperCase)(std::string_view s) = nullptr;

  // The variant each slot's selector picked (0 the general one), and the
  // size above which the memory move would go around the cache.
  int PosExVariant = 0;
  int MoveVariant = 0;
  size_t MoveCacheLimit = 0;
  // Every byte upper-cased in the ANSI code page.
  std::array<unsigned char, 256> AnsiUpcase{};
};

// Fills the slots for a processor.
TALStringRoutines SelectStringRoutines(const TALCpuInfo& cpu);
// The slots for this processor, selected once.
const TALStringRoutines& StringRoutines();

}  // namespace qs

// Processor identification from tables of CPUID register values.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "controls/ALCPUID.h"
#include "controls/ALfcnString.h"

namespace qs {
namespace {

// Leaf 0 with `vendor`, leaf 1 with `eax1`, `edx1`, `ecx1`.
TCpuidSource FakeCpu(const std::string& vendor, uint32_t eax1, uint32_t edx1,
                     uint32_t ecx1 = 0) {
  std::map<uint32_t, TCpuidRegisters> leaves;
  TCpuidRegisters r0;
  // Leaf 0 reports the highest leaf in EAX, here 1, and the vendor text in the order EBX, EDX,
  // ECX. "GenuineIntel" is therefore split into "Genu", "ineI" and "ntel". The copies read twelve
  // bytes, so `vendor` must have at least twelve characters.
  r0.Eax = 1;
  std::memcpy(&r0.Ebx, vendor.data(), 4);
  std::memcpy(&r0.Edx, vendor.data() + 4, 4);
  std::memcpy(&r0.Ecx, vendor.data() + 8, 4);
  leaves[0] = r0;
  // The fields run EAX, EBX, ECX, EDX, while the parameters of this function put `edx1` before
  // `ecx1`.
  leaves[1] = TCpuidRegisters{eax1, 0, ecx1, edx1};
  // The map is captured by value because the returned source outlives this call. A leaf that was
  // not filled in reads as all zeros.
  return [leaves](uint32_t leaf) {
    auto it = leaves.find(leaf);
    return it == leaves.end() ? TCpuidRegisters{} : it->second;
  };
}

// Bits of EDX in leaf 1. They must not be mixed with the ECX bits below: kFpu and kSse3 have the
// same value.
constexpr uint32_t kFpu = 1u << 0, kCmov = 1u << 15, kMmx = 1u << 23,
                   kSse = 1u << 25, kSse2 = 1u << 26, kSep = 1u << 11;
constexpr uint32_t kSse3 = 1u << 0, kMonitor = 1u << 3;
constexpr uint32_t kBasic = kFpu | kCmov | kMmx;

TEST(CpuTest, RegisterValuesGiveVendorAndTarget) {
  struct Case {
    const char* vendor;
    uint32_t eax, edx, ecx;
    int want_vendor, want_family, want_model, want_target;
  };
  // EAX holds the stepping in bits 0-3, the model in bits 4-7 and the family in bits 8-11, so
  // 0x6D0 is family 6, model 13. The AMD rows of family 15 show that target 13 takes more than
  // SSE3: 0xF40 has that bit but neither SSE nor SSE2 and stays at 12. The last row repeats the
  // registers of the first under an unknown vendor and gets 5 instead of 8.
  const Case cases[] = {
      {"GenuineIntel", 0x6D0, kBasic | kSse | kSse2, 0, 4, 6, 13, 8},
      {"GenuineIntel", 0x6E0, kBasic | kSse | kSse2, 0, 4, 6, 14, 9},
      {"GenuineIntel", 0x6F0, kBasic | kSse | kSse2, 0, 4, 6, 15, 5},
      {"GenuineIntel", 0xF20, kBasic | kSse | kSse2, 0, 4, 15, 2, 10},
      {"GenuineIntel", 0xF60, kBasic | kSse | kSse2, 0, 4, 15, 6, 11},
      {"GenuineIntel", 0xF40, kBasic | kSse | kSse2, 0, 4, 15, 4, 5},
      // Extended model 2 makes model 6 into 38: no longer target 11.
      {"GenuineIntel", 0x20F60, kBasic | kSse | kSse2, 0, 4, 15, 38, 5},
      {"AuthenticAMD", 0xFB0, kBasic | kSse | kSse2, kSse3, 1, 15, 11, 13},
      {"AuthenticAMD", 0xF30, kBasic | kSse | kSse2, 0, 1, 15, 3, 12},
      {"AuthenticAMD", 0xF40, kBasic, kSse3, 1, 15, 4, 12},
      // Extended family 1: family 16, past the special cases.
      {"AuthenticAMD", 0x100F20, kBasic | kSse | kSse2, kSse3, 1, 16, 2, 5},
      {"CyrixInstead", 0x520, kBasic, 0, 3, 5, 2, 2},
      {"SiS SiS SiS ", 0x520, kBasic | kSse, 0, 10, 5, 2, 3},
      {"UMC UMC UMC ", 0x400, kFpu | kMmx, 0, 8, 4, 0, 0},
      {"Unknown Chip", 0x6D0, kBasic | kSse | kSse2, 0, 0, 6, 13, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vendor << " " << std::hex << c.eax);
    TALCpuInfo cpu = DetectCpu(FakeCpu(c.vendor, c.eax, c.edx, c.ecx));
    EXPECT_EQ(cpu.Vendor, c.want_vendor);
    EXPECT_EQ(cpu.Family, c.want_family);
    EXPECT_EQ(cpu.Model, c.want_model);
    EXPECT_EQ(cpu.Target, c.want_target);
  }
}

TEST(CpuTest, FeatureBitsAndTheirVendorRules) {
  // The fast system call is cleared on early processors of one vendor only.
  EXPECT_FALSE(DetectCpu(FakeCpu("GenuineIntel", 0x632, kSep)).Has(cfSEP));
  // 0x632 and 0x633 differ only in the stepping, 2 against 3, which pins the exact boundary.
  EXPECT_TRUE(DetectCpu(FakeCpu("GenuineIntel", 0x633, kSep)).Has(cfSEP));
  EXPECT_TRUE(DetectCpu(FakeCpu("AuthenticAMD", 0x500, kSep)).Has(cfSEP));
  EXPECT_TRUE(
      DetectCpu(FakeCpu("GenuineIntel", 0x6F0, 0, kMonitor)).Has(cfMONITOR));
  EXPECT_FALSE(
      DetectCpu(FakeCpu("AuthenticAMD", 0x6F0, 0, kMonitor)).Has(cfMONITOR));
  TALCpuInfo cpu = DetectCpu(FakeCpu("GenuineIntel", 0x6F0, kBasic | kSse2));
  // Compares the whole set, so a feature that was not reported, such as SSE here, must not be
  // inferred from SSE2.
  EXPECT_EQ(cpu.Features, cfFPU | cfCMOV | cfMMX | cfSSE2);
  EXPECT_EQ(cpu.Signature, 0x6F0u);
}

TEST(CpuTest, RoutineSlotsFollowTheTargetAndAllGiveTheSameResults) {
  TALCpuInfo cpu;
  // Pairs of target and expected PosEx variant. Targets 5 and 13 share variant 0 with target 0.
  const std::pair<int, int> variants[] = {
      {0, 0}, {1, 1}, {4, 1}, {6, 2}, {7, 2}, {8, 3}, {9, 3}, {5, 0}, {13, 0}};
  for (auto [target, variant] : variants) {
    cpu.Target = target;
    EXPECT_EQ(SelectStringRoutines(cpu).PosExVariant, variant) << target;
  }
  // The move routine is checked against feature bits; Target still holds 13 from the last pass of
  // the loop.
  cpu.Features = cfMMX | cfSSE;
  EXPECT_EQ(SelectStringRoutines(cpu).MoveVariant, 2);
  const TALStringRoutines& r = StringRoutines();
  // Positions count from 1 and the third argument is where the search starts: "abcb" has "b" at 2
  // and 4, so starting at 3 finds 4. Starts of 5 and 9 lie past the four characters and give 0.
  EXPECT_EQ(r.PosEx("b", "abcb", 3), 4);
  EXPECT_EQ(r.PosEx("b", "abcb", 5), 0);
  EXPECT_EQ(r.PosEx("b", "abcb", 9), 0);
  EXPECT_EQ(r.Pos("cb", "abcb"), 3);
  EXPECT_EQ(r.CompareText("ABC", "abc"), 0);
  EXPECT_EQ(r.UpperCase("aé"), "Aé");
  EXPECT_EQ(r.AnsiUpcase['a'], 'A');
  EXPECT_EQ(r.AnsiUpcase[0xE9], 0xE9);  // a UTF-8 byte stays
#if !defined(__x86_64__)
  EXPECT_EQ(CpuInfo().Target, 0);
#endif
}

}  // namespace
}  // namespace qs

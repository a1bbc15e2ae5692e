// Processor identification: the vendor, family, model and feature bits that
// the CPUID instruction reports, reduced to one target number that picks the
// string-routine variants (ALfcnString.h). CPUID runs only on x86-64; on
// other processors the record stays cleared and the target is 0.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace qs {

// Feature bits of TALCpuInfo::Features.
enum TALCpuFeature : uint16_t {
  cfFPU = 1 << 0,
  cfTSC = 1 << 1,
  cfCX8 = 1 << 2,
  cfSEP = 1 << 3,
  cfCMOV = 1 << 4,
  cfMMX = 1 << 5,
  cfFXSR = 1 << 6,
  cfSSE = 1 << 7,
  cfSSE2 = 1 << 8,
  cfSSE3 = 1 << 9,
  cfMONITOR = 1 << 10,
  cfCX16 = 1 << 11,
};

// Extended feature bits (leaf 0x80000001).
enum TALCpuExtFeature : uint8_t {
  cxLongMode = 1 << 0,
  cxMMXExt = 1 << 1,
  cx3DNowExt = 1 << 2,
  cx3DNow = 1 << 3,
};

// The vendor strings by index; 0 is unknown.
inline constexpr std::string_view kCpuVendors[] = {"",
                                                   "AuthenticAMD",
                                                   "CentaurHauls",
                                                   "CyrixInstead",
                                                   "GenuineIntel",
                                                   "GenuineTMx86",
                                                   "NexGenDriven",
                                                   "RiseRiseRise",
                                                   "UMC UMC UMC ",
                                                   "Geode by NSC",
                                                   "SiS SiS SiS "};
inline constexpr int kVendorAMD = 1;
inline constexpr int kVendorIntel = 4;

struct TALCpuInfo {
  int Vendor = 0;
  int Family = 0;
  int Model = 0;
  int BaseModel = 0;
  uint32_t Signature = 0;  // leaf 1 EAX
  uint16_t Features = 0;
  uint8_t ExtFeatures = 0;
  std::array<uint8_t, 16> CacheDescriptors{};  // leaf 2, as reported
  int L1DataCacheKB = 0;
  int L2CacheKB = 0;
  int Target = 0;
  bool Has(TALCpuFeature f) const { return (Features & f) != 0; }
};

struct TCpuidRegisters {
  uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
};
// Answers one CPUID leaf.
using TCpuidSource = std::function<TCpuidRegisters(uint32_t leaf)>;

// The vendor index of the 12 characters of leaf 0 (EBX, EDX, ECX).
int CpuVendorIndex(std::string_view vendor);
// Fills the record from the leaves `cpuid` answers, the target included.
TALCpuInfo DetectCpu(const TCpuidSource& cpuid);
// The target number of a detected record.
int DetectCpuTarget(const TALCpuInfo& cpu);
// This processor, identified once (cleared off x86-64).
const TALCpuInfo& CpuInfo();

}  // namespace qs

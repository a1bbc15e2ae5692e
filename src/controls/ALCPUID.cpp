/*
 * Turns raw CPUID registers into a processor description: vendor, family and model, feature flags,
 * cache data and a target number derived from them. DetectCpu reads through a supplied function,
 * so it works on any source of register values, and it asks for a leaf only after the reported
 * maximum allows it. CpuInfo runs it once on the real processor and keeps the result for later
 * callers.
 */
#include "controls/ALCPUID.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace qs {

// Entry 0 is not compared; its index is the answer for an unknown vendor.
int CpuVendorIndex(std::string_view vendor) {
  for (int i = 10; i >= 1; --i)
    if (kCpuVendors[i] == vendor) return i;
  return 0;
}

// The features give a starting value, which certain AMD and Intel families then replace. Other
// processors keep the feature-based one.
int DetectCpuTarget(const TALCpuInfo& cpu) {
  int target = 0;
  if (cpu.Has(cfSSE2))
    target = 5;
  else if (cpu.Has(cfSSE))
    target = 3;
  else if (cpu.Has(cfFPU) && cpu.Has(cfCMOV) && cpu.Has(cfMMX))
    target = 2;
  if (cpu.Vendor == kVendorAMD && cpu.Family == 15) {
    // BaseModel lacks the extended bits, so signature 0x00040FB2 matches with base model 11
    // although its full model is 11 + 4 * 16 = 75.
    target = (cpu.BaseModel == 11 || cpu.BaseModel == 3) && cpu.Has(cfSSE3)
                 ? 13
                 : 12;
  } else if (cpu.Vendor == kVendorIntel && cpu.Family == 6) {
    if (cpu.Model == 13) target = 8;
    if (cpu.Model == 14) target = 9;
  } else if (cpu.Vendor == kVendorIntel && cpu.Family == 15) {
    if (cpu.Model < 3) target = 10;
    if (cpu.Model == 6) target = 11;
  }
  return target;
}

TALCpuInfo DetectCpu(const TCpuidSource& cpuid) {
  TALCpuInfo cpu;
  TCpuidRegisters r0 = cpuid(0);
  char vendor[12];
  // The vendor text is spread over EBX, EDX and ECX in that order and has no terminator, hence the
  // explicit length of 12.
  std::memcpy(vendor, &r0.Ebx, 4);
  std::memcpy(vendor + 4, &r0.Edx, 4);
  std::memcpy(vendor + 8, &r0.Ecx, 4);
  cpu.Vendor = CpuVendorIndex(std::string_view(vendor, 12));
  const uint32_t max_leaf = r0.Eax;
  if (max_leaf >= 1) {
    TCpuidRegisters r1 = cpuid(1);
    cpu.Signature = r1.Eax;
    cpu.Family = (r1.Eax >> 8) & 0xF;
    cpu.Model = cpu.BaseModel = (r1.Eax >> 4) & 0xF;
    if (cpu.Family == 15) {
      cpu.Family += (r1.Eax >> 20) & 0xFF;
      cpu.Model += ((r1.Eax >> 16) & 0xF) * 16;
    }
    struct Bit {
      uint32_t TCpuidRegisters::*reg;
      int bit;
      TALCpuFeature feature;
    };
    static constexpr Bit kBits[] = {{&TCpuidRegisters::Edx, 0, cfFPU},
                                    {&TCpuidRegisters::Edx, 4, cfTSC},
                                    {&TCpuidRegisters::Edx, 8, cfCX8},
                                    {&TCpuidRegisters::Edx, 11, cfSEP},
                                    {&TCpuidRegisters::Edx, 15, cfCMOV},
                                    {&TCpuidRegisters::Edx, 23, cfMMX},
                                    {&TCpuidRegisters::Edx, 24, cfFXSR},
                                    {&TCpuidRegisters::Edx, 25, cfSSE},
                                    {&TCpuidRegisters::Edx, 26, cfSSE2},
                                    {&TCpuidRegisters::Ecx, 0, cfSSE3},
                                    {&TCpuidRegisters::Ecx, 3, cfMONITOR},
                                    {&TCpuidRegisters::Ecx, 13, cfCX16}};
    for (const Bit& b : kBits)
      if ((r1.*b.reg >> b.bit) & 1) cpu.Features |= b.feature;
    // Early processors of this vendor report the fast system call without
    // supporting it.
    if (cpu.Vendor == kVendorIntel && (cpu.Signature & 0xFFF3FFF) < 0x633)
      cpu.Features &= ~cfSEP;
    if (cpu.Vendor != kVendorIntel) cpu.Features &= ~cfMONITOR;
  }
  if (max_leaf >= 2) {
    TCpuidRegisters r2 = cpuid(2);
    std::memcpy(cpu.CacheDescriptors.data(), &r2.Eax, 4);
    std::memcpy(cpu.CacheDescriptors.data() + 4, &r2.Ebx, 4);
    std::memcpy(cpu.CacheDescriptors.data() + 8, &r2.Ecx, 4);
    std::memcpy(cpu.CacheDescriptors.data() + 12, &r2.Edx, 4);
  }
  const uint32_t max_ext = cpuid(0x80000000).Eax;
  // A processor without extended leaves may answer with an unrelated number, so the maximum must
  // lie within the extended range before it is believed.
  if (max_ext >= 0x80000001 && max_ext <= 0x8000FFFF) {
    TCpuidRegisters e1 = cpuid(0x80000001);
    if (e1.Edx & (1u << 29)) cpu.ExtFeatures |= cxLongMode;
    if (e1.Edx & (1u << 22)) cpu.ExtFeatures |= cxMMXExt;
    if (e1.Edx & (1u << 30)) cpu.ExtFeatures |= cx3DNowExt;
    if (e1.Edx & (1u << 31)) cpu.ExtFeatures |= cx3DNow;
    if (max_ext >= 0x80000005 && cpu.Vendor == kVendorAMD)
      cpu.L1DataCacheKB = int(cpuid(0x80000005).Ecx >> 24);
    // The size in KB is in the upper half of ECX: 0x02006140 gives 0x200, or 512.
    if (max_ext >= 0x80000006) cpu.L2CacheKB = int(cpuid(0x80000006).Ecx >> 16);
  }
  // Must come last, as it reads the vendor, family, models and corrected features set above.
  cpu.Target = DetectCpuTarget(cpu);
  return cpu;
}

const TALCpuInfo& CpuInfo() {
  // A static local is initialised once, even with several threads calling, so the returned
  // reference stays the same. On other architectures it holds the default values.
  static const TALCpuInfo info = [] {
#if defined(__x86_64__)
    return DetectCpu([](uint32_t leaf) {
      TCpuidRegisters r;
      __cpuid_count(leaf, 0, r.Eax, r.Ebx, r.Ecx, r.Edx);
      return r;
    });
#else
    return TALCpuInfo{};
#endif
  }();
  return info;
}

}  // namespace qs

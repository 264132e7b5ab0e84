#include "core/CpuFeatures.h"

#include <strings.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define CORVADYNE_HAVE_CPUID 1
#endif

namespace {

constexpr uint32_t kEdxMmx = 1u << 23;
constexpr uint32_t kEdxSse = 1u << 25;
constexpr uint32_t kEdxSse2 = 1u << 26;

void setName(CpuInfo* out, const char* name) {
  std::strncpy(out->name, name, sizeof(out->name) - 1);
  out->name[sizeof(out->name) - 1] = '\0';
}

const char* familyName(uint32_t family, bool sse) {
  switch (family) {
    case 3:
      return "x386";
    case 4:
      return "x486";
    case 5:
      return "Pentium";
    case 6:
      return sse ? "Pentium III" : "Pentium II";
    case 15:
      return "Pentium 4";
    default:
      return "";
  }
}

// Reads leaves 0 and 1; false when the processor cannot answer them.
bool readCpuId(CpuIdLeaves* regs) {
#ifdef CORVADYNE_HAVE_CPUID
  unsigned int a, b, c, d;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return false;
  regs->leaf0[0] = a;
  regs->leaf0[1] = b;
  regs->leaf0[2] = c;
  regs->leaf0[3] = d;
  if (a < 1 || !__get_cpuid(1, &a, &b, &c, &d)) return false;
  regs->leaf1[0] = a;
  regs->leaf1[1] = b;
  regs->leaf1[2] = c;
  regs->leaf1[3] = d;
  return true;
#else
  (void)regs;
  return false;
#endif
}

}  // namespace

CpuFeatures::CpuFeatures() {
  CpuInfo info;
  GetCpuInfo(&info);
  useMMX = hasMMX = static_cast<uint8_t>(info.mmx);
  useSSE = hasSSE = static_cast<uint8_t>(info.sse);
  sseEnabled = static_cast<uint8_t>(info.sse);
  hasSSE2 = info.sse2;
}

void CpuFeatures::DecodeCpuId(const CpuIdLeaves& regs, CpuInfo* out) {
  CpuInfo info;
  std::memset(&info, 0, sizeof(info));
  const uint32_t eax = regs.leaf1[0];
  const uint32_t edx = regs.leaf1[3];
  info.stepping = eax & 0xF;
  info.model = (eax >> 4) & 0xF;
  info.family = (eax >> 8) & 0xF;
  info.mmx = (edx & kEdxMmx) ? 1 : 0;
  info.sse = (edx & kEdxSse) ? 1 : 0;
  info.sse2 = (edx & kEdxSse2) ? 1 : 0;
  info.signature = eax;
  info.featureBits = edx;
  std::memcpy(info.vendor, &regs.leaf0[1], 4);
  std::memcpy(info.vendor + 4, &regs.leaf0[3], 4);
  std::memcpy(info.vendor + 8, &regs.leaf0[2], 4);
  info.vendor[12] = '\0';
  setName(&info, familyName(info.family, info.sse != 0));

  isAMD = strcasecmp(info.vendor, "AuthenticAMD") == 0 ? 1 : 0;
  isAmdFamily6 = (isAMD && info.family == 6) ? 1 : 0;
  if (out) *out = info;
}

void CpuFeatures::GetCpuInfo(CpuInfo* out) {
  CpuIdLeaves regs;
  if (readCpuId(&regs)) {
    DecodeCpuId(regs, out);
    return;
  }
  isAMD = 0;
  isAmdFamily6 = 0;
  if (!out) return;
  std::memset(out, 0, sizeof(*out));
  out->family = 4;
  setName(out, familyName(4, false));
}

const CpuFeatures& cpuFeatures() {
  static const CpuFeatures features;
  return features;
}

namespace {
// Builds the feature object during static initialisation rather than on the
// first kernel call, which may come from the audio thread.
[[maybe_unused]] const CpuFeatures& g_builtAtStartUp = cpuFeatures();
}  // namespace

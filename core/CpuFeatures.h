// Processor detection and the global feature object.
//
// At start-up the program asks the processor for its instruction set
// extensions and keeps the answer in one feature object, built during static
// initialisation and only read afterwards (from any thread). The hot kernels
// (FastMem.h, EqKernels.h, PixelConvert.h) read it to pick a vector path over
// plain code; the crash and out-of-memory reports take the processor lines
// from `GetCpuInfo`.
//
// On x86 the answer comes from CPUID. On other processors (or a build without
// SSE2 code generation) the object reports no extension and every kernel
// takes its plain path whatever the flags say.
#pragma once

#include <cstdint>

// What CPUID leaves 0 and 1 say about the processor.
struct CpuInfo {
  uint32_t stepping;     // bits 0-3 of EAX of leaf 1
  uint32_t model;        // bits 4-7
  uint32_t family;       // bits 8-11
  uint32_t mmx;          // 1 when EDX bit 23 of leaf 1 is set
  uint32_t sse;          // EDX bit 25
  uint32_t sse2;         // EDX bit 26
  uint32_t signature;    // raw EAX of leaf 1
  uint32_t featureBits;  // raw EDX of leaf 1
  char vendor[16];       // 12 characters from EBX, EDX, ECX of leaf 0, then NUL
  char name[16];         // "x386" ... "Pentium 4" by family, empty for others
};

// The registers of CPUID leaves 0 and 1, each in the order EAX, EBX, ECX, EDX.
struct CpuIdLeaves {
  uint32_t leaf0[4];
  uint32_t leaf1[4];
};

class CpuFeatures {
 public:
  // Detects the processor (zero features when it cannot be asked).
  CpuFeatures();

  // Zero-fills out and fills it from CPUID; also sets isAMD and isAmdFamily6
  // of this object. Without CPUID the family is 4 and the name "x486". A null
  // out only updates the two flags.
  void GetCpuInfo(CpuInfo* out);

  // Decodes the given CPUID registers as GetCpuInfo does (out zero-filled
  // first; may be null) and sets isAMD and isAmdFamily6 from them.
  void DecodeCpuId(const CpuIdLeaves& regs, CpuInfo* out);

  // The SSE paths run only when SSE is allowed.
  bool sseAllowed() const { return useSSE != 0 && sseEnabled != 0; }

  uint8_t useMMX = 0;
  uint8_t hasMMX = 0;
  uint8_t useSSE = 0;
  uint8_t hasSSE = 0;
  uint8_t sseEnabled = 0;
  uint32_t hasSSE2 = 0;
  uint32_t isAMD = 0;         // vendor is "AuthenticAMD" (any case)
  uint32_t isAmdFamily6 = 0;  // and the family is 6
};

// The global feature object. Built during static initialisation, never
// changed afterwards. Callers that need another path (tests) copy it and pass
// the copy to the kernels' overloads that take a feature object.
const CpuFeatures& cpuFeatures();

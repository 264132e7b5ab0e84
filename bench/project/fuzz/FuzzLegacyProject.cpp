// libFuzzer target over the readers of the legacy flat project and VIP
// files: the first byte picks the reader, the rest is the file.
#include "bench/fuzz/FuzzInput.h"
#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "project/LegacyProjectFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    SetProgramStateBits(kStateQuiet);
    return StartupDefaults();
  }();
  if (!started || size == 0) return 0;
  const bool vip = data[0] & 1;
  static const std::string playPath = fuzzinput::tempPath("fuzz_legacy_project", ".R");
  static const std::string vipPath = fuzzinput::tempPath("fuzz_legacy_project", ".VIP");
  const std::string& path = vip ? vipPath : playPath;
  if (!fuzzinput::writeFile(path, data + 1, size - 1)) return 0;
  if (vip)
    ReadLegacyVipFile(path.c_str(), 0);
  else
    ReadLegacyPlayFile(path.c_str(), 0);
  while (ListNode* n = ListFirst(&SysBase->sb_PLProjekts))
    DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
  std::remove(path.c_str());
  return 0;
}

// libFuzzer target over the EDL reader: any byte string is read as an EDL
// text into a new VIP.
#include "bench/fuzz/FuzzInput.h"
#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "project/EdlFiles.h"
#include "project/ProjectFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    SetProgramStateBits(kStateQuiet);
    return StartupDefaults();
  }();
  static const std::string path = fuzzinput::tempPath("fuzz_edl_reader", ".EDL");
  if (!started || !fuzzinput::writeFile(path, data, size)) return 0;
  ReadEdlFile(path.c_str());
  while (ListNode* n = ListFirst(&SysBase->sb_PLProjekts))
    DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
  MissingSourceList().clear();
  std::remove(path.c_str());
  return 0;
}

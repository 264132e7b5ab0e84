// libFuzzer target over the project file reader: any byte string is written
// to a file and read as a project file. Damaged input must be refused or
// read as far as it is sound; a crash, a sanitizer report or a hang is a
// finding. Built with CORVADYNE_FUZZ=ON and clang (see bench/CMakeLists.txt);
// run for example with
//   build/fuzz/bench/fuzz_project_reader -max_total_time=60 -max_len=16384
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AudioEffects/AudioEffectsHooks.h"
#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "project/ProjectFileReader.h"

namespace {

const std::string& inputPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/fuzz_project_reader." +
           std::to_string(getpid()) + ".vip";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    SetProgramStateBits(kStateQuiet);
    // As in the program: a deleted project releases its effect chains.
    InstallAudioEffectsHooks();
    return StartupDefaults();
  }();
  if (!started) return 0;
  const std::string& path = inputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // Every source is missing and every question skips them all.
  uint32_t options = kReadSkipAllMissing;
  ReadProjectFile(path.c_str(), nullptr, 0, nullptr, 0, 0, 0, &options);
  // Read again into a project, as object files and mixer setups are (by
  // identity when the creation times agree).
  NewProjektParams request;
  request.np_Kind = kProjektKindVip;
  request.np_Tracks = 3;
  request.np_Name = "Target.VIP";
  const std::string folder = path.substr(0, path.rfind('/'));
  request.np_Folder = folder.c_str();
  if (ProjektInfo* target = GlobalNewProjekt(&request)) {
    options = kReadSkipAllMissing | kReadMerge | kReadKeepMixerView;
    ReadProjectFile(path.c_str(), nullptr, 0, target, 0, 0, 0, &options);
    options = kReadSkipAllMissing | kReadMerge | kReadSingleTrack;
    ReadProjectFile(path.c_str(), nullptr, 0, target, 1, 0, 0, &options);
  }
  // Whatever the read made (or left open) goes again.
  while (ListNode* n = ListFirst(&SysBase->sb_PLProjekts))
    DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
  MissingSourceList().clear();
  std::remove(path.c_str());
  return 0;
}

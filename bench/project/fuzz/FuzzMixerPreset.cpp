// libFuzzer target over the mixer preset and object file readers: any byte
// string is loaded as a preset into a VIP and read as an object file.
#include <cstring>

#include "bench/fuzz/FuzzInput.h"
#include "AudioEffects/AudioEffectsHooks.h"
#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "project/MixerPresets.h"
#include "project/ProjectFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    SetProgramStateBits(kStateQuiet);
    // As in the program: a deleted project releases its effect chains.
    InstallAudioEffectsHooks();
    return StartupDefaults();
  }();
  if (!started || size == 0) return 0;
  static const std::string path = fuzzinput::tempPath("fuzz_mixer_preset", ".mix");
  if (!fuzzinput::writeFile(path, data + 1, size - 1)) return 0;
  NewProjektParams request;
  request.np_Kind = kProjektKindVip;
  request.np_Tracks = 2;
  request.np_Name = "Target.VIP";
  const std::string folder = path.substr(0, path.rfind('/'));
  request.np_Folder = folder.c_str();
  if (ProjektInfo* vip = GlobalNewProjekt(&request)) {
    // The first byte: the flags of the load and whether one track takes it.
    SampleInfo* track = (data[0] & 0x80) ? GetVipTrack(vip, 0) : nullptr;
    LoadMixerPresetFile(vip, path.c_str(), -1, track, data[0] & 0x7f);
  }
  char firstSource[kPathBytes] = {};
  uint8_t record[456];
  ReadObjectFileInfo(path.c_str(), firstSource, record);
  int64_t length = 0;
  GetObjectFileLength(path.c_str(), &length);
  while (ListNode* n = ListFirst(&SysBase->sb_PLProjekts))
    DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
  MissingSourceList().clear();
  std::remove(path.c_str());
  return 0;
}

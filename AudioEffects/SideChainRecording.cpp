#include "AudioEffects/SideChainRecording.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "AudioEffects/EffectHostServices.h"
#include "AudioEffects/EffectOwners.h"
#include "AudioEffects/IAudioEffect.h"
#include "DSP/ProjectToolHooks.h"
#include "core/Lists.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SampleFileIO.h"
#include "core/Texts.h"
#include "platform/base/Paths.h"

namespace {

void FreeRecord(const SideChainRecordBuffer& r) {
  if (!r.Complete()) return;
  if (*r.buffer) MyGlobalFreeMemPtr(*r.buffer, static_cast<unsigned>(*r.size), static_cast<MemType>(26));
  *r.buffer = nullptr;
  *r.size = 0;
  *r.recordedBytes = 0;
  *r.valid = 0;
}

}  // namespace

std::string SideChainWorkFolder() {
  namespace fs = std::filesystem;
  const fs::path folder = plat::dataFolder() / "SideChain";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (::chmod(folder.c_str(), 0700) != 0) return {};
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return {};
  return folder.string() + "/";
}

ProjektInfo* MakeSideChainRecordProject(const SideChainRecordBuffer& record, int sampleRate) {
  if (!record.Complete() || !*record.buffer || *record.recordedBytes <= 0 || *record.valid != 1)
    return nullptr;
  const std::string folder = SideChainWorkFolder();
  if (folder.empty()) return nullptr;
  const bool wide = (*record.formatFlags & 1) != 0;
  const bool stereo = (*record.formatFlags & 2) != 0;
  NewProjektParams request;
  request.np_Folder = folder.c_str();
  request.np_Name = "SCRecord.HDP";
  request.np_Tracks = 1;
  request.np_Kind = kProjektKindWave;
  request.np_Options = 80;
  request.np_Tempo = 120.0;
  request.np_TicksPerQuarter = 384;
  request.np_Bits = wide ? 32 : 16;
  if (wide) request.np_FileKind = 3;
  request.np_SampleFlags = stereo ? 162 : 610;
  ProjektInfo* mixer = GetMixerProject();
  request.np_SampleRate = sampleRate > 0 ? sampleRate : mixer ? mixer->pi_SampleRate : 44100;
  int64_t length = *record.size / (wide ? 4 : 2);
  if (stereo) length /= 2;
  request.np_Length = length;
  ProjektInfo* made = NewProjectFromRequest(&request);
  if (!made) return nullptr;
  ListNode* first = ListFirst(&made->pi_Samples);
  if (!first) {
    CloseToolProject(made);
    return nullptr;
  }
  const int64_t bytes = std::min<int64_t>(*record.recordedBytes, *record.size);
  WriteSampleFile(reinterpret_cast<SampleInfo*>(first), *record.buffer, 0,
                  static_cast<int>(bytes), 1);
  if (auto* flush = effectHostServices().flushWaveProjectHeader) flush(made);
  return made;
}

ProjektInfo* SideChainRecordAndBounce(ProjektInfo* project, IAudioEffect* effect, int sampleRate,
                                      int64_t length, void* recordArg) {
  if (!project) {
    MessageBoxText("INTERNAL ERROR: No arrangement project found.", 0);
    return nullptr;
  }
  if (!effect) {
    MessageBoxText("INTERNAL ERROR: No effect available", 0);
    return nullptr;
  }
  const EffectHostServices& s = effectHostServices();
  const int64_t start = project->pi_RangeInfo.ri_Left;
  const int64_t end = std::min<int64_t>(start + std::max<int64_t>(length, 0), project->pi_Length);

  PlayListEntry* object = FindObjectOfEffect(effect, project, 0, nullptr, 0);
  SampleInfo* track = object ? nullptr : FindTrackOfEffect(effect, project);
  const bool owned = object || track;
  const bool monitoring = track && s.liveInputActive && s.liveInputActive(project, track);
  if (monitoring && s.setLiveInputMonitoring) s.setLiveInputMonitoring(0);

  SideChainRecordBuffer none;
  const SideChainRecordBuffer& record =
      recordArg ? *static_cast<SideChainRecordBuffer*>(recordArg) : none;
  if (record.Complete()) {
    const int64_t bytes = (end - start) * 8;
    *record.recordedBytes = 0;
    *record.valid = 0;
    *record.size = 0;
    *record.buffer = bytes > 0 && bytes <= 0x7FFFFFFF
                         ? static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(bytes),
                                                                     static_cast<MemType>(26)))
                         : nullptr;
    const std::string folder = SideChainWorkFolder();
    if (*record.buffer && !folder.empty()) {
      *record.size = bytes;
      project->pi_RangeInfo.ri_Right = end;
      const bool wasOn = effect->IsPowerOn(0);
      if (!wasOn) effect->SetPowerOn(true, 0, false);
      // The effect records while the bounce runs; the bounced file itself
      // is not used.
      if (s.bounceForExport)
        s.bounceForExport(project, (folder + "SCBounce.wav").c_str(), kSideChainBounceMode);
      if (!wasOn) effect->SetPowerOn(false, 0, false);
    } else if (*record.buffer) {
      MyGlobalFreeMemPtr(*record.buffer, static_cast<unsigned>(bytes), static_cast<MemType>(26));
      *record.buffer = nullptr;
    }
  }

  ProjektInfo* made = MakeSideChainRecordProject(record, sampleRate);
  if (!made && record.Complete()) {
    if (*record.recordedBytes != 0 && *record.valid != 1)
      MessageBoxText(LoadTextById(kTextNoValidSamples,
                                  "No valid samples was recorded! Please change the selections "
                                  "for analysis of valid data!"),
                     0);
    else if (*record.recordedBytes == 0 && owned)
      MessageBoxText(LoadTextById(kTextNoSamples,
                                  "No samples was recorded! Please take care for the effect of "
                                  "this dialog is calculating!"),
                     0);
  }
  if (monitoring && s.setLiveInputMonitoring &&
      !(s.trackMonitorsInput && s.trackMonitorsInput(project, track)))
    s.setLiveInputMonitoring(1);
  FreeRecord(record);
  return made;
}

#include "core/SystemBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/FailureReport.h"
#include "core/Memory.h"
#include "core/PageCache.h"
#include "core/ProjectLayouts.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/StartupDefaults.h"
#include "platform/base/Memory.h"
#include "platform/base/Paths.h"

SystemBase* SysBase = nullptr;
int32_t GlobalPageLimit = 8;

namespace {

constexpr MemType kMemSystemBase = 0;
constexpr int kStartPageLimit = 8;

void copyText(char* out, size_t size, const std::string& text) {
  std::snprintf(out, size, "%s", text.c_str());
}

// The folders of a program without the shell's table: below the user's data
// folder, and the metronome clicks from the program folder.
bool defaultPath(int id, std::string* out) {
  const std::string data = plat::dataFolder().string();
  switch (id) {
    case 46:
      *out = plat::programFolder().string();
      if (out->empty() || out->back() != '/') *out += '/';
      return true;
    case 68:
      *out = data + "/Audio";
      return true;
    case 82:
      *out = data + "/Project Files";
      return true;
    case 83:
      *out = data + "/FTP";
      return true;
    case 84:
      *out = data + "/RAM Projects";
      return true;
    case 108:
      *out = data + "/DrumMaps/";
      return true;
    case 86:
    case 87: {
      const auto click =
          plat::resourcePath(id == 86 ? "Metronome/Click1.wav" : "Metronome/Click2.wav");
      *out = click ? click->string() : std::string();
      return true;
    }
    default:
      return false;
  }
}

void fillFolders() {
  const char* tmp = std::getenv("TMPDIR");
  copyText(SysBase->sb_TempPath, sizeof SysBase->sb_TempPath,
           std::string(tmp && *tmp ? tmp : "/tmp") + "/");
  ProgramSettings& s = MainSettings;
  copyText(s.OpenWaveDirectory, sizeof s.OpenWaveDirectory, GetPathById(68));
  copyText(s.HDDirectory, sizeof s.HDDirectory, GetPathById(68));
  copyText(s.RecordDirectory, sizeof s.RecordDirectory, GetPathById(68));
  copyText(s.ProjectFilesDirectory, sizeof s.ProjectFilesDirectory, GetPathById(82));
  copyText(s.FTPDirectory, sizeof s.FTPDirectory, GetPathById(83));
  copyText(s.RamDirectory, sizeof s.RamDirectory, GetPathById(84));
  copyText(s.AltRamDirectory, sizeof s.AltRamDirectory, GetPathById(84));
  copyText(s.MetronomWave1, sizeof s.MetronomWave1, GetPathById(86));
  copyText(s.MetronomWave2, sizeof s.MetronomWave2, GetPathById(87));
}

// The engine settings that start-up sets to their start values (the member
// initialisers of ProgramSettings) before the main settings file is read.
void setEngineStartValues() {
  const ProgramSettings start{};
  ProgramSettings& s = MainSettings;
  const auto reset = [&](auto ProgramSettings::*field) { s.*field = start.*field; };
  // Buffer sizes and counts.
  reset(&ProgramSettings::RamBuffer);
  reset(&ProgramSettings::TestBuffer);
  reset(&ProgramSettings::StudioBuffer);
  reset(&ProgramSettings::RealTimeBufferSize);
  reset(&ProgramSettings::RecordTransferBuffer);
  reset(&ProgramSettings::BufferNumber);
  reset(&ProgramSettings::RecordBufferNumber);
  // Fade, normalise, sample-rate conversion.
  reset(&ProgramSettings::FadeStartFaktor);
  reset(&ProgramSettings::FadeEndFaktor);
  reset(&ProgramSettings::MixStartFaktor);
  reset(&ProgramSettings::MixEndFaktor);
  reset(&ProgramSettings::NormFaktor);
  reset(&ProgramSettings::NormFaktorHotKey);
  reset(&ProgramSettings::ResaFaktor);
  reset(&ProgramSettings::ResaAlgorithmus);
  reset(&ProgramSettings::ResaDelta);
  // Reverb, echo and filter factors.
  reset(&ProgramSettings::HallAnteil);
  reset(&ProgramSettings::HallDecay);
  reset(&ProgramSettings::HallRaum);
  reset(&ProgramSettings::EchoDelay);
  reset(&ProgramSettings::EchoDecay);
  reset(&ProgramSettings::LowPassCenter);
  reset(&ProgramSettings::HighPassCenter);
  reset(&ProgramSettings::BandPassCenter);
  reset(&ProgramSettings::BandPassWidth);
  reset(&ProgramSettings::PassSelect);
  // Undo levels.
  reset(&ProgramSettings::UndoLevels);
  reset(&ProgramSettings::PhysicalUndoLevels);
  // Recording format and time limits.
  reset(&ProgramSettings::HD);
  reset(&ProgramSettings::RecordSampleRate);
  reset(&ProgramSettings::Mono);
  reset(&ProgramSettings::Bit8);
  reset(&ProgramSettings::RecordLengthTime);
  reset(&ProgramSettings::RecordStartTime);
  // MIDI synchronisation, video height, dither.
  reset(&ProgramSettings::WaveMidiSynchOn);
  reset(&ProgramSettings::WaveMidiSynchVelocity);
  reset(&ProgramSettings::VideoHeight);
  reset(&ProgramSettings::DitherBits);
  reset(&ProgramSettings::DitherFlags);
  // Track count and default project length, SMPTE type, CD pause, cache.
  reset(&ProgramSettings::Spurenzahl);
  reset(&ProgramSettings::DefaultVIPLength);
  reset(&ProgramSettings::SyncSMPTEType);
  reset(&ProgramSettings::CDPauseInSamples);
  reset(&ProgramSettings::CacheReadPageReserve);
  // Visualiser times.
  reset(&ProgramSettings::VisualizerTimeOutMuteSendingMillis);
  reset(&ProgramSettings::VisualizerTimeForReturnMillis);
  reset(&ProgramSettings::VisualizerRefreshTimeMillis);
  reset(&ProgramSettings::VisualizerRefreshTimeMillis2);
  // Object mode and flags, draw modes.
  reset(&ProgramSettings::ObjectMode);
  reset(&ProgramSettings::ObjectDef1);
  reset(&ProgramSettings::ObjectDef2);
  reset(&ProgramSettings::DrawModeDef2_1);
  reset(&ProgramSettings::DrawModeDef2_2);
  InitTrackDivisionPresets(-1);
  InitControllerCurveDefaults();
  // The arranger's colours: start values, its own defaults, then the skin's
  // colours from vip.ini in the bitmaps folder.
  s.Colors = start.Colors;
  if (sampleStoreHooks().setArrangerDefaults) sampleStoreHooks().setArrangerDefaults();
  if (const auto skin = plat::resourcePath("bitmaps/vip.ini"))
    LoadColorSettings(&s, skin->string().c_str());
  // The main option word: bit 9 on, bit 8 off.
  s.Flags = static_cast<int32_t>((static_cast<uint32_t>(s.Flags) | 0x200u) & ~0x100u);
}

// The status-store masks and the sample-count table of the step widths.
void setEditingStartValues() {
  const ProgramSettings start{};
  ProgramSettings& s = MainSettings;
  s.StatusStoreFlags = start.StatusStoreFlags;
  s.ZoomStatusStoreFlags = start.ZoomStatusStoreFlags;
  std::memcpy(s.ssb_ObjectMoveTimeInSamples, start.ssb_ObjectMoveTimeInSamples,
              sizeof s.ssb_ObjectMoveTimeInSamples);
}

void releaseRecord() {
  while (ListNode* n = ListRemHead(&SysBase->sb_Pages, nullptr, 0)) {
    FreePageEntry(reinterpret_cast<PageEntry*>(n));
  }
  MyGlobalFreeMemPtr(SysBase, sizeof(SystemBase), kMemSystemBase);
  SysBase = nullptr;
}

}  // namespace

const char* GetPathById(int id) {
  static thread_local std::string path;
  char buffer[kPathBytes];
  if (sampleStoreHooks().pathById && sampleStoreHooks().pathById(id, buffer, sizeof buffer)) {
    path = buffer;
  } else if (!defaultPath(id, &path)) {
    path.clear();
  }
  return path.c_str();
}

void SetPageLimit(int limit) {
  if (limit < 2) limit = 2;
  GlobalPageLimit = limit;
  if (SysBase) SysBase->sb_PageLimit = limit;
}

bool StartupDefaults() {
  if (SysBase) FreeSystemBase();
  auto* base = static_cast<SystemBase*>(MyGlobalAllocMemPtr(sizeof(SystemBase), kMemSystemBase));
  if (!base) return false;
  std::memset(base, 0, sizeof *base);
  ListInitRaw(&base->sb_EngineList, &base->sb_EngineCount);
  ListInitRaw(&base->sb_Projekts, &base->sb_ProjektCount);
  ListInitRaw(&base->sb_PLProjekts, &base->sb_PLProjektCount);
  ListInitRaw(&base->sb_Pages, &base->sb_PageCount);
  base->sb_PageLimit = kStartPageLimit;
  GlobalPageLimit = kStartPageLimit;
  base->sb_Reserved15 = 15;
  const char* font =
      settingsHooks().interfaceFontName ? settingsHooks().interfaceFontName() : nullptr;
  std::snprintf(base->sb_FontName, sizeof base->sb_FontName, "%s", font && *font ? font : "Arial");
  SysBase = base;
  if (!settingsHooks().setPageLimit) settingsHooks().setPageLimit = &SetPageLimit;

  fillFolders();
  MainSettings.MetronomVolume = 1.0f;
  MainSettings.MetronomAudioDev = -1;
  MainSettings.MetronomPreCount = 0;

  if (!NewPageEntry(0) || !NewPageEntry(0)) {
    releaseRecord();
    return false;
  }

  setEngineStartValues();

  setEditingStartValues();

  SampleStoreHooks& hooks = sampleStoreHooks();
  base->sb_WaveInDevices = hooks.waveInCount ? hooks.waveInCount() : 0;
  base->sb_WaveOutDevices = hooks.waveOutCount ? hooks.waveOutCount() : 0;
  if (hooks.resetUnits) hooks.resetUnits();
  if (hooks.setUpMultiChannelMme && GetIniInt("Setup", "NoMultiChannelMME", 0) == 0)
    hooks.setUpMultiChannelMme(GetIniLong("Factors", "Flags4", 0x40000));
  if (settingsHooks().updateDrawModeSizes) settingsHooks().updateDrawModeSizes();

  if (hooks.startDiskCache) {
    const auto status = plat::memoryStatus();
    if (!hooks.startDiskCache(status ? status->totalPhysical : 0)) {
      releaseRecord();
      return false;
    }
  }
  MainSettings.MetronomDeviceID = 0;
  MainSettings.MetronomChannel = 9;
  MainSettings.MetronomNote1 = 37;
  MainSettings.MetronomNote2 = 37;
  MainSettings.MetronomVelocity1 = 127;
  if (hooks.startPlayback && !hooks.startPlayback()) {
    if (hooks.stopEngineThreads) hooks.stopEngineThreads();
    releaseRecord();
    return false;
  }
  base->sb_MixerConstants[0] = 0.25f;
  base->sb_MixerConstants[1] = 0.5f;
  base->sb_MixerConstants[2] = 1.0f;
  base->sb_MixerConstants[3] = 2.0f;
  return InitProjectLayouts();
}

void FreeSystemBase() {
  if (!SysBase) return;
  if (sampleStoreHooks().stopEngineThreads) sampleStoreHooks().stopEngineThreads();
  releaseRecord();
}

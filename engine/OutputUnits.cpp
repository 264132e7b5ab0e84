#include "engine/OutputUnits.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "DSP/Dither.h"
#include "core/KeyState.h"
#include "core/ShellHooks.h"
#include "core/MainThread.h"
#include "core/ProjectLifecycle.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "engine/DeviceLayer.h"
#include "engine/EngineServices.h"
#include "engine/OutputDevices.h"
#include "engine/PlayPosition.h"
#include "engine/PlayPositionFollow.h"
#include "engine/PlaySpeed.h"
#include "engine/PlaybackControl.h"
#include "engine/PlaybackThread.h"
#include "engine/TrackAudibility.h"
#include "engine/VipUnitSetup.h"
#include "platform/audio/WaveDevice.h"
#include "platform/base/Time.h"

using namespace plat;

std::atomic<int> StopInProgress{0};
std::atomic<int> MultiUnitMode{0};
std::atomic<int> UnitsClosed{0};
std::atomic<int> PlayToggleState{0};
std::atomic<int> PlaybackAbort{0};
std::atomic<int> PreviewWithoutCursor{0};

namespace {

PlaybackServices gPlaybackServices;

constexpr int kSlack = 1000;

// The staging and render buffers of SystemBase, shared by all units and
// allocated once (main thread only).
struct SharedBuffers {
  uint8_t* staging[2] = {nullptr, nullptr};
  int stagingBytes[2] = {0, 0};
  uint8_t* render = nullptr;
  int renderBytes = 0;
} gShared;

uint8_t* sharedBuffer(uint8_t*& slot, int& have, int bytes) {
  if (slot && have >= bytes) return slot;
  std::free(slot);
  slot = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(bytes) + kSlack));
  have = slot ? bytes : 0;
  return slot;
}

bool validProject(ProjektInfo* p) {
  return p && (p->pi_Kind == kProjektKindWave || p->pi_Kind == kProjektKindVip);
}

int groupPairs(const PlayUnit* u) {
  const OutputDeviceEntry* e = GetWaveOutEntry(u->deviceIndex);
  if (!e) return 0;
  if (e->groupFlags & kGroupLeader) return e->pairCount;
  if (e->groupFlags & kGroupVirtualPair) {
    const OutputDeviceEntry* lead = GetWaveOutEntry(e->partnerIndex);
    return lead ? lead->pairCount : 0;
  }
  return 0;
}

int unitRingBytes(const PlayUnit* u) {
  if ((u->flags & 0x20) && !IsAsioMode()) return (1 + groupPairs(u)) * 2 * u->bufferBytes;
  return 2 * u->bufferBytes;
}

void showError(uint32_t id, const char* fallback, const char* device, const char* reason) {
  const std::string text =
      FormatTextArgs(LoadTextById(id, fallback), {device ? device : "", reason ? reason : ""});
  MessageBoxText(text.c_str(), kMbOk | kMbIconError);
}

void deviceName(int device, char* out, int size) {
  WAVEOUTCAPS caps;
  if (DLLwaveOutGetDevCaps(device, &caps) == MMSYSERR_NOERROR)
    std::snprintf(out, static_cast<size_t>(size), "%s", caps.szPname);
  else
    std::snprintf(out, static_cast<size_t>(size), "#%d", device);
}

void freeUnitMemory(PlayUnit* u) {
  for (int i = 0; i < kMaxUnitBuffers; ++i) {
    std::free(u->waveHeaders[i]);
    u->waveHeaders[i] = nullptr;
    std::free(u->bufferRecords[i]);
    u->bufferRecords[i] = nullptr;
    std::free(u->ringBuffers[i]);
    u->ringBuffers[i] = nullptr;
  }
  u->flags &= ~0x10u;
  std::free(u->speedScratch);
  u->speedScratch = nullptr;
  u->channelBuffers[0] = u->channelBuffers[1] = nullptr;
  u->channelBufferBytes[0] = u->channelBufferBytes[1] = 0;
  u->sharedRenderBuffer = nullptr;
}

// The common part of the preview and file opens.
void setupSimpleUnit(PlayUnit* u, int device, void* window, int channels, int bufferCount, int rate,
                     int playMode, ProjektInfo* project) {
  UnitsClosed.store(0);
  SetPlayProject(project);
  u->sampleRate = rate;
  u->project = project;
  u->bitsPerSample = 16;
  u->bytesPerSample = 2;
  u->sourceBytesPerSample = 2;
  u->trackCount = 0;
  u->deviceIndex = MapOutputDevice(device);
  u->notifyWindow = window;
  u->bufferCount = std::clamp(bufferCount, 1, kMaxUnitBuffers);
  u->channels = channels;
  u->playMode = playMode;
  u->busIndex = device;
  u->projectFlags = 0;
  u->underrunCount = 0;
  u->firstChannel = 0;
  u->endChannel = project ? project->pi_Mode : 0;
  u->maxBuffers = u->lastReportedBuffers = -1;
  u->outputCounter = u->readPosition = u->unitPosition = 0;
  u->endState = 0;
  u->sampleKind = 0;
  u->speedFraction16 = u->speedFraction = 0;
  u->countdown = 0;
  u->startPosition = 0;
  u->loadStamp = 0;
  u->loadSamples = 0;
  u->loadTimeMs = 0;
  u->dspLoad = 0;
  u->heardPosition = -1;
  for (auto*& r : u->ringBuffers) r = nullptr;
}

void resetTiming(PlayUnit* u) {
  u->bufferMs =
      u->sampleRate > 0
          ? static_cast<int>(static_cast<int64_t>(u->framesToRender) * 1000 / u->sampleRate)
          : 0;
  if (u->bufferMs <= 0) u->bufferMs = 1;
}

}  // namespace

PlaybackServices& playbackServices() { return gPlaybackServices; }

void ShowEngineStatusText(const char* text, int pane, uint32_t kind) {
  if (!IsMainThread() && shellHook().MainThreadId() != 0) {
    PostEngineStatusText(text, kind ? kind : static_cast<uint32_t>(pane));
    return;
  }
  RememberStatusText(text, pane);
  if (gPlaybackServices.statusText) gPlaybackServices.statusText(text, pane, kind);
}

void NumberOutputUnits() {
  SetPlayUnitTable(PlayUnits, sizeof PlayUnits);
  for (int i = 0; i < kPlayUnitCount; ++i) {
    PlayUnits[i].unitIndex = i;
    PlayUnits[i].heardPosition = -1;
    ResetAsioPlayQueue(&PlayUnits[i]);
  }
}

int ConfiguredBufferCount() { return std::clamp(MainSettings.BufferNumber, 1, kMaxUnitBuffers); }

int UnitFramesForProject(ProjektInfo* p) {
  if (IsScrubbing()) return MainSettings.TestBuffer;
  if (p->pi_Kind == kProjektKindVip) return MainSettings.StudioBuffer;
  SampleInfo* first = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  const bool realtime = first && !(first->si_Flags & 0x1);
  if (!realtime) return MainSettings.RamBuffer;
  int frames = MainSettings.TestBuffer;
  if (p->pi_SampleRate >= 192000) frames = std::max(frames, 4096);
  return frames;
}

bool ProjectPlaysToOneOutput(ProjektInfo* project) {
  if (!project || project->pi_Kind == kProjektKindWave) return true;
  return !gPlaybackServices.projectOutputCount ||
         gPlaybackServices.projectOutputCount(project) <= 1;
}

int GetTrackOutputDevice(SampleInfo* track) {
  if (!track) return -1;
  return gPlaybackServices.trackOutputDevice ? gPlaybackServices.trackOutputDevice(track) : 0;
}

bool ChooseMixRecordName(const char* base, char* out, int size) {
  std::string name = base ? base : "";
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  if (name.size() >= 2 && std::isdigit(static_cast<unsigned char>(name[name.size() - 1])) &&
      std::isdigit(static_cast<unsigned char>(name[name.size() - 2])))
    name.resize(name.size() - 2);
  for (int i = 0; i < 100; ++i) {
    char candidate[1024];
    std::snprintf(candidate, sizeof candidate, "%s%02d.HDP", name.c_str(), i);
    if (gPlaybackServices.isProjectNameOpen && gPlaybackServices.isProjectNameOpen(candidate))
      continue;
    std::snprintf(out, static_cast<size_t>(size), "%s", candidate);
    return true;
  }
  return false;
}

namespace {

// Mix recording of a virtual project's output into a new wave project.
// 1 go on (with or without a target), 0 the open fails.
int prepareMixRecording(PlayUnit* u, ProjektInfo* project) {
  u->mixRecordTarget = nullptr;
  PlaybackServices& s = gPlaybackServices;
  if (project->pi_Kind != kProjektKindVip || !s.masterRecordsOutput ||
      !s.masterRecordsOutput(project, u))
    return 1;
  std::string name = std::string(project->pi_Name) + ".HDP";
  // A project of that name goes through the normal close, with its save
  // question; when it stays open the name gets a number.
  if (s.isProjectNameOpen && s.isProjectNameOpen(name.c_str()) && s.closeProjectByName)
    s.closeProjectByName(name.c_str());
  char chosen[1024];
  if (s.isProjectNameOpen && s.isProjectNameOpen(name.c_str())) {
    if (!ChooseMixRecordName(name.c_str(), chosen, sizeof chosen)) {
      MessageBoxText(
          "All hundred file names for recording the mix are in use by open projects.\n"
          "The mix is not recorded; close some of them to record it.",
          kMbOk | kMbIconWarning);
      return 1;
    }
    name = chosen;
  }
  if (!s.newMixRecordProject) return 1;
  ProjektInfo* target = s.newMixRecordProject(project, name.c_str());
  if (!target) return 0;
  u->mixRecordTarget = target;
  return 1;
}

// Opens the unit's device for buffers of `frames` frames: the stream's
// periods are no longer than the buffers, so even small buffers are drained
// one at a time.
int openUnitDeviceFor(PlayUnit* u, int frames) {
  plat::setWaveOutBufferFrames(frames > 0 ? static_cast<uint32_t>(frames) : 0);
  return OpenUnitDevice(u);
}

}  // namespace

int OpenUnitDevice(PlayUnit* u) {
  const plat::WaveFormat format = plat::WaveFormat::pcm(static_cast<uint32_t>(u->sampleRate),
                                                        static_cast<uint16_t>(u->channels),
                                                        static_cast<uint16_t>(u->bitsPerSample));
  char name[64];
  deviceName(u->deviceIndex, name, sizeof name);
  MMRESULT r = DLLwaveOutOpen(u, nullptr, u->deviceIndex, &format, WAVE_FORMAT_QUERY, 0);
  if (r != MMSYSERR_NOERROR) {
    char reason[300];
    waveOutGetErrorText(r, reason, sizeof reason);
    showError(21230, "Das Waveform-Device '%s' kann dieses Format nicht wiedergeben! \nGrund:\n%s",
              name, reason);
    return 0;
  }
  HWAVEOUT handle = nullptr;
  r = DLLwaveOutOpen(u, &handle, u->deviceIndex, &format, 0, 0);
  if (r != MMSYSERR_NOERROR) {
    char reason[300];
    waveOutGetErrorText(r, reason, sizeof reason);
    if (r == WAVERR_BADFORMAT && u->bitsPerSample > 16) {
      const std::string text = FormatTextArgs(
          LoadTextById(21359,
                       "Das Waveform-Device '%s' kann nicht für die Wiedergabe geöffnet "
                       "werden!\nGrund:\n%s"),
          {name, LoadTextById(2134,
                              "Wahrscheinlich wird der 24 Bit Output-Modus nicht "
                              "unterstützt.\nSoll er deaktivert werden?")});
      if (TwoReq(text.c_str(), 1156, 21368, nullptr, 0) == 1) MainSettings.Flags2 |= 0x200;
    } else {
      showError(21359,
                "Das Waveform-Device '%s' kann nicht für die Wiedergabe geöffnet "
                "werden!\nGrund:\n%s",
                name, reason);
    }
    return 0;
  }
  u->deviceHandle = handle;
  // Outside multi-unit mode the unit that opened a group is its master; a
  // leader device opened plainly (two channels) has no group buffers to merge.
  if (!MultiUnitMode.load() && (u->flags & 0x40) && !IsAsioMode()) u->flags |= 0x20;
  if (!(u->flags & 0x40)) u->flags &= ~0x20u;
  return 1;
}

int AllocUnitBuffers(PlayUnit* u) {
  const bool device = u->deviceIndex >= 0;
  for (int i = 0; i < u->bufferCount; ++i) {
    if (device && !u->waveHeaders[i]) {
      u->waveHeaders[i] = static_cast<WAVEHDR*>(std::calloc(1, sizeof(WAVEHDR)));
      u->bufferRecords[i] =
          static_cast<PlayBufferRecord*>(std::calloc(1, sizeof(PlayBufferRecord)));
      if (!u->waveHeaders[i] || !u->bufferRecords[i]) return CloseAudioOutUnit(u), 0;
    }
    if (device) {
      PlayBufferRecord* rec = u->bufferRecords[i];
      *rec = PlayBufferRecord{};
      rec->size = sizeof(PlayBufferRecord);
      rec->unit = u;
      rec->ringIndex = static_cast<int16_t>(i);
      rec->header = u->waveHeaders[i];
      *u->waveHeaders[i] = WAVEHDR{};
      u->waveHeaders[i]->dwUser = reinterpret_cast<DWORD_PTR>(rec);
    }
    if (!u->ringBuffers[i]) {
      u->ringBuffers[i] =
          static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(unitRingBytes(u)) + kSlack));
      if (!u->ringBuffers[i]) return CloseAudioOutUnit(u), 0;
      if ((u->flags & 0x20) && !IsAsioMode()) u->flags |= 0x10;
    }
    if (device) {
      WAVEHDR* h = u->waveHeaders[i];
      h->lpData = reinterpret_cast<char*>(u->ringBuffers[i]);
      u->bufferRecords[i]->device = u->deviceHandle;
      u->bufferRecords[i]->data = u->ringBuffers[i];
      h->dwBufferLength = static_cast<DWORD>(u->bufferBytes);
      if ((u->flags & 0x10) && !IsAsioMode())
        h->dwBufferLength =
            static_cast<DWORD>(u->bufferBytes * (1 + groupPairs(u)) * (u->channels == 1 ? 2 : 1));
      if (MMRESULT r = DLLwaveOutPrepareHeader(u, u->deviceHandle, h)) {
        char text[64];
        std::snprintf(text, sizeof text, "E: %ld DN %ld  i#%ld", static_cast<long>(r),
                      static_cast<long>(u->deviceIndex), static_cast<long>(i));
        ShowEngineStatusText(text, 1, 1);
      }
    }
  }
  const size_t scratch = static_cast<size_t>(4 * u->bufferBytes) + kSlack;
  const bool wantScratch =
      (u->project && u->project->pi_Kind == kProjektKindWave && u->playMode == 1) ||
      u->sourceBytesPerSample == 4;
  if (wantScratch && !u->speedScratch) {
    u->speedScratch = static_cast<uint8_t*>(std::calloc(1, scratch));
    if (!u->speedScratch) return CloseAudioOutUnit(u), 0;
  }
  return 1;
}

int OpenProjectOutUnit(PlayUnit* u, ProjektInfo* project, int device, void* notifyWindow,
                       unsigned requestFlags) {
  if (!u || !validProject(project) || project->pi_Length == 0) return 0;
  if (u->deviceHandle && !(u->flags & 0x40)) return 0;
  UnitsClosed.store(0);
  SetPlayProject(project);
  u->project = project;
  u->playMode = 1;
  u->speedFraction16 = u->speedFraction = 0;
  u->endState = 0;
  u->playFlags = project->pi_PlayMode;
  u->flags &= ~(0x1u | 0x3F00u);
  u->stateBits = 0;
  if (u->clockMaster) ResetEngineClock(project->pi_SampleRate);
  u->outputCounter = u->readPosition = u->unitPosition = u->startPosition = 0;
  u->countdown = 0;
  u->bufferRecordIndex = 0;
  u->loadStamp = 0;
  u->loadSamples = 0;
  u->loadTimeMs = 0;
  u->dspLoad = 0;
  u->heardPosition = -1;
  u->cursorPosition = -1;
  if (project->pi_Kind == kProjektKindVip) {
    u->firstChannel = 0;
    u->endChannel = project->pi_Mode;
    u->channels = 2;
  }
  u->deviceIndex = device < 0 ? -1 : MapOutputDevice(device);
  u->busIndex = device;
  u->bitsPerSample = 16;
  u->sampleKind = 0;
  u->bytesPerSample = 2;
  u->sourceBytesPerSample = 2;
  u->sampleRate = project->pi_SampleRate;
  u->trackCount = project->pi_Mode;
  u->projectFlags = project->pi_Flags;
  u->maxBuffers = u->lastReportedBuffers = -1;
  u->notifyWindow = notifyWindow;
  u->underrunCount = 0;
  u->bufferCount = ConfiguredBufferCount();
  u->prerollBuffers = -1;
  if ((requestFlags & 0x40000) && !(requestFlags & 0x80000)) {
    const uint32_t f8 = static_cast<uint32_t>(MainSettings.Flags8);
    const bool topVip =
        project->pi_Kind == kProjektKindVip && !(project->pi_OutputMode & 0x4000000u);
    if (f8 & (topVip ? 0x10000000u : 0x20000000u)) u->prerollBuffers = 50;
  }
  if (project->pi_Kind == kProjektKindWave) {
    SampleInfo* first = reinterpret_cast<SampleInfo*>(ListFirst(&project->pi_Samples));
    const bool stereo = first && (first->si_Flags & kSiStereo);
    u->channels = stereo || project->pi_Mode >= 2 ? 2 : 1;
    u->firstChannel = 0;
    u->endChannel = project->pi_Mode;
  }
  if (u->deviceIndex >= 0 && IsAsioMode()) {
    if (MixFormat.load() == kMixFormatFloat) {
      u->bitsPerSample = 32;
      u->bytesPerSample = 4;
      u->sampleKind = 16;
    }
    ShowEngineStatusText(u->sampleKind == 16 ? "32 Bit ASIO Playback" : "16 Bit ASIO Playback", 2,
                         0x70002);
  } else if (u->deviceIndex >= 0) {
    ShowEngineStatusText("16 Bit Playback", 2, 0x70002);
    const uint32_t f2 = static_cast<uint32_t>(MainSettings.Flags2);
    const uint32_t f6 = static_cast<uint32_t>(MainSettings.Flags6);
    const bool floatMix = MixFormat == 2;
    if (floatMix && !(project->pi_PlayMode & 0x800000u)) {
      auto query = [&](int bits) {
        const plat::WaveFormat f = plat::WaveFormat::pcm(static_cast<uint32_t>(u->sampleRate), 2,
                                                         static_cast<uint16_t>(bits));
        return DLLwaveOutOpen(u, nullptr, u->deviceIndex, &f, WAVE_FORMAT_QUERY, 0) ==
               MMSYSERR_NOERROR;
      };
      if ((f2 & 0x100) && !(f6 & 0x80000000u) && query(32)) {
        u->bitsPerSample = 32;
        u->bytesPerSample = 4;
        u->sampleKind = 5;
        ShowEngineStatusText("32 Bit Playback", 2, 0x70002);
      }
      if (!(f2 & 0x200) && !(f6 & 0x80000000u) && u->sampleKind != 5 && query(24)) {
        u->bitsPerSample = 24;
        u->bytesPerSample = 3;
        u->sampleKind = 4;
        ShowEngineStatusText("24 Bit Playback", 2, 0x70002);
      }
    }
  }
  for (auto*& r : u->ringBuffers) r = nullptr;
  const int frames = UnitFramesForProject(project);
  if (u->deviceIndex >= 0 && !u->deviceHandle && !openUnitDeviceFor(u, frames)) return 0;
  std::atomic_ref<int32_t>(u->state).store(kUnitOpened);
  u->framesPerBuffer = u->framesToRender = frames;
  resetTiming(u);
  u->bufferBytes = u->channels * u->bytesPerSample * frames;
  if (!AllocUnitBuffers(u)) return 0;
  const int played = std::min(u->endChannel - u->firstChannel, 2);
  for (int i = 0; i < std::max(played, 1) && i < 2; ++i) {
    const int bytes = frames * (project->pi_Kind == kProjektKindWave ? 2 : 1) * 8;
    if (!sharedBuffer(gShared.staging[i], gShared.stagingBytes[i], bytes)) {
      CloseAudioOutUnit(u);
      return 0;
    }
    u->channelBufferBytes[i] = bytes;
    u->channelBuffers[i] = gShared.staging[i];
  }
  u->sharedRenderBytes = u->channelBufferBytes[0];
  u->sharedRenderBuffer = reinterpret_cast<float*>(
      sharedBuffer(gShared.render, gShared.renderBytes, u->sharedRenderBytes));
  if (!u->sharedRenderBuffer) {
    CloseAudioOutUnit(u);
    return 0;
  }
  if (project->pi_Kind == kProjektKindVip && !OpenVipUnitBuffers(u)) {
    CloseAudioOutUnit(u);
    return 0;
  }
  if (!prepareMixRecording(u, project)) {
    CloseAudioOutUnit(u);
    return 0;
  }
  return 1;
}

int OpenAudioOutUnit(PlayUnit* u, int device, void* notifyWindow, int channels, int bufferCount,
                     int frames, int rate, int playMode, ProjektInfo* project) {
  if (!u || u->deviceHandle) return 0;
  setupSimpleUnit(u, device, notifyWindow, channels, bufferCount, rate, playMode, project);
  ResetEngineClock(project ? project->pi_SampleRate : rate);
  if (device >= 0) {
    const OutputDeviceEntry* e = GetWaveOutEntry(u->deviceIndex);
    u->flags &= ~0x20u;
    if (!IsAsioMode() && e && (e->groupFlags & kGroupLeader)) u->flags |= 0x20;
    if (!openUnitDeviceFor(u, frames)) return 0;
  }
  std::atomic_ref<int32_t>(u->state).store(kUnitOpened);
  u->framesPerBuffer = u->framesToRender = frames;
  resetTiming(u);
  u->bufferBytes = frames * channels * 2;
  return AllocUnitBuffers(u);
}

int OpenFileOutUnit(PlayUnit* u, int device, void* notifyWindow, int channels, int bufferCount,
                    int frames, int rate, int playMode, ProjektInfo* project, int bits,
                    std::FILE* file, int bytes) {
  if (!u) {
    if (file) std::fclose(file);
    return 0;
  }
  u->project = project;
  if (u->deviceHandle) {
    if (file) std::fclose(file);
    return 0;
  }
  setupSimpleUnit(u, device, notifyWindow, channels, bufferCount, rate, playMode, project);
  if (bits == 32) {
    u->bitsPerSample = 16;
    u->bytesPerSample = 2;
    u->sourceBytesPerSample = 4;
    bytes /= 2;
  } else {
    u->bitsPerSample = bits;
    u->bytesPerSample = std::max(1, bits / 8);
    u->sourceBytesPerSample = u->bytesPerSample;
  }
  if (u->sourceFile) std::fclose(u->sourceFile);
  u->sourceFile = file;
  u->sourceBytesLeft = bytes;
  if (device >= 0 && !openUnitDeviceFor(u, frames)) {
    std::fclose(u->sourceFile);
    u->sourceFile = nullptr;
    return 0;
  }
  std::atomic_ref<int32_t>(u->state).store(kUnitOpened);
  u->framesPerBuffer = u->framesToRender = frames;
  resetTiming(u);
  u->bufferBytes = frames * channels * u->bytesPerSample;
  return AllocUnitBuffers(u);
}

int PreloadAudioOutUnit(PlayUnit* u, int start, unsigned requestFlags) {
  if (!u) return 0;
  if (start <= 0) {
    SetPlaybackAbortFlag(0);
    u->readPosition = u->unitPosition = 0;
    std::atomic_ref<int32_t>(u->queuedBuffers).store(0);
    u->countdown = 0;
    AsyncKeyState(kVkEscape);
    AsyncKeyState(kVkSpace);
    int expected = 0;
    PlayToggleState.compare_exchange_strong(expected, 1);
    u->ringIndex = ConfiguredBufferCount() - 1;
    if (ProjektInfo* p = u->project; p && u->playMode == 1) {
      const RangeInfo& r = p->pi_RangeInfo;
      if (requestFlags & 0xC000)
        u->unitPosition = u->readPosition = std::min(r.ri_Left, r.ri_Right);
      SyncUnitRegion(u, nullptr);
      if (!(p->pi_PlayMode & 0x10)) {
        if (!(requestFlags & 0xC000)) u->readPosition = u->loopStart;
      } else if (!(requestFlags & 0x4000)) {
        u->readPosition = u->loopEnd;
      }
      u->unitPosition = u->startPosition = u->readPosition;
      u->countdown = 0;
    }
    DLLwaveOutPause(u);
  }
  const int first = start < 0 ? 0 : start;
  const int last = start < 0 ? u->bufferCount - 1 : start;
  const bool progress = start < 0 && IsMainThread();
  if (progress) StartProgress(0, u->bufferCount, 21373, 0, 0, 0);
  for (int i = first; i <= last && i < kMaxUnitBuffers; ++i) {
    if (u->deviceIndex < 0) continue;  // a unit without a device queues nothing
    if (!u->waveHeaders[i] || !SendOneBuffer(u->waveHeaders[i], i == 0 ? 1 : 0)) {
      if (progress) EndProgress();
      ResetAudioOutUnit(u);
      CloseAudioOutUnit(u);
      PlayToggleState.store(0);
      return 0;
    }
    if (progress) UpdateProgress(i + 1, 0, 0);
  }
  if (progress) EndProgress();
  std::atomic_ref<int32_t>(u->state).store(kUnitPreloaded);
  return 1;
}

int StartAOU(PlayUnit* u) {
  if (!u) return 0;
  if (std::atomic_ref<int32_t>(u->state).load() != kUnitPreloaded) {
    ShowEngineStatusText("StartAOU: Unit is not PreLoaded", 1, 1);
    return 1;
  }
  PlaybackRunning.store(1);
  DLLwaveOutRestart(u);
  if (u->clockMaster) {
    EngineClock.stamp.store(tickCountMs());
    EngineClock.position.store(0);
    EngineClock.ms.store(0.0);
    EngineClock.rate.store(u->sampleRate > 0 ? u->sampleRate : 44100);
  }
  std::atomic_ref<int32_t>(u->state).store(kUnitStarted);
  return 1;
}

void StopAudioOutUnit(PlayUnit* u) {
  if (!u) return;
  if (u->project && !validProject(u->project)) u->project = nullptr;
  if (PlaybackRunning.load() || RecordingRunning.load() ||
      std::atomic_ref<int32_t>(u->state).load() == kUnitStarted) {
    SetPlaybackAbortFlag(1);
    std::atomic_ref<int64_t>(u->heardPosition).store(-1);
    if (u->deviceHandle) {
      WaitPlaybackThreadIdle(1000);
      DLLwaveOutReset(u);
    }
    std::atomic_ref<int32_t>(u->state).store(kUnitStopped);
    if (u->project) UpdatePlayCursor(u, 1);
  }
  if (PlaybackServices& s = gPlaybackServices; u->mixRecordTarget && s.masterRecordsOutput &&
                                               u->project && s.masterRecordsOutput(u->project, u)) {
    PlaybackRunning.store(0);
    u->mixRecordTarget = nullptr;
  }
}

void ResetAudioOutUnit(PlayUnit* u) {
  if (!u) return;
  if (u->project && !validProject(u->project)) u->project = nullptr;
  if (u->deviceHandle) {
    WaitPlaybackThreadIdle(1000);
    DLLwaveOutReset(u);
  }
  if (PlaybackRunning.load()) {
    if (u->project) UpdatePlayCursor(u, 1);
    std::atomic_ref<int32_t>(u->state).store(kUnitReset);
  }
  u->mixRecordTarget = nullptr;
}

int CloseAudioOutUnit(PlayUnit* u) {
  if (!u) return 0;
  if (PlaybackRunning.load() || RecordingRunning.load()) StopAudioOutUnit(u);
  if (u->project && !validProject(u->project)) u->project = nullptr;
  if (u->deviceHandle) {
    WaitPlaybackThreadIdle(1000);
    DLLwaveOutReset(u);
    for (int i = 0; i < kMaxUnitBuffers; ++i)
      if (u->waveHeaders[i]) DLLwaveOutUnprepareHeader(u, u->deviceHandle, u->waveHeaders[i]);
    if (MMRESULT r = DLLwaveOutClose(u)) {
      char reason[300];
      waveOutGetErrorText(r, reason, sizeof reason);
      const std::string text = FormatTextArgs(
          LoadTextById(21358,
                       "Das Waveform-Device für die Wiedergabe  kann nicht geschlossen "
                       "werden!\nGrund:\n%s"),
          {reason});
      MessageBoxText(text.c_str(), kMbOk | kMbIconError);
      return 0;
    }
    u->deviceHandle = nullptr;
  }
  std::atomic_ref<int32_t>(u->queuedBuffers).store(0);
  CloseVipUnitBuffers(u);
  freeUnitMemory(u);
  if (u->sourceFile) {
    std::fclose(u->sourceFile);
    u->sourceFile = nullptr;
  }
  std::atomic_ref<int32_t>(u->state).store(kUnitClosed);
  u->flags &= ~0x100u;
  return 1;
}

int CloseAllAudioOutUnits() {
  int rounds = 0;
  while (!AreOutUnitsIdle() && rounds < 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PumpPlaybackMessages();
    ++rounds;
  }
  if (rounds >= 20) WriteEngineLog("CloseAllAudioOutUnits: Check for playback stop hangs");
  UnitsClosed.store(1);
  const int count = std::max(1, GetOutputUnitCount());
  int result = 1;
  for (int i = 0; i < count && i < kPlayUnitCount; ++i)
    if (!CloseAudioOutUnit(&PlayUnits[i])) result = 0;
  return result;
}

void ResetAllAudioOutUnits(ProjektInfo* project) {
  const int saved = PlaybackRunning.exchange(0);
  const int count = std::max(1, GetOutputUnitCount());
  for (int i = 0; i < count && i < kPlayUnitCount; ++i)
    if (IsUnitUsedByProject(project, i, 1)) ResetAudioOutUnit(&PlayUnits[i]);
  int rounds = 0;
  for (; rounds < 20; ++rounds) {
    PumpPlaybackMessages();
    if (AreOutUnitsIdle()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (rounds >= 20) WriteEngineLog("ResetAllAudioOutUnits: Check for playback stop hangs");
  PlaybackRunning.store(saved);
}

void StopProjectOutUnits(ProjektInfo* project) {
  const int count = std::max(1, GetOutputUnitCount());
  for (int i = 0; i < count && i < kPlayUnitCount; ++i)
    if (IsUnitUsedByProject(project, i, 1)) StopAudioOutUnit(&PlayUnits[i]);
  WaitPlaybackThreadIdle(1000);
}

PlayUnit* GetMainAudioOutUnit(ProjektInfo* project, int* index) {
  if (!project) return nullptr;
  if (!MultiUnitMode.load()) {
    if (index) *index = 0;
    return &PlayUnits[0];
  }
  const int count = std::max(1, GetOutputUnitCount());
  for (int i = 0; i < count && i < kPlayUnitCount; ++i)
    if (PlayUnits[i].clockMaster) {
      if (index) *index = i;
      return &PlayUnits[i];
    }
  return nullptr;
}

PlayUnit* GetTrackOutUnit(ProjektInfo* project, SampleInfo* track) {
  if (ProjectPlaysToOneOutput(project)) return &PlayUnits[0];
  if (!track || (track->si_Flags & 0x20000)) return nullptr;
  const int device = GetTrackOutputDevice(track);
  return device >= 0 && device < kPlayUnitCount ? &PlayUnits[device] : nullptr;
}

int IsTrackOnUnit(ProjektInfo* project, SampleInfo* track, int device) {
  return ProjectPlaysToOneOutput(project) || GetTrackOutputDevice(track) == device;
}

int IsUnitUsedByProject(ProjektInfo* project, int device, int byState) {
  if (!project) return 1;
  if (ProjectPlaysToOneOutput(project)) return device == 0;
  if (byState)
    return device >= 0 && device < kPlayUnitCount &&
           std::atomic_ref<int32_t>(PlayUnits[device].state).load() != 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    auto* t = reinterpret_cast<SampleInfo*>(n);
    if (t->si_Flags & 0x20000) continue;
    if (IsTrackMuted(project, t, 0)) continue;
    if (GetTrackOutputDevice(t) == device) return 1;
  }
  return 0;
}

int AllUnitsFinished(ProjektInfo* project) {
  const int count = std::max(1, GetOutputUnitCount());
  for (int i = 0; i < count && i < kPlayUnitCount; ++i) {
    if (!IsUnitUsedByProject(project, i, 1)) continue;
    if (std::atomic_ref<int32_t>(PlayUnits[i].endState).load() != 3) return 0;
  }
  return 1;
}

int AreOutUnitsIdle() {
  WaitPlaybackThreadIdle(2000);
  for (PlayUnit& u : PlayUnits)
    if (std::atomic_ref<int32_t>(u.queuedBuffers).load() > 0) return 0;
  return 1;
}

int AnyOutUnitOpen() {
  for (PlayUnit& u : PlayUnits)
    if (u.deviceHandle) return 1;
  return 0;
}

int OutUnitsHaveOpenIdleDevice() {
  WaitPlaybackThreadIdle(2000);
  for (PlayUnit& u : PlayUnits) {
    const int s = std::atomic_ref<int32_t>(u.state).load();
    if (s == kUnitOpened || s == kUnitPreloaded || s == kUnitStarted) return 0;
    if ((s == kUnitStopped || s == kUnitReset) &&
        std::atomic_ref<int32_t>(u.queuedBuffers).load() > 0)
      return 0;
  }
  return AnyOutUnitOpen();
}

PlayUnit* FindPlayingUnitOfBus(int bus) {
  if (!PlaybackRunning.load()) return nullptr;
  for (PlayUnit& u : PlayUnits)
    if (u.busIndex == bus && std::atomic_ref<int32_t>(u.state).load() != 0) return &u;
  return nullptr;
}

int IsBusPlaying(int bus) { return FindPlayingUnitOfBus(bus) ? 1 : 0; }

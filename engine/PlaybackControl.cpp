#include "engine/PlaybackControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "core/AccessLocks.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/DeviceLayer.h"
#include "engine/DiskCache.h"
#include "engine/EngineServices.h"
#include "engine/MultiChannelDevices.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPosition.h"
#include "engine/PlayPositionFollow.h"
#include "engine/PlaybackThread.h"
#include "engine/TrackRender.h"
#include "engine/VipUnitSetup.h"
#include "platform/base/Time.h"

std::atomic<uint32_t> LastTimecodeInTime{0};
std::atomic<int> TimecodeChaseState{0};
std::atomic<int> RecordArmed{0};
std::atomic<uint32_t> MaxPrepareTime{0};
std::atomic<int> LivePreviewState{0};

namespace {

std::mutex gLastFileLock;
std::string gLastPlayedFile;

bool withinTimecode() {
  const uint32_t last = LastTimecodeInTime.load();
  return last != 0 && plat::tickCountMs() - last < 200;
}

int defaultDevice() { return SysBase ? std::max(0, SysBase->sb_OutputDevice) : 0; }

}  // namespace

void SetPlaybackAbortFlag(int value) { PlaybackAbort.store(value); }
void SetPlaybackRunning(int value) { PlaybackRunning.store(value); }

void SetMultiUnitModeFor(ProjektInfo* project) {
  MultiUnitMode.store(
      project && project->pi_Kind != kProjektKindWave && !ProjectPlaysToOneOutput(project) ? 1 : 0);
}

void FlushPositionQueues() {
  if (!SysBase) return;
  CListAccess guard(1, 6);
  SystemBase* base = SysBase;
  if (base->sb_PeakPositionList.head) {
    while (ListNode* n =
               ListRemHeadRaw(&base->sb_PeakPositionList, &base->sb_PeakPositionCount, -2))
      FreePeakPositionListEntry(n, kPositionLogPool);
  }
}

void UpdateLoopRequest(ProjektInfo* project, unsigned* playMode) {
  if (!project || !playMode) return;
  if (*playMode & ~(0x40u | 0x400000u)) return;
  const RangeInfo& r = project->pi_RangeInfo;
  const int64_t a = project->pi_SecondRange[0], b = project->pi_SecondRange[1];
  if (a == b) {
    if (r.ri_Left == r.ri_Right) *playMode |= 0x40;
    return;
  }
  const int64_t small = std::min(r.ri_Left, r.ri_Right);
  if (small == std::min(a, b)) return;
  *playMode |= small >= std::max(a, b) ? 0x4000000u : 0x40u;
}

void ClearRunRequestBits(ProjektInfo* project) {
  if (project) project->pi_PlayMode &= 0xF5C0003Fu;
}

int SnapSampleFileRate(int rate) {
  static constexpr int snaps[][3] = {
      {44090, 44110, 44100}, {47990, 48010, 48000}, {22040, 22060, 22050}, {23990, 24010, 24000}};
  for (const auto& s : snaps)
    if (rate >= s[0] && rate <= s[1]) return s[2];
  return rate;
}

std::string LastPlayedFile() {
  std::lock_guard lock(gLastFileLock);
  return gLastPlayedFile;
}

namespace {

// A start that failed leaves no render set prepared with its effects
// started (chains removed meanwhile would stay aside), unless a unit still
// holds the project's buffers: closing that unit releases the set.
void releaseUnusedRenderSet(ProjektInfo* project) {
  for (const PlayUnit& u : PlayUnits)
    if (u.project == project && u.mixBuffer) return;
  ReleaseVipRenderSet(project);
}

}  // namespace

int PreLoadPlay(ProjektInfo* project, double speed, unsigned requestFlags) {
  (void)speed;
  const uint32_t started = plat::tickCountMs();
  int result = 0;
  const int device = defaultDevice();
  if (project) {
    SetPlayProject(project);
    if (IsAsioMode()) RestartAsioIfStalled();
    if (!AdaptPlaybackSampleRate(0, project->pi_SampleRate, 1)) return 0;
    PreviewWithoutCursor.store(0);
    StopProjectOutUnits(project);
    ResetAllAudioOutUnits(project);
    CloseAllAudioOutUnits();
    FlushPositionQueues();
    ResetSendErrorMark();
    PlayUnit* u0 = &PlayUnits[0];
    if (project->pi_Kind == kProjektKindWave) {
      MultiUnitMode.store(0);
      for (PlayUnit& u : PlayUnits) u.clockMaster = 0;
      u0->clockMaster = 1;
      u0->flags &= ~0x20u;
      const OutputDeviceEntry* e = GetWaveOutEntry(MapOutputDevice(device));
      if (e && (e->groupFlags & kGroupLeader) && !IsAsioMode()) u0->flags |= 0x20;
      PlaybackStartPending.store(1);
      if (HasMidiSourceFlag(project) && !PrepareMidiPlayback(project, 0)) {
        PlaybackStartPending.store(0);
        return 0;
      }
      if (OpenProjectOutUnit(u0, project, device, nullptr, requestFlags)) {
        if (requestFlags & 0x1000) u0->flags |= 0x100;
        result = PreloadAudioOutUnit(u0, -1, requestFlags);
        if (result && !IsAsioMode()) SendAllMultiChannelBuffers();
      }
    } else {
      PlaybackStartPending.store(1);
      SetMultiUnitModeFor(project);
      if (!PrepareVipPlay(project)) {
        WriteEngineLog("PreLoadPlay: the arrangement could not be prepared");
      } else if (!PrepareMidiPlayback(project, 0)) {
        WriteEngineLog("PreLoadPlay: MIDI playback refused to start");
      } else {
        PrefillVipDiskCache(project, requestFlags);
        if (MultiUnitMode.load()) {
          result = PrepareUnitsForProject(project, requestFlags);
        } else {
          for (PlayUnit& u : PlayUnits) u.clockMaster = 0;
          u0->clockMaster = 1;
          if (OpenProjectOutUnit(u0, project, device, nullptr, requestFlags)) {
            result = PreloadAudioOutUnit(u0, -1, requestFlags);
            if (result && !IsAsioMode()) SendAllMultiChannelBuffers();
          }
        }
      }
    }
  }
  if (!result && project && project->pi_Kind == kProjektKindVip) {
    EndDiskCachePlay(project, 0);
    releaseUnusedRenderSet(project);
  }
  const uint32_t elapsed = plat::tickCountMs() - started;
  if (elapsed > MaxPrepareTime.load()) MaxPrepareTime.store(elapsed);
  if (!result) PlaybackStartPending.store(0);
  return result;
}

int PrepareUnitsForProject(ProjektInfo* project, unsigned requestFlags) {
  const int count = std::max(1, GetOutputDeviceCount());
  bool first = true;
  int used[kPlayUnitCount];
  int n = 0;
  for (int i = 0; i < count && i < kPlayUnitCount; ++i) {
    PlayUnits[i].clockMaster = 0;
    if (!IsUnitUsedByProject(project, i, 0)) continue;
    PlayUnits[i].flags &= ~0x40u;
    const OutputDeviceEntry* e = GetWaveOutEntry(MapOutputDevice(i));
    if (e && !IsAsioMode() && (e->groupFlags & kGroupVirtualPair)) PlayUnits[i].flags |= 0x40;
    used[n++] = i;
  }
  if (!IsAsioMode()) ChooseOutputGroupMasters();
  int buffers = 0;
  for (int k = 0; k < n; ++k) {
    PlayUnit* u = &PlayUnits[used[k]];
    u->clockMaster = first ? 1 : 0;
    if (!OpenProjectOutUnit(u, project, used[k], nullptr, requestFlags)) return 0;
    if (first) buffers = u->bufferCount;
    first = false;
  }
  for (int slot = 0; slot < buffers; ++slot)
    for (int k = 0; k < n; ++k)
      if (!PreloadAudioOutUnit(&PlayUnits[used[k]], slot, requestFlags)) return 0;
  if (!IsAsioMode()) SendAllMultiChannelBuffers();
  return 1;
}

void StartProjectOutUnits(ProjektInfo* project, unsigned requestFlags) {
  (void)requestFlags;
  const int count = std::max(1, GetOutputUnitCount());
  for (int i = 0; i < count && i < kPlayUnitCount; ++i)
    if (IsUnitUsedByProject(project, i, 1)) StartAOU(&PlayUnits[i]);
}

void StartPlayback(ProjektInfo* project, unsigned requestFlags) {
  PlaybackLoad.store(-1.0f);
  if (project) {
    ClearCursorFollowPosition();
    if (project->pi_Kind == kProjektKindVip && midiPlayState().midiRunning) StartMidiClock(project);
    if (project->pi_Kind == kProjektKindWave && HasMidiSourceFlag(project) &&
        midiPlayState().midiRunning)
      PlayMidiObjectFromPosition(project, static_cast<int>(std::min<int64_t>(
                                              project->pi_RangeInfo.ri_Left, INT32_MAX)),
                                 -1);
    if (MultiUnitMode.load())
      StartProjectOutUnits(project, requestFlags);
    else
      StartAOU(&PlayUnits[0]);
    StartAsioPlayback(project, requestFlags);
  }
  PlaybackStartPending.store(0);
}

int StartProjectPlayback(ProjektInfo* project, unsigned requestFlags) {
  if (!project) return 0;
  if (!PlaybackRunning.load() && !(requestFlags & 0x8000) && withinTimecode()) {
    if (!RecordArmed.load()) TimecodeChaseState.store(0);
    return 0;
  }
  project->pi_PlayMode &= ~0x400000u;
  if (!PreLoadPlay(project, 1.0, requestFlags)) return 0;
  StartPlayback(project, requestFlags);
  return 1;
}

void TogglePlayback(ProjektInfo* project, int moveRangeFirst, int sixteenBit) {
  (void)moveRangeFirst;
  if (PlayToggleState.load() == 1) {
    StopPlayback(0x11);
    return;
  }
  if (PlayToggleState.load() == 2) {
    PlayToggleState.store(0);
    return;
  }
  if (PlaybackRunning.load() || !project) {
    StopPlayback(0x10);
    return;
  }
  project->pi_PlayMode = sixteenBit ? 0x800008u : 8u;
  SetPlayProject(project);
  if (PreLoadPlay(project, 1.0, 1)) StartPlayback(project, 0);
}

int MySpace(ProjektInfo* project, int waitForStart) {
  (void)waitForStart;
  const int toggle = PlayToggleState.load();
  if (toggle == 1) {
    StopPlayback(0x11);
    return 0;
  }
  if (toggle == 2) {
    PlayToggleState.store(0);
    return 2;
  }
  if (!PlaybackRunning.load() && project) {
    ClearRunRequestBits(project);
    if (withinTimecode()) {
      if (!RecordArmed.load()) TimecodeChaseState.store(0);
      return 0;
    }
    project->pi_PlayMode &= ~0x400000u;
    if (PreLoadPlay(project, 1.0, 1)) {
      StartPlayback(project, 0);
      return 1;
    }
    if (static_cast<uint32_t>(GetIniValue(0)) & 0x100u)
      WriteEngineLog("MySpace:  PreLoadPlay failed");
    return 0;
  }
  StopPlayback(0x10);
  return 0;
}

void FinishPlaybackStop(ProjektInfo* project, unsigned stopFlags) {
  if (MultiUnitMode.load())
    StopProjectOutUnits(project);
  else
    StopAudioOutUnit(&PlayUnits[0]);
  WaitPlaybackThreadIdle(1000);
  if (project && (project->pi_Kind == kProjektKindVip || midiPlayState().midiRunning))
    StopMidiPlayback(project);
  if (project && project->pi_Kind == kProjektKindVip)
    EndDiskCachePlay(project, (stopFlags & 0x20) ? 1 : 0);
  PlaybackRunning.store(0);
  RecordingRunning.store(0);
  PlaybackStartPending.store(0);
}

void StopPlayback(unsigned stopFlags) {
  if (stopFlags & 0x2) PlayToggleState.store(0);
  ProjektInfo* project = GetPlayOrActiveProject();
  if (PlaybackRunning.load() || RecordingRunning.load() ||
      std::atomic_ref<int32_t>(PlayUnits[0].state).load() == kUnitStarted) {
    StopInProgress.store(1);
    const int64_t stop = project ? GetPlayCursor(project) : -1;
    const int64_t heard = std::atomic_ref<int64_t>(PlayUnits[0].heardPosition).load();
    SetPlaybackAbortFlag(1);
    // A recording along with a virtual project in a record mode ("Flags"
    // 0x4, 0x8 or 0x200) stops with it, unless the caller keeps it (0x40).
    if (RecordingRunning.load() && project && project->pi_Kind == kProjektKindVip &&
        (static_cast<uint32_t>(MainSettings.Flags) & 0x20Cu) && !(stopFlags & 0x40) &&
        playbackServices().stopRecordingRun)
      playbackServices().stopRecordingRun(project, 0);
    if (!MultiUnitMode.load()) {
      std::atomic_ref<int64_t>(PlayUnits[0].heardPosition).store(-1);
    }
    FinishPlaybackStop(project, stopFlags);
    // The cursor stays where playback stopped when asked to.
    const bool atCurrent = (stopFlags & 0x10) && (MainSettings.Flags5 & 0x1);
    if (project && (atCurrent || (stopFlags & 0x8)) && !(stopFlags & 0x20)) {
      const RangeInfo& r = project->pi_RangeInfo;
      const int64_t at = heard >= 0 ? heard : stop;
      if ((r.ri_Left == r.ri_Right || (stopFlags & 0x80)) && at >= 0)
        SetPlayCursor(project, at, 0, -1);
    }
    StopInProgress.store(0);
  }
  if (stopFlags & 0x1) PlayToggleState.store(0);
  PreviewWithoutCursor.store(0);
}

int StopAudioOutUnits(unsigned stopFlags) {
  if (stopFlags & 0x2) PlayToggleState.store(0);
  PreviewWithoutCursor.store(0);
  int result = 0;
  if (PlaybackRunning.load() ||
      std::atomic_ref<int32_t>(PlayUnits[0].state).load() == kUnitStarted) {
    std::atomic_ref<int64_t>(PlayUnits[0].heardPosition).store(-1);
    StopAudioOutUnit(&PlayUnits[0]);
    PlaybackRunning.store(0);
    PlaybackStartPending.store(0);
    WaitPlaybackThreadIdle(1000);
    result = CloseAllAudioOutUnits();
  }
  if (stopFlags & 0x1) PlayToggleState.store(0);
  return result;
}

int PlayPreviewSource(ProjektInfo* project, void* notifyWindow, char playMode, int channels,
                      int rate, int noStart) {
  if (!project) return 0;
  SetMultiUnitModeFor(project);
  CloseAllAudioOutUnits();
  FlushPositionQueues();
  if (rate <= 0) rate = project->pi_SampleRate;
  if (!OpenAudioOutUnit(&PlayUnits[0], defaultDevice(), notifyWindow, channels,
                        ConfiguredBufferCount(), MainSettings.RealTimeBufferSize, rate,
                        static_cast<unsigned char>(playMode), project))
    return 0;
  PlaybackStartPending.store(1);
  int result = 0;
  if (PreloadAudioOutUnit(&PlayUnits[0], -1, 0)) {
    if (!IsAsioMode()) SendAllMultiChannelBuffers();
    if (!noStart) {
      StartAOU(&PlayUnits[0]);
      LivePreviewState.store(1);
      result = 0;
    } else {
      result = noStart;
    }
  }
  PlaybackStartPending.store(0);
  PreviewWithoutCursor.store(playMode == 39 || playMode == 102 ? 0 : 1);
  return result;
}

int StartFilePlayback(ProjektInfo* project, void* window, int playMode, int channels, int bits,
                      std::FILE* file, int rate, int bytes) {
  CloseAllAudioOutUnits();
  FlushPositionQueues();
  ResetSendErrorMark();
  PlayUnit* u = &PlayUnits[0];
  for (PlayUnit& other : PlayUnits) other.clockMaster = 0;
  u->clockMaster = 1;
  if (!OpenFileOutUnit(u, defaultDevice(), window, channels, ConfiguredBufferCount(),
                       MainSettings.RealTimeBufferSize, rate, playMode, project, bits, file, bytes))
    return 0;
  if (!PreloadAudioOutUnit(u, -1, 0)) return 0;
  if (!IsAsioMode()) SendAllMultiChannelBuffers();
  StartAOU(u);
  return 1;
}

namespace {

struct WaveFileInfo {
  int tag = 0, channels = 1, bits = 8, rate = 22050;
  long dataOffset = 0;
  int dataBytes = 0;
};

uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads the format and the data chunk of a RIFF WAVE file; false when it is
// none or a chunk is damaged.
bool readWaveInfo(std::FILE* f, WaveFileInfo& info) {
  unsigned char head[12];
  if (std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) ||
      std::memcmp(head + 8, "WAVE", 4))
    return false;
  bool haveFormat = false;
  for (;;) {
    unsigned char ch[8];
    if (std::fread(ch, 1, 8, f) != 8) return false;
    const uint32_t size = le32(ch + 4);
    if (!std::memcmp(ch, "fmt ", 4)) {
      unsigned char fmt[16];
      if (size < 16 || std::fread(fmt, 1, 16, f) != 16) return false;
      info.tag = fmt[0] | (fmt[1] << 8);
      info.channels = fmt[2] | (fmt[3] << 8);
      info.rate = static_cast<int>(le32(fmt + 4));
      info.bits = fmt[14] | (fmt[15] << 8);
      haveFormat = true;
      if (std::fseek(f, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR)) return false;
    } else if (!std::memcmp(ch, "data", 4)) {
      if (!haveFormat) return false;
      info.dataOffset = std::ftell(f);
      std::fseek(f, 0, SEEK_END);
      const long available = std::ftell(f) - info.dataOffset;
      info.dataBytes = static_cast<int>(std::min<long>(size, std::max(0L, available)));
      std::fseek(f, info.dataOffset, SEEK_SET);
      return true;
    } else if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR)) {
      return false;
    }
  }
}

void reportUnplayable(const char* path, const char* why) {
  char text[1200];
  std::snprintf(text, sizeof text, "%s:\n%s", why, path);
  MessageBoxText(text, kMbOk | kMbIconError);
}

}  // namespace

int PlaySampleFile(const char* path) {
  if (!path) return 0;
  if (PlaybackRunning.load() && PlayUnits[0].playMode == 1) return 0;
  const bool wasPlaying = PlaybackRunning.load() != 0;
  if (PlayToggleState.load() == 1)
    StopAudioOutUnits(1);
  else if (PlayToggleState.load() == 2)
    PlayToggleState.store(0);
  if (PlaybackRunning.load()) StopAudioOutUnits(0);
  {
    std::lock_guard lock(gLastFileLock);
    if (wasPlaying && gLastPlayedFile == path) return 1;  // the second request only stops it
    gLastPlayedFile = path;
  }
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    reportUnplayable(path, "The sample file cannot be opened");
    return 1;
  }
  WaveFileInfo info;
  const bool wave = readWaveInfo(f, info);
  const bool pcm = wave && info.tag == 1 && (info.bits == 8 || info.bits == 16);
  const bool floats = wave && info.tag == 3 && info.bits == 32;
  if (!(pcm || floats) || info.channels < 1 || info.channels > 2 || info.rate <= 0) {
    std::fclose(f);
    reportUnplayable(path, "The sample file is not a plain PCM wave file this player can play");
    return 1;
  }
  const int rate = SnapSampleFileRate(info.rate);
  if (!StartFilePlayback(nullptr, nullptr, 100, info.channels, info.bits, f, rate,
                         info.dataBytes)) {
    // The unit closed the file; the open showed why the device refused.
    reportUnplayable(path, "The sample file cannot be played");
    return 1;
  }
  char text[1100];
  std::snprintf(text, sizeof text, "Playing file: %s", path);
  ShowEngineStatusText(text, 0, 0);
  return 1;
}

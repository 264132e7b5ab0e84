#include "record/RecordStart.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "MIDI/Metronome.h"
#include "MIDI/MidiPlayback.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/RangeEntries.h"
#include "arranger/model/TrackArming.h"
#include "arranger/model/VipTracks.h"
#include "core/FileNames.h"
#include "core/PathTable.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/ProjectNotifications.h"
#include "core/SettingsSwitches.h"
#include "core/SampleStore.h"
#include "core/SettingsFiles.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/UsageStatistics.h"
#include "core/WaveMode.h"
#include "core/WaveProjectInsert.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/EngineServices.h"
#include "engine/MtcSync.h"
#include "record/MidiRecordLink.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPosition.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "engine/TrackPeakMeters.h"
#include "formats/AudioInterfaces.h"
#include "formats/SoundFileImport.h"
#include "formats/SubSamples.h"
#include "platform/base/Time.h"
#include "project/ObjectSources.h"
#include "project/ProjectFileMarkers.h"
#include "record/InputMonitoring.h"
#include "record/InputUnits.h"
#include "record/LiveInputFeed.h"
#include "record/LiveTakeObjects.h"
#include "record/PunchMarkers.h"
#include "record/PunchRecording.h"
#include "record/RecordCacheWriter.h"
#include "record/RecordDataPath.h"
#include "record/RecordFormat.h"
#include "record/RecordProjects.h"
#include "record/RecordRangeClear.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"
#include "record/TakeFile.h"
#include "record/TakeNames.h"

int RecordDialogOpen = 0;
int KeepTakeQueryOpen = 0;
std::vector<uint32_t> RecordPauseTimes;
std::atomic<int64_t> RecordPunchIn{0};
std::atomic<int64_t> RecordPunchOut{-1};
int RecordTrackCount = 0;
int RecordStartCount = 0;
uint32_t RecordStartTick = 0;
int64_t RecordCommonStart = -1;
int32_t AsioRecordRate = 0;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFlagsVipRecordMode = 0x4;
constexpr uint32_t kFlagsLiveInput = 0x8;
constexpr uint32_t kFlagsRecordWithPlay = 0x200;
constexpr uint32_t kFlagsCreateObjects = 0x400;
constexpr uint32_t kFlags4NoRecordTrackQuery = 0x80;
constexpr uint32_t kPiNoGrouping = 0x2000000;
constexpr uint32_t kRunFlagsStartRunning = 0x10000;
constexpr uint32_t kRunFlagsMonitoring = 0x4;
constexpr uint32_t kUnitTargetsPrepared = 0x2;
constexpr uint32_t kFlags8RecordWithoutPlay = 0x20;
constexpr uint32_t kPlayModeLoop = 0x8;
constexpr uint32_t kPlayModeRecordStart = 0x400000;  // pi_PlayMode: playback of a record start
constexpr uint32_t kSyncExternal = 0x3;              // "SyncFlags": MTC or MIDI clock in
constexpr uint32_t kFlags5SyncSuspended = 0x4000;
constexpr uint32_t kFlags5RecordBehindEnd = 0x10000000;
constexpr uint32_t kRunFlagsKeepWithoutAsking = 0x800000;
constexpr uint32_t kFlagsResampleTo44k = 0x800000;
constexpr uint32_t kFlags2Max16BitDevice = 0x200;  // the device gives 16 bits at most

constexpr uint32_t kPiRecordTarget = 0x1000000;  // chosen as record target in this start
constexpr uint32_t kTrackRecordToRam = 0x20000000;

RecordStartHooks g_hooks;

bool isVip(const ProjektInfo* p) { return p && p->pi_Kind == kProjektKindVip; }
bool g_stopping = false;
// A MIDI recording was started by this record start.
bool g_midiRecording = false;
// Run-time flag: the lost-buffer warning was shown in this run.
bool g_lostBuffersWarned = false;
constexpr uint32_t kFlags4Asio = 0x20000;

// The record project a unit's side records into (its take continues the
// project's wave file), and whether it was loaded only for this recording.
struct RecordTarget {
  ProjektInfo* project = nullptr;
  bool loadedHere = false;
  bool createdHere = false;  // a new take file, opened as the take's project
  // A compressed take: the file a kept take is encoded into (its wave file
  // is only the recording's).
  std::string encodedPath;
};
RecordTarget g_targets[kMaxRecordUnits][2];

RecordTarget& targetOf(const InputDeviceEntry* unit, int k) {
  for (int i = 0; i < kMaxRecordUnits; ++i)
    if (GetRecordUnit(i) == unit) return g_targets[i][k & 1];
  static RecordTarget none;
  none = RecordTarget{};
  return none;
}

// The bits of a take: 32-bit float, 24-bit PCM or 16-bit PCM.
int recordBits() { return (RecordSampleFormat & 0x4) ? 32 : (RecordSampleFormat & 0x2) ? 24 : 16; }

// The wave file a record project plays (empty when it has none).
std::string waveFileOf(ProjektInfo* record) {
  auto* first = record ? reinterpret_cast<SampleInfo*>(ListFirst(&record->pi_Samples)) : nullptr;
  if (!first || !first->si_Extension || !first->si_Extension->se_Path[0]) return {};
  return first->si_Extension->se_Path;
}

// Lets go of a record project loaded only for this recording (a new take
// file's project goes with its file, which the caller deletes).
void releaseTarget(RecordTarget& target) {
  if (target.project) {
    target.project->pi_Flags &= ~kPiRecordTarget;
    if (target.loadedHere) DeleteProjekt(target.project);
  }
  target = RecordTarget{};
}
bool g_pauseStoppedPlay = false;

template <typename F>
void forEachTrack(ProjektInfo* project, F f) {
  int i = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n), ++i) {
    auto* t = reinterpret_cast<SampleInfo*>(n);
    if (t->si_TrackKind & kTrackKindMaster) continue;
    f(t, i);
  }
}

bool armed(const SampleInfo* t) {
  return (t->si_TrackFlags & (kTrackRecordArmed | kTrackRecordDisarmed)) != 0;
}
bool audioArmed(const SampleInfo* t) {
  return (t->si_TrackFlags & kTrackRecordArmed) && !(t->si_TrackFlags & kTrackMidiRecordArmed);
}
uint32_t flagsWord() { return static_cast<uint32_t>(MainSettings.Flags); }

void log(const char* text) { shellHook().WriteLogEntry(text, true, nullptr, nullptr); }

// The start that failed at any step leaves no unit open and no take file.
int endStart(int result) {
  RunFlags.fetch_and(~kRunFlagsStartRunning);
  if (!result) {
    MarkLiveInputTracks(nullptr, false);
    RecordingProject = nullptr;
    RecordDialogOpen = 0;
  }
  return result;
}

// The RAM wave project of a RAM take, named like a take file (".rap"), as
// target k of the unit; null after a log line.
ProjektInfo* newRamTake(InputDeviceEntry* unit, int k, const std::string& folder, int channels,
                        int bits) {
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", unit->ru_TakePath[k]);
  SetExtRAP(name, 1);
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Length = 0;
  r.np_Bits = bits == 16 ? 16 : 32;
  r.np_SampleFlags = kStorageRam | (channels == 2 ? kSiStereo : kSiMono);
  r.np_SampleRate = unit->rate;
  r.np_Name = name;
  r.np_Folder = folder.c_str();
  ProjektInfo* ram = GlobalNewProjekt(&r);
  auto* sample = ram ? reinterpret_cast<SampleInfo*>(ListFirst(&ram->pi_Samples)) : nullptr;
  if (!sample) {
    if (ram) DeleteProjekt(ram);
    char text[400];
    std::snprintf(text, sizeof text, "PrepareTakeFiles: no RAM take project %s", name);
    log(text);
    return nullptr;
  }
  ram->pi_Flags |= kPiRecordTarget;
  const int track = unit->ru_TargetTrack[k];
  unit->ru_SI[k] = sample;
  unit->ru_TargetOn[k] = 1;
  unit->ru_TargetTrack[k] = track;
  unit->ru_TargetProject[k] = nullptr;
  unit->ru_StartSize[k] = unit->ru_WritePos[k] = 0;
  unit->ru_FilePos[k] = unit->ru_Total[k] = unit->ru_StartLen[k] = 0;
  unit->ru_PeakPos[k] = 0;
  std::snprintf(unit->ru_TakePath[k], sizeof unit->ru_TakePath[k], "%s", name);
  return ram;
}

// A RAM take at the stop: kept, its project is as long as what was
// recorded and its objects are placed; discarded, its objects and its
// project go.
PlayListEntry* finishRamSide(InputDeviceEntry* unit, int k, bool keep, int64_t start,
                             ProjektInfo* vip, RecordTarget target, int64_t limit);

// A "Take" range over the frames [from, to) of a take's wave project,
// named with the take's number, and a marker of that name at the take's
// start.
void addTakeRange(ProjektInfo* wave, int64_t from, int64_t to, int number) {
  char takeName[32];
  std::snprintf(takeName, sizeof takeName, "Take%d", number);
  CursorEntryRequest marker;
  marker.position = from;
  marker.name = takeName;
  NewCursorEntry(wave, marker, 0);
  RangeEntryRequest request;
  request.start = from;
  request.end = to;
  request.name = takeName;
  if (MarkerListEntry* range = NewRangeEntry(wave, request)) range->mle_KindFlags |= kRangeKindTake;
}

// The width a record project's take file holds: 24-bit PCM, 32 bits
// (float) or 16 bits.
int fileBitsOf(ProjektInfo* p) {
  const auto* first = reinterpret_cast<const SampleInfo*>(ListFirst(&p->pi_Samples));
  return !first ? 0 : first->si_FileBytes == 3 ? 24 : first->si_Bits;
}

// A record project the recording would go on in: refused (0, with its
// message) when this recording uses it already on the unit's other side
// (337), or when it would take the recording but for its width: 24 or 32
// bits into a 16-bit project (294), 16 bits into a 32-bit one (293). A
// project that differs otherwise is left for a take file of its own.
bool reusedProjectFits(ProjektInfo* p, const InputDeviceEntry* unit, int k, int rate, bool stereo,
                       int bits, const std::string& folder) {
  if (!p) return true;
  if ((p->pi_Flags & kPiRecordTarget) && targetOf(unit, 1 - k).project == p) {
    MessageBoxText(LoadTextById(337, "Das Aufnahmeprojekt wird doppelt verwendet!"),
                   kMbOk | kMbIconError);
    return false;
  }
  const int own = fileBitsOf(p);
  if (own == bits || waveFileOf(p).empty() ||
      !IsRecordProjectReusable(p, rate, stereo ? 1 : 0, own, folder.c_str()))
    return true;
  if (own == 16 && bits > 16) {
    MessageBoxText(
        LoadTextById(294,
                     "Das ausgew\xC3\xA4hlte Projekt enth\xC3\xA4lt 16 Bit Audiodaten. In "
                     "dieses Projekt k\xC3\xB6nnen keine 32 Bit Float Daten gespeichert "
                     "werden."),
        kMbOk | kMbIconError);
    return false;
  }
  if (own == 32 && bits == 16) {
    MessageBoxText(LoadTextById(293,
                                "Das ausgew\xC3\xA4hlte Projekt enth\xC3\xA4lt  32 Bit Float  "
                                "Audiodaten. In dieses Projekt k\xC3\xB6nnen keine 16 Bit Daten "
                                "gespeichert werden."),
                   kMbOk | kMbIconError);
    return false;
  }
  return true;
}

// A kept take of a recording without an arrangement: its wave project gets
// a "Take" range with the number after the highest of the project, writes
// its project file (a disk take; projectName "" for a RAM take), is shown
// and goes into the recent-file list; the unit's next take continues it.
void keepWithoutArrangement(InputDeviceEntry* unit, int k, ProjektInfo* wave,
                            const std::vector<PunchTake>& parts, const std::string& projectName) {
  wave->pi_Flags &= ~kPiRecordTarget;
  for (const PunchTake& part : parts) {
    unit->ru_TakeNo = GetHighestTakeNumber(wave, 0) + 1;
    addTakeRange(wave, part.from, part.to, unit->ru_TakeNo);
  }
  ++wave->pi_Changes;
  if (!projectName.empty()) {
    if (!WriteTakeProjectFile(wave, projectName.c_str())) {
      char line[kPathBytes + 80];
      std::snprintf(line, sizeof line, "UpdateAfterRecording: project file %s not written",
                    projectName.c_str());
      log(line);
    } else {
      std::string folder = wave->pi_Path;
      if (!folder.empty() && folder.back() != '/') folder += '/';
      AddRecentFile((folder + wave->pi_Name).c_str());
    }
  }
  unit->ru_TargetProject[k] = wave;
  ShowRecordProject(wave);
}

PlayListEntry* liveObjectWithId(ProjektInfo* vip, int track, int32_t id) {
  SampleInfo* t = GetVipTrack(vip, track);
  for (ListNode* n = t ? ListFirst(&t->si_Objects) : nullptr; n; n = ListNext(n)) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (o->ple_Kind == kEntryObject && o->ple_Id == id) return o;
  }
  return nullptr;
}

// Finishes (keep) or drops one side of a unit; the object made or null.
// A take that continued a record project grows that project on keep and
// gives its file back the earlier data on discard; a new take file is
// opened as a wave project on keep and deleted on discard.
// The takes of target k in the file's frames [earlier, frames): with
// punches the punched parts (one per pass in loop recording), each at its
// punch-in position; without, what this recording added, at the common
// start.
// A take without punches is at most `limit` frames long (-1: no limit).
std::vector<PunchTake> collectParts(InputDeviceEntry* unit, int k, int64_t earlier, int64_t frames,
                                    int64_t start, int64_t limit) {
  if (unit->ru_Punch[k].state == kPunchTakeRunning) FinishTake(unit, k);
  std::vector<PunchTake> parts;
  if (unit->ru_Punch[k].state == kPunchTakeFinished) {
    for (PunchTake t : GetPunchTakes(unit, k)) {
      t.from = std::clamp<int64_t>(t.from, earlier, frames);
      t.to = std::clamp<int64_t>(t.to, t.from, frames);
      if (t.to > t.from) parts.push_back(t);
    }
  } else if (frames > earlier) {
    const int64_t to = limit >= 0 ? std::min(frames, earlier + limit) : frames;
    if (to > earlier) parts.push_back({earlier, to, start, 0, unit->ru_TakeObjectId[k]});
  }
  return parts;
}

// Places the takes' objects of the current project (the take's wave
// project) on the track and gives each a "Take" range; the last object.
PlayListEntry* placeParts(ProjektInfo* vip, int track, std::vector<PunchTake>& parts,
                          int64_t frames, const char* name, uint32_t colour) {
  ProjektInfo* wave = SysBase->sb_CurrentProjekt;
  PlayListEntry* last = nullptr;
  for (PunchTake& part : parts) {
    // The take range in the record project, named with the next "Take"
    // number.
    if (part.number <= 0) part.number = GetHighestTakeNumber(vip, 1) + 1;
    addTakeRange(wave, part.from, part.to, part.number);
    // The take's live object stays (moved to the take's start); one that
    // a later pass replaced is not made again. A take without one replaces
    // what lies under it on the track.
    PlayListEntry* object = nullptr;
    if (part.objectId) {
      object = liveObjectWithId(vip, track, part.objectId);
      if (!object) continue;
      object->ple_StartZeit = part.start;
    } else {
      ClearRecordRangeOnTracks(vip, track, 1, part.start, part.from, part.to, 0);
      object = InsertWaveProjectObject(vip, part.start, track, 0, static_cast<int>(colour), 0, name,
                                       0, nullptr, 1, 0, 0);
    }
    if (object && (part.from != 0 || part.to != frames || part.objectId)) {
      // The source range in the object's units, as the insert scales it when
      // the take's rate is not the arrangement's.
      const double factor = object->ple_RateFactor > 0 ? double(object->ple_RateFactor) : 1.0;
      object->ple_SourceStart = std::llround(part.from / factor);
      object->ple_SourceEnd = std::llround(part.to / factor);
      object->ple_EndZeit =
          object->ple_StartZeit + (object->ple_SourceEnd - object->ple_SourceStart);
      object->ple_SavedRanges[2] = static_cast<int64_t>(object->ple_SourceStart * factor + 0.5);
      object->ple_SavedRanges[3] = static_cast<int64_t>(object->ple_SourceEnd * factor + 0.5);
    }
    if (object) last = object;
  }
  return last;
}

// A kept compressed take: its wave file is copied through the record
// format's exporter into the take's file and goes; the take's file is
// opened as the take's project, whose objects are placed and whose project
// file (".HMP", ...) is written. A take file no reader opens stays, without
// object.
PlayListEntry* finishEncodedSide(InputDeviceEntry* unit, int k, RecordTarget& target,
                                 const std::string& wavePath, std::vector<PunchTake>& parts,
                                 ProjektInfo* vip, int64_t frames, int channels) {
  const std::string encoded = target.encodedPath;
  ProjektInfo* wave = target.project ? target.project : LoadWaveFileAsProject(wavePath.c_str());
  bool encodedOk = false;
  if (wave) {
    // The take's project was opened on the empty file: it gets the frames.
    if (auto* sample = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples)))
      if (SetSampleSize(sample, frames * channels, 0, 1)) wave->pi_Length = frames;
    encodedOk = EncodeTake(wave, encoded) != 0;
  }
  if (wave && wave != target.project) DeleteProjekt(wave);
  releaseTarget(target);
  target.project = nullptr;
  std::error_code ec;
  char line[2 * kPathBytes + 80];
  if (!encodedOk) {
    // The recording stays as the wave file it is: nothing recorded is lost.
    fs::remove(encoded, ec);
    std::snprintf(line, sizeof line, "UpdateAfterRecording: take %s not encoded, kept as %s",
                  encoded.c_str(), wavePath.c_str());
    log(line);
    return nullptr;
  }
  fs::remove(wavePath, ec);
  char open[kPathBytes];
  std::snprintf(open, sizeof open, "%s", encoded.c_str());
  // Wave, MP3, Ogg Vorbis and FLAC takes are opened again.
  const bool reloadable = RecordEncoderKind == kExportWave || RecordEncoderKind == kExportMp3 ||
                          RecordEncoderKind == kExportOggVorbis || RecordEncoderKind == kExportFlac;
  ProjektInfo* take = reloadable ? LoadSoundFile(open, 0, kLoadHdAndSoundFiles, 0, nullptr, nullptr,
                                                 nullptr, 0, 0, 0)
                                 : nullptr;
  if (take && !vip) {
    keepWithoutArrangement(unit, k, take, parts,
                           fs::path(encoded).stem().string() + RecordProjectExtension());
    return nullptr;
  }
  if (!take || !vip || !SysBase) {
    std::snprintf(line, sizeof line, "UpdateAfterRecording: take %s kept without object",
                  encoded.c_str());
    log(line);
    return nullptr;
  }
  // The encoded file may be a little longer or shorter than the recording.
  for (PunchTake& part : parts) {
    part.objectId = 0;
    part.to = std::min(part.to, take->pi_Length);
    part.from = std::min(part.from, part.to);
  }
  std::erase_if(parts, [](const PunchTake& p) { return p.to <= p.from; });
  const int track = unit->ru_TargetTrack[k];
  ProjektInfo* current = SysBase->sb_CurrentProjekt;
  SysBase->sb_CurrentProjekt = take;
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", fs::path(encoded).stem().c_str());
  const uint32_t colour = NextTakeObjectColour(vip, track, unit->ru_Targets < 2);
  PlayListEntry* last =
      placeParts(vip, track, parts, std::max(frames, take->pi_Length), name, colour);
  SysBase->sb_CurrentProjekt = current;
  const std::string projectName = fs::path(encoded).stem().string() + RecordProjectExtension();
  if (!WriteTakeProjectFile(take, projectName.c_str())) {
    std::snprintf(line, sizeof line, "UpdateAfterRecording: project file of %s not written",
                  encoded.c_str());
    log(line);
  }
  return last;
}

PlayListEntry* finishSide(InputDeviceEntry* unit, int k, bool keep, int64_t start, ProjektInfo* vip,
                          int64_t limit) {
  TakeFile* take = TakeOfSample(unit->ru_SI[k]);
  RecordTarget target = targetOf(unit, k);
  targetOf(unit, k) = RecordTarget{};
  if (!take && target.project && !(unit->ru_Flags & kRuRecordToDisk) && unit->ru_SI[k])
    return finishRamSide(unit, k, keep, start, vip, target, limit);
  if (!take) {
    releaseTarget(target);
    return nullptr;
  }
  FinishTakeFile(take);
  const int64_t frames = TakeFileFrames(take);
  const int64_t earlier = take->startBytes / std::max(1, take->frameBytes);
  const int channels = take->sample.si_Channels;
  std::vector<PunchTake> parts = collectParts(unit, k, earlier, frames, start, limit);
  const std::string path = take->info.path;
  const int track = unit->ru_TargetTrack[k];
  const bool appended = target.project != nullptr && !target.createdHere;
  const bool drop = !keep || parts.empty();
  if (drop && appended && frames > earlier) CutTakeFile(take);
  CloseTakeFile(take);
  unit->ru_SI[k] = nullptr;
  unit->ru_TargetOn[k] = 0;
  std::error_code ec;
  if (drop) {
    // Only what this recording made goes; nothing else is touched.
    RemoveLiveTakeObjects(unit, k);
    // Without an arrangement the unit's next take continues a project that
    // stays open.
    if (!vip && appended && !target.loadedHere) unit->ru_TargetProject[k] = target.project;
    releaseTarget(target);
    if (!appended) fs::remove(path, ec);
    return nullptr;
  }
  unit->ru_TakeObjectId[k] = 0;
  if (!target.encodedPath.empty())
    return finishEncodedSide(unit, k, target, path, parts, vip, frames, channels);
  ProjektInfo* wave = target.project;
  if (wave) {
    wave->pi_Flags &= ~kPiRecordTarget;
    auto* sample = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples));
    if (!sample || !SetSampleSize(sample, frames * channels, 0, 1)) {
      char line[600];
      std::snprintf(line, sizeof line, "UpdateAfterRecording: record project of %s not grown",
                    path.c_str());
      log(line);
      return nullptr;
    }
    wave->pi_Length = frames;
  } else {
    wave = LoadWaveFileAsProject(path.c_str());
  }
  if (wave && !vip) {
    BuildProjectSubSamples(wave, appended ? earlier : 0, -1);
    keepWithoutArrangement(unit, k, wave, parts, fs::path(path).stem().string() + ".HDP");
    return nullptr;
  }
  if (!wave || !vip || !SysBase) {
    char line[600];
    std::snprintf(line, sizeof line, "UpdateAfterRecording: take %s kept without object",
                  path.c_str());
    log(line);
    return nullptr;
  }
  // The overview over what this recording added (the data path writes no
  // overview), from the take's first frame.
  BuildProjectSubSamples(wave, appended ? earlier : 0, -1);
  // The take's record project file beside its wave file.
  const std::string projectName = fs::path(path).stem().string() + ".HDP";
  ProjektInfo* current = SysBase->sb_CurrentProjekt;
  SysBase->sb_CurrentProjekt = wave;
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", fs::path(path).stem().c_str());
  const uint32_t colour = NextTakeObjectColour(vip, track, unit->ru_Targets < 2);
  PlayListEntry* last = placeParts(vip, track, parts, frames, name, colour);
  SysBase->sb_CurrentProjekt = current;
  // The project file holds the take ranges too.
  if (!WriteTakeProjectFile(wave, projectName.c_str())) {
    char line[600];
    std::snprintf(line, sizeof line, "UpdateAfterRecording: project file of %s not written",
                  path.c_str());
    log(line);
  }
  return last;
}

PlayListEntry* finishRamSide(InputDeviceEntry* unit, int k, bool keep, int64_t start,
                             ProjektInfo* vip, RecordTarget target, int64_t limit) {
  ProjektInfo* wave = target.project;
  const int64_t frames = unit->ru_Total[k];
  std::vector<PunchTake> parts = collectParts(unit, k, 0, frames, start, limit);
  const int track = unit->ru_TargetTrack[k];
  unit->ru_SI[k] = nullptr;
  unit->ru_TargetOn[k] = 0;
  if (!keep || parts.empty() || (vip && !SysBase)) {
    RemoveLiveTakeObjects(unit, k);
    releaseTarget(target);
    return nullptr;
  }
  unit->ru_TakeObjectId[k] = 0;
  wave->pi_Flags &= ~kPiRecordTarget;
  wave->pi_Length = frames;
  BuildProjectSubSamples(wave, 0, -1);
  ++wave->pi_Changes;
  if (!vip) {
    keepWithoutArrangement(unit, k, wave, parts, std::string());
    return nullptr;
  }
  ProjektInfo* current = SysBase->sb_CurrentProjekt;
  SysBase->sb_CurrentProjekt = wave;
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", fs::path(wave->pi_Name).stem().c_str());
  const uint32_t colour = NextTakeObjectColour(vip, track, unit->ru_Targets < 2);
  PlayListEntry* last = placeParts(vip, track, parts, frames, name, colour);
  SysBase->sb_CurrentProjekt = current;
  return last;
}

// The take file name of a recording without an arrangement: the global
// take file name ("NEW1.HDP" while none is set) made unique among the open
// projects (MakeUniqueTakeName), the file part only, so it names a file in
// the record folder. A name whose wave or project file lies in the folder
// already is counted on (a file this recording cannot continue is never
// written over): unless `reuse` takes the file, the caller renumbers with
// nextFreeWaveTakeName.
std::string waveTakeName() {
  if (!TakeFileName[0]) std::snprintf(TakeFileName, sizeof TakeFileName, "%s", "NEW1.HDP");
  MakeUniqueTakeName(1);
  // The name is the user's: its title is cleaned as a file name (the
  // separators and dots go), so it names a file in the record folder.
  char clean[kPathBytes];
  std::snprintf(clean, sizeof clean, "%s", fs::path(TakeFileName).stem().c_str());
  SanitizeFileName(clean, 1);
  if (!clean[0]) std::snprintf(clean, sizeof clean, "%s", "NEW1");
  return std::string(clean) + ".HDP";
}

bool waveTakeNameFree(const std::string& folder, const std::string& name) {
  char wav[2 * kPathBytes];
  std::snprintf(wav, sizeof wav, "%s%s", folder.c_str(), name.c_str());
  SetExtWAV(wav, 1);
  std::error_code ec;
  return !IsTakeNameInUse(name.c_str(), folder.c_str()) && !fs::exists(folder + name, ec) &&
         !fs::exists(wav, ec);
}

// Counts the name's two final digits on ("%02d") until neither its files
// nor an open project use it.
std::string nextFreeWaveTakeName(const std::string& folder, std::string name) {
  const fs::path p(name);
  std::string stem = p.stem().string();
  const std::string ext = p.extension().string();
  const size_t n = stem.size();
  if (n >= 2 && std::isdigit(static_cast<unsigned char>(stem[n - 1])) &&
      std::isdigit(static_cast<unsigned char>(stem[n - 2])))
    stem.resize(n - 2);
  for (int i = 0; i < 10000; ++i) {
    char numbered[kPathBytes];
    std::snprintf(numbered, sizeof numbered, "%s%02d%s", stem.c_str(), i, ext.c_str());
    if (waveTakeNameFree(folder, numbered)) return numbered;
  }
  return {};
}

// Whether p names an open wave project or arrangement (p is only compared).
bool isOpenProject(ProjektInfo* p) {
  if (!p || !SysBase) return false;
  for (ListHead* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
    for (ListNode* n = ListFirst(list); n; n = ListNext(n))
      if (reinterpret_cast<ProjektInfo*>(n) == p) return true;
  return false;
}

// The targets of a unit recording without an arrangement (the record
// dialog's recording of a wave project): the targets in use (ru_TargetOn;
// none set: target 0) record into the unit's target project of an earlier
// take when it is still open and could take the recording, else into the
// take file name in the record folder: a record file of that name is
// continued when it could take the recording, and otherwise the take gets
// the next free name. 1 when every target has its name.
bool nameWaveTakes(InputDeviceEntry* unit, const std::string& folder, bool stereo, int bits) {
  bool inUse[2] = {unit->ru_TargetOn[0] != 0, unit->ru_TargetOn[1] != 0};
  if (!inUse[0] && !inUse[1]) inUse[0] = true;
  if (stereo) inUse[1] = false;
  const bool disk = (unit->ru_Flags & kRuRecordToDisk) != 0;
  for (int k = 0; k < 2; ++k) {
    RecordTarget& into = targetOf(unit, k);
    releaseTarget(into);
    ProjektInfo* earlier = unit->ru_TargetProject[k];
    unit->ru_TargetProject[k] = nullptr;
    unit->ru_TargetOn[k] = 0;
    if (!inUse[k]) {
      unit->ru_TargetTrack[k] = -1;
      continue;
    }
    unit->ru_TargetTrack[k] = 0;
    const auto reusable = [&](ProjektInfo* p) {
      return p && disk && !RecordEncoder && !(p->pi_Flags & kPiRecordTarget) &&
             IsRecordProjectReusable(p, unit->rate, stereo ? 1 : 0, bits, folder.c_str()) &&
             !waveFileOf(p).empty();
    };
    // 2. The project an earlier take of this unit went into.
    if (!isOpenProject(earlier)) earlier = nullptr;
    if (disk && !RecordEncoder &&
        !reusedProjectFits(earlier, unit, k, unit->rate, stereo, bits, folder))
      return false;
    if (reusable(earlier)) {
      earlier->pi_Flags |= kPiRecordTarget;
      into.project = earlier;
      std::snprintf(unit->ru_TakePath[k], sizeof unit->ru_TakePath[k], "%s",
                    fs::path(waveFileOf(earlier)).filename().c_str());
      continue;
    }
    // 3. The take file name; a record file of that name in the folder.
    std::string name = waveTakeName();
    if (!disk) {
      char ram[kPathBytes];
      std::snprintf(ram, sizeof ram, "%s", name.c_str());
      SetExtRAP(ram, 1);
      name = ram;
      if (!waveTakeNameFree(folder, name)) name = nextFreeWaveTakeName(folder, name);
      if (name.empty()) return false;
    } else if (!waveTakeNameFree(folder, name)) {
      ProjektInfo* record = nullptr;
      for (ListNode* n = SysBase ? ListFirst(&SysBase->sb_Projekts) : nullptr; n; n = ListNext(n)) {
        auto* p = reinterpret_cast<ProjektInfo*>(n);
        if (p->pi_Kind == kProjektKindWave && strcasecmp(p->pi_Name, name.c_str()) == 0) record = p;
      }
      bool loaded = false;
      if (!record) {
        record = OpenRecordFileQuietly((folder + name).c_str());
        loaded = record != nullptr;
      }
      if (!RecordEncoder && !reusedProjectFits(record, unit, k, unit->rate, stereo, bits, folder)) {
        if (loaded) DeleteProjekt(record);
        return false;
      }
      if (reusable(record)) {
        record->pi_Flags |= kPiRecordTarget;
        into.project = record;
        into.loadedHere = loaded;
        std::snprintf(unit->ru_TakePath[k], sizeof unit->ru_TakePath[k], "%s",
                      fs::path(waveFileOf(record)).filename().c_str());
        continue;
      }
      if (record && loaded) DeleteProjekt(record);
      name = nextFreeWaveTakeName(folder, name);
      if (name.empty()) return false;
    }
    std::snprintf(unit->ru_TakePath[k], sizeof unit->ru_TakePath[k], "%s", name.c_str());
  }
  return true;
}

// The arrangement that receives the takes of a unit recording without
// one: "NEW.VIP" in the arrangement folder at the unit's rate; target k
// goes onto track k. Null (a log line) when none could be made.
ProjektInfo* newRecordVip(InputDeviceEntry* unit, bool stereo) {
  const std::string folder = GetPathByIdStatic(36, nullptr);
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Name = "NEW.VIP";
  r.np_Folder = folder.c_str();
  r.np_Bits = 16;
  r.np_SampleRate = unit->rate;
  r.np_Tracks = unit->ru_Targets == 1 && !stereo ? 2 : std::max(1, unit->ru_Targets);
  ProjektInfo* vip = GlobalNewProjekt(&r);
  if (!vip) {
    log("PrepareRecordTargets: no arrangement for the takes");
    return nullptr;
  }
  vip->pi_SampleRate = unit->rate;
  unit->ru_RecStart = 0;
  return vip;
}

// Arms the opened units and sets them to the start position (the range's
// left edge, or the record start the caller names). With a count-in the
// units run from leadIn frames before it and record from it on. A failure
// leaves nothing open and no take file.
bool armAtStart(ProjektInfo* project, bool withPunch = false, int64_t recordStart = -1,
                int64_t leadIn = 0) {
  RecordRunning.store(1);
  if (!ArmInputUnits(project, 2, withPunch ? 1 : 0)) {
    RecordRunning.store(0);
    StopInputUnits(project);
    DropPreparedTakes();
    CloseInputUnits();
    return false;
  }
  const int64_t start =
      recordStart >= 0 ? recordStart : std::max<int64_t>(0, project->pi_RangeInfo.ri_Left);
  leadIn = std::max<int64_t>(0, leadIn);
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->project != project || !u->deviceHandle) continue;
    u->recordPosition = start - leadIn;
    u->ru_RecStart = start;
    u->ru_LeadIn = leadIn;
    ResetPunchState(u);
  }
  MarkLiveInputTracks(project, true);
  return true;
}

// The count-in moved the cursor of an empty range back to its start: the
// cursor returns to where it stood, and the count-in is over.
void restoreCountInCursor(ProjektInfo* project) {
  MetronomeState& m = metronomeState();
  const int64_t saved = m.savedRangeStart;
  m.savedRangeStart = -1;
  m.countInStart = -1;
  if (project) project->pi_Flags &= ~kPiCountIn;
  if (project && saved >= 0 && project->pi_RangeInfo.ri_Left == project->pi_RangeInfo.ri_Right)
    SetPlayCursor(project, saved, 3, -1);
}

}  // namespace

ProjektInfo* GetRecordTargetProject(const InputDeviceEntry* unit, int k) {
  return unit && k >= 0 && k < 2 ? targetOf(unit, k).project : nullptr;
}

RecordStartHooks& recordStartHooks() { return g_hooks; }

int OpenMidiRecordInputs(ProjektInfo* project, int mode) {
  return g_hooks.openMidiRecordInputs ? g_hooks.openMidiRecordInputs(project, mode) : 0;
}
int BeginMidiRecording(ProjektInfo* project, int mode) {
  return g_hooks.beginMidiRecording ? g_hooks.beginMidiRecording(project, mode) : 0;
}
int EndMidiRecording(ProjektInfo* project, int drain) {
  return g_hooks.endMidiRecording ? g_hooks.endMidiRecording(project, drain) : 0;
}
int CloseMidiRecordInputs(ProjektInfo* project) {
  return g_hooks.closeMidiRecordInputs ? g_hooks.closeMidiRecordInputs(project) : 0;
}
void RefreshMidiRecordTimer(ProjektInfo* project, int code) {
  if (g_hooks.refreshMidiRecordTimer) g_hooks.refreshMidiRecordTimer(project, code);
}

namespace {
// A start that fails after the MIDI recording began: it ends, keeping nothing.
void endMidi(ProjektInfo* project, int) {
  if (!g_midiRecording) return;
  g_midiRecording = false;
  EndMidiRecording(project, 0);
  if (g_hooks.finishMidiRecording) g_hooks.finishMidiRecording(project, 0);
  CloseMidiRecordInputs(project);
}
}  // namespace

ProjektInfo* ShowRecordProject(ProjektInfo* project) {
  if (!project) return nullptr;
  ProjektInfo* shown = project;
  // A wave project edited in wave mode is shown in an arrangement of its
  // own, which holds it as its one object; the arrangement it had before
  // goes. A RAM take has no sound file to link and shows itself.
  if (project->pi_Kind == kProjektKindWave && !IsWaveEditWorkspace() &&
      !(project->pi_Flags & kSiRam)) {
    if (ProjektInfo* before = FindVIPOfWaveProject(project)) DeleteProjekt(before);
    if (ProjektInfo* vip = CreateVIPForWaveProject(project, nullptr, 0)) shown = vip;
  }
  if (g_hooks.showProjectWindow) g_hooks.showProjectWindow(shown);
  return shown;
}

void InstallRecordStartHooks() {
  recordEngineHooks().stopRecording = [](ProjektInfo* project, int normal) {
    StopRecording(project, normal);
  };
  engineServices().punchRange = &GetTrackPunchRange;
  InstallPunchRecordingHooks();
  InstallLiveTakeObjectHooks();
  InstallLiveInputFeed();
  InstallMidiRecordServices();
  // Playback along with the recording runs the engine's playback.
  g_hooks.startPlayback = [](ProjektInfo* project, int flags) {
    if (!project) return 0;
    project->pi_PlayMode |= kPlayModeRecordStart;
    const int prepared = PreLoadPlay(project, 1.0, static_cast<unsigned>(flags));
    project->pi_PlayMode &= ~kPlayModeRecordStart;
    if (!prepared) return 0;
    StartPlayback(project, 0);
    return 1;
  };
  g_hooks.stopPlayback = [](ProjektInfo*, int flags) {
    // The engine's stop clears the recording word it shares with the
    // recording. A stop the record stop asks for keeps it, so that the
    // record stop still takes the inputs' last buffers; so does one that
    // keeps the recording running (0x40, the record pause's).
    const int running = RecordRunning.load();
    StopPlayback(static_cast<unsigned>(flags));
    if ((g_stopping || (flags & 0x40)) && running) RecordRunning.store(running);
  };
  // A stop of the playback a recording plays along with (the transport's
  // stop, the punch-out that stops playback) ends the recording.
  playbackServices().stopRecordingRun = [](ProjektInfo*, int) {
    if (RecordRunning.load() && RecordingProject && !g_stopping) StopRecording(RecordingProject, 0);
  };
  g_hooks.playbackRunning = [] { return PlaybackRunning.load() ? 1 : 0; };
  g_hooks.playPosition = [](ProjektInfo* project) -> int64_t {
    // While playing: the position being heard (kept by the main frame's
    // heartbeat), which the inputs record at; the start position before
    // the first heartbeat.
    if (PlaybackRunning.load()) {
      PlayUnit* main = GetMainAudioOutUnit(GetPlayProject());
      if (!main) main = &PlayUnits[0];
      const int64_t heard = std::atomic_ref<int64_t>(main->heardPosition).load();
      return heard >= 0 ? heard : main->startPosition;
    }
    return project ? std::max<int64_t>(0, project->pi_RangeInfo.ri_Left) : 0;
  };
  trackArmingHooks().isRecording = [](ProjektInfo* project) {
    return RecordRunning.load() && project && project == RecordingProject ? 1 : 0;
  };
  // What the MIDI playback and the metronome read of the recording: of the
  // record options only the punch by markers (the punch marker mode) is
  // this recording's; the punch markers' window; the position the record
  // input reached; the punch count-in's record start as the punch range.
  midiPlaybackServices().recordOptions = [] {
    return static_cast<uint32_t>(MainSettings.Flags8) & kFlags8PunchMode;
  };
  midiPlaybackServices().punchMarkers = [](ProjektInfo* project, int64_t* in, int64_t* out) {
    return GetPunchMarkerPositions(project, in, out);
  };
  metronomeServices().recordInputPosition = [](ProjektInfo* project) -> int64_t {
    if (!project || !RecordRunning.load() || project != RecordingProject) return -1;
    for (int i = 0; i < GetInputUnitLimit(); ++i)
      if (const InputDeviceEntry* u = GetRecordUnit(i);
          u && u->project == project && u->state == kRecordUnitStarted)
        return u->recordPosition;
    return -1;
  };
  metronomeServices().setRecordStartPositions = [](int64_t start, int64_t second) {
    RecordPunchIn = start;
    RecordPunchOut = second;
  };
}

int GetTrackPunchRange(ProjektInfo* project, SampleInfo* track, int64_t* punchIn,
                       int64_t* punchOut) {
  if (!project || !track || project != RecordingProject ||
      !(track->si_TrackFlags & kTrackRecordArmed))
    return 0;
  const int64_t in = RecordPunchIn.load(), out = RecordPunchOut.load();
  if (out < 0 || out <= in) return 0;
  if (punchIn) *punchIn = in;
  if (punchOut) *punchOut = out;
  return 1;
}

// --- Helpers -----------------------------------------------------------------

int CountRecordTracks(ProjektInfo* project, int, int* audio, int* midi) {
  int a = 0, m = 0;
  if (project && project->pi_Kind == kProjektKindWave) {
    a = 1;
  } else if (project) {
    forEachTrack(project, [&](SampleInfo* t, int) {
      if (t->si_TrackFlags & kTrackMidiRecordArmed)
        ++m;
      else if (t->si_TrackFlags & kTrackRecordArmed)
        ++a;
    });
  }
  if (audio) *audio = a;
  if (midi) *midi = m;
  if (!a && !m) return 0;
  return a ? 1 : 2;
}

int GetTrackInputIndex(const SampleInfo* track) {
  return track && track->si_RecordInput >= 0 && track->si_RecordInput < kMaxRecordUnits
             ? track->si_RecordInput
             : 0;
}

InputDeviceEntry* GetTrackInputEntry(const SampleInfo* track) {
  return GetRecordUnit(GetTrackInputIndex(track));
}

int GetTrackChannelMode(const SampleInfo* track) {
  const int m = track ? track->si_RecordChannelMode : 0;
  return m == 1 || m == 2 || m == 4 || m == 8 ? m : 4;
}

int IsFirstTrackOnInput(ProjektInfo* project, const SampleInfo* track) {
  if (!project || !track) return 0;
  const int input = GetTrackInputIndex(track);
  bool before = false, reached = false;
  forEachTrack(project, [&](SampleInfo* t, int) {
    if (t == track) reached = true;
    if (!reached && armed(t) && GetTrackInputIndex(t) == input) before = true;
  });
  return before ? 0 : 1;
}

int IsInputOwner(ProjektInfo* project, const SampleInfo* track) {
  if (!track) return 0;
  const int mode = GetTrackChannelMode(track);
  if (mode == 4 || mode == 8) return 1;
  return IsFirstTrackOnInput(project, track);
}

int IsLastTrackOnInput(ProjektInfo* project, const SampleInfo* track) {
  if (!project || !track) return 0;
  const int mode = GetTrackChannelMode(track);
  if (mode == 4 || mode == 8) return 1;
  const int input = GetTrackInputIndex(track);
  bool after = false, reached = false;
  forEachTrack(project, [&](SampleInfo* t, int) {
    if (reached && armed(t) && GetTrackInputIndex(t) == input) after = true;
    if (t == track) reached = true;
  });
  return after ? 0 : 1;
}

int ResolveInputConflicts(ProjektInfo* project) {
  if (!project) return 0;
  int left[kMaxRecordUnits] = {}, right[kMaxRecordUnits] = {};
  bool used = false;
  forEachTrack(project, [&](SampleInfo* t, int) {
    t->si_TrackFlags &= ~kTrackRecordDisarmed;
    if (!audioArmed(t) || t->si_RecordInput < 0 || t->si_RecordInput >= GetInputUnitLimit()) return;
    const int in = GetTrackInputIndex(t);
    const int mode = GetTrackChannelMode(t);
    if (mode != 2) ++left[in];
    if (mode != 1) ++right[in];
    if (left[in] > 1 || right[in] > 1) {
      t->si_TrackFlags &= ~kTrackRecordArmed;
      left[in] = std::min(left[in], 1);
      right[in] = std::min(right[in], 1);
      return;
    }
    used = true;
  });
  return used ? 1 : 0;
}

int LimitRecordChannels(ProjektInfo* project) {
  if (!project) return 0;
  int channels = 0;
  bool disarmed = false;
  forEachTrack(project, [&](SampleInfo* t, int) {
    if (!audioArmed(t)) return;
    const int need = GetTrackChannelMode(t) == 4 ? 2 : 1;
    if (channels + need > kMaxRecordChannels) {
      t->si_TrackFlags &= ~kTrackRecordArmed;
      disarmed = true;
      return;
    }
    channels += need;
  });
  if (disarmed) {
    char text[512];
    std::snprintf(text, sizeof text,
                  LoadTextById(1155,
                               "Die Anzahl der Multi IO Kan\xC3\xA4le f\xC3\xBCr Aufnahme und "
                               "Wiedergabe ist auf %d Mono Kan\xC3\xA4le bzw. %d Stereo "
                               "Kan\xC3\xA4le begrenzt."),
                  kMaxRecordChannels, kMaxRecordChannels / 2);
    MessageBoxText(text, kMbOk | kMbIconWarning);
  }
  return channels;
}

int IsRecordWithPlayback() {
  return (flagsWord() & (kFlagsVipRecordMode | kFlagsLiveInput | kFlagsRecordWithPlay)) ? 1 : 0;
}

int GetRecordBufferSize(ProjektInfo* project) {
  const int studio = MainSettings.StudioBuffer > 0 ? MainSettings.StudioBuffer : 4000;
  const int transfer =
      MainSettings.RecordTransferBuffer > 0 ? MainSettings.RecordTransferBuffer : 16384;
  if (flagsWord() & kFlagsLiveInput) return studio;
  if (flagsWord() & (kFlagsVipRecordMode | kFlagsRecordWithPlay)) {
    int tracks = 0;
    if (project) forEachTrack(project, [&](SampleInfo*, int) { ++tracks; });
    return MainSettings.VIPTracksForBufferUse < tracks ? transfer : studio;
  }
  return transfer;
}

int GetRecordBufferCount() {
  const int n =
      (flagsWord() & kFlagsLiveInput) ? MainSettings.BufferNumber : MainSettings.RecordBufferNumber;
  return std::clamp(n, 1, 10);
}

int OpenRecordInputs(ProjektInfo* project, void* mainWindow, int rate, int bufferFrames,
                     int bufferCount, int flags) {
  if (!ResolveInputConflicts(project)) return 0;
  for (int i = 0; i < kMaxRecordUnits; ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    u->ru_TakeNo = 0;
    ClearUnitFlags(u, 0x3E00u);
  }
  const int report = (flags & kStartReportInputErrors) ? 1 : 0;
  bool first = true;
  int result = 1;
  forEachTrack(project, [&](SampleInfo* t, int) {
    if (!result || !(t->si_TrackFlags & kTrackRecordArmed) || !IsInputOwner(project, t)) return;
    const int mode = GetTrackChannelMode(t);
    // A track recording into RAM gets a RAM take, the others disk takes.
    const uint32_t unitMode =
        (mode == 4 ? 0xA0u : 0x260u) +
        ((t->si_TrackFlags & kTrackRecordToRam) ? kRuRecordToMemory : kRuRecordToDisk);
    const int code = (mode == 1 || mode == 2) ? 2 : 1;
    InputDeviceEntry* entry = GetTrackInputEntry(t);
    entry->clockMaster = first ? 1 : 0;
    first = false;
    entry->project = project;
    if (!OpenAIU(entry, rate, 16, unitMode, code, GetTrackInputIndex(t), mainWindow, bufferFrames,
                 bufferCount, report, 0) &&
        report)
      result = 0;
  });
  return result;
}

int PrepareRecordTargets(InputDeviceEntry* unit, int, ProjektInfo* project, int trackSelector) {
  if (!unit) return 0;
  ProjektInfo* vip = isVip(project) ? project : nullptr;
  const std::string folder = GetTakeRecordFolder(project);
  const int bits = recordBits();
  bool stereo = false;
  if (IsPathOnCdRom(folder)) {
    char text[700];
    std::snprintf(text, sizeof text,
                  LoadTextById(1025,
                               "Sie k\xC3\xB6nnen nicht in ein CD-ROM Verzeichnis (\"%s\")  "
                               "aufnehmen!\nBitte w\xC3\xA4hlen Sie einen neuen HDP-Dateipfad "
                               "aus."),
                  folder.c_str());
    MessageBoxText(text, kMbOk | kMbIconError);
    return 0;
  }
  if (vip) {
    // A negative selector: the first record-armed track of the project is
    // the target of a unit that has none.
    if (trackSelector < 0 && unit->ru_TargetTrack[0] < 0 && unit->ru_TargetTrack[1] < 0)
      forEachTrack(vip, [&](SampleInfo* t, int index) {
        if (unit->ru_TargetTrack[0] < 0 && armed(t)) unit->ru_TargetTrack[0] = index;
      });
    // A stereo track has the unit to itself; two mono tracks share it.
    const int first =
        unit->ru_TargetTrack[0] >= 0 ? unit->ru_TargetTrack[0] : unit->ru_TargetTrack[1];
    if (first < 0) return 0;
    stereo = GetTrackChannelMode(GetVipTrack(vip, first)) == 4;
  } else {
    // Without an arrangement: a stereo unit has one stereo target, a mono
    // one its targets in use (the left, the right or the mono mix).
    stereo = (unit->ru_Flags & kRuStereo) && unit->ru_Targets == 1;
    if (folder.empty() || !nameWaveTakes(unit, folder, stereo, bits)) {
      for (int k = 0; k < 2; ++k) releaseTarget(targetOf(unit, k));
      return 0;
    }
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (int k = 0; k < 2; ++k) {
    if (unit->ru_TargetTrack[k] < 0) continue;
    const int channels = stereo ? 2 : 1;
    RecordTarget& into = targetOf(unit, k);
    if (!(unit->ru_Flags & kRuRecordToDisk)) {
      // A RAM take: a new RAM wave project whose sample the data path
      // fills; nothing is written to disk.
      releaseTarget(into);
      ProjektInfo* ram = newRamTake(unit, k, folder, channels, bits);
      if (!ram) return 0;
      into.project = ram;
      into.loadedHere = into.createdHere = true;
      continue;
    }
    TakeFile* take = nullptr;
    std::string file;
    if (into.project) {
      file = waveFileOf(into.project);
      take = OpenTakeFileForAppend(file, unit->rate, channels, bits);
      if (!take) {
        // A record file that cannot be continued keeps its data; the
        // take goes into a file of its own.
        releaseTarget(into);
        char next[kPathBytes];
        if (vip) {
          if (!MakeTakeFileName(vip, next, unit->ru_TargetTrack[k], unit->ru_Flags, stereo ? 1 : 0,
                                kTakeNameNewRecording))
            return 0;
        } else {
          const std::string free = nextFreeWaveTakeName(folder, unit->ru_TakePath[k]);
          if (free.empty()) return 0;
          std::snprintf(next, sizeof next, "%s", free.c_str());
        }
        std::snprintf(unit->ru_TakePath[k], sizeof unit->ru_TakePath[k], "%s", next);
      }
    }
    if (!take) {
      char path[2 * kPathBytes];
      std::snprintf(path, sizeof path, "%s%s", folder.c_str(), unit->ru_TakePath[k]);
      SetExtWAV(path, 1);
      file = path;
      into.encodedPath.clear();
      if (RecordEncoder) {
        // The recording's wave file beside the compressed take's file.
        const fs::path stem = fs::path(path).replace_extension();
        into.encodedPath = stem.string() + RecordFileExtension();
        file = stem.string() + "_rec.wav";
        for (int n = 1; fs::exists(file) && n < 1000; ++n)
          file = stem.string() + "_rec" + std::to_string(n) + ".wav";
      }
      take = CreateTakeFile(file, unit->rate, channels, bits);
    }
    if (!take) {
      char text[700];
      std::snprintf(text, sizeof text, "PrepareTakeFiles: cannot create %s", file.c_str());
      log(text);
      return 0;
    }
    const int track = unit->ru_TargetTrack[k];
    AttachTakeToUnit(unit, k, take);
    unit->ru_TargetTrack[k] = track;
    unit->ru_TargetProject[k] = nullptr;
    // A new take file is the take's wave project from the start, so the
    // live take object has a source to play.
    if (!into.project) {
      if (ProjektInfo* wave = LoadWaveFileAsProject(file.c_str())) {
        wave->pi_Flags |= kPiRecordTarget;
        into.project = wave;
        into.loadedHere = into.createdHere = true;
      }
    }
  }
  // Recording without an arrangement while takes become arrangement
  // objects: a new arrangement receives them (a track per target, two for
  // a mono unit of one target).
  if (!vip && (flagsWord() & kFlagsCreateObjects)) {
    ProjektInfo* own =
        isOpenProject(unit->project) && isVip(unit->project) ? unit->project : nullptr;
    if (!own) own = newRecordVip(unit, stereo);
    if (own) {
      unit->project = own;
      for (int k = 0; k < 2; ++k)
        if (unit->ru_TargetTrack[k] >= 0) unit->ru_TargetTrack[k] = k;
    }
  }
  SetUnitFlags(unit, kUnitTargetsPrepared);
  return 1;
}

int PrepareTakeFiles(ProjektInfo* project) {
  if (!project) return 0;
  // 1.
  ClearRecordTargetMarks();
  ResetInputUnitTakes(nullptr, project);
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->project != project) continue;
    for (int k = 0; k < 2; ++k) u->ru_TargetTrack[k] = -1;
  }
  if ((flagsWord() & kFlagsLiveInput) && sb_RecordState.load() != 32) return 1;
  const std::string folder = GetTakeRecordFolder(project);
  const int bits = recordBits();
  int result = 1;
  forEachTrack(project, [&](SampleInfo* t, int index) {
    if (!result || !armed(t)) return;
    const int mode = GetTrackChannelMode(t);
    const int side = mode == 2 ? 1 : 0;
    const bool stereo = mode == 4;
    InputDeviceEntry* unit = GetTrackInputEntry(t);
    unit->ru_TargetTrack[side] = index;
    // An existing record project of the track must have the recording's
    // channel and storage mode; when it also has its rate, width and folder
    // (and not every take goes into a new file) the take continues it.
    const uint32_t sampleFlags =
        (unit->ru_Flags & ~(kSiMono | kSiStereo)) | (stereo ? kSiStereo : kSiMono);
    int loaded = 0;
    RecordTarget& target = targetOf(unit, side);
    target = RecordTarget{};
    // A compressed take always gets a file of its own.
    if (ProjektInfo* record = RecordEncoder ? nullptr
                                            : FindPhysicalProjectForThisMultiTrack(
                                                  project, stereo ? 2 : (mode == 8 ? 0 : 1), index,
                                                  0, sampleFlags, stereo ? 1 : 0, 1, &loaded)) {
      int ok = CheckRecordProjectMode(record, sampleFlags);
      if (ok && !reusedProjectFits(record, unit, side, unit->rate, stereo, bits, folder)) ok = 0;
      const bool reuse =
          ok && !(record->pi_Flags & kPiRecordTarget) &&
          IsRecordProjectReusable(record, unit->rate, stereo ? 1 : 0, bits, folder.c_str()) &&
          !waveFileOf(record).empty();
      if (reuse) {
        record->pi_Flags |= kPiRecordTarget;
        target.project = record;
        target.loadedHere = loaded != 0;
      } else if (loaded) {
        DeleteProjekt(record);
      }
      if (!ok) {
        result = 0;
        return;
      }
    }
    char name[kPathBytes];
    if (target.project) {
      std::snprintf(name, sizeof name, "%s",
                    fs::path(waveFileOf(target.project)).filename().c_str());
    } else if (folder.empty() || !MakeTakeFileName(project, name, index, unit->ru_Flags,
                                                   stereo ? 1 : 0, kTakeNameNewRecording)) {
      result = 0;
      return;
    }
    std::snprintf(unit->ru_TakePath[side], sizeof unit->ru_TakePath[side], "%s", name);
    // Two mono tracks on one input share the unit: the last one prepares it.
    if (!IsLastTrackOnInput(project, t)) return;
    if (!PrepareRecordTargets(unit, 0, project, index)) result = 0;
  });
  return result;
}

void DropPreparedTakes() {
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    for (int k = 0; k < 2; ++k) {
      TakeFile* take = TakeOfSample(u->ru_SI[k]);
      if (!take) continue;
      const std::string path = take->info.path;
      const bool appended = g_targets[i][k].project && !g_targets[i][k].createdHere;
      FinishTakeFile(take);
      if (appended) CutTakeFile(take);
      CloseTakeFile(take);
      u->ru_SI[k] = nullptr;
      u->ru_TargetOn[k] = 0;
      std::error_code ec;
      RemoveLiveTakeObjects(u, k);
      releaseTarget(g_targets[i][k]);
      if (!appended) fs::remove(path, ec);
    }
    for (int k = 0; k < 2; ++k) {
      // A RAM take's sample goes with its project.
      if (g_targets[i][k].project && !(u->ru_Flags & kRuRecordToDisk)) {
        RemoveLiveTakeObjects(u, k);
        u->ru_SI[k] = nullptr;
        u->ru_TargetOn[k] = 0;
      }
      releaseTarget(g_targets[i][k]);
    }
    ClearUnitFlags(u, kUnitTargetsPrepared);
  }
}

int ArmInputUnits(ProjektInfo* project, int mode, int withPunch) {
  int result = 1;
  forEachTrack(project, [&](SampleInfo* t, int) {
    if (!result || !armed(t) || !IsFirstTrackOnInput(project, t)) return;
    InputDeviceEntry* entry = GetTrackInputEntry(t);
    if (mode == 1) entry->project = project;
    if (!PreloadAIU(entry, mode) && !(flagsWord() & kFlagsVipRecordMode)) {
      result = 0;
      return;
    }
    if (withPunch) GetRecordRange(project, entry);
  });
  return result;
}

int StartInputUnits(ProjektInfo* project, int startMode, int) {
  int result = 1;
  forEachTrack(project, [&](SampleInfo* t, int) {
    if (!result || !armed(t) || !IsFirstTrackOnInput(project, t)) return;
    if (!StartAIU(GetTrackInputEntry(t), startMode)) result = 0;
  });
  return result;
}

void StopInputUnits(ProjektInfo* project) {
  if (project) {
    forEachTrack(project, [&](SampleInfo* t, int) {
      if (!armed(t) || !IsFirstTrackOnInput(project, t)) return;
      InputDeviceEntry* entry = GetTrackInputEntry(t);
      entry->project = project;
      if (entry->state != 0 && entry->state != kInputUnitStopped) StopAIU(entry);
    });
  }
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->state != 0 && u->state != kInputUnitStopped && u->state != 1280) StopAIU(u);
  }
}

int CheckLiveInputStereo(ProjektInfo* project) {
  bool stereo = true;
  if (project)
    forEachTrack(project, [&](SampleInfo* t, int) {
      if (audioArmed(t) && GetTrackChannelMode(t) != 4) stereo = false;
    });
  if (stereo) return 1;
  MessageBoxText(LoadTextById(33399,
                              "Der Live-Eingang arbeitet nur im Stereomodus f\xC3\xBCr die "
                              "ausgew\xC3\xA4hlten Aufnahmespuren!"),
                 kMbOk | kMbIconWarning);
  return 0;
}

void ValidateInputUnitProjects() {
  for (int i = 0; i < kMaxRecordUnits; ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->project && !isOpenProject(u->project)) u->project = nullptr;
    for (ProjektInfo*& p : u->ru_TargetProject)
      if (p && !isOpenProject(p)) p = nullptr;
  }
}

void ClearRecordTargetMarks() {
  if (!SysBase) return;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
    reinterpret_cast<ProjektInfo*>(n)->pi_Flags &= ~kPiRecordTarget;
}

void ResetInputUnitTakes(InputDeviceEntry* keep, ProjektInfo*) {
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u == keep) continue;
    for (int k = 0; k < 2; ++k) {
      if (!TakeOfSample(u->ru_SI[k])) u->ru_TargetOn[k] = 0;
      u->ru_Punch[k].flags &= ~0x4u;
    }
  }
}

int IsInsidePunchWindow(ProjektInfo* project, int64_t position, int loop) {
  const uint32_t state = sb_RecordState.load();
  if (!project || !state || (state & 0x1)) return 0;
  const int64_t in = RecordPunchIn.load(), out = RecordPunchOut.load();
  if (in <= 0) return 0;
  const RangeInfo& r = project->pi_RangeInfo;
  if (loop && GetIniValue(126) != 0 && r.ri_Right > r.ri_Left && position >= r.ri_Right)
    position = r.ri_Left + (position - r.ri_Left) % (r.ri_Right - r.ri_Left);
  return position >= in && out > position + 1024 ? 1 : 0;
}

void CloseInputUnits() {
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->deviceHandle || u->state) CloseAIU(u);
  }
}

// --- Start ---------------------------------------------------------------------

int StartRecording(ProjektInfo* project, int rate, int flags) {
  // 1.
  RecordPunchOut = -1;
  RecordPunchIn = 0;
  RecordSampleFormat &= ~kRecordUndoMarked;
  RecordCommonStart = -1;
  if (!shellHook().MainFrame()) return -1;
  ++RecordStartCount;
  flags |= kStartReportInputErrors;
  if (!project || RecordRunning.load()) return 0;
  const bool syncWait = (SyncRunFlags.load() & kSyncExternal) &&
                        !(static_cast<uint32_t>(MainSettings.Flags5) & kFlags5SyncSuspended);
  // 2. Something to record.
  int audio = 0, midi = 0;
  if (!CountRecordTracks(project, 0, &audio, &midi)) {
    if ((flagsWord() & kFlagsVipRecordMode) && !(flags & kStartNeverPlayInstead))
      return g_hooks.startPlayback ? g_hooks.startPlayback(project, 0) : 0;
    if (!(static_cast<uint32_t>(MainSettings.Flags4) & kFlags4NoRecordTrackQuery)) {
      int showAgain = 1;
      // "&Weiter" or "&Abbruch", with the show-again box.
      const int goOn = g_hooks.noRecordTrackQuery ? g_hooks.noRecordTrackQuery(&showAgain)
                                                  : TwoReqId(324, 21247, 21368, &showAgain, 0);
      if (!showAgain) MainSettings.Flags4 |= static_cast<int32_t>(kFlags4NoRecordTrackQuery);
      if (!goOn) return 0;
    }
    int count = 0;
    forEachTrack(project, [&](SampleInfo*, int) { ++count; });
    if (!count) return 0;
    const int current = std::clamp(project->pi_CurrentTrack, 0, count - 1);
    // A read-only track cannot record: the start ends.
    if (!RecordArmTrack(project, current, 1, 1, 0)) return 0;
    audio = 1;
  }
  // 3. At most 16 record channels.
  RecordTrackCount = audio;
  LimitRecordChannels(project);
  // 4., 5. The record format: a compressed one needs its encoder.
  if (!PrepareRecordEncoder(rate, false)) return endStart(0);
  // The usage event of the record format: "<format> <rate>.rec".
  {
    char event[96];
    const char* format =
        RecordEncoder ? (RecordEncoderKind == kExportWave ? "ACM Wave"
                                                          : GetExportFormatName(RecordEncoderKind))
                      : (recordBits() == 32   ? "32Bit"
                         : recordBits() == 24 ? "24Bit"
                                              : "16Bit");
    std::snprintf(event, sizeof event, "%s %d.rec", format ? format : "", rate);
    RecordUsageEvent(event);
  }
  // 6.
  MainSettings.Flags |= static_cast<int32_t>(kFlagsCreateObjects);
  const int bufferFrames = GetRecordBufferSize(project);
  const int counted = CountRecordTracks(project, 0, &audio, &midi);
  if (!counted) return 0;
  RecordTrackCount = audio;
  // 7. The low-latency driver: a stalled loop starts again, the driver is
  // asked for the rate (not from the record dialog, which set it), and the
  // rate it runs at is the record rate.
  if (static_cast<uint32_t>(MainSettings.Flags4) & kFlags4Asio) {
    RestartAsioIfStalled();
    if (!(flags & kStartFromRecordDialog)) {
      if (GetAsioDriverSampleRate() != rate) SetAsioDriverSampleRate(rate);
      if (const int32_t running = GetAsioDriverSampleRate(); running > 1000) {
        AsioRecordRate = running;
        rate = running;
      }
    }
  }
  // 8. Recording behind the end of the arrangement starts there.
  if ((static_cast<uint32_t>(MainSettings.Flags5) & kFlags5RecordBehindEnd) &&
      !IsRecordWithPlayback() && GetIniInt("Setup", "DisableSetCursorBeforeRecordStart", 0) == 0)
    SetPlayCursor(project, GetVipContentEnd(project, 0), 3, -1);
  // 9.
  MidiOnlyRecording = counted == 2 ? 1 : 0;
  sb_RecordState.fetch_and(~0x2800u);
  // 10. Live input passes stereo tracks only.
  if ((flagsWord() & kFlagsLiveInput) && !CheckLiveInputStereo(project)) return 0;
  // 11. A running playback stops before the recording plays along.
  if (IsRecordWithPlayback() && g_hooks.playbackRunning && g_hooks.playbackRunning() &&
      g_hooks.stopPlayback)
    g_hooks.stopPlayback(project, 10);
  // 12.
  RecordingProject = project;
  RecordDialogOpen = 1;
  RecordPauseTimes.clear();
  if (RecordPaused.load()) RecordPauseTimes.push_back(0);
  // 13. Slaved to external sync: nothing records until the sync arrives
  // (StartRecordingOnSync); the start only waits.
  if (syncWait) {
    if (MonitoringOpen) CloseInputMonitoringDevices(project, 0);
    WaitingForSync = 1;
    shellHook().ShowStatusText("Waiting for Sync...");
    StopInputUnits(project);
    CloseInputUnits();
    ValidateInputUnitProjects();
    return 1;
  }
  // 14.-16.
  RunFlags.fetch_or(kRunFlagsStartRunning);
  // MIDI inputs that cannot be opened end a recording of only MIDI tracks
  // without playback.
  const bool withPlay = IsRecordWithPlayback() != 0;
  const int midiInputs = OpenMidiRecordInputs(project, withPlay ? 18 : 16);
  if (midiInputs < 0 && MidiOnlyRecording && !withPlay) return endStart(0);
  if (MonitoringOpen) CloseInputMonitoringDevices(project, 0);
  // 15. The project must still be an open arrangement.
  if (!IsVIPProject(project)) return endStart(0);
  StopInputUnits(project);
  CloseInputUnits();
  // 16. A device limited to 16 bits cannot record 24 or 32: asked whether
  // the limit goes.
  if ((RecordSampleFormat & 0x6) &&
      (static_cast<uint32_t>(MainSettings.Flags2) & kFlags2Max16BitDevice) &&
      !(static_cast<uint32_t>(MainSettings.Flags4) & kFlags4Asio) &&
      TwoReqId(2135, 1156, 681, nullptr, 0))
    MainSettings.Flags2 &= ~static_cast<int32_t>(kFlags2Max16BitDevice);
  // 17. The inputs.
  if (!OpenRecordInputs(project, shellHook().MainFrame(), rate, bufferFrames,
                        GetRecordBufferCount(), flags)) {
    CloseInputUnits();
    return endStart(0);
  }
  // 18. The take files; without them an arrangement in VIP record mode
  // plays instead.
  if (!PrepareTakeFiles(project)) {
    DropPreparedTakes();
    CloseInputUnits();
    endStart(0);
    if ((flagsWord() & kFlagsVipRecordMode) && withPlay && g_hooks.startPlayback)
      g_hooks.startPlayback(project, 0);
    return 0;
  }
  // 19.-21. Armed, at the start position; inside the punch window the
  // units take the edit range as their punch range.
  const int64_t startAt = std::max<int64_t>(0, project->pi_RangeInfo.ri_Left);
  const bool withPunch =
      withPlay && (flagsWord() & kFlagsVipRecordMode) && IsInsidePunchWindow(project, startAt, 0);
  // 20. With playback the metronome counts in: the cursor moves back to the
  // count-in's start and the playback starts there; the inputs run along
  // and record from the record start on. A count-in that would start
  // before 0 is cut at 0.
  int64_t leadIn = 0;
  if (withPlay && !(static_cast<uint32_t>(MainSettings.Flags8) & kFlags8RecordWithoutPlay)) {
    int64_t preRoll = 0;
    metronomeState().savedRangeStart = -1;
    leadIn = std::max(0, GetCountInSamples(project, &preRoll));
    if (preRoll > 0) {
      // The output plays no pre-roll before position 0: the count-in is
      // cut there, and the MIDI clock starts without one.
      leadIn = std::max<int64_t>(0, leadIn - preRoll);
      midiPlayState().countInLength = 0;
      metronomeState().clickOffset = 0;
    }
    // Only a cursor the count-in moved back starts the playback earlier; a
    // range plays from its start, and the recording starts there at once.
    if (metronomeState().savedRangeStart < 0) leadIn = 0;
  }
  if (!armAtStart(project, withPunch, startAt, leadIn)) {
    restoreCountInCursor(project);
    return endStart(0);
  }
  if (withPunch) sb_RecordState.fetch_or(leadIn > 0 ? 0x2000u : 0x800u);
  // 22. The engine's lost-buffer count starts again with the recording.
  g_AsioLostBuffers.store(0);
  StopRequested.store(0);
  OverloadStop.store(0);
  DiskFullStop.store(0);
  ClearRecordAbortFlags();
  // 25. MIDI recording starts on the opened inputs.
  g_midiRecording = midiInputs > 0 && BeginMidiRecording(project, withPlay ? 18 : 16) > 0;
  // 26.
  RecordStartTick = plat::tickCountMs();
  if (!StartInputUnits(project, 0, flags)) {
    endMidi(project, 0);
    RecordRunning.store(0);
    StopInputUnits(project);
    DropPreparedTakes();
    CloseInputUnits();
    restoreCountInCursor(project);
    return endStart(0);
  }
  // The MIDI metronome clicks while recording.
  if ((static_cast<uint32_t>(MainSettings.Flags2) & kFlags2ClickRecording) &&
      (static_cast<uint32_t>(MainSettings.Flags6) & kFlags6MidiMetronome)) {
    UpdateMetronomeParameters(project, -1, 0);
    EnsureMidiOutputRunning(project);
  }
  // Recording with playback: the arrangement plays along. Playback that
  // cannot be prepared ends the start with nothing open and no take file.
  if (IsRecordWithPlayback() &&
      !(static_cast<uint32_t>(MainSettings.Flags8) & kFlags8RecordWithoutPlay) &&
      g_hooks.startPlayback && !g_hooks.startPlayback(project, 0)) {
    endMidi(project, 0);
    RecordRunning.store(0);
    StopInputUnits(project);
    DropPreparedTakes();
    CloseInputUnits();
    MarkLiveInputTracks(project, false);
    StopMetronome(true);
    restoreCountInCursor(project);
    endStart(0);
    if (RunFlags.load() & kRunFlagsMonitoring)
      OpenInputMonitoringDevices(project, project->pi_SampleRate, 0);
    return 0;
  }
  return endStart(1);
}

int StartRecordingOnSync() {
  // 1.
  ProjektInfo* project = RecordingProject;
  if (!project || !WaitingForSync || RecordRunning.load()) return 0;
  RecordPauseTimes.clear();
  if (RecordPaused.load()) RecordPauseTimes.push_back(0);
  RecordSampleFormat &= ~kRecordUndoMarked;
  StopInputUnits(project);
  CloseInputUnits();
  ValidateInputUnitProjects();
  // A start that fails ends the waiting recording with nothing open.
  const auto failed = [] {
    WaitingForSync = 0;
    return endStart(0);
  };
  // 2. MIDI inputs that cannot be opened end a recording of only MIDI
  // tracks.
  const int midiInputs = OpenMidiRecordInputs(project, 16);
  if (midiInputs < 0 && MidiOnlyRecording) return failed();
  // The MIDI inputs start with the sync start (mode 24 defers them).
  g_midiRecording = midiInputs > 0 && BeginMidiRecording(project, 24) > 0;
  // 3. The start bit is cleared again on every way out.
  RunFlags.fetch_or(kRunFlagsStartRunning);
  if (!OpenRecordInputs(project, shellHook().MainFrame(), project->pi_SampleRate,
                        GetRecordBufferSize(project), GetRecordBufferCount(),
                        kStartReportInputErrors)) {
    CloseInputUnits();
    return failed();
  }
  if (!PrepareTakeFiles(project)) {
    DropPreparedTakes();
    CloseInputUnits();
    return failed();
  }
  if (!armAtStart(project)) return failed();
  WaitingForSync = 0;
  g_AsioLostBuffers.store(0);
  StopRequested.store(0);
  OverloadStop.store(0);
  DiskFullStop.store(0);
  ClearRecordAbortFlags();
  // 4. The arrangement plays along; in VIP record mode armed by the toggle
  // the punch range follows the edit range.
  if (IsRecordWithPlayback() &&
      !(static_cast<uint32_t>(MainSettings.Flags8) & kFlags8RecordWithoutPlay) &&
      g_hooks.startPlayback && !g_hooks.startPlayback(project, 0x10000)) {
    RecordRunning.store(0);
    StopInputUnits(project);
    DropPreparedTakes();
    CloseInputUnits();
    return failed();
  }
  if ((flagsWord() & kFlagsVipRecordMode) && (sb_RecordState.load() & 0x2))
    SetPunchFromRange(project,
                      std::min(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right > 0
                                                                  ? project->pi_RangeInfo.ri_Right
                                                                  : project->pi_RangeInfo.ri_Left));
  RecordStartTick = plat::tickCountMs();
  endStart(1);
  return 1;
}

// --- Stop --------------------------------------------------------------------

int64_t CommonRecordStart(const int64_t* starts, int count, int rate) {
  int64_t common = -1;
  for (int i = 0; i < count; ++i) {
    if (common < 0)
      common = starts[i];
    else if (starts[i] <= common && starts[i] > common - rate)
      common = starts[i];
  }
  return common;
}

PlayListEntry* UpdateAfterRecording(InputDeviceEntry* unit, int keep, int undo, int,
                                    PlayListEntry** object0, PlayListEntry** object1,
                                    int64_t endLimit, int) {
  if (object0) *object0 = nullptr;
  if (object1) *object1 = nullptr;
  if (!unit || !(unit->flags & kUnitTargetsPrepared)) return nullptr;
  // Without an arrangement (a wave project or none) the takes stay wave
  // projects of their own.
  ProjektInfo* project = unit->project ? unit->project : RecordingProject;
  ProjektInfo* vip = isVip(project) ? project : nullptr;
  ClearUnitFlags(unit, kUnitTargetsPrepared);
  // Punched takes keep their punched length.
  const int64_t limit = vip && (flagsWord() & kFlagsVipRecordMode) ? -1 : endLimit;
  // Outside the record stop (no common start yet) the unit's own start.
  const int64_t start = RecordCommonStart >= 0
                            ? RecordCommonStart
                            : std::max<int64_t>(0, unit->ru_RecStart - unit->ru_Latency);
  PlayListEntry* objects[2] = {};
  for (int k = 0; k < 2; ++k) objects[k] = finishSide(unit, k, keep != 0, start, vip, limit);
  if (object0) *object0 = objects[0];
  if (object1) *object1 = objects[1];
  PlayListEntry* last = objects[1] ? objects[1] : objects[0];
  // Discarded punches leave no record marker behind the projects' ends.
  if (!keep && vip && (flagsWord() & kFlagsVipRecordMode) && unit->ru_PunchInCount > 0)
    RemoveStaleRecordMarkers(vip);
  if (vip) ClearObjectFlag20(vip);
  if (keep && undo && last) {
    ++vip->pi_Changes;
    CreateUndoProjekt(vip, 563, 0, 0, nullptr);
    ClearUndoMarks(vip);
  }
  return last;
}

int FinishRecordedTakes(ProjektInfo* project, int, int* count) {
  // 2. Live input wrote nothing unless the record state was 32.
  if ((flagsWord() & kFlagsLiveInput) && sb_RecordState.load() != 32) {
    if (count) *count = 0;
    forEachTrack(project, [&](SampleInfo* t, int) {
      if (!armed(t) || !IsFirstTrackOnInput(project, t)) return;
      UpdateAfterRecording(GetTrackInputEntry(t), 0, 0, 0, nullptr, nullptr, -1, 0);
    });
    return 0;
  }
  int n = 0;
  std::vector<InputDeviceEntry*> units;
  forEachTrack(project, [&](SampleInfo* t, int) {
    if (!armed(t) || !IsFirstTrackOnInput(project, t)) return;
    InputDeviceEntry* u = GetTrackInputEntry(t);
    if (std::find(units.begin(), units.end(), u) != units.end()) return;
    units.push_back(u);
    for (int k = 0; k < 2; ++k)
      if (u->ru_TargetOn[k] && u->ru_Total[k] > u->ru_StartLen[k]) ++n;
  });
  // The MIDI recording counts as one take once it reached its punch-in.
  const bool midi = g_midiRecording && g_hooks.midiRecordingReached && g_hooks.midiRecordingReached();
  if (midi) ++n;
  if (count) *count = n;
  // 5. A stop that keeps without asking (RunFlags 0x800000) and the
  // multitrack record mode keep the takes without the question.
  int keep = 0;
  if (n > 0 && ((RunFlags.load() & kRunFlagsKeepWithoutAsking) || IsMultitrackRecordMode())) {
    keep = 1;
  } else if (n > 0) {
    if (g_hooks.keepTakeQuery) {
      KeepTakeQueryOpen = 1;
      keep = g_hooks.keepTakeQuery(project, midi ? 1 : 0) & 1;
      KeepTakeQueryOpen = 0;
    } else {
      keep = 1;
    }
  }
  // The common start of every side that recorded.
  std::vector<int64_t> starts;
  for (InputDeviceEntry* u : units)
    for (int k = 0; k < 2; ++k)
      if (u->ru_TargetOn[k]) starts.push_back(u->ru_RecStart - u->ru_Latency);
  const int rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  int64_t common = CommonRecordStart(starts.data(), static_cast<int>(starts.size()), rate);
  if (common < 0) common = 0;
  RecordCommonStart = common;
  const bool group = keep && RecordTrackCount > 1 && !(project->pi_Flags & kPiNoGrouping);
  int groupId = 0;
  // In VIP record mode a unit that recorded punch takes made undo steps
  // behind the mark of its first punch-in: discarded, they go.
  bool trim = false;
  if (flagsWord() & kFlagsVipRecordMode)
    for (InputDeviceEntry* u : units)
      if (u->ru_PunchInCount > 0) trim = true;
  if (trim && !keep) DiscardUndoAfterMark(project);
  for (InputDeviceEntry* u : units) {
    PlayListEntry* objects[2] = {};
    UpdateAfterRecording(u, keep, 0, 0, &objects[0], &objects[1], -1, 0);
    for (PlayListEntry* object : objects) {
      if (object && group) {
        if (!groupId) groupId = GetFreeObjectGroupId();
        object->ple_Group = static_cast<uint16_t>(groupId);
      }
    }
  }
  // 10. The object editor and the managers see the new objects.
  if (n > 0) NotifyObjectSelected(project, nullptr, 15);
  return keep;
}

int StopRecording(ProjektInfo* project, int reopenMonitoring) {
  // 1.
  ProjektInfo* recording = RecordRunning.load() ? RecordingProject : nullptr;
  WaitingForSync = 0;
  if (!project || !RecordRunning.load() || KeepTakeQueryOpen || g_stopping ||
      (recording && project != recording))
    return 0;
  // The wave-in messages pumped below may ask for the stop again.
  g_stopping = true;
  struct Done {
    ~Done() { g_stopping = false; }
  } done;
  // 2. The record toggle lets go of the recording; a MIDI recording stops
  // its inputs (the last input is kept for the finish).
  sb_RecordState.fetch_and(~0x1447u);
  if (g_midiRecording) EndMidiRecording(project, 0);
  // 3. Recording with playback: the playback stops.
  if (IsRecordWithPlayback() && g_hooks.stopPlayback &&
      (!g_hooks.playbackRunning || g_hooks.playbackRunning()))
    g_hooks.stopPlayback(project, 0);
  // The metronome stops with the MIDI output; the count-in is over.
  StopMetronome(true);
  project->pi_Flags &= ~kPiCountIn;
  // 6. A cursor the count-in moved back returns.
  restoreCountInCursor(project);
  // 4. The units stop; what they returned is handled before the takes end.
  // With monitoring on they stay with the project as monitoring units (the
  // takes no longer grow while the keep question is open).
  if (RunFlags.load() & kRunFlagsMonitoring) KeepUnitsForMonitoring(project);
  StopInputUnits(project);
  shellHook().PumpWaitMessages(ShellHook::kPumpWaveInput);
  // 5.
  FlushRecordCache();
  // 7.
  int count = 0;
  const int keep = FinishRecordedTakes(project, 0, &count);
  // 8., 9.
  MonitoringOpen = 0;
  MonitoringUnitsHeld = 0;
  RecordRunning.store(0);
  RecordPaused.store(0);
  MarkLiveInputTracks(project, false);
  StopInputUnits(project);
  CloseInputUnits();
  FlushRecordCache();
  RecordingProject = nullptr;
  // 10. The MIDI recording is finished with the keep result and its inputs
  // closed.
  if (g_midiRecording) {
    g_midiRecording = false;
    if (g_hooks.finishMidiRecording) g_hooks.finishMidiRecording(project, (keep & 1) && !(keep & 2));
    CloseMidiRecordInputs(project);
  }
  // 11. The kept takes are one undo step "Aufnahme". Without an edit range
  // the play cursor goes to the record start when the record dialog is
  // open, the takes were kept without asking or the recording went behind
  // the end of the arrangement.
  if ((keep & 1) && !(keep & 2) && count > 0) {
    CreateUndoProjekt(project, 563, 0, 0, nullptr);
    ClearUndoMarks(project);
    const bool dialog =
        recordEngineHooks().recordDialogOpen && recordEngineHooks().recordDialogOpen();
    if (project->pi_RangeInfo.ri_Right <= project->pi_RangeInfo.ri_Left && RecordCommonStart >= 0 &&
        (dialog || (RunFlags.load() & kRunFlagsKeepWithoutAsking) ||
         (static_cast<uint32_t>(MainSettings.Flags5) & kFlags5RecordBehindEnd)))
      SetPlayCursor(project, RecordCommonStart, 3, -1);
  }
  // 12. Resampled to 44.1 kHz: the play speed is 1.0 again.
  if (flagsWord() & kFlagsResampleTo44k) SetPlaySpeed(1.0);
  // 13.
  if (reopenMonitoring && (RunFlags.load() & kRunFlagsMonitoring) && IsVIPProject(project))
    OpenInputMonitoringDevices(project, project->pi_SampleRate, 0);
  // The objects are placed: a unit updated by itself later uses its own
  // start.
  RecordCommonStart = -1;
  // 14.
  RecordDialogOpen = 0;
  // 15.
  if (static_cast<uint32_t>(MainSettings.Flags4) & kFlags4Asio)
    WarnLostAsioBuffers(g_AsioLostBuffers.load());
  return 1;
}

void ResetLostBufferWarningForTesting() { g_lostBuffersWarned = false; }

int WarnLostAsioBuffers(int lost) {
  if (lost <= 5 || g_lostBuffersWarned) return 0;
  g_lostBuffersWarned = true;
  MessageBoxText(LoadTextById(1220,
                              "Lost ASIO buffers detected.\n\nTo prevent lost ASIO buffers you "
                              "should increase the ASIO buffer size (Options/System/ASIO "
                              "Setup/Control Panel)."),
                 kMbOk | kMbIconWarning);
  return 1;
}

void SetRecordPause(int on) {
  on = on ? 1 : 0;
  if (on == RecordPaused.load()) return;
  if (RecordRunning.load()) {
    ProjektInfo* project = RecordingProject;
    const uint32_t flags8 = static_cast<uint32_t>(MainSettings.Flags8);
    // 3. A range of the recorded arrangement decides: no play stop; outside
    // loop playback no pause.
    bool decided = false;
    if (project && !(flags8 & kFlags8RecordWithoutPlay) &&
        project->pi_RangeInfo.ri_Right > project->pi_RangeInfo.ri_Left) {
      decided = true;
      if (!(project->pi_PlayMode & kPlayModeLoop)) on = 0;
      if (on == RecordPaused.load()) return;
    }
    // 4. The ticks: even positions on, odd off.
    const bool odd = RecordPauseTimes.size() % 2 == 1;
    if ((on && odd) || (!on && !odd)) RecordPauseTimes.push_back(0);
    RecordPauseTimes.push_back(plat::tickCountMs());
    // 5. Playback stops with the pause and comes back with its end.
    if (!decided && !(flags8 & (kFlags8RecordWithoutPlay | kFlags8PunchMode)) &&
        GetIniInt("Setup", "NoPlayStopForRecordPause", 0) == 0) {
      if (on && g_hooks.playbackRunning && g_hooks.playbackRunning()) {
        if (g_hooks.stopPlayback) g_hooks.stopPlayback(project, 74);
        g_pauseStoppedPlay = true;
      } else if (!on && g_pauseStoppedPlay) {
        g_pauseStoppedPlay = false;
        if (g_hooks.startPlayback) g_hooks.startPlayback(project, 0);
      }
    }
  }
  RecordPaused.store(on);
}

void KeepUnitsForMonitoring(ProjektInfo* project) {
  if (!project || !CountRecordTracks(project, 0, nullptr, nullptr)) return;
  RecordRunning.store(0);
  MonitoringOpen = 1;
  MonitoringUnitsHeld = 1;
  RunFlags.fetch_and(~0x200u);
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->project == project && u->deviceHandle)
      ResetLevelMeters(project, 1, u->bufferBytes / std::max(1, u->bytesPerSample * u->channels),
                       1);
  }
}

void EndRecordDisplay() {
  if (!RecordDialogOpen) return;
  if (WaitingForSync && !RecordRunning.load()) {
    // A start that waited for the sync ends with nothing open.
    WaitingForSync = 0;
    RecordDialogOpen = 0;
    RecordingProject = nullptr;
    return;
  }
  WaitingForSync = 0;
  if (RecordRunning.load() && RecordingProject) StopRecording(RecordingProject, 1);
}

void ClearObjectFlag20(ProjektInfo* project) {
  if (!project) return;
  forEachTrack(project, [&](SampleInfo* t, int) {
    for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
      reinterpret_cast<PlayListEntry*>(n)->ple_Flags &= ~0x20u;
  });
}

void RemoveStaleRecordMarkers(ProjektInfo*) {
  if (!SysBase) return;
  std::vector<ProjektInfo*> open;
  for (ListHead* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
    for (ListNode* n = ListFirst(list); n; n = ListNext(n))
      open.push_back(reinterpret_cast<ProjektInfo*>(n));
  for (ProjektInfo* p : open) {
    const int64_t quarter = (p->pi_SampleRate > 0 ? p->pi_SampleRate : 44100) / 4;
    bool removed = false;
    for (int list = 0; list < 2; ++list) {
      for (ListNode* n = ListFirst(&p->pi_Markers[list]); n;) {
        ListNode* next = ListNext(n);
        auto* m = reinterpret_cast<MarkerListEntry*>(n);
        if ((m->mle_Flags & 0x10000) &&
            (m->mle_Start >= p->pi_Length || m->mle_End >= p->pi_Length + quarter)) {
          ListRemove(n, &p->pi_MarkerCount[list], -2);
          FreeMarkerListEntry(m);
          removed = true;
        }
        n = next;
      }
    }
    if (removed) NotifyManagerWindows(p, 2);
  }
}

void MarkMidiTakeObjectsAndUpdate(ProjektInfo* project) { UpdateRecordObjects(project); }

// --- Undo marks of punch recordings -------------------------------------------

void ClearUndoMarks(ProjektInfo* project) {
  if (!project) return;
  for (ListNode* n = ListFirst(&project->pi_UndoList); n; n = ListNext(n))
    reinterpret_cast<ProjektInfo*>(n)->pi_Flags2 &= ~kUndoCopyMarked;
}

void MarkUndoPosition(ProjektInfo* project) {
  if (!project || !ListFirst(&project->pi_UndoList)) return;
  ClearUndoMarks(project);
  ListNode* n = ListFirst(&project->pi_UndoList);
  for (int i = 0; i < project->pi_RedoCount && ListNext(n); ++i) n = ListNext(n);
  reinterpret_cast<ProjektInfo*>(n)->pi_Flags2 |= kUndoCopyMarked;
  RecordSampleFormat |= kRecordUndoMarked;
}

int DiscardUndoAfterMark(ProjektInfo* project) {
  if (!project) return 0;
  // The list holds the newest copy first: the copies made after the mark
  // stand before it.
  ListNode* marked = nullptr;
  for (ListNode* n = ListLast(&project->pi_UndoList); n; n = ListPrev(n))
    if (reinterpret_cast<ProjektInfo*>(n)->pi_Flags2 & kUndoCopyMarked) {
      marked = n;
      break;
    }
  if (!marked) return 0;
  reinterpret_cast<ProjektInfo*>(marked)->pi_Flags2 &= ~kUndoCopyMarked;
  while (ListNode* newest = ListFirst(&project->pi_UndoList)) {
    if (newest == marked) break;
    DeleteUndoProjekt(reinterpret_cast<ProjektInfo*>(newest), project, 0);
  }
  project->pi_RedoCount = 0;
  return 1;
}

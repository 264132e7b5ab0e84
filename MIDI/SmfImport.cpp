#include "MIDI/SmfImport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "MIDI/Midi1.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiFileServices.h"
#include "MIDI/MidiSourceProjects.h"
#include "MIDI/SmfTrackReader.h"
#include "MIDI/TempoMap.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/VipTracks.h"
#include "core/FileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/SystemBase.h"
#include "core/UndoCopies.h"
#include "core/WaveProjectInsert.h"

namespace {

constexpr double kNoEvent = 9999999999.0;
constexpr size_t kTrackNameChars = 42;
constexpr size_t kMarkerNameChars = 48;
constexpr int64_t kEmptySourceLength = 4410;

void closeSource(ProjektInfo* p) {
  if (IsWaveProject(p))
    CloseProject(p, 0);
  else
    DeleteProjekt(p);
}

void showReadError() { MessageBoxText("Error reading MIDI file.", 0); }

// The range start track when the range spans tracks, else the current one.
int editTrackIndex(ProjektInfo* vip) {
  const RangeInfo& r = vip->pi_RangeInfo;
  if (r.ri_EndChannel > r.ri_StartChannel && r.ri_StartChannel >= 0) return r.ri_StartChannel;
  return std::max(vip->pi_CurrentTrack, 0);
}

std::string objectName(const ProjektInfo* source, const std::vector<std::string>* names, int i) {
  char text[kPathBytes];
  if (names && size_t(i) < names->size() && (*names)[size_t(i)].size() < 43) {
    std::snprintf(text, sizeof text, "(%d) %s", i + 1, (*names)[size_t(i)].c_str());
    return text;
  }
  std::string base = source->pi_Name;
  if (base.size() >= 5 && base[base.size() - 4] == '.') base.resize(base.size() - 4);
  std::snprintf(text, sizeof text, "%s (%d)", base.c_str(), i + 1);
  return text;
}

void setSourceRangeWhole(ProjektInfo* p) {
  p->pi_RangeInfo.ri_Left = 0;
  p->pi_RangeInfo.ri_Right = p->pi_Length > 0 ? p->pi_Length : kEmptySourceLength;
}

uint32_t messageOf(const TSMFEvent& e) {
  return uint32_t(e.status) | uint32_t(e.data1) << 8 | uint32_t(e.data2) << 16 |
         uint32_t(e.data3) << 24;
}

}  // namespace

double& MidiImportPosition() {
  static double position = 0.0;
  return position;
}

bool& MidiImportBatchFlag() {
  static bool flag = false;
  return flag;
}
int& MidiImportLastAnswer() {
  static int answer = 0;
  return answer;
}
bool& MidiImportHandledFlag() {
  static bool flag = false;
  return flag;
}

int InsertMidiSourceProject(ProjektInfo* source, ProjektInfo* vip, int64_t position, int startTrack,
                            unsigned flags, const std::vector<std::string>* names) {
  if (!source || !vip || vip->pi_Kind != kProjektKindVip) return kMidiImportCancelled;
  MidiFileServices& services = midiFileServices();
  int options;
  if (flags & kMidiInsertNoQuestion) {
    options = kMidiImportOneObject;
  } else if (MidiImportBatchFlag()) {
    options = MidiImportLastAnswer();
  } else {
    options = services.askImport ? services.askImport(source, vip, MidiImportLastAnswer())
                                 : kMidiImportOneObject;
    if (options != kMidiImportCancelled) MidiImportLastAnswer() = options;
    MidiImportBatchFlag() = true;
  }
  if (options == kMidiImportCancelled) {
    MidiImportHandledFlag() = true;
    return kMidiImportCancelled;
  }
  bool byChannel = false;
  bool byTrack = false;
  if (flags & kMidiInsertByChannel) {
    byChannel = true;
  } else if (options & kMidiImportSplit) {
    if (source->midiTrackCount > 1)
      byTrack = true;
    else
      byChannel = true;
  }
  if (!byChannel && !byTrack) return options | kMidiImportOneObject;

  int track;
  int64_t at;
  if (services.isVipInCdMode && services.isVipInCdMode(vip)) {
    track = 0;
    at = GetVipContentEnd(vip, 0x20);
    if (at > 0) at += MidiCdTrackPause();
  } else {
    track = editTrackIndex(vip);
    at = vip->pi_RangeInfo.ri_Left;
  }
  if (startTrack >= 0) track = startTrack;
  if (position >= 0) at = position;
  const double bar = std::floor(SamplesToMusicalTime(vip, double(at), nullptr, 0, 0) + 0.75);
  at = std::llround(MusicalTimeToSamples(vip, bar, nullptr, 0));
  if (at < 0) at = 0;

  if (flags & kMidiInsertWholeRange) setSourceRangeWhole(source);
  const uint16_t channels = MidiChannelMask(&source->midiEvents);
  int parts = byChannel ? CountChannelBits(channels) : source->midiUsedTracks;
  if (parts < 1) parts = 1;
  if (!InsertVipTracksAt(vip, track, parts))
    return (options & ~kMidiImportSplit) | kMidiImportOneObject;
  if (names && names->size() >= size_t(parts))
    for (int i = 0; i < parts; ++i)
      if (SampleInfo* t = GetVipTrack(vip, track + i))
        std::snprintf(t->si_Name, kPathBytes, "%.128s", (*names)[size_t(i)].c_str());

  const int group = GetFreeObjectGroupId();
  int current = track;
  int channel = -1;
  ProjektInfo* savedCurrent = SysBase ? SysBase->sb_CurrentProjekt : nullptr;
  for (int i = 0; i < parts; ++i) {
    int16_t sourceTrack = -1;
    uint16_t mask = 0xFFFF;
    unsigned copyFlags = 0;
    if (byChannel) {
      do {
        ++channel;
      } while (channel < 16 && !(channels & (1u << channel)));
      if (channel >= 16) break;
      mask = uint16_t(1u << channel);
      if (i > 0) copyFlags = kMidiCopyNoSysEx;
    } else {
      sourceTrack = int16_t(i);
    }
    ProjektInfo* copy = CopyMidiSourceProject(vip, source, sourceTrack, mask, copyFlags);
    if (!copy) continue;
    if (flags & kMidiInsertWholeRange) setSourceRangeWhole(copy);
    if (services.clearRecordRange)
      services.clearRecordRange(vip, current, 1, at, copy->pi_RangeInfo.ri_Left,
                                copy->pi_RangeInfo.ri_Right, 0);
    const std::string name = objectName(source, names, i);
    if (SysBase) SysBase->sb_CurrentProjekt = copy;
    PlayListEntry* object = InsertWaveProjectObject(vip, at, current, 0, 0, 0, name.c_str(), 0,
                                                    nullptr, 1, 0, 0);
    if (!object) continue;
    ++current;
    if (ObjectMidiMap* map = GetObjectMidiMap(object, 1)) {
      map->channelMask = 0xFFFF;
      map->sourceTrack = sourceTrack < 0 ? 0xFFFF : uint16_t(sourceTrack);
    }
    object->ple_SavedGroup = object->ple_Group;
    object->ple_Group = uint16_t(group);
  }
  if (SysBase) SysBase->sb_CurrentProjekt = savedCurrent;
  const uint32_t lock = vip->midiEditFlags & kMidiPurgeLock;
  vip->midiEditFlags |= kMidiPurgeLock;
  CreateUndoProjekt(vip, 504, 0, 0, nullptr);
  vip->midiEditFlags = (vip->midiEditFlags & ~kMidiPurgeLock) | lock;
  NotifyProjectChanged(vip);
  NotifyObjectSelected(vip, nullptr, 0);
  if (services.activateProject) services.activateProject(vip);
  return options | kMidiImportSplit;
}

ProjektInfo* ImportMidiFile(const char* path, ProjektInfo* vip, ProjektInfo* reload,
                            ProjektInfo** resultSlot, int* optionsInOut) {
  if (!path) return nullptr;
  SysExList sysEx{};
  ClearSysExList(&sysEx);
  TMFI reader;
  reader.sysExList = &sysEx;
  reader.sysExIdCounter = NewSysExId() - 1;
  reader.file = std::fopen(path, "rb");
  if (!reader.file) return nullptr;
  bool readFailed = false;
  if (!ReadSmfHeader(reader)) {
    std::fclose(reader.file);
    showReadError();
    return nullptr;
  }
  if (reader.trackCount > uint32_t(kMidiImportMaxTracks)) {
    std::fclose(reader.file);
    char text[160];
    std::snprintf(text, sizeof text, "The MIDI file has %u tracks; at most %d can be imported.",
                  reader.trackCount, kMidiImportMaxTracks);
    MessageBoxText(text, 0);
    return nullptr;
  }
  for (uint32_t i = 0; i < reader.trackCount; ++i) {
    if (!ReadSmfTrack(reader)) {
      // Only the tracks read completely are used.
      reader.tracks.pop_back();
      readFailed = true;
      break;
    }
  }
  std::fclose(reader.file);
  reader.file = nullptr;
  if (readFailed) showReadError();
  if (readFailed && reload) {
    // The reload keeps the events it has.
    ReleaseSysExEntries(&sysEx);
    return nullptr;
  }
  const size_t fileTracks = reader.tracks.size();
  const size_t first = reader.trackCount > 1 ? 1 : 0;
  const double division = reader.division > 0 ? double(reader.division) : 384.0;

  double defaultTempo = 120.0;
  double numerator = 4.0;
  double denominator = 4.0;
  int64_t startPosition = 0;
  double startBar = 0.0;
  double startQuarter = 0.0;
  std::vector<std::string> names;
  if (!reload) {
    if (vip) {
      startBar = std::floor(
          SamplesToMusicalTime(vip, double(vip->pi_RangeInfo.ri_Left), nullptr, 0, 0) + 0.5);
      startPosition = int64_t(MusicalTimeToSamples(vip, startBar, nullptr, 0));
      startQuarter = SamplesToMusicalTime(vip, double(startPosition), nullptr, kMusicalQuarters, 0);
      MidiImportPosition() = startBar;
      MarkerListEntry* m = TempoMarkerAt(vip, startPosition + 1);
      if (m) {
        if (m->mle_CueId > 0) numerator = m->mle_CueId;
        if (m->mle_Number2 > 0) denominator = m->mle_Number2;
        if (m->mle_Tempo > 0) defaultTempo = m->mle_Tempo;
      }
      TempoStoreObjectMusicalPositions(vip, nullptr, 0, nullptr, nullptr);
    }
    for (size_t t = first; t < fileTracks; ++t)
      for (const TSMFEvent& e : reader.tracks[t].metaEvents)
        if (e.metaType == 3) {
          names.push_back(e.text.substr(0, kTrackNameChars));
          break;
        }
  }
  std::vector<SmfTempoEntry> tempos;
  BuildSmfTempoList(reader, tempos, defaultTempo);
  int options = optionsInOut ? *optionsInOut : 0;

  char folder[kPathBytes];
  char name[kPathBytes];
  SplitPathDirName(path, folder, name);
  NewProjektParams request;
  request.np_Bits = 16;
  request.np_SampleFlags = 8;
  request.np_Tracks = 1;
  request.np_Kind = kProjektKindWave;
  request.np_Name = name;
  request.np_Folder = folder;
  request.np_SampleRate = vip && vip->pi_SampleRate > 0 ? vip->pi_SampleRate : 44100;
  request.np_Tempo = vip ? vip->pi_Tempo : 120.0;
  request.np_TicksPerQuarter = vip && vip->pi_TicksPerQuarter > 0 ? vip->pi_TicksPerQuarter : 384;
  if (vip) request.np_Options = 0x10;

  if (!reload) {
    MidiFileServices& services = midiFileServices();
    ProjektInfo* loaded = services.findLoadedFile ? services.findLoadedFile(name, folder) : nullptr;
    if (loaded) {
      ReleaseSysExEntries(&sysEx);
      if (resultSlot) *resultSlot = loaded;
      if (vip && !(options & kMidiImportOneObject))
        options = InsertMidiSourceProject(loaded, vip, -1, -1, kMidiInsertWholeRange, nullptr);
      if (optionsInOut) *optionsInOut = options;
      return (options & (kMidiImportCancelled | kMidiImportSplit)) ? nullptr : loaded;
    }
  }

  double lengthQuarters = 0.0;
  size_t total = 0;
  int lastTrackWithEvents = 0;
  for (size_t t = 0; t < fileTracks; ++t) {
    lengthQuarters = std::max(lengthQuarters, reader.tracks[t].ticks / division);
    if (t >= first) {
      total += reader.tracks[t].events.size();
      if (!reader.tracks[t].events.empty()) lastTrackWithEvents = int(t);
    }
  }
  MidiEventArray events{};
  if (total > size_t(INT32_MAX - 512) || !events.Resize(int(total), 0)) {
    ReleaseSysExEntries(&sysEx);
    return nullptr;
  }
  events.count = 0;

  // Merge the tracks by quarter position (ties: the lower track first).
  std::vector<size_t> cursor(fileTracks, 0);
  auto nextPosition = [&](size_t t) {
    const auto& v = reader.tracks[t].events;
    return cursor[t] < v.size() ? v[cursor[t]].quarterPos : kNoEvent;
  };
  StartProgress(0, 20, 366, 0, 0, 0);
  const size_t step = std::max<size_t>(total / 20, 1);
  size_t tempoCursor = 0;
  int notes = 0;
  while (size_t(events.count) < total) {
    size_t best = fileTracks;
    double bestPos = kNoEvent;
    for (size_t t = first; t < fileTracks; ++t) {
      const double q = nextPosition(t);
      if (q < bestPos) {
        bestPos = q;
        best = t;
      }
    }
    if (best == fileTracks) break;
    const TSMFEvent& e = reader.tracks[best].events[cursor[best]++];
    MidiEvent& m = events.events[events.count++];
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    m.message = messageOf(e);
    m.sourceTag = uint16_t((best - first) & 0xFF);
    m.quarterPos = e.quarterPos;
    m.time = SmfTempoTicksToSeconds(int64_t(e.quarterPos * reader.division), tempos, &tempoCursor);
    SetMidiEventClock(&m, m.time);
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) ++notes;
    lengthQuarters = std::max(lengthQuarters, e.quarterPos);
    if (size_t(events.count) % step == 0) UpdateProgress(int64_t(size_t(events.count) / step), 0, 0);
  }
  EndProgress();
  lengthQuarters = std::ceil(lengthQuarters);
  double lengthSamples;
  if (vip) {
    lengthSamples = QuartersToSamples(vip, startQuarter + lengthQuarters, nullptr, 0) -
                    QuartersToSamples(vip, startQuarter, nullptr, 0);
  } else {
    lengthSamples = SmfTempoTicksToSeconds(int64_t(lengthQuarters * division), tempos, nullptr) *
                    request.np_SampleRate;
  }
  const int64_t length = int64_t(lengthSamples + 0.5);

  ProjektInfo* result;
  if (reload) {
    reload->midiEvents.Free();
    ReleaseSysExEntries(&reload->sysExList);
    reload->pi_Length = length;
    reload->midiLengthQuarters = lengthQuarters;
    result = reload;
  } else {
    request.np_Length = length;
    MidiFileServices& services = midiFileServices();
    result = services.newProject ? services.newProject(&request) : GlobalNewProjekt(&request);
    if (!result) {
      events.Free();
      ReleaseSysExEntries(&sysEx);
      return nullptr;
    }
    result->pi_Flags |= 8;
    result->pi_Length = length;
    result->midiLengthQuarters = lengthQuarters;
    result->pi_TimeFormat = 6;
    result->midiStateWord = -1;
    if (resultSlot) *resultSlot = result;
    if (vip) AddArrangementMidiSource(vip, result);
  }
  result->midiEvents.Free();
  result->midiEvents = events;
  ClearSysExList(&result->sysExList);
  ListAppendList(&result->sysExList.list, &result->sysExList.count, &sysEx.list, &sysEx.count);
  result->midiTrackCount = int32_t(reader.trackCount);
  result->midiUsedTracks = lastTrackWithEvents;
  result->midiNoteCount = notes;
  result->pi_Tempo = reader.firstTempo > 0 ? reader.firstTempo : defaultTempo;
  PurgeUnusedSysEx(result);

  ProjektInfo* answer = result;
  if (options & (kMidiImportCancelled | kMidiImportSplit)) answer = nullptr;
  if (optionsInOut) *optionsInOut = options;

  if (vip) {
    if (!(options & kMidiImportOneObject)) {
      options = InsertMidiSourceProject(result, vip, -1, -1, kMidiInsertWholeRange, &names);
      MidiImportHandledFlag() = true;
    }
    if (options & kMidiImportCancelled) {
      RemoveArrangementMidiSource(vip, result);
      if (resultSlot && *resultSlot == result) *resultSlot = nullptr;
      if (result != reload) closeSource(result);
      return nullptr;
    }
    if (!reload) {
      const bool useTempo = (options & kMidiImportUseTempo) != 0;
      if (!useTempo) {
        tempos.assign(1, SmfTempoEntry{0, defaultTempo, 1.0 / (division * defaultTempo / 60.0), 0});
      } else if (!tempos.empty() && tempos[0].tick == 0 && startQuarter == 0.0) {
        vip->pi_Tempo = tempos[0].tempo;
        InitBaseTempo(vip);
        defaultTempo = tempos[0].tempo;
      }
      const double rate = ProjectRate(vip);
      double tempo = defaultTempo;
      MarkerListEntry* last = nullptr;
      size_t walk = 0;
      if (!reader.tracks.empty()) {
        for (const TSMFEvent& e : reader.tracks[0].metaEvents) {
          const int64_t p = int64_t(
              SmfTempoTicksToSeconds(int64_t(e.quarterPos * reader.division), tempos, &walk) * rate +
              double(startPosition) + 0.5);
          const double quarter = startQuarter + e.quarterPos;
          const double barPos = startBar + e.quarterPos * denominator * 0.25 / numerator;
          if (e.metaType == 0x51 && useTempo) {
            const uint32_t us = uint32_t(e.metaData[0]) << 16 | uint32_t(e.metaData[1]) << 8 |
                                e.metaData[2];
            if (us == 0) continue;
            tempo = 60000000.0 / us;
            if (last && last->mle_Start == p && (last->mle_TempoFlags & kTempoSignature)) {
              last->mle_Tempo = tempo;
              last->mle_TempoFlags = (last->mle_TempoFlags & ~kTempoSignature) | kTempoSignatureDiffers;
            } else if (MarkerListEntry* m = InsertTempoMarker(vip, p, 0, tempo)) {
              m->mle_QuarterPosition = quarter;
              m->mle_BarPosition = barPos;
              m->mle_CueId = int32_t(numerator);
              m->mle_Number2 = int32_t(denominator);
              last = m;
            }
          } else if (e.metaType == 0x58 && useTempo && e.metaLength == 4) {
            MarkerListEntry* m = nullptr;
            if (last && last->mle_Start == p) {
              m = last;
              m->mle_TempoFlags = (m->mle_TempoFlags & ~kTempoSignature) | kTempoSignatureDiffers;
            } else if ((m = InsertTempoMarker(vip, p, 0, tempo)) != nullptr) {
              m->mle_QuarterPosition = quarter;
              m->mle_BarPosition = barPos;
              // The marker carries a signature of its own (else the map
              // recomputation gives it the one in force).
              m->mle_TempoFlags |= kTempoSignature | kTempoSignatureDiffers;
              last = m;
            }
            if (m) {
              numerator = e.metaData[0] ? e.metaData[0] : 4;
              denominator = e.metaData[1] < 31 ? double(1u << e.metaData[1]) : 1.0;
              m->mle_CueId = int32_t(numerator);
              m->mle_Number2 = int32_t(denominator);
            }
          } else if (e.metaType == 0x06) {
            CursorEntryRequest r;
            r.position = p;
            const std::string text = e.text.substr(0, kMarkerNameChars);
            r.name = text.c_str();
            r.mode = 1;
            if (MarkerListEntry* m = NewCursorEntry(vip, r, 0)) {
              SetMarkerName(m, text.c_str());
              m->mle_QuarterPosition = quarter;
              m->mle_BarPosition = barPos;
            }
          }
        }
      }
      TempoRecalcMap(vip, 0, nullptr);
    }
    TempoStoreObjectMusicalPositions(vip, nullptr, 0, nullptr, nullptr);
    TempoFollowMap(vip, nullptr, nullptr, 0x8008);
  }
  if (options & (kMidiImportCancelled | kMidiImportSplit)) return nullptr;
  return answer;
}

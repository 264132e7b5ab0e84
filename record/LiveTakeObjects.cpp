#include "record/LiveTakeObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "arranger/model/ObjectSplit.h"
#include "arranger/model/ObjectTrim.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/WaveProjectInsert.h"
#include "core/WaveProjectServices.h"
#include "record/InputUnits.h"
#include "record/PunchRecording.h"
#include "record/RecordRangeClear.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"

const uint32_t* ObjectPalette = nullptr;

namespace {

constexpr uint32_t kFlagsVipRecordMode = 0x4;
constexpr uint32_t kPiNoGrouping = 0x2000000;
constexpr uint32_t kPiChildProject = 0x4000000;  // its objects keep the default colour

// One colour counter per track index modulo 16, counting 0..15.
int g_colourCounters[16] = {};
// The group shared by the live objects made for one start position.
int g_groupId = 0;
int64_t g_groupPosition = -1;

ProjektInfo* recordedProject(const InputDeviceEntry* unit) {
  return unit->project ? unit->project : RecordingProject;
}

// The arrangement the unit records into (null without one).
ProjektInfo* vipOf(InputDeviceEntry* unit) {
  ProjektInfo* p = recordedProject(unit);
  return p && p->pi_Kind == kProjektKindVip ? p : nullptr;
}

PlayListEntry* objectWithId(SampleInfo* track, int32_t id) {
  if (!track || id == 0) return nullptr;
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (o->ple_Kind == kEntryObject && o->ple_Id == id) return o;
  }
  return nullptr;
}

// The object plays [from, to) of its source from its start.
void setSourceRange(PlayListEntry* object, int64_t from, int64_t to) {
  const double factor = object->ple_RateFactor > 0 ? double(object->ple_RateFactor) : 1.0;
  object->ple_SourceStart = std::llround(from / factor);
  object->ple_SourceEnd = std::llround(to / factor);
  object->ple_EndZeit = object->ple_StartZeit + (object->ple_SourceEnd - object->ple_SourceStart);
  object->ple_SavedRanges[2] = static_cast<int64_t>(object->ple_SourceStart * factor + 0.5);
  object->ple_SavedRanges[3] = static_cast<int64_t>(object->ple_SourceEnd * factor + 0.5);
}

// Creates or extends the live object of target k over [from, to) of the
// take at `position`.
void updateObject(InputDeviceEntry* unit, int k, int64_t from, int64_t to, int64_t position,
                  int groupId) {
  ProjektInfo* vip = vipOf(unit);
  ProjektInfo* wave = GetRecordTargetProject(unit, k);
  const int trackIndex = unit->ru_TargetTrack[k];
  SampleInfo* track = vip ? GetVipTrack(vip, trackIndex) : nullptr;
  if (!track || !wave || !SysBase || to <= from) return;
  if (PlayListEntry* live = objectWithId(track, unit->ru_TakeObjectId[k])) {
    const int64_t oldEnd = live->ple_EndZeit;
    const int64_t newEnd = live->ple_StartZeit + (to - from);
    if (newEnd > oldEnd)
      ClearRecordRangeOnTracks(vip, trackIndex, 1, oldEnd, 0, newEnd - oldEnd, 0);
    // The take grows at its end: the object's length follows it.
    const double factor = live->ple_RateFactor > 0 ? double(live->ple_RateFactor) : 1.0;
    if (std::llround(from / factor) == live->ple_SourceStart) {
      ObjectLengthChange change;
      change.object = live;
      change.delta = std::llround(to / factor) - live->ple_SourceEnd;
      RecalcObjectSourceRange(change, 0);
    } else {
      setSourceRange(live, from, to);
    }
    return;
  }
  unit->ru_TakeObjectId[k] = 0;
  ClearRecordRangeOnTracks(vip, trackIndex, 1, position, from, to, 0);
  // The insert takes the object's length from its source: the take's
  // project is as long as the take for it.
  const int64_t length = wave->pi_Length;
  wave->pi_Length = std::max(length, to);
  ProjektInfo* current = SysBase->sb_CurrentProjekt;
  SysBase->sb_CurrentProjekt = wave;
  const bool stereoUnit = unit->ru_Targets < 2;
  const int channelIndex = stereoUnit ? trackIndex % 4 : (trackIndex / 2) % 4;
  const uint32_t colour = GetObjectColor(channelIndex, g_colourCounters[trackIndex & 15]);
  const std::string name = std::filesystem::path(unit->ru_TakePath[k]).stem().string();
  PlayListEntry* object = InsertWaveProjectObject(
      vip, position, trackIndex, 0, static_cast<int>(colour), 0, name.c_str(), 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = current;
  wave->pi_Length = length;
  if (!object) return;
  setSourceRange(object, from, to);
  unit->ru_TakeObjectId[k] = object->ple_Id;
  if (RecordTrackCount > 1 && !(vip->pi_Flags & kPiNoGrouping)) {
    if (!groupId) {
      if (!g_groupId || g_groupPosition != position) {
        g_groupId = GetFreeObjectGroupId();
        g_groupPosition = position;
      }
      groupId = g_groupId;
    }
    object->ple_Group = static_cast<uint16_t>(groupId);
  }
}

}  // namespace

uint32_t GetObjectColor(int channelIndex, int colourCounter) {
  if (!ObjectPalette) return 0x804000;
  const uint32_t rgb = ObjectPalette[((channelIndex * 16 + 20 + colourCounter) % 256 + 256) % 256];
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

int GetTrackColourCounter(int trackIndex) { return g_colourCounters[trackIndex & 15]; }

uint32_t NextTakeObjectColour(ProjektInfo* vip, int trackIndex, bool stereoUnit) {
  int& counter = g_colourCounters[trackIndex & 15];
  counter = (counter + 1) % 16;
  if (vip && (vip->pi_Flags & kPiChildProject)) return 0x804000;
  const int channelIndex = stereoUnit ? trackIndex % 4 : (trackIndex / 2) % 4;
  return GetObjectColor(channelIndex, counter);
}

void UpdateLiveTakeObject(InputDeviceEntry* unit, int k, int groupId, int final) {
  if (!unit || k < 0 || k > 1 || !unit->ru_SI[k]) return;
  const InputDeviceEntry::PunchTarget& p = unit->ru_Punch[k];
  if (p.flags & kPunchOutside) return;
  if (static_cast<uint32_t>(MainSettings.Flags) & kFlagsVipRecordMode) {
    if (p.state != kPunchTakeRunning) return;
    int64_t to = unit->ru_TakeTo[k];
    if (!final) to = std::min(to, unit->ru_Total[k] - kLiveTakeLag);
    updateObject(unit, k, unit->ru_TakeFrom[k], to, p.takeStart, groupId);
  } else {
    updateObject(unit, k, unit->ru_StartLen[k], unit->ru_Total[k], unit->ru_RecStart, groupId);
  }
}

PlayListEntry* FindLiveTakeObject(InputDeviceEntry* unit, int k) {
  if (!unit || k < 0 || k > 1) return nullptr;
  ProjektInfo* vip = vipOf(unit);
  return vip ? objectWithId(GetVipTrack(vip, unit->ru_TargetTrack[k]), unit->ru_TakeObjectId[k])
             : nullptr;
}

bool IsLiveTakeObject(const PlayListEntry* object) {
  if (!object || object->ple_Id == 0) return false;
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    const InputDeviceEntry* u = GetRecordUnit(i);
    if (u->ru_TakeObjectId[0] == object->ple_Id || u->ru_TakeObjectId[1] == object->ple_Id)
      return true;
  }
  return false;
}

void RemoveLiveTakeObjects(InputDeviceEntry* unit, int k) {
  if (!unit || k < 0 || k > 1) return;
  ProjektInfo* vip = vipOf(unit);
  SampleInfo* track = vip ? GetVipTrack(vip, unit->ru_TargetTrack[k]) : nullptr;
  if (!track) return;
  std::vector<int32_t> ids{unit->ru_TakeObjectId[k]};
  for (const PunchTake& t : GetPunchTakes(unit, k)) ids.push_back(t.objectId);
  unit->ru_TakeObjectId[k] = 0;
  WaveProjectServices& services = waveProjectServices();
  for (int32_t id : ids)
    if (PlayListEntry* o = objectWithId(track, id); o && services.removePlayListEntry)
      services.removePlayListEntry(vip, track, o);
}

void UpdateRecordObjects(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindVip ||
      (static_cast<uint32_t>(MainSettings.Flags) & kFlagsVipRecordMode))
    return;
  // All takes grow in step: to the shortest length recorded.
  int64_t shortest = 26671680000LL;
  bool any = false;
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (recordedProject(u) != project) continue;
    for (int k = 0; k < 2; ++k)
      if (u->ru_TargetOn[k] && u->ru_SI[k]) {
        shortest = std::min(shortest, u->ru_Total[k] - u->ru_StartLen[k]);
        any = true;
      }
  }
  if (!any || shortest <= 0) return;
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (recordedProject(u) != project) continue;
    ClearUnitFlags(u, 0x4u);
    UpdateUnitTakeObjects(project, u, shortest, nullptr);
  }
}

void UpdateUnitTakeObjects(ProjektInfo* project, InputDeviceEntry* unit, int64_t length,
                           int* created) {
  if (created) *created = 0;
  if (!unit || !project || vipOf(unit) != project || length <= 0) return;
  // A target without its live object: the unit's objects are made first.
  bool missing = false;
  for (int k = 0; k < 2; ++k)
    if (unit->ru_TargetOn[k] && unit->ru_SI[k] && !FindLiveTakeObject(unit, k)) missing = true;
  if (missing) {
    PlayListEntry* made[2] = {};
    CreateLiveTakeObjects(unit, &made[0], &made[1]);
    if (created) *created = (made[0] != nullptr) + (made[1] != nullptr);
  }
  // Every take covers `length` frames.
  for (int k = 0; k < 2; ++k)
    if (unit->ru_TargetOn[k] && unit->ru_SI[k])
      updateObject(unit, k, unit->ru_StartLen[k], unit->ru_StartLen[k] + length, unit->ru_RecStart,
                   0);
}

void CreateLiveTakeObjects(InputDeviceEntry* unit, PlayListEntry** object0,
                           PlayListEntry** object1) {
  PlayListEntry** out[2] = {object0, object1};
  for (int k = 0; k < 2; ++k) {
    if (out[k]) *out[k] = nullptr;
    if (!unit || !unit->ru_TargetOn[k] || !unit->ru_SI[k] || FindLiveTakeObject(unit, k)) continue;
    updateObject(unit, k, unit->ru_StartLen[k], unit->ru_Total[k], unit->ru_RecStart, 0);
    if (out[k]) *out[k] = FindLiveTakeObject(unit, k);
  }
}

void ReplaceLiveTakeObjectId(ProjektInfo*, PlayListEntry* newObject, PlayListEntry* oldObject) {
  if (!newObject || !oldObject || oldObject->ple_Id == 0) return;
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    for (int k = 0; k < 2; ++k)
      if (u->ru_TakeObjectId[k] == oldObject->ple_Id) u->ru_TakeObjectId[k] = newObject->ple_Id;
  }
}

void ForgetLiveTakeObject(ProjektInfo*, PlayListEntry* object) {
  if (!object || object->ple_Id == 0) return;
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    for (int k = 0; k < 2; ++k)
      if (u->ru_TakeObjectId[k] == object->ple_Id) u->ru_TakeObjectId[k] = 0;
  }
}

void InstallLiveTakeObjectHooks() {
  recordEngineHooks().updateRecordObjects = &UpdateRecordObjects;
  liveTakeObjectHooks().replaceLiveTakeObjectId = &ReplaceLiveTakeObjectId;
  liveTakeObjectHooks().forgetLiveTakeObject = &ForgetLiveTakeObject;
}

#include "project/ObjectEdits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "arranger/model/ObjectPositions.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "core/UndoCopies.h"
#include "project/ObjectLockOptions.h"

namespace {

PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }
SampleInfo* asTrack(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

int rateOf(ProjektInfo* project) {
  return project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
}

int unitIndex(const int (&controls)[4], int control) {
  for (int i = 0; i < 4; ++i) {
    if (controls[i] == control) return i;
  }
  return -1;
}

// Orders a track's objects by start again, keeping the order of equal starts.
void resortTrack(SampleInfo* track) {
  ListHead objects;
  int32_t count = 0;
  ListInitRaw(&objects, &count);
  ListAppendList(&objects, &count, &track->si_Objects, &track->si_ObjectCount);
  while (ListNode* n = ListRemHeadRaw(&objects, &count, -2)) InsertObjectSorted(track, asObject(n));
}

template <typename F>
void forEachObject(ProjektInfo* vip, F f) {
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o;) {
      ListNode* next = ListNext(o);
      PlayListEntry* e = asObject(o);
      if (e->ple_Kind == kEntryObject) f(asTrack(t), e);
      o = next;
    }
  }
}

void redraw(ProjektInfo* vip) {
  ObjectEditHooks& hooks = objectEditHooks();
  if (hooks.redrawTracks) hooks.redrawTracks(vip);
}

}  // namespace

TimeFieldHooks& timeFieldHooks() {
  static TimeFieldHooks hooks;
  return hooks;
}

ObjectDialogHooks& objectDialogHooks() {
  static ObjectDialogHooks hooks;
  return hooks;
}

std::string FormatWithThousandsDots(int64_t value) {
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : value;
  const std::string digits = std::to_string(magnitude);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string FormatTimeField(ProjektInfo* project, int64_t samples, TimeFieldUnit unit) {
  switch (unit) {
    case TimeFieldUnit::Samples:
      return std::to_string(samples);
    case TimeFieldUnit::Milliseconds:
      return std::to_string(static_cast<int64_t>(
          std::llround(static_cast<double>(samples) * 1000.0 / rateOf(project))));
    default: {
      TimeFieldHooks& hooks = timeFieldHooks();
      return hooks.format ? hooks.format(project, samples, unit) : std::string();
    }
  }
}

bool ParseTimeField(ProjektInfo* project, const std::string& text, TimeFieldUnit unit,
                    int64_t* samples) {
  if (!samples) return false;
  if (unit == TimeFieldUnit::Samples || unit == TimeFieldUnit::Milliseconds) {
    std::string cleaned;
    for (char c : text) {
      if (c == ' ' || (unit == TimeFieldUnit::Samples && c == '.')) continue;
      cleaned += c == ',' ? '.' : c;
    }
    if (cleaned.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(cleaned.c_str(), &end);
    if (!end || *end || !std::isfinite(v) || std::fabs(v) > 9.0e15) return false;
    *samples = unit == TimeFieldUnit::Samples
                   ? static_cast<int64_t>(std::llround(v))
                   : static_cast<int64_t>(std::llround(v * rateOf(project) / 1000.0));
    return true;
  }
  TimeFieldHooks& hooks = timeFieldHooks();
  return hooks.parse && hooks.parse(project, text, unit, samples);
}

// --- Step widths --------------------------------------------------------------

void ObjectMoveTimeDialog::Load(ProjektInfo* forProject) {
  project = forProject;
  std::copy(ObjectMoveSteps(), ObjectMoveSteps() + kObjectMoveStepCount, steps);
  index = std::clamp(ObjectMoveStepIndex, 0, kObjectMoveStepCount - 1);
}

std::string ObjectMoveTimeDialog::StepListText(int i) const {
  if (i < 0 || i >= kObjectMoveStepCount) return std::string();
  return FormatWithThousandsDots(steps[i]);
}

std::string ObjectMoveTimeDialog::FieldText(int control) const {
  if (int u = unitIndex(kStep1Fields, control); u >= 0)
    return FormatTimeField(project, steps[index], static_cast<TimeFieldUnit>(u));
  if (int u = unitIndex(kStep2Fields, control); u >= 0)
    return FormatTimeField(project, steps[1], static_cast<TimeFieldUnit>(u));
  return std::string();
}

bool ObjectMoveTimeDialog::LeaveField(int control, const std::string& text) {
  int u = unitIndex(kStep1Fields, control);
  int32_t* step = &steps[index];
  if (u < 0) {
    u = unitIndex(kStep2Fields, control);
    step = &steps[1];
  }
  int64_t value = 0;
  if (u < 0 || !ParseTimeField(project, text, static_cast<TimeFieldUnit>(u), &value)) return false;
  *step = static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
  return true;
}

std::string ObjectMoveTimeDialog::CaptionText(const std::string& own) const {
  return FormatTextArgs("%s %d", {own, std::to_string(index + 1)});
}

void ObjectMoveTimeDialog::Apply() const {
  std::copy(steps, steps + kObjectMoveStepCount, ObjectMoveSteps());
  ObjectMoveStepIndex = index;
  ObjectEditHooks& hooks = objectEditHooks();
  if (hooks.refreshStepDisplay) hooks.refreshStepDisplay();
}

int SetStepWidths(ProjektInfo* project) {
  ObjectDialogHooks& hooks = objectDialogHooks();
  if (!hooks.runObjectMoveTime) return 0;
  ObjectMoveTimeDialog dialog;
  dialog.Load(project);
  if (hooks.runObjectMoveTime(dialog) != kIdOk) return 0;
  dialog.Apply();
  return 1;
}

// --- Move to a position ----------------------------------------------------------

std::string MoveObjectDialog::FieldText(int control) const {
  const int u = unitIndex(kFields, control);
  return u < 0 ? std::string() : FormatTimeField(project, value, static_cast<TimeFieldUnit>(u));
}

bool MoveObjectDialog::LeaveField(int control, const std::string& text) {
  const int u = unitIndex(kFields, control);
  int64_t parsed = 0;
  if (u < 0 || !ParseTimeField(project, text, static_cast<TimeFieldUnit>(u), &parsed)) return false;
  value = std::clamp<int64_t>(parsed, 0, std::max<int64_t>(maximum, 0));
  return true;
}

int64_t MoveObjectsToPosition(ProjektInfo* vip) {
  ObjectDialogHooks& hooks = objectDialogHooks();
  PlayListEntry* first = FindFirstSelectedObject(vip);
  if (!first || !hooks.runMoveObject) return 0;
  MoveObjectDialog dialog;
  dialog.project = vip;
  dialog.maximum = vip->pi_Length;
  dialog.value = std::clamp<int64_t>(first->ple_StartZeit + first->ple_Offset, 0,
                                     std::max<int64_t>(vip->pi_Length, 0));
  if (hooks.runMoveObject(dialog) != kIdOk) return 0;
  const int64_t delta = dialog.value - first->ple_Offset - first->ple_StartZeit;
  return NudgeObjects(vip, 33144, delta, nullptr);
}

// --- Arranging with a gap --------------------------------------------------------

double& LastArrangeGapMillis() {
  static double gap = 0.0;
  return gap;
}

int ArrangeObjectsWithGap(ProjektInfo* vip) {
  LockOptionsHooks& hooks = lockOptionsHooks();
  if (!vip || !hooks.uniTimeInput) return 0;
  const int rate = rateOf(vip);
  int64_t gap = std::llround(LastArrangeGapMillis() * rate / 1000.0);
  if (!hooks.uniTimeInput(vip, &gap, 33159, 0, 1)) return 0;
  LastArrangeGapMillis() = static_cast<double>(gap) * 1000.0 / rate;
  return ArrangeObjectsWithGapSamples(vip, gap);
}

int ArrangeObjectsWithGapSamples(ProjektInfo* vip, int64_t gap) {
  if (!vip || vip->pi_Kind != kProjektKindVip) return 0;
  // A gap beyond any project length (a wrong entry) cannot overflow the ends.
  constexpr int64_t kMaxGap = int64_t{1} << 48;
  gap = std::clamp(gap, -kMaxGap, kMaxGap);
  ObjectEditHooks& hooks = objectEditHooks();
  if ((GetObjectEditMode() & 0x26) && hooks.prepareFollowers) hooks.prepareFollowers(vip);

  // The objects to line up: every selected object with an earlier object on
  // its track, and the rest of its group.
  std::set<PlayListEntry*> marked;
  std::set<uint16_t> groups;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    bool earlier = false;
    for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o; o = ListNext(o)) {
      PlayListEntry* e = asObject(o);
      if (e->ple_Kind != kEntryObject) continue;
      if (IsSelectedObject(e) && earlier && !marked.count(e)) {
        marked.insert(e);
        if (e->ple_Group) groups.insert(e->ple_Group);
      }
      if (e->ple_EndZeit > 0) earlier = true;
    }
  }
  if (!groups.empty()) {
    forEachObject(vip, [&](SampleInfo*, PlayListEntry* e) {
      if (e->ple_Group && groups.count(e->ple_Group)) marked.insert(e);
    });
  }
  if (marked.empty()) return 0;

  bool moved = false;
  int64_t earliestMoved = INT64_MAX;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    bool havePrevious = false;
    int64_t previousEnd = 0;
    for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o; o = ListNext(o)) {
      PlayListEntry* e = asObject(o);
      if (e->ple_Kind != kEntryObject) continue;
      if (!marked.count(e) || !havePrevious) {
        marked.erase(e);
        previousEnd = e->ple_EndZeit;
        havePrevious = true;
        continue;
      }
      const int64_t start = std::max<int64_t>(previousEnd + gap, 0);
      const int64_t delta = start - e->ple_StartZeit;
      int64_t newEnd = e->ple_EndZeit + delta;
      if (e->ple_Group) {
        const uint16_t group = e->ple_Group;
        forEachObject(vip, [&](SampleInfo*, PlayListEntry* member) {
          if (member->ple_Group != group || !marked.count(member)) return;
          MoveObjectBy(member, delta);
          marked.erase(member);
          newEnd = std::max(newEnd, member->ple_EndZeit);
          earliestMoved = std::min(earliestMoved, member->ple_StartZeit);
        });
      } else {
        MoveObjectBy(e, delta);
        marked.erase(e);
        earliestMoved = std::min(earliestMoved, e->ple_StartZeit);
      }
      if (vip->pi_AutoFade && gap < 0) e->ple_Flags |= kPleCrossfade;
      if (delta != 0) moved = true;
      previousEnd = newEnd;
    }
  }

  int64_t latestEnd = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    resortTrack(asTrack(t));
    for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o; o = ListNext(o))
      latestEnd = std::max(latestEnd, asObject(o)->ple_EndZeit);
  }
  if (latestEnd > vip->pi_Length) vip->pi_Length = latestEnd + rateOf(vip);
  MarkProjectModified(vip);
  if (hooks.finishFollowers) hooks.finishFollowers(vip);
  CreateUndoProjekt(vip, 534, 0, 0, nullptr);
  if (earliestMoved < vip->pi_Length && hooks.showPosition) hooks.showPosition(vip, earliestMoved);
  redraw(vip);
  return moved ? 1 : 0;
}

// --- Duplicating -------------------------------------------------------------------

uint16_t FindUnusedObjectGroupId(ProjektInfo* vip) {
  if (!vip) return 0;
  std::vector<bool> used(65536, false);
  forEachObject(vip, [&](SampleInfo*, PlayListEntry* e) { used[e->ple_Group] = true; });
  for (uint32_t id = 1; id < 65536; ++id) {
    if (!used[id]) return static_cast<uint16_t>(id);
  }
  return 0;
}

int DuplicateObjectNTimes(SampleInfo* track, PlayListEntry* object, int64_t distance, int count) {
  if (!track || !object) return 0;
  int made = 0;
  for (int i = 1; i <= count; ++i) {
    // A new object with its own id, name, curves and MIDI map; its source
    // sample locked.
    PlayListEntry* copy = CopyObjectRecord(object, kCopyObjectAsNew);
    if (!copy) break;
    copy->ple_Group = 0;
    copy->ple_Flags &= ~kPleSelected;
    copy->ple_StartZeit += distance * i;
    copy->ple_EndZeit += distance * i;
    InsertObjectSorted(track, copy);
    ++made;
  }
  return made;
}

int DuplicateObjects(ProjektInfo* vip) {
  ObjectDialogHooks& hooks = objectDialogHooks();
  if (!vip || vip->pi_Kind != kProjektKindVip || !hooks.runMultiObject) return 0;
  int64_t earliest = INT64_MAX, latest = INT64_MIN;
  forEachObject(vip, [&](SampleInfo*, PlayListEntry* e) {
    if (!IsSelectedObject(e)) return;
    earliest = std::min(earliest, e->ple_StartZeit);
    latest = std::max(latest, e->ple_EndZeit);
  });
  if (earliest == INT64_MAX) return 0;
  MultiObjectDialog dialog;
  dialog.distance = latest - earliest;
  if (hooks.runMultiObject(dialog) != kIdOk || dialog.count < 1) return 0;

  uint16_t group = dialog.group ? FindUnusedObjectGroupId(vip) : 0;
  // The sources are gathered first: the copies join the same lists.
  std::vector<std::pair<SampleInfo*, PlayListEntry*>> sources;
  forEachObject(vip, [&](SampleInfo* track, PlayListEntry* e) {
    if (IsSelectedObject(e)) sources.emplace_back(track, e);
  });
  int made = 0;
  for (auto& [track, e] : sources) {
    e->ple_SavedGroup = e->ple_Group;
    if (group) e->ple_Group = group;
    made += DuplicateObjectNTimes(track, e, dialog.distance, dialog.count);
  }
  forEachObject(vip, [&](SampleInfo*, PlayListEntry* e) {
    if (group && e->ple_Group == group)
      e->ple_Flags |= kPleSelected;
    else
      e->ple_Flags &= ~kPleSelected;
  });
  ObjectEditHooks& edit = objectEditHooks();
  const int64_t oldLength = vip->pi_Length;
  if (GrowProjectTo(vip, earliest + dialog.distance * (dialog.count + 2)) && edit.showPosition)
    edit.showPosition(vip, oldLength);
  MarkProjectModified(vip);
  if (edit.storeMusicalPositions) edit.storeMusicalPositions(vip);
  CreateUndoProjekt(vip, 507, 0, 0, nullptr);
  redraw(vip);
  NotifyObjectSelected(vip, nullptr, 15);
  return made > 0 ? 1 : 0;
}

// --- Renaming ------------------------------------------------------------------------

int RenameSelectedObjectsTo(ProjektInfo* vip, const std::string& name) {
  if (!vip) return 0;
  std::string cut(name, 0, std::min<size_t>(name.size(), kLongNameBytes));
  int renamed = 0;
  forEachObject(vip, [&](SampleInfo*, PlayListEntry* e) {
    if (!IsSelectedObject(e)) return;
    SetPlayListEntryName(e, cut.c_str());
    ++renamed;
  });
  return renamed;
}

int RenameSelectedObjects(ProjektInfo* vip) {
  ObjectDialogHooks& hooks = objectDialogHooks();
  if (!vip || vip->pi_Kind != kProjektKindVip || !hooks.runObjectName) return 0;
  PlayListEntry* first = FindFirstSelectedObject(vip);
  std::string name = first && first->ple_Name && first->ple_Name[0] ? first->ple_Name
                                                                    : LoadTextById(21322, "Objekt");
  if (hooks.runObjectName(name) != kIdOk) return 0;
  if (!RenameSelectedObjectsTo(vip, name)) return 0;
  MarkProjectModified(vip);
  redraw(vip);
  CreateUndoProjekt(vip, 509, 0, 0, nullptr);
  return 1;
}

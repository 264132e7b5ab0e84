#include "record/BounceReplace.h"

#include <algorithm>

#include "arranger/model/RangeProjects.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "record/Bouncing.h"

ProjektInfo* BounceReplaceObjects(ProjektInfo* project, int floatFlags, VideoExport2* exporter,
                                  int formatKind, int channelMode, unsigned flags, int sampleRate,
                                  const char* targetPath, int targetTrack,
                                  PlayListEntry** outObject, const char* objectName) {
  if (outObject) *outObject = nullptr;
  if (!project || project->pi_Kind != kProjektKindVip) return nullptr;
  const RangeInfo range = project->pi_RangeInfo;
  const int64_t start = std::min(range.ri_Left, range.ri_Right);
  const int64_t end = std::max(range.ri_Left, range.ri_Right);
  if (end <= start) return nullptr;
  if (targetTrack < 0) targetTrack = std::max(0, std::min(range.ri_Top, range.ri_Bottom));
  // The result becomes an object of the project (the insert option of the
  // bounce engine) at the range start on the target track.
  const int32_t flags2 = MainSettings.Flags2;
  MainSettings.Flags2 = (flags2 | 0x40) & ~(0x80 | 0x4000);
  // The target track is the one rendered: it must not be left out of its
  // own mix as the destination of an insertion is.
  const unsigned engineFlags =
      (flags & ~(kReplaceKeepCovered | kReplaceCutNothing | 0x1000000u | 0x2000000u)) | 0x4000 |
      kBounceNoDestinationMark;
  PlayListEntry* object = nullptr;
  ProjektInfo* result = BouncingIntern(project, 0, 0, 1, 0, floatFlags & 1, targetPath, 0, exporter,
                                       formatKind, nullptr, channelMode, engineFlags, sampleRate,
                                       targetTrack, objectName, &object);
  MainSettings.Flags2 = flags2;
  project->pi_RangeInfo = range;
  if (!result || !object) return result;
  if (!(flags & (kReplaceKeepCovered | kReplaceCutNothing))) {
    int index = 0;
    for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n), ++index) {
      if (index != targetTrack) continue;
      SampleInfo* track = reinterpret_cast<SampleInfo*>(n);
      // The new object leaves the track while the covered stretch goes.
      ListRemove(&object->ple_Node, &track->si_ObjectCount, 0);
      CutTrackRange(project, track, start, end, kCutTrackNoShift);
      ListNode* after = nullptr;
      for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o))
        if (reinterpret_cast<PlayListEntry*>(o)->ple_StartZeit <= object->ple_StartZeit) after = o;
      ListInsert(&track->si_Objects, &object->ple_Node, after, &track->si_ObjectCount, 0);
    }
  }
  if (outObject) *outObject = object;
  return result;
}

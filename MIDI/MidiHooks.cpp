#include "MIDI/MidiHooks.h"

#include "MIDI/TempoMap.h"
#include "core/MusicalTimeHook.h"
#include "project/MarkerLists.h"

namespace {

class TempoMapMusicalTime final : public MusicalTimeHook {
 public:
  double SamplesToMusicalTime(ProjektInfo* project, double samples, unsigned flags) override {
    return ::SamplesToMusicalTime(project, samples, nullptr, flags & kMusicalQuarters, 0);
  }
  double MusicalTimeToSamples(ProjektInfo* project, double pos, unsigned flags) override {
    return ::MusicalTimeToSamples(project, pos, nullptr, flags & kMusicalQuarters);
  }
};

void storePositions(ProjektInfo* project, unsigned flags) {
  TempoStoreObjectMusicalPositions(project, nullptr, flags, nullptr, nullptr);
}
void followMap(ProjektInfo* project) { TempoFollowMap(project, nullptr, nullptr, 0); }

}  // namespace

void InstallMidiHooks() {
  static TempoMapMusicalTime musicalTime;
  static_assert(kMusicalQuarters == kMusicalTimeQuarterNotes);
  MarkerServiceHooks& h = markerServiceHooks();
  h.storeObjectMusicalPositions = storePositions;
  h.recalcTempoMap = TempoRecalcMap;
  h.followTempoMap = followMap;
  h.findTempoMarkerAt = TempoMarkerAt;
  h.setTempoMarkerFields = SetTempoMarkerFields;
  h.insertTempoMarker = InsertTempoMarker;
  setMusicalTimeHook(&musicalTime);
}

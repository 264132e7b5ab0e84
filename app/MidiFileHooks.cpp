#include "app/MidiFileHooks.h"

#include "MIDI/MidiFileServices.h"
#include "formats/SampleLookup.h"
#include "record/RecordRangeClear.h"

namespace {

ProjektInfo* findLoadedFile(const char* name, const char* folder) {
  return FindSampleInfoByFile(name, kSearchWaveProjects, 0, folder);
}

}  // namespace

void InstallMidiFileHooks() {
  MidiFileServices& s = midiFileServices();
  s.findLoadedFile = findLoadedFile;
  s.clearRecordRange = ClearRecordRangeOnTracks;
}

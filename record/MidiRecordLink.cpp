#include "record/MidiRecordLink.h"

#include "MIDI/MidiRecMulti.h"
#include "core/ShellHooks.h"
#include "engine/MidiDevices.h"
#include "record/RecordRangeClear.h"
#include "record/RecordStart.h"

namespace {

int openInput(int device, void*, uint32_t usage, void* userData) {
  return OpenMidiInDevice(device, 0, usage, userData);
}

bool punchWindow(ProjektInfo*, int64_t* punchIn, int64_t* punchOut) {
  const int64_t in = RecordPunchIn.load(), out = RecordPunchOut.load();
  if (in < 0) return false;
  *punchIn = in;
  *punchOut = out;
  return true;
}

int64_t playPosition(ProjektInfo* project) {
  if (auto f = recordStartHooks().playPosition) return f(project);
  return project ? project->pi_RangeInfo.ri_Left : 0;
}

}  // namespace

void InstallMidiRecordServices() {
  MidiRecordServices& s = midiRecordServices();
  s.openMidiInDevice = &openInput;
  s.startMidiInDevice = &StartMidiInDevice;
  s.stopMidiInDevice = &StopMidiInDevice;
  s.closeMidiInDevice = &CloseMidiInDevice;
  s.closeAllMidiInDevices = [](uint32_t usage, int all) { CloseMidiInDevicesByUsage(usage, all); };
  s.clearRecordRange = &ClearRecordRangeOnTracks;
  s.playPosition = &playPosition;
  s.punchWindow = &punchWindow;
  s.mainWindow = [] { return static_cast<void*>(shellHook().MainFrame()); };
  // The bodies wait in the capture pairs of the input layer; the events
  // taken with them are the chunked queue's already.
  s.takeSysExBodies = [](void (*add)(int32_t, const uint8_t*, int)) {
    for (int kind : {2, 1}) {
      MidiCaptureQueue q;
      if (!MidiCaptureControl(kind, &q)) continue;
      for (const MidiSysExBlock& b : q.sysEx)
        add(b.sequence, b.bytes.data(), static_cast<int>(b.bytes.size()));
    }
  };

  RecordStartHooks& h = recordStartHooks();
  h.openMidiRecordInputs = &PrepareMidiInputs;
  h.beginMidiRecording = &StartMidiInputs;
  h.endMidiRecording = [](ProjektInfo* project, int drain) {
    return StopMidiInputs(project, drain != 0) ? 1 : 0;
  };
  h.finishMidiRecording = [](ProjektInfo* project, int keep) {
    return FinishMidiRecording(project, keep != 0);
  };
  h.closeMidiRecordInputs = [](ProjektInfo* project) { return CloseMidiInputs(project) ? 1 : 0; };
  h.refreshMidiRecordTimer = [](ProjektInfo*, int) { MidiRecordTimer(); };
  h.midiRecordingReached = [] {
    const int state = midiRecordState().state;
    return state == kMidiRecRecording || state == kMidiRecFinished ? 1 : 0;
  };
}

bool MidiRecordServicesInstalled() {
  return recordStartHooks().openMidiRecordInputs == &PrepareMidiInputs &&
         recordStartHooks().beginMidiRecording == &StartMidiInputs &&
         midiRecordServices().openMidiInDevice != nullptr;
}

// What the MIDI file import and the MIDI source projects need of folders
// above or beside the MIDI engine: the application's new-project command,
// the lookup of a file that is already loaded, the import question, the cut
// of existing objects out of a span, the CD mode of an arrangement and the
// window calls after a placement. The program installs them at start-up
// (app/); tests install scripted ones. An unset entry answers as follows:
// a new project straight from GlobalNewProjekt, no file loaded, the import
// question answered "one object" (0x1), no objects cut, no CD mode, no
// window to bring up.
//
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct NewProjektParams;

struct MidiFileServices {
  // The application's new-project command (the request flag 0x10 asks for
  // the record only); null when nothing was made.
  ProjektInfo* (*newProject)(NewProjektParams* request) = nullptr;
  // The loaded project of that file (name and folder), or null.
  ProjektInfo* (*findLoadedFile)(const char* name, const char* folder) = nullptr;
  // The MIDI import question: the options word the user chose (0x2 cancel).
  int (*askImport)(ProjektInfo* source, ProjektInfo* arrangement, int lastAnswer) = nullptr;
  // Cuts the objects of `count` tracks from `firstTrack` out of the span
  // [position, position + sourceEnd - sourceStart).
  void (*clearRecordRange)(ProjektInfo* arrangement, int firstTrack, int count, int64_t position,
                           int64_t sourceStart, int64_t sourceEnd, int flag) = nullptr;
  bool (*isVipInCdMode)(ProjektInfo* arrangement) = nullptr;
  // Brings the arrangement's window to the top.
  void (*activateProject)(ProjektInfo* arrangement) = nullptr;
};

MidiFileServices& midiFileServices();

// The program-wide CD track pause in samples (88200 unless set otherwise).
int64_t& MidiCdTrackPause();

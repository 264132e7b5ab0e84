// The program's one table of the hooks that the engine tier declares.
//
// Every hook, service record and installable function of the engine tier
// has a row: either the start-up step that installs it (StartProgram runs
// the installers, app/Startup.cpp; rows named "CCor4App::..." are installed
// by the application object around it, app/Cor4App.cpp) with a probe that tells whether it is in
// place, or the owner that will install it once that code exists, while the
// hook stays unset and the engine answers as the hook's header says. The
// start-up test walks the table after StartProgram.
//
// To wire a hook: call its installer in StartProgram and move its row from
// the waiting part to the installed part, with a probe. Main thread only.
#pragma once

#include <vector>

struct ProgramHook {
  const char* hook;        // as the engine tier names it
  const char* installer;   // the start-up step that installs it; null: waiting
  const char* waitingFor;  // the owner that will install it (null when installed)
  bool (*installed)();     // answers whether it is in place now; null for waiting rows
};

const std::vector<ProgramHook>& ProgramHookTable();

// The application object's library lies above this table's: it hands in the
// probe of the document services it installs.
void SetDocumentServicesProbe(bool (*probe)());
// The same for the frame's commands and the language switch.
void SetFrameCommandsProbe(bool (*probe)());

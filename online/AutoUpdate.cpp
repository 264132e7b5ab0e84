#include "online/AutoUpdate.h"

// No update data arrives here, so there is never a program to run.
CCorAutoUpdate::CCorAutoUpdate() = default;

std::string AutoUpdateProgram() {
  CCorAutoUpdate update;
  return update.HasProgramToRun() ? update.ProgramToRun() : std::string();
}

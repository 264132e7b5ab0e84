// CCorAutoUpdate: tells whether an update program is to run, and which.
//
// The maker's update service, which would name the program from its update
// data, does not exist here: the object never has a program to run. The
// usage statistics ask it through usageStatisticsHooks().autoUpdateProgram
// (installed by InstallOnlineHooks) and start only the installed updater
// (path id 75) whatever it names. Main thread only.
#pragma once

#include <string>

class CCorAutoUpdate {
 public:
  CCorAutoUpdate();
  // True when an update program is to run.
  bool HasProgramToRun() const { return !program_.empty(); }
  const std::string& ProgramToRun() const { return program_; }

 private:
  std::string program_;
};

// The hook's answer: the program of a fresh CCorAutoUpdate, "" for none.
std::string AutoUpdateProgram();

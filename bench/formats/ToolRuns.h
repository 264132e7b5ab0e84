// What the formats benchmarks share: the program's quiet start and running the
// outside tools they are measured against.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/ProgramState.h"
#include "core/SystemBase.h"

namespace toolruns {

// The program's defaults, made once without messages; false when they failed.
inline bool StartedQuietly() {
  static const bool ok = [] {
    SetProgramStateBits(kStateQuiet);
    return StartupDefaults();
  }();
  return ok;
}

// Runs args[0] (found on the PATH) to its end, its output thrown away.
// Answers the tool's processor time (user and system) in *cpu when given, and
// the wall-clock seconds the run took.
inline double RunTool(const std::vector<std::string>& args, double* cpu = nullptr) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage u{};
  const bool ran = pid > 0 && wait4(pid, &status, 0, &u) == pid;
  if (cpu)
    *cpu = ran ? u.ru_utime.tv_sec + u.ru_stime.tv_sec +
                     (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6
               : 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace toolruns

// Starting other programs: always with an argument vector, never through a
// shell, so that no text of a file or setting becomes a command.
#pragma once

#include <string>
#include <vector>

namespace plat {

// Starts argv[0] (a path) with the arguments that follow, detached from
// this process: the child is not waited for. False when it cannot start.
bool startProgram(const std::vector<std::string>& argv);

// Runs argv[0] (a path, or a name looked up in PATH) with the arguments that
// follow and waits for it; its output goes to /dev/null. The exit status,
// or -1 when it could not start or did not exit normally.
int runProgram(const std::vector<std::string>& argv);

}  // namespace plat

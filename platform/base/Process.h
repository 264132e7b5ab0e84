// Starting other programs: always with an argument vector, never through a
// shell, so that no text of a file or setting becomes a command.
#pragma once

#include <string>
#include <vector>

namespace plat {

// Starts argv[0] (a path) with the arguments that follow, detached from
// this process: the child is not waited for. False when it cannot start.
bool startProgram(const std::vector<std::string>& argv);

}  // namespace plat

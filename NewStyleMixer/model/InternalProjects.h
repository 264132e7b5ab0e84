// The program's internal projects, which the mixer and the control surface
// leave out: the clipboard projects "Clip" and "VirtClip", projects marked
// internal (state flag 0x400), and every project while the suppression
// flag is set (around work that makes temporary projects).
//
// Main thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

constexpr uint32_t kPiStateInternal = 0x400;

extern int SuppressInternalProjects;
int IsInternalProject(const ProjektInfo* project);

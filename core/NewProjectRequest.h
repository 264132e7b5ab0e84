// The new-project request that goes with command 57648 of the application
// shell: a caller points PendingNewProjekt at its request, sends the
// command and takes the project from CreatedNewProjekt (null when none was
// made); it clears both afterwards. The project document also takes its
// project from here while its window is made.
//
// Main thread only.
#pragma once

#include "core/ProjectLifecycle.h"

extern NewProjektParams* PendingNewProjekt;
extern ProjektInfo* CreatedNewProjekt;

// Request flags (np_Options) the new-project command reads and sets.
constexpr uint32_t kNewProjectWindow = 0x1;  // the project gets a window
constexpr uint32_t kNewProjectInVip = 0x2;   // a wave project is edited in a VIP
// Set for wave projects edited in a VIP and on read-only (CD) folders.
constexpr uint32_t kNewProjectReadOnlyState = 0x4;
constexpr uint32_t kNewProjectWithoutWindow = 0x8;
constexpr uint32_t kNewProjectUnlisted = 0x10;
// np_Format bit 3.
constexpr uint8_t kNewProjectFormatOwnMenu = 0x8;

// Fills the main frame heartbeat's callee table (app/HeartbeatCallees.h)
// with the subsystems' code that exists; the other entries stay unset and
// are listed as waiting in the program's hook table. Called by the
// application object's start-up (step 18). Main thread.
#pragma once

void InstallHeartbeat();
bool HeartbeatInstalled();

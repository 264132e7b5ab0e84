// Whether a new wave project fits on its drive: the bytes of its request
// (frames x channels x container width, times copies) against the free
// space of its folder. RAM projects always fit. Main thread.
#pragma once

struct ProjektInfo;
struct NewProjektParams;

constexpr unsigned kTextDiskTooSmall = 21481;

// 1 enough room (or unknown), 2 too little and the user chose another
// folder, 0 too little and the user refused (without showMessage: 0).
int CheckDiskSpaceForWave(ProjektInfo* project, NewProjektParams* request, int copies,
                          int showMessage, int);

// The mega-mix export: up to eight consecutive tracks of a virtual project
// bounced one by one into wave files ("<base>00.wav" ... "<base>07.wav",
// numbered by the pass), each bounced track's content replaced by one
// object playing its bounce, and a mega-mix set-up file ("<base>.mks",
// formats/MegaMixFile.h) listing the files.
//
// Every other track is muted for a pass; mute and solo of all tracks come
// back afterwards. Passes beyond the last track are skipped (they would
// bounce with every track muted), positions stay 64-bit, a failed bounce or
// an unwritable set-up file is reported, and a cancelled requester changes
// nothing.
//
// Main thread (the document's export command), while nothing plays.
#pragma once

#include <cstdint>

#include "formats/MegaMixFile.h"

struct ProjektInfo;

constexpr int kMegaMixPasses = 8;

// 1 when every bounce succeeded; 0 otherwise, also on cancel.
int ExportMegaMix(ProjektInfo* vip);

// Fills one file record of the set-up table: name (no folder), path, the
// kind 3, the length in milliseconds and the path again.
void FillMegaMixRecord(FileInfoRecord* record, const char* name, const char* path,
                       int64_t lengthMs);

// The audio files effects work from (impulse responses, vocoder carriers,
// noise samples), opened as wave projects and converted to the effect's
// sample rate.
//
// OpenEffectSampleProject answers with the open wave project of the file
// or opens it: RAM projects, so the file itself is only read. A rate above
// 0 that differs from the file's gives the converted copy instead, named
// "<base>#<kHz>kHz<ext>" beside the file (in the temporary files folder
// when that folder cannot be written); such a copy on disk from an earlier
// run is opened again instead of being made anew.
//
// flags: 1 mark the project as an effect's own (its usage mark 1), 4 open
// as a wave project of its own (not for the older RAM project files), 8 no
// question about the RAM size. Failures give null; a missing file (text
// 151) and an unknown format (text 21270) are reported only when an owner
// is given.
//
// Main thread.
#pragma once

struct ProjektInfo;

ProjektInfo* OpenEffectSampleProject(const char* path, ProjektInfo* into, ProjektInfo* owner,
                                     int sampleRate, unsigned flags);

// The project's copy at the rate: an open project of the copy's name, else
// its file opened, else a new copy made by the rate converter (marked as an
// effect's own with markTemporary). Null when no copy at the rate results.
// With closeOld the project passed in is closed when another one is
// returned. The same project for a rate of 0 or less or the project's own.
ProjektInfo* ResampleEffectSampleProject(ProjektInfo* project, int sampleRate, bool closeOld,
                                         bool markTemporary);

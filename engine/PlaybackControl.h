// Playback control: play and stop requests turned into the life of the
// output units (engine/OutputUnits.h): the device rate check, the close of
// what still runs, open and preload of the units a project needs, the start,
// and on stop the return of the engine to rest and the cursor move. Also
// previews on the main unit and the playing of a sample file.
//
// Main thread: every operation, except SetPlaybackAbortFlag and
// FinishPlaybackStop, which the playback thread calls too (the latter for
// its Escape stop; it does not wait for itself).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct ProjektInfo;

extern std::atomic<uint32_t> LastTimecodeInTime;
extern std::atomic<int> TimecodeChaseState;
extern std::atomic<int> RecordArmed;
extern std::atomic<uint32_t> MaxPrepareTime;
// The live effect preview: 0 none, 1 a preview source was started from its
// beginning (PlayPreviewSource), 2 the engine stopped it.
extern std::atomic<int> LivePreviewState;

int StartProjectPlayback(ProjektInfo* project, unsigned requestFlags);
void TogglePlayback(ProjektInfo* project, int moveRangeFirst, int sixteenBit);
int MySpace(ProjektInfo* project, int waitForStart);
int PreLoadPlay(ProjektInfo* project, double speed, unsigned requestFlags);
void StartPlayback(ProjektInfo* project, unsigned requestFlags);
void StopPlayback(unsigned stopFlags);
int StopAudioOutUnits(unsigned stopFlags);
void FinishPlaybackStop(ProjektInfo* project, unsigned stopFlags);
int PrepareUnitsForProject(ProjektInfo* project, unsigned requestFlags);
void StartProjectOutUnits(ProjektInfo* project, unsigned requestFlags);
int PlayPreviewSource(ProjektInfo* project, void* notifyWindow, char playMode, int channels,
                      int rate, int noStart);
// 0 refused (a project plays), 1 otherwise. A file that cannot be opened or
// played is reported (message box) and closed.
int PlaySampleFile(const char* path);
// The unit owns `file` (also on failure). 1 when the file plays.
int StartFilePlayback(ProjektInfo* project, void* window, int playMode, int channels, int bits,
                      std::FILE* file, int rate, int bytes);
void SetPlaybackAbortFlag(int value);
void SetPlaybackRunning(int value);
void SetMultiUnitModeFor(ProjektInfo* project);
void FlushPositionQueues();
void UpdateLoopRequest(ProjektInfo* project, unsigned* playMode);
void ClearRunRequestBits(ProjektInfo* project);

// The file PlaySampleFile played last.
std::string LastPlayedFile();
// The rate a sample file plays at: 44090..44110 -> 44100 and the like.
int SnapSampleFileRate(int rate);

// Rearranging the channels of wave projects: swapping left and right in the
// marked range, splitting a stereo project into two mono projects
// ("_Left", "_Right"), joining two mono projects into one stereo project and
// turning a mono project into a stereo one ("_Stereo"). In a VIP the split
// and the mono-to-stereo conversion work on the source of the selected
// object and replace that object by objects that play the results.
//
// New projects come through the application's new-project command. A
// failure or a cancel leaves the sources unchanged and no half-made project
// open. Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr int kCmdSplitChannels = 33538;
constexpr int kCmdRescaleFloat = 33367;

constexpr uint32_t kTextSwapping = 284;
constexpr uint32_t kTextSaveLeftAs = 632;
constexpr uint32_t kTextSaveRightAs = 633;
constexpr uint32_t kTextFilesExist = 1017;
constexpr uint32_t kTextProjectExists = 607;
constexpr uint32_t kTextDifferentBits = 21290;
constexpr uint32_t kTextSaveProjectAs = 21293;
constexpr uint32_t kTextMonoToStereo = 671;
constexpr uint32_t kTextNameWaveProject = 21271;
constexpr uint32_t kTextSplitObjects = 552;
constexpr uint32_t kTextLeftIsStereo = 21480;

// Swaps in place after an undo copy of the range. 1 when swapped; 0
// without a range or for a mono project (message), when the copy or the
// reopen of read-only files fails, and after a cancel (the frames already
// swapped stay swapped).
int SwapChannelsInRange(ProjektInfo* wave, int64_t start, int64_t end);
// A wave project: its range into two mono projects; a VIP: the first
// selected object's source, the object replaced by two. 1 when done.
int SplitChannels(ProjektInfo* project, int64_t start, int64_t end, int inVip, int askNames,
                  int ramProject, ProjektInfo** outLeft, ProjektInfo** outRight);
// Two mono projects into one interleaved stereo project of length frames;
// a side that has ended contributes silence. 1 when done.
int MergeToStereo(ProjektInfo* left, ProjektInfo* right, int64_t leftStart, int64_t rightStart,
                  int64_t length, int inVip, int askName, int ramProject, ProjektInfo** out);
// A mono wave project's range into a stereo project with two equal sides
// (a VIP: the first selected object with a mono source). 1 when done.
int MonoToStereo(ProjektInfo* project, int64_t start, int64_t end, int askName, ProjektInfo** out,
                 const char* targetPath);
// Command 33367: float samples of a 32- or 24-bit project held in the
// integer scale are multiplied by 2^-23, after an undo copy of the project.
void RescaleFloatFromIntScale(ProjektInfo* wave);

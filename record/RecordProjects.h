// Record projects: the wave project ("physical project") a track of an
// arrangement records into lies in the record folder and is named after
// the track (record/TakeNames.h). This finds the one of a track (open, or
// loaded from the record folder), checks that an existing one has the
// channel and storage mode of the recording, decides whether it could take
// the recording (rate, channels, width, folder), and writes the ".HDP"
// project file of a finished take beside its wave file.
//
// A record file in the folder that cannot be opened is left as it is and
// its path logged; the recording then takes the next free take name, so a
// locked or unreadable take is never destroyed.
//
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;

// The flag bits compared between a record project and a recording.
constexpr uint32_t kRecordModeCompareMask = 0x555FFFFF;
constexpr uint32_t kRecordModeChannelBits = 0xC0;  // mono 0x40, stereo 0x80
constexpr uint32_t kRecordModeStorageBits = 0x3;   // RAM 0x1, hard disk 0x2
constexpr uint32_t kRecordModeWaveBit = 0x20;
// RunFlags while record projects are opened silently.
constexpr uint32_t kRunFlagsSilentOpen = 0x20000000;

// 1 when recording with sampleFlags into the record project may go on;
// 0 after message 21418 (mono/stereo) or 21420 (RAM/HD wave) with the
// project's name. A difference only in the wave bit warns and goes on.
int CheckRecordProjectMode(ProjektInfo* record, uint32_t sampleFlags);

// The record project of track `index`: the open wave project carrying the
// track's record name, or with open the one loaded from the record folder
// (its ".HDP" project file through the project reader, else its wave
// file); null when there is none. *loaded (when given) is set to 1 when the
// project was loaded here. channelCode and current are carried for the
// callers (0 mono mix, 1 one channel, 2 stereo).
ProjektInfo* FindPhysicalProjectForThisMultiTrack(ProjektInfo* project, int channelCode, int index,
                                                  int current, uint32_t sampleFlags, int stereo,
                                                  int open, int* loaded = nullptr);

// Whether an existing record project could take a recording at `rate`
// with `stereo` channels and `bits` (16, 24 or 32) into `folder`: not when
// its rate, its channels, its sample width or its folder differ, or every
// take goes into a new file.
int IsRecordProjectReusable(ProjektInfo* wave, int rate, int stereo, int bits, const char* folder);

// Gives the wave project of a finished take the record project's name
// (`projectName`, ".HDP") and writes that project file through the project
// writer beside the take's wave file. 1 when written.
int WriteTakeProjectFile(ProjektInfo* wave, const char* projectName);

// Opens a record file of the record folder silently: its project file
// through the project reader, else the wave file of that name. A file that
// exists but does not open is left as it is (its path goes to the log).
// Null when neither opens.
ProjektInfo* OpenRecordFileQuietly(const char* path);

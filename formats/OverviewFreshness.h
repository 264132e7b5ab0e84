// Reopening HD wave projects of sound files and keeping their overviews
// fresh.
//
// - CheckOverviewUpToDate compares the companion project file's last-write
//   time with the sound file's (100 ns units since 1601; a companion up to
//   2^32 units, about 429.5 s, older still counts as current) and has a stale
//   overview computed again in the background, asking first (question 1044)
//   for projects longer than one minute at 44.1 kHz. Files on CD-ROM file
//   systems (iso9660, udf in the mount table) are never recomputed.
// - RepairChannelFileHeaders writes new wave headers over the first 44
//   bytes of a project's channel files, in the format the user confirms;
//   32-bit float channels get format tag 3 (IEEE float), integer ones 1.
// - OpenHdWaveProjectForFile tests that a companion belongs to its sound
//   file and that its channel files carry wave headers, and offers the
//   repair (question 1023).
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/ProjectRecords.h"

// The fields of a wave project's "SHDP" header that these checks read.
struct HdWaveHeaderFacts {
  int32_t channels = 0;
  int32_t rate = 0;
  uint32_t flags = 0;  // 0x80 two interleaved channels; 0x20000000 reader source
  int32_t bits = 0;
  std::string soundFile;  // empty: none named
};
constexpr int kHdWaveHeaderBytes = 824;
// The header of a project file: false when the file, the form or the chunk
// is missing (the facts stay zero then).
bool ReadHdWaveHeaderFacts(const char* projectPath, HdWaveHeaderFacts* out);

// The wave format values the format dialog starts from and leaves its
// result in; they keep their last value while the program runs.
struct WaveFormatValues {
  int rate = 44100;
  int bits = 16;  // 8, 16, 24 or 32 (32: IEEE float)
  int channels = 2;
};
WaveFormatValues& RememberedWaveFormat();
// The format dialog (CWaveFormat) is a question of the file requester hook
// (FileRequesterHook::askWaveFormat, core/FileRequester.h), shown by the
// GUI tier for a file whose format must be given by hand; its answer goes
// through ApplyWaveFormatChoice.
//
// The dialog's OK: the rate text counts when its integer value is above 0
// ("abc" and "0" keep the rate); bits and channels from the buttons.
void ApplyWaveFormatChoice(WaveFormatValues* values, const char* rateText, int bits, int channels);

// 1 when every channel file that opened got its header.
int RepairChannelFileHeaders(const char* projectPath, const HdWaveHeaderFacts& header);
// A file at least this large gets its data chunk ended at
// kRepairLargeDataEnd.
constexpr int64_t kRepairLargeFileBytes = 0x7FFFFFF0;
constexpr int64_t kRepairLargeDataEnd = 0x7FFF0000;

// 1 when the file lies on a CD-ROM file system of the mount table
// (mountTable null: /proc/self/mounts).
int IsOnCdRomFileSystem(const char* path, const char* mountTable = nullptr);

// ProgramState bits of the remembered answer of question 1044, cleared by
// the open commands when they start; Flags3 bit 8 never asks.
constexpr uint32_t kStateOverviewCompute = 0x8;
constexpr uint32_t kStateOverviewLeave = 0x10;
constexpr uint32_t kFlags3NeverAskOverview = 0x8;
constexpr int64_t kOverviewQuestionFrames = 2646000;

// 1 when the overview is current or stays as it is, 0 when it is computed
// again (silent: would be) or nothing could be tested.
int CheckOverviewUpToDate(ProjektInfo* wave, char* path, int silent);

// For tests: where a recomputation is queued (null: QueuePeakComputation)
// and the mount table read.
using PeakQueueFunction = int (*)(ProjektInfo* project, SampleInfo* sample);
void SetPeakQueueForTesting(PeakQueueFunction queue);
void SetMountTableForTesting(const char* path);

// Changing the length of a project (a wave project's channels grow or
// shrink, after a check of the free disk space) and copying a range of
// samples from one wave project into another, channel by channel.
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Seven days at 44,100 Hz.
constexpr int64_t kMaxProjectLength = 26671680000;

constexpr uint32_t kTextDiskTooSmall = 21407;
constexpr uint32_t kTextDiskUnknown = 21446;
constexpr uint32_t kTextOtherFolder = 120;
constexpr uint32_t kTextAbort = 21368;
constexpr uint32_t kTextGoOn = 21247;

// pi_Flags3: the project's files are not resized; the disk check is skipped.
constexpr uint32_t kPiKeepFileSize = 0x80000000;
constexpr uint32_t kPiSkipDiskCheck = 0x8000000;
// pi_State: the length changed (the loaders read it).
constexpr uint32_t kPiStateLengthChanged = 0x40000000;

// 1 when the length was set, 0 when the user declined or a channel could
// not be resized (then every channel keeps its old size).
int SetProjectLength(ProjektInfo* project, int64_t length);
int SetProjectLengthChecked(ProjektInfo* project, int64_t length, int redraw);
// Channel i of source to channel i of destination for every channel of the
// source: interleave x length elements from element interleave x start to
// element interleave x destinationPosition. 1.
int CopyRangeAllChannels(ProjektInfo* source, ProjektInfo* destination, int64_t start,
                         int64_t length, int64_t destinationPosition, uint32_t progressTextId);
// CopySampleRangeBackward: count elements from element fromElement to
// element toElement of the same or another channel, walking from the end
// down, so a move to higher positions within one channel keeps its data.
// The count copied.
int64_t CopySampleRangeBackward(SampleInfo* from, SampleInfo* to, int64_t fromElement,
                                int64_t toElement, int64_t count, uint32_t progressTextId);

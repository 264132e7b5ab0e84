// Take files: the WAVE files a recording writes its takes into.
//
// A take is 16-bit PCM, 24-bit PCM or 32-bit float (format tag 3), mono or
// interleaved stereo, written with the RF64-ready header of core/RiffFile.h
// (a JUNK reserve that turns into ds64 once the data passes the RIFF limit).
// The data path hands a 24-bit take 32-bit float frames (its sample is a
// float sample); they become packed 24-bit PCM on their way into the file,
// so positions and sizes of the take are counted in the data path's frames
// and turned into file bytes only at the file. A take may also continue an
// existing WAVE file of its format whose data chunk ends the file (a record
// project recorded into again); cutting it gives the file back its earlier
// data and header. The
// data goes through the record cache (record/RecordCacheWriter.h) or
// directly; after every page that reached the file the header's sizes are
// rewritten for exactly the data on disk, data first and header second, both
// checked. A recording that is interrupted (the program killed or crashed)
// therefore leaves a file that opens and holds everything up to the last
// page.
//
// CreateTakeFile, FinishTakeFile and CloseTakeFile run on the main thread;
// the header rewrite runs wherever the page was written (the disk-cache
// thread, or the main thread at a flush or a direct write), serialised by
// the take's own lock. The take file never runs on a device callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"
#include "platform/base/File.h"
#include "record/RecordCacheWriter.h"

struct InputDeviceEntry;

struct TakeFile {
  SampleInfo sample{};  // the take target (ru_SI); si_Size in samples
  SampleRecordInfo info;
  plat::File file;  // the header's handle
  WaveFormat format{};
  int64_t headerBytes = 0;
  std::mutex headerLock;
  std::atomic<int64_t> committedBytes{0};  // data bytes the header covers
  std::atomic<int64_t> dataEnd{0};         // largest data end a writer reported on disk
  // The data path's bytes per frame, and the file's (3 per channel for a
  // 24-bit take whose data path carries floats).
  int frameBytes = 2;
  int fileFrameBytes = 2;
  // Data bytes the file held before this recording (an appended take).
  int64_t startBytes = 0;
  std::vector<uint8_t> packed;  // a 24-bit take's conversion buffer
  std::atomic<int32_t> pagesCommitted{0};
  std::atomic<int32_t> headerErrors{0};
  InputDeviceEntry* unit = nullptr;  // told through takePageCommitted
  int target = 0;
};

// A new take file at `path` (replaced when it exists): 16 or 24 bits PCM,
// or 32 for float. Registers the take with the record cache. Null after a
// log line when the file cannot be made.
TakeFile* CreateTakeFile(const std::string& path, int rate, int channels, int bits);
// The existing WAVE file at `path` continued as a take: the data written
// goes behind its data. Null (the file untouched, a log line) when it is
// no file of that rate, channels and width (bits as for CreateTakeFile),
// or something follows its data chunk.
TakeFile* OpenTakeFileForAppend(const std::string& path, int rate, int channels, int bits);
// Gives the file back the data it held before this recording: cut to the
// start and its header rewritten. 1 on success.
int CutTakeFile(TakeFile* take);
// The frames the header covers (appended takes: with the earlier data).
int64_t TakeFileFrames(const TakeFile* take);
// The data on disk: rewrites the header for `dataBytes`. 1 on success.
int CommitTakeHeader(TakeFile* take, int64_t dataBytes);
// A direct write (no record cache) at a data byte position; the header
// follows it. Returns the bytes written.
int64_t WriteTakeDirect(TakeFile* take, const void* data, int bytes, int64_t position);
// Writes what the cache holds for the take, and the final header. 1 on success.
int FinishTakeFile(TakeFile* take);
// Unregisters and closes (after FinishTakeFile), takes the target off its
// unit; deletes the record.
void CloseTakeFile(TakeFile* take);
// Makes the take target `target` of a unit: its sample, the unit's
// positions and counters of that target from 0, the start size.
void AttachTakeToUnit(InputDeviceEntry* unit, int target, TakeFile* take);
// The take whose target sample this is (null when none).
TakeFile* TakeOfSample(SampleInfo* sample);

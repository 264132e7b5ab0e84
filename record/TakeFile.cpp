#include "record/TakeFile.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "core/RiffFile.h"
#include "core/ShellHooks.h"
#include "core/WaveHeader.h"
#include "platform/base/Log.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"

namespace {

// The largest data end a writer reported as on disk.
void noteDataEnd(TakeFile* take, int64_t dataEnd) {
  int64_t seen = take->dataEnd.load();
  while (dataEnd > seen && !take->dataEnd.compare_exchange_weak(seen, dataEnd)) {
  }
}

void logLine(const char* text) { shellHook().WriteLogEntry(text, false, nullptr, nullptr); }

// The record cache tells the take what reached the file.
void pageWritten(SampleRecordInfo* info, int64_t dataEnd) {
  auto* take = static_cast<TakeFile*>(info->owner);
  if (!take) return;
  noteDataEnd(take, dataEnd);
  if (dataEnd <= take->committedBytes.load()) return;
  CommitTakeHeader(take, dataEnd);
}

}  // namespace

TakeFile* CreateTakeFile(const std::string& path, int rate, int channels, int bits) {
  if (path.empty() || rate <= 0 || (channels != 1 && channels != 2) || (bits != 16 && bits != 32))
    return nullptr;
  auto* take = new TakeFile;
  SampleInfo& s = take->sample;
  s.si_Bits = bits;
  s.si_SampleBytes = bits / 8;
  s.si_FileBytes = bits / 8;
  s.si_Channels = channels;
  s.si_SampleRate = rate;
  std::snprintf(s.si_Name, sizeof s.si_Name, "%s", path.c_str());
  take->format = SampleWaveFormat(&take->sample);
  bool ok = take->file.open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::CreateAlways);
  // Float takes carry the extension size (0) that every non-PCM format has.
  uint8_t fmt[18] = {};
  PackWaveFormat(take->format, fmt);
  const uint32_t fmtBytes = bits == 32 ? 18 : 16;
  ok = ok && StartWaveFile(&take->file) && WriteChunkHeader(&take->file, kFccFmt, fmtBytes) &&
       take->file.write(fmt, fmtBytes) == fmtBytes && WriteChunkHeader(&take->file, kFccData, 0);
  if (!ok) {
    char text[400];
    std::snprintf(text, sizeof text, "Record Abort - Cannot create take file: %s", path.c_str());
    logLine(text);
    delete take;
    return nullptr;
  }
  take->headerBytes = take->file.position();
  SampleRecordInfo& info = take->info;
  info.path = path;
  info.dataOffset = take->headerBytes;
  info.frameBytes = take->format.nBlockAlign;
  info.bits = bits;
  info.channels = channels;
  info.pageWritten = &pageWritten;
  info.owner = take;
  RegisterRecordSample(&take->sample, &take->info);
  return take;
}

int CommitTakeHeader(TakeFile* take, int64_t dataBytes) {
  if (!take) return 0;
  std::lock_guard lock(take->headerLock);
  const int frameBytes = take->format.nBlockAlign ? take->format.nBlockAlign : 1;
  dataBytes -= dataBytes % frameBytes;  // a header never claims part of a frame
  if (dataBytes < take->committedBytes.load()) return 1;
  // The data must be in the file before the header says so.
  const int64_t fileSize = take->file.size();
  if (fileSize < take->headerBytes + dataBytes) {
    take->headerErrors.fetch_add(1);
    return 0;
  }
  if (!FinishWaveFile(&take->file, dataBytes / frameBytes, dataBytes,
                      take->headerBytes + dataBytes)) {
    take->headerErrors.fetch_add(1);
    char text[400];
    std::snprintf(text, sizeof text, "Record - Take header not written: %s",
                  take->info.path.c_str());
    logLine(text);
    return 0;
  }
  take->committedBytes.store(dataBytes);
  take->pagesCommitted.fetch_add(1);
  if (auto told = recordEngineHooks().takePageCommitted) told(take->unit, take->target, dataBytes);
  return 1;
}

int64_t WriteTakeDirect(TakeFile* take, const void* data, int bytes, int64_t position) {
  if (!take || !data || bytes <= 0) return 0;
  const int64_t written =
      take->file.writeAt(data, static_cast<size_t>(bytes), take->headerBytes + position);
  if (written != bytes) return written < 0 ? 0 : written;
  take->info.writtenFrames.store((position + bytes) / take->info.frameBytes);
  noteDataEnd(take, position + bytes);
  CommitTakeHeader(take, position + bytes);
  return written;
}

int FinishTakeFile(TakeFile* take) {
  if (!take) return 0;
  // The first call runs even with nothing counted as cached: the disk-cache
  // thread lowers the count when it gathers a run, before writing it, and
  // this call waits on the writer lock until that run is on disk.
  int rounds = 0;
  while (WriteRecordCacheForSI(&take->sample, 1) == 1 && take->info.cachedBytes.load() > 0 &&
         ++rounds < 100000) {
  }
  if (take->info.cachedBytes.load() > 0) return 0;
  // The header covers what the writers reported on disk, never the file's
  // length: a hole left by a failed or skipped write stays outside it.
  int64_t end = std::max(take->dataEnd.load(), take->committedBytes.load());
  if (take->info.errorCount.load() == 0) end = std::max(end, take->info.bypassEnd.load());
  return CommitTakeHeader(take, end);
}

void CloseTakeFile(TakeFile* take) {
  if (!take) return;
  // The unit forgets a target that is gone.
  if (InputDeviceEntry* u = take->unit; u && u->ru_SI[take->target] == &take->sample) {
    u->ru_SI[take->target] = nullptr;
    u->ru_TargetOn[take->target] = 0;
  }
  // Waits for a run the disk-cache thread has in flight for this take.
  UnregisterRecordSample(&take->sample);
  take->info.unbuffered.reset();
  take->info.buffered.reset();
  take->file.close();
  delete take;
}

void AttachTakeToUnit(InputDeviceEntry* unit, int target, TakeFile* take) {
  if (!unit || !take || target < 0 || target > 1) return;
  take->unit = unit;
  take->target = target;
  unit->ru_SI[target] = &take->sample;
  unit->ru_TargetOn[target] = 1;
  unit->ru_StartSize[target] = take->sample.si_Size;
  unit->ru_FilePos[target] = 0;
  unit->ru_WritePos[target] = 0;
  unit->ru_Total[target] = 0;
  unit->ru_PeakPos[target] = 0;
  std::snprintf(unit->ru_TakePath[target], sizeof unit->ru_TakePath[target], "%s",
                take->info.path.c_str());
}

TakeFile* TakeOfSample(SampleInfo* sample) {
  // The record cache's registry holds the take as the owner of its record.
  SampleRecordInfo* info = sample ? GetRecordInfo(sample) : nullptr;
  return info && info->pageWritten == &pageWritten ? static_cast<TakeFile*>(info->owner)
                                                   : nullptr;
}

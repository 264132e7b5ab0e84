#include "record/TakeFile.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "core/RiffFile.h"
#include "core/ShellHooks.h"
#include "core/WaveHeader.h"
#include "project/ObjectSources.h"
#include "platform/base/Log.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"
#include "record/SampleConverters.h"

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

namespace {

// The take's sample (the data path's view: 16 bits, or float for wider
// takes) and its file format.
TakeFile* newTake(const std::string& path, int rate, int channels, int bits) {
  auto* take = new TakeFile;
  SampleInfo& s = take->sample;
  const int pathBits = bits == 16 ? 16 : 32;
  s.si_Bits = pathBits;
  s.si_SampleBytes = pathBits / 8;
  s.si_FileBytes = pathBits / 8;
  s.si_Channels = channels;
  s.si_SampleRate = rate;
  std::snprintf(s.si_Name, sizeof s.si_Name, "%s", path.c_str());
  take->format = SampleWaveFormat(&take->sample);
  if (bits == 24) {
    take->format.wFormatTag = 1;
    take->format.wBitsPerSample = 24;
    take->format.nBlockAlign = static_cast<uint16_t>(3 * channels);
    take->format.nAvgBytesPerSec = static_cast<uint32_t>(rate) * 3u * channels;
  }
  take->frameBytes = pathBits / 8 * channels;
  take->fileFrameBytes = take->format.nBlockAlign;
  return take;
}

int64_t fileBytesOf(const TakeFile* take, int64_t pathBytes) {
  return pathBytes / take->frameBytes * take->fileFrameBytes;
}

// A 24-bit take's writer: the floats of the data path as packed PCM at
// their place in the file. Answers the data path's bytes written.
int64_t write24(SampleRecordInfo* info, const void* data, int64_t position, int bytes) {
  auto* take = static_cast<TakeFile*>(info->owner);
  if (!take || bytes <= 0) return 0;
  const int count = bytes / 4;
  take->packed.resize(static_cast<size_t>(count) * 3);
  FloatToPcm24(static_cast<const float*>(data), take->packed.data(), count);
  const int64_t fileBytes = static_cast<int64_t>(count) * 3;
  const int64_t written = take->file.writeAt(take->packed.data(), static_cast<size_t>(fileBytes),
                                             take->headerBytes + fileBytesOf(take, position));
  if (written != fileBytes) return written <= 0 ? 0 : written / 3 * 4;
  return bytes;
}

void registerTake(TakeFile* take, const std::string& path, int bits) {
  SampleRecordInfo& info = take->info;
  info.path = path;
  info.dataOffset = take->headerBytes;
  info.frameBytes = take->frameBytes;
  info.bits = bits;
  info.channels = take->sample.si_Channels;
  info.pageWritten = &pageWritten;
  info.owner = take;
  if (bits == 24) {
    // Every run goes through the converting writer.
    info.reader24 = true;
    info.sampleWriter = &write24;
  }
  RegisterRecordSample(&take->sample, &take->info);
}

bool validBits(int bits) { return bits == 16 || bits == 24 || bits == 32; }

}  // namespace

TakeFile* CreateTakeFile(const std::string& path, int rate, int channels, int bits) {
  if (path.empty() || rate <= 0 || (channels != 1 && channels != 2) || !validBits(bits))
    return nullptr;
  TakeFile* take = newTake(path, rate, channels, bits);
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
  registerTake(take, path, bits);
  return take;
}

TakeFile* OpenTakeFileForAppend(const std::string& path, int rate, int channels, int bits) {
  if (path.empty() || rate <= 0 || (channels != 1 && channels != 2) || !validBits(bits))
    return nullptr;
  const auto refuse = [&](const char* why) -> TakeFile* {
    char text[600];
    std::snprintf(text, sizeof text, "Record - %s, a new take file is made: %s", why, path.c_str());
    logLine(text);
    return nullptr;
  };
  WaveFileInfo w;
  if (!ReadWaveFileInfo(path.c_str(), &w)) return refuse("no wave file to record into");
  const bool isFloat = w.isFloat;
  const bool sameKind = bits == 32 ? (isFloat && w.bits == 32) : (!isFloat && w.bits == bits);
  if (!sameKind || w.channels != channels || static_cast<int>(w.sampleRate) != rate)
    return refuse("the record file has another format");
  std::error_code ec;
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path, ec));
  if (ec || w.dataOffset + w.dataBytes != size)
    return refuse("the record file's data does not end it");
  TakeFile* take = newTake(path, rate, channels, bits);
  if (w.blockAlign != take->fileFrameBytes || w.dataBytes % w.blockAlign != 0 ||
      !take->file.open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting)) {
    delete take;
    return refuse("the record file cannot be continued");
  }
  take->headerBytes = w.dataOffset;
  const int64_t frames = w.dataBytes / w.blockAlign;
  take->startBytes = frames * take->frameBytes;
  take->committedBytes.store(take->startBytes);
  take->dataEnd.store(take->startBytes);
  take->sample.si_Size = frames * channels;
  registerTake(take, path, bits);
  take->info.writtenFrames.store(frames);
  return take;
}

int CutTakeFile(TakeFile* take) {
  if (!take) return 0;
  std::lock_guard lock(take->headerLock);
  const int64_t fileData = fileBytesOf(take, take->startBytes);
  if (!take->file.resize(take->headerBytes + fileData) ||
      !FinishWaveFile(&take->file, take->startBytes / take->frameBytes, fileData,
                      take->headerBytes + fileData)) {
    char text[400];
    std::snprintf(text, sizeof text, "Record - Take not cut back: %s", take->info.path.c_str());
    logLine(text);
    return 0;
  }
  take->committedBytes.store(take->startBytes);
  take->dataEnd.store(take->startBytes);
  return 1;
}

int64_t TakeFileFrames(const TakeFile* take) {
  return take ? take->committedBytes.load() / take->frameBytes : 0;
}

int CommitTakeHeader(TakeFile* take, int64_t dataBytes) {
  if (!take) return 0;
  std::lock_guard lock(take->headerLock);
  const int frameBytes = take->frameBytes ? take->frameBytes : 1;
  dataBytes -= dataBytes % frameBytes;  // a header never claims part of a frame
  if (dataBytes < take->committedBytes.load()) return 1;
  // The data must be in the file before the header says so.
  const int64_t fileData = fileBytesOf(take, dataBytes);
  const int64_t fileSize = take->file.size();
  if (fileSize < take->headerBytes + fileData) {
    take->headerErrors.fetch_add(1);
    return 0;
  }
  if (!FinishWaveFile(&take->file, dataBytes / frameBytes, fileData,
                      take->headerBytes + fileData)) {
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
      take->info.sampleWriter
          ? take->info.sampleWriter(&take->info, data, position, bytes)
          : take->file.writeAt(data, static_cast<size_t>(bytes), take->headerBytes + position);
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
  // An appended take goes on behind the file's earlier data.
  const int64_t frames = take->startBytes / take->frameBytes;
  unit->ru_StartSize[target] = take->sample.si_Size;
  unit->ru_FilePos[target] = take->startBytes;
  unit->ru_WritePos[target] = take->sample.si_Size;
  unit->ru_Total[target] = frames;
  unit->ru_StartLen[target] = frames;
  unit->ru_PeakPos[target] = 0;
  std::snprintf(unit->ru_TakePath[target], sizeof unit->ru_TakePath[target], "%s",
                take->info.path.c_str());
}

TakeFile* TakeOfSample(SampleInfo* sample) {
  // The record cache's registry holds the take as the owner of its record.
  SampleRecordInfo* info = sample ? GetRecordInfo(sample) : nullptr;
  return info && info->pageWritten == &pageWritten ? static_cast<TakeFile*>(info->owner) : nullptr;
}

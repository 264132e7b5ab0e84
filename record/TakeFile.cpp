#include "record/TakeFile.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>

#include "core/RiffFile.h"
#include "core/ShellHooks.h"
#include "platform/base/Log.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"

namespace {

std::mutex g_takesLock;
std::map<SampleInfo*, TakeFile*> g_takes;

void logLine(const char* text) { shellHook().WriteLogEntry(text, false, nullptr, nullptr); }

// The record cache tells the take what reached the file.
void pageWritten(SampleRecordInfo* info, int64_t dataEnd) {
  auto* take = static_cast<TakeFile*>(info->owner);
  if (!take) return;
  if (dataEnd <= take->committedBytes.load()) return;
  CommitTakeHeader(take, dataEnd);
}

}  // namespace

TakeFile* CreateTakeFile(const std::string& path, int rate, int channels, int bits) {
  if (path.empty() || rate <= 0 || (channels != 1 && channels != 2) || (bits != 16 && bits != 32))
    return nullptr;
  auto* take = new TakeFile;
  take->format.wFormatTag = bits == 32 ? 3 : 1;
  take->format.nChannels = static_cast<uint16_t>(channels);
  take->format.nSamplesPerSec = static_cast<uint32_t>(rate);
  take->format.wBitsPerSample = static_cast<uint16_t>(bits);
  take->format.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  take->format.nAvgBytesPerSec = static_cast<uint32_t>(rate) * take->format.nBlockAlign;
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
  SampleInfo& s = take->sample;
  s.si_Bits = bits;
  s.si_SampleBytes = bits / 8;
  s.si_FileBytes = bits / 8;
  s.si_Channels = channels;
  s.si_SampleRate = rate;
  std::snprintf(s.si_Name, sizeof s.si_Name, "%s", path.c_str());
  SampleRecordInfo& info = take->info;
  info.path = path;
  info.dataOffset = take->headerBytes;
  info.frameBytes = take->format.nBlockAlign;
  info.bits = bits;
  info.channels = channels;
  info.pageWritten = &pageWritten;
  info.owner = take;
  RegisterRecordSample(&take->sample, &take->info);
  {
    std::lock_guard lock(g_takesLock);
    g_takes[&take->sample] = take;
  }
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
  CommitTakeHeader(take, position + bytes);
  return written;
}

int FinishTakeFile(TakeFile* take) {
  if (!take) return 0;
  int rounds = 0;
  while (take->info.cachedBytes.load() > 0 && WriteRecordCacheForSI(&take->sample, 1) == 1 &&
         ++rounds < 100000) {
  }
  const int64_t size = take->file.size();
  const int64_t data = size < take->headerBytes ? 0 : size - take->headerBytes;
  const int64_t end = std::max<int64_t>(data, take->committedBytes.load());
  if (take->info.cachedBytes.load() > 0) return 0;
  return CommitTakeHeader(take, end);
}

void CloseTakeFile(TakeFile* take) {
  if (!take) return;
  // The unit forgets a target that is gone.
  if (InputDeviceEntry* u = take->unit; u && u->ru_SI[take->target] == &take->sample) {
    u->ru_SI[take->target] = nullptr;
    u->ru_TargetOn[take->target] = 0;
  }
  UnregisterRecordSample(&take->sample);
  {
    std::lock_guard lock(g_takesLock);
    g_takes.erase(&take->sample);
  }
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
  std::lock_guard lock(g_takesLock);
  auto it = g_takes.find(sample);
  return it == g_takes.end() ? nullptr : it->second;
}

#include "record/RecordBuffers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/DeferredMessages.h"
#include "core/FailureReport.h"
#include "core/KeyState.h"
#include "core/Memory.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "engine/DeviceLayer.h"
#include "engine/MtcSync.h"
#include "platform/base/Memory.h"

std::atomic<int64_t> RecordOverflowMemSize{0};

namespace {

constexpr int64_t kOverflowSoftLimit = 0x800000;
constexpr int64_t kOverflowHardLimit = 0x4000000;
constexpr uint64_t kPageFileReserve = 0x4000000;
constexpr int kVkEscape = 0x1B;

std::atomic<RecordClockFollower> g_clockFollower{nullptr};

unsigned overflowAllocation(const RecordUnit* unit) {
  return static_cast<unsigned>(sizeof(RecordOverflowBuffer) + unit->bufferBytes);
}

void failure(const char* text) { ReportInternalFailure(text, "IO_Interface", __LINE__, nullptr); }

void followClock(RecordUnit* unit) {
  if (!unit->clockMaster || (MainSettings.SyncFlags & 0x903) == 0) return;
  plat::MMTIME time;
  time.wType = plat::TIME_SAMPLES;
  if (!unit->deviceHandle || plat::waveInGetPosition(unit->deviceHandle, &time, sizeof time) != 0)
    return;
  if (auto follower = g_clockFollower.load()) {
    follower(unit, time.u.sample);
  } else {
    const int frameBytes = std::max(1, unit->bytesPerSample * unit->channels);
    SyncFollowRecordClock(time.u.sample, unit->bufferBytes / frameBytes);
  }
}

void deliver(RecordUnit* unit, int index, int bytes) {
  plat::WAVEHDR* header = unit->headers[index];
  header->dwBytesRecorded = static_cast<plat::DWORD>(bytes);
  header->dwFlags = (header->dwFlags | plat::WHDR_DONE) & ~plat::WHDR_INQUEUE;
  PostMessageDeferred(unit->callbackWindow, MM_WIM_DATA,
                      reinterpret_cast<uintptr_t>(unit->deviceHandle),
                      reinterpret_cast<intptr_t>(header));
}

bool inOverflowList(RecordUnit* unit, RecordOverflowBuffer* buffer) {
  for (ListNode* n = ListFirst(&unit->overflowList); n; n = ListNext(n))
    if (n == &buffer->node) return true;
  return false;
}

void freeOverflow(RecordUnit* unit, RecordOverflowBuffer* buffer) {
  ListRemoveRaw(&buffer->node, &unit->overflowCount, -2);
  if (unit->currentOverflow == buffer) {
    unit->currentOverflow = nullptr;
    if (unit->currentBuffer == kOverflowSlot) unit->currentBuffer = -1;
  }
  RecordOverflowMemSize.fetch_sub(overflowAllocation(unit));
  MyGlobalFreeMemPtr(buffer, overflowAllocation(unit), kOverflowMemType);
}

// Copies a full overflow buffer into recorder buffer `index` and delivers it.
// Kept out of line so that the real-time check's suppression can name it.
[[gnu::noinline]] void deliverOverflowInto(RecordUnit* unit, RecordOverflowBuffer* buffer, int index) {
  unit->fillOffsets[index] = -1;
  followClock(unit);
  unit->bufferRecords[index]->sequence = buffer->sequence;
  std::memcpy(unit->data[index], buffer->data(), static_cast<size_t>(unit->bufferBytes));
  freeOverflow(unit, buffer);
  deliver(unit, index, unit->bufferBytes);
}

bool overflowAllowed(RecordUnit* unit) {
  if (RecordOverflowMemSize.load() <= kOverflowSoftLimit) return true;
  const auto status = plat::memoryStatus();
  if (!status) return false;
  if (status->availablePhysical <= 2ull * overflowAllocation(unit)) return false;
  if (status->availablePageFile <= kPageFileReserve) return false;
  if (unit->errorCount.load() >= 3) return false;
  if (RecordOverflowMemSize.load() >= kOverflowHardLimit) return false;
  if ((MainSettings.Flags9 & 0x800) == 0 && AppForegroundFlag() &&
      (AsyncKeyState(kVkEscape) & 0x8000))
    return false;
  return true;
}

}  // namespace

void SetRecordClockFollower(RecordClockFollower follower) { g_clockFollower.store(follower); }

uint8_t* IO_GetRecordFillBuffer(RecordUnit* unit, int* length) {
  if (!unit || !length) return nullptr;
  if (unit->currentBuffer == kOverflowSlot) {
    RecordOverflowBuffer* buffer = unit->currentOverflow;
    if (buffer && inOverflowList(unit, buffer)) {
      *length = unit->bufferBytes - buffer->used;
      return buffer->data() + buffer->used;
    }
    unit->currentBuffer = -1;
    unit->currentOverflow = nullptr;
  }
  if (unit->currentBuffer < 0) {
    for (int i = 0; i < unit->bufferCount && i < kMaxRecorderBuffers; ++i) {
      if (unit->fillOffsets[i] >= 0 && unit->fillOffsets[i] < unit->bufferBytes &&
          unit->bufferRecords[i] && unit->data[i]) {
        unit->currentBuffer = i;
        unit->bufferRecords[i]->sequence = ++unit->sequenceCounter;
        break;
      }
    }
  }
  if (unit->currentBuffer >= 0 && unit->currentBuffer < kMaxRecorderBuffers) {
    const int i = unit->currentBuffer;
    *length = unit->bufferBytes - unit->fillOffsets[i];
    return unit->data[i] + unit->fillOffsets[i];
  }
  if (!RecordingRunning.load()) return nullptr;

  void* memory = overflowAllowed(unit)
                     ? MyGlobalAllocMemPtr(overflowAllocation(unit), kOverflowMemType)
                     : nullptr;
  if (!memory) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "IO_GetRecordFillBuffer - Abort Recording, No Memory for OverflowBuffer, "
                  "RecordOverflowMemSize: %d KB",
                  static_cast<int>(RecordOverflowMemSize.load() / 1024));
    shellHook().WriteLogEntry(text, true, nullptr, nullptr);
    FreeOverflowBuffers(nullptr);
    RecordAbortFlag.store(1);
    RecordAbortFlag2.store(1);
    return nullptr;
  }
  auto* buffer = new (memory) RecordOverflowBuffer{};
  RecordOverflowMemSize.fetch_add(overflowAllocation(unit));
  buffer->used = 0;
  buffer->sequence = ++unit->sequenceCounter;
  unit->currentBuffer = kOverflowSlot;
  unit->currentOverflow = buffer;
  ListAddTail(&unit->overflowList, &buffer->node, &unit->overflowCount, -2);
  *length = unit->bufferBytes;
  return buffer->data();
}

void IO_ReturnRecordFillBuffer(RecordUnit* unit, const uint8_t* pointer, int bytes) {
  if (!unit) return;
  if (unit->currentBuffer == kOverflowSlot && unit->currentOverflow) {
    RecordOverflowBuffer* buffer = unit->currentOverflow;
    if (pointer < buffer->data() || pointer > buffer->data() + unit->bufferBytes ||
        buffer->used + bytes > unit->bufferBytes || bytes < 0) {
      failure("ASIO: IO_ReturnRecordFillBuffer");
      return;
    }
    buffer->used += bytes;
    if (buffer->used < unit->bufferBytes) return;
    unit->currentBuffer = -1;
    unit->currentOverflow = nullptr;
    for (int i = 0; i < unit->bufferCount; ++i) {
      if (unit->fillOffsets[i] == 0 && unit->headers[i]) {
        deliverOverflowInto(unit, buffer, i);
        return;
      }
    }
    return;  // stays in the list until the recorder adds a buffer
  }
  const int i = unit->currentBuffer;
  if (i < 0 || i >= unit->bufferCount || pointer < unit->data[i] ||
      pointer > unit->data[i] + unit->bufferBytes) {
    failure("ASIO: IO_ReturnRecordFillBuffer");
    return;
  }
  const int offset = unit->fillOffsets[i] + bytes;
  if (offset < 0 || offset > unit->bufferBytes) {
    failure("ASIO: IO_ReturnRecordFillBuffer");
    return;
  }
  unit->fillOffsets[i] = offset;
  if (offset < unit->bufferBytes) return;
  unit->fillOffsets[i] = -1;
  unit->currentBuffer = -1;
  followClock(unit);
  deliver(unit, i, unit->bufferBytes);
}

void IO_AddRecordBuffer(RecordUnit* unit, int index) {
  if (!unit || index < 0 || index >= unit->bufferCount || !unit->headers[index]) return;
  std::lock_guard lock(DeviceLock());
  if (unit->bufferRecords[index]) unit->bufferRecords[index]->sequence = 0;
  if (unit->overflowCount > 0) {
    for (ListNode* n = ListFirst(&unit->overflowList); n; n = ListNext(n)) {
      auto* buffer = reinterpret_cast<RecordOverflowBuffer*>(n);
      if (buffer->used >= unit->bufferBytes) {
        deliverOverflowInto(unit, buffer, index);
        return;
      }
      if (buffer == unit->currentOverflow) {
        failure("ASIO: IO_AddRecordBuffer OverflowBuffer");
        break;
      }
    }
  }
  plat::WAVEHDR* header = unit->headers[index];
  header->dwFlags = (header->dwFlags | plat::WHDR_INQUEUE) & ~plat::WHDR_DONE;
  unit->fillOffsets[index] = 0;
}

void IO_ReturnAllRecordBuffers(RecordUnit* unit) {
  if (!unit) return;
  std::lock_guard lock(DeviceLock());
  for (int i = 0; i < unit->bufferCount; ++i) {
    if (unit->fillOffsets[i] >= 0 && unit->headers[i]) {
      const int bytes = unit->fillOffsets[i];
      unit->currentBuffer = -1;
      unit->currentOverflow = nullptr;
      unit->fillOffsets[i] = -1;
      deliver(unit, i, bytes);
    }
  }
}

void FreeOverflowBuffers(RecordUnit* unit) {
  std::lock_guard lock(DeviceLock());
  if (!unit) {
    for (int i = 0; i < kMaxRecordUnits; ++i)
      if (RecordUnit* u = GetRecordUnit(i)) FreeOverflowBuffers(u);
    RecordOverflowMemSize.store(0);
    return;
  }
  if (!unit->overflowList.tailPred) return;  // never initialised
  while (ListNode* n = ListFirst(&unit->overflowList))
    freeOverflow(unit, reinterpret_cast<RecordOverflowBuffer*>(n));
  unit->currentOverflow = nullptr;
  if (unit->currentBuffer == kOverflowSlot) unit->currentBuffer = -1;
}

void ResetRecordBuffers(RecordUnit* unit) {
  if (!unit) return;
  std::lock_guard lock(DeviceLock());
  unit->currentBuffer = -1;
  unit->currentOverflow = nullptr;
  unit->sequenceCounter = 0;
  for (int32_t& offset : unit->fillOffsets) offset = -1;
  FreeOverflowBuffers(unit);  // lowers the overflow total by what the unit held
}

void InitRecordBufferState(RecordUnit* unit) {
  if (!unit) return;
  unit->currentBuffer = -1;
  unit->currentOverflow = nullptr;
  unit->sequenceCounter = 0;
  for (int32_t& offset : unit->fillOffsets) offset = -1;
  ListInitRaw(&unit->overflowList, &unit->overflowCount);
  unit->deviceHeaders = nullptr;
}

#include "record/RecordUnit.h"

#include <cstdio>

#include "core/ShellHooks.h"
#include "platform/base/Log.h"

std::atomic<int> RecordAbortFlag{0};
std::atomic<int> RecordAbortFlag2{0};
std::atomic<int> RecordDiskFullFlag{0};
std::atomic<int> RecordWriteErrorFlag{0};

namespace {
RecordUnit g_units[kMaxRecordUnits];
}

void ReportRecordWriteError(const char* path, int64_t length, int64_t written) {
  char text[400];
  std::snprintf(text, sizeof text, "Record Abort - Write Error in File: %s", path ? path : "");
  shellHook().WriteLogEntry(text, true, nullptr, nullptr);
  plat::log(plat::LogLevel::Error, "%s (%lld of %lld bytes written)", text,
            static_cast<long long>(written), static_cast<long long>(length));
  RecordWriteErrorFlag.store(1);
  RecordAbortFlag.store(1);
  RecordAbortFlag2.store(1);
}

void ClearRecordAbortFlags() {
  RecordAbortFlag.store(0);
  RecordAbortFlag2.store(0);
  RecordDiskFullFlag.store(0);
  RecordWriteErrorFlag.store(0);
}

RecordUnit* GetRecordUnit(int index) {
  return index >= 0 && index < kMaxRecordUnits ? &g_units[index] : nullptr;
}

bool IsRecordUnit(const RecordUnit* unit) {
  return unit >= &g_units[0] && unit < &g_units[kMaxRecordUnits];
}

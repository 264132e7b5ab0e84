#include "core/FailureReport.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/AccessLocks.h"
#include "core/ShellHooks.h"

namespace {

constexpr size_t kReportBytes = 512;
constexpr char kPrefix[] = "Internal Failure !\n\n";

}  // namespace

// Built in fixed buffers: reports also come from the allocator when memory is
// short.
int ReportInternalFailure(const char* text, const char* sourceFile, int line,
                          const void* withLockStatistics) {
  // The parts behind the message are built first, so that a long message is
  // what gets cut.
  char tail[kReportBytes] = "";
  size_t tailLength = 0;
  if (sourceFile) {
    const int n = std::snprintf(tail, sizeof tail, "File: %s\nLine: %ld\r\n", sourceFile,
                                static_cast<long>(line));
    tailLength = n > 0 ? std::strlen(tail) : 0;
  }
  if (withLockStatistics && tailLength < sizeof tail - 1) {
    const DeadLockCounts counts = GetDeadLockCounts();
    std::snprintf(tail + tailLength, sizeof tail - tailLength,
                  "DeadLocksDetected:  ListAccess %d   DSPLock %d   PageAccess %d   PlayLock %d   "
                  "PlayBufferLock %d\r\n",
                  counts.listAccess, counts.dspLock, counts.pageAccess, counts.playLock,
                  counts.playBufferLock);
    tailLength = std::strlen(tail);
  }

  const char* message = text ? text : "";
  const size_t fixed = sizeof kPrefix - 1 + 1 + tailLength;  // prefix, "\n", tail
  const size_t room = fixed < kReportBytes - 1 ? kReportBytes - 1 - fixed : 0;
  const size_t messageLength = strnlen(message, room);

  char report[kReportBytes];
  size_t length = 0;
  auto append = [&](const char* part, size_t partLength) {
    const size_t take =
        partLength < kReportBytes - 1 - length ? partLength : kReportBytes - 1 - length;
    std::memcpy(report + length, part, take);
    length += take;
  };
  append(kPrefix, sizeof kPrefix - 1);
  append(message, messageLength);
  append("\n", 1);
  append(tail, tailLength);
  return shellHook().WriteLogEntry(std::string_view(report, length), true, nullptr, nullptr);
}

// The synchronisation trace and the log header shared by the program's log
// writers.
//
// SyncTraceInit (main thread, at start-up) allocates the two 256 KB
// buffers (memory type 13) and puts the log header in the first.
// AddSyncTrace appends one line to the first buffer: the
// milliseconds since the program start and the text, with data bytes in
// hex. A line that would fill the buffer to 0x3FFFF bytes or more is
// dropped, so a trace that nobody flushes never grows. FlushSyncTrace
// (the main frame's heartbeat) swaps the two buffers under the lock and
// appends the filled one to the sync log ("Sync.log", path
// id 58) after the lock is released, so the driver threads that trace are
// never held up by the disk.
//
// AddSyncTrace: any thread (MIDI and synchronisation callbacks); it never
// allocates, waits or does I/O: it only tries the trace lock, and a line
// that finds it taken (or comes before SyncTraceInit) is dropped, as a
// trace line may be. FlushSyncTrace: main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// "\r\n\r\n", 70 '-', the program title and the local date and time
// ("%s   %02d.%02d.%d  %02d:%02d"), 70 '-', each line ending "\r\n".
std::string LogEntryHeader();

constexpr size_t kSyncTraceBytes = 0x40000;
constexpr size_t kSyncTraceLimit = 0x3FFFF;

// False when the buffers cannot be allocated (the trace then stays off).
bool SyncTraceInit();
void AddSyncTrace(const char* text, const uint8_t* data, int count);
// Appends the buffered lines to the sync log; false when there was nothing
// to write or the log could not be written (the lines are then lost, as a
// trace may be).
bool FlushSyncTrace();
// Lines dropped because the trace lock was taken.
uint64_t SyncTraceBusyDrops();
// The trace lock, for tests that hold it as a flush would.
std::mutex& SyncTraceLockForTesting();
// Bytes buffered now (tests).
size_t SyncTraceFill();
// The sync log (default: path id 58); tests point it elsewhere.
void SetSyncTraceLogPath(const std::string& path);

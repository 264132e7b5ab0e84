// The synchronisation trace and the log header shared by the program's log
// writers.
//
// AddSyncTrace appends one line to a 256 KB buffer (memory type 13): the
// milliseconds since the program start and the text, with data bytes in
// hex. A line that would fill the buffer to 0x3FFFF bytes or more is
// dropped, so a trace that nobody flushes never grows. FlushSyncTrace
// (the main frame's heartbeat) hands the buffer's text over to a second
// buffer under the lock and appends it to the sync log ("Sync.log", path
// id 58) after the lock is released, so the driver threads that trace are
// never held up by the disk.
//
// AddSyncTrace: any thread (MIDI and synchronisation callbacks); it takes
// the trace lock for the copy of one line and does no I/O. FlushSyncTrace:
// main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "\r\n\r\n", 70 '-', the program title and the local date and time
// ("%s   %02d.%02d.%d  %02d:%02d"), 70 '-', each line ending "\r\n".
std::string LogEntryHeader();

constexpr size_t kSyncTraceBytes = 0x40000;
constexpr size_t kSyncTraceLimit = 0x3FFFF;

void AddSyncTrace(const char* text, const uint8_t* data, int count);
// Appends the buffered lines to the sync log; false when there was nothing
// to write or the log could not be written (the lines are then lost, as a
// trace may be).
bool FlushSyncTrace();
// Bytes buffered now (tests).
size_t SyncTraceFill();
// The sync log (default: path id 58); tests point it elsewhere.
void SetSyncTraceLogPath(const std::string& path);

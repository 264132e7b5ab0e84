// Low-level access to Standard MIDI Files: one open-file record (SmfFile)
// with one read state per track (SmfTrackState), events exchanged as 8-byte
// SmfEvent records, SysEx bodies kept outside the events in a SysExList.
//
// Reading walks the file's chunks by tag and declared length: a RIFF "RMID"
// wrapper is unwrapped, the header must be the first chunk, chunks other than
// "MTrk" are skipped, a track ends at its end-of-track event or at the end
// of its chunk, and a track the header promises but the file lacks is empty.
// Every track reads through its own 8192-byte buffer, so tracks can be read
// alternately. SysEx messages are delivered in blocks of at most 1024 bytes
// (the first starting with the status byte); the writer joins such blocks
// back into one message.
//
// Writing goes to a temporary file beside the target, which replaces the
// target only when the whole file was written (SmfClose); a failed write
// leaves an existing file as it was.
//
// One thread at a time per SmfFile (main thread in the program).
#pragma once

#include <cstdint>
#include <set>

#include "core/ProjectRecords.h"

namespace plat {
class File;
}

constexpr int kSmfMetaTypes = 127;
constexpr int kSmfTrackBufferBytes = 8192;
constexpr int kSmfSysExBlockBytes = 1024;
constexpr int kSmfTextBufferBytes = 1024;
constexpr int kSmfInfoMaxTracks = 128;

// The event record exchanged with the clients.
struct SmfEvent {
  int32_t delta;
  uint8_t status;  // 0xF0/0xF7 SysEx block; 0 tempo (writer only)
  uint8_t data1;   // SysEx: block id bits 0-7; tempo: most significant byte
  uint8_t data2;
  uint8_t data3;
};

struct SmfTrackState {
  uint32_t chunkLength;
  uint8_t runningStatus;
  uint8_t* buffer;
  uint32_t bufferSize;
  uint32_t bufferOffset;
  uint32_t position;  // file position of the next unread byte
  uint32_t buffered;  // bytes left in the buffer
  uint32_t sysExRemainder;
  uint8_t scanRunningStatus;
  int32_t* metaPositions;  // kSmfMetaTypes entries, -1: no further event
  int32_t endFlag;
  uint32_t flags;  // bit 0: SysEx delivery in blocks pending
  int32_t carriedDelta;
  int32_t* metaTimes;  // kSmfMetaTypes entries
  // The file position where the track's chunk data end (the chunk's
  // declared length, cut at the end of the file's MIDI data).
  uint32_t chunkEnd;
};

struct SmfFile {
  char mode;  // 'r' or 'w'
  plat::File* file;
  int32_t format;
  uint32_t trackCount;
  uint32_t division;
  SmfTrackState* tracks;
  int32_t currentTrack;
  uint8_t* textBuffer;
  uint32_t filePosition;
  uint32_t chunkStart;
  int32_t chunkByteCount;
  uint8_t runningStatus;
  int32_t pendingSysExBytes;
  int32_t pendingBufferSize;
  uint8_t* pendingBuffer;
  int32_t sysExBlockCounter;
  // Write mode: the target path, the temporary file written instead, bytes
  // collected before they go to the file, and whether any write failed.
  char* targetPath;
  char* tempPath;
  uint8_t* outBuffer;
  uint32_t outBytes;
  uint32_t writePosition;  // file position of outBuffer[0]
  int32_t writeFailed;
  // Read mode: the end of the MIDI data (a RIFF wrapper's data chunk end,
  // else the file's end).
  uint32_t dataEnd;
};

// Read: the track count (the format through *format, 2 given as 1); write:
// 0 (the header takes *format). -1 on any failure; nothing stays open.
int SmfOpen(SmfFile** out, const char* path, int* format, char mode);
// Finishes a written file and puts it in place of the target; frees
// everything and clears the holder. 0, or -1 when a written file could not
// be completed (the target is then left as it was, the temporary removed).
int SmfClose(SmfFile** holder);
int SmfGetDivision(SmfFile* file);
int SmfSetDivision(SmfFile* file, int ticksPerQuarter);
int SmfReadTrackEvents(SmfFile* file, int track, SmfEvent* events, int maxCount, SysExList* sysEx);
// The absolute tick of the next meta event of that type in the track, or
// -1. *data (null for a length of 0) points into the file's text buffer,
// NUL-terminated; lengths of 1024 and more read as their first 1023 bytes
// and a length of 1024.
int SmfReadMetaEvent(SmfFile* file, int track, int type, const uint8_t** data, int* length);
int SmfRewindTracks(SmfFile* file);
int SmfWriteTrackEvents(SmfFile* file, int track, const SmfEvent* events, int count,
                        SysExList* sysEx);
int SmfWriteMetaEvent(SmfFile* file, int track, int type, const void* data, int delta);

// The data bytes a status byte takes.
int SmfDataBytes(uint8_t status);

// The summary the file information display shows.
struct MidiFileInfo {
  int32_t lengthMs;
  int32_t noteCount;
  int32_t trackCount;  // at most 128
  uint32_t reserved;   // left untouched
  double tempo;        // BPM
};
// 1 and the record filled; 0 for a missing path or record or a file that is
// no readable MIDI file.
int GetMidiFileInfo(const char* path, MidiFileInfo* info);

void CollectSourceTags(const MidiEvent* events, int count, std::set<uint8_t>* tags);

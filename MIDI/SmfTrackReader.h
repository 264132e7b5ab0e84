// Reads a whole Standard MIDI File into memory as tracks of decoded events
// for the import: channel and SysEx events apart from meta events, SysEx
// bodies into a SysExList, tick times turned into quarter positions as they
// are read, and the tempo list with which ticks become seconds.
//
// The chunks are walked by tag and declared length (MIDI/SmfChunks.h), so a
// RIFF "RMID" wrapper and chunks of other types are handled; a file that
// ends inside a chunk ends the reading there, and no length from the file
// (SysEx, meta data, chunk) reaches past the bytes its chunk holds.
//
// Main thread; a TMFI lives for one import.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "MIDI/SmfChunks.h"
#include "core/MidiRecords.h"

struct TSMFEvent {
  uint8_t metaFlag = 0;
  uint8_t metaType = 0;
  uint8_t metaLength = 0;  // the declared length's low 8 bits
  double quarterPos = 0.0;
  uint8_t status = 0;  // 0xF0 for SysEx
  uint8_t data1 = 0;   // SysEx: the id, data1 the lowest byte
  uint8_t data2 = 0;
  uint8_t data3 = 0;
  uint8_t metaData[10] = {};
  std::string text;  // meta types 1 to 15, up to the first NUL
};

struct SMFTrack {
  uint32_t chunkLength = 0;
  std::vector<TSMFEvent> events;
  std::vector<TSMFEvent> metaEvents;
  int32_t ticks = 0;
  uint8_t runningStatus = 0;
  int32_t sysExState = 0;  // 0 outside, 1 inside an 0xF0 message, 2 inside an 0xF7 packet
};

struct TMFI {
  std::FILE* file = nullptr;
  uint32_t trackCount = 0;
  uint32_t division = 0;
  int32_t firstTempo = -1;
  int32_t channelEventCount = 0;
  int32_t sysExCount = 0;
  std::vector<SMFTrack> tracks;
  SysExList* sysExList = nullptr;
  int32_t sysExIdCounter = 0;
  // The chunk layout found by ReadSmfHeader and the next track chunk that
  // ReadSmfTrack reads; `error` names what went wrong (empty: nothing).
  SmfLayout layout;
  size_t nextTrack = 0;
  std::string error;
  // The chunk being read (ReadSmfTrackEvent reads from it).
  std::vector<uint8_t> chunk;
  size_t chunkOffset = 0;
};

struct SmfTempoEntry {
  int32_t tick;
  double tempo;
  double secondsPerTick;
  double seconds;
};

// False (and `error` set) for a file whose header cannot be read or whose
// division has no frame duration.
bool ReadSmfHeader(TMFI& reader);
// False (and `error` set) when the file ended inside the chunk; the events
// read up to there are kept in the appended track. A track the header
// promises but the file lacks is appended empty.
bool ReadSmfTrack(TMFI& reader);
// The bytes the event took; 0 at the end of the chunk's data (the event is
// not stored then).
int ReadSmfTrackEvent(SMFTrack& track, TMFI& reader);
void BuildSmfTempoList(const TMFI& reader, std::vector<SmfTempoEntry>& list, double defaultTempo);
double SmfTempoTicksToSeconds(int64_t tick, const std::vector<SmfTempoEntry>& list, size_t* cursor);

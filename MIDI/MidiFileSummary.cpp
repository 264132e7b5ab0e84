#include "MIDI/MidiFileSummary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/SmfTrackReader.h"
#include "core/MidiRecords.h"

int ReadMidiFileSummary(const char* path, MidiFileSummary* out) {
  if (!path || !out) return 0;
  SysExList sysEx{};
  ClearSysExList(&sysEx);
  TMFI reader;
  reader.sysExList = &sysEx;
  reader.sysExIdCounter = NewSysExId() - 1;
  reader.file = std::fopen(path, "rb");
  if (!reader.file) return 0;
  if (!ReadSmfHeader(reader)) {
    std::fclose(reader.file);
    ReleaseSysExEntries(&sysEx);
    return 0;
  }
  for (uint32_t i = 0; i < reader.trackCount; ++i)
    if (!ReadSmfTrack(reader)) break;
  std::fclose(reader.file);
  reader.file = nullptr;
  MidiFileSummary s;
  s.tracks = static_cast<int>(reader.trackCount);
  s.format = reader.trackCount > 1 ? 1 : 0;
  int32_t lastTick = 0;
  for (const SMFTrack& t : reader.tracks) {
    lastTick = std::max(lastTick, t.ticks);
    for (const TSMFEvent& e : t.events)
      if ((e.status & 0xF0) == 0x90 && e.data2 > 0) ++s.notes;
  }
  std::vector<SmfTempoEntry> tempos;
  BuildSmfTempoList(reader, tempos, 120.0);
  if (!tempos.empty()) s.tempo = tempos.front().tempo;
  s.lengthMs = static_cast<int64_t>(SmfTempoTicksToSeconds(lastTick, tempos, nullptr) * 1000.0 + 0.5);
  ReleaseSysExEntries(&sysEx);
  *out = s;
  return 1;
}

// libFuzzer target over both readers of Standard MIDI Files: the stream
// reader (every track's events and meta events) and the track reader that
// the import uses. The bytes are the file, with or without a RIFF wrapper.
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/SmfStream.h"
#include "MIDI/SmfTrackReader.h"
#include "bench/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzinput::tempPath("fuzz_midi_file", ".mid");
  if (!fuzzinput::writeFile(path, data, size)) return 0;

  SysExList sysEx{};
  ClearSysExList(&sysEx);
  SmfFile* file = nullptr;
  int format = 0;
  const int tracks = SmfOpen(&file, path.c_str(), &format, 'r');
  if (tracks >= 0 && file) {
    SmfEvent events[64];
    for (int t = 0; t < tracks && t < 64; ++t) {
      for (int block = 0; block < 256; ++block)
        if (SmfReadTrackEvents(file, t, events, 64, &sysEx) <= 0) break;
    }
    SmfRewindTracks(file);
    for (int t = 0; t < tracks && t < 64; ++t) {
      const uint8_t* text = nullptr;
      int length = 0;
      for (int type : {1, 3, 0x51, 0x58}) SmfReadMetaEvent(file, t, type, &text, &length);
    }
    SmfClose(&file);
  }
  FreeSysExList(&sysEx);

  ClearSysExList(&sysEx);
  {
    TMFI reader;
    reader.file = std::fopen(path.c_str(), "rb");
    reader.sysExList = &sysEx;
    if (reader.file && ReadSmfHeader(reader)) {
      for (uint32_t i = 0; i < reader.trackCount && i < 1024; ++i)
        if (!ReadSmfTrack(reader)) break;
    }
    if (reader.file) std::fclose(reader.file);
  }
  FreeSysExList(&sysEx);
  std::remove(path.c_str());
  return 0;
}

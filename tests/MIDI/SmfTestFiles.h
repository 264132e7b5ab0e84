// Building Standard MIDI Files byte by byte for the MIDI file tests, and the
// outside tools that read and write them (midicsv, csvmidi, mido, timidity).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/TestKit.h"

using SmfBytes = std::vector<uint8_t>;

inline void PutBE(SmfBytes& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutVarLen(SmfBytes& out, uint32_t v) {
  uint8_t b[5];
  int n = 0;
  b[n++] = uint8_t(v & 0x7F);
  while ((v >>= 7) != 0) b[n++] = uint8_t(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(b[--n]);
}
inline SmfBytes SmfChunk(const char* tag, const SmfBytes& body, int64_t declared = -1) {
  SmfBytes out(tag, tag + 4);
  PutBE(out, declared >= 0 ? uint32_t(declared) : uint32_t(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
inline SmfBytes SmfHeader(int format, int tracks, uint16_t division) {
  SmfBytes body;
  PutBE(body, uint32_t(format), 2);
  PutBE(body, uint32_t(tracks), 2);
  PutBE(body, division, 2);
  return SmfChunk("MThd", body);
}

// Track event bytes written one call at a time.
struct TrackBytes {
  SmfBytes b;
  TrackBytes& ev(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    PutVarLen(b, delta);
    b.insert(b.end(), bytes);
    return *this;
  }
  TrackBytes& meta(uint32_t delta, uint8_t type, const SmfBytes& data) {
    PutVarLen(b, delta);
    b.push_back(0xFF);
    b.push_back(type);
    PutVarLen(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }
  TrackBytes& text(uint32_t delta, uint8_t type, const std::string& s) {
    return meta(delta, type, SmfBytes(s.begin(), s.end()));
  }
  TrackBytes& tempo(uint32_t delta, uint32_t us) {
    return meta(delta, 0x51, {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
  }
  TrackBytes& sysex(uint32_t delta, uint8_t status, const SmfBytes& data) {
    PutVarLen(b, delta);
    b.push_back(status);
    PutVarLen(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }
  TrackBytes& end(uint32_t delta = 0) { return ev(delta, {0xFF, 0x2F, 0x00}); }
  SmfBytes chunk() const { return SmfChunk("MTrk", b); }
};

inline SmfBytes Join(std::initializer_list<SmfBytes> parts) {
  SmfBytes out;
  for (const SmfBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline void WriteSmf(const std::filesystem::path& path, const SmfBytes& bytes) {
  testkit::writeFile(path, std::string(bytes.begin(), bytes.end()));
}
inline SmfBytes ReadSmf(const std::filesystem::path& path) {
  const std::string s = testkit::readFile(path);
  return SmfBytes(s.begin(), s.end());
}

// midicsv's lines split at ", ".
inline std::vector<std::vector<std::string>> MidiCsvRows(const std::filesystem::path& path) {
  const std::string out = testkit::expectTool({"midicsv", path.string()});
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      const size_t comma = line.find(", ", start);
      fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 2;
    }
    rows.push_back(fields);
  }
  return rows;
}

// A MIDI file made by csvmidi from CSV lines.
inline void CsvToMidi(const std::filesystem::path& csv, const std::filesystem::path& mid,
                      const std::string& lines) {
  testkit::writeFile(csv, lines);
  testkit::expectTool({"csvmidi", csv.string(), mid.string()});
}

// Runs a Python script with Debian's interpreter (which has mido).
inline std::string RunPython(const std::string& script) {
  return testkit::expectTool({"/usr/bin/python3", "-c", script});
}
inline bool HaveMido() {
  return testkit::runTool({"/usr/bin/python3", "-c", "import mido"}).exitCode == 0;
}
#define REQUIRE_MIDO() \
  do {                 \
    if (!HaveMido()) GTEST_SKIP() << "python3-mido not installed"; \
  } while (0)

// What a written wave file holds, found by our own plain RIFF walk, and
// what the outside tools (ffprobe, soxi, sox) say about it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/kit/TestKit.h"

namespace formatstest {

struct WaveFileFacts {
  std::string form;  // "RIFF", "RF64" or empty
  int64_t fileBytes = 0, riffBytes = 0;
  int tag = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0, cbSize = 0;
  int64_t dataOffset = -1, dataBytes = -1;
  bool hasFact = false;
  int64_t factFrames = 0;
  bool hasDs64 = false;
  int64_t ds64DataBytes = 0;
};

inline uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

inline WaveFileFacts ReadWaveFacts(const std::string& path) {
  WaveFileFacts f;
  const std::string s = testkit::readFile(path);
  f.fileBytes = static_cast<int64_t>(s.size());
  if (s.size() < 12) return f;
  f.form = s.substr(0, 4);
  f.riffBytes = Le32(s, 4);
  size_t at = 12;
  while (at + 8 <= s.size()) {
    const std::string id = s.substr(at, 4);
    const int64_t size = Le32(s, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && body + 16 <= s.size()) {
      f.tag = static_cast<int>(Le32(s, body) & 0xFFFF);
      f.channels = static_cast<int>(Le32(s, body) >> 16);
      f.rate = static_cast<int>(Le32(s, body + 4));
      f.blockAlign = static_cast<int>(Le32(s, body + 12) & 0xFFFF);
      f.bits = static_cast<int>(Le32(s, body + 12) >> 16);
      if (size >= 18) f.cbSize = static_cast<int>(Le32(s, body + 16) & 0xFFFF);
    } else if (id == "fact" && body + 4 <= s.size()) {
      f.hasFact = true;
      f.factFrames = Le32(s, body);
    } else if (id == "ds64" && body + 28 <= s.size()) {
      f.hasDs64 = true;
      f.ds64DataBytes = Le32(s, body + 8) | static_cast<int64_t>(Le32(s, body + 12)) << 32;
    } else if (id == "data") {
      f.dataOffset = static_cast<int64_t>(body);
      f.dataBytes = size;
      if (size == 0xFFFFFFFFll) break;
    }
    at = body + static_cast<size_t>(size) + (size & 1);
  }
  return f;
}

inline std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// One field of the first stream, as ffprobe reports it.
inline std::string FfprobeField(const std::string& path, const std::string& field) {
  const auto r =
      testkit::runTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=" + field, "-of", "default=noprint_wrappers=1:nokey=1", path});
  return r.exitCode == 0 ? Trimmed(r.output) : std::string();
}

inline int64_t SoxSamples(const std::string& path) {
  const auto r = testkit::runTool({"soxi", "-s", path});
  return r.exitCode == 0 ? std::atoll(r.output.c_str()) : -1;
}

inline double SoxMaxAmplitude(const std::string& path) {
  const auto r = testkit::runTool({"sox", path, "-n", "stat"});
  const size_t at = r.output.find("Maximum amplitude:");
  return at == std::string::npos ? -1.0 : std::atof(r.output.c_str() + at + 18);
}

}  // namespace formatstest

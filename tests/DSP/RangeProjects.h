// Wave projects for the range command tests: WAV files (made by sox or by
// the test) loaded into RAM wave projects, the projects' samples written
// back as WAV, and the program state the commands need (system base,
// scripted requesters, a main thread).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "dialogs/model/WaveUndoCopies.h"
#include "tests/core/CoreTestHooks.h"
#include "tests/kit/TestKit.h"

namespace rangetest {

// Samples in the file's own scale: integers for PCM (8-bit as signed
// values), floats for IEEE files; interleaved.
struct WavData {
  int rate = 44100;
  int channels = 1;
  int bits = 16;
  bool isFloat = false;
  std::vector<double> v;
  int64_t frames() const { return channels ? static_cast<int64_t>(v.size()) / channels : 0; }
};

inline uint32_t le32(const std::string& s, size_t at) {
  uint32_t x = 0;
  for (int i = 3; i >= 0; --i) x = (x << 8) | static_cast<uint8_t>(s[at + i]);
  return x;
}
inline uint16_t le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

inline WavData readWav(const std::filesystem::path& path) {
  const std::string s = testkit::readFile(path);
  WavData w;
  if (s.size() < 12 || s.compare(0, 4, "RIFF") || s.compare(8, 4, "WAVE")) {
    ADD_FAILURE() << path << " is not a WAVE file";
    return w;
  }
  size_t at = 12;
  uint16_t tag = 0;
  while (at + 8 <= s.size()) {
    const std::string id = s.substr(at, 4);
    const uint32_t size = le32(s, at + 4);
    const size_t body = at + 8;
    if (id == "fmt ") {
      tag = le16(s, body);
      w.channels = le16(s, body + 2);
      w.rate = static_cast<int>(le32(s, body + 4));
      w.bits = le16(s, body + 14);
      if (tag == 0xFFFE) tag = le16(s, body + 24);
      w.isFloat = tag == 3;
    } else if (id == "data") {
      const size_t bytes = std::min<size_t>(size, s.size() - body);
      const int width = w.bits / 8;
      for (size_t i = 0; i + width <= bytes; i += width) {
        const size_t p = body + i;
        if (w.isFloat) {
          float f;
          uint32_t x = le32(s, p);
          std::memcpy(&f, &x, 4);
          w.v.push_back(f);
        } else if (width == 1) {
          w.v.push_back(static_cast<uint8_t>(s[p]) - 128);
        } else {
          w.v.push_back(static_cast<int16_t>(le16(s, p)));
        }
      }
    }
    at = body + size + (size & 1);
  }
  return w;
}

inline void writeWav(const std::filesystem::path& path, const WavData& w) {
  std::string data;
  const int width = w.isFloat ? 4 : w.bits / 8;
  for (double x : w.v) {
    uint32_t u = 0;
    if (w.isFloat) {
      float f = static_cast<float>(x);
      std::memcpy(&u, &f, 4);
    } else if (width == 1) {
      u = static_cast<uint8_t>(static_cast<int>(x) + 128);
    } else {
      u = static_cast<uint16_t>(static_cast<int16_t>(x));
    }
    for (int b = 0; b < width; ++b) data += static_cast<char>((u >> (8 * b)) & 0xFF);
  }
  auto put32 = [](std::string& s, uint32_t x) {
    for (int b = 0; b < 4; ++b) s += static_cast<char>((x >> (8 * b)) & 0xFF);
  };
  auto put16 = [](std::string& s, uint16_t x) {
    s += static_cast<char>(x & 0xFF);
    s += static_cast<char>(x >> 8);
  };
  std::string f = "RIFF";
  put32(f, static_cast<uint32_t>(36 + data.size()));
  f += "WAVEfmt ";
  put32(f, 16);
  put16(f, w.isFloat ? 3 : 1);
  put16(f, static_cast<uint16_t>(w.channels));
  put32(f, static_cast<uint32_t>(w.rate));
  put32(f, static_cast<uint32_t>(w.rate * w.channels * width));
  put16(f, static_cast<uint16_t>(w.channels * width));
  put16(f, static_cast<uint16_t>(width * 8));
  f += "data";
  put32(f, static_cast<uint32_t>(data.size()));
  testkit::writeFile(path, f + data);
}

inline SampleInfo* channel(ProjektInfo* p, int i) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int k = 0; n && k < i; ++k) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

inline std::vector<double> channelValues(SampleInfo* s) {
  std::vector<double> out;
  if (!s || s->si_Size == 0) return out;
  VPointer* c = CreateSamplePointer(s, 0, kVpRead, __FILE__, __LINE__, 0);
  for (int64_t i = 0; c && i < s->si_Size; ++i) out.push_back(GetNextSample(c));
  if (c) FreeVPointer(c, __FILE__, __LINE__);
  return out;
}

inline void setChannelValues(SampleInfo* s, const std::vector<double>& v) {
  VPointer* c = CreateSamplePointer(s, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  ASSERT_NE(c, nullptr);
  for (double x : v) PutNextSample(c, x);
  FreeVPointer(c, __FILE__, __LINE__);
}

// A RAM wave project holding the data: one interleaved channel for stereo,
// or (separate) one one-channel sample per channel.
inline ProjektInfo* makeProject(const WavData& w, bool separate = false,
                                const char* name = "Take") {
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Length = w.frames();
  r.np_Bits = w.isFloat ? 32 : w.bits;
  r.np_FileKind = w.isFloat ? 3 : 1;
  const bool two = w.channels == 2;
  r.np_SampleFlags = kStorageRam | ((two && !separate) ? kSiStereo : kSiMono);
  r.np_Tracks = (two && separate) ? 2 : 1;
  r.np_SampleRate = w.rate;
  r.np_Name = name;
  r.np_Folder = "/tmp";
  ProjektInfo* p = GlobalNewProjekt(&r);
  EXPECT_NE(p, nullptr);
  if (!p) return nullptr;
  if (two && separate) {
    std::vector<double> l, rr;
    for (size_t i = 0; i + 1 < w.v.size(); i += 2) {
      l.push_back(w.v[i]);
      rr.push_back(w.v[i + 1]);
    }
    setChannelValues(channel(p, 0), l);
    setChannelValues(channel(p, 1), rr);
  } else {
    setChannelValues(channel(p, 0), w.v);
  }
  return p;
}

// The project's samples, interleaved, with its rate and format.
inline WavData projectData(ProjektInfo* p) {
  WavData w;
  SampleInfo* first = channel(p, 0);
  w.rate = p->pi_SampleRate;
  w.isFloat = first->si_SampleBytes == 4;
  w.bits = first->si_SampleBytes * 8;
  if (p->pi_Mode == 2) {
    w.channels = 2;
    auto l = channelValues(channel(p, 0)), r = channelValues(channel(p, 1));
    for (size_t i = 0; i < l.size() && i < r.size(); ++i) {
      w.v.push_back(l[i]);
      w.v.push_back(r[i]);
    }
  } else {
    w.channels = first->si_Channels;
    w.v = channelValues(first);
    w.v.resize(static_cast<size_t>(p->pi_Length * w.channels));
  }
  return w;
}

inline WavData values16(std::vector<double> v, int channels = 1, int rate = 44100) {
  WavData w;
  w.channels = channels;
  w.rate = rate;
  w.v = std::move(v);
  return w;
}

inline WavData valuesFloat(std::vector<double> v, int channels = 1) {
  WavData w = values16(std::move(v), channels);
  w.isFloat = true;
  w.bits = 32;
  return w;
}

inline void setRange(ProjektInfo* p, int64_t left, int64_t right) {
  p->pi_RangeInfo.ri_Left = left;
  p->pi_RangeInfo.ri_Right = right;
}

// Program state: system base, scripted requesters, the test thread as the
// main thread; projects and undo copies go away at the end.
class RangeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartupDefaults()); }
  void TearDown() override {
    DiscardWaveUndoCopies(nullptr);
    while (SysBase && ListFirst(&SysBase->sb_PLProjekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_PLProjekts)));
    while (SysBase && ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
    FreeSystemBase();
    ResetMainSettings();
  }
  // Texts of the message boxes and requesters shown so far.
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> out;
    for (const auto& r : ui.records())
      if (r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox ||
          r.kind == testkit::ScriptedUiHook::Record::Kind::Requester)
        out.push_back(r.text);
    return out;
  }
  // A sox-made file in the test folder.
  std::filesystem::path sox(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sox"};
    argv.insert(argv.end(), args.begin(), args.end());
    for (auto& a : argv)
      if (a == "@") a = (dir / name).string();
    testkit::expectTool(argv);
    return dir / name;
  }

  testkit::TempDir dir;
  coretest::TestShellHook shell;
  testkit::ScriptedUiHook ui;
};

}  // namespace rangetest

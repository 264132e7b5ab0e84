// Shared set-up of the engine's render tests: a unit with buffers of its own
// for a project, and wave projects made in memory or from WAV files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "engine/DeviceFormats.h"
#include "engine/PlayUnit.h"

namespace enginetest {

inline int bytesOfKind(int kind) {
  return kind == kSampleKind24 ? 3 : (kind == kSampleKind32 || kind == kSampleKindFloat) ? 4 : 2;
}

// The buffers of one unit, as the unit open would allocate them.
struct UnitBuffers {
  std::vector<std::vector<uint8_t>> ring;
  std::vector<uint8_t> scratch;
  std::vector<uint8_t> staging[2];
};

inline void SetupUnit(PlayUnit& u, UnitBuffers& b, ProjektInfo* p, int kind, int frames,
                      int channels = 2, int bufferCount = 4) {
  u = PlayUnit{};
  u.deviceIndex = 0;
  u.clockMaster = 1;
  u.project = p;
  u.sampleKind = kind;
  u.bytesPerSample = bytesOfKind(kind);
  u.bitsPerSample = kind == kSampleKind16 ? 16 : kind == kSampleKind24 ? 24 : 32;
  u.channels = channels;
  u.framesPerBuffer = u.framesToRender = frames;
  u.bufferBytes = channels * u.bytesPerSample * frames;
  u.bufferCount = bufferCount;
  u.ringIndex = bufferCount - 1;
  u.firstChannel = 0;
  u.endChannel = p ? p->pi_Mode : 0;
  u.playMode = 1;
  u.playFlags = p ? p->pi_PlayMode : 0;
  b.ring.assign(bufferCount, std::vector<uint8_t>(2 * u.bufferBytes + 1000, 0));
  for (int i = 0; i < bufferCount; ++i) u.ringBuffers[i] = b.ring[i].data();
  b.scratch.assign(4 * u.bufferBytes + 1000, 0);
  u.speedScratch = b.scratch.data();
  for (int k = 0; k < 2; ++k) {
    u.channelBufferBytes[k] = frames * 8 * 2;
    b.staging[k].assign(u.channelBufferBytes[k] + 1000, 0);
    u.channelBuffers[k] = b.staging[k].data();
  }
}

inline SampleInfo* Channel(ProjektInfo* p, int index) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

// A RAM wave project of one channel (interleaved when stereo) with 16-bit
// values from `values` (frames x channels).
inline ProjektInfo* RamWaveProject(const char* folder, const char* name,
                                   const std::vector<int16_t>& values, int channels) {
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = 1;
  w.np_Length = static_cast<int64_t>(values.size()) / channels;
  w.np_SampleFlags = kStorageRam | (channels == 2 ? kSiStereo : kSiMono);
  w.np_Name = name;
  w.np_Folder = folder;
  ProjektInfo* p = GlobalNewProjekt(&w);
  if (!p) return nullptr;
  VPointer* vp = CreateShortPointer(Channel(p, 0), 0, kVpWrite, __FILE__, __LINE__, 0);
  for (int16_t v : values) PutNextSample(vp, v);
  FreeVPointer(vp, __FILE__, __LINE__);
  return p;
}

// A wave project on an existing WAV file in `folder` (one channel record).
inline ProjektInfo* FileWaveProject(const char* folder, const char* fileName, int64_t frames,
                                    int channels, int bits) {
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = 1;
  w.np_Length = frames;
  w.np_Bits = bits;
  w.np_SampleFlags = kStorageExistingFile | kSiWaveFile | (channels == 2 ? kSiStereo : kSiMono);
  w.np_Name = fileName;
  w.np_Folder = folder;
  std::snprintf(w.np_SourceName, sizeof w.np_SourceName, "%s", fileName);
  return GlobalNewProjekt(&w);
}

// The samples of a 16-bit WAV file's "data" chunk.
inline std::vector<int16_t> ReadWav16(const std::string& bytes) {
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      std::vector<int16_t> out(std::min<size_t>(size, bytes.size() - at - 8) / 2);
      std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 2);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

// Sample i of a device buffer as a double in 16-bit scale.
inline double DeviceSample(const uint8_t* buf, int kind, int i) {
  switch (kind) {
    case kSampleKind24: {
      const uint8_t* p = buf + 3 * i;
      const int32_t v = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (p[2] << 24)) >> 8;
      return v / 256.0;
    }
    case kSampleKind32: {
      int32_t v;
      std::memcpy(&v, buf + 4 * i, 4);
      return v / 65536.0;
    }
    case kSampleKindFloat: {
      float f;
      std::memcpy(&f, buf + 4 * i, 4);
      return f * 32768.0;
    }
    default: {
      int16_t v;
      std::memcpy(&v, buf + 2 * i, 2);
      return v;
    }
  }
}

}  // namespace enginetest

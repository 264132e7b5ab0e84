// Shared set-up of the formats tests: wave projects in RAM or on disk pages
// and raw access to what a sample stores.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleFileIO.h"
#include "core/SampleStore.h"
#include "core/SystemBase.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace formatstest {

inline SampleInfo* Track(ProjektInfo* p, int index) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

// A wave project of `tracks` tracks, each of `frames` frames (two
// interleaved channels when stereoTrack), in RAM or as disk pages.
inline ProjektInfo* MakeWaveProject(const std::filesystem::path& folder, const char* name,
                                    int tracks, int bits, int64_t frames, bool stereoTrack,
                                    bool paged, int rate = 44100) {
  static std::string folderText;
  folderText = folder.string() + "/";
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = tracks;
  w.np_Length = frames;
  w.np_Bits = bits;
  w.np_SampleRate = rate;
  w.np_SampleFlags = (paged ? kStorageNewFile : kStorageRam) | (stereoTrack ? kSiStereo : kSiMono);
  w.np_Name = name;
  w.np_Folder = folderText.c_str();
  ProjektInfo* p = GlobalNewProjekt(&w);
  if (p) p->pi_SampleRate = rate;
  return p;
}

// What the sample holds, as its storage form (RAM blocks, or the file
// bytes of its pages).
inline std::string StoredBytes(SampleInfo* s) {
  std::string out;
  int64_t pos = 0;
  for (ListNode* n = ListFirst(&s->si_BlockList); n; n = ListNext(n)) {
    auto* b = reinterpret_cast<BlockEntry*>(n);
    const int bytes = static_cast<int>(b->be_ByteEnd - b->be_ByteStart);
    std::string chunk(static_cast<size_t>(bytes), '\0');
    if (s->si_Flags & kSiDisk)
      ReadPosition(s, chunk.data(), bytes, pos);
    else
      std::memcpy(chunk.data(), b->be_Memory, static_cast<size_t>(bytes));
    out += chunk;
    pos += bytes;
  }
  return out;
}

inline void StoreBytes(SampleInfo* s, const std::string& bytes) {
  int64_t pos = 0;
  for (ListNode* n = ListFirst(&s->si_BlockList); n; n = ListNext(n)) {
    auto* b = reinterpret_cast<BlockEntry*>(n);
    const int count = static_cast<int>(b->be_ByteEnd - b->be_ByteStart);
    ASSERT_LE(pos + count, static_cast<int64_t>(bytes.size()));
    if (s->si_Flags & kSiDisk)
      ASSERT_EQ(WritePosition(s, bytes.data() + pos, count, pos), 1);
    else
      std::memcpy(b->be_Memory, bytes.data() + pos, static_cast<size_t>(count));
    pos += count;
  }
}

class FormatsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartupDefaults()); }
  void TearDown() override {
    for (ProjektInfo* p : projects_) DeleteProjekt(p);
    FreeSystemBase();
  }
  ProjektInfo* make(const char* name, int tracks, int bits, int64_t frames, bool stereoTrack,
                    bool paged, int rate = 44100) {
    ProjektInfo* p =
        MakeWaveProject(dir.path(), name, tracks, bits, frames, stereoTrack, paged, rate);
    if (p) projects_.push_back(p);
    return p;
  }
  std::vector<ProjektInfo*> projects_;
  testkit::TempDir dir;
  testkit::ScriptedUiHook ui;
};

}  // namespace formatstest

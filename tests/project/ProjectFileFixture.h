// Shared pieces of the project file tests: a byte builder for RIFF chunks
// (so expected files are built from the layouts, field by field) and a
// fixture with the engine started, a scripted user interface and a folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"
#include "AudioEffects/AudioEffectsHooks.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleStoreHooks.h"
#include "core/SystemBase.h"
#include "core/TrackCurves.h"
#include "project/ProjectFileFormat.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

using Bytes = std::vector<uint8_t>;

// A zeroed record with fields set by offset.
struct Rec {
  Bytes b;
  explicit Rec(size_t n) : b(n, 0) {}
  Rec& i32(size_t at, int32_t v) { return PutI32(b.data(), at, v), *this; }
  Rec& i64(size_t at, int64_t v) { return PutI64(b.data(), at, v), *this; }
  Rec& i16(size_t at, int16_t v) { return PutI16(b.data(), at, v), *this; }
  Rec& f32(size_t at, float v) { return PutF32(b.data(), at, v), *this; }
  Rec& f64(size_t at, double v) { return PutF64(b.data(), at, v), *this; }
  Rec& text(size_t at, const char* s) {
    std::memcpy(b.data() + at, s, std::strlen(s));
    return *this;
  }
  Rec& byte(size_t at, uint8_t v) { return b[at] = v, *this; }
};

inline void appendFcc(Bytes& out, const char* id) { out.insert(out.end(), id, id + 4); }
inline void appendLE32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// id, size, data, pad byte.
inline Bytes Chunk(const char* id, const Bytes& data) {
  Bytes out;
  appendFcc(out, id);
  appendLE32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
  return out;
}
inline Bytes Chunk(const char* id, const Rec& r) { return Chunk(id, r.b); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes List(const char* type, const Bytes& children, const char* id = "LIST") {
  Bytes data;
  appendFcc(data, type);
  data.insert(data.end(), children.begin(), children.end());
  return Chunk(id, data);
}
inline Bytes Form(const Bytes& children) { return List("KPRX", children, "RIFF"); }

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  testkit::writeFile(path, std::string(bytes.begin(), bytes.end()));
}
inline Bytes ReadBytes(const std::filesystem::path& path) {
  const std::string s = testkit::readFile(path);
  return Bytes(s.begin(), s.end());
}

// The index of the first byte that differs (or the shorter length), -1 when
// equal.
inline long FirstDifference(const Bytes& a, const Bytes& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

inline SampleInfo* TrackAt(ProjektInfo* p, int index) {
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++i)
    if (i == index) return reinterpret_cast<SampleInfo*>(n);
  return nullptr;
}

class ProjectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    // Projects get their master effect chain and release their chains as
    // in the program.
    InstallAudioEffectsHooks();
    MissingSourceList().clear();
    ClearSourceRelocations();
    projectFileReadHooks() = ProjectFileReadHooks{};
    projectFileWriteHooks() = ProjectFileWriteHooks{};
    projectFileWriteServiceHooks() = ProjectFileWriteServiceHooks{};
  }
  void TearDown() override {
    for (ProjektInfo* p : projects) DeleteProjekt(p);
    projects.clear();
    sampleStoreHooks().initProjectEffects = nullptr;
    sampleStoreHooks().releaseProjectEffects = nullptr;
    projectFileReadHooks() = ProjectFileReadHooks{};
    projectFileWriteHooks() = ProjectFileWriteHooks{};
    MissingSourceList().clear();
    FreeSystemBase();
  }

  // A virtual project of `tracks` tracks with the master at masterPosition
  // (index + 1; 0: behind the last track).
  ProjektInfo* NewVip(int tracks, int masterPosition = 0, const char* name = "Song.VIP") {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = tracks;
    r.np_MasterTrack = masterPosition;
    r.np_Name = name;
    r.np_Folder = dir.path().c_str();
    ProjektInfo* p = GlobalNewProjekt(&r);
    if (p) projects.push_back(p);
    return p;
  }
  ProjektInfo* Read(const std::filesystem::path& path, uint32_t* options = nullptr) {
    uint32_t local = 0;
    ProjektInfo* p =
        ReadProjectFile(path.c_str(), nullptr, 0, nullptr, 0, 0, 0, options ? options : &local);
    if (p) projects.push_back(p);
    return p;
  }
  // The project a failed read left open (it is the newest VIP).
  ProjektInfo* LeftOpen() {
    ListNode* last = ListLast(&SysBase->sb_PLProjekts);
    auto* p = reinterpret_cast<ProjektInfo*>(last);
    for (ProjektInfo* known : projects)
      if (known == p) return nullptr;
    if (p) projects.push_back(p);
    return p;
  }

  testkit::TempDir dir;
  testkit::ScriptedUiHook ui;
  std::vector<ProjektInfo*> projects;
};

// The program's open-by-type command on wave project files: a plain wave
// file made by sox becomes an HD wave project, an older RAM project file a
// RAM project holding its samples; neither file changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/SoundFileLoading.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

void put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

TEST(SoundFileLoading, OpenFileByTypeOpensWaveFilesAndOlderRamProjects) {
  TESTKIT_REQUIRE_TOOL("sox");
  ASSERT_TRUE(StartupDefaults());
  testkit::ScriptedUiHook ui;
  testkit::TempDir dir;
  const auto wav = dir / "take.wav";
  testkit::expectTool({"sox", "-r", "22050", "-n", "-b", "16", "-c", "1", wav.string(), "synth",
                       "3000s", "sine", "300"});
  const auto raw = dir / "take.raw";
  testkit::expectTool({"sox", wav.string(), "-t", "raw", raw.string()});
  // An older RAM project file: "KPRX" "CORR", the 28-byte header (kind,
  // bits, bytes, channels, frames, rate, format flags), the samples and
  // empty range, skipped and cursor tables.
  std::string rap = "KPRXCORR";
  for (uint32_t v : {37u, 16u, 2u, 1u, 3000u, 22050u, 0x40u}) put32(&rap, v);
  rap += testkit::readFile(raw);
  for (int table = 0; table < 3; ++table) put32(&rap, 0);
  const auto older = dir / "take.RAP";
  {
    FILE* f = std::fopen(older.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(rap.data(), 1, rap.size(), f);
    std::fclose(f);
  }
  const std::string waveBefore = testkit::readFile(wav);
  struct Case {
    std::filesystem::path file;
    uint32_t storage;  // kSiDisk: over the file, kSiRam: in memory
  } cases[] = {{wav, kSiDisk}, {older, kSiRam}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    ProjektInfo* p = OpenFileByType(c.file.c_str(), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Length, 3000);
    auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->si_Flags & (kSiRam | kSiDisk), c.storage);
    DeleteProjekt(p);
  }
  EXPECT_EQ(testkit::readFile(wav), waveBefore);
  EXPECT_EQ(testkit::readFile(older), rap);
  FreeSystemBase();
}

}  // namespace

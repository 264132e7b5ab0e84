// Mixer and track presets loaded into a VIP, the undo ring of whole-mixer
// loads, and the object file header reader.
#include "core/SystemBase.h"
#include "project/MixerPresets.h"
#include "project/ProjectFileMaster.h"
#include "project/ProjectFileSetups.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

class MixerPresetsTest : public ProjectFileTest {};

TEST_F(MixerPresetsTest, MixerLoadsKeepTheLengthAndFillTheUndoRing) {
  ProjektInfo* p = NewVip(2);
  ASSERT_NE(p, nullptr);
  const auto mix = dir / "Setup.mix";
  ASSERT_EQ(StoreMixerSetup(p, mix.c_str(), -1, nullptr), 1);
  p->pi_Length = 123456;
  ASSERT_EQ(LoadMixerPresetFile(p, mix.c_str(), -1, nullptr, 0), 1);
  EXPECT_EQ(p->pi_Length, 123456);
  EXPECT_NE(p->pi_Snapshots[8].data, nullptr);
  EXPECT_EQ(p->pi_Snapshots[9].data, nullptr);
  EXPECT_EQ(LastUndoSnapshotSlot(p), 8);
  ASSERT_EQ(LoadMixerPresetFile(p, mix.c_str(), -1, nullptr, 0), 1);
  EXPECT_NE(p->pi_Snapshots[9].data, nullptr);
  EXPECT_EQ(LastUndoSnapshotSlot(p), 9);
  ASSERT_EQ(LoadMixerPresetFile(p, mix.c_str(), -1, nullptr, 0), 1);
  EXPECT_EQ(LastUndoSnapshotSlot(p), 8);  // the third overwrites the first

  // The undo ring restores through a temporary file.
  const auto restore = dir / "restore.mix";
  EXPECT_EQ(LoadMixerPresetFile(p, restore.c_str(), kSnapshotTemporarySlot, nullptr, 0), 1);
  EXPECT_TRUE(fs::exists(restore));
  EXPECT_EQ(LoadMixerPresetFile(p, restore.c_str(), 3, nullptr, 0), 0);  // empty slot

  // A track preset must be one; a mixer file is refused for a track.
  const auto trk = dir / "Track.trk";
  ASSERT_EQ(StoreMixerSetup(p, trk.c_str(), -1, TrackAt(p, 0)), 1);
  EXPECT_EQ(LoadMixerPresetFile(p, trk.c_str(), -1, TrackAt(p, 1), 0), 1);
  EXPECT_EQ(LoadMixerPresetFile(p, mix.c_str(), -1, TrackAt(p, 1), 0), 0);
  EXPECT_EQ(LoadMixerPresetFile(p, trk.c_str(), -1, nullptr, 0), 0);
}

TEST_F(MixerPresetsTest, ObjectFileHeaderAndShortFileRecords) {
  Rec file(520);
  file.text(0, "/audio/folder").text(130, "kick.wav").text(228, "Kick");
  Rec objc(456);
  objc.i32(8, 1000).i32(12, 5000);
  const Bytes bytes = Form(Cat({Chunk("SOBJ", Rec(440)), List("phys", Chunk("file", file)),
                                List("objs", Chunk("objc", objc))}));
  WriteBytes(dir / "one.obj", bytes);
  char first[kPathBytes];
  uint8_t record[456];
  ASSERT_EQ(ReadObjectFileInfo((dir / "one.obj").c_str(), first, record), 1);
  EXPECT_STREQ(first, "/audio/folder/kick.wav");
  EXPECT_EQ(GetI32(record, 12), 5000);
  int64_t length = 0;
  ASSERT_EQ(GetObjectFileLength((dir / "one.obj").c_str(), &length), 1);
  EXPECT_EQ(length, 4000);
  // Not a form: 1 with nothing read; cut short: 0.
  testkit::writeFile(dir / "plain.obj", "hello world, no form");
  EXPECT_EQ(ReadObjectFileInfo((dir / "plain.obj").c_str(), first, record), 1);
  WriteBytes(dir / "short.obj", Bytes(bytes.begin(), bytes.begin() + 200));
  EXPECT_EQ(ReadObjectFileInfo((dir / "short.obj").c_str(), first, record), 0);
  EXPECT_EQ(GetObjectFileLength((dir / "none.obj").c_str(), &length), 0);
  EXPECT_EQ(length, 0);
}

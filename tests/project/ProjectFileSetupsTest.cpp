// Mixer setups, track mixer setups, snapshots stored from them, and object
// files.
#include <zlib.h>

#include "project/ProjectFileMaster.h"
#include "project/ProjectFileSetups.h"
#include "tests/project/ProjectFileFixture.h"

namespace {

Rec Svip(int32_t tracks) {
  Rec r(440);
  r.i64(0, 44100 * 10).i32(8, tracks).i32(16, 44100).i32(20, 0x0002010A).i32(72, 5);
  r.i32(384, 10017).i32(432, 5);
  return r;
}

const Bytes& MasterChunks() {
  static const Bytes chunks = [] {
    Bytes out;
    for (const char* id : {"teq1", "teq2", "teq3", "teq4"})
      out = Cat({out, Chunk(id, Rec(16).i32(0, id[3]))});
    for (const char* id : {"tpq1", "tpq2", "tpq3", "tpq4"})
      out = Cat({out, Chunk(id, Rec(60).i32(8, id[3]))});
    return Cat({out, Chunk("comp", Rec(120).i32(0, 5)), Chunk("nsml", Rec(32).i32(0, 1))});
  }();
  return chunks;
}
const Bytes kAufx = List("AUFX", Chunk("fxch", Bytes(6, 3)));
const Bytes kVsti = Chunk("vsti", Rec(516).i32(344, 516).b);

// The top-level chunks of a file: id (or LIST type) and bytes.
std::vector<std::pair<std::string, Bytes>> TopChunks(const Bytes& file) {
  std::vector<std::pair<std::string, Bytes>> out;
  for (size_t at = 12; at + 8 <= file.size();) {
    const size_t size = GetU32(file.data(), at + 4);
    const size_t end = std::min(file.size(), at + 8 + size + (size & 1));
    const bool list = std::memcmp(file.data() + at, "LIST", 4) == 0;
    out.emplace_back(
        std::string(reinterpret_cast<const char*>(file.data()) + at + (list ? 8 : 0), 4),
        Bytes(file.begin() + at, file.begin() + end));
    at = end;
  }
  return out;
}

}  // namespace

class SetupFileTest : public ProjectFileTest {
 protected:
  // A virtual project read from a file with a master section, an effect
  // chain, an instrument slot and two tracks.
  ProjektInfo* VipWithMaster() {
    WriteBytes(dir / "Src.VIP",
               Form(Cat({Chunk("SVIP", Svip(2)), Chunk("PROI", Rec(1560).i32(1084, 10017)),
                         MasterChunks(), kVsti, kAufx})));
    return Read(dir / "Src.VIP");
  }
};

TEST_F(SetupFileTest, MixerSetupHoldsTheMasterAndTracksAndReadsIntoAnotherProject) {
  ProjektInfo* p = VipWithMaster();
  ASSERT_NE(p, nullptr);
  const Bytes setup(100, 'z');
  ASSERT_EQ(StoreMixerSnapshot(p, 4, setup.data(), setup.size()), 1);
  p->pi_Snapshots[4].flags |= 1;
  const auto path = dir / "Song.MIX";
  ASSERT_EQ(StoreMixerSetup(p, path.c_str(), -2, nullptr), 1);
  const Bytes file = ReadBytes(path);
  std::vector<std::string> ids;
  for (const auto& [id, bytes] : TopChunks(file)) ids.push_back(id);
  const std::vector<std::string> expected = {"SMIX", "PROI", "teq1", "teq2", "teq3",
                                             "teq4", "tpq1", "tpq2", "tpq3", "tpq4",
                                             "comp", "nsml", "mix0", "AUFX", "trks"};
  EXPECT_EQ(ids, expected);
  for (const auto& [id, bytes] : TopChunks(file))
    if (id == "AUFX") {
      EXPECT_EQ(bytes, kAufx);
    }
  // Without snapshots asked for, no "mix0".
  ASSERT_EQ(StoreMixerSetup(p, (dir / "Plain.MIX").c_str(), -1, nullptr), 1);
  for (const auto& [id, bytes] : TopChunks(ReadBytes(dir / "Plain.MIX"))) EXPECT_NE(id, "mix0");

  ProjektInfo* target = NewVip(2, 0, "Other.VIP");
  ASSERT_NE(target, nullptr);
  target->pi_CurrentTrack = 1;
  uint32_t options = kReadMerge | kReadSnapshots;
  ASSERT_EQ(ReadProjectFile(path.c_str(), nullptr, 0, target, 0, 0, 0, &options), target);
  EXPECT_EQ(target->pi_CurrentTrack, 0);  // the first track becomes current
  ASSERT_EQ(target->pi_MasterChunkBytes, static_cast<int32_t>(MasterChunks().size()));
  EXPECT_EQ(Bytes(target->pi_MasterChunks, target->pi_MasterChunks + target->pi_MasterChunkBytes),
            MasterChunks());
  std::vector<uint8_t> unpacked;
  ASSERT_TRUE(LoadMixerSnapshot(target, 4, &unpacked));
  EXPECT_EQ(unpacked, setup);
}

TEST_F(SetupFileTest, TrackMixerSetupHoldsOneTrack) {
  ProjektInfo* p = VipWithMaster();
  ASSERT_NE(p, nullptr);
  const auto path = dir / "Bass.TRK";
  ASSERT_EQ(StoreMixerSetup(p, path.c_str(), -1, TrackAt(p, 1)), 1);
  const auto chunks = TopChunks(ReadBytes(path));
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].first, "TMIX");
  EXPECT_EQ(chunks[1].first, "trks");
  const Bytes& trks = chunks[1].second;
  size_t lists = 0;
  for (size_t at = 12; at + 12 <= trks.size();) {
    lists += std::memcmp(trks.data() + at + 8, "trck", 4) == 0;
    const size_t size = GetU32(trks.data(), at + 4);
    at += 8 + size + (size & 1);
  }
  EXPECT_EQ(lists, 1u);
}

TEST_F(SetupFileTest, StoredSetupsFillSnapshotSlots) {
  ProjektInfo* p = VipWithMaster();
  ASSERT_NE(p, nullptr);
  const auto path = dir / "Snap.MIX";
  ASSERT_EQ(StoreMixerSetup(p, path.c_str(), 6, nullptr), 1);
  std::vector<uint8_t> unpacked;
  ASSERT_TRUE(LoadMixerSnapshot(p, 6, &unpacked));
  EXPECT_EQ(unpacked, ReadBytes(path));
  ASSERT_EQ(StoreMixerSetup(p, path.c_str(), kSnapshotTemporarySlot, nullptr), 1);
  ASSERT_EQ(StoreMixerSetup(p, path.c_str(), kSnapshotTemporarySlot, nullptr), 1);
  EXPECT_NE(p->pi_Snapshots[8].data, nullptr);
  EXPECT_NE(p->pi_Snapshots[9].data, nullptr);
  // Other slot numbers write the file and store nothing.
  ASSERT_EQ(StoreMixerSetup(p, path.c_str(), 12, nullptr), 1);
  int used = 0;
  for (const auto& s : p->pi_Snapshots) used += s.data != nullptr;
  EXPECT_EQ(used, 3);
}

TEST_F(SetupFileTest, MergedSnapshotsAreTakenOnlyWhenTheUserAgrees) {
  ProjektInfo* p = VipWithMaster();
  ASSERT_NE(p, nullptr);
  const Bytes setup(64, 'q');
  ASSERT_EQ(StoreMixerSnapshot(p, 1, setup.data(), setup.size()), 1);
  p->pi_Snapshots[1].flags |= 1;
  const auto path = dir / "Snaps.MIX";
  ASSERT_EQ(StoreMixerSetup(p, path.c_str(), -2, nullptr), 1);
  const struct {
    const char* name;
    uint32_t options;
    int answer;  // -1: none asked
    bool taken, oldKept;
  } cases[] = {
      {"not asked for", kReadMerge, -1, false, true},
      {"asked, Ja", kReadMerge | kReadAskSnapshots, 0, true, false},
      {"asked, Nein", kReadMerge | kReadAskSnapshots, 1, false, true},
      {"taken without asking", kReadMerge | kReadSnapshots, -1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjektInfo* target = NewVip(2, 0, "T.VIP");
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(StoreMixerSnapshot(target, 6, setup.data(), 10), 1);
    if (c.answer >= 0) ui.queueRequesterAnswer(c.answer);
    uint32_t options = c.options;
    ASSERT_EQ(ReadProjectFile(path.c_str(), nullptr, 0, target, 0, 0, 0, &options), target);
    EXPECT_EQ(target->pi_Snapshots[1].data != nullptr, c.taken);
    EXPECT_EQ(target->pi_Snapshots[6].data != nullptr, c.oldKept);
    EXPECT_FALSE(options & kReadAskSnapshots);
  }
}

namespace {

// The first word of the track's kept surround chunk, -1 when it has none.
int32_t SurroundWord(const SampleInfo* t) {
  if (!t->si_FileChunks) return -1;
  for (int32_t at = 788; at + 12 <= t->si_FileChunkBytes;) {
    const uint32_t size = GetU32(t->si_FileChunks, static_cast<size_t>(at) + 4);
    if (std::memcmp(t->si_FileChunks + at, "tsur", 4) == 0)
      return GetI32(t->si_FileChunks, static_cast<size_t>(at) + 8);
    at += 8 + static_cast<int32_t>(size + (size & 1));
  }
  return -1;
}
void SetSurroundWord(SampleInfo* t, int32_t value) {
  for (int32_t at = 788; at + 12 <= t->si_FileChunkBytes;) {
    const uint32_t size = GetU32(t->si_FileChunks, static_cast<size_t>(at) + 4);
    if (std::memcmp(t->si_FileChunks + at, "tsur", 4) == 0)
      PutI32(t->si_FileChunks, static_cast<size_t>(at) + 8, value);
    at += 8 + static_cast<int32_t>(size + (size & 1));
  }
}

}  // namespace

TEST_F(SetupFileTest, MixerSetupsMatchTracksByIdentityForTheSameProjectElseByOrder) {
  // Three tracks with their identities and surround chunks 101, 102, 103;
  // the channel level word (offset 36) is 11, 12, 13.
  Bytes tracks;
  for (int k = 1; k <= 3; ++k) {
    const Rec trci = Rec(788)
                         .i32(0, 1)
                         .i32(36, 10 + k)
                         .text(44, "Src")
                         .i32(316, 32767)
                         .i32(664, 10017)
                         .i32(680, 1234)
                         .i32(684, k);
    tracks =
        Cat({tracks, List("trck", Cat({Chunk("trci", trci), Chunk("tsur", Rec(636).i32(0, 100 + k)),
                                       Chunk("scos", Chunk("scod", Rec(28).i32(0, k)))}))});
  }
  const Bytes source =
      Form(Cat({Chunk("SVIP", Svip(3)), Chunk("PROI", Rec(1560).i32(480, 1234).i32(1084, 10017)),
                List("trks", tracks)}));
  WriteBytes(dir / "Ids.VIP", source);
  ProjektInfo* p = Read(dir / "Ids.VIP");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->pi_CreatedTime, 1234u);
  const auto path = dir / "Ids.MIX";
  ASSERT_EQ(StoreMixerSetup(p, path.c_str(), -1, nullptr), 1);

  // The same project, with its tracks since reordered (identities swapped)
  // and one track the setup does not know.
  ProjektInfo* same = Read(dir / "Ids.VIP");
  ASSERT_NE(same, nullptr);
  TrackAt(same, 0)->si_TrackId = 3;
  TrackAt(same, 1)->si_TrackId = 9;
  TrackAt(same, 2)->si_TrackId = 1;
  SetSurroundWord(TrackAt(same, 1), 555);
  std::snprintf(TrackAt(same, 0)->si_Label, sizeof TrackAt(same, 0)->si_Label, "%s", "Mine");
  PutI32(TrackAt(same, 0)->si_FileChunks, 0, 0);  // channel flag bit 0 clear
  uint32_t options = kReadMerge;
  ASSERT_EQ(ReadProjectFile(path.c_str(), nullptr, 0, same, 0, 0, 0, &options), same);
  EXPECT_TRUE(options & kReadMatchById);
  EXPECT_EQ(SurroundWord(TrackAt(same, 0)), 103);
  EXPECT_EQ(SurroundWord(TrackAt(same, 1)), 555);  // not in the setup: left alone
  EXPECT_EQ(SurroundWord(TrackAt(same, 2)), 101);
  SampleInfo* first = TrackAt(same, 0);
  EXPECT_EQ(GetI32(first->si_FileChunks, 36), 13);       // channel part taken
  EXPECT_EQ(GetU32(first->si_FileChunks, 0) & 1u, 0u);   // bit 0 kept
  EXPECT_STREQ(first->si_Label, "Mine");                 // no names asked for
  EXPECT_EQ(GetI32(first->si_FileChunks, 788 + 16), 1);  // own score chunk first
  EXPECT_EQ(std::memcmp(first->si_FileChunks + 788, "scos", 4), 0);

  // Another project: by order, and a track without kept chunks gets them.
  ProjektInfo* other = NewVip(3, 0, "Other.VIP");
  ASSERT_NE(other, nullptr);
  other->pi_CreatedTime = 99;
  options = kReadMerge | kReadMatchById;  // left over from an earlier read
  ASSERT_EQ(ReadProjectFile(path.c_str(), nullptr, 0, other, 0, 0, 0, &options), other);
  EXPECT_FALSE(options & kReadMatchById);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(SurroundWord(TrackAt(other, k)), 101 + k) << k;
  // The setup's mixer part is what the project writes now.
  ASSERT_EQ(WriteProjectFile(other, (dir / "Other.VIP").c_str(), 0, 0, nullptr, 0, nullptr), 1);
  ProjektInfo* back = Read(dir / "Other.VIP");
  ASSERT_NE(back, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(SurroundWord(TrackAt(back, k)), 101 + k) << k;
}

TEST_F(SetupFileTest, KeepingTheMixerViewLeavesTheTargetsWindowRecords) {
  // word 0 the record index, word 1 a mark, word 4 (the record's fourth)
  // a value.
  const auto mix1 = [](int32_t index, int32_t mark) {
    return Chunk("mix1", Rec(76).i32(0, index).i32(4, mark).i32(16, 10 * mark));
  };
  WriteBytes(dir / "T.VIP",
             Form(Cat({Chunk("SVIP", Svip(1)), Chunk("PROI", Rec(1560).i32(1084, 10017)),
                       Chunk("comp", Rec(120)), mix1(0, 1), mix1(1, 1),
                       Chunk("mipl", Rec(48).i32(0, 1))})));
  ProjektInfo* target = Read(dir / "T.VIP");
  ASSERT_NE(target, nullptr);
  WriteBytes(dir / "V.MIX",
             Form(Cat({Chunk("SMIX", Svip(1)), Chunk("PROI", Rec(1560).i32(1084, 10017)),
                       Chunk("comp", Rec(120).i32(0, 9)), mix1(0, 2), mix1(2, 2),
                       Chunk("mipl", Rec(48).i32(0, 2)), List("trks", {})})));
  uint32_t options = kReadMerge | kReadKeepMixerView;
  ASSERT_EQ(ReadProjectFile((dir / "V.MIX").c_str(), nullptr, 0, target, 0, 0, 0, &options),
            target);
  // id, first word, second word of every kept master chunk.
  std::vector<std::string> kept;
  const uint8_t* b = target->pi_MasterChunks;
  for (int32_t at = 0; b && at + 8 <= target->pi_MasterChunkBytes;) {
    const uint32_t size = GetU32(b, static_cast<size_t>(at) + 4);
    kept.push_back(std::string(reinterpret_cast<const char*>(b) + at, 4) + " " +
                   std::to_string(GetI32(b, static_cast<size_t>(at) + 8)) + " " +
                   std::to_string(GetI32(b, static_cast<size_t>(at) + 12)) + " " +
                   std::to_string(GetI32(b, static_cast<size_t>(at) + 24)));
    at += 8 + static_cast<int32_t>(size + (size & 1));
  }
  std::sort(kept.begin(), kept.end());
  // Record 0 keeps its mark and takes the file's fourth word.
  EXPECT_EQ(kept,
            (std::vector<std::string>{"comp 9 0 0", "mipl 1 0 0", "mix1 0 1 20", "mix1 1 1 10"}));
}

TEST_F(SetupFileTest, SaveCommandsAskForTheNameAndBeforeOverwriting) {
  ProjektInfo* p = VipWithMaster();
  ASSERT_NE(p, nullptr);
  // Cancelled: nothing written.
  EXPECT_EQ(SaveSelectedObjectsCommand(p, nullptr), 0);
  EXPECT_EQ(SaveMixerSetupCommand(p, 0, nullptr), 0);
  // A name without extension gets the kind's.
  ui.queueFileAnswer({dir / "Sel"});
  ASSERT_EQ(SaveSelectedObjectsCommand(p, nullptr), 1);
  EXPECT_EQ(std::memcmp(ReadBytes(dir / "Sel.OBJ").data() + 8, "KPRXSOBJ", 8), 0);
  ui.queueFileAnswer({dir / "Bass"});
  ASSERT_EQ(SaveMixerSetupCommand(p, 0, TrackAt(p, 0)), 1);
  EXPECT_EQ(std::memcmp(ReadBytes(dir / "Bass.TRK").data() + 8, "KPRXTMIX", 8), 0);
  ui.queueFileAnswer({dir / "Song"});
  ASSERT_EQ(SaveMixerSetupCommand(p, 1, nullptr), 1);
  const Bytes first = ReadBytes(dir / "Song.MIX");
  EXPECT_EQ(std::memcmp(first.data() + 8, "KPRXSMIX", 8), 0);
  bool titled = false;
  for (const auto& r : ui.records())
    titled |= r.caption == "Speichere Mixer..." || r.text == "Speichere Mixer...";
  EXPECT_TRUE(titled);

  // An existing file: "&Abbruch" leaves it, "Überschreiben" replaces it.
  WriteBytes(dir / "Song.MIX", Bytes{'o', 'l', 'd'});
  ui.queueFileAnswer({dir / "Song.MIX"});
  ui.queueRequesterAnswer(1);
  EXPECT_EQ(SaveMixerSetupCommand(p, 0, nullptr), 0);
  EXPECT_EQ(ReadBytes(dir / "Song.MIX"), (Bytes{'o', 'l', 'd'}));
  ui.queueFileAnswer({dir / "Song.MIX"});
  ui.queueRequesterAnswer(0);
  EXPECT_EQ(SaveMixerSetupCommand(p, 0, nullptr), 1);
  EXPECT_EQ(std::memcmp(ReadBytes(dir / "Song.MIX").data() + 8, "KPRXSMIX", 8), 0);
}

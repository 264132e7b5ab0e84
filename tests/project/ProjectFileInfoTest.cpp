// The project-wide chunks: "PROI", "pcdt", the master section, the mixer
// snapshots and the plug-in chunks kept for their hosts.
#include <zlib.h>

#include <algorithm>

#include "project/ProjectFileInfo.h"
#include "core/SampleStoreHooks.h"
#include "project/ProjectFileMaster.h"
#include "tests/project/ProjectFileFixture.h"

namespace {

Rec Svip(int32_t tracks) {
  Rec r(440);
  r.i64(0, 44100 * 10).i32(8, tracks).i32(16, 44100).i32(20, 0x0002010A).i32(72, 5);
  r.i32(384, 10017).i32(432, 5);
  return r;
}

Bytes Compressed(const Bytes& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  EXPECT_EQ(compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(n);
  return out;
}

Bytes Mix0(int32_t slot, const char* name, const Bytes& raw, const Bytes& data) {
  Rec h(52);
  h.i32(0, slot).i32(4, 52).i32(8, 1).text(12, name);
  h.i32(44, static_cast<int32_t>(raw.size())).i32(48, static_cast<int32_t>(data.size()));
  return Chunk("mix0", Cat({h.b, data}));
}

// The bytes of a file from the end of its "PROI" chunk to the start of
// LIST "INFO" (or the form's end).
Bytes AfterProjectInfo(const Bytes& file) {
  const auto proi = std::search(file.begin(), file.end(), "PROI", "PROI" + 4);
  if (proi == file.end()) return {};
  const auto from = proi + 8 + 1560;
  auto to = std::find_end(from, file.end(), "INFO", "INFO" + 4);
  if (to != file.end() && to - from >= 8) to -= 8;  // the LIST header
  return Bytes(from, to);
}

Bytes ProiOf(const Bytes& file) {
  const auto proi = std::search(file.begin(), file.end(), "PROI", "PROI" + 4);
  if (proi == file.end() || file.end() - proi < 8 + 1560) return {};
  return Bytes(proi + 8, proi + 8 + 1560);
}

}  // namespace

TEST_F(ProjectFileTest, ProjectInfoFallsBackToItsDefaults) {
  const struct {
    const char* name;
    size_t size;  // of the chunk
    float shortTempo;
    double fullTempo;
    float tuning;
    uint32_t masterFlags;
    double tempo;
    float expectedTuning;
    uint32_t expectedMaster;
  } cases[] = {
      {"no tempo, low tuning", 1560, 0.0f, 0.0, 0.5f, 0x3, 120.0, 440.0f, 0x3},
      {"short tempo only", 1560, 97.0f, 1.0, 432.0f, 0, 97.0, 432.0f, 0},
      {"full tempo wins", 1560, 97.0f, 133.25, 440.0f, 0, 133.25, 440.0f, 0},
      // Without the version word the file is older than the master flags.
      {"old file", 1084, 90.0f, 0.0, 440.0f, 0x003E0089, 90.0, 440.0f, 0x1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rec proi(1560);
    proi.i32(0, 2).i32(4, 1).f32(32, c.shortTempo).i32(500, static_cast<int32_t>(c.masterFlags));
    proi.i32(1084, 10017).f64(1528, c.fullTempo).f32(1224, c.tuning);
    proi.b.resize(c.size);
    WriteBytes(dir / "I.VIP", Form(Cat({Chunk("SVIP", Svip(1)), Chunk("PROI", proi)})));
    ProjektInfo* p = Read(dir / "I.VIP");
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->pi_Tempo, c.tempo);
    EXPECT_FLOAT_EQ(p->pi_Tuning, c.expectedTuning);
    EXPECT_EQ(p->pi_Displays, 2);
    EXPECT_EQ(p->pi_CurrentDisplay, 1);
    EXPECT_EQ(p->pi_BeatsPerBar, 4);  // 0 in the file
    EXPECT_EQ(p->pi_TicksPerQuarter, 384);
    EXPECT_EQ(GetU32(p->pi_InfoWords, 500), c.expectedMaster);
  }
}

TEST_F(ProjectFileTest, ProjectInfoWordsAndCdDataSurviveAReadAndWrite) {
  Rec proi(1560);
  proi.i32(0, 1).i32(20, 48000).i32(24, 3).i32(28, 8).f32(32, 99.0f).i32(36, 960);
  proi.i32(12, 0x8000081).i32(16, 0x5A5A);  // the view flags and the word after them
  proi.i32(56, 14);                         // an SMPTE format: written as 3
  proi.text(200, "C:\\Video\\clip.avi").i32(460, 1).i32(464, -5).f32(472, 1.0f);
  proi.i32(488, 2).i32(492, 1).i32(496, 1).i32(500, 0x44).i32(504, 1234).i32(508, -77);
  proi.f32(512, 90.0f).f32(516, 90.0f).f32(528, -100.0f).f32(532, -100.0f).i32(536, 1);
  proi.text(540, "4006381333931").text(556, "Album");
  for (size_t at = 684; at <= 760; at += 4) proi.i32(at, static_cast<int32_t>(at));
  proi.text(780, "/home/u/other.VIP").f32(1048, 0.25f).i32(1080, 1).i32(1084, 10017);
  proi.i32(1088, 1).f64(1096, 22050.0).i32(1168, 3).f32(1224, 441.0f).text(1236, "Notiz");
  proi.f64(1528, 99.0).f64(1536, 29.97).f64(1544, 25.0).i32(1552, 6).i32(1556, 7);
  Rec cd(1800);
  cd.text(0, "CD").i32(1796, 42);
  WriteBytes(dir / "In.VIP",
             Form(Cat({Chunk("SVIP", Svip(1)), Chunk("PROI", proi), Chunk("pcdt", cd)})));
  ProjektInfo* p = Read(dir / "In.VIP");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_SampleRate, 48000);
  EXPECT_EQ(p->pi_BeatUnit, 8);
  EXPECT_DOUBLE_EQ(p->pi_SamplesPerBeat, 22050.0);
  EXPECT_EQ(p->pi_ViewFlags, 0x8000081u);
  p->pi_ViewFlags &= ~0x80u;  // the model's word is what is written
  ASSERT_NE(p->pi_CdData, nullptr);
  ASSERT_EQ(WriteProjectFile(p, (dir / "Out.VIP").c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes written = ReadBytes(dir / "Out.VIP");
  Bytes got = ProiOf(written);
  ASSERT_EQ(got.size(), 1560u);
  Bytes expected = proi.b;
  PutI32(expected.data(), 56, 3);
  PutI32(expected.data(), 12, 0x8000001);
  PutI32(expected.data(), 40, 22050);                     // the whole part of the samples per beat
  PutI32(expected.data(), 1148, p->pi_ProjectId);         // a project id is given on reading
  PutI32(expected.data(), 1152, p->pi_ProjectIdMark);     // the master word 0, masked with it
  PutI32(expected.data(), 484, GetI32(got.data(), 484));  // the time of the save
  PutI32(expected.data(), 192, 0x100);                    // the video word's bit 0
  EXPECT_EQ(FirstDifference(got, expected), -1);
  const auto pcdt = std::search(written.begin(), written.end(), "pcdt", "pcdt" + 4);
  ASSERT_LE(pcdt + 8 + 1800, written.end());
  EXPECT_EQ(Bytes(pcdt + 8, pcdt + 8 + 1800), cd.b);
}

TEST_F(ProjectFileTest, MasterSectionSnapshotsAndPluginChunksRoundTrip) {
  Rec teq(16);
  teq.i32(0, 11).i32(4, 12).i32(8, 13).i32(12, 14);
  Rec tpq(60);
  for (int w = 0; w < 15; ++w) tpq.i32(4 * w, 100 + w);
  Rec comp(120);
  for (int w = 0; w < 26; ++w) comp.i32(4 * w, w + 1);
  comp.i32(28, 6).i32(104, 99).i32(108, 500).i32(112, 0xFFFF).i32(116, 600);
  const Bytes raw(3000, 'm');
  const Bytes packed = Compressed(raw);
  const Bytes vsti = Rec(517).i32(324, 0).i32(344, 516).byte(516, 9).b;  // odd: padded
  const Bytes aufx = List("AUFX", Chunk("fxch", Bytes(10)));
  const Bytes master = Cat({
      Chunk("teq1", teq),
      Chunk("teq2", Bytes(16)),
      Chunk("teq3", Bytes(16)),
      Chunk("teq4", Bytes(16)),
      Chunk("tpq1", tpq),
      Chunk("tpq2", Bytes(60)),
      Chunk("tpq3", Bytes(60)),
      Chunk("tpq4", Bytes(60)),
      Chunk("comp", comp),
      Chunk("nsml", Rec(32).i32(0, 5).text(4, "Vox")),
      Chunk("nsml", Rec(32).i32(0, 400)),
      Chunk("mix1", Rec(76).i32(0, 2).i32(4, 7)),
  });
  const Bytes file =
      Form(Cat({Chunk("SVIP", Svip(1)), Chunk("PROI", Rec(1560).i32(1084, 10017)), master,
                Mix0(3, "Refrain", raw, packed), Chunk("vsti", vsti), aufx}));
  WriteBytes(dir / "M.VIP", file);
  ProjektInfo* p = Read(dir / "M.VIP");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->pi_Snapshots[3].name, "Refrain");
  std::vector<uint8_t> snapshot;
  ASSERT_TRUE(LoadMixerSnapshot(p, 3, &snapshot));
  EXPECT_EQ(snapshot, raw);

  ASSERT_EQ(WriteProjectFile(p, (dir / "M2.VIP").c_str(), 0, 0, nullptr, 0, nullptr), 1);
  // Built from the layouts: "comp" with mode 6 as 4, the flags masked and
  // word 29 repeating word 27; the "nsml" beyond 299 dropped.
  Rec compOut = comp;
  compOut.i32(28, 4).i32(104, 0).i32(112, 0xFFFF & 0x44C).i32(116, 500);
  // The band's filter history (words 6 to 13) starts over once the project
  // is read; its settings stay.
  Rec tpqOut = tpq;
  for (int w = 6; w <= 13; ++w) tpqOut.i32(4 * w, 0);
  const Bytes expected = Cat({
      Chunk("teq1", teq),
      Chunk("teq2", Bytes(16)),
      Chunk("teq3", Bytes(16)),
      Chunk("teq4", Bytes(16)),
      Chunk("tpq1", tpqOut),
      Chunk("tpq2", Bytes(60)),
      Chunk("tpq3", Bytes(60)),
      Chunk("tpq4", Bytes(60)),
      Chunk("comp", compOut),
      Chunk("nsml", Rec(32).i32(0, 5).text(4, "Vox")),
      Chunk("mix1", Rec(76).i32(0, 2).i32(4, 7)),
      Mix0(3, "Refrain", raw, packed),
      Chunk("vsti", vsti),
      aufx,
  });
  Bytes got = AfterProjectInfo(ReadBytes(dir / "M2.VIP"));
  // The dynamics' run-time words (8 to 26) were made for the project's rate
  // once the project was read; the settings around them stay as written.
  const char id[] = "comp";
  const auto at = std::search(got.begin(), got.end(), id, id + 4);
  ASSERT_NE(at, got.end());
  const size_t data = static_cast<size_t>(at - got.begin()) + 8;
  ASSERT_LE(data + 120, got.size());
  EXPECT_NE(GetLE32(&got[data + 4 * 24]), 0u);  // the update interval, made
  std::copy(compOut.b.begin() + 4 * 8, compOut.b.begin() + 4 * 27, got.begin() + data + 4 * 8);
  EXPECT_EQ(FirstDifference(got, expected), -1) << got.size() << " " << expected.size();
}

TEST_F(ProjectFileTest, DamagedSnapshotsAreIgnored) {
  const Bytes raw(2000, 'x');
  const Bytes packed = Compressed(raw);
  Bytes wrongSize = Mix0(1, "A", raw, packed);
  wrongSize.resize(wrongSize.size() - 2);  // chunk shorter than 52 + data length
  PutI32(wrongSize.data(), 4, static_cast<int32_t>(wrongSize.size() - 8));
  Bytes bomb = Mix0(1, "A", raw, packed);
  PutI32(bomb.data(), 8 + 44, 0x7FFF0000);  // declared uncompressed size
  Bytes badHeader = Mix0(1, "A", raw, packed);
  PutI32(badHeader.data(), 8 + 4, 48);
  Bytes badSlot = Mix0(8, "A", raw, packed);
  Bytes noData = Mix0(1, "A", raw, {});
  Bytes garbage = Mix0(1, "A", raw, Bytes(packed.size(), 0x5A));
  const struct {
    const char* name;
    Bytes chunk;
    bool kept;  // the slot holds the data, though it may not unpack
  } cases[] = {
      {"size does not match", wrongSize, false},
      {"declared size too large", bomb, false},
      {"header size", badHeader, false},
      {"slot 8", badSlot, false},
      {"no data", noData, false},
      {"data is no zlib stream", garbage, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / "S.VIP", Form(Cat({Chunk("SVIP", Svip(1)), c.chunk})));
    ProjektInfo* p = Read(dir / "S.VIP");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Snapshots[1].data != nullptr, c.kept);
    std::vector<uint8_t> out;
    EXPECT_FALSE(LoadMixerSnapshot(p, 1, &out));
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(ProjectFileTest, StoredSnapshotsUnpackAndTemporarySlotsTakeTurns) {
  ProjektInfo* p = NewVip(1);
  ASSERT_NE(p, nullptr);
  Bytes setup(5000);
  for (size_t i = 0; i < setup.size(); ++i) setup[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(StoreMixerSnapshot(p, 2, setup.data(), setup.size()), 1);
  std::vector<uint8_t> out;
  ASSERT_TRUE(LoadMixerSnapshot(p, 2, &out));
  EXPECT_EQ(out, setup);
  EXPECT_EQ(StoreMixerSnapshot(p, 8, setup.data(), setup.size()), 0);
  EXPECT_EQ(StoreMixerSnapshot(p, -1, setup.data(), setup.size()), 0);
  ASSERT_EQ(StoreMixerSnapshot(p, kSnapshotTemporarySlot, setup.data(), 10), 1);
  ASSERT_EQ(StoreMixerSnapshot(p, kSnapshotTemporarySlot, setup.data(), 20), 1);
  EXPECT_EQ(p->pi_Snapshots[8].rawBytes, 10);
  EXPECT_EQ(p->pi_Snapshots[9].rawBytes, 20);
  EXPECT_TRUE(p->pi_Snapshots[8].flags & 1);
  EXPECT_TRUE(p->pi_Snapshots[9].flags & 1);
}

TEST_F(ProjectFileTest, DynamicsFormPacksAndUnpacksByTheTable) {
  int32_t record[30] = {};
  for (int w = 0; w < 26; ++w) record[w] = 10 * w;
  record[7] = 6;
  record[28] = 555;
  record[29] = 0x7FF;
  uint8_t b[kDynamicsBytes];
  PackDynamics(record, b);
  EXPECT_EQ(GetI32(b, 104), 0);
  EXPECT_EQ(GetI32(b, 108), 555);
  EXPECT_EQ(GetI32(b, 112), 0x7FF);
  EXPECT_EQ(GetI32(b, 116), 555);
  PutI32(b, 116, 777);  // a track takes word 29
  int32_t master[30], track[30];
  UnpackDynamics(b, false, master);
  UnpackDynamics(b, true, track);
  EXPECT_EQ(master[7], 4);
  EXPECT_EQ(master[28], 555);
  EXPECT_EQ(track[28], 777);
  EXPECT_EQ(master[29], 0x44C);
  EXPECT_EQ(master[27], 0);
}

TEST_F(ProjectFileTest, EchoFormDerivesMissingLevelsFromTheMode) {
  const struct {
    int32_t mode, word2;
    int32_t mode2, word2After, level1, level2, flags;
  } cases[] = {
      {4, 1000, 4, 1000, 1000, 31767, 8},  {3, 500, 0, 500, 32767, 0, 0},
      {0, 1200, 0, 32767, 1200, 32767, 0}, {1, 0, 1, 9830, 0, 32767, 0},
      {1, 77, 1, 77, 32767, 32767, 0},     {2, 5, 2, 5, 32767, 32767, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    uint8_t b[kEchoBytes];
    EchoDefaults(b);
    PutI32(b, 0, 250);
    PutF32(b, 28, 0.0f);  // only the integer delay
    PutI32(b, 8, c.word2);
    PutI32(b, 12, c.mode);
    const EchoRecord r = UnpackEcho(b);
    EXPECT_FLOAT_EQ(r.delay, 250.0f);
    EXPECT_EQ(r.mode, c.mode2);
    EXPECT_EQ(r.word2, c.word2After);
    EXPECT_EQ(r.level1, c.level1);
    EXPECT_EQ(r.level2, c.level2);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_FLOAT_EQ(r.params[0], 1500.0f);
  }
  EchoRecord full;
  full.delay = 12.75f;
  full.mode = 2;
  full.level1 = 100;
  full.level2 = 200;
  full.flags = 3;
  uint8_t b[kEchoBytes];
  PackEcho(full, b);
  EXPECT_EQ(GetI32(b, 0), 12);
  EXPECT_EQ(GetI32(b, 24), 0);
  const EchoRecord back = UnpackEcho(b);
  EXPECT_FLOAT_EQ(back.delay, 12.75f);
  EXPECT_EQ(back.level1, 100);
  EXPECT_EQ(back.flags, 3);
}

TEST_F(ProjectFileTest, OldAuxiliaryBusChunksAreSkippedWithOneWarning) {
  WriteBytes(dir / "Aux.VIP", Form(Cat({Chunk("SVIP", Svip(1)), Chunk("q1dx", Bytes(8)),
                                        Chunk("nq2x", Bytes(3)), Chunk("q2dx", Bytes(8))})));
  ProjektInfo* p = Read(dir / "Aux.VIP");
  ASSERT_NE(p, nullptr);
  size_t warnings = 0;
  for (const auto& r : ui.records()) warnings += r.text.find("AUXe") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
  EXPECT_EQ(p->pi_PluginChunks, nullptr);
}

namespace {

// Offset 1088, the master output device, against a device layer of two
// outputs: an index beyond the last becomes the last; -1 is the default
// output, -2 for a virtual project whose word 492 is not 1.
TEST_F(ProjectFileTest, MasterOutputDeviceIsCappedAtTheOutputDevices) {
  sampleStoreHooks().waveOutCount = [] { return 2; };
  ProjektInfo* p = NewVip(1);
  ASSERT_NE(p, nullptr);
  const struct {
    int32_t stored, projectWord, expected;
  } cases[] = {{7, 1, 1}, {2, 1, 1}, {1, 1, 1}, {0, 1, 0}, {-1, 1, -1}, {-1, 3, -2}};
  for (const auto& c : cases) {
    for (bool merge : {false, true}) {
      SCOPED_TRACE(std::to_string(c.stored) + (merge ? " merged" : " read"));
      uint8_t b[kProiBytes] = {};
      PutI32(b, 1084, 10017);
      PutI32(b, 492, c.projectWord);
      PutI32(b, 1088, c.stored);
      PutI32(b, 1148, 77);
      if (merge) PutI32(p->pi_InfoWords, 492, c.projectWord);
      UnpackProjectInfo(p, b, merge);
      EXPECT_EQ(GetI32(p->pi_InfoWords, 1088), c.expected);
      uint8_t out[kProiBytes];
      PackProjectInfo(p, out);
      EXPECT_EQ(GetI32(out, 1088), c.expected);
    }
  }
  sampleStoreHooks().waveOutCount = nullptr;
}

// A stored identifier of 0 leaves the project without a masked master word;
// a real identifier keeps the stored one. The project flag word keeps only
// bit 8, which the video flag word's bit 0 also sets.
TEST_F(ProjectFileTest, IdentifierZeroClearsTheMaskedWordAndVideoBitSetsTheFlagWord) {
  ProjektInfo* p = NewVip(1);
  ASSERT_NE(p, nullptr);
  const struct {
    int32_t id;
    uint32_t flag192, video460;
    int32_t masked;
    uint32_t flags;
  } cases[] = {{0, 0x1FF, 0, 0, 0x100}, {55, 0, 1, 0x1234, 0x100}, {0, 0x0FF, 0x10, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    for (bool merge : {false, true}) {
      PutI32(p->pi_InfoWords, 1152, 0x4321);
      uint8_t b[kProiBytes] = {};
      PutI32(b, 1084, 10017);
      PutI32(b, 1148, c.id);
      PutI32(b, 1152, 0x1234);
      PutU32(b, 192, c.flag192);
      PutU32(b, 460, c.video460);
      UnpackProjectInfo(p, b, merge);
      // The record holds the word unmasked with the stored identifier's mark.
      const int32_t held = c.id ? c.masked ^ ProjectIdMark(c.id) : 0;
      EXPECT_EQ(GetI32(p->pi_InfoWords, 1152), held) << (merge ? "merged" : "read");
      if (merge) continue;
      EXPECT_EQ(GetU32(p->pi_InfoWords, 192), c.flags);
      uint8_t out[kProiBytes];
      PackProjectInfo(p, out);
      EXPECT_EQ(GetU32(out, 460) & 0x10, 0u) << "bit 4 of the video word is never stored";
    }
  }
}

// The MIDI and synchronisation group (684-763, 1536-1559) of a virtual
// project read from a file becomes the system's current one, unless the read
// keeps the system's settings; a short chunk and a new project start from the
// system's group. A project word 492 above 1 marks the first extension slot.
uint8_t g_systemGroup[kProiBytes];
int g_applied;

void ResetSystemGroup() {
  std::memset(g_systemGroup, 0, sizeof g_systemGroup);
  for (size_t at = 684; at < 764; at += 4)
    PutI32(g_systemGroup, at, 5000 + static_cast<int32_t>(at));
  PutF64(g_systemGroup, 1536, 24.0);
}

TEST_F(ProjectFileTest, SyncGroupStartsFromAndBecomesTheSystemsSettings) {
  projectFileReadHooks().currentSyncGroup = [](uint8_t proi[kProiBytes]) {
    std::memcpy(proi + 684, g_systemGroup + 684, 80);
    std::memcpy(proi + 1536, g_systemGroup + 1536, 24);
  };
  projectFileReadHooks().applySyncGroup = [](ProjektInfo* p) {
    ++g_applied;
    std::memcpy(g_systemGroup + 684, p->pi_InfoWords + 684, 80);
    std::memcpy(g_systemGroup + 1536, p->pi_InfoWords + 1536, 24);
  };
  const struct {
    const char* name;
    size_t size;       // of the chunk
    uint32_t options;  // of the read
    int32_t flagWord;  // the project's word 684 after the read
    int applied;
    int32_t word492;
    uint32_t slotMark;  // bit 1 of extension slot 0's first word
  } cases[] = {
      {"whole chunk", 1560, 0, 0x801, 1, 3, 2},
      {"kept settings", 1560, kReadKeepSyncSettings, 0x801, 0, 2, 2},
      {"short chunk", 600, 0, 5000 + 684, 1, 3, 2},
      {"project word 1", 1560, 0, 0x801, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSystemGroup();
    g_applied = 0;
    Rec proi(1560);
    proi.i32(684, 0x801).i32(760, 77).f64(1536, 29.97).i32(1084, 10017).i32(492, c.word492);
    proi.b.resize(c.size);
    WriteBytes(dir / "S.VIP", Form(Cat({Chunk("SVIP", Svip(1)), Chunk("PROI", proi)})));
    uint32_t options = c.options;
    const int32_t before684 = GetI32(g_systemGroup, 684);
    ProjektInfo* p = Read(dir / "S.VIP", &options);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetI32(p->pi_InfoWords, 684), c.flagWord);
    EXPECT_EQ(g_applied, c.applied);
    EXPECT_EQ(GetI32(g_systemGroup, 684), c.applied ? c.flagWord : before684);
    auto* slot = static_cast<uint8_t*>(GetProjectExtSlot(p, 0, 0, 0));
    EXPECT_EQ(slot ? GetU32(slot, 0) & 0x2u : 0u, c.slotMark);
  }
  // A project never read from a file writes the system's group.
  ResetSystemGroup();
  PutI32(g_systemGroup, 700, 4242);
  ProjektInfo* fresh = NewVip(1);
  ASSERT_NE(fresh, nullptr);
  uint8_t out[kProiBytes];
  PackProjectInfo(fresh, out);
  EXPECT_EQ(GetI32(out, 700), 4242);
  EXPECT_DOUBLE_EQ(GetF64(out, 1536), GetF64(g_systemGroup, 1536));
}

// Offset 1496 holds the disk space the virtual project's sources take: each
// source file counted once however many objects use it.
TEST_F(ProjectFileTest, DiskSpaceOfTheSourcesIsWritten) {
  NewProjektParams r;
  r.np_Length = 1000;
  r.np_Bits = 16;
  r.np_SampleFlags = kSiRam | kSiMono;
  r.np_Name = "Used.rap";
  r.np_Folder = dir.path().c_str();
  ProjektInfo* wave = GlobalNewProjekt(&r);
  ASSERT_NE(wave, nullptr);
  projects.push_back(wave);
  testkit::writeFile(dir / "Used.rap", std::string(12345, 'x'));
  ProjektInfo* p = NewVip(2);
  ASSERT_NE(p, nullptr);
  std::vector<PlayListEntry*> objects;
  for (int track = 0; track < 2; ++track) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    e->ple_Project = wave;
    e->ple_Sample = TrackAt(wave, 0);
    SampleInfo* t = TrackAt(p, track);
    ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
    objects.push_back(e);
  }
  const auto path = dir / "Space.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  for (int track = 0; track < 2; ++track) {
    PlayListEntry* e = objects[static_cast<size_t>(track)];
    ListRemove(&e->ple_Node, &TrackAt(p, track)->si_ObjectCount, -2);
    e->ple_Project = nullptr;
    e->ple_Sample = nullptr;
    FreePlayListEntry(e, 0);
  }
  const Bytes proi = ProiOf(ReadBytes(path));
  ASSERT_EQ(proi.size(), 1560u);
  EXPECT_EQ(GetI64(proi.data(), 1496), 12345);
}

}  // namespace

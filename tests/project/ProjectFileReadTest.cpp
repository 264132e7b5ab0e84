// Reading project files: size tolerance, legacy fields, older curve data,
// the track limit, and damaged files (with a bounded mutation run).
#include <random>

#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectModules.h"
#include "project/ProjectFileTracks.h"
#include "project/ProjectFileMidi.h"
#include "tests/project/ProjectFileFixture.h"

namespace {

Rec Svip(int32_t tracks, int32_t version = 10017, int32_t flags = 0) {
  Rec r(440);
  r.i64(0, 44100 * 300).i32(8, tracks).i32(16, 44100).i32(20, 0x0002010A).i32(72, 5);
  r.i32(384, version).i32(388, flags).i32(432, 5);
  return r;
}

Bytes TrackList(const char* type, const char* label) {
  return List(type, Chunk("trci", Rec(788).text(44, label).i32(316, 32767).i32(664, 10017)));
}

size_t Messages(const testkit::ScriptedUiHook& ui, const std::string& part) {
  size_t n = 0;
  for (const auto& r : ui.records()) n += r.text.find(part) != std::string::npos;
  return n;
}

}  // namespace

TEST_F(ProjectFileTest, ShortChunksKeepDefaultsAndLongOnesHaveTheirTailSkipped) {
  Rec shortHeader(24);
  shortHeader.i64(0, 44100 * 400).i32(8, 2).i32(16, 48000).i32(20, 0x0002010A);
  Rec longCurve(121);  // odd: followed by a pad byte
  longCurve.i32(0, 0).i32(8, 3).text(20, "Lang");
  std::memset(longCurve.b.data() + 104, 0xEE, 17);
  const Bytes file = Form(Cat({
      Chunk("SVIP", shortHeader),
      List("trks", Cat({List("trck", Cat({Chunk("trci", Rec(48).text(44, "Abc")),
                                          Chunk("tsur", Bytes(100)), Chunk("cntr", longCurve),
                                          Chunk("rubb", Rec(24).i64(0, 9).i32(8, 2)),
                                          Chunk("zzzz", Bytes(3))}))})),
  }));
  WriteBytes(dir / "Short.VIP", file);
  uint32_t options = 0;
  ProjektInfo* p = Read(dir / "Short.VIP", &options);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_SampleRate, 48000);
  EXPECT_EQ(p->pi_Length, 44100 * 400);
  EXPECT_EQ(p->pi_Mode, 3);  // two tracks and the master the creation adds
  SampleInfo* t = TrackAt(p, 0);
  EXPECT_STREQ(t->si_Label, "Abc");
  // The channel word beyond the short record keeps the reader's default,
  // which marks the record as an older one.
  EXPECT_TRUE(options & kReadNoChannelWord);
  RubberCurve* c = FindRubberCurve(&t->si_Curves, &t->si_CurveCount, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->rc_Name, "Lang");
  EXPECT_EQ(c->rc_PlaybackWords[0], 0);
  // A header without version is an old file: the volume curve also gets
  // points at 0 and at the end.
  ASSERT_EQ(c->rc_PointCount, 3);
  EXPECT_EQ(reinterpret_cast<RubberListEntry*>(ListNext(ListFirst(&c->rc_Points)))->rle_Position,
            9);
}

TEST_F(ProjectFileTest, LegacyWordsStandInForEmptyFullPositions) {
  const struct {
    int32_t legacyLeft, legacyRight;
    int64_t fullLeft, fullRight;
    int64_t left, right;
  } cases[] = {
      {-7, 5000, 0, 0, -7, 5000},
      {100, 0x78000000, 100, 0x90000000ll, 100, 0x90000000ll},
      {5, 6, 0x100000000ll, 0, 0x100000000ll, 6},
  };
  for (const auto& c : cases) {
    Rec h = Svip(1);
    h.i32(64, c.legacyLeft).i32(68, c.legacyRight).i64(400, c.fullLeft).i64(408, c.fullRight);
    Rec slot(104);
    slot.i32(0, 1).i32(4, 2).i32(16, -3).i32(20, 70);  // legacy positions only
    WriteBytes(dir / "L.VIP", Form(Cat({Chunk("SVIP", h), List("stvl", Chunk("stve", slot))})));
    ProjektInfo* p = Read(dir / "L.VIP");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, c.left);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, c.right);
    const int32_t* w = p->pi_ViewSlots[0][1][2];
    EXPECT_EQ(w[2], -3);
    EXPECT_EQ(w[3], -1);  // sign-extended
    EXPECT_EQ(w[4], 70);
    EXPECT_EQ(w[5], 0);
  }
}

TEST_F(ProjectFileTest, OlderCurveDataIsConvertedAndStrayPointsDropped) {
  const struct {
    int32_t version;
    int kind;
    int32_t intValue;
    float floatValue;
    float expected;
  } cases[] = {
      {7299, 1, 1234, 9.0f, 1234.0f},     // before 7300: the integer
      {9300, 21, 1234, 9.5f, 9.5f},       // from 7300: the float
      {9300, 21, 0, 40000.0f, 32767.0f},  // clamped
      {9300, 0, 0, 40000.0f, 40000.0f},   // volume has no upper bound
      {9300, 1, 0, -50000.0f, -32768.0f},
  };
  for (const auto& c : cases) {
    const int number = c.kind == 21 ? 2 : c.kind;
    const Bytes file = Form(Cat({
        Chunk("SVIP", Svip(1, c.version)),
        List("trks",
             List("trck", Cat({Chunk("trci", Rec(788).i32(316, 32767).i32(664, c.version)),
                               Chunk("cntr", Rec(104).i32(0, number).i32(100, c.kind).i32(4, -1)),
                               Chunk("rubb", Rec(24)
                                                 .i64(0, 3)
                                                 .i32(8, c.intValue)
                                                 .i32(16, number)
                                                 .f32(20, c.floatValue)),
                               Chunk("rubb", Rec(24).i64(0, 4).i32(16, 77).f32(20, 1.0f))}))),
    }));
    WriteBytes(dir / "C.VIP", file);
    ProjektInfo* p = Read(dir / "C.VIP");
    ASSERT_NE(p, nullptr);
    SampleInfo* t = TrackAt(p, 0);
    EXPECT_EQ(FindRubberCurve(&t->si_Curves, &t->si_CurveCount, kTemporaryCurveId, 0), nullptr);
    RubberCurve* curve = nullptr;
    for (ListNode* n = ListFirst(&t->si_Curves); n; n = ListNext(n))
      if (reinterpret_cast<RubberCurve*>(n)->rc_PointCount)
        curve = reinterpret_cast<RubberCurve*>(n);
    ASSERT_NE(curve, nullptr) << c.version << "/" << c.kind;
    ASSERT_EQ(curve->rc_PointCount, 1) << "the point of curve 77 is dropped";
    EXPECT_EQ(reinterpret_cast<RubberListEntry*>(ListFirst(&curve->rc_Points))->rle_Value,
              c.expected)
        << c.version << "/" << c.kind;
  }
}

TEST_F(ProjectFileTest, FilesBefore7005GetVolumeCurvesFromStartToEnd) {
  const Bytes file = Form(Cat({
      Chunk("SVIP", Svip(1, 7000)),
      List("trks", List("trck", Cat({Chunk("trci", Rec(788).i32(316, 32767).i32(664, 7000)),
                                     Chunk("cntr", Rec(104).i32(0, 0).i32(4, -1)),
                                     Chunk("rubb", Rec(24).i64(0, 100).i32(8, 5))}))),
  }));
  WriteBytes(dir / "Old.VIP", file);
  ProjektInfo* p = Read(dir / "Old.VIP");
  ASSERT_NE(p, nullptr);
  RubberCurve* c = FindRubberCurve(&TrackAt(p, 0)->si_Curves, &TrackAt(p, 0)->si_CurveCount, 0, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->rc_PointCount, 3);
  EXPECT_EQ(reinterpret_cast<RubberListEntry*>(ListFirst(&c->rc_Points))->rle_Position, 0);
  EXPECT_EQ(reinterpret_cast<RubberListEntry*>(ListLast(&c->rc_Points))->rle_Position,
            p->pi_Length);
}

TEST_F(ProjectFileTest, SeventyTracksLoadAsSixtyFourPlusTheMaster) {
  Bytes lists;
  for (int i = 1; i <= 70; ++i)
    lists = Cat({lists, TrackList("trck", ("T" + std::to_string(i)).c_str())});
  lists = Cat({lists, TrackList("trcm", "M")});
  WriteBytes(dir / "Big.VIP", Form(Cat({Chunk("SVIP", Svip(70, 10017, 2)), List("trks", lists)})));
  ProjektInfo* p = Read(dir / "Big.VIP");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->pi_Mode, 65);
  EXPECT_STREQ(TrackAt(p, 63)->si_Label, "T64");
  EXPECT_EQ(p->pi_MasterSettings, TrackAt(p, 64));
  EXPECT_STREQ(TrackAt(p, 64)->si_Label, "M");
  EXPECT_EQ(Messages(ui, "64 Spuren"), 1u);
}

TEST_F(ProjectFileTest, TrackWithAStrayMasterFlagBecomesInvalidMaster) {
  const Bytes lists =
      Cat({List("trck", Chunk("trci", Rec(788).text(44, "X").i32(316, 32767).i32(320, 0x10000))),
           TrackList("trcm", "M")});
  WriteBytes(dir / "Inv.VIP", Form(Cat({Chunk("SVIP", Svip(1, 10017, 2)), List("trks", lists)})));
  ProjektInfo* p = Read(dir / "Inv.VIP");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(TrackAt(p, 0)->si_Label, "Invalid Master");
  EXPECT_FALSE(TrackAt(p, 0)->si_TrackKind & kTrackKindMaster);
  EXPECT_STREQ(TrackAt(p, 1)->si_Label, "M");
}

TEST_F(ProjectFileTest, DamagedFilesAreRefusedWithAMessage) {
  ProjektInfo* good = NewVip(2);
  const auto goodPath = dir / "Good.VIP";
  ASSERT_EQ(WriteProjectFile(good, goodPath.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes valid = ReadBytes(goodPath);
  Bytes wrongInnerSize = valid;
  PutI32(wrongInnerSize.data(), 16, 0x7FFFFFF0);  // "SVIP" claims more than the form holds
  const struct {
    const char* what;
    Bytes bytes;
    const char* message;  // null: refused without a message
    bool leavesProject;
  } cases[] = {
      {"other form", List("WAVE", Chunk("fmt ", Bytes(16)), "RIFF"), nullptr, false},
      {"foreign mark", Form(Chunk("SVIP", Svip(2).i32(20, 1))), "This is not a corvadyne file!",
       false},
      {"list first", Form(Cat({List("trks", {}), Chunk("SVIP", Svip(2))})), "beschädigt", false},
      {"truncated header", Bytes(valid.begin(), valid.begin() + 200), "beschädigt", false},
      {"truncated tracks", Bytes(valid.begin(), valid.begin() + 1500), "beschädigt", true},
      {"wrong size", wrongInnerSize, "beschädigt", false},
      {"huge text length",
       Form(Cat(
           {Chunk("SVIP", Svip(1)),
            List("trks", List("trck", Chunk("trtx", Rec(140).i32(0, 128).i32(4, 0x7FFFFFFF))))})),
       "beschädigt", true},
      {"bad view slot",
       Form(Cat({Chunk("SVIP", Svip(1)), List("stvl", Chunk("stve", Rec(104).i32(0, 5)))})),
       "beschädigt", true},
      {"object chunk past its list",
       Form(Cat({Chunk("SVIP", Svip(1)),
                 List("trks", List("trck", [] {
                        Bytes objs = List("objs", Chunk("objc", Rec(456)));
                        PutLE32(objs.data() + 4, 0x7FFFFFF0);
                        return objs;
                      }()))})),
       "beschädigt", true},
  };
  for (const auto& c : cases) {
    const size_t before = ui.records().size();
    WriteBytes(dir / "Bad.VIP", c.bytes);
    EXPECT_EQ(Read(dir / "Bad.VIP"), nullptr) << c.what;
    const auto records = ui.records();
    bool shown = false;
    for (size_t i = before; i < records.size(); ++i)
      shown |= c.message && records[i].text.find(c.message) != std::string::npos;
    EXPECT_EQ(shown, c.message != nullptr) << c.what;
    if (!c.message) {
      EXPECT_EQ(records.size(), before) << c.what;
    }
    ProjektInfo* left = LeftOpen();
    ASSERT_EQ(left != nullptr, c.leavesProject) << c.what;
    if (left) {
      // Saving must ask for a name rather than write over the file.
      EXPECT_EQ(left->pi_HasFileName, 0) << c.what;
      EXPECT_GT(left->pi_Changes, 0) << c.what;
      EXPECT_FALSE(left->pi_Flags2 & kPiFlags2Loading) << c.what;
    }
  }
  // A huge stored track count is capped.
  WriteBytes(dir / "Huge.VIP", Form(Chunk("SVIP", Svip(0x7FFFFFFF))));
  ProjektInfo* p = Read(dir / "Huge.VIP");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_Mode, 65);
}

// A bounded mutation run over a valid file: every mutant is refused or read,
// never a crash or a sanitizer report. The fuzz target covers the same code
// without bounds.
TEST_F(ProjectFileTest, MutatedFilesNeverCrashTheReader) {
  ProjektInfo* p = NewVip(2);
  RubberCurve* c = FindRubberCurve(&TrackAt(p, 0)->si_Curves, &TrackAt(p, 0)->si_CurveCount, 0, 1);
  for (int i = 0; i < 4; ++i) {
    auto* e = CreateRubberListEntry(__FILE__, __LINE__);
    e->rle_Position = i * 10;
    ListAddTail(&c->rc_Points, &e->rle_Node, &c->rc_PointCount, 0);
  }
  AllocTrackBuffer(TrackAt(p, 1), 5);
  // Objects with names, fades and object curves (one without source).
  for (int i = 0; i < 2; ++i) {
    auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    o->ple_StartZeit = 100 * i;
    o->ple_EndZeit = 100 * i + 80;
    o->ple_SourceEnd = 80;
    o->ple_FadeIn = 10;
    o->ple_SourceIndex = i;
    SetPlayListEntryName(o, "Object name longer than twenty-nine");
    RubberCurve* oc = FindRubberCurve(&o->ple_Curves, &o->ple_CurveCount, i ? 17 : 1, 1);
    for (int k = 0; k < 3; ++k) {
      auto* e = CreateRubberListEntry(__FILE__, __LINE__);
      e->rle_Position = k * 20;
      ListAddTail(&oc->rc_Points, &e->rle_Node, &oc->rc_PointCount, 0);
    }
    SampleInfo* t = TrackAt(p, i);
    ListAddTail(&t->si_Objects, &o->ple_Node, &t->si_ObjectCount, -2);
  }
  // Effect lists of the master and of both objects, so that the list
  // reader sees the mutants too.
  InitMasterAudioFX(p);
  for (int i = 0; i < 2; ++i) {
    auto* o = reinterpret_cast<PlayListEntry*>(ListFirst(&TrackAt(p, i)->si_Objects));
    ASSERT_NE(FindOrCreateObjectEffect(o, i ? 24 : 351, true, nullptr, p), nullptr);
  }
  MissingSourceList().push_back({"/gone/Seed.hdp", 0});
  // A MIDI object with events and a SysEx entry.
  MidiObject midi;
  midi.events.resize(3);
  midi.sysEx.resize(1);
  midi.sysEx[0].data = {0xF0, 0x01, 0xF7};
  ASSERT_TRUE(SetProjectMidiObjects(p, {midi}));
  const auto path = dir / "Seed.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes seed = ReadBytes(path);
  std::mt19937 rng(20261216);
  for (int round = 0; round < 300; ++round) {
    Bytes m = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % m.size();
      switch (rng() % 4) {
        case 0:
          m[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          m[at] = static_cast<uint8_t>(rng());
          break;
        case 2:
          m.resize(std::max<size_t>(at, 1));
          break;
        default:
          if (at + 4 <= m.size()) PutLE32(m.data() + at, rng() % 2 ? 0xFFFFFFFFu : rng() % 1000);
      }
    }
    WriteBytes(dir / "M.VIP", m);
    ProjektInfo* q = Read(dir / "M.VIP");
    if (!q) q = LeftOpen();
    if (q) {
      projects.pop_back();
      DeleteProjekt(q);
    }
  }
}

TEST_F(ProjectFileTest, MarkerAndRangeListsFollowTheirReadingRules) {
  const Bytes file = Form(Cat({
      Chunk("SVIP", Svip(1)),
      List("rngs",
           Cat({Chunk("rnge", Rec(368).i64(8, 50).text(40, "Take 3")),  // older: no bit 4
                Chunk("rnge",
                      Rec(368).i64(8, 60).text(40, "Take 4").i32(92, 0x10)),  // stored: kind as is
                Chunk("rnge", Rec(368)
                                  .i64(8, 70)
                                  .text(40, "Intro")
                                  .i32(32, 9)  // legacy take offset
                                  .i32(80, 81)
                                  .i32(84, 82)),
                Chunk("rnge", Rec(368).i64(8, 80).i32(32, 9).i64(360, int64_t{5} << 32))})),
      List("crss",
           Cat({Chunk("crsr", Rec(232).i64(0, 10).i32(8, 0x100).f64(208, 0.5).text(12, "Slow")),
                Chunk("ccdt", Bytes(1544, 7)),  // not a CD track marker: skipped
                Chunk("crsr", Rec(232).i64(0, 20).i32(8, 0x200).text(12, "CD")),
                Chunk("ccdt", Bytes(1544, 9))})),
  }));
  WriteBytes(dir / "Lists.VIP", file);
  ProjektInfo* p = Read(dir / "Lists.VIP");
  ASSERT_NE(p, nullptr);
  std::vector<uint32_t> kinds;
  for (ListNode* n = ListFirst(&p->pi_Ranges); n; n = ListNext(n))
    kinds.push_back(reinterpret_cast<MarkerListEntry*>(n)->mle_KindFlags);
  EXPECT_EQ(kinds, (std::vector<uint32_t>{0x200, 0, 0, 0}));
  std::vector<int64_t> offsets;
  for (ListNode* n = ListFirst(&p->pi_Ranges); n; n = ListNext(n))
    offsets.push_back(reinterpret_cast<MarkerListEntry*>(n)->mle_TakeOffset);
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, 0, 9, int64_t{5} << 32}));
  auto* intro = reinterpret_cast<MarkerListEntry*>(ListNext(ListNext(ListFirst(&p->pi_Ranges))));
  EXPECT_EQ(intro->mle_RangeWords[0], 81);
  EXPECT_EQ(intro->mle_RangeWords[1], 82);
  // Written back with the full offset, its low word and the two words.
  ASSERT_EQ(WriteProjectFile(p, (dir / "Lists2.VIP").c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes written = ReadBytes(dir / "Lists2.VIP");
  const char rnge[] = "rnge";
  auto at = std::search(written.begin(), written.end(), rnge, rnge + 4);
  for (int i = 0; i < 2; ++i) at = std::search(at + 1, written.end(), rnge, rnge + 4);
  ASSERT_NE(at, written.end());
  const auto intoAt = static_cast<size_t>(at - written.begin()) + 8;
  EXPECT_EQ(GetI32(written.data(), intoAt + 32), 9);
  EXPECT_EQ(GetI64(written.data(), intoAt + 360), 9);
  EXPECT_EQ(GetI32(written.data(), intoAt + 80), 81);
  EXPECT_EQ(GetI32(written.data(), intoAt + 84), 82);
  ASSERT_EQ(p->pi_MarkerCount[0], 2);
  auto* slow = reinterpret_cast<MarkerListEntry*>(ListFirst(&p->pi_Markers[0]));
  auto* cd = reinterpret_cast<MarkerListEntry*>(ListNext(&slow->mle_Node));
  EXPECT_DOUBLE_EQ(slow->mle_Tempo, p->pi_Tempo);
  EXPECT_EQ(slow->mle_CdText, nullptr);
  ASSERT_NE(cd->mle_CdText, nullptr);
  EXPECT_EQ(cd->mle_CdText[1543], 9);
}

TEST_F(ProjectFileTest, ProjectInfoIsReadWithoutLoadingTheProject) {
  ProjektInfo* p = NewVip(1);
  p->pi_Tempo = 133.0;
  const auto path = dir / "Info.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  std::vector<uint8_t> buffer(1560, 0xAA);
  ASSERT_EQ(ReadProjectInfoOfFile(path.c_str(), buffer.data()), 1);
  EXPECT_EQ(GetI32(buffer.data(), 1084), 10017);
  EXPECT_DOUBLE_EQ(GetF64(buffer.data(), 1528), 133.0);
  WriteBytes(dir / "NoInfo.VIP", Form(Chunk("SVIP", Svip(1))));
  EXPECT_EQ(ReadProjectInfoOfFile((dir / "NoInfo.VIP").c_str(), buffer.data()), 0);
  EXPECT_EQ(buffer[0], 0);  // zeroed
}

TEST_F(ProjectFileTest, WaveProjectHeaderKeepsTheLayout) {
  WaveHeader824 h;
  h.length = 0x123456789ll;
  h.channels = 2;
  h.bits = 32;
  h.sampleBytes = 4;
  h.sampleRate = 96000;
  h.flags = 0x22;
  h.path = "/audio/Take ä.wav";
  uint8_t b[824];
  PackWaveHeader(h, b);
  EXPECT_EQ(GetI64(b, 0), 0x123456789ll);
  EXPECT_EQ(GetI32(b, 12), 24);  // older readers see 24 bits for 32
  EXPECT_EQ(GetI32(b, 32), 32);
  EXPECT_EQ(GetI32(b, 820), 4);
  EXPECT_EQ(b[40 + 12], 0xE4);  // code page 1252 in the file
  const WaveHeader824 back = UnpackWaveHeader(b);
  EXPECT_EQ(back.path, h.path);
  EXPECT_EQ(back.bits, 32);
  EXPECT_EQ(back.legacyBits, 24);
  // Wave project files are not read by this reader yet: refused with a message.
  WriteBytes(dir / "W.HDP", Form(Chunk("SHDP", Bytes(b, b + 824))));
  EXPECT_EQ(Read(dir / "W.HDP"), nullptr);
}

TEST_F(ProjectFileTest, ChunksOfOtherServicesAreWrittenBackAsRead) {
  const int32_t id = 0x2345678;
  Rec trci(788);
  trci.i32(0, 0x55).i32(36, 1234).i32(88, 3).text(44, "Voc").text(136, "Voc").i32(316, 32767);
  trci.i32(664, 10017);
  trci.i32(628, id).i32(632, 0x0F0F ^ ProjectIdMark(id)).i32(620, 2).i32(696, -1).i32(700, -1);
  const Bytes track =
      List("trck", Cat({Chunk("trci", trci), Chunk("scos", Chunk("scod", Bytes(28, 1))),
                        Chunk("trtx", Rec(133).i32(0, 128).i32(4, 5).text(128, "abcd")),
                        Chunk("tsur", Bytes(636, 2)), List("AUFX", Chunk("efx1", Bytes(7, 3))),
                        Chunk("teq1", Rec(16).i32(0, 99)),
                        Chunk("taux", Rec(32).i32(0, 0).i32(4, 6)), Chunk("mmsr", Bytes(96))}));
  WriteBytes(dir / "Keep.VIP", Form(Cat({Chunk("SVIP", Svip(1)), List("trks", track)})));
  ProjektInfo* p = Read(dir / "Keep.VIP");
  ASSERT_NE(p, nullptr);
  const auto again = dir / "Again.VIP";
  ASSERT_EQ(WriteProjectFile(p, again.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes b = ReadBytes(again);
  const char trck[] = "trck";
  const auto at = std::search(b.begin(), b.end(), trck, trck + 4) - b.begin() - 8;
  // As read, without "mmsr" (read and dropped), with the identifier of the
  // project now and the masked word masked with it; the track flags are the
  // track's (only some bits come from the file).
  trci.i32(40, static_cast<int32_t>(TrackAt(p, 0)->si_Flags2 & ~0x200u));
  Bytes expected = List(
      "trck",
      Cat({Chunk("trci", trci.i32(628, p->pi_ProjectId).i32(632, 0x0F0F ^ p->pi_ProjectIdMark)),
           Chunk("scos", Chunk("scod", Bytes(28, 1))),
           Chunk("trtx", Rec(133).i32(0, 128).i32(4, 5).text(128, "abcd")),
           Chunk("tsur", Bytes(636, 2)), List("AUFX", Chunk("efx1", Bytes(7, 3))),
           Chunk("teq1", Rec(16).i32(0, 99)), Chunk("taux", Rec(32).i32(0, 0).i32(4, 6))}));
  ASSERT_LE(static_cast<size_t>(at) + expected.size(), b.size());
  EXPECT_EQ(
      FirstDifference(Bytes(b.begin() + at, b.begin() + at + static_cast<long>(expected.size())),
                      expected),
      -1);
}

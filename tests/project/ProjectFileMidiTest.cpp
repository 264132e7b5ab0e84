// The MIDI object list, score view, drum map and side-chain chunks of
// virtual project files: written bytes against the layouts, the reading
// rules of events and SysEx entries, renumbering, damaged lists.
#include "AudioEffects/EffectLibrary.h"
#include "arranger/model/ObjectPositions.h"
#include "core/MidiSourceList.h"
#include "project/ProjectFileMidi.h"
#include "tests/project/ProjectFileFixture.h"

namespace {

Rec Svip(int32_t tracks) {
  Rec r(440);
  r.i64(0, 44100 * 10).i32(8, tracks).i32(16, 44100).i32(20, 0x0002010A).i32(72, 5);
  r.i32(384, 10017).i32(432, 5);
  return r;
}

Bytes Mphd(int32_t number, const char* name, int32_t events, int64_t length = 0) {
  return Chunk("mphd", Rec(304)
                           .i32(0, number)
                           .text(4, name)
                           .i32(264, 3)
                           .i32(268, 8)
                           .f64(272, 96.0)
                           .i32(280, 480)
                           .i32(284, events)
                           .i32(288, static_cast<int32_t>(length))
                           .i32(292, 7)
                           .i32(296, 1));
}

Bytes Mevt(uint32_t message, double seconds, double quarter) {
  return Chunk("mevt", Rec(48)
                           .i32(8, static_cast<int32_t>(message))
                           .f64(16, seconds)
                           .f64(24, quarter)
                           .byte(32, 1)
                           .byte(35, 4)
                           .i32(36, 52)
                           .i32(40, 40)
                           .i32(44, 44));
}

Bytes Vip(const Bytes& lists, const Bytes& tracks = List("trks", {})) {
  return Form(Cat({Chunk("SVIP", Svip(1)), List("phys", {}), lists, tracks}));
}

// The top-level chunk with that id (or LIST type) of a file, whole.
Bytes TopChunk(const Bytes& file, const char* id) {
  for (size_t at = 12; at + 8 <= file.size();) {
    const size_t size = GetU32(file.data(), at + 4);
    const size_t end = std::min(file.size(), at + 8 + size + (size & 1));
    const bool list = std::memcmp(file.data() + at, "LIST", 4) == 0;
    if (std::memcmp(file.data() + at + (list ? 8 : 0), id, 4) == 0)
      return Bytes(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(end));
    at = end;
  }
  return {};
}

}  // namespace

TEST_F(ProjectFileTest, MidiObjectsAreWrittenAsTheLayoutsSayAndReadBackEqual) {
  const Bytes sysx =
      Chunk("sysx", Cat({Chunk("sxfl", Rec(4).i32(0, 0x11)),
                         Chunk("sxen", Cat({Chunk("sxeh", Rec(12).i32(0, 5).i32(4, 6)),
                                            Chunk("sxed", Bytes{0xF0, 0x7E, 0xF7})}))}));
  const Bytes mpli =
      Chunk("mpli", Cat({Chunk("mprj", Cat({Mphd(1, "Groove", 2, 88200), Mevt(0x403C90, 0.5, 1.0),
                                            Mevt(0x3C80, 1.0, 2.0), sysx})),
                         Chunk("mprj", Mphd(2, "Empty", 0))}));
  WriteBytes(dir / "Midi.VIP", Vip(mpli));
  ProjektInfo* p = Read(dir / "Midi.VIP");
  ASSERT_NE(p, nullptr);
  std::vector<MidiObject> objects;
  ASSERT_TRUE(GetProjectMidiObjects(p, &objects));
  ASSERT_EQ(objects.size(), 2u);
  const MidiObject& m = objects[0];
  EXPECT_EQ(m.number, 1);
  EXPECT_EQ(m.name, "Groove");
  EXPECT_EQ(m.signature[0], 3);
  EXPECT_EQ(m.signature[1], 8);
  EXPECT_DOUBLE_EQ(m.tempo, 96.0);
  EXPECT_EQ(m.ticksPerQuarter, 480);
  EXPECT_EQ(m.length, 88200);
  EXPECT_EQ(m.word, 7);
  EXPECT_EQ(m.flags, 1u);
  ASSERT_EQ(m.events.size(), 2u);
  EXPECT_EQ(m.events[0].message, 0x403C90u);
  EXPECT_DOUBLE_EQ(m.events[0].time, 0.5);
  EXPECT_DOUBLE_EQ(m.events[0].quarterPos, 1.0);
  EXPECT_EQ(m.events[0].attributes[0], 1);
  EXPECT_EQ(m.events[0].attribute5, 4);  // event byte 20
  EXPECT_EQ(m.events[0].reserved52, 52u);
  EXPECT_EQ(m.events[0].editorWord1, 40);
  ASSERT_EQ(m.sysEx.size(), 1u);
  EXPECT_EQ(m.sysExFlags, 0x11u);
  EXPECT_EQ(m.sysEx[0].words[0], 5);
  EXPECT_EQ(m.sysEx[0].words[1], 6);
  EXPECT_EQ(m.sysEx[0].data, (std::vector<uint8_t>{0xF0, 0x7E, 0xF7}));
  EXPECT_TRUE(objects[1].events.empty());

  // Written back: the same bytes, an empty MIDI object as its header only.
  const auto path = dir / "Again.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(FirstDifference(TopChunk(ReadBytes(path), "mpli"), mpli), -1);
}

TEST_F(ProjectFileTest, MidiEventsAndSysExEntriesFollowTheirReadingRules) {
  const struct Case {
    const char* what;
    Bytes mprj;
    void (*check)(const MidiObject& m);
  } cases[] = {
      {"an older event takes its time from the 16-bit fields",
       Cat({Mphd(1, "A", 1), Chunk("mevt", Rec(16).i32(0, 2).i32(4, 500 | (9 << 16)))}),
       [](const MidiObject& m) {
         ASSERT_EQ(m.events.size(), 1u);
         EXPECT_DOUBLE_EQ(m.events[0].time, 2.5);
         EXPECT_DOUBLE_EQ(m.events[0].quarterPos, -1.0);
         EXPECT_EQ(m.events[0].sourceTag, 9u);  // the source tag stays
       }},
      {"a zero time and position stay zero", Cat({Mphd(1, "A", 1), Mevt(0x90, 0.0, 0.0)}),
       [](const MidiObject& m) {
         ASSERT_EQ(m.events.size(), 1u);
         EXPECT_DOUBLE_EQ(m.events[0].quarterPos, 0.0);
       }},
      {"a zero position with a time reads as unknown", Cat({Mphd(1, "A", 1), Mevt(0x90, 3.0, 0.0)}),
       [](const MidiObject& m) { EXPECT_DOUBLE_EQ(m.events[0].quarterPos, -1.0); }},
      {"events beyond the count are dropped",
       Cat({Mphd(1, "A", 1), Mevt(1, 0.1, 1.0), Mevt(2, 0.2, 2.0)}),
       [](const MidiObject& m) {
         ASSERT_EQ(m.events.size(), 1u);
         EXPECT_EQ(m.events[0].message, 1u);
       }},
      {"a count beyond the events present keeps those present",
       Cat({Mphd(1, "A", 1000000), Mevt(1, 0.1, 1.0)}),
       [](const MidiObject& m) { EXPECT_EQ(m.events.size(), 1u); }},
      {"events before the header have no room", Cat({Mevt(1, 0.1, 1.0), Mphd(1, "A", 1)}),
       [](const MidiObject& m) { EXPECT_TRUE(m.events.empty()); }},
      {"SysEx data before any header is skipped, empty data makes an empty entry",
       Cat({Mphd(1, "A", 0),
            Chunk("sysx", Cat({Chunk("sxen", Chunk("sxed", Bytes{1, 2})),
                               Chunk("sxen", Cat({Chunk("sxeh", Rec(12).i32(0, 1).i32(4, 2)),
                                                  Chunk("sxed", Bytes{})}))}))}),
       [](const MidiObject& m) {
         ASSERT_EQ(m.sysEx.size(), 1u);
         EXPECT_TRUE(m.sysEx[0].data.empty());
         EXPECT_EQ(m.sysEx[0].words[1], 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "R.VIP", Vip(Chunk("mpli", Chunk("mprj", c.mprj))));
    ProjektInfo* p = Read(dir / "R.VIP");
    ASSERT_NE(p, nullptr);
    std::vector<MidiObject> objects;
    ASSERT_TRUE(GetProjectMidiObjects(p, &objects));
    ASSERT_EQ(objects.size(), 1u);
    c.check(objects[0]);
  }
  // A negative event count is a damaged file.
  WriteBytes(dir / "Bad.VIP", Vip(Chunk("mpli", Chunk("mprj", Mphd(1, "A", -1)))));
  EXPECT_EQ(Read(dir / "Bad.VIP"), nullptr);
  ASSERT_FALSE(ui.records().empty());
  EXPECT_NE(ui.records().back().text.find("Bad.VIP"), std::string::npos);
  ProjektInfo* left = LeftOpen();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->pi_HasFileName, 0);
}

TEST_F(ProjectFileTest, MidiObjectsAreNumberedInListOrderAndObjectsFollow) {
  const Bytes mpli =
      Chunk("mpli", Cat({Chunk("mprj", Mphd(5, "Five", 0)), Chunk("mprj", Mphd(9, "Nine", 0))}));
  Rec objc(456);
  objc.i32(0, -1).i64(16, 0).i64(24, 100).i64(440, 100).f32(336, 1.0f).i32(408, 9);
  const Bytes tracks =
      List("trks", List("trck", Cat({Chunk("trci", Rec(788).i32(316, 32767).i32(664, 10017)),
                                     List("objs", Chunk("objc", objc))})));
  WriteBytes(dir / "N.VIP", Vip(mpli, tracks));
  ProjektInfo* p = Read(dir / "N.VIP");
  ASSERT_NE(p, nullptr);
  auto* o = reinterpret_cast<PlayListEntry*>(ListFirst(&TrackAt(p, 0)->si_Objects));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ple_MidiObject, 9);
  const auto path = dir / "N2.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(o->ple_MidiObject, 2);
  std::vector<MidiObject> objects;
  ASSERT_TRUE(GetProjectMidiObjects(p, &objects));
  EXPECT_EQ(objects[0].number, 1);
  EXPECT_EQ(objects[1].number, 2);
  const Bytes file = ReadBytes(path);
  const char type[] = "objc";
  const auto at = std::search(file.begin(), file.end(), type, type + 4) - file.begin() + 8;
  EXPECT_EQ(GetI32(file.data(), static_cast<size_t>(at) + 408), 2);
}

// The MIDI objects become the arrangement's MIDI source projects, and the
// objects that play them are attached; a new source written goes out as a
// MIDI object of its own.
TEST_F(ProjectFileTest, MidiObjectsBecomeSourceProjectsThatObjectsPlay) {
  const Bytes mpli = Chunk(
      "mpli", Cat({Chunk("mprj", Cat({Mphd(4, "Drums", 2, 44100), Mevt(0x403C99, 0.0, 0.0),
                                      Mevt(0x3C89, 0.5, 1.0)})),
                   Chunk("mprj", Mphd(8, "Bass", 0))}));
  Rec objc(456);
  objc.i32(0, -1).i64(16, 1000).i64(24, 45100).i64(440, 44100).f32(336, 1.0f).i32(408, 4);
  const Bytes tracks =
      List("trks", List("trck", Cat({Chunk("trci", Rec(788).i32(316, 32767).i32(664, 10017)),
                                     List("objs", Chunk("objc", objc))})));
  WriteBytes(dir / "M.VIP", Vip(mpli, tracks));
  ProjektInfo* p = Read(dir / "M.VIP");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->midiSourceCount, 2);
  ProjektInfo* drums = p->midiSources[0];
  EXPECT_STREQ(drums->pi_Name, "Drums");
  EXPECT_TRUE(drums->pi_Flags & 8);
  EXPECT_TRUE(drums->midiSourceFlags & kMidiSourceKeep);
  ASSERT_EQ(drums->midiEvents.count, 2);
  EXPECT_EQ(drums->midiEvents.events[0].message, 0x403C99u);
  EXPECT_EQ(drums->midiNoteCount, 1);
  auto* o = reinterpret_cast<PlayListEntry*>(ListFirst(&TrackAt(p, 0)->si_Objects));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ple_Project, drums);
  ASSERT_NE(o->ple_Sample, nullptr);
  EXPECT_EQ(o->ple_Sample, reinterpret_cast<SampleInfo*>(ListFirst(&drums->pi_Samples)));

  // A source made now joins the list and is written after the others.
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_SampleFlags = 8;
  r.np_Options = 0x10;
  r.np_Name = "Take";
  ProjektInfo* take = GlobalNewProjekt(&r);
  ASSERT_NE(take, nullptr);
  take->pi_Flags |= 8;
  ASSERT_TRUE(AddArrangementMidiSource(p, take));
  const auto path = dir / "M2.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(o->ple_MidiObject, 1);
  ProjektInfo* back = Read(path);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->midiSourceCount, 3);
  EXPECT_STREQ(back->midiSources[2]->pi_Name, "Take");
  auto* o2 = reinterpret_cast<PlayListEntry*>(ListFirst(&TrackAt(back, 0)->si_Objects));
  ASSERT_NE(o2, nullptr);
  EXPECT_EQ(o2->ple_Project, back->midiSources[0]);
  EXPECT_EQ(o2->ple_StartZeit, 1000);
  ASSERT_EQ(back->midiSources[0]->midiEvents.count, 2);
  EXPECT_EQ(back->midiSources[0]->midiEvents.events[1].message, 0x3C89u);
}

TEST_F(ProjectFileTest, ScoreViewTextsAreCutAndDrumMapsAndSideChainsKept) {
  const std::string longText(500, 'x');
  Bytes text(longText.begin(), longText.end());
  text.push_back(0);
  const Bytes scvh = Chunk("scvh", Cat({Chunk("scvd", Rec(8).i32(0, 3).i32(4, 4)),
                                        Chunk("scot", text), Chunk("scom", Bytes{'m', 0})}));
  Bytes drums = Chunk("mdrm", Rec(204).i32(0, 1));
  for (int i = 0; i < 128; ++i)
    drums = Cat({drums, Chunk("mdri", Rec(232).i32(0, i).i32(168, 1536))});
  const Bytes mdrl = List("mdrl", drums);
  const Bytes schl = List("schl", Cat({Chunk("sche", Rec(12).i32(0, 0).i32(4, 2).i32(8, 3)),
                                       Chunk("sche", Rec(12).i32(0, 0).i32(4, 5).i32(8, -1))}));
  WriteBytes(dir / "S.VIP", Vip(Cat({mdrl, scvh, schl})));
  ProjektInfo* p = Read(dir / "S.VIP");
  ASSERT_NE(p, nullptr);
  ScoreView view;
  ASSERT_TRUE(GetProjectScoreView(p, &view));
  EXPECT_EQ(view.texts[2], std::string(399, 'x'));
  EXPECT_EQ(view.texts[3], "m");
  EXPECT_TRUE(view.texts[0].empty());
  EXPECT_EQ(GetI32(view.record, 4), 4);

  const auto path = dir / "S2.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes file = ReadBytes(path);
  Bytes cut(399, 'x');
  cut.push_back(0);
  EXPECT_EQ(TopChunk(file, "scvh"),
            Chunk("scvh", Cat({Chunk("scvd", Rec(8).i32(0, 3).i32(4, 4)), Chunk("scot", cut),
                               Chunk("scom", Bytes{'m', 0})})));
  EXPECT_EQ(TopChunk(file, "mdrl"), mdrl);
  EXPECT_EQ(TopChunk(file, "schl"), schl);
  // In the order of the layout: drum maps, score view, side chains.
  const auto pos = [&](const char* id) {
    return std::search(file.begin(), file.end(), id, id + 4) - file.begin();
  };
  EXPECT_LT(pos("mdrl"), pos("scvh"));
  EXPECT_LT(pos("scvh"), pos("schl"));

  // A drum map without all its instruments is a damaged file.
  Bytes shortDrums = Chunk("mdrm", Rec(204));
  for (int i = 0; i < 127; ++i) shortDrums = Cat({shortDrums, Chunk("mdri", Rec(232))});
  WriteBytes(dir / "D.VIP", Vip(List("mdrl", shortDrums)));
  EXPECT_EQ(Read(dir / "D.VIP"), nullptr);
  LeftOpen();
}

TEST_F(ProjectFileTest, SideChainEntriesAreReadIntoTheRegistryAndBadOnesPassedOver) {
  const Bytes schl =
      List("schl", Cat({Chunk("sche", Rec(12).i32(0, 0).i32(4, 3).i32(8, 7)),
                        Chunk("sche", Rec(12).i32(0, 0).i32(4, 3).i32(8, 9)),  // same number
                        Chunk("sche", Rec(12).i32(0, 1).i32(4, 4).i32(8, 2)),  // word 0 set
                        Chunk("sche", Rec(12).i32(0, 0).i32(4, -1).i32(8, 2)),
                        Chunk("sche", Rec(8).i32(0, 0).i32(4, 6)),  // too short
                        Chunk("sche", Rec(12).i32(0, 0).i32(4, 0).i32(8, -2))}));
  WriteBytes(dir / "C.VIP", Vip(schl));
  ProjektInfo* p = Read(dir / "C.VIP");
  ASSERT_NE(p, nullptr);
  SideChainRegistry* registry = FindSideChainRegistry(p);
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->EntryCount(), 2);
  SideChainEntry e;
  ASSERT_TRUE(registry->NextEntry(&e, true));
  EXPECT_EQ(e.number, 0);
  EXPECT_EQ(e.sourceTrack, -2);
  ASSERT_TRUE(registry->NextEntry(&e, false));
  EXPECT_EQ(e.number, 3);
  EXPECT_EQ(e.sourceTrack, 7) << "the first of two equal numbers is kept";
  EXPECT_FALSE(registry->NextEntry(&e, false));

  // Written back as one 12-byte "sche" per entry, in number order.
  const auto path = dir / "C2.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(TopChunk(ReadBytes(path), "schl"),
            List("schl", Cat({Chunk("sche", Rec(12).i32(0, 0).i32(4, 0).i32(8, -2)),
                              Chunk("sche", Rec(12).i32(0, 0).i32(4, 3).i32(8, 7))})));
}

TEST_F(ProjectFileTest, AReadWithoutPluginsLeavesEffectsAndPluginsOut) {
  Rec objc(456);
  objc.i32(0, -1).i64(24, 100).i64(440, 100).f32(336, 1.0f);
  const Bytes object =
      List("objs", Cat({Chunk("objc", objc), Chunk("oequ", Rec(84).i32(0, 1)),
                        List("AUFX", Chunk("fxch", Bytes(4, 1))), Chunk("orul", Rec(92))}));
  const Bytes track =
      List("trck", Cat({Chunk("trci", Rec(788).i32(316, 32767).i32(664, 10017)),
                        Chunk("tsur", Rec(636).i32(0, 5)), List("AUFX", Chunk("fxch", Bytes(4, 2))),
                        Chunk("vstx", Bytes(8, 3)), object}));
  WriteBytes(dir / "P.VIP",
             Vip(Cat({Chunk("vsti", Rec(516)), List("AUFX", Chunk("fxch", Bytes(4, 4)))}),
                 List("trks", track)));
  for (const bool without : {false, true}) {
    SCOPED_TRACE(without);
    uint32_t options = without ? kReadNoPlugins : 0;
    ProjektInfo* p = Read(dir / "P.VIP", &options);
    ASSERT_NE(p, nullptr);
    SampleInfo* t = TrackAt(p, 0);
    const Bytes kept(t->si_FileChunks, t->si_FileChunks + t->si_FileChunkBytes);
    const auto has = [](const Bytes& bytes, const char* id) {
      return std::search(bytes.begin(), bytes.end(), id, id + 4) != bytes.end();
    };
    EXPECT_TRUE(has(kept, "tsur"));
    EXPECT_EQ(has(kept, "AUFX"), !without);
    EXPECT_EQ(has(kept, "vstx"), !without);
    EXPECT_EQ(p->pi_PluginChunks != nullptr, !without);
    auto* o = reinterpret_cast<PlayListEntry*>(ListFirst(&t->si_Objects));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ple_FileChunkBytes > 456, !without);
    EXPECT_EQ(o->ple_CurveCount, without ? 0 : 1);
  }
}

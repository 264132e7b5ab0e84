// Importing MIDI files made by csvmidi and mido: the merge of the tracks,
// the source project, the placement into an arrangement (one object, split
// by track or channel, on bar lines) and the file's tempo map.
#include <gtest/gtest.h>

#include <cstring>

#include "MIDI/Midi1.h"
#include "MIDI/TempoMap.h"
#include "arranger/model/MarkerEntries.h"
#include "tests/MIDI/MidiImportFixture.h"

namespace {

constexpr const char* kTwoTracks =
    "0, 0, Header, 1, 3, 480\n"
    "1, 0, Start_track\n"
    "1, 0, Tempo, 600000\n"
    "1, 0, Note_on_c, 5, 1, 1\n"  // a channel event of the tempo track
    "1, 0, End_track\n"
    "2, 0, Start_track\n"
    "2, 0, Title_t, \"Bass\"\n"
    "2, 480, Note_on_c, 1, 40, 90\n"
    "2, 960, Note_off_c, 1, 40, 0\n"
    "2, 960, End_track\n"
    "3, 0, Start_track\n"
    "3, 0, Title_t, \"Lead\"\n"
    "3, 240, Note_on_c, 0, 72, 80\n"
    "3, 480, Note_on_c, 0, 74, 0\n"
    "3, 1920, Control_c, 0, 7, 100\n"
    "3, 1920, End_track\n"
    "0, 0, End_of_file\n";

TEST_F(MidiImportTest, Format1MergesTheTracksAndLeavesTrack0Out) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  const auto mid = Csv("two.mid", kTwoTracks);
  ProjektInfo* slot = nullptr;
  ProjektInfo* p = Own(ImportMidiFile(mid.c_str(), nullptr, nullptr, &slot, nullptr));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(slot, p);
  EXPECT_TRUE(p->pi_Flags & 8);
  const auto e = Events(p);
  ASSERT_EQ(e.size(), 5u);
  struct Want {
    uint8_t status, key;
    uint16_t tag;
    double quarter, seconds;
  } want[] = {{0x90, 72, 1, 0.5, 0.3}, {0x91, 40, 0, 1.0, 0.6}, {0x90, 74, 1, 1.0, 0.6},
              {0x81, 40, 0, 2.0, 1.2}, {0xB0, 7, 1, 4.0, 2.4}};
  for (size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].message & 0xFF, want[i].status);
    EXPECT_EQ((e[i].message >> 8) & 0xFF, want[i].key);
    EXPECT_EQ(e[i].sourceTag, want[i].tag);  // equal quarters: track 1 (tag 0) first
    EXPECT_DOUBLE_EQ(e[i].quarterPos, want[i].quarter);
    EXPECT_NEAR(e[i].time, want[i].seconds, 1e-9);
  }
  EXPECT_EQ(p->midiTrackCount, 3);
  EXPECT_EQ(p->midiUsedTracks, 2);
  EXPECT_EQ(p->midiNoteCount, 2);
  EXPECT_DOUBLE_EQ(p->pi_Tempo, 100.0);
  EXPECT_DOUBLE_EQ(p->midiLengthQuarters, 4.0);
  EXPECT_EQ(p->pi_Length, int64_t(2.4 * 44100 + 0.5));
}

TEST_F(MidiImportTest, Format0KeepsItsOneTrack) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  const auto mid = Csv("one.mid",
                       "0, 0, Header, 0, 1, 96\n"
                       "1, 0, Start_track\n"
                       "1, 0, Note_on_c, 0, 60, 100\n"
                       "1, 0, System_exclusive, 3, 65, 16, 247\n"
                       "1, 96, Note_off_c, 0, 60, 0\n"
                       "1, 100, End_track\n"
                       "0, 0, End_of_file\n");
  ProjektInfo* p = Own(ImportMidiFile(mid.c_str(), nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(p, nullptr);
  const auto e = Events(p);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].sourceTag, 0);
  EXPECT_EQ(e[1].message & 0xFF, 0xF0u);
  SysExEntry* body = FindSysEx(&p->sysExList, int32_t(e[1].message >> 8));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->length, 4);
  EXPECT_EQ(body->data[0], 0xF0);
  EXPECT_EQ(body->data[3], 0xF7);
  EXPECT_EQ(p->midiUsedTracks, 0);
}

TEST_F(MidiImportTest, AFileWrittenByMidoReadsTheSame) {
  REQUIRE_MIDO();
  const auto mid = dir / "mido.mid";
  RunPython(
      "import mido\n"
      "f = mido.MidiFile(type=1, ticks_per_beat=240)\n"
      "t0 = mido.MidiTrack(); f.tracks.append(t0)\n"
      "t0.append(mido.MetaMessage('set_tempo', tempo=1000000, time=0))\n"
      "t1 = mido.MidiTrack(); f.tracks.append(t1)\n"
      "for i in range(8):\n"
      "    t1.append(mido.Message('note_on', note=60 + i, velocity=64, time=0 if i == 0 else 60))\n"
      "    t1.append(mido.Message('note_off', note=60 + i, velocity=0, time=60))\n"
      "f.save('" + mid.string() + "')\n");
  ProjektInfo* p = Own(ImportMidiFile(mid.c_str(), nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(p, nullptr);
  const auto e = Events(p);
  ASSERT_EQ(e.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_NEAR(e[i].time, 0.25 * double(i), 1e-9) << i;  // 60 ticks of 240 at 60 BPM
    EXPECT_EQ((e[i].message >> 8) & 0xFF, 60 + i / 2);
  }
  EXPECT_EQ(p->midiNoteCount, 8);
}

TEST_F(MidiImportTest, SplitByTrackNamesTheObjects) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  const auto mid = Csv("named.mid", kTwoTracks);
  std::string csv = kTwoTracks;
  csv.erase(csv.find("3, 0, Title_t, \"Lead\"\n"), std::strlen("3, 0, Title_t, \"Lead\"\n"));
  const auto unnamed = Csv("split.mid", csv);
  ProjektInfo* vip = NewVip(2);
  ASSERT_NE(vip, nullptr);
  answers().push_back(kMidiImportSplit);
  int options = 0;
  EXPECT_EQ(ImportMidiFile(mid.c_str(), vip, nullptr, nullptr, &options), nullptr);
  EXPECT_EQ(questions(), 1);
  EXPECT_TRUE(MidiImportHandledFlag());
  const auto a = Objects(vip, 0);
  const auto b = Objects(vip, 1);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_STREQ(a[0]->ple_Name, "(1) Bass");
  EXPECT_STREQ(b[0]->ple_Name, "(2) Lead");
  EXPECT_EQ(std::string(GetVipTrack(vip, 0)->si_Name), "Bass");
  EXPECT_EQ(std::string(GetVipTrack(vip, 1)->si_Name), "Lead");
  EXPECT_EQ(a[0]->ple_Group, b[0]->ple_Group);
  EXPECT_NE(a[0]->ple_Group, 0);
  ASSERT_TRUE(IsMidiObject(a[0]));
  EXPECT_EQ(Events(a[0]->ple_Project).size(), 2u);
  EXPECT_EQ(Events(b[0]->ple_Project).size(), 3u);
  EXPECT_TRUE(IsArrangementMidiSource(vip, a[0]->ple_Project));
  // The source track word of the MIDI map names the part's track.
  EXPECT_EQ(a[0]->ple_MidiMap->sourceTrack, 0);
  EXPECT_EQ(b[0]->ple_MidiMap->sourceTrack, 1);

  // The answer holds for the rest of the batch; a part without a name is
  // named after the file.
  ProjektInfo* second = NewVip(1);
  EXPECT_EQ(ImportMidiFile(unnamed.c_str(), second, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(questions(), 1);
  const auto c = Objects(second, 1);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_STREQ(c[0]->ple_Name, "split (2)");
  EXPECT_STREQ(Objects(second, 0).at(0)->ple_Name, "(1) Bass");
}

TEST_F(MidiImportTest, SplitByChannelGivesOneObjectPerChannel) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  const auto mid = Csv("chan.mid",
                       "0, 0, Header, 0, 1, 96\n"
                       "1, 0, Start_track\n"
                       "1, 0, System_exclusive, 3, 65, 16, 247\n"
                       "1, 0, Note_on_c, 0, 60, 100\n"
                       "1, 10, Note_on_c, 1, 62, 100\n"
                       "1, 20, Note_on_c, 9, 36, 100\n"
                       "1, 30, Program_c, 1, 5\n"
                       "1, 96, End_track\n"
                       "0, 0, End_of_file\n");
  ProjektInfo* vip = NewVip(1);
  answers().push_back(kMidiImportSplit);
  EXPECT_EQ(ImportMidiFile(mid.c_str(), vip, nullptr, nullptr, nullptr), nullptr);
  const uint16_t masks[] = {0x1, 0x2, 0x200};
  const size_t sizes[] = {2, 2, 1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto objects = Objects(vip, i);
    ASSERT_EQ(objects.size(), 1u);
    ProjektInfo* part = objects[0]->ple_Project;
    EXPECT_EQ(MidiChannelMask(&part->midiEvents), masks[i]);
    const auto e = Events(part);
    EXPECT_EQ(e.size(), sizes[i]);
    int sysex = 0;
    for (const MidiEvent& m : e) sysex += (m.message & 0xFF) == 0xF0;
    EXPECT_EQ(sysex, i == 0 ? 1 : 0);
    EXPECT_EQ(part->sysExList.count, i == 0 ? 1 : 0);
  }
}

TEST_F(MidiImportTest, SplitPartsStartOnTheNearestEarlierOrNextBarLine) {
  // 120 BPM, 4/4: a bar is two seconds.
  struct Case {
    double bars;
    int64_t start;
  } cases[] = {{0.2, 0}, {0.3, 88200}, {1.0, 88200}, {1.24, 88200}, {1.26, 2 * 88200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bars);
    ProjektInfo* vip = NewVip(1);
    ProjektInfo* source = CreateMidiSourceProject(vip, 44100, "part");
    ASSERT_NE(source, nullptr);
    MidiEvent e{};
    e.message = 0x403C90;
    ASSERT_TRUE(source->midiEvents.Resize(1, 0));
    source->midiEvents.events[0] = e;
    RecountMidiSourceStats(source);
    const int options = InsertMidiSourceProject(source, vip, int64_t(c.bars * 88200), 0,
                                                kMidiInsertByChannel | kMidiInsertWholeRange, nullptr);
    EXPECT_TRUE(options & kMidiImportSplit);
    const auto objects = Objects(vip, 0);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->ple_StartZeit, c.start);
    EXPECT_EQ(objects[0]->ple_EndZeit - objects[0]->ple_StartZeit, 44100);
    EXPECT_STREQ(objects[0]->ple_Name, "part (1)");
  }
}

TEST_F(MidiImportTest, TheFilesTempoAndSignaturesGoIntoTheArrangement) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  const auto mid = Csv("tempo.mid",
                       "0, 0, Header, 1, 2, 480\n"
                       "1, 0, Start_track\n"
                       "1, 0, Tempo, 600000\n"
                       "1, 0, Time_signature, 6, 3, 24, 8\n"
                       "1, 960, Marker_t, \"Chorus\"\n"
                       "1, 1440, Time_signature, 0, 0, 24, 8\n"
                       "1, 1440, End_track\n"
                       "2, 0, Start_track\n"
                       "2, 0, Note_on_c, 0, 60, 100\n"
                       "2, 480, Note_off_c, 0, 60, 0\n"
                       "2, 480, End_track\n"
                       "0, 0, End_of_file\n");
  ProjektInfo* vip = NewVip(1);
  int options = kMidiImportOneObject | kMidiImportUseTempo;
  ProjektInfo* p = ImportMidiFile(mid.c_str(), vip, nullptr, nullptr, &options);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(questions(), 0);  // given the options, nothing is asked
  EXPECT_DOUBLE_EQ(vip->pi_Tempo, 100.0);
  std::vector<MarkerListEntry*> tempo;
  MarkerListEntry* chorus = nullptr;
  for (ListNode* n = ListFirst(&vip->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (IsTempoMarker(m))
      tempo.push_back(m);
    else if (m->mle_Name && std::string(m->mle_Name) == "Chorus")
      chorus = m;
  }
  ASSERT_EQ(tempo.size(), 2u);
  EXPECT_EQ(tempo[0]->mle_Start, 0);
  EXPECT_DOUBLE_EQ(tempo[0]->mle_Tempo, 100.0);
  EXPECT_EQ(tempo[0]->mle_CueId, 6);
  EXPECT_EQ(tempo[0]->mle_Number2, 8);
  EXPECT_FALSE(tempo[0]->mle_TempoFlags & kTempoSignature);  // tempo and signature together
  EXPECT_EQ(tempo[1]->mle_Start, 79380);  // tick 1440: 1.8 s at 100 BPM, a bar line of 6/8
  EXPECT_EQ(tempo[1]->mle_CueId, 4);
  EXPECT_EQ(tempo[1]->mle_Number2, 1);
  ASSERT_NE(chorus, nullptr);
  EXPECT_EQ(chorus->mle_Start, int64_t(1.2 * 44100));

  // Without option 0x8 the arrangement keeps its tempo and gets no markers.
  ProjektInfo* other = NewVip(1);
  options = kMidiImportOneObject;
  ASSERT_NE(ImportMidiFile(mid.c_str(), other, nullptr, nullptr, &options), nullptr);
  EXPECT_DOUBLE_EQ(other->pi_Tempo, 120.0);
  for (ListNode* n = ListFirst(&other->pi_Markers[0]); n; n = ListNext(n))
    EXPECT_FALSE(IsTempoMarker(MarkerFromNode(n)));
}

TEST_F(MidiImportTest, CancelInsertsNothing) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  const auto mid = Csv("c.mid", kTwoTracks);
  ProjektInfo* vip = NewVip(1);
  answers().push_back(kMidiImportCancelled);
  ProjektInfo* slot = reinterpret_cast<ProjektInfo*>(1);
  int options = 0;
  EXPECT_EQ(ImportMidiFile(mid.c_str(), vip, nullptr, &slot, &options), nullptr);
  EXPECT_EQ(vip->midiSourceCount, 0);
  EXPECT_EQ(Objects(vip, 0).size(), 0u);
  EXPECT_TRUE(MidiImportHandledFlag());
}

TEST_F(MidiImportTest, BadFilesGetAMessageAndNoSource) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  testkit::ScriptedUiHook ui;
  std::string many = "0, 0, Header, 1, 129, 96\n";
  for (int t = 1; t <= 129; ++t)
    many += std::to_string(t) + ", 0, Start_track\n" + std::to_string(t) + ", 0, End_track\n";
  many += "0, 0, End_of_file\n";
  const auto tooMany = Csv("many.mid", many);
  WriteSmf(dir / "text.mid", SmfBytes{'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'});
  ProjektInfo* vip = NewVip(1);
  const int sourcesBefore = SysBase->sb_ProjektCount;
  for (const auto& p : {tooMany, dir / "text.mid"}) {
    SCOPED_TRACE(p);
    const size_t messages = ui.records().size();
    EXPECT_EQ(ImportMidiFile(p.c_str(), vip, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(ImportMidiFile(p.c_str(), nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_GT(ui.records().size(), messages);
  }
  EXPECT_EQ(vip->midiSourceCount, 0);
  EXPECT_EQ(SysBase->sb_ProjektCount, sourcesBefore);
  EXPECT_EQ(ImportMidiFile((dir / "missing.mid").c_str(), vip, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(MidiImportTest, AReloadKeepsItsEventsWhenTheFileIsDamaged) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  testkit::ScriptedUiHook ui;
  const auto mid = Csv("r.mid", kTwoTracks);
  ProjektInfo* p = Own(ImportMidiFile(mid.c_str(), nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(p, nullptr);
  const auto before = Events(p);
  SmfBytes bytes = ReadSmf(mid);
  bytes.resize(bytes.size() - 6);
  WriteSmf(mid, bytes);
  EXPECT_EQ(ImportMidiFile(mid.c_str(), nullptr, p, nullptr, nullptr), nullptr);
  bool reported = false;
  for (const auto& r : ui.records()) reported |= r.text == "Error reading MIDI file.";
  EXPECT_TRUE(reported);
  const auto after = Events(p);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].message, before[i].message);
  // A new import of the damaged file goes on with the tracks read whole.
  ProjektInfo* partial = Own(ImportMidiFile(mid.c_str(), nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(Events(partial).size(), 2u);  // the "Bass" track only
}

}  // namespace

// Writing MIDI source projects as Standard MIDI Files, read back by midicsv,
// mido and timidity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "MIDI/Midi1.h"
#include "MIDI/SmfExport.h"
#include "MIDI/TempoMap.h"
#include "arranger/model/MarkerEntries.h"
#include "tests/MIDI/MidiTestProject.h"
#include "tests/MIDI/SmfTestFiles.h"
#include "tests/kit/ScriptedUiHook.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::vector<std::vector<std::string>> rowsOf(const Rows& rows, const std::string& kind) {
  Rows out;
  for (const auto& r : rows)
    if (r.size() > 2 && r[2] == kind) out.push_back(r);
  return out;
}

class SmfExportTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  testkit::ScriptedUiHook ui;
  MidiSource source;
  void SetUp() override {
    ClearSysExList(&source.p->sysExList);
    std::snprintf(source.p->pi_Name, kPathBytes, "%s", "Tune.mid");
  }
  // Note pairs at quarter positions (120 BPM: half a second per quarter).
  void notes(std::initializer_list<std::tuple<double, int, int, uint16_t>> list) {
    std::vector<MidiEvent> events;
    for (const auto& [quarter, key, length, tag] : list) {
      MidiEvent on = NoteEvent(quarter * 0.5, NoteOn(0, key, 100), tag);
      on.quarterPos = quarter;
      MidiEvent off = NoteEvent((quarter + length) * 0.5, NoteOff(0, key), tag);
      off.quarterPos = quarter + length;
      events.push_back(on);
      events.push_back(off);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
    source.set(events);
  }
};

TEST_F(SmfExportTest, Format0WithoutArrangement) {
  TESTKIT_REQUIRE_TOOL("midicsv");
  REQUIRE_MIDO();
  notes({{0, 60, 1, 0}, {1.5, 64, 1, 0}, {4, 67, 2, 0}});
  source.p->pi_Tempo = 120.0;
  source.p->pi_TicksPerQuarter = 96;
  const auto path = dir / "tune.mid";
  ASSERT_EQ(WriteMidiFile(path.c_str(), nullptr, source.p, false, 0, 0), 1);
  const SmfBytes bytes = ReadSmf(path);
  const SmfBytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), tempo.begin(), tempo.end()), bytes.end());

  const Rows rows = MidiCsvRows(path);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "0", "Header", "0", "1", "96"}));
  EXPECT_EQ(rowsOf(rows, "Start_track").size(), 1u);
  const Rows tempos = rowsOf(rows, "Tempo");
  ASSERT_EQ(tempos.size(), 1u);
  EXPECT_EQ(tempos[0][3], "500000");
  const Rows seq = rowsOf(rows, "Sequencer_specific");
  ASSERT_EQ(seq.size(), 1u);
  EXPECT_EQ(seq[0][3], "9");
  const std::string corvadyne[] = {"67", "111", "114", "118", "97", "100", "121", "110", "101"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(seq[0][size_t(4 + i)], corvadyne[i]);
  const Rows titles = rowsOf(rows, "Title_t");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0][3], "\"Tune.mid\"");

  // Every event in order, at its tick, for midicsv and for mido alike.
  std::string fromCsv;
  for (const auto& r : rows)
    if (r.size() > 5 && (r[2] == "Note_on_c" || r[2] == "Note_off_c"))
      fromCsv += r[1] + " " + (r[2] == "Note_on_c" ? "on" : "off") + " " + r[4] + "\n";
  EXPECT_EQ(fromCsv, "0 on 60\n96 off 60\n144 on 64\n240 off 64\n384 on 67\n576 off 67\n");
  const std::string fromMido = RunPython(
      "import mido\n"
      "t = 0\n"
      "for m in mido.MidiFile('" + path.string() + "').tracks[0]:\n"
      "    t += m.time\n"
      "    if m.type in ('note_on', 'note_off'):\n"
      "        print(t, 'on' if m.type == 'note_on' and m.velocity else 'off', m.note)\n");
  EXPECT_EQ(fromMido, fromCsv);
  // The source now names the written file.
  EXPECT_STREQ(source.p->pi_Name, "tune.mid");
}

TEST_F(SmfExportTest, Format1HasAMetaTrackAndOneTrackPerSourceTrack) {
  TESTKIT_REQUIRE_TOOL("midicsv");
  MidiVip v(8);
  for (int i = 0; i < 8; ++i) std::snprintf(v.tracks[size_t(i)]->si_Name, kPathBytes, "Track %c", 'A' + i);
  notes({{0, 60, 1, 7}, {0.5, 62, 1, 3}, {2, 64, 1, 7}});
  CursorEntryRequest r;
  r.position = 44100;
  r.name = "";
  r.mode = 1;
  MarkerListEntry* marker = NewCursorEntry(v.vip, r, 0);
  ASSERT_NE(marker, nullptr);
  SetMarkerName(marker, "");
  const auto path = dir / "multi.mid";
  ASSERT_EQ(WriteMidiFile(path.c_str(), v.vip, source.p, false, kMidiExportFormat1, 0), 1);
  const Rows rows = MidiCsvRows(path);
  EXPECT_EQ(rows[0][3], "1");
  EXPECT_EQ(rows[0][4], "3");
  const Rows titles = rowsOf(rows, "Title_t");
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0][0] + titles[0][3], "1\"MetaTrack\"");
  EXPECT_EQ(titles[1][0] + titles[1][3], "2\"Track D\"");
  EXPECT_EQ(titles[2][0] + titles[2][3], "3\"Track H\"");
  const Rows markers = rowsOf(rows, "Marker_t");
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0][3], "\"!\"");
  EXPECT_EQ(markers[0][1], "768");  // one second at 120 BPM, 384 ticks per quarter
  std::string perTrack;
  for (const auto& row : rowsOf(rows, "Note_on_c")) perTrack += row[0] + ":" + row[4] + " ";
  EXPECT_EQ(perTrack, "2:62 3:60 3:64 ");
}

// The tempo map of an arrangement: ramps as steps, the base tempo and
// signature at 0 when no marker stands there.
TEST_F(SmfExportTest, TempoRampsAreWrittenAsSteps) {
  TESTKIT_REQUIRE_TOOL("midicsv");
  struct Case {
    double quarters;
    int interpolationPoints;
    size_t steps;
  } cases[] = {{8, 1, 3}, {4, 0, 2}, {16, 2, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quarters);
    MidiVip v;
    v.vip->pi_Tempo = 100.0;
    v.vip->pi_BeatsPerBar = 3;
    v.vip->pi_BeatUnit = 8;
    InitBaseTempo(v.vip);
    // 100 to 140 BPM: the mean 120 covers the quarters in quarters / 2 seconds.
    MarkerListEntry* m = InsertTempoMarker(v.vip, 0, 0, 100.0);
    MarkerListEntry* n = InsertTempoMarker(v.vip, int64_t(c.quarters * 0.5 * 44100), 0, 140.0);
    ASSERT_TRUE(m && n);
    n->mle_TempoFlags |= kTempoInterpolate;
    TempoRecalcMap(v.vip, 0, nullptr);
    ASSERT_NEAR(n->mle_QuarterPosition, c.quarters, 1e-6);
    notes({{0, 60, 1, 0}});
    const auto path = dir / "ramp.mid";
    ASSERT_EQ(WriteMidiFile(path.c_str(), v.vip, source.p, false, kMidiExportTempoMap, c.interpolationPoints), 1);
    const Rows rows = MidiCsvRows(path);
    const Rows tempos = rowsOf(rows, "Tempo");
    ASSERT_EQ(tempos.size(), c.steps + 2);
    EXPECT_EQ(tempos.front()[1], "0");
    EXPECT_EQ(tempos.front()[3], "600000");
    EXPECT_EQ(tempos.back()[3], std::to_string(int(60000000.0 / 140.0)));
    // The steps rise towards 140 and lie inside the ramp.
    for (size_t i = 1; i + 1 < tempos.size(); ++i) {
      EXPECT_LT(std::atoi(tempos[i][3].c_str()), std::atoi(tempos[i - 1][3].c_str()));
      EXPECT_GT(std::atoi(tempos[i][1].c_str()), 0);
      EXPECT_LT(std::atoi(tempos[i][1].c_str()), int(c.quarters * 384));
    }
    const Rows signatures = rowsOf(rows, "Time_signature");
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_EQ(signatures[0][3] + "/" + signatures[0][4], "3/3");  // 3/8
  }
}

TEST_F(SmfExportTest, ASignatureMarkerAtZeroKeepsTheBaseTempo) {
  TESTKIT_REQUIRE_TOOL("midicsv");
  MidiVip v;
  v.vip->pi_Tempo = 90.0;
  InitBaseTempo(v.vip);
  MarkerListEntry* s = InsertTempoMarker(v.vip, 0, 0, 90.0);
  ASSERT_NE(s, nullptr);
  s->mle_TempoFlags |= kTempoSignature | kTempoSignatureDiffers;
  s->mle_CueId = 6;
  s->mle_Number2 = 8;
  TempoRecalcMap(v.vip, 0, nullptr);
  notes({{0, 60, 1, 0}});
  const auto path = dir / "sig.mid";
  ASSERT_EQ(WriteMidiFile(path.c_str(), v.vip, source.p, false, kMidiExportTempoMap, 0), 1);
  const Rows rows = MidiCsvRows(path);
  const Rows tempos = rowsOf(rows, "Tempo");
  ASSERT_EQ(tempos.size(), 1u);
  EXPECT_EQ(tempos[0][3], "666666");
  const Rows signatures = rowsOf(rows, "Time_signature");
  ASSERT_EQ(signatures.size(), 1u);
  EXPECT_EQ(signatures[0][3] + "/" + signatures[0][4], "6/3");
}

TEST_F(SmfExportTest, TimidityPlaysTheNotesAndNothingBetween) {
  TESTKIT_REQUIRE_TOOL("timidity");
  TESTKIT_REQUIRE_TOOL("sox");
  if (!std::filesystem::exists("/etc/timidity/freepats.cfg")) GTEST_SKIP() << "freepats missing";
  notes({{0, 60, 1, 0}, {6, 64, 1, 0}});
  const auto mid = dir / "play.mid";
  ASSERT_EQ(WriteMidiFile(mid.c_str(), nullptr, source.p, false, 0, 0), 1);
  const auto wav = dir / "play.wav";
  testkit::expectTool({"timidity", "-c", "/etc/timidity/freepats.cfg", "-Ow", "-o", wav.string(), mid.string()});
  auto rms = [&](const char* start, const char* length) {
    const std::string out = testkit::runTool({"sox", wav.string(), "-n", "trim", start, length, "stats"}).output;
    const size_t at = out.find("RMS lev dB");
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + 10);
  };
  EXPECT_GT(rms("0.05", "0.3"), -45.0);  // the first note: quarters 0 to 1
  EXPECT_LT(rms("1.3", "1.5"), -60.0);   // nothing between
  EXPECT_GT(rms("3.05", "0.3"), -45.0);  // the second note: quarters 6 to 7
}

TEST_F(SmfExportTest, FailuresAreReportedAndLeaveNothingBehind) {
  notes({{0, 60, 1, 0}});
  // A folder that does not exist.
  const auto nowhere = dir / "no" / "such.mid";
  EXPECT_EQ(WriteMidiFile(nowhere.c_str(), nullptr, source.p, false, 0, 0), 0);
  bool named = false;
  for (const auto& r : ui.records())
    if (r.text.find(nowhere.string()) != std::string::npos) named = true;
  EXPECT_TRUE(named);
  // A target that cannot be replaced: the temporary file goes again.
  const auto blocked = dir / "blocked.MID";
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_EQ(WriteMidiFile(blocked.c_str(), nullptr, source.p, false, 0, 0), 0);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"blocked.MID"});
  EXPECT_STREQ(source.p->pi_Name, "Tune.mid");
  // No source: nothing at all.
  EXPECT_EQ(WriteMidiFile((dir / "x.mid").c_str(), nullptr, nullptr, false, 0, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.mid"));
}

TEST_F(SmfExportTest, ASourceWithoutEventsGivesTheMetaEventsOnly) {
  TESTKIT_REQUIRE_TOOL("midicsv");
  const auto path = dir / "empty.mid";
  EXPECT_EQ(WriteMidiFile(path.c_str(), nullptr, source.p, false, 0, 0), 0);
  const Rows rows = MidiCsvRows(path);
  EXPECT_EQ(rowsOf(rows, "Tempo").size(), 1u);
  EXPECT_TRUE(rowsOf(rows, "Title_t").empty());
}

TEST_F(SmfExportTest, OverwriteQuestion) {
  notes({{0, 60, 1, 0}});
  const auto path = dir / "keep.MID";
  WriteSmf(path, SmfBytes{1, 2, 3});
  ui.queueRequesterAnswer(1);  // the second button: cancel
  EXPECT_EQ(WriteMidiFile(path.c_str(), nullptr, source.p, true, 0, 0), 0);
  EXPECT_EQ(ReadSmf(path), (SmfBytes{1, 2, 3}));
  ui.queueRequesterAnswer(0);
  EXPECT_EQ(WriteMidiFile(path.c_str(), nullptr, source.p, true, 0, 0), 1);
  EXPECT_GT(ReadSmf(path).size(), 20u);
}

}  // namespace

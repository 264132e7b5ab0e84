// The Standard MIDI File stream layer: opening (header, divisions, chunk
// layout), reading events and meta events, writing with running status and
// joined SysEx blocks, the file summary, checked against midicsv and mido.
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/SmfStream.h"
#include "tests/MIDI/SmfTestFiles.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes the heap holds for the program now.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

class SmfStreamTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  SysExList sysEx{};
  void SetUp() override { ClearSysExList(&sysEx); }
  void TearDown() override { FreeSysExList(&sysEx); }

  std::filesystem::path file(const std::string& name, const SmfBytes& bytes) {
    const auto p = dir / name;
    WriteSmf(p, bytes);
    return p;
  }
  std::vector<SmfEvent> readAll(SmfFile* f, int track, SysExList* list) {
    std::vector<SmfEvent> out(64);
    std::vector<SmfEvent> all;
    for (;;) {
      const int n = SmfReadTrackEvents(f, track, out.data(), int(out.size()), list);
      all.insert(all.end(), out.begin(), out.begin() + n);
      if (n < int(out.size())) break;
    }
    return all;
  }
};

SmfBytes simpleTrack() {
  return TrackBytes().ev(0, {0x90, 60, 100}).ev(96, {0x80, 60, 0}).end().chunk();
}

TEST_F(SmfStreamTest, DivisionWordsAndRefusedFrameRates) {
  struct Case {
    uint16_t word;
    int division;  // -1: the file is refused
  } cases[] = {
      {480, 480},
      {0xE728, 500},                      // -25 fps, 40 ticks per frame
      {uint16_t(0xE800 | 24), 287},       // -24 fps, 24 ticks: 12000000 / 41667
      {uint16_t(0xE300 | 30), 449},       // -29 (29.97): 30 * 500000 / 33367
      {uint16_t(0xE200 | 10), 150},       // -30
      {uint16_t(0xE600 | 40), -1},        // -26 has no frame duration
      {uint16_t(0x8000 | 40), -1},
  };
  for (const Case& c : cases) {
    const auto p = file("d.mid", Join({SmfHeader(0, 1, c.word), simpleTrack()}));
    SmfFile* f = nullptr;
    int format = -1;
    const int tracks = SmfOpen(&f, p.c_str(), &format, 'r');
    if (c.division < 0) {
      EXPECT_EQ(tracks, -1) << std::hex << c.word;
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_EQ(tracks, 1) << std::hex << c.word;
    EXPECT_EQ(SmfGetDivision(f), c.division) << std::hex << c.word;
    EXPECT_EQ(SmfSetDivision(f, 96), 0);  // read mode keeps it
    EXPECT_EQ(SmfGetDivision(f), c.division);
    SmfClose(&f);
    EXPECT_EQ(f, nullptr);
  }
}

TEST_F(SmfStreamTest, OpenRefusesWhatIsNoMidiFile) {
  const auto text = file("t.mid", SmfBytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'});
  const auto shortHeader = file("s.mid", SmfChunk("MThd", {0, 1}));
  const auto empty = file("e.mid", {});
  for (const auto& p : {text, shortHeader, empty, dir / "missing.mid"}) {
    SmfFile* f = reinterpret_cast<SmfFile*>(1);
    int format = 0;
    EXPECT_EQ(SmfOpen(&f, p.c_str(), &format, 'r'), -1) << p;
    EXPECT_EQ(f, nullptr);
  }
  SmfFile* f = nullptr;
  EXPECT_EQ(SmfOpen(&f, (dir / "x.mid").c_str(), nullptr, 'a'), -1);
}

TEST_F(SmfStreamTest, TracksTheHeaderPromisesBeyondTheFileCostNoBuffers) {
  // 65535 tracks promised, one in the file: the count stands, the missing
  // tracks are empty, and the open allocates no buffer for them.
  const auto p = file("many.mid", Join({SmfHeader(1, 65535, 96), simpleTrack()}));
  const size_t before = heapInUse();
  SmfFile* f = nullptr;
  int format = -1;
  ASSERT_EQ(SmfOpen(&f, p.c_str(), &format, 'r'), 65535);
  EXPECT_LT(heapInUse() - before, size_t(16) << 20);
  EXPECT_EQ(readAll(f, 0, &sysEx).size(), 2u);
  EXPECT_TRUE(readAll(f, 65534, &sysEx).empty());
  const uint8_t* text = nullptr;
  int length = -1;
  EXPECT_EQ(SmfReadMetaEvent(f, 9, 3, &text, &length), -1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(SmfRewindTracks(f), 0);
  EXPECT_EQ(readAll(f, 0, &sysEx).size(), 2u);
  SmfClose(&f);
}

TEST_F(SmfStreamTest, Format2OpensAsFormat1) {
  const auto p = file("f2.mid", Join({SmfHeader(2, 2, 96), simpleTrack(), simpleTrack()}));
  SmfFile* f = nullptr;
  int format = 0;
  ASSERT_EQ(SmfOpen(&f, p.c_str(), &format, 'r'), 2);
  EXPECT_EQ(format, 1);
  SmfClose(&f);
}

// RIFF wrappers, foreign chunks between tracks, a chunk tag across the
// first 8192 bytes and a promised track the file lacks.
TEST_F(SmfStreamTest, ChunksAreWalkedByTagAndLength) {
  const SmfBytes smf = Join({SmfHeader(1, 2, 96), simpleTrack(),
                             SmfChunk("XFIH", SmfBytes(8190, 0x90)),  // looks like events
                             TrackBytes().ev(5, {0xC3, 7}).end().chunk()});
  SmfBytes riffBody = {'R', 'M', 'I', 'D'};
  const SmfBytes info = {'I', 'N', 'F', 'O', 3, 0, 0, 0, 'a', 'b', 'c', 0};  // odd size, padded
  riffBody.insert(riffBody.end(), info.begin(), info.end());
  riffBody.insert(riffBody.end(), {'d', 'a', 't', 'a'});
  for (int i = 0; i < 4; ++i) riffBody.push_back(uint8_t(smf.size() >> (8 * i)));
  riffBody.insert(riffBody.end(), smf.begin(), smf.end());
  SmfBytes riff = {'R', 'I', 'F', 'F'};
  for (int i = 0; i < 4; ++i) riff.push_back(uint8_t(riffBody.size() >> (8 * i)));
  riff.insert(riff.end(), riffBody.begin(), riffBody.end());

  for (const auto& p : {file("plain.mid", smf), file("wrapped.rmi", riff)}) {
    SmfFile* f = nullptr;
    int format = 0;
    ASSERT_EQ(SmfOpen(&f, p.c_str(), &format, 'r'), 2) << p;
    const auto t0 = readAll(f, 0, nullptr);
    ASSERT_EQ(t0.size(), 2u);
    EXPECT_EQ(t0[1].delta, 96);
    const auto t1 = readAll(f, 1, nullptr);
    ASSERT_EQ(t1.size(), 1u) << p;
    EXPECT_EQ(t1[0].status, 0xC3);
    EXPECT_EQ(t1[0].data1, 7);
    EXPECT_EQ(t1[0].delta, 5);
    SmfClose(&f);
  }

  // The header promises three tracks: the third is empty, not the second again.
  const auto missing = file("missing.mid", Join({SmfHeader(1, 3, 96), simpleTrack(),
                                                  TrackBytes().ev(0, {0xC1, 2}).end().chunk()}));
  SmfFile* f = nullptr;
  int format = 0;
  ASSERT_EQ(SmfOpen(&f, missing.c_str(), &format, 'r'), 3);
  EXPECT_EQ(readAll(f, 1, nullptr).size(), 1u);
  EXPECT_TRUE(readAll(f, 2, nullptr).empty());
  SmfClose(&f);
}

TEST_F(SmfStreamTest, TruncatedTrackEndsAtTheEndOfTheFile) {
  SmfBytes bytes = Join({SmfHeader(0, 1, 96),
                         SmfChunk("MTrk", TrackBytes().ev(0, {0x90, 60, 100}).ev(10, {0x90, 62, 100}).b,
                                  100000)});
  bytes.pop_back();  // the second note loses its velocity
  const auto p = file("cut.mid", bytes);
  SmfFile* f = nullptr;
  int format = 0;
  ASSERT_EQ(SmfOpen(&f, p.c_str(), &format, 'r'), 1);
  const auto events = readAll(f, 0, nullptr);
  ASSERT_GE(events.size(), 1u);
  EXPECT_EQ(events[0].data1, 60);
  SmfEvent more;
  EXPECT_EQ(SmfReadTrackEvents(f, 0, &more, 1, nullptr), 0);
  SmfClose(&f);
}

TEST_F(SmfStreamTest, RunningStatusAndMetaEventsMoveTheirTimeOn) {
  const auto p = file("rs.mid", Join({SmfHeader(0, 1, 96),
                                       TrackBytes()
                                           .ev(0, {0x90, 60, 100})
                                           .ev(10, {62, 90})         // running status
                                           .text(7, 1, "comment")    // skipped, time carried
                                           .ev(3, {0xC0, 5})
                                           .ev(1, {6})               // one data byte
                                           .end()
                                           .chunk()}));
  SmfFile* f = nullptr;
  int format = 0;
  ASSERT_EQ(SmfOpen(&f, p.c_str(), &format, 'r'), 1);
  const auto e = readAll(f, 0, nullptr);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1].status, 0x90);
  EXPECT_EQ(e[1].data1, 62);
  EXPECT_EQ(e[1].data2, 90);
  EXPECT_EQ(e[2].delta, 10);  // 7 of the comment + 3
  EXPECT_EQ(e[3].status, 0xC0);
  EXPECT_EQ(e[3].data1, 6);
  EXPECT_EQ(e[3].data2, 0);
  SmfClose(&f);
}

TEST_F(SmfStreamTest, SysExArrivesInBlocksAndIsWrittenBackWhole) {
  TESTKIT_REQUIRE_TOOL("midicsv");
  SmfBytes body(2500);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i % 100);
  body.back() = 0xF7;
  const auto in = file("sx.mid", Join({SmfHeader(0, 1, 96),
                                        TrackBytes().sysex(4, 0xF0, body).ev(0, {0x90, 1, 1}).end().chunk()}));
  SmfFile* f = nullptr;
  int format = 0;
  ASSERT_EQ(SmfOpen(&f, in.c_str(), &format, 'r'), 1);
  const auto e = readAll(f, 0, &sysEx);
  SmfClose(&f);
  ASSERT_EQ(e.size(), 4u);
  const int lengths[] = {1024, 1024, 453};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(e[size_t(i)].status, i == 0 ? 0xF0 : 0xF0);
    const int32_t id = e[size_t(i)].data1 | e[size_t(i)].data2 << 8 | e[size_t(i)].data3 << 16;
    SysExEntry* entry = FindSysEx(&sysEx, id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->length, lengths[i]);
  }
  EXPECT_EQ(e[0].delta, 4);
  EXPECT_EQ(e[1].delta, 0);
  const int32_t firstId = e[0].data1 | e[0].data2 << 8;
  EXPECT_EQ(FindSysEx(&sysEx, firstId)->data[0], 0xF0);
  EXPECT_EQ(FindSysEx(&sysEx, firstId)->data[1], 0);

  const auto out = dir / "sx-out.mid";
  SmfFile* w = nullptr;
  format = 0;
  ASSERT_EQ(SmfOpen(&w, out.c_str(), &format, 'w'), 0);
  SmfSetDivision(w, 96);
  EXPECT_EQ(SmfWriteTrackEvents(w, 0, e.data(), int(e.size()), &sysEx), int(e.size()));
  ASSERT_EQ(SmfClose(&w), 0);
  // The written message is the original, byte for byte.
  const SmfBytes written = ReadSmf(out);
  const SmfBytes original = ReadSmf(in);
  EXPECT_EQ(written, original);
  int sysexRows = 0;
  for (const auto& row : MidiCsvRows(out))
    if (row.size() > 3 && row[2] == "System_exclusive") {
      ++sysexRows;
      EXPECT_EQ(row[3], "2500");
    }
  EXPECT_EQ(sysexRows, 1);
}

TEST_F(SmfStreamTest, AFullBlockEndingTheMessageIsWrittenComplete) {
  SysExEntry* a = AddSysEx(&sysEx, 1024, 1, 0);
  a->data[0] = 0xF0;
  for (int i = 1; i < 1023; ++i) a->data[i] = 1;
  a->data[1023] = 0xF7;
  SysExEntry* b = AddSysEx(&sysEx, 3, 2, 0);
  b->data[0] = 0xF0;
  b->data[1] = 2;
  b->data[2] = 0xF7;
  const auto out = dir / "full.mid";
  SmfFile* w = nullptr;
  int format = 0;
  ASSERT_EQ(SmfOpen(&w, out.c_str(), &format, 'w'), 0);
  const SmfEvent e[] = {{0, 0xF0, 1, 0, 0}, {5, 0xF0, 2, 0, 0}};
  SmfWriteTrackEvents(w, 0, e, 2, &sysEx);
  ASSERT_EQ(SmfClose(&w), 0);
  SmfFile* f = nullptr;
  ASSERT_EQ(SmfOpen(&f, out.c_str(), &format, 'r'), 1);
  SysExList back{};
  ClearSysExList(&back);
  const auto events = readAll(f, 0, &back);
  SmfClose(&f);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].delta, 5);
  ListNode* n = ListFirst(&back.list);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(reinterpret_cast<SysExEntry*>(n)->length, 1024);
  FreeSysExList(&back);
}

TEST_F(SmfStreamTest, LongMetaEventIsCutAndTheSearchGoesOn) {
  const std::string longText(2000, 'x');
  const auto p = file("meta.mid", Join({SmfHeader(0, 1, 96), TrackBytes()
                                                                  .text(10, 1, longText)
                                                                  .ev(5, {0x90, 60, 1})
                                                                  .text(20, 1, "second")
                                                                  .end()
                                                                  .chunk()}));
  SmfFile* f = nullptr;
  int format = 0;
  ASSERT_EQ(SmfOpen(&f, p.c_str(), &format, 'r'), 1);
  const uint8_t* data = nullptr;
  int length = 0;
  EXPECT_EQ(SmfReadMetaEvent(f, 0, 1, &data, &length), 10);
  EXPECT_EQ(length, 1024);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data)), std::string(1023, 'x'));
  EXPECT_EQ(SmfReadMetaEvent(f, 0, 1, &data, &length), 35);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data)), "second");
  EXPECT_EQ(SmfReadMetaEvent(f, 0, 1, &data, &length), -1);
  EXPECT_EQ(SmfReadMetaEvent(f, 0, 1, &data, &length), -1);
  // The sequential reader was not disturbed and the rewind starts over.
  const auto e = readAll(f, 0, nullptr);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].delta, 15);
  SmfRewindTracks(f);
  EXPECT_EQ(SmfReadMetaEvent(f, 0, 1, &data, &length), 10);
  SmfClose(&f);
}

TEST_F(SmfStreamTest, WriterBytes) {
  const auto out = dir / "w.mid";
  SmfFile* w = nullptr;
  int format = 0;
  ASSERT_EQ(SmfOpen(&w, out.c_str(), &format, 'w'), 0);
  EXPECT_EQ(SmfSetDivision(w, 384), 384);
  const uint8_t tempo[3] = {0x07, 0xA1, 0x20};
  EXPECT_EQ(SmfWriteMetaEvent(w, 0, 0x51, tempo, 0), 0);
  const SmfEvent notes[] = {{0, 0x90, 60, 100, 0}, {10, 0x90, 62, 100, 0}, {0, 0, 0x07, 0xA1, 0x20},
                            {2, 0x90, 64, 0, 0}};
  EXPECT_EQ(SmfWriteTrackEvents(w, 0, notes, 4, nullptr), 4);
  // A new track index closes the chunk, even with no events.
  EXPECT_EQ(SmfWriteTrackEvents(w, 1, nullptr, 0, nullptr), 0);
  const SmfEvent again[] = {{0, 0x90, 1, 2, 0}};
  SmfWriteTrackEvents(w, 2, again, 1, nullptr);
  ASSERT_EQ(SmfClose(&w), 0);
  const SmfBytes expected =
      Join({SmfHeader(1, 3, 384),
            SmfChunk("MTrk", {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo
                              0x00, 0x90, 60, 100,                      // status written
                              10, 62, 100,                              // same status: once
                              0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo event
                              2, 64, 0,                                 // still running
                              0x00, 0xFF, 0x2F, 0x00}),
            SmfChunk("MTrk", {0x00, 0xFF, 0x2F, 0x00}),
            SmfChunk("MTrk", {0x00, 0x90, 1, 2, 0x00, 0xFF, 0x2F, 0x00})});
  EXPECT_EQ(ReadSmf(out), expected);
}

TEST_F(SmfStreamTest, WritingReplacesTheTargetOnlyWhenDone) {
  const auto target = dir / "old.mid";
  WriteSmf(target, SmfBytes(5000, 0xAB));  // longer than what is written
  SmfFile* w = nullptr;
  int format = 0;
  ASSERT_EQ(SmfOpen(&w, target.c_str(), &format, 'w'), 0);
  const SmfEvent e = {0, 0x90, 60, 100, 0};
  SmfWriteTrackEvents(w, 0, &e, 1, nullptr);
  // Until closed, the old file stands.
  EXPECT_EQ(std::filesystem::file_size(target), 5000u);
  ASSERT_EQ(SmfClose(&w), 0);
  EXPECT_EQ(ReadSmf(target), Join({SmfHeader(0, 1, 480),
                                   SmfChunk("MTrk", {0, 0x90, 60, 100, 0, 0xFF, 0x2F, 0})}));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"old.mid"});

  SmfFile* bad = nullptr;
  EXPECT_EQ(SmfOpen(&bad, (dir / "no-such-folder" / "x.mid").c_str(), &format, 'w'), -1);
  EXPECT_EQ(bad, nullptr);
}

TEST_F(SmfStreamTest, FileSummaryAgreesWithMidicsvAndMido) {
  TESTKIT_REQUIRE_TOOL("csvmidi");
  TESTKIT_REQUIRE_TOOL("midicsv");
  REQUIRE_MIDO();
  const auto mid = dir / "song.mid";
  CsvToMidi(dir / "song.csv", mid,
            "0, 0, Header, 1, 3, 480\n"
            "1, 0, Start_track\n"
            "1, 0, Tempo, 400000\n"
            "1, 1920, Tempo, 600000\n"
            "1, 1920, End_track\n"
            "2, 0, Start_track\n"
            "2, 0, Note_on_c, 0, 60, 100\n"
            "2, 480, Note_on_c, 0, 60, 0\n"
            "2, 960, Note_on_c, 0, 62, 90\n"
            "2, 1440, Note_off_c, 0, 62, 0\n"
            "2, 3000, Control_c, 0, 7, 100\n"
            "2, 3000, End_track\n"
            "3, 0, Start_track\n"
            "3, 10, Note_on_c, 9, 36, 127\n"
            "3, 20, Note_on_c, 9, 36, 0\n"
            "3, 2500, Note_on_c, 9, 38, 1\n"
            "3, 2600, End_track\n"
            "0, 0, End_of_file\n");
  int csvNotes = 0;
  for (const auto& row : MidiCsvRows(mid))
    if (row.size() > 5 && row[2] == "Note_on_c" && std::atoi(row[5].c_str()) > 0) ++csvNotes;
  ASSERT_EQ(csvNotes, 4);
  MidiFileInfo info{};
  info.reserved = 0xDEADBEEF;
  ASSERT_EQ(GetMidiFileInfo(mid.c_str(), &info), 1);
  EXPECT_EQ(info.noteCount, csvNotes);
  EXPECT_EQ(info.trackCount, 3);
  EXPECT_DOUBLE_EQ(info.tempo, 150.0);
  EXPECT_EQ(info.reserved, 0xDEADBEEFu);
  const std::string length = RunPython("import mido; print(round(mido.MidiFile('" + mid.string() +
                                       "').length * 1000.0, 3))");
  EXPECT_NEAR(info.lengthMs, std::atof(length.c_str()), 1.0) << length;

  MidiFileInfo none{};
  EXPECT_EQ(GetMidiFileInfo(nullptr, &none), 0);
  EXPECT_EQ(GetMidiFileInfo(mid.c_str(), nullptr), 0);
  WriteSmf(dir / "junk.mid", SmfBytes(100, 0x42));
  EXPECT_EQ(GetMidiFileInfo((dir / "junk.mid").c_str(), &none), 0);
}

TEST(SmfSourceTags, CollectsTheLowBytes) {
  MidiEvent e[3] = {};
  e[0].sourceTag = 7;
  e[1].sourceTag = 0x8003;  // deleted events count too
  e[2].sourceTag = 7;
  std::set<uint8_t> tags = {99};
  CollectSourceTags(e, 3, &tags);
  EXPECT_EQ(tags, (std::set<uint8_t>{3, 7}));
}

}  // namespace

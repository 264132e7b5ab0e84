// The track reader of the import: events and meta events of every track,
// SysEx packets, the tempo list, and what it does with damaged files.
#include <gtest/gtest.h>

#include "MIDI/Midi1.h"
#include "MIDI/SmfTrackReader.h"
#include "tests/MIDI/SmfTestFiles.h"

namespace {

class SmfTrackReaderTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  SysExList sysEx{};
  TMFI reader;
  void SetUp() override { ClearSysExList(&sysEx); }
  void TearDown() override {
    if (reader.file) std::fclose(reader.file);
    FreeSysExList(&sysEx);
  }
  // Reads the header and every track; false when any read failed.
  bool read(const SmfBytes& bytes) {
    const auto p = dir / "r.mid";
    WriteSmf(p, bytes);
    reader.file = std::fopen(p.c_str(), "rb");
    reader.sysExList = &sysEx;
    if (!reader.file || !ReadSmfHeader(reader)) return false;
    bool ok = true;
    for (uint32_t i = 0; i < reader.trackCount; ++i) ok = ReadSmfTrack(reader) && ok;
    return ok;
  }
};

TEST_F(SmfTrackReaderTest, EventsMetaEventsAndRunningStatus) {
  const std::string longText(300, 't');
  ASSERT_TRUE(read(Join({SmfHeader(0, 1, 96), TrackBytes()
                                                 .ev(0, {0x90, 0x3C, 0x40})
                                                 .ev(48, {0x3E, 0x40})
                                                 .text(0, 3, longText)
                                                 .ev(48, {0xC2, 9})
                                                 .ev(0, {0xF2, 1, 2})
                                                 .end(96)
                                                 .chunk()})));
  ASSERT_EQ(reader.tracks.size(), 1u);
  const SMFTrack& t = reader.tracks[0];
  ASSERT_EQ(t.events.size(), 4u);
  EXPECT_EQ(t.events[1].status, 0x90);
  EXPECT_EQ(t.events[1].data1, 0x3E);
  EXPECT_EQ(t.events[1].data2, 0x40);
  EXPECT_DOUBLE_EQ(t.events[1].quarterPos, 0.5);
  EXPECT_EQ(t.events[2].status, 0xC2);
  EXPECT_EQ(t.events[2].data2, 0);
  EXPECT_DOUBLE_EQ(t.events[2].quarterPos, 1.0);
  EXPECT_EQ(t.events[3].data1, 1);
  EXPECT_EQ(t.events[3].data2, 2);
  ASSERT_EQ(t.metaEvents.size(), 2u);
  EXPECT_EQ(t.metaEvents[0].text, longText);
  EXPECT_EQ(t.metaEvents[0].metaLength, 44);  // 300 & 0xFF
  EXPECT_EQ(t.metaEvents[1].metaType, 0x2F);  // the end of track is kept
  EXPECT_DOUBLE_EQ(t.metaEvents[1].quarterPos, 2.0);
  EXPECT_EQ(reader.channelEventCount, 4);
}

TEST_F(SmfTrackReaderTest, SysExMessagesAndPackets) {
  ASSERT_TRUE(read(Join({SmfHeader(0, 1, 96), TrackBytes()
                                                 .sysex(0, 0xF0, {1, 2, 3, 4, 5, 6})
                                                 .sysex(10, 0xF7, {7, 8, 0xF7})
                                                 .sysex(10, 0xF0, {0x41, 0xF7})
                                                 .end()
                                                 .chunk()})));
  const SMFTrack& t = reader.tracks[0];
  ASSERT_EQ(t.events.size(), 3u);
  ASSERT_EQ(reader.sysExCount, 3);
  const int expected[] = {7, 3, 3};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.events[i].status, 0xF0);
    const int32_t id = t.events[i].data1 | t.events[i].data2 << 8 | t.events[i].data3 << 16;
    SysExEntry* e = FindSysEx(&sysEx, id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->length, expected[i]);
  }
  EXPECT_EQ(FindSysEx(&sysEx, t.events[0].data1)->data[0], 0xF0);
  EXPECT_EQ(FindSysEx(&sysEx, t.events[1].data1)->data[0], 7);  // a packet has no status byte
  EXPECT_EQ(t.sysExState, 0);

  // An unterminated message leaves the state inside it.
  TMFI second;
  second.sysExList = nullptr;  // without a list nothing is stored
  WriteSmf(dir / "u.mid", Join({SmfHeader(0, 1, 96),
                                TrackBytes().sysex(0, 0xF0, {1, 2}).ev(0, {0x90, 1, 1}).end().chunk()}));
  second.file = std::fopen((dir / "u.mid").c_str(), "rb");
  ASSERT_TRUE(ReadSmfHeader(second));
  ASSERT_TRUE(ReadSmfTrack(second));
  std::fclose(second.file);
  ASSERT_EQ(second.tracks[0].events.size(), 1u);
  EXPECT_EQ(second.tracks[0].events[0].status, 0x90);
  EXPECT_EQ(second.tracks[0].sysExState, 1);
}

TEST_F(SmfTrackReaderTest, TempoListAndFirstTempo) {
  ASSERT_TRUE(read(Join({SmfHeader(1, 2, 480),
                         TrackBytes().tempo(480, 0).tempo(480, 500000).tempo(960, 250000).end().chunk(),
                         TrackBytes().ev(0, {0x90, 1, 1}).end().chunk()})));
  EXPECT_EQ(reader.firstTempo, 120);
  ASSERT_EQ(reader.tracks[0].metaEvents.size(), 4u);  // the zero tempo stays a meta event
  std::vector<SmfTempoEntry> list;
  BuildSmfTempoList(reader, list, 100.0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].tick, 0);
  EXPECT_DOUBLE_EQ(list[0].tempo, 100.0);
  EXPECT_EQ(list[1].tick, 960);
  EXPECT_DOUBLE_EQ(list[1].tempo, 120.0);
  EXPECT_DOUBLE_EQ(list[1].seconds, 960 * 60.0 / (480 * 100.0));
  EXPECT_EQ(list[2].tick, 1920);
  EXPECT_DOUBLE_EQ(list[2].seconds, list[1].seconds + 960 * 60.0 / (480 * 120.0));
  size_t cursor = 0;
  EXPECT_DOUBLE_EQ(SmfTempoTicksToSeconds(480, list, &cursor), 0.6);
  EXPECT_DOUBLE_EQ(SmfTempoTicksToSeconds(2400, list, &cursor),
                   list[2].seconds + 480 * 60.0 / (480 * 240.0));
  EXPECT_EQ(cursor, 3u);
}

TEST_F(SmfTrackReaderTest, TempoAtZeroReplacesTheDefault) {
  ASSERT_TRUE(read(Join({SmfHeader(0, 1, 96), TrackBytes().tempo(0, 600000).end().chunk()})));
  std::vector<SmfTempoEntry> list;
  BuildSmfTempoList(reader, list, 120.0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_DOUBLE_EQ(list[0].tempo, 100.0);
}

TEST_F(SmfTrackReaderTest, DamagedFilesEndTheReading) {
  struct Case {
    const char* what;
    SmfBytes bytes;
    size_t eventsKept;
  };
  SmfBytes cut = Join({SmfHeader(0, 1, 96), TrackBytes().ev(0, {0x90, 60, 1}).ev(0, {0x90, 61, 1}).chunk()});
  cut.resize(cut.size() - 1);
  SmfBytes varLenCut = Join({SmfHeader(0, 1, 96), TrackBytes().ev(0, {0x90, 60, 1}).chunk()});
  varLenCut.insert(varLenCut.end(), {0x81, 0x82});  // delta bytes still continuing
  varLenCut[SmfHeader(0, 1, 96).size() + 7] = uint8_t(4 + 2);
  const Case cases[] = {
      {"chunk cut short", cut, 1},
      {"delta cut off", varLenCut, 1},
      {"SysEx longer than its chunk",
       Join({SmfHeader(0, 1, 96),
             SmfChunk("MTrk", Join({TrackBytes().ev(0, {0x90, 60, 1}).b, {0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}}))}),
       2},
      {"meta longer than its chunk",
       Join({SmfHeader(0, 1, 96),
             SmfChunk("MTrk", Join({TrackBytes().ev(0, {0x90, 60, 1}).b, {0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}}))}),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMFI r;
    r.sysExList = &sysEx;
    WriteSmf(dir / "bad.mid", c.bytes);
    r.file = std::fopen((dir / "bad.mid").c_str(), "rb");
    ASSERT_TRUE(ReadSmfHeader(r));
    EXPECT_FALSE(ReadSmfTrack(r));
    std::fclose(r.file);
    EXPECT_FALSE(r.error.empty());
    ASSERT_EQ(r.tracks.size(), 1u);
    EXPECT_EQ(r.tracks[0].events.size(), c.eventsKept);
    // No SysEx body was sized from the absurd length.
    for (ListNode* n = ListFirst(&sysEx.list); n; n = ListNext(n))
      EXPECT_LE(reinterpret_cast<SysExEntry*>(n)->length, 3);
  }
}

TEST_F(SmfTrackReaderTest, HeaderLayouts) {
  // A longer header is passed over; other chunks are skipped; SMPTE works.
  SmfBytes header = SmfHeader(1, 2, 0xE728);
  header[7] = 8;
  header.insert(header.end(), {0, 0});
  ASSERT_TRUE(read(Join({header, SmfChunk("junk", {1, 2, 3}), TrackBytes().end().chunk(),
                         TrackBytes().ev(0, {0x90, 1, 1}).end().chunk()})));
  EXPECT_EQ(reader.division, 500u);
  ASSERT_EQ(reader.tracks.size(), 2u);
  EXPECT_EQ(reader.tracks[1].events.size(), 1u);

  TMFI refused;
  WriteSmf(dir / "smpte.mid", Join({SmfHeader(0, 1, 0xE528), TrackBytes().end().chunk()}));
  refused.file = std::fopen((dir / "smpte.mid").c_str(), "rb");
  EXPECT_FALSE(ReadSmfHeader(refused));
  std::fclose(refused.file);
}

}  // namespace

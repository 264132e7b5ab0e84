// The mega-mix export: the passes from the range's first track, files
// numbered by pass, tracks without objects and passes past the last track
// skipped, the set-up file's records, mute and solo restored, and a cancel
// that leaves the project alone.
#include "record/MegaMixExport.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/Lists.h"
#include "core/SampleTime.h"
#include "engine/TrackAudibility.h"
#include "tests/formats/WaveFileChecks.h"
#include "tests/record/TrackBounceSupport.h"

using namespace bouncetest;

namespace {

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The "FMFI" chunks of a set-up file, in file order.
std::vector<std::string> FileRecords(const fs::path& p) {
  const std::string s = ReadAll(p);
  std::vector<std::string> out;
  for (size_t at = s.find("FMFI"); at != std::string::npos; at = s.find("FMFI", at + 4)) {
    const uint32_t size = Le32(s, at + 4);
    if (size == kMegaMixFileRecordBytes && at + 8 + size <= s.size())
      out.push_back(s.substr(at + 8, size));
  }
  return out;
}

std::string TextAt(const std::string& record, size_t at) { return record.c_str() + at; }

int ObjectCount(SampleInfo* track) {
  int n = 0;
  for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o)) ++n;
  return n;
}

class MegaMixExport : public TrackBounceTest {
 protected:
  // `tracks` tracks; the listed ones hold an object over [1000, 7000).
  objrendertest::TestArrangement& tracksWithObjects(int tracks, const std::vector<int>& filled) {
    auto& a = make(tracks, 200000);
    std::snprintf(a.vip->pi_Name, kPathBytes, "%s", "Party.VIP");
    a.vip->pi_Mode = tracks;
    std::snprintf(a.vip->pi_Path, kPathBytes, "%s/", dir.path().c_str());
    for (int i = 0; i < tracks; ++i) {
      a.tracks[i]->si_Identity = 0x4800 + static_cast<uint32_t>(i);
      a.tracks[i]->si_TrackId = i + 1;
    }
    for (int i : filled) {
      ProjektInfo* s = source(30000, 30 * (1 + i), -20);
      s->pi_Flags2 |= kPiFlags2KeepOpen;
      add(i, 1000, 7000, s, 2000);
    }
    return a;
  }
};

TEST_F(MegaMixExport, APassPerTrackFromTheRangesFirstTrackNumberedByThePass) {
  TESTKIT_REQUIRE_TOOL("soxi");
  // Track 5 is empty; tracks 3 to 10 take part.
  auto& a = tracksWithObjects(12, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11});
  a.tracks[1]->si_TrackFlags |= kTrackMute;
  a.tracks[7]->si_TrackFlags |= kTrackSolo;
  a.vip->pi_RangeInfo.ri_Left = 500;
  a.vip->pi_RangeInfo.ri_Right = 8500;
  a.vip->pi_RangeInfo.ri_StartChannel = 3;
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "Party.mks"});
  EXPECT_EQ(ExportMegaMix(a.vip), 1);
  const std::vector<int> passes = {0, 1, 3, 4, 5, 6, 7};  // pass 2 is the empty track 5
  for (int pass = 0; pass < 8; ++pass) {
    char name[32];
    std::snprintf(name, sizeof name, "Party%02d.wav", pass);
    const bool made = std::find(passes.begin(), passes.end(), pass) != passes.end();
    EXPECT_EQ(fs::exists(dir / name), made) << name;
    if (!made) continue;
    EXPECT_EQ(Soxi("-s", dir / name), "8000") << name;
    // Only the pass's own track sounds (the solo of track 7 does not
    // silence the others): the level follows that track's source.
    const int track = 3 + pass;
    const double level = formatstest::SoxMaxAmplitude((dir / name).string());
    EXPECT_NEAR(level / (1 + track), formatstest::SoxMaxAmplitude((dir / "Party00.wav").string()) / 4,
                0.002)
        << name;
  }
  EXPECT_FALSE(fs::exists(dir / "Party08.wav"));
  // Each bounced track now holds the one object of its bounce at the span
  // start; the others keep theirs.
  for (int t = 0; t < 12; ++t) {
    SCOPED_TRACE(t);
    ASSERT_EQ(ObjectCount(a.tracks[t]), t == 5 ? 0 : 1);
    auto* o = reinterpret_cast<PlayListEntry*>(ListFirst(&a.tracks[t]->si_Objects));
    if (!o) continue;
    if (t >= 3 && t <= 10) {
      EXPECT_EQ(o->ple_StartZeit, 500);
      ASSERT_NE(o->ple_Project, nullptr);
      EXPECT_EQ(o->ple_Project->pi_Length, 8000);
    } else {
      EXPECT_EQ(o->ple_StartZeit, 1000);
    }
  }
  // Mute and solo come back; the range is cleared.
  for (int t = 0; t < 12; ++t)
    EXPECT_EQ(a.tracks[t]->si_TrackFlags & (kTrackMute | kTrackSolo),
              t == 1 ? kTrackMute : t == 7 ? kTrackSolo : 0u)
        << t;
  EXPECT_EQ(a.vip->pi_RangeInfo.ri_Left, a.vip->pi_RangeInfo.ri_Right);
  // The set-up file: one record per pass slot, empty where no file was made.
  const std::vector<std::string> records = FileRecords(dir / "Party.mks");
  ASSERT_EQ(records.size(), static_cast<size_t>(kMegaMixTracks));
  for (int pass = 0; pass < kMegaMixTracks; ++pass) {
    SCOPED_TRACE(pass);
    const std::string& r = records[pass];
    const bool made = std::find(passes.begin(), passes.end(), pass) != passes.end();
    if (!made) {
      EXPECT_EQ(r, std::string(kMegaMixFileRecordBytes, '\0'));
      continue;
    }
    char name[32];
    std::snprintf(name, sizeof name, "Party%02d.wav", pass);
    const std::string path = (dir / name).string();
    EXPECT_EQ(TextAt(r, 0), name);
    EXPECT_EQ(TextAt(r, 260), path);
    EXPECT_EQ(Le32(r, 580), 3u);
    EXPECT_EQ(Le32(r, 844), static_cast<uint32_t>(SamplesToMs64(a.vip, 8000)));
    EXPECT_EQ(TextAt(r, 1008), path);
  }
}

TEST_F(MegaMixExport, PassesPastTheLastTrackAreSkippedAndACancelChangesNothing) {
  TESTKIT_REQUIRE_TOOL("soxi");
  auto& a = tracksWithObjects(5, {0, 1, 2, 3, 4});
  a.vip->pi_RangeInfo.ri_Left = 0;
  a.vip->pi_RangeInfo.ri_Right = 9000;
  a.vip->pi_RangeInfo.ri_StartChannel = 3;
  {
    testkit::ScriptedUiHook ui;
    ui.queueFileAnswer({});  // cancelled
    EXPECT_EQ(ExportMegaMix(a.vip), 0);
  }
  EXPECT_EQ(a.vip->pi_RangeInfo.ri_Right, 9000);
  EXPECT_EQ(ObjectCount(a.tracks[3]), 1);
  EXPECT_EQ(reinterpret_cast<PlayListEntry*>(ListFirst(&a.tracks[3]->si_Objects))->ple_StartZeit,
            1000);
  EXPECT_TRUE(files(".mks").empty());
  {
    testkit::ScriptedUiHook ui;
    ui.queueFileAnswer({dir / "Small.mks"});
    EXPECT_EQ(ExportMegaMix(a.vip), 1);
  }
  // Tracks 3 and 4 only: no bounce with every track muted.
  EXPECT_EQ(files(".wav"), (std::vector<std::string>{"Small00.wav", "Small01.wav"}));
  EXPECT_EQ(Soxi("-s", dir / "Small01.wav"), "9000");
  const std::vector<std::string> records = FileRecords(dir / "Small.mks");
  ASSERT_EQ(records.size(), static_cast<size_t>(kMegaMixTracks));
  EXPECT_EQ(TextAt(records[1], 0), "Small01.wav");
  EXPECT_EQ(records[2], std::string(kMegaMixFileRecordBytes, '\0'));
}

}  // namespace

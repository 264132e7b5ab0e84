// Marker entries in position order, CD marks and their numbering, and the
// spacing and ISRC rules of CD track marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger/model/MarkerCdMarks.h"
#include "arranger/model/MarkerEntries.h"
#include "core/Lists.h"
#include "tests/kit/ScriptedUiHook.h"

namespace {

struct Project {
  ProjektInfo* p = AllocProjektRecord();
  Project() {
    p->pi_Kind = kProjektKindVip;
    p->pi_SampleRate = 44100;
    p->pi_Length = 44100 * 600;
  }
  ~Project() { FreeProjektRecord(p); }
  MarkerListEntry* add(int64_t pos, const char* name, uint32_t kind = 0, int mode = 1) {
    MarkerListEntry* m = NewCursorEntry(p, {.position = pos, .name = name, .mode = mode}, 0);
    if (m) m->mle_KindFlags = kind;
    return m;
  }
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n))
      out.push_back(MarkerFromNode(n)->mle_Name);
    return out;
  }
};

TEST(MarkerEntries, NewEntriesGoInPositionOrderAndModeZeroReusesAnEqualOne) {
  Project project;
  project.add(300, "c");
  project.add(100, "a");
  project.add(200, "b");
  project.add(200, "b2");
  // Equal positions keep the order they came in.
  EXPECT_EQ(project.order(), (std::vector<std::string>{"a", "b", "b2", "c"}));
  MarkerListEntry* again = project.add(100, "a", 0, 0);
  EXPECT_STREQ(again->mle_Name, "a");
  EXPECT_EQ(project.p->pi_MarkerCount[0], 4);
  EXPECT_NE(project.add(100, "a", 0, 1), again);
  EXPECT_EQ(project.p->pi_MarkerCount[0], 5);
  EXPECT_EQ(NewCursorEntry(project.p, {.position = 1}, 2), nullptr);

  MarkerListEntry* b = MarkerFromNode(ListNext(ListFirst(&project.p->pi_Markers[0])));
  SelectMarkerEntry(project.p, b);
  EXPECT_EQ(project.p->pi_CurrentEntry, b);
  EXPECT_EQ(project.p->pi_RangeInfo.ri_Left, b->mle_Start);
  EXPECT_EQ(project.p->pi_RangeInfo.ri_Right, b->mle_End);
}

TEST(MarkerCdMarks, SortingNumbersTracksAndTheirSubIndexes) {
  Project project;
  project.add(5000, "sub b", kMarkerCdSubIndex);
  MarkerListEntry* t2 = project.add(4000, "track 2", kMarkerCdTrack);
  MarkerListEntry* s1 = project.add(10, "sub a", kMarkerCdSubIndex);
  MarkerListEntry* t1 = project.add(0, "track 1", kMarkerCdTrack);
  MarkerListEntry* s2 = project.add(6000, "sub c", kMarkerCdSubIndex);
  // Move one out of order as a raw edit would.
  t2->mle_Start = t2->mle_End = 3000;
  MarkerListEntry* sb =
      MarkerFromNode(ListNext(ListNext(ListNext(ListFirst(&project.p->pi_Markers[0])))));
  sb->mle_Start = sb->mle_End = 1;
  SortMarkersAndNumberCDTracks(project.p);
  EXPECT_EQ(project.order(),
            (std::vector<std::string>{"track 1", "sub b", "sub a", "track 2", "sub c"}));
  EXPECT_EQ(t1->mle_CueId, 1);
  EXPECT_EQ(t2->mle_CueId, 2);
  EXPECT_EQ(s1->mle_CueId, 1);
  EXPECT_EQ(s1->mle_Number2, 1);
  EXPECT_EQ(sb->mle_Number2, 0);
  EXPECT_EQ(s2->mle_CueId, 2);
  EXPECT_EQ(s2->mle_Number2, 0);
}

TEST(MarkerCdMarks, FramesAreSeventyFiveASecond) {
  Project project;
  const struct {
    int rate;
    int64_t pos;
    int up;
    int64_t expected;
  } cases[] = {
      {44100, 0, 0, 0},     {44100, 587, 0, 0},     {44100, 587, 1, 588},
      {44100, 588, 1, 588}, {44100, 1177, 0, 1176}, {48000, 641, 1, 1280},
      {48000, -5, 1, 0},    {8000, 107, 0, 106},    {8000, 107, 1, 213},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.pos));
    project.p->pi_SampleRate = c.rate;
    EXPECT_EQ(SnapToCDFrame(project.p, c.pos, c.up), c.expected);
  }
}

TEST(MarkerCdMarks, TrackMarksKeepMoreThanFourSecondsApart) {
  testkit::ScriptedUiHook ui;
  Project project;
  MarkerListEntry* first = project.add(44100, "1", kMarkerCdTrack);
  project.add(44100 * 2, "pause", kMarkerCdPause);
  const int64_t four = 4 * 44100;
  EXPECT_EQ(CheckCdTrackSpacing(project.p, nullptr, 44100 + four, 0), 0);
  EXPECT_EQ(CheckCdTrackSpacing(project.p, nullptr, 44100 - four, 0), 0);
  EXPECT_EQ(CheckCdTrackSpacing(project.p, nullptr, 44100 + four + 1, 0), 1);
  EXPECT_EQ(CheckCdTrackSpacing(project.p, first, 44100, 0), 1);
  EXPECT_TRUE(ui.records().empty());
  EXPECT_EQ(CheckCdTrackSpacing(project.p, nullptr, 44100 + four, 1), 0);
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_EQ(ui.records()[0].text, "Zwischen zwei Tracks müssen mindestens 4 Sekunden liegen!");
}

TEST(MarkerCdMarks, IsrcCodes) {
  const struct {
    const char* in;
    int valid;
    const char* out;
  } cases[] = {
      {"", 1, ""},
      {"    ", 1, ""},
      {"deabc0599999", 1, "DEABC0599999"},
      {"DE1230000001", 1, "DE1230000001"},
      {"DEABC059999", 0, "DEABC059999"},
      {"DEABC05999990", 0, "DEABC05999990"},
      {"deabc059999x", 0, "deabc059999x"},
      {"de-bc0599999", 0, "de-bc0599999"},
      {" DEABC059999", 0, " DEABC059999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char text[32];
    std::snprintf(text, sizeof text, "%s", c.in);
    EXPECT_EQ(CheckIsrc(text), c.valid);
    EXPECT_STREQ(text, c.out);
  }
}

TEST(MarkerCdMarks, NextTrackStartAndInsertedMarks) {
  Project project;
  MarkerListEntry* track = nullptr;
  ASSERT_EQ(InsertCDMarker(project.p, 0, "", 44100 + 5, &track), 1);
  EXPECT_EQ(track->mle_Start, 44100);
  MarkerListEntry* pause = nullptr;
  ASSERT_EQ(InsertCDMarker(project.p, 2, "", 44100 * 10 + 5, &pause), 1);
  EXPECT_EQ(pause->mle_Start, 44100 * 10 + 588);
  MarkerListEntry* second = nullptr;
  ASSERT_EQ(InsertCDMarker(project.p, 0, "", 44100 * 20, &second), 1);
  EXPECT_EQ(second->mle_CueId, 2);
  MarkerListEntry* end = nullptr;
  ASSERT_EQ(InsertCDMarker(project.p, 3, "", 44100 * 30, &end), 1);
  EXPECT_EQ(InsertCDMarker(project.p, 4, "", 0, &end), 0);

  MarkerListEntry* found = nullptr;
  EXPECT_EQ(GetNextCDTrackStart(project.p, 44100, &found, 1), 44100 * 20);
  EXPECT_EQ(found, second);
  EXPECT_EQ(GetNextCDTrackStart(project.p, 44100, &found, 3), pause->mle_Start);
  EXPECT_EQ(found, pause);
  EXPECT_EQ(GetNextCDTrackStart(project.p, 44100 * 20, &found, 3), 44100 * 30);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(GetNextCDTrackStart(project.p, 44100 * 30, &found, 3), project.p->pi_Length);
}

}  // namespace

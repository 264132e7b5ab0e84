// The file name of the mix recording of a virtual project: a project open
// under the name goes through the normal close first; a name still taken
// gets the first free "%02d.HDP" number; when all hundred are taken the user
// is told and the run plays without recording the mix.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/ProjectLifecycle.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

std::set<std::string> gOpen;
std::vector<std::string> gClosed, gCreated;

class MixRecord : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    gOpen.clear();
    gClosed.clear();
    gCreated.clear();
    PlaybackServices& s = playbackServices();
    s.masterRecordsOutput = [](ProjektInfo*, PlayUnit*) { return 1; };
    s.isProjectNameOpen = [](const char* n) { return gOpen.count(n) ? 1 : 0; };
    s.closeProjectByName = [](const char* n) {
      gClosed.push_back(n);
      return 0;  // the user kept it open
    };
    s.newMixRecordProject = [](ProjektInfo* played, const char* n) {
      gCreated.push_back(n);
      return played;
    };
    NewProjektParams w;
    w.np_Kind = kProjektKindVip;
    w.np_Length = 48000;
    w.np_Name = "song";
    w.np_Folder = dir.path().c_str();
    vip = GlobalNewProjekt(&w);
    ASSERT_TRUE(vip);
    base = std::string(vip->pi_Name);
  }
  void TearDown() override {
    CloseAllAudioOutUnits();
    PlayUnits[0].mixRecordTarget = nullptr;
    PlayUnits[0].project = nullptr;
    SetPlayProject(nullptr);
    if (vip) DeleteProjekt(vip);
    PlaybackTest::TearDown();
  }
  ProjektInfo* vip = nullptr;
  std::string base;
};

}  // namespace

TEST(MixRecordNames, CountFromZeroAfterTheNameWithoutExtensionAndDigits) {
  char out[256];
  ASSERT_TRUE(ChooseMixRecordName("/a/take07.HDP", out, sizeof out));
  EXPECT_STREQ(out, "/a/take00.HDP");
  ASSERT_TRUE(ChooseMixRecordName("/a.b/mix", out, sizeof out));
  EXPECT_STREQ(out, "/a.b/mix00.HDP");
}

TEST_F(MixRecord, ATakenNameIsClosedFirstThenNumbered) {
  const std::string hdp = base + ".HDP";
  gOpen = {hdp};
  for (int i = 0; i < 5; ++i) {
    char n[512];
    std::snprintf(n, sizeof n, "%s%02d.HDP", base.c_str(), i);
    gOpen.insert(n);
  }
  ASSERT_EQ(OpenProjectOutUnit(&PlayUnits[0], vip, -1, nullptr, 0), 1);
  EXPECT_EQ(gClosed, std::vector<std::string>{hdp});
  ASSERT_EQ(gCreated.size(), 1u);
  EXPECT_EQ(gCreated[0], base + "05.HDP");
  EXPECT_EQ(PlayUnits[0].mixRecordTarget, vip);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MixRecord, AllHundredNamesTakenTellsTheUserAndPlaysWithoutRecording) {
  gOpen = {base + ".HDP"};
  for (int i = 0; i < 100; ++i) {
    char n[512];
    std::snprintf(n, sizeof n, "%s%02d.HDP", base.c_str(), i);
    gOpen.insert(n);
  }
  ASSERT_EQ(OpenProjectOutUnit(&PlayUnits[0], vip, -1, nullptr, 0), 1);
  EXPECT_EQ(PlayUnits[0].mixRecordTarget, nullptr);
  EXPECT_TRUE(gCreated.empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("hundred"), std::string::npos);
  EXPECT_EQ(gClosed.size(), 1u);  // the normal close was offered first
}

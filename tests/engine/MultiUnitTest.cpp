// A virtual project whose tracks go to three outputs plays through three
// units: each is opened, they are preloaded slot by slot, the first used
// unit is the clock master, and the run starts and stops them together.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "engine/EngineServices.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

std::vector<std::pair<int, int>> gRenders;

int recordRender(PlayUnit* unit, int, int, int) {
  gRenders.emplace_back(unit->unitIndex, unit->ringIndex);
  std::memset(unit->ringBuffers[unit->ringIndex], 0, static_cast<size_t>(unit->bufferBytes));
  unit->readPosition += unit->framesPerBuffer;
  unit->unitPosition = unit->readPosition;
  return 1;
}

class MultiUnit : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    std::vector<plat::AudioDeviceDesc> devices;
    for (const char* name : {"Out A", "Out B", "Out C"}) {
      plat::AudioDeviceDesc d;
      d.name = name;
      d.outputChannels = 2;
      d.nativeEncodings = {plat::SampleEncoding::Int16};
      devices.push_back(d);
    }
    plat::setNullDevices(devices);
    plat::AudioDeviceList::refresh();
    ClearOutputDeviceTables();
    SysBase->sb_OutputDevice = 0;
    gRenders.clear();
    engineServices().renderVipBuffer = &recordRender;
    // Track t plays to output t.
    playbackServices().projectOutputCount = [](ProjektInfo*) { return 3; };
    playbackServices().trackOutputDevice = [](SampleInfo* t) {
      return static_cast<int>(t->si_TrackNumber);
    };
    NewProjektParams w;
    w.np_Kind = kProjektKindVip;
    w.np_Tracks = 3;
    w.np_Length = 48000 * 10;
    w.np_Name = "routed";
    w.np_Folder = dir.path().c_str();
    vip = GlobalNewProjekt(&w);
    ASSERT_TRUE(vip);
    int n = 0;
    for (ListNode* node = ListFirst(&vip->pi_Samples); node; node = ListNext(node))
      reinterpret_cast<SampleInfo*>(node)->si_TrackNumber = n++ % 3;
    ASSERT_GE(n, 3);
  }
  void TearDown() override {
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    engineServices() = EngineServices{};
    for (PlayUnit& u : PlayUnits) u.project = nullptr;
    SetPlayProject(nullptr);
    DeleteProjekt(vip);
    PlaybackTest::TearDown();
  }
  ProjektInfo* vip = nullptr;
};

}  // namespace

TEST_F(MultiUnit, ThreeOutputsOpenThreeUnitsFilledSlotBySlot) {
  ASSERT_EQ(PreLoadPlay(vip, 1.0, 1), 1);
  EXPECT_EQ(MultiUnitMode.load(), 1);
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {2, 0}, {0, 1},
                                                     {1, 1}, {2, 1}, {0, 2}, {1, 2},
                                                     {2, 2}, {0, 3}, {1, 3}, {2, 3}};
  EXPECT_EQ(gRenders, expected);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::atomic_ref<int32_t>(PlayUnits[i].state).load(), kUnitPreloaded) << i;
    EXPECT_NE(PlayUnits[i].deviceHandle, nullptr) << i;
    EXPECT_EQ(PlayUnits[i].clockMaster, i == 0 ? 1 : 0) << i;
  }
  int index = -1;
  EXPECT_EQ(GetMainAudioOutUnit(vip, &index), &PlayUnits[0]);
  EXPECT_EQ(index, 0);
  StartPlayback(vip, 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::atomic_ref<int32_t>(PlayUnits[i].state).load(), kUnitStarted) << i;
  StopPlayback(0x1);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::atomic_ref<int32_t>(PlayUnits[i].state).load(), kUnitStopped) << i;
  EXPECT_EQ(PlaybackRunning.load(), 0);
}

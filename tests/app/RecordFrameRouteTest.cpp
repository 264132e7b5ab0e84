// The frame window's recording route: MM_WIM_DATA reaches the wave-in
// handler and the held-levels timer moves the input levels to the meters.
#include <gtest/gtest.h>

#include "app/RecordFrameRoute.h"
#include "record/RecordBuffers.h"
#include "record/RecordUnit.h"
#include "record/WaveInData.h"

using namespace plat;

namespace {

int g_levels[2] = {-1, -1};

TEST(RecordFrameRoute, WaveInDataAndTheLevelTimerReachTheRecording) {
  HWND frame = CreateWindowEx(0, "Static", "frame", 0, 0, 0, 0, 0, HWND_MESSAGE, 0);
  ASSERT_NE(frame, nullptr);
  RecordFrameRoute route;
  ASSERT_TRUE(InstallRecordFrameRoute(frame, &route));

  InputDeviceEntry* unit = GetRecordUnit(9);
  RecordBufferRecord record;
  WAVEHDR header{};
  uint8_t data[64] = {};
  record.unit = unit;
  record.header = &header;
  record.data = data;
  header.dwUser = reinterpret_cast<DWORD_PTR>(&record);
  unit->bufferCount = 1;
  unit->bufferBytes = sizeof data;
  unit->bufferRecords[0] = &record;
  unit->headers[0] = &header;
  unit->ru_Queued = 1;
  unit->ru_NextBufferNo = 1;
  // A handle, a header whose record carries its size tag: handled.
  EXPECT_EQ(SendMessage(frame, MM_WIM_DATA, 1, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(unit->ru_Queued, 0);
  EXPECT_EQ(unit->ru_NextBufferNo, 2);
  record.sizeTag = 12;
  EXPECT_EQ(SendMessage(frame, MM_WIM_DATA, 1, reinterpret_cast<LPARAM>(&header)), 0)
      << "a record without its size tag is refused";

  unit->deviceHandle = reinterpret_cast<HWAVEIN>(1);
  unit->state = kRecordUnitStarted;
  unit->ru_LevelHold[0].store(321);
  unit->ru_LevelHold[1].store(654);
  SetHeldLevelsSink([](InputDeviceEntry*, int l, int r) {
    g_levels[0] = l;
    g_levels[1] = r;
  });
  SendMessage(frame, WM_TIMER, kHeldLevelsTimerId, 0);
  SetHeldLevelsSink(nullptr);
  EXPECT_EQ(g_levels[0], 321);
  EXPECT_EQ(g_levels[1], 654);

  unit->deviceHandle = nullptr;
  unit->state = 0;
  unit->bufferCount = 0;
  unit->bufferRecords[0] = nullptr;
  unit->headers[0] = nullptr;
  RemoveRecordFrameRoute(frame, &route);
  DestroyWindow(frame);
}

}  // namespace

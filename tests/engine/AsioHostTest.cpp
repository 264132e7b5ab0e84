// The driver list and the host: naming and select-with-fallback, the open
// sequence with its corrections and failures, the message callback, the
// latency accessors, and the stall and format watchdog on a test clock.
#include "AsioTestSupport.h"
#include "engine/AudioThreadKind.h"

using namespace asiotest;

namespace {

struct NamedDrivers {
  // How many driver objects each entry's factory has made, so a test sees a
  // re-creation without comparing the address of a freed driver.
  std::shared_ptr<std::vector<int>> made;

  explicit NamedDrivers(std::vector<std::string> names, int failing = -1)
      : made(std::make_shared<std::vector<int>>(names.size(), 0)) {
    plat::setInstalledDriversSource([names, failing, made = made] {
      std::vector<plat::InstalledDriver> list;
      for (size_t i = 0; i < names.size(); ++i) {
        const bool fails = static_cast<int>(i) == failing;
        list.push_back({names[i], [fails, made, i] {
                          ++(*made)[i];
                          return fails ? nullptr
                                       : std::unique_ptr<plat::AudioDriver>(
                                             std::make_unique<FakeDriver>(fakeConfig()));
                        }});
      }
      return list;
    });
    DestroyAsioDriverCatalog();
  }
  ~NamedDrivers() {
    DestroyAsioDriverCatalog();
    plat::setInstalledDriversSource({});
  }
};

std::string nameAt(int index) {
  char text[64];
  GetAsioDriverName(index, text, sizeof text);
  return text;
}

TEST(AsioDriverList, ShortensLongNamesAndLoadsByTheShortenedName) {
  const std::string seventy(70, 'x'), long200(200, 'y');
  NamedDrivers drivers({"JACK: system", seventy, long200, "JACK: system"});
  ASSERT_EQ(GetAsioDriverCount(), 4);
  EXPECT_EQ(nameAt(1), std::string(60, 'x') + "...");
  EXPECT_EQ(std::strlen(FindDriverEntry(2)->name), 127u);
  EXPECT_EQ(FindDriverEntry(2)->name[126], 'y');
  EXPECT_EQ(nameAt(7), "");
  ASSERT_TRUE(LoadAsioDriver((std::string(60, 'x') + "...").c_str()));
  EXPECT_EQ(GetAsioDriverCatalog()->current, 1);
  EXPECT_NE(GetLoadedAsioDriver(), nullptr);
  // A name listed twice loads the first entry.
  ASSERT_TRUE(LoadAsioDriver("JACK: system"));
  EXPECT_EQ(GetAsioDriverCatalog()->current, 0);
  EXPECT_EQ(FindDriverEntry(1)->driver, nullptr) << "the previous driver was released";
  // A name that is not listed leaves the current driver.
  EXPECT_FALSE(LoadAsioDriver("jack: system"));
  EXPECT_EQ(GetAsioDriverCatalog()->current, 0);
  char text[8];
  EXPECT_EQ(GetDriverEntryName(9, text, 8), kAsioDrvNoEntry);
  EXPECT_EQ(GetDriverEntryName(0, nullptr, 8), kAsioDrvInvalidArgument);
  plat::AudioDriver* object = nullptr;
  EXPECT_EQ(OpenDriverEntry(0, &object), kAsioDrvAlreadyOpen);
  EXPECT_EQ(OpenDriverEntry(0, nullptr), kAsioDrvInvalidArgument);
}

TEST(AsioDriverList, ADriverThatCannotBeCreatedFallsBackToThePreviousOne) {
  NamedDrivers drivers({"Good", "Broken"}, 1);
  ASSERT_TRUE(LoadAsioDriver("Good"));
  ASSERT_EQ((*drivers.made)[0], 1);
  EXPECT_FALSE(LoadAsioDriver("Broken"));
  EXPECT_EQ((*drivers.made)[1], 1) << "the broken driver was tried";
  EXPECT_EQ(GetAsioDriverCatalog()->current, 0);
  EXPECT_NE(GetLoadedAsioDriver(), nullptr);
  EXPECT_EQ((*drivers.made)[0], 2) << "the previous driver was opened again";
  RemoveCurrentAsioDriver();
  EXPECT_EQ(GetLoadedAsioDriver(), nullptr);
  char name[64];
  EXPECT_FALSE(GetCurrentAsioDriverName(name));
  EXPECT_STREQ(name, "");
}

TEST(AsioDriverApi, WithoutADriverEveryCallAnswersNotPresentAndZeroes) {
  SetLoadedAsioDriver(nullptr);
  int32_t a = 7, b = 7, c = 7, d = 7;
  double rate = 7;
  EXPECT_EQ(ASIOGetChannels(&a, &b), ASE_NotPresent);
  EXPECT_EQ(a + b, 0);
  a = b = 7;
  EXPECT_EQ(ASIOGetBufferSize(&a, &b, &c, &d), ASE_NotPresent);
  EXPECT_EQ(a + b + c + d, 0);
  EXPECT_EQ(ASIOGetSampleRate(&rate), ASE_NotPresent);
  EXPECT_EQ(rate, 0);
  ASIOSamples s{1, 1};
  ASIOTimeStamp t{1, 1};
  EXPECT_EQ(ASIOGetSamplePosition(&s, &t), ASE_NotPresent);
  EXPECT_EQ(s.lo + s.hi + t.lo + t.hi, 0u);
  EXPECT_EQ(ASIOStart(), ASE_NotPresent);
  EXPECT_EQ(ASIOControlPanel(), ASE_NotPresent);
}

TEST(AsioDriverApi, DriverFaultsFailTheCallInsteadOfResuming) {
  const struct {
    uint32_t code;
    int result;
  } rows[] = {{0xC0000008, 1}, {0xC0000017, 1},  {0xC000008D, 1},  {0xC0000093, 1},
              {0xC0000005, 1}, {0x80000003, -1}, {0x80000004, -1}, {0xC000013A, -1}};
  for (auto& r : rows) EXPECT_EQ(ClassifyAsioException(r.code), r.result) << std::hex << r.code;
}

TEST_F(AsioHostTest, OpensAtThePreferredSizeWithBuffersForEnabledPairs) {
  fakeConfig().inputs = 4;
  fakeConfig().outputs = 6;
  asioHostHooks().isOutputPairEnabled = [](int pair) { return pair != 1; };
  ASSERT_EQ(EnsureAsioOpen(1), 1);
  EXPECT_EQ(g_AsioRunning.load(), 1);
  EXPECT_EQ(g_AsioHost.bufferSize, 256);
  EXPECT_EQ(g_AsioHost.inputBuffers, 4);
  EXPECT_EQ(g_AsioHost.outputBuffers, 4);
  EXPECT_EQ(g_AsioOutputMap[2], -1);
  EXPECT_EQ(g_AsioOutputMap[4], 6);
  EXPECT_EQ(g_AsioHost.channelInfos[6].channel, 4);
  EXPECT_EQ(GetAsioOutputBits(), 32);
  EXPECT_EQ(GetAsioLatency(1), 256) << "at least one buffer";
  EXPECT_EQ(GetAsioLatency(3), 512) << "at least two buffers";
  EXPECT_EQ(GetAsioLatency(4), 256);
  EXPECT_EQ(fakeConfig().started, 1);
  EXPECT_EQ(GetAudioThreadKind(), kAudioThreadOther) << "the pre-run leaves no thread kind";
  switchAfter(5804);
  EXPECT_EQ(GetAudioThreadKind(), kAudioThreadAsio) << "the switch's thread is the ASIO thread";
  EXPECT_EQ(EnsureAsioOpen(1), 1);
  EXPECT_EQ(fakeConfig().created, 1) << "a running driver is not opened again";
  EXPECT_EQ(CloseAsio(0), 1);
  EXPECT_EQ(g_AsioRunning.load(), 0);
  EXPECT_EQ(GetLoadedAsioDriver(), nullptr);
  EXPECT_EQ(GetAudioThreadKind(), kAudioThreadOther);
}

TEST_F(AsioHostTest, OpenCorrectsRatesAndCapsChannels) {
  const struct {
    double rate;
    double expected;
  } rows[] = {{0, 44100}, {500001, 44100}, {500000, 500000}, {48000, 48000}};
  for (auto& r : rows) {
    fakeConfig().rate = r.rate;
    fakeConfig().inputs = fakeConfig().outputs = 300;
    ASSERT_EQ(OpenAsioDriver(0, 1, 0), 1) << r.rate;
    EXPECT_EQ(g_AsioHost.sampleRate, r.expected);
    EXPECT_EQ(g_AsioHost.inputBuffers, 256);
    EXPECT_EQ(g_AsioHost.outputBuffers, 256);
    CloseAsio(0);
  }
}

TEST_F(AsioHostTest, FailuresReportLeaveDriverModeAndRestoreBufferSizes) {
  fakeConfig().latenciesFail = true;
  MainSettings.Flags4 = static_cast<int32_t>(kFlags4AsioMode | kFlags4EngineMonitoring);
  g_EngineRun = kEngineRunMonitoring;
  EXPECT_EQ(EnsureAsioOpen(1), 0);
  EXPECT_EQ(g_AsioHost.inputLatency, 256);
  EXPECT_EQ(g_AsioHost.outputLatency, 256);
  EXPECT_EQ(
      static_cast<uint32_t>(MainSettings.Flags4) & (kFlags4AsioMode | kFlags4EngineMonitoring), 0u);
  EXPECT_EQ(g_EngineRun.load() & kEngineRunMonitoring, 0u);
  ASSERT_FALSE(ui.records().empty());
  EXPECT_EQ(ui.records().back().text, "Fake Driver loading failed.\n\n");
  EXPECT_EQ(GetLoadedAsioDriver(), nullptr);

  fakeConfig() = FakeConfig{};
  fakeConfig().initFails = true;
  EXPECT_EQ(OpenAsioDriver(0, 1, 0), 0);
  EXPECT_EQ(ui.records().back().text, "Fake Driver loading failed.\n\nfake init failure");

  MainSettings.AsioDriverName[0] = 0;
  const size_t shown = ui.records().size();
  EXPECT_EQ(OpenAsioDriver(0, 1, 0), 0);
  EXPECT_EQ(ui.records().size(), shown) << "no driver name fails silently";
}

TEST_F(AsioHostTest, ADriverThatThrowsFailsTheOpenAndIsRemoved) {
  fakeConfig().startThrowsBadAlloc = true;
  const int32_t faults = AsioDriverFaults();
  EXPECT_EQ(OpenAsioDriver(0, 0, 0), 0);
  EXPECT_EQ(AsioDriverFaults(), faults + 1);
  EXPECT_EQ(g_AsioRunning.load(), 0);
  EXPECT_EQ(GetLoadedAsioDriver(), nullptr);
  // Faults in the query repeat the attempt, up to ten.
  fakeConfig() = FakeConfig{};
  fakeConfig().channelThrows = 9;
  EXPECT_EQ(OpenAsioDriver(0, 0, 0), 1);
  CloseAsio(0);
  fakeConfig().channelThrows = 10;
  EXPECT_EQ(OpenAsioDriver(0, 0, 0), 0);
}

TEST_F(AsioHostTest, TheControlPanelOfARunningDriverClosesItAndSaysThereIsNone) {
  ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  EXPECT_EQ(OpenAsioDriver(1, 0, 0), 1);
  EXPECT_EQ(g_AsioRunning.load(), 0);
  EXPECT_EQ(ui.records().back().text, "No ASIO Control Panel for Fake Driver available !");
  EXPECT_EQ(GetLoadedAsioDriver(), nullptr);
}

TEST_F(AsioHostTest, AnswersDriverMessages) {
  const struct {
    int32_t selector, value, answer;
  } rows[] = {{1, 2, 1}, {1, 3, 1}, {1, 4, 0}, {1, 10, 1}, {1, 11, 0}, {2, 0, 2},  {4, 0, 0},
              {5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 0},  {9, 0, 1},  {10, 0, 1}, {99, 0, 0}};
  for (auto& r : rows)
    EXPECT_EQ(AsioMessageCallback(r.selector, r.value, nullptr, nullptr), r.answer)
        << r.selector << "/" << r.value;
  shell.posts.clear();
  EXPECT_EQ(AsioMessageCallback(kAsioResetRequest, 0, nullptr, nullptr), 1);
  ASSERT_EQ(shell.posts.size(), 1u);
  EXPECT_EQ(shell.posts[0].message, kWmCommand);
  EXPECT_EQ(shell.posts[0].wParam, kCmdRestartAsio);
}

TEST_F(AsioHostTest, TheWatchdogRestartsAStalledDriverAfterTwoSeconds) {
  ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  EXPECT_EQ(RestartAsioIfStalled(), 1) << "never called back: not stalled";
  switchAfter(1000);
  const uint32_t last = GetLastBufferSwitchTime();
  const struct {
    uint32_t elapsed;
    int32_t result;
  } rows[] = {{1999, 1}, {2000, 1}, {2001, 0}};
  for (auto& r : rows) {
    TestClock::ms = last + r.elapsed;
    const int created = fakeConfig().created;
    EXPECT_EQ(RestartAsioIfStalled(), r.result) << r.elapsed;
    if (r.result == 0) {
      EXPECT_STREQ(LastAsioRestartMessage(), "Restart ASIO Loop - Last ASIO Call since 2001 ms");
      EXPECT_EQ(shell.logs.back(), "Restart ASIO Loop - Last ASIO Call since 2001 ms");
      EXPECT_EQ(fakeConfig().created, created + 1) << "the driver was reopened";
      EXPECT_EQ(g_AsioRunning.load(), 1);
      EXPECT_EQ(GetLastBufferSwitchTime(), 0u);
    }
  }
}

TEST_F(AsioHostTest, TheWatchdogRestartsOnARateOrSizeChangeAbove1000Hz) {
  ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  fakeConfig().rate = 1000;
  EXPECT_EQ(RestartAsioIfStalled(), 1);
  fakeConfig().rate = 48000;
  EXPECT_EQ(RestartAsioIfStalled(), 0);
  EXPECT_STREQ(LastAsioRestartMessage(),
               "Restart ASIO Loop -Sample Rate/Buffersize Change 44100 Hz 256 smpl -> 48000 Hz 256 "
               "smpl ");
  EXPECT_EQ(g_AsioHost.sampleRate, 48000);
  fakeConfig().preferred = 128;
  EXPECT_EQ(RestartAsioIfStalled(), 0);
  EXPECT_EQ(g_AsioHost.bufferSize, 128);
}

TEST_F(AsioHostTest, PositionsLatenciesAndSyncStartsFollowTheLastSwitch) {
  ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  switchAfter(5804);
  switchAfter(5804);
  EXPECT_EQ(GetAsioSamplePosition64(), 256);
  const ASIOSamples plus = GetAsioSamplePositionPlusBuffer();
  EXPECT_EQ(plus.lo, 512u);
  g_AsioLastSamplePosition.store(AsioSamplesTo64({1, 100}));
  const ASIOSamples minus = GetAsioSamplePositionMinusBuffer();
  EXPECT_EQ(minus.hi, 0u);
  EXPECT_EQ(minus.lo, 0xFFFFFFFFu - 155u);
  g_AsioLastSamplePosition.store(AsioSamplesTo64({0, 0xFFFFFF00u}));
  EXPECT_EQ(GetAsioSamplePositionPlusBuffer().hi, 1u);

  // A sync start 100 ms ahead lands on a buffer boundary.
  g_AsioHost.switchTimeNs = 1000e6;
  g_AsioHost.samplePosition = 256;
  int64_t adjust = 0, position = 0;
  const int64_t samples = ScheduleAsioSyncStart(nullptr, 1100, 0, adjust, 1, 0, &position);
  // d = 4410 samples, rounded up to 4608.
  EXPECT_EQ(g_AsioSyncPlayStartSample, 4608 + 256);
  EXPECT_EQ(adjust, 1000 + 4608 * 1000 / 44100 - 1100);
  EXPECT_EQ(samples, adjust * 44100 / 1000);
  EXPECT_EQ(position, samples);

  MuteMonitoringBriefly();
  EXPECT_EQ(g_AsioMonitoringMute.load(), 44100 * 2 / 256);
}

TEST(AsioPriorities, FollowTheTable) {
  using P = plat::ThreadPriority;
  const struct {
    EngineThread thread;
    bool option, running;
    int setting49;
    P expected;
  } rows[] = {
      {EngineThread::Main, true, true, 0, P::Lowest},
      {EngineThread::Main, true, false, 0, P::Normal},
      {EngineThread::Playback, true, true, 0, P::Normal},
      {EngineThread::Playback, false, true, 0, P::Highest},
      {EngineThread::DiskCache, true, true, 0, P::Lowest},
      {EngineThread::DiskCache, true, true, 1, P::Normal},
      {EngineThread::DiskCache, true, false, 1, P::Highest},
      {EngineThread::DiskCache, false, false, 0, P::Normal},
      {EngineThread::VideoDecoder, true, true, 0, P::Idle},
      {EngineThread::VideoDecoder, false, true, 0, P::BelowNormal},
      {EngineThread::VideoWindow, true, true, 0, P::Lowest},
      {EngineThread::OverviewWorker, true, true, 0, P::Idle},
      {EngineThread::OverviewWorker, true, false, 0, P::Lowest},
  };
  for (auto& r : rows)
    EXPECT_EQ(EnginePriorityFor(r.thread, r.option, r.running, r.setting49), r.expected)
        << static_cast<int>(r.thread) << r.option << r.running << r.setting49;
}

}  // namespace

namespace {

TEST_F(AsioHostTest, LeavingDriverModeRestoresTheBackedUpBufferSizes) {
  const auto savedPath = MainSettingsFilePath();
  const ProgramSettings saved = MainSettings;
  testkit::writeFile(settingsDir / "main.ini",
                     "[SystemDialog]\r\nBufferSizeBackup0=8192\r\nBufferSizeBackup6=7\r\n"
                     "BufferSizeBackup1=3\r\n");
  SetMainSettingsFilePath(settingsDir / "main.ini");
  MainSettings.TestBuffer = 1234;
  fakeConfig().initFails = true;
  EXPECT_EQ(EnsureAsioOpen(0), 0);
  EXPECT_EQ(MainSettings.StudioBuffer, 8192);
  EXPECT_EQ(MainSettings.BufferNumber, 7);
  EXPECT_EQ(MainSettings.TestBuffer, 1234) << "a missing key keeps the value";
  EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags4) & kFlags4AsioMode, 0u);
  SetMainSettingsFilePath(savedPath);
  MainSettings = saved;
}

TEST_F(AsioHostTest, ChaseStartsAreDueAtTheScheduledSample) {
  static int plays = 0, records = 0;
  plays = records = 0;
  asioSyncHooks().runtimeSyncFlags = [] { return 0x180000u; };
  asioSyncHooks().chaseStartPlayback = [] { ++plays; };
  asioSyncHooks().chaseStartRecording = [] { ++records; };
  g_AsioSyncPlayStartSample = 768;    // due once position + 256 reaches it
  g_AsioSyncRecordStartSample = 256;  // due once position - 256 reaches it
  ASSERT_EQ(OpenAsioDriver(0, 0, 0), 1);
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 4; ++i) {  // positions 0, 256, 512, 768
    switchAfter(5804);
    seen.push_back({plays, records});
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {1, 1}, {2, 2}}));
  asioSyncHooks() = AsioSyncHooks{};
}

}  // namespace

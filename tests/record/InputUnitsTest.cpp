// The input units and the record data path on the null device: buffer
// sizes and counts from the settings, the format negotiation, the order of
// returned buffers, the stop's partial buffers, the size limit, the silence
// stop, the rate adaptation and the input meters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/Settings.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/base/Thread.h"
#include "record/InputDeviceTables.h"
#include "record/RecordDataPath.h"
#include "record/SampleConverters.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/record/TakeRecordingSupport.h"

namespace {

using namespace takes;

class InputUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corva_units_XXXXXX";
    dir = ::mkdtemp(tmpl);
    window.mainThread = plat::currentThreadId();
    setShellHook(&window);
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    plat::NullDeviceClock::setManual(true);
    saved = MainSettings;
    InitRecordCacheLists();
    ClearRecordAbortFlags();
    ResetInputDeviceTables();
    unit = GetRecordUnit(3);
    unit->project = nullptr;
    unit->clockMaster = 1;
  }
  void TearDown() override {
    for (TakeFile* t : takesMade) {
      FinishTakeFile(t);
      CloseTakeFile(t);
    }
    if (unit->deviceHandle || unit->state) {
      StopAIU(unit);
      window.deliver();
      CloseAIU(unit);
    }
    RecordRunning.store(0);
    RecordRateRatio = 1.0;
    RecordSampleFormat = 0;
    MainSettings = saved;
    plat::NullDeviceClock::setInputFrames({}, 0, plat::SampleEncoding::Int16);
    plat::NullDeviceClock::setManual(false);
    plat::setNullDevices({});
    plat::AudioDeviceList::refresh();
    StopRecordThread();
    FlushRecordCache();
    ResetInputDeviceTables();
    setShellHook(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  TakeFile* take(const std::string& name, int channels, int bits, int target = 0) {
    TakeFile* t = CreateTakeFile((dir / name).string(), 44100, channels, bits);
    if (t) {
      takesMade.push_back(t);
      AttachTakeToUnit(unit, target, t);
    }
    return t;
  }
  // Hands buffer `slot` to the handler as if the device had filled it.
  void arrive(int slot, int sequence, int bytes) {
    RecordBufferRecord* rec = unit->bufferRecords[slot];
    rec->sequence = sequence;
    rec->header->dwBytesRecorded = static_cast<plat::DWORD>(bytes);
    rec->header->dwFlags |= plat::WHDR_DONE;
    OnWaveInData(unit->deviceHandle, rec->header);
  }
  fs::path dir;
  FrameWindow window;
  ProgramSettings saved;
  InputDeviceEntry* unit = nullptr;
  std::vector<TakeFile*> takesMade;
};

TEST_F(InputUnits, TheSettingsGiveTheBufferSizesAndCounts) {
  struct Row {
    const char* what;
    uint32_t flags;
    uint32_t sampleFormat;
    int count;
    int bytes, buffers, format;
  };
  const Row rows[] = {
      {"16-bit stereo", kRuStereo, 0, 8, 65536, 8, kRuFormat16},
      {"24-bit stereo", kRuStereo, 0x2, 8, 98304, 8, kRuFormat24},
      {"16-bit mono", 0, 0, 8, 32768, 8, kRuFormat16},
      {"a count of 10", kRuStereo, 0, 10, 65536, 9, kRuFormat16},
      {"a count of 3", kRuStereo, 0, 3, 65536, 3, kRuFormat16},
  };
  // Flags2 bit 0x200 (on by default) keeps 24-bit input off.
  MainSettings.Flags2 &= ~0x200;
  for (const Row& row : rows) {
    RecordSampleFormat = row.sampleFormat;
    ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk | row.flags, 1, 0, &window,
                      MainSettings.RecordTransferBuffer, row.count, 0, 0),
              1)
        << row.what;
    EXPECT_EQ(unit->bufferBytes, row.bytes) << row.what;
    EXPECT_EQ(unit->bufferCount, row.buffers) << row.what;
    EXPECT_EQ(unit->ru_Format, row.format) << row.what;
    EXPECT_EQ(InputUnitAllocatedBytes(unit), int64_t{row.buffers} * (row.bytes + 1000)) << row.what;
    EXPECT_EQ(StartAIU(unit, 0), 0) << "not preloaded: " << row.what;
    ASSERT_EQ(CloseAIU(unit), 1);
    EXPECT_EQ(unit->deviceHandle, nullptr);
    EXPECT_EQ(InputUnitAllocatedBytes(unit), 0);
  }
  // Without format queries a 24-bit request records 16 bits.
  MainSettings.NoWaveFormatQuery = 1;
  RecordSampleFormat = 0x2;
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk | kRuStereo, 1, 0, &window, 16384, 8, 0, 0),
            1);
  EXPECT_EQ(unit->ru_Format, kRuFormat16);
  EXPECT_EQ(unit->bufferBytes, 65536);
  CloseAIU(unit);
}

TEST_F(InputUnits, AMonitoringOpenRefusedAt44100OpensAt48000AndARecordingOpenFails) {
  plat::AudioDeviceDesc d;
  d.name = "48k only";
  d.inputChannels = 2;
  d.outputChannels = 2;
  d.sampleRates = {48000};
  d.nativeEncodings = {plat::SampleEncoding::Int16};
  plat::setNullDevices({d});
  plat::AudioDeviceList::refresh();
  ResetInputDeviceTables();
  testkit::ScriptedUiHook ui;
  EXPECT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk | kRuStereo, 1, 0, &window, 4096, 8, 1, 0), 0);
  EXPECT_EQ(unit->deviceHandle, nullptr);
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_NE(ui.records()[0].text.find("kann dieses Format nicht aufzeichnen"), std::string::npos)
      << ui.records()[0].text;
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuStereo | kOpenForMonitoring, 1, 0, &window, 4096, 8, 0, 1),
            1);
  EXPECT_EQ(unit->rate, 48000);
  CloseAIU(unit);
}

TEST_F(InputUnits, BuffersAreTakenInSequenceAndTheStopClearsOrIgnoresPartialOnes) {
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk | kRuStereo, 1, 0, &window, 1024, 4, 0, 0), 1);
  TakeFile* t = take("order.wav", 2, 16);
  ASSERT_TRUE(t);
  ASSERT_EQ(PreloadAIU(unit, 2), 1);
  unit->state = kRecordUnitStarted;  // the device is never started: the test fills
  RecordRunning.store(1);
  const int bytes = unit->bufferBytes;
  for (int slot = 0; slot < 3; ++slot)
    std::memset(unit->data[slot], 0x11 * (slot + 1), static_cast<size_t>(bytes));
  // Buffer 2 of the sequence comes first: the handler takes buffer 1 first.
  unit->bufferRecords[0]->sequence = 1;
  unit->bufferRecords[0]->header->dwFlags |= plat::WHDR_DONE;
  unit->bufferRecords[0]->header->dwBytesRecorded = static_cast<plat::DWORD>(bytes);
  arrive(1, 2, bytes);
  arrive(0, 1, bytes);
  EXPECT_EQ(unit->ru_FilePos[0], 2 * bytes);
  // Stopped: an empty buffer is ignored, a partial one zero-filled.
  unit->state = kInputUnitStopped;
  arrive(2, 3, 0);
  EXPECT_EQ(unit->ru_FilePos[0], 2 * bytes);
  arrive(3, 4, 100);
  EXPECT_EQ(unit->ru_FilePos[0], 2 * bytes + 100);
  const uint8_t* tail = unit->data[3] + 100;
  EXPECT_TRUE(std::all_of(tail, tail + bytes - 100, [](uint8_t b) { return b == 0; }));
  RecordRunning.store(0);
  FinishTakeFile(t);
  const std::vector<uint8_t> file = readAll(dir / "order.wav");
  const size_t data = file.size() - static_cast<size_t>(2 * bytes + 100);
  EXPECT_EQ(file[data], 0x11) << "the first in sequence is the first in the take";
  EXPECT_EQ(file[data + bytes], 0x22);
}

TEST_F(InputUnits, ATakeAtTheSizeLimitGoesOnAndOneFrameMoreEndsItWithTheBox) {
  testkit::ScriptedUiHook ui;
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk | kRuStereo, 1, 0, &window, 1024, 4, 0, 0), 1);
  ASSERT_TRUE(take("limit.wav", 2, 16));
  ASSERT_EQ(PreloadAIU(unit, 2), 1);
  unit->state = kRecordUnitStarted;
  RecordRunning.store(1);
  unit->ru_Total[0] = kMaxTakeFrames;
  unit->bufferRecords[0]->header->dwBytesRecorded = static_cast<plat::DWORD>(unit->bufferBytes);
  EXPECT_EQ(ProcessRecordBuffer(unit, unit->bufferRecords[0]), 1) << "at the limit it goes on";
  EXPECT_FALSE(window.logged("Record Abort - 2GB Size"));
  EXPECT_EQ(ProcessRecordBuffer(unit, unit->bufferRecords[0]), 0);
  EXPECT_TRUE(window.logged("Record Abort - 2GB Size"));
  // Through the handler: the stop, then the box.
  EXPECT_TRUE(ui.records().empty());
  arrive(1, 1, unit->bufferBytes);
  EXPECT_TRUE(window.logged("Record Abort - 2GB Size"));
  EXPECT_EQ(RecordRunning.load(), 0);
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_NE(ui.records()[0].text.find("2 Gigabyte"), std::string::npos);
}

// Fills a 16-bit mono buffer with a square wave of `level` and processes it.
int processLevel(InputDeviceEntry* unit, int level) {
  auto* s = reinterpret_cast<int16_t*>(unit->data[0]);
  for (int i = 0; i < unit->bufferBytes / 2; ++i)
    s[i] = static_cast<int16_t>(i % 2 ? level : -level);
  unit->bufferRecords[0]->header->dwBytesRecorded = static_cast<plat::DWORD>(unit->bufferBytes);
  return ProcessRecordBuffer(unit, unit->bufferRecords[0]);
}

TEST_F(InputUnits, EightSecondsOfSignalThenThirtyQuietSecondsStopOnSilenceWithoutABox) {
  testkit::ScriptedUiHook ui;
  MainSettings.Flags3 |= 0x80000;
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk, 1, 0, &window, 4410, 2, 0, 0), 1);
  ASSERT_TRUE(take("silence.wav", 1, 16));
  ASSERT_EQ(PreloadAIU(unit, 2), 1);
  unit->state = kRecordUnitStarted;
  // Never 8 seconds above an average of 500: no stop, however long.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(processLevel(unit, 400), 1) << i;
  unit->ru_Silence = -1;
  // 8 s of signal (80 buffers of 0.1 s) arm the counter ...
  for (int i = 0; i < 80; ++i) ASSERT_EQ(processLevel(unit, 1000), 1) << i;
  EXPECT_EQ(unit->ru_Silence, 0);
  // ... a peak above 1399 resets it ...
  for (int i = 0; i < 100; ++i) ASSERT_EQ(processLevel(unit, 1000), 1);
  ASSERT_EQ(processLevel(unit, 1400), 1);
  EXPECT_EQ(unit->ru_Silence, 0);
  // ... and 30 s without one stop.
  int buffers = 0;
  while (processLevel(unit, 1000) == 1 && buffers < 1000) ++buffers;
  EXPECT_EQ(buffers, 300);
  EXPECT_TRUE(ui.records().empty());
}

TEST_F(InputUnits, AFloatTakeArmsTheSilenceStopAfterTheSameEightSeconds) {
  MainSettings.Flags3 |= 0x80000;
  MainSettings.Flags2 &= ~0x200;
  RecordSampleFormat = 0x2;
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk, 1, 0, &window, 4410, 2, 0, 0), 1);
  ASSERT_EQ(unit->ru_Format, kRuFormat24);
  ASSERT_TRUE(take("float.wav", 1, 32));
  ASSERT_EQ(PreloadAIU(unit, 2), 1);
  unit->state = kRecordUnitStarted;
  int buffers = 0;
  uint8_t* d = unit->data[0];
  for (int i = 0; i < 4410; ++i) {
    const int32_t v = (i % 2 ? 1000 : -1000) * 256;
    d[3 * i] = static_cast<uint8_t>(v);
    d[3 * i + 1] = static_cast<uint8_t>(v >> 8);
    d[3 * i + 2] = static_cast<uint8_t>(v >> 16);
  }
  unit->bufferRecords[0]->header->dwBytesRecorded = static_cast<plat::DWORD>(unit->bufferBytes);
  while (unit->ru_Silence < 0 && buffers < 1000) {
    ASSERT_EQ(ProcessRecordBuffer(unit, unit->bufferRecords[0]), 1);
    ++buffers;
  }
  EXPECT_EQ(buffers, 80) << "as many buffers as for a 16-bit take";
  // 4410 packed 24-bit frames became 4410 floats.
  EXPECT_EQ(unit->ru_FilePos[0], int64_t{buffers} * 4410 * 4);
}

TEST_F(InputUnits, FourThousandNinetySix24BitMonoFramesGiveSixteenKilobytesOfFloat) {
  MainSettings.Flags2 &= ~0x200;
  RecordSampleFormat = 0x2;
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk, 1, 0, &window, 4096, 2, 0, 0), 1);
  ASSERT_EQ(unit->bufferBytes, 12288);
  ASSERT_TRUE(take("f.wav", 1, 32));
  ASSERT_EQ(PreloadAIU(unit, 2), 1);
  unit->state = kRecordUnitStarted;
  unit->bufferRecords[0]->header->dwBytesRecorded = 12288;
  ASSERT_EQ(ProcessRecordBuffer(unit, unit->bufferRecords[0]), 1);
  EXPECT_EQ(unit->ru_FilePos[0], 16384);
}

TEST_F(InputUnits, TheRatioDecidesTheAdaptationAndTheCarryStaysWithinThreeFrames) {
  EXPECT_TRUE(RecordRateNeedsAdaptation(1.0001));
  EXPECT_FALSE(RecordRateNeedsAdaptation(1.000005));
  EXPECT_FALSE(RecordRateNeedsAdaptation(0.4));
  EXPECT_FALSE(RecordRateNeedsAdaptation(1.0));
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk | kRuStereo, 1, 0, &window, 1000, 2, 0, 0), 1);
  // A ramp over many buffers: the adapted output runs on without a jump, and
  // about 1 / ratio of the input comes out. Above 2 the adaptation holds at
  // 2 rather than drop input frames.
  struct Row {
    double ratio, follows;
  };
  for (const Row row : {Row{1.0001, 1.0001}, Row{3.0, 2.0}}) {
    SCOPED_TRACE(row.ratio);
    RecordRateRatio = row.ratio;
    unit->ru_CarryFrames = 0;
    unit->ru_RatePhase = 0;
    RecordBufferRecord* rec = unit->bufferRecords[0];
    rec->data = unit->data[0];
    auto* s = reinterpret_cast<int16_t*>(unit->data[0]);
    int64_t in = 0, out = 0;
    int last = -1;
    bool smooth = true;
    // One step per output, one more where a partial frame was dropped.
    const int most = static_cast<int>(std::floor(row.follows)) + 1;
    for (int b = 0; b < 30; ++b) {
      for (int i = 0; i < 1000; ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<int16_t>((in + i) % 30000);
      // 3999 bytes: not a multiple of the frame size.
      rec->header->dwBytesRecorded = b % 3 == 0 ? 3999 : 4000;
      in += 1000;
      int bytes = 0;
      const auto* o = reinterpret_cast<const int16_t*>(AdaptRate16Stereo(unit, rec, &bytes));
      EXPECT_LE(unit->ru_CarryFrames, 3);
      EXPECT_EQ(bytes % 4, 0);
      for (int i = 0; i < bytes / 4; ++i) {
        if (last >= 0 && o[2 * i] < 29000 && last < 29000 && std::abs(o[2 * i] - last) > most)
          smooth = false;
        last = o[2 * i];
      }
      out += bytes / 4;
    }
    EXPECT_TRUE(smooth);
    EXPECT_NEAR(static_cast<double>(out), 30000 / row.follows, 12.0);
  }
  CloseAIU(unit);
}

TEST_F(InputUnits, ATwoTargetUnitWritesTwoMonoTakes) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  constexpr int kFrames = 8 * 4096;
  std::vector<uint8_t> feed(kFrames * 4);
  auto* s = reinterpret_cast<int16_t*>(feed.data());
  for (int i = 0; i < kFrames; ++i) {
    s[2 * i] = static_cast<int16_t>(i % 1000);
    s[2 * i + 1] = static_cast<int16_t>(-(i % 777));
  }
  plat::NullDeviceClock::setInputFrames(feed, 2, plat::SampleEncoding::Int16);
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk, 2, 0, &window, 8192, 4, 0, 0), 1);
  EXPECT_EQ(unit->channels, 2);
  TakeFile* left = take("L.wav", 1, 16, 0);
  TakeFile* right = take("R.wav", 1, 16, 1);
  ASSERT_TRUE(left && right);
  RecordRunning.store(1);
  ASSERT_EQ(PreloadAIU(unit, 2), 1);
  const int64_t given = recordThreadStats().headersGivenBack.load();
  ASSERT_EQ(StartAIU(unit, 0), 1);
  runFeed(window, unit, given, kFrames, int64_t{kFrames} * 2);
  StopAIU(unit);
  window.deliver();
  RecordRunning.store(0);
  for (TakeFile* t : {left, right}) FinishTakeFile(t);
  for (int c = 0; c < 2; ++c) {
    const fs::path wav = dir / (c ? "R.wav" : "L.wav");
    EXPECT_EQ(run("soxi -c '" + wav.string() + "'"), "1");
    const fs::path raw = dir / (c ? "R.raw" : "L.raw");
    run("sox '" + wav.string() + "' -t raw '" + raw.string() + "'");
    const std::vector<uint8_t> got = readAll(raw);
    ASSERT_EQ(got.size(), static_cast<size_t>(kFrames) * 2) << c;
    const auto* g = reinterpret_cast<const int16_t*>(got.data());
    int wrong = 0;
    for (int i = 0; i < kFrames; ++i) wrong += g[i] != s[2 * i + c];
    EXPECT_EQ(wrong, 0) << "channel " << c;
  }
}

TEST_F(InputUnits, InputMetersTakePeaksAndHoldThemUntilTheTimerTakesThem) {
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuStereo, 1, 0, &window, 1024, 2, 0, 0), 1);
  ASSERT_EQ(PreloadAIU(unit, 1), 1);
  unit->state = kRecordUnitStarted;
  const int16_t frames[] = {-32768, 100, 5, -7000, 300, 20};
  MeasureInputLevels(unit, reinterpret_cast<const uint8_t*>(frames), sizeof frames);
  EXPECT_EQ(unit->ru_Level[0].load(), 32767) << "-32768 meters as 32767";
  EXPECT_EQ(unit->ru_Level[1].load(), 7000);
  const int16_t quiet[] = {10, -20};
  MeasureInputLevels(unit, reinterpret_cast<const uint8_t*>(quiet), sizeof quiet);
  EXPECT_EQ(unit->ru_Level[0].load(), 10);
  EXPECT_EQ(unit->ru_LevelHold[0].load(), 32767) << "the hold keeps the peak";
  static int taken[2];
  SetHeldLevelsSink([](InputDeviceEntry*, int l, int r) {
    taken[0] = l;
    taken[1] = r;
  });
  TakeHeldLevels();
  SetHeldLevelsSink(nullptr);
  EXPECT_EQ(taken[0], 32767);
  EXPECT_EQ(taken[1], 7000);
  EXPECT_EQ(unit->ru_LevelHold[0].load(), 0);
  // 24-bit data meters its upper 16 bits.
  unit->bitsPerSample = 24;
  const uint8_t packed[] = {0x00, 0x00, 0x80, 0x00, 0x10, 0x00};  // -8388608, 4096
  MeasureInputLevels(unit, packed, sizeof packed);
  EXPECT_EQ(unit->ru_Level[0].load(), 32767);
  EXPECT_EQ(unit->ru_Level[1].load(), 16);
  unit->bitsPerSample = 16;
}

TEST(SampleConverters, ConvertWholeSamplesAndNothingForACountOfZero) {
  const uint8_t p24[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00};
  float f[3] = {};
  Pcm24ToFloat(p24, f, 9);
  EXPECT_FLOAT_EQ(f[0], 8388607.0f / 8388608.0f);
  EXPECT_FLOAT_EQ(f[1], -1.0f);
  EXPECT_FLOAT_EQ(f[2], 256.0f / 8388608.0f);
  int16_t s[3] = {1, 2, 3};
  Pcm24ToPcm16(p24, s, 0);
  Pcm32ToPcm16(p24, s, 0);
  EXPECT_EQ(s[0], 1) << "a count of 0 writes nothing";
  Pcm24ToPcm16(p24, s, 9);
  EXPECT_EQ(s[0], 32767);
  EXPECT_EQ(s[1], -32768);
  EXPECT_EQ(s[2], 1);
  const int32_t p32[] = {INT32_MIN, 0x40000000, 65536, -1};
  Pcm32ToPcm16(reinterpret_cast<const uint8_t*>(p32), s, 8);
  EXPECT_EQ(s[0], -32768);
  EXPECT_EQ(s[1], 16384);
  float l[2], r[2];
  Pcm32StereoToFloatPair(reinterpret_cast<const uint8_t*>(p32), l, r, 16);
  EXPECT_FLOAT_EQ(l[0], -1.0f);
  EXPECT_FLOAT_EQ(r[0], 0.5f);
  Pcm24StereoToFloatPair(p24, l, r, 6);
  EXPECT_FLOAT_EQ(r[0], -1.0f);
}

// Floats become packed 24-bit samples: every 24-bit value survives the
// round trip through float, and what lies outside the range is held at
// its ends.
TEST(SampleConverters, FloatsPack24BitSamplesRoundedAndHeldAtTheEnds) {
  const uint8_t p24[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  float f[4] = {};
  Pcm24ToFloat(p24, f, sizeof p24);
  uint8_t back[sizeof p24] = {};
  FloatToPcm24(f, back, 4);
  EXPECT_EQ(std::memcmp(back, p24, sizeof p24), 0) << "the round trip changed a sample";
  const struct {
    float in;
    int32_t out;
  } rows[] = {{1.0f, 8388607}, {1.5f, 8388607},        {-1.0f, -8388608},        {-7.0f, -8388608},
              {NAN, -8388608}, {2.6f / 8388608.0f, 3}, {-2.6f / 8388608.0f, -3}, {0.5f, 4194304}};
  for (const auto& row : rows) {
    uint8_t out[3];
    FloatToPcm24(&row.in, out, 1);
    const int32_t v = ((out[0] | out[1] << 8 | out[2] << 16) ^ 0x800000) - 0x800000;
    EXPECT_EQ(v, row.out) << row.in;
  }
}

}  // namespace

namespace {

// A 24-bit device into a 16-bit take keeps the upper 16 bits of each value
// (the take never receives the packed bytes as if they were 16-bit ones).
TEST_F(InputUnits, AWideDeviceIntoASixteenBitTakeKeepsTheUpperBits) {
  MainSettings.Flags2 &= ~0x200;
  RecordSampleFormat = 0x2;
  ASSERT_EQ(OpenAIU(unit, 44100, 16, kRuRecordToDisk, 1, 0, &window, 4, 2, 0, 0), 1);
  ASSERT_EQ(unit->ru_Format, kRuFormat24);
  ASSERT_TRUE(take("narrow.wav", 1, 16));
  ASSERT_EQ(PreloadAIU(unit, 2), 1);
  unit->state = kRecordUnitStarted;
  const uint8_t values[] = {0x00, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F};
  std::memcpy(unit->data[0], values, sizeof values);
  unit->bufferRecords[0]->header->dwBytesRecorded = sizeof values;
  ASSERT_EQ(ProcessRecordBuffer(unit, unit->bufferRecords[0]), 1);
  EXPECT_EQ(unit->ru_FilePos[0], 8);
  FlushRecordCache();
  ASSERT_EQ(FinishTakeFile(takesMade[0]), 1);
  const std::vector<uint8_t> file = readAll(dir / "narrow.wav");
  ASSERT_GE(file.size(), 8u);
  int16_t got[4];
  std::memcpy(got, file.data() + file.size() - 8, 8);
  EXPECT_EQ(got[0], 0x1234);
  EXPECT_EQ(got[1], -1);
  EXPECT_EQ(got[2], -32768);
  EXPECT_EQ(got[3], 32767);
}

}  // namespace

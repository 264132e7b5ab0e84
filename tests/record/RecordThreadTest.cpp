#include "record/RecordThread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ShellHooks.h"
#include "engine/DeviceLayer.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/WaveApi.h"
#include "platform/base/Sync.h"
#include "engine/OutputDevices.h"
#include "record/MultiChannelInput.h"
#include "record/RecordBuffers.h"
#include "record/RecordCacheWriter.h"
#include "record/WaveInDevices.h"
#include "tests/kit/AudioThreadFixture.h"

namespace {

namespace fs = std::filesystem;

// Takes the posted MM_WIM_DATA messages for the test's recorder.
class RecorderWindow : public ShellHook {
 public:
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t message, uintptr_t, intptr_t lParam) override {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard lock(mutex);
    if (message == MM_WIM_DATA) delivered.push_back(reinterpret_cast<plat::WAVEHDR*>(lParam));
    if (message == 1144) status.emplace_back(reinterpret_cast<const char*>(lParam));
    return true;
  }
  WindowHandle MainFrame() override { return frame; }
  uint32_t MainThreadId() override { return 0; }
  plat::WAVEHDR* take() {
    std::lock_guard lock(mutex);
    if (delivered.empty()) return nullptr;
    auto* h = delivered.front();
    delivered.pop_front();
    return h;
  }
  std::mutex mutex;
  std::deque<plat::WAVEHDR*> delivered;
  std::vector<std::string> status;
  WindowHandle frame = nullptr;
};

// The recorder side of one unit: its buffers and the take it writes.
struct TestRecorder {
  static constexpr int kBuffers = 4;
  static constexpr int kBytes = 16384;
  RecordUnit* unit;
  RecordBufferRecord records[kBuffers];
  plat::WAVEHDR headers[kBuffers];
  std::vector<uint8_t> memory = std::vector<uint8_t>(kBuffers * kBytes);
  SampleRecordInfo info;
  alignas(8) char sampleStorage[8] = {};
  SampleInfo* sample = reinterpret_cast<SampleInfo*>(sampleStorage);
  int64_t position = 0;
  int32_t lastSequence = 0;
  bool inOrder = true;

  TestRecorder(RecordUnit* u, const fs::path& file, int addNow) : unit(u) {
    InitRecordBufferState(unit);
    ResetRecordBuffers(unit);
    unit->bufferCount = kBuffers;
    unit->bufferBytes = kBytes;
    unit->callbackWindow = this;
    unit->state = kRecordUnitStarted;
    unit->flags = 0;
    for (int i = 0; i < kBuffers; ++i) {
      headers[i].lpData = reinterpret_cast<char*>(memory.data() + i * kBytes);
      headers[i].dwBufferLength = kBytes;
      unit->bufferRecords[i] = &records[i];
      unit->headers[i] = &headers[i];
      unit->data[i] = memory.data() + i * kBytes;
    }
    for (int i = 0; i < addNow; ++i) IO_AddRecordBuffer(unit, i);
    std::ofstream(file).close();
    info.path = file.string();
    RegisterRecordSample(sample, &info);
  }
  // The unit outlives the recorder: it must not keep pointers to the
  // recorder's headers and records, or the next open of the unit takes them
  // for buffers of its own and frees them.
  ~TestRecorder() {
    UnregisterRecordSample(sample);
    for (int i = 0; i < kBuffers; ++i) {
      unit->bufferRecords[i] = nullptr;
      unit->headers[i] = nullptr;
      unit->data[i] = nullptr;
    }
    unit->bufferCount = 0;
    unit->bufferBytes = 0;
    unit->callbackWindow = nullptr;
    SetUnitState(unit, 0);
  }

  // What the recorder does with MM_WIM_DATA.
  void receive(plat::WAVEHDR* header) {
    const int index = static_cast<int>(header - headers);
    ASSERT_TRUE(index >= 0 && index < kBuffers);
    if (records[index].sequence <= lastSequence) inOrder = false;
    lastSequence = records[index].sequence;
    AddToRecordCache(unit, sample, header->lpData, static_cast<int>(header->dwBytesRecorded),
                     position);
    position += header->dwBytesRecorded;
    IO_AddRecordBuffer(unit, index);
  }
};

template <typename Pred>
bool waitFor(Pred pred, int ms = 5000) {
  for (int i = 0; i < ms; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class RecordThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corva_rt_XXXXXX";
    dir = ::mkdtemp(tmpl);
    setShellHook(&window);
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    ClearRecordAbortFlags();
    InitRecordCacheLists();
    FreeOverflowBuffers(nullptr);
    RecordingRunning.store(1);
    ASSERT_EQ(StartRecordThread(), 1);
  }
  void TearDown() override {
    RecordingRunning.store(0);
    StopRecordThread();
    FreeOverflowBuffers(nullptr);
    FlushRecordCache();
    setShellHook(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  RecorderWindow window;
};

// Device headers carrying a known signal pass through the record thread,
// the recorder's buffers (with overflow while the recorder lags) and the
// record cache into a file identical to the signal.
TEST_F(RecordThreadTest, LateRecorderStillGetsEveryByteInOrder) {
  RecordUnit* unit = GetRecordUnit(5);
  TestRecorder recorder(unit, dir / "signal.raw", 1);
  constexpr int kChunk = 4096 * 4;
  constexpr int kChunks = 12;
  std::vector<uint8_t> signal(kChunk * kChunks);
  for (size_t i = 0; i < signal.size() / 2; ++i) {
    const auto v = static_cast<int16_t>((i * 37) % 65536 - 32768);
    std::memcpy(&signal[i * 2], &v, 2);
  }
  std::vector<plat::WAVEHDR> device(kChunks);
  for (int i = 0; i < kChunks; ++i) {
    device[i].lpData = reinterpret_cast<char*>(signal.data() + i * kChunk);
    device[i].dwBufferLength = device[i].dwBytesRecorded = kChunk;
    device[i].dwFlags = plat::WHDR_DONE;
    WaveInDeviceCallback(nullptr, plat::WIM_DATA, reinterpret_cast<plat::DWORD_PTR>(unit),
                         reinterpret_cast<plat::DWORD_PTR>(&device[i]), 0);
  }
  // The recorder had one buffer: the rest went to overflow buffers.
  ASSERT_TRUE(waitFor([&] { return RecordOverflowMemSize.load() > 0; }));
  ASSERT_TRUE(WaitRecordThreadIdle(5000));
  int64_t received = 0;
  while (received < static_cast<int64_t>(signal.size())) {
    plat::WAVEHDR* h = nullptr;
    ASSERT_TRUE(waitFor([&] { return (h = window.take()) != nullptr; })) << received;
    received += h->dwBytesRecorded;  // before the header goes back to the device
    recorder.receive(h);
  }
  EXPECT_TRUE(recorder.inOrder);
  EXPECT_EQ(RecordOverflowMemSize.load(), 0);
  FlushRecordCache();
  EXPECT_EQ(readAll(dir / "signal.raw"), signal);
}

// Recording from the null device's (silent) input through the six device
// headers gives a file of exactly the bytes the device delivered.
TEST_F(RecordThreadTest, NullDeviceInputRecordsToFile) {
  RecordUnit* unit = GetRecordUnit(6);
  TestRecorder recorder(unit, dir / "null.raw", TestRecorder::kBuffers);
  const auto format = plat::WaveFormat::pcm(44100, 2, 16);
  plat::HWAVEIN handle = nullptr;
  ASSERT_EQ(plat::waveInOpen(&handle, 0, &format,
                             reinterpret_cast<plat::DWORD_PTR>(&WaveInDeviceCallback),
                             reinterpret_cast<plat::DWORD_PTR>(unit), plat::CALLBACK_FUNCTION),
            0u);
  unit->deviceHandle = handle;
  ASSERT_EQ(AllocDeviceRecordHeaders(unit, handle, &format), 1);
  ASSERT_EQ(plat::waveInStart(handle), 0u);
  int64_t received = 0;
  while (received < 8 * TestRecorder::kBytes) {
    plat::WAVEHDR* h = nullptr;
    ASSERT_TRUE(waitFor([&] { return (h = window.take()) != nullptr; }));
    received += h->dwBytesRecorded;  // before the header goes back to the device
    recorder.receive(h);
  }
  SetUnitState(unit, 0);  // the device thread reads it
  plat::waveInReset(handle);
  ASSERT_TRUE(WaitRecordThreadIdle(2000));
  plat::waveInClose(handle);
  unit->deviceHandle = nullptr;
  FreeDeviceRecordHeaders(unit);
  FlushRecordCache();
  const auto bytes = readAll(dir / "null.raw");
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), received);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(RecordWriteErrorFlag.load(), 0);
}

// The same recording through the device layer's wave-in calls: the open
// gives the device its headers, start, reset and close run the device, and
// a header that is none of the recorder's buffers is refused.
TEST_F(RecordThreadTest, TheWaveInLayerOpensRecordsAndClosesTheDevice) {
  RecordUnit* unit = GetRecordUnit(7);
  TestRecorder recorder(unit, dir / "layer.raw", 0);
  const auto format = plat::WaveFormat::pcm(44100, 2, 16);
  plat::HWAVEIN handle = nullptr;
  EXPECT_EQ(DLLwaveInOpen(unit, &handle, 0, &format, plat::WAVE_FORMAT_QUERY, 0), 0u);
  EXPECT_EQ(handle, nullptr) << "a query opens nothing";
  EXPECT_EQ(QueryRecordFormat(unit, 0, &format), 0u);
  EXPECT_NE(QueryRecordFormat(unit, 40, &format), 0u);
  EXPECT_NE(DLLwaveInOpen(unit, &handle, 40, &format, 0, 0), 0u) << "no such device";
  EXPECT_EQ(unit->deviceHandle, nullptr);
  const int32_t outstanding = OutstandingRecordHeaders.load();
  ASSERT_EQ(DLLwaveInOpen(unit, &handle, 0, &format, 0, 0), 0u);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(unit->deviceHandle, handle);
  EXPECT_EQ(OutstandingRecordHeaders.load() - outstanding, kDeviceRecordHeaders);
  // The recorder hands its buffers in after the open reset them.
  for (plat::WAVEHDR& h : recorder.headers) ASSERT_EQ(DLLwaveInAddBuffer(unit, handle, &h), 0u);
  plat::WAVEHDR foreign{};
  char bytes[16];
  foreign.lpData = bytes;
  EXPECT_EQ(DLLwaveInAddBuffer(unit, handle, &foreign), plat::MMSYSERR_INVALPARAM);
  ASSERT_EQ(DLLwaveInStart(unit, 0), 0u);
  int64_t received = 0;
  while (received < 4 * TestRecorder::kBytes) {
    plat::WAVEHDR* h = nullptr;
    ASSERT_TRUE(waitFor([&] { return (h = window.take()) != nullptr; }));
    received += h->dwBytesRecorded;  // before the header goes back to the device
    recorder.receive(h);
  }
  plat::MMTIME t{};
  ASSERT_EQ(DLLwaveInGetPosition(unit, handle, &t), 0u);
  EXPECT_EQ(t.wType, plat::TIME_SAMPLES);
  EXPECT_GE(static_cast<int64_t>(t.u.sample) * 4, received);
  SetUnitState(unit, 0);  // the device thread reads it
  EXPECT_EQ(DLLwaveInReset(unit), 0u);
  EXPECT_EQ(DLLwaveInClose(unit), 0u);
  EXPECT_EQ(unit->deviceHandle, nullptr);
  EXPECT_EQ(unit->deviceHeaders, nullptr);
  EXPECT_EQ(DLLwaveInClose(unit), plat::MMSYSERR_INVALHANDLE);
  FlushRecordCache();
  EXPECT_EQ(static_cast<int64_t>(readAll(dir / "layer.raw").size()), received);
}

// Pair 3+4 of an eight-channel input opens the device through its group and
// receives channels 2 and 3 of the device's buffers.
TEST_F(RecordThreadTest, AVirtualInputPairOpensItsGroupAndGetsItsChannels) {
  for (int i = 0; i < kMaxRecordUnits; ++i) GetRecordUnit(i)->deviceIndex = -1;
  ClearWaveInGroupEntries();
  *GetWaveInGroupEntry(0) = {kGroupLeader, 3, 0, 1};
  for (int k = 0; k < 3; ++k) *GetWaveInGroupEntry(1 + k) = {kGroupVirtualPair, 3, 0, 0};
  // Every device of the group has its (closed) unit.
  GetRecordUnit(10)->deviceIndex = 0;
  GetRecordUnit(12)->deviceIndex = 2;
  GetRecordUnit(13)->deviceIndex = 3;
  RecordUnit* unit = GetRecordUnit(6);
  TestRecorder recorder(unit, dir / "pair.raw", 0);
  unit->channels = 2;
  unit->bytesPerSample = 2;
  const auto stereo = plat::WaveFormat::pcm(44100, 2, 16);
  plat::HWAVEIN handle = nullptr;
  ASSERT_EQ(DLLwaveInOpen(unit, &handle, 1, &stereo, 0, 0), 0u);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(unit->flags & (kRuGroupOpened | kRuGroupOpened2), kRuGroupOpened | kRuGroupOpened2);
  EXPECT_TRUE(GetWaveInGroupEntry(1)->groupFlags & kGroupOpenThroughGroup);
  EXPECT_EQ(GetWaveInGroupEntry(0)->pairsOpened, 3);
  for (plat::WAVEHDR& b : recorder.headers) ASSERT_EQ(DLLwaveInAddBuffer(unit, handle, &b), 0u);
  ChooseInputGroupMasters();
  EXPECT_TRUE(unit->flags & kRuGroupMaster);

  constexpr int kFrames = TestRecorder::kBytes / 4;
  std::vector<int16_t> device(static_cast<size_t>(kFrames) * 8);
  for (int f = 0; f < kFrames; ++f)
    for (int c = 0; c < 8; ++c) device[f * 8 + c] = static_cast<int16_t>((f * 16 + c) % 30000);
  plat::WAVEHDR h{};
  h.lpData = reinterpret_cast<char*>(device.data());
  h.dwBufferLength = h.dwBytesRecorded = static_cast<plat::DWORD>(device.size() * 2);
  h.dwFlags = plat::WHDR_DONE;
  WaveInDeviceCallback(nullptr, plat::WIM_DATA, reinterpret_cast<plat::DWORD_PTR>(unit),
                       reinterpret_cast<plat::DWORD_PTR>(&h), 0);
  plat::WAVEHDR* full = nullptr;
  ASSERT_TRUE(waitFor([&] { return (full = window.take()) != nullptr; }));
  ASSERT_EQ(full->dwBytesRecorded, static_cast<plat::DWORD>(TestRecorder::kBytes));
  const auto* got = reinterpret_cast<const int16_t*>(full->lpData);
  for (int f = 0; f < kFrames; ++f) {
    ASSERT_EQ(got[2 * f], device[f * 8 + 2]) << f;
    ASSERT_EQ(got[2 * f + 1], device[f * 8 + 3]) << f;
  }

  SetUnitState(unit, 0);  // the device thread reads it
  EXPECT_EQ(DLLwaveInReset(unit), 0u);
  EXPECT_EQ(DLLwaveInClose(unit), 0u);
  EXPECT_EQ(unit->deviceHandle, nullptr);
  EXPECT_FALSE(GetWaveInGroupEntry(1)->groupFlags & kGroupOpenThroughGroup);
  EXPECT_EQ(GetWaveInGroupEntry(0)->pairsOpened, 0);
  ClearWaveInGroupEntries();
  for (int i = 0; i < kMaxRecordUnits; ++i) GetRecordUnit(i)->deviceIndex = -1;
}

// With more than 32 headers waiting, the data of the extra ones is lost but
// every header goes back to its device, so overruns never starve the input.
TEST_F(RecordThreadTest, QueueOverrunGivesTheHeaderBack) {
  constexpr int kUnits = 6;
  std::vector<plat::AudioDeviceDesc> devices;
  for (int i = 0; i < kUnits; ++i) {
    plat::AudioDeviceDesc d;
    d.name = "Null In " + std::to_string(i);
    d.inputChannels = 2;
    d.outputChannels = 2;
    devices.push_back(d);
  }
  const auto saved = plat::nullDevices();
  plat::setNullDevices(devices);
  plat::AudioDeviceList::refresh();
  const auto format = plat::WaveFormat::pcm(96000, 2, 16);
  std::vector<std::unique_ptr<TestRecorder>> recorders;
  std::vector<plat::HWAVEIN> handles;
  const int64_t overrunsBefore = recordThreadStats().queueOverruns.load();
  int64_t errorsBefore = 0;
  for (int i = 0; i < kUnits; ++i) errorsBefore += GetRecordUnit(10 + i)->errorCount.load();
  const int32_t outstandingBefore = OutstandingRecordHeaders.load();
  {
    std::lock_guard hold(DeviceLock());  // the device layer's lock stalls the record thread
    for (int i = 0; i < kUnits; ++i) {
      RecordUnit* unit = GetRecordUnit(10 + i);
      recorders.push_back(std::make_unique<TestRecorder>(
          unit, dir / ("u" + std::to_string(i) + ".raw"), TestRecorder::kBuffers));
      plat::HWAVEIN h = nullptr;
      ASSERT_EQ(plat::waveInOpen(&h, static_cast<plat::UINT>(i), &format,
                                 reinterpret_cast<plat::DWORD_PTR>(&WaveInDeviceCallback),
                                 reinterpret_cast<plat::DWORD_PTR>(unit), plat::CALLBACK_FUNCTION),
                0u);
      unit->deviceHandle = h;
      handles.push_back(h);
      ASSERT_EQ(AllocDeviceRecordHeaders(unit, h, &format), 1);
    }
    for (auto h : handles) ASSERT_EQ(plat::waveInStart(h), 0u);
    ASSERT_TRUE(waitFor([&] {
      return OutstandingRecordHeaders.load() == outstandingBefore;  // every header came back done
    }));
  }
  const int64_t overruns = recordThreadStats().queueOverruns.load() - overrunsBefore;
  EXPECT_GT(overruns, 0);
  // Each dropped header counts against its unit (device overruns add more).
  int64_t errors = -errorsBefore;
  for (int i = 0; i < kUnits; ++i) errors += GetRecordUnit(10 + i)->errorCount.load();
  EXPECT_GE(errors, overruns);
  // Released: all 36 headers are handed back to their devices.
  EXPECT_TRUE(waitFor(
      [&] { return OutstandingRecordHeaders.load() == outstandingBefore + kUnits * 6; }, 3000));
  for (int i = 0; i < kUnits; ++i) {
    RecordUnit* unit = GetRecordUnit(10 + i);
    unit->state = 0;
    plat::waveInReset(handles[i]);
  }
  ASSERT_TRUE(WaitRecordThreadIdle(2000));
  for (int i = 0; i < kUnits; ++i) {
    plat::waveInClose(handles[i]);
    GetRecordUnit(10 + i)->deviceHandle = nullptr;
    FreeDeviceRecordHeaders(GetRecordUnit(10 + i));
  }
  plat::setNullDevices(saved);
  plat::AudioDeviceList::refresh();
}

}  // namespace

namespace {

// The marker hook runs on the device thread: it keeps the names in place,
// as the program's marker queue does, without allocating.
char gMarkers[4][8];
std::atomic<int> gMarkerCount{0};

// All six device headers waiting at once is a device overrun: a marker
// E1, E2, ... per overrun and the buffer status in the status bar.
TEST_F(RecordThreadTest, DeviceOverrunAddsNumberedMarkersAndShowsTheStatus) {
  RecordUnit* unit = GetRecordUnit(20);
  TestRecorder recorder(unit, dir / "overrun.raw", TestRecorder::kBuffers);
  int frameWindow = 0;
  window.frame = &frameWindow;
  gMarkerCount = 0;
  recordThreadHooks().addOverrunMarker = [](RecordUnit*, const char* name, int64_t) {
    const int at = gMarkerCount.fetch_add(1);
    if (at < 4) std::snprintf(gMarkers[at], sizeof gMarkers[at], "%s", name);
  };
  DeviceRecordHeaders set;
  std::vector<uint8_t> chunk(4096 * 4);
  for (auto& h : set.headers) {
    h.lpData = reinterpret_cast<char*>(chunk.data());
    h.dwBufferLength = h.dwBytesRecorded = static_cast<plat::DWORD>(chunk.size());
    h.dwFlags = plat::WHDR_DONE;
  }
  unit->deviceHeaders = &set;
  unit->overrunMarkerCounter = 1;  // as the recorder's open sets it
  const int errors = unit->errorCount.load();
  StopRecordThread();  // nobody takes the headers: they all stay done
  for (int i = 0; i < 2; ++i)
    WaveInDeviceCallback(nullptr, plat::WIM_DATA, reinterpret_cast<plat::DWORD_PTR>(unit),
                         reinterpret_cast<plat::DWORD_PTR>(&set.headers[i]), 0);
  ASSERT_EQ(gMarkerCount.load(), 2);
  EXPECT_STREQ(gMarkers[0], "E1");
  EXPECT_STREQ(gMarkers[1], "E2");
  EXPECT_EQ(unit->errorCount.load(), errors + 2);
  {
    std::lock_guard lock(window.mutex);
    ASSERT_FALSE(window.status.empty());
    EXPECT_EQ(window.status.back(), "Record Buf: 6/6   Err: " + std::to_string(errors + 2));
  }
  unit->deviceHeaders = nullptr;
  recordThreadHooks().addOverrunMarker = nullptr;
  window.frame = nullptr;
}

// Stopping with a half-filled buffer delivers it with its bytes; a free
// buffer comes back with none.
TEST_F(RecordThreadTest, ReturnAllDeliversPartlyFilledBuffers) {
  RecordUnit* unit = GetRecordUnit(21);
  TestRecorder recorder(unit, dir / "stop.raw", 2);
  int room = 0;
  uint8_t* at = IO_GetRecordFillBuffer(unit, &room);
  ASSERT_NE(at, nullptr);
  ASSERT_EQ(room, TestRecorder::kBytes);
  IO_ReturnRecordFillBuffer(unit, at, 1000);
  IO_ReturnAllRecordBuffers(unit);
  std::vector<std::pair<int, int>> got;  // buffer, bytes
  while (plat::WAVEHDR* h = window.take())
    got.emplace_back(static_cast<int>(h - recorder.headers), static_cast<int>(h->dwBytesRecorded));
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 1000}, {1, 0}}));
  EXPECT_EQ(unit->currentBuffer, -1);
  EXPECT_EQ(unit->fillOffsets[0], -1);
}

}  // namespace

namespace {

// Past 8 MB of overflow, a unit with three overruns gets no more overflow
// buffers: the recording is aborted with the log line and every overflow
// buffer is freed.
TEST_F(RecordThreadTest, ThreeOverrunsStopOverflowBeyond8MB) {
  RecordUnit* unit = GetRecordUnit(22);
  TestRecorder recorder(unit, dir / "ovf.raw", 0);
  unit->bufferBytes = 1024 * 1024;  // the recorder's buffers are all out
  unit->errorCount.store(3);
  ClearRecordAbortFlags();
  std::vector<uint8_t> chunk(unit->bufferBytes, 1);
  int buffers = 0;
  for (; buffers < 20; ++buffers) {
    int room = 0;
    uint8_t* at = IO_GetRecordFillBuffer(unit, &room);
    if (!at) break;
    std::memcpy(at, chunk.data(), static_cast<size_t>(room));
    IO_ReturnRecordFillBuffer(unit, at, room);
  }
  EXPECT_EQ(buffers, 8);  // the ninth passes 8 MB
  EXPECT_EQ(RecordAbortFlag.load(), 1);
  EXPECT_EQ(RecordAbortFlag2.load(), 1);
  EXPECT_EQ(RecordOverflowMemSize.load(), 0);
  EXPECT_EQ(unit->overflowCount, 0);
  unit->errorCount.store(0);
  ClearRecordAbortFlags();
}

}  // namespace

namespace {

// A record thread stuck inside its work (a driver call that never returns)
// must not hang the stop: the stop gives up after its bound, and the next
// start gets a thread that works.
std::atomic<int> gStuck{0};
plat::Event gRelease(plat::Event::Reset::Manual);
std::atomic<int> gMetered{0};

void queueOneHeader(RecordUnit* unit, plat::WAVEHDR& header) {
  InitRecordBufferState(unit);
  SetUnitState(unit, kRecordUnitStarted);  // the record thread reads both
  ClearUnitFlags(unit, ~0u);
  unit->deviceHandle = nullptr;
  WaveInDeviceCallback(nullptr, plat::WIM_DATA, reinterpret_cast<plat::DWORD_PTR>(unit),
                       reinterpret_cast<plat::DWORD_PTR>(&header), 0);
  OutstandingRecordHeaders.fetch_add(1);  // the test's header was never the device's
}

TEST_F(RecordThreadTest, StopReturnsWhileTheThreadIsStuckAndTheNextStartWorks) {
  RecordingRunning.store(0);
  RecordUnit* unit = GetRecordUnit(30);
  char data[16] = {};
  plat::WAVEHDR header{};
  header.lpData = data;
  recordThreadHooks().meterInput = [](RecordUnit*, const uint8_t*, int) {
    gStuck.store(1);
    gRelease.wait(20000);
  };
  queueOneHeader(unit, header);
  ASSERT_TRUE(waitFor([] { return gStuck.load() == 1; }));
  StopRecordThread();  // an unbounded join would wait for the release below
  EXPECT_FALSE(RecordThreadRunning());
  gRelease.set();

  recordThreadHooks().meterInput = [](RecordUnit*, const uint8_t*, int) { gMetered.fetch_add(1); };
  ASSERT_EQ(StartRecordThread(), 1);
  ASSERT_TRUE(RecordThreadRunning());
  // The released thread may still be giving the first header back: the new
  // one gets a unit and a header of its own.
  RecordUnit* next = GetRecordUnit(29);
  char nextData[16] = {};
  plat::WAVEHDR nextHeader{};
  nextHeader.lpData = nextData;
  queueOneHeader(next, nextHeader);
  EXPECT_TRUE(waitFor([] { return gMetered.load() == 1; }));
  recordThreadHooks().meterInput = nullptr;
  SetUnitState(next, 0);
  SetUnitState(unit, 0);
}

TEST_F(RecordThreadTest, AThreadEndedByAnExceptionNoLongerCountsAsRunning) {
  RecordingRunning.store(0);
  RecordUnit* unit = GetRecordUnit(31);
  char data[16] = {};
  plat::WAVEHDR header{};
  header.lpData = data;
  recordThreadHooks().meterInput = [](RecordUnit*, const uint8_t*, int) {
    throw std::runtime_error("driver fault");
  };
  queueOneHeader(unit, header);
  EXPECT_TRUE(waitFor([] { return !RecordThreadRunning(); }));
  recordThreadHooks().meterInput = nullptr;
  ASSERT_EQ(StartRecordThread(), 1);  // the next device open starts a new one
  EXPECT_TRUE(RecordThreadRunning());
  SetUnitState(unit, 0);  // the device thread reads it
}

}  // namespace

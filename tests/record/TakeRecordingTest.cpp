// Recording from the null device into take files, checked with sox and
// soxi: the whole road from the device's input through the record thread,
// the unit's buffers, the wave-in handler, the data path and the record
// cache into a WAVE file; and a recording killed mid-take.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioDeviceList.h"
#include "record/InputUnits.h"
#include "record/RecordCacheWriter.h"
#include "record/RecordState.h"
#include "record/RecordThread.h"
#include "record/TakeFile.h"
#include "record/WaveInDevices.h"
#include "tests/record/TakeRecordingSupport.h"

extern char** environ;

namespace {

using namespace takes;

constexpr int kRate = 44100;
// 27 unit buffers of 16384 frames (10.03 s): the feed ends on a buffer end.
constexpr int kFeedFrames = 27 * 16384;

struct Recording {
  InputDeviceEntry* unit = nullptr;
  TakeFile* take = nullptr;
  int64_t givenBack = 0;  // the record thread's count at the start
};

// Opens unit 0 on the null device's input for a 16-bit stereo take.
bool startRecording(FrameWindow& window, Recording& r, const fs::path& path) {
  r.unit = GetRecordUnit(0);
  r.unit->project = nullptr;
  r.unit->clockMaster = 1;
  if (!OpenAIU(r.unit, kRate, 16, kRuRecordToDisk | kRuStereo, 1, 0, &window, 16384, 8, 1, 0))
    return false;
  r.take = CreateTakeFile(path.string(), kRate, 2, 16);
  if (!r.take) return false;
  AttachTakeToUnit(r.unit, 0, r.take);
  RecordRunning.store(1);
  if (!PreloadAIU(r.unit, 2) || !StartAIU(r.unit, 0)) return false;
  r.givenBack = recordThreadStats().headersGivenBack.load();
  return true;
}

void runFeed(FrameWindow& window, Recording& r, uint64_t frames, void (*afterBuffer)() = nullptr) {
  takes::runFeed(window, r.unit, r.givenBack, frames, static_cast<int64_t>(frames) * 4,
                 afterBuffer);
}

void finishRecording(FrameWindow& window, Recording& r) {
  StopAIU(r.unit);
  window.deliver();
  RecordRunning.store(0);
  FinishTakeFile(r.take);
  CloseAIU(r.unit);
  CloseTakeFile(r.take);
  r.take = nullptr;
}

class TakeRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corva_take_XXXXXX";
    dir = ::mkdtemp(tmpl);
    setShellHook(&window);
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    plat::NullDeviceClock::setManual(true);
    InitRecordCacheLists();
    ClearRecordAbortFlags();
  }
  void TearDown() override {
    plat::NullDeviceClock::setInputFrames({}, 0, plat::SampleEncoding::Int16);
    plat::NullDeviceClock::setManual(false);
    RecordRunning.store(0);
    StopRecordThread();
    FlushRecordCache();
    setShellHook(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A 1 kHz sine made by sox, as interleaved 16-bit stereo frames.
  std::vector<uint8_t> makeFeed() {
    const fs::path raw = dir / "feed.raw";
    run("sox -r 44100 -c 2 -n -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() +
        "' synth " + std::to_string(kFeedFrames) + "s sine 1000 vol 0.8");
    return readAll(raw);
  }
  fs::path dir;
  FrameWindow window;
};

TEST_F(TakeRecording, ANullDeviceSineBecomesATakeSoxReadsSampleForSample) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const std::vector<uint8_t> feed = makeFeed();
  ASSERT_EQ(feed.size(), static_cast<size_t>(kFeedFrames) * 4);
  plat::NullDeviceClock::setInputFrames(feed, 2, plat::SampleEncoding::Int16);
  Recording r;
  const fs::path take = dir / "Take 1.wav";
  ASSERT_TRUE(startRecording(window, r, take));
  EXPECT_EQ(r.unit->bufferBytes, 65536);
  EXPECT_EQ(r.unit->bufferCount, 8);
  runFeed(window, r, kFeedFrames);
  const int64_t delivered = r.unit->ru_FilePos[0] / 4;
  finishRecording(window, r);

  EXPECT_EQ(delivered, kFeedFrames);
  const std::string quoted = "'" + take.string() + "'";
  EXPECT_EQ(run("soxi -r " + quoted), "44100");
  EXPECT_EQ(run("soxi -c " + quoted), "2");
  EXPECT_EQ(run("soxi -b " + quoted), "16");
  EXPECT_EQ(run("soxi -s " + quoted), std::to_string(delivered));
  const fs::path back = dir / "back.raw";
  run("sox " + quoted + " -t raw '" + back.string() + "'");
  EXPECT_TRUE(readAll(back) == feed) << "the take differs from the feed";
  EXPECT_EQ(RecordWriteErrorFlag.load(), 0);
}

// The input device goes away mid-take: the recording gets nothing more, the
// stop ends it normally and the take holds what arrived before, and opens.
TEST_F(TakeRecording, AnInputThatVanishesMidTakeLeavesATakeThatOpens) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const std::vector<uint8_t> feed = makeFeed();
  plat::NullDeviceClock::setInputFrames(feed, 2, plat::SampleEncoding::Int16);
  Recording r;
  const fs::path take = dir / "vanished.wav";
  ASSERT_TRUE(startRecording(window, r, take));
  constexpr uint64_t kBefore = 8 * 16384;
  runFeed(window, r, kBefore);
  plat::NullDeviceClock::setPresent(0, false);
  for (int i = 0; i < 64; ++i) plat::NullDeviceClock::step(1);
  WaitRecordThreadIdle(2000);
  window.deliver();
  const int64_t delivered = r.unit->ru_FilePos[0];
  finishRecording(window, r);
  plat::NullDeviceClock::setPresent(0, true);
  EXPECT_GE(delivered, static_cast<int64_t>(kBefore) * 4);
  const std::string quoted = "'" + take.string() + "'";
  const long long frames = std::atoll(run("soxi -s " + quoted).c_str());
  EXPECT_GE(frames, static_cast<long long>(kBefore));
  const fs::path back = dir / "back.raw";
  run("sox " + quoted + " -t raw '" + back.string() + "'");
  const std::vector<uint8_t> got = readAll(back);
  ASSERT_EQ(static_cast<long long>(got.size()), frames * 4);
  ASSERT_LE(got.size(), feed.size());
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(kBefore) * 4, feed.begin()));
}

// The child's side: records the feed named by the environment and reports
// every header rewrite on stdout, until it is killed.
void reportPage(InputDeviceEntry*, int, int64_t dataBytes) {
  std::printf("page %lld\n", static_cast<long long>(dataBytes));
  std::fflush(stdout);
}

void slowDown() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

TEST_F(TakeRecording, ChildRecordsUntilKilled) {
  const char* feedPath = std::getenv("CORVA_TAKE_CHILD_FEED");
  const char* takePath = std::getenv("CORVA_TAKE_CHILD_TAKE");
  if (!feedPath || !takePath) GTEST_SKIP() << "runs as the child of KilledRecording";
  std::vector<uint8_t> feed = readAll(feedPath);
  plat::NullDeviceClock::setInputFrames(feed, 2, plat::SampleEncoding::Int16);
  recordEngineHooks().takePageCommitted = &reportPage;
  Recording r;
  ASSERT_TRUE(startRecording(window, r, takePath));
  runFeed(window, r, feed.size() / 4, &slowDown);
  std::printf("done\n");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // wait for the kill
}

TEST_F(TakeRecording, AKilledRecordingLeavesATakeThatHoldsEveryFlushedPage) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const std::vector<uint8_t> feed = makeFeed();
  const fs::path feedPath = dir / "feed.raw";
  const fs::path take = dir / "killed.wav";
  std::string feedEnv = "CORVA_TAKE_CHILD_FEED=" + feedPath.string();
  std::string takeEnv = "CORVA_TAKE_CHILD_TAKE=" + take.string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(feedEnv.data());
  env.push_back(takeEnv.data());
  env.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=TakeRecording.ChildRecordsUntilKilled";
  char* argv[] = {self.data(), filter.data(), nullptr};
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  FILE* child = ::fdopen(out[0], "r");
  constexpr int kPages = 2;
  int pages = 0;
  long long reported = 0;
  char line[256];
  while (pages < kPages && std::fgets(line, sizeof line, child)) {
    long long bytes = 0;
    if (std::sscanf(line, "page %lld", &bytes) == 1) {
      ++pages;
      reported = bytes;
    }
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::fclose(child);
  ASSERT_EQ(pages, kPages) << "the child reported fewer pages";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  const std::string quoted = "'" + take.string() + "'";
  const std::string samples = run("soxi -s " + quoted + " 2>&1");
  ASSERT_FALSE(samples.empty());
  const long long frames = std::atoll(samples.c_str());
  EXPECT_GE(frames * 4, reported) << samples;
  EXPECT_LE(frames * 4, static_cast<long long>(feed.size()));
  const fs::path back = dir / "back.raw";
  run("sox " + quoted + " -t raw '" + back.string() + "'");
  const std::vector<uint8_t> got = readAll(back);
  ASSERT_EQ(static_cast<long long>(got.size()), frames * 4);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), feed.begin())) << "the take is not the feed";
}

}  // namespace

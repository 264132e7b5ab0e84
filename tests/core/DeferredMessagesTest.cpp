#include <gtest/gtest.h>

#include <thread>

#include "core/DeferredMessages.h"
#include "core/EngineHooks.h"
#include "core/Memory.h"
#include "tests/core/LogRecorder.h"

namespace {

thread_local int t_threadKind = 0;
int fakeThreadKind() { return t_threadKind; }

WindowHandle window() {
  static int target;
  return &target;
}

// Runs a function on a thread that the engine would call the ASIO thread.
template <typename F>
void onAsioThread(F f) {
  std::thread asio([&] {
    t_threadKind = 2;
    f();
  });
  asio.join();
}

class DeferredMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAudioThreadKindHook(&fakeThreadKind);
    ASSERT_TRUE(AllocDeferredMessageRing());
  }
  void TearDown() override {
    FreeDeferredMessageRing();
    SetIndirectAsioPostSetting(0);
    SetAudioThreadKindHook(nullptr);
  }
  std::vector<uint32_t> postedMessages() const {
    std::vector<uint32_t> ids;
    for (const auto& p : log_.posted()) ids.push_back(p.message);
    return ids;
  }

  coretest::LogRecorder log_;
};

TEST_F(DeferredMessages, SettingZeroPostsFromTheAsioThreadAtOnce) {
  SetIndirectAsioPostSetting(0);
  onAsioThread([&] {
    EXPECT_EQ(PostMessageDeferred(window(), 1144, 2, 3), 1);
    EXPECT_EQ(log_.posted().size(), 1u);
  });
  const auto posted = log_.posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].window, window());
  EXPECT_EQ(posted[0].wParam, 2u);
  EXPECT_EQ(posted[0].lParam, 3);
}

TEST_F(DeferredMessages, SettingOnePostsAtTheEndOfTheSameCallback) {
  SetIndirectAsioPostSetting(1);
  uint32_t asioThread = 0;
  onAsioThread([&] {
    asioThread = plat::currentThreadId();
    PostMessageDeferred(window(), 10, 0, 0);
    PostMessageDeferred(window(), 11, 0, 0);
    FlushDeferredMessages(0);  // not the main thread's turn with setting 1
    EXPECT_TRUE(log_.posted().empty());
    FlushDeferredMessages(2);  // end of the buffer switch
  });
  EXPECT_EQ(postedMessages(), (std::vector<uint32_t>{10, 11}));
  EXPECT_EQ(log_.posted()[0].thread, asioThread);
}

TEST_F(DeferredMessages, SettingTwoWaitsForTheMainThreadOrTheNextOtherPost) {
  SetIndirectAsioPostSetting(2);
  onAsioThread([&] {
    PostMessageDeferred(window(), 20, 0, 0);
    FlushDeferredMessages(2);  // the ASIO thread does not post with setting 2
  });
  EXPECT_TRUE(log_.posted().empty());
  FlushDeferredMessages(0);  // the main thread's timer
  EXPECT_EQ(postedMessages(), std::vector<uint32_t>{20});

  onAsioThread([&] { PostMessageDeferred(window(), 21, 0, 0); });
  PostMessageDeferred(window(), 22, 0, 0);  // another thread: the queue goes first
  EXPECT_EQ(postedMessages(), (std::vector<uint32_t>{20, 21, 22}));

  // The playback thread posts directly and leaves the queue alone.
  onAsioThread([&] { PostMessageDeferred(window(), 23, 0, 0); });
  std::thread playback([] {
    t_threadKind = 1;
    PostMessageDeferred(window(), 24, 0, 0);
  });
  playback.join();
  EXPECT_EQ(postedMessages(), (std::vector<uint32_t>{20, 21, 22, 24}));
  FlushDeferredMessages(1);  // other modes always flush
  EXPECT_EQ(postedMessages(), (std::vector<uint32_t>{20, 21, 22, 24, 23}));
}

TEST_F(DeferredMessages, AFullRingDropsAndCountsInsteadOfOverwriting) {
  SetIndirectAsioPostSetting(2);
  const int64_t droppedBefore = DeferredMessagesDropped();
  constexpr int kExtra = 3;
  int refused = 0;
  onAsioThread([&] {
    for (uint32_t i = 0; i < kDeferredMessageRingEntries + kExtra; ++i) {
      if (PostMessageDeferred(window(), i, 0, 0) == 0) ++refused;
    }
  });
  EXPECT_EQ(refused, kExtra);
  EXPECT_EQ(DeferredMessagesDropped(), droppedBefore + kExtra);
  EXPECT_EQ(DeferredMessagesPending(), kDeferredMessageRingEntries);
  FlushDeferredMessages(0);
  const auto ids = postedMessages();
  ASSERT_EQ(ids.size(), static_cast<size_t>(kDeferredMessageRingEntries));
  for (uint32_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], i) << "entry " << i;

  // Room again after the flush.
  onAsioThread([&] { EXPECT_EQ(PostMessageDeferred(window(), 7, 0, 0), 1); });
}

TEST_F(DeferredMessages, FreeingTheRingPostsWhatIsQueuedAndLaterPostsGoDirectly) {
  SetIndirectAsioPostSetting(2);
  const int64_t typeBytes = MemTypeBytes(50);
  onAsioThread([&] { PostMessageDeferred(window(), 30, 0, 0); });
  FreeDeferredMessageRing();
  EXPECT_EQ(postedMessages(), std::vector<uint32_t>{30});
  EXPECT_LT(MemTypeBytes(50), typeBytes);
  onAsioThread([&] { EXPECT_EQ(PostMessageDeferred(window(), 31, 0, 0), 1); });
  EXPECT_EQ(postedMessages(), (std::vector<uint32_t>{30, 31}));
  FlushDeferredMessages(1);  // no ring: nothing happens
  ASSERT_TRUE(AllocDeferredMessageRing());
  EXPECT_EQ(DeferredMessagesPending(), 0);
}

TEST_F(DeferredMessages, AWriterAndAReaderRunningTogetherPostEveryMessageOnceInOrder) {
  SetIndirectAsioPostSetting(2);
  constexpr uint32_t kCount = 20000;
  std::atomic<bool> done{false};
  uint32_t accepted = 0;
  std::thread asio([&] {
    t_threadKind = 2;
    for (uint32_t i = 0; i < kCount; ++i) accepted += PostMessageDeferred(window(), i, 0, 0);
    done = true;
  });
  std::thread reader([&] {
    while (!done) FlushDeferredMessages(0);
  });
  while (!done) FlushDeferredMessages(0);  // a second reader
  asio.join();
  reader.join();
  FlushDeferredMessages(0);
  ASSERT_EQ(accepted, kCount);
  const auto ids = postedMessages();
  ASSERT_EQ(ids.size(), kCount);
  for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(ids[i], i);
}

}  // namespace

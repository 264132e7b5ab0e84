// Shared set-up of the playback tests: the engine on the null devices (an
// eight-channel default device and a stereo one at 44100/48000 Hz), the
// playback thread, a capture of what the null devices play, a scripted user
// interface and a log recorder. The main frame's heartbeat does not exist
// here; the tests call its calls (DispatchFrameMessages, UpdatePlayPosition).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlaybackControl.h"
#include "engine/PlayPositionFollow.h"
#include "engine/PlaybackThread.h"
#include "platform/audio/AudioDeviceList.h"
#include "tests/core/LogRecorder.h"
#include "tests/engine/PlayUnitFixture.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/AudioThreadFixture.h"
#include "tests/kit/TestKit.h"

namespace enginetest {

constexpr int kEightChannel = 0;
constexpr int kStereo = 1;

// Everything the null devices played, as 16-bit samples (other encodings
// are not captured).
struct OutputCapture {
  std::mutex mutex;
  std::vector<int16_t> samples;
  unsigned channels = 0;

  static void tap(void* user, const void* out, uint32_t frames, unsigned channels,
                  plat::SampleEncoding encoding) {
    auto* self = static_cast<OutputCapture*>(user);
    if (encoding != plat::SampleEncoding::Int16) return;
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard lock(self->mutex);
    self->channels = channels;
    const auto* s = static_cast<const int16_t*>(out);
    self->samples.insert(self->samples.end(), s, s + frames * channels);
  }
  std::vector<int16_t> snapshot() {
    std::lock_guard lock(mutex);
    return samples;
  }
};

// The status texts shown since the test began.
inline std::mutex& StatusTextLock() {
  static std::mutex m;
  return m;
}
inline std::vector<std::string>& StatusTextList() {
  static std::vector<std::string> texts;
  return texts;
}
inline std::vector<std::string> StatusTexts() {
  std::lock_guard lock(StatusTextLock());
  return StatusTextList();
}

// Waits up to `ms` for `done`, running the main frame's messages meanwhile.
inline bool RunMainUntil(const std::function<bool()>& done, int ms = 5000, bool heartbeat = false) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    DispatchFrameMessages();
    if (heartbeat) {
      PlayUnit* main = GetMainAudioOutUnit(GetPlayProject());
      UpdatePlayPosition(main ? main : &PlayUnits[0]);
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  DispatchFrameMessages();
  return done();
}

// The log recorder that names the test's thread as the main thread.
class EngineShell : public coretest::LogRecorder {
 public:
  uint32_t MainThreadId() override { return mainThread; }
  uint32_t mainThread = plat::currentThreadId();
};

class PlaybackTest : public ::testing::Test {
 protected:
  // The texts of the message boxes shown so far.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& r : ui.records())
      if (r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox) texts.push_back(r.text);
    return texts;
  }

  virtual bool manualClock() const { return true; }
  void SetUp() override {
    plat::AudioDeviceDesc eight = plat::nullDevices().front();
    eight.name = "Null Audio Device";
    plat::AudioDeviceDesc stereo;
    stereo.name = "Null Stereo";
    stereo.outputChannels = 2;
    stereo.inputChannels = 2;
    stereo.sampleRates = {44100, 48000};
    stereo.nativeEncodings = {plat::SampleEncoding::Int16};
    plat::setNullDevices({eight, stereo});
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    plat::NullDeviceClock::setManual(manualClock());
    plat::NullDeviceClock::setOutputTap(&OutputCapture::tap, &capture);
    ResetMainSettings();
    ASSERT_TRUE(StartupDefaults());
    NumberOutputUnits();
    ClearOutputDeviceTables();
    SetVirtualWaveOutCount(0);
    ASSERT_EQ(StartPlaybackThread(), 1);
    SysBase->sb_OutputDevice = kStereo;
    playbackServices() = PlaybackServices{};
    {
      std::lock_guard lock(StatusTextLock());
      StatusTextList().clear();
    }
    playbackServices().statusText = [](const char* text, int, uint32_t) {
      std::lock_guard lock(StatusTextLock());
      StatusTextList().push_back(text);
    };
    PlayToggleState.store(0);
    MultiUnitMode.store(0);
  }
  void TearDown() override {
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    DispatchFrameMessages();
    plat::NullDeviceClock::setOutputTap(nullptr, nullptr);
    plat::NullDeviceClock::setManual(false);
    plat::NullDeviceClock::setPresent(kStereo, true);
    for (PlayUnit& u : PlayUnits) u.project = nullptr;
    SetPlayProject(nullptr);
    FreeSystemBase();
    ResetMainSettings();
    plat::setNullDevices({});
    plat::AudioDeviceList::refresh();
    ClearOutputDeviceTables();
  }

  // A stereo RAM wave project with left 1000 + i, right -2000 - 3i (mod 16 bits).
  ProjektInfo* StereoProject(int frames, int rate = 44100, bool playOnce = true) {
    std::vector<int16_t> values;
    for (int i = 0; i < frames; ++i) {
      values.push_back(static_cast<int16_t>(1000 + i));
      values.push_back(static_cast<int16_t>(-2000 - 3 * i));
    }
    ProjektInfo* p = RamWaveProject(dir.path().c_str(), "play", values, 2);
    if (p) {
      p->pi_SampleRate = rate;
      for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
        reinterpret_cast<SampleInfo*>(n)->si_SampleRate = rate;
      if (playOnce) p->pi_PlayMode |= 0x8;
    }
    return p;
  }

  testkit::TempDir dir;
  EngineShell log;
  testkit::ScriptedUiHook ui;
  OutputCapture capture;
};

}  // namespace enginetest

// Shared set-up of the track bounce and freeze tests: an arrangement of
// stereo tracks over RAM sources in a project folder of its own, the main
// thread's shell, a scripted user interface, the settings switches loaded
// from an empty file and restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "arranger/model/ObjectSplit.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/KeyState.h"
#include "core/ProjectLifecycle.h"
#include "core/Progress.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "core/UndoCopies.h"
#include "core/UndoServices.h"
#include "platform/base/Thread.h"
#include "record/TrackBounce.h"
#include "tests/engine/ArrangementFixture.h"
#include "tests/kit/ScriptedUiHook.h"

namespace bouncetest {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The bytes of the "data" chunk of a RIFF file.
inline std::string DataChunk(const fs::path& p) {
  const std::string s = ReadAll(p);
  for (size_t at = 12; at + 8 <= s.size();) {
    uint32_t size;
    std::memcpy(&size, s.data() + at + 4, 4);
    if (s.compare(at, 4, "data") == 0)
      return s.substr(at + 8, std::min<size_t>(size, s.size() - at - 8));
    at += 8 + size + (size & 1);
  }
  return {};
}

// soxi's last answer line without its warnings.
inline std::string Soxi(const std::string& option, const fs::path& p) {
  const std::string all = testkit::expectTool({"soxi", option, p.string()});
  std::string out;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    if (line.rfind("soxi WARN", 0) != 0 && !line.empty()) out = line;
    at = end + 1;
  }
  return out;
}

class MainThreadShell : public ShellHook {
 public:
  MainThreadShell() { setShellHook(this); }
  ~MainThreadShell() override { setShellHook(nullptr); }
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return true; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return thread; }
  uint32_t thread = plat::currentThreadId();
};

inline uint32_t ManualClock() {
  static uint32_t now = 0;
  return now += 1000;
}

// Presses Escape once the progress passes half way.
class EscapeAtHalf : public testkit::ScriptedUiHook {
 public:
  void updateProgress(double fraction, const std::string& text) override {
    ScriptedUiHook::updateProgress(fraction, text);
    if (fraction >= 0.5 && !pressed) {
      pressed = true;
      KeyStateKeyDown(kVkEscape);
      KeyStateKeyUp(kVkEscape);
    }
  }
  bool pressed = false;
};

class TrackBounceTest : public arrtest::ArrangementTest {
 protected:
  void SetUp() override {
    ArrangementTest::SetUp();
    SetProgressClock(&ManualClock);
    saved = MainSettings;
    const std::string ini = (dir / "settings.ini").string();
    testkit::writeFile(ini, "");
    // The exporters and the bounce keep settings in the main settings file:
    // a file of the test's own, so that tests running beside it cannot
    // change them.
    SetMainSettingsFilePath(dir.path() / "main.ini");
    LoadIniSwitches(ini.c_str());
    LoadIniTypedSettings(ini.c_str());
    MainSettings.BounceTail = 0;
    MainSettings.Flags &= ~0x30;
    MainSettings.Flags2 = (MainSettings.Flags2 & ~0x4040C0) | 0x800000;
    MainSettings.Flags3 &= ~0x7800000;
    MainSettings.Flags4 &= ~0x8007;
    MainSettings.Flags7 &= ~0x10000403;
    MainSettings.UndoFlags |= 1;
    savedUndo = undoServices();
    InstallArrangerModelServices();
    SetBounceOptionsDialog(nullptr);
  }
  void TearDown() override {
    SetBounceOptionsDialog(nullptr);
    // The undo copies hold the objects of results: they go first.
    if (arrangement) DeleteAllUndoCopies(arrangement->vip);
    for (ProjektInfo* r : results)
      if (IsProjectLoaded(r)) DeleteProjekt(r);
    // Sources nothing used any more may have been closed.
    sources.erase(std::remove_if(sources.begin(), sources.end(),
                                 [](ProjektInfo* p) { return !IsProjectLoaded(p); }),
                  sources.end());
    undoServices() = savedUndo;
    MainSettings = saved;
    SetMainSettingsFilePath({});
    ResetIniSwitches();
    SetProgressClock(nullptr);
    KeyStateReset();
    SetAppForegroundFlag(false);
    ArrangementTest::TearDown();
  }
  // A project "Song.VIP" in the test folder with `tracks` named tracks of
  // one object each over [1000, 1000 + length) and different levels.
  objrendertest::TestArrangement& song(const std::vector<std::string>& names, int64_t length,
                                       int64_t projectLength = 200000) {
    auto& a = make(static_cast<int>(names.size()), projectLength);
    std::snprintf(a.vip->pi_Name, kPathBytes, "%s", "Song.VIP");
    a.vip->pi_Mode = static_cast<int32_t>(names.size());  // the track count
    std::snprintf(a.vip->pi_Path, kPathBytes, "%s/", dir.path().c_str());
    for (size_t i = 0; i < names.size(); ++i) {
      std::snprintf(a.tracks[i]->si_Label, sizeof a.tracks[i]->si_Label, "%s", names[i].c_str());
      // Undo steps find the tracks by their identity pair.
      a.tracks[i]->si_Identity = 0x4800 + static_cast<uint32_t>(i);
      a.tracks[i]->si_TrackId = static_cast<int32_t>(i) + 1;
      ProjektInfo* s =
          source(static_cast<int>(length + 20000), 40 * (1 + static_cast<int>(i)), -30);
      // Kept open as a source shown in a window is: RAM sources cannot be
      // opened again.
      s->pi_Flags2 |= kPiFlags2KeepOpen;
      add(static_cast<int>(i), 1000, 1000 + length, s, 5000);
    }
    a.vip->pi_RangeInfo.ri_Left = a.vip->pi_RangeInfo.ri_Right = 0;
    return a;
  }
  // An object that holds its source as the program's objects do (a wave
  // project without users counts as unused and may be closed).
  PlayListEntry* add(int track, int64_t start, int64_t end, ProjektInfo* src,
                     int64_t sourceStart = 0) {
    PlayListEntry* o =
        arrangement->add(track, start, end, src, enginetest::Channel(src, 0), sourceStart);
    LockSample(o->ple_Sample);
    return o;
  }
  std::vector<std::string> files(const char* suffix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string n = e.path().filename().string();
      if (n.size() >= std::strlen(suffix) &&
          n.compare(n.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
        out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // The audio file of a wave project.
  static fs::path audioOf(ProjektInfo* wave) {
    return fs::path(wave->pi_Path) / (fs::path(wave->pi_Name).stem().string() + ".wav");
  }

  MainThreadShell shell;
  ProgramSettings saved;
  UndoServices savedUndo;
  std::vector<ProjektInfo*> results;
};

}  // namespace bouncetest

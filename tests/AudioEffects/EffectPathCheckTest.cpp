// Replacing an effect's invalid file path after a project load: the
// questions asked, remembered answers for a path that comes up again, the
// path the user enters (retried until it exists), and the counters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectPathCheck.h"
#include "AudioEffects/Vocoder.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/ShellHooks.h"
#include "core/UiHook.h"
#include "tests/kit/ScriptedUiHook.h"

namespace fs = std::filesystem;

namespace {

struct PathCheck : ::testing::Test {
  void SetUp() override {
    ResetEffectPathLists();
    dir = fs::temp_directory_path() / ("path-check-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    found = (dir / "voice.wav").string();
    std::ofstream(found) << "RIFF";
  }
  void TearDown() override {
    for (IAudioEffect* v : vocoders) v->Release(false);
    fs::remove_all(dir);
    ResetEffectPathLists();
  }
  IAudioEffect* Vocoder() {
    vocoders.push_back(CreateAudioEffect(242, nullptr, 0, nullptr));
    return vocoders.back();
  }
  static std::string Carrier(IAudioEffect* v) {
    char t[261] = {};
    v->GetInterfaceBufferText(t, CVocoder::kCarrierPath, 260);
    return t;
  }
  bool Check(IAudioEffect* v, const char* alternative = nullptr) {
    return CheckEffectFilePath(&context, v, CVocoder::kCarrierPath, 21265, "OBJECT \"A\"",
                               " (carrier)", missing.c_str(), alternative);
  }
  testkit::ScriptedUiHook ui;
  EffectCheckContext context;
  fs::path dir;
  std::string found;
  const std::string missing = "/nowhere/Voice.wav";
  std::vector<IAudioEffect*> vocoders;
};

TEST_F(PathCheck, AMissingFileUsedTwiceAsksOnceWhenRemembered) {
  IAudioEffect* a = Vocoder();
  IAudioEffect* b = Vocoder();
  ASSERT_TRUE(a && b);
  ui.queueRequesterAnswer(0);  // "Pfad eingeben"
  ui.queueFileAnswer({found});
  EXPECT_TRUE(Check(a));
  EXPECT_EQ(Carrier(a), found);
  const size_t asked = ui.records().size();
  ASSERT_EQ(asked, 2u);
  EXPECT_NE(ui.records()[0].text.find("/nowhere/Voice.wav"), std::string::npos);
  EXPECT_NE(ui.records()[0].text.find("OBJECT \"A\""), std::string::npos);
  // The same path again (ignoring case): the same answer, no question.
  const std::string upper = "/NOWHERE/voice.WAV";
  EXPECT_TRUE(CheckEffectFilePath(&context, b, CVocoder::kCarrierPath, 21265, "", "", upper.c_str(),
                                  nullptr));
  EXPECT_EQ(Carrier(b), found);
  EXPECT_EQ(ui.records().size(), asked);
  EXPECT_EQ(EffectPathOldList().size(), 2u) << "one pair per occurrence";
  EXPECT_EQ(EffectPathNewList()[1], found);
  EXPECT_EQ(EffectPathUserReplacements(), 1);
}

TEST_F(PathCheck, AlternativesAndRefusals) {
  IAudioEffect* v = Vocoder();
  ASSERT_NE(v, nullptr);
  // Without asking the alternative is taken and counted as automatic.
  context.ask = false;
  EXPECT_TRUE(Check(v, found.c_str()));
  EXPECT_EQ(EffectPathAutomaticReplacements(), 1);
  EXPECT_TRUE(ui.records().empty());

  // Asked: "Keine Pfadänderung" keeps the path and is remembered as empty.
  ResetEffectPathLists();
  context.ask = true;
  v->SetInterfaceBufferText("kept", CVocoder::kCarrierPath, 0);
  ui.queueRequesterAnswer(1);
  EXPECT_FALSE(Check(v, found.c_str()));
  EXPECT_EQ(Carrier(v), "kept");
  ASSERT_EQ(EffectPathNewList().size(), 1u);
  EXPECT_EQ(EffectPathNewList()[0], "");
  EXPECT_FALSE(Check(v, found.c_str())) << "the refusal is remembered";
  EXPECT_EQ(ui.records().size(), 1u);

  // A path entered that does not exist: retry, then cancel.
  ResetEffectPathLists();
  context.remember = false;
  ui.queueRequesterAnswer(2);  // "Pfad eingeben"
  ui.queueFileAnswer({(dir / "gone.wav").string()});
  ui.queueMessageAnswer(kIdRetry);
  ui.queueFileAnswer({(dir / "gone2.wav").string()});
  ui.queueMessageAnswer(kIdCancel);
  EXPECT_FALSE(Check(v, found.c_str()));
  EXPECT_EQ(Carrier(v), "kept");
  EXPECT_TRUE(EffectPathOldList().empty());
  EXPECT_EQ(ui.unanswered(), 0u);
}

}  // namespace

namespace {

TEST_F(PathCheck, TheCarrierSearchTakesAPlainPathOrTheProjectsVocoderFolder) {
  fs::create_directories(dir / "Song" / "Vocoder");
  std::ofstream(dir / "Song" / "Vocoder" / "choir.wav") << "RIFF";
  const std::string song = (dir / "Song").string();
  struct Case {
    std::string stored;
    bool found;
    std::string path;
  };
  const Case cases[] = {
      {found, true, found},
      {"C:\\Samples\\choir.wav", true, song + "/Vocoder/choir.wav"},
      {"/elsewhere/choir.wav", true, song + "/Vocoder/choir.wav"},
      {(dir / "Song" / ".." / "voice.wav").string(), false, ""},
      {"../../etc/passwd", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(FindVocoderFilePath(c.stored, song, &out), c.found) << c.stored;
    if (c.found) {
      EXPECT_EQ(out, c.path) << c.stored;
    }
  }
}

TEST_F(PathCheck, AProjectLoadOffersTheFoundCarrier) {
  fs::create_directories(dir / "Vocoder");
  std::ofstream(dir / "Vocoder" / "Voice.wav") << "RIFF";
  ProjektInfo vip{};
  vip.pi_Kind = kProjektKindVip;
  int32_t tracks = 0, objects = 0;
  ListInitRaw(&vip.pi_Samples, &tracks);
  SampleInfo track{};
  ListInitRaw(&track.si_Objects, &objects);
  ListAddTail(&vip.pi_Samples, &track.si_Node, &tracks, -1);
  PlayListEntry object{};
  ListAddTail(&track.si_Objects, &object.ple_Node, &objects, -1);
  IAudioEffect* v = Vocoder();
  ASSERT_NE(v, nullptr);
  v->SetInterfaceBufferText("C:\\Old\\Voice.wav", CVocoder::kCarrierPath, 0);
  IAudioEffect* chains[2] = {v, nullptr};
  object.ple_EffectChain = chains;
  object.ple_EffectCount = 1;
  ui.queueRequesterAnswer(0);  // "Pfad übernehmen"
  EXPECT_TRUE(CheckProjectEffects(&vip, dir.string(), "Song.VIP"));
  EXPECT_EQ(Carrier(v), (dir / "Vocoder" / "Voice.wav").string());
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_NE(ui.records()[0].text.find("Alternative"), std::string::npos);
  // A carrier valid as it stands asks nothing; an empty slot is reported.
  object.ple_EffectCount = 2;
  EXPECT_FALSE(CheckProjectEffects(&vip, dir.string(), "Song.VIP"));
  EXPECT_EQ(ui.records().size(), 1u);
  object.ple_EffectChain = nullptr;
  object.ple_EffectCount = 0;
}

struct LogCapture : ShellHook {
  int WriteLogEntry(std::string_view text, bool header, const char* name,
                    const char* folder) override {
    entries.push_back({std::string(text), header, name ? name : "", folder ? folder : ""});
    return 1;
  }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return true; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }
  struct Entry {
    std::string text;
    bool header;
    std::string name, folder;
  };
  std::vector<Entry> entries;
};

TEST_F(PathCheck, TheReplacementsAreReportedInTheProjectsLog) {
  LogCapture log;
  setShellHook(&log);
  ProjektInfo vip{};
  EXPECT_FALSE(ReportEffectPathChanges(&vip, dir.string(), "Song.VIP")) << "nothing recorded";
  EXPECT_TRUE(log.entries.empty());
  // One path replaced by the user, one left as it was.
  ui.queueRequesterAnswer(0);  // "Pfad übernehmen"
  ASSERT_TRUE(Check(Vocoder(), found.c_str()));
  context.ask = false;
  const std::string other = "/nowhere/Other.wav";
  ui.queueRequesterAnswer(1);  // "Keine Pfadänderung"
  EXPECT_FALSE(CheckEffectFilePath(&context, Vocoder(), CVocoder::kCarrierPath, 21265, "OBJECT",
                                   "", other.c_str(), nullptr));
  ASSERT_EQ(EffectPathOldList().size(), 2u);
  EXPECT_TRUE(ReportEffectPathChanges(&vip, dir.string(), "Song.VIP"));
  setShellHook(nullptr);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_TRUE(log.entries[0].header);
  EXPECT_EQ(log.entries[0].name, "Song");
  EXPECT_EQ(log.entries[0].folder, dir.string());
  EXPECT_EQ(log.entries[0].text, "Loading information...\r\nOldPath01: " + missing +
                                     "\r\nNewPath01: " + found + "\r\nOldPath02: " + other +
                                     "\r\nNewPath02: <no changes>\r\n");
  EXPECT_EQ(vip.pi_Changes, 1) << "the user's replacement changes the project";
}

}  // namespace

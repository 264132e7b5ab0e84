// The vocoder's carrier files when a project is saved with its files
// (counted, copied into the target's "Vocoder/" under numbered names, the
// vocoder pointed at a copy only once it exists), the names of resampled
// effect samples and the beat-marker kinds by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectFiles.h"
#include "AudioEffects/Vocoder.h"
#include "core/ProjectRecords.h"

namespace fs = std::filesystem;

namespace {

struct Carriers : ::testing::Test {
  void SetUp() override {
    root = fs::temp_directory_path() / ("effect-files-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    for (const char* dir : {"a", "b"}) {
      const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" + (root / dir / "Name.WAV").string() +
                              "' synth 0.05 sine 440 2>/dev/null";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
  }
  void TearDown() override {
    for (IAudioEffect* v : vocoders) v->Release(false);
    fs::remove_all(root);
  }
  IAudioEffect* Vocoder(const std::string& carrier) {
    IAudioEffect* v = CreateAudioEffect(242, nullptr, 0, nullptr);
    EXPECT_NE(v, nullptr);
    v->SetInterfaceBufferText(carrier.c_str(), CVocoder::kCarrierPath, 0);
    vocoders.push_back(v);
    return v;
  }
  static std::string Carrier(IAudioEffect* v) {
    char t[261] = {};
    v->GetInterfaceBufferText(t, CVocoder::kCarrierPath, 260);
    return t;
  }
  fs::path root;
  std::vector<IAudioEffect*> vocoders;
};

TEST_F(Carriers, TwoFilesOfOneNameCopyUnderNumberedNames) {
  const std::string a = (root / "a" / "Name.WAV").string(), b = (root / "b" / "Name.WAV").string();
  IAudioEffect* chains[] = {Vocoder(a), Vocoder(b), Vocoder(a)};
  std::vector<std::string> files;
  int64_t total = 0;
  int count = 0;
  CollectEffectFiles(chains, 3, &files, &total, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(total, static_cast<int64_t>(fs::file_size(a) + fs::file_size(b)));

  const fs::path dest = root / "dest";
  std::vector<std::string> oldPaths, newPaths;
  EXPECT_TRUE(CopyEffectFiles(dest.c_str(), chains, 3, &oldPaths, &newPaths));
  EXPECT_EQ(Carrier(chains[0]), (dest / "Vocoder" / "Name_00.wav").string());
  EXPECT_EQ(Carrier(chains[1]), (dest / "Vocoder" / "Name_01.wav").string());
  EXPECT_EQ(Carrier(chains[2]), Carrier(chains[0])) << "a file copied before takes its copy";
  EXPECT_EQ(oldPaths, (std::vector<std::string>{a, b}));
  EXPECT_EQ(fs::file_size(dest / "Vocoder" / "Name_01.wav"), fs::file_size(b));
  EXPECT_FALSE(fs::exists(dest / "Vocoder" / "Name_02.wav"));
  // The originals stay as they were.
  EXPECT_TRUE(fs::exists(a));
}

TEST_F(Carriers, AFailedCopyKeepsThePathAndIsReported) {
  const std::string a = (root / "a" / "Name.WAV").string();
  IAudioEffect* chains[] = {Vocoder(a)};
  const fs::path dest = root / "blocked";
  fs::create_directories(dest);
  std::ofstream(dest / "Vocoder") << "a file where the folder should be";
  std::vector<std::string> oldPaths, newPaths;
  EXPECT_FALSE(CopyEffectFiles(dest.c_str(), chains, 1, &oldPaths, &newPaths));
  EXPECT_EQ(Carrier(chains[0]), a);
  EXPECT_TRUE(oldPaths.empty());

  // An empty slot is reported too; the others are still copied.
  IAudioEffect* withGap[] = {nullptr, chains[0]};
  EXPECT_FALSE(CopyEffectFiles((root / "ok").c_str(), withGap, 2, &oldPaths, &newPaths));
  EXPECT_EQ(Carrier(chains[0]), (root / "ok" / "Vocoder" / "Name_00.wav").string());
}

TEST_F(Carriers, StoredPathsThatAreNotPlainAreNotCopied) {
  const std::string relative = "a/Name.WAV";
  const std::string dotted = (root / "b" / ".." / "a" / "Name.WAV").string();
  IAudioEffect* chains[] = {Vocoder(relative), Vocoder(dotted), Vocoder("")};
  std::vector<std::string> oldPaths, newPaths;
  EXPECT_TRUE(CopyEffectFiles((root / "dest").c_str(), chains, 3, &oldPaths, &newPaths));
  EXPECT_TRUE(oldPaths.empty());
  EXPECT_EQ(Carrier(chains[1]), dotted);
  EXPECT_FALSE(fs::exists(root / "dest" / "Vocoder"));
}

TEST(EffectFileNames, ResampledSampleNames) {
  EXPECT_EQ(ResampledEffectSampleName("/x/ir.wav", 48000), "/x/ir#48kHz.wav");
  EXPECT_EQ(ResampledEffectSampleName("/x/ir.wav", 8000), "/x/ir#08kHz.wav");
  EXPECT_EQ(ResampledEffectSampleName("/x/room.ir.WAV", 96000), "/x/room.ir#96kHz.WAV");
}

TEST(EffectFileNames, BeatMarkerKinds) {
  struct Case {
    const char* name;
    uint32_t flags;
    int kind;
  };
  const Case cases[] = {
      {"Barline", 0, 8}, {"quar", 0, 16},          {"QUAR", 0, 16},
      {"beat", 0, 1},    {"Data End", 0, 2},       {"loop end", 0, 4},
      {"bar", 0, 8},     {"UpBar", 0, 8},          {"upbar", 0, 0x8000},
      {"", 0, 0x8000},   {"Beat", 0x40000000, 32}, {"Quarter", 0, 0x8000},
  };
  for (const Case& c : cases) {
    MarkerListEntry m{};
    m.mle_Name = const_cast<char*>(c.name);
    m.mle_Flags = c.flags;
    EXPECT_EQ(BeatMarkerKindOfName(&m), c.kind) << '"' << c.name << '"';
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectFactory.h"
#include "platform/base/TextCatalogue.h"

namespace {

// Counts the hooks that the switch logic and the DSP lifecycle call.
class CountingEffect : public CAudioEffect {
 public:
  explicit CountingEffect(int switches = 0, unsigned options = 0)
      : CAudioEffect(switches, options) {}
  using CAudioEffect::AddParameter;
  using CAudioEffect::LookupEffectText;
  int ParametersChanged(int code) override {
    ++notifications;
    lastCode = code;
    return 1;
  }
  int BeforeDspRestartHook(int) override {
    ++restarts;
    return 10;
  }
  int ResetDsp() override {
    ++starts;
    return 0;
  }
  int ClearDsp() override {
    ++stops;
    return 0;
  }
  int notifications = 0, lastCode = 0, restarts = 0, starts = 0, stops = 0;
};

// A name and kind of our choosing, and ini section bodies that record the
// section they were given.
class NamedEffect : public CAudioEffect {
 public:
  NamedEffect(const char* name, int kind) : CAudioEffect(0, 0), name_(name), kind_(kind) {}
  const char* GetName() override { return name_; }
  int GetKind() override { return kind_; }
  int LoadIniSection(const char*, const char* section) override {
    loaded = section;
    longOperationDuringLoad = (GetStateFlags() & EFFECT_LONG_OPERATION) != 0;
    return 7;
  }
  int SaveIniSection(const char*, const char* section) override {
    saved = section;
    return 8;
  }
  std::string loaded, saved;
  bool longOperationDuringLoad = false;

 private:
  const char* name_;
  int kind_;
};

class ScriptedHost final : public CAudioHost {
 public:
  int GetAudioThreadKindOfHost() override { return 0; }
  bool IsNotAudioThread(int) override { return true; }
  int GetHostBlockSize() override { return blockSize; }
  bool IsDriverThread(int) override { return false; }
  bool IsAudioThread(int) override { return false; }
  int NotifyBusy() override { return ++busy, 0; }
  int blockSize = 4096;
  int busy = 0;
};

template <typename T>
struct Held {
  T* effect;
  explicit Held(T* e) : effect(e) {}
  ~Held() {
    if (effect) effect->Release(false);
  }
  T* operator->() const { return effect; }
};

TEST(EffectSwitches, PowerAndBypassFollowTheirOptionsAndNotifyOnlyForPower) {
  struct Case {
    const char* what;
    unsigned options;
    bool power;  // else bypass
    bool on;
    bool changed;
    int switchesAfter;
    int notifications;
  } cases[] = {
      {"power off", 0, true, false, true, 0x2, 1},
      {"power off refused by option 0x200", 0x200, true, false, false, 0x0, 0},
      {"power on while on", 0, true, true, false, 0x0, 0},
      {"bypass on", 0, false, true, true, 0x1, 0},
      {"bypass on refused by option 0x100", 0x100, false, true, false, 0x0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedHost host;
    Held<CountingEffect> e(new CountingEffect(0, c.options));
    e->SetHost(&host);
    e->ClearStateFlags(EFFECT_CHANGED);
    const bool changed = c.power ? e->SetPowerOn(c.on, 0, false) : e->SetBypass(c.on, 0, false);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(e->GetSwitches(), c.switchesAfter);
    EXPECT_EQ(e->notifications, c.notifications);
    EXPECT_TRUE(e->GetStateFlags() & EFFECT_CHANGED);  // set even when nothing changed
    EXPECT_EQ(host.busy, 1);
  }
}

TEST(EffectSwitches, TemporarySwitchesAreSavedAndRestored) {
  Held<CountingEffect> e(new CountingEffect);
  // Option 0x1800 is always there: both states may be saved.
  EXPECT_TRUE(e->SetPowerOn(false, 0, true));
  EXPECT_EQ(e->GetSwitches() & 0x1A, 0x12);  // saved, saved copy says "was on", now off
  EXPECT_TRUE(e->SetBypass(true, 0, true));
  EXPECT_EQ(e->GetSwitches() & 0x25, 0x21);  // saved, saved copy says "was not bypassed"
  EXPECT_TRUE(e->RestorePowerState());
  EXPECT_FALSE(e->RestoreBypassState());
  EXPECT_EQ(e->GetSwitches(), 0);
  // Nothing saved: restoring changes nothing.
  e->SetPowerOn(false, 0, false);
  EXPECT_FALSE(e->RestorePowerState());

  Held<CountingEffect> plain(new CountingEffect);
  plain->ClearOptions(0x1800);
  plain->SetPowerOn(false, 0, true);
  plain->SetBypass(true, 0, true);
  EXPECT_EQ(plain->GetSwitches(), 0x3);  // no saved-state marks without the options
  EXPECT_FALSE(plain->RestorePowerState());
  EXPECT_TRUE(plain->RestoreBypassState());
}

TEST(EffectSwitches, PowerChangesStopAndRestartThePlayingDsp) {
  Held<CountingEffect> e(new CountingEffect);
  EffectCreateInfo format;
  format.modeBits = 0x10;
  format.blockBytes = 4096;
  format.layoutCode = 0;
  format.channelMode = 7;
  ASSERT_EQ(e->GlobalPlayStart(&format), 0);
  e->SetProperty(4, 7);
  e->SetProperty(5, 7);
  ASSERT_EQ(e->LocalPlayStart(0), 0);
  ASSERT_EQ(e->starts, 1);
  ASSERT_TRUE(e->GetStateFlags() & EFFECT_DSP_STARTED);

  e->SetPowerOn(false, 0, false);
  EXPECT_EQ(e->stops, 1);
  EXPECT_FALSE(e->GetStateFlags() & EFFECT_DSP_STARTED);
  EXPECT_TRUE(e->GetStateFlags() & EFFECT_DSP_OPEN);  // closing is play stop's work

  e->SetStateFlags(EFFECT_DROP_LATENCY);
  e->SetPowerOn(true, 0, false);
  EXPECT_EQ(e->restarts, 1);
  EXPECT_EQ(e->starts, 2);
  const unsigned flags = e->GetStateFlags();
  EXPECT_TRUE(flags & EFFECT_DSP_STARTED);
  EXPECT_EQ(flags & (EFFECT_RESYNC | EFFECT_REFILL_PENDING), EFFECT_RESYNC | EFFECT_REFILL_PENDING);
  EXPECT_FALSE(flags & EFFECT_DROP_LATENCY);

  // Bypassed and switched on: the DSP is not restarted, only told.
  e->SetSwitches(0x3, false);
  e->SetSwitches(0x1, false);
  EXPECT_EQ(e->restarts, 2);
  EXPECT_EQ(e->starts, 2);
  EXPECT_EQ(e->GetRefCount(), 1);  // the play instance was given back
  e->GlobalPlayStop();
}

TEST(EffectSwitches, PowerOnOfAnIdleEffectOnlyPreparesARestart) {
  Held<CountingEffect> e(new CountingEffect(0x2));
  e->SetStateFlags(EFFECT_DROP_LATENCY);
  EXPECT_EQ(e->SetSwitches(0, true), 0);
  EXPECT_EQ(e->restarts, 1);
  EXPECT_EQ(e->starts, 0);
  EXPECT_FALSE(e->GetStateFlags() & EFFECT_DROP_LATENCY);
  EXPECT_EQ(e->notifications, 1);
  EXPECT_EQ(e->lastCode, -1);
  EXPECT_EQ(e->SetSwitches(0, true), 0);  // nothing changed: no notification
  EXPECT_EQ(e->notifications, 1);
  // A virtual effect without wrapped effect has no play instance; its
  // power still goes on and the latency mark still goes.
  Held<IAudioEffect> dehisser(CreateAudioEffect(201, nullptr, 1, nullptr));
  ASSERT_NE(dehisser.effect, nullptr);
  dehisser->SetStateFlags(EFFECT_DROP_LATENCY);
  EXPECT_TRUE(dehisser->SetPowerOn(true, 0, false));
  EXPECT_TRUE(dehisser->IsPowerOn(0));
  EXPECT_FALSE(dehisser->GetStateFlags() & EFFECT_DROP_LATENCY);
}

TEST(EffectPresets, MatchToleranceCases) {
  struct Case {
    float stored, current, tolerance;
    bool matches;
  } cases[] = {
      {0.5000001f, 0.5f, 1e-6f, true},     // relative difference below t
      {0.0f, 0.0000005f, 1e-6f, true},     // |e| < t: absolute difference
      {0.000002f, 0.0f, 1e-6f, false},     // absolute difference above t
      {0.5001f, 0.5f, 1e-6f, false},       // relative difference above t
      {0.5001f, 0.5f, 1e-3f, true},        // a wider tolerance
      {1000.0001f, 1000.0f, 1e-6f, true},  // relative, not absolute
      {1000.01f, 1000.0f, 1e-6f, false},   //
      {-2.0f, 2.0f, 1e-6f, false},         // the sign counts
      {5.0f, 1e-6f, 1e-6f, true},          // |e| equal to t always agrees
      {0.5000001f, 0.5f, 1.0f, true},      // 1.0 is refused: 1e-6 stays
      {0.6f, 0.5f, 0.0f, false},           // 0 is refused too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " vs " << c.current << " t " << c.tolerance);
    Held<CountingEffect> e(new CountingEffect);
    ASSERT_EQ(e->AddParameter(1, "p", -2000, 2000, 0, 0), 0);
    const int id = 1;
    ASSERT_EQ(e->AddPreset("only", &c.stored, &id, 1, 0), 0);
    e->SetPresetMatchTolerance(c.tolerance);
    e->SetParameterValue(1, c.current, false, false);
    EXPECT_EQ(e->FindMatchingPresetIndex(0), c.matches ? 0 : -1);
    EXPECT_STREQ(e->GetMatchingPresetName(0), c.matches ? "only" : "");
    int position = 7;
    e->GetMatchingPresetDisplayName(&position, 0);
    EXPECT_EQ(position, c.matches ? 0 : -1);
  }
}

TEST(EffectPresets, FilteredMatchAndMissingLists) {
  Held<CountingEffect> e(new CountingEffect);
  e->AddParameter(1, "a", 0, 10, 1, 0);
  e->AddParameter(2, "b", 0, 10, 2, 0);
  const float values[] = {1, 9};
  const int ids[] = {1, 2};
  ASSERT_EQ(e->AddPreset("p", values, ids, 2, 0), 0);
  EXPECT_EQ(e->FindMatchingPresetIndex(0), -1);  // b differs
  const int onlyA[] = {1};
  EXPECT_EQ(e->FindMatchingPresetFor(onlyA, 1, 0), 0);
  const int onlyB[] = {2};
  EXPECT_EQ(e->FindMatchingPresetFor(onlyB, 1, 0), -1);

  // List 2 never exists.
  EXPECT_EQ(e->AddPreset("p", values, ids, 2, 2), -2);
  EXPECT_FALSE(e->HasPresetList(2));
  EXPECT_EQ(e->GetPresetCount(2), 0);
  EXPECT_EQ(e->GetPreset(0, 2), nullptr);
  EXPECT_EQ(e->ApplyPreset(0, 0, 2), 0);
  EXPECT_EQ(e->FindMatchingPresetIndex(2), -1);
  EXPECT_EQ(e->FindMatchingPresetFor(onlyA, 1, 2), -1);
  EXPECT_STREQ(e->GetFirstPresetName(2), "");
  EXPECT_STREQ(e->GetNextPresetName(nullptr, 2), "");
  EXPECT_STREQ(e->GetPresetName(0, 2), "");
  EXPECT_STREQ(e->GetFirstPresetDisplayName(2), "");
  EXPECT_STREQ(e->GetMatchingPresetName(2), "");
  EXPECT_STREQ(e->GetPresetDisplayNameAt(0, "x", nullptr, 2), "");
}

TEST(EffectTexts, LookupByTypeFamily) {
  struct Case {
    int type, index;
    const char* name;
    int result;
    const char* text;
  } cases[] = {
      {24, 3, "n", 0, "Drums: Mittelgroßer Raum"},
      {30, 24, "n", 0, "Aux: Federhall"},
      {101, 18, "n", 0, "Refresh MP3 (128 K) Songs/ Instrumental (High Quality)"},
      {101, 21, "n", 0, "n"},  // 40046 says "Reserved"
      {81, 6, "n", 0, "Limiter"},
      {236, 0, "n", 0, "Kein"},
      {86, 7, "n", 0, "Hart"},  // fixed text, the index is ignored
      {87, -1, "n", 0, "Weich"},
      {88, 0, "n", 0, "Leveler"},
      {171, 13, "n", 0, "Linke && rechte Phase invertieren"},
      {171, 16, "n", 0, "Kanäle vertauschen"},
      {200, -1, "buzz_hiss_2", 0, "Brummen Rauschen 2"},  // by noise-print name
      {360, -1, "Recorder", 0, "Kassettenrecorder"},
      {350, -1, "Mains_Humm_60Hz", 0, "Mains_Humm_60Hz"},  // listed, without a text
      {200, 0, "TapeNoise_Weak", 0, "TapeNoise_Weak"},     // by index: no text
      {361, 4, "n", 0, "Stark"},
      {238, 25, "n", 0, "Noise Gate (stark verrauschte Tracks)"},
      {41, 10, "n", 0, "Lang"},
      {55, 8, "n", 0, "Robotnik"},
      {241, 10, "n", 0, "Kein"},
      {241, 20, "n", 0, "Small Amp"},
      {102, 7, "n", 0, "Höhenanhebung"},
      {237, 0, "n", 0, "n"},  // base 40201 has no texts
      {122, 1, "n", 0, "n"},
      {5, 0, "n", -1, "n"},
      {42, 0, "n", -1, "n"},
  };
  Held<CountingEffect> e(new CountingEffect);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.index);
    char out[64];
    int flag = 5;
    EXPECT_EQ(e->LookupEffectText(c.type, c.index, c.name, out, &flag), c.result);
    EXPECT_STREQ(out, c.text);
    EXPECT_EQ(flag, 0);
  }
}

TEST(EffectTexts, LongTextsAreCutAtACharacterBoundary) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("effect-texts-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       ".texts");
  // 59 ASCII characters, then a two-byte character across byte 60.
  const std::string text = std::string(59, 'a') + "\xC3\xA4" + std::string(20, 'b');
  {
    std::ofstream out(file);
    out << "40276 \"" << text << "\"\n";
  }
  ASSERT_TRUE(plat::loadLanguageCatalogue(file));
  Held<CountingEffect> e(new CountingEffect);
  char out[64];
  e->LookupEffectText(24, 1, "n", out, nullptr);
  plat::unloadLanguageCatalogue();
  std::filesystem::remove(file);
  EXPECT_EQ(std::string(out), std::string(59, 'a') + "...");
}

TEST(EffectNames, DescriptionsDisplayNamesAndSectionsOfCreatedEffects) {
  struct Case {
    unsigned type;
    int flags, group;
    const char* displayName;
    const char* description;
  } cases[] = {
      {26, 0, -1, "reverb", "Kein"},
      {26, 0, 3, "reverb_G03", "Kein"},
      {86, 0, 0, "no compressor_G00", "Kein"},
      {101, 0, -1, "Graph EQ", "Kein"},
      {241, 0, 7, "AmpSimulation_G07", "Kein"},
      {17, 0, 12, "mono to stereo converter_G12", "mono to stereo converter"},
      {143, 0, -1, "Tempo-Pitch effect", "Tempo-Pitch effect"},
      {149, 0, -1, "Resample Effect", "Resample Effect"},
      {40, 0, 1, "no echo_G01", "Kein"},
      {201, 1, 2, "Dehisser_G02", "Kein"},
      {203, 0, 1, "Denoiser/Dehisser/FFT Filter_G01", "Denoiser/Dehisser/FFT Filter"},
      {237, 0, 5, "Advanced Dynamics_G05", "Advanced Dynamics"},
      {302, 0, -1, "Equalizer", "Equalizer"},
      {1, 0, 100, "Audio Effect Chain_G100", "Audio Effect Chain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Held<IAudioEffect> e(CreateAudioEffect(c.type, nullptr, c.flags, nullptr));
    ASSERT_NE(e.effect, nullptr);
    char name[64];
    ASSERT_TRUE(e->GetDisplayName(name, sizeof name, c.group));
    EXPECT_STREQ(name, c.displayName);
    EXPECT_STREQ(e->GetDescription(), c.description);
  }
  Held<IAudioEffect> reverb(CreateAudioEffect(26, nullptr, 0, nullptr));
  EXPECT_STREQ(reverb->GetPresetDisplayText(2, 0), "Drums: Studio B");
  char small[8];
  ASSERT_TRUE(reverb->GetDisplayName(small, sizeof small, 3));
  EXPECT_STREQ(small, "reverb_");  // cut, always terminated
  EXPECT_FALSE(reverb->GetDisplayName(nullptr, 8, 0));
}

TEST(EffectNames, IniSectionIsTheDisplayName) {
  struct Case {
    const char* name;
    int kind, group;
    const char* section;  // null: no section, nothing read or written
  } cases[] = {
      {"Denoiser 2", 1, 3, "Denoiser_G03"},     // instance digit dropped for virtual effects
      {"Den/Deh/Fft 2", 3, -1, "Den/Deh/Fft"},  // and for compound chains
      {"Denoiser 2", 0, -1, "Denoiser 2"},      // kept for a plain effect
      {"Denoiser 2", 2, -1, "Denoiser 2"},      // and for a chain
      {"A 1", 1, -1, "A"},
      {" 1", 1, 4, " 1_G04"},  // too short to drop anything
      {"Denoiser2", 1, -1, "Denoiser2"},
      {"", 0, -1, nullptr},
      {" 1", 3, -1, " 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.name << "\" kind " << c.kind);
    Held<NamedEffect> e(new NamedEffect(c.name, c.kind));
    EXPECT_EQ(e->LoadIni("settings.ini", c.group, 0), c.section ? 7 : 0);
    EXPECT_EQ(e->SaveIni("settings.ini", c.group, 0), c.section ? 8 : 0);
    EXPECT_EQ(e->loaded, c.section ? c.section : "");
    EXPECT_EQ(e->saved, c.section ? c.section : "");
    EXPECT_EQ(e->longOperationDuringLoad, c.section != nullptr);
    EXPECT_FALSE(e->GetStateFlags() & EFFECT_LONG_OPERATION);
  }
}

TEST(EffectStandIns, WorkNotDoneIsNeverReportedAsDone) {
  Held<CountingEffect> e(new CountingEffect);
  IAudioEffect* i = e.effect;
  char buffer[64] = {};
  char* text = nullptr;
  EXPECT_LT(i->ProcessBlock(buffer, sizeof buffer, nullptr, nullptr), 0);
  EXPECT_LT(i->ProcessFromFill(buffer, sizeof buffer, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_LT(i->ProcessWithSource(buffer, sizeof buffer, nullptr, 0, 4, 4, nullptr), 0);
  EXPECT_LT(i->CopyMarkersTo(nullptr), 0);
  EXPECT_LT(i->CopySettingsFrom(nullptr, 0), 0);
  EXPECT_EQ(i->Duplicate(1), i);  // without 0x4 one more reference, not a copy
  i->Release(false);
  // Stored data without a file is never reported as read or written.
  EXPECT_EQ(i->LoadRiff(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(i->SaveRiff(nullptr, 0), 0);
  EXPECT_EQ(i->GetSettingsVersionText(&text), 0);
  EXPECT_STREQ(text, "no load/save version");
  EXPECT_LT(i->EndEditCopy(0), 0);
  EXPECT_EQ(i->BeginEditCopy(0, 0), nullptr);
  EXPECT_LT(i->RequestChange(0), 0);
  void* item = buffer;
  EXPECT_EQ(i->GetGraphicContextItem(0, &item), -1);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(i->PropagateSampleFormats(false, 4, 4), -21);
  EXPECT_EQ(i->ChainSwap(i, i), -21);
}

TEST(EffectStandIns, ApplyFormatTakesTheRecordAndAnswersMinusTwo) {
  Held<CountingEffect> e(new CountingEffect(0, 0x10));
  EXPECT_EQ(e->ApplyFormat(nullptr, 1, false), -2);
  EffectCreateInfo unset;
  unset.blockBytes = 1234;
  EXPECT_EQ(e->ApplyFormat(&unset, 1, false), -2);
  EXPECT_EQ(e->GetFormat()->blockBytes, -1);  // a record without layout code is ignored
  EffectCreateInfo record;
  record.layoutCode = 0;
  record.layoutByte = 1;
  record.blockBytes = 8192;
  record.minBlockBytes = 800;
  record.channelMode = 6;
  record.modeBits = 0x40;
  record.sampleRate = 96000;
  EXPECT_EQ(e->ApplyFormat(&record, 1, false), -2);
  const EffectCreateInfo* format = e->GetFormat();
  EXPECT_EQ(format->layoutCode, 0);
  EXPECT_EQ(format->layoutByte, 1);
  EXPECT_EQ(format->blockBytes, 8192);
  EXPECT_EQ(format->minBlockBytes, 800);
  EXPECT_EQ(format->channelMode, 7);  // option 0x10 forces float
  EXPECT_EQ(format->modeBits, 0x40u);
  EXPECT_EQ(format->sampleRate, 44100);  // not part of what a format change applies
}

TEST(EffectStandIns, PreferredBlockSizeInFrames) {
  struct Case {
    int blockBytes, mode, switches, layoutCode, hostBlock, expected;
  } cases[] = {
      {8192, 7, 0, 0, 4096, 1024},       // stereo float: 8 bytes a frame
      {1000, 4, 0, 0, 4096, 500},        // mono 16-bit
      {8192, 6, 0, 0, 4096, 2048},       // stereo 16-bit
      {8192, 7, 0x2000, 3, 4096, 2048},  // split: one channel at a time
      {-1, 7, 0, 0, 4096, 4096},         // no block: the host's size
      {8192, 0, 0, 0, 512, 512},         // no mode: the host's size
      {-1, 7, 0, 0, -5, 0},              // a negative host size gives 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blockBytes << " bytes, mode " << c.mode);
    ScriptedHost host;
    host.blockSize = c.hostBlock;
    Held<CountingEffect> e(new CountingEffect(c.switches));
    e->SetHost(&host);
    EffectCreateInfo format;
    format.blockBytes = c.blockBytes;
    format.channelMode = static_cast<uint8_t>(c.mode);
    format.layoutCode = c.layoutCode;
    e->SetFormat(&format);
    EXPECT_EQ(e->GetPreferredBlockSize(), c.expected);
  }
  Held<CountingEffect> plain(new CountingEffect);
  EXPECT_EQ(plain->GetPreferredBlockSize(), GetGlobalAudioHost()->GetHostBlockSize());
}

}  // namespace

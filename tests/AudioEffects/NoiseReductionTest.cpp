#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AudioEffects/DehisserFftFilter.h"
#include "AudioEffects/Denoiser.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/HumPresetDefaults.h"
#include "AudioEffects/NoiseCompound.h"
#include "AudioEffects/NoiseCompoundDsp.h"
#include "core/ProgramState.h"
#include "core/SettingsIni.h"
#include "EffectRunner.h"
#include "EffectSampleFolder.h"
#include "../core/ScriptedFileRequester.h"

namespace fs = std::filesystem;
using effectrunner::PresetFolder;

namespace {

struct Compound {
  explicit Compound(int type, int rate = 44100) {
    EffectCreateInfo info;
    info.sampleRate = rate;
    info.modeBits = 0x20;
    c = dynamic_cast<CCompoundDenoisDehiss*>(
        CreateAudioEffect(static_cast<unsigned>(type), &info, 0, nullptr));
  }
  ~Compound() {
    if (c) c->Release(true);
  }
  CCompoundDenoisDehiss* operator->() const { return c; }
  CCompoundDenoisDehiss* c = nullptr;
};

std::vector<float> Floats(IAudioEffect* e, int id) {
  int size = 0;
  auto* data =
      static_cast<const float*>(e->GetInterfaceBufferData(id, &size, 0, nullptr, nullptr, 0));
  std::vector<float> out;
  if (data) {
    out.assign(data, data + size / 4);
    e->ReleaseInterfaceBuffer(id);
  }
  return out;
}

void WriteFloats(IAudioEffect* e, int id, const std::vector<float>& v) {
  ASSERT_EQ(e->WriteInterfaceBuffer(id, v.data(), static_cast<unsigned>(v.size() * 4), false, 0),
            0);
}

float Value(IAudioEffect* e, int id) { return e->GetParameterValue(id, nullptr, 0, 0); }

}  // namespace

TEST(NoiseCompound, EachTypeHasItsMainChildAndNames) {
  struct Case {
    int type;
    int mainType;
    const char* numbered;
    const char* denoiserNumbered;
  };
  const Case cases[] = {{203, 201, "Den/Deh/Fft 1", "Denoiser 1"},
                        {353, 350, "Den/Deh/Fft 2", "Denoiser 2"},
                        {363, 362, "Den/Deh/Fft 3", "Denoiser 3"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    Compound c(k.type);
    ASSERT_NE(c.c, nullptr);
    EXPECT_STREQ(c->GetName(), "Denoiser/Dehisser/FFT Filter");
    EXPECT_STREQ(GetEffectTypeName(k.type, true), k.numbered);
    EXPECT_STREQ(GetEffectTypeName(k.type - 3, true), k.denoiserNumbered);
    IAudioEffect* children[3] = {c->Denoiser(), c->Dehisser(), c->FftFilter()};
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(children[i], nullptr);
      EXPECT_EQ(children[i]->GetType(0), k.type - 3 + i);
      const bool main = children[i]->GetType(0) == k.mainType;
      EXPECT_EQ(children[i]->TestOptions(0x80), !main) << i;
    }
    EXPECT_EQ(c->MainChild()->GetType(0), k.mainType);
    // The rack looks the module effect up passing over 0x80 members.
    EXPECT_EQ(c->ChainFindByType(0, 8), c->MainChild());
  }
}

TEST(NoiseCompound, MembersReportTheirTypeFromTheCompoundOrAlone) {
  Compound c(363);
  EXPECT_EQ(c->Dehisser()->GetType(0), 361);
  struct Case {
    int type;
    int flags;
    bool creates;
  };
  for (const Case& k : {Case{201, 1, true}, Case{201, 0, false}, Case{350, 1, true}}) {
    IAudioEffect* e = CreateAudioEffect(static_cast<unsigned>(k.type), nullptr, k.flags, nullptr);
    ASSERT_EQ(e != nullptr, k.creates) << k.type;
    if (!e) continue;
    EXPECT_EQ(e->GetType(0), k.type);
    e->Release(true);
  }
  CVirtualDehisser loose(nullptr, nullptr);
  EXPECT_EQ(loose.GetType(0), 201);
}

TEST(NoiseCompound, DehisserCarriesItsBuiltInPresets) {
  Compound c(203);
  IAudioEffect* d = c->Dehisser();
  // The compound applied preset 1 after construction.
  EXPECT_FLOAT_EQ(Value(d, 0), 30.0f);
  EXPECT_FLOAT_EQ(Value(d, 1), 6.0f);
  ASSERT_EQ(d->GetPresetCount(0), 7);
  EXPECT_STREQ(d->GetPresetName(4, 0), "Kasettenrek. Klassik");
  d->SetParameterValue(39, 7.0f, false, false, 0, 0);
  d->ApplyPreset(4, 0, 0);
  EXPECT_FLOAT_EQ(Value(d, 35), 0.0f);  // AudioType
  EXPECT_FLOAT_EQ(Value(d, 0), 45.0f);
  EXPECT_FLOAT_EQ(Value(d, 39), 0.0f);  // StrenghtAdaptive: back to its default
  d->ApplyPreset(0, 0, 0);
  EXPECT_FLOAT_EQ(Value(d, 1), 0.0f);
  EXPECT_FLOAT_EQ(Value(d, 35), 3.0f);
}

TEST(NoiseCompound, StateBlobRestoresEveryChildInAFreshCompound) {
  Compound source(353);
  source->Denoiser()->SetParameterValue(0, 77.0f, false, false, 0, 0);
  source->Dehisser()->SetParameterValue(15, 5.0f, false, false, 0, 0);
  source->FftFilter()->SetParameterValue(7, -12.0f, false, false, 0, 0);
  source->FftFilter()->SetSwitches(0, false);
  unsigned count = 0;
  const int* blob = source->GetStateBlock(&count);
  ASSERT_NE(blob, nullptr);
  ASSERT_EQ(static_cast<unsigned>(blob[0]), count);
  EXPECT_EQ(blob[1], 353);
  EXPECT_EQ(blob[3], 4);
  EXPECT_EQ(static_cast<unsigned>(blob[4]) + 5, count);
  std::vector<unsigned> words(blob, blob + count);

  Compound fresh(353);
  EXPECT_EQ(fresh->LoadState(words.data(), words.size()), 0);
  EXPECT_FLOAT_EQ(Value(fresh->Denoiser(), 0), 77.0f);
  EXPECT_FLOAT_EQ(Value(fresh->Dehisser(), 15), 5.0f);
  EXPECT_FLOAT_EQ(Value(fresh->FftFilter(), 7), -12.0f);
  EXPECT_TRUE(fresh->FftFilter()->IsPowerOn(0));
}

TEST(NoiseCompound, DamagedBlobsAreRefusedAndLoadNothing) {
  Compound source(353);
  source->Denoiser()->SetParameterValue(0, 77.0f, false, false, 0, 0);
  unsigned count = 0;
  const int* blob = source->GetStateBlock(&count);
  ASSERT_NE(blob, nullptr);
  const std::vector<unsigned> good(blob, blob + count);
  struct Case {
    const char* what;
    size_t word;
    unsigned value;
    size_t words;  // the blob's real length (0: whole)
  };
  const Case cases[] = {
      {"another type", 1, 203, 0},  {"three blocks", 3, 3, 0},
      {"five blocks", 3, 5, 0},     {"count past the blob", 0, 100000, 0},
      {"count too small", 0, 3, 0}, {"first block past the end", 6, 100000, 0},
      {"blob cut short", 0, 0, 20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<unsigned> bad = good;
    if (k.words == 0) bad[k.word] = k.value;
    Compound fresh(353);
    EXPECT_EQ(fresh->LoadState(bad.data(), k.words ? k.words : bad.size()), -2);
    EXPECT_FLOAT_EQ(Value(fresh->Denoiser(), 0), 50.0f);  // nothing loaded
  }
  Compound fresh(353);
  EXPECT_EQ(fresh->LoadState(nullptr, 0), -3);
}

TEST(NoiseCompound, WorkModeOnePointsTheBuffersAtFourThousandAndKeepsTheCurve) {
  struct Case {
    int type;
    bool carried;
  };
  for (const Case& k : {Case{353, true}, Case{363, true}, Case{203, false}}) {
    SCOPED_TRACE(k.type);
    Compound c(k.type);
    ASSERT_EQ(c->CreateDsp(), 0);
    IAudioEffect* main = c->MainChild();
    std::vector<float> curve(static_cast<size_t>(main->GetInterfaceBufferSize(10) / 4));
    for (size_t i = 0; i < curve.size(); ++i)
      curve[i] = 0.2f + 0.8f * static_cast<float>(std::sin(i * 0.01) * std::sin(i * 0.01));
    WriteFloats(main, 10, curve);
    std::vector<int> before;
    for (int id : {10, 13, 30, 52, 53, 45, 46}) before.push_back(main->GetInterfaceBufferSize(id));

    // The notification requests the switch; the compound applies it.
    c->Denoiser()->SetParameterValue(31, 1.0f, true, false, 0, 0);
    EXPECT_EQ(c->GetAdapter()->GetFftSize(), 4096);
    EXPECT_EQ(c->SwitchFftSize(2, true), 0);  // already there: nothing changes
    EXPECT_EQ(c->SwitchFftSize(0, true), -2);
    int i = 0;
    for (int id : {10, 13, 30, 52, 53, 45, 46}) {
      if (before[static_cast<size_t>(i)] > 0) {
        EXPECT_EQ(main->GetInterfaceBufferSize(id), before[static_cast<size_t>(i)] + 2048 * 4)
            << id;
      }
      ++i;
    }
    const std::vector<float> after = Floats(main, 10);
    if (k.carried) {
      // Old point j lay at 1000 j / 2048, new point 2 j lies there too.
      for (int j = 0; j < 1024; j += 37)
        EXPECT_NEAR(after[static_cast<size_t>(2 * j)], curve[static_cast<size_t>(j)], 1e-4) << j;
    } else {
      for (int j = 0; j < 1024; j += 37)
        EXPECT_FLOAT_EQ(after[static_cast<size_t>(j)], curve[static_cast<size_t>(j)]) << j;
    }
    int size = 0;
    EXPECT_EQ(c->FftFilter()->CustomCommand(11, &size), 0);
    EXPECT_EQ(size, 4096);
  }
}

TEST(NoiseCompound, ProcessPassesTheBlockAndRefusesWithoutFormat) {
  Compound c(353);
  std::vector<float> block(512);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i) * 0.001f;
  const std::vector<float> original = block;
  EXPECT_EQ(c->ProcessFloat(block.data(), 2048, nullptr), -2);  // no format yet
  c->SetProperty(4, 7);
  EXPECT_EQ(c->ProcessFloat(block.data(), 2048, nullptr), 0);
  EXPECT_EQ(block, original);
  ASSERT_NE(c->GetAdapter(), nullptr);
  EXPECT_EQ(c->GetAdapter()->lastStart, -999);
  EXPECT_FALSE(c->GetAdapter()->lastMono);
  EXPECT_EQ(c->GetAdapter()->Registered("ACCESS"), c->Denoiser());
  EXPECT_EQ(c->ProcessFloat(nullptr, 2048, nullptr), -8);
}

TEST(NoiseCompound, DuplicateCarriesChildrenAndPrintName) {
  Compound c(353);
  ASSERT_EQ(c->CreateDsp(), 0);
  c->Denoiser()->ExecuteCommand(1, const_cast<char*>("Recorder"));
  c->Denoiser()->SetParameterValue(1, 33.0f, false, false, 0, 0);
  c->Dehisser()->SetParameterValue(0, 88.0f, false, false, 0, 0);
  ASSERT_EQ(c->Denoiser()->RefreshNoisePrintList(0), 0);
  IAudioEffect* copy = c->Duplicate(4);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, static_cast<IAudioEffect*>(c.c));
  auto* compound = dynamic_cast<CCompoundDenoisDehiss*>(copy);
  ASSERT_NE(compound, nullptr);
  EXPECT_FLOAT_EQ(Value(compound->Denoiser(), 1), 33.0f);
  EXPECT_FLOAT_EQ(Value(compound->Dehisser(), 0), 88.0f);
  char name[260] = {};
  compound->Denoiser()->ExecuteCommand(2, name);
  EXPECT_STREQ(name, "Recorder");
  EXPECT_TRUE(compound->Denoiser()->IsPrintLoaded());
  EXPECT_EQ(compound->Denoiser()->DialogObject()->printList.GetCount(),
            c->Denoiser()->DialogObject()->printList.GetCount());
  copy->Release(true);
}

// ---- Denoiser ----

TEST(Denoiser, RateMismatchReloadsThePrintOnTheFirstUpdate) {
  Compound at48(353, 48000);
  Compound at44(353, 44100);
  for (Compound* c : {&at48, &at44}) {
    ASSERT_EQ((*c)->CreateDsp(), 0);
    EXPECT_EQ((*c)->InitializeDsp(), 9);
  }
  EXPECT_EQ(at48->GetAdapter()->GetDenoiserDialog()->printReloads, 1);
  EXPECT_FALSE(at48->Denoiser()->RateMismatch());
  EXPECT_EQ(at44->GetAdapter()->GetDenoiserDialog()->printReloads, 0);
}

TEST(Denoiser, MainsFrequencyChoosesTheDefaultPrintAndTheExclusion) {
  struct Case {
    int frequency;
    int mode;
    const char* print;
    const char* pattern;
  };
  const Case cases[] = {
      {50, 0, "Buzz_50Hz_Bright_1", "*60Hz*.nrd"},
      {60, 0, "Buzz_60Hz_Bright_1", "*50Hz*.nrd"},
      {5060, 0, "Buzz_50Hz_Bright_1", ""},
      {60, 2, "Buzz_60Hz_Bright_1", ""},
  };
  const HumPresetDefaultsRecord saved = HumPresetDefaults;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.frequency);
    SetMainsFrequency(k.frequency, k.mode);
    EXPECT_STREQ(DefaultNoisePrintName(), k.print);
    bool flag = false;
    EXPECT_EQ(NoisePrintExclusionPattern(&flag), k.pattern);
    EXPECT_EQ(flag, *k.pattern != '\0');
    CVirtualDenoiser fresh(nullptr, nullptr);
    EXPECT_STREQ(fresh.GetNoisePrintName(nullptr), k.print);
  }
  HumPresetDefaults = saved;
}

TEST(Denoiser, NoiseSampleNamesResolveInsideThePrintFolder) {
  PresetFolder folder;
  CVirtualDenoiser d(nullptr, nullptr);
  const std::string prints = folder.text() + "NoisePrintSamples/";
  struct Case {
    const char* name;
    const char* path;  // stored "NoiseSamplePath"
    int result;
    std::string file;
  };
  const Case cases[] = {
      {"NoisePrint", "", 0, prints + "TEMP/NoiseSampleIntern.wav"},
      {"Recorder", "", 0, prints + "Recorder.wav"},
      {"NoisePrintEff", "", 0, ""},
      {"../../etc/passwd", "", -2, ""},
      {"sub/print", "", -2, ""},
      {"Recorder", "/etc/hum.wav", 0, prints + "hum.wav"},
      {"Recorder", "..", -2, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    d.SetInterfaceBufferText(k.name, CVirtualDenoiser::kSampleName, 0);
    d.SetInterfaceBufferText(k.path, CVirtualDenoiser::kSamplePath, 0);
    char out[260] = "junk";
    EXPECT_EQ(d.ResolveNoiseSampleFile(out, sizeof out, 0), k.result);
    if (k.result == 0) {
      EXPECT_EQ(std::string(out), k.file);
    }
  }
  char out[4];
  EXPECT_EQ(d.ResolveNoiseSampleFile(nullptr, 4, 0), -2);
  EXPECT_EQ(d.ResolveNoiseSampleFile(out, 0, 0), -2);
}

TEST(Denoiser, ExternalFileOpensOnlyBareNamesOfThePrintFolder) {
  PresetFolder folder;
  folder.WriteWav("NoisePrintSamples", "Recorder.wav");
  Compound c(353);
  CVirtualDenoiser* d = c->Denoiser();
  d->ExecuteCommand(1, const_cast<char*>("Recorder"));
  EXPECT_EQ(d->LoadExternalFile(), 0);
  d->ExecuteCommand(1, const_cast<char*>("../Recorder"));
  EXPECT_EQ(d->LoadExternalFile(), -2);
  d->ExecuteCommand(1, const_cast<char*>("Recorder"));
  d->SetInterfaceBufferText("/tmp/Recorder.wav", CVirtualDenoiser::kSamplePath, 0);
  EXPECT_EQ(d->LoadExternalFile(), 0);  // its bare name, found in the folder
  Compound other(203);
  EXPECT_EQ(other->Denoiser()->LoadExternalFile(), -2);  // only type 350
}

TEST(Denoiser, DisplayNamesComeFromTranslationOrTheCamcorderRule) {
  PresetFolder folder;
  fs::create_directories(folder.root / "NoisePrintSamples");
  const std::string ini = folder.text() + "NoisePrintSamples/translation.ini";
  ASSERT_TRUE(WriteIniStringToFile("Translation", "Tape_User.wav", "My tape", ini.c_str()));
  CVirtualDenoiser d(nullptr, nullptr);
  EXPECT_STREQ(d.GetPresetDisplayName(-1, "VCam_Street"), "Camcorder Street");
  EXPECT_STREQ(d.GetPresetDisplayName(-1, "Tape_User"), "My tape");
  EXPECT_STREQ(d.GetPresetDisplayName(-1, "Plain_Name"), "Plain_Name");
}

TEST(Denoiser, CommandsAnswerTheirCodes) {
  Compound c(353);
  CVirtualDenoiser* d = c->Denoiser();
  char name[260] = {};
  EXPECT_EQ(d->ExecuteCommand(1, nullptr), -3);
  EXPECT_EQ(d->ExecuteCommand(1, const_cast<char*>("")), -1);
  EXPECT_EQ(d->ExecuteCommand(1, const_cast<char*>("Recorder")), 0);
  EXPECT_EQ(d->ExecuteCommand(2, name), 0);
  EXPECT_STREQ(name, "Recorder");
  NoiseCompoundDsp* adapter = nullptr;
  EXPECT_EQ(d->ExecuteCommand(3, &adapter), 0);
  EXPECT_EQ(adapter, c->GetAdapter());  // the command made it
  EXPECT_EQ(d->ExecuteCommand(4, nullptr), 0);
  EXPECT_TRUE(d->IsPrintLoaded());
  EXPECT_EQ(d->ExecuteCommand(5, nullptr), 0);
  EXPECT_FALSE(d->IsPrintLoaded());
  int size = 0;
  EXPECT_EQ(d->ExecuteCommand(10, &size), 0);
  EXPECT_EQ(size, 2048);
  EXPECT_EQ(d->ExecuteCommand(10, nullptr), -2);
  EXPECT_EQ(d->ExecuteCommand(11, nullptr), -1);
  EXPECT_EQ(d->ExecuteCommand(12, nullptr), -10);
  EXPECT_EQ(d->ExecuteCommand(0, nullptr), -10);
  CVirtualDenoiser loose(nullptr, nullptr);
  EXPECT_EQ(loose.ExecuteCommand(3, &adapter), -4);
  EXPECT_EQ(loose.ExecuteCommand(6, name), -2);
}

TEST(Denoiser, PrintListWalkSelectionAndStandardIndex) {
  PresetFolder folder;
  folder.WriteWav("NoisePrintSamples", "Hall_User.wav");
  Compound c(353);
  CVirtualDenoiser* d = c->Denoiser();
  EXPECT_EQ(d->GetSelectedNoisePrintNumber(), 0);  // no adapter yet
  ASSERT_EQ(c->CreateDsp(), 0);
  std::vector<std::string> names;
  for (std::string n = d->GetFirstNoisePrintName(false); !n.empty();
       n = d->GetNextNoisePrintName(false))
    names.push_back(n);
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(names[0], "TapeNoise_Weak");
  EXPECT_EQ(names[15], "Hall_User");
  EXPECT_EQ(d->SelectNoisePrint(-1, "recorder", true), 0);
  EXPECT_EQ(d->GetSelectedNoisePrintNumber(), 10);
  EXPECT_STREQ(d->GetNoisePrintName(nullptr), "Recorder");
  EXPECT_EQ(d->SelectNoisePrint(-1, "Missing", true), -1);
  EXPECT_EQ(d->GetFirstStandardNoisePrintIndex(), 0);
  auto& list = d->DialogObject()->printList;
  list.InsertString(0, 0, "NoisePrint");
  list.InsertString(0, 1, "Mine_User");
  EXPECT_EQ(d->GetFirstStandardNoisePrintIndex(), 2);
}

TEST(Denoiser, PresetCommandsLoadSaveAndConfineDeletion) {
  PresetFolder folder;
  folder.WriteWav("NoisePrintSamples", "Recorder.wav");
  ProgramStateScope quiet(kStateQuiet);  // confirmations answer yes
  ScriptedFileRequester requester;
  Compound c(353);
  CVirtualDenoiser* d = c->Denoiser();
  ASSERT_EQ(c->CreateDsp(), 0);
  d->ExecuteCommand(1, const_cast<char*>("Recorder"));
  d->SetParameterValue(0, 64.0f, false, false, 0, 0);
  char path[260] = {};
  requester.queueCancel();
  EXPECT_EQ(d->ExecuteCommand(7, path), 1);  // cancelled: nothing saved
  const std::string preset = folder.text() + "Street.nrd";
  requester.queue(preset);
  EXPECT_EQ(d->ExecuteCommand(7, path), 0);
  EXPECT_EQ(std::string(path), preset);
  EXPECT_TRUE(fs::exists(preset + "w"));
  EXPECT_EQ(d->ExecuteCommand(9, path), 0);  // matches the settings
  d->SetParameterValue(0, 20.0f, false, false, 0, 0);
  EXPECT_EQ(d->ExecuteCommand(9, path), -2);
  EXPECT_EQ(d->ExecuteCommand(6, path), 0);
  EXPECT_FLOAT_EQ(Value(d, 0), 64.0f);
  char none[260] = {};
  requester.queueCancel();
  EXPECT_EQ(d->ExecuteCommand(6, none), 1);  // cancelled: nothing loaded

  d->ExecuteCommand(1, const_cast<char*>("NoisePrint"));
  EXPECT_EQ(d->ExecuteCommand(7, path), -11);

  // Deletion: only a ".nrd" of the preset folder.
  const fs::path outside = fs::temp_directory_path() / "corvadyne_outside.nrd";
  std::ofstream(outside) << "x";
  char bad[260];
  for (std::string victim : {outside.string(), folder.text() + "../" + outside.filename().string(),
                             folder.text() + "NoisePrintSamples/Recorder.wav"}) {
    std::snprintf(bad, sizeof bad, "%s", victim.c_str());
    EXPECT_EQ(d->ExecuteCommand(8, bad), -2) << victim;
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(folder.text() + "NoisePrintSamples/Recorder.wav"));
  fs::remove(outside);
  EXPECT_EQ(d->ExecuteCommand(8, path), 0);
  EXPECT_FALSE(fs::exists(preset));
  EXPECT_FALSE(fs::exists(preset + "w"));
}

TEST(Denoiser, PresetWithAPathAsPrintNameIsRefused) {
  PresetFolder folder;
  ProgramStateScope quiet(kStateQuiet);
  Compound c(353);
  ASSERT_EQ(c->CreateDsp(), 0);
  const std::string preset = folder.text() + "Evil.nrd";
  ASSERT_TRUE(WriteIniStringToFile("Denoising", "NoiseSample", "../../secret", preset.c_str()));
  char path[260];
  std::snprintf(path, sizeof path, "%s", preset.c_str());
  EXPECT_EQ(c->Denoiser()->ExecuteCommand(6, path), -2);
  char name[260] = {};
  c->Denoiser()->ExecuteCommand(2, name);
  EXPECT_STRNE(name, "../../secret");
}

// ---- FFT filter ----

TEST(FftFilter, DeleteOnlyFrfPresetsOfThePresetFolder) {
  PresetFolder folder;
  ProgramStateScope quiet(kStateQuiet);
  Compound c(363);
  auto* f = c->FftFilter();
  const std::string preset = folder.text() + "Clean.frf";
  char path[260];
  std::snprintf(path, sizeof path, "%s", preset.c_str());
  EXPECT_EQ(f->ExecuteCommand(9, path), 0);
  ASSERT_TRUE(fs::exists(preset));
  ASSERT_TRUE(fs::exists(preset + "x"));
  EXPECT_EQ(f->ExecuteCommand(8, path), 0);
  const fs::path outside = fs::temp_directory_path() / "corvadyne_outside.frf";
  std::ofstream(outside) << "[FFT-Filter-Parameter]\nUserSaved=1\n";
  char bad[260];
  std::snprintf(bad, sizeof bad, "%s", outside.string().c_str());
  EXPECT_EQ(f->ExecuteCommand(10, bad), -2);
  EXPECT_TRUE(fs::exists(outside));
  fs::remove(outside);
  const std::string foreign = folder.text() + "Factory.frf";
  ASSERT_TRUE(WriteIniStringToFile("FFT-Filter-Parameter", "Mixold", "20", foreign.c_str()));
  std::snprintf(bad, sizeof bad, "%s", foreign.c_str());
  EXPECT_EQ(f->ExecuteCommand(10, bad), -2);  // not saved by the user
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_EQ(f->ExecuteCommand(10, path), 0);
  EXPECT_FALSE(fs::exists(preset));
  EXPECT_FALSE(fs::exists(preset + "x"));
  EXPECT_EQ(f->ExecuteCommand(12, path), -1);
}

TEST(FftFilter, CommandsReachTheEngine) {
  Compound c(363);
  auto* f = c->FftFilter();
  EXPECT_FLOAT_EQ(Value(f, 29), 1.0f);  // spectral simulation inside the compound
  void* access = nullptr;
  EXPECT_EQ(f->ExecuteCommand(1, &access), 0);
  EXPECT_EQ(access, c->GetAdapter()->GetEngine());
  EXPECT_EQ(f->ExecuteCommand(4, nullptr), -1);
  EXPECT_TRUE(c->GetAdapter()->GetEngine()->displayHold[1]);
  EXPECT_EQ(f->ExecuteCommand(5, nullptr), -1);
  EXPECT_FALSE(c->GetAdapter()->GetEngine()->displayHold[0]);
  EXPECT_EQ(f->ExecuteCommand(6, nullptr), 0);
  EXPECT_TRUE(c->GetAdapter()->GetEngine()->soundClone);
  IAudioEffect* loose = CreateAudioEffect(202, nullptr, 1, nullptr);
  ASSERT_NE(loose, nullptr);
  EXPECT_FLOAT_EQ(Value(loose, 29), 0.0f);
  loose->Release(true);
}

// The placeholder prints the script synthesises: checked with soxi and sox,
// and found by name by the denoiser.
TEST(NoisePrints, ScriptMakesTheFifteenBuiltInPrints) {
  PresetFolder folder;
  const std::string prints = folder.text() + "NoisePrintSamples";
  const std::string script =
      std::string(CORVADYNE_TEST_DATA_DIR) + "/../../scripts/make-noise-prints.sh";
  ASSERT_EQ(effectrunner::Capture("sh '" + script + "' '" + prints + "' 2>&1"), "");
  for (const char* name : kBuiltinNoisePrints) {
    const std::string file = "'" + prints + "/" + name + ".wav'";
    EXPECT_EQ(effectrunner::Capture("soxi -r " + file + "; soxi -c " + file + "; soxi -D " + file),
              "44100\n1\n2.000000\n")
        << name;
  }
  // The hum prints carry their mains frequency.
  for (const char* hum : {"Mains_Humm_50Hz", "Mains_Humm_60Hz"}) {
    const std::string stat =
        effectrunner::Capture("sox '" + prints + "/" + hum + ".wav' -n stat 2>&1 | grep 'Rough'");
    EXPECT_NE(stat.find(std::string(hum).substr(11, 2)), std::string::npos) << stat;
  }
  Compound c(353);
  c->Denoiser()->ExecuteCommand(1, const_cast<char*>("Buzz_60Hz_Bright_1"));
  EXPECT_TRUE(c->Denoiser()->NoiseSampleFileExists());
  EXPECT_EQ(c->Denoiser()->LoadExternalFile(), 0);
}

TEST(NoisePrints, ShippedTranslationNamesEveryBuiltInPrint) {
  const std::string ini =
      std::string(CORVADYNE_TEST_DATA_DIR) + "/../../resources/NoisePrintSamples/translation.ini";
  for (const char* name : kBuiltinNoisePrints)
    EXPECT_NE(GetIniString("Translation", (std::string(name) + ".wav").c_str(), "", ini.c_str()),
              "")
        << name;
}

TEST(Denoiser, DataKindsAndPrintCopyBetweenCompounds) {
  Compound a(353), b(353);
  ASSERT_EQ(a->CreateDsp(), 0);
  ASSERT_EQ(b->CreateDsp(), 0);
  CVirtualDenoiser* from = a->Denoiser();
  CVirtualDenoiser* to = b->Denoiser();
  int length = 0;
  EXPECT_EQ(to->SetData("Recorder", 9, 0), 0);
  EXPECT_STREQ(static_cast<const char*>(to->GetData(0, &length)), "Recorder");
  EXPECT_EQ(length, 9);
  std::vector<float> profile(2050, 0.25f);
  EXPECT_EQ(from->SetData(profile.data(), 2050 * 4, 2), 0);
  EXPECT_EQ(from->SetData(profile.data(), 100, 2), -2);  // length mismatch
  EXPECT_EQ(from->SetData(profile.data(), 2050 * 4, 4), -2);
  EXPECT_EQ(from->SetData("abc", 3, 0), -2);  // not terminated
  // A switched-off denoiser in its default state hands out no spectra.
  EXPECT_EQ(from->GetData(2, &length), nullptr);
  from->SetPowerOn(true, 0, false);
  ASSERT_NE(from->GetData(2, &length), nullptr);
  EXPECT_EQ(length, 2050 * 4);
  EXPECT_FLOAT_EQ(static_cast<const float*>(from->GetData(2, &length))[7], 0.25f);

  from->ExecuteCommand(1, const_cast<char*>("Mains_Humm_60Hz"));
  from->SetParameterValue(0, 12.0f, false, false, 0, 0);
  to->DialogObject()->bypflag = 1;
  EXPECT_EQ(to->CopyNoisePrintFrom(from), 0);
  EXPECT_STREQ(to->GetNoisePrintName(nullptr), "Mains_Humm_60Hz");
  EXPECT_EQ(to->GetSelectedNoisePrintNumber(), 15);
  EXPECT_EQ(to->DialogObject()->bypflag, 0);
  EXPECT_FLOAT_EQ(Value(to, 0), 12.0f);
  EXPECT_EQ(to->CopyNoisePrintFrom(a->Dehisser()), -3);
}

TEST(NoiseCompound, EditorRequestsGoThroughTheAdapter) {
  Compound c(353);
  EXPECT_EQ(c->Denoiser()->ShowEditor(nullptr), -2);  // no adapter yet
  EXPECT_EQ(c->Denoiser()->BeginEditing(), 0);        // makes it
  ASSERT_NE(c->GetAdapter(), nullptr);
  EXPECT_EQ(c->GetAdapter()->editing[0], 1);
  EXPECT_EQ(c->Denoiser()->ShowEditor(nullptr), 2);
  EXPECT_EQ(c->Denoiser()->EndEditing(), 0);
  EXPECT_EQ(c->GetAdapter()->editing[0], 0);
  EXPECT_EQ(c->Dehisser()->ShowEditor(nullptr), 2);
  EXPECT_EQ(c->FftFilter()->ShowEditor(nullptr), 2);
  EXPECT_EQ(c->ShowEditor(nullptr), -2);
  CVirtualDehisser loose(nullptr, nullptr);
  EXPECT_EQ(loose.ShowEditor(nullptr), -2);
  NoiseCompoundDsp* adapter = nullptr;
  EXPECT_EQ(c->Dehisser()->ExecuteCommand(1, &adapter), 0);
  EXPECT_EQ(adapter, c->GetAdapter());
  EXPECT_EQ(c->Dehisser()->ExecuteCommand(2, &adapter), -10);
  EXPECT_EQ(loose.ExecuteCommand(1, &adapter), -4);
}

// RealAudio export: the settings dialog's rules and its settings section,
// the exporter against a scripted build engine (set-up calls, buffering and
// times of the audio samples, the settings block, the presentation and
// RealText files, image-map regions), and RealMedia files written by this
// build's engine checked with ffprobe and ffmpeg.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/SettingsIni.h"
#include "core/Texts.h"
#include "formats/ExportTarget.h"
#include "formats/PresentationScripts.h"
#include "formats/RealExport.h"
#include "tests/formats/FormatsFixture.h"

namespace {

using plat::kRealFail;
using plat::kRealOk;

// --- A scripted build engine ----------------------------------------------------------------

struct Script {
  std::vector<std::string> pinMimes = {plat::kRealAudioMime};
  uint32_t sampleBytes = 17640;
  bool refuseFromSample = false;  // the audio pin refuses samples from number refuseAt on
  int refuseAt = 0;
  bool prepareFails = false;
  int32_t eventAnswer = kRealOk;  // what the event pin answers to a sample
  std::vector<std::string> calls;
  struct Handed {
    std::string mime;
    uint32_t bytes, timeMs, flags;
  };
  std::vector<Handed> handed;
  std::vector<std::string> audiences;
  std::map<std::string, std::string> metadata;
  std::vector<std::string> shapes;
};
Script* g_script = nullptr;

struct Sample final : plat::RealMediaSample {
  int32_t SetBuffer(const void*, uint32_t b, uint32_t t, uint32_t f) override {
    bytes = b;
    timeMs = t;
    flags = f;
    return kRealOk;
  }
  uint32_t bytes = 0, timeMs = 0, flags = 0;
};

struct EventSample final : plat::RealEventSample {
  int32_t SetTime(uint32_t ms, uint32_t) override {
    g_script->calls.push_back("event time " + std::to_string(ms));
    return kRealOk;
  }
  int32_t SetAction(uint32_t, const char* text) override {
    g_script->calls.push_back(std::string("event text ") + text);
    return kRealOk;
  }
  plat::RealMediaSample* AsMediaSample() override { return &media; }
  Sample media;
};

struct MapSample final : plat::RealImageMapSample {
  int32_t Begin(uint32_t, uint32_t) override { return kRealOk; }
  int32_t SetArea(int32_t l, int32_t t, int32_t w, int32_t h) override {
    g_script->shapes.push_back("area " + std::to_string(l) + " " + std::to_string(t) + " " +
                               std::to_string(w) + " " + std::to_string(h));
    return kRealOk;
  }
  uint32_t CreateMap() override { return 7; }
  int32_t AddShape(uint32_t) override { return kRealOk; }
  int32_t SetShapeKind(uint32_t, uint32_t) override { return kRealOk; }
  int32_t SetShapeCoordinates(uint32_t map, uint32_t n, const int16_t* v) override {
    std::string s = "rect " + std::to_string(map);
    for (uint32_t i = 0; i < n; ++i) s += " " + std::to_string(v[i]);
    g_script->shapes.push_back(s);
    return kRealOk;
  }
  int32_t SetShapeTimes(uint32_t, int32_t a, int32_t b) override {
    g_script->shapes.push_back("times " + std::to_string(a) + " " + std::to_string(b));
    return kRealOk;
  }
  int32_t SetShapeText(uint32_t, const char* t) override {
    g_script->shapes.push_back(std::string("text ") + t);
    return kRealOk;
  }
  int32_t SetShapeUrl(uint32_t, const char* t) override {
    g_script->shapes.push_back(std::string("url ") + t);
    return kRealOk;
  }
  int32_t SetShapeSeek(uint32_t, int32_t a) override {
    g_script->shapes.push_back("seek " + std::to_string(a));
    return kRealOk;
  }
  int32_t SetShapeCommand(uint32_t, const char* t) override {
    g_script->shapes.push_back(std::string("command ") + t);
    return kRealOk;
  }
  int32_t EndShape(uint32_t) override { return kRealOk; }
  plat::RealMediaSample* AsMediaSample() override { return &media; }
  Sample media;
};

struct Pin final : plat::RealInputPin, plat::RealAudioPinProperties {
  explicit Pin(std::string m) : mime(std::move(m)) {}
  int32_t GetMimeType(char* b, uint32_t n) override {
    if (mime.size() >= n) return kRealFail;
    std::strcpy(b, mime.c_str());
    return kRealOk;
  }
  plat::RealAudioPinProperties* AudioProperties() override { return this; }
  plat::RealVideoPinProperties* VideoProperties() override { return nullptr; }
  int32_t GetSampleSize(uint32_t* b) override {
    *b = g_script->sampleBytes;
    return kRealOk;
  }
  int32_t GetFrameRate(float* f) override {
    *f = 30.0f;
    return kRealOk;
  }
  plat::RealVideoFilters* Filters() override { return nullptr; }
  int32_t Encode(plat::RealMediaSample* s) override {
    auto* m = static_cast<Sample*>(s);
    g_script->handed.push_back({mime, m->bytes, m->timeMs, m->flags});
    if (mime == plat::kRealAudioMime && g_script->refuseFromSample &&
        static_cast<int>(g_script->handed.size()) > g_script->refuseAt)
      return kRealFail;
    if (mime == plat::kRealEventMime) return g_script->eventAnswer;
    return kRealOk;
  }
  int32_t SetChannels(uint32_t c) override {
    g_script->calls.push_back("channels " + std::to_string(c));
    return kRealOk;
  }
  int32_t SetSampleRate(uint32_t r) override {
    g_script->calls.push_back("rate " + std::to_string(r));
    return kRealOk;
  }
  int32_t SetBitsPerSample(uint32_t b) override {
    g_script->calls.push_back("bits " + std::to_string(b));
    return kRealOk;
  }
  std::string mime;
};

struct Pins final : plat::RealPinEnumerator {
  explicit Pins(std::vector<Pin*> p) : pins(std::move(p)) {}
  int32_t First(plat::RealInputPin** pin) override {
    at = 0;
    return Next(pin);
  }
  int32_t Next(plat::RealInputPin** pin) override {
    *pin = at < pins.size() ? pins[at++] : nullptr;
    return *pin ? kRealOk : plat::kRealNoMorePins;
  }
  std::vector<Pin*> pins;
  size_t at = 0;
};

struct Buffer final : plat::RealBuffer {
  int32_t Set(const void* d, uint32_t n) override {
    bytes.assign(static_cast<const uint8_t*>(d), static_cast<const uint8_t*>(d) + n);
    return kRealOk;
  }
  const std::vector<uint8_t>& data() const override { return bytes; }
  std::vector<uint8_t> bytes;
};

struct Engine final : plat::RealBuildEngine,
                      plat::RealClipProperties,
                      plat::RealTargetSettings,
                      plat::RealPropertyBag {
  Engine() {
    for (const std::string& m : g_script->pinMimes) pins.push_back(std::make_unique<Pin>(m));
  }
  void note(const std::string& s) { g_script->calls.push_back(s); }
  int32_t GetPinEnumerator(std::unique_ptr<plat::RealPinEnumerator>* out) override {
    std::vector<Pin*> p;
    for (auto& pin : pins) p.push_back(pin.get());
    *out = std::make_unique<Pins>(p);
    return kRealOk;
  }
  int32_t GetClipProperties(plat::RealClipProperties** out) override {
    *out = this;
    return kRealOk;
  }
  int32_t GetTargetSettings(plat::RealTargetSettings** out) override {
    *out = this;
    return kRealOk;
  }
  int32_t SetRealTimeEncoding(int32_t on) override {
    note("realtime " + std::to_string(on));
    return kRealOk;
  }
  int32_t SetMultiRate(int32_t on) override {
    note("multirate " + std::to_string(on));
    return kRealOk;
  }
  int32_t SetOutputMimeType(const char* m, int32_t on) override {
    note(std::string("mime ") + m + " " + std::to_string(on));
    return kRealOk;
  }
  int32_t PrepareToEncode() override {
    note("prepare");
    return g_script->prepareFails ? kRealFail : kRealOk;
  }
  int32_t DoneEncoding() override {
    note("done");
    return kRealOk;
  }
  plat::RealPauseControl* PauseControl() override { return nullptr; }
  plat::RealPropertyBag* ClipMetadata() override { return this; }
  std::unique_ptr<plat::RealMediaSample> CreateMediaSample() override {
    return std::make_unique<Sample>();
  }
  std::unique_ptr<plat::RealEventSample> CreateEventSample() override {
    return std::make_unique<EventSample>();
  }
  std::unique_ptr<plat::RealImageMapSample> CreateImageMapSample() override {
    return std::make_unique<MapSample>();
  }
  std::unique_ptr<plat::RealBuffer> CreateBuffer() override { return std::make_unique<Buffer>(); }
  std::unique_ptr<plat::RealAudienceEditor> CreateAudienceEditor() override { return nullptr; }

  int32_t SetOutputFile(const char* p) override {
    note(std::string("output ") + p);
    return kRealOk;
  }
  int32_t SetTitle(const char* t) override {
    note(std::string("title ") + t);
    return kRealOk;
  }
  int32_t SetAuthor(const char* t) override {
    note(std::string("author ") + t);
    return kRealOk;
  }
  int32_t SetCopyright(const char* t) override {
    note(std::string("copyright ") + t);
    return kRealOk;
  }
  int32_t SetPerfectPlay(int32_t) override { return kRealOk; }
  int32_t SetMobilePlay(int32_t) override { return kRealOk; }
  int32_t SetSelectiveRecord(int32_t) override { return kRealOk; }
  int32_t SetWriteToServer(int32_t) override { return kRealOk; }
  int32_t SetWriteToFile(int32_t) override { return kRealOk; }
  int32_t SetVideoQuality(int32_t q) override {
    note("quality " + std::to_string(q));
    return kRealOk;
  }
  int32_t SetAudioContent(int32_t c) override {
    note("content " + std::to_string(c));
    return kRealOk;
  }
  int32_t RemoveAllAudiences() override {
    g_script->audiences.clear();
    return kRealOk;
  }
  int32_t AddAudience(int32_t a) override {
    g_script->audiences.push_back(std::to_string(a));
    return kRealOk;
  }
  int32_t SetText(const char* name, plat::RealBuffer* v) override {
    g_script->metadata[name] = reinterpret_cast<const char*>(v->data().data());
    return kRealOk;
  }
  int32_t SetNumber(const char* name, uint32_t v) override {
    g_script->metadata[name] = std::to_string(v);
    return kRealOk;
  }
  std::vector<std::unique_ptr<Pin>> pins;
};

std::unique_ptr<plat::RealBuildEngine> ScriptedEngine() { return std::make_unique<Engine>(); }

// The dialog hook's choice for the next run.
struct DialogChoice {
  int runs = 0;
  bool ok = true;
  int clickTarget = -1;
  bool multirate = false;
  std::string title = "Song", author = "Band";
};
DialogChoice g_choice;

bool ScriptedDialog(CRealExDlg& d) {
  ++g_choice.runs;
  if (!g_choice.ok) return false;
  d.multirate = g_choice.multirate;
  if (g_choice.clickTarget >= 0) d.OnTargetClicked(g_choice.clickTarget);
  d.title = g_choice.title;
  d.author = g_choice.author;
  return d.OnOK();
}

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

WAVEFORMATEX Pcm(int rate, int channels, int bits = 16) {
  WAVEFORMATEX f{};
  f.wFormatTag = 1;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(rate);
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

class RealExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainSettingsFilePath(dir.path() / "settings.ini");
    g_script = &script;
    g_choice = DialogChoice{};
    plat::SetRealEngineFactory(&ScriptedEngine);
    SetRealExportDialogHook(&ScriptedDialog);
  }
  void TearDown() override {
    SetRealExportDialogHook(nullptr);
    plat::SetRealEngineFactory(nullptr);
    SetMainSettingsFilePath({});
    g_script = nullptr;
  }
  std::string path(const char* name) const { return (dir.path() / name).string(); }

  testkit::TempDir dir;
  Script script;
};

// --- The dialog ----------------------------------------------------------------------------

TEST_F(RealExportTest, TargetClicksKeepOneTargetOrAtLeastOneAndThePictureFollows) {
  CRealExDlg d(0, "", nullptr);
  d.OnInitDialog();
  EXPECT_EQ(d.targets, 1u);  // "28 k Modem"; the settings file has no "Targets"
  EXPECT_EQ(d.copyright, "(c) 2002");
  EXPECT_EQ(d.audioContent, 1);
  d.OnTargetClicked(1);  // "56 k Modem", single rate
  EXPECT_EQ(d.targets, 2u);
  EXPECT_EQ(d.videoWidth, 160);
  EXPECT_EQ(d.videoHeight, 120);
  d.OnTargetClicked(5);  // "LAN Hoch"
  EXPECT_EQ(d.targets, 0x20u);
  EXPECT_EQ(d.videoWidth, 320);
  EXPECT_EQ(d.videoHeight, 240);

  d.multirate = true;
  d.OnTargetClicked(5);  // unticking the only target ticks it again
  EXPECT_EQ(d.targets, 0x20u);
  d.OnTargetClicked(0);
  EXPECT_EQ(d.targets, 0x21u);
  EXPECT_EQ(d.videoWidth, 160);
  d.OnTargetClicked(0);
  EXPECT_EQ(d.targets, 0x20u);

  d.OnNoiseFilterClicked(true);
  d.OnNoiseFilterClicked(false);
  EXPECT_FALSE(d.noiseLow);
  EXPECT_TRUE(d.noiseHigh);

  d.videoHeight = 1000;
  d.videoWidth = 10;
  EXPECT_FALSE(d.OnOK());
  d.OnHeightKillFocus();
  d.OnWidthKillFocus();
  EXPECT_EQ(d.videoHeight, 576);
  EXPECT_EQ(d.videoWidth, 160);
  EXPECT_TRUE(d.OnOK());
}

TEST_F(RealExportTest, TheSettingsSectionIsWrittenWholeAndReadBackWithItsDefaults) {
  {
    CRealExDlg d(0, "", nullptr);
    d.author = "Ann";
    d.keywords = "drums";
    d.targets = 0x102;
    d.audioContent = 3;
    d.twoPass = true;
    d.indexable = false;
    d.SaveRealExportSettings();
  }
  const char* s = "Real Media Export";
  EXPECT_EQ(GetIniString(s, "Author", ""), "Ann");
  EXPECT_EQ(GetIniInt(s, "Targets", -5), 0x102);
  EXPECT_EQ(GetIniInt(s, "Two-Pass", -5), 1);
  EXPECT_EQ(GetIniInt(s, "Indexable", -5), 0);
  EXPECT_EQ(GetIniInt(s, "NoiseFilterHigh", -5), 0);
  EXPECT_EQ(GetIniInt(s, "VideoWidth", -5), 160);
  EXPECT_EQ(GetIniString(s, "Title", "none"), "none");  // the title is not kept

  CRealExDlg d(0, "Take", nullptr);
  d.OnInitDialog();
  EXPECT_EQ(d.author, "Ann");
  EXPECT_EQ(d.keywords, "drums");
  EXPECT_EQ(d.title, "Take");
  EXPECT_EQ(d.targets, 0x102u);
  EXPECT_EQ(d.audioContent, 3);
  EXPECT_TRUE(d.twoPass);
  EXPECT_FALSE(d.indexable);

  // "Targets" 0 and a switch of -1 keep the construction defaults.
  WriteIniInt(s, "Targets", 0);
  WriteIniInt(s, "Indexable", -1);
  CRealExDlg e(0, "", nullptr);
  e.OnInitDialog();
  EXPECT_EQ(e.targets, 1u);
  EXPECT_TRUE(e.indexable);
}

// --- The exporter on a scripted engine ----------------------------------------------------

TEST_F(RealExportTest, SetupRunsTheDialogEvenForACheckAndSetsTheEngineUp) {
  CRealExport e;
  ExportFormatInfo info{};
  EXPECT_EQ(e.GetFormatInfo(&info, nullptr), static_cast<HRESULT>(0x80040001u));
  g_choice.clickTarget = 1;
  ASSERT_EQ(e.Setup(nullptr, 1, 0), S_OK);
  EXPECT_EQ(g_choice.runs, 1);
  const std::vector<std::string> expected = {
      "mime audio/x-pn-realaudio 1", "mime video/x-pn-realvideo 0",
      "mime application/x-pn-realevent 0", "mime application/x-pn-imagemap 0",
      "realtime 0", "multirate 0", "title Song", "author Band", "copyright (c) 2002",
      "content 1"};
  EXPECT_EQ(script.calls, expected);
  EXPECT_EQ(script.audiences, std::vector<std::string>{"1"});
  ASSERT_EQ(e.GetFormatInfo(&info, nullptr), S_OK);
  EXPECT_STREQ(info.description, "Real  56 kBit/s");
  EXPECT_EQ(info.formatFlags, 0x100u);
  EXPECT_EQ(info.pictureWidth, 160);
  EXPECT_EQ(info.pictureHeight, 120);

  // The engine's folders lie below the program folder.
  const std::vector<std::string> folders = plat::RealDllAccessPath();
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0].rfind("DT_Plugins=", 0), 0u);
  EXPECT_NE(folders[1].find("RealDlls/DT_Codecs/"), std::string::npos);

  // All nine audiences (multi-rate): the description is cut to 63 characters
  // and the audiences go to the engine from the highest bit down.
  CRealExport all;
  g_choice.multirate = true;
  g_choice.clickTarget = -1;
  WriteIniInt("Real Media Export", "Targets", 0x1FF);
  ASSERT_EQ(all.Setup(nullptr, 0, 0), S_OK);
  ASSERT_EQ(all.GetFormatInfo(&info, nullptr), S_OK);
  EXPECT_EQ(std::strlen(info.description), 63u);
  EXPECT_EQ(std::string(info.description).rfind("Real  28 kBit/s56 kBit/s256 kBit/s", 0), 0u);
  EXPECT_EQ(script.audiences,
            (std::vector<std::string>{"8", "7", "6", "5", "4", "3", "2", "1", "0"}));
}

TEST_F(RealExportTest, ACancelledDialogOrAMissingPinLeavesNothingSetUp) {
  CRealExport e;
  g_choice.ok = false;
  EXPECT_EQ(e.Setup(nullptr, 0, 0), E_FAIL);
  ExportFormatInfo info{};
  EXPECT_EQ(e.GetFormatInfo(&info, nullptr), static_cast<HRESULT>(0x80040001u));

  // A video format from the settings file wants the video input, which this
  // engine does not offer.
  g_choice.ok = true;
  WriteIniInt("Real Media Export", "VideoFormat", 1);
  EXPECT_EQ(e.Setup(nullptr, 0, 0), E_FAIL);
  EXPECT_EQ(e.GetFormatInfo(&info, nullptr), static_cast<HRESULT>(0x80040001u));
  const WAVEFORMATEX f = Pcm(44100, 2);
  EXPECT_EQ(e.Open(path("x.ra").c_str(), 0, 0, 0, &f, 0), E_FAIL);

  // Without the dialog's window the question counts as cancelled.
  SetRealExportDialogHook(nullptr);
  WriteIniInt("Real Media Export", "VideoFormat", 0);
  EXPECT_EQ(e.Setup(nullptr, 0, 0), E_FAIL);
}

TEST_F(RealExportTest, AudioWaitsInTheBufferUntilFullAndTheRestGoesAtCloseAsTheLast) {
  CRealExport e;
  ASSERT_EQ(e.Setup(nullptr, 0, 0), S_OK);
  const WAVEFORMATEX f24 = Pcm(44100, 2, 24);
  EXPECT_EQ(e.Open(path("a.ra").c_str(), 0, 0, 0, &f24, 0), E_INVALIDARG);
  EXPECT_EQ(e.Open(nullptr, 0, 0, 0, &f24, 0), E_POINTER);
  const WAVEFORMATEX f = Pcm(44100, 2);
  ASSERT_EQ(e.Open(path("a.ra").c_str(), 0, 0, 0, &f, 0), S_OK);
  EXPECT_NE(std::find(script.calls.begin(), script.calls.end(), "channels 2"), script.calls.end());

  std::vector<int16_t> pcm(2 * 10000, 100);
  int written = -1;
  ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 1000, &written, nullptr), S_OK);
  EXPECT_EQ(written, 4000);
  EXPECT_TRUE(script.handed.empty());  // 4000 of 17640 bytes wait
  ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 10000, &written, nullptr), S_OK);
  EXPECT_EQ(written, 40000);
  ASSERT_EQ(script.handed.size(), 2u);
  EXPECT_EQ(script.handed[0].bytes, 17640u);
  EXPECT_EQ(script.handed[0].timeMs, 0u);
  EXPECT_EQ(script.handed[1].timeMs, 100u);  // 17640 bytes at 44100 Hz stereo
  EXPECT_EQ(e.timeMs(), 200);
  ASSERT_EQ(e.Close(nullptr), S_OK);
  ASSERT_EQ(script.handed.size(), 3u);
  EXPECT_EQ(script.handed[2].bytes, 44000u - 2 * 17640u);
  EXPECT_EQ(script.handed[2].timeMs, 200u);
  EXPECT_EQ(script.handed[2].flags, plat::kRealSampleLast);
  EXPECT_EQ(script.calls.back(), "done");
  EXPECT_EQ(script.metadata["Generated By"], GetAppTitleText());
  EXPECT_EQ(script.metadata["Indexable"], "1");
}

TEST_F(RealExportTest, ARefusedSampleFailsTheWriteAndDropsWhatDidNotFit) {
  CRealExport e;
  ASSERT_EQ(e.Setup(nullptr, 0, 0), S_OK);
  const WAVEFORMATEX f = Pcm(44100, 2);
  ASSERT_EQ(e.Open(path("a.ra").c_str(), 0, 0, 0, &f, 0), S_OK);
  script.refuseFromSample = true;
  script.refuseAt = 0;
  std::vector<int16_t> pcm(2 * 10000, 1);
  int written = 0;
  EXPECT_EQ(e.WriteAudio(4, 0, pcm.data(), 10000, &written, nullptr), E_FAIL);
  EXPECT_EQ(written, 40000);
  EXPECT_EQ(script.handed.size(), 1u);  // the walk stops at the refusal
  EXPECT_EQ(e.timeMs(), 100);
  script.refuseFromSample = false;
  ASSERT_EQ(e.Close(nullptr), S_OK);
  EXPECT_EQ(script.handed.back().bytes, 0u);  // the rest was dropped
}

TEST_F(RealExportTest, TheSettingsBlockCarriesTheTextsTargetsAndMultirate) {
  CRealExport e;
  uint8_t block[kRealSettingsBlockBytes] = {};
  block[0] = 1;
  std::strcpy(reinterpret_cast<char*>(block + 4), "kw");
  std::strcpy(reinterpret_cast<char*>(block + 900), "Title");
  block[1156] = 2;
  block[1160] = 0x41;
  ASSERT_EQ(e.SetSettings(block, sizeof block), S_OK);
  EXPECT_TRUE(e.isSetUp());
  EXPECT_EQ(e.settings().title, "Title");
  EXPECT_EQ(e.settings().keywords, "kw");
  EXPECT_EQ(script.audiences, (std::vector<std::string>{"6", "0"}));
  EXPECT_NE(std::find(script.calls.begin(), script.calls.end(), "content 2"), script.calls.end());

  void* out = nullptr;
  int size = 0;
  ASSERT_EQ(e.GetSettings(&out, &size), S_OK);
  ASSERT_EQ(size, kRealSettingsBlockBytes);
  EXPECT_EQ(std::memcmp(out, block, sizeof block), 0);

  // Four bytes change the multi-rate switch only and empty the six texts.
  const uint8_t four[4] = {0, 0, 0, 0};
  ASSERT_EQ(e.SetSettings(four, 4), S_OK);
  EXPECT_EQ(e.settings().multirate, 0);
  EXPECT_EQ(e.settings().targets, 0x41u);
  EXPECT_EQ(e.settings().audioContent, 2);
  EXPECT_TRUE(e.settings().title.empty());
  EXPECT_TRUE(e.settings().keywords.empty());
  EXPECT_EQ(e.SetSettings(nullptr, 4), E_POINTER);
}

TEST_F(RealExportTest, TimedTextsWriteARealTextFileAndAPresentationBesideTheOutput) {
  script.pinMimes = {plat::kRealAudioMime, plat::kRealEventMime, plat::kRealImageMapMime};
  CRealExport e;
  uint8_t block[kRealSettingsBlockBytes] = {};
  block[1160] = 1;
  e.settings().events = 1;
  e.settings().imageMaps = 1;
  e.settings().videoWidth = 160;
  e.settings().videoHeight = 120;
  ASSERT_EQ(e.SetSettings(block, sizeof block), S_OK);
  EXPECT_EQ(e.pinMask(), 1u | 4u | 8u);
  const WAVEFORMATEX f = Pcm(44100, 2);
  ASSERT_EQ(e.Open(path("show.ra").c_str(), 0, 0, 0, &f, 0), S_OK);
  EXPECT_EQ(e.WriteStreamSample(3, 1, 0, L"x", 0, 4), E_FAIL);  // unknown time unit
  ASSERT_EQ(e.WriteStreamSample(1, 2, 0, L"Verse <1>", 0, 4), S_OK);
  ASSERT_EQ(e.WriteStreamSample(2, 65500, 0, L"Chorus", 0, 4), S_OK);
  ASSERT_EQ(e.WriteStreamSample(0, 1500, 0, L"Marker", 0, 1), S_OK);

  const RealImageMapRegion region = {0, 0, 4000, 0, 50.0f, 100.0f, 50.0f, 25.0f, L"Buy", -1};
  ASSERT_EQ(e.WriteStreamSample(0, 0, 0, &region, 0, 8), S_OK);
  std::vector<int16_t> pcm(2 * 44100 * 3, 0);
  ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 44100 * 3, nullptr, nullptr), S_OK);
  ASSERT_EQ(e.Close(nullptr), S_OK);

  EXPECT_EQ(script.shapes, (std::vector<std::string>{"area 0 0 160 120", "rect 7 40 90 120 120",
                                                     "times 0 4000", "text Buy", "url Buy"}));
  EXPECT_NE(std::find(script.calls.begin(), script.calls.end(), "event text Marker"),
            script.calls.end());
  EXPECT_EQ(std::string(e.smilPath()), path("show.smi"));

  const std::string rt = ReadText(dir.path() / "show.rt");
  EXPECT_NE(rt.find("<window type = \"generic\" duration = \"0:03\" height = \"40\" width = "
                    "\"160\" link = \"white\">"),
            std::string::npos)
      << rt;
  EXPECT_NE(rt.find("<font size = \"-1\" face = \"arial\" color = \"black\">"), std::string::npos);
  const size_t first = rt.find("<time begin = \"0:02.0\"/>");
  const size_t second = rt.find("<time begin = \"1:05.5\"/>");
  ASSERT_NE(first, std::string::npos) << rt;
  ASSERT_NE(second, std::string::npos) << rt;
  EXPECT_LT(first, second);
  EXPECT_NE(rt.find("Verse &lt;1&gt;"), std::string::npos);

  const std::string smi = ReadText(dir.path() / "show.smi");
  for (const char* part :
       {"<root-layout width = \"160\" height = \"160\" background-color = \"white\"/>",
        "<region id = \"video-region\" left = \"0\" top = \"0\" width = \"160\" height = \"120\" "
        "z-index = \"1\"/>",
        "<region id = \"text-region\" left = \"0\" top = \"120\" width = \"160\" height = \"40\" "
        "z-index = \"1\"/>",
        "<video src = \"show.ra\" region = \"video-region\" fill = \"freeze\"/>",
        "<text src = \"show.rt\" region = \"text-region\" fill = \"freeze\"/>", "</par>"})
    EXPECT_NE(smi.find(part), std::string::npos) << part << "\n" << smi;
  EXPECT_LT(smi.find("<par>"), smi.find("<video"));
  EXPECT_LT(smi.find("</par>"), smi.find("<!--end media allocation-->"));
}

// Written under a scratch name beside the target, the text track and the
// presentation take the target's names when the export is complete, and
// the presentation names the file and the track by them; a failed export
// removes them with the scratch file.
TEST_F(RealExportTest, ThePresentationFollowsTheFileFromItsScratchName) {
  for (const bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "complete" : "failed");
    script.pinMimes = {plat::kRealAudioMime, plat::kRealEventMime};
    CRealExport e;
    uint8_t block[kRealSettingsBlockBytes] = {};
    block[1160] = 1;
    e.settings().events = 1;
    ASSERT_EQ(e.SetSettings(block, sizeof block), S_OK);
    const WAVEFORMATEX f = Pcm(44100, 2);
    const std::string target = path("late.ra"), scratch = ExportScratchPath(target);
    ASSERT_EQ(e.Open(scratch.c_str(), 0, 0, 0, &f, 0), S_OK);
    ASSERT_EQ(e.WriteStreamSample(1, 2, 0, L"Verse", 0, 4), S_OK);
    std::vector<int16_t> pcm(2 * 44100, 0);
    ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 44100, nullptr, nullptr), S_OK);
    ASSERT_EQ(e.Close(nullptr), S_OK);
    testkit::writeFile(scratch, "media");  // the encoder's file (the engine here is scripted)
    EXPECT_EQ(FinishScratchExport(&e, scratch, target, complete), complete);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".bounce-"), std::string::npos)
          << entry.path();
    if (!complete) {
      for (const char* name : {"late.ra", "late.rt", "late.smi"})
        EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
      continue;
    }
    EXPECT_EQ(std::string(e.smilPath()), path("late.smi"));
    EXPECT_NE(ReadText(dir.path() / "late.rt").find("Verse"), std::string::npos);
    const std::string smi = ReadText(dir.path() / "late.smi");
    EXPECT_NE(smi.find("<video src = \"late.ra\""), std::string::npos) << smi;
    EXPECT_NE(smi.find("<text src = \"late.rt\""), std::string::npos) << smi;
  }
}

TEST_F(RealExportTest, AnEventSampleAnswersWithTheEventPinsResult) {
  script.pinMimes = {plat::kRealAudioMime, plat::kRealEventMime};
  CRealExport e;
  e.settings().events = 1;
  uint8_t block[kRealSettingsBlockBytes] = {};
  block[1160] = 1;
  ASSERT_EQ(e.SetSettings(block, sizeof block), S_OK);
  ASSERT_EQ(e.pinMask(), 1u | 4u);
  const WAVEFORMATEX f = Pcm(44100, 2);
  ASSERT_EQ(e.Open(path("events.ra").c_str(), 0, 0, 0, &f, 0), S_OK);

  const wchar_t lone[] = {L'A', static_cast<wchar_t>(0xD800), 0};
  struct Case {
    const char* what;
    int32_t pinAnswer;
    const wchar_t* text;
    HRESULT result;
    bool reachesPin;
  } cases[] = {
      {"accepted", kRealOk, L"Intro", S_OK, true},
      {"refused", kRealFail, L"Verse", kRealFail, true},
      {"refused with another code", static_cast<int32_t>(0x80040005u), L"Bridge",
       static_cast<HRESULT>(0x80040005u), true},
      {"a text that cannot be converted", kRealOk, lone, E_FAIL, false},
  };
  for (const Case& c : cases) {
    script.eventAnswer = c.pinAnswer;
    const size_t before = script.handed.size();
    EXPECT_EQ(e.WriteStreamSample(0, 1500, 0, c.text, 0, 1), c.result) << c.what;
    EXPECT_EQ(script.handed.size(), before + (c.reachesPin ? 1 : 0)) << c.what;
    if (c.reachesPin) {
      EXPECT_EQ(script.handed.back().mime, plat::kRealEventMime) << c.what;
    }
  }
  EXPECT_NE(std::find(script.calls.begin(), script.calls.end(), "event text Verse"),
            script.calls.end());
  EXPECT_NE(std::find(script.calls.begin(), script.calls.end(), "event time 1500"),
            script.calls.end());
  script.eventAnswer = kRealOk;
  ASSERT_EQ(e.Close(nullptr), S_OK);
}

// --- Files of this build's engine ---------------------------------------------------------

struct EngineCase {
  uint32_t targets;
  int rate, channels;
  const char* probe;  // codec, rate, channels as ffprobe tells them
};

class RealEngineFiles : public RealExportTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(RealEngineFiles, AnExportIsARealMediaFileOfTheWholeLength) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("sox");
  plat::SetRealEngineFactory(nullptr);
  if (!plat::CreateRealBuildEngine()) GTEST_SKIP() << "no RealMedia encoders in this build";
  const EngineCase c = GetParam();
  // The input as sox makes it: two seconds of a tone.
  const std::string wav = path("in.wav");
  testkit::expectTool({"sox", "-n", "-r", std::to_string(c.rate), "-c",
                       std::to_string(c.channels), "-b", "16", wav, "synth", "2", "sine", "440",
                       "vol", "0.5"});
  const std::string before = ReadText(wav);
  ASSERT_GT(before.size(), 44u);

  CRealExport e;
  uint8_t block[kRealSettingsBlockBytes] = {};
  std::strcpy(reinterpret_cast<char*>(block + 900), "Tone");
  std::strcpy(reinterpret_cast<char*>(block + 388), "Tester");
  block[1156] = 3;
  for (int i = 0; i < 4; ++i) block[1160 + i] = static_cast<uint8_t>(c.targets >> (8 * i));
  ASSERT_EQ(e.SetSettings(block, sizeof block), S_OK);
  const WAVEFORMATEX f = Pcm(c.rate, c.channels);
  const std::string out = path("out.ra");
  ASSERT_EQ(e.Open(out.c_str(), 0, 0, 0, &f, 0), S_OK);
  const int frames = static_cast<int>((before.size() - 44) / f.nBlockAlign);
  const auto* pcm = reinterpret_cast<const int16_t*>(before.data() + 44);
  for (int at = 0; at < frames; at += 3000) {
    const int n = std::min(3000, frames - at);
    ASSERT_EQ(e.WriteAudio(4, at, pcm + static_cast<size_t>(at) * c.channels, n, nullptr, nullptr),
              S_OK);
  }
  ASSERT_EQ(e.Close(nullptr), S_OK);
  EXPECT_EQ(ReadText(wav), before);  // the source is only read

  EXPECT_EQ(testkit::expectTool({"ffprobe", "-v", "error", "-show_entries", "format=format_name",
                                 "-of", "csv=p=0", out}),
            "rm\n");
  EXPECT_EQ(testkit::expectTool({"ffprobe", "-v", "error", "-select_streams", "a:0",
                                 "-show_entries", "stream=codec_name,sample_rate,channels", "-of",
                                 "csv=p=0", out}),
            std::string(c.probe) + "\n");
  EXPECT_NE(testkit::expectTool({"ffprobe", "-v", "error", "-show_entries", "format_tags=title",
                                 "-of", "csv=p=0", out})
                .find("Tone"),
            std::string::npos);
  // Decoded, the file lasts the two seconds (within a codec frame or two).
  const std::string decoded = path("back.wav");
  testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-i", out, decoded});
  const std::string length = testkit::expectTool({"soxi", "-D", decoded});
  EXPECT_NEAR(std::atof(length.c_str()), 2.0, 0.1) << length;
  const std::string stats = testkit::expectTool({"sox", decoded, "-n", "stats"});
  const size_t at = stats.find("RMS lev dB");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(std::atof(stats.c_str() + at + 10), -15.0);  // the tone, not silence
}

INSTANTIATE_TEST_SUITE_P(
    Audiences, RealEngineFiles,
    ::testing::Values(EngineCase{0x1, 44100, 2, "ra_144,8000,1"},     // 28 k modem
                      EngineCase{0x2, 44100, 2, "ac3,44100,2"},       // 56 k modem
                      EngineCase{0x100, 96000, 2, "ac3,48000,2"},     // resampled
                      EngineCase{0x8, 22050, 1, "ac3,44100,1"}));

}  // namespace

// Windows Media export: custom profiles from the codec manager's formats,
// the codec-format search's rules, the exporter's set-up, settings record
// and tags, its ASX play lists and slideshow pages (line for line, checked
// with xmllint), the writer's files read back by ffprobe and ffmpeg from an
// ffmpeg-made source that stays unchanged, sample times against a scripted
// writer, and the profile list of the program's .prx files with the export
// dialog's rules.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "formats/ExportTarget.h"
#include "formats/WindowsMediaExport.h"
#include "formats/WindowsMediaProfiles.h"
#include "tests/formats/FormatsFixture.h"
#include "tests/formats/WaveFileChecks.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Ffprobe(const std::string& path, const std::string& entries) {
  return testkit::runTool({"ffprobe", "-v", "error", "-show_entries", entries, "-of",
                           "default=noprint_wrappers=1", path})
      .output;
}

// The "data" chunk of a RIFF WAVE file.
std::string DataOf(const std::string& wav) {
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    const uint32_t size = static_cast<uint8_t>(wav[at + 4]) |
                          static_cast<uint8_t>(wav[at + 5]) << 8 |
                          static_cast<uint8_t>(wav[at + 6]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 7])) << 24;
    if (wav.compare(at, 4, "data") == 0) return wav.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

WAVEFORMATEX Pcm(uint32_t rate, uint16_t channels) {
  WAVEFORMATEX w{};
  w.wFormatTag = 1;
  w.nChannels = channels;
  w.nSamplesPerSec = rate;
  w.wBitsPerSample = 16;
  w.nBlockAlign = static_cast<uint16_t>(2 * channels);
  w.nAvgBytesPerSec = rate * w.nBlockAlign;
  return w;
}

plat::CodecFormat Wma(uint32_t avgBytes, uint32_t rate, uint16_t channels, uint16_t blockAlign,
                      uint8_t mark = 0) {
  plat::CodecFormat f;
  f.tag = kWmaFormatTag;
  f.avgBytesPerSec = avgBytes;
  f.rate = rate;
  f.channels = channels;
  f.blockAlign = blockAlign;
  f.bits = 16;
  f.extra = {mark, 0};
  return f;
}

const plat::WmStreamConfig* AudioStream(const plat::WmProfilePtr& p) {
  for (const auto& s : p->streams)
    if (s.type == plat::WmMajorType::Audio) return &s;
  return nullptr;
}

// Records what the exporter opens through the shell.
class OpenRecorder : public ShellHook {
 public:
  OpenRecorder() { setShellHook(this); }
  ~OpenRecorder() override { setShellHook(nullptr); }
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return false; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }
  bool OpenDocument(const char* path) override {
    opened.push_back(path ? path : "");
    return true;
  }
  std::vector<std::string> opened;
};

class WindowsMediaTest : public formatstest::FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    SetMainSettingsFilePath(dir.path() / "settings.ini");
    FreeWindowsMediaProxy();
    LoadWindowsMediaProxy();
    if (!WindowsMediaProxy()) GTEST_SKIP() << "no wmav2 encoder";
  }
  void TearDown() override {
    SetWmvExportDialogHook(nullptr);
    plat::SetWindowsMediaLibraryOverride(nullptr);
    FreeWindowsMediaProxy();
    LoadWindowsMediaProxy();
    SetMainSettingsFilePath({});
    FormatsTest::TearDown();
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& r : ui.records())
      if (r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox) out.push_back(r.text);
    return out;
  }
};

// --- The codec-format search ------------------------------------------------------------

TEST(WmaCodecSearch, RoundsTheBitRateToHalfKilobitsAndMatchesRateAndChannels) {
  struct Row {
    uint32_t avgBytes;
    uint32_t rate;
    uint16_t channels;
    bool found;
  } rows[] = {{12001, 44100, 2, true},                            // 96008 + 250 → 96000
              {12000, 44100, 2, true},  {12031, 44100, 2, true},  // 96248 → 96000
              {12032, 44100, 2, false},                           // 96256 → 96500
              {11969, 44100, 2, true},                            // 95752 + 250 = 96002 → 96000
              {11968, 44100, 2, false}, {12000, 48000, 2, false}, {12000, 44100, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.avgBytes);
    CCodecFindInfo info;
    info.bitRate = 96000;
    info.sampleRate = 44100;
    info.channels = 2;
    EXPECT_EQ(FindCodecFormatIn(&info, {{Wma(r.avgBytes, r.rate, r.channels, 4096)}}), S_OK);
    EXPECT_EQ(!info.format.empty(), r.found);
  }
}

TEST(WmaCodecSearch, AudioOnlyTakesTheLargestBlockAndVideoTheSmallest) {
  const CodecDriverFormatLists drivers = {
      {Wma(12000, 44100, 2, 2048, 1), Wma(12000, 44100, 2, 4096, 2), Wma(12000, 44100, 2, 2048, 3)},
      {Wma(12000, 44100, 2, 8192, 4)}};
  for (const bool video : {false, true}) {
    CCodecFindInfo info;
    info.bitRate = 96000;
    info.sampleRate = 44100;
    info.channels = 2;
    info.flags = video ? 1 : 0;
    ASSERT_EQ(FindCodecFormatIn(&info, drivers), S_OK);
    const plat::CodecFormat f =
        plat::CodecFormat::fromBytes(info.format.data(), info.format.size());
    // The first driver with a match is the only one asked; of equal blocks
    // the later one wins.
    EXPECT_EQ(f.blockAlign, video ? 2048 : 4096);
    EXPECT_EQ(f.extra.at(0), video ? 3 : 2);
    EXPECT_EQ(info.format.size(), 20u);
  }
}

TEST(WmaCodecSearch, TheCodecManagersFormatsEncodeAndDecode) {
  // Every offered format opens in the codec manager's streams both ways.
  const auto lists = CodecManagerFormatLists(kWmaFormatTag);
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_FALSE(lists[0].empty());
  for (const plat::CodecFormat& f : lists[0]) {
    SCOPED_TRACE(std::to_string(f.rate) + "/" + std::to_string(f.avgBytesPerSec * 8));
    plat::CodecFormat pcm;
    pcm.tag = 1;
    pcm.channels = f.channels;
    pcm.rate = f.rate;
    pcm.bits = 16;
    pcm.blockAlign = static_cast<uint16_t>(2 * f.channels);
    pcm.avgBytesPerSec = f.rate * pcm.blockAlign;
    EXPECT_TRUE(plat::CodecStream::open(0, pcm, f) != nullptr);
    EXPECT_TRUE(plat::CodecStream::open(0, f, pcm) != nullptr);
  }
}

// --- Custom profiles and the set-up -------------------------------------------------------

TEST_F(WindowsMediaTest, CustomProfilesFollowTheTypeTable) {
  struct Row {
    unsigned type;
    bool built;
    uint32_t bitRate, rate;
    uint16_t channels;
    bool video;
  } rows[] = {// Below the encoder's least bit rate no format matches.
              {1, false, 0, 0, 0, false},         {2, false, 0, 0, 0, false},
              {4, true, 40000, 32000, 2, false},  {8, false, 0, 0, 0, false},
              {16, true, 96000, 44100, 2, false}, {32, true, 32000, 22050, 2, true},
              {0x40000010, false, 0, 0, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    plat::WmProfilePtr p;
    const HRESULT h = CreateCustomProfile(r.type, &p);
    ASSERT_EQ(p != nullptr, r.built);
    if (!r.built) {
      EXPECT_EQ(h, NS_E_AUDIO_CODEC_NOT_INSTALLED);
      continue;
    }
    EXPECT_EQ(h, S_OK);
    EXPECT_EQ(p->name, "Custom Profile");
    EXPECT_EQ(p->description, "Custom Profile Description");
    EXPECT_EQ(p->version, 0x90000u);
    const plat::WmStreamConfig* a = AudioStream(p);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->number, 1);
    EXPECT_EQ(a->name, "Audio Stream");
    EXPECT_EQ(a->connection, "Audio");
    EXPECT_EQ(a->bitRate, r.bitRate);
    EXPECT_EQ(a->mediaType.subtype, kWmaFormatTag);
    const WAVEFORMATEX w = UnpackWaveFormatEx(a->mediaType.format.data(),
                                              static_cast<int>(a->mediaType.format.size()));
    EXPECT_EQ(w.nSamplesPerSec, r.rate);
    EXPECT_EQ(w.nChannels, r.channels);
    EXPECT_EQ(a->mediaType.sampleSize, w.nBlockAlign);
    EXPECT_EQ(p->hasVideo(), r.video);
    if (r.video) {
      const plat::WmStreamConfig& v = p->streams.at(1);
      EXPECT_EQ(v.number, 2);
      EXPECT_EQ(v.mediaType.subtype, plat::kWmSubtypeMp43);
      EXPECT_EQ(v.mediaType.format.size(), 88u);
      EXPECT_EQ(v.maxKeyFrameSpacing, 80000000);
      EXPECT_EQ(v.bitRate, 64000u);
    }
  }
}

TEST_F(WindowsMediaTest, SetupPicksTheCustomTypeAndFallsBack) {
  struct Row {
    int checkOnly;
    unsigned options;
    uint32_t rate;
    HRESULT result;
  } rows[] = {{1, 16, 44100, S_OK},         {1, 4, 32000, S_OK},
              {1, 0x40000010, 32000, S_OK},  // no such type: 4 then
              {1, 2, 32000, S_OK},           // 2 has no codec format here: 4 then
              {1, 32, 0, E_FAIL},            // its video input is refused
              {0, 0, 44100, S_OK}};          // the dialog, cancelled: type 16
  for (const Row& r : rows) {
    SCOPED_TRACE(r.options);
    CWMVExport e;
    EXPECT_EQ(e.GetFormatInfo(nullptr, nullptr), kWmvNotPrepared);
    e.outputOptions.webAsx = 1;
    ASSERT_EQ(e.Setup(nullptr, r.checkOnly, r.options), r.result);
    if (r.result != S_OK) continue;
    EXPECT_TRUE(e.isPrepared());
    EXPECT_EQ(e.streamFormat().nSamplesPerSec, r.rate);
    EXPECT_EQ(e.streamFormat().wFormatTag, kWmaFormatTag);
    EXPECT_EQ(e.outputOptions.webAsx, 0);  // the custom path clears the switches
    ExportFormatInfo info{};
    WAVEFORMATEX wanted{};
    ASSERT_EQ(e.GetFormatInfo(&info, &wanted), S_OK);
    EXPECT_EQ(info.formatFlags, 32u);
    EXPECT_EQ(info.pictureWidth, 320);
    EXPECT_EQ(info.pictureHeight, 240);
    EXPECT_DOUBLE_EQ(info.pictureRate, 25.0);
    EXPECT_EQ(wanted.wFormatTag, 1);
    EXPECT_EQ(wanted.wBitsPerSample, 16);
    EXPECT_EQ(wanted.nSamplesPerSec, r.rate);
    EXPECT_EQ(wanted.nChannels, 2);
  }
}

TEST_F(WindowsMediaTest, WithoutTheRuntimeEveryEntryFailsWithItsMessage) {
  FreeWindowsMediaProxy();
  CWMVExport e;
  EXPECT_EQ(e.Setup(nullptr, 1, 16), E_FAIL);
  uint8_t block[kWmvSettingsBytes] = {};
  EXPECT_EQ(e.SetSettings(block, sizeof block), E_FAIL);
  EXPECT_EQ(messages(), std::vector<std::string>(2, LoadTextById(374)));
  plat::WmProfilePtr p;
  EXPECT_EQ(CreateCustomProfile(16, &p), S_OK);
  EXPECT_EQ(p, nullptr);
  const std::string prx = CBaseWMVExport::ProgramProfileFolder() + "WMA 096 kBit.prx";
  EXPECT_EQ(LoadProfileFromFile(&p, prx.c_str()), E_FAIL);
  EXPECT_EQ(LoadProfileFromFile(nullptr, prx.c_str()), E_POINTER);
  EXPECT_EQ(e.SetSettings(nullptr, 4), E_POINTER);
}

// --- Settings record and tags -------------------------------------------------------------

TEST_F(WindowsMediaTest, TheSettingsRecordCarriesSwitchesProfileAndClipTexts) {
  CWMVExport e;
  EXPECT_EQ(e.SetSettings(nullptr, kWmvSettingsBytes), E_POINTER);
  e.outputOptions.webAsx = 1;
  e.outputOptions.profileName = "Windows Media Audio 64 kBit/s, 44 kHz, Stereo";
  e.clipInfo.title = std::string(300, 't');
  e.clipInfo.copyright = "(c) 2026";
  void* blob = nullptr;
  int size = 0;
  ASSERT_EQ(e.GetSettings(&blob, &size), S_OK);
  ASSERT_EQ(size, 1108);
  const auto* b = static_cast<const uint8_t*>(blob);
  EXPECT_EQ(b[8], 1);  // web ASX
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 20), e.outputOptions.profileName.c_str());
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(b + 84)), 255u);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 852), "(c) 2026");
  const std::vector<uint8_t> saved(b, b + size);

  // Another exporter takes the record: the named profile of the list.
  CWMVExport f;
  ASSERT_EQ(f.SetSettings(saved.data(), static_cast<unsigned>(saved.size())), S_OK);
  EXPECT_TRUE(f.isPrepared());
  EXPECT_EQ(f.outputOptions.webAsx, 1);
  EXPECT_EQ(f.clipInfo.copyright, "(c) 2026");
  EXPECT_EQ(f.clipInfo.title, std::string(255, 't'));
  EXPECT_EQ(f.streamFormat().nAvgBytesPerSec, 8000u);
  WAVEFORMATEX wanted{};
  ASSERT_EQ(f.GetFormatInfo(nullptr, &wanted), S_OK);
  EXPECT_EQ(wanted.nSamplesPerSec, 44100u);

  // A short record sets only its leading switches; an unknown profile fails.
  CWMVExport g;
  g.outputOptions.profileName = "no such profile";
  const uint8_t four[4] = {1, 0, 0, 0};
  EXPECT_EQ(g.SetSettings(four, 4), E_FAIL);
  EXPECT_EQ(g.outputOptions.scripting, 1);
  EXPECT_EQ(g.outputOptions.profileName, "no such profile");
  EXPECT_FALSE(g.isPrepared());

  // A custom profile's record builds the custom profile again.
  CWMVExport custom;
  ASSERT_EQ(custom.Setup(nullptr, 1, 16), S_OK);
  ASSERT_EQ(custom.GetSettings(&blob, &size), S_OK);
  EXPECT_STREQ(static_cast<const char*>(blob) + 20, "Custom Profile");
  CWMVExport again;
  ASSERT_EQ(again.SetSettings(blob, static_cast<unsigned>(size)), S_OK);
  EXPECT_EQ(again.streamFormat().nAvgBytesPerSec, 12000u);
}

TEST_F(WindowsMediaTest, TagsFillTheClipTexts) {
  CWMVExport e;
  const struct {
    const char* key;
    const char* value;
  } tags[] = {{"Title", "Song"}, {"ARTIST", "Band"}, {"description", "Notes"},
              {"Date", "2008"},  {"ALBUM", "Other"}, {"GENRE", "Rock"},
              {"TITLE", ""},     {"TITLE", nullptr}};
  for (const auto& t : tags) EXPECT_EQ(e.SetTag(t.key, t.value), S_OK);
  EXPECT_EQ(e.clipInfo.title, "Song");
  EXPECT_EQ(e.clipInfo.author, "Band");
  EXPECT_EQ(e.clipInfo.description, "Notes");
  EXPECT_EQ(e.clipInfo.copyright, "2008");
}

// --- Files ------------------------------------------------------------------------------

TEST_F(WindowsMediaTest, TheFileIsWmaAtTheProfilesRateWithTheClipTexts) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  struct Row {
    unsigned type;
    uint32_t sourceRate;
    int sourceChannels;
    const char* rate;
    const char* bitRate;
  } rows[] = {{16, 44100, 2, "44100", "96000"}, {4, 48000, 1, "32000", "40000"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    const fs::path source = dir / ("source" + std::to_string(r.type) + ".wav");
    ASSERT_EQ(
        testkit::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "sine=f=440:d=2:r=" + std::to_string(r.sourceRate), "-ac",
                          std::to_string(r.sourceChannels), "-c:a", "pcm_s16le", source.string()})
            .exitCode,
        0);
    const std::string before = ReadAll(source);
    const std::string data = DataOf(before);
    ASSERT_EQ(data.size(), static_cast<size_t>(r.sourceRate) * 2 * 2 * r.sourceChannels);
    CWMVExport e;
    ASSERT_EQ(e.Setup(nullptr, 1, r.type), S_OK);
    e.SetTag("TITLE", "Title & <more>");
    e.SetTag("ARTIST", "Autor Ärger");
    e.SetTag("DATE", "(c) 2026");
    e.SetTag("DESCRIPTION", "Beschreibung");
    const WAVEFORMATEX in = Pcm(r.sourceRate, static_cast<uint16_t>(r.sourceChannels));
    const fs::path out = dir / ("out" + std::to_string(r.type) + ".wma");
    ASSERT_EQ(e.Open(out.c_str(), 0, 0, 0, &in, 0), S_OK);
    const int frames = static_cast<int>(data.size() / in.nBlockAlign);
    for (int at = 0; at < frames; at += 4000) {
      const int n = std::min(4000, frames - at);
      int written = 0;
      ASSERT_EQ(e.WriteAudio(kExportStreamAudio, at, data.data() + at * in.nBlockAlign, n, &written,
                             nullptr),
                S_OK);
      EXPECT_EQ(written, n * in.nBlockAlign);
    }
    EXPECT_EQ(e.lastBlockStart(), (frames - 1) / 4000 * 4000);
    ASSERT_EQ(e.Close(nullptr), S_OK);
    const std::string probe =
        Ffprobe(out.string(), "stream=codec_name,sample_rate,channels,bit_rate:format_tags");
    EXPECT_NE(probe.find("codec_name=wmav2"), std::string::npos) << probe;
    EXPECT_NE(probe.find(std::string("sample_rate=") + r.rate), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    EXPECT_NE(probe.find(std::string("bit_rate=") + r.bitRate), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:title=Title & <more>"), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:artist=Autor Ärger"), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:copyright=(c) 2026"), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:comment=Beschreibung"), std::string::npos) << probe;
    EXPECT_EQ(testkit::runTool(
                  {"ffmpeg", "-v", "error", "-xerror", "-i", out.string(), "-f", "null", "-"})
                  .exitCode,
              0);
    const double seconds = std::atof(formatstest::FfprobeField(out.string(), "duration").c_str());
    EXPECT_NEAR(seconds, 2.0, 0.1);
    EXPECT_EQ(ReadAll(source), before);
  }
}

TEST_F(WindowsMediaTest, AnExporterNobodySetUpWritesTheQuietCustomProfile) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  CWMVExport e;
  const WAVEFORMATEX in = Pcm(22050, 1);
  const fs::path out = dir / "plain.wma";
  ASSERT_EQ(e.Open(out.c_str(), 0, 0, 0, &in, 0), S_OK);
  EXPECT_TRUE(e.isPrepared());
  std::vector<int16_t> pcm(22050, 1000);
  int bytes = 0;
  ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 22050, &bytes, nullptr), S_OK);
  EXPECT_EQ(bytes, 44100);
  ASSERT_EQ(e.Close(nullptr), S_OK);
  EXPECT_EQ(formatstest::FfprobeField(out.string(), "sample_rate"), "44100");
  EXPECT_EQ(formatstest::FfprobeField(out.string(), "bit_rate"), "96000");
  EXPECT_NEAR(std::atof(formatstest::FfprobeField(out.string(), "duration").c_str()), 1.0, 0.1);
  // Without the runtime it fails and leaves nothing.
  FreeWindowsMediaProxy();
  CWMVExport f;
  EXPECT_EQ(f.Open((dir / "none.wma").c_str(), 0, 0, 0, &in, 0), E_FAIL);
  EXPECT_FALSE(fs::exists(dir / "none.wma"));
}

// --- ASX play lists and slideshow pages ------------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

TEST_F(WindowsMediaTest, PlayListsReferToTheFileLocallyAndAtTheBaseAddress) {
  TESTKIT_REQUIRE_TOOL("xmllint");
  OpenRecorder shell;
  CWMVExport e;
  ASSERT_EQ(e.Setup(nullptr, 1, 16), S_OK);
  e.outputOptions.webAsx = 1;
  e.showInfo.showAuthor = "Band & Co";
  e.showInfo.showTitle = "Show \"One\"";
  e.showInfo.logo = "http://media.example.net/logo.gif?a=1&b=2";
  e.showInfo.bannerImage = "http://media.example.net/banner.gif";
  e.showInfo.bannerLink = "http://media.example.net/";
  e.showInfo.bannerAbstract = "<Banner>";
  e.showInfo.mediaBase = "http://media.example.net/songs";
  const fs::path out = dir / "song.wma";
  ASSERT_EQ(e.Open(out.c_str(), 0, 0, 0, nullptr, 0), S_OK);
  ASSERT_EQ(e.Close(nullptr), S_OK);
  EXPECT_TRUE(e.wroteLocalAsx());
  const std::vector<std::string> head = {
      "<ASX version = \"3.0\">",
      "\t<!--Author of the show-->",
      "\t<AUTHOR>",
      "\t\tBand &amp; Co",
      "\t</AUTHOR>",
      "\t<!--Title of the show-->",
      "\t<TITLE>",
      "\t\tShow &quot;One&quot;",
      "\t</TITLE>",
      "\t<LOGO HREF = \"http://media.example.net/logo.gif?a=1&amp;b=2\" STYLE = \"MARK\"/>",
      "\t<BANNER HREF = \"http://media.example.net/banner.gif\">",
      "\t\t<MOREINFO HREF = \"http://media.example.net/\"/>",
      "\t\t<ABSTRACT>",
      "\t\t\t&lt;Banner&gt;",
      "\t\t</ABSTRACT>",
      "\t</BANNER>",
      "\t<ENTRY>"};
  auto expected = [&](const std::string& ref) {
    std::vector<std::string> l = head;
    l.push_back("\t\t<REF HREF = \"" + ref + "\"/>");
    l.push_back("\t</ENTRY>");
    l.push_back("</ASX>");
    return l;
  };
  EXPECT_EQ(Lines(ReadAll(dir / "test_local.wvx")), expected(out.string()));
  EXPECT_EQ(Lines(ReadAll(dir / "song.wvx")), expected("http://media.example.net/songs/song.wma"));
  for (const char* f : {"test_local.wvx", "song.wvx"})
    EXPECT_EQ(testkit::runTool({"xmllint", "--noout", (dir / f).string()}).exitCode, 0) << f;

  // The local play list is what the result shows.
  EXPECT_EQ(e.ShowResult(), S_OK);
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0], (dir / "test_local.wvx").string());
}

TEST_F(WindowsMediaTest, WithoutABaseAddressTheWebListRefersToTheNameAlone) {
  CWMVExport e;
  ASSERT_EQ(e.Setup(nullptr, 1, 16), S_OK);
  e.outputOptions.webAsx = 1;
  const fs::path out = dir / "plain.wma";
  ASSERT_EQ(e.Open(out.c_str(), 0, 0, 0, nullptr, 0), S_OK);
  e.Close(nullptr);
  const std::vector<std::string> expected = {"<ASX version = \"3.0\">", "\t<ENTRY>",
                                             "\t\t<REF HREF = \"plain.wma\"/>", "\t</ENTRY>",
                                             "</ASX>"};
  EXPECT_EQ(Lines(ReadAll(dir / "plain.wvx")), expected);
  // A line that cannot be written leaves no half play list behind.
  CWMVExport longLine;
  ASSERT_EQ(longLine.Setup(nullptr, 1, 16), S_OK);
  longLine.outputOptions.webAsx = 1;
  longLine.showInfo.logo = "http://media.example.net/" + std::string(400, 'l');
  const fs::path cut = dir / "cut" / "long.wma";
  fs::create_directories(cut.parent_path());
  ASSERT_EQ(longLine.Open(cut.c_str(), 0, 0, 0, nullptr, 0), S_OK);
  longLine.Close(nullptr);
  EXPECT_FALSE(longLine.wroteLocalAsx());
  EXPECT_FALSE(fs::exists(cut.parent_path() / "test_local.wvx"));
  EXPECT_FALSE(fs::exists(cut.parent_path() / "long.wvx"));
  EXPECT_TRUE(fs::exists(cut));
  // Web ASX off: no play lists, and the result is the file itself.
  OpenRecorder shell;
  CWMVExport f;
  ASSERT_EQ(f.Setup(nullptr, 1, 16), S_OK);
  const fs::path other = dir / "other" / "x.wma";
  fs::create_directories(other.parent_path());
  ASSERT_EQ(f.Open(other.c_str(), 0, 0, 0, nullptr, 0), S_OK);
  f.Close(nullptr);
  EXPECT_FALSE(fs::exists(other.parent_path() / "test_local.wvx"));
  EXPECT_FALSE(fs::exists(other.parent_path() / "x.wvx"));
  EXPECT_EQ(f.ShowResult(), S_OK);
  EXPECT_EQ(shell.opened, std::vector<std::string>{other.string()});
}

// Written under a scratch name beside the target, the file and its web
// play list take the target's names when the export is complete; a failed
// export removes the scratch file with its play list and keeps the old file.
TEST_F(WindowsMediaTest, PlayListsFollowTheFileFromItsScratchName) {
  const fs::path target = dir / "late.wma";
  testkit::writeFile(target, "old file");
  testkit::writeFile(dir / "late.wvx", "old list");
  for (const bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "complete" : "failed");
    CWMVExport e;
    ASSERT_EQ(e.Setup(nullptr, 1, 16), S_OK);
    e.outputOptions.webAsx = 1;
    const std::string scratch = ExportScratchPath(target.string());
    ASSERT_EQ(e.Open(scratch.c_str(), 0, 0, 0, nullptr, 0), S_OK);
    ASSERT_EQ(e.Close(nullptr), S_OK);
    EXPECT_EQ(FinishScratchExport(&e, scratch, target.string(), complete), complete);
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".bounce-"), std::string::npos)
          << entry.path();
    if (!complete) {
      EXPECT_EQ(testkit::readFile(target), "old file");
      EXPECT_EQ(testkit::readFile(dir / "late.wvx"), "old list");
      continue;
    }
    EXPECT_NE(testkit::readFile(target), "old file");
    const std::vector<std::string> expected = {"<ASX version = \"3.0\">", "\t<ENTRY>",
                                               "\t\t<REF HREF = \"late.wma\"/>", "\t</ENTRY>",
                                               "</ASX>"};
    EXPECT_EQ(Lines(ReadAll(dir / "late.wvx")), expected);
    const std::string local = ReadAll(dir / "test_local.wvx");
    EXPECT_NE(local.find("\"" + target.string() + "\""), std::string::npos) << local;
  }
}

TEST_F(WindowsMediaTest, TheSlideshowWritesThreePagesAndNoLocalList) {
  TESTKIT_REQUIRE_TOOL("xmllint");
  OpenRecorder shell;
  WriteIniString(kWmvSection, kWmvPlayerCodebaseKey,
                 "http://player.example.net/nsmp2inf.cab#Version=6,4,5,715");
  CWMVExport e;
  ASSERT_EQ(e.Setup(nullptr, 1, 16), S_OK);
  e.outputOptions.webAsx = 1;
  e.outputOptions.slideshow = 1;
  e.webPage.pageTitle = "Our <Show>";
  e.webPage.pageFileName = "show.html";
  const fs::path out = dir / "song.wma";
  ASSERT_EQ(e.Open(out.c_str(), 0, 0, 0, nullptr, 0), S_OK);
  e.Close(nullptr);
  EXPECT_FALSE(fs::exists(dir / "test_local.wvx"));
  EXPECT_TRUE(fs::exists(dir / "song.wvx"));
  EXPECT_EQ(
      Lines(ReadAll(dir / "show.htm")),
      (std::vector<std::string>{"<HTML>", "\t<HEAD>", "\t\t<TITLE>", "\t\t\tOur &lt;Show&gt;",
                                "\t\t</TITLE>", "\t</HEAD>", "\t<FRAMESET COLS = \"340,*\">",
                                "\t\t<FRAME NAME = \"MPLAYER\" SRC = \"mp.htm\">", "\t\t</FRAME>",
                                "\t\t<FRAME NAME = \"SLIDE\" SRC = \"slide.htm\">", "\t\t</FRAME>",
                                "\t</FRAMESET>", "</HTML>"}));
  EXPECT_EQ(Lines(ReadAll(dir / "slide.htm")),
            (std::vector<std::string>{"<HTML>", "\t<BODY>", "\t</BODY>", "</HTML>"}));
  std::vector<std::string> player = {
      "<HTML>", "\t<BODY>",
      "\t\t<OBJECT ID = \"MediaPlayer1\" CLASSID = \"CLSID:22D6f312-B0F6-11D0-94AB-0080C74C7E95\" "
      "CODEBASE = \"http://player.example.net/nsmp2inf.cab#Version=6,4,5,715\" STANDBY = "
      "\"Loading Microsoft Windows Media Player components...\" TYPE = "
      "\"application/x-oleobject\">"};
  const char* params[][2] = {{"AllowChangeDisplaySize", "0"},
                             {"AnimationAtStart", "1"},
                             {"AutoRewind", "1"},
                             {"AutoSize", "1"},
                             {"AutoStart", "1"},
                             {"ClickToPlay", "0"},
                             {"DefaultFrame", "SLIDE"},
                             {"EnableContextMenu", "0"},
                             {"FileName", "song.wvx"},
                             {"ShowAudioControls", "1"},
                             {"ShowCaptioning", "1"},
                             {"ShowControls", "1"},
                             {"ShowDisplay", "1"},
                             {"ShowGotoBar", "1"},
                             {"ShowPositionControls", "1"},
                             {"ShowStatusBar", "1"},
                             {"ShowTracker", "1"},
                             {"TransparentAtStart", "0"}};
  for (const auto& p : params)
    player.push_back(std::string("\t\t\t<PARAM Name = \"") + p[0] + "\" VALUE = \"" + p[1] +
                     "\"/>");
  for (const char* t : {"\t\t</OBJECT>", "\t</BODY>", "</HTML>"}) player.push_back(t);
  EXPECT_EQ(Lines(ReadAll(dir / "mp.htm")), player);
  for (const char* f : {"show.htm", "slide.htm", "mp.htm"}) {
    const auto r = testkit::runTool({"xmllint", "--html", "--noout", (dir / f).string()});
    EXPECT_EQ(r.exitCode, 0) << f << ": " << r.output;
  }
  EXPECT_EQ(e.ShowResult(), S_OK);
  EXPECT_EQ(shell.opened, std::vector<std::string>{(dir / "show.htm").string()});
}

// --- Sample times against a scripted writer ------------------------------------------------

struct Written {
  uint32_t input;
  int64_t time;
  uint32_t bytes;
};
std::vector<Written>* g_written = nullptr;
std::vector<std::string>* g_editor = nullptr;

class ScriptedWriter final : public plat::WmWriter {
 public:
  int32_t SetProfile(const plat::WmProfilePtr& p) override {
    profile_ = p;
    return plat::kWmOk;
  }
  int32_t GetInputCount(uint32_t* count) override {
    *count = 1;
    return plat::kWmOk;
  }
  int32_t GetInputProps(uint32_t, plat::WmInputProps* out) override {
    out->type = plat::WmMajorType::Audio;
    out->mediaType.formatType = plat::WmFormatType::WaveFormatEx;
    out->mediaType.format.assign(18, 0);
    PackWaveFormatEx(Pcm(44100, 1), out->mediaType.format.data());
    return plat::kWmOk;
  }
  int32_t SetInputProps(uint32_t, const plat::WmInputProps&) override { return plat::kWmOk; }
  int32_t SetOutputFilename(const char16_t*) override { return plat::kWmOk; }
  int32_t SetAttribute(uint16_t, const char16_t*, plat::WmAttributeType, const uint8_t*,
                       uint16_t) override {
    return plat::kWmOk;
  }
  int32_t BeginWriting() override { return plat::kWmOk; }
  int32_t AllocateSample(uint32_t size, std::unique_ptr<plat::WmSample>* out) override {
    *out = std::make_unique<plat::WmSample>(size);
    return plat::kWmOk;
  }
  int32_t WriteSample(uint32_t input, int64_t time, uint32_t, plat::WmSample* s) override {
    g_written->push_back({input, time, s->length()});
    return plat::kWmOk;
  }
  int32_t EndWriting() override { return plat::kWmOk; }

 private:
  plat::WmProfilePtr profile_;
};

class ScriptedEditor final : public plat::WmMetadataEditor {
 public:
  int32_t Open(const char16_t*) override {
    g_editor->push_back("open");
    return plat::kWmOk;
  }
  int32_t SetAttribute(uint16_t stream, const char16_t* name, plat::WmAttributeType type,
                       const uint8_t* value, uint16_t length) override {
    int64_t v = 0;
    for (int i = length - 1; i >= 0; --i) v = v << 8 | value[i];
    g_editor->push_back(std::to_string(stream) + " " + plat::Utf16ToUtf8(name) + " " +
                        std::to_string(static_cast<int>(type)) + " " + std::to_string(v));
    return plat::kWmOk;
  }
  int32_t Close() override {
    g_editor->push_back("close");
    return plat::kWmOk;
  }
};

TEST_F(WindowsMediaTest, SamplesAreTimedByTheirFramePosition) {
  std::vector<Written> written;
  std::vector<std::string> editor;
  g_written = &written;
  g_editor = &editor;
  static const plat::WindowsMediaLibrary scripted = {
      [](void*, std::unique_ptr<plat::WmWriter>* out) {
        *out = std::make_unique<ScriptedWriter>();
        return plat::kWmOk;
      },
      [](std::unique_ptr<plat::WmMetadataEditor>* out) {
        *out = std::make_unique<ScriptedEditor>();
        return plat::kWmOk;
      },
      plat::WindowsMediaLibraryOfThisBuild()->createProfileManager};
  plat::SetWindowsMediaLibraryOverride(&scripted);
  FreeWindowsMediaProxy();
  LoadWindowsMediaProxy();
  {
    CWMVExport e;
    ASSERT_EQ(e.Setup(nullptr, 1, 16), S_OK);
    // The input takes the profile's channel count.
    EXPECT_EQ(e.inputFormatOfWriter().nChannels, 2);
    const WAVEFORMATEX in = Pcm(44100, 2);
    ASSERT_EQ(e.Open((dir / "t.wma").c_str(), 0, 0, 0, &in, 0), S_OK);
    std::vector<int16_t> pcm(32000);
    int bytes = 0;
    ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 16000, &bytes, nullptr), S_OK);
    EXPECT_EQ(bytes, 64000);
    ASSERT_EQ(e.Close(nullptr), S_OK);
    // One block only: the last block start is 0 and no "Duration" pass runs.
    EXPECT_TRUE(editor.empty());
    const int64_t far = int64_t{1} << 32;
    ASSERT_EQ(e.WriteAudio(4, 44100, pcm.data(), 16000, &bytes, nullptr), S_OK);
    ASSERT_EQ(e.WriteAudio(4, far, pcm.data(), 1, &bytes, nullptr), S_OK);
    EXPECT_EQ(bytes, 4);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].time, 0);
    EXPECT_EQ(written[0].bytes, 64000u);
    EXPECT_EQ(written[1].time, 10000000);
    EXPECT_EQ(written[2].time, static_cast<int64_t>(static_cast<double>(far) * 10000000.0 / 44100));
    ASSERT_EQ(e.Close(nullptr), S_OK);
    EXPECT_EQ(editor,
              (std::vector<std::string>{"open", "0 Duration 4 " + std::to_string(far), "close"}));
  }
  g_written = nullptr;
  g_editor = nullptr;
}

// --- The profile list and the dialog ------------------------------------------------------

TEST_F(WindowsMediaTest, TheListOffersTheProgramsAudioProfiles) {
  CBaseWMVExport list;
  ASSERT_EQ(list.ReloadProfiles(), S_OK);
  ASSERT_EQ(list.profiles.size(), 7u);
  const int kbps[] = {32, 48, 64, 96, 128, 160, 192};
  for (size_t i = 0; i < list.profiles.size(); ++i) {
    const SProfileInfo& p = list.profiles[i];
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.kind, kProfileProgramFile);
    EXPECT_EQ(p.audioOnly, 1);
    EXPECT_EQ(p.version, 0x90000);
    EXPECT_EQ(p.name, "Windows Media Audio " + std::to_string(kbps[i]) + " kBit/s, 44 kHz, Stereo");
    EXPECT_EQ(fs::path(p.filePath).parent_path(),
              fs::path(CBaseWMVExport::ProgramProfileFolder()).parent_path());
    const plat::WmStreamConfig* a = AudioStream(p.profile);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->bitRate, static_cast<uint32_t>(kbps[i] * 1000));
  }
  EXPECT_EQ(list.SelectProfile(7), E_FAIL);
  ASSERT_EQ(list.SelectProfile(3), S_OK);
  plat::WmProfilePtr chosen;
  ASSERT_EQ(list.GetSelectedProfile(&chosen), S_OK);
  EXPECT_EQ(chosen, list.profiles[3].profile);
  EXPECT_EQ(list.GetSelectedProfile(nullptr), E_POINTER);
  EXPECT_EQ(list.SetClipInfo(nullptr), E_POINTER);
}

TEST_F(WindowsMediaTest, BrokenAndVideoProfilesAreLeftOut) {
  const fs::path program = dir / "program";
  fs::create_directories(program / "Default");
  fs::copy_file(CBaseWMVExport::ProgramProfileFolder() + "WMA 064 kBit.prx",
                program / "Default" / "a.PRX");
  std::string text = ReadAll(program / "Default" / "a.PRX");
  testkit::writeFile(program / "Default" / "broken.prx", text.substr(0, text.size() / 2));
  // The same profile with a video stream beside the audio one.
  std::u16string wide;
  for (size_t i = 2; i + 1 < text.size(); i += 2)
    wide += static_cast<char16_t>(static_cast<uint8_t>(text[i]) | static_cast<uint8_t>(text[i + 1])
                                                                      << 8);
  std::string utf8 = plat::Utf16ToUtf8(wide);
  const size_t end = utf8.find("</profile>");
  ASSERT_NE(end, std::string::npos);
  utf8.insert(end,
              "<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" "
              "streamnumber=\"2\" bitrate=\"64000\"/>");
  std::string video = "\xFF\xFE";
  for (char16_t c : plat::Utf8ToUtf16(utf8)) {
    video += static_cast<char>(c & 0xFF);
    video += static_cast<char>(c >> 8);
  }
  testkit::writeFile(program / "Default" / "video.prx", video);
  fs::create_directories(program / "Default" / "folder.prx");
  setenv("CORVADYNE_RESOURCES", program.c_str(), 1);
  CBaseWMVExport list;
  const HRESULT r = list.ReloadProfiles();
  std::vector<std::string> names;
  for (const auto& p : list.profiles) names.push_back(fs::path(p.filePath).filename());
  // No program folder "Default": the walk fails and the list is empty.
  fs::remove_all(program / "Default");
  CBaseWMVExport none;
  const HRESULT missing = none.ReloadProfiles();
  unsetenv("CORVADYNE_RESOURCES");
  EXPECT_EQ(r, S_OK);
  EXPECT_EQ(names, std::vector<std::string>{"a.PRX"});
  EXPECT_EQ(missing, S_OK);  // the system profiles answered
  EXPECT_TRUE(none.profiles.empty());
}

std::string Utf16File(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t c : plat::Utf8ToUtf16(utf8)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

TEST_F(WindowsMediaTest, BadProfileFilesGiveNoProfile) {
  const std::string audio =
      "<streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
      "bitrate=\"64000\"><wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\">"
      "<waveformatex wFormatTag=\"353\" nChannels=\"2\" nSamplesPerSec=\"44100\" "
      "nAvgBytesPerSec=\"8000\" nBlockAlign=\"371\" wBitsPerSample=\"16\" codecdata=\"%s\"/>"
      "</wmmediatype></streamconfig>";
  auto stream = [&](const char* codecdata) {
    std::string s = audio;
    s.replace(s.find("%s"), 2, codecdata);
    return s;
  };
  struct Row {
    const char* name;
    std::string bytes;
    bool loads;
  } rows[] = {
      {"empty", "", false},
      {"one byte", "<", false},
      {"not markup", Utf16File("no profile here"), false},
      {"utf8", "<profile name=\"x\">" + stream("") + "</profile>", false},
      {"no streams", Utf16File("<profile name=\"x\"></profile>"), false},
      {"odd codec data", Utf16File("<profile>" + stream("ABC") + "</profile>"), false},
      {"bad codec data", Utf16File("<profile>" + stream("ZZ") + "</profile>"), false},
      {"stream 0",
       Utf16File("<profile>" +
                 std::string(stream("")).replace(stream("").find("\"1\""), 3, "\"0\"") +
                 "</profile>"),
       false},
      {"twice stream 1", Utf16File("<profile>" + stream("") + stream("") + "</profile>"), false},
      {"unknown major type",
       Utf16File("<profile><streamconfig majortype=\"{12345678-0000-0010-8000-00AA00389B71}\" "
                 "streamnumber=\"1\"/></profile>"),
       false},
      {"cut", Utf16File("<profile name=\"x\">" + stream("0008")).substr(0, 101), false},
      {"good", Utf16File("<profile name=\"x\">" + stream("0008") + "</profile>"), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path f = dir / "bad.prx";
    testkit::writeFile(f, r.bytes);
    plat::WmProfilePtr p;
    const HRESULT h = LoadProfileFromFile(&p, f.c_str());
    EXPECT_EQ(p != nullptr, r.loads);
    EXPECT_EQ(h == S_OK, r.loads);
    EXPECT_EQ(ReadAll(f), r.bytes);
  }
  // A file that is not there: no profile, and no failure code.
  plat::WmProfilePtr p;
  EXPECT_EQ(LoadProfileFromFile(&p, (dir / "missing.prx").c_str()), S_OK);
  EXPECT_EQ(p, nullptr);
}

TEST_F(WindowsMediaTest, TheDialogSelectsTheRememberedProfileOrTheFirst) {
  struct Row {
    const char* remembered;
    int selected;
  } rows[] = {{nullptr, 0},
              {"Windows Media Audio 128 kBit/s, 44 kHz, Stereo", 4},
              {"A profile that is gone", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.remembered ? r.remembered : "(none)");
    WriteIniString(kWmvSection, "LastProfileName", r.remembered);
    CWMVExDlg d(0);
    d.OnInitDialog();
    EXPECT_TRUE(d.okEnabled);
    EXPECT_EQ(d.listSelection, r.selected);
    EXPECT_EQ(d.info, d.profiles[static_cast<size_t>(r.selected)].description);
    EXPECT_FALSE(d.slideshowEnabled);
    EXPECT_TRUE(d.clipEditsShown);
  }
  CWMVExDlg cdText(0x40000000);
  cdText.OnInitDialog();
  EXPECT_FALSE(cdText.clipEditsShown);
  EXPECT_TRUE(cdText.cdTextShown);
}

TEST_F(WindowsMediaTest, ProgramProfilesCannotBeDeletedOrEditedWithoutTheEncoder) {
  CWMVExDlg d(0);
  d.OnInitDialog();
  const size_t count = d.listItems.size();
  d.listSelection = 2;
  d.OnDeleteProfile();
  EXPECT_EQ(d.listItems.size(), count);
  EXPECT_EQ(d.listSelection, 0);
  EXPECT_EQ(d.DeleteProfile(1), E_FAIL);
  EXPECT_EQ(d.DeleteProfile(99), E_FAIL);
  std::string name;
  EXPECT_LT(d.EditProfile(1, name), 0);
  EXPECT_LT(d.CreateNewProfile(), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{LoadTextById(1614), LoadTextById(1614),
                                                  LoadTextById(1615), LoadTextById(1615)}));
  for (const auto& p : d.profiles) EXPECT_TRUE(fs::exists(p.filePath));
}

CWMVExDlg* g_dialog = nullptr;
int g_pick = 0;

TEST_F(WindowsMediaTest, OkHandsTheChosenProfileAndTextsToTheExporter) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  SetWmvExportDialogHook([](CWMVExDlg& d) {
    d.OnSelectionChanged(g_pick);
    d.title = "Clip";
    d.localAsx = 1;
    d.OnAsxClicked();
    EXPECT_TRUE(d.wvxButtonEnabled);
    d.OnOK();
    return true;
  });
  g_pick = 2;  // 64 kbit/s
  CWMVExport e;
  ASSERT_EQ(e.Setup(nullptr, 0, 0), S_OK);
  EXPECT_EQ(e.profile()->name, "Windows Media Audio 64 kBit/s, 44 kHz, Stereo");
  EXPECT_EQ(e.clipInfo.title, "Clip");
  EXPECT_EQ(e.clipInfo.description, "Corvadyne Tonehall Clip");
  EXPECT_EQ(e.clipInfo.copyright.rfind("(c) 20", 0), 0u);
  EXPECT_EQ(e.outputOptions.localAsx, 1);
  EXPECT_EQ(GetIniString(kWmvSection, "LastProfileName", ""), e.profile()->name);
  EXPECT_EQ(GetIniInt(kWmvSection, "ActiveProfile", -1), 0);
  EXPECT_EQ(GetIniInt(kWmvSection, "Scripting", -1), -1);
  EXPECT_EQ(GetIniInt(kWmvSection, "localWVX", -1), 1);
  EXPECT_EQ(GetIniString(kWmvSection, "ClipCopyright", ""), e.clipInfo.copyright);
  EXPECT_EQ(GetIniInt(kWmvSection, "webAnimation", -1), 1);
  const fs::path out = dir / "picked.wma";
  const WAVEFORMATEX in = Pcm(44100, 2);
  ASSERT_EQ(e.Open(out.c_str(), 0, 0, 0, &in, 0), S_OK);
  std::vector<int16_t> pcm(2 * 44100);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(i * 0.01));
  int bytes = 0;
  ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 44100, &bytes, nullptr), S_OK);
  ASSERT_EQ(e.Close(nullptr), S_OK);
  EXPECT_EQ(formatstest::FfprobeField(out.string(), "bit_rate"), "64000");
  EXPECT_EQ(formatstest::FfprobeField(out.string(), "codec_name"), "wmav2");

  // A cancelled dialog keeps the earlier profile.
  SetWmvExportDialogHook([](CWMVExDlg&) { return false; });
  ASSERT_EQ(e.Setup(nullptr, 0, 0), S_OK);
  EXPECT_EQ(e.profile()->name, "Windows Media Audio 64 kBit/s, 44 kHz, Stereo");

  // Scripting adds one script stream, also when a later set-up keeps the
  // profile.
  SetWmvExportDialogHook([](CWMVExDlg& d) {
    d.OnSelectionChanged(0);
    d.scripting = 1;
    d.OnOK();
    return true;
  });
  CWMVExport s;
  ASSERT_EQ(s.Setup(nullptr, 0, 0), S_OK);
  ASSERT_EQ(s.profile()->streams.size(), 2u);
  EXPECT_EQ(s.profile()->streams[1].type, plat::WmMajorType::Script);
  EXPECT_EQ(s.profile()->streams[1].number, 2);
  EXPECT_EQ(s.profile()->streams[1].bitRate, 2048u);
  SetWmvExportDialogHook([](CWMVExDlg&) { return false; });
  ASSERT_EQ(s.Setup(nullptr, 0, 0), S_OK);
  EXPECT_EQ(s.profile()->streams.size(), 2u);
}

TEST_F(WindowsMediaTest, TheShowConfigurationEditsTheShowInfo) {
  CBaseWMVExport owner;
  owner.showInfo.showAuthor = "Stored Author";
  owner.showInfo.bannerLink = "http://b.example.net/";
  owner.outputOptions.webAsx = 0;
  CWVXConfig c(&owner);
  c.OnInitDialog();
  EXPECT_EQ(c.showAuthor, "Stored Author");
  EXPECT_EQ(c.showTitle, "Corvadyne Tonehall Clip");
  EXPECT_EQ(c.showCopyright, "(c) 2002");
  EXPECT_EQ(c.bannerLink, "http://b.example.net/");
  EXPECT_EQ(c.moreInfo, "");  // the home page setting is empty until set
  EXPECT_FALSE(c.mediaAddressEnabled);
  c.showTitle = "";
  c.OnOK();
  EXPECT_TRUE(owner.showInfo.showTitle.empty());
  EXPECT_EQ(owner.showInfo.showAbstract, "Corvadyne Tonehall Clip");
}

}  // namespace

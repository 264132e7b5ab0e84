// The export driver: the dialog's kind rules, the base-name rule, CD track
// files and their names, the play list, the single-file cue sheet read by
// cuebreakpoints and cut by shnsplit, the render flags and the direct copy
// of a wave project into an exporter.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Lists.h"
#include "core/ShellHooks.h"
#include "platform/base/Thread.h"
#include "formats/CdMarkerQueries.h"
#include "formats/ExportCueSheet.h"
#include "formats/ExportDriver.h"
#include "formats/ExportTarget.h"
#include "formats/WaveExporter.h"
#include "tests/formats/FileSizeLimit.h"
#include "tests/formats/FormatsFixture.h"
#include "tests/formats/WaveFileChecks.h"

using namespace formatstest;

namespace {

MarkerListEntry* AddMarker(ProjektInfo* p, int64_t pos, uint32_t kind, const char* name = nullptr) {
  MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
  m->mle_Start = m->mle_End = pos;
  m->mle_KindFlags = kind;
  if (name) SetMarkerName(m, name);
  ListAddTail(&p->pi_Markers[0], &m->mle_Node, &p->pi_MarkerCount[0], 0);
  return m;
}

// The scripted mixdown: a 441 Hz tone at half scale from the range start.
int RenderTone(ProjektInfo*, int64_t start, int64_t end, ExportRenderSink sink, void* user) {
  std::vector<float> block(2 * 4096);
  for (int64_t at = start; at < end;) {
    const int n = static_cast<int>(std::min<int64_t>(4096, end - at));
    for (int i = 0; i < n; ++i)
      block[2 * i] = block[2 * i + 1] =
          static_cast<float>(0.5 * std::sin(2 * M_PI * 441.0 * double(at + i) / 44100));
    if (!sink(user, block.data(), n)) return 0;
    at += n;
  }
  return 1;
}

class ExportDriver : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    exportDriverHooks().render = &RenderTone;
    RegisterWaveExporter();
  }
  void TearDown() override {
    exportDriverHooks() = ExportDriverHooks{};
    FormatsTest::TearDown();
  }
};

TEST_F(ExportDriver, FilterIndexesAndKindsMatchTheFileTypeList) {
  struct Row {
    int index;
    bool surround;
    int kind;
    bool rf64;
  } rows[] = {{1, false, 0, false}, {2, false, 0, true},  {3, false, 1, false},
              {3, true, 9, false},  {4, false, 3, false}, {5, false, 4, false},
              {6, false, 5, false}, {7, false, 7, false}, {8, false, 12, false},
              {0, false, 0, false}};
  for (const auto& r : rows) {
    bool rf64 = !r.rf64;
    EXPECT_EQ(GetSelectedKind(r.index, r.surround, &rf64), r.kind) << r.index;
    if (r.index == 1 || r.index == 2) {
      EXPECT_EQ(rf64, r.rf64);
    }
  }
  EXPECT_EQ(FilterIndexForKind(0, true), 2);
  EXPECT_EQ(FilterIndexForKind(9, false), 3);
  EXPECT_EQ(FilterIndexForKind(12, false), 8);
  EXPECT_EQ(FilterIndexForKind(2, false), 0);
  EXPECT_EQ(FilterIndexForKind(10, false), 0);
}

TEST_F(ExportDriver, TheBaseNameLosesItsNumberOnlyWhenEnoughRemains) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {{"Song_07", "Song"},   {"A_07", "A_07"},     {"Abc_07", "Abc_07"},
              {"Abcd_99", "Abcd"},   {"Song_7", "Song_7"}, {"Song-07", "Song-07"},
              {"Song_0x", "Song_0x"}};
  for (const auto& r : rows) EXPECT_EQ(ExportBaseName(r.in), r.out) << r.in;
}

TEST_F(ExportDriver, CdTracksRunToTheNextMarkAndTheEndMark) {
  ProjektInfo* p = make("cd", 1, 16, 100000, true, false);
  ASSERT_TRUE(p);
  AddMarker(p, 1000, kCdTrackMarkerBit, "Intro");
  AddMarker(p, 30000, kCdPauseMarkerBit);
  AddMarker(p, 40000, kCdTrackMarkerBit, "Verse");
  AddMarker(p, 70000, kCdEndMarkerBit);
  EXPECT_EQ(CountCdTrackMarkers(p, 1), 2);
  EXPECT_EQ(CountCdTrackMarkers(p, 0), 3);
  EXPECT_EQ(GetFirstCdTrackMarkerPos(p), 1000);
  EXPECT_EQ(GetCDEndPosition(p), 70000);
  std::vector<CdTrackFile> files;
  ASSERT_TRUE(PlanCdTrackFiles(p, 0, p->pi_Length, "Album", 0, 1, &files));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].start, 1000);
  EXPECT_EQ(files[0].end, 40000);
  EXPECT_EQ(files[1].end, 70000);  // the end mark, not the project's end
  EXPECT_EQ(files[0].name, "Intro");
  ASSERT_TRUE(PlanCdTrackFiles(p, 0, p->pi_Length, "Album", 0, 2, &files));
  EXPECT_EQ(files[0].end, 30000);  // mode 2 stops at the pause
}

TEST_F(ExportDriver, NamesEqualButForCaseAreNumberedAfterTheQuestion) {
  ProjektInfo* p = make("dup", 1, 16, 100000, true, false);
  AddMarker(p, 0, kCdTrackMarkerBit, "Intro");
  AddMarker(p, 50000, kCdTrackMarkerBit, "intro");
  std::vector<CdTrackFile> files;
  ui.queueRequesterAnswer(0);  // "&Weiter"
  ASSERT_TRUE(PlanCdTrackFiles(p, 0, p->pi_Length, "Live", 0, 1, &files));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "Live_01");
  EXPECT_EQ(files[1].name, "Live_02");
  ASSERT_FALSE(ui.records().empty());
  EXPECT_NE(ui.records().back().text.find("Double CD Track Name \"intro\""), std::string::npos);
  // With the numbers in front no question is asked.
  const size_t asked = ui.records().size();
  ASSERT_TRUE(PlanCdTrackFiles(p, 0, p->pi_Length, "Live", 1, 1, &files));
  EXPECT_EQ(files[0].name, "01 Intro");
  EXPECT_EQ(files[1].name, "02 intro");
  EXPECT_EQ(ui.records().size(), asked);
  // Abbruch stops the export.
  ui.queueRequesterAnswer(1);
  EXPECT_FALSE(PlanCdTrackFiles(p, 0, p->pi_Length, "Live", 0, 1, &files));
}

// A track name whose file a loaded project already uses falls back to the
// numbered name, and so do the tracks after it; the ones before keep theirs.
TEST_F(ExportDriver, ATrackNameInUseByALoadedProjectNumbersTheRest) {
  ProjektInfo* p = make("named", 1, 16, 90000, true, false);
  AddMarker(p, 0, kCdTrackMarkerBit, "Intro");
  AddMarker(p, 30000, kCdTrackMarkerBit, "Verse");
  AddMarker(p, 60000, kCdTrackMarkerBit, "Outro");
  ProjektInfo* loaded = make("loaded", 1, 16, 10, false, false);
  std::snprintf(loaded->pi_Name, sizeof loaded->pi_Name, "%s", "Verse.wav");
  std::snprintf(loaded->pi_Path, sizeof loaded->pi_Path, "%s", dir.path().c_str());
  loaded->pi_Flags = 2;
  struct Case {
    std::string folder;
    std::vector<std::string> names;
  } cases[] = {
      {dir.path().string(), {"Intro", "Live_02", "Live_03"}},
      {"", {"Intro", "Verse", "Outro"}},  // no folder, no check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<CdTrackFile> files;
    ASSERT_TRUE(PlanCdTrackFiles(p, 0, p->pi_Length, "Live", 0, 1, &files, c.folder, ".wav"));
    std::vector<std::string> names;
    for (const CdTrackFile& f : files) names.push_back(f.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(ExportDriver, OneFilePerTrackWritesThePlayListAndTheTrackFiles) {
  TESTKIT_REQUIRE_TOOL("soxi");
  ProjektInfo* p = make("tracks", 1, 16, 90000, true, false);
  AddMarker(p, 0, kCdTrackMarkerBit);
  AddMarker(p, 30000, kCdTrackMarkerBit);
  AddMarker(p, 60000, kCdTrackMarkerBit);
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", (dir / "Song_07.wav").c_str());
  ui.queueFileAnswer({dir / "Song_07.m3u"});
  std::vector<std::string> written;
  WAVEFORMATEX f{1, 2, 44100, 176400, 4, 16, 0};
  ASSERT_EQ(ExportProjectToFile(p, name, kExportWave, nullptr, &f, 1, 1, 1, 1, &written), 1);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(testkit::readFile(dir / "Song_07.m3u"),
            "Song_01.wav\r\nSong_02.wav\r\nSong_03.wav\r\n");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(SoxSamples((dir / ("Song_0" + std::to_string(i + 1) + ".wav")).string()), 30000);
}

// A wave project already made over the target file cannot be opened twice:
// the export shows the message and writes nothing; another name exports.
TEST_F(ExportDriver, ATargetFileOfALoadedProjectEndsTheExport) {
  ProjektInfo* p = make("source", 1, 16, 4410, true, false);
  ProjektInfo* loaded = make("loaded", 1, 16, 10, false, false);
  std::snprintf(loaded->pi_Name, sizeof loaded->pi_Name, "%s", "taken.wav");
  std::snprintf(loaded->pi_Path, sizeof loaded->pi_Path, "%s", dir.path().c_str());
  loaded->pi_Flags = 2;
  struct Case {
    const char* file;
    int result;
  } cases[] = {{"taken.wav", 0}, {"free.wav", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    char name[kPathBytes];
    std::snprintf(name, sizeof name, "%s", (dir / c.file).c_str());
    const size_t before = ui.records().size();
    WAVEFORMATEX f{1, 2, 44100, 176400, 4, 16, 0};
    EXPECT_EQ(ExportProjectToFile(p, name, kExportWave, nullptr, &f, 1, 0, 1, 1, nullptr),
              c.result);
    EXPECT_EQ(std::filesystem::exists(dir / c.file), c.result == 1);
    bool told = false;
    const auto records = ui.records();
    for (size_t i = before; i < records.size(); ++i)
      told |= records[i].text.find("bereits ge") != std::string::npos;
    EXPECT_EQ(told, c.result == 0);
  }
}

TEST_F(ExportDriver, TheSingleFileCueSheetSplitsTheExportAtItsTracks) {
  TESTKIT_REQUIRE_TOOL("cuebreakpoints");
  TESTKIT_REQUIRE_TOOL("shnsplit");
  ProjektInfo* p = make("album", 1, 16, 44100 * 6, true, false);
  p->pi_SampleRate = 44100;
  MarkerListEntry* t1 = AddMarker(p, 0, kCdTrackMarkerBit, "One");
  AddMarker(p, 44100 * 2, kCdTrackMarkerBit, "Two");
  AddMarker(p, 44100 * 2 + 44100 / 2, kCdSubIndexMarkerBit);
  AddMarker(p, 44100 * 4 - 588 * 10, kCdPauseMarkerBit);
  MarkerListEntry* t3 = AddMarker(p, 44100 * 4, kCdTrackMarkerBit, "Three");
  std::snprintf(t3->mle_Isrc, sizeof t3->mle_Isrc, "DEA123456789");
  t1->mle_KindFlags |= kCdPreemphasisBit | kCdNoDigitalCopyBit;
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", (dir / "album.wav").c_str());
  WAVEFORMATEX f{1, 2, 44100, 176400, 4, 16, 0};
  ASSERT_EQ(ExportProjectToFile(p, name, kExportWave, nullptr, &f, 1, 0, 1, 1, nullptr), 1);
  const std::string cue = testkit::readFile(dir / "album.cue");
  EXPECT_NE(cue.find("FILE \"album.wav\" WAVE\r\n"), std::string::npos);
  EXPECT_NE(
      cue.find(
          "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    FLAGS PRE\r\n    INDEX 01 00:00:00\r\n"),
      std::string::npos);
  EXPECT_NE(
      cue.find("  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    FLAGS DCP\r\n    INDEX 01 00:02:00\r\n"
               "    INDEX 02 00:02:37\r\n"),
      std::string::npos);
  EXPECT_NE(cue.find("    ISRC DEA123456789\r\n    FLAGS DCP\r\n    INDEX 00 00:03:65\r\n    INDEX "
                     "01 00:04:00\r\n"),
            std::string::npos);
  const auto points = testkit::runTool({"cuebreakpoints", (dir / "album.cue").string()});
  ASSERT_EQ(points.exitCode, 0) << points.output;
  EXPECT_NE(points.output.find("0:02.00\n"), std::string::npos);
  EXPECT_NE(points.output.find("0:04.00\n"), std::string::npos);
  std::filesystem::create_directory(dir / "cut");
  const auto split =
      testkit::runTool({"shnsplit", "-q", "-f", (dir / "album.cue").string(), "-d",
                        (dir / "cut").string(), "-o", "wav", (dir / "album.wav").string()});
  ASSERT_EQ(split.exitCode, 0) << split.output;
  std::vector<int64_t> sizes;
  for (const auto& e : std::filesystem::directory_iterator(dir / "cut"))
    sizes.push_back(SoxSamples(e.path().string()));
  std::sort(sizes.begin(), sizes.end());
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0], 44100 * 2);  // two seconds each
  EXPECT_EQ(sizes[2], 44100 * 2);
}

TEST_F(ExportDriver, AnExportBelowTheRiffLimitAsksForClassicRiff) {
  struct Row {
    int bits, tag;
    bool rf64;
    int64_t frames;
    unsigned flags;
    bool hiRes;
  } rows[] = {{24, 1, false, 1000, 0x20000002, true},
              {24, 1, false, 0x7FFF0000ll / 6, 0x20000002, true},
              {24, 1, false, 0x7FFF0000ll / 6 + 1, 0x2, true},
              {24, 1, true, 1000, 0x2, true},
              {8, 1, false, 10, 0x20000001, false},
              {32, 1, false, 10, 0x20000004, true},
              {32, 3, false, 10, 0x20000000, true}};
  for (const auto& r : rows) {
    WAVEFORMATEX f{
        static_cast<uint16_t>(r.tag),  2, 44100, 0, static_cast<uint16_t>(r.bits / 8 * 2),
        static_cast<uint16_t>(r.bits), 0};
    bool hi = !r.hiRes;
    EXPECT_EQ(WaveExportRenderFlags(f, r.rf64, r.frames, &hi), r.flags)
        << r.bits << " " << r.frames;
    EXPECT_EQ(hi, r.hiRes);
  }
}

// An exporter that records the format it is opened with and what it gets.
struct RecordingExport : VideoExport2 {
  std::vector<int> openedBits;
  int refuseAbove = 100;  // widths above this are refused
  std::vector<int16_t> values;
  HRESULT Setup(const void*, int, unsigned) override { return S_OK; }
  HRESULT SetInputFormat(const WAVEFORMATEX*, unsigned) override { return S_OK; }
  HRESULT GetFormatInfo(ExportFormatInfo*, WAVEFORMATEX*) override { return S_OK; }
  HRESULT Open(const char* fileName, int, int, int, const WAVEFORMATEX* in, unsigned) override {
    openedBits.push_back(in->wBitsPerSample);
    if (in->wBitsPerSample > refuseAbove) return E_FAIL;
    // The file it opens is there (empty: the values are kept here).
    testkit::writeFile(fileName, "");
    return S_OK;
  }
  HRESULT Close(ProjektInfo*) override { return S_OK; }
  HRESULT WriteAudio(int, int64_t, const void* pcm, int frames, int*, void*) override {
    const auto* v = static_cast<const int16_t*>(pcm);
    values.insert(values.end(), v, v + frames * inputFormat.nChannels);
    return S_OK;
  }
  HRESULT SetSettings(const void*, unsigned) override { return S_OK; }
  HRESULT GetSettings(void**, int*) override { return S_OK; }
};

// The mixdown ends with the disk full from the file's current end on, so
// that only what the exporter writes at Close fails.
std::string g_fillingPath;
std::unique_ptr<FileSizeLimit> g_fullDisk;
int RenderToneThenFillTheDisk(ProjektInfo* p, int64_t start, int64_t end, ExportRenderSink sink,
                              void* user) {
  const int rendered = RenderTone(p, start, end, sink, user);
  g_fullDisk = std::make_unique<FileSizeLimit>(std::filesystem::path(g_fillingPath));
  return rendered;
}

// An exporter that cannot finish the file (here the wave exporter's pad
// byte after odd mono 24-bit data) fails the export, and the partly
// written file is removed; with room the same export writes the file.
TEST_F(ExportDriver, AFileTheExporterCannotFinishIsAFailedExportAndRemoved) {
  ProjektInfo* p = make("mix", 2, 16, 100, true, false);
  ASSERT_TRUE(p);
  const std::string path = (dir / "unfinished.wav").string();
  ExportRenderSettings settings;
  settings.channelMode = 3;  // mono: 3 bytes a frame, odd data for 1001 frames
  for (const bool classicRiff : {false, true}) {
    SCOPED_TRACE(classicRiff ? "mmio file" : "direct file");
    settings.classicRiff = classicRiff;
    CACMExport e;
    WAVEFORMATEX w{};
    w.wFormatTag = 1;
    w.nChannels = 1;
    w.nSamplesPerSec = 44100;
    w.wBitsPerSample = 24;
    w.nBlockAlign = 3;
    w.nAvgBytesPerSec = 44100 * 3;
    std::vector<uint8_t> preset(18);
    PackWaveFormatEx(w, preset.data());
    ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
    std::filesystem::remove(path);
    // The exporter writes under the scratch name beside the target.
    g_fillingPath = ExportScratchPath(path);
    exportDriverHooks().render = &RenderToneThenFillTheDisk;
    EXPECT_EQ(RenderProjectIntoExporter(p, 0, 1001, &e, path.c_str(), settings), 0);
    g_fullDisk.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(g_fillingPath));
    exportDriverHooks().render = &RenderTone;
    ASSERT_EQ(RenderProjectIntoExporter(p, 0, 1001, &e, path.c_str(), settings), 1);
    const WaveFileFacts f = ReadWaveFacts(path);
    EXPECT_EQ(f.bits, 24);
    EXPECT_EQ(f.dataBytes, 3 * 1001);
  }
}

// The mixdown stops half way, as when the user cancels the export.
int RenderHalfAndStop(ProjektInfo* p, int64_t start, int64_t end, ExportRenderSink sink,
                      void* user) {
  RenderTone(p, start, start + (end - start) / 2, sink, user);
  return 0;
}

std::vector<uint8_t> FileBytesOf(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

std::vector<std::string> ScratchFilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string n = entry.path().filename().string();
    if (n.find(".bounce-") != std::string::npos) out.push_back(n);
  }
  return out;
}

struct OpenedDocuments : ShellHook {
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return false; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return plat::currentThreadId(); }
  std::vector<std::string> opened;
  bool OpenDocument(const char* path) override {
    opened.push_back(path ? path : "");
    return true;
  }
};

// An earlier file at the target (with a split part of its own) stays byte
// for byte when the export fails on a full disk or is cancelled, and no
// scratch file is left; a finished export replaces it, the old part goes,
// and the exporter shows the file under the target's name.
TEST_F(ExportDriver, AnEarlierFileAtTheTargetSurvivesAFailedOrCancelledExport) {
  ProjektInfo* p = make("keep", 2, 16, 100, true, false);
  ASSERT_TRUE(p);
  const std::filesystem::path target = dir / "keep.wav", part = dir / "keep.W01";
  const std::vector<uint8_t> oldMain(5000, 0x5A), oldPart(700, 0xA5);
  ExportRenderSettings settings;
  settings.channelMode = 3;  // mono 24-bit, odd data: Close needs the pad byte
  struct Case {
    const char* name;
    int (*render)(ProjektInfo*, int64_t, int64_t, ExportRenderSink, void*);
    bool written;
  } cases[] = {{"full disk at Close", &RenderToneThenFillTheDisk, false},
               {"cancelled", &RenderHalfAndStop, false},
               {"finished", &RenderTone, true}};
  for (const bool classicRiff : {false, true}) {
    settings.classicRiff = classicRiff;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (classicRiff ? ", mmio file" : ", direct file"));
      testkit::writeFile(target, std::string(oldMain.begin(), oldMain.end()));
      testkit::writeFile(part, std::string(oldPart.begin(), oldPart.end()));
      CACMExport e;
      WAVEFORMATEX w{1, 1, 44100, 44100 * 3, 3, 24, 0};
      std::vector<uint8_t> preset(18);
      PackWaveFormatEx(w, preset.data());
      ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
      g_fillingPath = ExportScratchPath(target.string());
      exportDriverHooks().render = c.render;
      const int done = RenderProjectIntoExporter(p, 0, 1001, &e, target.c_str(), settings);
      g_fullDisk.reset();
      EXPECT_EQ(done, c.written ? 1 : 0);
      EXPECT_TRUE(ScratchFilesIn(dir.path()).empty());
      if (!c.written) {
        EXPECT_EQ(FileBytesOf(target), oldMain);
        EXPECT_EQ(FileBytesOf(part), oldPart);
        continue;
      }
      const WaveFileFacts f = ReadWaveFacts(target.string());
      EXPECT_EQ(f.bits, 24);
      EXPECT_EQ(f.dataBytes, 3 * 1001);
      EXPECT_FALSE(std::filesystem::exists(part));
      OpenedDocuments shell;
      setShellHook(&shell);
      e.ShowResult();
      setShellHook(nullptr);
      ASSERT_EQ(shell.opened.size(), 1u);
      EXPECT_EQ(shell.opened[0], target.string());
    }
  }
}

TEST_F(ExportDriver, AWaveProjectGoesIntoAnExporterDirectly) {
  ProjektInfo* p8 = make("eight", 1, 8, 100, true, false);
  ASSERT_TRUE(p8);
  SampleInfo* s = Track(p8, 0);
  std::string bytes(200, '\0');
  for (int i = 0; i < 200; ++i) bytes[i] = static_cast<char>(i - 100);
  StoreBytes(s, bytes);
  RecordingExport e;
  const std::string path = (dir / "e.wav").string();
  ASSERT_EQ(ExportWaveProjectToExporter(p8, path.c_str(), &e, 0, 0, -1), 1);
  ASSERT_EQ(e.openedBits, std::vector<int>{16});  // 8-bit data are fed as 16-bit
  ASSERT_EQ(e.values.size(), 200u);
  EXPECT_EQ(e.values[0], -100 * 256);
  EXPECT_EQ(e.values[199], 99 * 256);

  // A 24-bit project is retried at 16 bits; nothing opens: text 1059.
  ProjektInfo* p24 = make("wide", 1, 24, 50, true, false);
  RecordingExport sixteen;
  sixteen.refuseAbove = 16;
  EXPECT_EQ(ExportWaveProjectToExporter(p24, path.c_str(), &sixteen, 0, 0, -1), 1);
  EXPECT_EQ(sixteen.openedBits, (std::vector<int>{32, 16}));
  RecordingExport none;
  none.refuseAbove = 0;
  EXPECT_EQ(ExportWaveProjectToExporter(p24, path.c_str(), &none, 0, 0, -1), 0);
  ASSERT_FALSE(ui.records().empty());
  EXPECT_NE(ui.records().back().text.find("Dieses Audioformat kann nicht benutzt werden"),
            std::string::npos);
}

// The copy runs under the bar (text 32904); a cancel stops it, removes
// the partly written file, and the next copy runs again.
// The bar runs on the main thread: the shell names this one.
struct MainThreadShell : ShellHook {
  MainThreadShell() { setShellHook(this); }
  ~MainThreadShell() override { setShellHook(nullptr); }
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return false; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return thread; }
  uint32_t thread = plat::currentThreadId();
};

TEST_F(ExportDriver, AWaveProjectCopyShowsItsProgressAndACancelLeavesNoFile) {
  MainThreadShell shell;
  ProjektInfo* p = make("long", 1, 16, 100000, true, false);
  ASSERT_TRUE(p);
  const std::string path = (dir / "copy.wav").string();
  // 16-bit stereo PCM at the project's rate.
  const auto pcm = [] {
    std::unique_ptr<VideoExport2> e(CreateVideoExport(kExportWave));
    WAVEFORMATEX f{1, 2, 44100, 176400, 4, 16, 0};
    uint8_t preset[kWaveFormatExBytes];
    PackWaveFormatEx(f, preset);
    if (e) EXPECT_EQ(e->Setup(preset, 0, 0), S_OK);
    return e;
  };
  {
    std::unique_ptr<VideoExport2> e = pcm();
    ASSERT_NE(e, nullptr);
    ui.cancelProgressAfter(1);
    EXPECT_EQ(ExportWaveProjectToExporter(p, path.c_str(), e.get(), 0, 0, -1), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ExportNotAborted, 0);
  }
  {
    // An earlier file at the target stays through a cancelled copy.
    const std::string old(3000, 'o');
    testkit::writeFile(path, old);
    std::unique_ptr<VideoExport2> e = pcm();
    ASSERT_NE(e, nullptr);
    ui.cancelProgressAfter(1);
    EXPECT_EQ(ExportWaveProjectToExporter(p, path.c_str(), e.get(), 0, 0, -1), 0);
    EXPECT_EQ(testkit::readFile(path), old);
    EXPECT_TRUE(ScratchFilesIn(dir.path()).empty());
  }
  ui.cancelProgressAfter(-1);
  std::unique_ptr<VideoExport2> e = pcm();
  ASSERT_EQ(ExportWaveProjectToExporter(p, path.c_str(), e.get(), 0, 0, -1), 1);
  EXPECT_EQ(ExportNotAborted, 1);
  EXPECT_EQ(SoxSamples(path), 100000);
  std::vector<double> shown;
  std::string text;
  for (const auto& r : ui.records()) {
    if (r.kind == testkit::ScriptedUiHook::Record::Kind::ProgressBegin) text = r.text;
    if (r.kind == testkit::ScriptedUiHook::Record::Kind::ProgressUpdate)
      shown.push_back(r.fraction);
  }
  EXPECT_EQ(text, "Das aktive Projekt wird exportiert");
  ASSERT_FALSE(shown.empty());
  EXPECT_DOUBLE_EQ(shown.back(), 1.0);
}

}  // namespace

// The export commands' driver through a scripted export dialog: the panel
// a project without range opens with, the format-settings button choosing
// uncompressed 24 bits, the CD range without a range, one file per CD
// track with numbered names, and cancelling.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/ShellHooks.h"
#include "platform/base/Thread.h"
#include "core/SettingsIni.h"
#include "core/UsageStatistics.h"
#include "formats/CdMarkerQueries.h"
#include "formats/ExportDialog.h"
#include "formats/ExportDriver.h"
#include "formats/Mp3Export.h"
#include "formats/WaveExporter.h"
#include "tests/formats/FormatsFixture.h"
#include "tests/formats/WaveFileChecks.h"
#include "video/Id3v2Tags.h"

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

int RenderSilence(ProjektInfo*, int64_t start, int64_t end, ExportRenderSink sink, void* user) {
  std::vector<float> block(2 * 4096, 0.25f);
  for (int64_t at = start; at < end;) {
    const int n = static_cast<int>(std::min<int64_t>(4096, end - at));
    if (!sink(user, block.data(), n)) return 0;
    at += n;
  }
  return 1;
}

// The dialog as a user drives it: looks at the panel, presses the buttons
// the script names, and answers with a path (or cancels).
struct ScriptedExportDialog : FileRequesterHook {
  FileRequesterQuery seen;
  FileRequesterExportPanel initial;
  std::filesystem::path answer;
  int filterIndex = 1;
  bool pressFormatSettings = false;
  bool perTrack = false;
  bool play = false;  // "play the exported file" ticked
  std::string formatTextAfterSettings;
  FileRequesterAnswer ask(const FileRequesterQuery& q) override {
    seen = q;
    FileRequesterAnswer a;
    a.filterIndex = filterIndex;
    if (!q.exportPanel) return a;
    initial = *q.exportPanel;
    if (pressFormatSettings) {
      q.exportPanel->formatSettings(*q.exportPanel, filterIndex);
      formatTextAfterSettings = q.exportPanel->formatText;
    }
    if (perTrack) {
      q.exportPanel->perTrack = true;
      q.exportPanel->update(*q.exportPanel, filterIndex);
    }
    q.exportPanel->playExported = play;
    if (!answer.empty()) a.paths.push_back(answer);
    return a;
  }
};

class ExportDialog : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    // The dialog keeps its choices in the settings file: a file of the
    // test's own, so that tests running beside it cannot change them.
    SetMainSettingsFilePath(dir.path() / "settings.ini");
    exportDriverHooks().render = &RenderSilence;
    RegisterWaveExporter();
    setFileRequesterHook(&dialog);
    CFormatExportDialog::exportWholeProject = false;
    CFormatExportDialog::exportCdRange = false;
  }
  void TearDown() override {
    setFileRequesterHook(nullptr);
    SetAcmChooserHook(nullptr);
    exportDriverHooks() = ExportDriverHooks{};
    SetMainSettingsFilePath({});
    FormatsTest::TearDown();
  }
  ScriptedExportDialog dialog;
};

TEST_F(ExportDialog, WithoutRangeTheWholeProjectIsExportedInTheChosenFormat) {
  TESTKIT_REQUIRE_TOOL("soxi");
  ProjektInfo* p = make("song", 1, 16, 20000, true, false);
  ASSERT_TRUE(p);
  p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 0;
  SetAcmChooserHook([](AcmChooserChoice* c, const WAVEFORMATEX& in, unsigned) {
    c->target.tag = 1;
    c->target.channels = in.nChannels;
    c->target.rate = in.nSamplesPerSec;
    c->target.bits = 24;
    c->target.blockAlign = static_cast<uint16_t>(3 * in.nChannels);
    c->target.avgBytesPerSec = c->target.rate * c->target.blockAlign;
    return 1;
  });
  dialog.pressFormatSettings = true;
  dialog.answer = dir / "song";
  ASSERT_EQ(ExportProjectWithDialog(p, kExportWave), 1);
  EXPECT_FALSE(dialog.initial.rangeEnabled);
  EXPECT_TRUE(dialog.initial.wholeProject);
  EXPECT_FALSE(dialog.initial.perTrackEnabled);
  EXPECT_EQ(dialog.seen.filterIndex, 1);
  EXPECT_EQ(dialog.seen.okText, "&Exportiere");
  EXPECT_EQ(dialog.formatTextAfterSettings, "44100 Hz, 24 Bit, Stereo");
  const std::string out = (dir / "song.wav").string();
  const WaveFileFacts f = ReadWaveFacts(out);
  EXPECT_EQ(f.bits, 24);
  EXPECT_EQ(SoxSamples(out), 20000);
}

TEST_F(ExportDialog, CdMarksWithAnEndMarkExportFromTheFirstTrackToTheCdEnd) {
  TESTKIT_REQUIRE_TOOL("soxi");
  ProjektInfo* p = make("cd", 1, 16, 50000, true, false);
  p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 0;
  AddMarker(p, 5000, kCdTrackMarkerBit, "Intro");
  AddMarker(p, 20000, kCdTrackMarkerBit, "intro");
  AddMarker(p, 41000, kCdEndMarkerBit);
  dialog.answer = dir / "cd.wav";
  ASSERT_EQ(ExportProjectWithDialog(p, kExportWave), 1);
  EXPECT_TRUE(dialog.initial.perTrackEnabled);
  EXPECT_EQ(SoxSamples((dir / "cd.wav").string()), 36000);

  // One file per track, with the numbers before the names (the default
  // creation flags): no question although the names differ only in case.
  dialog.perTrack = true;
  dialog.answer = dir / "Live_03.wav";
  ASSERT_EQ(ExportProjectWithDialog(p, kExportWave), 1);
  EXPECT_EQ(testkit::readFile(dir / "Live.m3u"), "01 Intro.wav\r\n02 intro.wav\r\n");
  EXPECT_EQ(SoxSamples((dir / "01 Intro.wav").string()), 15000);
  EXPECT_EQ(SoxSamples((dir / "02 intro.wav").string()), 21000);
}

// The desktop's "open" as the program asks it: the paths, and each file's
// size at that moment (the file must be complete when it is played).
class OpenRecordingShell : public ShellHook {
 public:
  OpenRecordingShell() { setShellHook(this); }
  ~OpenRecordingShell() override { setShellHook(nullptr); }
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return true; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return thread; }
  bool OpenDocument(const char* path) override {
    opened.emplace_back(path ? path : "");
    std::error_code ec;
    const auto size = std::filesystem::file_size(path ? path : "", ec);
    sizes.push_back(ec ? -1 : static_cast<int64_t>(size));
    return true;
  }
  std::vector<std::string> opened;
  std::vector<int64_t> sizes;
  uint32_t thread = plat::currentThreadId();
};

// With "play the exported file" ticked the finished export is opened: a
// single file through the wave exporter's ShowResult, one file per CD track
// as its play list; untick it, or cancel, and nothing is opened.
TEST_F(ExportDialog, PlayingTheExportOpensTheFinishedFileOrThePlayList) {
  TESTKIT_REQUIRE_TOOL("soxi");
  ProjektInfo* p = make("cd", 1, 16, 50000, true, false);
  p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 0;
  AddMarker(p, 5000, kCdTrackMarkerBit, "Intro");
  AddMarker(p, 20000, kCdTrackMarkerBit, "Verse");
  AddMarker(p, 41000, kCdEndMarkerBit);
  struct Row {
    const char* name;
    bool play, perTrack, cancel;
    const char* answer;
    const char* opened;  // "" none
  } rows[] = {
      {"one file", true, false, false, "one.wav", "one.wav"},
      {"one file per CD track", true, true, false, "Live_03.wav", "Live.m3u"},
      {"not ticked", false, false, false, "quiet.wav", ""},
      {"cancelled", true, false, true, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OpenRecordingShell shell;
    // The dialog opens with the stored choice and the user leaves it so.
    CFormatExportDialog::playExportedFile = r.play;
    dialog.play = r.play;
    dialog.perTrack = r.perTrack;
    dialog.answer = r.cancel ? std::filesystem::path() : dir / r.answer;
    EXPECT_EQ(ExportProjectWithDialog(p, kExportWave), r.cancel ? 0 : 1);
    EXPECT_EQ(CFormatExportDialog::playExportedFile, r.play);
    if (!*r.opened) {
      EXPECT_TRUE(shell.opened.empty());
      continue;
    }
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], (dir / r.opened).string());
    // Opened complete: the size it had then is its size now.
    EXPECT_EQ(shell.sizes[0], static_cast<int64_t>(std::filesystem::file_size(dir / r.opened)));
  }
  EXPECT_EQ(SoxSamples((dir / "one.wav").string()), 36000);
  EXPECT_EQ(testkit::readFile(dir / "Live.m3u"), "01 Intro.wav\r\n02 Verse.wav\r\n");
  CFormatExportDialog::playExportedFile = false;
}

// The wave exporter's ShowResult opens the file it wrote, the one its Open
// named; an exporter that wrote nothing opens nothing.
TEST_F(ExportDialog, TheWaveExportersResultIsTheFileItWrote) {
  TESTKIT_REQUIRE_TOOL("soxi");
  OpenRecordingShell shell;
  CACMExport unused;
  EXPECT_EQ(unused.ShowResult(), S_OK);
  EXPECT_TRUE(shell.opened.empty());
  WAVEFORMATEX w{};
  w.wFormatTag = 1;
  w.nChannels = 2;
  w.nSamplesPerSec = 44100;
  w.wBitsPerSample = 16;
  w.nBlockAlign = 4;
  w.nAvgBytesPerSec = 44100 * 4;
  uint8_t preset[kWaveFormatExBytes];
  PackWaveFormatEx(w, preset);
  CACMExport e;
  ASSERT_EQ(e.Setup(preset, 0, 0), S_OK);
  ASSERT_EQ(e.SetInputFormat(&w, 0), S_OK);
  const std::string out = (dir / "shown.wav").string();
  ASSERT_EQ(e.Open(out.c_str(), 0, 0, 0, &w, 0), S_OK);
  std::vector<int16_t> frames(2 * 1000, 1200);
  int written = 0;
  ASSERT_EQ(e.WriteAudio(kExportStreamAudio, 0, frames.data(), 1000, &written, nullptr), S_OK);
  ASSERT_EQ(e.Close(nullptr), S_OK);
  EXPECT_EQ(e.ShowResult(), S_OK);
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0], out);
  EXPECT_EQ(shell.sizes[0], static_cast<int64_t>(std::filesystem::file_size(out)));
  EXPECT_EQ(ReadWaveFacts(out).bits, 16);
  EXPECT_EQ(SoxSamples(out), 1000);
}

TEST_F(ExportDialog, CancellingExportsNothing) {
  ProjektInfo* p = make("none", 1, 16, 1000, true, false);
  dialog.answer.clear();
  EXPECT_EQ(ExportProjectWithDialog(p, kExportWave), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "none.wav"));
  EXPECT_EQ(ExportCommandKind(42583), kExportFlac);
  EXPECT_EQ(ExportCommandKind(33003), kExportWave);
  EXPECT_EQ(ExportCommandKind(1), -1);
  // No exporter for a kind: the command ends without a file.
  dialog.answer = dir / "x.mp3";
  dialog.filterIndex = 3;
  EXPECT_EQ(RunExportCommand(p, 33555), 0);
  EXPECT_EQ(dialog.seen.filterIndex, 3);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.mp3"));
}

}  // namespace

namespace {

std::vector<std::string> g_events;

// The commands: MPEG and Windows Media leave a MIDI project alone; a VIP's
// input monitoring closes before the export and opens again at the
// project's rate after it; the export files a usage event of its type.
TEST_F(ExportDialog, TheCommandsSkipAMidiProjectAndCloseTheMonitoringAroundTheExport) {
  ProjektInfo* p = make("song", 1, 16, 20000, true, false);
  ASSERT_TRUE(p);
  g_events.clear();
  exportDriverHooks().closeMonitoring = [](ProjektInfo*) {
    g_events.push_back("close");
    return 1;
  };
  exportDriverHooks().reopenMonitoring = [](ProjektInfo*, int rate) {
    g_events.push_back("reopen " + std::to_string(rate));
  };
  struct Row {
    uint32_t flags;
    int command;
    bool asked;
  } rows[] = {
      {0x8, 33554, false},     // Windows Media of a MIDI project
      {0x8000, 33269, false},  // MPEG of one (the extended test)
      {0x8, 33003, true},      // a wave export is made of it
      {0, 33554, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    p->pi_Flags = (p->pi_Flags & ~0x8008u) | r.flags;
    dialog.seen = FileRequesterQuery{};
    EXPECT_EQ(RunExportCommand(p, r.command), 0);  // the dialog is cancelled
    EXPECT_EQ(dialog.seen.titleId == 21276, r.asked);
  }
  p->pi_Flags &= ~0x8008u;
  EXPECT_TRUE(g_events.empty()) << "a wave project has no input monitoring";
  // A VIP: closed before the dialog, open again afterwards.
  struct Recording : ScriptedExportDialog {
    FileRequesterAnswer ask(const FileRequesterQuery& q) override {
      g_events.push_back("dialog");
      return ScriptedExportDialog::ask(q);
    }
  } recording;
  setFileRequesterHook(&recording);
  p->pi_Kind = kProjektKindVip;
  EXPECT_EQ(RunExportCommand(p, 33003), 0);
  p->pi_Kind = kProjektKindWave;
  setFileRequesterHook(&dialog);
  EXPECT_EQ(g_events, (std::vector<std::string>{"close", "dialog",
                                                "reopen " + std::to_string(p->pi_SampleRate)}));
  // A monitoring that was off is not opened afterwards.
  g_events.clear();
  exportDriverHooks().closeMonitoring = [](ProjektInfo*) {
    g_events.push_back("close");
    return 0;
  };
  p->pi_Kind = kProjektKindVip;
  EXPECT_EQ(RunExportCommand(p, 33003), 0);
  p->pi_Kind = kProjektKindWave;
  EXPECT_EQ(g_events, std::vector<std::string>{"close"});
  // An export that was made files its type.
  ResetUsageStatistics();
  p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 0;
  dialog.answer = dir / "song";
  ASSERT_EQ(RunExportCommand(p, 33003), 1);
  EXPECT_EQ(UsageEventList(UsageExportTypes), std::vector<std::string>{".WAV"});
  EXPECT_GT(ExportedMegabytes(), 0.0);
  ResetUsageStatistics();
}

TEST_F(ExportDialog, AnMp3ExportGetsItsTagWithTheLength) {
  RegisterMp3Exporter();
  ProjektInfo* p = make("song", 1, 16, 66150, true, false);
  ASSERT_TRUE(p);
  p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 0;
  dialog.filterIndex = 3;
  dialog.answer = dir / "song";
  ASSERT_EQ(ExportProjectWithDialog(p, kExportMp3), 1);
  const std::string out = (dir / "song.mp3").string();
  ID3V2Tags tags(out.c_str());
  ASSERT_TRUE(tags.HasTag());
  EXPECT_EQ(tags.GetLength(), "1500");
  EXPECT_EQ(tags.GetTagTotalSize(), 642);  // filled in place
  if (testkit::toolAvailable("mpg123")) testkit::expectTool({"mpg123", "-q", "-t", out});
  if (testkit::toolAvailable("ffprobe")) {
    const std::string d = testkit::expectTool({"ffprobe", "-v", "error", "-show_entries",
                                               "format_tags=TLEN", "-of", "default=nw=1", out});
    EXPECT_NE(d.find("1500"), std::string::npos) << d;
  }
}

}  // namespace

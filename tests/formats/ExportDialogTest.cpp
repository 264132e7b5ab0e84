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
    const std::string d = testkit::expectTool(
        {"ffprobe", "-v", "error", "-show_entries", "format_tags=TLEN", "-of", "default=nw=1", out});
    EXPECT_NE(d.find("1500"), std::string::npos) << d;
  }
}

}  // namespace

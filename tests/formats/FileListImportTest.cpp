// Cue sheets, play lists and file lists: what the sheet's commands put into
// a virtual project, sheets checked by cueprint, whole play-list lines, one
// track per file, and a cancel between files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AudioEffects/ObjectTracks.h"
#include "arranger/model/MarkerCdMarks.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "formats/CdMarkerQueries.h"
#include "formats/FileListImport.h"
#include "tests/kit/TestKit.h"

namespace {

std::vector<std::string> g_loaded;
std::vector<unsigned> g_loadFlags;
ProjektInfo* g_vip = nullptr;

std::vector<std::string> g_opened;
ProjektInfo* recordOpen(const char* path, unsigned) {
  g_opened.push_back(path);
  return g_vip;
}

ProjektInfo* recordLoad(ProjektInfo*, int, const char* path, int, unsigned flags, unsigned) {
  g_loaded.push_back(path);
  g_loadFlags.push_back(flags);
  return g_vip;  // any project: the load counts as done
}

class FileListImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Name = "Album.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    vip->pi_SampleRate = 44100;
    g_vip = vip;
    g_loaded.clear();
    g_loadFlags.clear();
    fileImportHooks() = FileImportHooks{};
    fileImportHooks().loadAudioFile = &recordLoad;
    savedFlags5 = MainSettings.Flags5;
  }
  void TearDown() override {
    MainSettings.Flags5 = savedFlags5;
    fileImportHooks() = FileImportHooks{};
    DeleteProjekt(vip);
    FreeSystemBase();
  }
  std::vector<MarkerListEntry*> marks() {
    std::vector<MarkerListEntry*> out;
    for (ListNode* n = ListFirst(&vip->pi_Markers[0]); n; n = ListNext(n))
      out.push_back(reinterpret_cast<MarkerListEntry*>(n));
    return out;
  }
  std::string sheet(const std::string& name, const std::string& text) {
    const auto path = dir / name;
    testkit::writeFile(path, text);
    return path.string();
  }
  std::string discField(int at) {
    return vip->pi_CdData ? std::string(static_cast<const char*>(vip->pi_CdData) + at) : "";
  }
  ProjektInfo* vip = nullptr;
  int32_t savedFlags5 = 0;
  testkit::TempDir dir;
};

TEST(CueText, WordsAndQuotedTextsStayWithinTheirFields) {
  struct Row {
    const char* line;
    bool quoted;
    int max;
    const char* want;
    const char* rest;  // what the cursor points at afterwards
  };
  const Row rows[] = {
      {"   TRACK 01 AUDIO", false, 16, "TRACK", " 01 AUDIO"},
      {"ISRC ABCDEFGHIJKLMNOP more", false, 5, "ISRC", " ABCDEFGHIJKLMNOP more"},
      {"ABCDEFGHIJKLMNOP more", false, 5, "ABCD", " more"},
      {"word\r\nnext", false, 16, "word", "\r\nnext"},
      {" \"A long title\" tail", true, 7, "A long", " tail"},
      {" \"open to the end\r\nnext", true, 64, "open to the end", "\r\nnext"},
  };
  for (const Row& r : rows) {
    const char* cur = r.line;
    const char* end = r.line + std::strlen(r.line);
    char out[64];
    std::memset(out, 'x', sizeof out);
    const int n =
        r.quoted ? ReadCueQuoted(cur, out, end, r.max) : ReadCueWord(cur, out, end, r.max, 1);
    EXPECT_STREQ(out, r.want) << r.line;
    EXPECT_EQ(n, static_cast<int>(std::strlen(r.want))) << r.line;
    EXPECT_STREQ(cur, r.rest) << r.line;
    if (r.max < 64) {
      EXPECT_EQ(out[r.max], 'x') << "wrote past the field: " << r.line;
    }
  }
  const char* text = "FLAGS DCP\nTRACK";
  const char* cur = text;
  char out[8];
  EXPECT_EQ(ReadCueQuoted(cur, out, text + std::strlen(text), sizeof out), -1);
  SkipCueLine(cur, text + std::strlen(text));
  EXPECT_STREQ(cur, "TRACK");
}

TEST_F(FileListImportTest, PauseMarkOnlyForAPauseOfAtLeast1176Samples) {
  struct Row {
    int rate;
    const char* index0;
    const char* index1;
    bool pause;
  };
  // 1176 samples are two CD frames at 44.1 kHz; at 3 kHz a frame is 40.
  const Row rows[] = {
      {44100, "00:02:00", "00:02:02", true},
      {44100, "00:02:00", "00:02:01", false},
      {3000, "00:02:00", "00:02:01", false},
  };
  for (const Row& r : rows) {
    while (ListNode* n = ListFirst(&vip->pi_Markers[0])) {
      ListRemove(n, &vip->pi_MarkerCount[0], 0);
      FreeMarkerListEntry(reinterpret_cast<MarkerListEntry*>(n));
    }
    vip->pi_SampleRate = r.rate;
    const std::string cue =
        sheet("p.cue", std::string("FILE \"a.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n") +
                           "    INDEX 00 " + r.index0 + "\r\n    INDEX 01 " + r.index1 + "\r\n");
    ImportCueSheet(vip, cue.c_str(), 1);
    int pauses = 0, tracks = 0;
    for (MarkerListEntry* m : marks()) {
      pauses += IsCDPauseMarker(m);
      tracks += IsCDTrackMarker(m);
    }
    EXPECT_EQ(tracks, 1) << r.rate << " " << r.index1;
    EXPECT_EQ(pauses, r.pause ? 1 : 0) << r.rate << " " << r.index1;
  }
}

TEST_F(FileListImportTest, SheetTextsCatalogFlagsAndIndicesReachTheProject) {
  TESTKIT_REQUIRE_TOOL("cueprint");
  const std::string longTitle(300, 'T');
  const std::string text =
      "REM written by hand\r\n"
      "PERFORMER \"The Band\"\r\n"
      "TITLE \"" +
      longTitle +
      "\"\r\n"
      "CATALOG 123\r\n"
      "FILE \"album.wav\" WAVE\r\n"
      "  TRACK 01 AUDIO\r\n"
      "    TITLE \"First\"\r\n"
      "    PERFORMER \"Singer\"\r\n"
      "    ISRC usabc9900001\r\n"
      "    FLAGS DCP\r\n"
      "    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n"
      "    TITLE \"Second\"\r\n"
      "    FLAGS PRE\r\n"
      "    INDEX 01 00:10:00\r\n"
      "    INDEX 02 00:20:00\r\n"
      "  TRACK 03 MODE1/2352\r\n"
      "    TITLE \"Data\"\r\n"
      "    INDEX 01 00:30:00\r\n";
  const std::string cue = sheet("album.cue", text);
  testkit::expectTool({"cueprint", cue});
  const std::string before = testkit::readFile(cue);

  ASSERT_EQ(ImportCueSheet(vip, cue.c_str(), 1), vip);
  EXPECT_EQ(testkit::readFile(cue), before);
  ASSERT_EQ(g_loaded.size(), 1u);
  EXPECT_EQ(g_loaded[0], (dir / "album.wav").string());
  EXPECT_EQ(g_loadFlags[0], 0x4000000u);

  EXPECT_EQ(discField(kCdDataPerformer), "The Band");
  EXPECT_EQ(discField(kCdDataTitle), std::string(127, 'T'));
  EXPECT_EQ(discField(kCdDataCatalog), "") << "a three-digit catalog is ignored";

  const auto m = marks();
  ASSERT_EQ(m.size(), 3u);  // two tracks and a sub-index; the data track is skipped
  EXPECT_TRUE(IsCDTrackMarker(m[0]));
  EXPECT_STREQ(MarkerNameText(m[0]), "First");
  EXPECT_EQ(m[0]->mle_Start, 0);
  EXPECT_STREQ(m[0]->mle_Isrc, "USABC9900001");
  ASSERT_NE(m[0]->mle_CdText, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(m[0]->mle_CdText) + 132, "Singer");
  EXPECT_EQ(m[0]->mle_KindFlags & kCdNoDigitalCopyBit, 0u) << "DCP permits copies";
  EXPECT_EQ(m[0]->mle_KindFlags & kCdPreemphasisBit, 0u);
  EXPECT_TRUE(IsCDTrackMarker(m[1]));
  EXPECT_EQ(m[1]->mle_Start, 10 * 44100);
  EXPECT_NE(m[1]->mle_KindFlags & kCdNoDigitalCopyBit, 0u) << "PRE alone: copy protected";
  EXPECT_NE(m[1]->mle_KindFlags & kCdPreemphasisBit, 0u);
  EXPECT_TRUE(IsCDSubIndexMarker(m[2]));
  EXPECT_EQ(m[2]->mle_Start, 20 * 44100);

  const std::string cue13 = sheet("c13.cue",
                                  "CATALOG 0123456789012\r\nFILE \"x.wav\" WAVE\r\n"
                                  "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
  testkit::expectTool({"cueprint", cue13});
  ImportCueSheet(vip, cue13.c_str(), 1);
  EXPECT_EQ(discField(kCdDataCatalog), "0123456789012");
}

TEST_F(FileListImportTest, EmptyAndOversizedSheetsAreNotRead) {
  const std::string body = "FILE \"a.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
  struct Row {
    size_t size;
    bool read;
  };
  for (const Row& r : {Row{0, false}, Row{1048575, true}, Row{1048576, false}}) {
    std::string text = r.size ? body : "";
    if (r.size) text += "REM " + std::string(r.size - body.size() - 6, 'x') + "\r\n";
    ASSERT_EQ(text.size(), r.size);
    g_loaded.clear();
    const std::string cue = sheet("big.cue", text);
    ImportCueSheet(vip, cue.c_str(), 1);
    EXPECT_EQ(g_loaded.size(), r.read ? 1u : 0u) << r.size;
  }
}

TEST_F(FileListImportTest, PlayListNamesAreWholeLinesBesideTheList) {
  const std::string longName = std::string(400, 'n') + ".wav";
  const std::string list = sheet("sub/list.m3u", "#EXTM3U\r\n#EXTINF:12,Title\r\na.wav\r\n" +
                                                     longName + "\n/abs/b.wav\r\n\r\n");
  std::vector<std::string> names;
  ASSERT_TRUE(ReadPlayList(list.c_str(), &names));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], (dir / "sub" / "a.wav").string());
  EXPECT_EQ(names[1], (dir / "sub" / longName).string());
  EXPECT_EQ(names[2], "/abs/b.wav");
  EXPECT_FALSE(ReadPlayList((dir / "missing.m3u").c_str(), &names));

  ImportFileList(vip, {list}, 1, -1, 0x108);
  ASSERT_EQ(g_loaded.size(), 3u);
  EXPECT_EQ(g_loaded[0], (dir / "sub" / "a.wav").string());
}

TEST_F(FileListImportTest, OneTrackPerFileAddsTheMissingTracks) {
  MainSettings.Flags5 |= 0x10;
  vip->pi_CurrentTrack = 0;
  ASSERT_EQ(CountObjectTracks(vip), 2);
  std::vector<std::string> files;
  for (int i = 0; i < 5; ++i) files.push_back((dir / ("f" + std::to_string(i) + ".wav")).string());
  EXPECT_EQ(ImportFileList(vip, files, 1, -1, 0x108), 1);
  EXPECT_EQ(g_loaded.size(), 5u);
  EXPECT_EQ(CountObjectTracks(vip), 6) << "four tracks added";
  EXPECT_EQ(vip->pi_CurrentTrack, 0) << "the first import track is current again";
}

// A load that is followed by a Cancel in the progress window once `g_cancelAfter`
// files are in.
size_t g_cancelAfter = 0;
ProjektInfo* loadThenCancel(ProjektInfo* target, int asImport, const char* path, int into,
                            unsigned flags, unsigned importFlags) {
  ProjektInfo* p = recordLoad(target, asImport, path, into, flags, importFlags);
  if (g_loaded.size() == g_cancelAfter) processingCancelState().goOn = 0;
  return p;
}

TEST_F(FileListImportTest, ACancelEndsTheListAfterTheFileThatIsLoading) {
  fileImportHooks().loadAudioFile = &loadThenCancel;
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) files.push_back((dir / ("f" + std::to_string(i) + ".wav")).string());
  const std::string list = (dir / "all.m3u").string();
  testkit::writeFile(list, "#EXTM3U\nf0.wav\nf1.wav\nf2.wav\nf3.wav\n");
  struct Row {
    const char* what;
    std::vector<std::string> names;
  } rows[] = {{"a list of files", files}, {"a play list", {list}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    g_loaded.clear();
    g_cancelAfter = 2;
    // A Cancel left over from earlier work does not stop a new import.
    processingCancelState().goOn = 0;
    ImportFileList(vip, row.names, 1, -1, 0);
    EXPECT_EQ(g_loaded, (std::vector<std::string>{files[0], files[1]}));
  }
  processingCancelState().goOn = 1;
  g_cancelAfter = 0;
}

struct ChoosingRequester : FileRequesterHook {
  std::vector<std::filesystem::path> chosen;
  FileRequesterQuery::Mode mode = FileRequesterQuery::Mode::Open;
  FileRequesterAnswer ask(const FileRequesterQuery& q) override {
    mode = q.mode;
    FileRequesterAnswer a;
    a.paths = chosen;
    return a;
  }
};

TEST_F(FileListImportTest, TheLoadCommandSortsTheChosenNamesAndLoadsThemIntoTheVip) {
  ChoosingRequester requester;
  requester.chosen = {dir / "b.wav", dir / "A.wav", dir / "c.wav"};
  setFileRequesterHook(&requester);
  fileImportHooks().openFileByType = &recordOpen;
  g_opened.clear();
  MainSettings.Flags5 |= 0x08;
  EXPECT_EQ(ImportFilesWithDialog(vip, 1), 1);
  EXPECT_EQ(requester.mode, FileRequesterQuery::Mode::OpenMultiple);
  EXPECT_EQ(g_loaded, (std::vector<std::string>{(dir / "A.wav").string(), (dir / "b.wav").string(),
                                                (dir / "c.wav").string()}));
  EXPECT_TRUE(g_opened.empty());

  // A wave project takes no files: they open as projects of their own.
  g_loaded.clear();
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Length = 10;
  w.np_SampleFlags = 1 | 0x40;
  w.np_Name = "w";
  ProjektInfo* wave = GlobalNewProjekt(&w);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(ImportFilesWithDialog(wave, 1), 1);
  EXPECT_TRUE(g_loaded.empty());
  EXPECT_EQ(g_opened.size(), 3u);
  DeleteProjekt(wave);

  requester.chosen.clear();
  EXPECT_EQ(ImportFilesWithDialog(vip, 1), 0) << "cancelled";
  setFileRequesterHook(nullptr);
}

}  // namespace

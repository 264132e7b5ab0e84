// The file requester: remembered filter, folders in and out, the raw-import
// box, quiet mode and the folder lists.
#include <gtest/gtest.h>

#include <cstring>

#include "core/FileNames.h"
#include "core/ProgramState.h"
#include "core/SampleStoreHooks.h"
#include "tests/core/ScriptedFileRequester.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

class FileRequesterTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFileRequesterState(); }
  void TearDown() override { ResetFileRequesterState(); }
};

TEST_F(FileRequesterTest, ChoiceFillsFolderNameOutputAndRemembersTheFilter) {
  ScriptedFileRequester req;
  req.queue("/music/take/kick.wav", 2);
  char folder[kPathBytes] = "/start/";
  char name[kPathBytes] = "old.wav";
  char out[kPathBytes] = "x";
  ASSERT_EQ(FileRequester(21293, folder, name, FilterText("A|*.a||"), 0, nullptr, out), 1);
  ASSERT_EQ(req.queries.size(), 1u);
  EXPECT_EQ(req.queries[0].folder, "/start");  // the trailing '/' removed
  EXPECT_EQ(req.queries[0].name, "old.wav");
  EXPECT_EQ(req.queries[0].filter, "A|*.a||");  // a pointer filter is used unchanged
  EXPECT_STREQ(folder, "/music/take/");
  EXPECT_STREQ(name, "kick.wav");
  EXPECT_STREQ(out, "/music/take/kick.wav");
  EXPECT_EQ(RememberedFilterIndex(), 2);
  ASSERT_FALSE(RecentImportFolders().empty());
  EXPECT_EQ(RecentImportFolders().front(), "/music/take/");

  // The next requester opens with the remembered index; a cancel keeps
  // the arguments and empties the last-file buffer.
  req.queueCancel();
  std::strcpy(LastFileBuffer(), "stale");
  EXPECT_EQ(FileRequester(21293, folder, name, 21263, 0, nullptr, nullptr), 0);
  EXPECT_EQ(req.queries[1].filterIndex, 2);
  EXPECT_FALSE(req.queries[1].filter.empty());  // id 21263 from the catalogue
  EXPECT_STREQ(LastFileBuffer(), "");
  EXPECT_STREQ(folder, "/music/take/");
  EXPECT_EQ(FileRequesterTo(nullptr, 1, nullptr, nullptr, 0, 0), 0);
}

TEST_F(FileRequesterTest, RawImportBoxComesBackInTheOptionState) {
  ScriptedFileRequester req;
  req.queue("/a/b.raw", 0, true);
  int option = 0;
  ASSERT_EQ(
      FileRequester(1, nullptr, nullptr, FilterText("x"), kFileReqRawImport, &option, nullptr), 1);
  EXPECT_TRUE(req.queries[0].showRawImport);
  EXPECT_EQ(option & kFileOptionRaw, kFileOptionRaw);
  EXPECT_STREQ(LastFileBuffer(), "/a/b.raw");
  // Unticked clears the bit; without flag 4 no box is offered.
  req.queue("/a/c.raw", 0, false);
  ASSERT_EQ(
      FileRequester(1, nullptr, nullptr, FilterText("x"), kFileReqRawImport, &option, nullptr), 1);
  EXPECT_EQ(option & kFileOptionRaw, 0);
  req.queue("/a/d.raw", 0, true);
  option = 0;
  ASSERT_EQ(FileRequester(1, nullptr, nullptr, FilterText("x"), 0, &option, nullptr), 1);
  EXPECT_FALSE(req.queries[2].showRawImport);
  EXPECT_EQ(option, 0);
}

TEST_F(FileRequesterTest, QuietModeAnswersOneWithoutAsking) {
  ScriptedFileRequester req;
  ProgramStateScope quiet(kStateQuiet);
  char out[kPathBytes] = "";
  EXPECT_EQ(FileRequester(1, nullptr, nullptr, FilterText("x"), 0, nullptr, out), 1);
  EXPECT_TRUE(req.queries.empty());
  EXPECT_STREQ(out, "");
}

TEST_F(FileRequesterTest, FolderListsKeepTheirLimitsWithoutDuplicates) {
  for (int i = 0; i < 20; ++i) AddRecentFolder(("/f" + std::to_string(i) + "/x.wav").c_str());
  AddRecentFolder("/F3/y.wav");  // same folder, other case: moves to the front
  ASSERT_EQ(RecentImportFolders().size(), 16u);
  EXPECT_EQ(RecentImportFolders().front(), "/F3/");
  for (const char* f : {"/a", "/b", "/c", "/d", "/e", "/b/"}) AddFolderToHistory(f);
  ASSERT_EQ(FolderHistory().size(), 4u);
  EXPECT_EQ(FolderHistory()[0], "/b/");
  EXPECT_EQ(FolderHistory()[1], "/e/");

  ScriptedFileRequester req;
  SetCurrentProjectFolderForRequesters("/proj/");
  FileRequesterAnswer visited;
  visited.visitedFolders = {"/went/here"};
  req.answers.push_back(visited);
  EXPECT_EQ(FileRequester(1, nullptr, nullptr, FilterText("x"), 0, nullptr, nullptr), 0);
  ASSERT_GE(req.queries[0].folderCombo.size(), 2u);
  EXPECT_EQ(req.queries[0].folderCombo.size(), 2u + 16u);  // project, last folder, recent ones
  EXPECT_EQ(FolderHistory()[0], "/went/here/");
}

TEST_F(FileRequesterTest, DeletingWaveProjectsAsksAndTakesTheCompanions) {
  testkit::TempDir dir;
  for (const char* f : {"a.wav", "a.HDP", "a.W01", "b.wav", "keep.txt"})
    testkit::writeFile(dir / f, "x");
  testkit::ScriptedUiHook ui;
  ScriptedFileRequester req;
  req.queue(dir / "a.wav");
  ui.queueRequesterAnswer(1);  // "Nein"
  char folder[kPathBytes] = "";
  EXPECT_EQ(DeleteWaveProjectRequester(21261, folder, 21265), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "a.wav"));

  FileRequesterAnswer two;
  two.paths = {dir / "a.wav", dir / "b.wav"};
  req.answers.push_back(two);
  ui.queueRequesterAnswer(0);
  ASSERT_EQ(DeleteWaveProjectRequester(21261, folder, 21265), 1);
  EXPECT_EQ(req.queries.back().mode, FileRequesterQuery::Mode::OpenMultiple);
  for (const char* f : {"a.wav", "a.HDP", "a.W01", "b.wav"})
    EXPECT_FALSE(std::filesystem::exists(dir / f)) << f;
  EXPECT_TRUE(std::filesystem::exists(dir / "keep.txt"));
  EXPECT_EQ(std::string(folder), dir.path().string() + "/");
}

TEST_F(FileRequesterTest, PreviewRequesterStopsPlaybackFirst) {
  static int stops = 0;
  stops = 0;
  sampleStoreHooks().stopPlayback = [](int) { ++stops; };
  ScriptedFileRequester req;
  req.queue("/video/clip.avi", 3);
  char folder[kPathBytes] = "/v/";
  char name[kPathBytes] = "";
  ASSERT_EQ(FileRequesterPreview(1, folder, name, 300), 1);
  sampleStoreHooks().stopPlayback = nullptr;
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(req.queries[0].preview);
  EXPECT_STREQ(LastFileBuffer(), "/video/clip.avi");
  EXPECT_STREQ(folder, "/video/");
  EXPECT_STREQ(name, "clip.avi");
  EXPECT_EQ(RememberedFilterIndex(), 3);
}

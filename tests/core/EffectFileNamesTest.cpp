// Effect file names, the central HD-project folder, the folders of the path
// table, the wave-mode answer of the project file path and the window
// helpers that shorten paths.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileNames.h"
#include "core/FolderHelpers.h"
#include "core/ProjectFileNames.h"
#include "core/SampleStoreHooks.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

std::string g_base;

bool scriptedPathById(int id, char* out, int size) {
  if (id == 46) return std::snprintf(out, size, "%s/prog/", g_base.c_str()) > 0;
  if (id == 68) return std::snprintf(out, size, "%s/audio", g_base.c_str()) > 0;
  return false;
}

// A folder as the central folder's prefix: the leading '/' dropped, the
// others turned into '_'.
std::string flat(std::string folder) {
  folder.erase(0, 1);
  for (char& c : folder)
    if (c == '/') c = '_';
  return folder;
}

ProjektInfo* g_linked = nullptr;
ProjektInfo* scriptedLink(ProjektInfo*) { return g_linked; }
void scriptedInputName(int, char* out, int size) { std::snprintf(out, size, "hw:0/1"); }

class ProjectFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    g_base = dir.path().string();
    sampleStoreHooks().pathById = &scriptedPathById;
    central = g_base + "/prog/Audio/ProjectFiles/";
  }
  void TearDown() override {
    sampleStoreHooks().pathById = nullptr;
    sampleStoreHooks().linkedWaveProject = nullptr;
    sampleStoreHooks().recordInputName = nullptr;
    FxFileNameStamps = 0;
    FxFileNameNumbers = 1;
    for (SampleInfo* s : samples) {
      ListRemove(&s->si_Node, nullptr, -2);
      FreeSampleRecord(s);
    }
    for (ProjektInfo* p : projects) FreeProjektRecord(p);
  }
  // A wave project whose one channel file is path.
  ProjektInfo* waveProject(const std::string& path) {
    ProjektInfo* p = AllocProjektRecord();
    p->pi_Kind = kProjektKindWave;
    const fs::path file(path);
    std::snprintf(p->pi_Path, kPathBytes, "%s/", file.parent_path().c_str());
    std::snprintf(p->pi_Name, kPathBytes, "%s", file.filename().c_str());
    SampleInfo* s = AllocSampleRecord();
    s->si_Extension = AllocSampleExtension();
    std::snprintf(s->si_Extension->se_Path, kPathBytes, "%s", path.c_str());
    ListAddTail(&p->pi_Samples, &s->si_Node, nullptr, -2);
    projects.push_back(p);
    samples.push_back(s);
    return p;
  }
  testkit::TempDir dir;
  std::string central;
  std::vector<ProjektInfo*> projects;
  std::vector<SampleInfo*> samples;
};

TEST_F(ProjectFolders, CentralPathTurnsTheFolderIntoAPrefix) {
  const std::string longFolder = "/" + std::string(200, 'd') + "/";
  struct Row {
    std::string path;
    std::string expected;  // after the central folder; empty: refused
  } rows[] = {
      {"C:/Music/Song.S0", "C_Music_Song.S0"},
      {"/home/u/Song.S0", "home_u_Song.S0"},
      {"Song.S0", "Song.S0"},
      // At most 128 characters of the folder become the prefix.
      {longFolder + "Song.S0", std::string(127, 'd') + "Song.S0"},
      // A name that cannot fit beside the central folder is refused.
      {"/a/" + std::string(250, 'n') + ".S0", ""},
      {"/a/", ""},
  };
  for (const Row& row : rows) {
    char path[kPathBytes];
    std::snprintf(path, sizeof path, "%s", row.path.c_str());
    const int ok = MakeCentralHdpPath(path);
    if (row.expected.empty()) {
      EXPECT_EQ(ok, 0) << row.path;
      EXPECT_EQ(path, row.path.substr(0, kPathBytes - 1));
    } else {
      EXPECT_EQ(ok, 1) << row.path;
      EXPECT_EQ(path, central + row.expected) << row.path;
      EXPECT_LT(std::strlen(path), static_cast<size_t>(kPathBytes));
    }
  }
  EXPECT_TRUE(fs::is_directory(central));
  char inside[kPathBytes];
  std::snprintf(inside, sizeof inside, "%sx.S0", central.c_str());
  EXPECT_TRUE(IsInCentralHdpFolder(inside));
  EXPECT_FALSE(IsInCentralHdpFolder((g_base + "/x.S0").c_str()));
}

TEST_F(ProjectFolders, PathTableFoldersAreCreatedWhenMissing) {
  EXPECT_EQ(std::string(GetTempDataFolder()), g_base + "/audio/");
  EXPECT_TRUE(fs::is_directory(g_base + "/audio"));
  char out[kPathBytes];
  ASSERT_EQ(GetProjectFilesFolder(out), 1);
  EXPECT_EQ(std::string(out), central);
  EXPECT_TRUE(fs::is_directory(central));

  // A program folder that cannot take the folder (here a file stands in
  // its way) leaves the project files in the user's data folder.
  testkit::TempDir data;
  testkit::writeFile(dir / "blocked", "");
  g_base = (dir / "blocked").string();
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  ASSERT_EQ(GetProjectFilesFolder(out), 1);
  EXPECT_EQ(std::string(out).rfind(data.path().string(), 0), 0u) << out;
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_STREQ(GetTempDataFolder(), "");
  unsetenv("XDG_DATA_HOME");
}

TEST_F(ProjectFolders, EffectFilesAreNumberedBesideTheAudioFile) {
  const std::string songs = (dir / "songs").string();
  fs::create_directories(songs);
  testkit::writeFile(songs + "/Song_FX001.WAV", "");
  struct Row {
    const char* file;
    int number;
    const char* expected;
  } rows[] = {
      {"Song.wav", 0, "Song_FX002.WAV"},        // 001 is taken
      {"Song.wav", 7, "Song_FX007.WAV"},        // the caller's number
      {"Song_FX004.wav", 0, "Song_FX002.WAV"},  // an old numbered suffix is cut
      {"Song_FX.wav", 0, "Song_FX002.WAV"},
      {"Song_FX_mic_01-02-2026_03-04-05.wav", 0, "Song_FX002.WAV"},
      {"My Song.v2.wav", 0, "My Song.v2_FX001.WAV"},
  };
  for (const Row& row : rows) {
    ProjektInfo* p = waveProject(songs + "/" + row.file);
    char out[kPathBytes];
    ASSERT_EQ(MakeFxFileName(p, out, row.number, 1, 0, nullptr, 255), 1) << row.file;
    EXPECT_EQ(std::string(out), songs + "/" + row.expected) << row.file;
    EXPECT_FALSE(fs::exists(out)) << "the test file stays behind: " << out;
  }

  // Without numbered names and without a number the suffix is bare.
  FxFileNameNumbers = 0;
  char name[kPathBytes] = "/x/Take";
  ASSERT_EQ(AppendFxSuffix(name, 0, 255), 1);
  EXPECT_STREQ(name, "/x/Take_FX.WAV");
}

TEST_F(ProjectFolders, EveryNumberTakenFailsInsteadOfReusingOne) {
  const std::string base = (dir / "Take").string();
  for (int i = 1; i <= 999; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "_FX%03d.WAV", i);
    testkit::writeFile(base + file, "");
  }
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", base.c_str());
  EXPECT_EQ(AppendFxSuffix(name, 0, 255), 0);
  EXPECT_EQ(std::string(name), base);
  // The effect file then goes to the central folder.
  ProjektInfo* p = waveProject(base + ".wav");
  char out[kPathBytes];
  ASSERT_EQ(MakeFxFileName(p, out, 0, 1, 0, nullptr, 255), 1);
  EXPECT_EQ(std::string(out).rfind(central, 0), 0u) << out;
}

TEST_F(ProjectFolders, UnwritableFoldersFallBackToTheOtherProjectThenTheCentralFolder) {
  const std::string missing = (dir / "gone/away").string();
  const std::string other = (dir / "other").string();
  fs::create_directories(other);
  ProjektInfo* p = waveProject(missing + "/Song.wav");
  ProjektInfo* o = waveProject(other + "/Other.wav");
  char out[kPathBytes];
  ASSERT_EQ(MakeFxFileName(p, out, 3, 1, 0, o, 255), 1);
  EXPECT_EQ(std::string(out), other + "/Song_FX003.WAV");
  // The other project's folder with this project's title.
  ASSERT_EQ(MakeFxFileName(p, out, 0, 0, 1, o, 255), 1);
  EXPECT_EQ(std::string(out), other + "/Song_FX001.WAV");
  // Neither can be written: central folder, "_" and the number.
  ASSERT_EQ(MakeFxFileName(p, out, 3, 1, 0, nullptr, 255), 1);
  EXPECT_EQ(std::string(out), central + flat(missing) + "_Song_3.wav");
  // Without strip arguments the central folder at once; no number: bare "_".
  ProjektInfo* q = waveProject(other + "/Take.wav");
  ASSERT_EQ(MakeFxFileName(q, out, 0, 0, 0, nullptr, 255), 1);
  EXPECT_EQ(std::string(out), central + flat(other) + "_Take_.wav");
}

TEST_F(ProjectFolders, StampedNamesCarryACleanDeviceNameAndTheTime) {
  FxFileNameStamps = 1;
  sampleStoreHooks().recordInputName = &scriptedInputName;
  char name[kPathBytes] = "/x/Take";
  ASSERT_EQ(AppendFxSuffix(name, 0, 0), 1);
  // '9' stands for any digit.
  const std::string shape = "/x/Take_FX_hw01_99-99-9999_99-99-99.WAV";
  const std::string got = name;
  ASSERT_EQ(got.size(), shape.size()) << got;
  for (size_t i = 0; i < shape.size(); ++i)
    EXPECT_TRUE(shape[i] == '9' ? std::isdigit(static_cast<unsigned char>(got[i])) != 0
                                : got[i] == shape[i])
        << got;
  // Input 255: no input, so the number decides.
  std::strcpy(name, "/x/Take");
  ASSERT_EQ(AppendFxSuffix(name, 5, 255), 1);
  EXPECT_STREQ(name, "/x/Take_FX005.WAV");
}

TEST_F(ProjectFolders, ReadOnlySourceNamesFromItsStoredNameOnly) {
  const std::string songs = (dir / "songs").string();
  fs::create_directories(songs);
  ProjektInfo* p = waveProject(songs + "/ignored.wav");
  p->pi_State |= 0x20;
  std::snprintf(p->pi_Name, kPathBytes, "../../Evil.mp3");
  char out[kPathBytes];
  ASSERT_EQ(MakeFxFileName(p, out, 0, 1, 0, nullptr, 255), 1);
  EXPECT_EQ(std::string(out), songs + "/Evil_FX001.WAV");
}

TEST_F(ProjectFolders, WaveModeVipAnswersForItsLinkedWaveProject) {
  ProjektInfo* wave = waveProject((dir / "Take.HDP").string());
  ProjektInfo* vip = AllocProjektRecord();
  projects.push_back(vip);
  vip->pi_Kind = kProjektKindVip;
  vip->pi_State = 0x4000000;
  std::strcpy(vip->pi_Path, "/songs/");
  std::strcpy(vip->pi_Name, "Take.VIP");
  EXPECT_STREQ(GetProjectFilePath(vip, 0), "/songs/Take.VIP");  // nothing linked
  sampleStoreHooks().linkedWaveProject = &scriptedLink;
  g_linked = wave;
  EXPECT_EQ(std::string(GetProjectFilePath(vip, 0)), (dir / "Take.HDP").string());
  vip->pi_State = 0;  // not in wave mode: its own file
  EXPECT_STREQ(GetProjectFilePath(vip, 0), "/songs/Take.VIP");
  g_linked = nullptr;
}

int g_clientWidth = 0;
int charWidth(FileNameWindow, const char* text) { return static_cast<int>(std::strlen(text)); }
int clientWidth(FileNameWindow) { return g_clientWidth; }
std::vector<std::string> g_items;
int itemCount(FileNameWindow) { return static_cast<int>(g_items.size()); }
int itemText(FileNameWindow, int i, char* out, int size) {
  return std::snprintf(out, size, "%s", g_items[i].c_str());
}
int scrollAndEdges() { return 20; }
int g_dropWidth = -1;
void setDropWidth(FileNameWindow, int width) { g_dropWidth = width; }

TEST(FileNameWindows, PathsAreShortenedFromTheLeftToFitTheWindow) {
  char path[kPathBytes] = "C:/alpha/beta/gamma/file.wav";
  FitPathToWindow(nullptr, path);  // nothing measures: unchanged
  EXPECT_STREQ(path, "C:/alpha/beta/gamma/file.wav");

  FileNameWindowHooks& h = fileNameWindowHooks();
  h.clientWidth = &clientWidth;
  h.textWidth = &charWidth;
  struct Row {
    int width;
    const char* path;
    const char* expected;
  } rows[] = {
      {100, "C:/alpha/beta/gamma/file.wav", "C:/alpha/beta/gamma/file.wav"},
      {27, "C:/alpha/beta/gamma/file.wav", "C:/.../beta/gamma/file.wav "},
      {22, "C:/alpha/beta/gamma/file.wav", "C:/.../gamma/file.wav "},
      {5, "C:/alpha/beta/gamma/file.wav", "C:/.../file.wav "},  // as short as it gets
      {12, "/home/u/take.wav", "/.../take.wav "},
  };
  for (const Row& row : rows) {
    g_clientWidth = row.width;
    std::snprintf(path, sizeof path, "%s", row.path);
    FitPathToWindow(nullptr, path);
    EXPECT_STREQ(path, row.expected) << row.width;
  }

  h.comboItemCount = &itemCount;
  h.comboItemText = &itemText;
  h.scrollBarAndEdges = &scrollAndEdges;
  h.setComboDropWidth = &setDropWidth;
  g_items = {"Line 1", "A longer device name", "x"};
  FitComboDropWidth(nullptr);
  EXPECT_EQ(g_dropWidth, 20 + 20);
  h = FileNameWindowHooks{};
}

uint32_t g_filled = 0;
int fillSolid(void*, const FillRectangle& r, uint32_t colour) {
  g_filled = colour;
  return r.right > r.left && r.bottom > r.top;
}

TEST(FileNameWindows, RectangleFillsNeedAContextARectangleAndTheWindowLayer) {
  int dc = 0;
  const FillRectangle rect{0, 0, 10, 10};
  EXPECT_EQ(FillRectWithColor(&dc, &rect, 0xFF), 0);  // no window layer
  fillRectHooks().fillSolid = &fillSolid;
  EXPECT_EQ(FillRectWithColor(nullptr, &rect, 0xFF), 0);
  EXPECT_EQ(FillRectWithColor(&dc, nullptr, 0xFF), 0);
  EXPECT_EQ(g_filled, 0u);
  EXPECT_EQ(FillRectWithColor(&dc, &rect, 0x123456), 1);
  EXPECT_EQ(g_filled, 0x123456u);
  fillRectHooks().fillSolid = nullptr;
}

}  // namespace

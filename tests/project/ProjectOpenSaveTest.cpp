// Opening and saving projects through the scripted requester, the "~"
// temporary, the dated copy, and the project lock across two processes.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "core/FileNames.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/Texts.h"
#include "project/ProjectFileMarkers.h"
#include "project/ProjectLock.h"
#include "project/ProjectOpenSave.h"
#include "tests/core/ScriptedFileRequester.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

namespace {

class OpenSaveTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    ResetFileRequesterState();
    setFileRequesterHook(&req);
    InstallProjectLockHooks();
    LoadIniSwitches((dir / "none.ini").c_str());  // the built-in values, loaded
    LoadIniTypedSettings((dir / "none.ini").c_str());
    SetIniValue(102, 0);
  }
  void TearDown() override {
    ProjectFileTest::TearDown();
    sampleStoreHooks().releaseProjectLock = nullptr;
    projectOpenSaveHooks() = ProjectOpenSaveHooks{};
    ResetIniSwitches();
    ResetFileRequesterState();
  }
  // A VIP saved once under dir/name with its lock taken as opening does.
  ProjektInfo* SavedVip(const char* name) {
    ProjektInfo* p = NewVip(2, 0, name);
    p->pi_HasFileName = 1;
    EXPECT_EQ(SaveProject(p, 0, 0, 1, 0), 1);
    return p;
  }
  ScriptedFileRequester req;
};

std::string Lock(const fs::path& project) {
  fs::path l = project;
  return l.replace_extension(".vi~").string();
}

}  // namespace

TEST_F(OpenSaveTest, SaveWritesTheTildeFileAndThenReplacesTheProjectFile) {
  ProjektInfo* p = NewVip(2, 0, "Song.vip");
  p->pi_HasFileName = 1;
  ASSERT_EQ(SaveProjectCommand(p), 1);
  EXPECT_EQ(LastProjectWritePath(), (dir / "Song.vip").string());  // new: the final name
  EXPECT_TRUE(req.queries.empty());
  EXPECT_EQ(p->pi_Changes, 0);
  const Bytes first = ReadBytes(dir / "Song.vip");

  p->pi_Length = 44100 * 7;
  p->pi_Changes = 3;
  ASSERT_EQ(SaveProjectCommand(p), 1);
  EXPECT_EQ(LastProjectWritePath(), (dir / "Song~.vip").string());
  EXPECT_FALSE(fs::exists(dir / "Song~.vip"));
  EXPECT_NE(ReadBytes(dir / "Song.vip"), first);
  EXPECT_EQ(p->pi_Changes, 0);

  // A failing write leaves the old file and no temporary behind, and the
  // project stays changed.
  const Bytes good = ReadBytes(dir / "Song.vip");
  p->pi_Length = 44100 * 9;
  p->pi_Changes = 1;
  projectFileWriteHooks().failAfterBytes = 100;
  EXPECT_EQ(SaveProjectCommand(p), 0);
  projectFileWriteHooks().failAfterBytes = -1;
  EXPECT_EQ(ReadBytes(dir / "Song.vip"), good);
  EXPECT_EQ(p->pi_Changes, 1);
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find('~'), std::string::npos) << e.path();
}

TEST_F(OpenSaveTest, UnnamedProjectAsksAndSaveAsMovesTheLock) {
  ProjektInfo* p = NewVip(1, 0, "NEW.VIP");
  req.queue(dir / "Named.vip");
  ASSERT_EQ(SaveProjectCommand(p), 1);  // no file name yet: save as
  ASSERT_EQ(req.queries.size(), 1u);
  EXPECT_EQ(req.queries[0].mode, FileRequesterQuery::Mode::Save);
  EXPECT_STREQ(p->pi_Name, "Named.VIP");
  EXPECT_TRUE(fs::exists(dir / "Named.VIP"));
  EXPECT_EQ(p->pi_HasFileName, 1);

  // Opened, it holds its lock; save as moves the lock to the new file.
  DeleteProjekt(p);
  projects.clear();
  ProjektInfo* o = OpenProjectFile((dir / "Named.VIP").c_str(), 0, 0, 0, kOpenQuiet);
  ASSERT_NE(o, nullptr);
  projects.push_back(o);
  EXPECT_TRUE(ProjectLockHeld(o->pi_LockFile));
  ASSERT_TRUE(fs::exists(Lock(dir / "Named.VIP")));
  const Bytes record = ReadBytes(Lock(dir / "Named.VIP"));
  ASSERT_EQ(record.size(), 200u);
  EXPECT_EQ(std::memcmp(record.data(), "PLKT", 4), 0);
  EXPECT_EQ(GetU32(record.data(), 4), 200u);
  char host[64] = {};
  gethostname(host, sizeof host);
  EXPECT_EQ(GetText(record.data(), 8, 64), std::string(host));
  EXPECT_EQ(GetText(record.data(), 72, 128), std::string(LoadTextById(179)));

  req.queue(dir / "Other.vip");
  char out[kPathBytes] = "";
  ASSERT_EQ(SaveProjectAs(o, 0, nullptr, nullptr, 0, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), (dir / "Other.VIP").string());
  EXPECT_FALSE(fs::exists(Lock(dir / "Named.VIP")));
  EXPECT_TRUE(fs::exists(Lock(dir / "Other.VIP")));
  EXPECT_STREQ(o->pi_Name, "Other.VIP");

  // Another open project's file is refused; closing drops the own lock.
  ProjektInfo* second = NewVip(1, 0, "Second.VIP");
  second->pi_HasFileName = 1;
  ASSERT_EQ(SaveProject(second, 0, 0, 1, 0), 1);
  req.queue(dir / "Other.VIP");
  EXPECT_EQ(SaveProjectAs(second, 0, nullptr, nullptr, 0, nullptr, 0), 0);
  EXPECT_STREQ(second->pi_Name, "Second.VIP");
  DeleteProjekt(o);
  projects.erase(std::find(projects.begin(), projects.end(), o));
  EXPECT_FALSE(fs::exists(Lock(dir / "Other.VIP")));
}

TEST_F(OpenSaveTest, DatedCopyKeepsTheProjectAndItsLock) {
  ProjektInfo* p = SavedVip("Song_12-24-2006_10-00-00.vip");
  char lockPath[kPathBytes];
  p->pi_LockFile =
      OpenProjectLock((dir / "Song_12-24-2006_10-00-00.vip").c_str(), lockPath, 0, nullptr);
  std::snprintf(p->pi_LockPath, sizeof p->pi_LockPath, "%s", lockPath);
  p->pi_Changes = 2;
  // The requester shows the stamped name; the user confirms it.
  struct Echo : FileRequesterHook {
    fs::path folder;
    FileRequesterQuery seen;
    FileRequesterAnswer ask(const FileRequesterQuery& q) override {
      seen = q;
      FileRequesterAnswer a;
      a.paths.push_back(folder / q.name);
      return a;
    }
  } echo;
  echo.folder = dir.path();
  setFileRequesterHook(&echo);
  char out[kPathBytes] = "";
  ASSERT_EQ(SaveProjectAs(p, 0, nullptr, nullptr, kSaveAsDateStamp, out, sizeof out), 1);
  setFileRequesterHook(&req);
  const std::string name = fs::path(out).filename().string();
  EXPECT_EQ(name.rfind("Song_", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string("Song_01-01-2000_00-00-00.VIP").size()) << name;
  EXPECT_TRUE(fs::exists(out));
  EXPECT_STREQ(p->pi_Name, "Song_12-24-2006_10-00-00.vip");
  EXPECT_EQ(p->pi_Changes, 2);
  EXPECT_TRUE(fs::exists(lockPath));
  EXPECT_FALSE(fs::exists(Lock(out)));
  ReleaseProjectLock(p);

  const std::tm when = [] {
    std::tm t{};
    t.tm_year = 107, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 9, t.tm_min = 8, t.tm_sec = 7;
    return t;
  }();
  struct Row {
    const char* in;
    bool dayFirst;
    const char* out;
  } rows[] = {
      {"Song_12-24-2006_10-00-00.vip", false, "Song_03-05-2007_09-08-07.vip"},
      {"Song.vip", true, "Song_05-03-2007_09-08-07.vip"},
      {"ExactlyTwentyChars__.vip", false, "ExactlyTwentyChars___03-05-2007_09-08-07.vip"},
      {"A_1234567890123456-9.vip", false, "A_1234567890123456-9_03-05-2007_09-08-07.vip"},
  };
  for (const Row& r : rows) EXPECT_EQ(DateStampedName(r.in, when, r.dayFirst), r.out) << r.in;
}

TEST_F(OpenSaveTest, OpeningIdentifiesTheFileAndRefusesOthers) {
  testkit::writeFile(dir / "junk.vip", "not a project at all");
  const size_t before = ui.records().size();
  EXPECT_EQ(OpenProjectFile((dir / "junk.vip").c_str(), 0, 0, 0, 0), nullptr);
  ASSERT_GT(ui.records().size(), before);
  EXPECT_NE(ui.records().back().text.find("Falsches Datei-Format"), std::string::npos);
  EXPECT_FALSE(fs::exists(Lock(dir / "junk.vip")));
  EXPECT_EQ(OpenProjectFile((dir / "none.vip").c_str(), 0, 0, 0, kOpenNoReport), nullptr);
  EXPECT_EQ(ui.records().size(), before + 1);

  ProjektInfo* p = SavedVip("Peek.VIP");
  EXPECT_EQ(CheckFile((dir / "Peek.VIP").c_str()), kFileKindRiffProject);
  EXPECT_EQ(PeekProjectFileHeader((dir / "Peek.VIP").c_str(), 1), 2);
  (void)p;
}

// A stale lock (no holder) is replaced without a question; a lock record
// too short for its size field gives the short question.
TEST_F(OpenSaveTest, StaleAndShortLockFiles) {
  SavedVip("Stale.VIP");
  testkit::writeFile(Lock(dir / "Stale.VIP"), "PLKT");
  SetIniValue(102, 1);
  ProjektInfo* o = OpenProjectFile((dir / "Stale.VIP").c_str(), 0, 0, 0, kOpenQuiet);
  ASSERT_NE(o, nullptr);
  projects.push_back(o);
  EXPECT_EQ(ReadBytes(Lock(dir / "Stale.VIP")).size(), 200u);
  EXPECT_EQ(ui.unanswered(), 0u);

  // Held by o: a second attempt with a short record asks the short text.
  testkit::writeFile(Lock(dir / "Stale.VIP"), "PLK");
  ui.queueRequesterAnswer(1);  // "&Abbruch"
  int declined = 0;
  char lockPath[kPathBytes];
  EXPECT_EQ(OpenProjectLock((dir / "Stale.VIP").c_str(), lockPath, 1, &declined), nullptr);
  EXPECT_EQ(declined, 1);
  EXPECT_EQ(ui.records().back().text,
            "The project: " + (dir / "Stale.VIP").string() + " is already opened.");
}

// Two program processes: the second sees the project held, is warned, and
// after "Continue" closing it leaves the first one's lock file alone.
TEST_F(OpenSaveTest, SecondProcessSeesTheProjectHeldAndKeepsTheOthersLock) {
  ProjektInfo* first = SavedVip("Shared.VIP");
  DeleteProjekt(first);
  projects.clear();
  ProjektInfo* held = OpenProjectFile((dir / "Shared.VIP").c_str(), 0, 0, 0, kOpenQuiet);
  ASSERT_NE(held, nullptr);
  projects.push_back(held);
  const std::string lock = Lock(dir / "Shared.VIP");
  ASSERT_TRUE(fs::exists(lock));
  const Bytes record = ReadBytes(lock);

  SetIniValue(102, 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second program: asked, it continues, then closes the project.
    ui.queueRequesterAnswer(0);  // "&Weiter"
    ProjektInfo* again = OpenProjectFile((dir / "Shared.VIP").c_str(), 0, 0, 0, kOpenQuiet);
    int code = 0;
    if (!again) code |= 1;
    if (again && ProjectLockHeld(again->pi_LockFile)) code |= 2;
    const auto recs = ui.records();
    bool asked = false;
    char host[64] = {};
    gethostname(host, sizeof host);
    for (const auto& r : recs)
      if (r.text.find("is already opened by user: " + std::string(host)) != std::string::npos)
        asked = true;
    if (!asked) code |= 4;
    if (again) DeleteProjekt(again);
    if (!fs::exists(lock)) code |= 8;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 not opened, 2 held twice, 4 not asked, 8 lock deleted";
  EXPECT_EQ(ReadBytes(lock), record);

  // With the warning off the second attempt opens without a question.
  SetIniValue(102, 0);
  const size_t before = ui.records().size();
  char lockPath[kPathBytes];
  void* h = OpenProjectLock((dir / "Shared.VIP").c_str(), lockPath, 1, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(ProjectLockHeld(h));
  EXPECT_EQ(ui.records().size(), before);
  FreeProjectLockHandle(h);

  DeleteProjekt(held);
  projects.clear();
  EXPECT_FALSE(fs::exists(lock));
}

TEST_F(OpenSaveTest, VipWithoutAnyAudioAsksBeforeSaving) {
  ProjektInfo* p = NewVip(1, 0, "Empty.VIP");
  p->pi_HasFileName = 1;
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
  e->ple_EndZeit = 100;
  ListAddTail(&TrackAt(p, 0)->si_Objects, &e->ple_Node, &TrackAt(p, 0)->si_ObjectCount, 0);
  EXPECT_EQ(SaveVipProject(p, 0, nullptr, 0), 0);  // silent: refused
  EXPECT_FALSE(fs::exists(dir / "Empty.VIP"));
  ui.queueRequesterAnswer(1);  // "&Abbruch"
  EXPECT_EQ(SaveVipProject(p, 1, nullptr, 0), 0);
  EXPECT_NE(ui.records().back().text.find("No physical project"), std::string::npos);
  ui.queueRequesterAnswer(0);  // "&Weiter"
  EXPECT_EQ(SaveVipProject(p, 1, nullptr, 0), 1);
  EXPECT_TRUE(fs::exists(dir / "Empty.VIP"));
}

TEST_F(OpenSaveTest, OutsideFolderNoticeDetailsKeepTheProjectChanged) {
  testkit::WavSpec spec;
  spec.channels = 1;
  spec.frames = 1000;
  testkit::writeWav(dir / "Other" / "take.wav", spec);
  ProjektInfo* w = nullptr;
  {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Tracks = 1;
    r.np_Length = 1000;
    r.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiMono;
    std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "take.wav");
    r.np_Name = "take.wav";
    const std::string f = (dir / "Other").string();
    r.np_Folder = f.c_str();
    w = GlobalNewProjekt(&r);
  }
  ASSERT_NE(w, nullptr);
  fs::create_directories(dir / "Song");
  ProjektInfo* p = NewVip(1, 0, "Song.VIP");
  std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s/", (dir / "Song").c_str());
  p->pi_HasFileName = 1;
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
  e->ple_Project = w;
  e->ple_Sample = TrackAt(w, 0);
  e->ple_EndZeit = e->ple_SourceEnd = 1000;
  LockSample(e->ple_Sample);
  ListAddTail(&TrackAt(p, 0)->si_Objects, &e->ple_Node, &TrackAt(p, 0)->si_ObjectCount, 0);
  MainSettings.Flags6 |= 32;
  p->pi_Changes = 1;
  ui.queueRequesterAnswer(1);  // "Details"
  EXPECT_EQ(SaveProject(p, 1, 1, 0, 0), 0);
  EXPECT_TRUE(fs::exists(dir / "Song" / "Song.VIP"));
  EXPECT_EQ(p->pi_Changes, 1);
  EXPECT_NE(ui.records().back().text.find("außerhalb des Projektordners"), std::string::npos);
  // Shown once per project.
  const size_t asked = ui.records().size();
  EXPECT_EQ(SaveProject(p, 1, 1, 0, 0), 1);
  EXPECT_EQ(ui.records().size(), asked);
  DeleteProjekt(p);
  projects.clear();
  if (IsWaveProject(w)) DeleteProjekt(w);
  MainSettings.Flags6 &= ~32;
}

namespace {
std::vector<ProjektInfo*> g_stubSources;
ProjektInfo* StubSource(const char*, int, ProjektInfo*, int*) {
  g_stubSources.push_back(AllocProjektRecord());
  return g_stubSources.back();
}
}  // namespace

// A project moved by hand: its sources in the new folder are taken, and the
// notice says so once the user has not switched it off.
TEST_F(OpenSaveTest, MovedProjectShowsTheChangedPathNotice) {
  testkit::writeFile(dir / "Audio" / "Drum.hdp", "x");
  uint8_t entry[kFileEntryBytes];
  PackFileEntry("/old/place/Audio", "Drum.hdp", 0, "", entry);
  Rec header(440);
  header.i64(0, 44100).i32(8, 1).i32(16, 44100).i32(20, 0x0002010A).i32(384, 10017).i32(432, 5);
  header.text(76, "/old/place/M.VIP");
  WriteBytes(dir / "M.VIP",
             Form(Cat({Chunk("SVIP", header),
                       List("phys", Chunk("file", Bytes(entry, entry + kFileEntryBytes)))})));
  projectFileReadHooks().openSource = StubSource;
  MainSettings.Flags6 &= ~128;
  ui.queueRequesterAnswer(0);  // "OK"
  ProjektInfo* p = OpenProjectFile((dir / "M.VIP").c_str(), 0, 0, 0, kOpenQuiet | kOpenNoLock);
  ASSERT_NE(p, nullptr);
  projects.push_back(p);
  bool shown = false;
  for (const auto& r : ui.records())
    shown |= r.text.find("wurde manuell verändert") != std::string::npos;
  EXPECT_TRUE(shown);
  DeleteProjekt(p);
  projects.clear();
  for (ProjektInfo* w : g_stubSources) FreeProjektRecord(w);
  g_stubSources.clear();
}

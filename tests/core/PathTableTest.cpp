#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "tests/core/UserFolders.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

class PathTable : public ::testing::Test {
 protected:
  void SetUp() override {
    content = folders.root() / "content";
    data = folders.root() / "userdata";
    fs::create_directories(content);
    fs::create_directories(data);
    testkit::writeFile(folders.program() / "Install.cfg",
                       "[install]\r\nUserContentPath=" + content.string() +
                           "\r\nUserDataPath=" + data.string() + "\\\r\nregkey=Studio\r\n");
    ResetPathTableFolders();
    saved = MainSettings;
  }
  void TearDown() override {
    MainSettings = saved;
    SetMountTableFile({});
  }
  std::string path(int id, ProjektInfo* p = nullptr, const char* given = nullptr) {
    char out[kPathBytes];
    GetPathById(id, out, sizeof out, p, given);
    return out;
  }
  testkit::UserFolders folders;
  fs::path content, data;
  ProgramSettings saved;
};

// A SystemBase with a virtual project list, for the project-dependent ids.
struct ProjectList {
  ProjectList() {
    previous = SysBase;
    std::memset(&base, 0, sizeof base);
    ListInitRaw(&base.sb_PLProjekts, &base.sb_PLProjektCount);
    ListInitRaw(&base.sb_Projekts, &base.sb_ProjektCount);
    SysBase = &base;
  }
  ~ProjectList() {
    for (ProjektInfo* p : {vip, wave})
      if (p) {
        ListRemove(&p->pi_Node, nullptr, -2);
        FreeProjektRecord(p);
      }
    SysBase = previous;
  }
  ProjektInfo* addVip(const std::string& folder) {
    vip = AllocProjektRecord();
    vip->pi_Kind = kProjektKindVip;
    std::snprintf(vip->pi_Path, kPathBytes, "%s", folder.c_str());
    ListAddTail(&base.sb_PLProjekts, &vip->pi_Node, nullptr, -2);
    return vip;
  }
  SystemBase base;
  SystemBase* previous;
  ProjektInfo* vip = nullptr;
  ProjektInfo* wave = nullptr;
};

TEST_F(PathTable, FixedIdsResolveBelowTheConfiguredFolders) {
  const std::string C = content.string() + "/", D = data.string() + "/";
  const std::string P = folders.program().string() + "/";
  struct Row {
    int id;
    std::string expected;
  } rows[] = {
      {46, P},
      {57, C + "crash.log"},
      {68, D},  // "Audio\" loses its first part below a configured data folder
      {82, D + "ProjectFiles/"},
      {83, D + "FTP/"},
      {84, D + "RAP/"},
      {89, C + "corvadyne.ini"},
      {90, C + "crm.ini"},
      {91, C + "crm.dat"},
      {73, P + "Install.cfg"},
      {118, P + "bitmaps/"},
      {125, P + "bitmaps/ririd.4.0/"},
  };
  for (const Row& r : rows) EXPECT_EQ(path(r.id), r.expected) << "id " << r.id;
  EXPECT_EQ(path(200), "");  // unused ids
  EXPECT_EQ(path(-1), "");
  std::string s;
  GetUserContentPathString(s, "Synth\\Pads");
  EXPECT_EQ(s, C + "Synth/Pads");
}

TEST_F(PathTable, WithoutInstallCfgTheUserFoldersAreTheDataFolder) {
  fs::remove(folders.program() / "Install.cfg");
  ResetPathTableFolders();
  const std::string user = folders.data().string() + "/";
  EXPECT_EQ(path(68), user + "Audio/");
  EXPECT_EQ(path(83), user + "Audio/FTP/");
  EXPECT_EQ(path(90), user + "crm.ini");
  EXPECT_EQ(path(89), folders.config().string() + "/corvadyne.ini");
  // Shipped files: from the program folder while C has none.
  testkit::writeFile(folders.program() / "fx-preset" / "Metronom1.wav", "click");
  EXPECT_EQ(path(86), (folders.program() / "fx-preset" / "Metronom1.wav").string());
  testkit::writeFile(folders.data() / "fx-preset" / "Metronom1.wav", "mine");
  EXPECT_EQ(path(86), user + "fx-preset/Metronom1.wav");
  EXPECT_EQ(path(81), user + "fx-preset/");
  EXPECT_STREQ(GetPathById(83), (user + "Audio/FTP/").c_str());  // the short form
}

TEST_F(PathTable, VirtualProjectsOverrideRememberedFolders) {
  ProjectList list;
  const std::string own = (folders.root() / "songs").string() + "/";
  ProjektInfo* vip = list.addVip(own);
  std::snprintf(MainSettings.ImportDirectory, kPathBytes, "/imports/");
  std::snprintf(MainSettings.OutputDirectoryName, kPathBytes, "/mixes/");
  EXPECT_EQ(path(17, vip), own);             // the project's folder, not the temporary one
  EXPECT_EQ(path(17), data.string() + "/");  // without it: the temporary data folder
  EXPECT_EQ(path(5, vip), "/imports/");      // ids 3 to 11 keep the global folder
  EXPECT_EQ(path(30), "");
  EXPECT_EQ(path(2, nullptr, "/given/"), "/given/");

  SetPathById(29, vip, "/elsewhere/");
  EXPECT_NE(vip->pi_Flags & kPiFlagOutputFolderDiffers, 0u);
  EXPECT_EQ(path(29, vip), "/elsewhere/");
  SetPathById(29, vip, own.c_str());
  EXPECT_EQ(vip->pi_Flags & kPiFlagOutputFolderDiffers, 0u);
  EXPECT_EQ(path(29, vip), own);
  EXPECT_STREQ(MainSettings.OutputDirectoryName, "/elsewhere/");

  SetPathById(43, vip, "/takes/");
  EXPECT_EQ(path(43, vip), "/takes/");
  EXPECT_STREQ(MainSettings.RecordDirectory, saved.RecordDirectory);
  SetPathById(12, vip, "/not-stored/");
  EXPECT_STREQ(MainSettings.HDDirectory, saved.HDDirectory);
  SetPathById(12, nullptr, "/hd/");
  EXPECT_EQ(path(12), "/hd/");
}

TEST_F(PathTable, FoldersOnACdRomMountGiveTheTemporaryDataFolder) {
  testkit::writeFile(folders.root() / "mounts",
                     "/dev/sda1 / ext4 rw 0 0\n"
                     "/dev/sr0 /media/My\\040Disc iso9660 ro 0 0\n"
                     "/dev/sr1 /media/dvd udf ro 0 0\n"
                     "/dev/sdb1 /media/dvdrw ext4 rw 0 0\n");
  SetMountTableFile(folders.root() / "mounts");
  EXPECT_TRUE(IsPathOnCdRom("/media/My Disc/Audio"));
  EXPECT_TRUE(IsPathOnCdRom("/media/dvd"));
  EXPECT_FALSE(IsPathOnCdRom("/media/dvdrw/x"));  // a prefix is not a mount
  EXPECT_FALSE(IsPathOnCdRom("/home/x"));
  std::snprintf(MainSettings.ImportDirectory, kPathBytes, "/media/My Disc/Audio/");
  EXPECT_EQ(path(1), data.string() + "/");
  std::snprintf(MainSettings.VipDirectory, kPathBytes, "/media/dvd/songs/");
  EXPECT_EQ(path(33), "/media/dvd/songs/");  // the virtual-project folder is not checked
}

TEST_F(PathTable, FilterTextFollowsTheProjectsFormat) {
  EXPECT_EQ(GetProjectKindFilterTextId(nullptr), 21265);
  ProjectList list;
  ProjektInfo* vip = list.addVip("/songs/");
  EXPECT_EQ(GetProjectKindFilterTextId(vip), 21264);
  ProjektInfo* gone = AllocProjektRecord();
  vip->pi_LinkedWave = gone;  // linked, but no longer loaded
  EXPECT_EQ(GetProjectKindFilterTextId(vip), 21265);
  vip->pi_LinkedWave = nullptr;
  struct Row {
    uint32_t flags;
    int id;
  } rows[] = {{8 | 0x80000000u, 361},
              {0x80000002u, 672},
              {0x8000002, 19403},
              {0x2000002, 19410},
              {0x800002, 21432},
              {0x200002, 19417},
              {1, 21263},
              {3, 21265},
              {2, 21265}};
  for (const Row& r : rows) {
    gone->pi_Flags = r.flags;
    EXPECT_EQ(GetProjectKindFilterTextId(gone), r.id) << std::hex << r.flags;
  }
  FreeProjektRecord(gone);
}

TEST_F(PathTable, StaticBufferBelongsToTheCallingThread) {
  const char* mine = GetPathByIdStatic(57);
  std::string other;
  std::thread t([&] { other = GetPathByIdStatic(91); });
  t.join();
  EXPECT_EQ(std::string(mine), content.string() + "/crash.log");
  EXPECT_EQ(other, content.string() + "/crm.dat");
}

}  // namespace

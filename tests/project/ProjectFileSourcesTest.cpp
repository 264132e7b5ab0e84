// The source list of virtual project files: the search for moved and
// missing sources and the missing-file list on reading and writing.
#include "project/ProjectFileMarkers.h"
#include "tests/project/ProjectFileFixture.h"

namespace {

std::vector<std::string> g_opened;
std::vector<ProjektInfo*> g_sources;

ProjektInfo* OpenSource(const char* path, int, ProjektInfo*, int*) {
  g_opened.push_back(path);
  ProjektInfo* w = AllocProjektRecord();
  g_sources.push_back(w);
  return w;
}

Bytes FileEntry(const std::string& folder, const std::string& name, const std::string& audio = "") {
  uint8_t b[kFileEntryBytes];
  PackFileEntry(folder.c_str(), name.c_str(), 0, audio.c_str(), b);
  return Chunk("file", Bytes(b, b + kFileEntryBytes));
}

Rec Header(const std::string& savedPath = "") {
  Rec r(440);
  r.i64(0, 44100 * 300).i32(8, 1).i32(16, 44100).i32(20, 0x0002010A).i32(384, 10017).i32(432, 5);
  r.text(76, savedPath.c_str());
  return r;
}

size_t Requesters(const testkit::ScriptedUiHook& ui) {
  size_t n = 0;
  for (const auto& r : ui.records())
    n += r.kind == testkit::ScriptedUiHook::Record::Kind::Requester;
  return n;
}

}  // namespace

class ProjectFileSources : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    g_opened.clear();
    projectFileReadHooks().openSource = OpenSource;
  }
  void TearDown() override {
    for (ProjektInfo* w : g_sources) FreeProjektRecord(w);
    g_sources.clear();
    ProjectFileTest::TearDown();
  }
  void Touch(const std::string& relative) { testkit::writeFile(dir / relative, "x"); }
};

TEST_F(ProjectFileSources, StoredWindowsPathIsFoundInASubFolderWithoutAsking) {
  Touch("Audio/Drum.hdp");
  WriteBytes(
      dir / "S.VIP",
      Form(Cat({Chunk("SVIP", Header()), List("phys", FileEntry("C:\\Alt\\Other", "Drum.hdp"))})));
  ProjektInfo* p = Read(dir / "S.VIP");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0], (dir / "Audio/Drum.hdp").string());
  EXPECT_EQ(Requesters(ui), 0u);
  EXPECT_EQ(g_sources[0]->pi_SourceNumber, 0);
  EXPECT_GT(p->pi_Changes, 0);  // the project now refers to another place
  EXPECT_TRUE(MissingSourceList().empty());
}

TEST_F(ProjectFileSources, NamesAreMatchedWithoutCaseAndMovedProjectsTakeTheirSources) {
  Touch("Audio/Drum.hdp");
  const std::string storedFolder = (dir / "AUDIO").string();
  WriteBytes(
      dir / "C.VIP",
      Form(Cat({Chunk("SVIP", Header()), List("phys", FileEntry(storedFolder, "drum.HDP"))})));
  ASSERT_NE(Read(dir / "C.VIP"), nullptr);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0], (dir / "Audio/Drum.hdp").string());

  g_opened.clear();
  uint32_t options = 0;
  WriteBytes(dir / "M.VIP", Form(Cat({Chunk("SVIP", Header("/old/place/M.VIP")),
                                      List("phys", FileEntry("/old/place/Audio", "Drum.hdp"))})));
  ASSERT_NE(Read(dir / "M.VIP", &options), nullptr);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0], (dir / "Audio/Drum.hdp").string());
  EXPECT_TRUE(options & kReadMovedSourceFound);
}

TEST_F(ProjectFileSources, SkipAllKeepsEveryMissingSourceAsStored) {
  ui.queueRequesterAnswer(1);  // "Alle überspringen"
  WriteBytes(dir / "G.VIP",
             Form(Cat({Chunk("SVIP", Header()),
                       List("phys", Cat({FileEntry("C:\\Alt", "Gone.hdp", "C:\\Alt\\Gone.wav"),
                                         FileEntry("D:\\x\\..\\y", "..\\Also.hdp")}))})));
  uint32_t options = 0;
  ProjektInfo* p = Read(dir / "G.VIP", &options);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(g_opened.empty());
  EXPECT_EQ(Requesters(ui), 1u);
  EXPECT_TRUE(options & kReadSkipAllMissing);
  const auto& missing = MissingSourceList();
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].path, "C:\\Alt\\Gone.wav");
  EXPECT_EQ(missing[0].number, 0);
  EXPECT_EQ(missing[1].path, "D:\\x\\..\\y/..\\Also.hdp");
  EXPECT_EQ(missing[1].number, 1);
}

TEST_F(ProjectFileSources, ChosenFolderIsRememberedForTheNextMissingSource) {
  Touch("Elsewhere/A.hdp");
  Touch("Elsewhere/B.hdp");
  ui.queueRequesterAnswer(0);  // "Suchen"
  ui.queueFileAnswer({dir / "Elsewhere/A.hdp"});
  WriteBytes(dir / "Proj/R.VIP",
             Form(Cat({Chunk("SVIP", Header()),
                       List("phys", Cat({FileEntry("/nowhere/Audio", "A.hdp"),
                                         FileEntry("/nowhere/Audio", "B.hdp")}))})));
  ASSERT_NE(Read(dir / "Proj/R.VIP"), nullptr);
  EXPECT_EQ(Requesters(ui), 1u);
  ASSERT_EQ(g_opened.size(), 2u);
  EXPECT_EQ(g_opened[1], (dir / "Elsewhere/B.hdp").string());
  EXPECT_EQ(g_sources[1]->pi_SourceNumber, 1);
}

TEST_F(ProjectFileSources, MissingSourcesStillUsedAreWrittenWithNewNumbers) {
  MissingSourceList() = {{"/gone/One.wav", 0}, {"C:\\Audio\\Two.hdp", 1}};
  ProjektInfo* p = NewVip(1);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_SourceIndex = 2;  // refers to the second missing source
  SampleInfo* t = TrackAt(p, 0);
  ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
  const auto path = dir / "W.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  FreePlayList(&t->si_Objects, &t->si_ObjectCount, 0);
  EXPECT_EQ(MissingSourceList()[0].number, -1);
  EXPECT_EQ(MissingSourceList()[1].number, 0);
  const Bytes b = ReadBytes(path);
  const char phys[] = "phys";
  const auto at = std::search(b.begin(), b.end(), phys, phys + 4) - b.begin();
  ASSERT_EQ(GetI32(b.data(), static_cast<size_t>(at) - 4), 4 + 8 + 520);  // one entry
  uint8_t expected[kFileEntryBytes];
  PackFileEntry("C:\\Audio", "Two.hdp", 0, "C:\\Audio\\Two.hdp", expected);
  EXPECT_TRUE(std::equal(expected, expected + kFileEntryBytes, b.begin() + at + 12));
  EXPECT_EQ(GetText(expected, 0, 130), "C:\\Audio");
}

TEST_F(ProjectFileSources, OnlyUsedWaveProjectsAreListedAndNumbered) {
  auto wave = [&](const char* name) {
    NewProjektParams r;
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_SampleFlags = kSiRam | kSiMono;
    r.np_Name = name;
    r.np_Folder = dir.path().c_str();
    ProjektInfo* w = GlobalNewProjekt(&r);
    projects.push_back(w);
    return w;
  };
  ProjektInfo* unused = wave("Unused.rap");
  ProjektInfo* used = wave("Used.rap");
  ASSERT_NE(unused, nullptr);
  ASSERT_NE(used, nullptr);
  ProjektInfo* p = NewVip(1);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_Project = used;
  e->ple_Sample = TrackAt(used, 0);  // an object plays one channel of its source
  SampleInfo* t = TrackAt(p, 0);
  ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
  const auto path = dir / "Uses.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  ListRemove(&e->ple_Node, &t->si_ObjectCount, -2);
  e->ple_Project = nullptr;
  e->ple_Sample = nullptr;
  FreePlayListEntry(e, 0);
  EXPECT_EQ(unused->pi_SourceNumber, -1);
  EXPECT_EQ(used->pi_SourceNumber, 0);
  const Bytes b = ReadBytes(path);
  const char phys[] = "phys";
  const auto at = std::search(b.begin(), b.end(), phys, phys + 4) - b.begin();
  ASSERT_EQ(GetI32(b.data(), static_cast<size_t>(at) - 4), 4 + 8 + 520);
  EXPECT_EQ(GetText(b.data(), static_cast<size_t>(at) + 12 + 130, 128), used->pi_Name);
  EXPECT_EQ(GetI16(b.data(), static_cast<size_t>(at) + 12 + 258), 1);  // a RAM wave project
}

// Registration of the document types with the desktop, checked with the
// desktop's own tools in a temporary tree that stands in for the user's
// XDG folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "app/DocTemplate.h"
#include "app/ShellRegistration.h"
#include "tests/kit/TestKit.h"

namespace fs = std::filesystem;

namespace {

// Points the XDG variables at a temporary tree for one test.
class XdgTree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                          "XDG_CACHE_HOME"}) {
      const char* old = std::getenv(v);
      saved.push_back({v, old ? std::string(old) : std::string(), old != nullptr});
    }
    ::setenv("HOME", (tree / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (tree / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (tree / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (tree / "cache").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (tree / "system").c_str(), 1);
  }
  void TearDown() override {
    for (const Saved& s : saved) {
      if (s.set)
        ::setenv(s.name, s.value.c_str(), 1);
      else
        ::unsetenv(s.name);
    }
  }
  std::vector<std::string> env() const {
    return {"env",
            "HOME=" + (tree / "home").string(),
            "XDG_DATA_HOME=" + (tree / "data").string(),
            "XDG_CONFIG_HOME=" + (tree / "config").string(),
            "XDG_CACHE_HOME=" + (tree / "cache").string(),
            "XDG_DATA_DIRS=" + (tree / "data").string() + ":/usr/share",
            "XDG_CURRENT_DESKTOP=X-Generic"};
  }
  std::set<std::string> filesInTree() const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(tree.path()))
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), tree.path()).string());
    return out;
  }
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved;
  testkit::TempDir tree;
};

TEST(DocStrings, PartsAreSeparatedByLineFeeds) {
  const char* doc = "\nProject\nNew\nFilter (*.x)\n.x\ncorvadyne.X\nX files";
  struct Case {
    int index;
    bool ok;
    const char* part;
  } cases[] = {{0, true, ""},      {1, true, "Project"},     {4, true, ".x"},
               {5, true, "corvadyne.X"}, {6, true, "X files"}, {7, false, ""},
               {-1, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::string out = "stale";
    EXPECT_EQ(GetDocStringPart(nullptr, out, c.index, doc), c.ok);
    EXPECT_EQ(out, c.part);
  }
  // Without a document string the template's own string is used.
  CCorMultiDocTemplate docTemplate(kProjectTemplateResource);
  std::string ext;
  ASSERT_TRUE(GetDocStringPart(&docTemplate, ext, 4, nullptr));
  EXPECT_EQ(ext, ".hdp");
  EXPECT_EQ(MimeTypeForTypeId("corvadyne.VirtualProject"), "application/x-corvadyne-virtualproject");
}

TEST_F(XdgTree, EmptyTypeIdsAreSkippedAndRepeatedCommitsWriteNothing) {
  TESTKIT_REQUIRE_TOOL("update-mime-database");
  ShellRegistration reg("/opt/corvadyne bin/corvadyne");
  reg.RegisterShellFileType(nullptr, "\nA\nA\nA\n.a\n\nno id");
  reg.RegisterShellFileType(nullptr, "\nB\nB\nB\n.b\ncorvadyne.B\n");
  ASSERT_EQ(reg.types().size(), 1u);
  EXPECT_EQ(reg.types()[0].typeName, "corvadyne.B") << "an empty name becomes the id";
  ASSERT_TRUE(reg.commit());
  EXPECT_TRUE(reg.wroteFiles());
  EXPECT_NE(reg.desktopEntryText().find("Exec=\"/opt/corvadyne bin/corvadyne\" %F\n"),
            std::string::npos);
  const auto stamp = fs::last_write_time(reg.mimePackageFile());
  const auto cache = fs::last_write_time(tree / "data/mime/mime.cache");
  ShellRegistration again("/opt/corvadyne bin/corvadyne");
  again.RegisterShellFileType(nullptr, "\nB\nB\nB\n.b\ncorvadyne.B\n");
  ASSERT_TRUE(again.commit());
  EXPECT_FALSE(again.wroteFiles());
  EXPECT_EQ(fs::last_write_time(reg.mimePackageFile()), stamp);
  EXPECT_EQ(fs::last_write_time(tree / "data/mime/mime.cache"), cache) << "no rebuild";
}

TEST_F(XdgTree, AnExtensionOfAnotherTypeStaysWithIt) {
  testkit::writeFile(tree / "system/mime/globs2", "50:text/x-other:*.b\n");
  ShellRegistration reg("/usr/bin/corvadyne");
  reg.RegisterShellFileType(nullptr, "\nB\nB\nB\n.b\ncorvadyne.B\nB");
  ASSERT_EQ(reg.types().size(), 1u);
  EXPECT_FALSE(reg.types()[0].ownsExtension);
  EXPECT_EQ(reg.mimePackageText().find("glob"), std::string::npos);
}

#ifdef CORVADYNE_PROGRAM
TEST_F(XdgTree, RegisterSwitchWritesValidFilesAndKeepsOtherDefaults) {
  TESTKIT_REQUIRE_TOOL("desktop-file-validate");
  TESTKIT_REQUIRE_TOOL("xdg-mime");
  TESTKIT_REQUIRE_TOOL("update-mime-database");
  // Another application is already the default for the hybrid projects.
  testkit::writeFile(tree / "data/applications/other.desktop",
                     "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %F\n");
  testkit::writeFile(tree / "config/mimeapps.list",
                     "[Default Applications]\napplication/x-corvadyne-hybridproject=other.desktop\n");
  std::vector<std::string> run = env();
  run.push_back("QT_QPA_PLATFORM=offscreen");
  run.push_back(CORVADYNE_PROGRAM);
  run.push_back("-register");
  const testkit::ToolResult r = testkit::runTool(run);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("running without a display"), std::string::npos) << "no window";

  const fs::path desktop = tree / "data/applications/corvadyne.desktop";
  ASSERT_TRUE(fs::exists(desktop));
  testkit::expectTool({"desktop-file-validate", desktop.string()});
  const std::string entry = testkit::readFile(desktop);
  EXPECT_NE(entry.find(" %F\n"), std::string::npos);
  EXPECT_NE(entry.find("MimeType=application/x-corvadyne-waveproject;"
                       "application/x-corvadyne-hybridproject;"
                       "application/x-corvadyne-virtualproject;"),
            std::string::npos)
      << entry;

  testkit::writeFile(tree / "song.vip", "");
  auto query = [&](std::vector<std::string> args) {
    std::vector<std::string> q = env();
    q.push_back("xdg-mime");
    q.insert(q.end(), args.begin(), args.end());
    testkit::ToolResult t = testkit::runTool(q);
    while (!t.output.empty() && (t.output.back() == '\n' || t.output.back() == ' '))
      t.output.pop_back();
    return t.output;
  };
  EXPECT_EQ(query({"query", "filetype", (tree / "song.vip").string()}),
            "application/x-corvadyne-virtualproject");
  EXPECT_EQ(query({"query", "default", "application/x-corvadyne-virtualproject"}),
            "corvadyne.desktop");
  EXPECT_EQ(query({"query", "default", "application/x-corvadyne-hybridproject"}),
            "other.desktop");

  // Only the XDG files and the program's own settings folder were written.
  for (const std::string& f : filesInTree()) {
    SCOPED_TRACE(f);
    const bool expected = f.rfind("data/applications/", 0) == 0 || f.rfind("data/mime/", 0) == 0 ||
                          f == "config/mimeapps.list" || f.rfind("config/Orvanta/", 0) == 0 ||
                          f == "song.vip" || f.rfind("cache/", 0) == 0;
    EXPECT_TRUE(expected);
  }
  // "-unregister" ends at once and writes nothing.
  const auto before = filesInTree();
  run.back() = "-unregister";
  EXPECT_EQ(testkit::runTool(run).exitCode, 0);
  EXPECT_EQ(filesInTree(), before);
}
#endif

}  // namespace

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/InfoZip.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

struct LibrariesBack {
  ~LibrariesBack() { SetZipLibrariesMissing(false, false); }
};

TEST(InfoZip, PackedArchivePassesUnzipAndUnpacksWhatMatches) {
  TESTKIT_REQUIRE_TOOL("unzip");
  testkit::TempDir dir;
  testkit::writeFile(dir / "crm.ini", "[SESSIONS]\r\nStartCount=1\r\n");
  testkit::writeFile(dir / "notes.txt", std::string(10000, 'n'));
  const std::string a = (dir / "crm.ini").string(), b = (dir / "notes.txt").string();
  const char* files[] = {a.c_str(), b.c_str()};
  const std::string archive = (dir / "out.zip").string();
  const fs::path cwd = fs::current_path();

  CInfoZip zip;
  ASSERT_EQ(zip.LoadZipLibrary(), 1);
  ASSERT_EQ(zip.LoadUnzipLibrary(), 1);
  ASSERT_EQ(zip.ZipFiles(archive.c_str(), files, 2), 1);
  testkit::expectTool({"unzip", "-t", archive});
  const std::string listing = testkit::expectTool({"unzip", "-l", archive});
  EXPECT_NE(listing.find("crm.ini"), std::string::npos) << listing;
  EXPECT_NE(listing.find("notes.txt"), std::string::npos) << listing;

  const fs::path target = dir / "target";
  fs::create_directories(target);
  EXPECT_EQ(zip.UnzipFiles(archive.c_str(), "*.TXT", target.c_str()), 1);
  EXPECT_EQ(testkit::readFile(target / "notes.txt"), std::string(10000, 'n'));
  EXPECT_FALSE(fs::exists(target / "crm.ini"));
  EXPECT_EQ(zip.UnzipFiles(archive.c_str(), "*.wav", target.c_str()), 0);
  EXPECT_EQ(zip.UnzipAll(archive.c_str(), target.c_str()), 1);
  EXPECT_TRUE(fs::exists(target / "crm.ini"));
  EXPECT_EQ(zip.ReportedNames().back(), "notes.txt");
  EXPECT_EQ(fs::current_path(), cwd);
  EXPECT_EQ(zip.GetLastError(), 0);

  // Packing nothing succeeds and writes no archive.
  EXPECT_EQ(zip.ZipFiles((dir / "empty.zip").c_str(), nullptr, 0), 1);
  EXPECT_FALSE(fs::exists(dir / "empty.zip"));
  // A missing input is an error, and the archive stays as it was.
  const std::string before = testkit::readFile(archive);
  const std::string missing = (dir / "missing.ini").string();
  const char* bad[] = {missing.c_str()};
  EXPECT_EQ(zip.ZipFiles(archive.c_str(), bad, 1), 0);
  EXPECT_EQ(testkit::readFile(archive), before);
}

TEST(InfoZip, HostileArchiveWritesNothingOutsideTheTarget) {
  testkit::TempDir dir;
  const fs::path outside = dir / "outside";
  const fs::path target = dir / "target";
  fs::create_directories(target);
  fs::create_directories(outside);
  const fs::path archive = dir / "hostile.zip";
  const std::string absolute = (outside / "abs.txt").string();
  // Entries: "../x", an absolute name, a backslash climb, a link that points
  // out of the folder followed by a file through that link, and one good file.
  const std::string script =
      "import zipfile, sys\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "z.writestr('../x', 'climb')\n"
      "z.writestr(sys.argv[2], 'absolute')\n"
      "z.writestr('..\\\\y', 'backslash')\n"
      "i = zipfile.ZipInfo('link')\n"
      "i.create_system = 3\n"
      "i.external_attr = (0o120777 << 16)\n"
      "z.writestr(i, sys.argv[3])\n"
      "z.writestr('link/through.txt', 'through')\n"
      "z.writestr('good/file.txt', 'good')\n"
      "z.close()\n";
  testkit::writeFile(dir / "make.py", script);
  testkit::expectTool({"/usr/bin/python3", (dir / "make.py").string(), archive.string(), absolute,
                       outside.string()});
  // A link that already stands in the target is not followed either.
  fs::create_directory_symlink(outside, target / "planted");
  testkit::expectTool({"/usr/bin/python3", "-c",
                       "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'a'); "
                       "z.writestr('planted/p.txt','p'); z.close()",
                       archive.string()});

  const fs::path cwd = fs::current_path();
  CInfoZip zip;
  ASSERT_EQ(zip.LoadUnzipLibrary(), 1);
  EXPECT_EQ(zip.UnzipAll(archive.c_str(), target.c_str()), 1);
  EXPECT_TRUE(zip.ErrorReported());
  EXPECT_EQ(testkit::readFile(target / "good" / "file.txt"), "good");
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(fs::exists(dir / "y"));
  EXPECT_FALSE(fs::is_symlink(target / "link"));
  EXPECT_EQ(fs::current_path(), cwd);
}

TEST(InfoZip, MissingLibrariesGiveErrorsOneAndThree) {
  LibrariesBack back;
  testkit::TempDir dir;
  SetZipLibrariesMissing(true, true);
  CInfoZip zip;
  EXPECT_EQ(zip.LoadZipLibrary(), 0);
  EXPECT_EQ(zip.GetLastError(), 1);
  EXPECT_EQ(zip.LoadUnzipLibrary(), 0);
  testkit::writeFile(dir / "a.txt", "a");
  const std::string a = (dir / "a.txt").string();
  const char* files[] = {a.c_str()};
  EXPECT_EQ(zip.ZipFiles((dir / "a.zip").c_str(), files, 1), 0);
  EXPECT_EQ(zip.GetLastError(), 3);
  EXPECT_FALSE(fs::exists(dir / "a.zip"));
  UnzipParams params;
  zip.FillUnzipParams(&params);
  EXPECT_EQ(params.version, 0);
  EXPECT_EQ(zip.UnzipFiles((dir / "a.zip").c_str(), "*.*", dir.path().c_str()), 0);

  SetZipLibrariesMissing(false, false);
  EXPECT_EQ(zip.LoadZipLibrary(), 1);
  EXPECT_EQ(zip.LoadZipLibrary(), 1);  // at once when already loaded
  EXPECT_EQ(zip.FreeZipLibrary(), 1);
  EXPECT_EQ(zip.FreeUnzipLibrary(), 1);
}

}  // namespace

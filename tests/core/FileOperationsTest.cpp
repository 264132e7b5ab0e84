// File operations: moves with the overwrite question and across file
// systems, copies that never leave a partial target, deleting and the trash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/FileOperations.h"
#include "core/FolderHelpers.h"
#include "core/ProgramState.h"
#include "core/Texts.h"
#include "platform/base/TextCatalogue.h"
#include "tests/core/CoreTestHooks.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

// The hooks of the copy path, reset for every test.
class FileOps : public ::testing::Test {
 protected:
  void SetUp() override { fileOperationsTestHooks() = FileOperationsTestHooks{}; }
  void TearDown() override { fileOperationsTestHooks() = FileOperationsTestHooks{}; }

  std::string bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 4096);
    return s;
  }
  int leftovers(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      n += e.path().filename().string().find(".copy-") != std::string::npos;
    }
    return n;
  }

  coretest::TestShellHook shell;
  coretest::CheckingUiHook ui;
  testkit::TempDir dir;
};

TEST_F(FileOps, OverwritingAsksUnlessQuietAndNoMeansNothingChanges) {
  const auto from = dir / "a.wav", to = dir / "b.wav";
  testkit::writeFile(from, "new");
  testkit::writeFile(to, "old");
  ui.queueRequesterAnswer(1);  // the second button: no
  EXPECT_EQ(MoveFileAskOverwrite(from.c_str(), to.c_str(), 1, 0), 0);
  EXPECT_EQ(testkit::readFile(to), "old");
  EXPECT_TRUE(fs::exists(from));
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_NE(ui.records()[0].text.find(to.string()), std::string::npos);
  EXPECT_NE(ui.records()[0].text.find("existiert bereits"), std::string::npos)
      << ui.records()[0].text;

  EXPECT_EQ(MoveFileAskOverwrite(from.c_str(), to.c_str(), 1, 1), -1);
  EXPECT_EQ(ui.records().size(), 1u);  // quiet: no question
  EXPECT_EQ(testkit::readFile(to), "new");
  EXPECT_FALSE(fs::exists(from));
  // Nothing to move: a missing source, or the same file.
  EXPECT_EQ(MoveFileAskOverwrite(from.c_str(), to.c_str(), 1, 0), -1);
  EXPECT_EQ(MoveFileAskOverwrite(to.c_str(), to.c_str(), 1, 0), -1);
  // On a case-sensitive file system a name that differs in case is another file.
  EXPECT_EQ(MoveFileAskOverwrite(to.c_str(), (dir / "B.wav").c_str(), 1, 0), -1);
  EXPECT_TRUE(fs::exists(dir / "B.wav"));
}

TEST_F(FileOps, ACopyingMoveGoesInTwoMiBChunksAndAFailedOneLeavesNoTrace) {
  const auto from = dir / "src.wav", to = dir / "dst.wav";
  const std::string data = bytes(3 * 1024 * 1024);
  testkit::writeFile(from, data);
  chmod(from.c_str(), 0640);
  fileOperationsTestHooks().forceCopy = true;

  // The write fails inside the second chunk: source intact, no target.
  fileOperationsTestHooks().failWriteAt = 2 * 1024 * 1024 + 10;
  EXPECT_EQ(MoveFileAskOverwrite(from.c_str(), to.c_str(), 1, 0), 0);
  EXPECT_EQ(testkit::readFile(from), data);
  EXPECT_FALSE(fs::exists(to));
  EXPECT_EQ(leftovers(dir.path()), 0);
  // An existing target survives a failed replacement.
  testkit::writeFile(to, "keep");
  EXPECT_EQ(MoveFileAskOverwrite(from.c_str(), to.c_str(), 0, 1), 0);
  EXPECT_EQ(testkit::readFile(to), "keep");
  EXPECT_EQ(CopyFileChecked(from.c_str(), (dir / "c.wav").c_str(), 0), 0);
  EXPECT_FALSE(fs::exists(dir / "c.wav"));

  fileOperationsTestHooks().failWriteAt = -1;
  EXPECT_EQ(MoveFileAskOverwrite(from.c_str(), to.c_str(), 0, 1), -1);
  EXPECT_EQ(fileOperationsTestHooks().lastCopyChunks, 2);
  EXPECT_EQ(testkit::readFile(to), data);
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(fs::status(to).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(leftovers(dir.path()), 0);
}

TEST_F(FileOps, TooLittleSpaceTellsBothSizesAndCopiesNothing) {
  const auto from = dir / "big.wav", to = dir / "out.wav";
  testkit::writeFile(from, bytes(5000));
  fileOperationsTestHooks().forceCopy = true;
  fileOperationsTestHooks().overrideFreeSpace = true;
  fileOperationsTestHooks().freeSpace = 1234;
  ui.queueRequesterAnswer(0);
  EXPECT_EQ(MoveFileAskOverwrite(from.c_str(), to.c_str(), 1, 0), 0);
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_NE(ui.records()[0].text.find("1.234"), std::string::npos) << ui.records()[0].text;
  EXPECT_NE(ui.records()[0].text.find("5.000"), std::string::npos) << ui.records()[0].text;
  EXPECT_FALSE(fs::exists(to));
  // Unknown free space: "cancel" stops, "continue" copies.
  fileOperationsTestHooks().freeSpace = -1;
  ui.queueRequesterAnswer(1);
  EXPECT_EQ(MoveFileAskOverwrite(from.c_str(), to.c_str(), 1, 0), 0);
  ui.queueRequesterAnswer(0);
  EXPECT_EQ(MoveFileAskOverwrite(from.c_str(), to.c_str(), 1, 0), -1);
  EXPECT_TRUE(fs::exists(to));
}

TEST_F(FileOps, AMoveToAnotherFileSystemCopies) {
  const fs::path shm = "/dev/shm";
  struct stat a {
  }, b{};
  if (stat(shm.c_str(), &a) != 0 || stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "/dev/shm and the temporary folder are one file system";
  }
  const fs::path from = shm / ("corvadyne-move-" + std::to_string(getpid()) + ".wav");
  const std::string data = bytes(2 * 1024 * 1024 + 5);
  testkit::writeFile(from, data);
  const auto to = dir / "moved.wav";
  EXPECT_EQ(MoveFileAskOverwrite(from.c_str(), to.c_str(), 0, 0), -1);
  EXPECT_EQ(fileOperationsTestHooks().lastCopyChunks, 2);
  EXPECT_EQ(testkit::readFile(to), data);
  EXPECT_FALSE(fs::exists(from));
  std::error_code ec;
  fs::remove(from, ec);
}

TEST_F(FileOps, DeletingTouchesOnlyTheNamedFileAndTheTrashKeepsEveryName) {
  // The name ends in "x"; its neighbour without the "x" must survive.
  testkit::writeFile(dir / "take.wa", "other");
  EXPECT_EQ(MyDeleteFile((dir / "take.wax").c_str(), 1, 0), 0);
  EXPECT_TRUE(ui.records().empty());  // a missing file shows nothing
  fs::create_directory(dir / "locked");
  testkit::writeFile(dir / "locked/take.wax", "x");
  testkit::writeFile(dir / "locked/take.wa", "other");
  chmod((dir / "locked").c_str(), 0500);
  if (::access((dir / "locked").c_str(), W_OK) != 0) {
    ui.queueMessageAnswer(1);
    EXPECT_EQ(MyDeleteFile((dir / "locked/take.wax").c_str(), 1, 0), 0);
    EXPECT_TRUE(fs::exists(dir / "locked/take.wa"));
    EXPECT_EQ(ui.records().size(), 1u);
  }
  chmod((dir / "locked").c_str(), 0700);
  EXPECT_TRUE(fs::exists(dir / "take.wa"));

  const auto data = dir / "data";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  EXPECT_EQ(DeleteFileToRecycleBin((dir / "none.wav").c_str()), 0);
  fs::create_directory(dir / "My Songs");
  for (int round = 0; round < 2; ++round) {
    const auto file = dir / "My Songs" / "take 1%.wav";
    testkit::writeFile(file, "round " + std::to_string(round));
    EXPECT_NE(MyDeleteFile(file.c_str(), 0, 1), 0);
    EXPECT_FALSE(fs::exists(file));
  }
  unsetenv("XDG_DATA_HOME");
  const auto files = data / "Trash/files", info = data / "Trash/info";
  EXPECT_EQ(testkit::readFile(files / "take 1%.wav"), "round 0");
  EXPECT_EQ(testkit::readFile(files / "take 1%.wav.2"), "round 1");
  const std::string record = testkit::readFile(info / "take 1%.wav.2.trashinfo");
  EXPECT_EQ(record.rfind("[Trash Info]\n", 0), 0u);
  EXPECT_NE(record.find("Path=" + dir.path().string() + "/My%20Songs/take%201%25.wav\n"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find("\nDeletionDate=20"), std::string::npos) << record;
}

TEST_F(FileOps, AttributesAndLinks) {
  const auto file = dir / "a.wav";
  uint32_t attributes = 99;
  EXPECT_EQ(GetFileAttributesChecked(file.c_str(), &attributes), -1);
  EXPECT_EQ(attributes, 0u);
  testkit::writeFile(file, "x");
  EXPECT_EQ(GetFileAttributesChecked(file.c_str(), &attributes), 0);
  EXPECT_EQ(attributes, kFileAttributeNormal);
  EXPECT_EQ(SetFileAttributesChecked(file.c_str(), kFileAttributeReadOnly), 0);
  GetFileAttributesChecked(file.c_str(), &attributes);
  EXPECT_EQ(attributes, kFileAttributeReadOnly);
  EXPECT_EQ(SetFileAttributesChecked(file.c_str(), kFileAttributeNormal), 0);
  GetFileAttributesChecked(dir.path().c_str(), &attributes);
  EXPECT_TRUE(attributes & kFileAttributeDirectory);

  fs::create_symlink(file, dir / "link");
  fs::create_directory_symlink(dir.path(), dir / "folderlink");
  char out[kPathBytes];
  EXPECT_EQ(ResolveShellLink(nullptr, (dir / "link").c_str(), out, kPathBytes), 0);
  EXPECT_EQ(fs::path(out), fs::canonical(file));
  EXPECT_EQ(ResolveShellLink(nullptr, (dir / "folderlink").c_str(), out, kPathBytes), 1);
  EXPECT_EQ(std::string(out).back(), '/');
  EXPECT_EQ(ResolveShellLink(nullptr, (dir / "none").c_str(), out, kPathBytes), -1);
}

// The messages of the file and sample-file code are built in, and each takes
// exactly the values its caller gives.
TEST(FileMessages, AreBuiltInAndTakeTheirValues) {
  const struct {
    uint32_t id;
    int values;
  } messages[] = {{250, 0},   {19408, 1}, {21221, 2}, {21223, 1}, {21224, 3}, {21232, 0},
                  {21260, 1}, {21315, 0}, {21389, 3}, {21391, 0}, {21392, 0}, {21407, 3},
                  {21409, 3}, {21446, 2}, {120, 0},   {333, 0},   {21247, 0}, {21368, 0}};
  for (const auto& m : messages) {
    SCOPED_TRACE(m.id);
    const std::string* text = plat::builtinTexts().find(m.id);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->empty());
    const std::string v = "\x01";
    std::string filled;
    switch (m.values) {
      case 0:
        filled = FormatTextArgs(*text, {});
        break;
      case 1:
        filled = FormatTextArgs(*text, {v});
        break;
      case 2:
        filled = FormatTextArgs(*text, {v, v});
        break;
      default:
        filled = FormatTextArgs(*text, {v, v, v});
        break;
    }
    EXPECT_EQ(std::count(filled.begin(), filled.end(), '\x01'), m.values) << filled;
    EXPECT_EQ(filled.find('%'), std::string::npos) << filled;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/DynamicLibrary.h"
#include "platform/base/Log.h"
#include "tests/kit/TestKit.h"

namespace {

constexpr const char* kSymbol = "corvadyneTestModuleAnswer";

int callAnswer(plat::DynamicLibrary& library) {
  auto answer = reinterpret_cast<int (*)()>(library.symbol(kSymbol));
  return answer ? answer() : -1;
}

struct WarningCapture {
  std::vector<std::string> lines;
  WarningCapture() {
    plat::setLogSink([this](plat::LogLevel level, std::string_view line) {
      if (level == plat::LogLevel::Warning) lines.emplace_back(line);
    });
  }
  ~WarningCapture() { plat::setLogSink({}); }
};

}  // namespace

TEST(DynamicLibrary, WindowsNamesFindTheModuleInSearchFolders) {
  struct Case {
    const char* onDisk;
    const char* requested;
  } cases[] = {
      {"Thumptest.so", "thumptest.dll"},
      {"libCorsig521.so", "CORSIG521"},
      {"Plugins/Foo.so", "plugins\\foo.DLL"},
      {"Plugins/libBar.so", "Plugins\\Bar.dll"},
  };
  for (const Case& c : cases) {
    testkit::TempDir empty, dir;
    std::filesystem::create_directories((dir / c.onDisk).parent_path());
    std::filesystem::copy_file(CORVADYNE_TEST_MODULE, dir / c.onDisk);
    plat::DynamicLibrary library;
    ASSERT_TRUE(library.open(c.requested, {empty.path(), dir.path()}))
        << c.requested << ": " << library.lastError();
    EXPECT_EQ(callAnswer(library), 42) << c.requested;
  }
}

TEST(DynamicLibrary, SoPathOpensAsGivenAndOwnershipMoves) {
  plat::DynamicLibrary library;
  ASSERT_TRUE(library.open(CORVADYNE_TEST_MODULE));
  plat::DynamicLibrary moved = std::move(library);
  EXPECT_FALSE(library.isOpen());
  EXPECT_TRUE(moved.isOpen());
  EXPECT_EQ(callAnswer(moved), 42);
  moved.close();
  EXPECT_FALSE(moved.isOpen());
}

TEST(DynamicLibrary, FailuresAnswerFalseWithTheLoaderTextAndAWarning) {
  testkit::TempDir dir;
  testkit::writeFile(dir / "Broken.so", "not a library");
  WarningCapture capture;

  plat::DynamicLibrary library;
  EXPECT_FALSE(library.open("missing.dll", {dir.path()}));
  EXPECT_NE(library.lastError().find("missing"), std::string::npos) << library.lastError();

  EXPECT_FALSE(library.open("broken.dll", {dir.path()}));
  EXPECT_NE(library.lastError().find("Broken.so"), std::string::npos)
      << "the found file's error wins: " << library.lastError();
  EXPECT_FALSE(library.isOpen());
  EXPECT_EQ(library.symbol(kSymbol), nullptr);

  ASSERT_TRUE(library.open(CORVADYNE_TEST_MODULE));
  EXPECT_EQ(library.symbol("noSuchSymbol"), nullptr);
  EXPECT_NE(library.lastError().find("noSuchSymbol"), std::string::npos);

  ASSERT_EQ(capture.lines.size(), 4u);
  EXPECT_NE(capture.lines[0].find("missing.dll"), std::string::npos);
}

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/Profile.h"
#include "tests/kit/TestKit.h"

namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::setLogSink([this](plat::LogLevel, std::string_view line) {
      std::lock_guard lock(mutex_);
      logs_.emplace_back(line);
    });
  }
  void TearDown() override { plat::setLogSink({}); }

  bool logged(const std::string& part) {
    std::lock_guard lock(mutex_);
    for (const std::string& line : logs_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  testkit::TempDir dir_;

 private:
  std::mutex mutex_;
  std::vector<std::string> logs_;
};

std::string joinLines(const std::vector<std::string>& lines, const std::string& lineBreak,
                      bool trailingBreak) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 < lines.size() || trailingBreak) out += lineBreak;
  }
  return out;
}

const std::vector<std::string> kFixture = {
    "orphan=before any section",
    "[General]",
    "Name = Mixer Main ",
    "Empty=",
    "Quoted=\"  spaced  \"",
    "Single='x'",
    "Mixed=\"x'",
    "Inner=a\"b\"",
    "Lone=\"",
    "Dup=first",
    "dup=second",
    " Tabbed\t=\ttab value\t",
    "Equals=a=b",
    "; Commented=1",
    "JustAWord",
    "=nokey",
    "[Broken",  // line 17
    "AfterBroken=still General",
    "[  Spaced Section  ] trailing text",
    "Key=spaced",
    "[GENERAL]",
    "Name=hidden duplicate",
    "Extra=hidden",
    "[Last]",
    "Final=end",
};

TEST_F(ProfileTest, ReadsFollowTheProfileRulesForEveryLineEnding) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"General", "Name", "Mixer Main"},
      {"general", "NAME", "Mixer Main"},
      {" General\t", " Name ", "Mixer Main"},
      {"General", "Empty", ""},
      {"General", "Missing", "default"},
      {"General", "Quoted", "  spaced  "},
      {"General", "Single", "x"},
      {"General", "Mixed", "\"x'"},
      {"General", "Inner", "a\"b\""},
      {"General", "Lone", "\""},
      {"General", "DUP", "first"},
      {"General", "Tabbed", "tab value"},
      {"General", "Equals", "a=b"},
      {"General", "; Commented", "default"},
      {"General", "JustAWord", "default"},
      {"General", "AfterBroken", "still General"},
      {"General", "Extra", "default"},
      {"Spaced Section", "Key", "spaced"},
      {"Last", "Final", "end"},
      {"", "orphan", "default"},
      {"Nowhere", "Name", "default"},
  };
  struct Variant {
    const char* name;
    const char* lineBreak;
    bool trailingBreak;
  } variants[] = {{"crlf.ini", "\r\n", true}, {"lf.ini", "\n", true}, {"open.ini", "\n", false}};

  for (const Variant& v : variants) {
    fs::path file = dir_ / v.name;
    testkit::writeFile(file, joinLines(kFixture, v.lineBreak, v.trailingBreak));
    for (const Case& c : cases)
      EXPECT_EQ(plat::getProfileString(c.section, c.key, "default", file), c.expected)
          << v.name << ": [" << c.section << "] " << c.key;

    EXPECT_EQ(plat::getProfileSectionNames(file),
              (std::vector<std::string>{"General", "Spaced Section", "Last"}))
        << v.name;
    EXPECT_EQ(
        plat::getProfileKeys("GENERAL", file),
        (std::vector<std::string>{"Name", "Empty", "Quoted", "Single", "Mixed", "Inner", "Lone",
                                  "Dup", "Tabbed", "Equals", "JustAWord", "AfterBroken"}))
        << v.name;
    plat::ProfileEntries section = plat::getProfileSection("general", file);
    ASSERT_EQ(section.size(), 13u) << v.name;
    EXPECT_EQ(section[2], (std::pair<std::string, std::string>{"Quoted", "\"  spaced  \""}));
    EXPECT_EQ(section[8], (std::pair<std::string, std::string>{"dup", "second"}));
    EXPECT_EQ(section[11], (std::pair<std::string, std::string>{"JustAWord", ""}));
    EXPECT_TRUE(logged(file.string() + ":17:")) << v.name;
  }
}

TEST_F(ProfileTest, IntegersAreParsedFromTheLeadingDigits) {
  fs::path file = dir_ / "int.ini";
  testkit::writeFile(file,
                     "[N]\nsuffix=12abc\nletters=abc\nnegative= -5\nhex=0x10\nplus=+7\n"
                     "empty=\nquoted=\"42\"\nsign=-\nmax=2147483647\nmin=-2147483648\n");
  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"suffix", 12},  {"letters", 0},      {"negative", -5},        {"hex", 0},
               {"plus", 7},     {"empty", 99},       {"quoted", 42},          {"sign", 0},
               {"missing", 99}, {"max", 2147483647}, {"min", -2147483647 - 1}};
  for (const Case& c : cases)
    EXPECT_EQ(plat::getProfileInt("n", c.key, 99, file), c.expected) << c.key;
  EXPECT_EQ(plat::getProfileInt("N", "suffix", 99, dir_ / "missing.ini"), 99);
}

TEST_F(ProfileTest, LongValuesAreReadWholeOrCutLikeTheBuffer) {
  fs::path file = dir_ / "long.ini";
  std::string value(70000, 'v');
  value.back() = 'z';
  testkit::writeFile(file, "[L]\r\nlong=" + value + "\r\numlauts=\xE4\xF6\xFC\r\n");

  EXPECT_EQ(plat::getProfileString("L", "long", "", file, 70001), value);
  EXPECT_EQ(plat::getProfileString("L", "long", "", file), value.substr(0, 4095));
  EXPECT_EQ(plat::getProfileString("L", "long", "", file, 1), "");
  EXPECT_EQ(plat::getProfileString("L", "long", "", file, 0), "");
  // The buffer counts characters of the file, not UTF-8 bytes; so does the default.
  EXPECT_EQ(plat::getProfileString("L", "umlauts", "", file, 3), "äö");
  EXPECT_EQ(plat::getProfileString("L", "missing", "äbc", file, 3), "äb");

  std::string longer(65536, 'w');
  ASSERT_TRUE(plat::writeProfileString("L", "long", longer.c_str(), file));
  EXPECT_EQ(plat::getProfileString("L", "long", "", file, 100000), longer);
  EXPECT_EQ(plat::getProfileString("L", "umlauts", "", file), "äöü");
}

TEST_F(ProfileTest, TextIsCodePage1252OnDiskAndUtf8InTheProgram) {
  fs::path file = dir_ / "text.ini";
  // "\x81\xFF" is no valid UTF-8; the line must survive the write untouched.
  testkit::writeFile(file, "[Sektion \xC4]\r\nName=Gr\xFC\xDF\r\nRaw=\x81\xFF\r\n");
  EXPECT_EQ(plat::getProfileString("Sektion Ä", "name", "", file), "Grüß");
  EXPECT_EQ(plat::getProfileSectionNames(file), std::vector<std::string>{"Sektion Ä"});

  ASSERT_TRUE(plat::writeProfileString("Sektion Ä", "Name", "Größe €", file));
  ASSERT_TRUE(plat::writeProfileString("Neu ß", "Schlüssel", "€", file));
  EXPECT_EQ(testkit::readFile(file),
            "[Sektion \xC4]\r\nName=Gr\xF6\xDF"
            "e \x80\r\nRaw=\x81\xFF\r\n"
            "[Neu \xDF]\r\nSchl\xFCssel=\x80\r\n");
}

TEST_F(ProfileTest, WritesChangeOnlyTheirOwnLines) {
  using Write = std::function<bool(const fs::path&)>;
  auto set = [](const char* s, const char* k, const char* v) -> Write {
    return [=](const fs::path& f) { return plat::writeProfileString(s, k, v, f); };
  };
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    Write write;
    std::optional<std::string> after;
  } cases[] = {
      {"replacing keeps the line's own break and the file's spelling",
       "; head\r\n[A]\r\nx = 1\r\ny=2\n[B]\r\nx=3\r\n", set("a", "X", "9"),
       "; head\r\n[A]\r\nx=9\r\ny=2\n[B]\r\nx=3\r\n"},
      {"the first of duplicate sections and keys is written", "[A]\nk=1\nk=2\n[a]\nk=3\n",
       set("A", "k", "9"), "[A]\nk=9\nk=2\n[a]\nk=3\n"},
      {"a new key follows the last key line, before the separating blank line",
       "[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n", set("A", "z", "3"),
       "[A]\r\nx=1\r\nz=3\r\n; note\r\n\r\n[B]\r\ny=2\r\n"},
      {"a new key in a section without keys follows its header", "[A]\n\n[B]\n", set("A", "k", "v"),
       "[A]\nk=v\n\n[B]\n"},
      {"a new key at an open end gets a line break first", "[A]\nx=1", set("A", "y", "2"),
       "[A]\nx=1\ny=2\n"},
      {"a file without any line break gets CR LF", "[A]", set("A", "k", "v"), "[A]\r\nk=v\r\n"},
      {"a new section is appended in the file's style", "[A]\nx=1", set("B", "k", "v"),
       "[A]\nx=1\n[B]\nk=v\n"},
      {"a new file uses CR LF", std::nullopt, set("S", "k", "v"), "[S]\r\nk=v\r\n"},
      {"a null value deletes the key's line", "[A]\r\nx=1\r\ny=2\r\n", set("A", "X", nullptr),
       "[A]\r\ny=2\r\n"},
      {"a null key deletes the first section with all its lines",
       "[A]\nx=1\n\n[B]\ny=2\n[a]\nz=3\n", set("A", nullptr, nullptr), "[B]\ny=2\n[a]\nz=3\n"},
      {"deleting what is missing changes nothing", "[A]\nx=1",
       [](const fs::path& f) {
         return plat::writeProfileString("A", "zz", nullptr, f) &&
                plat::writeProfileString("B", "x", nullptr, f) &&
                plat::writeProfileString("C", nullptr, nullptr, f);
       },
       "[A]\nx=1"},
      {"deleting in a missing file does not create it", std::nullopt, set("A", nullptr, nullptr),
       std::nullopt},
      {"malformed lines stay byte for byte", "[A]\nJust\n=v\n[Broken\nx=1\r\n",
       [](const fs::path& f) {
         return plat::writeProfileString("A", "x", "2", f) &&
                plat::writeProfileString("A", "new", "n", f);
       },
       "[A]\nJust\n=v\n[Broken\nx=2\r\nnew=n\n"},
      {"a section write replaces its key lines and keeps what follows",
       "[A]\r\nx=1\r\n;c\r\ny=2\r\n\r\n[B]\r\nz=3\r\n",
       [](const fs::path& f) {
         return plat::writeProfileSection("a", {{"p", "1"}, {"q", "2"}}, f);
       },
       "[A]\r\np=1\r\nq=2\r\n\r\n[B]\r\nz=3\r\n"},
      {"a section write appends a missing section", "[A]\nx=1",
       [](const fs::path& f) {
         return plat::writeProfileSection("B", {{"k", " v "}}, f);
       },
       "[A]\nx=1\n[B]\nk=v\n"},
  };

  int index = 0;
  for (const Case& c : cases) {
    fs::path file = dir_ / ("case" + std::to_string(index++) + ".ini");
    if (c.before) testkit::writeFile(file, *c.before);
    EXPECT_TRUE(c.write(file)) << c.name;
    if (c.after)
      EXPECT_EQ(fs::exists(file) ? testkit::readFile(file) : "<missing>", *c.after) << c.name;
    else
      EXPECT_FALSE(fs::exists(file)) << c.name;
  }
}

TEST_F(ProfileTest, ReadsAfterWritesSeeTheNewState) {
  fs::path file = dir_ / "state.ini";
  EXPECT_EQ(plat::getProfileString("A", "x", "none", file), "none");
  ASSERT_TRUE(plat::writeProfileString("A", "x", "1", file));
  EXPECT_EQ(plat::getProfileInt("A", "x", 0, file), 1);
  ASSERT_TRUE(plat::writeProfileString("A", "y", "2", file));
  ASSERT_TRUE(plat::writeProfileString("A", "x", nullptr, file));
  EXPECT_EQ(plat::getProfileKeys("A", file), std::vector<std::string>{"y"});
  ASSERT_TRUE(plat::writeProfileString("A", nullptr, nullptr, file));
  EXPECT_TRUE(plat::getProfileSectionNames(file).empty());
}

TEST_F(ProfileTest, ChangesByOthersAreSeenDespiteTheCache) {
  fs::path file = dir_ / "shared.ini";
  // Rewritten within one tick of the file system's clock: the stamp may not change.
  testkit::writeFile(file, "[A]\nx=0\n");
  EXPECT_EQ(plat::getProfileString("A", "x", "", file), "0");
  testkit::writeFile(file, "[A]\nx=1\n");
  EXPECT_EQ(plat::getProfileString("A", "x", "", file), "1");

  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto writeOld = [&](const std::string& bytes) {
    testkit::writeFile(file, bytes);
    fs::last_write_time(file, anHourAgo);
  };
  writeOld("[A]\nx=1\n");
  EXPECT_EQ(plat::getProfileString("A", "x", "", file), "1");
  // Same size, same inode and the same modification time: only the content differs.
  writeOld("[A]\nx=2\n");
  EXPECT_EQ(plat::getProfileString("A", "x", "", file), "2");
  testkit::writeFile(file, "[A]\nx=3\n");
  EXPECT_EQ(plat::getProfileString("A", "x", "", file), "3");
  fs::remove(file);
  EXPECT_EQ(plat::getProfileString("A", "x", "gone", file), "gone");
}

TEST_F(ProfileTest, FailedWritesLeaveTheFileAndSayWhy) {
  fs::path missingFolder = dir_ / "no" / "such.ini";
  EXPECT_FALSE(plat::writeProfileString("A", "x", "1", missingFolder));
  EXPECT_FALSE(fs::exists(missingFolder.parent_path()));
  EXPECT_TRUE(logged("does not exist"));

  const std::string original = "[A]\r\nx=1\r\n";
  fs::path readOnly = dir_ / "readonly.ini";
  testkit::writeFile(readOnly, original);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(plat::writeProfileString("A", "x", "2", readOnly));
  EXPECT_FALSE(plat::writeProfileSection("A", {}, readOnly));
  EXPECT_EQ(testkit::readFile(readOnly), original);
  EXPECT_TRUE(logged("read-only"));

  fs::path file = dir_ / "refused.ini";
  testkit::writeFile(file, original);
  EXPECT_FALSE(plat::writeProfileString("A", "x", "two\nlines", file));
  EXPECT_FALSE(plat::writeProfileString("A", "a=b", "1", file));
  EXPECT_FALSE(plat::writeProfileString("A", " ", "1", file));
  EXPECT_FALSE(plat::writeProfileString("A]", "x", "1", file));
  EXPECT_FALSE(plat::writeProfileSection("A", {{"ok", "1"}, {"[bad", "2"}}, file));
  EXPECT_EQ(testkit::readFile(file), original);
  EXPECT_TRUE(logged("cannot be stored in a line"));
}

TEST_F(ProfileTest, AnUnwritableFolderFailsTheWriteAndKeepsTheFile) {
  fs::path folder = dir_ / "locked";
  fs::path file = folder / "a.ini";
  const std::string original = "[A]\nx=1\n";
  testkit::writeFile(file, original);
  fs::permissions(file, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                           fs::perms::others_exec));
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);

  // Root writes anywhere; the write is tried by an unprivileged child then.
  auto attempt = [&] {
    bool logged = false;
    plat::setLogSink([&](plat::LogLevel, std::string_view line) {
      logged = logged || line.find("cannot create a file") != std::string_view::npos;
    });
    bool written = plat::writeProfileString("A", "x", "2", file);
    plat::setLogSink({});
    return !written && logged;
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(attempt());
  } else {
    fs::permissions(dir_.path(), fs::perms::others_exec, fs::perm_options::add);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(attempt() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(testkit::readFile(file), original);
}

TEST_F(ProfileTest, WritesKeepPermissionsLinksAndNoTemporaryFiles) {
  fs::path file = dir_ / "settings.ini";
  testkit::writeFile(file, "[A]\nx=1\n");
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(file, mode);
  ASSERT_TRUE(plat::writeProfileString("A", "x", "2", file));
  EXPECT_EQ(fs::status(file).permissions(), mode);

  fs::path link = dir_ / "link.ini";
  fs::create_symlink(file, link);
  ASSERT_TRUE(plat::writeProfileString("A", "y", "3", link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testkit::readFile(file), "[A]\nx=2\ny=3\n");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.ini", "settings.ini"}));
}

TEST_F(ProfileTest, ConcurrentWritersLoseNoKeys) {
  fs::path file = dir_ / "threads.ini";
  constexpr int kThreads = 4, kKeys = 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string section = "T" + std::to_string(t % 2);
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
        plat::writeProfileString(section, key.c_str(), std::to_string(k).c_str(), file);
        plat::getProfileString(section, key, "", file);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
      EXPECT_EQ(plat::getProfileInt("T" + std::to_string(t % 2), key, -1, file), k) << key;
    }
}

}  // namespace

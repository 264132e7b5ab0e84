#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/KeyStore.h"
#include "platform/base/Log.h"
#include "tests/kit/TestKit.h"

namespace {

using plat::RegistryRoot;

class KeyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::setLogSink([this](plat::LogLevel, std::string_view line) {
      std::lock_guard lock(mutex_);
      logs_.emplace_back(line);
    });
  }
  void TearDown() override { plat::setLogSink({}); }

  size_t logCount() {
    std::lock_guard lock(mutex_);
    return logs_.size();
  }

  testkit::TempDir dir_;
  plat::KeyStore store_{dir_ / "registry.ini"};

 private:
  std::mutex mutex_;
  std::vector<std::string> logs_;
};

TEST_F(KeyStoreTest, StringsAndNamesRoundTripExactly) {
  const std::vector<std::string> texts = {
      "",
      "plain",
      "a=b=c",
      "\"quoted\"",
      "'single'",
      "  leading",
      "trailing  ",
      "\ttabs\t",
      "two\r\nlines\n",
      "100% and %41",
      "Grüße €",
      "中文",
      "[section]",
      "; not a comment",
      "\xFF\xFE not UTF-8",
      std::string("nul\0byte", 8),
  };
  const std::vector<std::string> names = {"",       "Path",        "a=b", "[x]",
                                          " sp ",   ";semi",       "@",   "back\\slash",
                                          "Ümlaut", "line\nbreak", "%20"};
  const char* key = "Software\\Vst";
  for (size_t i = 0; i < texts.size(); ++i)
    ASSERT_TRUE(
        store_.setString(RegistryRoot::CurrentUser, key, "t" + std::to_string(i), texts[i]));
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(store_.setString(RegistryRoot::CurrentUser, "Names", names[i], std::to_string(i)));

  plat::KeyStore reopened(store_.file());
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(reopened.queryString(RegistryRoot::CurrentUser, key, "t" + std::to_string(i)),
              texts[i])
        << "text " << i;
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(reopened.queryString(RegistryRoot::CurrentUser, "Names", names[i]), std::to_string(i))
        << "name " << i;
  EXPECT_EQ(reopened.valueNames(RegistryRoot::CurrentUser, "Names"), names);
  EXPECT_EQ(logCount(), 0u);
}

TEST_F(KeyStoreTest, TypedValuesRoundTripAndDoNotPassForEachOther) {
  const char* key = "SOFTWARE\\Orvanta";
  const std::vector<uint8_t> blob = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  std::vector<uint8_t> large(300);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);

  for (uint32_t value : {0u, 42u, 0x80140000u, 0xFFFFFFFFu}) {
    ASSERT_TRUE(store_.setDword(RegistryRoot::LocalMachine, key, "Flags", value));
    EXPECT_EQ(store_.queryDword(RegistryRoot::LocalMachine, key, "flags"), value);
  }
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, blob, large}) {
    ASSERT_TRUE(store_.setBinary(RegistryRoot::LocalMachine, key, "Blob", bytes));
    EXPECT_EQ(store_.queryBinary(RegistryRoot::LocalMachine, key, "Blob"), bytes);
  }
  EXPECT_FALSE(store_.queryString(RegistryRoot::LocalMachine, key, "Flags"));
  EXPECT_FALSE(store_.queryDword(RegistryRoot::LocalMachine, key, "Blob"));

  ASSERT_TRUE(store_.setString(RegistryRoot::LocalMachine, key, "Flags", "now a text"));
  EXPECT_FALSE(store_.queryDword(RegistryRoot::LocalMachine, key, "Flags"));
  EXPECT_EQ(store_.queryString(RegistryRoot::LocalMachine, key, "Flags"), "now a text");
  EXPECT_FALSE(store_.queryString(RegistryRoot::LocalMachine, key, "Missing"));
  EXPECT_EQ(logCount(), 0u);
}

TEST_F(KeyStoreTest, KeyPathsCompareWithoutCaseAndRootsAreApart) {
  ASSERT_TRUE(store_.setString(RegistryRoot::LocalMachine, "SOFTWARE\\Orvanta\\ProgramPathes",
                               "Main", "/opt/orvanta"));
  EXPECT_EQ(
      store_.queryString(RegistryRoot::LocalMachine, "software\\orvanta\\programpathes", "MAIN"),
      "/opt/orvanta");
  EXPECT_EQ(store_.queryString(RegistryRoot::LocalMachine, "\\SOFTWARE\\\\Orvanta\\ProgramPathes\\",
                               "Main"),
            "/opt/orvanta");
  EXPECT_FALSE(
      store_.queryString(RegistryRoot::CurrentUser, "SOFTWARE\\Orvanta\\ProgramPathes", "Main"));
  EXPECT_EQ(testkit::readFile(store_.file()),
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\ProgramPathes]\r\nMain=sz:/opt/orvanta\r\n");
}

TEST_F(KeyStoreTest, KeysEnumerateAndDeleteWithTheirSubkeys) {
  const auto user = RegistryRoot::CurrentUser;
  ASSERT_TRUE(store_.setDword(user, "Software\\Vst", "v", 1));
  ASSERT_TRUE(store_.setDword(user, "Software\\Vst\\A", "x", 2));
  ASSERT_TRUE(store_.setDword(user, "Software\\Vst\\A\\Deep", "y", 3));
  ASSERT_TRUE(store_.setDword(user, "Software\\Vst\\B", "z", 4));
  ASSERT_TRUE(store_.setDword(user, "Software\\Vst\\AB", "z", 7));
  ASSERT_TRUE(store_.setDword(user, "Software\\Vst2", "w", 5));
  ASSERT_TRUE(store_.setDword(user, "Software\\vst\\a", "x2", 6));

  EXPECT_EQ(store_.subKeys(user, "Software"), (std::vector<std::string>{"Vst", "Vst2"}));
  EXPECT_EQ(store_.subKeys(user, "software\\VST"), (std::vector<std::string>{"A", "B", "AB"}));
  EXPECT_EQ(store_.valueNames(user, "Software\\Vst\\A"), (std::vector<std::string>{"x", "x2"}));
  EXPECT_TRUE(store_.subKeys(user, "Nowhere").empty());

  EXPECT_TRUE(store_.deleteValue(user, "Software\\Vst\\A", "X"));
  EXPECT_FALSE(store_.deleteValue(user, "Software\\Vst\\A", "x"));
  EXPECT_EQ(store_.valueNames(user, "Software\\Vst\\A"), std::vector<std::string>{"x2"});

  EXPECT_TRUE(store_.deleteKey(user, "SOFTWARE\\Vst\\A"));
  EXPECT_FALSE(store_.deleteKey(user, "Software\\Vst\\A"));
  EXPECT_FALSE(store_.queryDword(user, "Software\\Vst\\A\\Deep", "y"));
  EXPECT_EQ(store_.subKeys(user, "Software\\Vst"), (std::vector<std::string>{"B", "AB"}));
  EXPECT_EQ(store_.queryDword(user, "Software\\Vst", "v"), 1u);
  EXPECT_EQ(store_.queryDword(user, "Software\\Vst2", "w"), 5u);

  EXPECT_FALSE(store_.deleteKey(user, "\\"));
  EXPECT_TRUE(store_.deleteKey(user, "Software"));
  EXPECT_EQ(testkit::readFile(store_.file()), "");
}

TEST_F(KeyStoreTest, ADamagedStoreGivesMissingValuesAndLogLines) {
  const std::string damaged =
      "[HKEY_CURRENT_USER\\Software\\Vst\n"
      "garbage line\n"
      "[HKEY_CURRENT_USER\\Software\\Vst]\n"
      "NoType=plain\n"
      "BadHex=hex:0g\n"
      "OddHex=hex:012\n"
      "LongDword=dword:123456789\n"
      "BadEscape=sz:%4\n"
      "Good=sz:fine\n"
      "Bad%Name=sz:x\n"
      "\xFF\xFE junk\n";
  testkit::writeFile(store_.file(), damaged);
  const auto user = RegistryRoot::CurrentUser;
  const char* key = "Software\\Vst";
  EXPECT_EQ(store_.queryString(user, key, "Good"), "fine");
  struct Case {
    const char* name;
    std::function<bool()> missing;
  } cases[] = {
      {"NoType", [&] { return !store_.queryString(user, key, "NoType"); }},
      {"BadHex", [&] { return !store_.queryBinary(user, key, "BadHex"); }},
      {"OddHex", [&] { return !store_.queryBinary(user, key, "OddHex"); }},
      {"LongDword", [&] { return !store_.queryDword(user, key, "LongDword"); }},
      {"BadEscape", [&] { return !store_.queryString(user, key, "BadEscape"); }},
      {"Bad%Name", [&] { return store_.valueNames(user, key).size() == 7; }},
  };
  for (const Case& c : cases) {
    size_t before = logCount();
    EXPECT_TRUE(c.missing()) << c.name;
    EXPECT_GT(logCount(), before) << c.name;
  }

  // Writing keeps the damaged lines as they are.
  ASSERT_TRUE(store_.setString(user, key, "Good", "better"));
  EXPECT_EQ(store_.queryString(user, key, "Good"), "better");
  std::string expected = damaged;
  expected.replace(expected.find("fine"), 4, "better");
  EXPECT_EQ(testkit::readFile(store_.file()), expected);
}

TEST_F(KeyStoreTest, TheDefaultStoreIsCreatedInTheConfigFolder) {
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  plat::KeyStore store;
  if (saved)
    ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");

  EXPECT_EQ(store.file(), dir_ / "config" / "Orvanta" / "registry.ini");
  ASSERT_TRUE(store.setDword(RegistryRoot::CurrentUser, "Software\\Vst", "Count", 3));
  EXPECT_TRUE(std::filesystem::is_regular_file(store.file()));
  EXPECT_EQ(store.queryDword(RegistryRoot::CurrentUser, "Software\\Vst", "Count"), 3u);
}

}  // namespace

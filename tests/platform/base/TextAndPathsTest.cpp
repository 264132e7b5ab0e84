#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/Paths.h"
#include "platform/base/TextEncoding.h"
#include "tests/kit/TestKit.h"

TEST(TextEncoding, Cp1252AndUtf8ConvertBothWays) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  } cases[] = {
      {"abc", "abc"},
      {"\xC4\xD6\xDC\xE4\xF6\xFC\xDF", "ÄÖÜäöüß"},
      {"\x80 \x99", "€ ™"},
      {"\x8D\x8A", "\xC2\x8D\xC5\xA0"},  // 0x8D is undefined: kept as a C1 control
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(plat::utf8ToCp1252(c.utf8), c.cp1252);
  }
}

TEST(TextEncoding, CharactersOutsideTheCodePageAndBadUtf8BecomeReplacements) {
  EXPECT_EQ(plat::utf8ToCp1252("a\xE4\xB8\xAD" "b"), "a?b");  // CJK
  EXPECT_EQ(plat::utf8ToCp1252("a\xC3"), "a?");               // truncated sequence
  EXPECT_EQ(plat::utf8ToCp1252("\xFF" "x", '_'), "_x");
  EXPECT_TRUE(plat::equalsIgnoreCase("Setup", "SETUP"));
  EXPECT_FALSE(plat::equalsIgnoreCase("Setup", "Setup2"));
}

TEST(Paths, WindowsNamesAreMappedAndFoundWithoutCase) {
  EXPECT_EQ(plat::fromWindowsPath("Skins\\Default\\a.ini"), "Skins/Default/a.ini");
  EXPECT_EQ(plat::toWindowsPath("a/b"), "a\\b");

  testkit::TempDir dir;
  testkit::writeFile(dir / "Skins/Default/Mixer.INI", "x");
  auto found = plat::findCaseInsensitive(dir.path(), "skins\\default\\mixer.ini");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir.path() / "Skins/Default/Mixer.INI");
  EXPECT_FALSE(plat::findCaseInsensitive(dir.path(), "skins\\missing.ini"));
  EXPECT_FALSE(plat::findCaseInsensitive(dir.path() / "nowhere", "a"));
}

TEST(Paths, FoldersFollowXdgAndTheResourceOverride) {
  testkit::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(plat::configFolder(), dir.path() / "Orvanta");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  ::setenv("HOME", dir.path().c_str(), 1);
  EXPECT_EQ(plat::configFolder(), dir.path() / ".config/Orvanta");
  EXPECT_EQ(plat::dataFolder().filename(), "Orvanta");
  ::unsetenv("XDG_CONFIG_HOME");

  // The build tree's resources are found, including the text catalogues.
  EXPECT_TRUE(plat::resourcePath("TEXTS\\de.texts"));
  ::setenv("CORVADYNE_RESOURCES", dir.path().c_str(), 1);
  EXPECT_EQ(plat::programFolder(), dir.path());
  ::unsetenv("CORVADYNE_RESOURCES");
}

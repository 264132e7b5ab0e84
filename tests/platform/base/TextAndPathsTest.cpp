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

TEST(TextEncoding, CodePointsAppendTheirUtf8Bytes) {
  const struct {
    char32_t cp;
    const char* utf8;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},                 // first two-byte form
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},            // first three-byte form
      {0x20AC, "\xE2\x82\xAC"},
      {0xD800, "\xED\xA0\x80"},           // a surrogate is written as it stands
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},      // first four-byte form
      {0x1F3B5, "\xF0\x9F\x8E\xB5"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    plat::appendUtf8(out, c.cp);
    EXPECT_EQ(out, std::string("x") + c.utf8) << std::hex << static_cast<uint32_t>(c.cp);
  }
  // The NUL character is one byte too.
  std::string nul;
  plat::appendUtf8(nul, 0);
  EXPECT_EQ(nul, std::string(1, '\0'));
}

TEST(TextEncoding, CharactersOutsideTheCodePageAndBadUtf8BecomeReplacements) {
  EXPECT_EQ(plat::utf8ToCp1252("a\xE4\xB8\xAD" "b"), "a?b");  // CJK
  EXPECT_EQ(plat::utf8ToCp1252("a\xC3"), "a?");               // truncated sequence
  EXPECT_EQ(plat::utf8ToCp1252("\xFF" "x", '_'), "_x");
  EXPECT_TRUE(plat::equalsIgnoreCase("Setup", "SETUP"));
  EXPECT_FALSE(plat::equalsIgnoreCase("Setup", "Setup2"));
}

TEST(TextEncoding, EightBitTextsAreUtf8OnlyWhenWellFormed) {
  const struct {
    const char* in;
    bool utf8;
    const char* out;
  } cases[] = {
      {"plain", true, "plain"},
      {"T\xC3\xABst", true, "T\xC3\xABst"},            // UTF-8 as another program writes it
      {"T\xEBst", false, "T\xC3\xABst"},                // 1252 e-diaeresis
      {"\xE2\x82\xAC", true, "\xE2\x82\xAC"},          // the euro sign in UTF-8
      {"\x80", false, "\xE2\x82\xAC"},                  // and in 1252
      {"\xC0\xAF", false, "\xC3\x80\xC2\xAF"},          // an overlong form is not UTF-8
      {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // nor a surrogate
      {"ab\xC3", false, "ab\xC3\x83"},                   // nor a cut sequence
      {"\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(plat::isValidUtf8(c.in), c.utf8);
    EXPECT_EQ(plat::eightBitTextToUtf8(c.in), c.out);
  }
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

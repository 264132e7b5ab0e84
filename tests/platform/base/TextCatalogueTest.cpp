#include <gtest/gtest.h>

#include "platform/base/TextCatalogue.h"
#include "tests/kit/TestKit.h"

TEST(TextCatalogue, EntriesParseWithEscapesAndBadLinesAreSkipped) {
  plat::TextCatalogue catalogue;
  bool clean = catalogue.parse(
      "# comment\r\n"
      "\n"
      "100 \"Datei %s nicht gefunden\"\r\n"
      "101\t\"zwei\\nZeilen \\\"zitiert\\\" \\\\ \\x41\"\n"
      "102 no quotes\n"
      "103 \"unterminated\n"
      "104 \"trailing\" junk\n"
      "abc \"no id\"\n"
      "100 \"repeated\"\n"
      "106 \t\r\n"
      "107  \n"
      "105 \"\"",
      "sample");
  EXPECT_FALSE(clean);
  EXPECT_EQ(catalogue.size(), 3u);
  ASSERT_TRUE(catalogue.find(100));
  EXPECT_EQ(*catalogue.find(100), "Datei %s nicht gefunden");
  EXPECT_EQ(*catalogue.find(101), "zwei\nZeilen \"zitiert\" \\ A");
  EXPECT_EQ(*catalogue.find(105), "");
  for (uint32_t id : {102u, 103u, 104u, 106u, 107u}) EXPECT_FALSE(catalogue.find(id)) << id;
}

TEST(TextCatalogue, LanguageCatalogueTakesPrecedenceOverBuiltInTexts) {
  ASSERT_TRUE(plat::builtinTexts().find(57344));
  EXPECT_EQ(plat::findText(57344), "corvadyne");

  testkit::TempDir dir;
  testkit::writeFile(dir / "en.texts", "57344 \"translated\"\n900001 \"only here\"\n");
  ASSERT_TRUE(plat::loadLanguageCatalogue(dir / "en.texts"));
  EXPECT_EQ(plat::findText(57344), "translated");
  EXPECT_EQ(plat::findText(900001), "only here");
  EXPECT_FALSE(plat::findText(900002));

  // A missing file leaves the loaded catalogue in force.
  EXPECT_FALSE(plat::loadLanguageCatalogue(dir / "missing.texts"));
  EXPECT_TRUE(plat::languageCatalogueLoaded());
  plat::unloadLanguageCatalogue();
  EXPECT_EQ(plat::findText(57344), "corvadyne");
  EXPECT_FALSE(plat::findText(900001));
}

TEST(TextCatalogue, ShippedCataloguesAreWellFormed) {
  for (const char* name : {"de.texts", "en.texts"}) {
    plat::TextCatalogue catalogue;
    std::string data = testkit::readFile(std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/texts/" + name);
    EXPECT_TRUE(catalogue.parse(data, name)) << name;
  }
}

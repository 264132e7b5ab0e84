#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/Texts.h"
#include "platform/base/TextCatalogue.h"
#include "tests/kit/TestKit.h"

namespace {

// A language catalogue with texts the built-in one has no use for.
class TextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string longText(kTextBufferSize - 2, 'a');  // 2046 bytes
    testkit::writeFile(dir_ / "test.texts",
                       "900001 \"Willkommen bei %v!\"\n"
                       "900002 \"%v und %v\"\n"
                       "900003 \"\"\n"
                       "900004 \"" +
                           longText +
                           "\\xC3\\xA9\"\n"
                           "900005 \"%v" +
                           longText + "\"\n");
    ASSERT_TRUE(plat::loadLanguageCatalogue(dir_ / "test.texts"));
  }
  void TearDown() override { plat::unloadLanguageCatalogue(); }

  testkit::TempDir dir_;
};

TEST_F(TextsTest, MissingIdsGiveTheFallbackAndEmptyTheBuffer) {
  const char* fallback = "x";
  EXPECT_EQ(LoadTextById(0, fallback), fallback);
  EXPECT_EQ(LoadTextById(987654, fallback), fallback);
  // Without a fallback the emptied buffer comes back, also after a text.
  LoadTextById(21248);
  EXPECT_STREQ(LoadTextById(0), "");
  EXPECT_STREQ(LoadTextById(987654), "");
  // An existing empty string is the string, not the fallback.
  EXPECT_STREQ(LoadTextById(900003, fallback), "");
}

TEST_F(TextsTest, ExistingTextsAreReturnedWithTheFirstPlaceholderReplaced) {
  EXPECT_EQ(std::string(LoadTextById(21248, "x")), *plat::findText(21248));
  std::string title = GetProductTitleText();
  EXPECT_EQ(title, *plat::findText(kProductTitleTextId));
  EXPECT_FALSE(title.empty());
  EXPECT_EQ(std::string(LoadTextById(900001)), "Willkommen bei " + title + "!");
  EXPECT_EQ(std::string(LoadTextById(900002)), title + " und %v");
  EXPECT_EQ(std::string(GetAppTitleText()), *plat::findText(kAppTitleTextId));
}

TEST_F(TextsTest, LongTextsAreCutAtACharacterBoundary) {
  // 2046 bytes plus a two-byte character: the character does not fit.
  std::string cut = LoadTextById(900004);
  EXPECT_EQ(cut, std::string(kTextBufferSize - 2, 'a'));
  // The title pushes the text over the buffer: cut to 2047 bytes.
  std::string withTitle = LoadTextById(900005);
  EXPECT_EQ(withTitle.size(), kTextBufferSize - 1);
  EXPECT_EQ(withTitle.rfind(GetProductTitleText(), 0), 0u);

  struct Row {
    size_t size;
    std::string text;
    std::string expected;
  } rows[] = {
      {4, "abc", "abc"},
      {4, "abcd", "abc"},
      {4, "ab\xC3\xA9", "ab"},                // é would need bytes 3 and 4
      {5, "a\xE2\x82\xAC", "a\xE2\x82\xAC"},  // € fits exactly
      {4, "a\xE2\x82\xAC", "a"},
      {1, "abc", ""},
  };
  for (const Row& row : rows) {
    char out[8];
    size_t n = CopyTextCut(out, row.size, row.text);
    EXPECT_EQ(std::string(out), row.expected) << "size " << row.size << " text " << row.text;
    EXPECT_EQ(n, row.expected.size());
  }
}

TEST_F(TextsTest, EachThreadKeepsItsOwnTextUntilItsNextCall) {
  const char* mine = LoadTextById(21247);
  std::string before = mine;
  const char* theirs = nullptr;
  std::string theirText;
  std::thread worker([&] {
    theirs = LoadTextById(21248);
    theirText = theirs;
  });
  worker.join();
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(std::string(mine), before);
  EXPECT_EQ(theirText, *plat::findText(21248));
  // The next call on this thread reuses its buffer.
  EXPECT_EQ(LoadTextById(21248), mine);
  EXPECT_EQ(std::string(mine), theirText);
}

TEST(ProductTitle, IsPutInForThePlaceholderOrElseTheProductWord) {
  std::string title = GetProductTitleText();
  EXPECT_EQ(WithProductTitle("About %v"), "About " + title);
  EXPECT_EQ(WithProductTitle("Corvadyne %v"), "Corvadyne " + title);
  EXPECT_EQ(WithProductTitle("Welcome to Corvadyne, Corvadyne"),
            "Welcome to " + title + ", Corvadyne");
  EXPECT_EQ(WithProductTitle("nothing here"), "nothing here");
}

TEST(FormatTextArgs, FillsEachSlotInOrderAndNeverReadsPastTheArguments) {
  const struct {
    const char* text;
    std::initializer_list<std::string_view> args;
    const char* expected;
  } cases[] = {
      {"Datei %s fehlt", {"a.wav"}, "Datei a.wav fehlt"},
      {"'%c:' %s / %ld / %5lld", {"/mnt", "1", "2", "3"}, "'/mnt:' 1 / 2 / 3"},
      {"100%% und %s", {"x"}, "100% und x"},
      {"%s und %s", {"x"}, "x und %s"},  // a slot without an argument stays
      {"nur %s", {"x", "y"}, "nur x"},
      {"am Ende %", {"x"}, "am Ende %"},
      {"50% oder %v", {"x"}, "50% oder %v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatTextArgs(c.text, c.args), c.expected);
  }
}

}  // namespace

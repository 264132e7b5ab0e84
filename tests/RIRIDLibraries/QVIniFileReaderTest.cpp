// The library's INI reader: line rules, includes, lookups into small
// buffers, write-back in the order of the file and code page 1252 on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/QVIniFileReader.h"

namespace fs = std::filesystem;

namespace {

fs::path dataDir() { return fs::path(CORVADYNE_TEST_DATA_DIR) / "ririd"; }

std::string fixture(const char* name) { return (dataDir() / name).string(); }

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string get(CQVIniFileReader& r, const char* section, const char* key, const char* def = "") {
  char buffer[512];
  r.GetString(section, key, def, buffer, sizeof buffer);
  return buffer;
}

struct Line {
  std::string key;
  std::string value;
  int32_t line;
};

std::vector<Line> entriesOf(const CQVIniFileReader& r, const std::string& section) {
  std::vector<Line> out;
  for (const auto& s : r.Sections()) {
    if (s.name != section) continue;
    for (const auto& e : s.entries) out.push_back({e.key, e.value, e.line});
  }
  return out;
}

void expectEntries(const CQVIniFileReader& r, const std::string& section,
                   const std::vector<Line>& expected) {
  const auto actual = entriesOf(r, section);
  ASSERT_EQ(actual.size(), expected.size()) << "section [" << section << "]";
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].key, expected[i].key) << section << " row " << i;
    EXPECT_EQ(actual[i].value, expected[i].value) << section << " row " << i;
    EXPECT_EQ(actual[i].line, expected[i].line) << section << " row " << i;
  }
}

// A scratch folder per test, removed afterwards.
class IniScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ririd_ini_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path copyFixture(const char* name) {
    fs::copy_file(dataDir() / name, dir_ / name);
    return dir_ / name;
  }
  fs::path dir_;
};

}  // namespace

TEST(IniReader, LineRulesGiveTheSameSectionsForCrLfAndLf) {
  for (const char* file : {"basic_lf.ini", "basic_crlf.ini"}) {
    SCOPED_TRACE(file);
    CQVIniFileReader r;
    ASSERT_TRUE(r.LoadFromFile(fixture(file).c_str()));
    ASSERT_EQ(r.Sections().size(), 3u);
    EXPECT_EQ(r.Sections()[0].name, " Spaced ");
    EXPECT_EQ(r.Sections()[0].line, 12);
    EXPECT_EQ(r.Sections()[1].name, "General");
    EXPECT_EQ(r.Sections()[1].line, 3);
    EXPECT_EQ(r.Sections()[2].name, "general");
    EXPECT_EQ(r.Sections()[2].line, 16);
    // Sorted by key without case; ';' and digits sort before letters.
    expectEntries(r, "General",
                  {{";indent", "1", 6},
                   {"Count", "42", 5},
                   {"Empty", "", 10},
                   {"Hex", "0x1F", 7},
                   {"Later", "second part", 15},
                   {"Mixed", "12abc", 8},
                   {"Name", "\"Quoted Value\"", 4},
                   {"NoEquals line", "NoEquals line", 9}});
    expectEntries(r, " Spaced ", {{"a", "1 = 2", 13}});
    expectEntries(r, "general",
                  {{"", "no key", 21},
                   {"[Bad line", "[Bad line", 18},
                   {"Case", "other", 17},
                   {"last", "no final break", 22}});
  }
}

TEST(IniReader, LookupsDeliverValuesDefaultsAndIntegers) {
  CQVIniFileReader r;
  ASSERT_TRUE(r.LoadFromFile(fixture("basic_lf.ini").c_str()));
  char buffer[64];
  EXPECT_EQ(r.GetString("GENERAL", "name", "x", buffer, sizeof buffer), 13);
  EXPECT_STREQ(buffer, "Quoted Value");
  EXPECT_EQ(r.GetString("General", "Missing", nullptr, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(r.GetString("Nowhere", "Name", "fallback", buffer, sizeof buffer), 8);
  EXPECT_STREQ(buffer, "fallback");
  EXPECT_EQ(get(r, "General", "Later"), "second part");  // from the repeated header
  EXPECT_EQ(get(r, "General", "top", "none"), "none");   // before the first header

  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"Count", 42}, {"Hex", 0},      {"Mixed", 12},
               {"Empty", -7}, {"Missing", -7}, {"Name", 0}};
  for (const auto& c : cases) EXPECT_EQ(r.GetInt("General", c.key, -7), c.expected) << c.key;

  CQVIniFileReader notLoaded;
  EXPECT_EQ(notLoaded.GetInt("General", "Count", 5), 5);
  EXPECT_EQ(notLoaded.GetFileName(), nullptr);
  EXPECT_FALSE(notLoaded.LoadFromFile(fixture("no_such_file.ini").c_str()));
  EXPECT_FALSE(notLoaded.IsLoaded());
}

TEST(IniReader, QuoteRuleCountsTheStoredLength) {
  CQVIniFileReader r;
  const char text[] = "[q]\nthree=\"abc\"\ntwo=\"\"\none=\"\n";
  ASSERT_TRUE(r.LoadFromMemory(text, sizeof text - 1));
  char buffer[16];
  EXPECT_EQ(r.GetString("q", "three", "", buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(r.GetString("q", "two", "", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(r.GetString("q", "one", "", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(IniReader, MemoryTextIsCutAtCrAndLfAndNeverReadPastN) {
  CQVIniFileReader r;
  // The CR LF pair gives a line and then an LF-only line; the unterminated
  // tail is not read, and nothing at or beyond n counts.
  const char text[] = "[m]\r\na=1\rb=2\ntail=3";
  ASSERT_TRUE(r.LoadFromMemory(text, 9));  // up to and including "a=1"'s CR
  expectEntries(r, "m", {{"a", "1", 3}});
  ASSERT_TRUE(r.LoadFromMemory(text, sizeof text - 1));
  expectEntries(r, "m", {{"a", "1", 3}, {"b", "2", 4}});
  EXPECT_STREQ(r.GetFileName(), "");
  EXPECT_FALSE(r.LoadFromMemory(nullptr, 10));
  EXPECT_FALSE(r.IsLoaded());
}

TEST(IniReader, ValuesAreCutToTheCallersBuffer) {
  CQVIniFileReader r;
  const std::string text = "[s]\nlong=" + std::string(300, 'x') + "\numlaut=\xC3\xA4\xC3\xA4\n";
  ASSERT_TRUE(r.LoadFromMemory(text.c_str(), text.size()));
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(r.GetString("s", "long", "", buffer, 6), 5);
  EXPECT_STREQ(buffer, "xxxxx");
  EXPECT_EQ(buffer[6], '#');  // nothing past the given size
  // A two-byte character that does not fit whole is left out.
  EXPECT_EQ(r.GetString("s", "umlaut", "", buffer, 4), 3);
  EXPECT_STREQ(buffer, "\xC3\xA4");
  EXPECT_EQ(r.GetString("s", "missing", "a long default", buffer, 4), 3);
  EXPECT_STREQ(buffer, "a l");

  char key[4], value[4];
  ASSERT_TRUE(r.GetFirstEntry("s", key, sizeof key, value, sizeof value));
  EXPECT_STREQ(key, "lon");
  EXPECT_STREQ(value, "xxx");
}

TEST(IniReader, SectionListsInFileOrderAndSizeLessTwoWhenTooSmall) {
  CQVIniFileReader r;
  const char text[] = "[b]\nk2=\"v 2\"\nk1=v1\n[a]\n[c]\nx=1\n";
  ASSERT_TRUE(r.LoadFromMemory(text, sizeof text - 1));
  char names[16];
  EXPECT_EQ(r.GetSectionNames(names, sizeof names), 6);
  EXPECT_EQ(std::string(names, 7), std::string("b\0a\0c\0\0", 7));
  // Too small: size - 2, the names that fitted stay, and nothing is written
  // past the buffer (the '#' guard behind it is untouched).
  struct Case {
    int size;
    int answer;
    std::string kept;
  };
  const Case cases[] = {{6, 4, std::string("b\0a\0\0", 5)},  // the closing zero would not fit
                        {5, 3, std::string("b\0a\0\0", 5)},
                        {3, 1, std::string("b\0\0", 3)},
                        {2, 0, std::string("\0\0", 2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::memset(names, '#', sizeof names);
    EXPECT_EQ(r.GetSectionNames(names, c.size), c.answer);
    EXPECT_EQ(std::string(names, c.kept.size()), c.kept);
    EXPECT_EQ(names[c.size], '#');
  }

  char section[32];
  EXPECT_EQ(r.GetSection("B", section, sizeof section), 15);  // stored lengths, quotes counted
  EXPECT_EQ(std::string(section, 14), std::string("k1=v1\0k2=v 2\0\0", 14));
  std::memset(section, '#', sizeof section);
  EXPECT_EQ(r.GetSection("b", section, 15), 13);  // too small: size - 2, nothing written
  EXPECT_EQ(section[0], '#');
  EXPECT_EQ(r.GetSection("missing", section, sizeof section), 0);
  EXPECT_EQ(section[0], '#');
}

TEST(IniReader, EnumerationKeepsQuotesAndOneCursor) {
  CQVIniFileReader r;
  const char text[] = "[e]\nb=\"2\"\na=1\n[other]\nz=9\n";
  ASSERT_TRUE(r.LoadFromMemory(text, sizeof text - 1));
  char key[16], value[16];
  ASSERT_TRUE(r.GetFirstEntry("[e]", key, sizeof key, value, sizeof value));
  EXPECT_STREQ(key, "a");
  EXPECT_FALSE(r.GetNextEntry("nothing", key, sizeof key, value, sizeof value));
  ASSERT_TRUE(r.GetNextEntry("e", key, sizeof key, value, sizeof value));
  EXPECT_STREQ(key, "b");
  EXPECT_STREQ(value, "\"2\"");
  EXPECT_FALSE(r.GetNextEntry("e", key, sizeof key, value, sizeof value));
  EXPECT_FALSE(r.GetFirstEntry("E", key, sizeof key, value, sizeof value));  // exact name here
}

TEST(IniReader, IncludesExpandFiveLevelsWithLineNumbersAfterExpansion) {
  CQVIniFileReader r;
  ASSERT_TRUE(r.LoadFromFile(fixture("includes_top.ini").c_str()));
  for (int level = 1; level <= 5; ++level) {
    const std::string name = "Level" + std::to_string(level);
    EXPECT_TRUE(r.HasSection(name.c_str())) << name;
    expectEntries(r, name, {{"key", std::to_string(level), 2 * level + 2}});
  }
  EXPECT_FALSE(r.HasSection("Level6"));
  expectEntries(r, "Top",
                {{"after", "2", 23},
                 {"first", "1", 2},
                 {"from1", "1", 22},
                 {"from2", "2", 20},
                 {"from3", "3", 18},
                 {"from4", "4", 16},
                 {"from5", "5", 14}});
}

TEST(IniReader, SelfIncludeRereadsUntilTheDepthLimit) {
  CQVIniFileReader r;
  ASSERT_TRUE(r.LoadFromFile(fixture("self.ini").c_str()));
  // The top file and five levels read the lines before the directive; the
  // deepest level and the top file read the line after it.
  expectEntries(r, "Self",
                {{"after", "2", 13},
                 {"after", "2", 14},
                 {"before", "1", 2},
                 {"before", "1", 4},
                 {"before", "1", 6},
                 {"before", "1", 8},
                 {"before", "1", 10},
                 {"before", "1", 12}});

  ASSERT_TRUE(r.LoadFromFile(fixture("twice.ini").c_str()));
  expectEntries(r, "A", {{"k", "v", 2}, {"k", "v", 3}});
}

TEST_F(IniScratch, WriteBackKeepsOrderAndCp1252BytesAndCollapsesBlankLines) {
  const fs::path file = copyFixture("writeback.ini");
  CQVIniFileReader r;
  ASSERT_TRUE(r.LoadFromFile(file.c_str()));
  EXPECT_EQ(get(r, "Text", "Name"), "M\xC3\xBCller \xC3\xA4\xC3\xB6\xC3\x9F");
  EXPECT_FALSE(r.Save());                     // nothing changed
  EXPECT_EQ(get(r, "Window", "left"), "10");  // caches the section
  EXPECT_EQ(r.WriteString("Window", "left", "11"), 1);
  EXPECT_EQ(r.WriteString("Window", "width", "300"), 1);
  EXPECT_EQ(r.WriteString("New", "k", "v"), 1);
  EXPECT_EQ(get(r, "Window", "width"), "300");
  EXPECT_EQ(r.WriteString("Window", "nothing", nullptr), 0);
  EXPECT_EQ(r.WriteString("Gone", nullptr, nullptr), 0);
  ASSERT_TRUE(r.Save());
  EXPECT_FALSE(r.IsModified());
  EXPECT_EQ(readBytes(file),
            "[Window]\r\nleft=11\r\n\r\ntop=20\r\nwidth=300\r\n\r\n[Text]\r\nName=M\xFCller "
            "\xE4\xF6\xDF\r\n"
            "Quote=\"a b\"\r\n\r\n[New]\r\nk=v\r\n");
  // Only the saved file is left in the folder: the temporary one was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IniScratch, DeletingShiftsLaterLinesUp) {
  const fs::path file = copyFixture("writeback.ini");
  CQVIniFileReader r;
  ASSERT_TRUE(r.LoadFromFile(file.c_str()));
  EXPECT_EQ(r.WriteString("Window", nullptr, nullptr), 1);
  EXPECT_EQ(r.WriteString("Text", "Quote", nullptr), 1);
  EXPECT_EQ(r.WriteString("Empty", "first", "1"), 1);
  ASSERT_TRUE(r.Save());
  EXPECT_EQ(readBytes(file), "[Empty]\r\nfirst=1\r\n[Text]\r\nName=M\xFCller \xE4\xF6\xDF\r\n");
}

TEST_F(IniScratch, NewSectionInAnEmptyFileStartsAtTheFirstLine) {
  const fs::path file = dir_ / "empty.ini";
  std::ofstream(file).close();
  CQVIniFileReader r;
  ASSERT_TRUE(r.LoadFromFile(file.c_str()));
  EXPECT_TRUE(r.Sections().empty());
  ASSERT_TRUE(r.WriteSection("[Fresh]", "a=1\0b=x=y\0"));
  ASSERT_TRUE(r.Save());
  EXPECT_EQ(readBytes(file), "[Fresh]\r\na=1\r\nb=x=y\r\n");
  EXPECT_FALSE(r.WriteSection("Fresh", "novalue\0"));
}

TEST_F(IniScratch, FailedSaveKeepsTheChangesPending) {
  fs::create_directories(dir_ / "sub");
  const fs::path file = dir_ / "sub" / "a.ini";
  std::ofstream(file) << "[s]\nk=1\n";
  CQVIniFileReader r;
  ASSERT_TRUE(r.LoadFromFile(file.c_str()));
  r.WriteString("s", "k", "2");
  fs::remove_all(dir_ / "sub");
  EXPECT_FALSE(r.Save());
  EXPECT_TRUE(r.IsModified());

  CQVIniFileReader memory;
  const char text[] = "[s]\nk=1\n";
  ASSERT_TRUE(memory.LoadFromMemory(text, sizeof text - 1));
  memory.WriteString("s", "k", "2");
  EXPECT_FALSE(memory.Save());  // no path
}

TEST(IniReader, CopyFromWritesEveryEntry) {
  CQVIniFileReader a, b;
  const char ta[] = "[x]\nk=1\n";
  const char tb[] = "[x]\nk=2\nq=\"3\"\n[y]\nz=4\n";
  ASSERT_TRUE(a.LoadFromMemory(ta, sizeof ta - 1));
  ASSERT_TRUE(b.LoadFromMemory(tb, sizeof tb - 1));
  EXPECT_TRUE(a.CopyFrom(b));
  expectEntries(a, "x", {{"k", "2", 2}, {"q", "\"3\"", 3}});
  expectEntries(a, "y", {{"z", "4", 6}});
  EXPECT_TRUE(a.IsModified());
  EXPECT_GT(a.GetMemoryEstimate(), 32u);
}

// An include naming a folder ("$include<>" is the file's own folder) reads
// as a file that is not there; reading a folder threw out of the reader.
TEST_F(IniScratch, AnIncludeOfAFolderIsSkipped) {
  fs::create_directories(dir_ / "sub");
  {
    std::ofstream f(dir_ / "top.ini", std::ios::binary);
    f << "[A]\nx=1\n$include<>\n$include<sub>\n$include<sub/>\ny=2\n";
  }
  CQVIniFileReader r;
  ASSERT_TRUE(r.LoadFromFile((dir_ / "top.ini").c_str()));
  char value[16] = "";
  r.GetString("A", "y", "", value, sizeof value);
  EXPECT_STREQ(value, "2");
  EXPECT_EQ(r.GetInt("A", "x", 0), 1);
}

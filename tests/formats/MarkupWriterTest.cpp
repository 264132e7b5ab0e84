// The markup writer, the text line editor and the small helpers.
#include <gtest/gtest.h>

#include <string>

#include "formats/MarkupWriter.h"
#include "tests/kit/TestKit.h"

namespace {

TEST(MarkupWriter, FormatsLinesWithCrLfAndTabs) {
  MarkupWriter w;
  char line[kMarkupLineBytes];
  const MarkupAttribute version = {"version", "3.0", 1};
  ASSERT_EQ(w.FormatStartTag(line, "ASX", &version, 1), S_OK);
  EXPECT_STREQ(line, "<ASX version = \"3.0\">\r\n");
  const MarkupAttribute plain = {"href", "a.wma", 0};
  ASSERT_EQ(w.FormatEmptyTag(line, "REF", &plain, 1), S_OK);
  EXPECT_STREQ(line, "\t<REF href = a.wma/>\r\n");
  ASSERT_EQ(w.FormatComment(line, "note", 0), S_OK);
  EXPECT_STREQ(line, "<!--note-->\r\n");
  ASSERT_EQ(w.FormatEndTag(line), S_OK);
  EXPECT_STREQ(line, "</ASX>\r\n");
  EXPECT_EQ(w.FormatEndTag(line), E_ABORT);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(w.FormatStartTag(line, nullptr, nullptr, 0), E_POINTER);
  EXPECT_EQ(w.FormatStartTag(line, "A", nullptr, 2), E_POINTER);
  EXPECT_EQ(w.Indent(), 0);             // a refused start tag opens nothing
  EXPECT_EQ(w.WriteText("x"), E_FAIL);  // no output file
}

TEST(MarkupWriter, RefusesOverlongLinesAndAFullStack) {
  MarkupWriter w;
  char line[kMarkupLineBytes];
  const std::string longText(400, 'x');
  EXPECT_EQ(w.FormatText(line, longText.c_str()), E_FAIL);
  EXPECT_STREQ(line, "");
  const MarkupAttribute big = {"v", longText.c_str(), 1};
  EXPECT_EQ(w.FormatStartTag(line, "A", &big, 1), E_FAIL);
  EXPECT_EQ(w.FormatEndTag(line), E_ABORT);  // nothing was pushed
  for (int i = 0; i < kMarkupMaxOpen; ++i) ASSERT_EQ(w.FormatStartTag(line, "E", nullptr, 0), S_OK);
  EXPECT_EQ(w.FormatStartTag(line, "E", nullptr, 0), E_FAIL);
}

TEST(MarkupWriter, AsxFileWithEscapedTextsIsWellFormed) {
  testkit::TempDir dir;
  const auto path = dir / "show.wvx";
  MarkupWriter w;
  const AsxShowTexts texts = {"Tom & Jerry", "<Live>", nullptr, "say \"hi\""};
  ASSERT_EQ(w.OpenAsxFile(path.c_str(), &texts), S_OK);
  const MarkupAttribute href = {"HREF", "a&b.wma", 1};
  w.WriteStartTag("ENTRY", nullptr, 0);
  w.WriteEmptyTag("REF", &href, 1);
  ASSERT_EQ(w.Finish(), S_OK);
  const std::string text = testkit::readFile(path);
  EXPECT_EQ(text.substr(0, 23), "<ASX version = \"3.0\">\r\n");
  EXPECT_NE(text.find("\t<!--Author of the show-->\r\n\t<AUTHOR>\r\n\t\tTom &amp; Jerry\r\n"),
            std::string::npos);
  EXPECT_EQ(text.find("COPYRIGHT"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 8), "</ASX>\r\n");
  if (testkit::toolAvailable("xmllint")) testkit::expectTool({"xmllint", "--noout", path.string()});
}

TEST(TextLineEditor, FindsInsertsReplacesAndDeletes) {
  testkit::TempDir dir;
  const auto path = dir / "pattern.smil";
  testkit::writeFile(path,
                     "<smil>\r\n\t<!--region defines-->\r\n\t<!--end regions-->\r\n</smil>\r\n");
  TextLineEditor e;
  e.Open(path.c_str());
  ASSERT_TRUE(e.IsOpen());
  EXPECT_EQ(e.FindLine("<smil"), 0);
  EXPECT_EQ(e.FindLine("missing"), -1);
  const int64_t at = e.FindLine("region defines");
  EXPECT_EQ(at, 8);
  EXPECT_EQ(e.GetIndent(), 1);
  e.SkipLine();
  EXPECT_EQ(e.InsertLine("\t<region id = a/>\r\n"), S_OK);
  EXPECT_EQ(e.InsertLine("\t<region id = b/>\r\n"), S_OK);
  // The marker lies before the current position: nothing changes.
  const std::string before = testkit::readFile(path);
  EXPECT_EQ(e.DeleteUntil("region defines"), E_FAIL);
  EXPECT_EQ(testkit::readFile(path), before);
  ASSERT_GE(e.FindLine("end regions"), 0);
  EXPECT_EQ(e.ReplaceLine("\t<!--END-->\r\n"), S_OK);
  ASSERT_GE(e.FindLine("id = a"), 0);
  EXPECT_EQ(e.DeleteLine(), S_OK);
  e.Close();
  EXPECT_EQ(
      testkit::readFile(path),
      "<smil>\r\n\t<!--region defines-->\r\n\t<region id = b/>\r\n\t<!--END-->\r\n</smil>\r\n");
  e.Open(path.c_str());
  EXPECT_EQ(e.Discard(), S_OK);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(e.Discard(), E_FAIL);
}

TEST(SmallHelpers, BoundedCopiesRawNamesAndExceptions) {
  char buf[8];
  EXPECT_STREQ(CopyStringBounded(buf, "abcdef", 4), "abc");
  EXPECT_STREQ(CopyStringBounded(buf, nullptr, 4), "");
  EXPECT_EQ(CopyStringBounded(nullptr, "x", 4), nullptr);
  struct {
    const char* name;
    int raw;
  } names[] = {{"take", 1},     {"take.L", 1},   {"take.r", 1},
               {"TAKE.SD2", 1}, {"take.wav", 0}, {"dir.x/take", 1}};
  for (const auto& n : names) EXPECT_EQ(IsRawFileName(n.name), n.raw) << n.name;
  CIndexOutOfRangeException ex;
  char msg[6];
  unsigned help = 7;
  EXPECT_EQ(ex.GetErrorMessage(msg, sizeof msg, &help), 1);
  EXPECT_STREQ(msg, "Index");
  EXPECT_EQ(help, 0u);
  EXPECT_EQ(ex.GetErrorMessage(nullptr, 6, nullptr), 0);
  CUnknownException unknown;
  EXPECT_EQ(unknown.GetErrorMessage(msg, sizeof msg, nullptr), 0);
  try {
    throw CIndexOutOfRangeException();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Index out of range");
  }
  CLoggerRegistryItem item("task.ini-Parser", 1);
  EXPECT_EQ(item.LogMessage(), -1);
}

}  // namespace

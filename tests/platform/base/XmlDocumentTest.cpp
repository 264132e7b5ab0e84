// The XML document layer: the nodes it keeps, exact attribute names, the
// failure description, and agreement with libxml2's xmllint on which texts
// are well-formed and where a mismatched end tag stands.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/base/XmlDocument.h"

using plat::XmlDocument;
using plat::XmlErrorCode;
using plat::XmlNode;
using plat::XmlNodeKind;

namespace {

std::vector<XmlNode> children(const XmlNode& first) {
  std::vector<XmlNode> out;
  for (XmlNode n = first; n.valid(); n = n.nextSibling()) out.push_back(n);
  return out;
}

struct Lint {
  bool accepted = false;
  long firstErrorLine = 0;
};

// Runs xmllint --noout on the text; the line of its first parser error.
Lint runXmllint(const std::string& text, int index) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("corvadyne-xml-fixtures-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / ("f" + std::to_string(index) + ".xml");
  std::ofstream(file, std::ios::binary) << text;
  const std::string cmd = "xmllint --noout --nonet '" + file.string() + "' 2>&1";
  Lint out;
  std::string output;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) output += buf;
    out.accepted = pclose(p) == 0;
  }
  // "file:LINE: parser error : …"
  const std::size_t at = output.find(": parser error");
  if (at != std::string::npos) {
    const std::size_t colon = output.rfind(':', at - 1);
    if (colon != std::string::npos) out.firstErrorLine = std::atol(output.c_str() + colon + 1);
  }
  std::filesystem::remove_all(dir);
  return out;
}

}  // namespace

TEST(XmlDocument, KeepsDeclarationCommentsPisCdataAndWhitespaceAsNodes) {
  XmlDocument doc;
  ASSERT_TRUE(
      doc.load("<?xml version=\"1.0\"?><!-- note --><?style x?>\n<a> <b k=\"1\"/>\n"
               "<![CDATA[<raw>]]>t&amp;&#65;</a>"));
  const auto top = children(doc.firstChild());
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0].kind(), XmlNodeKind::Declaration);
  EXPECT_EQ(top[0].name(), "xml");
  EXPECT_EQ(top[0].value(), "version=\"1.0\"");
  EXPECT_FALSE(top[0].hasChildren());
  EXPECT_EQ(top[1].kind(), XmlNodeKind::Comment);
  EXPECT_EQ(top[1].value(), " note ");
  EXPECT_EQ(top[2].kind(), XmlNodeKind::ProcessingInstruction);
  EXPECT_EQ(top[2].name(), "style");
  EXPECT_EQ(top[3].name(), "a");

  const auto inner = children(top[3].firstChild());
  ASSERT_EQ(inner.size(), 5u);
  EXPECT_EQ(inner[0].kind(), XmlNodeKind::Text);
  EXPECT_EQ(inner[0].value(), " ");
  EXPECT_EQ(inner[1].name(), "b");
  EXPECT_EQ(inner[2].value(), "\n");
  EXPECT_EQ(inner[3].kind(), XmlNodeKind::CData);
  EXPECT_EQ(inner[3].value(), "<raw>");
  EXPECT_EQ(inner[4].value(), "t&A");
  EXPECT_EQ(top[3].value(), " \n<raw>t&A");

  EXPECT_EQ(inner[1].attribute("k"), std::optional<std::string>("1"));
  EXPECT_EQ(inner[1].attribute("K"), std::nullopt);
  EXPECT_EQ(inner[0].attribute("k"), std::nullopt);
}

TEST(XmlDocument, NodesOutliveTheNextLoadAndAFailedLoadEmptiesTheDocument) {
  XmlDocument doc;
  ASSERT_TRUE(doc.load("<a>x</a>"));
  const XmlNode kept = doc.firstChild().firstChild();
  EXPECT_FALSE(doc.load("<a><b></a>"));
  EXPECT_FALSE(doc.firstChild().valid());
  EXPECT_EQ(kept.value(), "x");
}

TEST(XmlDocument, DescribesAFailureByReasonCodeLineColumnAndSourceLine) {
  XmlDocument doc;
  ASSERT_FALSE(doc.load("<a>\n  <b>\n  </c>\n</a>"));
  const auto& e = doc.error();
  EXPECT_EQ(e.code, XmlErrorCode::EndTagMismatch);
  EXPECT_EQ(e.line, 3);
  EXPECT_EQ(e.column, 3);
  EXPECT_EQ(e.sourceLine, "  </c>");
  EXPECT_NE(e.reason.find("'c'"), std::string::npos) << e.reason;

  struct Case {
    const char* text;
    XmlErrorCode code;
  } cases[] = {
      {"<a x=\"1\" x=\"2\"/>", XmlErrorCode::DuplicateAttribute},
      {"<a>&nbsp;</a>", XmlErrorCode::BadReference},
      {"<a>& b</a>", XmlErrorCode::BadReference},
      {"<a/><b/>", XmlErrorCode::ContentOutsideRoot},
      {"", XmlErrorCode::NoRootElement},
      {"<a>\xC3</a>", XmlErrorCode::BadCharacter},
      {"<a>\x01</a>", XmlErrorCode::BadCharacter},
      {"<a> <?xml version=\"1.0\"?></a>", XmlErrorCode::MisplacedDeclaration},
      {"<a><b>", XmlErrorCode::UnclosedElement},
      {"<a><b></b>", XmlErrorCode::UnclosedElement},
      {"<a>text</b", XmlErrorCode::EndTagMismatch},
      {"<a></ a>", XmlErrorCode::Malformed},
      {"<a x=1/>", XmlErrorCode::Malformed},
      {"<a><!-- x</a>", XmlErrorCode::Malformed},
      {"<![CDATA[x]]><a/>", XmlErrorCode::ContentOutsideRoot},
      {"<a/><!DOCTYPE a>", XmlErrorCode::Malformed},
      {"<a>&#65</a>", XmlErrorCode::BadReference},
      // The first failure in the text stands, whichever check finds it.
      {"<a>&nbsp;<b>", XmlErrorCode::BadReference},
      {"<a></b>&nbsp;", XmlErrorCode::EndTagMismatch},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(doc.load(c.text)) << c.text;
    EXPECT_EQ(doc.error().code, c.code) << c.text << ": " << doc.error().reason;
  }
}

// One start tag with tens of thousands of distinct attributes loads, and a
// repeated name among them is found where it stands.
TEST(XmlDocument, ManyAttributesOnOneTagAndADuplicateAmongThem) {
  constexpr int kCount = 60000;
  std::string text = "<a";
  for (int i = 0; i < kCount; ++i) text += " n" + std::to_string(i) + "=\"\"";
  XmlDocument doc;
  ASSERT_TRUE(doc.load(text + "/>")) << doc.error().reason;
  EXPECT_TRUE(doc.firstChild().attribute("n" + std::to_string(kCount - 1)).has_value());
  const std::size_t column = text.size() + 2;  // 1-based, after the blank
  ASSERT_FALSE(doc.load(text + " n1=\"\"/>"));
  EXPECT_EQ(doc.error().code, XmlErrorCode::DuplicateAttribute);
  EXPECT_EQ(doc.error().column, static_cast<long>(column));
  EXPECT_NE(doc.error().reason.find("'n1'"), std::string::npos) << doc.error().reason;
}

// Never anything from outside: an external entity or DTD is not fetched and
// its reference is refused.
TEST(XmlDocument, LoadsNoExternalDefinitions) {
  XmlDocument doc;
  EXPECT_FALSE(doc.load("<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/x.dtd\"><a>&ext;</a>"));
  EXPECT_EQ(doc.error().code, XmlErrorCode::BadReference);
  EXPECT_TRUE(doc.load("<!DOCTYPE a [<!ELEMENT a ANY>]><a>x</a>"));
  EXPECT_EQ(doc.firstChild().name(), "a");
}

TEST(XmlDocument, AgreesWithXmllintOnFixtures) {
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  const std::vector<std::string> fixtures = {
      "<textblock fontfamily=\"Orvanta Corpid\" fontsize=\"14\" >Play <bold>now</bold></textblock>",
      "<?xml version=\"1.0\"?>\n<a/>",
      "<!-- c --><a>x</a><!-- after -->",
      "<a><![CDATA[<not a tag>]]></a>",
      "<a b='1' c=\"2\">t</a>",
      "<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;</a>",
      "<a>\n<b>\n</c>\n</a>",
      "<a>\n\n  <b></b>\n  <c>\n  </b>\n</a>",
      "<a><b></a>",
      "<a x=\"1\" x=\"1\"/>",
      "<a>Tom & Jerry</a>",
      "<a>&copy;</a>",
      "<a/><b/>",
      "text<a/>",
      "<a/>text",
      "<a x=\"<\"/>",
      "<a><!-- a -- b --></a>",
      "<a>]]></a>",
      "<a",
      "<a x=1/>",
      "<1a/>",
      "",
      "  \n",
      "<a>\xC3\x28</a>",
      "<a>\xC3\xA9</a>",
      "<a>&#0;</a>",
      " <?xml version=\"1.0\"?><a/>",
      "<a><?pi data?></a>",
      "<a xmlns:q=\"u\"><q:b/></a>",
      "<textblock>x\" y</textblock>",
      "<a><b/></a\n>",
      "<a b=\"x\"c=\"y\"/>",
  };
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    const std::string& text = fixtures[i];
    const Lint lint = runXmllint(text, static_cast<int>(i));
    XmlDocument doc;
    const bool ours = doc.load(text);
    EXPECT_EQ(ours, lint.accepted)
        << "fixture " << i << ": " << text << " / " << doc.error().reason;
    if (!ours && doc.error().code == XmlErrorCode::EndTagMismatch) {
      EXPECT_EQ(doc.error().line, lint.firstErrorLine) << "fixture " << i << ": " << text;
    }
  }
}

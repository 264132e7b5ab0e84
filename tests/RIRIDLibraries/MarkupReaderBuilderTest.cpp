// Reading markup and building entities: the reader's nodes and failure
// text, the language mapper's formats and colours, and the runs the
// builder makes of text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/EntityBuilder.h"
#include "RIRIDLibraries/ririd/Source/SimpleString.h"
#include "RIRIDLibraries/ririd/Source/XMLReader.h"
#include "tests/RIRIDLibraries/MarkupTextKit.h"

using common::general::io::DefaultException;
using common::general::io::XMLNode;
using common::general::io::XMLNodePtr;
using common::general::io::XMLReader;
using markupkit::generate;
using markupkit::run;
using markupkit::texts;
using Texts = std::vector<std::string>;

TEST(MarkupReader, TheFirstChildIsWhatComesFirstInTheDocument) {
  const std::pair<const char*, const char*> cases[] = {
      {"<?xml version=\"1.0\"?><a/>", "xml"},
      {"<!-- c --><a/>", "#comment"},
      {"<?note x?><a/>", "note"},
      {"<a/>", "a"},
  };
  for (auto [text, name] : cases) {
    XMLReader r;
    r.XMLReaderFromText(text);
    XMLNodePtr n(new XMLNode);
    ASSERT_TRUE(r.getFirstChild(XMLNodePtr(), n)) << text;
    EXPECT_EQ(n->getName(), name);
  }
}

TEST(MarkupReader, WalksTextCdataAndCommentNodesUnderTheirOwnNames) {
  XMLReader r;
  r.XMLReaderFromText("<a> <b Key=\"v\"/><![CDATA[c]]><!--d--></a>");
  XMLNodePtr root(new XMLNode);
  ASSERT_TRUE(r.getFirstChild(XMLNodePtr(), root));
  EXPECT_TRUE(root->hasChildNodes());
  XMLNodePtr n(new XMLNode);
  ASSERT_TRUE(r.getFirstChild(root, n));
  std::vector<std::pair<std::string, std::string>> seen;
  XMLNodePtr b;
  do {
    seen.emplace_back(n->getName(), n->getValue());
    if (n->getName() == "b") b = XMLNodePtr(new XMLNode(*n));
  } while (r.getNextSibling(n, n));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"#text", " "}, {"b", ""}, {"#cdata-section", "c"}, {"#comment", "d"}};
  EXPECT_EQ(seen, want);
  // The walk stopped on the last node and left the handle there.
  EXPECT_EQ(n->getName(), "#comment");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->getAttribute("Key"), "v");
  EXPECT_EQ(b->getAttribute("key"), "");
  // An empty out handle receives a new node.
  XMLNodePtr fresh;
  XMLNodePtr first(new XMLNode);
  ASSERT_TRUE(r.getFirstChild(root, first));
  ASSERT_TRUE(r.getNextSibling(first, fresh));
  EXPECT_EQ(fresh->getName(), "b");
  EXPECT_FALSE(r.getNextSibling(XMLNodePtr(), fresh));
  EXPECT_EQ(XMLNode().getName(), "");
}

TEST(MarkupReader, ALoadFailureCarriesReasonCodeLineCharacterAndSource) {
  XMLReader r;
  try {
    r.XMLReaderFromText("<a>\n<b></c>\n</a>");
    FAIL() << "no exception";
  } catch (const DefaultException& e) {
    const std::string head =
        "XMLReader::XMLReader () failed to load the given document.\nPlease, verify that the "
        "document is well-formed!\n";
    ASSERT_EQ(e.getMessage().substr(0, head.size()), head);
    const std::string detail = r.getParseErrorText();
    EXPECT_EQ(e.getMessage().substr(head.size()), detail);
    const size_t code =
        detail.find("\n\tCode = 0x2\n\tSource = Line : 2; Char : 4\nText: \n<b></c>");
    EXPECT_NE(code, std::string::npos) << detail;
    EXPECT_GT(code, 0u);  // a reason stands before the code
  }
  r.XMLReaderFromText("<a/>");
  EXPECT_EQ(r.getParseErrorText(), "");
}

TEST(MarkupMapper, ReadsSizesColoursAndWeights) {
  struct Case {
    const char* attributes;
    int height, weight;
    uint8_t r, g, b;
  } cases[] = {
      {"fontsize=\"12px\"", 12, 400, 0, 0, 0},
      {"fontsize=\"px\"", 0, 400, 0, 0, 0},
      {"fontsize=\" -12\"", -12, 400, 0, 0, 0},
      {"fontsize=\"\"", 16, 400, 0, 0, 0},
      {"foreground=\"RED\"", 16, 400, 255, 0, 0},
      {"foreground=\"#00FF00\"", 16, 400, 0, 255, 0},
      {"foreground=\"#FF8000\"", 16, 400, 255, 128, 0},
      {"foreground=\"#0F0\"", 16, 400, 0, 0, 0},
      {"foreground=\"ab#cdef\"", 16, 400, 11, 205, 239},
      {"foreground=\"Blue\"", 16, 400, 0, 0, 255},
      {"foreground=\"purple\"", 16, 400, 0, 0, 0},
      {"fontweight=\"Bold\"", 16, 400, 0, 0, 0},
      {"fontweight=\"bold\"", 16, 700, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string markup = std::string("<textblock ") + c.attributes + ">w</textblock>";
    EntityPtr root = generate(markup);
    ASSERT_EQ(root->getChildCount(), 1) << markup;
    FontFormat f;
    run(root, 0)->getFormat(&f);
    EXPECT_EQ(f.height, c.height) << markup;
    EXPECT_EQ(f.weight, c.weight) << markup;
    EXPECT_EQ((std::vector<int>{f.red, f.green, f.blue}), (std::vector<int>{c.r, c.g, c.b}))
        << markup;
  }
  EntityPtr face = generate("<textblock fontfamily=\"Liberation Sans\">w</textblock>");
  FontFormat f;
  run(face, 0)->getFormat(&f);
  EXPECT_EQ(f.faceName, "Liberation Sans");
}

TEST(MarkupMapper, AlignsOnTheRootOnlyAndFormatsElementsByTheirExactNames) {
  auto alignment = [](const std::string& markup) {
    EntityPtr root = generate(markup);
    return dynamic_cast<FormattingEntity*>(root.get())->getFormatter()->getHorizontalAlignment();
  };
  EXPECT_EQ(alignment("<textblock textalignment=\"right\">x</textblock>"), 2);
  EXPECT_EQ(alignment("<textblock textalignment=\"center\">x</textblock>"), 1);
  EXPECT_EQ(alignment("<textblock textalignment=\"Center\">x</textblock>"), 0);
  EXPECT_EQ(alignment("<textblock><textblock textalignment=\"center\">x</textblock></textblock>"),
            0);
  EXPECT_EQ(alignment("<textblock textalignment=\"right\"><textblock textalignment=\"center\">x"
                      "</textblock></textblock>"),
            2);

  // A line break in bold keeps the default format; the runs around it are
  // bold and come in document order.
  EntityPtr root = generate(
      "<textblock><bold>a<linebreak/>b</bold><BOLD>c</BOLD><italic>d</italic>"
      "<unknown>e</unknown></textblock>");
  ASSERT_EQ(texts(root), (Texts{"a", "\n", "b", "c", "d", "e"}));
  FontFormat f;
  EXPECT_EQ(run(root, 0)->getFormat(&f)->weight, 700);
  EXPECT_TRUE(run(root, 1)->isLineBreak());
  EXPECT_EQ(*run(root, 1)->getFormat(&f), FontFormat());
  EXPECT_EQ(run(root, 2)->getFormat(&f)->weight, 700);
  EXPECT_EQ(run(root, 3)->getFormat(&f)->weight, 400);
  EXPECT_EQ(run(root, 4)->getFormat(&f)->italic, 1);
  EXPECT_EQ(run(root, 5)->getFormat(&f)->italic, 0);
}

TEST(MarkupMapper, HyperlinksShowTheirContentAndUnderlineTheirOwnText) {
  EntityPtr root = generate(
      "<textblock><hyperlink NavigateURL=\"https://example.org/\" Content=\"Go\">here</hyperlink>"
      "<HYPERLINK NavigateURL=\"x\" Content=\"y\"/></textblock>");
  ASSERT_EQ(root->getChildCount(), 3);
  auto* link = dynamic_cast<HyperLink*>(run(root, 0));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), "Go");
  EXPECT_EQ(link->getNavigateURL(), "https://example.org/");
  FontFormat f;
  link->getFormat(&f);
  EXPECT_EQ(f.underline, 1);
  EXPECT_EQ((std::vector<int>{f.red, f.green, f.blue}), (std::vector<int>{0, 0, 255}));
  SimpleString* own = run(root, 1);
  EXPECT_EQ(dynamic_cast<HyperLink*>(own), nullptr);
  EXPECT_EQ(own->text(), "here");
  EXPECT_EQ(own->getFormat(&f)->underline, 1);
  // The capitalised element makes a link that is never configured.
  auto* bare = dynamic_cast<HyperLink*>(run(root, 2));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->text(), "");
  EXPECT_EQ(bare->getNavigateURL(), "");
}

TEST(MarkupBuilder, SplitsTextIntoWordAndSpaceRuns) {
  const std::pair<const char*, Texts> cases[] = {
      {"a b", {"a", " ", "b"}},
      {"a  b", {"a", " ", "", " ", "b"}},
      {"a b\nc", {"a", " ", "bc"}},
      {"a\nb", {"a b"}},
      {"a\tb", {"ab"}},
      {" a ", {"", " ", "a", " "}},
      {"Tom & Jerry", {"Tom", " ", "&", " ", "Jerry"}},
      {"x&amp;y", {"x&amp;y"}},
      {"a <bold>b</bold> c", {"a", " ", "b", "", " ", "c"}},
      {"<![CDATA[hidden]]><!--c-->v", {"v"}},
  };
  for (const auto& [text, want] : cases) {
    EntityPtr root = generate(std::string("<textblock>") + text + "</textblock>");
    EXPECT_EQ(texts(root), want) << text;
  }
  EntityPtr spans = generate("<textblock>a <bold>b</bold> c</textblock>");
  FontFormat f;
  EXPECT_EQ(run(spans, 2)->getFormat(&f)->weight, 700);
  EXPECT_EQ(run(spans, 5)->getFormat(&f)->weight, 400);
  EXPECT_TRUE(run(spans, 1)->needsMeasuring());

  EXPECT_EQ(generate("<?xml version=\"1.0\"?><textblock>a</textblock>")->getChildCount(), 0);
}

TEST(MarkupBuilder, RefusesBrokenDeepOrHugeMarkupAndAMissingMapper) {
  try {
    EntityBuilder b{LanguageMapperPtr(), 1};
    FAIL();
  } catch (const DefaultException& e) {
    EXPECT_EQ(e.getMessage(),
              "EntityBuilder::EntityBuilder(): ILanguageMapper not instantiated.\n");
  }
  try {
    generate("<textblock>a < b</textblock>");
    FAIL();
  } catch (const DefaultException& e) {
    EXPECT_EQ(e.getMessage().rfind(
                  "EntityBuilder::generateEntities()\nXMLReader::XMLReader () failed", 0),
              0u)
        << e.getMessage();
  }
  auto nested = [](int depth) {
    std::string m;
    for (int i = 0; i < depth; ++i) m += "<bold>";
    m += "x";
    for (int i = 0; i < depth; ++i) m += "</bold>";
    return "<textblock>" + m + "</textblock>";
  };
  EXPECT_EQ(texts(generate(nested(EntityBuilder::kMaxDepth - 1))), (Texts{"x"}));
  EXPECT_THROW(generate(nested(EntityBuilder::kMaxDepth)), DefaultException);
  EXPECT_THROW(generate(nested(100000)), DefaultException);
  std::string huge = "<textblock>";
  while (huge.size() <= EntityBuilder::kMaxMarkupBytes) huge += "word ";
  huge += "</textblock>";
  EXPECT_THROW(generate(huge), DefaultException);
}

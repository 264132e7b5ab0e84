// Entities, line layout and the markup document on the fixed-advance test
// font: composites, hit tests and link events, greedy lines with their
// alignment and baselines, the document's root element, its single layout
// and its answers to bad markup.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVMarkupTextDocument.h"
#include "RIRIDLibraries/ririd/Source/SimpleFormatter.h"
#include "tests/RIRIDLibraries/DrawingKit.h"
#include "tests/RIRIDLibraries/MarkupTextKit.h"

using markupkit::lineBreak;
using markupkit::positionOf;
using markupkit::Target;
using markupkit::testFormat;
using markupkit::word;
using plat::Point;
using plat::Rect;

namespace {

struct Recorder : IGraphicalEntityActionEventListener {
  void onHover(EntityHoverEvent* e) override { hovers.push_back(*e); }
  void onAction(EntityActionEvent* e) override { urls.push_back(e->url); }
  std::vector<EntityHoverEvent> hovers;
  std::vector<std::string> urls;
};

EntityPtr linkAt(const std::string& url, int x, int y, const RenderTargetPtr& target) {
  auto* l = new HyperLink();
  EntityPtr p(l);
  l->setText("link");
  FontFormat f = testFormat(10);
  f.setColor(0, 0, 255);
  l->setFormat(f);
  l->setNavigateURL(url);
  Rect r;
  l->measure(&r, target);
  l->setPosition(&x, &y);
  return p;
}

FontFormat formatOf(const EntityPtr& e) {
  FontFormat f;
  dynamic_cast<SimpleString*>(e.get())->getFormat(&f);
  return f;
}

// A target that counts the texts it is asked to draw or measure.
struct CountingTarget : GDIRenderTarget {
  using GDIRenderTarget::GDIRenderTarget;
  plat::Size* drawText(plat::Size* result, const std::string& text, const FontFormat& format,
                       plat::Rect rect, int* descent, unsigned flags) override {
    ++calls;
    return GDIRenderTarget::drawText(result, text, format, rect, descent, flags);
  }
  int calls = 0;
};

// A run that counts how often the layout reads its bounds.
struct CountedRun : SimpleString {
  CountedRun(int* reads) : SimpleString("x"), reads_(reads) { setFormat(testFormat(2)); }
  void getBounds(plat::Rect* r) override {
    ++*reads_;
    SimpleString::getBounds(r);
  }
  int* reads_;
};

// Lays the runs out in an owner of the given width and alignment.
struct Layout {
  Target t;
  EntityPtr source{new FormattingEntity()};
  EntityPtr owner;
  Layout(std::vector<EntityPtr> runs, int width, int alignment = 0) {
    for (EntityPtr& r : runs) source->addChild(r);
    owner = EntityPtr(new FormattingEntity(FormatterPtr(new SimpleFormatter(alignment, 0))));
    const Rect available{0, 0, width, 100};
    dynamic_cast<FormattingEntity*>(owner.get())->format(source, t.target, &available);
  }
  EntityPtr line(int i) const {
    EntityPtr block, l;
    owner->getChild(&block, 0);
    block->getChild(&l, i);
    return l;
  }
  int lineCount() const {
    EntityPtr block;
    owner->getChild(&block, 0);
    return block ? block->getChildCount() : 0;
  }
  EntityPtr at(int lineIndex, int i) const {
    EntityPtr r;
    line(lineIndex)->getChild(&r, i);
    return r;
  }
};

}  // namespace

TEST(MarkupEntities, CompositesGuardTheirIndexesAndMeasureTheirRow) {
  Target t;
  FormattingEntity c;
  Rect r{1, 1, 1, 1};
  c.measure(&r, t.target);
  EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
  c.addChild(word(3, 20));  // 30 x 20
  c.addChild(word(2, 8));   // 8 x 8
  for (int bad : {-1, 2}) {
    EntityPtr e = word(1, 8);
    c.getChild(&e, bad);
    EXPECT_FALSE(e) << bad;
    EXPECT_FALSE(c.setChild(word(1, 8), bad)) << bad;
  }
  EXPECT_EQ(c.getChildCount(), 2);
  c.measure(&r, t.target);
  EXPECT_EQ(r, (Rect{0, 0, 38, 20}));
  EXPECT_FALSE(c.removeChild(word(1, 8)));

  // An entity added to a second composite takes that one as its parent.
  EntityPtr w = word(1, 8);
  FormattingEntity a, b;
  a.addChild(w);
  b.addChild(w);
  EXPECT_EQ(w->getParent(), &b);
}

TEST(MarkupEntities, RunsMeasureOnceHitInsideTheirLeftTopEdgesAndEditTheirText) {
  Target t;
  SimpleString unformatted("abc");
  Rect r;
  unformatted.measure(&r, t.target);
  EXPECT_EQ(r, (Rect{0, 0, 0, 0}));

  EntityPtr w = word(3, 10);  // 15 x 10, descent 2
  w->measure(&r, t.target);
  EXPECT_EQ(r, (Rect{0, 0, 15, 10}));
  EXPECT_EQ(w->getDescent(), 2);
  const int x = 10, y = 20;
  w->setPosition(&x, &y);
  const std::pair<Point, bool> probes[] = {{{10, 20}, true},  {{24, 29}, true}, {{25, 20}, false},
                                           {{10, 30}, false}, {{9, 25}, false}, {{12, 19}, false}};
  for (auto [p, inside] : probes) {
    EntityMouseEvent e{p.x, p.y, 2, 0};
    EXPECT_EQ(w->hitTest(&e), inside) << p.x << "," << p.y;
  }

  // An empty run is 0 by 0 and never asks the device, which would give it
  // the height of a line.
  plat::gditest::Canvas canvas(8, 8);
  auto* counting = new CountingTarget(&canvas.dc);
  RenderTargetPtr countingTarget(counting);
  SimpleString empty("");
  empty.setFormat(testFormat(16));
  empty.measure(&r, countingTarget);
  EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
  EXPECT_EQ(counting->calls, 0);
  SimpleString filled("ab");
  filled.setFormat(testFormat(16));
  filled.measure(&r, countingTarget);
  EXPECT_EQ(r, (Rect{0, 0, 16, 16}));
  EXPECT_EQ(counting->calls, 1);

  SpecialCharacter br(SpecialCharacter::kLineBreak), tab(SpecialCharacter::kTab), other(7);
  EXPECT_TRUE(br.isLineBreak());
  EXPECT_FALSE(tab.isLineBreak());
  br.setText("x");
  EXPECT_EQ(br.text(), "\n");
  EXPECT_EQ(tab.text(), "\t");
  EXPECT_EQ(other.text(), " ");

  SimpleString s("a\nb\nc");
  s.replaceAll("\n", " ");
  EXPECT_EQ(s.text(), "a b c");
  SimpleString grow("aa");
  grow.replaceAll("a", "aa");
  EXPECT_EQ(grow.text(), "aaaa");
  EXPECT_TRUE(grow.needsMeasuring());
}

TEST(MarkupEntities, LinksColourAndReportAlongTheTreeAndOverlappingLinksBothReact) {
  Target t;
  FormattingEntity root, line;
  Recorder atRoot, atLink;
  root.Add(&atRoot);
  EntityPtr lineP(new FormattingEntity());
  root.addChild(lineP);
  EntityPtr first = linkAt("https://a.example/", 0, 0, t.target);
  EntityPtr second = linkAt("https://b.example/", 10, 0, t.target);  // overlaps 10..19
  first->Add(&atLink);
  lineP->addChild(first);
  lineP->addChild(second);

  EntityMouseEvent move{12, 5, 2, 0};
  EXPECT_TRUE(root.handleMouseEvent(&move));
  EXPECT_EQ(formatOf(first).blue, 255);
  EXPECT_EQ(formatOf(first).green, 120);  // hover (80, 120, 255)
  EXPECT_EQ(formatOf(second).green, 120);
  ASSERT_EQ(atRoot.hovers.size(), 2u);
  EXPECT_EQ(atRoot.hovers[0].state, 1);
  EXPECT_EQ(atRoot.hovers[0].kind, 2);
  EXPECT_EQ(atLink.hovers.size(), 1u);

  EntityMouseEvent click{12, 5, 0, 0};
  root.handleMouseEvent(&click);
  EXPECT_EQ(atRoot.urls, (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
  EXPECT_EQ(formatOf(second).red, 10);  // pressed (10, 0, 130)

  // A click elsewhere puts both back to the normal colour and says nothing.
  EntityMouseEvent away{60, 60, 0, 0};
  EXPECT_TRUE(root.handleMouseEvent(&away));
  EXPECT_EQ(atRoot.urls.size(), 2u);
  for (const EntityPtr& l : {first, second})
    EXPECT_EQ((std::vector<int>{formatOf(l).red, formatOf(l).green, formatOf(l).blue}),
              (std::vector<int>{0, 0, 255}));

  // A link's normal colour follows its last setFormat.
  auto* link = dynamic_cast<HyperLink*>(first.get());
  FontFormat red = testFormat(10);
  red.setColor(255, 0, 0);
  link->setFormat(red);
  link->handleMouseEvent(&away);
  EXPECT_EQ(formatOf(first).red, 255);

  // Without a parent an event stops after the entity's own listeners.
  EntityPtr alone = linkAt("https://c.example/", 0, 0, t.target);
  Recorder own;
  alone->Add(&own);
  alone->handleMouseEvent(&click);
  EXPECT_EQ(own.urls, (std::vector<std::string>{"https://c.example/"}));
  EXPECT_EQ(atRoot.urls.size(), 2u);
}

TEST(MarkupLayout, TheWorkedExampleBreaksBeforeTheSecondWordAndKeepsTheSpace) {
  // 30 (height 20), 4 (height 8) and 32 (height 16) wide in 60.
  Layout l({word(3, 20), word(1, 8), word(4, 16)}, 60);
  ASSERT_EQ(l.lineCount(), 2);
  EXPECT_EQ(l.line(0)->getChildCount(), 2);
  EXPECT_EQ(positionOf(l.at(0, 0)).x, 0);
  EXPECT_EQ(positionOf(l.at(0, 1)).x, 30);
  EXPECT_EQ(positionOf(l.line(1)).y, 20);
  EXPECT_EQ(positionOf(l.at(1, 0)).x, 0);
  // Baselines: the largest descent so far (5, of the first word) lifts the
  // 16-high word of descent 4 on line 2 by one pixel; on line 1 the space
  // (8 high, descent 2) sits 12 - 3 below the top.
  EXPECT_EQ(positionOf(l.at(1, 0)).y, 19);
  EXPECT_EQ(positionOf(l.at(0, 0)).y, 0);
  EXPECT_EQ(positionOf(l.at(0, 1)).y, 9);
}

TEST(MarkupLayout, AlignsLinesAndGivesOverlongRunsALineOfTheirOwn) {
  // 27 + 14 = 41 wide, centred in 60: starts at 9.
  Layout centred({word(3, 18), word(2, 14)}, 60, 1);
  EXPECT_EQ(positionOf(centred.at(0, 0)).x, 9);
  EXPECT_EQ(positionOf(centred.at(0, 1)).x, 36);
  Layout right({word(3, 18), word(2, 14)}, 60, 2);
  EXPECT_EQ(positionOf(right.at(0, 0)).x, 19);

  // 20, then 80 (wider than 60), then 20.
  Layout overlong({word(2, 20), word(8, 20), word(2, 20)}, 60, 1);
  ASSERT_EQ(overlong.lineCount(), 3);
  EXPECT_EQ(overlong.line(1)->getChildCount(), 1);
  EXPECT_EQ(positionOf(overlong.at(1, 0)).x, -10);
  EXPECT_EQ(positionOf(overlong.at(0, 0)).x, 20);

  // Empty runs take no place; a composite moves to the owner unchanged.
  EntityPtr empty(new SimpleString(""));
  dynamic_cast<SimpleString*>(empty.get())->setFormat(testFormat(16));
  EntityPtr inner(new FormattingEntity());
  Layout mixed({word(1, 16), empty, inner, word(1, 16)}, 60);
  EXPECT_EQ(mixed.line(0)->getChildCount(), 2);
  EXPECT_EQ(positionOf(mixed.at(0, 1)).x, 8);
  ASSERT_EQ(mixed.owner->getChildCount(), 2);
  EntityPtr moved;
  mixed.owner->getChild(&moved, 1);
  EXPECT_EQ(moved.get(), inner.get());
}

// Each line is aligned once, when it closes: the runs' bounds are read once
// per run, however many runs share a line.
TEST(MarkupLayout, AlignsEachLineOnceWhateverItsRuns) {
  int reads = 0;
  std::vector<EntityPtr> runs;
  for (int i = 0; i < 200; ++i) runs.push_back(EntityPtr(new CountedRun(&reads)));
  runs.push_back(lineBreak(2));
  for (int i = 0; i < 100; ++i) runs.push_back(EntityPtr(new CountedRun(&reads)));
  Layout l(runs, 1000);
  ASSERT_EQ(l.lineCount(), 2);
  EXPECT_EQ(l.line(0)->getChildCount(), 200);
  EXPECT_EQ(l.line(1)->getChildCount(), 100);
  EXPECT_EQ(reads, 300);
  EXPECT_EQ(positionOf(l.at(0, 199)).x, 199);
  EXPECT_EQ(positionOf(l.at(1, 99)).x, 99);
}

TEST(MarkupLayout, LineBreaksStartLinesWithoutALeadingEmptyOne) {
  Layout leading({lineBreak(), word(2, 16)}, 60);
  ASSERT_EQ(leading.lineCount(), 1);
  EXPECT_EQ(positionOf(leading.at(0, 0)).y, 0);

  Layout twice({word(2, 16), lineBreak(), lineBreak(), word(2, 16)}, 60);
  ASSERT_EQ(twice.lineCount(), 3);
  EXPECT_EQ(twice.line(1)->getChildCount(), 0);
  EXPECT_EQ(positionOf(twice.line(1)).y, 16);
  EXPECT_EQ(positionOf(twice.line(2)).y, 32);
}

TEST(MarkupDocument, BuildsTheRootElementFromFontAndFlags) {
  using D = CQVMarkupTextDocument;
  const std::string head = "<textblock fontfamily=\"Orvanta Corpid\" fontsize=\"14\" ";
  EXPECT_EQ(D::BuildMarkupDocument("a <b>", 0, {}), head + ">a <b></textblock>");
  EXPECT_EQ(D::BuildMarkupDocument("x", plat::DT_CENTER, {}),
            head + "textalignment=\"center\" >x</textblock>");
  EXPECT_EQ(D::BuildMarkupDocument("x", plat::DT_RIGHT, {}),
            head + "textalignment=\"right\" >x</textblock>");
  EXPECT_EQ(D::BuildMarkupDocument("x", plat::DT_RIGHT | plat::DT_CENTER, {}),
            head + "textalignment=\"center\" >x</textblock>");
  // A bottom alignment adds nothing, so the root stays well-formed.
  EXPECT_EQ(D::BuildMarkupDocument("x", plat::DT_BOTTOM | plat::DT_CENTER, {}),
            head + "textalignment=\"center\" >x</textblock>");
  auto* lf = new plat::LogFont;
  lf->lfHeight = -12;
  std::strcpy(lf->lfFaceName, "Arial");
  EXPECT_EQ(D::BuildMarkupDocument("x", 0, SmartPointer<plat::LogFont>(lf)),
            "<textblock fontfamily=\"Arial\" fontsize=\"-12\" >x</textblock>");
  EXPECT_EQ(D::BuildMarkupDocument(nullptr, 0, {}), head + "></textblock>");

  D doc;
  EXPECT_EQ(doc.SetText("Tom & Jerry", plat::DT_BOTTOM | plat::DT_RIGHT, {}), 0);
  EXPECT_EQ(markupkit::texts(doc.GetGeneratedTree()),
            (std::vector<std::string>{"Tom", " ", "&", " ", "Jerry"}));
}

TEST(MarkupDocument, BadMarkupKeepsThePreviousTreeAndAnEmptyDocumentDrawsNothing) {
  CQVControlRC rc;
  rc.SetSize({120, 40});
  rc.BeginDraw(nullptr);
  rc.GetDC()->fillSolidRect(Rect{0, 0, 120, 40}, 0xFFFFFF);
  CQVMarkupTextDocument empty;
  EXPECT_EQ(empty.SetText("a < b", 0, markupkit::testLogFont(16)), 1);
  EXPECT_FALSE(empty.GetGeneratedTree());
  const Rect area{0, 0, 120, 40};
  empty.Draw(&rc, &area);
  for (int x = 0; x < 120; ++x) ASSERT_EQ(rc.GetDC()->getPixel(x, 8) & 0xFFFFFF, 0xFFFFFFu) << x;

  CQVMarkupTextDocument doc;
  ASSERT_EQ(doc.SetText("ok", 0, markupkit::testLogFont(16)), 0);
  const EntityPtr before = doc.GetGeneratedTree();
  for (const char* bad : {"<", "<bold>x", "a</bold>", "x=\"<\"", "<hyperlink Content=a/>"})
    EXPECT_EQ(doc.SetText(bad, 0, markupkit::testLogFont(16)), 1) << bad;
  EXPECT_EQ(doc.GetGeneratedTree().get(), before.get());
  // Without a render cache nothing is laid out.
  doc.Draw(nullptr, &area);
  EXPECT_FALSE(doc.GetLaidOutTree());
  doc.Draw(&rc, &area);
  EXPECT_TRUE(doc.GetLaidOutTree());
  EXPECT_EQ(rc.GetDC()->getPixel(1, 8) & 0xFFFFFF, 0u);  // "o" in black
  rc.EndDraw();
}

TEST(MarkupDocument, LaysOutOnceWithinTheFirstWidth) {
  // Words of 100 and spaces of 10 (test font, height 20).
  const char* text = "aaaaaaaaaa bbbbbbbbbb cccccccccc";
  auto lines = [](const CQVMarkupTextDocument& d) {
    EntityPtr block;
    d.GetLaidOutTree()->getChild(&block, 0);
    return block->getChildCount();
  };
  CQVControlRC rc;
  rc.SetSize({400, 200});
  rc.BeginDraw(nullptr);
  CQVMarkupTextDocument narrow;
  narrow.SetText(text, 0, markupkit::testLogFont(20));
  const Rect hundred{0, 0, 100, 200};
  narrow.Draw(&rc, &hundred);
  EXPECT_EQ(lines(narrow), 5);

  CQVMarkupTextDocument doc;
  doc.SetText(text, 0, markupkit::testLogFont(20));
  const Rect wide{0, 0, 200, 200};
  doc.Draw(&rc, &wide);
  ASSERT_EQ(lines(doc), 3);
  rc.GetDC()->fillSolidRect(Rect{0, 0, 400, 200}, 0xFFFFFF);
  const Rect moved{150, 10, 250, 210};
  doc.Draw(&rc, &moved);
  EXPECT_EQ(lines(doc), 3);
  // The third line's "c" run now starts at (150, 10 + 40): ink from row 1.
  EXPECT_EQ(rc.GetDC()->getPixel(151, 52) & 0xFFFFFF, 0u);
  EXPECT_EQ(rc.GetDC()->getPixel(149, 52) & 0xFFFFFF, 0xFFFFFFu);
  // A later text does not change what is drawn.
  doc.SetText("zz", 0, markupkit::testLogFont(20));
  EXPECT_EQ(lines(doc), 3);
  rc.EndDraw();
}

TEST(MarkupDocument, ShortFuzzOfSetTextNeverBreaksTheDocument) {
  const std::vector<std::string> seeds = {
      "Play <bold>now</bold>",
      "<hyperlink NavigateURL=\"https://x.example/\" Content=\"go\"/> and <italic>more</italic>",
      "<textblock fontsize=\"30\" foreground=\"#FF0000\">big<linebreak/>red</textblock>",
      "a & b &amp; c <![CDATA[d]]> <!-- e -->",
  };
  const std::string alphabet = "<>/&\"'=! \n\t#abAB?-[]x;\x01\xC3\xFF";
  std::mt19937 rng(1234);
  CQVControlRC rc;
  rc.SetSize({80, 40});
  rc.BeginDraw(nullptr);
  const Rect area{0, 0, 80, 40};
  int accepted = 0, refused = 0;
  for (int i = 0; i < 1500; ++i) {
    std::string s = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < edits; ++k) {
      const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
      switch (rng() % 3) {
        case 0:
          s.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
        case 1:
          if (at < s.size()) s.erase(at, 1);
          break;
        default:
          if (at < s.size()) s[at] = alphabet[rng() % alphabet.size()];
      }
    }
    CQVMarkupTextDocument doc;
    ASSERT_EQ(doc.SetText("seed", 0, markupkit::testLogFont(12)), 0);
    const EntityPtr before = doc.GetGeneratedTree();
    const int r =
        doc.SetText(s.c_str(), static_cast<unsigned>(rng() % 16), markupkit::testLogFont(12));
    ASSERT_TRUE(r == 0 || r == 1) << s;
    if (r == 1) {
      ++refused;
      EXPECT_EQ(doc.GetGeneratedTree().get(), before.get()) << s;
    } else {
      ++accepted;
    }
    doc.Draw(&rc, &area);
  }
  rc.EndDraw();
  // Both outcomes were met, so the run tried broken and sound markup alike.
  EXPECT_GT(accepted, 50);
  EXPECT_GT(refused, 50);
}

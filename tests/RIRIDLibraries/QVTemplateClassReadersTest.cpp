// The class readers of the template file and the sub-records they share:
// each class's edge cases, read from the fixture skin or from a section of
// an in-memory file against the fixture's bitmap table and templates.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "tests/RIRIDLibraries/TemplateFixture.h"

using templatefixture::FixtureSkin;

namespace {

class ClassReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    skin_ = std::make_unique<FixtureSkin>();
    entry_ = GetTemplateFile(skin_->folder().c_str(), "controls.ini");
    ASSERT_NE(entry_, nullptr);
  }
  void TearDown() override {
    if (entry_ != nullptr) ReleaseTemplateFile(entry_);
  }
  // A reader over the text of a file (section "S" by convention).
  CQVIniFileReader* memory(const std::string& text) {
    memory_ = std::make_unique<CQVIniFileReader>();
    memory_->LoadFromMemory(text.c_str(), text.size());
    return memory_.get();
  }
  template <class T>
  const T* record(const char* name) {
    const T* r = entry_->FindRecord<T>(name);
    EXPECT_NE(r, nullptr) << name;
    return r;
  }
  bool loaded(const char* name) { return entry_->GetTemplate(entry_->FindTemplate(name)).loaded; }

  std::unique_ptr<FixtureSkin> skin_;
  std::unique_ptr<CQVIniFileReader> memory_;
  CQVControlTemplateCacheEntry* entry_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Fonts, text formats, generic drawing, icon animation.

TEST_F(ClassReaderTest, SubRecordEdgeCases) {
  CQVIniFileReader* r = memory(
      "[S]\n"
      "quality.quality=3\n"
      "full.type=QVDIB_IMG_TILEX\nfull.borders=1 2 3 4\nfull.quality=2\n"
      "nameless.height=20\n"
      "long.name=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn\nlong.charset=0\n"
      "maker.name=Orvanta Sans\nmaker.height=9\nmaker.alternative.name=plat fixed test\n"
      "lonely.name=Orvanta Sans\nlonely.height=9\n"
      "iconAnimation.cycles=4\n");
  // A generic group with only ".quality" is no group.
  tagsRIRIDGenericOptions g;
  g.quality = 7;
  EXPECT_FALSE(ReadGenericOptions(&g, r, "S", "quality"));
  EXPECT_EQ(g.quality, 3);
  EXPECT_EQ(g.type, 0);
  tagsRIRIDGenericOptions full;
  EXPECT_TRUE(ReadGenericOptions(&full, r, "S", "full"));
  EXPECT_EQ(full.type, 2);
  EXPECT_EQ(full.borders, (plat::Rect{1, 2, 3, 4}));
  EXPECT_EQ(full.ROP, plat::SRCCOPY);  // absent keeps the default

  struct FontCase {
    const char* prefix;
    bool result;
    const char* face;
    int height;
  } fonts[] = {
      {"nameless", false, "", 0},  // no ".name": nothing changes
      {"long", true, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", 0},
      {"maker", true, "plat fixed test", 0},  // the fallback from the font as it was
      {"lonely", false, "Orvanta Sans", 9},   // unusable, no fallback: kept, false
  };
  for (const FontCase& c : fonts) {
    plat::LogFont f = QVZeroLogFont();
    const std::string alt = std::string(c.prefix) + ".alternative";
    EXPECT_EQ(ReadFont(&f, r, "S", c.prefix, alt.c_str()), c.result) << c.prefix;
    EXPECT_STREQ(f.lfFaceName, c.face) << c.prefix;
    EXPECT_EQ(f.lfHeight, c.height) << c.prefix;
  }
  plat::LogFont charset = QVZeroLogFont();
  ReadLogFont(&charset, r, "S", "long");
  EXPECT_EQ(charset.lfCharSet, GetDefaultCharSet());

  QVIconAnimation a;
  a.first = 2;
  EXPECT_TRUE(ReadIconAnimation(&a, r, "S"));
  EXPECT_EQ(a.loopLimit, 4u);
  EXPECT_EQ(a.first, 2u);
  EXPECT_EQ(a.interval, 30u);
}

TEST_F(ClassReaderTest, ATextFormatListCarriesValuesFromEntryToEntry) {
  CQVIniFileReader* r = memory(
      "[S]\n"
      "mf01.default.index=4\nmf01.default.color=10 20 30\n"
      "mf01.default.font.name=plat fixed test\nmf01.default.format=DT_CENTER\n"
      "mf02.default.color=1 1 1\n"
      "mf03.default.index=9\nmf03.default.offset=1 2 3 4\n"
      "mf01.pressed.index=4\nmf01.pressed.color=200 0 0\n");
  CQVMultipleTextFormat m;
  EXPECT_TRUE(ReadStateTextFormats(&m, r, "S", "mf"));
  ASSERT_EQ(m.Entries().size(), 2u);  // entry 2 has no index
  const auto* first = dynamic_cast<CQVTextFormat*>(m.Entries().at(4)->formats[0].get());
  const auto* third = dynamic_cast<CQVTextFormat*>(m.Entries().at(9)->formats[0].get());
  const auto* pressed = dynamic_cast<CQVTextFormat*>(m.Entries().at(4)->formats[2].get());
  ASSERT_TRUE(first && third && pressed);
  EXPECT_EQ(third->GetColor(), plat::RGB(10, 20, 30));  // from entry 1
  EXPECT_STREQ(third->GetLogFont().lfFaceName, "plat fixed test");
  EXPECT_EQ(third->GetFormat(), 0x1u);
  EXPECT_EQ(*third->GetMargins(), (plat::Rect{1, 2, 3, 4}));
  EXPECT_EQ(pressed->GetColor(), plat::RGB(200, 0, 0));
  EXPECT_EQ(m.Entries().at(4)->formats[1], nullptr);
}

// ---------------------------------------------------------------------------
// Dialogs and statics.

TEST_F(ClassReaderTest, DialogTemplates) {
  const auto* main = record<tagsQVDialogTemplate>("Dialog.Main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->targetAlpha, 44);  // 300 modulo 256
  EXPECT_EQ(main->blendInDuration, 600);
  EXPECT_EQ(main->regionCornerX, 6);
  EXPECT_EQ(main->flags, 2u);
  EXPECT_EQ(main->backgroundDib, entry_->GetDibByName("dib0"));
  EXPECT_EQ(main->caption.captionDib, main->backgroundDib);
  EXPECT_EQ(main->caption.captionPath, skin_->folder() + "caption.ini");
  EXPECT_EQ(main->caption.captionId, 7);
  EXPECT_EQ(main->background.borders, (plat::Rect{12, 26, 12, 12}));
  // regionPoint0, 1 and 5 of the region file, joined in that order.
  ASSERT_EQ(main->regionPoints.size(), 3u);
  EXPECT_EQ(main->regionPoints[1], (CQVRegionPoint{0, -1, 0, 1}));
  EXPECT_EQ(main->regionPoints[2], (CQVRegionPoint{-1, -1, 1, 1}));

  CQVIniFileReader* r = memory(
      "[Older]\noptions=QVBDLG_OPT_PREINITGENERIC\n"
      "generic.Borders=5 6 7 8\ngeneric.Tile=QVDIB_IMG_TILEX\n"
      "[Corners]\nbaseTemplate=Dialog.Main\noptions=QVBDLG_OPT_REGIONCORNERS\n"
      "[Inline]\noptions=QVBDLG_OPT_REGIONPOINTS\nregionPoints=(1,2,3,4),(5, 6; 7 8)\n");
  tagsQVDialogTemplate older;
  older.background.quality = 9;
  EXPECT_TRUE(ReadDialogTemplate(r, "Older", &older, entry_));
  EXPECT_EQ(older.background.borders, (plat::Rect{5, 6, 7, 8}));
  EXPECT_EQ(older.background.center, 2);
  EXPECT_EQ(older.background.quality, 1);

  tagsQVDialogTemplate corners;
  EXPECT_TRUE(ReadDialogTemplate(r, "Corners", &corners, entry_));
  EXPECT_EQ(corners.regionCornerX, 0);  // absent: 0, 0 over the base's 6, 6
  EXPECT_EQ(corners.regionCornerY, 0);
  EXPECT_EQ(corners.regionPoints.size(), 3u);  // the base's list, copied
  EXPECT_NE(corners.regionPoints.data(), main->regionPoints.data());

  tagsQVDialogTemplate inlinePoints;
  EXPECT_TRUE(ReadDialogTemplate(r, "Inline", &inlinePoints, entry_));
  ASSERT_EQ(inlinePoints.regionPoints.size(), 2u);
  EXPECT_EQ(inlinePoints.regionPoints[1], (CQVRegionPoint{5, 6, 7, 8}));
}

TEST_F(ClassReaderTest, StaticIconCountBecomesOneWithoutAPlacement) {
  const auto* icon = record<tagSQVCFGStatic>("Static.Icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->iconCount, 1);
  EXPECT_EQ(icon->iconDib, nullptr);
  EXPECT_EQ(icon->iconAnimation.interval, 30u);
}

// ---------------------------------------------------------------------------
// Buttons and menus.

TEST_F(ClassReaderTest, MenusReadOptionsAloneAndKeepTheirDefaults) {
  const auto* empty = record<tagsQVMenuTemplate>("Menu.Empty");
  const auto* dark = record<tagsQVMenuTemplate>("Menu.Dark");
  ASSERT_TRUE(empty && dark);
  EXPECT_EQ(empty->textHeight, 11);
  EXPECT_EQ(empty->selTextHeight, 11);
  EXPECT_EQ(empty->bkgColor, 0x003000u);
  EXPECT_EQ(empty->selBkgColor, 0x003000u);
  EXPECT_EQ(empty->headColor, 0x003000u);
  EXPECT_EQ(empty->flags, 0x11u);
  EXPECT_EQ(dark->options, 0u);  // "optionsToAdd" is no menu key
  EXPECT_EQ(dark->bkgColor, plat::RGB(28, 31, 37));

  CQVIniFileReader* r =
      memory("[S]\npopup.TextHeight=15\npopup.flags=QVM_FLG_OWNERDRAW\nTextHeight=3\n");
  tagsQVMenuTemplate m;
  InitMenuTemplate(&m);
  EXPECT_TRUE(ReadMenuTemplate(r, "S", "popup", &m));
  EXPECT_EQ(m.textHeight, 15);
  EXPECT_EQ(m.flags, 1u);
  EXPECT_FALSE(ReadMenuTemplate(r, "S", nullptr, nullptr));
}

TEST_F(ClassReaderTest, ButtonPlacementsAndTextFormats) {
  CQVIniFileReader* r = memory(
      "[Plain]\nplacement=1 2 3 4\nsecondDibPlacement=9 9 9 9\n"
      "[Markup]\noptions=QVB_OPT_MARKUPTEXTFORMAT\n");
  tagSQVCFGUniButton plain;
  EXPECT_TRUE(ReadUniButtonTemplate(r, "Plain", &plain, entry_));
  EXPECT_EQ(plain.hilitePlacement, plain.placement);
  EXPECT_EQ(plain.secondPlacement, (plat::Rect{}));
  EXPECT_EQ(plain.pressedDib, entry_->GetDibByName("dibPressed"));
  tagSQVCFGUniButton markup;
  EXPECT_TRUE(ReadUniButtonTemplate(r, "Markup", &markup, entry_));
  ASSERT_TRUE(markup.multiFormat);
  EXPECT_TRUE(markup.multiFormat.get()->Entries().empty());
}

// ---------------------------------------------------------------------------
// Edit, combo box, list box, rich edit, date-time.

TEST_F(ClassReaderTest, TextAndListControlTemplates) {
  const auto* frame = record<tagsQVEditTemplate>("Edit.Frame");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->background.source, (plat::Rect{0, 32, 96, 96}));
  EXPECT_EQ(frame->background.borders, (plat::Rect{8, 8, 8, 8}));
  EXPECT_EQ(frame->background.center, 1);
  EXPECT_FALSE(loaded("Edit.HBar"));
  EXPECT_EQ(record<tagsQVEditTemplate>("Edit.HBar")->scrollBarH.record, nullptr);

  const auto* combo = record<tagSQVCFGComboBox>("Combo.Derived");
  const auto* comboBase = record<tagSQVCFGComboBox>("Combo.Base");
  ASSERT_TRUE(combo && comboBase);
  EXPECT_EQ(combo->comboFlags, 0x40u);  // "flags" over "comboBoxFlags"
  EXPECT_EQ(comboBase->menuAlign, 2);
  EXPECT_EQ(combo->menuAlign, 1);  // absent: 1, not the base's
  EXPECT_EQ(comboBase->menuBreakString, "--");
  EXPECT_TRUE(combo->menuBreakString.empty());             // cleared under QVCB_OPT_MENUBREAK
  EXPECT_EQ(combo->menu.bkgColor, plat::RGB(28, 31, 37));  // from "menuTemplate"
  EXPECT_EQ(combo->comboPlacement, (plat::Rect{0, 0, 80, 28}));

  const auto* list = record<tagsQVListBoxTemplate>("List.Main");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(loaded("List.Main"));
  EXPECT_EQ(list->vScrollBar, record<tagSQVCFGScrollBar>("Scroll.V"));
  EXPECT_EQ(list->hScrollBar, nullptr);  // "Scroll.H" lacks QVSB_FLAG_HORIZONTAL
  EXPECT_EQ(list->itemHeight, 18);
  EXPECT_FALSE(loaded("List.Missing"));

  const auto* rich = record<tagSQVCFGRichEdit>("Rich.Main");
  ASSERT_NE(rich, nullptr);
  EXPECT_EQ(rich->scrollBarV.record, record<tagSQVCFGScrollBar>("Scroll.V"));
  EXPECT_EQ(rich->colorBackground, plat::RGB(28, 31, 37));
  const auto* date = record<tagSQVCFGDateTime>("Date.Main");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->spin, record<tagSQVCFGSpinButton>("Spin.Full"));
  EXPECT_EQ(date->dropdown, record<tagSQVCFGUniButton>("Button.Base"));
  EXPECT_EQ(date->id, 101);
}

// ---------------------------------------------------------------------------
// Scroll bars and spin buttons.

TEST_F(ClassReaderTest, ScrollBarPartsAndSpinButtons) {
  const auto* bar = record<tagSQVCFGScrollBar>("Scroll.V");
  ASSERT_NE(bar, nullptr);
  // The fader part stands later in the file: the resolution pass fills it.
  EXPECT_TRUE(loaded("Scroll.V"));
  EXPECT_EQ(bar->faderScroll.record, record<tagSQVCFGFader>("Fader.Thumb"));
  EXPECT_EQ(bar->buttonLess.record, record<tagSQVCFGUniButton>("Button.Base"));
  EXPECT_EQ(bar->faderScroll.offset, (plat::Rect{0, 16, 0, -16}));

  // A part naming a template of another class is refused.
  CQVIniFileReader* r = memory(
      "[Wrong]\noptions=QVSB_OPT_BUTTONMORE | QVSB_OPT_STATICLESS\n"
      "buttonMore.template=Fader.Thumb\nstaticLess.template=Chain.3\n");
  tagSQVCFGScrollBar wrong;
  EXPECT_FALSE(ReadScrollBarTemplate(r, "Wrong", &wrong, entry_));
  EXPECT_EQ(wrong.buttonMore.record, nullptr);
  EXPECT_EQ(wrong.staticLess.record, record<tagSQVCFGStatic>("Chain.3"));

  const auto* add = record<tagSQVCFGSpinButton>("Spin.Add");
  const auto* full = record<tagSQVCFGSpinButton>("Spin.Full");
  ASSERT_TRUE(add && full);
  EXPECT_EQ(add->options, 0u);
  EXPECT_EQ(add->placements[0], (plat::Rect{}));
  const plat::Rect up{144, 52, 164, 64}, down{144, 64, 164, 76};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(full->placements[i], i % 2 == 0 ? up : down) << i;
  EXPECT_EQ(full->dibs[2], entry_->GetDibByName("dibPressed"));
}

// ---------------------------------------------------------------------------
// Fader, knob, peak meter, colour frame, colour table.

TEST_F(ClassReaderTest, ValueAndDisplayControlTemplates) {
  const auto* fader = record<tagSQVCFGFader>("Fader.Thumb");
  ASSERT_NE(fader, nullptr);
  EXPECT_NE(fader->thumbDib, nullptr);
  EXPECT_EQ(fader->thumbDib, entry_->GetDibByName("dibPressed"));
  EXPECT_EQ(fader->thumbPlacement, (plat::Rect{120, 0, 144, 16}));
  EXPECT_EQ(fader->flags, QVF_HORIZONTAL);

  const auto* knob = record<tagSQVCFGKnob>("Knob.Main");
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->maximum, 100);
  EXPECT_EQ(knob->defaultPosition, 50);
  EXPECT_EQ(knob->colorPen, plat::RGB(240, 160, 48));

  EXPECT_EQ(record<tagSQVCFGPeakMeter>("Peak.Base")->range, 60.0f);
  EXPECT_EQ(record<tagSQVCFGPeakMeter>("Peak.Zero")->range, 60.0f);  // 0 keeps the base's

  const auto* margins = record<tagSQVCFGColorFrame>("Frame.Margins");
  ASSERT_NE(margins, nullptr);
  EXPECT_EQ(margins->genericOffset, (plat::Rect{8, 8, 8, 8}));
  EXPECT_EQ(margins->frameMargins, (plat::Rect{4, 4, 4, 4}));  // the later key read too
  EXPECT_NE(margins->options & QVCOLF_OPT_FRAMEMARGINS, 0u);
  EXPECT_EQ(margins->flags, QVCOLF_FLG_GRAPHIC | QVCOLF_FLG_GENERICDRAWING);
  EXPECT_EQ(margins->graphicPlacement, (plat::Rect{0, 32, 96, 96}));
  const auto* empty = record<tagSQVCFGColorFrame>("Frame.Empty");
  EXPECT_EQ(empty->flags, 0u);
  EXPECT_EQ(empty->graphicPlacement, (plat::Rect{}));
}

// ---------------------------------------------------------------------------
// Tree-list views.

TEST_F(ClassReaderTest, TreeListViewSettings) {
  constexpr uint32_t kCheckBoxes = 0x80, kKeyboard = 0x1000, kMultiMouse = 0x40000,
                     kVariableHeight = 0x10000, kDynamic = 0x100000;
  tagsQVTreeListViewTemplate flagsOnly;
  EXPECT_TRUE(ReadTreeListViewTemplate(entry_, "Tree.FlagsOnly", &flagsOnly));
  EXPECT_EQ(flagsOnly.given, 0x401u);
  EXPECT_EQ(flagsOnly.flagsToAdd, kCheckBoxes | kKeyboard | kMultiMouse);
  EXPECT_EQ(flagsOnly.flagsToRemove, kVariableHeight);

  tagsQVTreeListViewTemplate parts;
  parts.hScroll = {1, 2, 3, 4};
  EXPECT_TRUE(ReadTreeListViewTemplate(entry_, "Tree.Parts", &parts));
  EXPECT_EQ(parts.headCtrl, (plat::Rect{-10, -20, 90, -20}));  // 0, 0, 100, 0 moved
  EXPECT_EQ(parts.viewRect, (plat::Rect{0, 0, 200, 120}));
  EXPECT_NE(parts.given & 0x800u, 0u);  // a missing dynamic bar still counts as given
  EXPECT_EQ(parts.dynamicVScroll, nullptr);
  EXPECT_EQ(parts.vScroll, (plat::Rect{170, 0, 190, 100}));  // folded over the faders
  EXPECT_EQ(parts.faderUp, (plat::Rect{}));
  EXPECT_EQ(parts.hScroll.top, 2);  // "hscroll" absent: the caller's stays but for the fold
  EXPECT_NE(parts.flagsToAdd & kDynamic, 0u);
  EXPECT_EQ(parts.flagsToRemove & kDynamic, 0u);
  EXPECT_EQ(parts.given & 0x8000u, 0u);  // "itemHeight" 0

  tagsQVTreeListViewTemplate view;
  EXPECT_TRUE(ReadTreeListViewTemplate(entry_, "Tree.View", &view));
  EXPECT_EQ(view.textColor, plat::RGB(226, 230, 236));  // the base's keys
  EXPECT_EQ(view.backgroundColor, plat::RGB(28, 31, 37));
  EXPECT_EQ(view.itemHeight, 20);
  EXPECT_NE(view.given & 0x8000u, 0u);
  EXPECT_EQ(view.standardDib, entry_->GetDibByName("dibStandard"));

  // A base of another class is not applied; a loop stops.
  tagsQVTreeListViewTemplate other;
  EXPECT_TRUE(ReadTreeListViewTemplate(entry_, "Tree.OtherBase", &other));
  EXPECT_EQ(other.textColor, 0u);
  tagsQVTreeListViewTemplate loop;
  EXPECT_TRUE(ReadTreeListViewTemplate(entry_, "Tree.Loop1", &loop));
  EXPECT_EQ(loop.textColor, plat::RGB(1, 1, 1));
  EXPECT_EQ(loop.lineColor, plat::RGB(2, 2, 2));

  EXPECT_FALSE(ReadTreeListViewTemplate(nullptr, "Tree.View", &view));
  EXPECT_FALSE(ReadTreeListViewSettings(nullptr, "Tree.View", &view));
}

TEST_F(ClassReaderTest, ConstantNamesReplaceTheFieldAndDigitsCountForNothing) {
  CQVIniFileReader* r = memory(
      "[Digits]\nflags=17\n"
      "[Unknown]\nflags=QVS_3DTEXT | NO_SUCH_NAME | QVS_MULTILINE\n"
      "[Blanks]\nflags=  QVS_3DTEXT|QVS_MULTILINE  \n"
      "[Absent]\ntextHeight=3\n");
  struct Case {
    const char* section;
    uint32_t flags;
  } cases[] = {{"Digits", 0}, {"Unknown", 0x802}, {"Blanks", 0x802}, {"Absent", 0x40000}};
  for (const Case& c : cases) {
    tagSQVCFGStatic s;
    s.flags = 0x40000;  // what the field held before
    EXPECT_TRUE(ReadStaticTemplate(r, c.section, &s, entry_)) << c.section;
    EXPECT_EQ(s.flags, c.flags) << c.section;
  }
}

TEST_F(ClassReaderTest, ABaseOfAnotherClassIsNotCopiedOverTheRecord) {
  CQVIniFileReader* r = memory("[S]\nbaseTemplate=Button.Base\ntextHeight=5\n");
  tagSQVCFGStatic s;
  s.textColor = plat::RGB(1, 2, 3);
  EXPECT_FALSE(ReadStaticTemplate(r, "S", &s, entry_));
  EXPECT_EQ(s.textColor, plat::RGB(1, 2, 3));
  EXPECT_EQ(s.textHeight, 5);
  EXPECT_EQ(s.options, 0u);  // the button's option word did not come over
}

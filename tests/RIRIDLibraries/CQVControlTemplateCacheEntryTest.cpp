// The control template file: the cache that shares one parse per folder and
// name, the bitmap table and its checks, inheritance through later and
// earlier bases, and the class records the fixture skin fills.
#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "tests/RIRIDLibraries/TemplateFixture.h"
#include "tests/kit/TestKit.h"

namespace fs = std::filesystem;
using templatefixture::FixtureSkin;

namespace {

class TemplateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    skin_ = std::make_unique<FixtureSkin>();
    entry_ = GetTemplateFile(skin_->folder().c_str(), "controls.ini");
    ASSERT_NE(entry_, nullptr);
  }
  void TearDown() override {
    if (entry_ != nullptr) ReleaseTemplateFile(entry_);
    skin_.reset();
  }
  template <class T>
  const T* record(const char* name) {
    const T* r = entry_->FindRecord<T>(name);
    EXPECT_NE(r, nullptr) << name;
    return r;
  }
  bool loaded(const char* name) {
    const int i = entry_->FindTemplate(name);
    EXPECT_GE(i, 0) << name;
    return entry_->GetTemplate(i).loaded;
  }

  std::unique_ptr<FixtureSkin> skin_;
  CQVControlTemplateCacheEntry* entry_ = nullptr;
};

}  // namespace

TEST_F(TemplateFileTest, OneEntryPerFolderAndNameInEitherCaseLivesUntilItsLastUserLetsGo) {
  CQVControlTemplateCacheEntry* second =
      GetTemplateFile(skin_->shoutedFolder().c_str(), "CONTROLS.INI");
  EXPECT_EQ(second, entry_);
  const size_t records = GetGUIUtils().TemplateCache().size();

  // The first release leaves the entry to the other dialog.
  EXPECT_TRUE(ReleaseTemplateFile(second));
  EXPECT_EQ(GetGUIUtils().TemplateCache().size(), records);
  EXPECT_GE(entry_->FindTemplate("Button.Base"), 0);

  EXPECT_TRUE(ReleaseTemplateFile(entry_));
  EXPECT_EQ(GetGUIUtils().TemplateCache().size(), records - 1);
  EXPECT_FALSE(ReleaseTemplateFile(entry_));
  entry_ = nullptr;
}

TEST(TemplateFileRejection, BadFilesGiveNoEntryAndNoCrash) {
  FixtureSkin skin;
  static const char kRubbish[] = "\x01\xff[\x00\x80=\n\n[=]\n";
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  } cases[] = {
      // A named default bitmap that is missing rejects the file, used or not.
      {"pressed.ini", "[general]\ndibStandard=sheet_standard.bmp\ndibPressed=gone.bmp\n", false},
      {"hilite.ini", "[general]\ndibHilite=gone.bmp\n[B]\ncontrolClass=CQV_Static\n", false},
      // Missing pictures of the numbered table are no reason to reject.
      {"numbered.ini", "[general]\ndib7=gone.bmp\n[B]\ncontrolClass=CQV_Static\n", true},
      // Binary rubbish parses to a file without templates.
      {"rubbish.ini", std::string(kRubbish, sizeof kRubbish - 1), true},
  };
  for (const Case& c : cases) {
    testkit::writeFile(fs::path(skin.folder()) / c.name, c.text);
    CQVControlTemplateCacheEntry* e = GetTemplateFile(skin.folder().c_str(), c.name);
    EXPECT_EQ(e != nullptr, c.accepted) << c.name;
    if (e != nullptr) ReleaseTemplateFile(e);
  }
  EXPECT_EQ(GetTemplateFile(skin.folder().c_str(), "no-such-file.ini"), nullptr);
}

TEST_F(TemplateFileTest, ABaseAfterItsTemplateGivesWhatABaseBeforeGives) {
  const auto* early = record<tagSQVCFGUniButton>("Button.Early");
  const auto* late = record<tagSQVCFGUniButton>("Button.Late");
  const auto* base = record<tagSQVCFGUniButton>("Button.Base");
  ASSERT_TRUE(early && late && base);
  EXPECT_TRUE(loaded("Button.Early"));
  for (const auto* b : {early, late}) {
    EXPECT_EQ(b->options, base->options);
    EXPECT_EQ(b->flags, base->flags);
    EXPECT_EQ(b->placement, (plat::Rect{0, 0, 96, 28}));
    EXPECT_EQ(b->hilitePlacement, b->placement);
    EXPECT_EQ(b->textColor, plat::RGB(255, 0, 0));
    EXPECT_EQ(b->pressedColor, base->pressedColor);
    // The base's bitmap wins over the derived template's own key.
    EXPECT_EQ(b->standardDib, entry_->GetDibByName("dibStandard"));
    EXPECT_NE(b->standardDib, entry_->GetDibByName("dib1"));
    // Each has a text format of its own, cloned from the base's.
    ASSERT_TRUE(b->multiFormat);
    EXPECT_NE(b->multiFormat.get(), base->multiFormat.get());
    EXPECT_EQ(b->multiFormat.get()->Entries().size(), base->multiFormat.get()->Entries().size());
  }
  // A copy outlives the record it was made from.
  auto* copyOfBase = new tagSQVCFGUniButton(*base);
  tagSQVCFGUniButton derived(*copyOfBase);
  delete copyOfBase;
  ASSERT_TRUE(derived.multiFormat);
  EXPECT_EQ(derived.multiFormat.get()->Entries().count(1), 1u);
}

TEST_F(TemplateFileTest, AChainOfThreeLaterBasesResolvesCompletely) {
  const auto* first = record<tagSQVCFGStatic>("Chain.1");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(loaded("Chain.1"));
  EXPECT_EQ(first->textHeight, 11);
  EXPECT_EQ(first->textColor, plat::RGB(240, 160, 48));
  EXPECT_EQ(first->options, QVS_OPT_SETFONT);
  EXPECT_STREQ(first->font.lfFaceName, "plat fixed test");
  EXPECT_EQ(first->placement, (plat::Rect{0, 0, 96, 28}));
}

TEST_F(TemplateFileTest, OptionWordsFlagsAndNamesFollowTheValueSyntax) {
  const auto* label = record<tagSQVCFGStatic>("Static.Label");
  const auto* added = record<tagSQVCFGStatic>("Static.Added");
  ASSERT_TRUE(label && added);
  EXPECT_EQ(label->options, QVS_OPT_SETFONT);  // options minus optionsToRemove
  EXPECT_EQ(added->options, QVS_OPT_SETFONT | QVS_OPT_ACTIVECOLOR);
  EXPECT_EQ(std::strlen(label->font.lfFaceName), 31u);
  EXPECT_EQ(label->font.lfCharSet, GetDefaultCharSet());
  EXPECT_NE(label->font.lfCharSet, 0);

  // Names that differ in case are two templates; a third spelling finds neither.
  const int upper = entry_->FindTemplate("Twin"), lower = entry_->FindTemplate("twin");
  ASSERT_GE(upper, 0);
  ASSERT_GE(lower, 0);
  EXPECT_NE(upper, lower);
  EXPECT_EQ(entry_->FindTemplate("TWIN"), -1);
  EXPECT_EQ(entry_->FindTemplate(""), -1);

  struct Recordless {
    const char* name;
    const char* className;
  } recordless[] = {{"Mystery", "unknown"}, {"Tree.View", "CQV_TreeListView"}};
  for (const Recordless& r : recordless) {
    const TemplateInfo info = entry_->GetTemplate(entry_->FindTemplate(r.name));
    EXPECT_EQ(info.name, r.name);
    EXPECT_EQ(info.className, r.className);
    EXPECT_EQ(info.record, nullptr);
    EXPECT_TRUE(info.loaded);
  }
  const TemplateInfo outside = entry_->GetTemplate(entry_->GetTemplateCount());
  EXPECT_TRUE(outside.name.empty() && outside.className.empty() && outside.loaded);
}

TEST_F(TemplateFileTest, MissingBasesAndLoopsLeaveTemplatesUnloadedWithTheirOwnValues) {
  EXPECT_FALSE(loaded("Static.Orphan"));
  EXPECT_EQ(record<tagSQVCFGStatic>("Static.Orphan")->textHeight, 9);
  EXPECT_FALSE(loaded("Loop.A"));
  EXPECT_FALSE(loaded("Loop.B"));
  // A colour table ignores a missing base and keeps its defaults.
  EXPECT_TRUE(loaded("Table.Orphan"));
  const auto* table = record<tagSQVCFGFarbTafel>("Table.Orphan");
  EXPECT_EQ(table->position, (plat::Rect{0, 0, 10, 10}));
  EXPECT_EQ(table->id, 101);
  // A picture of the table that cannot be loaded is none; a name that the
  // table lacks too; a name looked up without case is found.
  EXPECT_EQ(entry_->GetDibByName("dib2"), nullptr);
  EXPECT_EQ(entry_->GetDibByName("dib99"), nullptr);
  EXPECT_NE(entry_->GetDibByName("dib1"), nullptr);
  EXPECT_EQ(entry_->GetDib("Static.Label", "nokey", "dibPressed"),
            entry_->GetDibByName("dibPressed"));
}

TEST_F(TemplateFileTest, TheTemplateFileIsLeftAsItWas) {
  const std::string before = testkit::readFile(fs::path(skin_->folder()) / "controls.ini");
  ReleaseTemplateFile(entry_);
  entry_ = nullptr;
  ClearTemplateCache();
  EXPECT_EQ(testkit::readFile(fs::path(skin_->folder()) / "controls.ini"), before);
  entry_ = GetTemplateFile(skin_->folder().c_str(), "controls.ini");
  EXPECT_NE(entry_, nullptr);
}

TEST(TemplateFileLimits, OverlongTextsAreCutToTheirBuffers) {
  FixtureSkin skin;
  // Section names beyond 10240 bytes are outside the format: the templates
  // whose names fit are read, the rest are left out.
  // A value longer than 511 characters first: it is cut, and the base it
  // names is then not found.
  std::string text =
      "[general]\n[Long]\ncontrolClass=CQV_Static\nbaseTemplate=" + std::string(700, 'b') + "\n";
  const std::string pad(60, 'n');
  for (int i = 0; i < 400; ++i)
    text += "[" + pad + std::to_string(1000 + i) + "]\ncontrolClass=CQV_Static\n";
  testkit::writeFile(fs::path(skin.folder()) / "many.ini", text);
  CQVControlTemplateCacheEntry* e = GetTemplateFile(skin.folder().c_str(), "many.ini");
  ASSERT_NE(e, nullptr);
  EXPECT_GT(e->GetTemplateCount(), 100);
  EXPECT_LT(e->GetTemplateCount(), 400);
  EXPECT_GE(e->FindTemplate((pad + "1000").c_str()), 0);
  EXPECT_EQ(e->FindTemplate((pad + "1399").c_str()), -1);
  EXPECT_FALSE(e->GetTemplate(e->FindTemplate("Long")).loaded);

  // The caption path is the folder and the value cut together to 259.
  CQVIniFileReader r;
  const std::string dialog =
      "[D]\noptions=QVBDLG_OPT_CAPTIONFONT\ncaption.path=" + std::string(600, 'p') + "\n";
  r.LoadFromMemory(dialog.c_str(), dialog.size());
  tagsQVDialogTemplate d;
  EXPECT_TRUE(ReadDialogTemplate(&r, "D", &d, e));
  EXPECT_EQ(std::strlen(d.caption.captionPath), 259u);
  EXPECT_EQ(std::string(d.caption.captionPath).rfind(skin.folder(), 0), 0u);
  ReleaseTemplateFile(e);
}

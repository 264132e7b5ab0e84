// The control base's properties and legacy INI reads, the layout manager's
// rules, and a dialog from the program's templates re-laid out for another
// font and resized by messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLayoutManager.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "platform/ui/Application.h"
#include "platform/ui/wnd/Dialog.h"

namespace fs = std::filesystem;

namespace {

// Text metrics need the glyph rasteriser: one application for the binary.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<plat::Application>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "ririd_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<plat::Application> app_;
};
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

struct PropertyLog : CQVPropertyChangedListener {
  void OnPropertyChanged(CQV_Sender* sender, int32_t id) override {
    ids.push_back(id);
    source = sender->m_pSource;
    detail = sender->m_nDetail;
  }
  std::vector<int32_t> ids;
  void* source = nullptr;
  int32_t detail = -1;
};

TEST(ControlBase, PropertiesAndTheStateNotification) {
  CQV_ControlBase c;
  EXPECT_EQ(c.Modified.Get(), 0);
  c.MarkCreated();
  EXPECT_EQ(c.Modified.Get(), 1);
  EXPECT_EQ(c.Id.Get(), 0xFFFFFFFFu);
  EXPECT_EQ(c.Value.Get(), 1);
  EXPECT_EQ(c.State.Get(), 1u);
  EXPECT_EQ(c.Color1.Get(), (CQVColor{255, 0, 0, 255}));
  EXPECT_EQ(c.Alpha.Get(), 255);
  c.Alpha.Set(3);  // constant in the base
  EXPECT_EQ(c.Alpha.Get(), 255);
  c.Name.Set("knob");
  EXPECT_EQ(c.Name.Get(), "knob");
  c.Rect.Set({1, 2, 3, 4});
  EXPECT_EQ(c.Rect.Get(), (CQVRect{1, 2, 3, 4}));

  PropertyLog log;
  c.AddListener(&log);
  c.State.Set(1);  // unchanged: nothing
  EXPECT_TRUE(log.ids.empty());
  c.State.Set(0);
  ASSERT_EQ(log.ids, std::vector<int32_t>{QVPROP_STATE});
  EXPECT_EQ(log.source, &c);
  EXPECT_EQ(log.detail, 0);
  c.RemoveListener(&log);
}

TEST(ControlBase, LegacyReadsThroughReaderAndProfile) {
  const std::string text =
      "[main]\nrect=10, 20, 30, 40\nshort=10 20 30\ncolor=255,128,0\nfont=9 700 1 0 0\n"
      "fract=9.7\nface=  DejaVu Sans\nempty=\nnum=  42x\n"
      "orv.face=Orvanta Corpid\norv.font=12\norv.face.alternative=Liberation Sans\n"
      "orv.font.alternative=11\n[alt]\nempty=from alt\n";
  const fs::path file = fs::temp_directory_path() / ("legacy-" + std::to_string(getpid()) + ".ini");
  std::ofstream(file, std::ios::binary) << text;
  CQVIniFileReader reader;
  ASSERT_TRUE(reader.LoadFromMemory(text.c_str(), text.size()));

  for (bool withReader : {true, false}) {
    SCOPED_TRACE(withReader ? "reader" : "profile");
    CQVLegacyIniFileSupport s;
    if (withReader) s.SetIniReader(&reader);
    s.SetFileAndSection(file.c_str(), "main");
    plat::Rect r;
    EXPECT_EQ(s.ReadRect(&r, "", "rect", "", "", ""), 1);
    EXPECT_EQ(r, (plat::Rect{10, 20, 30, 40}));
    EXPECT_EQ(s.ReadRect(&r, "", "short", "", "", ""), 0);  // three numbers only
    EXPECT_EQ(r, (plat::Rect{10, 20, 30, 0}));
    plat::ColorRef c = 0;
    EXPECT_EQ(s.ReadColor(&c, "", "color", "", "", ""), 1);
    EXPECT_EQ(c, plat::RGB(255, 128, 0));
    plat::LogFont lf;
    EXPECT_EQ(s.ReadFont(&lf, "Arial", "", "face", "font", "", "", ""), 1);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(lf.lfHeight, 9);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfQuality, 0);
    EXPECT_EQ(lf.lfOutPrecision, 7);
    EXPECT_EQ(lf.lfCharSet, CQVLegacyIniFileSupport::GetDefaultFontCharSet());
    EXPECT_EQ(s.ReadFont(&lf, "Arial", "", "face", "fract", "", "", ""), 1);
    EXPECT_EQ(lf.lfHeight, 9);
    EXPECT_EQ(lf.lfQuality, 3);  // non-antialiased by default
    EXPECT_EQ(s.ReadFont(&lf, "Arial", "8", "face", "nofont", "", "", ""), 0);
    EXPECT_EQ(lf.lfHeight, 8);  // parsed from the default
    // The maker's face is not installed: the ".alternative" keys count.
    EXPECT_EQ(s.ReadFont(&lf, "", "", "orv.face", "orv.font", "", "", ""), 1);
    EXPECT_STREQ(lf.lfFaceName, "Liberation Sans");
    EXPECT_EQ(lf.lfHeight, 11);
    char buffer[kLegacyTextSize];
    EXPECT_EQ(s.ReadString(buffer, "def", "empty", "", "", "alt"), 1);
    EXPECT_STREQ(buffer, "from alt");
    EXPECT_EQ(s.ReadString(buffer, "def", "empty", "", "", ""), 0);
    EXPECT_STREQ(buffer, "def");
    int n = 0;
    EXPECT_EQ(s.ReadInt(&n, 5, "num", "", "", ""), 1);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(s.ReadInt(&n, 5, "none", "", "", ""), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(s.ReadPrefixedString(buffer, "bitmaps/", "", "face", "", "", ""), 1);
    EXPECT_STREQ(buffer, "bitmaps/DejaVu Sans");
    EXPECT_EQ(s.ReadRect(nullptr, "", "rect", "", "", ""), 0);
  }
  // A value longer than the 260-character buffers is cut to them.
  const std::string longText = "[main]\nlong=" + std::string(600, 'x') + "\n";
  CQVIniFileReader longReader;
  longReader.LoadFromMemory(longText.c_str(), longText.size());
  CQVLegacyIniFileSupport s;
  s.SetIniReader(&longReader);
  char buffer[kLegacyTextSize + 8];
  std::memset(buffer, 'g', sizeof buffer);
  EXPECT_EQ(s.ReadPrefixedString(buffer, "p", "", "long", "main", "f", ""), 1);
  EXPECT_EQ(std::strlen(buffer), size_t{kLegacyTextSize - 1});
  EXPECT_EQ(buffer[kLegacyTextSize + 1], 'g');
  fs::remove(file);
}

TEST(LayoutPlacement, TableOfRules) {
  const plat::Rect ref{0, 0, 400, 300};
  const plat::Rect ctl{20, 30, 70, 50};
  struct Case {
    const char* name;
    int l, t, r, b;
    uint32_t flags;
    plat::Rect off;
    plat::Rect ref;
    plat::Rect expect;
  };
  const uint32_t PW = RIRID_PERCENT_WIDTH, PH = RIRID_PERCENT_HEIGHT;
  const Case cases[] = {
      {"25/75 % of 400", (int)PW, 0, (int)PW, 0, RIRID_SIZEX, {25, 0, 75, 0}, ref, {100, 30, 300, 50}},
      {"50 % of 101 is 50", (int)PW, 0, 0, 0, 0, {50, 0, 0, 0}, {0, 0, 101, 300}, {50, 30, 100, 50}},
      {"offset -10", RIRID_LEFT, 0, 0, 0, 0, {-10, 0, 0, 0}, ref, {10, 30, 60, 50}},
      {"right to right keeps the size", RIRID_RIGHT, 0, RIRID_RIGHT, 0, 0, {20, 0, 20, 0}, ref,
       {330, 30, 380, 50}},
      {"stretch", RIRID_LEFT, 0, RIRID_RIGHT, 0, RIRID_SIZEX, {-5, 0, 5, 0}, ref, {5, 30, 395, 50}},
      {"a percentage ignores edge anchors", (int)PW, RIRID_BOTTOM, 0, 0, 0, {10, 0, 0, 0}, ref,
       {40, 30, 90, 50}},
      {"vertical percentage", 0, (int)PH, 0, 0, 0, {0, 50, 0, 0}, ref, {20, 150, 70, 170}},
      {"centred", 0, 0, 0, 0, RIRID_CENTER, {}, ref, {175, 140, 225, 160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlaceRect(c.ref, ctl, CQVLayoutManager::PackAnchors(c.l, c.t, c.r, c.b), c.flags,
                        c.off),
              c.expect);
  }
}

// A dialog whose layout follows every WM_SIZE, as the skinned dialog does.
class LayoutDialog : public plat::DialogBehavior {
 public:
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM w, plat::LPARAM l) override {
    const plat::LRESULT r = DialogBehavior::windowProc(msg, w, l);
    if (msg == plat::WM_SIZE && layout) layout->Apply(plat::LOWORD(l), plat::HIWORD(l));
    return r;
  }
  std::unique_ptr<CQVLayoutManager> layout;
};

class DialogLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::setMessageClock(&clock_);
    plat::clearDialogTemplates();
    ASSERT_GT(plat::loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"),
              0);
  }
  void TearDown() override {
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(nullptr);
    plat::clearDialogTemplates();
    SetDialogFontMode(0);
    SetDialogFont("Tahoma", 8);
  }
  static plat::Rect childRect(plat::HWND dlg, int id) {
    plat::Rect r;
    plat::GetWindowRect(plat::GetDlgItem(dlg, id), &r);
    plat::Point tl{r.left, r.top}, br{r.right, r.bottom};
    plat::ScreenToClient(dlg, &tl);
    plat::ScreenToClient(dlg, &br);
    return {tl.x, tl.y, br.x, br.y};
  }
  plat::ManualClock clock_;
};

TEST_F(DialogLayout, RelayoutForAnotherFontScalesTheChildren) {
  auto source = plat::findDialogTemplate(100);
  ASSERT_TRUE(source);
  SetDialogFontMode(1);
  SetDialogFont("DejaVu Sans", 11);
  const char* name = "100";
  plat::DialogTemplate substituted;
  void* init = nullptr;
  ASSERT_TRUE(SubstituteDialogFont(name, &*source, &substituted, init));
  plat::DialogBehavior behavior;
  plat::HWND dlg = plat::CreateDialogIndirect(substituted, nullptr, &behavior);
  ASSERT_TRUE(dlg);
  plat::Rect units{0, 0, 10000, 10000};
  plat::MapDialogRect(dlg, &units);
  ASSERT_NE(units.right, 15000);
  const double fx = 15000.0 / units.right, fy = 16250.0 / units.bottom;
  const int ids[] = {1001, 1000, 1, 2};
  std::vector<plat::Rect> before;
  for (int id : ids) before.push_back(childRect(dlg, id));
  plat::Rect client0;
  plat::GetClientRect(dlg, &client0);

  ASSERT_TRUE(RelayoutDialog(dlg));
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(ids[i]);
    const plat::Rect b = before[i], a = childRect(dlg, ids[i]);
    EXPECT_EQ(a.left, static_cast<int>(b.left * fx));
    EXPECT_EQ(a.top, static_cast<int>(b.top * fy));
    if (ids[i] == 1001) {  // the real-size icon keeps its size
      EXPECT_EQ(a.width(), b.width());
      EXPECT_EQ(a.height(), b.height());
    } else {
      EXPECT_EQ(a.right, static_cast<int>(b.right * fx));
      EXPECT_EQ(a.bottom, static_cast<int>(b.bottom * fy));
    }
  }
  plat::Rect client1;
  plat::GetClientRect(dlg, &client1);
  EXPECT_EQ(client1.width(), static_cast<int>(client0.width() * fx));
  EXPECT_EQ(client1.height(), static_cast<int>(client0.height() * fy));
  plat::ShowWindow(dlg, plat::SW_SHOW);
  plat::SetDlgItemText(dlg, 1000, "Apply the changed layout to every dialog?");
  plat::pumpMessages();
  EXPECT_TRUE(plat::saveWindowPng(dlg, "ririd_relayout_dialog.png"));
}

TEST_F(DialogLayout, ChildrenFollowRulesWhenTheDialogIsResized) {
  LayoutDialog behavior;
  plat::HWND dlg = plat::CreateDialogById(100, nullptr, &behavior);
  ASSERT_TRUE(dlg);
  plat::HWND icon = plat::GetDlgItem(dlg, 1001), text = plat::GetDlgItem(dlg, 1000),
             ok = plat::GetDlgItem(dlg, 1), cancel = plat::GetDlgItem(dlg, 2);
  behavior.layout = std::make_unique<CQVLayoutManager>();
  CQVLayoutManager& m = *behavior.layout;
  ASSERT_TRUE(m.SetManagedWindow(dlg));
  const int PW = RIRID_PERCENT_WIDTH;
  // The text spans 25..75 % of the client width; a rule whose reverse equals
  // it comes next (the pair must stay whole); then OK 50 % and Cancel 10 px
  // from the left edge.
  EXPECT_TRUE(m.AddControl(0, nullptr, text, PW, 0, PW, 0, RIRID_SIZEX, 25, 0, 75, 0));
  EXPECT_TRUE(m.AddControl(0, text, nullptr, 0, 0, 0, 0, RIRID_SIZEX, 0, 0, 0, 0));
  EXPECT_TRUE(m.AddControl(0, nullptr, ok, PW, 0, 0, 0, 0, 50, 0, 0, 0));
  EXPECT_TRUE(m.AddControl(0, nullptr, cancel, RIRID_LEFT, 0, 0, 0, 0, -10, 0, 0, 0));
  EXPECT_TRUE(m.AddControl(0, nullptr, cancel, RIRID_LEFT, 0, 0, 0, 0, -10, 0, 0, 0));
  EXPECT_EQ(m.Rules(0).size(), 8u);  // the duplicate is stored once
  EXPECT_FALSE(m.AddControl(0, nullptr, icon, RIRID_TOP, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(m.AddControl(3, nullptr, icon, RIRID_LEFT, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(m.Rules(0).size(), 8u);

  // Resize by message so that the client area is 400 wide.
  plat::Rect w, c;
  plat::GetWindowRect(dlg, &w);
  plat::GetClientRect(dlg, &c);
  const int okWidth = childRect(dlg, 1).width();
  plat::SetWindowPos(dlg, nullptr, 0, 0, w.width() - c.width() + 400, w.height(),
                     plat::SWP_NOMOVE | plat::SWP_NOZORDER);
  plat::Rect r = childRect(dlg, 1000);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(childRect(dlg, 1).left, 200);
  EXPECT_EQ(childRect(dlg, 1).width(), okWidth);
  EXPECT_EQ(childRect(dlg, 2).left, 10);
  // 50 % of a 101-pixel client area is 50.
  plat::SetWindowPos(dlg, nullptr, 0, 0, w.width() - c.width() + 101, w.height(),
                     plat::SWP_NOMOVE | plat::SWP_NOZORDER);
  EXPECT_EQ(childRect(dlg, 1).left, 50);
}

}  // namespace

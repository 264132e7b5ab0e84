#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/WindowPlacement.h"
#include "core/SettingsIni.h"
#include "platform/ui/frame/ToolBar.h"
#include "platform/ui/wnd/Window.h"
#include "tests/kit/TestKit.h"

namespace {

using plat::Rect;

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::resetWindowSystemForTesting();
    SetMainSettingsFilePath(dir.path() / "corvadyne.ini");
    window =
        plat::CreateWindowEx(0, "Static", "placed", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE,
                             100, 80, 400, 300, nullptr, 0);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    plat::DestroyWindow(window);
    plat::resetWindowSystemForTesting();
    SetMainSettingsFilePath({});
  }
  Rect rect() const {
    Rect r;
    plat::GetWindowRect(window, &r);
    return r;
  }
  testkit::TempDir dir;
  plat::HWND window = nullptr;
};

TEST_F(Placement, ANeverSavedPlacementLeavesTheWindowAndFlagTwoMaximises) {
  EXPECT_EQ(RestoreWindowPlacement(window, "Never", kPlaceSize), plat::SW_SHOWNORMAL);
  EXPECT_EQ(rect(), (Rect{100, 80, 500, 380}));
  EXPECT_FALSE(plat::IsZoomed(window));
  EXPECT_EQ(RestoreWindowPlacement(window, "Never", kPlaceSize | kPlaceMaximized),
            plat::SW_SHOWMAXIMIZED);
  EXPECT_TRUE(plat::IsZoomed(window));
  // The normal rectangle is still the old one.
  plat::ShowWindow(window, plat::SW_RESTORE);
  EXPECT_EQ(rect(), (Rect{100, 80, 500, 380}));
}

TEST_F(Placement, SavedPlaceComesBackWithOrWithoutItsSize) {
  SaveWindowPlacement(window, "Main", nullptr);
  EXPECT_EQ(GetIniInt("Windows", "MainLeftEdge", -7), 100);
  EXPECT_EQ(GetIniInt("Windows", "MainBottomEdge", -7), 380);
  EXPECT_EQ(GetIniInt("Windows", "MainShowCmd", -7), plat::SW_SHOWNORMAL);
  // Moved and made larger since.
  plat::SetWindowPos(window, nullptr, 300, 200, 600, 450, plat::SWP_NOZORDER);
  RestoreWindowPlacement(window, "Main", 0);
  EXPECT_EQ(rect(), (Rect{100, 80, 700, 530})) << "the new size at the stored place";
  RestoreWindowPlacement(window, "Main", kPlaceSize);
  EXPECT_EQ(rect(), (Rect{100, 80, 500, 380}));
}

TEST_F(Placement, StoredShowCommandsAndTheFlagsThatChangeThem) {
  struct Case {
    int stored;
    unsigned flags;
    bool hideFirst;
    int expected;
  } cases[] = {
      {plat::SW_SHOWMINIMIZED, kPlaceSize, false, plat::SW_SHOWMINIMIZED},
      {plat::SW_SHOWMINIMIZED, kPlaceSize | kPlaceNoMinimized, false, plat::SW_SHOWNORMAL},
      {plat::SW_SHOWMAXIMIZED, kPlaceSize | kPlaceKeepHidden, true, plat::SW_HIDE},
      {plat::SW_SHOWMAXIMIZED, kPlaceSize | kPlaceKeepHidden, false, plat::SW_SHOWMAXIMIZED},
      {77, kPlaceSize, false, plat::SW_SHOWNORMAL},  // damaged: normal
  };
  for (const Case& c : cases) {
    plat::ShowWindow(window, c.hideFirst ? plat::SW_HIDE : plat::SW_SHOWNORMAL);
    WriteIniInt("Windows", "WShowCmd", c.stored);
    EXPECT_EQ(RestoreWindowPlacement(window, "W", c.flags), c.expected) << c.stored;
    EXPECT_EQ(plat::IsWindowVisible(window), c.expected != plat::SW_HIDE) << c.stored;
  }
}

TEST_F(Placement, ADamagedRectangleLeavesTheWindowWhereItIs) {
  WriteIniInt("Windows", "BadLeftEdge", 900);
  WriteIniInt("Windows", "BadRightEdge", 100);  // right of left would be negative
  EXPECT_EQ(RestoreWindowPlacement(window, "Bad", kPlaceSize), plat::SW_SHOWNORMAL);
  EXPECT_EQ(rect(), (Rect{100, 80, 500, 380}));
  EXPECT_TRUE(plat::IsWindowVisible(window));
}

// A frame with two tool bars: A docked at the top, B floating.
class DockStateFile : public ::testing::Test {
 protected:
  static constexpr plat::UINT kBarA = 0xE800, kBarB = 0xE803;
  void SetUp() override {
    plat::resetWindowSystemForTesting();
    plat::registerFrameKitClasses();
    SetMainSettingsFilePath(dir.path() / "corvadyne.ini");
    file = (dir.path() / "corvadyne_TB.ini").string();
    makeFrame(frame, true);
  }
  void TearDown() override {
    other.reset();
    frame.reset();
    plat::resetWindowSystemForTesting();
    SetMainSettingsFilePath({});
  }
  struct Frame {
    std::unique_ptr<plat::FrameWindow> w = std::make_unique<plat::FrameWindow>();
    plat::ToolBar a, b;
    void reset() {
      if (w && w->hwnd()) plat::DestroyWindow(w->hwnd());
      w.reset();
    }
  };
  static void makeFrame(Frame& f, bool floatB) {
    ASSERT_TRUE(f.w->create("Dock", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, {0, 0, 800, 600},
                            nullptr));
    f.w->enableDocking(plat::CBRS_ALIGN_ANY);
    for (auto [bar, id] : {std::pair{&f.a, kBarA}, std::pair{&f.b, kBarB}}) {
      ASSERT_TRUE(bar->create(f.w.get(),
                              plat::CBRS_TOP | plat::CBRS_GRIPPER | plat::CBRS_SIZE_DYNAMIC, id));
      bar->setButtons({1001, 1002, 0, 1003});
      bar->enableDocking(plat::CBRS_ALIGN_ANY);
      f.w->dockControlBar(bar);
    }
    if (floatB) f.w->floatControlBar(&f.b, {300, 250});
    f.w->recalcLayout();
  }
  std::string section(const char* s, const char* key) {
    return GetIniString(s, key, "<none>", file.c_str());
  }

  testkit::TempDir dir;
  std::string file;
  Frame frame, other;
  plat::ToolBar& a = frame.a;
  plat::ToolBar& b = frame.b;
};

TEST_F(DockStateFile, AFloatingBarIsWrittenInFullAndEmptyDockBarsAreLeftOut) {
  ASSERT_TRUE(b.isFloating());
  // A stale section where a skipped dock bar's record would go.
  WriteIniStringToFile("W0-Bar9", "BarID", "1", file.c_str());
  plat::DockState state;
  frame.w->getDockState(state);
  SaveDockStateToIni(state, "W0", file.c_str());
  // Written: the top dock bar (A), the floating dock bar (B), A and B.
  EXPECT_EQ(section("W0-Summary", "Bars"), "4");
  EXPECT_EQ(section("W0-Summary", "ScreenCX"), std::to_string(state.screenSize.cx));
  bool sawB = false;
  for (int i = 0; i < 4; ++i) {
    const std::string s = "W0-Bar" + std::to_string(i);
    if (section(s.c_str(), "BarID") != std::to_string(kBarB)) continue;
    sawB = true;
    EXPECT_EQ(section(s.c_str(), "Floating"), "1");
    for (const char* key :
         {"Visible", "Horz", "XPos", "YPos", "MRUWidth", "Docking", "MRUDockID", "MRUDockLeftPos",
          "MRUDockTopPos", "MRUDockRightPos", "MRUDockBottomPos", "MRUFloatStyle", "MRUFloatXPos",
          "MRUFloatYPos", "Bars"})
      EXPECT_NE(section(s.c_str(), key), "<none>") << key;
    EXPECT_EQ(section(s.c_str(), "XPos"), "300");
  }
  EXPECT_TRUE(sawB);
  EXPECT_EQ(section("W0-Bar4", "BarID"), "<none>");

  // A plain docked dock bar on its own: not written, its section removed.
  WriteIniStringToFile("W0-Bar9", "BarID", "59420", file.c_str());
  plat::ControlBarInfo plain;
  plain.nBarID = plat::AFX_IDW_DOCKBAR_LEFT;
  plain.bDockBar = true;
  plain.arrBarID = {0};
  EXPECT_EQ(SaveBarInfoToIni(plain, "W0", 9, file.c_str()), 0);
  EXPECT_EQ(section("W0-Bar9", "BarID"), "<none>");
}

TEST_F(DockStateFile, ADockBarWithMoreThanAHundredBarsStoresTheFirstHundred) {
  plat::ControlBarInfo many;
  many.nBarID = plat::AFX_IDW_DOCKBAR_TOP;
  many.bDockBar = true;
  for (plat::UINT i = 0; i < 150; ++i) many.arrBarID.push_back(1000 + i);
  EXPECT_EQ(SaveBarInfoToIni(many, "W3", 0, file.c_str()), 1);
  EXPECT_EQ(section("W3-Bar0", "Bars"), "100");
  EXPECT_EQ(section("W3-Bar0", "Bar#99"), "1099");
  EXPECT_EQ(section("W3-Bar0", "Bar#100"), "<none>");
  plat::DockState state;
  plat::ControlBarInfo back;
  ASSERT_TRUE(LoadBarInfoFromIni(back, "W3", 0, state, file.c_str()));
  EXPECT_TRUE(back.bDockBar);
  ASSERT_EQ(back.arrBarID.size(), 100u);
  EXPECT_EQ(back.arrBarID[0], 1000u);

  // A damaged count reads no more than a hundred; trailing zeros go.
  WriteIniStringToFile("W3-Bar1", "BarID", "59419", file.c_str());
  WriteIniStringToFile("W3-Bar1", "Bars", "100000000", file.c_str());
  WriteIniStringToFile("W3-Bar1", "Bar#0", "0", file.c_str());
  WriteIniStringToFile("W3-Bar1", "Bar#1", "59392", file.c_str());
  ASSERT_TRUE(LoadBarInfoFromIni(back, "W3", 1, state, file.c_str()));
  EXPECT_EQ(back.arrBarID, (std::vector<plat::UINT>{0, 59392}));
}

TEST_F(DockStateFile, ReadingDropsUnknownBarsAndRestoresTheLayoutInAFreshFrame) {
  plat::DockState state;
  frame.w->getDockState(state);
  SaveDockStateToIni(state, "W0", file.c_str());
  // A bar this frame does not have.
  const int n = GetIniInt("W0-Summary", "Bars", 0, file.c_str());
  const std::string extra = "W0-Bar" + std::to_string(n);
  WriteIniIntToFile(extra.c_str(), "BarID", 4711, file.c_str());
  WriteIniIntToFile(extra.c_str(), "XPos", 5, file.c_str());
  WriteIniIntToFile("W0-Summary", "Bars", n + 1, file.c_str());

  makeFrame(other, false);
  ASSERT_FALSE(other.b.isFloating());
  plat::DockState loaded;
  LoadDockStateFromIni(loaded, "W0", other.w.get(), file.c_str());
  ASSERT_EQ(loaded.bars.size(), static_cast<size_t>(n));
  for (const auto& info : loaded.bars) EXPECT_NE(info.nBarID, 4711u);
  other.w->setDockState(loaded);
  plat::pumpMessages();
  EXPECT_TRUE(other.b.isFloating());
  EXPECT_FALSE(other.a.isFloating());
  Rect wb, wbOld;
  plat::GetWindowRect(plat::GetAncestorTopLevel(other.b.hwnd()), &wb);
  plat::GetWindowRect(plat::GetAncestorTopLevel(b.hwnd()), &wbOld);
  EXPECT_EQ(wb.left, wbOld.left);
  EXPECT_EQ(wb.top, wbOld.top);

  // Nothing stored: the state stays as it was.
  plat::DockState none;
  LoadDockStateFromIni(none, "W5", other.w.get(), file.c_str());
  EXPECT_TRUE(none.bars.empty());
}

TEST_F(DockStateFile, PythonsConfigParserReadsTheWrittenSections) {
  if (!testkit::toolAvailable("/usr/bin/python3")) GTEST_SKIP() << "needs python3";
  plat::DockState state;
  frame.w->getDockState(state);
  SaveDockStateToIni(state, "W0", file.c_str());
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(strict=True,interpolation=None)\n"
      "c.read(sys.argv[1])\n"
      "n=c.getint('W0-Summary','Bars')\n"
      "print(n, c.getint('W0-Summary','ScreenCY'))\n"
      "for i in range(n):\n"
      "  s=c['W0-Bar%d'%i]\n"
      "  print(s.getint('BarID'), s.getint('Floating'), s.getint('Bars'),"
      " [s.getint('Bar#%d'%k) for k in range(s.getint('Bars'))])\n";
  const std::string out = testkit::expectTool({"/usr/bin/python3", "-c", script, file});
  EXPECT_EQ(out.substr(0, 2), "4 ");
  // The floating dock bar holds B; B itself is floating.
  EXPECT_NE(out.find("59423 1 "), std::string::npos) << out;
  EXPECT_NE(out.find(std::to_string(kBarB) + " 1 0 []"), std::string::npos) << out;
  EXPECT_NE(out.find(std::to_string(kBarA) + " 0 0 []"), std::string::npos) << out;
}

}  // namespace

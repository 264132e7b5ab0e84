// The control factory over the skin's style file and generated bitmaps: the
// lookup order of values, placement by name, a missing bitmap, the option
// and flag bits of the built-in styles, and a dialog built of every style.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "RIRIDLibraries/ririd/Source/CQV_ComboBox.h"
#include "RIRIDLibraries/ririd/Source/CQV_CreateCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIBList.h"
#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"
#include "RIRIDLibraries/ririd/Source/CQV_PeakMeterCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_PointField.h"
#include "RIRIDLibraries/ririd/Source/CQV_Static.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/Dialog.h"
#include "tests/kit/TestKit.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kFramed = 9300;

class Factory : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"), 0);
    if (GetDIBList() != nullptr) GetDIBList()->RemoveAll();
    // The program's layout: the bitmap folder with ririd.4.0 inside.
    const fs::path skin = fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps" / "ririd.4.0";
    fs::create_directories(dir_.path() / "ririd.4.0");
    for (const char* name : {"v8_style_default.bmp", "v8_style_default_down.bmp",
                             "v8_style_default_dis.bmp"})
      fs::copy_file(skin / name, dir_.path() / "ririd.4.0" / name);
    // The shared section with three values changed and one removed, and a
    // dialog section of this test.
    std::ifstream in(skin / "v8_style.ini");
    std::stringstream text;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("static_default_textcolor=", 0) == 0) line = "static_default_textcolor=9 9 9";
      if (line.rfind("button_subline_textcolor=", 0) == 0) line = "button_subline_textcolor=7 7 7";
      if (line.rfind("edit_default_bkgcolor=", 0) == 0) continue;
      text << line << "\n";
    }
    text << "[Cor-Test]\nbutton_default_textcolor=1 2 3\nbutton_subline_textcolor=\n"
            "placed=20 30 120 55\nthree=1 2 3\n";
    std::ofstream(dir_.path() / "ririd.4.0" / "v8_style.ini") << text.str();
    dialog_ = std::make_unique<CQV_BeautyDialog>(kFramed, nullptr, 0);
    ASSERT_TRUE(dialog_->Create(kFramed, nullptr));
  }
  void TearDown() override {
    dialog_.reset();
    if (GetDIBList() != nullptr) GetDIBList()->RemoveAll();
    setModalTestHook(nullptr);
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    clearDialogTemplates();
  }
  std::string folder() const { return dir_.path().string() + "/"; }
  int load(CQV_CreateCtrl& f, uint32_t flags = 12) {
    return f.LoadDefaultStyle("Cor-Test", dialog_.get(), flags, "ririd.4.0\\v8_style.ini",
                              folder().c_str(), "", "", "", "");
  }

  ManualClock clock_;
  testkit::TempDir dir_;
  std::unique_ptr<CQV_BeautyDialog> dialog_;
};

TEST_F(Factory, ValuesComeFromTheDialogThenTheSharedSectionThenTheDefault) {
  CQV_CreateCtrl f;
  ASSERT_EQ(load(f), 1);
  struct Case {
    const char* key;
    ColorRef expected;
  } cases[] = {
      {"button_default_textcolor", RGB(1, 2, 3)},        // the dialog's section
      {"static_default_textcolor", RGB(9, 9, 9)},        // only the shared section
      {"button_subline_textcolor", RGB(7, 7, 7)},        // empty in the dialog's section
      {"edit_default_bkgcolor", RGB(231, 235, 244)},     // neither: built in
      {"peak_default_maxlowcolor", RGB(146, 209, 255)},  // the authored shared value
  };
  for (const auto& c : cases) EXPECT_EQ(f.Color(c.key), c.expected) << c.key;
  EXPECT_EQ(f.Rect("button_default_focussize"), (Rect{10, 5, 0, 0}));
  EXPECT_EQ(f.Int("peak_default_lowlevel"), -60);
  Rect three{9, 9, 9, 9};
  EXPECT_EQ(f.ReadStyleRect(&three, "", "three"), 0);  // fails with three numbers
  EXPECT_EQ(three, (Rect{1, 2, 3, 0}));
  // The three control bitmaps show the shared pictures.
  for (int i : {QVSB_DEFAULT, QVSB_PRESSED, QVSB_DISABLED}) {
    ASSERT_NE(f.m_Bitmaps[i].GetHeader(), nullptr) << i;
    EXPECT_EQ(f.m_Bitmaps[i].GetWidth(), 100);
  }
  EXPECT_EQ(f.m_Bitmaps[QVSB_HIGHLIGHTED].GetHeader(), nullptr);
  ASSERT_EQ(f.SetupDialog(dialog_.get(), 58), 1);
  EXPECT_EQ(f.SetupDialog(nullptr, 58), 0);
}

TEST_F(Factory, PlacementByNameNeedsItsFlag) {
  for (uint32_t flags : {12u, 12u | 0x02u, 12u | 0x80u}) {
    CQV_CreateCtrl f;
    ASSERT_EQ(load(f, flags), 1);
    tagSQVCFGStatic t;
    t.options = QVS_OPT_CREATE | QVS_OPT_MOVEWINDOW;
    t.style = WS_CHILD | WS_VISIBLE;
    t.position = {1, 1, 41, 21};
    const int id = 300 + static_cast<int>(flags);
    CQV_Static* s = f.CreateStatic("placed", nullptr, id, 1, 0, 0, 0, &t);
    ASSERT_NE(s, nullptr) << flags;
    Rect r;
    GetWindowRect(s->hwnd(), &r);
    ScreenToParentClient(s->hwnd(), &r);
    EXPECT_EQ(r, flags == 12u ? t.position : (Rect{20, 30, 120, 55})) << flags;
  }
  // A control that already has a window is not subclassed again but still
  // takes its style and its placement.
  CQV_CreateCtrl again;
  ASSERT_EQ(load(again, 12 | 0x02), 1);
  tagSQVCFGStatic t;
  t.options = QVS_OPT_CREATE;
  t.style = WS_CHILD | WS_VISIBLE;
  t.position = {1, 1, 41, 21};
  CQV_Static* s = again.CreateStatic("unplaced", nullptr, 350, 0, 0, 0, 0, &t);
  ASSERT_NE(s, nullptr);
  HWND window = s->hwnd();
  EXPECT_EQ(again.CreateStatic("placed", s, 350, 3, 0, 0, 0, nullptr), s);
  EXPECT_EQ(s->hwnd(), window);
  Rect r;
  GetWindowRect(window, &r);
  ScreenToParentClient(window, &r);
  EXPECT_EQ(r, (Rect{20, 30, 120, 55}));

  // A disabled factory creates nothing.
  CQV_CreateCtrl off;
  ASSERT_EQ(load(off, 12 | 0x01), 1);
  EXPECT_EQ(off.CreateStatic("placed", nullptr, 400, 1, 0, 0, QVS_OPT_CREATE, nullptr), nullptr);
  EXPECT_EQ(off.SetupDialog(dialog_.get(), 58), 0);
}

TEST_F(Factory, AMissingPressedBitmapFailsTheLoadWithAMessage) {
  fs::remove(dir_.path() / "ririd.4.0" / "v8_style_default_down.bmp");
  // A dialog that sets up its factory while it initialises, as the effect
  // dialogs do, and ends when the style does not load.
  CQV_BeautyDialog modal(kFramed, nullptr, 0);
  std::string shown;
  int loaded = -1;
  bool disabledLoaded = true, keysRead = true;
  setModalTestHook([&](HWND w) {
    if (w == modal.hwnd()) {
      CQV_CreateCtrl f;
      loaded = f.LoadDefaultStyle("Cor-Test", &modal, 12, "ririd.4.0\\v8_style.ini",
                                  folder().c_str(), "", "", "", "");
      disabledLoaded = f.m_Bitmaps[QVSB_DISABLED].GetHeader() != nullptr;
      keysRead = f.Int("peak_default_count") != 0;
      if (loaded == 0)
        modal.CheckInitResult(false, 2,
                              QVCatalogueText(QVCC_TEXT_GRAPHICS_MISSING, "").c_str(),
                              folder().c_str());
      return;
    }
    shown = dlgItemText(w, kMessageBoxTextId);
    EndDialog(w, IDOK);
  });
  EXPECT_EQ(modal.DoModal(), IDCANCEL);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(shown, "Dialog bitmap missing: " + folder() + "ririd.4.0\\v8_style_default_down.bmp!");
  EXPECT_FALSE(disabledLoaded);
  EXPECT_FALSE(keysRead);
  EXPECT_EQ(QVCatalogueText(QVCC_TEXT_GRAPHICS_MISSING, ""), "Dialog graphics missing in: ");
  // Without flag 0x08 nothing is shown.
  shown.clear();
  setModalTestHook([&](HWND w) {
    shown = dlgItemText(w, kMessageBoxTextId);
    EndDialog(w, IDOK);
  });
  CQV_CreateCtrl quiet;
  EXPECT_EQ(load(quiet, 4), 0);
  EXPECT_EQ(shown, "");
  EXPECT_NE(quiet.GetLastError().find("v8_style_default_down.bmp"), std::string::npos);
}

TEST_F(Factory, TheProfileFunctionsReadTheSameValues) {
  CQV_CreateCtrl f;
  ASSERT_EQ(load(f, 12 | 0x40), 1);
  EXPECT_EQ(f.Color("button_default_textcolor"), RGB(1, 2, 3));
  EXPECT_EQ(f.Color("static_default_textcolor"), RGB(9, 9, 9));
  EXPECT_EQ(f.Rect("button_default_focussize"), (Rect{10, 5, 0, 0}));
}

TEST_F(Factory, ButtonStylesSetTheirOptionsAndFlags) {
  CQV_CreateCtrl f;
  ASSERT_EQ(load(f), 1);
  constexpr uint32_t kInit = QVB_OPT_INIT, kMargins = QVB_OPT_PREGENERIC, kFont = QVB_OPT_SETFONT,
                     kColours = QVB_OPT_TEXTCOLOR, kText = QVB_OPT_TEXTOFFSET,
                     kFocus = QVB_OPT_BORDERSTYLE;
  constexpr uint32_t STATUS = 0x1, BITMAP = 0x8, PRESS = 0x4000, LEFT = 0x100000,
                     GENERIC = 0x4000000, NOFOCUS = 0x10000000;
  struct Case {
    int type;
    uint32_t options, flags;  // the template starts with flags QVB_GETTEXT
  } cases[] = {
      {1, kInit | kMargins | kFont | kColours | kFocus, 0x2 | GENERIC},
      {5, kInit | kMargins | kFont | kColours | kFocus, 0x2 | GENERIC},
      {6, kInit | kMargins | kFont | kColours | kText | kFocus, 0x2 | GENERIC | LEFT | STATUS},
      {11, kInit | kMargins | kFont | kColours | kText | kFocus, 0x2 | GENERIC | LEFT | STATUS},
      {12, kInit | kFont | kColours | kFocus, 0x2 | STATUS},
      {15, kInit | kFocus, BITMAP},
      {17, kInit, BITMAP | NOFOCUS | PRESS},
  };
  for (const auto& c : cases) {
    tagSQVCFGUniButton r;
    r.flags = 0x2;
    ASSERT_EQ(f.ApplyUniButtonStyle(c.type, &r), 1) << c.type;
    EXPECT_EQ(r.options, c.options) << c.type;
    EXPECT_EQ(r.flags, c.flags) << c.type;
    EXPECT_EQ(r.standardDib, &f.m_Bitmaps[QVSB_DEFAULT]);
  }
  tagSQVCFGUniButton seven;
  f.ApplyUniButtonStyle(7, &seven);
  EXPECT_EQ(seven.placement, f.Rect("checkbox_red_placement"));
  // A check box keeps its text colour when pressed; a button does not.
  EXPECT_EQ(seven.pressedColor, seven.textColor);
  tagSQVCFGUniButton two;
  f.ApplyUniButtonStyle(2, &two);
  EXPECT_EQ(two.textColor, RGB(1, 2, 3));
  EXPECT_EQ(two.pressedColor, f.Color("button_default_downtextcolor"));
  EXPECT_EQ(two.focusFrameColors, (Rect{10, 5, 0, static_cast<int>(f.Color("button_default_focuscolor"))}));
  tagSQVCFGUniButton none;
  EXPECT_EQ(f.ApplyUniButtonStyle(19, &none), 0);
  EXPECT_EQ(none.options, 0u);
  EXPECT_EQ(f.ApplyUniButtonStyle(1, nullptr), 0);
}

TEST_F(Factory, StaticFaderComboAndPeakStyles) {
  CQV_CreateCtrl f;
  ASSERT_EQ(load(f), 1);
  tagSQVCFGStatic s3, s4;
  ASSERT_EQ(f.ApplyStaticStyle(3, &s3), 1);
  ASSERT_EQ(f.ApplyStaticStyle(4, &s4), 1);
  EXPECT_EQ(s3.flags, 0x10u);
  EXPECT_EQ(s4.flags, 0u);
  EXPECT_EQ(s3.textHeight, 11);
  EXPECT_EQ(s4.textHeight, 10);
  EXPECT_EQ(s3.options, 0xDC0u);
  EXPECT_EQ(f.ApplyStaticStyle(5, &s4), 0);

  tagSQVCFGFader own;
  own.genericType = 7;
  own.genericOffset = {1, 1, 1, 1};
  ASSERT_EQ(f.ApplyFaderStyle(2, &own), 1);
  EXPECT_EQ(own.genericType, 7);  // a template's own generic mode stays
  EXPECT_EQ(own.genericOffset, (Rect{1, 1, 1, 1}));
  EXPECT_EQ(own.flags, QVF_HORIZONTAL);
  tagSQVCFGFader graph;
  ASSERT_EQ(f.ApplyFaderStyle(5, &graph), 1);
  EXPECT_EQ(graph.genericType, 1);
  EXPECT_EQ(graph.options & QVF_OPT_THUMBMARGINS, QVF_OPT_THUMBMARGINS);
  EXPECT_EQ(graph.thumbDefaultPlacement, f.Rect("fader_vgraph_thbplacement"));

  tagSQVCFGComboBox c1, c2;
  c2.buttonXFlags = 0x40;
  f.ApplyComboBoxStyle(1, &c1);
  f.ApplyComboBoxStyle(2, &c2);
  EXPECT_EQ(c1.buttonXFlags, 1u);
  EXPECT_EQ(c2.buttonXFlags, 0x40u);  // the preset box keeps the template's
  EXPECT_EQ(c2.buttonFlags, 0xE8100008u);
  EXPECT_EQ(c1.comboPlacement, f.Rect("combo_default_placement"));

  tagSQVCFGPeakMeter p, p2;
  ASSERT_EQ(f.ApplyPeakMeterStyle(1, &p), 1);
  EXPECT_EQ(p.range, -60.0f);
  EXPECT_EQ(p.colorCount, 2);
  EXPECT_EQ(p.colorTable[0].threshold, 150);
  EXPECT_EQ(f.ApplyPeakMeterStyle(2, &p2), 0);
}

TEST_F(Factory, APointFieldTakesOnlyItsTemplateFlagsOptionsAndPlacement) {
  HWND area = GetDlgItem(dialog_->hwnd(), 1007);
  struct Case {
    uint32_t factoryFlags;
    int type;
    Rect expected;
  } cases[] = {
      {12, 0, {5, 40, 105, 90}},
      {12, 1, {5, 40, 105, 90}},          // no type has a style
      {12 | 0x02, 3, {20, 30, 120, 55}},  // placed by name, through the point field's rectangle
  };
  int id = 700;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    CQV_CreateCtrl f;
    ASSERT_EQ(load(f, c.factoryFlags), 1);
    SQVCFGPointField t;
    t.options = QVPF_OPT_CREATE;
    t.style = WS_CHILD | WS_VISIBLE;
    t.rect = {5, 40, 105, 90};
    t.flags = QVPF_ENABLE_RIGHTCLICK;
    t.areaWindow = area;
    SQVCFGPointField* none = nullptr;
    EXPECT_EQ(f.ApplyPointFieldStyle(c.type, none), 0);
    SQVCFGPointField styled = t;
    EXPECT_EQ(f.ApplyPointFieldStyle(c.type, &styled), 0);
    EXPECT_EQ(styled.options, t.options);
    EXPECT_EQ(styled.flags, t.flags);
    // The flags and options given are added to the template's.
    CQV_PointField* field = f.CreatePointField("placed", nullptr, id, c.type, QVPF_INFO_NOINFO, 0,
                                               QVPF_OPT_INIT, &t);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(GetDlgItem(dialog_->hwnd(), id), field->hwnd());
    EXPECT_EQ(field->GetName(), "placed");
    EXPECT_EQ(field->GetFlags(), QVPF_ENABLE_RIGHTCLICK | QVPF_INFO_NOINFO);
    Rect r;
    GetWindowRect(field->hwnd(), &r);
    ScreenToParentClient(field->hwnd(), &r);
    EXPECT_EQ(r, c.expected);
    ++id;
  }
  // A point field of the caller's takes over the dialog's item; without
  // INIT the template's flags are not applied.
  CQV_CreateCtrl f;
  ASSERT_EQ(load(f), 1);
  CQV_PointField own(dialog_->hwnd(), nullptr, nullptr);
  SQVCFGPointField t;
  t.flags = QVPF_ENABLE_JOYSTICK;
  ASSERT_EQ(f.CreatePointField("own", &own, 1007, 1, 0, 0, 0, &t), &own);
  EXPECT_EQ(behaviorFromHandle(area), &own);
  EXPECT_EQ(own.GetFlags(), 0u);
  // Without a dialog item of the id there is nothing to take over.
  CQV_PointField missing(dialog_->hwnd(), nullptr, nullptr);
  EXPECT_EQ(f.CreatePointField("missing", &missing, 4242, 0, 0, 0, 0, nullptr), nullptr);
  CQV_CreateCtrl off;
  ASSERT_EQ(load(off, 12 | 0x01), 1);
  EXPECT_EQ(off.CreatePointField("off", nullptr, 800, 0, 0, 0, QVPF_OPT_CREATE, &t), nullptr);
}

TEST_F(Factory, BuildsADialogOfEveryStyle) {
  CQV_CreateCtrl f;
  ASSERT_EQ(load(f), 1);
  CQV_BeautyDialog& d = *dialog_;
  ASSERT_EQ(f.SetupDialog(&d, 58), 1);
  SetWindowPos(d.hwnd(), nullptr, 0, 0, 640, 420, SWP_NOMOVE | SWP_NOZORDER);
  // Only the factory's controls are shown.
  for (int item : {1005, 1007, IDOK, IDCANCEL}) ShowWindow(GetDlgItem(d.hwnd(), item), SW_HIDE);
  int id = 500;
  auto at = [](int x, int y, int w, int h) {
    tagSQVCFGUniButton t;
    t.options = QVB_OPT_CREATE | QVB_OPT_MOVEWINDOW;
    t.style = WS_CHILD | WS_VISIBLE;
    t.position = {x, y, x + w, y + h};
    return t;
  };
  std::vector<CQV_UniButton*> buttons;
  for (int type = 1; type <= 18; ++type) {
    auto t = at(10 + ((type - 1) % 6) * 70, 10 + ((type - 1) / 6) * 34, 64, 26);
    std::snprintf(t.text, sizeof t.text, "Type %d", type);
    CQV_UniButton* b = f.CreateUniButton(nullptr, nullptr, id++, type, 0, 0, 0, &t);
    ASSERT_NE(b, nullptr) << type;
    buttons.push_back(b);
  }
  std::vector<CQV_Fader*> faders;
  for (int type = 1; type <= 5; ++type) {
    tagSQVCFGFader t;
    t.options = QVF_OPT_CREATE | QVF_OPT_MOVEWINDOW;
    t.style = WS_CHILD | WS_VISIBLE;
    const bool horizontal = type == 2 || type == 4;
    const int x = 10 + (type - 1) * 60;
    t.position = horizontal ? Rect{x, 130, x + 56, 150} : Rect{x, 160, x + 40, 330};
    t.maximum = 100;
    CQV_Fader* fader = f.CreateFader(nullptr, nullptr, id++, type, 0, 0, 0, &t);
    ASSERT_NE(fader, nullptr) << type;
    faders.push_back(fader);
  }
  for (int type = 1; type <= 2; ++type) {
    tagSQVCFGComboBox t;
    t.options = QVCB_OPT_CREATE | QVCB_OPT_MOVEWINDOW;
    t.style = WS_CHILD | WS_VISIBLE | 0x3 /*CBS_DROPDOWNLIST*/;
    t.position = {320, 130 + (type - 1) * 30, 420, 155 + (type - 1) * 30};
    const int boxId = id++;
    EXPECT_NE(f.CreateComboBox(nullptr, nullptr, boxId, boxId + 100, type, 0, 0, 0, &t), nullptr)
        << type;
  }
  for (int type = 1; type <= 4; ++type) {
    tagSQVCFGStatic t;
    t.options = QVS_OPT_CREATE | QVS_OPT_MOVEWINDOW;
    t.style = WS_CHILD | WS_VISIBLE;
    t.position = {440, 130 + (type - 1) * 24, 620, 150 + (type - 1) * 24};
    std::snprintf(t.text, sizeof t.text, "Static style %d", type);
    EXPECT_NE(f.CreateStatic(nullptr, nullptr, id++, type, 0, 0, 0, &t), nullptr) << type;
  }
  tagSQVCFGPeakMeter pt;
  pt.options = QVPM_OPT_CREATE | QVPM_OPT_MOVEWINDOW;
  pt.style = WS_CHILD | WS_VISIBLE;
  pt.position = {330, 200, 369, 367};
  CQV_PeakMeterCtrl* peak = f.CreatePeakMeter(nullptr, nullptr, id++, 1, 0, 0, 0, &pt);
  EXPECT_NE(peak, nullptr);
  // A point field with the skin's point pictures; its area is its own window.
  CQV_DIB band, position;
  const fs::path points = fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps/ririd.4.0/pointfield";
  ASSERT_TRUE(band.LoadFromFile((points / "point_band.bmp").string().c_str()));
  ASSERT_TRUE(position.LoadFromFile((points / "point_position.bmp").string().c_str()));
  const CQV_DIBBase* pictures[] = {&band, &position};
  SQVCFGPointField ft;
  ft.options = QVPF_OPT_CREATE | QVPF_OPT_INITPICTURES;
  ft.style = WS_CHILD | WS_VISIBLE;
  ft.rect = {440, 240, 620, 400};
  ft.pictures = pictures;
  ft.pictureCount = 2;
  CQV_PointField* field = f.CreatePointField(nullptr, nullptr, id++, 1, 0, 0, 0, &ft);
  ASSERT_NE(field, nullptr);
  field->SetAreaFromWindow(field->hwnd(), 0, QVPF_INFO_NOINFO, -1);
  field->m_crBackground = RGB(30, 40, 60);
  for (int k = 0; k < 4; ++k) {
    const double v[2] = {25.0 + 40 * k, 130.0 - 30 * k};
    field->AddPoint(1 + k % 2, v, 0, 0);
  }
  ShowWindow(d.hwnd(), SW_SHOW);

  // Click the check boxes and drag the big fader by messages.
  for (int i : {5, 6, 9}) {
    HWND b = buttons[static_cast<size_t>(i)]->hwnd();
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
  pumpMessages();
  EXPECT_EQ(buttons[5]->GetCheck(), 1);
  EXPECT_EQ(buttons[0]->GetCheck(), 0);
  const int before = faders[0]->GetPos();
  SendMessage(faders[0]->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 80));
  SendMessage(faders[0]->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 140));
  SendMessage(faders[0]->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(20, 140));
  EXPECT_NE(faders[0]->GetPos(), before);
  EXPECT_TRUE(saveWindowPng(d.hwnd(), "ririd_factory_dialog.png"));
}

}  // namespace

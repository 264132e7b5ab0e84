// Dialog-description files: the options dialog loaded from the skin's
// description, the rules of reading control and alignment sections, control
// creation from the records, and writing a dialog back with a backup.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "RIRIDLibraries/ririd/Source/CQV_PeakMeterCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_Static.h"
#include "RIRIDLibraries/ririd/Source/CQV_TabCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "tests/kit/TestKit.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kFramed = 9300;
constexpr int kApply = 1005;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

Rect itemRect(HWND dialog, int id) {
  Rect r;
  HWND item = GetDlgItem(dialog, id);
  GetWindowRect(item, &r);
  ScreenToParentClient(item, &r);
  return r;
}

struct Recorder : CQV_BeautyDialogDesignerListener {
  std::vector<std::string> created;
  int createdId = 0;
  int faderMaximum = -1, faderPosition = -1;
  size_t buttonTemplateText = 0;
  void OnCreateControl(CQV_Sender*, const char* name, const char*, const Rect&, bool,
                       WindowHandle**, int* id, CQVControlTemplateCacheEntry*) override {
    created.push_back(name);
    createdId = *id;
  }
  void OnPrepareUniButton(CQV_Sender*, tagSQVCFGUniButton* copy, int*, const char*) override {
    buttonTemplateText = std::strlen(copy->text);
  }
  void OnPrepareFader(CQV_Sender*, tagSQVCFGFader* copy, int*, const char*) override {
    faderMaximum = copy->maximum;
    faderPosition = copy->faderPosition;
  }
};

class Description : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    GetGUIUtils().ClearIniCache();
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"), 0);
    // The skin's description files with the template sheet beside them.
    folder_ = dir_.path() / "gui";
    fs::create_directories(folder_ / "templates");
    const fs::path skin = fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps" / "ririd.4.0";
    for (const char* name :
         {"OptionsDlg.ini", "SharedOptionsDlg.ini", "controls.ini", "generalControls.ini"})
      fs::copy_file(skin / name, folder_ / name);
    for (const auto& item : fs::directory_iterator(skin / "templates"))
      fs::copy_file(item, folder_ / "templates" / item.path().filename());
    dialog_ = std::make_unique<CQV_BeautyDialog>(kFramed, nullptr, 0);
    ASSERT_TRUE(dialog_->Create(kFramed, nullptr));
    static_cast<CQV_BeautyDialogDesigner*>(dialog_.get())->AddListener(&recorder_);
  }
  void TearDown() override {
    dialog_.reset();
    GetGUIUtils().ClearTemplateCache();
    GetGUIUtils().ClearIniCache();
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    clearDialogTemplates();
    SetVistaDialogStyle(false);
  }
  std::string folder() const { return folder_.string() + "/"; }
  bool load(const char* name) {
    return dialog_->LoadDialogDescription(folder().c_str(), name, dialog_->hwnd());
  }
  CQV_BeautyDialogDesignerControlRecord record(const char* name) {
    CQV_BeautyDialogDesignerControlRecord r;
    EXPECT_GE(dialog_->FindControlRecord(name, &r), 0) << name;
    return r;
  }

  ManualClock clock_;
  testkit::TempDir dir_;
  fs::path folder_;
  Recorder recorder_;
  std::unique_ptr<CQV_BeautyDialog> dialog_;
};

TEST_F(Description, OptionsDialogLoadsAndKeepsItsButtonAtTheLowerRight) {
  CQV_BeautyDialog& d = *dialog_;
  ASSERT_TRUE(d.RegisterControlName("IDOK", IDOK, nullptr, nullptr));
  ASSERT_TRUE(load("OptionsDlg.ini"));
  Rect window;
  GetWindowRect(d.hwnd(), &window);
  EXPECT_EQ(window.width(), 320);
  EXPECT_EQ(window.height(), 200);
  EXPECT_EQ(windowText(d.hwnd()), "Options");

  HWND ok = GetDlgItem(d.hwnd(), IDOK);
  EXPECT_NE(dynamic_cast<CQV_UniButton*>(behaviorFromHandle(ok)), nullptr);
  EXPECT_EQ(itemRect(d.hwnd(), IDOK), (Rect{230, 160, 310, 185}));
  const int label = d.GetControlId("label1");
  EXPECT_EQ(label, 101);
  EXPECT_EQ(windowText(GetDlgItem(d.hwnd(), label)), "Volume");
  EXPECT_NE(dynamic_cast<CQV_Static*>(behaviorFromHandle(GetDlgItem(d.hwnd(), label))), nullptr);
  ShowWindow(d.hwnd(), SW_SHOW);
  pumpMessages();
  EXPECT_TRUE(saveWindowPng(d.hwnd(), "ririd_options_dialog.png"));

  SetWindowPos(d.hwnd(), nullptr, 0, 0, 420, 260, SWP_NOMOVE | SWP_NOZORDER);
  Rect client;
  GetClientRect(d.hwnd(), &client);
  EXPECT_EQ(itemRect(d.hwnd(), IDOK),
            (Rect{client.right - 90, client.bottom - 40, client.right - 10, client.bottom - 15}));
  pumpMessages();
  EXPECT_TRUE(saveWindowPng(d.hwnd(), "ririd_options_dialog_resized.png"));
}

TEST_F(Description, GeneralControlsComeFirstAndAreNeverWrittenBack) {
  CQV_BeautyDialog& d = *dialog_;
  ASSERT_TRUE(d.RegisterControlName("IDOK", IDOK, nullptr, nullptr));
  ASSERT_TRUE(d.LoadDialogDescription(folder().c_str(), "SharedOptionsDlg.ini", d.hwnd()));
  // The general file's records are read first and take the first free id.
  EXPECT_EQ(d.GetControlId("caption"), 101);
  EXPECT_EQ(d.GetControlId("label1"), 102);
  EXPECT_TRUE(record("caption").general);
  EXPECT_FALSE(record("label1").general);
  CQV_BeautyDialogDesignerInfo info;
  d.GetDialogInfo(&info);
  EXPECT_EQ(info.name, "SharedOptionsDlg");  // the general file's "dialog" is not read
  SetWindowPos(d.hwnd(), nullptr, 0, 0, 420, 260, SWP_NOMOVE | SWP_NOZORDER);
  Rect client;
  GetClientRect(d.hwnd(), &client);
  EXPECT_EQ(itemRect(d.hwnd(), d.GetControlId("caption")).right, client.right - 10);
  ASSERT_TRUE(d.WriteDescription(nullptr, nullptr));
  const std::string written = readAll(folder_ / "SharedOptionsDlg.ini");
  EXPECT_EQ(written.find("[caption]"), std::string::npos);
  EXPECT_NE(written.find("[label1]"), std::string::npos);
}

TEST_F(Description, ControlSectionsFollowTheFormatsRules) {
  writeFile(folder_ / "Edge.ini",
            "[DIALOG]\nname=Edge\n"
            "[bad]\ntype=CQV_Static\ntemplate=lblStd\nposition=1 1 9 9\nstyle=WS_CHILD\ncreate=Create\n"
            "[ALIGNMENT0]\ntype=CQV_Static\ntemplate=lblStd\ncreate=subclass\n"
            "[ALIGNMENTx]\ntype=CQV_Static\ntemplate=lblStd\ncreate=subclass\n"
            "[alignment1]\ntype=CQV_Static\ntemplate=lblStd\ncreate=subclass\n"
            "[blanks]\ntype=unknown\ntemplate=t\nposition=10 20 110 45\ncreate=subclass\n"
            "[commas]\ntype=unknown\ntemplate=t\nposition=10,20,110,45\ncreate=subclass\n"
            "[short]\ntype=unknown\ntemplate=t\nposition=10, 20\ncreate=subclass\n"
            "[emptyStyle]\ntype=CQV_Static\ntemplate=lblStd\nposition=1 1 9 9\nstyle=\ncreate=create\n"
            "[zeroStyle]\ntype=CQV_Static\ntemplate=lblStd\nposition=1 1 9 9\nstyle=0\ncreate=create\n"
            "[noType]\ntemplate=lblStd\ncreate=subclass\n"
            "[noTemplate]\ntype=CQV_Static\ncreate=subclass\n"
            "[noPosition]\ntype=CQV_Static\ntemplate=lblStd\nstyle=WS_CHILD\ncreate=create\n");
  CQV_BeautyDialog& d = *dialog_;
  for (int pass = 0; pass < 2; ++pass) {  // a second reading gives the same records
    ASSERT_TRUE(load("Edge.ini"));
    ASSERT_EQ(d.GetControlRecordCount(), 12) << pass;
    EXPECT_LT(d.FindControlRecord("DIALOG", nullptr), 0);
    struct Case {
      const char* name;
      bool valid;
    } cases[] = {{"bad", false},        {"ALIGNMENT0", true}, {"ALIGNMENTx", true},
                 {"alignment1", true},  {"blanks", true},     {"emptyStyle", false},
                 {"zeroStyle", true},   {"noType", false},    {"noTemplate", false},
                 {"noPosition", false}};
    for (const auto& c : cases) EXPECT_EQ(record(c.name).valid, c.valid) << c.name;
    EXPECT_EQ(record("blanks").rect, (Rect{10, 20, 110, 45}));
    EXPECT_EQ(record("commas").rect, record("blanks").rect);
    EXPECT_EQ(record("short").rect, (Rect{10, 20, 0, 0}));
    EXPECT_EQ(record("zeroStyle").style, 0u);
    // Nothing is created without templates, nor for a style 0.
    EXPECT_EQ(record("zeroStyle").window, nullptr);
  }
}

TEST_F(Description, LongValuesAreCutToTheFormatsLimits) {
  writeFile(folder_ / "Long.ini", "[dialog]\ntext=" + std::string(300, 'd') +
                                      "\n[long]\ntype=unknown\ntemplate=t\ncreate=subclass\ntext=" +
                                      std::string(2100, 'c') + "\n");
  ASSERT_TRUE(load("Long.ini"));
  CQV_BeautyDialogDesignerInfo info;
  dialog_->GetDialogInfo(&info);
  EXPECT_EQ(info.text, std::string(259, 'd'));
  EXPECT_EQ(record("long").text, std::string(2047, 'c'));
}

// The rules of a layout; none when the layout was never filled.
size_t rulesOf(CQVLayoutManager* layout, int n) {
  try {
    return layout->Rules(n).size();
  } catch (const std::out_of_range&) {
    return 0;
  }
}

// A section name of 100 characters: "c", two digits, then x.
std::string fillerSection(int n) {
  char head[8];
  std::snprintf(head, sizeof head, "c%02d", n);
  return std::string(head) + std::string(97, 'x');
}

std::string fillers(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "[" + fillerSection(i) + "]\ntype=unknown\ntemplate=t\ncreate=subclass\n";
  return text;
}

TEST_F(Description, AlignmentsRectanglesButtonTextsAndSectionListsHaveTheirLimits) {
  const std::string digits(300, '7');
  const std::string rule = "x,none,0,0,0,0,0," + digits;
  struct Case {
    const char* name;
    std::string body;  // the description after "[dialog]"
    std::function<void(CQV_BeautyDialog&)> check;
  } cases[] = {
      {"an alignment value keeps 255 characters", "[ALIGNMENT1]\na=" + rule + "\n",
       [&](CQV_BeautyDialog& d) {
         const auto& lines = d.GetAlignmentLines();
         ASSERT_EQ(lines.size(), 2u);
         EXPECT_EQ(lines[1], "a = " + rule.substr(0, 255));
       }},
      {"a rectangle reads its first 255 characters",
       "[cut]\ntype=unknown\ntemplate=t\ncreate=subclass\nposition=10 20 110" +
           std::string(246, ' ') + "45\n" +
           "[kept]\ntype=unknown\ntemplate=t\ncreate=subclass\nposition=10 20 110" +
           std::string(243, ' ') + "45\n",
       [&](CQV_BeautyDialog&) {
         EXPECT_EQ(record("cut").rect, (Rect{10, 20, 110, 0}));
         EXPECT_EQ(record("kept").rect, (Rect{10, 20, 110, 45}));
       }},
      {"a button's template text keeps 511 characters, its window the whole text",
       "[IDOK]\ntype=CQV_UniButton\ntemplate=btnStd\ncreate=subclass\ntext=" +
           std::string(600, 'b') + "\n",
       [&](CQV_BeautyDialog& d) {
         EXPECT_EQ(recorder_.buttonTemplateText, 511u);
         EXPECT_EQ(windowText(GetDlgItem(d.hwnd(), IDOK)), std::string(600, 'b'));
       }},
      // "[dialog]" takes 7 characters of the list, each filler 101: 50
      // fillers fit into 5120, the 51st does not.
      {"control sections come from a list of 5120 characters", fillers(60),
       [&](CQV_BeautyDialog& d) {
         EXPECT_EQ(d.GetControlRecordCount(), 50);
         EXPECT_GE(d.FindControlRecord(fillerSection(49).c_str(), nullptr), 0);
         EXPECT_LT(d.FindControlRecord(fillerSection(50).c_str(), nullptr), 0);
       }},
      // After 40 fillers "ALIGNMENT1" ends at 4059 of 4096; after 41 at 4160.
      {"alignment sections come from a list of 4096 characters",
       fillers(40) + "[ALIGNMENT1]\na=x, none, RIRID_LEFT, 0, 0, 0, 0\n",
       [&](CQV_BeautyDialog& d) { EXPECT_EQ(rulesOf(d.GetLayoutManager(), 0), 2u); }},
      {"an alignment section past 4096 characters is not applied",
       fillers(41) + "[ALIGNMENT1]\na=x, none, RIRID_LEFT, 0, 0, 0, 0\n",
       [&](CQV_BeautyDialog& d) {
         EXPECT_EQ(d.GetControlRecordCount(), 41);
         EXPECT_EQ(rulesOf(d.GetLayoutManager(), 0), 0u);
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog_ = std::make_unique<CQV_BeautyDialog>(kFramed, nullptr, 0);
    ASSERT_TRUE(dialog_->Create(kFramed, nullptr));
    static_cast<CQV_BeautyDialogDesigner*>(dialog_.get())->AddListener(&recorder_);
    ASSERT_TRUE(dialog_->RegisterControlName("IDOK", IDOK, nullptr, nullptr));
    const std::string file = "Limits" + std::to_string(n++) + ".ini";
    writeFile(folder_ / file, "[dialog]\ncontrolTemplateFile=controls.ini\n" + c.body);
    ASSERT_TRUE(load(file.c_str()));
    c.check(*dialog_);
  }
}

TEST_F(Description, AlignmentSectionsStopAtTheFirstGap) {
  writeFile(folder_ / "Gaps.ini",
            "[dialog]\nname=Gaps\n"
            "[ALIGNMENT1]\na=x, none, RIRID_LEFT, 0, 0, 0, 0\nb=y, none, 0, 0, 0, 0, RIRID_SIZEX, 1, 2, 3, 4\n"
            "c=bad, none, RIRID_TOP, 0, 0, 0, 0\nd=few, none, 0, 0\n"
            "[ALIGNMENT2]\na=x, none, 0, RIRID_BOTTOM, 0, 0, 0\n"
            "[ALIGNMENT4]\na=x, none, 0, 0, 0, 0, 0\n"
            "[ALIGNMENT10]\na=x, none, 0, 0, 0, 0, 0\n");
  ASSERT_TRUE(load("Gaps.ini"));
  CQVLayoutManager* layout = dialog_->GetLayoutManager();
  ASSERT_NE(layout, nullptr);
  // Two rules (each stored with its reverse) in layout 0, one in layout 1;
  // section 4 is never reached.
  EXPECT_EQ(layout->Rules(0).size(), 4u);
  EXPECT_EQ(layout->Rules(1).size(), 2u);
  EXPECT_THROW(layout->Rules(3), std::out_of_range);
  // The writer keeps sections 1, 2 and 4 but not 10.
  const auto& lines = dialog_->GetAlignmentLines();
  std::string joined;
  for (const auto& l : lines) joined += l + "\n";
  EXPECT_NE(joined.find("[ALIGNMENT4]"), std::string::npos);
  EXPECT_EQ(joined.find("[ALIGNMENT10]"), std::string::npos);
  EXPECT_NE(joined.find("[ALIGNMENT2]\na = x, none, 0, RIRID_BOTTOM, 0, 0, 0\n"), std::string::npos);
}

TEST_F(Description, RecordsBecomeControlsByTheirClass) {
  writeFile(folder_ / "Kinds.ini",
            "[dialog]\ncontrolTemplateFile=controls.ini\n"
            "[lower]\ntype=cqv_static\ntemplate=lblStd\nstyle=WS_CHILD\nposition=1 1 50 20\ncreate=create\n"
            "[tabs]\ntype=CQV_TabCtrl\ntemplate=lblStd\nstyle=WS_CHILD\nposition=1 1 50 20\ncreate=create\n"
            "[missing]\ntype=CQV_Static\ntemplate=nothing\nstyle=WS_CHILD\nposition=1 1 50 20\ncreate=create\n"
            "[wrongClass]\ntype=CQV_Static\ntemplate=btnStd\nstyle=WS_CHILD\nposition=1 1 50 20\ncreate=create\n"
            "[strange]\ntype=CQV_Nothing\ntemplate=lblStd\nstyle=WS_CHILD\nposition=1 1 50 20\ncreate=create\n"
            "[Apply]\ntype=unknown\ntemplate=btnStd\ntext=Moved\nposition=5 5 85 30\n"
            "style=WS_CHILD | WS_VISIBLE | WS_DISABLED\ncreate=subclass\n"
            "[IDOK]\ntype=CQV_UniButton\ntemplate=btnStd\ncreate=subclass\n");
  CQV_BeautyDialog& d = *dialog_;
  ASSERT_TRUE(d.RegisterControlName("Apply", kApply, nullptr, nullptr));
  ASSERT_TRUE(d.RegisterControlName("IDOK", IDOK, nullptr, nullptr));
  const DWORD okStyle = windowStyle(GetDlgItem(d.hwnd(), IDOK));
  ASSERT_TRUE(load("Kinds.ini"));

  // Another case makes an object and no window; a class without a window
  // only an object.
  EXPECT_NE(dynamic_cast<CQV_Static*>(record("lower").object), nullptr);
  EXPECT_EQ(record("lower").window, nullptr);
  EXPECT_NE(dynamic_cast<CQV_TabCtrl*>(record("tabs").object), nullptr);
  EXPECT_EQ(record("tabs").window, nullptr);
  EXPECT_TRUE(d.CreateControl(d.FindControlRecord("tabs", nullptr)));
  for (const char* name : {"missing", "wrongClass", "strange"}) {
    EXPECT_EQ(record(name).window, nullptr) << name;
    EXPECT_LT(d.GetControlId(name), 0) << name;
  }
  EXPECT_EQ(record("strange").object, nullptr);

  // The unknown record moved and restyled the item and still reached the
  // listeners.
  HWND apply = GetDlgItem(d.hwnd(), kApply);
  EXPECT_EQ(itemRect(d.hwnd(), kApply), (Rect{5, 5, 85, 30}));
  EXPECT_EQ(windowText(apply), "Moved");
  EXPECT_NE(windowStyle(apply) & WS_DISABLED, 0u);
  EXPECT_EQ(recorder_.created, std::vector<std::string>{"Apply"});
  EXPECT_EQ(recorder_.createdId, kApply);

  // Record style and template style both 0: the item keeps its style.
  HWND ok = GetDlgItem(d.hwnd(), IDOK);
  EXPECT_EQ(windowStyle(ok), okStyle);
  ASSERT_NE(dynamic_cast<CQV_UniButton*>(behaviorFromHandle(ok)), nullptr);
  // A second creation applies the template again without subclassing again.
  WindowBehavior* okObject = behaviorFromHandle(ok);
  EXPECT_TRUE(d.CreateControl(d.FindControlRecord("IDOK", nullptr)));
  EXPECT_EQ(behaviorFromHandle(ok), okObject);
  // Unsubclassing gives the item back before the object goes.
  d.RemoveAllControls(true);
  EXPECT_TRUE(IsWindow(ok));
  EXPECT_EQ(dynamic_cast<CQV_UniButton*>(behaviorFromHandle(ok)), nullptr);
  EXPECT_EQ(d.GetControlRecordCount(), 0);
}

TEST_F(Description, ASubclassRecordWithoutStyleTakesTheTemplatesStyle) {
  // A combo box template with a window style of its own, and two combo
  // items of the dialog that the records take over.
  writeFile(folder_ / "controls.ini",
            readAll(folder_ / "controls.ini") +
                "\n[cmbStyled]\ncontrolClass=CQV_ComboBox\n"
                "style=WS_CHILD | WS_VISIBLE | WS_DISABLED | CBS_DROPDOWNLIST | CBS_SORT\n");
  writeFile(folder_ / "Styles.ini",
            "[dialog]\ncontrolTemplateFile=controls.ini\n"
            "[fromTemplate]\ntype=CQV_ComboBox\ntemplate=cmbStyled\ncreate=subclass\n"
            "[ownStyle]\ntype=CQV_ComboBox\ntemplate=cmbStyled\nstyle=WS_CHILD | WS_VISIBLE | "
            "CBS_SIMPLE\ncreate=subclass\n");
  CQV_BeautyDialog& d = *dialog_;
  const DWORD itemStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN;
  struct Case {
    const char* name;
    int id;
    DWORD expected;
  } cases[] = {
      {"fromTemplate", 1020, WS_CHILD | WS_VISIBLE | WS_DISABLED | CBS_DROPDOWNLIST | CBS_SORT},
      {"ownStyle", 1021, WS_CHILD | WS_VISIBLE | CBS_SIMPLE},
  };
  for (const auto& c : cases) {
    ASSERT_NE(CreateWindowEx(0, "ComboBox", "", itemStyle, 10, 10, 120, 20, d.hwnd(), c.id),
              nullptr);
    ASSERT_TRUE(d.RegisterControlName(c.name, c.id, nullptr, nullptr));
  }
  ASSERT_TRUE(load("Styles.ini"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND item = GetDlgItem(d.hwnd(), c.id);
    EXPECT_EQ(record(c.name).window, item);
    // The style is replaced as a whole: the item's own tab stop goes too.
    EXPECT_EQ(windowStyle(item), c.expected);
  }
}

TEST_F(Description, FaderPeakDateTimeAndColourTableAreMadeFromTheirTemplates) {
  const fs::path data = fs::path(CORVADYNE_TEST_DATA_DIR) / "templates";
  // The fixture with a peak meter of range 60 that is set up from its
  // template, and a colour table.
  writeFile(folder_ / "fixture.ini",
            readAll(data / "controls.ini") +
                "\n[Peak.Init]\ncontrolClass=CQV_PeakMeterCtrl\noptions=QVPM_OPT_INIT\n"
                "placement=192 0 208 100\nrange=60\n"
                "\n[Table.Plain]\ncontrolClass=CQV_FarbTafelCtrl\n");
  for (const auto& item : fs::directory_iterator(folder_ / "templates"))
    fs::copy_file(item, folder_ / item.path().filename());
  writeFile(folder_ / "Values.ini",
            "[dialog]\ncontrolTemplateFile=fixture.ini\n"
            "[fader]\ntype=CQV_Fader\ntemplate=Fader.Thumb\nstyle=WS_CHILD | WS_VISIBLE\n"
            "position=10 10 40 110\ncreate=create\n"
            "[date]\ntype=CQV_DateTimeCtrl\ntemplate=Date.Main\nstyle=WS_CHILD | WS_VISIBLE\n"
            "position=50 10 170 32\ncreate=create\n"
            "[peak]\ntype=CQV_PeakMeterCtrl\ntemplate=Peak.Init\nstyle=WS_CHILD | WS_VISIBLE\n"
            "position=200 10 216 110\ncreate=create\n"
            "[table]\ntype=CQV_FarbTafelCtrl\ntemplate=Table.Plain\nstyle=WS_CHILD | WS_VISIBLE\n"
            "position=230 10 330 110\ncreate=create\n");
  ASSERT_TRUE(load("Values.ini"));
  EXPECT_EQ(recorder_.faderMaximum, 100);
  EXPECT_EQ(recorder_.faderPosition, 50);
  EXPECT_NE(record("fader").window, nullptr);
  // The date-time control is created with its own create bit (1).
  ASSERT_NE(record("date").window, nullptr);
  EXPECT_EQ(itemRect(dialog_->hwnd(), dialog_->GetControlId("date")), (Rect{50, 10, 170, 32}));
  // So is the colour table.
  ASSERT_NE(record("table").window, nullptr);
  EXPECT_EQ(itemRect(dialog_->hwnd(), dialog_->GetControlId("table")), (Rect{230, 10, 330, 110}));
  // The peak meter's range is 100 whatever its template says: a level of
  // 100 lights the whole meter and 60 only part of it.
  auto* peak = dynamic_cast<CQV_PeakMeterCtrl*>(record("peak").object);
  ASSERT_NE(peak, nullptr);
  ASSERT_NE(record("peak").window, nullptr);
  const int full = peak->LevelToLength(100.0f);
  EXPECT_GT(full, 50);
  EXPECT_EQ(peak->LevelToLength(150.0f), full);
  EXPECT_EQ(peak->LevelToLength(60.0f), full * 60 / 100);
}

TEST_F(Description, TheCloseButtonTakesItsTemplateAndTheCaptionButtonsTheirOffset) {
  // Templates beside the options dialog's: dialogs with and without a close
  // button, and the close button's own look.
  std::string controls = readAll(folder_ / "controls.ini");
  controls +=
      "\n[dlgClose]\ncontrolClass=CQV_BeautyDialog\noptions=QVBDLG_OPT_INIT\n"
      "flags=QVBDLG_FLG_CLOSE_BUTTON | QVBDLG_FLG_NO_DLGFRAME | QVBDLG_FLG_CUSTOMBKGND |"
      " QVBDLG_FLG_SOLIDERASEBKGND\n"
      "backgroundColor=43, 48, 56\ncloseButtonTemplate=btnClose\n"
      "\n[dlgCloseOwn]\ncontrolClass=CQV_BeautyDialog\noptions=QVBDLG_OPT_INIT\n"
      "flags=QVBDLG_FLG_CLOSE_BUTTON | QVBDLG_FLG_CUSTOMBKGND\nbackgroundColor=43, 48, 56\n"
      "\n[dlgCloseMissing]\ncontrolClass=CQV_BeautyDialog\noptions=QVBDLG_OPT_INIT\n"
      "flags=QVBDLG_FLG_CLOSE_BUTTON | QVBDLG_FLG_CUSTOMBKGND\nbackgroundColor=43, 48, 56\n"
      "closeButtonTemplate=btnNowhere\n"
      "\n[btnClose]\ncontrolClass=CQV_UniButton\noptions=QVB_OPT_INIT | QVB_OPT_TEXTCOLOR\n"
      "placement=7 9 17 19\ntextColor=250 120 30\npressedColor=255 255 255\n";
  writeFile(folder_ / "controls.ini", controls);
  const ColorRef kTemplateColour = RGB(250, 120, 30);
  struct Case {
    const char* tmpl;
    bool closeButton, styled;
    Point offset;
  } cases[] = {
      {"dlgClose", true, true, {3, 4}},
      {"dlgCloseOwn", true, false, {3, 4}},      // no template named: the offset still
      {"dlgCloseMissing", true, false, {3, 4}},  // a template that is not there
      {"dlgMain", false, false, {7, 9}},         // no close button: the offset stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpl);
    dialog_ = std::make_unique<CQV_BeautyDialog>(kFramed, nullptr, 0);
    ASSERT_TRUE(dialog_->Create(kFramed, nullptr));
    dialog_->SetCaptionButtonOffset({7, 9});
    writeFile(folder_ / "Close.ini", std::string("[dialog]\nname=CloseDlg\ntext=Close\ntemplate=") +
                                         c.tmpl +
                                         "\nposition=0, 0, 300, 180\ncontrolTemplateFile=controls.ini\n");
    GetGUIUtils().ClearIniCache();
    GetGUIUtils().ClearTemplateCache();
    ASSERT_TRUE(load("Close.ini"));
    EXPECT_EQ(dialog_->GetCaptionButtonOffset().x, c.offset.x);
    EXPECT_EQ(dialog_->GetCaptionButtonOffset().y, c.offset.y);
    CQV_UniButton* close = nullptr;
    int id = 0;
    const bool has = dialog_->GetCaptionButton(QVBDLG_FLG_CLOSE_BUTTON, &close, &id) && close;
    ASSERT_EQ(has, c.closeButton);
    if (!has) continue;
    EXPECT_EQ(close->GetTextColor(1) == kTemplateColour, c.styled);
    // The button stands 3 pixels from the right edge and 4 from the top.
    dialog_->PositionCaptionButtons();
    Rect client, button = itemRect(dialog_->hwnd(), id);
    GetClientRect(dialog_->hwnd(), &client);
    EXPECT_EQ(button.right, client.right - 3);
    EXPECT_EQ(button.top, client.top + 4);
    if (c.styled) {
      ShowWindow(dialog_->hwnd(), SW_SHOW);
      pumpMessages();
      EXPECT_TRUE(saveWindowPng(dialog_->hwnd(), "ririd_description_close_button.png"));
    }
  }
}

TEST_F(Description, GlassFrameModeNeedsTheSwitchAndATopLevelDialog) {
  EXPECT_FALSE(dialog_->IsGlassFrameMode());
  SetVistaDialogStyle(true);
  EXPECT_TRUE(dialog_->IsGlassFrameMode());
  dialog_->SetDesignerFlags(QVBDD_FLAG_IGNORE_VISTA_GLASS_FRAME);
  EXPECT_FALSE(dialog_->IsGlassFrameMode());
  tagsQVDialogTemplate t;
  t.options = 0x1FF | 0x10000;
  t.flags = 0x40 | 0x2000 | 0x8000 | 0x1;
  CQV_BeautyDialogDesigner::AdjustTemplateForGlassFrame(&t);
  EXPECT_EQ(t.options, 0x137u | 0x10000u);
  EXPECT_EQ(t.flags, 0x3u);
}

const char kWritten[] =
    "########################################################\n"
    "# generated by CQV_BeautyDialogDesigner, do not modify #\n"
    "########################################################\n"
    "\n"
    "# dialog related information \n"
    "\n"
    "[dialog]\n"
    "\n"
    "name                 =            OptionsDlg\n"
    "text                       =            Options\n"
    "template             =            dlgMain\n"
    "position             =            0, 0, 320, 200\n"
    "controlTemplateFile        =            controls.ini\n"
    "dialogControlTemplateFile  =            \n"
    "\n"
    "generalControlsFile  =            \n"
    "\n"
    "dialogIniFlags       =            QVBDD_FLAG_USE_INI_Z_ORDER\n"
    "\n"
    "# control information \n"
    "\n"
    "[IDOK]\n"
    "\n"
    "type            =             CQV_UniButton\n"
    "template        =             btnStd\n"
    "text            =             \n"
    "style           =             \n"
    "styleEx         =             \n"
    "position        =             230, 160, 310, 185\n"
    "create          =             subclass\n"
    "\n"
    "[label1]\n"
    "\n"
    "type            =             CQV_Static\n"
    "template        =             lblStd\n"
    "text            =             Volume\n"
    "style           =             WS_CHILD | WS_VISIBLE\n"
    "styleEx         =             \n"
    "position        =             10, 10, 120, 30\n"
    "create          =             create\n"
    "\n"
    "################################################\n"
    "#\n"
    "#                  Alignment infos\n"
    "#\n"
    "################################################\n"
    "[ALIGNMENT1]\n"
    "rule1 = IDOK, none, RIRID_RIGHT, RIRID_BOTTOM, RIRID_RIGHT, RIRID_BOTTOM, 0, 90, 40, 10, 15\n";

TEST_F(Description, WritingReplacesTheFileAndKeepsABackup) {
  for (const char* sub : {"", "with blank"}) {
    SCOPED_TRACE(sub);
    dialog_.reset();
    dialog_ = std::make_unique<CQV_BeautyDialog>(kFramed, nullptr, 0);
    ASSERT_TRUE(dialog_->Create(kFramed, nullptr));
    fs::path where = folder_;
    if (*sub != 0) {
      where = folder_ / sub;
      fs::create_directories(where / "templates");
      for (const auto& item : fs::directory_iterator(folder_))
        if (item.is_regular_file()) fs::copy_file(item, where / item.path().filename());
      for (const auto& item : fs::directory_iterator(folder_ / "templates"))
        fs::copy_file(item, where / "templates" / item.path().filename());
    }
    const std::string dir = where.string() + "/";
    const std::string old = readAll(where / "OptionsDlg.ini");
    ASSERT_TRUE(dialog_->RegisterControlName("IDOK", IDOK, nullptr, nullptr));
    ASSERT_TRUE(dialog_->LoadDialogDescription(dir.c_str(), "OptionsDlg.ini", dialog_->hwnd()));
    std::string path, backup;
    ASSERT_TRUE(dialog_->WriteDescription(&path, &backup));
    EXPECT_EQ(path, dir + "OptionsDlg.ini");
    EXPECT_EQ(readAll(path), kWritten);
    // The backup holds the old text; only the time part lost its blanks.
    EXPECT_EQ(backup.rfind(path + "_", 0), 0u);
    EXPECT_EQ(backup.substr(backup.size() - 5), "_.ini");
    EXPECT_EQ(backup.find(' ', dir.size()), std::string::npos);
    EXPECT_EQ(readAll(backup), old);
    // The cache hands out what was written.
    CQVIniFileReader* reader = GetGUIUtils().OpenIniFile(path.c_str(), false, false);
    ASSERT_NE(reader, nullptr);
    char value[64];
    reader->GetString("dialog", "dialogControlTemplateFile", "absent", value, sizeof value);
    EXPECT_STREQ(value, "");
    fs::remove(backup);
  }
  // Only an existing description is replaced.
  dialog_->SetDescriptionFolder(folder());
  EXPECT_FALSE(dialog_->LoadDialogDescription(folder().c_str(), "Missing.ini", dialog_->hwnd()));
  EXPECT_FALSE(dialog_->WriteDescription(nullptr, nullptr));
}

// The backup name WriteDescription gives a file at a time.
std::string backupNameAt(const fs::path& file, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  asctime_r(&local, stamp);
  std::string time = std::string(" ") + stamp;
  for (char& c : time)
    if (c == ':' || c == ' ' || c == '\n') c = '_';
  return file.string() + time + ".ini";
}

TEST_F(Description, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
  const fs::path file = folder_ / "OptionsDlg.ini";
  const fs::path temporary = folder_ / "OptionsDlg.ini.tmp";
  // Tests run as root, so files cannot be locked by permissions: a folder
  // stands where the writer wants a file.
  struct Case {
    const char* name;
    std::function<void()> block;
    bool folderForTheTemporary;
  } cases[] = {
      {"the temporary file cannot be made", [&] { fs::create_directory(temporary); }, true},
      {"no backup can be made",
       [&] {
         // Every backup name of the next minute is taken by a folder.
         const std::time_t now = std::time(nullptr);
         for (std::time_t t = now - 1; t < now + 60; ++t)
           fs::create_directories(backupNameAt(file, t));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog_ = std::make_unique<CQV_BeautyDialog>(kFramed, nullptr, 0);
    ASSERT_TRUE(dialog_->Create(kFramed, nullptr));
    ASSERT_TRUE(dialog_->RegisterControlName("IDOK", IDOK, nullptr, nullptr));
    ASSERT_TRUE(load("OptionsDlg.ini"));
    const std::string old = readAll(file);
    std::set<fs::path> before;
    for (const auto& e : fs::directory_iterator(folder_)) before.insert(e.path());
    c.block();
    std::set<fs::path> blocked;
    for (const auto& e : fs::directory_iterator(folder_)) blocked.insert(e.path());
    std::string path = "unset", backup = "unset";
    EXPECT_FALSE(dialog_->WriteDescription(&path, &backup));
    EXPECT_EQ(path, "unset");
    EXPECT_EQ(backup, "unset");
    EXPECT_EQ(readAll(file), old);
    // Nothing new is left: no temporary file, no backup; a folder the writer
    // did not make is not removed either.
    std::set<fs::path> after;
    for (const auto& e : fs::directory_iterator(folder_)) after.insert(e.path());
    EXPECT_EQ(after, blocked);
    EXPECT_EQ(fs::is_directory(temporary), c.folderForTheTemporary);
    if (!c.folderForTheTemporary) {
      EXPECT_FALSE(fs::exists(temporary));
    }
    for (const auto& e : fs::directory_iterator(folder_)) {
      if (e.is_directory() && e.path().filename() != "templates") {
        EXPECT_TRUE(fs::is_empty(e.path())) << e.path();
      }
    }
    // The cache still hands out the old description.
    CQVIniFileReader* reader = GetGUIUtils().OpenIniFile(file.c_str(), false, false);
    ASSERT_NE(reader, nullptr);
    char value[64];
    reader->GetString("dialog", "text", "absent", value, sizeof value);
    EXPECT_STREQ(value, "Options");
    // Unblocked, the write goes through.
    for (const auto& p : blocked)
      if (!before.count(p)) fs::remove_all(p);
    ASSERT_TRUE(dialog_->WriteDescription(&path, &backup));
    EXPECT_EQ(readAll(backup), old);
    fs::remove(backup);
    writeFile(file, old);
    GetGUIUtils().ClearIniCache();
  }
}

}  // namespace

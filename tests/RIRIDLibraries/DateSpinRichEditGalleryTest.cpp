// A dialog with the skin's date-time fields (one with its calendar open, one
// time field with the skinned spin), a number field with its spin and a rich
// edit with skinned bars, saved as pictures in the build folder for a person
// to look at. The checks only make sure the pictures hold what they show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_DateTimeCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_RichEditCtrlEx.h"
#include "RIRIDLibraries/ririd/Source/CQV_SpinButtonCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/DateTimePicker.h"
#include "platform/ui/wnd/RichEdit.h"
#include "platform/ui/wnd/UpDown.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

const ColorRef kPanel = RGB(43, 48, 56), kText = RGB(226, 230, 236);

// The dialog: the skin's panel, light labels.
class Panel : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_ERASEBKGND && w) {
      Rect c;
      GetClientRect(hwnd(), &c);
      reinterpret_cast<HDC>(w)->fillSolidRect(c, kPanel);
      return 1;
    }
    if (msg == WM_CTLCOLORSTATIC && w) {
      auto* dc = reinterpret_cast<HDC>(w);
      dc->setTextColor(kText);
      dc->setBkColor(kPanel);
      return reinterpret_cast<LRESULT>(brush_.get());
    }
    return defaultProc(msg, w, l);
  }

 private:
  std::unique_ptr<Brush> brush_ = Brush::solid(kPanel);
};

class DateSpinRichEditGallery : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    dialog_ = createWindowWith(&panel_, 0, "#32770", "Skinned fields",
                               WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, {60, 60, 480, 330},
                               nullptr, 0);
  }
  void TearDown() override {
    setCalendarOpenedHookForTesting(nullptr);
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  static bool load(CQV_DIB& d, const std::string& name) {
    const std::string path =
        std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/bitmaps/ririd.4.0/" + name;
    return d.LoadFromFile(path.c_str());
  }
  void label(const char* text, int x, int y) {
    CreateWindowEx(0, "Static", text, WS_CHILD | WS_VISIBLE, x, y, 90, 18, dialog_, 0);
  }
  ManualClock clock_;
  Panel panel_;
  HWND dialog_ = nullptr;
};

TEST_F(DateSpinRichEditGallery, SkinnedFieldsWithTheCalendarOpen) {
  CQV_DIB frame, drop, dropPressed, spin[6];
  ASSERT_TRUE(load(frame, "datetime/datetime_frame.bmp"));
  ASSERT_TRUE(load(drop, "datetime/datetime_drop.bmp"));
  ASSERT_TRUE(load(dropPressed, "datetime/datetime_drop_pressed.bmp"));
  const char* spinNames[6] = {"spin_up",           "spin_down",     "spin_up_pressed",
                              "spin_down_pressed", "spin_up_hover", "spin_down_hover"};
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(load(spin[i], std::string("spin/") + spinNames[i] + ".bmp"));
  LogFont font = QVZeroLogFont();
  font.lfHeight = -12;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Arial");

  tagSQVCFGSpinButton spinRecord;
  spinRecord.options = QVSP_OPT_INIT | QVSP_OPT_SETDIBS;
  spinRecord.flags = QVSP_FLAG_OWNERDRAWN | QVSP_FLAG_NOOVERLAP;
  for (int i = 0; i < 6; ++i) {
    spinRecord.dibs[i] = &spin[i];
    spinRecord.placements[i] = {0, 0, 16, 12};
    spinRecord.borders[i] = {3, 3, 3, 3};
  }
  tagSQVCFGUniButton dropRecord;
  InitButtonTemplateRecord(&dropRecord);
  dropRecord.options = QVB_OPT_INIT;
  dropRecord.standardDib = &drop;
  dropRecord.pressedDib = &dropPressed;
  dropRecord.placement = {0, 0, 17, 20};

  // The date with the drop button, and a time with the spin.
  label("Date", 16, 18);
  label("Time", 16, 54);
  tagSQVCFGDateTime dateRecord;
  dateRecord.options = QVDTC_OPTION_CREATE | QVDTC_OPTION_INIT | QVDTC_OPTION_NONCLIENTEDGE |
                       QVDTC_OPTION_SETFONT | QVDTC_OPTION_BACKGROUND;
  dateRecord.position = {110, 14, 250, 40};
  dateRecord.parent = dialog_;
  dateRecord.id = 200;
  dateRecord.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  dateRecord.styleEx = WS_EX_CLIENTEDGE;
  dateRecord.flags = QVDTC_FLAG_CUSTOMDROPDOWN;
  dateRecord.dropdown = &dropRecord;
  dateRecord.font = font;
  dateRecord.backgroundDib = &frame;
  dateRecord.background.center = QVDIB_IMG_STRETCH;
  dateRecord.background.borders = {3, 3, 3, 3};
  dateRecord.nonClientEdge = {3, 3, 3, 3};
  CQV_DateTimeCtrl date;
  ASSERT_TRUE(date.Setup(&dateRecord));
  tagSQVCFGDateTime timeRecord = dateRecord;
  timeRecord.position = {110, 50, 250, 76};
  timeRecord.id = 201;
  timeRecord.style |= DTS_TIMEFORMAT | DTS_UPDOWN;
  timeRecord.flags = QVDTC_FLAG_CUSTOMSPIN;
  timeRecord.spin = &spinRecord;
  CQV_DateTimeCtrl time;
  ASSERT_TRUE(time.Setup(&timeRecord));
  SYSTEMTIME st;
  st.wYear = 2026;
  st.wMonth = 12;
  st.wDay = 17;
  st.wHour = 21;
  st.wMinute = 45;
  st.wSecond = 30;
  SendMessage(date.hwnd(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  SendMessage(time.hwnd(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));

  // A count with its buddy.
  label("Voices", 16, 90);
  HWND buddy = CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE, 110, 86, 80, 24,
                              dialog_, 202);
  tagSQVCFGSpinButton countRecord = spinRecord;
  countRecord.options = QVSP_OPT_CREATE | QVSP_OPT_INIT | QVSP_OPT_SETDIBS;
  countRecord.style =
      WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS;
  countRecord.position = {0, 0, 16, 24};
  CQV_SpinButtonCtrl count;
  ASSERT_TRUE(count.Setup(dialog_, 203, &countRecord));
  SendMessage(count.hwnd(), UDM_SETRANGE32, 1, 64);
  SendMessage(count.hwnd(), UDM_SETPOS32, 0, 16);
  // Its up half pressed, for the picture.
  SendMessage(count.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 4));
  SendMessage(count.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(8, 4));
  EXPECT_EQ(windowText(buddy), "17");

  // Notes in a rich edit with the skin's 20-pixel bars.
  label("Notes", 16, 126);
  CQV_DIB arrows[4], tracks[2], thumbs[2];
  const char* arrowNames[4] = {"up", "down", "left", "right"};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(load(arrows[i], std::string("scroll/arrow20_") + arrowNames[i] + ".bmp"));
  ASSERT_TRUE(load(tracks[0], "scroll/track20_h.bmp"));
  ASSERT_TRUE(load(tracks[1], "scroll/track20_v.bmp"));
  ASSERT_TRUE(load(thumbs[0], "scroll/thumb20_h.bmp"));
  ASSERT_TRUE(load(thumbs[1], "scroll/thumb20_v.bmp"));
  tagSQVCFGUniButton buttons[4];
  for (int i = 0; i < 4; ++i) {
    InitButtonTemplateRecord(&buttons[i]);
    buttons[i].options = QVB_OPT_INIT;
    buttons[i].standardDib = &arrows[i];
    buttons[i].placement = {0, 0, 20, 20};
  }
  tagSQVCFGFader faders[2];
  tagSQVCFGScrollBar bars[2];
  for (int v = 0; v < 2; ++v) {
    tagSQVCFGFader& f = faders[v];
    f.options = QVF_OPT_INIT | QVF_OPT_BKGDIB | QVF_OPT_THUMBDIB | QVF_OPT_PREGENERICSTRUCT;
    f.flags = QVF_GADGETFADER | QVF_GENERIC_GRAPHICS | (v ? 0 : QVF_HORIZONTAL);
    f.genericBackground.type = v ? QVF_GENERIC_VERTICAL : QVF_GENERIC_HORIZONTAL;
    f.genericBackground.borders = v ? Rect{0, 10, 0, 10} : Rect{10, 0, 10, 0};
    f.thumbDib = &thumbs[v];
    f.thumbPlacement = v ? Rect{0, 0, 18, 24} : Rect{0, 0, 24, 18};
    f.backgroundDib = &tracks[v];
    f.backgroundPlacement = v ? Rect{0, 0, 20, 60} : Rect{0, 0, 60, 20};
    tagSQVCFGScrollBar& b = bars[v];
    b.options = QVSB_OPT_INIT | QVSB_OPT_CREATEQVCONTROLS | QVSB_OPT_BUTTONLESS |
                QVSB_OPT_BUTTONMORE | QVSB_OPT_FADERSCROLL;
    b.flags = QVSB_FLAG_USEQVCONTROLS | (v ? QVSB_FLAG_VERTICAL : QVSB_FLAG_HORIZONTAL);
    b.buttonLess.record = &buttons[v ? 0 : 2];
    b.buttonMore.record = &buttons[v ? 1 : 3];
    for (tagsQVScrollBarPart* p : {&b.buttonLess, &b.buttonMore}) {
      p->style = WS_CHILD | WS_VISIBLE;
      p->rect = {0, 0, 20, 20};
    }
    b.faderScroll.record = &f;
    b.faderScroll.style = WS_CHILD | WS_VISIBLE;
  }
  CreateWindowEx(WS_EX_CLIENTEDGE, "RichEdit20A", "",
                 WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL,
                 110, 122, 290, 120, dialog_, 204);
  tagSQVCFGRichEdit richRecord;
  richRecord.options = QVRE_OPT_SUBCLASS | QVRE_OPT_INIT | QVRE_OPT_BACKGROUNDCOLOR |
                       QVRE_OPT_CREATEQVSCROLLBARS | QVRE_OPT_QVSCROLLBARH | QVRE_OPT_QVSCROLLBARV;
  richRecord.flags = QVRE_FLAG_USEQVSCROLLBARS;
  richRecord.colorBackground = RGB(236, 239, 246);
  richRecord.scrollBarH = {0, 0, &bars[0], WS_CHILD | WS_VISIBLE, 0};
  richRecord.scrollBarV = {0, 0, &bars[1], WS_CHILD | WS_VISIBLE | SBS_VERT, 0};
  CQV_RichEditCtrlEx notes;
  ASSERT_TRUE(notes.Setup(dialog_, 204, &richRecord));
  notes.SetAutoURLDetect(true);
  std::string text =
      "Session notes for the drum take, recorded with the room microphones wide open.\n"
      "Reference mix: http://example.org/mixes/take-7\n";
  for (int i = 1; i <= 12; ++i) text += "Bar " + std::to_string(i * 4) + ": fills, ghost notes\n";
  SetWindowText(notes.hwnd(), text);
  SendMessage(notes.hwnd(), WM_VSCROLL, MAKEWPARAM(static_cast<int>(SB_THUMBPOSITION), 20), 0);
  ASSERT_TRUE(notes.GetScrollBar(1, false));
  SCROLLINFO si;
  ASSERT_TRUE(notes.GetScrollBar(1, false)->GetScrollInfo(&si));
  EXPECT_EQ(si.nPos, 20);
  EXPECT_EQ(richEditLinks(notes.hwnd()).size(), 1u);
  pumpMessages();

  Rect d;
  GetWindowRect(dialog_, &d);
  EXPECT_TRUE(saveWindowPng(dialog_, (fs::current_path() / "CQV_DateSpinRichEdit.png").string()));
  // The calendar open from the drop button, grabbed with the screen.
  HWND calendar = nullptr;
  setCalendarOpenedHookForTesting([&](HWND, HWND c) { calendar = c; });
  HWND button = date.GetDropButton().hwnd();
  SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  ASSERT_NE(calendar, nullptr);
  pumpMessages();
  const Rect area{d.left - 10, d.top - 10, d.right + 10, d.bottom + 10};
  EXPECT_TRUE(saveScreenPng(area, (fs::current_path() / "CQV_DateCalendarOpen.png").string()));
  SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  SendMessage(calendar, WM_KEYDOWN, VK_ESCAPE, 0);
  pumpMessages();
  EXPECT_EQ(dateTimeCalendar(date.hwnd()), nullptr);
}

}  // namespace

// The fader tests' dialog: a real top-level window of the layer on a manual
// clock that logs what its faders send it, and helpers that make faders with
// solid pictures and drive them by messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

namespace faderkit {

using namespace plat;

struct Report {
  UINT msg;
  int code;      // scroll code, or wParam
  int position;  // the high word of wParam (signed)
  LPARAM lParam;
};

class DialogLog : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_HSCROLL || msg == WM_VSCROLL)
      reports.push_back(
          {msg, static_cast<int>(w & 0xFFFF), static_cast<std::int16_t>((w >> 16) & 0xFFFF), l});
    if (msg == WM_QVFADER_BUTTON || msg == WM_QVCONTROL_HOVER)
      reports.push_back({msg, static_cast<int>(w), 0, l});
    if (msg == WM_KEYDOWN) ++keys;
    if (msg == WM_ERASEBKGND && w != 0) {
      Rect client;
      GetClientRect(hwnd(), &client);
      reinterpret_cast<HDC>(w)->fillSolidRect(client, RGB(43, 48, 56));  // the skin's panel
      return 1;
    }
    return defaultProc(msg, w, l);
  }
  std::vector<Report> scrolls() const {
    std::vector<Report> out;
    for (const Report& r : reports)
      if (r.msg == WM_HSCROLL || r.msg == WM_VSCROLL) out.push_back(r);
    return out;
  }
  std::vector<Report> reports;
  int keys = 0;
};

class FaderDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    dialog_ = createWindowWith(&log_, 0, "#32770", "Faders", WS_POPUP | WS_VISIBLE,
                               {40, 40, 520, 400}, nullptr, 0);
    drawkit::fill24(thumb_, 10, 20, RGB(180, 180, 190));
  }
  void TearDown() override {
    SetControlHoverNotify(false);
    setLayeringSupportedForTesting(true);
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  // A fader at rect with the 10 x 20 thumb (unless thumb is null), range
  // 0..max.
  void make(CQV_Fader& f, const Rect& rect, uint32_t style, int max = 100, int def = 0, int pos = 0,
            int id = 101, const CQV_DIB* thumb = nullptr) {
    ASSERT_TRUE(f.Create(WS_CHILD | WS_VISIBLE, rect, dialog_, id));
    f.Init(static_cast<UINT>(id), max, def, pos, dialog_, style, 0, true);
    const CQV_DIB* t = thumb != nullptr ? thumb : &thumb_;
    const Rect part{0, 0, t->GetWidth(), t->GetAbsHeight()};
    ASSERT_TRUE(f.SetImage(2, t, &part));
  }
  static LRESULT mouse(CQV_Fader& f, UINT msg, int x, int y, WPARAM flags = MK_LBUTTON) {
    return SendMessage(f.hwnd(), msg, flags, MAKELPARAM(x, y));
  }
  std::vector<Report> takeScrolls() {
    pumpMessages();
    std::vector<Report> out = log_.scrolls();
    log_.reports.clear();
    return out;
  }
  ManualClock clock_;
  DialogLog log_;
  HWND dialog_ = nullptr;
  CQV_DIB thumb_;
};

}  // namespace faderkit

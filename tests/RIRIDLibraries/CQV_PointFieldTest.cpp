// The point field on a dialog of resources/dialogs/PointField.dlg, driven by
// mouse, wheel, timer and joystick messages on a manual clock: coordinates,
// the weighted hit test, drags, double click, wheel, the parent and owner
// messages, the drawing paths with the point alpha, the stage order of the
// multi-layer model, the information box and joystick input from a pipe.
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "RIRIDLibraries/ririd/Source/CQV_PointField.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kDialog = 9410;
constexpr int kField = 1201;

// The parent: every point-field message, marked as sent or posted (a posted
// one arrives only from the pump).
class FieldDialog : public CQV_BeautyDialog {
 public:
  FieldDialog() : CQV_BeautyDialog(kDialog, nullptr, 0) {}
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_QVPOINTFIELD_NOTIFY)
      log.push_back((pumping ? "post " : "send ") + std::to_string(static_cast<int16_t>(w)));
    if (msg == WM_QVPOINTFIELD_RCLICK)
      log.push_back("rclick " + std::to_string(LOWORD(w)) + "," + std::to_string(HIWORD(w)) + " #" +
                    std::to_string(l));
    return CQV_BeautyDialog::windowProc(msg, w, l);
  }
  void pump() {
    pumping = true;
    pumpMessages();
    pumping = false;
  }
  std::vector<std::string> log;
  bool pumping = false;
};

struct LogListener : CQV_PointFieldListener {
  void OnLButtonDown(CQV_Sender*, unsigned, int x, int y, int i) override {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y) + " #" + std::to_string(i));
  }
  void OnLButtonUp(CQV_Sender*, unsigned, int, int) override { log.push_back("up"); }
  void OnPointNotify(CQV_Sender*, int x, int y, int i) override {
    log.push_back("notify " + std::to_string(x) + "," + std::to_string(y) + " #" +
                  std::to_string(i));
  }
  bool OnPointChanged(CQV_Sender*, int i) override {
    log.push_back("changed " + std::to_string(i));
    return true;
  }
  void OnDrawBackground(CQV_Sender*, HDC dc) override {
    if (backgroundColor != CLR_INVALID) dc->fillSolidRect({0, 0, 40, 40}, backgroundColor);
  }
  void OnDrawForeground(CQV_Sender*, HDC dc) override {
    if (foregroundColor != CLR_INVALID) dc->fillSolidRect({0, 0, 20, 20}, foregroundColor);
  }
  std::vector<std::string> log;
  ColorRef backgroundColor = CLR_INVALID, foregroundColor = CLR_INVALID;
};

// An owner whose first drawing is a red square.
struct RedOwner : CIQV_PointFieldInterface {
  void DrawBackground(HWND, HDC dc) override { dc->fillSolidRect({0, 0, 30, 30}, RGB(255, 0, 0)); }
};

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

class PointField : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"), 0);
    dialog_ = std::make_unique<FieldDialog>();
    ASSERT_TRUE(dialog_->Create(kDialog, nullptr));
    ShowWindow(dialog_->hwnd(), SW_SHOW);
    pumpMessages();
    // Two 9 x 9 pictures: a blue square and a green one, magenta
    // in the corners.
    for (auto [dib, colour] : {std::pair{&blue_, RGB(0, 0, 255)}, {&green_, RGB(0, 255, 0)}}) {
      std::vector<std::vector<ColorRef>> rows(9, std::vector<ColorRef>(9, colour));
      rows[0][0] = rows[0][8] = rows[8][0] = rows[8][8] = QVDIB_MAGENTA;
      drawkit::make24(*dib, rows);
    }
  }
  void TearDown() override {
    field_.reset();
    dialog_.reset();
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    clearDialogTemplates();
    SetUseJoystick(false);
    setJoystickDescriptorForTesting(-1);
  }
  // Adopts the item; the area is the item itself, 0..width by 0..height.
  CQV_PointField* make(uint32_t flags, int alpha = -1, CIQV_PointFieldInterface* iface = nullptr,
                       HWND owner = nullptr) {
    field_ = std::make_unique<CQV_PointField>(owner ? owner : dialog_->hwnd(), nullptr, iface);
    SQVCFGPointField r;
    r.options = QVPF_OPT_SUBCLASS | QVPF_OPT_INIT | QVPF_OPT_INITPICTURES;
    r.areaWindow = GetDlgItem(dialog_->hwnd(), kField);
    r.flags = flags;
    r.alpha = alpha;
    const CQV_DIBBase* pictures[] = {&blue_, &green_};
    r.pictures = pictures;
    r.pictureCount = 2;
    EXPECT_EQ(field_->Setup(dialog_->hwnd(), kField, &r), 1);
    field_->AddPointFieldListener(&listener_);
    return field_.get();
  }
  HWND fieldWnd() { return field_->hwnd(); }
  // The field as painted now.
  std::unique_ptr<Bitmap> paint() {
    InvalidateRect(fieldWnd(), nullptr, false);
    dialog_->pump();
    return composeWindow(fieldWnd());
  }
  static ColorRef rgbOf(Bitmap& b, int x, int y) {
    return colorRefFromBgra(b.surface().row32(y)[x]) & 0xFFFFFF;
  }
  ManualClock clock_;
  std::unique_ptr<FieldDialog> dialog_;
  std::unique_ptr<CQV_PointField> field_;
  LogListener listener_;
  CQV_DIB blue_, green_;
};

}  // namespace

// --- values, points and coordinates -----------------------------------------------------

TEST_F(PointField, SetAreaMapsValuesToPixelsAndPointsStayInTheRanges) {
  auto* f = make(0);
  Rect client;
  GetClientRect(fieldWnd(), &client);
  ASSERT_GE(client.width(), 200);
  EXPECT_EQ(f->GetArea(), client);
  f->SetXRange(0, 200, 1, 0);
  f->SetYRange(0, 100, 1, 0);
  const double mid[2] = {100, 50};
  const Point p = f->ValueToPixel(mid);
  EXPECT_EQ(p.x, client.width() / 2);
  EXPECT_EQ(p.y, (client.height() + 1) / 2);  // rounded half away from zero
  double back[2];
  f->PixelToValue({client.width(), 0}, back);
  EXPECT_DOUBLE_EQ(back[0], 200);
  EXPECT_DOUBLE_EQ(back[1], 100);  // y grows upwards

  const double over[2] = {500, -20};
  const int i = f->AddPoint(1, over, 0, 3.5f);
  double v[2];
  f->GetPoint(i, v);
  EXPECT_EQ(v[0], 200);
  EXPECT_EQ(v[1], 0);
  f->SetXRange(0, 50, 1, 0);  // shrinks under the point: GetPoint clamps and keeps it
  f->GetPoint(i, v);
  EXPECT_EQ(v[0], 50);
  EXPECT_EQ(f->GetPointRecord(i).x, 50);
  EXPECT_EQ(f->GetPointRecord(i).order, 3.5f);
  EXPECT_EQ(f->GetPointRecord(i).flags, QVPF_POINT_MOUSEMOVE);
  EXPECT_EQ(f->GetPointRecord(f->AddPoint(1, mid, 0, QVPF_ORDER_REVERSE)).order, -1.0f);

  // Indexes outside the points change nothing and read as 0.
  for (int bad : {-1, 2, 99}) {
    f->SetPointUserValue(bad, 7);
    f->SetPointDefault(bad, mid);
    f->SetPoint(bad, mid);
    EXPECT_EQ(f->GetPointUserValue(bad), 0) << bad;
    f->GetPoint(bad, v);
    EXPECT_EQ(v[0], 0) << bad;
  }
  EXPECT_EQ(f->GetPointCount(), 2);
  f->SetYRange(0, 100, 2, 0);  // no scale but the linear one
  EXPECT_EQ(f->ValueToPixel(mid), (Point{0, 0}));
}

TEST_F(PointField, HitTestHonoursTheRadiusAndWeightAndMovesThePointer) {
  auto* f = make(0);
  ASSERT_EQ(f->GetHitRadius(), 9);  // the pictures set it
  // Hit radius 100 (the control's own before pictures).
  field_ = std::make_unique<CQV_PointField>(dialog_->hwnd(), nullptr, nullptr);
  SQVCFGPointField r;
  r.options = QVPF_OPT_SUBCLASS | QVPF_OPT_INIT;
  r.areaWindow = GetDlgItem(dialog_->hwnd(), kField);
  ASSERT_EQ(field_->Setup(dialog_->hwnd(), kField, &r), 1);
  f = field_.get();
  ASSERT_EQ(f->GetHitRadius(), 100);
  const double at100[2] = {100, f->GetArea().height() - 100.0};  // pixel (100, 100)
  const int a = f->AddPoint(1, at100, 0, 0);
  ASSERT_EQ(f->ValueToPixel(at100), (Point{100, 100}));
  // 100 * sqrt(2) away: d = 20000, not below the threshold 2 * 100^2.
  Point probe{0, 0};
  EXPECT_EQ(f->FindNearestPoint(&probe), -1);
  probe = {1, 0};
  EXPECT_EQ(f->FindNearestPoint(&probe), a);
  EXPECT_EQ(probe, (Point{100, 100}));
  Point cursor, screen{100, 100};
  ClientToScreen(fieldWnd(), &screen);
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor, screen);

  // A heavier point farther off wins within the threshold; hidden points and
  // points with flag 0x2 are never found.
  const double at150[2] = {150, f->GetArea().height() - 100.0};
  const int b = f->AddPoint(1, at150, 0, 0);
  probe = {110, 100};
  EXPECT_EQ(f->FindNearestPoint(&probe), a);
  f->SetPointWeight(b, 2);
  probe = {110, 100};
  EXPECT_EQ(f->FindNearestPoint(&probe), b);
  f->SetPointWeight(b, 0);  // ignored: stays 2
  f->SetPointFlags(b, QVPF_POINT_NOHIT);
  f->SetPointHidden(a, true);
  probe = {100, 100};
  EXPECT_EQ(f->FindNearestPoint(&probe), -1);
  EXPECT_EQ(f->GetGrabbedPoint(), -1);
  EXPECT_TRUE(f->SelectPoint(b, 0, true));  // still selectable
  EXPECT_FALSE(f->SelectPoint(b, QVPF_POINT_NOHIT, true));
  EXPECT_FALSE(f->SelectPoint(a, 0, true));
}

// --- mouse ------------------------------------------------------------------------------

TEST_F(PointField, DragClampsToTheDraggableRectKeepsTheLockedAxisAndNotifies) {
  auto* f = make(QVPF_ENABLE_LOCK_MOVE_Y);
  const int h = f->GetArea().height();
  const double v[2] = {50, h - 50.0};  // pixel (50, 50)
  const int i = f->AddPoint(1, v, 0, 0);
  const Rect drag{20, 20, 120, 120};
  f->SetDraggableRect(&drag);

  SendMessage(fieldWnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(52, 53));
  EXPECT_EQ(f->GetGrabbedPoint(), i);
  EXPECT_EQ(GetCapture(), fieldWnd());
  EXPECT_TRUE(dialog_->log.empty());  // posted
  dialog_->pump();
  EXPECT_EQ(dialog_->log, std::vector<std::string>{"post 0"});
  dialog_->log.clear();
  listener_.log.clear();

  SendMessage(fieldWnd(), WM_MOUSEMOVE, MK_LBUTTON, at(300, 5));
  EXPECT_EQ(dialog_->log, std::vector<std::string>{"send 0"});  // sent, before any pump
  double now[2];
  f->GetPoint(i, now);
  EXPECT_DOUBLE_EQ(now[0], 120);       // clamped to the right edge
  EXPECT_DOUBLE_EQ(now[1], h - 50.0);  // y locked
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"changed 0", "notify 120,20 #0"}));

  // Both axes locked: nothing moves, the notifications still come.
  f->SetAreaFromWindow(fieldWnd(), 0, QVPF_ENABLE_LOCK_MOVE_X | QVPF_ENABLE_LOCK_MOVE_Y, -1);
  f->SetDraggableRect(&drag);
  dialog_->log.clear();
  SendMessage(fieldWnd(), WM_MOUSEMOVE, MK_LBUTTON, at(30, 100));
  f->GetPoint(i, now);
  EXPECT_DOUBLE_EQ(now[0], 120);
  EXPECT_EQ(dialog_->log, std::vector<std::string>{"send 0"});

  listener_.log.clear();
  SendMessage(fieldWnd(), WM_LBUTTONUP, 0, at(30, 100));
  EXPECT_EQ(f->GetGrabbedPoint(), -1);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"up", "notify 30,100 #0"}));
  dialog_->pump();
  EXPECT_EQ(dialog_->log.back(), "post 0");
}

TEST_F(PointField, DoubleClickResetsWheelAddsAndRightClickPostsToTheOwner) {
  auto* f = make(QVPF_ENABLE_LEFTDBCLICK | QVPF_ENABLE_RIGHTCLICK);
  const int h = f->GetArea().height();
  const double v[2] = {60, h - 40.0}, home[2] = {10, 10};
  const int i = f->AddPoint(1, v, 0, 0);
  f->SetPointDefault(i, home);

  // The wheel finds the point under the pointer and moves the pointer to it.
  Point screen{61, 41};
  ClientToScreen(fieldWnd(), &screen);
  SetCursorPos(screen.x, screen.y);
  EXPECT_EQ(SendMessage(fieldWnd(), WM_QVFORWARDED_WHEEL, static_cast<WPARAM>(0xFFFF & -120), 0),
            1);
  EXPECT_EQ(f->GetPointUserValue(i), -120);
  SendMessage(fieldWnd(), WM_QVFORWARDED_WHEEL, 240, 0);
  EXPECT_EQ(f->GetPointUserValue(i), 120);
  dialog_->pump();
  EXPECT_EQ(dialog_->log, (std::vector<std::string>{"post 0", "post 0"}));
  dialog_->log.clear();

  SendMessage(fieldWnd(), WM_RBUTTONDOWN, MK_RBUTTON, at(58, 39));
  SendMessage(fieldWnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, at(58, 39));
  double now[2];
  f->GetPoint(i, now);
  EXPECT_EQ(now[0], 10);
  EXPECT_EQ(now[1], 10);
  dialog_->pump();
  EXPECT_EQ(dialog_->log, (std::vector<std::string>{"rclick 60,40 #0", "post 0"}));

  // Without the flags neither does anything; nor does any message go out
  // with QVPF_DISABLE_MESSAGES.
  dialog_->log.clear();
  f->SetAreaFromWindow(fieldWnd(), 0, QVPF_DISABLE_MESSAGES, -1);
  SendMessage(fieldWnd(), WM_RBUTTONDOWN, MK_RBUTTON, at(10, h - 10));
  SendMessage(fieldWnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(10, h - 10));
  SendMessage(fieldWnd(), WM_LBUTTONUP, 0, at(10, h - 10));
  dialog_->pump();
  EXPECT_TRUE(dialog_->log.empty());
}

// --- drawing ----------------------------------------------------------------------------

TEST_F(PointField, PointAlphaHalfBlendsInEveryDrawingPath) {
  drawkit::Msimg32Guard guard;
  const ColorRef grey = RGB(200, 200, 200);
  // Blue 255 over grey 200 at 128 / 255.
  const auto expectHalf = [&](Bitmap& b, const char* path) {
    const ColorRef c = rgbOf(b, 50, 50);
    EXPECT_NEAR(GetBValue(c), (255 * 128 + 200 * 127) / 255, 2) << path;
    EXPECT_NEAR(GetRValue(c), 200 * 127 / 255, 2) << path;
    EXPECT_EQ(rgbOf(b, 46, 46), grey) << path;  // the magenta corner
  };
  for (int path = 0; path < 4; ++path) {
    const bool multi = path == 3;
    if (path == 1) drawkit::Msimg32Guard::absent();
    if (path == 2) {
      drawkit::Msimg32Guard::reset();
      SetWindowsVersionClassForTesting(0);  // 4.x: pixel by pixel
    }
    if (path == 3) drawkit::Msimg32Guard::reset();
    auto* f = make(QVPF_INFO_NOINFO | (multi ? QVPF_USE_MULTI_LAYER_MODEL : 0u), 128);
    f->m_crBackground = grey;
    const double v[2] = {50, f->GetArea().height() - 50.0};
    f->AddPoint(1, v, 0, 0);
    auto b = paint();
    ASSERT_NE(b, nullptr);
    expectHalf(*b, path == 0 ? "blend function" : path == 3 ? "layers" : "per pixel");
  }
  // Opaque: the picture as it is, magenta left out.
  auto* f = make(QVPF_INFO_NOINFO);
  f->m_crBackground = grey;
  const double v[2] = {50, f->GetArea().height() - 50.0};
  f->AddPoint(1, v, 0, 0);
  auto b = paint();
  EXPECT_EQ(rgbOf(*b, 50, 50), RGB(0, 0, 255));
  EXPECT_EQ(rgbOf(*b, 46, 46), grey);
}

TEST_F(PointField, DefaultOrderPutsTheFirstPointOnTopAndBadPicturesAreSkipped) {
  auto* f = make(QVPF_INFO_NOINFO);
  const int h = f->GetArea().height();
  const double a[2] = {50, h - 50.0}, b[2] = {54, h - 50.0}, c[2] = {100, h - 100.0};
  f->AddPoint(1, a, 0, QVPF_ORDER_REVERSE);  // blue
  f->AddPoint(2, b, 0, QVPF_ORDER_REVERSE);  // green
  f->AddPoint(7, c, 0, QVPF_ORDER_REVERSE);  // no such picture
  auto shot = paint();
  EXPECT_EQ(rgbOf(*shot, 52, 50), RGB(0, 0, 255));
  EXPECT_EQ(rgbOf(*shot, 100, 100), RGB(0, 0, 0));
  f->SetDrawReverse(true);
  shot = paint();
  EXPECT_EQ(rgbOf(*shot, 52, 50), RGB(0, 255, 0));
}

TEST_F(PointField, InformationBoxNearTheCornerStartsAtTheOrigin) {
  for (bool multi : {false, true}) {
    auto* f = make(multi ? QVPF_USE_MULTI_LAYER_MODEL : 0u);
    const double v[2] = {5, f->GetArea().height() - 5.0};
    const int i = f->AddPoint(1, v, 0, 0);
    f->SetPointTexts(i, "Band 1", "IN:", "OUT:", RGB(10, 20, 30), RGB(255, 255, 255));
    f->SetPointValueTexts(i, 5, 5);
    EXPECT_STREQ(f->GetPointRecord(i).xText, "5.0");
    SendMessage(fieldWnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
    dialog_->pump();
    auto shot = composeWindow(fieldWnd());
    // The frame's colour is the background's value plus 100.
    const ColorRef frame = RGB(10, 20, 30) + 100;
    EXPECT_EQ(rgbOf(*shot, 0, 0), multi ? RGB(0, 0, 0) : frame) << multi;
    EXPECT_EQ(rgbOf(*shot, 84, 24), multi ? RGB(0, 0, 0) : frame) << multi;
    EXPECT_EQ(rgbOf(*shot, 85, 10), RGB(0, 0, 0)) << multi;
    if (!multi) {
      EXPECT_TRUE(saveWindowPng(dialog_->hwnd(), "ririd_point_field_info.png"));
    }
    // Shown only in the paint after the grab.
    shot = paint();
    EXPECT_EQ(rgbOf(*shot, 0, 0), RGB(0, 0, 0)) << multi;
    SendMessage(fieldWnd(), WM_LBUTTONUP, 0, at(5, 5));
  }
}

TEST_F(PointField, LayersFollowTheStageOrderAndTheOwnerReplacesListeners) {
  listener_.backgroundColor = RGB(0, 255, 0);    // stage 2 by listeners, 0..40
  listener_.foregroundColor = RGB(255, 255, 0);  // stage 16, 0..20
  RedOwner owner;                                // stage 2 by the owner, 0..30
  auto* f = make(QVPF_USE_MULTI_LAYER_MODEL | QVPF_INFO_NOINFO, -1, &owner);
  auto shot = paint();
  EXPECT_EQ(rgbOf(*shot, 10, 10), RGB(255, 255, 0));
  EXPECT_EQ(rgbOf(*shot, 25, 25), RGB(255, 0, 0));
  EXPECT_EQ(rgbOf(*shot, 35, 35), RGB(0, 0, 0));  // the listeners' stage 2 is replaced
  const int order[5] = {1, 16, 8, 4, 2};
  std::copy(order, order + 5, f->m_nStageOrder);
  shot = paint();
  EXPECT_EQ(rgbOf(*shot, 10, 10), RGB(255, 0, 0));  // the first drawing lies on top
  // A half-transparent foreground over the first drawing.
  const int standard[5] = {1, 2, 4, 8, 16};
  std::copy(standard, standard + 5, f->m_nStageOrder);
  f->SetStageAlpha(QVPF_STAGE_FOREGROUND, 128);
  shot = paint();
  EXPECT_EQ(GetRValue(rgbOf(*shot, 10, 10)), 255);
  EXPECT_NEAR(GetGValue(rgbOf(*shot, 10, 10)), 128, 2);
  EXPECT_EQ(rgbOf(*shot, 25, 25), RGB(255, 0, 0));  // magenta of the layer left out

  // In the single-layer model the listeners' drawing stays under the owner's.
  f = make(QVPF_INFO_NOINFO, -1, &owner);
  shot = paint();
  EXPECT_EQ(rgbOf(*shot, 35, 35), RGB(0, 255, 0));
}

TEST_F(PointField, PictureOfTheFieldIsSaved) {
  // The skin's point pictures.
  const fs::path skin = fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps/ririd.4.0/pointfield";
  ASSERT_TRUE(blue_.LoadFromFile((skin / "point_band.bmp").string().c_str()));
  ASSERT_TRUE(green_.LoadFromFile((skin / "point_position.bmp").string().c_str()));
  auto* f = make(QVPF_INFO_LINES3, 200);
  EXPECT_EQ(f->GetHitRadius(), 13);
  f->m_crBackground = RGB(30, 40, 60);
  const int h = f->GetArea().height();
  for (int k = 0; k < 6; ++k) {
    const double v[2] = {20.0 + 30 * k, h - 20.0 - 15 * k};
    const int i = f->AddPoint(1 + k % 2, v, 0, QVPF_ORDER_REVERSE);
    f->SetPointTexts(i, ("Band " + std::to_string(k + 1)).c_str(),
                     "IN:", "OUT:", RGB(240, 240, 200), RGB(0, 0, 0));
    f->SetPointValueTexts(i, v[0], v[1]);
  }
  SendMessage(fieldWnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(111, 66));
  dialog_->pump();
  EXPECT_TRUE(saveWindowPng(dialog_->hwnd(), "ririd_point_field.png"));
  SendMessage(fieldWnd(), WM_LBUTTONUP, 0, at(111, 66));
}

// --- joystick ---------------------------------------------------------------------------

namespace {

// Writes joystick events into a pipe as the device would deliver them.
struct JoystickPipe {
  int fds[2] = {-1, -1};
  JoystickPipe() { EXPECT_EQ(pipe(fds), 0); }
  ~JoystickPipe() { closeWriter(); }
  void event(unsigned type, unsigned number, int value) {
    js_event e{};
    e.type = static_cast<uint8_t>(type);
    e.number = static_cast<uint8_t>(number);
    e.value = static_cast<int16_t>(value);
    EXPECT_EQ(write(fds[1], &e, sizeof e), static_cast<ssize_t>(sizeof e));
  }
  void closeWriter() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
};

// The raw axis value that the layer scales to pixel p of 0..size.
int rawFor(int p, int size) {
  for (int raw = -32767; raw <= 32767; ++raw)
    if (Joystick::scaleAxis(raw, 0, size) == p) return raw;
  return 0;
}

}  // namespace

TEST_F(PointField, JoystickEventsGrabAndMovePointsOnTheThirtyThreeMillisecondPoll) {
  SetUseJoystick(true);
  JoystickPipe js;
  setJoystickDescriptorForTesting(js.fds[0]);
  auto* f = make(QVPF_ENABLE_JOYSTICK);
  ASSERT_TRUE(f->IsJoystickRunning());
  const int w = f->GetArea().width(), h = f->GetArea().height();
  const double v[2] = {50, h - 50.0};
  const int i = f->AddPoint(1, v, 0, 0);
  f->SetPointJoystickMovable(i, true);
  Point cursorBefore;
  GetCursorPos(&cursorBefore);

  js.event(JS_EVENT_AXIS, 0, rawFor(51, w));
  js.event(JS_EVENT_AXIS, 1, rawFor(52, h));
  js.event(JS_EVENT_BUTTON, 0, 1);
  runMessagesFor(32);
  EXPECT_TRUE(listener_.log.empty());  // not yet polled
  runMessagesFor(1);
  EXPECT_EQ(listener_.log, std::vector<std::string>{"down 50,50 #0"});
  EXPECT_EQ(f->GetGrabbedPoint(), i);
  EXPECT_TRUE(f->IsJoystickMode());
  Point cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor, cursorBefore);  // the joystick leaves the pointer alone

  listener_.log.clear();
  dialog_->log.clear();
  js.event(JS_EVENT_AXIS, 0, rawFor(90, w));
  runMessagesFor(33);
  double now[2];
  f->GetPoint(i, now);
  EXPECT_DOUBLE_EQ(now[0], 90);
  EXPECT_EQ(dialog_->log, std::vector<std::string>{"send 0"});
  // At rest with the button held: the first poll still compares with the
  // position before the move, the polls after it are quiet.
  std::vector<size_t> notifications;
  for (int poll = 0; poll < 3; ++poll) {
    listener_.log.clear();
    runMessagesFor(33);
    notifications.push_back(listener_.log.size());
  }
  EXPECT_EQ(notifications, (std::vector<size_t>{2, 0, 0}));

  // While the owner is inactive the joystick's events are dropped.
  f->OnOwnerActivate(0, nullptr, false);
  listener_.log.clear();
  js.event(JS_EVENT_BUTTON, 0, 0);
  runMessagesFor(33);
  EXPECT_TRUE(listener_.log.empty());
  EXPECT_EQ(f->GetGrabbedPoint(), i);
  f->OnOwnerActivate(1, nullptr, false);
  js.event(JS_EVENT_BUTTON, 0, 1);
  runMessagesFor(33);  // the press again: nothing changed since the last poll taken
  listener_.log.clear();
  js.event(JS_EVENT_BUTTON, 0, 0);
  runMessagesFor(33);
  EXPECT_EQ(listener_.log, std::vector<std::string>{"up"});
  EXPECT_EQ(f->GetGrabbedPoint(), -1);
  EXPECT_FALSE(f->IsJoystickMode());

  // The joystick vanishes: it goes off, the control goes on.
  js.closeWriter();
  runMessagesFor(33);
  EXPECT_FALSE(f->IsJoystickRunning());
  listener_.log.clear();
  runMessagesFor(100);
  EXPECT_TRUE(listener_.log.empty());
  EXPECT_TRUE(IsWindow(fieldWnd()));
}

TEST_F(PointField, JoystickStaysOffUnlessTheSettingIsOnAndAMessageMoveGrabs) {
  JoystickPipe js;
  setJoystickDescriptorForTesting(js.fds[0]);
  auto* f = make(QVPF_ENABLE_JOYSTICK);  // "useJoystick" is off by default
  EXPECT_FALSE(f->IsJoystickRunning());
  setJoystickDescriptorForTesting(-1);
  close(js.fds[0]);

  // The system's joystick messages: positions in 0..65535 scaled into the
  // value ranges, the vertical one turned over.
  f->SetXRange(0, 100, 1, 0);
  f->SetYRange(0, 100, 1, 0);
  const double v[2] = {25, 75};
  const int i = f->AddPoint(1, v, QVPF_POINT_JOYMOVE, 0);
  SendMessage(fieldWnd(), MM_JOY1MOVE, 0, MAKELPARAM(16384, 16384));  // (25, 25) as values
  SendMessage(fieldWnd(), MM_JOY1BUTTONDOWN, 1, 0);
  EXPECT_EQ(f->GetGrabbedPoint(), i);
  SendMessage(fieldWnd(), MM_JOY1MOVE, 1, MAKELPARAM(32768, 16384));
  double now[2];
  f->GetPoint(i, now);
  EXPECT_NEAR(now[0], 50, 1);
  EXPECT_NEAR(now[1], 75, 1);
  SendMessage(fieldWnd(), MM_JOY1BUTTONUP, 0, 0);
  EXPECT_EQ(f->GetGrabbedPoint(), -1);
}

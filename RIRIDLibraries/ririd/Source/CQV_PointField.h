// The point field: a rectangular area in which points stand for value pairs
// (x, y) within two ranges, each drawn as a small picture. The user drags a
// point with the left button, puts it back to its default with a double
// click, turns a number attached to it with the wheel (the dialog's
// forwarded wheel message), right-clicks it, or moves it with a joystick.
// The equaliser uses it for its bands, the surround panner for positions.
//
// The owner hears of every change three ways: the CIQV_PointFieldInterface
// given at construction, CQV_PointFieldListener listeners, and the messages
// 0x476 to the parent and 0x5400 to the owner window.
//
// Painting (CQV_PointFieldDraw.cpp) goes through fixed stages into a memory
// bitmap; in the multi-layer model each stage lands in a layer of its own
// with its own opacity, and the layers are combined at the end. The joystick
// is polled on timer 666 every 33 ms through plat::Joystick, and the
// system's joystick messages are taken too.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGPointField.h"
#include "platform/base/Joystick.h"
#include "platform/ui/gdi/Gdi.h"

// Point-field flags.
constexpr uint32_t QVPF_INFO_NOINFO = 0x2, QVPF_INFO_LINES1 = 0x4, QVPF_INFO_LINES2 = 0x8,
                   QVPF_INFO_LINES3 = 0x10, QVPF_ENABLE_RIGHTCLICK = 0x20,
                   QVPF_ENABLE_LEFTDBCLICK = 0x40, QVPF_ENABLE_LOCK_MOVE_X = 0x80,
                   QVPF_ENABLE_LOCK_MOVE_Y = 0x100, QVPF_NO_BACKGROUND = 0x200,
                   QVPF_ENABLE_JOYSTICK = 0x400, QVPF_DISABLE_MESSAGES = 0x800,
                   QVPF_USE_MULTI_LAYER_MODEL = 0x1000;
// Point flags.
constexpr uint32_t QVPF_POINT_DRAWNUMBER = 0x1, QVPF_POINT_NOHIT = 0x2, QVPF_POINT_MOUSEMOVE = 0x4,
                   QVPF_POINT_JOYMOVE = 0x8;

// To the parent: wParam the point index in the low word (or -1).
constexpr unsigned WM_QVPOINTFIELD_NOTIFY = 0x476;
// To the owner on a right-click: wParam y << 16 | x, lParam the index.
constexpr unsigned WM_QVPOINTFIELD_RCLICK = 0x5400;
// The system's joystick messages.
constexpr unsigned MM_JOY1MOVE = 0x3A0, MM_JOY1BUTTONDOWN = 0x3B5, MM_JOY1BUTTONUP = 0x3B7;
constexpr unsigned QVPF_JOYSTICK_TIMER = 666, QVPF_JOYSTICK_PERIOD_MS = 33;
// AddPoint's order that draws points in the reverse order of their adding.
constexpr float QVPF_ORDER_REVERSE = 666.0f;

// Stage ids of a paint.
constexpr int QVPF_STAGE_BACKGROUND = 1, QVPF_STAGE_FIRST = 2, QVPF_STAGE_SECOND = 4,
              QVPF_STAGE_POINTS = 8, QVPF_STAGE_FOREGROUND = 16;

struct SQVPointFieldPoint {
  double x = 0, y = 0;
  double defaultX = 0, defaultY = 0;
  int32_t picture = 0;  // 1-based
  int32_t reserved = 0;
  int32_t hidden = 0;
  int32_t userValue = 0;
  char title[64] = {};
  char xCaption[64] = {};
  char yCaption[64] = {};
  char xText[64] = {};
  char yText[64] = {};
  int32_t textIndex = 0;
  uint8_t active = 0;
  uint32_t flags = 0;
  uint32_t weight = 1;
  float order = 0;
  int32_t addedIndex = 0;
};

// The owner's interface; every operation has a default.
class CIQV_PointFieldInterface {
 public:
  virtual ~CIQV_PointFieldInterface() = default;
  virtual void DrawForeground(plat::HDC) {}
  virtual void DrawBackgroundAfter(plat::HWND, plat::HDC) {}
  virtual void DrawBackground(plat::HWND, plat::HDC) {}
  virtual void DrawPoint(int, plat::Point, plat::HDC) {}
  virtual bool CanMovePoint(int, const double[2]) { return true; }
  virtual bool OnPointChanged(int) { return true; }
  virtual void OnLButtonDown(unsigned, int, int, int) {}
  virtual void OnRButtonDown(unsigned, int, int, int) {}
  virtual void OnLButtonUp(unsigned, int, int) {}
  virtual void OnSpare(unsigned, int, int) {}  // never called
  virtual void OnPointNotify(int, int, int) {}
};

class CQV_PointFieldListener : public CQV_Listener {
 public:
  virtual void OnLButtonDown(CQV_Sender*, unsigned, int, int, int) {}
  virtual void OnRButtonDown(CQV_Sender*, unsigned, int, int, int) {}
  virtual void OnLButtonUp(CQV_Sender*, unsigned, int, int) {}
  virtual void OnPointNotify(CQV_Sender*, int, int, int) {}
  virtual void OnDrawPoint(CQV_Sender*, int, plat::Point, plat::HDC) {}
  virtual void OnDrawForeground(CQV_Sender*, plat::HDC) {}
  virtual void OnDrawBackground(CQV_Sender*, plat::HDC) {}
  virtual bool CanMovePoint(CQV_Sender*, int, const double[2]) { return true; }
  virtual bool OnPointChanged(CQV_Sender*, int) { return true; }
  virtual void OnDrawMiddle(CQV_Sender*, plat::HDC) {}
};

class CQV_PointFieldListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kLButtonDown = 0x1, kRButtonDown = 0x2, kLButtonUp = 0x4,
                            kPointNotify = 0x8, kDrawPoint = 0x10, kDrawForeground = 0x20,
                            kDrawMiddle = 0x40, kDrawBackground = 0x80, kCanMovePoint = 0x100,
                            kPointChanged = 0x200;
  void NotifyLButtonDown(CQV_Sender* s, unsigned f, int x, int y, int i) {
    NotifyAll<CQV_PointFieldListener>(kLButtonDown,
                                      [&](auto* l) { l->OnLButtonDown(s, f, x, y, i); });
  }
  void NotifyRButtonDown(CQV_Sender* s, unsigned f, int x, int y, int i) {
    NotifyAll<CQV_PointFieldListener>(kRButtonDown,
                                      [&](auto* l) { l->OnRButtonDown(s, f, x, y, i); });
  }
  void NotifyLButtonUp(CQV_Sender* s, unsigned f, int x, int y) {
    NotifyAll<CQV_PointFieldListener>(kLButtonUp, [&](auto* l) { l->OnLButtonUp(s, f, x, y); });
  }
  void NotifyPointNotify(CQV_Sender* s, int x, int y, int i) {
    NotifyAll<CQV_PointFieldListener>(kPointNotify, [&](auto* l) { l->OnPointNotify(s, x, y, i); });
  }
  void NotifyDrawPoint(CQV_Sender* s, int i, plat::Point p, plat::HDC dc) {
    NotifyAll<CQV_PointFieldListener>(kDrawPoint, [&](auto* l) { l->OnDrawPoint(s, i, p, dc); });
  }
  void NotifyDrawForeground(CQV_Sender* s, plat::HDC dc) {
    NotifyAll<CQV_PointFieldListener>(kDrawForeground,
                                      [&](auto* l) { l->OnDrawForeground(s, dc); });
  }
  void NotifyDrawBackground(CQV_Sender* s, plat::HDC dc) {
    NotifyAll<CQV_PointFieldListener>(kDrawBackground,
                                      [&](auto* l) { l->OnDrawBackground(s, dc); });
  }
  void NotifyDrawMiddle(CQV_Sender* s, plat::HDC dc) {
    NotifyAll<CQV_PointFieldListener>(kDrawMiddle, [&](auto* l) { l->OnDrawMiddle(s, dc); });
  }
  // Every listener is asked; all must agree.
  bool NotifyCanMovePoint(CQV_Sender* s, int i, const double v[2]) {
    bool all = true;
    NotifyAll<CQV_PointFieldListener>(kCanMovePoint, [&](auto* l) {
      if (!l->CanMovePoint(s, i, v)) all = false;
    });
    return all;
  }
  void NotifyPointChanged(CQV_Sender* s, int i) {
    NotifyAll<CQV_PointFieldListener>(kPointChanged, [&](auto* l) { l->OnPointChanged(s, i); });
  }
};

using PointFieldPaintProc = void (*)(plat::HWND owner, plat::HDC dc);

class CQV_PointField : public CQV_SimpleControl, public CQV_PointFieldListenerAccu {
 public:
  struct Range {
    double min = 0, max = 100.0;
    int32_t mode = 1;  // 1: linear, the only scale
    int32_t spare = 0;
  };

  CQV_PointField(plat::HWND owner, PointFieldPaintProc paint, CIQV_PointFieldInterface* iface);
  ~CQV_PointField() override;

  // Listeners of the point field's own notifications (mask 0: all).
  int AddPointFieldListener(CQV_PointFieldListener* l, uint32_t mask = 0) {
    return CQV_PointFieldListenerAccu::AddListener(l, mask);
  }
  void RemovePointFieldListener(CQV_PointFieldListener* l) {
    CQV_PointFieldListenerAccu::RemoveListener(l);
  }

  // Setup and area.
  int Setup(plat::HWND dialog, int id, const SQVCFGPointField* record);
  int SetAreaFromWindow(plat::HWND window, int areaValue, uint32_t flags, int alpha);
  void SetArea(int left, int top, int right, int bottom, int areaValue, uint32_t flags, int alpha);
  void SetXRange(double min, double max, int32_t mode, int32_t spare);
  void SetYRange(double min, double max, int32_t mode, int32_t spare);
  bool SetBackgroundBitmap(const CQV_DIBBase* bitmap, const plat::Rect* source);
  void SetClipRect(int left, int top, int right, int bottom);
  void SetDraggableRect(const plat::Rect* rect);
  void AddPictures(const CQV_DIBBase* const* pictures, unsigned count);
  void AddPictures(const CQV_DIBBase* pictures, unsigned count);

  // Points.
  int AddPoint(int32_t picture, const double value[2], uint32_t pointFlags, float order);
  void SetPoint(int index, const double value[2]);
  // Clamps the stored pair to the ranges first (and keeps it clamped).
  void GetPoint(int index, double value[2]);
  void SetPointDefault(int index, const double value[2]);
  void SetPointUserValue(int index, int value);
  int GetPointUserValue(int index) const;
  void SetPointHidden(int index, bool hidden);
  bool IsPointHidden(int index) const;
  void SetPointPicture(int index, int number);
  void SetPointFlags(int index, uint32_t bits);
  void ClearPointFlags(int index, uint32_t bits);
  void SetPointJoystickMovable(int index, bool movable);
  void SetPointWeight(int index, uint32_t weight);
  void SetPointTexts(int index, const char* title, const char* xCaption, const char* yCaption,
                     plat::ColorRef infoBackground, plat::ColorRef infoText);
  void SetPointValueTexts(int index, double x, double y);
  bool SelectPoint(int index, uint32_t forbiddenFlags, bool enable);
  int FindNearestPoint(plat::Point* position);
  plat::Point ValueToPixel(const double value[2]) const;
  void PixelToValue(plat::Point p, double value[2]) const;

  // Drawing.
  void SetDrawReverse(bool reverse) { drawReverse_ = reverse; }
  void SetStageAlpha(int stage, uint8_t alpha);
  void OnOwnerActivate(unsigned state, plat::HWND other, bool minimized);
  // The owner fills these as it needs (no setter sets them otherwise).
  plat::ColorRef m_crBackground = 0;
  int m_nStageOrder[5] = {1, 2, 4, 8, 16};
  uint32_t m_nOverlayMask = 0;
  CQVDCLayer& StageLayer(int stage) { return stages_[stageSlot(stage)]; }
  CQVDCLayer& OverlayLayer(int stage) { return overlays_[stageSlot(stage)]; }
  // Combines the layers onto dc (null: the window's own DC).
  void ComposeLayers(plat::HDC dc);

  // Queries.
  int GetPointCount() const { return count_; }
  const SQVPointFieldPoint& GetPointRecord(int index) const { return points_[index]; }
  int GetGrabbedPoint() const { return grabbed_; }
  int GetHitRadius() const { return hitRadius_; }
  const plat::Rect& GetArea() const { return area_; }
  const plat::Rect& GetDraggableRect() const { return draggable_; }
  uint32_t GetFlags() const { return flags_; }
  int GetPointAlpha() const { return alpha_; }
  bool IsJoystickRunning() const { return joyRunning_; }
  bool IsJoystickMode() const { return joyMode_; }
  plat::Point GetJoystickPosition() const {
    return {static_cast<int>(joyX_), static_cast<int>(joyY_)};
  }

  // The owner's captions for its own texts (x caption, y caption, x unit,
  // y unit); the control only initialises them.
  char m_szCaptions[4][10] = {"IN:", "OUT:", "[apples]", "[pears]"};
  plat::ColorRef m_crInfoBackground = 0xFFFFFF, m_crInfoText = 0xFFFFFF;

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 protected:
  virtual bool DrawForeground(plat::HDC) { return false; }
  virtual bool DrawBackground(plat::HDC) { return false; }
  virtual bool DrawBackgroundAfter(plat::HDC) { return false; }
  virtual bool CanMovePoint(int, const double[2]) { return true; }
  virtual bool OnPointChanged(int) { return true; }
  virtual bool DrawInfo(plat::HDC dc);

 private:
  static int stageSlot(int stage);
  bool validIndex(int index) const { return index >= 0 && index < count_; }
  CQV_Sender sender() { return CQV_Sender(this, plat::GetDlgCtrlID(hwnd())); }
  bool messagesAllowed() const { return (flags_ & QVPF_DISABLE_MESSAGES) == 0; }
  void postToParent(int index);
  void sendToParent(int index);
  bool askCanMove(int index, const double value[2]);
  void pointChanged(int index);
  void clearActive();
  // A grabbed point moved to the pixel position p (mouse or joystick).
  void moveGrabbed(plat::Point p, uint32_t needFlag);

  void onLButtonDown(unsigned flags, plat::Point p);
  void onLButtonUp(unsigned flags, plat::Point p);
  void onMouseMove(unsigned flags, plat::Point p);
  void onLButtonDblClk(unsigned flags, plat::Point p);
  void onRButtonDown(unsigned flags, plat::Point p);
  plat::LRESULT onWheel(plat::WPARAM wParam);
  void onCaptureChanged();

  // Drawing and joystick (CQV_PointFieldDraw.cpp).
  void onPaint();
  void paintInto(plat::HDC target);
  void takeStage(int stage);
  void drawPoints(plat::HDC dc);
  void drawPicture(plat::HDC dc, const CQV_DIB& picture, int x, int y, int alpha);
  void drawJoystickCross(plat::HDC dc);
  void startJoystick();
  void pollJoystick();
  void joystickButton(bool down, plat::Point p);
  void onJoyMove(plat::WPARAM wParam, plat::LPARAM lParam);
  plat::Point joystickPixel() const;

  plat::HWND owner_;
  PointFieldPaintProc paint_;
  CIQV_PointFieldInterface* iface_;
  plat::Rect area_{}, draggable_{};
  Range x_, y_;
  uint32_t flags_ = 0;
  bool showInfo_ = false;
  bool rightClick_ = false;
  int alpha_ = 255;
  int areaValue_ = 0;
  std::vector<SQVPointFieldPoint> points_;
  int count_ = -1;
  int grabbed_ = -1;
  int hitRadius_ = 100;
  std::vector<std::unique_ptr<CQV_DIB>> pictures_;
  std::vector<plat::Point> centres_;
  bool joyMode_ = false;
  bool releasing_ = false;  // inside our own ReleaseCapture

  // Painting.
  plat::HDC memDC_ = nullptr;
  plat::HBITMAP memBitmap_ = nullptr;
  plat::HFONT font_ = nullptr;
  plat::HBRUSH brush_ = nullptr;
  plat::HPEN pen_ = nullptr;
  plat::Size memSize_{};
  CQV_DIB background_;
  std::unique_ptr<plat::Region> clip_;
  bool drawReverse_ = false;
  CQVDCLayer stages_[5];
  CQVDCLayer overlays_[5];
  uint8_t stageAlpha_[5] = {255, 255, 255, 255, 255};
  bool windows4x_ = false;

  // Joystick.
  plat::Joystick joystick_;
  bool joyRunning_ = false;
  bool joyAcquired_ = false;  // follows the owner's activation
  float joyX_ = 0, joyY_ = 0, joyPrevX_ = 0, joyPrevY_ = 0;
  int joyLastButton_ = 0;
  // The range the system's joystick messages report in.
  int devXMin_ = plat::kJoystickMessageMin, devXMax_ = plat::kJoystickMessageMax,
      devYMin_ = plat::kJoystickMessageMin, devYMax_ = plat::kJoystickMessageMax;
};

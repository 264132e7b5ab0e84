// The two-dimensional picker of the library: a picture (a colour table or any
// other skin picture) with a small black cross over it. The cross position
// maps to two integer values, x growing to the right and y growing upwards,
// each within its own range. A left press puts the cross under the mouse,
// dragging moves it (held inside the control), a double click returns both
// values to their defaults. Each change is posted to the parent as
// WM_QVFARBTAFEL_VALUE (0x9022, wParam the control); the parent reads the
// values from the public members.
//
// Values, ranges, bounds and cursor start at 0. While a range or the bounds
// are empty the mappings answer the minimum (or the bounds' origin) instead
// of dividing by zero.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGFarbTafel.h"

constexpr uint32_t QVFTC_OPTION_NONE = 0, QVFTC_FLAG_NONE = 0;
constexpr unsigned WM_QVFARBTAFEL_VALUE = 0x9022;

class CQV_FarbTafelCtrl : public CQV_SimpleControl {
 public:
  CQV_FarbTafelCtrl();
  ~CQV_FarbTafelCtrl() override;

  bool Setup(const tagSQVCFGFarbTafel* record);
  void Init(CQV_DIBBase* source, const plat::Rect* sourceRect, uint32_t flags);
  bool LoadPicture(CQV_DIBBase* source, const plat::Rect* sourceRect);
  void SizeToPicture();
  void ValueFromCursor();
  void CursorFromValue();

  plat::Point GetCursor() const { return {cursorX_, cursorY_}; }
  const plat::Rect& GetBounds() const { return bounds_; }
  const CQV_DIB& GetPicture() const { return picture_; }
  bool IsTracking() const { return tracking_; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  // The owner writes ranges and defaults and reads the current values.
  int m_nXMin = 0, m_nXMax = 0, m_nXDefault = 0;
  int m_nYMin = 0, m_nYMax = 0, m_nYDefault = 0;
  int m_nXValue = 0, m_nYValue = 0;

 private:
  void createPen();
  void deletePen();
  void invalidate();
  void postValue();
  void paint();

  bool tracking_ = false;
  plat::HPEN pen_ = nullptr;
  plat::Rect bounds_{};
  int cursorX_ = 0, cursorY_ = 0;
  CQV_DIB picture_;
  uint32_t flags_ = 0;
};

// The small value types of the library's properties: sizes, points and
// rectangles of the control data, and the visibility of a control.
#pragma once

template <typename T>
struct CQVSize {
  T cx = 0;
  T cy = 0;
  bool operator==(const CQVSize&) const = default;
};

struct CQVPoint {
  int x = 0, y = 0;
  friend bool operator==(const CQVPoint&, const CQVPoint&) = default;
};

struct CQVRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const CQVRect&, const CQVRect&) = default;
};

// 0 is visible; every other value hides a window control.
enum EVisibility : int { kVisibilityVisible = 0, kVisibilityHidden = 1 };

// Displacement maps for remapping a picture: for every destination pixel the
// source x and y, as two single-channel float images. Setup and Map come
// from the kind of effect; the maps are evaluated on a 10-pixel grid
// (clamped into the picture) and filled between the grid points by bilinear
// interpolation. CQV_IplFisheyeMaps is the lens of the fisheye animation.
//
// User-interface thread (the button animations).
#pragma once

#include <vector>

class CQV_IplEffectMaps {
 public:
  CQV_IplEffectMaps() = default;
  virtual ~CQV_IplEffectMaps() = default;
  virtual bool IsDirty() { return false; }
  virtual void Setup() = 0;
  virtual void Map(int x, int y, float* u, float* v) = 0;

  // Rebuilds when dirty or when size or mode changed. False for a size
  // without pixels (the maps are then empty).
  bool Prepare(int width, int height, int mode);

  const float* GetXMap() const { return xs_.empty() ? nullptr : xs_.data(); }
  const float* GetYMap() const { return ys_.empty() ? nullptr : ys_.data(); }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetMode() const { return mode_; }

 protected:
  int mode_ = 0;
  int width_ = 0;
  int height_ = 0;
  int gridX_ = 10;
  int gridY_ = 10;
  bool clamp_ = true;

 private:
  void rebuild(int width, int height, int mode);

  std::vector<float> xs_, ys_;
};

class CQV_IplFisheyeMaps : public CQV_IplEffectMaps {
 public:
  void Setup() override;
  void Map(int x, int y, float* u, float* v) override;

 private:
  float cx_ = 0, cy_ = 0, r2_ = 0, scale_ = 1;
};

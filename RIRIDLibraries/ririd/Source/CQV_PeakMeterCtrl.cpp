#include "RIRIDLibraries/ririd/Source/CQV_PeakMeterCtrl.h"

#include <algorithm>
#include <cmath>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"

namespace {

// Truncation toward zero of a quotient; NaN and infinities give 0.
int truncToInt(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -2.0e9, 2.0e9);
  return static_cast<int>(std::trunc(v));
}

bool rectInsidePicture(const plat::Rect& r, const CQV_DIB* picture) {
  return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top &&
         r.right <= picture->GetWidth() && r.bottom <= picture->GetAbsHeight();
}

}  // namespace

CQV_PeakMeterCtrl::CQV_PeakMeterCtrl() = default;

CQV_PeakMeterCtrl::~CQV_PeakMeterCtrl() {
  deleteBackBuffer();
  deletePictureDCs();
}

void CQV_PeakMeterCtrl::deletePictureDCs() const {
  for (CQVDCLayer& layer : pictureLayers_) layer.Release();
}

plat::HDC CQV_PeakMeterCtrl::pictureDC(int index, plat::HDC reference) const {
  const CQV_DIB* p = pictures_[index].get();
  if (p == nullptr || p->GetBits() == nullptr || p->GetWidth() <= 0) return nullptr;
  CQVDCLayer& layer = pictureLayers_[index];
  if (!layer.IsValid()) layer.CreateFromDIB(reference, *p, 255);
  return layer.GetDC();
}

void CQV_PeakMeterCtrl::deleteBackBuffer() {
  back_.Release();
  backPainted_ = false;
}

bool CQV_PeakMeterCtrl::Setup(plat::HWND parent, unsigned id, const tagSQVCFGPeakMeter* r) {
  if (parent == nullptr || r == nullptr) return false;
  if (r->options & QVPM_OPT_SUBCLASS) {
    if (!SubclassDlgItem(static_cast<int>(id), parent)) return false;
  }
  if (r->options & QVPM_OPT_CREATE) {
    if (!Create(r->style, r->position, parent, static_cast<int>(id))) return false;
  }
  if (r->options & QVPM_OPT_MOVEWINDOW)
    plat::SetWindowPos(hwnd(), nullptr, r->position.left, r->position.top, r->position.width(),
                       r->position.height(), plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
  if (r->options & QVPM_OPT_PREGENERIC) SetGenericRect(r->genericType, &r->genericOffset);
  if (r->options & QVPM_OPT_PREGENERICSTRUCT) SetGenericOptions(&r->genericStruct);
  // The record holds no needle geometry: a needle meter set up from it has
  // none (and draws no needle) until Init is called with one.
  if (r->options & QVPM_OPT_INIT)
    Init(id, r->range, r->backgroundDib, r->ledDib, r->flags, r->placement, plat::Rect{});
  if (r->options & QVPM_OPT_MAXCOLOR) SetPeakColor(r->maxColor, r->maxThickness, r->maxGap);
  if (r->options & QVPM_OPT_MAXCOLORS) SetPeakColors(r->colorTable, r->colorCount);
  if (r->options & QVPM_OPT_MAXGAPS)
    SetPeakInsets(r->maxDeflate.left, r->maxDeflate.top, r->maxDeflate.right, r->maxDeflate.bottom);
  if (r->options & QVPM_OPT_SETBARS)
    SetBars(r->barCount, r->barThickness, r->barDistance, r->barOffset, r->barSeparationColor);
  if (r->options & QVPM_OPT_HIGHLOWPOS)
    SetScaleKnees(r->headBuffer, r->highPos, r->lowPos, r->highLevel, r->lowLevel);
  return true;
}

bool CQV_PeakMeterCtrl::Init(unsigned id, float range, CQV_DIB* background, CQV_DIB* lit,
                             uint32_t flags, plat::Rect source, plat::Rect needle) {
  SetId(id);
  flags_ = flags;
  if (background != nullptr && !SetPicture(0, background, &source)) return false;
  if (lit != nullptr && !SetPicture(1, lit, &source)) return false;
  plat::GetClientRect(hwnd(), &meter_);
  range_ = std::isfinite(range) ? std::fabs(range) : 0.0f;
  if (voltmeter()) {
    computeNeedleTables(source, needle);
  } else {
    length_ = std::max(1, horizontal() ? meter_.width() : meter_.height());
    channels_[0].thickness = horizontal() ? meter_.height() : meter_.width();
    channels_[0].lit = 0;
  }
  if (timedRecoil() && hwnd() != nullptr) {
    plat::SetTimer(hwnd(), QVP_RECOIL_TIMER, 80);
    recoilTimer_ = QVP_RECOIL_TIMER;
  }
  MarkCreated();
  return true;
}

void CQV_PeakMeterCtrl::computeNeedleTables(const plat::Rect& source, const plat::Rect& needle) {
  if (hwnd() != nullptr) {
    plat::SetTimer(hwnd(), QVP_RECOIL_TIMER, 50);
    recoilTimer_ = QVP_RECOIL_TIMER;
  }
  logRange_ = range_ > 0.0f ? std::log10(range_) : 0.0f;
  needlePos_ = 0;
  needleValid_ = false;
  // (x1, y1, x2, y2) from the source rectangle, (-, y3, x3, y4) from the
  // needle rectangle, y measured upward from 1000.
  const double x1 = source.left, x2 = source.right, x3 = needle.right;
  const double Y1 = 1000.0 - source.top, Y2 = 1000.0 - source.bottom;
  const double Y3 = 1000.0 - needle.top, Y4 = 1000.0 - needle.bottom;
  // Geometry that Setup cannot supply comes as zeros; such a needle (or any
  // that would divide by zero or leave asin's domain) is no needle at all.
  if (x1 == x3) return;
  const double cx = (x1 + x2) / 2.0;
  const double cy = (Y2 - Y3) * (x1 - x2) / (2.0 * (x1 - x3)) + Y3;
  const double r1 = Y1 - cy, r2 = Y4 - cy;
  if (r1 == 0.0 || r2 == 0.0) return;
  const double s1 = (Y3 - cy) / r1, s2 = (Y2 - cy) / r2;
  if (!(std::fabs(s1) <= 1.0) || !(std::fabs(s2) <= 1.0)) return;
  const double a1 = std::asin(s1), a2 = std::asin(s2);
  double t1 = M_PI - a1, t2 = M_PI - a2;
  const double d1 = (M_PI / 2.0 - a1) / 128.0, d2 = (M_PI / 2.0 - a2) / 128.0;
  const double c1 = std::cos(t1), c2 = std::cos(t2);
  if (c1 == 0.0 || c2 == 0.0) return;
  const double k1 = (x1 - cx) / c1, k2 = (x3 - cx) / c2;
  for (int i = 0; i < 256; ++i) {
    const double ox = cx + k1 * std::cos(t1) - x1, oy = Y1 - cy - r1 * std::sin(t1);
    const double ix = cx + k2 * std::cos(t2) - x1, iy = Y1 - cy - r2 * std::sin(t2);
    if (!std::isfinite(ox) || !std::isfinite(oy) || !std::isfinite(ix) || !std::isfinite(iy))
      return;
    outerX_[i] = static_cast<int16_t>(truncToInt(ox));
    outerY_[i] = static_cast<int16_t>(truncToInt(oy));
    innerX_[i] = static_cast<int16_t>(truncToInt(ix));
    innerY_[i] = static_cast<int16_t>(truncToInt(iy));
    t1 -= d1;
    t2 -= d2;
  }
  needleValid_ = true;
}

bool CQV_PeakMeterCtrl::SetPicture(int index, CQV_DIB* picture, const plat::Rect* source) {
  if (index < 0 || index > 1) return false;
  const plat::Rect old = source_[index];
  if (source != nullptr) source_[index] = *source;
  if (picture != nullptr && !rectInsidePicture(source_[index], picture)) {
    source_[index] = old;
    return false;
  }
  // The picture is cut into a fresh one: a failed cut leaves the old picture
  // and its source part as they were.
  auto fresh = std::make_unique<CQV_DIB>();
  if (picture != nullptr) {
    bool ok = false;
    if (flags_ & QVP_GENERIC_GRAPHICS) {
      if (generic_.type == 1) {
        plat::Rect client{};
        plat::GetClientRect(hwnd(), &client);
        const plat::Rect& s = source_[index];
        const int w = horizontal() ? client.width() : s.width();
        const int h = horizontal() ? s.height() : client.height();
        const int borders[4] = {generic_.borders.left, generic_.borders.top, generic_.borders.right,
                                generic_.borders.bottom};
        // Stretched along the bar only: mode 2 (horizontal) or 4 (vertical).
        const int edgeModes[4] = {QVDIB_IMG_STRETCH, QVDIB_IMG_STRETCH, QVDIB_IMG_STRETCH,
                                  QVDIB_IMG_STRETCH};
        ok = w > 0 && h > 0 &&
             fresh->LoadFromDIBNineSlice(picture, &s, borders, w, h, QVDIB_IMG_STRETCH, edgeModes,
                                         generic_.quality);
      }
    } else {
      ok = fresh->LoadFromDIB(picture, &source_[index]);
    }
    if (!ok) {
      source_[index] = old;
      return false;
    }
  }
  deletePictureDCs();
  pictures_[index] = std::move(fresh);
  if (index == 0 && (flags_ & QVP_BITMAP_SIZE) && pictures_[0]->GetWidth() > 0)
    plat::SetWindowPos(hwnd(), nullptr, 0, 0, pictures_[0]->GetWidth(),
                       pictures_[0]->GetAbsHeight(),
                       plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
  return true;
}

int CQV_PeakMeterCtrl::LevelToLength(float a) const {
  if (std::isnan(a)) a = 0.0f;
  const double E = length_ - margin_;
  const double g = range_ == 0.0f ? 1.0 : range_;
  const double v = std::clamp<double>(a, 0.0, range_);
  double n = 0.0;
  if (flags_ & QVP_LOGARITHMIC) {
    double dB = v > 0.0 ? 20.0 * std::log10(v / g) : minDb_;
    dB = std::clamp<double>(dB, minDb_, maxDb_);
    // An empty dB span has no scale: nothing is lit.
    n = maxDb_ != minDb_ ? truncToInt(E * (dB - minDb_) / (maxDb_ - minDb_)) : 0;
  } else {
    if (flags_ & QVP_CORPEAK) {
      const double B = v - g;
      const int u = highKneePos_ == 0 ? truncToInt(0.7 * E) : length_ - highKneePos_;
      const int w = lowKneePos_ == 0 ? truncToInt(0.1 * E) : length_ - lowKneePos_;
      const double D = std::trunc(std::max<double>(highKneeDb_, -g));
      const double F = std::trunc(std::max<double>(lowKneeDb_, -g));
      // Segments of zero width are skipped: a level on one lies at its start.
      if (B <= F)
        n = (F + g) != 0.0 ? truncToInt(w * (B + g) / (F + g)) : 0;
      else if (B <= D)
        n = (D - F) != 0.0 ? w + truncToInt((B - F) * (u - w) / (D - F)) : w;
      else
        n = D != 0.0 ? u + truncToInt((B - D) * (E - u) / (-D)) : u;
    } else {
      n = truncToInt(E * v / g);
    }
    if (a > v) n += truncToInt((a - v) * E / g);
  }
  return std::clamp(static_cast<int>(n), 0, length_);
}

float CQV_PeakMeterCtrl::GetPeak(int channel) const {
  if (channel < 0 || channel >= count_) return 0.0f;
  float p = channels_[channel].peak;
  if (flags_ & QVP_NEGATIVE) p -= range_;
  return p;
}

plat::Rect CQV_PeakMeterCtrl::stripRect(int s0, int s1, int c0, int c1) const {
  if (s0 > s1) std::swap(s0, s1);
  plat::Rect r;
  if (horizontal()) {
    r.top = c0;
    r.bottom = c1;
    r.left = reverse() ? length_ - s1 : s0;
    r.right = reverse() ? length_ - s0 : s1;
  } else {
    r.left = c0;
    r.right = c1;
    r.top = reverse() ? s0 : length_ - s1;
    r.bottom = reverse() ? s1 : length_ - s0;
  }
  return r;
}

void CQV_PeakMeterCtrl::invalidateStrip(int channel, int s0, int s1) {
  const Channel& c = channels_[channel];
  const plat::Rect r = stripRect(s0, s1, c.offset, c.offset + c.thickness);
  plat::InvalidateRect(hwnd(), &r, false);
}

float CQV_PeakMeterCtrl::SetLevel(float level, bool resetPeak, int channel, bool redraw) {
  if (channel < 0 || channel >= count_) return 0.0f;
  Channel& c = channels_[channel];
  float v = level;
  if (reduction()) v += range_ * 0.5f;
  if (flags_ & QVP_NEGATIVE) v += range_;
  c.level = v;
  bool due = false;
  plat::Rect area{};
  bool whole = false;
  if (resetPeak) {
    c.peak = 0.0f;
    if (flags_ & QVP_DRAWPEAKMAX) {
      due = true;
      area = stripRect(0, length_, c.offset, c.offset + c.thickness);
    }
  }
  if (v > c.peak) c.peak = v;
  if (!voltmeter()) {
    const int n = LevelToLength(v);
    bool taken = true;
    if (timedRecoil()) {
      if (n <= c.lit) return GetPeak(channel);
    } else if (n == c.lit) {
      taken = false;
    }
    if (taken) {
      plat::Rect strip = stripRect(c.lit, n, c.offset, c.offset + c.thickness);
      if (flags_ & QVP_DRAWPEAKMAX) strip = stripRect(0, length_, c.offset, c.offset + c.thickness);
      if (reduction()) {
        // Bars grow from the centre: the strip covers the centre as well.
        const int centre = (length_ + 1) / 2;
        const int lo = std::min({c.lit, n, centre}), hi = std::max({c.lit, n, centre});
        strip = stripRect(lo, hi, c.offset, c.offset + c.thickness);
      }
      c.lit = n;
      if (due)
        plat::UnionRect(&area, area, strip);
      else
        area = strip;
      due = true;
    }
  }
  if (flags_ & (QVP_VOLTMETER | QVP_ANALOGFADING)) {
    due = true;
    whole = true;
  }
  if (redraw && due && hwnd() != nullptr)
    plat::InvalidateRect(hwnd(), whole ? nullptr : &area, false);
  return GetPeak(channel);
}

void CQV_PeakMeterCtrl::SetBars(int count, int thickness, int gap, int startOffset,
                                plat::ColorRef separation) {
  if (count < 1 || count > kMaxPeakMeterBars) return;
  count_ = static_cast<int16_t>(count);
  gap_ = gap;
  if (startOffset >= 0) startOffset_ = startOffset;
  for (int i = 0; i < count; ++i) {
    Channel& c = channels_[i];
    c.level = 0.0f;
    c.peak = 0.0f;
    c.lit = 0;
    c.offset = startOffset_ + i * (thickness + gap);
    c.thickness = thickness;
    c.color = 0xFFFFFFFF;
  }
  SetSeparationColor(separation);
  if (hwnd() != nullptr) plat::InvalidateRect(hwnd(), nullptr, true);
}

int CQV_PeakMeterCtrl::GetBarOffset(int channel) const {
  if (channel < 0 || channel >= count_) return startOffset_;
  return channels_[channel].offset;
}

plat::ColorRef CQV_PeakMeterCtrl::SetSeparationColor(plat::ColorRef color) {
  const plat::ColorRef old = separation_;
  if (color != 0xFFFFFFFF) separation_ = color;
  return old;
}

void CQV_PeakMeterCtrl::SetPeakColor(plat::ColorRef color, int16_t thickness, int16_t inset) {
  peakColors_[0] = {color, 0};
  markerThickness_ = thickness;
  markerInsets_ = {inset, inset, inset, inset};
}

void CQV_PeakMeterCtrl::SetPeakColors(const tagsQVPeakColor* pairs, int count) {
  peakColors_.resize(1);
  if (pairs == nullptr) return;
  for (int i = 0; i < count; ++i) peakColors_.push_back({pairs[i].color, pairs[i].threshold});
}

plat::Rect CQV_PeakMeterCtrl::SetPeakInsets(int left, int top, int right, int bottom) {
  const plat::Rect old = markerInsets_;
  markerInsets_ = {left, top, right, bottom};
  return old;
}

void CQV_PeakMeterCtrl::SetScaleKnees(int margin, int highPosition, int lowPosition, int highDb,
                                      int lowDb) {
  margin_ = margin;
  highKneePos_ = highPosition;
  lowKneePos_ = lowPosition;
  highKneeDb_ = highDb;
  lowKneeDb_ = lowDb;
}

void CQV_PeakMeterCtrl::SetGenericRect(int type, const plat::Rect* borders) {
  tagsRIRIDGenericOptions o = generic_;
  if (type != 0) o.type = static_cast<int16_t>(type);
  if (borders != nullptr) o.borders = *borders;
  generic_ = o;
}

void CQV_PeakMeterCtrl::SetGenericOptions(const tagsRIRIDGenericOptions* options) {
  if (options != nullptr) generic_ = *options;
}

plat::ColorRef CQV_PeakMeterCtrl::PeakColorFor(int p) const {
  const PeakColor* best = nullptr;
  for (size_t i = 1; i < peakColors_.size(); ++i) {
    const PeakColor& e = peakColors_[i];
    if (e.threshold >= p && (best == nullptr || e.threshold <= best->threshold)) best = &e;
  }
  return best != nullptr ? best->color : peakColors_[0].color;
}

int CQV_PeakMeterCtrl::NeedleIndex() const {
  const float L = channels_[0].level;
  int index = 0;
  if (L >= 2.0f && std::isfinite(L)) {
    const double d = 20.0 * (std::log10(L) - logRange_);
    index = d >= -15.0 ? truncToInt(256.0 + 8.5333333 * d) : truncToInt(153.6 + 1.7066667 * d);
  }
  return std::clamp(index, 0, 255);
}

void CQV_PeakMeterCtrl::onTimer() {
  if (voltmeter()) {
    // The held position decays, but never below the table's first entry.
    needlePos_ = std::max(0, needlePos_ - 5);
    plat::InvalidateRect(hwnd(), nullptr, false);
    return;
  }
  for (int i = 0; i < count_; ++i) {
    Channel& c = channels_[i];
    if (c.lit <= 0) continue;
    const int n = truncToInt(std::max(0.0, c.lit - 0.05 * length_));
    const int old = c.lit;
    c.lit = n;
    invalidateStrip(i, n, old);
  }
}

void CQV_PeakMeterCtrl::onSize() {
  plat::GetClientRect(hwnd(), &meter_);
  // The back buffer follows the meter's size, a needle meter's too.
  deleteBackBuffer();
  if (voltmeter()) return;
  const int len = std::max(1, horizontal() ? meter_.width() : meter_.height());
  const int old = length_;
  length_ = len;
  for (int i = 0; i < count_; ++i)
    channels_[i].lit = static_cast<int>(static_cast<int64_t>(channels_[i].lit) * len / old);
}

void CQV_PeakMeterCtrl::fromPicture(plat::HDC dc, int index, const plat::Rect& r) const {
  if (r.right <= r.left || r.bottom <= r.top) return;
  plat::HDC src = pictureDC(index, dc);
  if (src == nullptr) return;
  plat::BitBlt(dc, r.left, r.top, r.width(), r.height(), src, r.left, r.top, plat::SRCCOPY);
}

void CQV_PeakMeterCtrl::drawBars(plat::HDC dc) {
  const bool fading = (flags_ & QVP_ANALOGFADING) != 0;
  const int across = horizontal() ? meter_.height() : meter_.width();
  if (!fading) fromPicture(dc, 0, stripRect(0, length_, 0, channels_[0].offset));
  const bool blend =
      (flags_ & QVP_USE_ALPHABLENDING) && plat::lookupMsimg32().alphaBlend != nullptr;
  for (int i = 0; i < count_; ++i) {
    const Channel& c = channels_[i];
    const int c0 = c.offset, c1 = c.offset + c.thickness;
    int l0 = 0, l1 = c.lit;
    if (reduction()) {
      const int centre = (length_ + 1) / 2;
      l0 = std::min(centre, c.lit);
      l1 = std::max(centre, c.lit);
    }
    if (!fading) {
      fromPicture(dc, 0, stripRect(0, l0, c0, c1));
      fromPicture(dc, 0, stripRect(l1, length_, c0, c1));
    }
    const plat::Rect lit = stripRect(l0, l1, c0, c1);
    if (lit.right > lit.left && lit.bottom > lit.top) {
      if (c.color != 0xFFFFFFFF) {
        dc->fillSolidRect(lit, c.color);
      } else if (plat::HDC litDC = blend ? pictureDC(1, dc) : nullptr) {
        // The lit picture over the previous image at constant alpha.
        plat::Rect part;
        const plat::Rect pic{0, 0, pictures_[1]->GetWidth(), pictures_[1]->GetAbsHeight()};
        if (plat::IntersectRect(&part, lit, pic))
          plat::AlphaBlend(dc, part.left, part.top, part.width(), part.height(), litDC, part.left,
                           part.top, part.width(), part.height(),
                           plat::BlendFunction{plat::AC_SRC_OVER, 0, blendAlpha_, 0});
      } else {
        fromPicture(dc, 1, lit);
      }
    }
    const int next = i + 1 < count_ ? channels_[i + 1].offset : across;
    const plat::Rect after = stripRect(0, length_, c1, next);
    if ((flags_ & QVP_DRAWSEPARATION) && separation_ != 0xFFFFFFFF) {
      if (after.right > after.left && after.bottom > after.top)
        dc->fillSolidRect(after, separation_);
    } else {
      fromPicture(dc, 0, after);
    }
    if ((flags_ & QVP_DRAWPEAKMAX) && !reduction()) {
      const int p = LevelToLength(c.peak);
      const plat::Rect box = stripRect(p - markerThickness_, p, c0, c1);
      fromPicture(dc, 0, box);
      plat::Rect inner{box.left + markerInsets_.left, box.top + markerInsets_.top,
                       box.right - markerInsets_.right, box.bottom - markerInsets_.bottom};
      if (inner.right > inner.left && inner.bottom > inner.top)
        dc->fillSolidRect(inner, PeakColorFor(p));
    }
  }
}

void CQV_PeakMeterCtrl::drawNeedle(plat::HDC dc) {
  fromPicture(dc, 0, meter_);
  if (!needleValid_) return;
  int index = NeedleIndex();
  if (index < needlePos_)
    index = needlePos_;
  else
    needlePos_ = index;
  index = std::clamp(index, 0, 255);
  plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, 0xFFFFFF);
  plat::HGDIOBJ old = plat::SelectObject(dc, pen);
  plat::MoveToEx(dc, outerX_[index], outerY_[index], nullptr);
  plat::LineTo(dc, innerX_[index], innerY_[index]);
  plat::SelectObject(dc, old);
  plat::DeleteObject(pen);
}

void CQV_PeakMeterCtrl::paint() {
  plat::PAINTSTRUCT ps;
  plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
  if (dc == nullptr) return;
  const int w = std::max(1, meter_.width()), h = std::max(1, meter_.height());
  if (!back_.IsValid()) {
    back_.CreateFromDC(dc, plat::Rect{0, 0, w, h}, false);
    backPainted_ = false;
  }
  plat::HDC backDC = back_.GetDC();
  if (backDC == nullptr) {
    plat::EndPaint(hwnd(), &ps);
    return;
  }
  const plat::Rect paintRect = ps.rcPaint;
  backDC->selectClipRegion(nullptr);
  if (flags_ & QVP_ANALOGFADING) {
    if (!backPainted_)
      fromPicture(backDC, 0, meter_);
    else if (plat::HDC bg = pictureDC(0, backDC)) {
      // Older lit parts fade toward the background over several paints.
      const int pw = std::min(w, pictures_[0]->GetWidth()),
                ph = std::min(h, pictures_[0]->GetAbsHeight());
      plat::AlphaBlend(backDC, 0, 0, pw, ph, bg, 0, 0, pw, ph,
                       plat::BlendFunction{plat::AC_SRC_OVER, 0, fadingAlpha_, 0});
    }
  } else {
    backDC->intersectClipRect(paintRect);
  }
  backPainted_ = true;
  if (voltmeter())
    drawNeedle(backDC);
  else
    drawBars(backDC);
  backDC->selectClipRegion(nullptr);
  plat::BitBlt(dc, paintRect.left, paintRect.top, paintRect.width(), paintRect.height(), backDC,
               paintRect.left, paintRect.top, plat::SRCCOPY);
  plat::EndPaint(hwnd(), &ps);
}

plat::LRESULT CQV_PeakMeterCtrl::windowProc(plat::UINT msg, plat::WPARAM wParam,
                                            plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_PAINT:
      paint();
      return 0;
    case plat::WM_TIMER:
      if (wParam == QVP_RECOIL_TIMER) {
        onTimer();
        return 0;
      }
      break;
    case plat::WM_DESTROY:
      if (recoilTimer_ != 0xFFFFFFFFu) plat::KillTimer(hwnd(), recoilTimer_);
      recoilTimer_ = 0xFFFFFFFFu;
      {
        const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
        deleteBackBuffer();
        return r;
      }
    case plat::WM_SIZE: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      onSize();
      return r;
    }
    case plat::WM_ENABLE:
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_NCCALCSIZE:
      if (flags_ & QVP_NO_PROGRESS_FRAME) return 0;
      return defaultProc(msg, wParam, lParam);
    default:
      break;
  }
  return CQV_SimpleControl::windowProc(msg, wParam, lParam);
}

#include "RIRIDLibraries/ririd/Source/CQV_KnobGUIBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIBLoaders.h"
#include "RIRIDLibraries/ririd/Source/CQV_Knob.h"

namespace {

bool isMagenta(const CQVColor& c) {
  return (c.red & 0xFF) == 255 && (c.green & 0xFF) == 0 && (c.blue & 0xFF) == 255;
}

long roundHalfAway(float v) { return std::lround(v); }

}  // namespace

CQV_KnobGUIBase::CQV_KnobGUIBase()
    : KnobPicture(&self_, &Base::GetKnobPicture, &Base::SetKnobPicture),
      BackgroundColor(&self_, &Base::GetBackgroundColor, &Base::SetBackgroundColor),
      NeedleColor(&self_, &Base::GetNeedleColor, &Base::SetNeedleColor),
      DefaultNeedleColor(&self_, &Base::GetDefaultNeedleColor, &Base::SetDefaultNeedleColor),
      NeedleReduction(&self_, &Base::GetNeedleReduction, &Base::SetNeedleReduction),
      PivotPoint(&self_, &Base::GetPivotPoint, &Base::SetPivotPoint),
      data_(new QVKnobLookData) {
  self_ = this;
}

CQV_KnobGUIBase::~CQV_KnobGUIBase() { self_ = nullptr; }

void CQV_KnobGUIBase::Invalidate(CQV_ControlBase*) { data_->flags &= ~1u; }
bool CQV_KnobGUIBase::IsValid() const { return (data_->flags & 1u) != 0; }

void CQV_KnobGUIBase::DrawNormal(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || rc->GetDC() == nullptr || control == nullptr) return;
  data_->flags |= 2u;
  Draw(rc, control);
}
void CQV_KnobGUIBase::DrawDisabled(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || rc->GetDC() == nullptr || control == nullptr) return;
  data_->flags &= ~2u;
  Draw(rc, control);
}
void CQV_KnobGUIBase::DrawMouseOver(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || rc->GetDC() == nullptr || control == nullptr) return;
  Draw(rc, control);
}
void CQV_KnobGUIBase::DrawPressed(IQVMemoryRC* rc, CQV_ControlBase* control) {
  DrawMouseOver(rc, control);
}

void CQV_KnobGUIBase::SetTextOffset(CQVRect r) {
  data_->textOffset = r;
  data_->flags &= ~1u;
}
void CQV_KnobGUIBase::SetTextFormat(unsigned int f) {
  data_->textFormat = f;
  data_->flags &= ~1u;
}

void CQV_KnobGUIBase::ReplacePicture(SmartPointer<CQV_DIB>& slot, SmartPointer<CQV_DIB> next) {
  // The old pixels go only with their last holder; another look or control
  // sharing the picture keeps drawing it.
  if (slot && slot.useCount() == 1) slot->Free();
  slot = std::move(next);
}

void CQV_KnobGUIBase::SetKnobPicture(SmartPointer<CQV_DIB> p) {
  ReplacePicture(data_->knobPicture, std::move(p));
  data_->flags &= ~1u;
}
void CQV_KnobGUIBase::SetBackgroundColor(CQVColor c) {
  data_->backgroundColor = c;
  data_->flags &= ~1u;
}
void CQV_KnobGUIBase::SetNeedleColor(CQVColor c) {
  data_->needleColor = c;
  data_->flags &= ~1u;
}
void CQV_KnobGUIBase::SetDefaultNeedleColor(CQVColor c) {
  data_->defaultNeedleColor = c;
  data_->flags &= ~1u;
}
void CQV_KnobGUIBase::SetNeedleReduction(int r) {
  data_->needleReduction = r;
  data_->flags &= ~1u;
}
void CQV_KnobGUIBase::SetPivotPoint(CQVPoint p) {
  data_->pivot = p;
  data_->flags &= ~1u;
}

bool CQV_KnobGUIBase::CopyPart(CQV_DIB* source, const plat::Rect* part, CQV_ControlBase* control,
                               SmartPointer<CQV_DIB>* out) {
  if (part == nullptr || source == nullptr || control == nullptr) return false;
  plat::Rect r = *part;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.right == r.left || r.bottom == r.top) return false;
  if (r.left < 0 || r.top < 0 || r.right > source->GetWidth() || r.bottom > source->GetAbsHeight())
    return false;
  SmartPointer<CQV_DIB> copy(new CQV_DIB);
  if (!copy->LoadFromDIB(source, &r)) return false;
  *out = std::move(copy);
  return true;
}

bool CQV_KnobGUIBase::SetImage(int index, CQV_DIB* source, const plat::Rect* part,
                               CQV_ControlBase* control) {
  if (index != 0) return false;
  SmartPointer<CQV_DIB> copy;
  if (!CopyPart(source, part, control, &copy)) return false;
  SetKnobPicture(std::move(copy));
  return true;
}

void CQV_KnobGUIBase::OnPropertyChanged(CQV_Sender* sender, int32_t id) {
  if (id == QVPROP_SIZE && sender != nullptr && sender->m_pSource != nullptr) {
    // Size notifications carry the simple control as their source.
    auto* control = static_cast<CQV_SimpleControl*>(sender->m_pSource);
    const CQVSize<int> s = control->GetSize();
    SetPivotPoint({s.cx / 2, s.cy / 2});
  } else if (id == QVPROP_KNOB_POSITION) {
    data_->flags &= ~1u;
  }
}

float CQV_KnobGUIBase::KnobAngle(CQV_ControlBase* control) {
  auto* knob = dynamic_cast<CQV_Knob*>(control);
  if (knob == nullptr) return 0.0f;
  const long M = knob->GetMax();
  const long p = std::clamp(knob->GetPos(), 0L, std::max(M, 0L));
  const bool full = (knob->GetOptions() & QVK_360DEGREES) != 0;
  float angle = 0.0f;
  if (M > 0) angle = static_cast<float>(p) * (full ? 360.0f : 300.0f) / static_cast<float>(M);
  if (!full) angle += 30.0f;
  return angle;
}

void CQV_KnobGUIBase::Draw(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (data_->flags & 1u) return;
  plat::HDC dc = rc->GetDC();
  const float angle = KnobAngle(control);
  const CQVSize<int> size = control->GetSize();
  const plat::Rect all{0, 0, size.cx, size.cy};
  if (!isMagenta(data_->backgroundColor)) {
    dc->fillSolidRect(all, ToColorRef(data_->backgroundColor));
  } else if (data_->knobPicture && data_->knobPicture->GetBits() != nullptr) {
    auto* knob = dynamic_cast<CQV_Knob*>(control);
    if (knob != nullptr && (knob->GetOptions() & QVK_TRANSPARENT))
      data_->knobPicture->DrawMagentaKeyed(dc, 0, 0);
    else
      data_->knobPicture->Draw(dc, 0, 0, plat::SRCCOPY);
  }
  if (data_->flags & 2u) {
    const int px = data_->pivot.x, py = data_->pivot.y;
    const double L = px - data_->needleReduction;
    const double theta = angle * 0.017453333333333335;
    const int ex = static_cast<int>(std::trunc(px - L * std::sin(theta)));
    const int ey = static_cast<int>(std::trunc(py + L * std::cos(theta)));
    auto* knob = dynamic_cast<CQV_Knob*>(control);
    const bool atDefault = knob != nullptr && knob->GetPos() == knob->GetDefault();
    const CQVColor c = atDefault ? data_->defaultNeedleColor : data_->needleColor;
    plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 2, ToColorRef(c));
    plat::HGDIOBJ old = plat::SelectObject(dc, pen);
    plat::MoveToEx(dc, px, py, nullptr);
    plat::LineTo(dc, ex, ey);
    plat::SelectObject(dc, old);
    plat::DeleteObject(pen);
  }
  data_->flags |= 1u;
}

// ---------------------------------------------------------------------------

CQV_KnobGUIExtended::CQV_KnobGUIExtended()
    : IndicatorPicture(&selfExt_, &Ext::GetIndicatorPicture, &Ext::SetIndicatorPicture),
      RotatingPicture(&selfExt_, &Ext::GetRotatingPicture, &Ext::SetRotatingPicture),
      ext_(new QVKnobExtendedLookData) {
  selfExt_ = this;
}

CQV_KnobGUIExtended::~CQV_KnobGUIExtended() { selfExt_ = nullptr; }

void CQV_KnobGUIExtended::Invalidate(CQV_ControlBase* control) {
  if (control != nullptr) ext_->flags &= ~1u;
}
bool CQV_KnobGUIExtended::IsValid() const { return (ext_->flags & 1u) != 0; }

void CQV_KnobGUIExtended::DrawNormal(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || rc->GetDC() == nullptr || control == nullptr) return;
  ext_->flags |= 2u;
  Draw(rc, control);
}
void CQV_KnobGUIExtended::DrawDisabled(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || rc->GetDC() == nullptr || control == nullptr) return;
  ext_->flags &= ~2u;
  Draw(rc, control);
}
void CQV_KnobGUIExtended::DrawMouseOver(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || rc->GetDC() == nullptr || control == nullptr) return;
  Draw(rc, control);
}
void CQV_KnobGUIExtended::DrawPressed(IQVMemoryRC* rc, CQV_ControlBase* control) {
  DrawMouseOver(rc, control);
}

void CQV_KnobGUIExtended::SetAlpha(unsigned char a) {
  ext_->alpha = a;
  ext_->flags &= ~1u;
}
void CQV_KnobGUIExtended::SetTextColor(CQVColor c) {
  ext_->textColor = c;
  ext_->flags &= ~1u;
}
void CQV_KnobGUIExtended::SetTextOffset(CQVRect r) {
  ext_->textOffset = r;
  ext_->flags &= ~1u;
}
void CQV_KnobGUIExtended::SetTextFormat(unsigned int f) {
  ext_->textFormat = f;
  ext_->flags &= ~1u;
}

void CQV_KnobGUIExtended::SetIndicatorPicture(SmartPointer<CQV_DIB> p) {
  ReplacePicture(ext_->indicatorPicture, std::move(p));
  ext_->flags &= ~1u;
}
void CQV_KnobGUIExtended::SetRotatingPicture(SmartPointer<CQV_DIB> p) {
  ReplacePicture(ext_->rotatingPicture, std::move(p));
  ext_->flags &= ~1u;
}

bool CQV_KnobGUIExtended::SetImage(int index, CQV_DIB* source, const plat::Rect* part,
                                   CQV_ControlBase* control) {
  if (index == 0) {
    const bool ok = CQV_KnobGUIBase::SetImage(0, source, part, control);
    if (ok) ext_->flags &= ~1u;
    return ok;
  }
  if (index != 1 && index != 2) return false;
  SmartPointer<CQV_DIB> copy;
  if (!CopyPart(source, part, control, &copy)) return false;
  if (index == 1)
    SetIndicatorPicture(std::move(copy));
  else
    SetRotatingPicture(std::move(copy));
  return true;
}

void CQV_KnobGUIExtended::OnPropertyChanged(CQV_Sender*, int32_t id) {
  if (id == QVPROP_KNOB_POSITION) ext_->flags &= ~1u;
}

bool CQV_KnobGUIExtended::Centre(plat::Point* out) const {
  const CQVPoint pivot = data().pivot;
  if (pivot.x != 0) {
    *out = {pivot.x, pivot.y};
    return data().knobPicture && data().knobPicture->GetBits() != nullptr;
  }
  const CQV_DIB* k = data().knobPicture.get();
  if (k == nullptr || k->GetBits() == nullptr) return false;
  *out = {k->GetWidth() / 2, k->GetAbsHeight() / 2};
  return true;
}

void CQV_KnobGUIExtended::SetStartAngle(float angle) {
  const CQV_DIB* k = data().knobPicture.get();
  if (k == nullptr || k->GetBits() == nullptr) return;
  plat::Point c;
  if (!Centre(&c)) return;
  QVPointF out;
  RotatePoint(out, {static_cast<float>(c.x), static_cast<float>(c.y)},
              {static_cast<float>(c.x), static_cast<float>(k->GetAbsHeight())}, angle);
  ext_->startPoint = {static_cast<int>(roundHalfAway(out.x)),
                      static_cast<int>(roundHalfAway(out.y))};
  ext_->flags &= ~1u;
}

void CQV_KnobGUIExtended::Draw(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (ext_->flags & 1u) return;
  plat::HDC dc = rc->GetDC();
  const float angle = KnobAngle(control);
  const CQV_DIB* knobPic = data().knobPicture.get();
  if (knobPic != nullptr && knobPic->GetBits() != nullptr) knobPic->Draw(dc, 0, 0, plat::SRCCOPY);
  plat::Point c;
  if (Centre(&c)) {
    const CQVSize<int> size = control->GetSize();
    const CQV_DIB* ind = ext_->indicatorPicture.get();
    if (ind != nullptr && ind->GetBits() != nullptr) {
      const int ix = c.x - ind->GetWidth() / 2, iy = c.y - ind->GetAbsHeight() / 2;
      // Centre, start, up to four corners and the end.
      plat::Point poly[7];
      int n = 0;
      poly[n++] = c;
      if (ext_->startPoint.x != 0) poly[n++] = ext_->startPoint;
      if (angle > 45) poly[n++] = {0, size.cy};
      if (angle > 135) poly[n++] = {0, 0};
      if (angle > 225) poly[n++] = {size.cx, 0};
      if (angle > 315) poly[n++] = {size.cx, size.cy};
      QVPointF end;
      RotatePoint(end, {static_cast<float>(c.x), static_cast<float>(c.y)},
                  {static_cast<float>(c.x), static_cast<float>(size.cy)},
                  angle * 3.1415927f * 0.0055555557f);
      poly[n++] = {static_cast<int>(roundHalfAway(end.x)), static_cast<int>(roundHalfAway(end.y))};
      plat::HRGN region = plat::CreatePolygonRgn(poly, n, plat::WINDING);
      if (region != nullptr) {
        plat::SelectClipRgn(dc, region);
        ind->Draw(dc, ix, iy, plat::SRCCOPY);
        plat::SelectClipRgn(dc, nullptr);
        plat::DeleteObject(region);
      }
    }
    const CQV_DIB* rot = ext_->rotatingPicture.get();
    if (rot != nullptr && rot->GetBits() != nullptr) {
      const int f = std::max(rot->GetWidth(), rot->GetAbsHeight());
      CQV_DIB& scratch = rotated_;
      plat::ImageView view;
      bool ready = false;
      if (scratch.GetBits() != nullptr && scratch.GetWidth() == f && scratch.GetAbsHeight() == f &&
          scratch.GetBitCount() == rot->GetBitCount() && scratch.FillImageHeader(&view)) {
        // The rotation leaves the corners it does not reach: they start clear.
        for (int y = 0; y < view.height; ++y)
          std::memset(view.pixel(0, y), 0, static_cast<size_t>(view.width) * view.channels);
        ready = true;
      } else {
        scratch.Free();
        ready = scratch.Create(f, f, rot->GetBitCount(), 0);
      }
      if (ready && scratch.RotateFrom(*rot, f / 2.0f, f / 2.0f, angle))
        scratch.Draw(dc, c.x - rot->GetWidth() / 2, c.y - rot->GetAbsHeight() / 2, plat::SRCCOPY);
    }
  }
  ext_->flags |= 1u;
}

#include "RIRIDLibraries/ririd/Source/CQV_FaderGUIBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/GdiObjects.h"

namespace {

constexpr uint32_t kUpToDate = 1;

CQV_Fader* asFader(CQV_ControlBase* control) { return dynamic_cast<CQV_Fader*>(control); }

plat::ColorRef colorRef(const CQVColor& c) { return CQV_ControlGUIBase::ToColorRef(c); }

// Rows top..top+rows of a picture, in the drawing operations' coordinates
// (counted from the bottom row).
int rowsFromBottom(const CQV_DIB& dib, int top, int rows) {
  return dib.GetAbsHeight() - top - rows;
}

}  // namespace

QVFaderLookData::QVFaderLookData()
    : colors{{13, 13, 128, 255},
             {50, 50, 50, 255},
             {50, 50, 50, 255},
             {240, 13, 13, 255},
             {190, 190, 190, 255}},
      thumbStyle(new tagsQVFThumbStyle{false, 0, 1, 0}),
      backgroundOptions(new tagsRIRIDGenericOptions),
      thumbOptions(new tagsRIRIDGenericOptions) {
  tagsRIRIDGenericOptions& b = *backgroundOptions;
  b.type = QVF_GENERIC_HORIZONTAL;
  b.borders = {10, 0, 10, 0};
  b.left = 4;
  b.top = 2;
  b.right = 4;
  b.bottom = 2;
  b.center = 1;
  b.quality = 1;
}

#define QVF_PROP(name) name(&self_, &Self::Get##name, &Self::Set##name)

CQV_FaderGUIBase::CQV_FaderGUIBase()
    : QVF_PROP(ThumbPixel),
      QVF_PROP(TravelMax),
      QVF_PROP(TravelMin),
      QVF_PROP(DefaultPixel),
      QVF_PROP(ThumbSize),
      QVF_PROP(ThumbRect),
      QVF_PROP(ThumbMarginRect),
      QVF_PROP(ThumbPercent),
      QVF_PROP(ThumbStyleRecord),
      QVF_PROP(Color0),
      QVF_PROP(Color1),
      QVF_PROP(Color2),
      QVF_PROP(Color3),
      QVF_PROP(Color4),
      QVF_PROP(Image0),
      QVF_PROP(Image1),
      QVF_PROP(Image2),
      QVF_PROP(Image3),
      QVF_PROP(Image4),
      QVF_PROP(Image5),
      QVF_PROP(Image6),
      QVF_PROP(Image7),
      QVF_PROP(BackgroundOptions),
      QVF_PROP(ThumbOptions),
      QVF_PROP(IndicatorOptions),
      data_(new QVFaderLookData) {
  self_ = this;
}

#undef QVF_PROP

CQV_FaderGUIBase::~CQV_FaderGUIBase() {
  data_ = SmartPointer<QVFaderLookData>();
  self_ = nullptr;
}

void CQV_FaderGUIBase::markDirty() {
  if (data()) data()->stateBits &= ~kUpToDate;
}

void CQV_FaderGUIBase::Invalidate(CQV_ControlBase*) { markDirty(); }
bool CQV_FaderGUIBase::IsValid() const { return data() && (data()->stateBits & kUpToDate) != 0; }
unsigned char CQV_FaderGUIBase::GetAlpha() const { return data() ? data()->alpha : 0; }
void CQV_FaderGUIBase::SetAlpha(unsigned char alpha) {
  if (!data()) return;
  data()->alpha = alpha;
  markDirty();
}
void CQV_FaderGUIBase::SetTextColor(CQVColor color) {
  if (data()) data()->colors[0] = color;
}
CQVRect CQV_FaderGUIBase::GetTextOffset() const {
  if (!data()) return {};
  const plat::Rect& r = data()->textOffset;
  return {r.left, r.top, r.right, r.bottom};
}
void CQV_FaderGUIBase::SetTextOffset(CQVRect o) {
  if (!data()) return;
  data()->textOffset = {o.left, o.top, o.right, o.bottom};
  markDirty();
}
unsigned int CQV_FaderGUIBase::GetTextFormat() const { return data() ? data()->textFormat : 0; }
void CQV_FaderGUIBase::SetTextFormat(unsigned int format) {
  if (!data()) return;
  data()->textFormat = format;
  markDirty();
}

long CQV_FaderGUIBase::GetThumbPixel() const { return data() ? data()->thumbPixel : 0; }
void CQV_FaderGUIBase::SetThumbPixel(long v) {
  if (!data()) return;
  data()->thumbPixel = static_cast<int32_t>(v);
  markDirty();
}
long CQV_FaderGUIBase::GetTravelMax() const { return data() ? data()->travelMax : 0; }
void CQV_FaderGUIBase::SetTravelMax(long v) {
  if (data()) data()->travelMax = static_cast<int32_t>(v);
}
long CQV_FaderGUIBase::GetTravelMin() const { return data() ? data()->travelMin : 0; }
void CQV_FaderGUIBase::SetTravelMin(long v) {
  if (data()) data()->travelMin = static_cast<int32_t>(v);
}
long CQV_FaderGUIBase::GetDefaultPixel() const { return data() ? data()->defaultPixel : 0; }
void CQV_FaderGUIBase::SetDefaultPixel(long v) {
  if (data()) data()->defaultPixel = static_cast<int32_t>(v);
}
CQVSize<int> CQV_FaderGUIBase::GetThumbSize() const {
  if (!data()) return {};
  return {data()->thumbWidth, data()->thumbHeight};
}
void CQV_FaderGUIBase::SetThumbSize(CQVSize<int> s) {
  if (!data()) return;
  data()->thumbWidth = s.cx;
  data()->thumbHeight = s.cy;
  markDirty();
}
CQVRect CQV_FaderGUIBase::GetThumbRect() const {
  if (!data()) return {};
  const plat::Rect& r = data()->thumbRect;
  return {r.left, r.top, r.right, r.bottom};
}
void CQV_FaderGUIBase::SetThumbRect(CQVRect r) {
  if (!data()) return;
  data()->thumbRect = {r.left, r.top, r.right, r.bottom};
  markDirty();
}
CQVRect CQV_FaderGUIBase::GetThumbMarginRect() const {
  if (!data()) return {};
  const plat::Rect& r = data()->thumbMargins;
  return {r.left, r.top, r.right, r.bottom};
}
void CQV_FaderGUIBase::SetThumbMarginRect(CQVRect r) {
  if (!data()) return;
  data()->thumbMargins = {r.left, r.top, r.right, r.bottom};
  markDirty();
}
float CQV_FaderGUIBase::GetThumbPercent() const { return data() ? data()->thumbPercent : -1.0f; }
void CQV_FaderGUIBase::SetThumbPercent(float p) {
  if (!data()) return;
  data()->thumbPercent = p;
  markDirty();
}
SmartPointer<tagsQVFThumbStyle> CQV_FaderGUIBase::GetThumbStyleRecord() const {
  return data() ? data()->thumbStyle : SmartPointer<tagsQVFThumbStyle>();
}
void CQV_FaderGUIBase::SetThumbStyleRecord(SmartPointer<tagsQVFThumbStyle> s) {
  if (!data()) return;
  data()->thumbStyle = s;
  markDirty();
}
CQVColor CQV_FaderGUIBase::GetColorAt(int i) const {
  if (!data() || i < 0 || i >= static_cast<int>(data()->colors.size())) return {};
  return data()->colors[static_cast<size_t>(i)];
}
void CQV_FaderGUIBase::SetColorAt(int i, CQVColor c) {
  if (!data() || i < 0 || i >= static_cast<int>(data()->colors.size())) return;
  data()->colors[static_cast<size_t>(i)] = c;
  markDirty();
}
SmartPointer<CQV_DIB> CQV_FaderGUIBase::GetImageAt(int i) const {
  if (!data() || i < 0 || i > 7) return {};
  return data()->pictures[i];
}
// The replaced picture is only released here: its pixels go with the last
// reference, so a copy someone else holds stays whole.
void CQV_FaderGUIBase::SetImageAt(int i, SmartPointer<CQV_DIB> p) {
  if (!data() || i < 0 || i > 7) return;
  data()->pictures[i] = p;
  markDirty();
}
SmartPointer<tagsRIRIDGenericOptions> CQV_FaderGUIBase::GetBackgroundOptions() const {
  return data() ? data()->backgroundOptions : SmartPointer<tagsRIRIDGenericOptions>();
}
void CQV_FaderGUIBase::SetBackgroundOptions(SmartPointer<tagsRIRIDGenericOptions> o) {
  if (!data()) return;
  data()->backgroundOptions = o;
  markDirty();
}
SmartPointer<tagsRIRIDGenericOptions> CQV_FaderGUIBase::GetThumbOptions() const {
  return data() ? data()->thumbOptions : SmartPointer<tagsRIRIDGenericOptions>();
}
void CQV_FaderGUIBase::SetThumbOptions(SmartPointer<tagsRIRIDGenericOptions> o) {
  if (!data()) return;
  data()->thumbOptions = o;
  markDirty();
}
SmartPointer<tagsRIRIDGenericOptions> CQV_FaderGUIBase::GetIndicatorOptions() const {
  return data() ? data()->indicatorOptions : SmartPointer<tagsRIRIDGenericOptions>();
}
void CQV_FaderGUIBase::SetIndicatorOptions(SmartPointer<tagsRIRIDGenericOptions> o) {
  if (!data()) return;
  data()->indicatorOptions = o;
  markDirty();
}

void CQV_FaderGUIBase::LayoutTravel(CQV_ControlBase* control) {
  const CQV_Fader* f = asFader(control);
  if (!data() || f == nullptr) return;
  QVFaderLookData& d = *data();
  const CQVSize<int> size = control->GetSize();
  const uint32_t style = f->GetStyle();
  const bool h = (style & QVF_HORIZONTAL) != 0;
  if ((style & (QVF_SMALLCONTROL | QVF_SMART_CONTROL)) != 0) {
    d.travelMax = h ? size.cx : size.cy;
    d.travelMin = 0;
  } else if (h) {
    d.travelMax = size.cx - (d.thumbWidth + 1) / 2 - d.thumbMargins.right;
    d.travelMin = d.thumbWidth / 2 + d.thumbMargins.left;
  } else {
    d.travelMax = size.cy - (d.thumbHeight + 1) / 2 - d.thumbMargins.bottom;
    d.travelMin = d.thumbHeight / 2 + d.thumbMargins.top;
  }
}

int CQV_FaderGUIBase::ValueToPixel(int v, const CQV_Fader* f) const {
  if (!data() || f == nullptr) return 0;
  const QVFaderLookData& d = *data();
  const int mn = f->GetMin(), mx = f->GetMax();
  if (mx == mn) return d.travelMax;
  const double travel = static_cast<double>(d.travelMax) - d.travelMin;
  const double range = static_cast<double>(mx) - mn;
  if ((f->GetStyle() & QVF_HORIZONTAL) != 0)
    return static_cast<int>(std::trunc(travel / range * (static_cast<double>(v) - mn))) +
           d.travelMin;
  return d.travelMax -
         static_cast<int>(std::trunc((static_cast<double>(v) - mn) * (travel / range)));
}

void CQV_FaderGUIBase::LayoutThumb(const plat::Rect* client, CQV_ControlBase* control) {
  const CQV_Fader* f = asFader(control);
  if (!data() || f == nullptr || client == nullptr) return;
  QVFaderLookData& d = *data();
  const uint32_t style = f->GetStyle();
  if ((style & (QVF_SMALLCONTROL | QVF_SMART_CONTROL)) != 0) {
    d.thumbRect = {0, 0, 0, 0};
    return;
  }
  plat::Rect r = *client;
  const int cx = client->right - client->left, cy = client->bottom - client->top;
  if ((style & QVF_HORIZONTAL) != 0) {
    r.left += d.thumbPixel - d.thumbWidth / 2;
    r.top += (cy - d.thumbHeight) / 2;
  } else {
    r.left += (cx - d.thumbWidth) / 2;
    r.top += d.thumbPixel - d.thumbHeight / 2;
  }
  r.right = r.left + d.thumbWidth;
  r.bottom = r.top + d.thumbHeight;
  d.thumbRect = r;
}

bool CQV_FaderGUIBase::HitTestThumb(const plat::Point* p, CQV_ControlBase* control) const {
  const CQV_Fader* f = asFader(control);
  if (!data() || f == nullptr || p == nullptr) return false;
  const plat::Rect& r = data()->thumbRect;
  if (plat::PtInRect(r, *p)) return true;
  plat::Rect grown = r;
  if ((f->GetStyle() & QVF_HORIZONTAL) != 0) {
    if (r.right - r.left >= 7) return false;
    grown.left -= 3;
    grown.right += 3;
  } else {
    if (r.bottom - r.top >= 7) return false;
    grown.top -= 3;
    grown.bottom += 3;
  }
  return plat::PtInRect(grown, *p);
}

bool CQV_FaderGUIBase::PageDirection(const plat::Point* p, int* step,
                                     CQV_ControlBase* control) const {
  const CQV_Fader* f = asFader(control);
  if (!data() || f == nullptr || p == nullptr || step == nullptr) return false;
  const QVFaderLookData& d = *data();
  if ((f->GetStyle() & QVF_HORIZONTAL) != 0) {
    const int h = d.thumbWidth / 2;
    if (p->x > d.thumbPixel + h) return true;
    if (p->x < d.thumbPixel - h) {
      *step = -*step;
      return true;
    }
    return false;
  }
  const int h = d.thumbHeight / 2;
  if (p->y > d.thumbPixel + h) {
    *step = -*step;
    return true;
  }
  return p->y < d.thumbPixel - h;
}

void CQV_FaderGUIBase::SetThumbMargins(const plat::Rect* m, CQV_ControlBase* control) {
  const CQV_Fader* f = asFader(control);
  if (!data() || f == nullptr || m == nullptr) return;
  SetThumbMarginRect({m->left, m->top, m->right, m->bottom});
  if ((f->GetStyle() & QVF_GADGETFADER) == 0) return;
  QVFaderLookData& d = *data();
  const CQVSize<int> size = control->GetSize();
  if ((f->GetStyle() & QVF_HORIZONTAL) != 0)
    d.thumbWidth = std::min(d.thumbWidth, size.cx - m->right - m->left);
  else
    d.thumbHeight = std::min(d.thumbHeight, size.cy - m->bottom - m->top);
}

void CQV_FaderGUIBase::SetThumbProportion(float percent, CQV_ControlBase* control) {
  const CQV_Fader* f = asFader(control);
  if (!data() || f == nullptr || (f->GetStyle() & QVF_GADGETFADER) == 0) return;
  if (!(percent >= 0.0f)) percent = 0.0f;  // NaN too
  percent = std::min(percent, 100.0f);
  QVFaderLookData& d = *data();
  d.thumbPercent = percent;
  const CQVSize<int> size = control->GetSize();
  const plat::Rect& m = d.thumbMargins;
  const CQV_DIB* thumb = d.pictures[2].get();
  if ((f->GetStyle() & QVF_HORIZONTAL) != 0) {
    d.thumbWidth = std::max(10, static_cast<int>(percent * (size.cx - m.right - m.left) * 0.01));
    d.thumbHeight = thumb && thumb->GetHeader() && thumb->GetAbsHeight() != 0
                        ? thumb->GetAbsHeight()
                        : size.cy - m.bottom - m.top;
  } else {
    d.thumbHeight = std::max(10, static_cast<int>(percent * (size.cy - m.bottom - m.top) * 0.01));
    d.thumbWidth = thumb && thumb->GetHeader() && thumb->GetWidth() > 0
                       ? thumb->GetWidth()
                       : size.cx - m.right - m.left;
  }
  markDirty();
}

void CQV_FaderGUIBase::OnPropertyChanged(CQV_Sender* sender, int32_t id) {
  if (!data()) return;
  if (id == QVFPROP_POSITION && sender != nullptr) {
    const CQV_Fader* f = asFader(static_cast<CQV_ControlBase*>(sender->m_pSource));
    if (f != nullptr) SetThumbPixel(ValueToPixel(f->GetPos(), f));
  }
  if (id == QVPROP_STATE || id == QVFPROP_POSITION) markDirty();
}

bool CQV_FaderGUIBase::SetImage(int index, const CQV_DIB* source, const plat::Rect* part,
                                CQV_ControlBase* control) {
  const CQV_Fader* f = asFader(control);
  if (!data() || control == nullptr || index < 0 || index > 7) return false;
  QVFaderLookData& d = *data();
  plat::Rect rect = part != nullptr ? *part : d.sourceParts[index];
  if (source != nullptr) {
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
    if (rect.right <= rect.left || rect.bottom <= rect.top || rect.left < 0 || rect.top < 0 ||
        rect.right > source->GetWidth() || rect.bottom > source->GetAbsHeight())
      return false;
    d.sourceParts[index] = rect;
  }
  // No picture, or one that could not be cut, is a failure the caller sees;
  // the old picture stays.
  if (source == nullptr || source->GetHeader() == nullptr) return false;
  const uint32_t style = f != nullptr ? f->GetStyle() : 0;
  bool generate = false;
  if (index == 0)
    generate = (style & QVF_GENERIC_GRAPHICS) != 0;
  else if (index >= 2)
    generate = (style & QVF_GENERIC_GRAPHICS) != 0 && (style & QVF_GADGETFADER) != 0;
  SmartPointer<CQV_DIB> picture(new CQV_DIB);
  const bool ok = generate ? GenerateBackground(picture.get(), source, &rect, control)
                           : picture->LoadFromDIB(source, &rect);
  if (!ok || picture->GetHeader() == nullptr) return false;
  SetImageAt(index, picture);
  if (index == 2 && picture->GetBits() != nullptr) {
    d.thumbWidth = picture->GetWidth();
    d.thumbHeight = picture->GetAbsHeight();
  }
  return true;
}

bool CQV_FaderGUIBase::GenerateBackground(CQV_DIB* dst, const CQV_DIB* src, const plat::Rect* part,
                                          CQV_ControlBase* control) const {
  const CQV_Fader* f = asFader(control);
  if (!data() || f == nullptr || dst == nullptr || src == nullptr || part == nullptr) return false;
  const uint32_t style = f->GetStyle();
  if ((style & QVF_GENERIC_GRAPHICS) == 0) return false;
  const tagsRIRIDGenericOptions* o = data()->backgroundOptions.get();
  if (o == nullptr) return false;
  const CQVSize<int> size = control->GetSize();
  const int H = size.cy, W = size.cx;
  const plat::Rect B = o->borders;
  const int l = part->left, t = part->top, r = part->right, b = part->bottom;
  dst->Free();
  const int bits = src->GetBitCount();
  switch (o->type) {
    case QVF_GENERIC_VERTICAL:
    case QVF_GENERIC_VDEFAULT: {
      const int midH = H - B.bottom - B.top;
      if (r - l <= 0 || H <= 0 || midH < 0) return false;
      const plat::Rect topCap{l, t, r, t + B.top}, bottomCap{l, b - B.bottom, r, b};
      const plat::Rect row{l, t + B.top, r, t + B.top + 1};
      if (!dst->Create(r - l, H, bits, 0)) return false;
      auto place = [&](const plat::Rect& from, int y, int height) {
        if (height <= 0 || from.bottom <= from.top) return;
        CQV_DIB piece;
        if (piece.LoadFromDIBScaled(src, &from, r - l, height, 4, 1)) piece.CopyTo(*dst, 0, y);
      };
      place(row, B.top, midH);
      if (o->type == QVF_GENERIC_VDEFAULT && B.right > 0 && f->GetMax() != f->GetMin()) {
        // The default piece stands where the default lies between the caps
        // (maximum at the top); the row under the top cap fills above it,
        // the row over the bottom cap below it.
        const int piece = std::min(B.right, std::max(0, midH));
        const double share = (static_cast<double>(f->GetDefault()) - f->GetMin()) /
                             (static_cast<double>(f->GetMax()) - f->GetMin());
        const int y =
            B.top + static_cast<int>((1.0 - std::clamp(share, 0.0, 1.0)) * (midH - piece));
        place(row, B.top, y - B.top);
        place({l, b - B.bottom - 1, r, b - B.bottom}, y + piece, H - B.bottom - (y + piece));
        place({l, t + B.left, r, t + B.left + B.right}, y, piece);
      }
      place(topCap, 0, B.top);
      place(bottomCap, H - B.bottom, B.bottom);
      return true;
    }
    case QVF_GENERIC_HORIZONTAL: {
      const int midW = W - B.right - B.left;
      if (b - t <= 0 || W <= 0 || midW < 0) return false;
      if (!dst->Create(W, b - t, bits, 0)) return false;
      auto place = [&](const plat::Rect& from, int x, int width) {
        if (width <= 0 || from.right <= from.left) return;
        CQV_DIB piece;
        if (piece.LoadFromDIBScaled(src, &from, width, b - t, 2, 1)) piece.CopyTo(*dst, x, 0);
      };
      place({l + B.left, t, l + B.left + 1, b}, B.left, midW);
      place({l, t, l + B.left, b}, 0, B.left);
      place({r - B.right, t, r, b}, W - B.right, B.right);
      return true;
    }
    case QVF_GENERIC_GENERATE:
    case QVF_GENERIC_GENERATETILED: {
      const bool h = (style & QVF_HORIZONTAL) != 0;
      const bool fromPicture = (style & QVF_BACKBITMAPSIZE) != 0;
      const int width = !h && fromPicture ? r - l : W;
      const int height = h && fromPicture ? b - t : H;
      const int borders[4] = {B.left, B.top, B.right, B.bottom};
      const int edges[4] = {o->left, o->top, o->right, o->bottom};
      const int flags = o->type == QVF_GENERIC_GENERATE ? o->center : 6;
      return dst->LoadFromDIBNineSlice(src, part, borders, width, height, flags, edges, o->quality);
    }
    default:
      return false;
  }
}

void CQV_FaderGUIBase::Render(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (!data() || rc == nullptr || control == nullptr || IsValid()) return;
  plat::HDC dc = rc->GetDC();
  CQV_Fader* f = asFader(control);
  if (dc == nullptr || f == nullptr) return;
  const CQVSize<int> size = control->GetSize();
  const plat::Rect client{0, 0, size.cx, size.cy};
  LayoutTravel(control);
  SetThumbPixel(ValueToPixel(f->GetPos(), f));
  SetDefaultPixel(ValueToPixel(f->GetDefault(), f));
  LayoutThumb(&client, control);
  DrawBackground(dc, client, *f);
  const uint32_t state = f->GetState();
  if ((f->GetStyle() & QVF_POSITIONINDICATOR) != 0 && (state & QVF_STATE_ENABLED) != 0)
    DrawPositionIndicator(dc, client, *f);
  if ((state & QVF_STATE_THUMB_SHOWN) != 0) DrawThumb(dc, client, *f);
  data()->stateBits |= kUpToDate;
}

void CQV_FaderGUIBase::DrawBackground(plat::HDC dc, const plat::Rect& c, const CQV_Fader& f) {
  QVFaderLookData& d = *data();
  const uint32_t style = f.GetStyle();
  const bool h = (style & QVF_HORIZONTAL) != 0;
  if ((style & QVF_SMALLCONTROL) == 0) {
    if ((style & QVF_WINDOWSBKG) != 0) {
      dc->fillSolidRect(c, plat::GetSysColor(plat::COLOR_BTNFACE));
      auto line = [&](int x0, int y0, int x1, int y1, int color) {
        plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, plat::GetSysColor(color));
        plat::HGDIOBJ old = plat::SelectObject(dc, pen);
        plat::MoveToEx(dc, x0, y0, nullptr);
        plat::LineTo(dc, x1, y1);
        plat::SelectObject(dc, old);
        plat::DeleteObject(pen);
      };
      if (h) {
        const int y = c.top + (c.bottom - c.top) / 2 - 1;
        line(c.left, y, c.right, y, plat::COLOR_BTNSHADOW);
        line(c.left, y + 1, c.right, y + 1, plat::COLOR_BTNHIGHLIGHT);
      } else {
        const int x = c.left + (c.right - c.left) / 2 - 1;
        line(x, c.top, x, c.bottom, plat::COLOR_BTNSHADOW);
        line(x + 1, c.top, x + 1, c.bottom, plat::COLOR_BTNHIGHLIGHT);
      }
    } else if (const CQV_DIB* bk = d.pictures[0].get(); bk && bk->GetHeader()) {
      const tagsRIRIDGenericOptions* o = d.backgroundOptions.get();
      if ((style & QVF_GENERIC_DRAWING) != 0 && o != nullptr) {
        tagsRIRIDGenericOptions copy = *o;
        copy.source = {};
        bk->DrawWithParams(dc, &c, copy);
      } else {
        bk->DrawStretched(dc, c.left, c.top, c.right - c.left, c.bottom - c.top, 0, 0,
                          bk->GetWidth(), bk->GetAbsHeight(), plat::SRCCOPY);
      }
    }
  } else if (h) {
    const int hh = c.bottom - c.top, w = c.right - c.left, tp = d.thumbPixel;
    const plat::ColorRef border =
        colorRef(d.colors[tp < 2 && (style & QVF_HILITE_ZERO) != 0 ? 3 : 2]);
    const bool atDefault = f.GetPos() == f.GetDefault();
    auto fill = [&](int x, int y, int cx, int cy, plat::ColorRef color) {
      if (cx > 0 && cy > 0) dc->fillSolidRect({x, y, x + cx, y + cy}, color);
    };
    fill(c.left, c.top, w - 1, 1, border);
    fill(c.left, c.top + 1, tp - c.left, hh - 2, colorRef(d.colors[atDefault ? 1 : 0]));
    fill(tp, c.top + 1, c.right - tp, hh - 2, colorRef(d.colors[4]));
    fill(c.left, c.top + hh - 1, w - 1, 1, border);
    fill(c.left, c.top, 1, hh, border);
    fill(c.right - 1, c.top, 1, hh, border);
    if (!atDefault && tp != 0) fill(tp, c.top, 1, hh, border);
  }
  if (const CQV_DIB* marker = d.pictures[1].get(); marker && marker->GetHeader()) {
    const int mw = marker->GetWidth(), mh = marker->GetAbsHeight();
    if (h)
      marker->Draw(dc, d.defaultPixel + c.left - (mw + 1) / 2, c.top + (c.bottom - mh - c.top) / 2);
    else
      marker->Draw(dc, c.left + (c.right - mw - c.left) / 2, d.defaultPixel + c.top - (mh + 1) / 2);
  }
}

void CQV_FaderGUIBase::DrawPositionIndicator(plat::HDC dc, const plat::Rect& c,
                                             const CQV_Fader& f) {
  QVFaderLookData& d = *data();
  const CQV_DIB* pic = d.pictures[6].get();
  if (pic == nullptr || pic->GetHeader() == nullptr) return;
  const uint32_t style = f.GetStyle();
  plat::Rect area = c;
  if ((style & QVF_HORIZONTAL) != 0)
    area.right = std::min(c.right, d.thumbRect.right);
  else
    area.top = std::max(c.top, d.thumbRect.top);
  if (area.right <= area.left || area.bottom <= area.top) return;
  const tagsRIRIDGenericOptions* o = d.indicatorOptions.get();
  if ((style & QVF_GENERIC_DRAWING) != 0 && o != nullptr) {
    tagsRIRIDGenericOptions copy = *o;
    copy.source = {};
    CQVDCLayer& layer = indicatorLayer_;
    if (layer.GetDC() == nullptr || !layer.IsValid() || !(layer.GetRect() == c))
      layer.CreateFromDCSize(dc, c, 255);
    else
      plat::BitBlt(layer.GetDC(), 0, 0, c.right, c.bottom, dc, 0, 0, plat::SRCCOPY);
    if (layer.GetDC() == nullptr) return;
    pic->DrawWithParams(layer.GetDC(), &c, copy);
    const int w = area.right - area.left, hgt = area.bottom - area.top;
    if (pic->HasAlpha()) {
      plat::BlendFunction bf;
      bf.SourceConstantAlpha = 255;
      bf.AlphaFormat = plat::AC_SRC_ALPHA;
      plat::AlphaBlend(dc, area.left, area.top, w, hgt, layer.GetDC(), area.left, area.top, w, hgt,
                       bf);
    } else {
      plat::BitBlt(dc, area.left, area.top, w, hgt, layer.GetDC(), area.left, area.top,
                   plat::SRCCOPY);
    }
    return;
  }
  pic->DrawStretched(dc, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     area.left, area.top, area.right - area.left, area.bottom - area.top,
                     plat::SRCCOPY);
}

void CQV_FaderGUIBase::DrawThumb(plat::HDC dc, const plat::Rect& c, const CQV_Fader& f) {
  QVFaderLookData& d = *data();
  const uint32_t style = f.GetStyle();
  const plat::Rect& tr = d.thumbRect;
  const bool keyed = (style & QVF_TRANSPARENT_THUMB) != 0;
  // Spring mode: the thumb in three pieces, the pulled cap left out.
  SmartPointer<ternFaderState> spring = f.GetSpringState();
  if (spring && (style & QVF_TERN_FADER) != 0) {
    const ternFaderState& s = *spring;
    if (!(s.active && s.side) && s.leftCap.GetHeader())
      s.leftCap.Draw(dc, tr.left, tr.top, plat::SRCCOPY);
    if (s.middle.GetHeader()) s.middle.Draw(dc, tr.left + s.capWidths.left, tr.top, plat::SRCCOPY);
    if (!(s.active && !s.side) && s.rightCap.GetHeader())
      s.rightCap.Draw(dc, tr.right - s.capWidths.right, tr.top, plat::SRCCOPY);
    return;
  }
  if ((f.GetState() & QVF_STATE_THUMB_SHOWN) == 0) return;
  auto has = [&](int i) { return d.pictures[i] && d.pictures[i]->GetHeader() != nullptr; };
  const int tw = tr.right - tr.left, th = tr.bottom - tr.top;
  if ((style & QVF_SMALLCONTROL) != 0) {
    // A small bar has no thumb: its bar shows the position.
  } else if ((style & (QVF_SMART_CONTROL | QVF_GADGETFADER)) == 0) {
    if ((style & QVF_DISABLE_USERINPUT) != 0 && has(5)) {
      d.pictures[5]->DrawMagentaKeyed(dc, tr.left, tr.top);
    } else if ((f.GetState() & QVF_STATE_HILITE_THUMB) != 0) {
      if (has(4)) d.pictures[4]->Draw(dc, tr.left, tr.top, plat::SRCCOPY);
    } else if (f.GetPos() == f.GetDefault() && has(3)) {
      const CQV_DIB& p = *d.pictures[3];
      if (keyed)
        p.DrawTransparentPart(dc, tr.left, tr.top, 0, 0, std::min(tw, p.GetWidth()),
                              std::min(th, p.GetAbsHeight()), QVDIB_MAGENTA);
      else
        p.DrawCopy(dc, tr.left, tr.top, tw, th, 0, rowsFromBottom(p, 0, th));
    } else if (has(2)) {
      // At the default without a picture of its own the ordinary thumb
      // stands in, so the thumb never vanishes.
      const CQV_DIB& p = *d.pictures[2];
      if (keyed)
        p.DrawTransparentPart(dc, tr.left, tr.top, 0, 0, p.GetWidth(), p.GetAbsHeight(),
                              QVDIB_MAGENTA);
      else
        p.Draw(dc, tr.left, tr.top, plat::SRCCOPY);
    }
  } else if ((style & QVF_GADGETFADER) != 0 && has(2)) {
    const CQV_DIB& p = *d.pictures[2];
    const tagsRIRIDGenericOptions* o = d.thumbOptions.get();
    if ((style & QVF_GENERIC_DRAWING) != 0 && o != nullptr) {
      tagsRIRIDGenericOptions copy = *o;
      copy.flags = (copy.flags & ~1u) | (keyed ? 1u : 0u);
      if (keyed) copy.transparency = QVDIB_MAGENTA;
      copy.source = {};
      p.DrawWithParams(dc, &tr, copy);
    } else {
      const int pw = p.GetWidth(), ph = p.GetAbsHeight();
      auto part = [&](int x, int y, int xSrc, int yTop, int cx, int cy) {
        if (cx <= 0 || cy <= 0) return;
        if (keyed)
          p.DrawTransparentPart(dc, x, y, xSrc, rowsFromBottom(p, yTop, cy), cx, cy, QVDIB_MAGENTA);
        else
          p.DrawCopy(dc, x, y, cx, cy, xSrc, rowsFromBottom(p, yTop, cy));
      };
      if ((style & QVF_HORIZONTAL) != 0) {
        const int a = std::min(tw / 2, pw), b = std::min(tw - tw / 2, pw);
        const int rows = std::min(th, ph);
        part(tr.left, tr.top, 0, 0, a, rows);
        part(tr.left + tw / 2, tr.top, pw - b, 0, b, rows);
      } else {
        const int a = std::min(th / 2, ph), b = std::min(th - th / 2, ph);
        const int cols = std::min(tw, pw);
        part(tr.left, tr.top, 0, 0, cols, a);
        part(tr.left, tr.top + th / 2, 0, ph - b, cols, b);
      }
    }
  }
  if ((style & (QVF_SMART_CONTROL | QVF_SMALLCONTROL)) == 0) {
    const tagsQVFThumbStyle* ts = d.thumbStyle.get();
    if (ts != nullptr && ts->enabled) {
      const int hgt = c.bottom - c.top, w = c.right - c.left;
      plat::HPEN pen = plat::CreatePen(ts->penStyle, ts->penWidth, ts->color);
      plat::HGDIOBJ oldPen = plat::SelectObject(dc, pen);
      plat::HGDIOBJ oldBrush =
          plat::SelectObject(dc, plat::GetStockObject(plat::StockObject::NullBrush));
      if ((style & QVF_HORIZONTAL) != 0)
        plat::Rectangle(dc, tr.left, c.top + (hgt - d.thumbHeight) / 2, tr.left + d.thumbWidth,
                        c.bottom - (hgt - d.thumbHeight) / 2);
      else
        plat::Rectangle(dc, c.left + (w - d.thumbWidth) / 2, tr.top,
                        c.right - (w - d.thumbWidth) / 2, tr.top + d.thumbHeight);
      plat::SelectObject(dc, oldBrush);
      plat::SelectObject(dc, oldPen);
      plat::DeleteObject(pen);
    }
    return;
  }
  // Smart control: the span between the default and the position.
  if ((style & QVF_SMALLCONTROL) != 0 || !has(2)) return;
  const CQV_DIB& p = *d.pictures[2];
  const int a = std::min(d.defaultPixel, d.thumbPixel), b = std::max(d.defaultPixel, d.thumbPixel);
  if (a == b) return;
  if ((style & QVF_HORIZONTAL) != 0)
    p.DrawCopy(dc, a, c.top, b - a, c.bottom - c.top, a,
               rowsFromBottom(p, c.top, c.bottom - c.top));
  else
    p.DrawCopy(dc, c.left, a, c.right - c.left, b - a, c.left, c.bottom - b);
}

// The look of the skinned fader (CQV_Fader): every visual value of a fader
// (pictures, colours, thumb size and margins, proportional thumb, thumb
// frame, generic drawing options), the fader's geometry (travel range in
// pixels, thumb pixel and rectangle, hit tests, the side of a page click)
// and the drawing of background, default marker, position indicator and
// thumb into the fader's render context.
//
// The fader creates and owns one look and registers it as a property-changed
// listener: a position change (id 18) moves the thumb pixel, a state or
// position change marks the drawing out of date. Render draws only when the
// drawing is out of date. Pictures are shared: replacing one releases this
// look's reference, and its pixels go with the last reference.
//
// Every operation does nothing (FALSE, 0) without a data record or with a
// null control. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlGUIBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"

class CQV_Fader;

// Generated background types (the background options' type).
constexpr std::int16_t QVF_GENERIC_NONE = 0, QVF_GENERIC_VERTICAL = 1, QVF_GENERIC_VDEFAULT = 2,
                       QVF_GENERIC_HORIZONTAL = 3, QVF_GENERIC_GENERATE = 4,
                       QVF_GENERIC_GENERATETILED = 5;

// The frame the thumb drawing adds.
struct tagsQVFThumbStyle {
  bool enabled = false;
  std::int32_t penStyle = 0;  // PS_*
  std::int32_t penWidth = 1;
  plat::ColorRef color = 0;
};

struct QVFaderLookData {
  QVFaderLookData();

  std::vector<CQVColor> colors;  // 0..4, see the constructor
  plat::Rect textOffset{};
  std::uint32_t textFormat = 0;
  std::uint8_t alpha = 255;
  std::uint32_t stateBits = 0;  // bit 0: the drawing is up to date
  std::int32_t thumbPixel = 0;  // the thumb's centre along the travel axis
  std::int32_t travelMax = 0, travelMin = 0;
  std::int32_t defaultPixel = 0;
  plat::Rect thumbRect{};
  plat::Rect thumbMargins{};
  std::int32_t thumbHeight = 0, thumbWidth = 0;
  float thumbPercent = -1.0f;
  SmartPointer<tagsQVFThumbStyle> thumbStyle;
  plat::Rect sourceParts[8]{};
  SmartPointer<CQV_DIB> pictures[8];
  SmartPointer<tagsRIRIDGenericOptions> backgroundOptions, thumbOptions, indicatorOptions;
};

// Registered by the fader with its look; nothing is ever sent to it.
class CQV_FaderGUIBaseListener : public CQV_Listener {};
class CQV_FaderGUIBaseListenerAccu : public CQV_ListenerAccu {};

class CQV_FaderGUIBase : public CQV_ControlGUIBase,
                         public CQV_FaderGUIBaseListenerAccu,
                         public CQVPropertyChangedListener {
 public:
  CQV_FaderGUIBase();
  ~CQV_FaderGUIBase() override;

  void Invalidate(CQV_ControlBase* control) override;
  bool IsValid() const override;
  void DrawNormal(IQVMemoryRC* rc, CQV_ControlBase* control) override { Render(rc, control); }
  void DrawDisabled(IQVMemoryRC* rc, CQV_ControlBase* control) override { Render(rc, control); }
  void DrawMouseOver(IQVMemoryRC* rc, CQV_ControlBase* control) override { Render(rc, control); }
  void DrawPressed(IQVMemoryRC* rc, CQV_ControlBase* control) override { Render(rc, control); }
  unsigned char GetAlpha() const override;
  void SetAlpha(unsigned char alpha) override;
  CQVColor GetTextColor() const override { return GetColor0(); }
  void SetTextColor(CQVColor color) override;
  CQVRect GetTextOffset() const override;
  void SetTextOffset(CQVRect offset) override;
  unsigned int GetTextFormat() const override;
  void SetTextFormat(unsigned int format) override;

  // The 25 properties' accessors.
  virtual long GetThumbPixel() const;
  virtual void SetThumbPixel(long v);
  virtual long GetTravelMax() const;
  virtual void SetTravelMax(long v);
  virtual long GetTravelMin() const;
  virtual void SetTravelMin(long v);
  virtual long GetDefaultPixel() const;
  virtual void SetDefaultPixel(long v);
  virtual CQVSize<int> GetThumbSize() const;
  virtual void SetThumbSize(CQVSize<int> s);
  virtual CQVRect GetThumbRect() const;
  virtual void SetThumbRect(CQVRect r);
  virtual CQVRect GetThumbMarginRect() const;
  virtual void SetThumbMarginRect(CQVRect r);
  virtual float GetThumbPercent() const;
  virtual void SetThumbPercent(float p);
  virtual SmartPointer<tagsQVFThumbStyle> GetThumbStyleRecord() const;
  virtual void SetThumbStyleRecord(SmartPointer<tagsQVFThumbStyle> s);
  CQVColor GetColorAt(int i) const;
  void SetColorAt(int i, CQVColor c);
  virtual CQVColor GetColor0() const { return GetColorAt(0); }
  virtual void SetColor0(CQVColor c) { SetColorAt(0, c); }
  virtual CQVColor GetColor1() const { return GetColorAt(1); }
  virtual void SetColor1(CQVColor c) { SetColorAt(1, c); }
  virtual CQVColor GetColor2() const { return GetColorAt(2); }
  virtual void SetColor2(CQVColor c) { SetColorAt(2, c); }
  virtual CQVColor GetColor3() const { return GetColorAt(3); }
  virtual void SetColor3(CQVColor c) { SetColorAt(3, c); }
  virtual CQVColor GetColor4() const { return GetColorAt(4); }
  virtual void SetColor4(CQVColor c) { SetColorAt(4, c); }
  SmartPointer<CQV_DIB> GetImageAt(int i) const;
  void SetImageAt(int i, SmartPointer<CQV_DIB> p);
  virtual SmartPointer<CQV_DIB> GetImage0() const { return GetImageAt(0); }
  virtual void SetImage0(SmartPointer<CQV_DIB> p) { SetImageAt(0, p); }
  virtual SmartPointer<CQV_DIB> GetImage1() const { return GetImageAt(1); }
  virtual void SetImage1(SmartPointer<CQV_DIB> p) { SetImageAt(1, p); }
  virtual SmartPointer<CQV_DIB> GetImage2() const { return GetImageAt(2); }
  virtual void SetImage2(SmartPointer<CQV_DIB> p) { SetImageAt(2, p); }
  virtual SmartPointer<CQV_DIB> GetImage3() const { return GetImageAt(3); }
  virtual void SetImage3(SmartPointer<CQV_DIB> p) { SetImageAt(3, p); }
  virtual SmartPointer<CQV_DIB> GetImage4() const { return GetImageAt(4); }
  virtual void SetImage4(SmartPointer<CQV_DIB> p) { SetImageAt(4, p); }
  virtual SmartPointer<CQV_DIB> GetImage5() const { return GetImageAt(5); }
  virtual void SetImage5(SmartPointer<CQV_DIB> p) { SetImageAt(5, p); }
  virtual SmartPointer<CQV_DIB> GetImage6() const { return GetImageAt(6); }
  virtual void SetImage6(SmartPointer<CQV_DIB> p) { SetImageAt(6, p); }
  virtual SmartPointer<CQV_DIB> GetImage7() const { return GetImageAt(7); }
  virtual void SetImage7(SmartPointer<CQV_DIB> p) { SetImageAt(7, p); }
  virtual SmartPointer<tagsRIRIDGenericOptions> GetBackgroundOptions() const;
  virtual void SetBackgroundOptions(SmartPointer<tagsRIRIDGenericOptions> o);
  virtual SmartPointer<tagsRIRIDGenericOptions> GetThumbOptions() const;
  virtual void SetThumbOptions(SmartPointer<tagsRIRIDGenericOptions> o);
  virtual SmartPointer<tagsRIRIDGenericOptions> GetIndicatorOptions() const;
  virtual void SetIndicatorOptions(SmartPointer<tagsRIRIDGenericOptions> o);

  // Geometry and pictures.
  bool SetImage(int index, const CQV_DIB* source, const plat::Rect* part, CQV_ControlBase* control);
  bool HitTestThumb(const plat::Point* point, CQV_ControlBase* control) const;
  // TRUE when the point lies beyond the thumb; *step takes the sign of the
  // side (see the source).
  bool PageDirection(const plat::Point* point, int* step, CQV_ControlBase* control) const;
  void SetThumbMargins(const plat::Rect* margins, CQV_ControlBase* control);
  void SetThumbProportion(float percent, CQV_ControlBase* control);
  int ValueToPixel(int value, const CQV_Fader* fader) const;
  void LayoutTravel(CQV_ControlBase* control);
  void LayoutThumb(const plat::Rect* client, CQV_ControlBase* control);
  bool GenerateBackground(CQV_DIB* destination, const CQV_DIB* source, const plat::Rect* part,
                          CQV_ControlBase* control) const;
  void Render(IQVMemoryRC* rc, CQV_ControlBase* control);

  void OnPropertyChanged(CQV_Sender* sender, int32_t propertyId) override;

  using Self = CQV_FaderGUIBase;
  template <class T>
  using Prop = conceptual::Property<Self, T>;
  Prop<long> ThumbPixel, TravelMax, TravelMin, DefaultPixel;
  Prop<CQVSize<int>> ThumbSize;
  Prop<CQVRect> ThumbRect, ThumbMarginRect;
  Prop<float> ThumbPercent;
  Prop<SmartPointer<tagsQVFThumbStyle>> ThumbStyleRecord;
  Prop<CQVColor> Color0, Color1, Color2, Color3, Color4;
  Prop<SmartPointer<CQV_DIB>> Image0, Image1, Image2, Image3, Image4, Image5, Image6, Image7;
  Prop<SmartPointer<tagsRIRIDGenericOptions>> BackgroundOptions, ThumbOptions, IndicatorOptions;

  QVFaderLookData* data() const { return data_.get(); }

 private:
  void markDirty();
  void DrawBackground(plat::HDC dc, const plat::Rect& client, const CQV_Fader& f);
  void DrawPositionIndicator(plat::HDC dc, const plat::Rect& client, const CQV_Fader& f);
  // The indicator's drawing layer, kept from paint to paint while the
  // client keeps its size.
  CQVDCLayer indicatorLayer_;
  void DrawThumb(plat::HDC dc, const plat::Rect& client, const CQV_Fader& f);

  Self* self_ = nullptr;
  SmartPointer<QVFaderLookData> data_;
};

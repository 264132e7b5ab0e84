// The interface base of every skinned control and of the skinned dialog:
// a property-changed listener accumulator, a shared record of control data,
// nineteen properties bound to virtual getters and setters, a redraw and a
// modified mark. Its second base, CQVLegacyIniFileSupport, reads old-style
// settings (strings, numbers, rectangles, colours, fonts) from INI files,
// through an attached reader or the profile functions.
//
// Setting State to another value raises property id 6 once (sender: the
// control, detail 0). Every read copies into 260-character buffers and cuts
// longer values to them.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVTypes.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/QVIniFileReader.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "RIRIDLibraries/ririd/Source/QVProperty.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/wnd/Window.h"

// Colours of the properties: (red, green, blue, alpha) of short.
using CQVColor = RGBAColor<short>;
inline bool operator==(const CQVColor& a, const CQVColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Property ids raised through NotifyPropertyChanged.
constexpr int32_t QVPROP_STATE = 6, QVPROP_POSITION = 7, QVPROP_SIZE = 8, QVPROP_TEXT = 13;

constexpr int kLegacyTextSize = 260;

class CQVLegacyIniFileSupport {
 public:
  CQVLegacyIniFileSupport() = default;
  virtual ~CQVLegacyIniFileSupport() = default;

  virtual int SetExtraText(const char* text);
  virtual int GetExtraText(char* buffer);  // at least 260 characters
  virtual int SetFileAndSection(const char* file, const char* section);
  virtual int ReadPrefixedString(char* output, const char* prefix, const char* def, const char* key,
                                 const char* section, const char* file, const char* altSection);
  virtual int ReadRect(plat::Rect* out, const char* def, const char* key, const char* section,
                       const char* file, const char* altSection);
  virtual int ReadFont(plat::LogFont* font, const char* faceDef, const char* fontDef,
                       const char* faceKey, const char* fontKey, const char* section,
                       const char* file, const char* altSection);
  virtual int ReadColor(plat::ColorRef* out, const char* def, const char* key, const char* section,
                        const char* file, const char* altSection);
  virtual int ReadInt(int* out, int def, const char* key, const char* section, const char* file,
                      const char* altSection);

  // Returns the previous reader; null reads through the profile functions.
  CQVIniFileReader* SetIniReader(CQVIniFileReader* reader);
  // buffer holds 260 characters.
  int ReadString(char* buffer, const char* def, const char* key, const char* section,
                 const char* file, const char* altSection);

  static uint8_t GetDefaultFontCharSet();
  static void SetDefaultFontCharSet(uint8_t charSet);

 private:
  bool readKey(char* buffer, const char* key, const char* section, const char* file);
  int readFontCore(plat::LogFont* font, const char* faceDef, const char* fontDef,
                   const char* faceKey, const char* fontKey, const char* section, const char* file,
                   const char* altSection);

  char defaultFile_[kLegacyTextSize] = {};
  char defaultSection_[kLegacyTextSize] = {};
  char extraText_[kLegacyTextSize] = {};
  CQVIniFileReader* reader_ = nullptr;
};

struct CQVControlData {
  int32_t modified = 0;
  int32_t value = 1;
  uint32_t id = 0xFFFFFFFFu;
  std::string name;
  uint32_t valueA = 0, valueB = 0, valueC = 0;
  uint32_t state = 1;  // bit 0: enabled
  CQVPoint position;
  CQVSize<int> size;
  CQVRect rect;
  EVisibility visibility = kVisibilityVisible;
};

class CQV_ControlBase : public CQVPropertyChangedListenerAccu, public CQVLegacyIniFileSupport {
 public:
  CQV_ControlBase();
  ~CQV_ControlBase() override;
  CQV_ControlBase(const CQV_ControlBase&) = delete;
  CQV_ControlBase& operator=(const CQV_ControlBase&) = delete;

  // The window this control is, or null (a control that is not a window).
  virtual plat::HWND GetControlWindow() const { return nullptr; }

  // Redraws the window at once (update now, erase, invalidate); nothing
  // for a control without a window.
  virtual void Redraw();
  // The created flag of the library (MarkCreated) and the designer's mark.
  virtual void SetModified();
  void MarkCreated() { SetModified(); }

  virtual uint32_t GetId() const;
  virtual void SetId(uint32_t id);
  virtual int GetValue() const;
  virtual void SetValue(int v);
  virtual int GetModified() const;
  virtual std::string GetName() const;
  virtual void SetName(std::string name);
  virtual uint32_t GetValueA() const;
  virtual void SetValueA(uint32_t v);
  virtual uint32_t GetValueB() const;
  virtual void SetValueB(uint32_t v);
  virtual uint32_t GetValueC() const;
  virtual void SetValueC(uint32_t v);
  virtual uint32_t GetState() const;
  virtual void SetState(uint32_t v);
  virtual CQVPoint GetPosition() const;
  virtual void SetPosition(CQVPoint p);
  virtual CQVSize<int> GetSize() const;
  virtual void SetSize(CQVSize<int> s);
  virtual CQVRect GetRect() const;
  virtual void SetRect(CQVRect r);
  virtual bool GetFlag() const { return true; }
  virtual unsigned char GetAlpha() const { return 255; }
  virtual void SetAlpha(unsigned char) {}
  virtual EVisibility GetVisibility() const;
  virtual void SetVisibility(EVisibility v);
  virtual CQVColor GetColor1() const { return {255, 0, 0, 255}; }
  virtual void SetColor1(CQVColor) {}
  virtual std::string GetText() const { return {}; }
  virtual void SetText(std::string) {}
  virtual CQVColor GetColor2() const { return {0, 0, 0, 255}; }
  virtual void SetColor2(CQVColor) {}
  virtual CQVRect GetRect2() const { return {}; }
  virtual void SetRect2(CQVRect) {}
  virtual uint32_t GetValueD() const { return 0; }
  virtual void SetValueD(uint32_t) {}

  using Self = CQV_ControlBase;
  template <class T, int A = conceptual::kReadWrite>
  using Prop = conceptual::Property<Self, T, A>;

  // The nineteen properties, in member order.
  Prop<uint32_t> Id;
  Prop<int, conceptual::kReadOnly> Modified;
  Prop<int> Value;
  Prop<std::string> Name;
  Prop<uint32_t> ValueB;
  Prop<uint32_t> ValueA;
  Prop<uint32_t> ValueC;
  Prop<uint32_t> State;
  Prop<CQVPoint> Position;
  Prop<CQVRect> Rect;
  Prop<CQVSize<int>> Size;
  Prop<bool, conceptual::kReadOnly> Flag;
  Prop<EVisibility> Visibility;
  Prop<unsigned char> Alpha;
  Prop<CQVColor> Color1;
  Prop<std::string> Text;
  Prop<CQVColor> Color2;
  Prop<CQVRect> Rect2;
  Prop<uint32_t> ValueD;

 protected:
  CQVControlData* data() const { return data_.get(); }

 private:
  Self* self_ = nullptr;
  SmartPointer<CQVControlData> data_;
};

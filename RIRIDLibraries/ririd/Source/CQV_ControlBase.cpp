#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/Paths.h"
#include "platform/base/Profile.h"

namespace {

uint8_t g_defaultCharSet = 1;

// Copies into a fixed buffer of `size` characters, cutting what does not fit.
int copyCut(char* out, const char* text, int size) {
  if (out == nullptr || size <= 0) return 0;
  const size_t n = std::min(std::strlen(text != nullptr ? text : ""), static_cast<size_t>(size - 1));
  if (n > 0) std::memcpy(out, text, n);
  out[n] = 0;
  return static_cast<int>(n);
}

void commasToBlanks(char* text) {
  for (char* p = text; *p != 0; ++p)
    if (*p == ',') *p = ' ';
}

}  // namespace

// ---------------------------------------------------------------------------
// CQVLegacyIniFileSupport

uint8_t CQVLegacyIniFileSupport::GetDefaultFontCharSet() { return g_defaultCharSet; }
void CQVLegacyIniFileSupport::SetDefaultFontCharSet(uint8_t charSet) { g_defaultCharSet = charSet; }

int CQVLegacyIniFileSupport::SetExtraText(const char* text) {
  return copyCut(extraText_, text, kLegacyTextSize) + 1;
}
int CQVLegacyIniFileSupport::GetExtraText(char* buffer) {
  return copyCut(buffer, extraText_, kLegacyTextSize) + 1;
}
int CQVLegacyIniFileSupport::SetFileAndSection(const char* file, const char* section) {
  copyCut(defaultFile_, file, kLegacyTextSize);
  return copyCut(defaultSection_, section, kLegacyTextSize) + 1;
}

CQVIniFileReader* CQVLegacyIniFileSupport::SetIniReader(CQVIniFileReader* reader) {
  CQVIniFileReader* previous = reader_;
  reader_ = reader;
  return previous;
}

bool CQVLegacyIniFileSupport::readKey(char* buffer, const char* key, const char* section,
                                      const char* file) {
  buffer[0] = 0;
  if (reader_ != nullptr) {
    reader_->GetString(section, key, "", buffer, kLegacyTextSize);
  } else {
    const std::string value = plat::getProfileString(
        section, key, "", plat::fromWindowsPath(file), kLegacyTextSize);
    copyCut(buffer, value.c_str(), kLegacyTextSize);
  }
  return buffer[0] != 0;
}

int CQVLegacyIniFileSupport::ReadString(char* buffer, const char* def, const char* key,
                                        const char* section, const char* file,
                                        const char* altSection) {
  if (buffer == nullptr) return 0;
  copyCut(buffer, def, kLegacyTextSize);
  if (key == nullptr || *key == 0) return 0;
  const char* f = (file != nullptr && *file != 0) ? file : defaultFile_;
  const char* s = (section != nullptr && *section != 0) ? section : defaultSection_;
  if (*f == 0) return 0;
  if (*s != 0 && readKey(buffer, key, s, f)) return 1;
  if (altSection != nullptr && *altSection != 0 && readKey(buffer, key, altSection, f)) return 1;
  copyCut(buffer, def, kLegacyTextSize);
  return 0;
}

int CQVLegacyIniFileSupport::ReadPrefixedString(char* output, const char* prefix, const char* def,
                                                const char* key, const char* section,
                                                const char* file, const char* altSection) {
  if (output == nullptr) return 0;
  char value[kLegacyTextSize];
  const int found = ReadString(value, def, key, section, file, altSection);
  // The caller's buffer holds 260 characters, like every buffer here.
  std::snprintf(output, kLegacyTextSize, "%s%s", prefix != nullptr ? prefix : "", value);
  return found;
}

int CQVLegacyIniFileSupport::ReadInt(int* out, int def, const char* key, const char* section,
                                     const char* file, const char* altSection) {
  if (out == nullptr) return 0;
  char defText[32];
  std::snprintf(defText, sizeof defText, "%d", def);
  char value[kLegacyTextSize];
  const int found = ReadString(value, defText, key, section, file, altSection);
  *out = static_cast<int>(std::strtol(value, nullptr, 10));
  return found;
}

int CQVLegacyIniFileSupport::ReadRect(plat::Rect* out, const char* def, const char* key,
                                      const char* section, const char* file,
                                      const char* altSection) {
  if (out == nullptr) return 0;
  char value[kLegacyTextSize];
  const int found = ReadString(value, def, key, section, file, altSection);
  commasToBlanks(value);
  int v[4] = {0, 0, 0, 0};
  const int n = std::sscanf(value, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
  *out = {v[0], v[1], v[2], v[3]};
  return n == 4 ? found : 0;
}

int CQVLegacyIniFileSupport::ReadColor(plat::ColorRef* out, const char* def, const char* key,
                                       const char* section, const char* file,
                                       const char* altSection) {
  if (out == nullptr) return 0;
  char value[kLegacyTextSize];
  const int found = ReadString(value, def, key, section, file, altSection);
  commasToBlanks(value);
  int r = 0, g = 0, b = 0;
  const int n = std::sscanf(value, "%d %d %d", &r, &g, &b);
  *out = plat::RGB(r & 0xFF, g & 0xFF, b & 0xFF);
  return n == 3 ? found : 0;
}

int CQVLegacyIniFileSupport::readFontCore(plat::LogFont* font, const char* faceDef,
                                          const char* fontDef, const char* faceKey,
                                          const char* fontKey, const char* section,
                                          const char* file, const char* altSection) {
  char face[kLegacyTextSize];
  const int faceFound = ReadString(face, faceDef, faceKey, section, file, altSection);
  const char* f = face;
  while (*f == ' ' || *f == '\t') ++f;
  *font = plat::LogFont{};
  font->lfWeight = 0;
  copyCut(font->lfFaceName, f, plat::kLogFontFaceSize);
  char text[kLegacyTextSize];
  const int fontFound = ReadString(text, fontDef, fontKey, section, file, altSection);
  commasToBlanks(text);
  float size = 0;
  int weight = 0, italic = 0, underline = 0, nonAntialiased = 1, charSet = 0, quality = -1;
  std::sscanf(text, "%f %d %d %d %d %d %d", &size, &weight, &italic, &underline, &nonAntialiased,
              &charSet, &quality);
  font->lfHeight = static_cast<int32_t>(size);
  font->lfWeight = weight;
  font->lfItalic = italic != 0 ? 1 : 0;
  font->lfUnderline = underline != 0 ? 1 : 0;
  if (nonAntialiased != 0) {
    font->lfQuality = 3;
    if (quality >= 0) font->lfQuality = static_cast<uint8_t>(quality);
  }
  font->lfOutPrecision = 7;
  font->lfCharSet = charSet != 0 ? static_cast<uint8_t>(charSet) : g_defaultCharSet;
  return (faceFound != 0 && fontFound != 0) ? 1 : 0;
}

int CQVLegacyIniFileSupport::ReadFont(plat::LogFont* font, const char* faceDef,
                                      const char* fontDef, const char* faceKey,
                                      const char* fontKey, const char* section, const char* file,
                                      const char* altSection) {
  if (font == nullptr) return 0;
  plat::LogFont work = *font;
  const bool ok =
      readFontCore(&work, faceDef, fontDef, faceKey, fontKey, section, file, altSection) != 0;
  // The maker's interface font is never installed here.
  const bool usable = std::strncmp(work.lfFaceName, "Orvanta", 7) != 0;
  if (ok && usable) {
    *font = work;
    return 1;
  }
  const std::string altFace = std::string(faceKey != nullptr ? faceKey : "") + ".alternative";
  const std::string altFont = std::string(fontKey != nullptr ? fontKey : "") + ".alternative";
  plat::LogFont second = *font;
  if (readFontCore(&second, faceDef, fontDef, altFace.c_str(), altFont.c_str(), section, file,
                   altSection) != 0) {
    *font = second;
    return 1;
  }
  *font = work;
  return 0;
}

// ---------------------------------------------------------------------------
// CQV_ControlBase

CQV_ControlBase::CQV_ControlBase()
    : Id(&self_, &Self::GetId, &Self::SetId),
      Modified(&self_, &Self::GetModified),
      Value(&self_, &Self::GetValue, &Self::SetValue),
      Name(&self_, &Self::GetName, &Self::SetName),
      ValueB(&self_, &Self::GetValueB, &Self::SetValueB),
      ValueA(&self_, &Self::GetValueA, &Self::SetValueA),
      ValueC(&self_, &Self::GetValueC, &Self::SetValueC),
      State(&self_, &Self::GetState, &Self::SetState),
      Position(&self_, &Self::GetPosition, &Self::SetPosition),
      Rect(&self_, &Self::GetRect, &Self::SetRect),
      Size(&self_, &Self::GetSize, &Self::SetSize),
      Flag(&self_, &Self::GetFlag),
      Visibility(&self_, &Self::GetVisibility, &Self::SetVisibility),
      Alpha(&self_, &Self::GetAlpha, &Self::SetAlpha),
      Color1(&self_, &Self::GetColor1, &Self::SetColor1),
      Text(&self_, &Self::GetText, &Self::SetText),
      Color2(&self_, &Self::GetColor2, &Self::SetColor2),
      Rect2(&self_, &Self::GetRect2, &Self::SetRect2),
      ValueD(&self_, &Self::GetValueD, &Self::SetValueD),
      data_(new CQVControlData()) {
  self_ = this;
}

CQV_ControlBase::~CQV_ControlBase() {
  data_ = SmartPointer<CQVControlData>();
  // The properties tell their listeners as they go, in reverse member order.
  self_ = nullptr;
}

void CQV_ControlBase::Redraw() {
  plat::HWND w = GetControlWindow();
  if (plat::IsWindow(w))
    plat::RedrawWindow(w, nullptr, nullptr,
                       plat::RDW_UPDATENOW | plat::RDW_ERASE | plat::RDW_INVALIDATE);
}

void CQV_ControlBase::SetModified() {
  if (data()) data()->modified = 1;
}

uint32_t CQV_ControlBase::GetId() const { return data() ? data()->id : 0xFFFFFFFFu; }
void CQV_ControlBase::SetId(uint32_t id) {
  if (data()) data()->id = id;
}
int CQV_ControlBase::GetValue() const { return data() ? data()->value : 1; }
void CQV_ControlBase::SetValue(int v) {
  if (data()) data()->value = v;
}
int CQV_ControlBase::GetModified() const { return data() ? data()->modified : 1; }
std::string CQV_ControlBase::GetName() const { return data() ? data()->name : std::string(); }
void CQV_ControlBase::SetName(std::string name) {
  if (data()) data()->name = std::move(name);
}
uint32_t CQV_ControlBase::GetValueA() const { return data() ? data()->valueA : 0; }
void CQV_ControlBase::SetValueA(uint32_t v) {
  if (data()) data()->valueA = v;
}
uint32_t CQV_ControlBase::GetValueB() const { return data() ? data()->valueB : 0; }
void CQV_ControlBase::SetValueB(uint32_t v) {
  if (data()) data()->valueB = v;
}
uint32_t CQV_ControlBase::GetValueC() const { return data() ? data()->valueC : 0; }
void CQV_ControlBase::SetValueC(uint32_t v) {
  if (data()) data()->valueC = v;
}
uint32_t CQV_ControlBase::GetState() const { return data() ? data()->state : 0; }
void CQV_ControlBase::SetState(uint32_t v) {
  if (!data() || data()->state == v) return;
  data()->state = v;
  CQV_Sender sender(this, 0);
  NotifyPropertyChanged(&sender, QVPROP_STATE);
}
CQVPoint CQV_ControlBase::GetPosition() const { return data() ? data()->position : CQVPoint{}; }
void CQV_ControlBase::SetPosition(CQVPoint p) {
  if (data()) data()->position = p;
}
CQVSize<int> CQV_ControlBase::GetSize() const { return data() ? data()->size : CQVSize<int>{}; }
void CQV_ControlBase::SetSize(CQVSize<int> s) {
  if (data()) data()->size = s;
}
CQVRect CQV_ControlBase::GetRect() const { return data() ? data()->rect : CQVRect{}; }
void CQV_ControlBase::SetRect(CQVRect r) {
  if (data()) data()->rect = r;
}
EVisibility CQV_ControlBase::GetVisibility() const {
  return data() ? data()->visibility : kVisibilityVisible;
}
void CQV_ControlBase::SetVisibility(EVisibility v) {
  if (data()) data()->visibility = v;
}

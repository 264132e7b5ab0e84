#include "controls/VisuWindowSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "core/SettingsIni.h"

namespace {

const char* fileOrNull(const char* file) { return file && *file ? file : nullptr; }

std::string key(const char* prefix, const char* group, const char* name) {
  return std::string(prefix ? prefix : "") + "_" + group + "_" + name;
}

// "%f" of the single-precision value, C locale.
std::string floatText(float v) {
  char buf[64];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
  if (ec != std::errc()) return "0.000000";
  return std::string(buf, end);
}

// A C-locale decimal number at the start of the text (leading blanks and a
// '+' allowed); false when there is none.
bool parseFloat(const std::string& text, double* out) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+') ++p;
  auto [end, ec] = std::from_chars(p, text.c_str() + text.size(), *out);
  return ec == std::errc() && end != p && std::isfinite(*out);
}

}  // namespace

VisuWindowSettings DefaultDockedVisuSettings() {
  VisuWindowSettings s;
  s.OsciPeakDecay = s.OsciPeakMax = s.OsciPeakMin = s.OsciPeakHold = s.OsciPeakHoldDownDecay = 0;
  s.OsciAnalyzerBands = 0;
  s.OsciGridColor = s.OsciWaveColor = s.OsciBackColor = s.OsciRmsColor = 0;
  s.OsciPeakColor[0] = s.OsciPeakColor[1] = s.OsciPeakColor[2] = 0;
  s.ColorBorderPeaks[0] = s.ColorBorderPeaks[1] = 0.0f;
  s.Left = s.Top = s.Right = s.Bottom = 0;
  s.OsciPalette[0] = '\0';
  s.OsciType = -1;
  s.OsciFlags = 0;
  s.OsciFftSize = 2048;
  s.OsciFftOverlap = 0;
  s.OsciFftSmoothingId = -1;
  s.OsciRange[0] = 0.0f;
  s.OsciRange[1] = 1.0f;
  s.OsciRange[2] = 0.0f;
  s.OsciRange[3] = 1.0f;
  s.OsciReferencePeak = 0.0f;
  return s;
}

void WriteVisuWindowSettings(const VisuWindowSettings* s, const char* file, const char* section,
                             const char* prefix) {
  if (!s || !section) return;
  file = fileOrNull(file);
  auto text = [&](const char* group, const char* name, const std::string& value) {
    WriteIniStringToFile(section, key(prefix, group, name).c_str(), value.c_str(), file);
  };
  auto integer = [&](const char* group, const char* name, int32_t v) {
    text(group, name, std::to_string(v));
  };
  auto colour = [&](const char* name, COLORREF c) {
    integer("Colors", name, static_cast<int32_t>(c));
  };
  integer("Factors", "OsciType", s->OsciType);
  integer("Factors", "OsciFlags", s->OsciFlags);
  integer("Factors", "OsciPeakDecay", s->OsciPeakDecay);
  integer("Factors", "OsciPeakMin", s->OsciPeakMin);
  integer("Factors", "OsciPeakMax", s->OsciPeakMax);
  integer("Factors", "OsciPeakHold", s->OsciPeakHold);
  integer("Factors", "OsciPeakHoldDownDecay", s->OsciPeakHoldDownDecay);
  integer("Factors", "OsciAnalyzerBands", s->OsciAnalyzerBands);
  text("Factors", "OsciReferencePeak", floatText(s->OsciReferencePeak));
  integer("FftStuff", "OsciFftSize", s->OsciFftSize);
  integer("FftStuff", "OsciFftOverlap", s->OsciFftOverlap);
  integer("FftStuff", "OsciFftSmoothingId", s->OsciFftSmoothingId);
  text("Colors", "OsciPalette", std::string(s->OsciPalette, strnlen(s->OsciPalette, 255)));
  colour("OsciGridColor", s->OsciGridColor);
  colour("OsciWaveColor", s->OsciWaveColor);
  colour("OsciBackColor", s->OsciBackColor);
  colour("OsciPeakColor0", s->OsciPeakColor[0]);
  colour("OsciPeakColor1", s->OsciPeakColor[1]);
  colour("OsciPeakColor2", s->OsciPeakColor[2]);
  colour("OsciRmsColor", s->OsciRmsColor);
  static const char* ranges[4] = {"OsciRangeXStart", "OsciRangeXEnd", "OsciRangeYStart",
                                  "OsciRangeYEnd"};
  for (int i = 0; i < 4; ++i) text("Ranges", ranges[i], floatText(s->OsciRange[i]));
  text("Ranges", "ColorBorderPeaks0", floatText(s->ColorBorderPeaks[0]));
  text("Ranges", "ColorBorderPeaks1", floatText(s->ColorBorderPeaks[1]));
}

bool ReadVisuWindowSettings(VisuWindowSettings* s, const char* file, int wantedType,
                            const char* section, const char* prefix) {
  if (!s || !section) return false;
  file = fileOrNull(file);
  auto L = [&](const char* group, const char* name, int32_t def) {
    return GetIniLong(section, key(prefix, group, name).c_str(), def, file);
  };
  auto F = [&](const char* group, const char* name, const char* def, float lo, float hi) {
    const std::string t = GetIniString(section, key(prefix, group, name).c_str(), def, file);
    double v = 0.0;
    if (!parseFloat(t, &v)) return lo;
    return std::clamp(static_cast<float>(v), lo, hi);
  };
  auto C = [&](const char* name, COLORREF def) {
    return static_cast<COLORREF>(L("Colors", name, static_cast<int32_t>(def)));
  };
  s->OsciType = L("Factors", "OsciType", 2);
  s->OsciFlags = L("Factors", "OsciFlags", 26);
  s->OsciPeakDecay = L("Factors", "OsciPeakDecay", 333);
  s->OsciPeakMin = L("Factors", "OsciPeakMin", -60);
  s->OsciPeakMax = L("Factors", "OsciPeakMax", 0);
  s->OsciPeakHold = L("Factors", "OsciPeakHold", 10000);
  s->OsciPeakHoldDownDecay = L("Factors", "OsciPeakHoldDownDecay", 868);
  s->OsciAnalyzerBands = L("Factors", "OsciAnalyzerBands", 50);
  // The reference peak has no limits of its own.
  s->OsciReferencePeak = F("Factors", "OsciReferencePeak", "0.0", -1e30f, 1e30f);
  s->OsciFftSize = L("FftStuff", "OsciFftSize", 2048);
  s->OsciFftOverlap = L("FftStuff", "OsciFftOverlap", 0);
  s->OsciFftSmoothingId = L("FftStuff", "OsciFftSmoothingId", -1);
  const std::string palette =
      GetIniString(section, key(prefix, "Colors", "OsciPalette").c_str(), "", file);
  const size_t n = std::min<size_t>(palette.size(), 255);
  std::memcpy(s->OsciPalette, palette.data(), n);
  s->OsciPalette[n] = '\0';
  s->OsciGridColor = C("OsciGridColor", 0xB0B0B0);
  s->OsciWaveColor = C("OsciWaveColor", 0x00FF00);
  s->OsciBackColor = C("OsciBackColor", 0);
  s->OsciPeakColor[0] = C("OsciPeakColor0", 0x00FF00);
  s->OsciPeakColor[1] = C("OsciPeakColor1", 0x00FFFF);
  s->OsciPeakColor[2] = C("OsciPeakColor2", 0x0000FF);
  s->OsciRmsColor = C("OsciRmsColor", 0xFFFFFF);
  s->OsciRange[0] = F("Ranges", "OsciRangeXStart", "0.0", 0.0f, 1.0f);
  s->OsciRange[1] = F("Ranges", "OsciRangeXEnd", "1.0", 0.0f, 1.0f);
  s->OsciRange[2] = F("Ranges", "OsciRangeYStart", "0.0", 0.0f, 1.0f);
  s->OsciRange[3] = F("Ranges", "OsciRangeYEnd", "0.45", 0.0f, 1.0f);
  s->ColorBorderPeaks[0] = F("Ranges", "ColorBorderPeaks0", "0.0", -90.0f, 6.0f);
  s->ColorBorderPeaks[1] = F("Ranges", "ColorBorderPeaks1", "-6.0", -90.0f, 6.0f);
  s->Left = 0;
  s->Top = 0;
  s->Right = 100;
  s->Bottom = 100;
  return wantedType == -1 || wantedType == s->OsciType;
}

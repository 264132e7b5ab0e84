#include "SettingsGroups.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Settings.h"
#include "SettingsIni.h"

AnalyzerEngineTables AnalyzerTables;

namespace {

void copyText(char* out, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

std::string fmtLong(long v) {
  char b[32];
  std::snprintf(b, sizeof b, "%ld", v);
  return b;
}
std::string fmtReal(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%f", v);
  return b;
}

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Where a record's keys live: base name plus a suffix.
struct AnalyzerSections {
  std::string suffix;
  bool plain = true;
};

int slotOf(const AnalyzerSettings* r, char* kind) {
  for (int i = 0; i < 10; ++i)
    if (r == &AnalyzerTables.P[i]) return *kind = 'P', i + 1;
  for (int i = 0; i < 5; ++i)
    if (r == &AnalyzerTables.R[i]) return *kind = 'R', i + 1;
  return *kind = 0, 0;
}

std::string section(const char* base, const std::string& suffix) { return base + suffix; }

void defaultWindow(AnalyzerSettings& r, bool second, int w, int h) {
  if (second) {
    r.Left = w - 100, r.Top = 30, r.Right = w, r.Bottom = 430;
  } else {
    r.Left = 0, r.Top = h - 135, r.Right = w - 470, r.Bottom = h - 53;
  }
}

}  // namespace

const char* GetAnalyzerPresetName(int meterType) {
  static const char* names[] = {"Osci", "Phase", "Peak", "Fft1", "Fft2",
                                "Fft3", "Corr",  "Dir",  "Bit",  "Tuner"};
  return meterType >= 0 && meterType < 10 ? names[meterType] : nullptr;
}

void ResetAnalyzerTables(int w, int h) {
  for (int i = 0; i < 10; ++i) {
    AnalyzerTables.P[i] = AnalyzerSettings{};
    AnalyzerTables.P[i].OsciType = -1;
    AnalyzerTables.P[i].OsciFlags = i == 0 ? 27 : 26;
    defaultWindow(AnalyzerTables.P[i], false, w, h);
  }
  for (int i = 0; i < 5; ++i) {
    AnalyzerTables.R[i] = AnalyzerSettings{};
    AnalyzerTables.R[i].OsciType = -1;
    AnalyzerTables.R[i].OsciFlags = i == 0 ? 27 : 26;
    defaultWindow(AnalyzerTables.R[i], true, w, h);
  }
}

bool LoadAnalyzerSettings(AnalyzerSettings* r, const char* file, int presetIndex, unsigned flags) {
  if (r == nullptr) return false;
  std::string suffix;
  int typeDefault = -1;
  if (presetIndex >= 0) {
    const char* name = GetAnalyzerPresetName(presetIndex);
    const char kind = (flags & 4) ? 'P' : (flags & 2) ? 'R' : 0;
    if (name == nullptr || kind == 0) return false;  // no current visualisation window here
    suffix = std::string("_Def_") + kind + "_" + name;
  } else if (!(flags & 0x1000)) {
    char kind;
    const int slot = slotOf(r, &kind);
    if (slot > 0)
      suffix = std::string("_") + kind + std::to_string(slot);
    else
      typeDefault = 2;
  } else {
    typeDefault = 2;
  }
  const std::string fa = section("Factors", suffix), co = section("Colors", suffix),
                    ra = section("Ranges", suffix), ff = section("FftStuff", suffix),
                    wi = section("Window", suffix);
  auto L = [&](const std::string& s, const char* k, int32_t d) {
    return GetIniLong(s.c_str(), k, d, file);
  };
  auto R = [&](const std::string& s, const char* k, float d) {
    const std::string t = GetIniString(s.c_str(), k, fmtReal(d).c_str(), file);
    return static_cast<float>(std::atof(t.c_str()));
  };
  auto C = [&](const char* k, COLORREF d) {
    return static_cast<COLORREF>(L(co, k, static_cast<int32_t>(d)));
  };
  r->OsciType = L(fa, "OsciType", typeDefault);
  r->OsciFlags = L(fa, "OsciFlags", r->OsciFlags);
  r->OsciPeakDecay = L(fa, "OsciPeakDecay", r->OsciPeakDecay);
  r->OsciPeakMin = L(fa, "OsciPeakMin", r->OsciPeakMin);
  r->OsciPeakMax = L(fa, "OsciPeakMax", r->OsciPeakMax);
  r->OsciPeakHold = L(fa, "OsciPeakHold", r->OsciPeakHold);
  r->OsciPeakHoldDownDecay = L(fa, "OsciPeakHoldDownDecay", r->OsciPeakHoldDownDecay);
  r->OsciAnalyzerBands = L(fa, "OsciAnalyzerBands", r->OsciAnalyzerBands);
  r->OsciReferencePeak = R(fa, "OsciReferencePeak", r->OsciReferencePeak);
  r->OsciFftSize = L(ff, "OsciFftSize", r->OsciFftSize);
  r->OsciFftOverlap = L(ff, "OsciFftOverlap", r->OsciFftOverlap);
  r->OsciFftSmoothingId = L(ff, "OsciFftSmoothingId", r->OsciFftSmoothingId);
  copyText(r->OsciPalette, 256, GetIniString(co.c_str(), "OsciPalette", r->OsciPalette, file));
  r->OsciGridColor = C("OsciGridColor", r->OsciGridColor);
  r->OsciWaveColor = C("OsciWaveColor", r->OsciWaveColor);
  r->OsciBackColor = C("OsciBackColor", r->OsciBackColor);
  static const char* peaks[3] = {"OsciPeakColor0", "OsciPeakColor1", "OsciPeakColor2"};
  for (int i = 0; i < 3; ++i) r->OsciPeakColor[i] = C(peaks[i], r->OsciPeakColor[i]);
  r->OsciRmsColor = C("OsciRmsColor", r->OsciRmsColor);
  static const char* ranges[4] = {"OsciRangeXStart", "OsciRangeXEnd", "OsciRangeYStart",
                                  "OsciRangeYEnd"};
  for (int i = 0; i < 4; ++i) r->OsciRange[i] = clampf(R(ra, ranges[i], r->OsciRange[i]), 0, 1);
  r->ColorBorderPeaks[0] = clampf(R(ra, "ColorBorderPeaks0", r->ColorBorderPeaks[0]), -90, 6);
  r->ColorBorderPeaks[1] = clampf(R(ra, "ColorBorderPeaks1", r->ColorBorderPeaks[1]), -90, 6);
  r->Top = L(wi, "Top", r->Top);
  r->Left = L(wi, "Left", r->Left);
  r->Bottom = L(wi, "Bottom", r->Bottom);
  r->Right = L(wi, "Right", r->Right);
  return presetIndex == -1 || presetIndex == r->OsciType;
}

void SaveAnalyzerSettings(const AnalyzerSettings* r, const AnalyzerSettings* cmp, const char* file,
                          char presetKind, int plain) {
  if (r == nullptr) return;
  std::string suffix;
  if (!plain) {
    if (presetKind != 0 && presetKind != '?') {
      const char* name = GetAnalyzerPresetName(r->OsciType);
      if (name == nullptr) return;
      suffix = std::string("_Def_") + presetKind + "_" + name;
    } else {
      char kind;
      const int slot = slotOf(r, &kind);
      if (slot > 0) suffix = std::string("_") + kind + std::to_string(slot);
    }
  }
  const std::string fa = section("Factors", suffix), co = section("Colors", suffix),
                    ra = section("Ranges", suffix), ff = section("FftStuff", suffix),
                    wi = section("Window", suffix);
  auto W = [&](const std::string& s, const char* k, const std::string& v) {
    WriteIniStringToFile(s.c_str(), k, v.c_str(), file);
  };
#define ANL(sec, key, field) \
  if (!cmp || r->field != cmp->field) W(sec, key, fmtLong(static_cast<int32_t>(r->field)))
#define ANR(sec, key, field) \
  if (!cmp || r->field != cmp->field) W(sec, key, fmtReal(r->field))
  ANL(fa, "OsciType", OsciType);
  ANL(fa, "OsciFlags", OsciFlags);
  ANL(fa, "OsciPeakDecay", OsciPeakDecay);
  ANL(fa, "OsciPeakMax", OsciPeakMax);
  ANL(fa, "OsciPeakMin", OsciPeakMin);
  ANL(fa, "OsciPeakHold", OsciPeakHold);
  ANL(fa, "OsciPeakHoldDownDecay", OsciPeakHoldDownDecay);
  ANL(fa, "OsciAnalyzerBands", OsciAnalyzerBands);
  ANL(co, "OsciGridColor", OsciGridColor);
  ANL(co, "OsciWaveColor", OsciWaveColor);
  ANL(co, "OsciBackColor", OsciBackColor);
  ANL(co, "OsciPeakColor0", OsciPeakColor[0]);
  ANL(co, "OsciPeakColor1", OsciPeakColor[1]);
  ANL(co, "OsciPeakColor2", OsciPeakColor[2]);
  ANR(ra, "ColorBorderPeaks0", ColorBorderPeaks[0]);
  ANR(ra, "ColorBorderPeaks1", ColorBorderPeaks[1]);
  ANL(co, "OsciRmsColor", OsciRmsColor);
  ANL(wi, "Left", Left);
  ANL(wi, "Top", Top);
  ANL(wi, "Right", Right);
  ANL(wi, "Bottom", Bottom);
  ANL(ff, "OsciFftSize", OsciFftSize);
  ANL(ff, "OsciFftOverlap", OsciFftOverlap);
  ANL(ff, "OsciFftSmoothingId", OsciFftSmoothingId);
  if (!cmp || std::strcmp(r->OsciPalette, cmp->OsciPalette) != 0)
    W(co, "OsciPalette", r->OsciPalette);
  ANR(ra, "OsciRangeXStart", OsciRange[0]);
  ANR(ra, "OsciRangeXEnd", OsciRange[1]);
  ANR(ra, "OsciRangeYStart", OsciRange[2]);
  ANR(ra, "OsciRangeYEnd", OsciRange[3]);
  ANR(fa, "OsciReferencePeak", OsciReferencePeak);
#undef ANL
#undef ANR
}

// ---- Colours -----------------------------------------------------------------

namespace {
struct ColorKey {
  const char* section;
  const char* key;
  COLORREF ColorSettings::*field;
  bool read, written;
};
const ColorKey colorKeys[] = {
    {"Colors", "Envelopes", &ColorSettings::Envelopes, true, true},
    {"Colors", "RubberBands", &ColorSettings::RubberBands, true, true},
    {"Colors", "PanoramaRubberBands", &ColorSettings::PanoramaRubberBands, true, true},
    {"Colors", "Grid", &ColorSettings::Grid, true, true},
    {"Colors", "ForeGround", &ColorSettings::ForeGround, true, true},
    {"Colors", "BackGround", &ColorSettings::BackGround, true, true},
    {"Colors", "BackGround2", &ColorSettings::BackGround2, true, true},
    {"Colors", "DlgBackGround", &ColorSettings::DlgBackGround, true, true},
    {"Colors", "DlgBackGround2", &ColorSettings::DlgBackGround2, true, true},
    {"Colors", "SelectedObjectForeGround", &ColorSettings::SelectedObjectForeGround, true, false},
    {"Colors", "SelectedObjectEnvelope", &ColorSettings::SelectedObjectEnvelope, true, false},
    {"Colors", "LastObjectForeGround", &ColorSettings::LastObjectForeGround, true, false},
    {"Colors", "SelectedObjectColor", &ColorSettings::SelectedObjectColor, true, true},
    {"Colors", "SelectedObjectColor2", &ColorSettings::SelectedObjectColor2, true, true},
    {"Colors", "VIP Background", &ColorSettings::VipBackground, true, true},
    {"Colors", "VIP Background2", &ColorSettings::VipBackground2, true, true},
    {"Colors", "VIP Background Transparent", &ColorSettings::VipBackgroundTransparent, true, true},
    {"Colors", "VIP Background CrossFade", &ColorSettings::VipBackgroundCrossFade, true, true},
    {"Colors", "HighlightCrossFadeBackGround", &ColorSettings::HighlightCrossFadeBackGround, true,
     true},
    {"Colors", "RulerTextColor", &ColorSettings::RulerTextColor, true, true},
    {"Colors", "Window", &ColorSettings::Window, false, true},
    {"Colors", "TimeWindowFont", &ColorSettings::TimeWindowFont, true, true},
    {"Colors", "TimeWindowBack", &ColorSettings::TimeWindowBack, true, true},
    {"Colors_P0", "OsciWaveColor", &ColorSettings::OsciWaveColor, true, true},
    {"Colors_P0", "OsciBackColor", &ColorSettings::OsciBackColor, true, true},
    {"Colors_P0", "OsciGridColor", &ColorSettings::OsciGridColor, true, true},
    {"Colors_P0", "OsciPeakColor0", &ColorSettings::OsciPeakColor0, true, true},
    {"Colors_P0", "OsciPeakColor1", &ColorSettings::OsciPeakColor1, true, true},
    {"Colors_P0", "OsciPeakColor2", &ColorSettings::OsciPeakColor2, true, true},
    {"Colors_P0", "OsciRmsColor", &ColorSettings::OsciRmsColor, true, false},
};

std::string editMapText(const int32_t* c) {
  char b[64];
  std::snprintf(b, sizeof b, "%2d,%2d,%2d,%2d,%2d", c[0], c[1], c[2], c[3], c[4]);
  return b;
}
}  // namespace

void LoadColorSettings(ProgramSettings* s, const char* file) {
  if (s == nullptr) return;
  for (const auto& k : colorKeys)
    if (k.read) s->Colors.*k.field = GetIniColor(k.section, k.key, s->Colors.*k.field, file);
}

void SaveColorSettings(const ProgramSettings* s, const ProgramSettings* cmp, const char* file) {
  if (s == nullptr) return;
  for (const auto& k : colorKeys)
    if (k.written && (!cmp || s->Colors.*k.field != cmp->Colors.*k.field))
      WriteIniIntToFile(k.section, k.key, static_cast<int>(s->Colors.*k.field), file);
}

void LoadTimeDisplayLayout(const char* file) {
  ProgramSettings& s = MainSettings;
  for (int n = 0; n < TimeDisplayCount; ++n) {
    const std::string rows = "TimeDisplayRows" + std::to_string(n);
    s.TimeDisplayRows[n] =
        std::clamp(GetIniLong("Factors", rows.c_str(), s.TimeDisplayRows[n], file), 0, 5);
    const std::string map = "TimeEditMap" + std::to_string(n);
    const std::string text =
        GetIniString("Factors", map.c_str(), editMapText(s.TimeEditMap[n]).c_str(), file);
    int c[5];
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d,%d", &c[0], &c[1], &c[2], &c[3], &c[4]) == 5)
      for (int i = 0; i < 5; ++i) s.TimeEditMap[n][i] = (c[i] < 0 || c[i] > 25) ? 0 : c[i];
  }
}

void SaveTimeDisplayLayout(const ProgramSettings* cmp, const char* file) {
  const ProgramSettings& s = MainSettings;
  for (int n = 0; n < TimeDisplayCount; ++n) {
    if (!cmp || s.TimeDisplayRows[n] != cmp->TimeDisplayRows[n])
      WriteIniIntToFile("Factors", ("TimeDisplayRows" + std::to_string(n)).c_str(),
                        s.TimeDisplayRows[n], file);
    const std::string text = editMapText(s.TimeEditMap[n]);
    if (!cmp || text != editMapText(cmp->TimeEditMap[n]))
      WriteIniStringToFile("Factors", ("TimeEditMap" + std::to_string(n)).c_str(), text.c_str(),
                           file);
  }
}

// ---- Crossfades ----------------------------------------------------------------

namespace {
std::string crossFadeSection(int n) {
  if (n <= 0) return "CrossFade";
  char b[32];
  std::snprintf(b, sizeof b, "%s%02d", "CrossFade", n);
  return b;
}
}  // namespace

void LoadCrossFadeSettings(CrossFadeSettings* r, const char* file,
                           const ProgramSettings* flagsSource, int presetNumber) {
  if (r == nullptr) return;
  const std::string sec = crossFadeSection(presetNumber);
  const char* s = sec.c_str();
  r->CrossFadeTime = GetIniLong(s, "CrossFadeTime", 35, file);
  r->CrossFadeOutTime = GetIniLong(s, "CrossFadeOutTime", r->CrossFadeTime, file);
  r->CrossFadeOffset = GetIniLong(s, "CrossFadeOffset", 0, file);
  r->CrossFadeLinLogIn = static_cast<int16_t>(GetIniInt(s, "CrossFadeLinLogIn", 0, file));
  r->CrossFadeLinLogOut = static_cast<int16_t>(GetIniInt(s, "CrossFadeLinLogOut", 0, file));
  r->CrossFadeInFlags = GetIniInt(s, "CrossFadeInFlags", 0, file);
  r->CrossFadeOutFlags = GetIniInt(s, "CrossFadeOutFlags", 0, file);
  const int flagsDefault = (flagsSource && (flagsSource->Flags2 & 0x4000000)) ? 1 : 0;
  r->CrossFadeFlags = GetIniLong(s, "CrossFadeFlags", flagsDefault, file);
  auto ratio = [&](const char* key) {
    float v = 0.0f;
    const std::string t = GetIniString(s, key, "0.0", file);
    return std::sscanf(t.c_str(), "%f", &v) == 1 ? v : 0.0f;
  };
  r->InRatio = ratio("InRatio");
  r->OutRatio = ratio("OutRatio");
  copyText(r->CrossFadeInCurveFile, 30, GetIniString(s, "CrossFadeInCurveFile", "", file));
  copyText(r->CrossFadeOutCurveFile, 30, GetIniString(s, "CrossFadeOutCurveFile", "", file));
  r->TrackNumber = GetIniLong(s, "TrackNumber", 0, file);
  r->TrackOffset = GetIniLong(s, "TrackOffset", 0, file);
}

void SaveCrossFadeSettings(const CrossFadeSettings* r, const char* file, const CrossFadeSettings* c,
                           int presetNumber) {
  if (r == nullptr) return;
  const std::string sec = crossFadeSection(presetNumber);
  const char* s = sec.c_str();
#define CFL(key, f) \
  if (!c || r->f != c->f) WriteIniIntToFile(s, key, r->f, file)
  CFL("TrackNumber", TrackNumber);
  CFL("TrackOffset", TrackOffset);
  CFL("CrossFadeTime", CrossFadeTime);
  CFL("CrossFadeOutTime", CrossFadeOutTime);
  CFL("CrossFadeOffset", CrossFadeOffset);
  CFL("CrossFadeLinLogIn", CrossFadeLinLogIn);
  CFL("CrossFadeLinLogOut", CrossFadeLinLogOut);
  CFL("CrossFadeFlags", CrossFadeFlags);
  CFL("CrossFadeInFlags", CrossFadeInFlags);
  CFL("CrossFadeOutFlags", CrossFadeOutFlags);
#undef CFL
  if (!c || std::strcmp(r->CrossFadeInCurveFile, c->CrossFadeInCurveFile) != 0)
    WriteIniStringToFile(s, "CrossFadeInCurveFile", r->CrossFadeInCurveFile, file);
  if (!c || std::strcmp(r->CrossFadeOutCurveFile, c->CrossFadeOutCurveFile) != 0)
    WriteIniStringToFile(s, "CrossFadeOutCurveFile", r->CrossFadeOutCurveFile, file);
  if (!c || r->InRatio != c->InRatio)
    WriteIniStringToFile(s, "InRatio", fmtReal(r->InRatio).c_str(), file);
  if (!c || r->OutRatio != c->OutRatio)
    WriteIniStringToFile(s, "OutRatio", fmtReal(r->OutRatio).c_str(), file);
}

void InitCrossFadePresets(ProgramSettings* settings) {
  if (settings == nullptr) return;
  settings->CurrentCrossFadePreset = 0;
  CrossFadeSettings& p0 = settings->CrossFade[0];
  LoadCrossFadeSettings(&p0, nullptr, settings, 0);
  for (int n = 1; n < CrossFadePresetCount; ++n) {
    CrossFadeSettings& p = settings->CrossFade[n];
    p = p0;
    switch (n) {
      case 1:
      case 2:
        p.CrossFadeTime *= 2, p.CrossFadeOutTime *= 2;
        break;
      case 4:
        p.CrossFadeLinLogIn = p.CrossFadeLinLogOut = 0;
        p.CrossFadeInFlags &= ~1, p.CrossFadeOutFlags &= ~1, p.CrossFadeFlags &= ~1;
        break;
      case 5:
      case 6:
        p.CrossFadeTime = p.CrossFadeOutTime = n == 5 ? 10000 : 1000;
        p.CrossFadeLinLogIn = p.CrossFadeLinLogOut = n == 5 ? 100 : 120;
        p.CrossFadeInFlags &= ~1, p.CrossFadeOutFlags &= ~1;
        break;
      default:
        break;
    }
  }
}

namespace {
struct InitTables {
  InitTables() { ResetAnalyzerTables(1920, 1080); }
} initTables;
}  // namespace

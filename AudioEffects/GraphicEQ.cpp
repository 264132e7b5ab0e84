#include "AudioEffects/GraphicEQ.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

struct GraphicPreset {
  const char* name;
  float values[CGraphicEQ::kBands + 1];  // bands 0 to 9 in dB, then "dbScale"
};

// clang-format off
constexpr GraphicPreset kPresets[] = {
  {"None",         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  {"Loudness",     {3.3f, 3.3f, 1.5f, 0, 0, 0, 1.5f, 1.5f, 3.3f, 5.2f, 1}},
  {"Hifi",         {4.3f, 3.3f, 0, 0, 0, 0, 0, 0, 3.3f, 5.2f, 1}},
  {"Air",          {0, 0, 0, 0, 0, 0, 0, 0, 5.2f, 7.3f, 1}},
  {"Max Bass",     {5.2f, 5.2f, 2.5f, 0, 0, 0, 0, 0, 0, 0, 1}},
  {"Super Woofer", {9.3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  {"Phone",        {-12.5f, -12.5f, -12.5f, 0, 7.3f, 8.8f, 7.3f, 0, -12.5f, -12.5f, 1}},
  {"Heavy",        {0, 0, 3.3f, 5.2f, 6.3f, 6.3f, 4.3f, 0, 0, 0, 1}},
  {"Voice Only",   {-12.5f, -12.5f, 0, 1.9f, 3.3f, 2.8f, 2.8f, 0, -2.9f, -12.5f, 1}},
  {"__Bass Only",  {0, 0, -5.8f, -12.5f, -12.5f, -12.5f, -12.5f, -12.5f, -12.5f, -12.5f, 1}},
  {"Bass Res",     {0, 6.8f, 1.9f, 0, 0, 0, 0, 0, 0, 0, 1}},
  {"Bass Smooth",  {4.8f, -1.2f, -4.2f, 0, 0, 0, 0, 0, 0, 0, 1}},
  {"Treble",       {0, 0, 0, 0, 0, 0, 1, 3, 5.2f, 0, 1}},
  {"Mid Suppress", {0, 0, 0, -2.9f, -7.6f, -5.5f, -1.8f, 0, 0, 0, 1}},
  {"Mid Boost",    {0, 0, 1.3f, 3.3f, 3, 1.3f, 0, 0, 0, 0, 1}},
};
// clang-format on

}  // namespace

CGraphicEQ::CGraphicEQ(const EffectCreateInfo* format) : CAudioEffect(2, 3, format) {
  type_ = 101;
  for (int i = 0; i < kBands; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "eq band %d", i);
    AddParameter(i, name, -12.5f, 12.5f, 0.0f, 0);
  }
  AddParameter(kDbScale, "dbScale", 0.4f, 1.6f, 1.0f, 0);
  for (int i = 0; i < kBands; ++i) {
    CParametricEQ* band = new (std::nothrow) CParametricEQ(true, format);
    bands_[i] = band;
    if (band == nullptr) continue;
    band->SetParameterValue(CParametricEQ::kFrequency, std::log10(kBandFrequencies[i] / 20.0f),
                            false, true);
    band->SetParameterValue(CParametricEQ::kQuality, 1.0f, !(switches_.load() & 0x2), true);
  }
  float min = 0;
  if (GetParameterRange(0, &min, nullptr, nullptr)) {
    int ids[kBands + 1];
    for (int i = 0; i <= kBands; ++i) ids[i] = i;
    for (const GraphicPreset& p : kPresets) AddPreset(p.name, p.values, ids, kBands + 1, 0);
  }
  Reset();
}

CGraphicEQ::~CGraphicEQ() {
  for (CParametricEQ*& band : bands_)
    if (band) {
      band->Release(false);
      band = nullptr;
    }
}

int CGraphicEQ::ParametersChanged(int id) {
  plat::CriticalSectionLock hold(lock_);
  if (id < 0) {
    for (int i = 0; i < kBands; ++i)
      if (bands_[i])
        bands_[i]->SetParameterValue(CParametricEQ::kDamping, CAudioEffect::GetParameterValue(i),
                                     true, true);
  } else if (id < kBands && bands_[id]) {
    bands_[id]->SetParameterValue(CParametricEQ::kDamping, CAudioEffect::GetParameterValue(id),
                                  true, true);
  }
  return 1;
}

bool CGraphicEQ::IsActive() {
  if ((switches_.load() & 0x1) || !CAudioEffect::IsActive()) return false;
  for (CParametricEQ* band : bands_)
    if (band && band->IsActive()) return true;
  return false;
}

int CGraphicEQ::AllocateDsp() {
  EffectCreateInfo record = format_;
  record.modeBits = (record.modeBits & ~(0x10u | 0x40u | 0x80u)) | 0x20u;
  for (CParametricEQ* band : bands_) {
    if (band == nullptr) return -2;
    const int result = band->GlobalPlayStart(&record);
    if (result != 0) return result;
  }
  return 0;
}

int CGraphicEQ::FreeDsp() {
  for (CParametricEQ* band : bands_) {
    if (band == nullptr) return -2;
    const int result = band->GlobalPlayStop();
    if (result != 0) return result;
  }
  return 0;
}

int CGraphicEQ::FormatCode() {
  int type = 1, channels = 2;
  GetProperty(3, &type);
  GetProperty(2, &channels);
  return 4 + (type == 2 ? 1 : 0) + (channels == 2 ? 2 : 0);
}

int CGraphicEQ::ResetDsp() {
  const int code = FormatCode();
  EffectCreateInfo record = format_;
  record.modeBits = (record.modeBits & ~(0x10u | 0x40u | 0x80u)) | 0x20u;
  for (CParametricEQ* band : bands_) {
    if (band == nullptr) return -2;
    int result = 0;
    if (!(band->GetStateFlags() & EFFECT_GLOBAL_PLAYING)) result = band->GlobalPlayStart(&record);
    if (result != 0) return result;
    band->SetProperty(4, code);
    band->SetProperty(5, code);
    result = band->LocalPlayStart(0);
    if (result != 0) return result;
  }
  return 0;
}

int CGraphicEQ::ClearDsp() {
  for (CParametricEQ* band : bands_) {
    if (band == nullptr) return -2;
    const int result = band->LocalPlayStop();
    if (result != 0) return result;
  }
  return 0;
}

int CGraphicEQ::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  plat::CriticalSectionLock hold(lock_);
  // The bands take the container's stream format, also when no play start
  // has set theirs.
  const int code = FormatCode();
  for (CParametricEQ* band : bands_) {
    if (band == nullptr || !band->IsActive()) continue;
    int own = 0;
    band->GetProperty(4, &own);
    if (own != code) {
      band->SetProperty(4, code);
      band->SetProperty(5, code);
    }
    band->ProcessFloat(buffer, bytes, channels);
  }
  return 0;
}

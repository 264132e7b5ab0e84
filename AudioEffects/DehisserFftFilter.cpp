#include "AudioEffects/DehisserFftFilter.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "AudioEffects/Denoiser.h"
#include "AudioEffects/NoiseCompound.h"
#include "AudioEffects/NoiseCompoundDsp.h"
#include "core/Texts.h"

namespace {

constexpr int kPoints = 2050;
constexpr float kMarker = 4294967296.0f;  // a preset cell that takes the current value

template <typename Effect>
void AddFloats(Effect* effect, int type, int id, const char* name, const float* init,
               unsigned flags) {
  if (auto* b = new (std::nothrow)
          CAudioParameterFloatBuffer(type, id, name, kPoints, init, init ? kPoints : 0, flags))
    effect->AddInterfaceBuffer(id, b);
}

template <typename Effect>
void AddText(Effect* effect, int type, int id, const char* name, int length, unsigned flags) {
  if (auto* b =
          new (std::nothrow) CAudioParameterByteBuffer(type, id, name, length, nullptr, 0, flags))
    effect->AddInterfaceBuffer(id, b);
}

}  // namespace

// ---- CVirtualDehisser ----

CVirtualDehisser::CVirtualDehisser(CCompoundDenoisDehiss* parent, const EffectCreateInfo* record)
    : CVirtualAudioEffect(parent, 0, 4, record), parent_(parent) {
  type_ = 3;
  // clang-format off
  const EffectParameterDef table[] = {
    {0, "strenghtdehiss", 0, 100, 35, 0},   {1, "mix", 0, 30, 6, 0},
    {6, "bypdehissflag", 0, 1, 0, 0},        {11, "removedhissflag", 0, 1, 0, 0},
    {15, "modefftfilter", 1, 16, 11, 0x404}, {20, "histo", 1, 2, 1, 0x400},
    {21, "hznote", 1, 2, 1, 0x400},          {22, "scalex", 1, 2, 1, 0x400},
    {23, "scaley", 1, 2, 1, 0x400},          {17, "scrolly", 0, 1000, 500, 0},
    {45, "XRangeMin", 0, 1000000, 0, 0},     {46, "XRangeMax", 0, 1000000, 0, 0},
    {47, "YRangeMin", -1000, 1000, 0, 0},    {48, "YRangeMax", -1000, 1000, 0, 0},
    {49, "YWholeMin_Scale1", -1000, 1000, -120, 0}, {55, "YWholeMax_Scale1", -1000, 1000, -40, 0},
    {56, "YWholeMin_Scale2", -1000, 1000, 0.01f, 0},
    {52, "YWholeMax_Scale2", -1000, 1000, 1.4125376f, 0},
    {53, "FftScaleFlag", 0, 32768, 0, 1},    {63, "ScaleFactor", 0, 20, 1, 0},
    {34, "WorkQuality", -1, 1, 0, 0},        {35, "AudioType", -1, 3, 3, 0},
    {33, "AdaptiveThresholdFlag", 0, 1, 0, 0}, {38, "CurrentOutput", 0, 100, 50, 1},
    {39, "StrenghtAdaptive", -25, 25, 0, 0},
  };
  // clang-format on
  AddParameters(table);
  AddText(this, type_, 41, "presetname", 25, 8);
  const std::vector<float> ones(kPoints, 1.0f);
  AddFloats(this, type_, 10, "BufferFilter", ones.data(), 0);
  AddFloats(this, type_, 45, "EffectInBuffer_Temp", nullptr, 1);
  AddFloats(this, type_, 46, "EffectOutBuffer_Temp", nullptr, 1);
  ResetParametersToDefault();
  // Built-in presets over the ids 0, 39, 1, 34, 35, 33; marker cells take
  // the value the parameter has now (its default).
  const int ids[6] = {0, 39, 1, 34, 35, 33};
  const float M = kMarker;
  struct Row {
    const char* name;
    float v[6];
  };
  // clang-format off
  const Row rows[] = {
    {"None", {M, M, 0, M, M, M}},
    {"Schwacher Rauschpegel", {30, M, 6, M, M, M}},
    {"Kasettenrek. Pop", {45, M, 12, M, M, M}},
    {"Kasettenrek. Pop unterschiedl. Rauschpegel", {M, M, 12, M, M, 1}},
    {"Kasettenrek. Klassik", {45, M, 12, M, 0, M}},
    {"Alte Bandaufnahmen Pop", {70, M, 12, M, M, M}},
    {"Alte Bandaufnahmen Klassik", {70, M, 8, M, 0, M}},
  };
  // clang-format on
  for (const Row& row : rows) {
    float values[6];
    for (int i = 0; i < 6; ++i)
      values[i] = row.v[i] == kMarker ? CAudioEffect::GetParameterValue(ids[i]) : row.v[i];
    AddPreset(row.name, values, ids, 6, 0);
  }
  // The reset cleared the buffers; the filter curve starts flat.
  WriteInterfaceBuffer(10, ones.data(), kPoints * 4, false);
}

int CVirtualDehisser::GetType(int) {
  if (type_ == 3) {
    if (parent_ == nullptr) return 201;
    type_ = parent_->GetType(0) - 2;
  }
  return type_;
}

int CVirtualDehisser::ParametersChanged(int id) {
  if (id == kWorkQuality) RequestChange(4);
  return parent_ ? parent_->ParametersChanged(id == kQualityMode ? 15 : -1) : 0;
}

int CVirtualDehisser::SetSwitches(int word, bool notify) {
  const int before = GetSwitches();
  if (parent_ && !(word & 2) && !parent_->EnsureDsp()) return before;
  if (!parent_ && (options_.load() & (1u << 20))) word = IsPowerOn(0) ? (word & ~2) : (word | 2);
  const int after = CVirtualAudioEffect::SetSwitches(word, notify);
  if (((before ^ after) & 3) &&
      std::fabs(CAudioEffect::GetParameterValue(kWorkQuality) - 1.0f) <= 1e-6f)
    RequestChange(256);
  return after;
}

int CVirtualDehisser::ExecuteCommand(int code, void* data) {
  if (code != 1) return -10;
  if (data == nullptr) return -3;
  if (parent_ == nullptr) return -4;
  if (!parent_->GetAdapter()) parent_->EnsureDsp();
  *static_cast<NoiseCompoundDsp**>(data) = parent_->GetAdapter();
  return 0;
}

int CVirtualDehisser::BeginEditing() { return parent_ ? parent_->BeginDehisserEditing() : -2; }
int CVirtualDehisser::EndEditing() { return parent_ ? parent_->EndDehisserEditing() : -2; }
int CVirtualDehisser::ShowEditor(void* context) {
  return parent_ ? parent_->ShowDehisserEditor(context) : -2;
}
void CVirtualDehisser::ResetBuffers() {
  if (parent_) parent_->ResetBuffers();
}

// ---- CVirtualFFT_Filter ----

CVirtualFFT_Filter::CVirtualFFT_Filter(CCompoundDenoisDehiss* parent,
                                       const EffectCreateInfo* record, bool spectralSimulation)
    : CVirtualAudioEffect(parent, 0, 0x30004, record), parent_(parent) {
  type_ = 3;
  // clang-format off
  const EffectParameterDef table[] = {
    {7, "vol2", -40, 20, 0, 0},              {9, "vol2old", -40, 20, 0, 0},
    {17, "scrolly", 0, 1000, 0, 0},          {18, "scrollyfilter", 0, 1000, 714, 0},
    {16, "scrollx", 0, 10000, 0, 0},         {19, "zoomx", 0, 1000, 0, 0},
    {20, "histo", 1, 2, 1, 0x400},           {21, "hznote", 1, 2, 1, 0x400},
    {22, "scalex", 1, 2, 2, 0x400},          {23, "scaley", 1, 2, 1, 0x400},
    {45, "XRangeMin", 0, 1000000, 0, 0},     {46, "XRangeMax", 0, 1000000, 0, 0},
    {47, "YRangeMin", -1000, 1000, 0, 0},    {48, "YRangeMax", -1000, 1000, 0, 0},
    {49, "YWholeMin_Scale1", -1000, 1000, -120, 0}, {55, "YWholeMax_Scale1", -1000, 1000, 20, 0},
    {56, "YWholeMin_Scale2", -1000, 1000, 1e-6f, 0},
    {52, "YWholeMax_Scale2", -1000, 1000, 1.4125376f, 0},
    {53, "FftScaleFlag", 0, 32768, 0, 0},    {63, "ScaleFactor", 0, 20, 1, 0},
    {29, "specsimflag", 0, 1, spectralSimulation ? 1.0f : 0.0f, 0},
    {1, "mix", 0, 40, 20, 0},                {30, "mixold", 0, 40, 20, 0},
    {43, "analysis_mode", -1, 1, -1, 0},     {54, "FlagSurMasterLFE", 0, 1, 0, 0},
    {65, "InverseFftFlag", 0, 1, 0, 0},      {66, "MouseToolLeft", -1, 100, -1, 0},
    {67, "MouseToolRight", -1, 100, -1, 0},
  };
  // clang-format on
  AddParameters(table);
  AddText(this, type_, 17, "pathname", 260, 0);
  AddText(this, type_, 41, "presetname", 25, 8);
  const std::vector<float> ones(kPoints, 1.0f);
  AddFloats(this, type_, 10, "bufferfilter", ones.data(), 0);
  AddFloats(this, type_, 13, "analyse_temp", nullptr, 1);
  AddFloats(this, type_, 28, "load_temp", nullptr, 1);
  AddFloats(this, type_, 29, "analyse_learn_temp", nullptr, 1);
  AddFloats(this, type_, 30, "draw_temp", nullptr, 1);
  AddFloats(this, type_, 45, "EffectInBuffer_Temp", nullptr, 1);
  AddFloats(this, type_, 46, "EffectOutBuffer_Temp", nullptr, 1);
  ResetParametersToDefault();
  WriteInterfaceBuffer(10, ones.data(), kPoints * 4, false);
}

int CVirtualFFT_Filter::GetType(int) {
  if (type_ == 3) {
    if (parent_ == nullptr) return 202;
    type_ = parent_->GetType(0) - 1;
  }
  return type_;
}

int CVirtualFFT_Filter::ParametersChanged(int id) {
  NoiseCompoundDsp* adapter = parent_ ? parent_->GetAdapter() : nullptr;
  if ((id == 1 || id == 7) && adapter) adapter->GetEngine()->ResetAnalysis(0);
  if (id == 54) {
    if (CDSP9* dialog = CDSP9::Open())
      dialog->SetSurroundMasterLfe(static_cast<int>(CAudioEffect::GetParameterValue(54)),
                                   dialog->storedValues[0], dialog->storedValues[1], this);
    return 1;
  }
  return parent_ ? parent_->ParametersChanged(-1) : 0;
}

int CVirtualFFT_Filter::SetSwitches(int word, bool notify) {
  if (parent_ && !(word & 2) && !parent_->EnsureDsp()) return GetSwitches();
  if (!parent_ && (options_.load() & (1u << 20))) word = IsPowerOn(0) ? (word & ~2) : (word | 2);
  return CVirtualAudioEffect::SetSwitches(word, notify);
}

int CVirtualFFT_Filter::CopyFloats(int from, int to, int count) {
  int fromSize = 0, toSize = 0;
  auto* source =
      static_cast<float*>(GetInterfaceBufferData(from, &fromSize, 0, nullptr, nullptr, 0));
  auto* target = static_cast<float*>(GetInterfaceBufferData(to, &toSize, 0, nullptr, nullptr, 0));
  const int n = std::min(count, std::min(fromSize / 4, toSize / 4));
  if (source && target && n > 0) std::memcpy(target, source, static_cast<size_t>(n) * 4);
  if (source) ReleaseInterfaceBuffer(from);
  if (target) ReleaseInterfaceBuffer(to);
  return n;
}

int CVirtualFFT_Filter::ExecuteCommand(int code, void* data) {
  if (code < 1 || code > 11) return -1;
  if (parent_ && !parent_->GetAdapter()) parent_->EnsureDsp();
  NoiseCompoundDsp* adapter = parent_ ? parent_->GetAdapter() : nullptr;
  DspObject* engine = adapter ? adapter->GetEngine() : nullptr;
  const int size = adapter ? adapter->GetFftSize() : 2048;
  if (engine && engine->fftSize != size) engine->fftSize = size;
  const bool running = (state_.load() & EFFECT_LOCAL_PLAYING) != 0;
  switch (code) {
    case 1:
      if (data == nullptr) return -1;
      *static_cast<void**>(data) = engine ? engine->ParameterAccess() : nullptr;
      return engine ? 0 : -4;
    case 2:
      if (data == nullptr) return -2;
      if (parent_ == nullptr) return -4;
      *static_cast<NoiseCompoundDsp**>(data) = adapter;
      return 0;
    case 3:
      if (engine == nullptr) return -2;
      engine->ResetDisplay();
      return 0;
    case 4:
    case 5:
      if (engine == nullptr) return -2;
      engine->displayHold[0] = engine->displayHold[1] = code == 4;
      return -1;
    case 6: {
      if (engine == nullptr || !engine->AcceptsEffect(this)) return -2;
      if (!running) {
        const std::vector<float> zeros(static_cast<size_t>(size), 0.0f);
        WriteInterfaceBuffer(30, zeros.data(), static_cast<unsigned>(size) * 4, false);
        CopyFloats(29, 13, kPoints * 2);
      }
      engine->soundClone = true;
      engine->specsimflag = 1.0f;
      if (!running) engine->ResetAnalysis(0);
      return 0;
    }
    case 7: {
      ResetParametersToDefault();
      if (engine == nullptr) return -2;
      int displaySize = 0;
      auto* display =
          static_cast<float*>(GetInterfaceBufferData(30, &displaySize, 0, nullptr, nullptr, 0));
      if (display) {
        const int points = displaySize / 4;
        for (int i = 0; i < points; ++i)
          display[i] = i < size && i < static_cast<int>(engine->analysisSpectrum.size())
                           ? engine->analysisSpectrum[static_cast<size_t>(i)]
                           : 0.0f;
        ReleaseInterfaceBuffer(30);
      }
      return 0;
    }
    case 8: {
      if (engine == nullptr || data == nullptr) return -2;
      if (!LoadFftFilterPreset(engine, static_cast<const char*>(data), GetSampleRate())) return -2;
      if (!engine->soundClone) return 0;
      if (!engine->AcceptsEffect(this)) return -2;
      const int saved = engine->modeWord;
      engine->modeWord = 3;
      ++engine->curveBuilds;  // the curve from load_temp, analyse_learn_temp and bufferfilter
      engine->modeWord = saved;
      engine->vol2old = 0.0f;
      engine->mixold = 20.0f;
      engine->ResetAnalysis(0);
      return 0;
    }
    case 9: {
      if (engine == nullptr || data == nullptr) return -2;
      char* path = static_cast<char*>(data);
      if (*path && engine->soundClone) {
        std::filesystem::path p(path);
        std::string base = p.stem().string();
        std::string lower = base;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("clone") == std::string::npos &&
            strcasecmp(base.c_str(), LoadTextById(41681, "TONECAST")) != 0) {
          p.replace_filename(base + " (Clone)" + p.extension().string());
          std::snprintf(path, 260, "%s", p.string().c_str());
        }
      }
      return SaveFftFilterPreset(engine, path, GetSampleRate(), engine->soundClone) ? 0 : -2;
    }
    case 10: {
      // Only an FFT-filter preset of the effect preset folder, with its own
      // curve file; never another file.
      const char* path = static_cast<const char*>(data);
      if (path == nullptr || !IsPresetFileInPresetFolder(path, ".frf")) return -2;
      return DeleteFftFilterPreset(path, true) ? 0 : -2;
    }
    case 11:
      if (data == nullptr) return -2;
      *static_cast<int*>(data) = engine ? engine->fftSize : size;
      return 0;
    default:
      return -1;
  }
}

int CVirtualFFT_Filter::ShowEditor(void* context) {
  return parent_ ? parent_->ShowFftFilterEditor(context) : -2;
}
void CVirtualFFT_Filter::ResetBuffers() {
  if (parent_) parent_->ResetBuffers();
}

IAudioEffect* CreateNoiseReductionEffect(int type, const EffectCreateInfo* record) {
  if (IsNoiseCompoundType(type)) return CCompoundDenoisDehiss::Create(type, record);
  if (IsDenoiserType(type)) {
    auto* d = new (std::nothrow) CVirtualDenoiser(nullptr, record);
    if (d) d->SetType(type, 1);
    return d;
  }
  if (IsDehisserType(type)) {
    auto* d = new (std::nothrow) CVirtualDehisser(nullptr, record);
    if (d) d->SetType(type, 1);
    return d;
  }
  if (IsFFTFilterType(type)) {
    auto* f = new (std::nothrow) CVirtualFFT_Filter(nullptr, record, false);
    if (f) f->SetType(type, 1);
    return f;
  }
  return nullptr;
}

#include "AudioEffects/EffectFactory.h"

#include <map>
#include <new>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/BuiltinEffects.h"
#include "AudioEffects/CompoundChain.h"
#include "AudioEffects/Compressor.h"
#include "AudioEffects/CorDynamics.h"
#include "AudioEffects/CorWrappers.h"
#include "AudioEffects/DehisserFftFilter.h"
#include "AudioEffects/EchoDelay.h"
#include "AudioEffects/MultibandDynAdv.h"
#include "AudioEffects/MultibandEnhancer.h"
#include "AudioEffects/NullEffect.h"
#include "AudioEffects/ValveAmplifier.h"
#include "AudioEffects/Vocoder.h"
#include "AudioEffects/Volume.h"

namespace {

enum class Make {
  None,
  Least,
  Chain,
  Compound,
  Virtual,
  NullEffect,
  ShortFloat,
  MonoStereo,
  TempoVariant,
  TempoPitch,
  Volume,
  Wrapper,
  Builtin  // BuiltinEffects.h
};

struct TypeRow {
  int id;
  const char* name;      // null: "unknown Effect ID"
  const char* numbered;  // null: the plain name
  Make make;
  int answers;          // type the object reports
  const char* ownName;  // name the object reports, null: its type's name
  int preset;           // default preset, -1 none
};

constexpr const char* kReverbPresets[] = {"reverb", "medium", "long",    "short",
                                          "huge",   "dark",   "metallic"};
constexpr const char* kCompressorPresets[] = {"no compressor", "normal", "hard", "soft", "leveler"};

// clang-format off
constexpr TypeRow kTypes[] = {
  {0, "Audio Effect", nullptr, Make::None, 0, nullptr, -1},
  {1, "Audio Effect Chain", nullptr, Make::Chain, 1, nullptr, 1},
  {3, "no effect", nullptr, Make::NullEffect, 3, nullptr, 1},
  {15, "short to float converter", nullptr, Make::ShortFloat, 15, nullptr, 1},
  {17, "mono to stereo converter", nullptr, Make::MonoStereo, 17, nullptr, 1},
  {22, "Reverb", nullptr, Make::Builtin, 22, nullptr, 1},
  {24, "reverb", nullptr, Make::Builtin, 24, nullptr, 0},
  {25, "medium", nullptr, Make::Builtin, 24, nullptr, 1},
  {26, "long", nullptr, Make::Builtin, 24, nullptr, 2},
  {27, "short", nullptr, Make::Builtin, 24, nullptr, 3},
  {28, "huge", nullptr, Make::Builtin, 24, nullptr, 4},
  {29, "dark", nullptr, Make::Builtin, 24, nullptr, 5},
  {30, "metallic", nullptr, Make::Builtin, 24, nullptr, 6},
  {40, nullptr, nullptr, Make::Least, 46, nullptr, 1},
  {41, "Echo/Delay", nullptr, Make::None, 0, nullptr, -1},
  {42, "Echo with Feedback", nullptr, Make::None, 0, nullptr, -1},
  {43, "Robotize", nullptr, Make::Least, 43, nullptr, 1},
  {44, "Medium", nullptr, Make::Least, 44, nullptr, 1},
  {45, "Long", nullptr, Make::Least, 45, nullptr, 1},
  {46, "no echo", nullptr, Make::Least, 46, nullptr, 1},
  {47, "1/8 delay", nullptr, Make::Least, 47, nullptr, 1},
  {48, "1/4 delay", nullptr, Make::Least, 48, nullptr, 1},
  {49, "1/2 delay", nullptr, Make::Least, 49, nullptr, 1},
  {50, "normal", nullptr, Make::Least, 50, nullptr, 1},
  {51, "metallic", nullptr, Make::Least, 51, nullptr, 1},
  {52, "One Delay", nullptr, Make::None, 0, nullptr, -1},
  {53, "one delay", nullptr, Make::Least, 53, nullptr, 1},
  {54, "MultiTap", nullptr, Make::None, 0, nullptr, -1},
  {55, "multi tap", nullptr, Make::Least, 55, nullptr, 1},
  {81, "Compressor", nullptr, Make::Least, 81, nullptr, 1},
  {82, "AnalogCompressor", nullptr, Make::None, 0, nullptr, -1},
  {83, "Synchrones Gate", nullptr, Make::None, 0, nullptr, -1},
  {84, "no compressor", nullptr, Make::Least, 84, nullptr, 0},
  {85, "normal", nullptr, Make::Least, 84, nullptr, 1},
  {86, "hard", nullptr, Make::Least, 84, nullptr, 2},
  {87, "soft", nullptr, Make::Least, 84, nullptr, 3},
  {88, "leveler", nullptr, Make::Least, 84, nullptr, 4},
  {89, "Expander", nullptr, Make::None, 0, nullptr, -1},
  {90, "Limiter", nullptr, Make::None, 0, nullptr, -1},
  {91, "Limiter100", nullptr, Make::None, 0, nullptr, -1},
  {92, "limiter max", nullptr, Make::None, 0, nullptr, -1},
  {93, "limiter", nullptr, Make::None, 0, nullptr, -1},
  {94, "Gate", nullptr, Make::None, 0, nullptr, -1},
  {95, "gate", nullptr, Make::None, 0, nullptr, -1},
  {101, "Graph EQ", nullptr, Make::Builtin, 101, nullptr, 0},
  {102, "Param EQ", nullptr, Make::Builtin, 102, nullptr, -1},
  {120, nullptr, nullptr, Make::Builtin, 122, nullptr, 1},
  {121, "parametric EQ", nullptr, Make::Builtin, 121, nullptr, 1},
  {122, "filter none", nullptr, Make::Builtin, 122, nullptr, 1},
  {123, "filter wah", nullptr, Make::Builtin, 123, nullptr, 1},
  {124, "low cut", nullptr, Make::Builtin, 124, nullptr, 1},
  {125, "high cut", nullptr, Make::Builtin, 125, nullptr, 1},
  {126, "mid boost", nullptr, Make::Builtin, 126, nullptr, 1},
  {127, "high boost", nullptr, Make::Builtin, 127, nullptr, 1},
  {141, "tempo-pitch", nullptr, Make::None, 0, nullptr, -1},
  {142, nullptr, nullptr, Make::TempoVariant, 148, nullptr, 1},
  {143, nullptr, nullptr, Make::TempoVariant, 148, nullptr, 1},
  {144, nullptr, nullptr, Make::TempoVariant, 148, nullptr, 1},
  {147, nullptr, nullptr, Make::Least, 149, "Resample Effect", 1},
  {148, "tempo-pitch", nullptr, Make::TempoPitch, 148, nullptr, 1},
  {149, "resample", nullptr, Make::Least, 149, "Resample Effect", 1},
  {150, "Tempo-Pitch/Resample", nullptr, Make::Chain, 150, "Tempo-Pitch/Resample", 1},
  {156, "Invisible Resample", nullptr, Make::Least, 156, "Resample Effect", 1},
  {157, "Advanced Pitch Shifter", nullptr, Make::Least, 157, "advanced pitch shifter", -1},
  {171, "Stereo Enhancer", nullptr, Make::Builtin, 171, nullptr, 1},
  {172, "Karaoke", nullptr, Make::Builtin, 172, nullptr, 1},
  {190, "Analyzer", nullptr, Make::Builtin, 190, nullptr, 1},
  {192, nullptr, nullptr, Make::Volume, 192, nullptr, 1},
  {200, "Denoiser", "Denoiser 1", Make::Virtual, 200, nullptr, 1},
  {201, "Dehisser", "Dehisser 1", Make::Virtual, 201, nullptr, 1},
  {202, "FFT Filter", "FFT Filter 1", Make::Virtual, 202, nullptr, 1},
  {203, "Denoiser/Dehisser/FFT Filter", "Den/Deh/Fft 1", Make::Compound, 203, nullptr, 1},
  {210, "Declicker/Decrackler", nullptr, Make::None, 0, nullptr, -1},
  {212, "Declicker", nullptr, Make::None, 0, nullptr, -1},
  {222, "Decrackler", nullptr, Make::None, 0, nullptr, -1},
  {235, "MB Stereo Enhancer", nullptr, Make::Least, 235, "MB Stereo Enhancer", 1},
  {236, "Dynamics", nullptr, Make::Least, 236, "Dynamics", 1},
  {237, "Advanced Dynamics", "Adv.Dynamics 1", Make::Least, 237, nullptr, 0},
  {238, "MB Advanced Dynamics", nullptr, Make::Least, 238, "Multiband Advanced Dynamics", -1},
  {241, "Amp Simulation", nullptr, Make::Least, 241, "AmpSimulation", 0},
  {242, "Vocoder", nullptr, Make::Least, 242, "Vocoder", -1},
  {300, "CorWrapper", nullptr, Make::None, 0, nullptr, -1},
  {301, "CorWrapperFX", nullptr, Make::None, 0, nullptr, -1},
  {302, "CorWrapperEq", nullptr, Make::Wrapper, 302, "Equalizer", 1},
  {303, "CorWrapperDist", nullptr, Make::Wrapper, 303, "Distortion", 1},
  {304, "CorWrapperVolume", nullptr, Make::Wrapper, 304, "Volume", 1},
  {305, "CorWrapperDxPre", nullptr, Make::Wrapper, 305, "DirectX / VST Plugin (Pre)", 1},
  {306, "CorWrapperDxPost", nullptr, Make::Wrapper, 306, "DirectX / VST Plugin (Post)", 1},
  {307, "CorWrapperOldDyn", nullptr, Make::Wrapper, 307, "Dynamics*", 1},
  {308, "CorWrapperPan", nullptr, Make::Wrapper, 308, "Pan*", 1},
  {309, "CorWrapperDelay", nullptr, Make::Wrapper, 309, "Delay/Reverb*", 1},
  {310, "CorWrapperGain", nullptr, Make::Wrapper, 310, "Gain*", 1},
  {311, "CorWrapperAuxPre", nullptr, Make::Wrapper, 311, "AUX Send (Pre)*", 1},
  {312, "CorWrapperAuxPost", nullptr, Make::Wrapper, 312, "AUX Send (Post)*", 1},
  {350, "Denoiser", "Denoiser 2", Make::Virtual, 350, nullptr, 1},
  {351, "Dehisser", "Dehisser 2", Make::Virtual, 351, nullptr, 1},
  {352, "FFT Filter", "FFT Filter 2", Make::Virtual, 352, nullptr, 1},
  {353, "Denoiser/Dehisser/FFT Filter", "Den/Deh/Fft 2", Make::Compound, 353, nullptr, 1},
  {360, "Denoiser", "Denoiser 3", Make::Virtual, 360, nullptr, 1},
  {361, "Dehisser", "Dehisser 3", Make::Virtual, 361, nullptr, 1},
  {362, "FFT Filter", "FFT Filter 3", Make::Virtual, 362, nullptr, 1},
  {363, "Denoiser/Dehisser/FFT Filter", "Den/Deh/Fft 3", Make::Compound, 363, nullptr, 1},
  {400, "Advanced Dynamics", "Adv.Dynamics 2", Make::Least, 400, nullptr, 0},
  {401, "Advanced Dynamics", "Adv.Dynamics 3", Make::Least, 401, nullptr, 0},
};
// clang-format on

const TypeRow* FindRow(unsigned type) {
  for (const TypeRow& row : kTypes)
    if (static_cast<unsigned>(row.id) == type) return &row;
  return nullptr;
}

// A class of a later subsystem in its least form.
class CLeastFormEffect : public CAudioEffect {
 public:
  CLeastFormEffect(const TypeRow& row, int kind, int switches, unsigned options,
                   const EffectCreateInfo* format)
      : CAudioEffect(switches, options, format), ownName_(row.ownName), kind_(kind) {
    type_ = row.answers;
    const char* const* names = nullptr;
    int count = 0;
    if (type_ == 24) names = kReverbPresets, count = 7;
    if (type_ == 84) names = kCompressorPresets, count = 5;
    // The least form has no parameters: its presets carry names only.
    const float none = 0.0f;
    const int noId = -1;
    for (int i = 0; i < count; ++i) AddPreset(names[i], &none, &noId, 1, 0);
  }
  const char* GetName() override { return ownName_ ? ownName_ : CAudioEffect::GetName(); }
  int GetKind() override { return kind_; }
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 private:
  const char* ownName_;
  int kind_;
};

// A compound of a later subsystem in its least form: no members of its own.
class CLeastFormCompound : public CCompoundEffChain {
 public:
  CLeastFormCompound(const TypeRow& row, const EffectCreateInfo* format)
      : CCompoundEffChain(row.answers, 0, 3, format), ownName_(row.ownName) {}
  const char* GetName() override { return ownName_ ? ownName_ : CAudioEffect::GetName(); }
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 private:
  const char* ownName_;
};

class CLeastFormVirtual : public CVirtualAudioEffect {
 public:
  CLeastFormVirtual(int type, const EffectCreateInfo* format)
      : CVirtualAudioEffect(nullptr, 0, 3, format) {
    type_ = type;
  }
};

IAudioEffect* Construct(const TypeRow& row, EffectCreateInfo* record) {
  switch (row.make) {
    case Make::None:
      return nullptr;
    case Make::Least:
      // The built classes of the dynamics and echo families replace their
      // least forms.
      if (IAudioEffect* built = CreateCompressorEffect(row.id)) return built;
      if (IAudioEffect* built = CreateEchoFamilyEffect(row.id, record)) return built;
      if (IAudioEffect* built = CreateMultibandDynamicsEffect(row.id, record)) return built;
      if (IAudioEffect* built = CreateDynamicsEffect(row.id, record)) return built;
      if (IAudioEffect* built = CreateMultibandEnhancerEffect(row.id, record)) return built;
      if (IAudioEffect* built = CreateValveAmplifierEffect(row.id, record)) return built;
      if (IAudioEffect* built = CreateVocoderEffect(row.id, record)) return built;
      if (IAudioEffect* built = CreateTempoPitchEffect(row.id, record)) return built;
      return new (std::nothrow) CLeastFormEffect(row, 0, 0, 3, record);
    case Make::Chain: {
      if (IAudioEffect* built = CreateTempoPitchEffect(row.id, record)) return built;
      auto* chain = new (std::nothrow) CAudioEffChain(0, 3, record);
      if (chain) chain->SetType(row.answers, 1);
      return chain;
    }
    case Make::Compound: {
      if (IAudioEffect* built = CreateNoiseReductionEffect(row.id, record)) return built;
      // Its denoiser, dehisser and FFT filter, which racks and the chain
      // order address by type.
      auto* compound = new (std::nothrow) CLeastFormCompound(row, record);
      if (compound)
        for (int member = row.id - 3; member < row.id; ++member) {
          EffectCreateInfo own = record ? *record : EffectCreateInfo{};
          if (IAudioEffect* face = CreateAudioEffect(static_cast<unsigned>(member),
                                                     record ? &own : nullptr, 1, nullptr))
            compound->ChainAdd(face);
        }
      return compound;
    }
    case Make::NullEffect:
      return new (std::nothrow) CNULLEffect(2, 3, nullptr);
    case Make::Virtual:
      if (IAudioEffect* built = CreateNoiseReductionEffect(row.id, record)) return built;
      return new (std::nothrow) CLeastFormVirtual(row.id, record);
    case Make::ShortFloat:
      return new (std::nothrow) CAFXShortFloatConverter(record);
    case Make::MonoStereo:
      return new (std::nothrow) CAFXMonoStereoConverter(record);
    case Make::TempoPitch:
      return CreateTempoPitchEffect(row.id, record);
    case Make::Volume:
      return new (std::nothrow) CVolume(record);
    case Make::Wrapper:
      return CreateCorFXWrapper(row.id, record);
    case Make::Builtin:
      return CreateBuiltinEffect(row.id, record);
    case Make::TempoVariant:
      return CreateTempoPitchEffect(row.id, record);
  }
  return nullptr;
}

std::map<int, EffectClassCreator>& registeredClasses() {
  static std::map<int, EffectClassCreator> table;
  return table;
}

void ApplyBoth(IAudioEffect* effect, int position) {
  effect->ApplyPreset(position, 0, 0);
  if (effect->HasPresetList(1)) effect->ApplyPreset(position, 0, 1);
}

}  // namespace

IAudioEffect* CreateAudioEffect(unsigned type, EffectCreateInfo* record, int flags,
                                IAudioHost* host) {
  if (record) record->host = host ? host : GetGlobalAudioHost();
  const auto registered = registeredClasses().find(static_cast<int>(type));
  const TypeRow* row = FindRow(type);
  const bool ownClass = registered != registeredClasses().end();
  if (!ownClass && (row == nullptr || row->make == Make::None)) return nullptr;
  if (!ownClass && row->make == Make::Virtual && !(flags & 1)) return nullptr;
  IAudioEffect* effect = nullptr;
  try {
    effect =
        ownClass ? registered->second(static_cast<int>(type), record) : Construct(*row, record);
  } catch (...) {
    return nullptr;  // no exception leaves the factory
  }
  if (effect == nullptr) return nullptr;
  const int kind = effect->GetKind();
  if (effect->GetHost() == nullptr && host) effect->SetHost(host);
  if (record) {
    if (record->sampleRate > 0) effect->SetProperty(1, record->sampleRate);
    if (record->modeBits & 0x400) {
      EffectCreateInfo own = *effect->GetFormat();
      own.modeBits |= 0x400;
      effect->SetFormat(&own);
    }
    if ((record->layoutCode == 0 || record->layoutCode == 3) && kind != 2 && !effect->IsPowerOn(0))
      effect->SetStateFlags(EFFECT_DROP_LATENCY);
  }
  if (row && !ownClass && row->preset >= 0) {
    if (effect->GetPreset(row->preset, 0) != nullptr &&
        (row->preset == 0 || effect->GetPresetCount(0) > row->preset)) {
      ApplyBoth(effect, row->preset);
    } else if (effect->GetPresetCount(0) > 1) {
      ApplyBoth(effect, 1);
    } else {
      return effect;
    }
    effect->TestAndClearChanged(true, 0);
  }
  return effect;
}

void RegisterEffectClass(int type, EffectClassCreator creator) {
  if (creator)
    registeredClasses()[type] = creator;
  else
    registeredClasses().erase(type);
}

IAudioEffect* CreateEffectOfType(int type, EffectCreateInfo* record, int flags, IAudioHost* host) {
  return CreateAudioEffect(static_cast<unsigned>(type), record, flags, host);
}

const char* GetEffectTypeName(unsigned type, bool numbered) {
  const TypeRow* row = FindRow(type);
  if (row == nullptr || row->name == nullptr) return "unknown Effect ID";
  return numbered && row->numbered ? row->numbered : row->name;
}

const char* GetEffectNameOfType(int type, bool numbered) {
  return GetEffectTypeName(static_cast<unsigned>(type), numbered);
}

bool IsEffectTypeInFamily(int t, unsigned family) {
  auto in = [t](int a, int b) { return t >= a && t <= b; };
  switch (family) {
    case 0:
      return true;
    case 4:
      return false;
    case 20:
      return in(22, 58) || t == 240;
    case 21:
      return in(22, 38);
    case 40:
      return in(40, 58);
    case 60:
      return in(60, 78);
    case 80:
      return in(81, 98) || t == 236;
    case 100:
      return in(101, 118);
    case 120:
      return in(120, 138);
    case 140:
      return in(140, 169);
    case 170:
      return in(171, 188) || t == 235;
    case 211:
      return in(212, 219);
    case 221:
      return in(222, 229);
    default:
      return static_cast<unsigned>(t) == family;
  }
}

bool IsNoiseCompoundType(int t) { return t == 203 || t == 353 || t == 363; }
bool IsDenoiserType(int t) { return t == 200 || t == 350 || t == 360; }
bool IsDehisserType(int t) { return t == 201 || t == 351 || t == 361; }
bool IsFFTFilterType(int t) { return t == 202 || t == 352 || t == 362; }
int IsNoiseMemberType(int t) {
  return IsDenoiserType(t) || IsDehisserType(t) || IsFFTFilterType(t) ? 1 : 0;
}
int NoiseCompoundTypeOf(int t) {
  if (t >= 200 && t <= 202) return 203;
  if (t >= 350 && t <= 352) return 353;
  if (t >= 360 && t <= 362) return 363;
  return 3;
}
int NoiseCompoundDenoiserType(int t) { return IsNoiseCompoundType(t) ? t - 3 : 3; }
int NoiseCompoundDehisserType(int t) { return IsNoiseCompoundType(t) ? t - 2 : 3; }
int NoiseCompoundFFTFilterType(int t) { return IsNoiseCompoundType(t) ? t - 1 : 3; }
int EffectCompoundTypeOf(int t) {
  const int noise = NoiseCompoundTypeOf(t);
  if (noise != 3) return noise;
  return t >= 211 && t <= 230 ? 210 : 0;
}
bool IsTempoPitchType(int t) { return t == 148 || t == 149; }
bool IsTempoPitchContainerType(int t) { return t == 150; }

// ---- Virtual effect ----

bool CVirtualAudioEffect::Lock(int id, int wait) {
  IAudioEffect* wrapped = GetWrappedEffect();
  if (wrapped == nullptr) return false;
  const bool result = wrapped->Lock(id, wait);
  wrapped->Release(false);
  return result;
}

bool CVirtualAudioEffect::Unlock(int id) {
  IAudioEffect* wrapped = GetWrappedEffect();
  if (wrapped == nullptr) return false;
  const bool result = wrapped->Unlock(id);
  wrapped->Release(false);
  return result;
}

IAudioEffect* CVirtualAudioEffect::BeginEditCopyInChain(IAudioEffect* chain, int) {
  if (wrapped_ == nullptr) return nullptr;
  IAudioEffect* copy = wrapped_->BeginEditCopyInChain(chain, 0);
  return copy ? copy->ChainFindByType(type_, 64) : nullptr;
}

IAudioEffect* CVirtualAudioEffect::CommitEditCopy(int*) {
  if (wrapped_ == nullptr) return nullptr;
  IAudioEffect* held = wrapped_->Duplicate(0);
  IAudioEffect* result = wrapped_->CommitEditCopy(nullptr);
  IAudioEffect* member = result ? result->ChainFindByType(type_, 64) : nullptr;
  if (held) held->Release(false);
  return member;
}

// ---- Converters ----

int CAFXShortFloatConverter::Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
                                     AudioChannelBuffers* channels) {
  int configured = 0, effective = 0, output = 0;
  GetProperty(4, &configured);
  GetProperty(11, &effective);
  GetProperty(5, &output);
  if ((effective & 1) && !(output & 1)) SetProperty(11, output);
  return CAudioEffect::Process(buffer, bytes, ratio, channels);
}

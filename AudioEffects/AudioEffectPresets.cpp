// Presets, texts and names of CAudioEffect.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectFactory.h"
#include "core/Texts.h"

namespace {
const char kEmpty[] = "";

int TextIdFor(int type, int index) {
  auto in = [type](int a, int b) { return type >= a && type <= b; };
  if (type == 86) return 40002;
  if (type == 87) return 40003;
  if (type == 88) return 40004;
  if (index < 0) return -1;
  if (type == 81 || type == 84 || type == 85 || type == 236) return 40000 + index;
  if (type == 101) return 40025 + index;
  if (type == 171) return 40050 + index;
  if (type == 201 || type == 351 || type == 361) return 40100 + index;
  if (type == 238) return 40175 + index;
  if (type == 41 || in(43, 51) || type == 53 || type == 55) return 40255 + index;
  if (in(24, 30)) return 40275 + index;
  if (type == 241) return 40300 + index;
  if (type == 102) return 40450 + index;
  if (type == 237 || type == 400 || type == 401) return 40201 + index;
  return -1;
}
}  // namespace

int CAudioEffect::LookupEffectText(int type, int index, const char* name, char* out, int* flag) {
  if (flag) *flag = 0;
  const bool family = TextIdFor(type, 0) >= 0 || (type >= 122 && type <= 127) || type == 200 ||
                      type == 350 || type == 360 || type == 86 || type == 87 || type == 88;
  int id = TextIdFor(type, index);
  if ((type == 200 || type == 350 || type == 360) && index < 0 && name) {
    static const char* const kPrints[] = {
        "TapeNoise_Weak",     "TapeNoise_Strong",   "Buzz_Hiss_1",        "Buzz_Hiss_2",
        "Buzz_50Hz_Deep_1",   "Buzz_50Hz_Deep_2",   "Buzz_50Hz_Bright_1", "Buzz_50Hz_Bright_2",
        "Mains_Humm_50Hz",    "Recorder",           "Buzz_60Hz_Deep_1",   "Buzz_60Hz_Deep_2",
        "Buzz_60Hz_Bright_1", "Buzz_60Hz_Bright_2", "Mains_Humm_60Hz"};
    for (int p = 0; p < 15; ++p)
      if (strcasecmp(kPrints[p], name) == 0) id = 40075 + p;
  }
  const char* text = id >= 0 ? LoadTextById(static_cast<uint32_t>(id), nullptr) : nullptr;
  if (out) {
    if (text && *text && std::strcmp(text, "Reserved") != 0) {
      size_t length = std::strlen(text);
      if (length >= 64) {
        // Cut at a character boundary: texts are UTF-8.
        length = 60;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
        std::snprintf(out, 64, "%.*s...", static_cast<int>(length), text);
      } else {
        std::snprintf(out, 64, "%s", text);
      }
    } else {
      std::snprintf(out, 64, "%s", name ? name : "");
    }
  }
  return family ? 0 : -1;
}

const char* CAudioEffect::GetName() {
  return GetEffectTypeName(static_cast<unsigned>(GetType(0)), false);
}

const char* CAudioEffect::GetDescription() {
  LookupEffectText(GetType(0), 0, GetName(), description_, nullptr);
  return description_;
}

bool CAudioEffect::GetDisplayName(char* out, int size, int group) {
  if (out == nullptr || size <= 0) return false;
  std::snprintf(out, static_cast<size_t>(size), "%s", GetName());
  const int kind = GetKind();
  size_t length = std::strlen(out);
  if ((kind == 1 || kind == 3) && length > 2 && out[length - 2] == ' ') out[length -= 2] = '\0';
  if (group >= 0) std::snprintf(out + length, static_cast<size_t>(size) - length, "_G%02d", group);
  return out[0] != '\0';
}

int CAudioEffect::LoadIni(const char* file, int group, int) {
  char section[260];
  if (!GetDisplayName(section, sizeof section, group)) return 0;
  SetStateFlags(EFFECT_LONG_OPERATION);
  const int result = LoadIniSection(file, section);
  ClearStateFlags(EFFECT_LONG_OPERATION);
  return result;
}

int CAudioEffect::SaveIni(const char* file, int group, int) {
  char section[260];
  if (!GetDisplayName(section, sizeof section, group)) return 0;
  return SaveIniSection(file, section);
}

// ---- Presets ----

CMRList<AudioEffectPreset>* CAudioEffect::GetPresetList(int list, bool create) {
  if (list != 0 && list != 1) return nullptr;
  if (presetLists_[list] == nullptr && create)
    presetLists_[list] = new (std::nothrow) CMRList<AudioEffectPreset>(kPresetListSwitches, host_);
  return presetLists_[list];
}

AudioEffectPreset* CAudioEffect::CreatePreset(const char* name, const float* values, const int* ids,
                                              int count) {
  auto* preset = new (std::nothrow) AudioEffectPreset;
  if (preset == nullptr) return nullptr;
  const char* text = name ? name : "";
  const bool hidden = text[0] == '_' && text[1] == '_';
  const char* stored = hidden ? text + 2 : text;
  preset->hidden = hidden ? 1 : 0;
  std::snprintf(preset->name, sizeof preset->name, "%s", stored);
  if (std::strlen(text) > 64) std::memcpy(preset->name + 61, "...", 4);
  if (count > 0 && values && ids) {
    try {
      preset->values.assign(values, values + count);
      preset->ids.assign(ids, ids + count);
      preset->valuePointers.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      delete preset;
      return nullptr;
    }
    for (int i = 0; i < count; ++i)
      preset->valuePointers[static_cast<size_t>(i)] = &preset->values[static_cast<size_t>(i)];
    preset->count = count;
  }
  return preset;
}

int CAudioEffect::AddPreset(const char* name, const float* values, const int* ids, int count,
                            int list) {
  return InsertPreset(-1, name, values, ids, count, list);
}

int CAudioEffect::AddPresetByIndex(const char* name, const float* values, int count, int list) {
  return InsertPresetByIndex(-1, name, values, count, list);
}

int CAudioEffect::InsertPreset(int position, const char* name, const float* values, const int* ids,
                               int count, int list) {
  if (name == nullptr) return -11;
  if (!values || !ids || count < 1) return -12;
  CMRList<AudioEffectPreset>* presets = GetPresetList(list, true);
  AudioEffectPreset* preset = presets ? CreatePreset(name, values, ids, count) : nullptr;
  if (preset == nullptr) return -2;
  bool linked;
  if (position < 0) {
    linked = presets->AddTail(preset);
  } else {
    presets->LockReader(true);
    presets->GetFirst();
    for (int i = 0; i < position && presets->GetNext(); ++i) {
    }
    linked =
        presets->GetCount() == 0 ? presets->AddTail(preset) : presets->InsertAfterCurrent(preset);
    presets->UnlockReader(true);
  }
  if (!linked) {
    delete preset;
    return -2;
  }
  return 0;
}

int CAudioEffect::InsertPresetByIndex(int position, const char* name, const float* values,
                                      int count, int list) {
  if (name == nullptr) return -11;
  if (!values || count < 1) return -12;
  int* ids = new (std::nothrow) int[static_cast<size_t>(count)];
  if (ids == nullptr) return -2;
  for (int i = 0; i < count; ++i) ids[i] = i;
  const int result = InsertPreset(position, name, values, ids, count, list);
  delete[] ids;
  return result;
}

int CAudioEffect::GetPresetCount(int list) {
  CMRList<AudioEffectPreset>* presets = GetPresetList(list, false);
  return presets ? static_cast<int>(presets->GetCount()) : 0;
}

bool CAudioEffect::HasPresetList(int list) { return GetPresetList(list, false) != nullptr; }

AudioEffectPreset* CAudioEffect::GetPreset(int position, int list) {
  CMRList<AudioEffectPreset>* presets = GetPresetList(list, false);
  if (presets == nullptr) return nullptr;
  presets->LockReader(true);
  AudioEffectPreset* preset = presets->GetFirst();
  for (int i = 0; preset && i < position; ++i) preset = presets->GetNext();
  presets->UnlockReader(true);
  return preset;
}

const char* CAudioEffect::GetPresetName(int position, int list) {
  AudioEffectPreset* preset = position < 0 ? nullptr : GetPreset(position, list);
  return preset ? preset->name : kEmpty;
}

const char* CAudioEffect::GetPresetDisplayText(int position, int list) {
  if (position < 0 || !HasPresetList(list)) return kEmpty;
  return GetPresetDisplayNameAt(position, GetPresetName(position, list), nullptr, list);
}

const char* CAudioEffect::GetFirstPresetName(int list) {
  CMRList<AudioEffectPreset>* presets = GetPresetList(list, false);
  AudioEffectPreset* preset = presets ? presets->GetFirst() : nullptr;
  return preset ? preset->name : kEmpty;
}

const char* CAudioEffect::GetNextPresetName(char* hidden, int list) {
  CMRList<AudioEffectPreset>* presets = GetPresetList(list, false);
  AudioEffectPreset* preset = presets ? presets->GetNext() : nullptr;
  if (preset && hidden) *hidden = static_cast<char>(preset->hidden);
  return preset ? preset->name : kEmpty;
}

const char* CAudioEffect::GetFirstPresetDisplayName(int list) {
  if (!HasPresetList(list)) return kEmpty;
  presetCursors_[list] = 0;
  return GetPresetDisplayText(0, list);
}

const char* CAudioEffect::GetNextPresetDisplayName(char* hidden, int list) {
  if (!HasPresetList(list)) return kEmpty;
  const int position = ++presetCursors_[list];
  AudioEffectPreset* preset = GetPreset(position, list);
  if (preset == nullptr || position >= GetPresetCount(list)) return kEmpty;
  if (hidden) *hidden = static_cast<char>(preset->hidden);
  return GetPresetDisplayText(position, list);
}

const char* CAudioEffect::GetPresetDisplayNameAt(int position, const char* name, char*, int which) {
  if (which != 0 && which != 1) return kEmpty;
  char* out = presetDisplayNames_[which];
  LookupEffectText(GetType(0), position, name, out, nullptr);
  // Names without a text table are shown as stored; the preset-name
  // translation belongs to the dialog tier.
  return out;
}

int CAudioEffect::ApplyPreset(int position, int, int list) {
  AudioEffectPreset* preset = GetPreset(position, list);
  if (preset == nullptr || preset->valuePointers.empty() || preset->ids.empty()) return 0;
  if (preset->count < 1) return preset->count;
  for (int i = 0; i < preset->count; ++i)
    if (float* value = preset->valuePointers[static_cast<size_t>(i)])
      SetParameterValue(preset->ids[static_cast<size_t>(i)], *value, false, false);
  const int t = GetType(0);
  const int changed =
      ParametersChanged(t == 235 || t == 237 || t == 239 || t == 400 || t == 401 ? -3 : -1);
  if (position == 1) return static_cast<int>(SetStateFlags(EFFECT_DEFAULT));
  if (position == 0) {
    SetStateFlags(EFFECT_WAS_RESETED);
    return static_cast<int>(ClearStateFlags(EFFECT_CHANGED));
  }
  return changed;
}

float CAudioEffect::SetPresetMatchTolerance(float tolerance) {
  if (tolerance > 0.0f && tolerance < 1.0f) presetTolerance_ = tolerance;
  return presetTolerance_;
}

namespace {
bool Agrees(float stored, float current, float t) {
  const float e = std::fabs(current);
  if (e < t) return std::fabs(stored - current) <= t;
  if (e > t) return std::fabs(1.0f - stored / current) <= t;
  return true;
}
}  // namespace

AudioEffectPreset* CAudioEffect::FindMatchingPreset(int* position, int list) {
  if (position) *position = -1;
  const int count = GetPresetCount(list);
  for (int p = 0; p < count; ++p) {
    AudioEffectPreset* preset = GetPreset(p, list);
    if (preset == nullptr) break;
    bool match = true;
    for (int i = 0; match && i < preset->count; ++i)
      match = Agrees(preset->values[static_cast<size_t>(i)],
                     GetParameterValue(preset->ids[static_cast<size_t>(i)]), presetTolerance_);
    if (match) {
      if (position) *position = p;
      return preset;
    }
  }
  return nullptr;
}

int CAudioEffect::FindMatchingPresetIndex(int list) {
  int position = -1;
  FindMatchingPreset(&position, list);
  return position;
}

int CAudioEffect::FindMatchingPresetFor(const int* ids, int count, int list) {
  const int presets = GetPresetCount(list);
  for (int p = 0; p < presets; ++p) {
    AudioEffectPreset* preset = GetPreset(p, list);
    if (preset == nullptr) break;
    bool match = true;
    for (int i = 0; match && i < preset->count; ++i) {
      const int id = preset->ids[static_cast<size_t>(i)];
      bool passes = ids == nullptr;
      for (int k = 0; !passes && k < count; ++k) passes = ids[k] == id;
      if (passes)
        match =
            Agrees(preset->values[static_cast<size_t>(i)], GetParameterValue(id), presetTolerance_);
    }
    if (match) return p;
  }
  return -1;
}

const char* CAudioEffect::GetMatchingPresetName(int list) {
  AudioEffectPreset* preset = FindMatchingPreset(nullptr, list);
  return preset ? preset->name : kEmpty;
}

const char* CAudioEffect::GetMatchingPresetDisplayName(int* position, int list) {
  int p = -1;
  AudioEffectPreset* preset = FindMatchingPreset(&p, list);
  if (position) *position = p;
  return preset ? GetPresetDisplayNameAt(p, preset->name, nullptr, list) : kEmpty;
}

void CAudioEffect::DeleteAllPresets() {
  for (auto*& presets : presetLists_) {
    if (presets == nullptr) continue;
    while (AudioEffectPreset* preset = presets->GetFirst()) {
      presets->RemoveCurrent(true);
      delete preset;
    }
    delete presets;
    presets = nullptr;
  }
}

#include "AudioEffects/AudioHost.h"

#include <atomic>
#include <cstring>

#include "core/EngineHooks.h"
#include "core/Texts.h"

namespace {
CAudioHost gAudioHost;

int KindOf(int index) { return index < 0 ? AudioThreadKindOfCaller() : index; }

std::atomic<int> gHostSwitches[3];

void PutWord(uint8_t* record, int word, uint32_t value) {
  for (int b = 0; b < 4; ++b) record[word * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
}
}  // namespace

CAudioHost* GetGlobalAudioHost() { return &gAudioHost; }

int CAudioHost::GetAudioThreadKindOfHost() { return AudioThreadKindOfCaller(); }
bool CAudioHost::IsNotAudioThread(int index) { return KindOf(index) == 0; }
int CAudioHost::GetHostBlockSize() { return 4096; }
bool CAudioHost::IsDriverThread(int index) { return KindOf(index) > 1; }
bool CAudioHost::IsAudioThread(int index) { return KindOf(index) > 0; }

int CAudioHost::SetHostSwitch(int index, int64_t value) {
  if (index < 0 || index > 2) return index - 2;
  const int on = value != 0 ? 1 : 0;
  gHostSwitches[index].store(on);
  return on;
}

int CAudioHost::GetHostSwitch(int index) {
  return index >= 0 && index <= 2 ? gHostSwitches[index].load() : 0;
}

int LanguageCodeOfText(const char* text) {
  if (!text) return 0;
  struct Code {
    const char* prefix;
    int code;
  };
  static const Code kCodes[] = {{"D", 1}, {"F", 2},  {"I", 3}, {"ES", 4},
                                {"N", 6}, {"SK", 7}, {"US", 8}};
  for (const Code& c : kCodes)
    if (std::strncmp(text, c.prefix, std::strlen(c.prefix)) == 0) return c.code;
  return 0;
}

int CAudioHost::GetLanguageCode() { return LanguageCodeOfText(LoadTextById(96, "D")); }

void CAudioHost::GetHostInfo(uint8_t* record) {
  if (!record) return;
  std::memset(record, 0, kHostInfoBytes);
  // The primary language id of the loaded texts stands for the system's.
  static const uint32_t kPrimaryLanguage[] = {0, 0x07, 0x0C, 0x10, 0x0A, 0, 0x13, 0x1B, 0x09};
  const int code = GetLanguageCode();
  PutWord(record, 0, 1);
  PutWord(record, 1, 3);
  PutWord(record, 3, 10017);
  PutWord(record, 5, 1000);
  PutWord(record, 6, kPrimaryLanguage[code] & 0x3FF);
}

double SurroundLevelOf(int packed, int mask) {
  switch (mask) {
    case 15:
    case 240:
    case 255:
      return static_cast<int8_t>(packed & 0xFF) * 0.01;
    case 3840:
    case 61440:
    case 65280:
      return (static_cast<int16_t>(packed & 0xFFFF) >> 8) * 0.01;
    default:
      return 0.0;
  }
}

bool SurroundLevelFlag(int packed, int mask, int specialMask) {
  switch (mask) {
    case 15:
      return static_cast<int8_t>(packed & 0xFF) > 0;
    case 240:
      return (packed & 0x80) != 0;
    case 255:
      return (packed & 0xFF) == 0;
    case 3840:
      return (packed & 0x8000) != 0;
    case 61440:
      return static_cast<int8_t>((packed >> 8) & 0xFF) > 0;
    case 65280:
      return ((packed >> 8) & 0xFF) == 0;
    default:
      return mask == specialMask && (packed & 0x1000000) != 0;
  }
}

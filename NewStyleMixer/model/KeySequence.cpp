#include "NewStyleMixer/model/KeySequence.h"

#include "core/SettingsSwitches.h"

namespace {
constexpr unsigned kKeyDown = 0x100, kSysKeyDown = 0x104;
constexpr unsigned kLetterI = 'I';
}  // namespace

unsigned TrackKeySequence(unsigned message, unsigned key, intptr_t, unsigned* state,
                          unsigned* time, unsigned now) {
  const int trigger = GetIniValue(91);
  if (trigger == 0 || !state || !time) return 0;
  const bool fresh = *state != 0 && now - *time <= kKeySequenceWindowMs;
  if (message != kKeyDown && message != kSysKeyDown) {
    if (fresh) *time = now;
    return 0;
  }
  const unsigned count = fresh ? *state >> 28 : 0;
  if (key == static_cast<unsigned>(trigger)) {
    const unsigned next = count < 15 ? count + 1 : 15;
    *state = (next << 28) | (key & 0x0FFFFFFFu);
    *time = now;
    return *state;
  }
  *state = 0;
  if (count == 3 && key == kLetterI) return kKeySequenceAdmin;
  return 0;
}

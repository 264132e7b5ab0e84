// IAudioHost: the services an effect asks of its host, and CAudioHost, the
// process-wide host every effect gets at construction. The thread questions
// answer from the caller's audio thread kind (AudioThreadKindOfCaller: 0
// main and other threads, 1 playback thread, 2 driver thread); they never
// block and never allocate, so any thread may ask.
#pragma once

#include <cstdint>

#include "AudioEffects/MRList.h"

struct EffectWorkArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

class IAudioHost : public IMRListOwnerContext {
 public:
  virtual int GetHostBlockSize() = 0;
  // A thread-kind argument of -1 stands for the caller.
  virtual bool IsDriverThread(int index) = 0;
  virtual bool IsAudioThread(int index) = 0;
  virtual bool PlacesEditorWindows() = 0;
  virtual EffectWorkArea* GetEditorWorkArea(EffectWorkArea* area) = 0;
  // Told before a switch change; the base host does nothing.
  virtual void NotifyBusy() = 0;

 protected:
  ~IAudioHost() = default;
};

class CAudioHost final : public IAudioHost {
 public:
  int GetAudioThreadKindOfHost() override;
  bool IsNotAudioThread(int index) override;
  int GetHostBlockSize() override;
  bool IsDriverThread(int index) override;
  bool IsAudioThread(int index) override;
  bool PlacesEditorWindows() override { return false; }
  // No work area is known in the engine tier: null.
  EffectWorkArea* GetEditorWorkArea(EffectWorkArea*) override { return nullptr; }
  void NotifyBusy() override {}

  // The host switches 0..2 (0 lets Escape abort long sample operations, 1
  // is cleared by such an abort, 2 is read by the sample store's message
  // texts): 1 when set to a nonzero value, 0 otherwise; any other index
  // changes nothing and answers index - 2.
  int SetHostSwitch(int index, int64_t value);
  // The switch word; 0 for other indices.
  int GetHostSwitch(int index);
  // The language of the loaded texts (text 96) by its first letters.
  int GetLanguageCode();
  // Fills the 272-byte host info record.
  void GetHostInfo(uint8_t* record);
  // 0, 1 and 3 are features of this host.
  bool IsHostFeature(int n) { return n == 0 || n == 1 || n == 3; }
};

inline constexpr int kHostInfoBytes = 272;

// GetLanguageCode's table: D 1, F 2, I 3, ES 4, N 6, SK 7, US 8, else 0.
int LanguageCodeOfText(const char* text);

// The surround levels packed in a word: masks 15, 240 and 255 give the
// signed low byte x 0.01; 3840, 61440 and 65280 the signed 16-bit value
// shifted right by 8, x 0.01; other masks 0.
double SurroundLevelOf(int packed, int mask);
// The flag tests of the same masks; `specialMask` tests bit 24.
bool SurroundLevelFlag(int packed, int mask, int specialMask);

// The single host object; lives from static initialisation to exit.
CAudioHost* GetGlobalAudioHost();

// IAudioHost: the services an effect asks of its host, and CAudioHost, the
// process-wide host every effect gets at construction. The thread questions
// answer from the caller's audio thread kind (AudioThreadKindOfCaller: 0
// main and other threads, 1 playback thread, 2 driver thread); they never
// block and never allocate, so any thread may ask.
#pragma once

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
};

// The single host object; lives from static initialisation to exit.
CAudioHost* GetGlobalAudioHost();

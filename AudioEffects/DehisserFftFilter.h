// CVirtualDehisser (types 201, 351, 361) and CVirtualFFT_Filter (202, 352,
// 362): the two other members of the noise-reduction compound. They hold
// parameters, curves and display settings and forward editor requests to
// the compound, whose spectral engine does the processing. The FFT filter
// also carries the spectral-simulation switch and the commands through
// which the restoration dialog loads, saves and learns filter curves.
//
// Threads: main thread.
#pragma once

#include "AudioEffects/EffectFactory.h"

class CCompoundDenoisDehiss;

class CVirtualDehisser : public CVirtualAudioEffect {
 public:
  static constexpr int kQualityMode = 15, kWorkQuality = 34;
  CVirtualDehisser(CCompoundDenoisDehiss* parent, const EffectCreateInfo* record);
  int GetType(int) override;
  int ParametersChanged(int id) override;
  int SetSwitches(int word, bool notify) override;
  bool IsActive() override { return IsPowerOn(0) && !IsBypassed(0); }
  bool SupportsMode(int mode) const { return mode == 0 || mode == 2; }
  int CustomCommand(int code, void* data) override { return ExecuteCommand(code, data); }
  // 1: the compound's adapter into data; others -10.
  int ExecuteCommand(int code, void* data);
  int BeginEditing();
  int EndEditing();
  int ShowEditor(void* context);
  void ResetBuffers() override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 private:
  CCompoundDenoisDehiss* parent_;
};

class CVirtualFFT_Filter : public CVirtualAudioEffect {
 public:
  CVirtualFFT_Filter(CCompoundDenoisDehiss* parent, const EffectCreateInfo* record,
                     bool spectralSimulation);
  int GetType(int) override;
  int ParametersChanged(int id) override;
  int SetSwitches(int word, bool notify) override;
  bool IsActive() override { return IsPowerOn(0) && !IsBypassed(0); }
  bool SupportsMode(int mode) const { return mode == 0 || mode == 2; }
  int CustomCommand(int code, void* data) override { return ExecuteCommand(code, data); }
  // Codes 1 to 11; others -1.
  int ExecuteCommand(int code, void* data);
  int ShowEditor(void* context);
  void ResetBuffers() override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 private:
  int CopyFloats(int from, int to, int count);
  CCompoundDenoisDehiss* parent_;
};

// The factory's single members (flags bit 0): without a compound.
IAudioEffect* CreateNoiseReductionEffect(int type, const EffectCreateInfo* record);

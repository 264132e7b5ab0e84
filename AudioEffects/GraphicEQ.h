// The ten-band graphic equalizer (type 101): a container of ten one-band
// parametric filters at 60, 170, 310, 600, 800, 1000, 3000, 6000, 12000 and
// 16000 Hz; band parameter i sets the gain ("damping") of filter i.
// "dbScale" is a display scale of the rack's control and changes no filter.
// The window control that shows and drags the bands belongs to the rack.
//
// The container's lock is held while band gains change (main thread) and
// while the bands process a block (audio thread), so a band can move during
// playback. The band filters are started and stopped with the container.
#pragma once

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ParametricEQ.h"
#include "platform/base/Sync.h"

class CGraphicEQ : public CAudioEffect {
 public:
  static constexpr int kBands = 10;
  static constexpr int kDbScale = 10;
  static constexpr float kBandFrequencies[kBands] = {60,   170,  310,  600,   800,
                                                     1000, 3000, 6000, 12000, 16000};

  explicit CGraphicEQ(const EffectCreateInfo* format = nullptr);

  int GetType(int = 0) override { return 101; }
  // -1 (and the other "all" codes below 0): every band's gain; 0 to 9: that
  // band's; other ids: nothing. 1.
  int ParametersChanged(int id) override;
  bool IsActive() override;
  int AllocateDsp() override;
  int FreeDsp() override;
  int ResetDsp() override;
  int ClearDsp() override;
  // Audio thread: each active band filters the block in place.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  CParametricEQ* GetBand(int index) const {
    return index >= 0 && index < kBands ? bands_[index] : nullptr;
  }

 protected:
  ~CGraphicEQ() override;

 private:
  // The stream format code of the container's blocks (4 to 7).
  int FormatCode();
  plat::CriticalSection lock_;
  CParametricEQ* bands_[kBands] = {};
};

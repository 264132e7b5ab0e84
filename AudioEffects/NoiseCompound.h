// CCompoundDenoisDehiss (types 203, 353, 363): the one real-time effect of
// spectral noise reduction. A compound of three parameter-holding members,
// the denoiser (type T - 3), the dehisser (T - 2) and the FFT filter
// (T - 1), and one compound DSP adapter that runs the spectral engine with
// the settings of all three. The member whose type is 350, 201 or 362 is the
// main one; the other two carry capability bit 0x80.
//
// The state blob (SaveState/LoadState, the framework's state block) is
// {N, type, switches, 4, payload, then four blocks: id, the effect's own
// block}; a blob read from project data is checked against its real length
// before anything is loaded.
//
// Threads: the parameter and editor operations on the main thread;
// ProcessFloat on the audio threads (never allocates once the adapter
// exists; the adapter is made on the main thread by CreateDsp).
#pragma once

#include <memory>

#include "AudioEffects/CompoundChain.h"

class NoiseCompoundDsp;
class CVirtualDenoiser;
class CVirtualDehisser;
class CVirtualFFT_Filter;

class CCompoundDenoisDehiss : public CCompoundEffChain {
 public:
  static CCompoundDenoisDehiss* Create(int type, const EffectCreateInfo* record);

  const char* GetName() override;
  int GetType(int) override { return type_ == 3 ? 203 : type_; }
  int ParametersChanged(int id) override;
  bool IsActive() override;
  bool SupportsMode(int mode) const { return mode == 2 || mode == 4; }
  IAudioEffect* Duplicate(unsigned flags) override;
  int* GetStateBlock(unsigned* count) override;       // SaveState
  int SetStateBlock(const unsigned* block) override;  // LoadState
  // LoadState over a blob of `words` words: -3 null, -2 inconsistent (of
  // another type, not 4 blocks, or a count or block running past the blob;
  // nothing is loaded then).
  int LoadState(const unsigned* block, size_t words);
  int AllocateDsp() override;
  int FreeDsp() override;
  int ResetDsp() override;
  int InitializeDsp();
  int ShutdownDsp();
  int CreateDsp();
  int GetLatencyHook(AudioLatencyResult* info) override;
  int Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
              AudioChannelBuffers* channels) override;
  // Audio threads: never blocks, never allocates.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int ShowEditor(void*) { return -2; }
  int ApplyParameterChanges(int changeMask, int updateBits, int state);
  bool NeedsParameterUpdate(int, int updateBits) const {
    return (static_cast<unsigned>(updateBits) & (2u | 4u | 8u | 0x40000000u)) != 0;
  }
  int OnChangeApplied(int a, int b) override;
  void ResetBuffers() override;

  bool EnsureDsp();
  int BeginDenoiserEditing();
  int EndDenoiserEditing();
  int ShowDenoiserEditor(void* context);
  int BeginDehisserEditing();
  int EndDehisserEditing();
  int ShowDehisserEditor(void* context);
  int ShowFftFilterEditor(void* context);
  int GetQualityMode();
  void SetQualityMode(int mode, bool notify);
  int SwitchFftSize(int updateBits, bool force);

  NoiseCompoundDsp* GetAdapter() { return adapter_.get(); }
  CVirtualDenoiser* Denoiser();
  CVirtualDehisser* Dehisser();
  CVirtualFFT_Filter* FftFilter();
  IAudioEffect* MainChild();
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 protected:
  CCompoundDenoisDehiss(int type, const EffectCreateInfo* record);
  ~CCompoundDenoisDehiss() override;

 private:
  IAudioEffect* Child(int type);
  void ResizeBuffers(IAudioEffect* effect, const int* ids, int count, int deltaFloats);
  int RestartWithSize();

  std::unique_ptr<NoiseCompoundDsp> adapter_;
};

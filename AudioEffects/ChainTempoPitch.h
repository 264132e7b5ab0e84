// The tempo and pitch settings of an effect chain: an object's chain holds
// the container of type 150 ("Tempo-Pitch/Resample") that selects between
// the tempo and pitch effect (148) and the resampler (149), or in some
// chains the invisible resampler (156). These operations read and write
// the factor, the pitch, the algorithm code and the further tempo settings
// in those effects.
//
// Algorithm codes (a bit per algorithm): 0, 8, 4, 32, 16, 512, 1024, 128,
// 2048, 4096 select the tempo and pitch effect with its parameter 3 at 0 to
// 9 (setting code 2 also gives 0); 1 and 256 the resampler with its
// parameter 3 other than 1, or 1.
//
// Writes take the chain's effect lock, so the playback thread keeps running
// the chain meanwhile; a change the playback code must pick up marks the
// chain for restart (state flag 0x10000). Main thread only.
#pragma once

#include <cstdint>

class IAudioEffect;

inline constexpr int kTempoPitchEffectType = 148;
inline constexpr int kResamplerType = 149;
inline constexpr int kTempoPitchContainerType = 150;
inline constexpr int kInvisibleResamplerType = 156;
inline constexpr int kTempoPitchGroup = 140;
inline constexpr unsigned kChainRestartRequest = 0x10000;

// Parameters of the tempo and pitch effect by id.
inline constexpr int kTpTempo = 0, kTpPitch = 1, kTpAlgorithm = 3, kTpAutoPatched = 6,
                     kTpFormant = 8, kTpFormantCorr = 9, kTpByAutoPatcher = 14,
                     kTpAutomation = 17, kTpSliceResampling = 18, kTpSmoothing = 19,
                     kTpHqGrains = 22, kTpVoices = 1010, kTpVoiceOffset = 1012;
inline constexpr int kContainerSelection = 5;

// The algorithm code of a tempo and pitch effect's parameter 3 (0..9); 0
// outside. And the parameter 3 a code sets (-1 for a code outside the
// table; 1 and 256 are the resampler's).
int TempoPitchCodeOfAlgorithm(int algorithm);
int TempoPitchAlgorithmOfCode(int code);
// The parameter of a flag code: 1 -> 6, 2 -> 9, 4 -> 17, 8 -> 18, 16 -> 22;
// -1 for other codes.
int TempoPitchFlagParameter(int flagCode);

// Flags: 0x100 the tempo and pitch group, 0x200 the container, 0x400 the
// invisible resampler (the group when none of them); 0x40 counts bypassed
// effects too. Factors multiply, pitches add. 1 when a counted effect is
// active and not bypassed. `out` receives the last counted effect.
int GetChainTempoPitch(IAudioEffect* chain, float* factor, float* pitch, unsigned flags,
                       IAudioEffect** out);

struct ChainTempoPitchRequest {
  IAudioEffect** chain = nullptr;
  float factor = 1.0f;
  float pitch = 0.0f;
  // 1 switch the aim on as it wants, 2 leave the factor, 4 leave the pitch,
  // 8 switch the container to the resampler, 0x10/0x20 to tempo and pitch,
  // 0x100 read first, 0x200 the container, 0x400 the invisible resampler.
  unsigned flags = 0;
};
// 1 when something changed. A factor within 1e-6 of 1 becomes exactly 1, a
// pitch within 1e-6 of 0 exactly 0.
int SetChainTempoPitch(const ChainTempoPitchRequest& request);

// The algorithm code of the chain's tempo group: the last member walked
// that is not bypassed wins; 0 without any. Hidden members are not walked;
// without flag 0x10000 only active ones are.
int GetTempoPitchAlgorithm(IAudioEffect* chain, unsigned flags);

struct TempoPitchAlgorithmRequest {
  IAudioEffect** chain = nullptr;
  int code = -1;             // below 0: no algorithm change
  float formant = -100.0f;   // above -100: parameter 8
  float smoothing = -100.0f; // above -100: parameter 19
  int flagCode = 0;          // nonzero: that flag's parameter
  int voices = -1;           // 0 or more: parameter 1010
  float offset = -1.0f;      // above -1: parameter 1012
  bool flagValue = false;
  unsigned options = 0;      // 1: the effect's on switch follows its wanted state
};
// Needs the container; 1 when something changed.
int SetTempoPitchAlgorithm(const TempoPitchAlgorithmRequest& request);

// The tempo and pitch effect's formant (8), smoothing (19), voices (1010)
// and flag parameter; 0 (false) without an effect that is not bypassed
// (0x40 takes bypassed ones) and has the parameter.
float GetTempoPitchFormant(IAudioEffect* chain, unsigned flags, IAudioEffect** out);
float GetTempoPitchSmoothing(IAudioEffect* chain, unsigned flags, IAudioEffect** out);
int GetTempoPitchVoices(IAudioEffect* chain, unsigned flags, IAudioEffect** out);
bool GetTempoPitchFlag(IAudioEffect* chain, unsigned flagCode, unsigned flags, IAudioEffect** out);
// The tempo and pitch effect of a chain (directly or inside its container),
// or null; bypassed ones only with 0x40.
IAudioEffect* FindTempoPitchEffect(IAudioEffect* chain, unsigned flags);

// Side chains: an effect on one track listens to another track of the same
// virtual project. A side chain is an ISCTrack naming its source track (a
// track number, -1 the track before the owner, -2 the track after it, -100
// none); the project's SideChainRegistry (AudioEffects/EffectLibrary.h) maps
// side-chain numbers to them. Saved in project files as 12-byte entries
// ("sche" chunks inside LIST "schl").
#pragma once

#include <cstdint>

inline constexpr int kSideChainNoTrack = -100;
inline constexpr int kSideChainTrackBefore = -1;
inline constexpr int kSideChainTrackAfter = -2;
inline constexpr int kSideChainMaxNumber = 256;

// The saved form of one registry entry: three little-endian 32-bit words.
struct SideChainEntry {
  int32_t word0 = 0;  // the side chain's fourth operation's answer, always 0
  int32_t number = -1;
  int32_t sourceTrack = kSideChainNoTrack;
};
inline constexpr int kSideChainEntryBytes = 12;

struct ISideChain {
  virtual ~ISideChain() = default;
};

struct ISideChainBase : virtual ISideChain {};

struct ISCTrack : ISideChainBase {
  virtual int GetSourceTrack() = 0;
  virtual void SetSourceTrack(int track) = 0;
  // Answers 0 (stored as the saved entry's first word).
  virtual int Reserved() = 0;
};

struct ISCTrackImpl : ISCTrack {
  int GetSourceTrack() override { return source_; }
  void SetSourceTrack(int track) override { source_ = track; }
  int Reserved() override { return 0; }

 protected:
  int source_ = kSideChainNoTrack;
};

struct CSCTrack : ISCTrackImpl {
  explicit CSCTrack(int sourceTrack) { source_ = sourceTrack; }
};

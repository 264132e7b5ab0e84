// Side chains: an effect on one track listens to another track of the same
// virtual project. A side chain is an ISCTrack naming its source track (a
// track number, -1 the track before the owner, -2 the track after it, -100
// none); the project's SideChainRegistry (AudioEffects/EffectLibrary.h) maps
// side-chain numbers to them. Saved in project files as 12-byte entries
// ("sche" chunks inside LIST "schl").
#pragma once

#include <cstdint>

struct ProjektInfo;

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

// The render context of a side-chain read: the engine's play unit of the
// block being rendered and the sizes of its two channel buffers. Null
// outside a render.
struct SideChainRenderContext {
  void* unit = nullptr;
  ProjektInfo* project = nullptr;
  int channelBufferBytes[2] = {0, 0};
};

// The block a side chain is read for: the arrangement position, the frames
// and the offset of the block in the mix buffers.
struct SideChainBlock {
  int64_t position = 0;
  int frames = 0;
  int offset = 0;
};

// Renders track `source` of the project into `output` (and the work buffer
// `work` as scratch) for one block, leaving it out of that block's mix;
// declines (0) for a context of another project, a track that does not
// exist or the owner track itself. Installed by the engine's start-up.
using SideChainRenderHook = int (*)(const SideChainRenderContext* context, ProjektInfo* project,
                                    int source, int ownerTrack, float* work, float* output,
                                    const SideChainBlock& block);
void SetSideChainRenderHook(SideChainRenderHook hook);
SideChainRenderHook GetSideChainRenderHook();

struct ISideChain {
  virtual ~ISideChain() = default;
};

struct ISideChainBase : virtual ISideChain {};

struct ISCTrack : ISideChainBase {
  virtual int GetSourceTrack() = 0;
  virtual void SetSourceTrack(int track) = 0;
  // Reads the side chain for one block: the source (-1 and -2 resolved
  // against `ownerTrack`, the owner's track number or -1 for none) is
  // rendered into `output`. True when it rendered; otherwise, with an
  // output size of 1 or more, the output is zeroed and the answer is true;
  // else false. `flags` (without context) size the work buffer by the host
  // block size: 2 doubles it, 1 four samples a frame, else two.
  virtual bool ReadSideChain(const SideChainRenderContext* context, ProjektInfo* project,
                             int ownerTrack, float* output, int outputBytes,
                             const SideChainBlock& block, unsigned flags) = 0;
  // Answers 0 (stored as the saved entry's first word).
  virtual int Reserved() = 0;
};

struct ISCTrackImpl : ISCTrack {
  ISCTrackImpl() = default;
  ~ISCTrackImpl() override;
  ISCTrackImpl(const ISCTrackImpl&) = delete;
  ISCTrackImpl& operator=(const ISCTrackImpl&) = delete;
  int GetSourceTrack() override { return source_; }
  void SetSourceTrack(int track) override { source_ = track; }
  bool ReadSideChain(const SideChainRenderContext* context, ProjektInfo* project, int ownerTrack,
                     float* output, int outputBytes, const SideChainBlock& block,
                     unsigned flags) override;
  int Reserved() override { return 0; }
  // The work buffer's size in bytes (0 before the first read).
  int WorkBytes() const { return workBytes_; }

 protected:
  int source_ = kSideChainNoTrack;

 private:
  bool EnsureWork(int bytes);
  float* work_ = nullptr;
  int workBytes_ = 0;
};

struct CSCTrack : ISCTrackImpl {
  explicit CSCTrack(int sourceTrack) { source_ = sourceTrack; }
};

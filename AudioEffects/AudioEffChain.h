// CAudioEffChain: an ordered list of effects that is itself an effect. The
// master chain, the track and object chains, the compound effects and the
// tempo/pitch/resample container are chains; a chain can be a member of
// another chain.
//
// Threads: the main thread changes the membership. The playback thread and
// the driver thread only walk it (ProcessFloat, Process, IsActive, IsPowerOn,
// IsBypassed), each with its own reader cursor of the member list (reader
// index = AudioThreadKindOfCaller). A walk on an audio thread takes the
// list's section for one step at a time and never allocates; the main
// thread's own walks take no section.
//
// Removal while an audio thread may still be inside a member: the list
// element is always deferred, and a member whose last reference was the
// chain's is detached (EFFECT_DETACHED) and kept on the pending list. It is
// deleted only by the purge on the main thread after a successful
// GlobalPlayStop or in the destructor, once it is no longer processing.
//
// Play control: GlobalPlayStart/LocalPlayStart start the members in list
// order with the chain's format (the effect base's play lifecycle); a
// failure stops the members started before it and the chain itself and is
// returned. Stopping stops exactly the members that report the play flag.
//
// Processing: in the in-place mode ProcessFloat runs the members on the
// block where it lies. In pull mode the chain's Process asks the last member
// for the block; in linked mode (pull with a fill function, or one buffered
// mode) every member was given a kind-5 fill source at local play start, so
// its own fill function asks the chain (ServeFill), which lets the member
// before it produce the input and serves the first member from the chain's
// own fill function. The members thus run first to last through the base's
// block processing, and markers travel with the block to a member that asks
// for them.
#pragma once

#include <vector>

#include "AudioEffects/AudioEffect.h"

// Holds a chain's reader level (ChainLock/ChainUnlock) for one scope.
class CChainReadLock {
 public:
  explicit CChainReadLock(IAudioEffect* chain) : chain_(chain) {
    if (chain_) chain_->ChainLock();
  }
  ~CChainReadLock() {
    if (chain_) chain_->ChainUnlock();
  }
  CChainReadLock(const CChainReadLock&) = delete;
  CChainReadLock& operator=(const CChainReadLock&) = delete;

 private:
  IAudioEffect* chain_;
};

// The members of a chain in list order, read under its reader level. A
// plain effect answers with itself.
inline std::vector<IAudioEffect*> ChainMembers(IAudioEffect* chain) {
  std::vector<IAudioEffect*> list;
  if (!chain) return list;
  CChainReadLock read(chain);
  for (IAudioEffect* m = chain->ChainFindByType(4, 0x40); m;
       m = chain->ChainFindNextByType(4, 0x40))
    list.push_back(m);
  return list;
}

// Module type of an effect type: the type family a settings copy matches by.
int EffectModuleType(int type);

class CAudioEffChain : public CAudioEffect {
 public:
  CAudioEffChain(int switches, unsigned options, const EffectCreateInfo* info = nullptr);

  // Lifecycle and identity.
  int Release(bool force) override;
  int GetType(int) override { return type_; }
  int GetKind() override { return 2; }
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }
  int Reserved187(int) override { return 0; }
  void SetHost(IAudioHost* host) override;

  // Switches and tests forwarded to the members.
  void Reset() override;
  bool SetPowerOn(bool on, int selfOnly, bool temporary) override;
  bool RestorePowerState() override;
  bool IsPowerOn(int deep) override;
  bool SetBypass(bool on, int selfOnly, bool temporary) override;
  bool RestoreBypassState() override;
  bool IsBypassed(int deep) override;
  int SetSwitches(int word, bool notify) override;
  bool TestAndClearChanged(bool clear, int deep) override;
  bool IsActive() override;
  bool CanProcessInPlace(int mode) override;
  int GetProcessingCost() override;
  int BeforeDspRestart(int value) override;
  int CloseEditor(IAudioEffect* next) override;

  // Parameters addressed to a member (member type, ordinal); type 0 is the
  // chain itself.
  int GetParameterCount(int memberType = 0, int ordinal = 0) override;
  const char* GetParameterName(int id, int memberType = 0, int ordinal = 0) override;
  const char* GetParameterNameByIndex(int index, int memberType = 0, int ordinal = 0) override;
  bool GetParameterRange(int id, float* min, float* max, float* def, int memberType = 0,
                         int ordinal = 0) override;
  bool GetParameterRangeByIndex(int index, float* min, float* max, float* def, int memberType = 0,
                                int ordinal = 0) override;
  float GetParameterValue(int id, AutomationRequest* query = nullptr, int memberType = 0,
                          int ordinal = 0) override;
  void SetParameterValue(int id, float value, bool notify, bool clamp, int memberType = 0,
                         int ordinal = 0) override;
  void SetParameterValueByIndex(int index, float value, bool notify, bool clamp, int memberType = 0,
                                int ordinal = 0) override;
  virtual float GetMemberParameterValueByIndex(int index, int memberType, int ordinal);
  virtual int ChainReserved305() { return -21; }

  // Membership. Main thread.
  int ChainAdd(IAudioEffect* effect) override;
  int ChainInsertNew(int type, IAudioEffect* ref, bool after, int* slotWord, int openFlag) override;
  int ChainInsert(IAudioEffect* effect, IAudioEffect* ref, bool after, int* slotWord,
                  int openFlag) override;
  int ChainRemove(IAudioEffect* effect, bool release) override;
  int ChainRemoveTypes(int* types, int count, bool release) override;
  int ChainRemoveAll(bool keepSpecial) override;
  int ChainRemoveOtherTypes(int* types, int count) override;
  int ChainRemoveIdle(int flags) override;
  int ChainGetTypeOrder(int* dst, int capacity) override;
  // Detached members still waiting for deletion; -1 off the main thread.
  int ChainGetPendingDeleteCount() override;
  int ChainLock() override;
  void ChainUnlock() override;
  int ChainGetCount() override;
  IAudioEffect* ChainGetAt(int index) override;
  IAudioEffect* ChainFindByType(int type, int flags) override;
  IAudioEffect* ChainFindNextByType(int type, int flags) override;
  IAudioEffect* ChainReplace(IAudioEffect* old, IAudioEffect* replacement, bool release,
                             bool deferred) override;
  IAudioEffect* ChainReplaceWithNew(IAudioEffect* old, int type, bool release,
                                    bool deferred) override;
  IAudioEffect* ChainReplaceAt(int index, int type, bool release, bool deferred) override;
  int ChainSwap(IAudioEffect* a, IAudioEffect* b) override;
  int ChainSortByTypeOrder(bool moveOthersOut, IAudioEffect* targetChain) override;
  int ChainSetTypeOrder(int* types, int count) override;
  // Replaces the members of this chain's types by copies of the source's.
  int ReplaceMembersFromChain(IAudioEffect* source);

  // Play control and processing.
  // Copies src (the chain's own record when null) into dst and checks the
  // processing-mode bits: 0, -16 without dst, -22 not one mode, -14 buffered
  // and pull or in-place together.
  int PrepareMemberFormat(EffectCreateInfo* dst, const EffectCreateInfo* src, bool strict);
  int GlobalPlayStart(const EffectCreateInfo* format) override;
  int GlobalPlayStop() override;
  int LocalPlayStart(unsigned flags) override;
  int LocalPlayStop() override;
  int PropagateSampleFormats(bool force, int inMode, int outMode) override;
  // In-place path: every member that is neither bypassed nor off processes
  // the block in list order. Called on the audio threads: never blocks on
  // the effect lock, never allocates.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  // Pull path: the last member produces the block, pulling its input
  // through the members before it; reports the combined factor of the
  // active tempo members in the ratio record. Called on the audio threads:
  // never blocks on the effect lock, never allocates.
  int Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
              AudioChannelBuffers* channels) override;
  // Serves a member's pull request (its fill context, reached through
  // EffectSourceFillCallback): the member before the requester produces the
  // block, the first member reads the chain's own input; markers travel
  // with the block when a requester asks for them. A bypassed chain
  // bypasses the serving member for the request. -3, -16, -7 for malformed
  // requests. Audio threads: never blocks on the effect lock, never
  // allocates.
  int ServeFill(AudioFillContext* request) override;

  // The chain's channel buffer set, created on first use (main thread);
  // with count and bytes above 0 the first count channels hold at least
  // bytes each. Null when it cannot be created.
  AudioChannelBuffers* GetChannelBufferSet(int count, int bytes) override;

  // Automation of the members, kept in the chain's fill context. The value
  // and event requests run on the audio threads (never block, never
  // allocate); QueryAutomation and OnAutomationEvent on the thread that
  // sets the block up.
  void OnChainEvent() override;
  float GetCurveValue(AutomationRequest* request) override;
  float GetCurveValueB(AutomationRequest* request) override;
  // Rescales the curve copies by a tempo factor; the number of copies.
  int OnAutomationEvent(double factor) override;
  // Kind 0: creates (enable) or drops a curve copy of that id; kind 1: turns
  // the marker request on or off. The id, or -1.
  int QueryAutomation(int id, int kind, int enable) override;

  // Stored data: the chain's own data, then each member as a nested entry
  // (EffectRiff.cpp).
  int LoadRiff(HMMIO file, MMCKINFO* entry, int a, int b, int c, int d, int e, int f, int g, int h,
               int i) override;
  int SaveRiff(HMMIO file, int flags) override;

  // Copies and state blocks.
  IAudioEffect* Duplicate(unsigned flags) override;
  int CopySettingsFrom(IAudioEffect* source, unsigned flags) override;
  int* GetStateBlock(unsigned* count) override;
  int SetStateBlock(const unsigned* block) override;

 protected:
  ~CAudioEffChain() override;

  // Position of a type in the type order, -1 when none.
  int TypeOrderPosition(int type) const;
  // Members in list order, taken on the main thread for a change.
  std::vector<IAudioEffect*> SnapshotMembers();
  // Moves the caller's cursor onto the effect; false when it is no member.
  bool SeekMember(IAudioEffect* effect, bool fromCursor = false);
  // Puts the replacement into the old member's place (the old element is
  // deferred); the cursor ends on the replacement.
  bool ReplaceElement(IAudioEffect* old, IAudioEffect* replacement);
  // The member addressed by (member type, ordinal), null when none.
  IAudioEffect* AddressedMember(int memberType, int ordinal);
  // Deletes the detached members that nobody holds any more and that no
  // walk can still reach (unless forced). Main thread; returns the number
  // still waiting.
  int PurgeDetached(bool force = false);
  bool InLinkedMode();
  IAudioEffect* CreateOrdered(int type, int flags, int position, IAudioEffect* before,
                              IAudioEffect* after);
  IAudioEffect* MatchMember(IAudioEffect* member, int type, int flags, bool nextSearch);

  CMRList<IAudioEffect> members_;
  int* typeOrder_ = nullptr;
  int typeOrderCount_ = 0;
  IAudioEffect* markerPassMember_ = nullptr;
  AudioChannelBuffers* channelBuffers_ = nullptr;
  // Detached members waiting for the purge; touched on the main thread only.
  std::vector<IAudioEffect*> detached_;
};

// CAudioEffect: the base of every effect (real-time, offline, plug-in
// wrappers, chains). It keeps the state word and its checks, reference
// counting, the effect lock, options and switches, numbered properties,
// channel modes, parameters with state blocks, interface buffers, presets,
// names and the editor record, and answers every IAudioEffect operation with
// its base behaviour.
//
// Threads: construction, destruction, presets, parameter definition and
// interface-buffer creation are main-thread work. Parameter values are
// atomics and may be read and written from any thread; the getters of
// state, options, switches and properties never block and never allocate.
// Play control (GlobalPlayStart and the rest) takes the effect lock.
//
// The play lifecycle and latency are implemented in EffectPlayback.cpp, the
// block processing and fill function in EffectBlockProcessing.cpp, and
// duplicates, edit copies and settings transfer in EffectCopies.cpp. Stored
// effect data (RIFF and ini bodies) and editor placement belong to their own
// modules; until they are built the base answers them with -2 (or null),
// never with success.
#pragma once

#include <atomic>
#include <span>
#include <cstdint>

#include "AudioEffects/AFXInterface.h"
#include "AudioEffects/AudioFillBuffer.h"
#include "AudioEffects/AudioParameter.h"
#include "AudioEffects/IAudioEffect.h"
#include "AudioEffects/EffectPlayback.h"
#include "AudioEffects/MRList.h"
#include "platform/base/Sync.h"

inline constexpr unsigned EFFECT_STATE_UNKNOWN = 0;
inline constexpr unsigned EFFECT_CLOSED = 1;
inline constexpr unsigned EFFECT_OPENED = 2;
inline constexpr unsigned EFFECT_CALC = 6;
inline constexpr unsigned EFFECT_CALC_ASYNCH = 7;

inline constexpr unsigned EFFECT_GLOBAL_PLAYING = 0x100;
inline constexpr unsigned EFFECT_LOCAL_PLAYING = 0x200;
inline constexpr unsigned EFFECT_DSP_OPEN = 0x400;
inline constexpr unsigned EFFECT_DSP_STARTED = 0x800;
inline constexpr unsigned EFFECT_WAS_RESETED = 0x1000;
inline constexpr unsigned EFFECT_DEFAULT = 0x2000;
inline constexpr unsigned EFFECT_HAS_ASYNCH_FILL_FUNC = 0x4000;
inline constexpr unsigned EFFECT_CHANGED = 0x8000;
inline constexpr unsigned EFFECT_RESTART_REQUEST = 0x20000;
inline constexpr unsigned EFFECT_PREPARED = 0x40000;
inline constexpr unsigned EFFECT_IN_TRANSITION = 0x80000;
inline constexpr unsigned EFFECT_RESYNC = 0x200000;
inline constexpr unsigned EFFECT_DROP_LATENCY = 0x400000;
inline constexpr unsigned EFFECT_RELEASING = 0x1000000;
inline constexpr unsigned EFFECT_DETACHED = 0x2000000;
inline constexpr unsigned EFFECT_FLUSH_REQUEST = 0x4000000;
inline constexpr unsigned EFFECT_REFILL_PENDING = 0x10000000;
inline constexpr unsigned EFFECT_LONG_OPERATION = 0x20000000;
inline constexpr unsigned EFFECT_STARTING_DSP = 0x40000000;

struct EffectEditCopyRecord;  // EffectCopies.h

// First and last reserved parameter id of the mix and meter logic.
inline constexpr int kFirstReservedParameterId = 16385;
inline constexpr int kLastReservedParameterId = 16648;

// Receives the texts of failed state checks; the default does nothing.
using EffectTraceFunction = void (*)(int level, const char* text, const char* context);
void SetEffectTraceHook(EffectTraceFunction function);

// Editor window services of the GUI tier; without them no window is
// visible and no placement is known.
struct EffectEditorHooks {
  bool (*isVisible)(CWnd* window) = nullptr;
  bool (*getPosition)(CWnd* window, int* x, int* y) = nullptr;
  void (*sendMessage)(CWnd* window, int message, intptr_t value) = nullptr;
};
void SetEffectEditorHooks(const EffectEditorHooks* hooks);  // null restores none

// Name of a state or flag as the checks print it.
const char* EffectStateName(unsigned stateOrFlag);

// Bytes in resultMode for as many frames as `count` bytes in countMode.
uint32_t ConvertByteCount(uint32_t count, int resultMode, int countMode);
int64_t ConvertByteCount64(int64_t count, int resultMode, int countMode);
// Widens a block in place from one channel mode to another (16-bit to float,
// mono to stereo), working backwards. `bytes` is the size in the target mode.
// 0, -1 for an unsupported source, -8 for a bad target. Never allocates.
int ConvertChannelModeInPlace(void* buffer, uint32_t bytes, int fromMode, int toMode);

// Holds an effect's lock with a caller id for one scope; every operation
// that takes the effect lock for a whole scope uses it. Not for the audio
// threads: the effect lock blocks.
class CEffectLockHolder {
 public:
  CEffectLockHolder(IAudioEffect* effect, int id, bool take = true)
      : effect_(effect), id_(id), taken_(take && effect != nullptr) {
    if (taken_) effect_->Lock(id_, 1);
  }
  ~CEffectLockHolder() {
    if (taken_) effect_->Unlock(id_);
  }
  CEffectLockHolder(const CEffectLockHolder&) = delete;
  CEffectLockHolder& operator=(const CEffectLockHolder&) = delete;

 private:
  IAudioEffect* effect_;
  int id_;
  bool taken_;
};

// One row of an effect's parameter table: id, name, range, default and flags.
struct EffectParameterDef {
  int id;
  const char* name;
  float min, max, def;
  unsigned flags;
};

// The graphic context interface is the second base, so that IAudioEffect
// keeps its slot order and its address.
class CAudioEffect : public IAudioEffect, public CAFXGraphicContextInterface {
 public:
  CAudioEffect(int switches, unsigned options, const EffectCreateInfo* format = nullptr);

  // IAudioEffect (numbers as in the interface).
  int64_t GetInputBytes() override { return inputBytes_; }
  int64_t GetOutputBytes() override { return outputBytes_; }
  int64_t GetStartPosition() override { return startPosition_; }
  bool GetLatencyFlag() override { return latencyFlag_ != 0; }
  IAudioHost* GetHost() override { return host_; }
  void SetHost(IAudioHost* host) override;
  int SetUserFlag(int value) override;
  int GetUserFlag() override { return userFlag_; }
  bool Reserved9() override { return false; }
  int Reserved10() override { return 32; }
  int Release(bool force) override;
  void Reset() override;
  void ResetParametersToDefault() override;
  int ClearInterfaceBuffers() override;
  AudioFillContext* GetFillContext() override { return fillContext_; }
  int GetProcessingCount() override { return processingCount_.load(); }
  int GetExclusiveCount() override { return exclusiveCount_.load(); }
  bool SetPowerOn(bool on, int unused, bool temporary) override;
  bool RestorePowerState() override;
  bool IsPowerOn(int) override { return (switches_.load() & 0x2) == 0; }
  bool SetBypass(bool on, int unused, bool temporary) override;
  bool RestoreBypassState() override;
  bool IsBypassed(int) override { return (switches_.load() & 0x1) != 0; }
  const char* GetName() override;
  const char* GetDescription() override;
  bool GetDisplayName(char* out, int size, int group) override;
  int GetType(int) override { return type_; }
  void SetType(int type, int) override { type_ = type; }
  int GetKind() override { return 0; }
  EffectCreateInfo* GetFormat() override { return &format_; }
  int GetLayoutCode() override { return format_.layoutCode; }
  int GetFormatChannels() override { return format_.channels; }
  bool IsProcessingModeSupported(unsigned mode, bool any) override;
  void SetFormat(const EffectCreateInfo* format) override;
  void CopyFillBufferFlag(const EffectCreateInfo* format) override;
  void SetFormatChannels(int channels) override { format_.channels = channels; }
  IAudioEffect* GetWrappedEffect() override { return nullptr; }
  int ServeFill(AudioFillContext*) override { return 0; }
  int GetParameterCount(int = 0, int = 0) override { return parameterCount_; }
  const char* GetParameterName(int id, int = 0, int = 0) override;
  const char* GetParameterNameByIndex(int index, int = 0, int = 0) override;
  bool GetParameterRange(int id, float* min, float* max, float* def, int = 0, int = 0) override;
  bool GetParameterRangeByIndex(int index, float* min, float* max, float* def, int = 0,
                                int = 0) override;
  float GetParameterValue(int id, AutomationRequest* query = nullptr, int = 0, int = 0) override;
  float GetParameterValueByIndex(int index, AutomationRequest* query = nullptr, int = 0,
                                 int = 0) override;
  int GetParameterId(int index) override;
  int RemoveParameter(int id) override;
  bool TestParameterFlagsById(int id, int bits) override;
  bool TestParameterFlags(int index, int bits) override;
  void SetParameterValue(int id, float value, bool notify, bool clamp, int = 0, int = 0) override;
  void SetParameterValueByIndex(int index, float value, bool notify, bool clamp, int = 0,
                                int = 0) override;
  int CanStoreSettings(int) override { return 1; }
  int ParametersChanged(int) override { return 1; }
  int GetInterfaceBufferSize(int id) override;
  int GetInterfaceBufferCount(int id) override;
  int GrowInterfaceBuffer(int id, int bytes) override;
  int SetInterfaceBufferText(const char* text, int id, int which) override;
  void GetInterfaceBufferText(char* dst, int id, int size) override;
  void LockInterfaceBuffers() override;
  void UnlockInterfaceBuffers() override;
  void* GetInterfaceBufferData(int idOrCmd, int* size, int wantBytes, int* id, char* name,
                               int nameSize) override;
  int ReleaseInterfaceBuffer(int idOrCmd) override;
  int WriteInterfaceBuffer(int id, const void* data, unsigned bytes, bool resize, int = 0) override;
  bool TestInterfaceBufferFlags(int id, int bits) override;
  void* LockDisplayData(bool tryOnly) override;
  bool ResetDisplayData() override;
  void UnlockDisplayData(void* record) override;
  int* SetTempoValue(int which, float value) override;
  float GetTempoValue(int which) override;
  bool GetTempoRange(int which, float* min, float* max, float* def) override;
  int ParametersChangedAll2() override { return ParametersChanged(-2); }
  int ParametersChangedAll3() override { return ParametersChanged(-3); }
  float SetPresetMatchTolerance(float tolerance) override;
  int GetPresetCount(int list) override;
  int FindMatchingPresetIndex(int list) override;
  const char* GetFirstPresetName(int list) override;
  const char* GetNextPresetName(char* hidden, int list) override;
  const char* GetPresetName(int position, int list) override;
  const char* GetMatchingPresetName(int list) override;
  const char* GetFirstPresetDisplayName(int list) override;
  const char* GetNextPresetDisplayName(char* hidden, int list) override;
  const char* GetPresetDisplayText(int position, int list) override;
  const char* GetMatchingPresetDisplayName(int* position, int list) override;
  int FindMatchingPresetFor(const int* ids, int count, int list) override;
  bool HasPresetList(int list) override;
  AudioEffectPreset* GetPreset(int position, int list) override;
  int ApplyPreset(int position, int unused, int list) override;
  int SetProperty(int id, int value) override;
  int GetProperty(int id, int* out) override;
  int SetState(int state) override;
  int GetState() override { return static_cast<int>(state_.load() & 0xFF); }
  unsigned GetStateFlags() override { return state_.load(); }
  bool CheckState(int required, int level, bool negate, const char* context) override;
  unsigned SetStateFlags(unsigned bits) override {
    return state_.fetch_or(bits & ~0xFFu) | (bits & ~0xFFu);
  }
  unsigned ClearStateFlags(unsigned bits) override {
    return state_.fetch_and(~(bits & ~0xFFu)) & ~(bits & ~0xFFu);
  }
  bool CheckStateFlag(unsigned flag, int level, bool negate, const char* context) override;
  int SetSwitches(int word, bool notify) override;
  int GetSwitches() override { return switches_.load(); }
  int SetSwitchBits(int bits, bool notify) override {
    return SetSwitches(switches_.load() | bits, notify);
  }
  int ClearSwitchBits(int bits, bool notify) override {
    return SetSwitches(switches_.load() & ~bits, notify);
  }
  bool TestSwitchBits(int bits) override { return (switches_.load() & bits) != 0; }
  bool TestAndClearChanged(bool clear, int = 0) override;
  bool TestAndClearWasReset(bool clear) override;
  bool IsActive() override { return IsPowerOn(0) && !(state_.load() & EFFECT_IN_TRANSITION); }
  // Whether the settings change the sound at all: the local play start runs
  // the processing start only then (the first block starts it otherwise).
  virtual bool HasAudibleEffect() { return true; }
  bool CanProcessInPlace(int) override { return true; }
  unsigned SetOptions(unsigned bits) override;
  unsigned ClearOptions(unsigned bits) override;
  bool TestOptions(unsigned bits) override { return (options_.load() & bits) != 0; }
  unsigned GetOptions() override { return options_.load(); }
  int GetInfo(AudioEffectInfo* info) override;
  int GetSettingsVersion() override { return settingsVersion_; }
  void SetSettingsVersion(int version) override { settingsVersion_ = version; }
  // GetDataVersionText: the stamp of the load/save version; 0.
  int GetSettingsVersionText(char** text) override;
  // Stored effect data (EffectRiff.cpp). LoadRiff reads the rest of an
  // LIST "AFXE" entry with the eight "FXHD" words (a..h; i unused), the
  // entry's creation record being the one LoadEffectEntry was given. 1
  // success, 0 failure.
  int LoadRiff(HMMIO file, MMCKINFO* entry, int a, int b, int c, int d, int e, int f, int g, int h,
               int i) override;
  int SaveRiff(HMMIO file, int flags) override;
  bool Reserved116() override { return false; }
  int LoadIni(const char* file, int group, int unused) override;
  int SaveIni(const char* file, int group, int unused) override;
  // Frames of the stream's block, else the host's default block size.
  int GetPreferredBlockSize() override;
  bool Reserved120(int) override { return false; }
  int GetProcessingCost() override;
  int SetupFillBuffer(int channels, int blockBytes, int mode, int split) override;
  int Reserved123() override { return 1; }
  void Reserved124(int) override {}
  int ChainAdd(IAudioEffect*) override { return -21; }
  int ChainInsertNew(int, IAudioEffect*, bool, int*, int) override { return -21; }
  int ChainInsert(IAudioEffect*, IAudioEffect*, bool, int*, int) override { return -21; }
  int ChainRemove(IAudioEffect*, bool) override { return -21; }
  int ChainRemoveTypes(int*, int, bool) override { return -21; }
  int ChainRemoveAll(bool) override { return -21; }
  int ChainRemoveOtherTypes(int*, int) override { return 0; }
  int ChainRemoveIdle(int) override { return 0; }
  int ChainGetTypeOrder(int*, int) override { return 0; }
  bool ChainChangeType(int) override { return false; }
  int ChainGetPendingDeleteCount() override { return 0; }
  int Reserved136() override { return 0; }
  int Reserved137() override { return 0; }
  int ChainLock() override { return Lock(23, 1) ? 1 : 0; }
  void ChainUnlock() override { Unlock(24); }
  int ChainGetCount() override { return 0; }
  IAudioEffect* ChainGetAt(int) override { return nullptr; }
  IAudioEffect* ChainFindByType(int typeFamily, int flags) override;
  IAudioEffect* ChainFindNextByType(int, int) override { return nullptr; }
  IAudioEffect* ChainReplace(IAudioEffect*, IAudioEffect*, bool, bool) override { return nullptr; }
  IAudioEffect* ChainReplaceWithNew(IAudioEffect*, int, bool, bool) override { return nullptr; }
  IAudioEffect* ChainReplaceAt(int, int, bool, bool) override { return nullptr; }
  int ChainSwap(IAudioEffect*, IAudioEffect*) override { return -21; }
  int ChainSortByTypeOrder(bool, IAudioEffect*) override { return -21; }
  int ChainSetTypeOrder(int*, int) override { return -21; }
  int QueryCanPrepare() override { return CanPrepare(); }
  bool HasEditCopy() override { return editCopy_ != nullptr; }
  IAudioEffect* DuplicateEditCopy(int flags) override;
  IAudioEffect* BeginEditCopyInChain(IAudioEffect* chain, int value) override;
  IAudioEffect* BeginEditCopy(int target, int value) override;
  int EndEditCopy(int value) override;
  IAudioEffect* CommitEditCopy(int* target) override;
  IAudioEffect* GetPlayInstanceEditCopy() override;
  int ApplyFormat(const EffectCreateInfo* format, int unused, bool quiet) override;
  int UpdateLatency(bool force) override;
  int UpdateTotalLatency() override;
  int GetLatencyBytes(bool withoutExtra, bool withoutTail) override;
  int CustomCommand(int, void*) override { return -1; }
  IAudioEffect* FindSourceOwner(int kind) override;
  IAudioEffect* FindAutomationOwner(int kind) override;
  void NotifySourceOwners(double factor) override;
  void OnChainEvent() override {}
  float GetCurveValue(AutomationRequest*) override { return 0.0f; }
  float GetCurveValueB(AutomationRequest*) override { return 0.0f; }
  int OnAutomationEvent(double) override { return 0; }
  int QueryAutomation(int, int, int) override { return -1; }
  bool HasAutomationFor(int) override { return false; }
  void Reserved172(int, int) override {}
  bool Reserved173(int) override { return false; }
  int Reserved174() override { return 0; }
  int Reserved175() override { return 0; }
  bool Reserved176(int, int) override { return false; }
  bool Reserved177(int, int, int, int, int, int) override { return false; }
  void Reserved178(int) override {}
  bool Reserved179(int) override { return false; }
  int Reserved180() override { return 0; }
  int Reserved181(int) override { return 0; }
  int CopyInterfaceBuffersFrom(IAudioEffect* source, int id, int = 0) override;
  int CopyInterfaceBuffersTo(IAudioEffect* target, int = 0) override;
  int CopySettingsFrom(IAudioEffect* chain, unsigned flags) override;
  IAudioEffect* Duplicate(unsigned flags) override;
  IAudioEffect* GetPlayInstance(bool addRef) override { return addRef ? Duplicate(0) : this; }
  int Reserved187(int) override { return 0; }
  AudioChannelBuffers* GetChannelBufferSet(int, int) override { return nullptr; }
  int GlobalPlayStart(const EffectCreateInfo* format) override;
  int GlobalPlayStop() override;
  int LocalPlayStart(unsigned flags) override;
  int LocalPlayStop() override;
  int PropagateSampleFormats(bool, int, int) override { return -21; }
  int GetChannelModeFor(int mode) override;
  int Reserved195() override { return 0; }
  int OpenDsp() override;
  int CloseDsp() override;
  int StartDsp() override;
  int StopDsp() override;
  int CallReserved263(int a, int b) override { return Reserved263(a, b); }
  int SetFillFunction(const AudioFillSource* source, int64_t startFrame,
                      AudioFillCallback callback) override;
  int SetFillFromEffect(IAudioEffect* source) override;
  int BeforeDspRestart(int value) override { return BeforeDspRestartHook(value); }
  // Readable input of the fill buffer in the configured mode. Under the
  // effect lock; on an audio thread only when the lock is free (else 0).
  int GetBufferedInputBytes(int unused) override;
  int ProcessFromFill(void* buffer, int bytes, int pushBytes, AudioFillSource* source,
                      AudioChannelBuffers* channels, AudioProcessRequest* request) override;
  // Playback or driver thread: takes no effect lock, allocates nothing once
  // the fill buffer is sized.
  int ProcessBlock(void* buffer, unsigned bytes, AudioFillSource* source,
                   AudioChannelBuffers* channels) override;
  int ProcessWithSource(void* buffer, int bytes, AudioFillSource* source, int64_t startFrame,
                        int inMode, int outMode, AudioFillCallback callback) override;
  // Replaces the target fill context's markers by copies of this effect's.
  int CopyMarkersTo(TAEMarkerOwner* target) override;
  int GetLatency(bool update, bool raw) override;
  int GetLatencyB() override { return latencyB_; }
  int GetReportedLatency(bool raw) override;
  int QueryLatency(AudioLatencyResult* result) override;
  int ResetLatency(bool force) override;
  bool Lock(int callerId, int wait) override;
  bool Unlock(int callerId) override;
  int GetRefCount() override { return refCount_.load(); }
  int WaitWhileCalculating() override;
  int Reserved218(int) override { return 0; }
  int Prepare(AudioPrepareContext* context) override;
  int PrepareBegin() override { return -1; }
  int PrepareEnd() override { return -1; }
  int BeginLongOperation() override;
  int EndLongOperation() override;
  int ApplyChange(int a, int b) override;
  int RequestChange(int flags) override;
  int OnChangeApplied(int, int) override { return 10; }
  int* GetStateBlock(unsigned* count) override;
  void FreeStateBlock() override;
  int SetStateBlock(const unsigned* block) override;
  int RedrawEditor() override;
  int64_t GetPlayPosition() override;
  int64_t GetInputPlayPosition() override;
  int CloseEditor(IAudioEffect* next) override;
  CWnd* SetEditorWindow(CWnd* window, CWnd** ownerSlot, int kind, bool place) override;
  bool IsEditorVisible(IAudioEffect* sync) override;
  void NotifyEditorParameter(int value) override;
  void NotifyEditorRefresh() override;
  int TakeEditorWindow(IAudioEffect* from) override;
  int SetEditorPosition(int x, int y) override;
  CWnd* GetEditorWindow() override { return editor_.window; }
  EffectEditorRecord* GetEditorRecord() override { return &editor_; }
  void ResetEditorRecord() override { editor_ = EffectEditorRecord{}; }
  void SetEditorPositionRaw(int x, int y) override {
    editor_.x = x;
    editor_.y = y;
  }
  void GetEditorPosition(int* x, int* y) override;
  int GetGraphicContextItem(int, void** out) override;
  void* Command(int code, int a, int b, int c, int d, int e, int f) override;
  int Reserved247(int) override { return 0; }

  // Operations added by the base class.
  virtual int GetInstanceSize() { return static_cast<int>(sizeof(CAudioEffect)); }
  virtual int BeforeDspRestartHook(int) { return 10; }
  virtual int DefineParameters() { return 0; }
  virtual bool SetParameterRange(int id, float min, float max, float def);
  virtual bool SetParameterRangeByIndex(int index, float min, float max, float def);
  virtual float GetAutomatedValue(AutomationRequest* query);
  virtual int GetParameterIdAt(int index) { return parameters_[index]->GetId(); }
  virtual int AllocateDsp() { return 0; }
  virtual int FreeDsp() { return 0; }
  virtual int ResetDsp() { return 0; }
  virtual int ClearDsp() { return 0; }
  virtual int PrepareProcessingHook() { return 10; }
  virtual int UnprepareProcessingHook() { return 10; }
  virtual int CanPrepare() { return 10; }
  virtual int Reserved262() { return 10; }
  virtual int Reserved263(int, int) { return 10; }
  virtual int Reserved264() { return 10; }
  virtual void ResetBuffers() {}
  virtual void BeforeFill() {}
  virtual void AfterFill() {}
  virtual void Reserved268() {}
  virtual int GetLatencyHook(AudioLatencyResult* result);
  virtual int SetExtraLatency(int frames);
  virtual int GetExtraLatency() { return extraLatency_; }
  // The DSP step of a derived effect; the base leaves the samples alone.
  // Called on the audio threads: never blocks, never allocates.
  virtual int ProcessFloat(void*, int, AudioChannelBuffers*) { return 0; }
  // Fetches the block's input (pull or buffered mode), then runs ProcessFloat
  // in state EFFECT_CALC when the effect has a DSP (option 0x2), else -1.
  // Audio threads: never blocks, never allocates.
  virtual int Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
                      AudioChannelBuffers* channels);
  virtual int PrepareHook(AudioPrepareContext*) { return -1; }
  virtual const char* GetPresetDisplayNameAt(int position, const char* name, char* hidden,
                                             int which);
  virtual AudioEffectPreset* CreatePreset(const char* name, const float* values, const int* ids,
                                          int count);
  virtual void DeleteAllPresets();
  virtual AudioEffectPreset* FindMatchingPreset(int* position, int list);
  virtual int AddPreset(const char* name, const float* values, const int* ids, int count, int list);
  virtual int AddPresetByIndex(const char* name, const float* values, int count, int list);
  virtual int InsertPreset(int position, const char* name, const float* values, const int* ids,
                           int count, int list);
  virtual int InsertPresetByIndex(int position, const char* name, const float* values, int count,
                                  int list);
  virtual int OnParameterChanging(int, float) { return 10; }
  virtual int OnApplyChange(int, int, int*) { return 10; }
  virtual bool CanApplyChange(int, int) { return false; }
  virtual void* GetExtraState(unsigned* size) {
    if (size) *size = 0;
    return nullptr;
  }
  virtual int SetExtraState(const void*, unsigned) { return 0; }
  // The chunks of stored effect data (EffectRiff.cpp), all 1 success, 0
  // failure. ReadRiffFormat = LoadParameterChunk (an "AFXP" of that size),
  // LoadRiffBuffers = LoadUserChunk (a LIST "FXUL"), SaveRiffParameters =
  // SaveRiffData (parameters, buffers, user blocks), SaveRiffParameter =
  // SaveParameterChunk (by index), SaveRiffBuffer = SaveBufferChunk (the
  // second data with secondData), SaveRiffText = SaveUserChunk (kind passed
  // as an integer in the last argument).
  virtual int ReadRiffFormat(HMMIO file, unsigned size);
  virtual int LoadRiffBuffers(HMMIO file, MMCKINFO* list);
  virtual int SaveRiffParameters(HMMIO file, int flags);
  virtual int SaveRiffParameter(HMMIO file, int index);
  virtual int SaveRiffBuffer(HMMIO file, CAudioParameterBuffer* buffer, bool secondData);
  virtual int SaveRiffText(HMMIO file, const char* data, unsigned size, int id, void* kind);
  // One effect in one section of an INI file (EffectIni.cpp): "P%04d" per
  // parameter, "B%04d" per interface buffer; 1 success, 0 failure.
  virtual int LoadIniSection(const char* file, const char* section);
  virtual int LoadIniParameter(const char* file, const char* section, int index);
  virtual int LoadIniBuffer(const char* file, const char* section, CAudioParameterBuffer* buffer);
  virtual int SaveIniSection(const char* file, const char* section);
  virtual int SaveIniParameter(const char* file, const char* section, int index);
  virtual int SaveIniBuffer(const char* file, const char* section, CAudioParameterBuffer* buffer);
  // The options stored with the data, applied after loading (1 kept).
  int ApplyStoredEffectOptions(unsigned version, unsigned stored);
  virtual void* GetAttachedObject(int) { return nullptr; }
  virtual void OnEditorClosed() {}
  virtual void Reserved302(int) {}
  virtual void Reserved303(int) {}
  // Macro knobs 0 and 1 (EffectMacros.cpp). GetMacroInfo: 1 with the
  // knob's scale (0 to 240, default 120) for knobs 0 and 1, else 0. The base
  // setter keeps the knob value and changes no parameter (null id list);
  // the getter answers the kept value. Main thread.
  virtual int GetMacroInfo(int macro, float* min, float* max, float* def);
  virtual int* SetMacroValue(int macro, float value);
  virtual float GetMacroValue(int macro);

  // Non-virtual helpers of the base.
  int GetSampleRate() const { return sampleRate_.load(); }
  int AddParameter(int id, const char* name, float min, float max, float def, unsigned flags);
  // Adds a table of parameters in its order.
  void AddParameters(std::span<const EffectParameterDef> defs) {
    for (const EffectParameterDef& d : defs)
      AddParameter(d.id, d.name, d.min, d.max, d.def, d.flags);
  }
  int GetParameterAutomationLane(int id);
  void SetParameterAutomationLane(int id, int lane);
  int ComputeEffectiveChannelMode(int mode) const;
  int LookupEffectText(int type, int index, const char* name, char* out, int* flag);
  CMRList<AudioEffectPreset>* GetPresetList(int list, bool create);
  int AddInterfaceBuffer(int id, CAudioParameterBuffer* buffer);
  int AddFloatInterfaceBuffer(int id, const char* name, int count, const float* data);
  int AddByteInterfaceBuffer(int id, const char* name, int count, const void* data);
  // Finds a buffer (or walks with -10 first, -9 next, -8 current) and adds a
  // use; the caller releases it again.
  CAudioParameterBuffer* GetInterfaceBuffer(int idOrCmd);
  bool InterfaceBufferHasSignal(int id);
  // Frees detached interface buffers; unless forced only while no reader
  // holds a list level. Main thread only. Returns the number freed or -1.
  int PurgeInterfaceBuffers(bool force);
  uint32_t GetNormalizedValue(int index);
  void SetNormalizedValue(int index, uint32_t value);
  bool HasMixFlag() const { return mixFlag_.load(); }
  bool HasPeakHoldFlag() const { return peakHoldFlag_.load(); }
  // Sets or clears the bypass bit for the duration of one block, without the
  // switch lock or a change mark. Audio threads: never blocks.
  void SetBlockBypass(bool on) {
    if (on)
      switches_.fetch_or(0x1);
    else
      switches_.fetch_and(~0x1);
  }
  // Takes the effect lock only when it is free (no wait); release it with
  // Unlock. For the audio threads, which never wait for a play transition.
  bool TryLock(int callerId);
  bool LockProcessing(int wait) override;
  void UnlockProcessing() override;
  // No built effect follows the monitoring: 0.
  int NotifyMonitoring(int, int) override { return 0; }
  // Edit copies (EffectCopies.cpp): makes the copy that stands in for this
  // effect, and drops an edit-copy record (this effect's own when null).
  IAudioEffect* MakeEditCopy(EffectEditCopyRecord* record);
  int DiscardEditCopy(EffectEditCopyRecord* record);

  // Play lifecycle (EffectPlayback.cpp). Not for the audio threads unless
  // marked.
  int PrepareProcessing();
  int UnprepareProcessing();
  int QueuePendingChanges(int a, int b);
  int QueueStartChange(int a) { return QueuePendingChanges(a, 0); }
  void TakePendingChanges(int* a, int* b, bool clear);
  int ApplyPendingChanges();
  int RequestStartChange(int a);
  int ApplyChangeNow(int a, int b, int* mode);
  // Waits (1 ms steps, about a second at most) until no block is being
  // processed. 0, 12 when already inside, -23 on time-out.
  int EnterExclusive(int* mode);
  void LeaveExclusive(int* mode);
  int EnsureFillBuffer(int enabled, int capacity);
  int GetBlockInfo(AudioBlockInfo* record, const EffectCreateInfo* format);
  bool IsAsyncBuffered();
  int GetSecondLatencyBytes(bool withoutExtra);
  int UpdateLatencyDisplay();
  AudioFillBuffer* GetFillBuffer() { return fillBuffer_; }

  // Block processing (EffectBlockProcessing.cpp). Audio threads: never
  // block, never allocate.
  int FillInput(void* buffer, int bytes, AudioChannelBuffers* channels);
  int FillFromCallback(void* buffer, int bytes);
  int FillFromBuffer(void* buffer, int bytes);
  uint8_t* GetInputBlock(int bytes, bool rewind, AudioChannelBuffers* channels);
  int PutBackInput(const void* data, int bytes);
  int CheckProcessArguments(void* buffer, unsigned bytes, AudioChannelBuffers* channels);
  int ConvertChannelModeOfBuffers(AudioChannelBuffers* channels, int bytes, int fromMode,
                                  int toMode);
  int ClearFillFunction();
  int GetBufferedInputFrames();

 protected:
  ~CAudioEffect() override;
  void Trace(int level, const char* text, const char* context);
  int FindParameterIndex(int id) const;
  void RecomputeReservedFlags();
  void SetEffectiveChannelMode(int mode);

  std::atomic<int> refCount_{1};
  std::atomic<unsigned> state_{EFFECT_OPENED | EFFECT_DEFAULT};
  std::atomic<bool> volumeResetFlag_{false};
  std::atomic<bool> mixFlag_{false};
  std::atomic<bool> peakHoldFlag_{false};
  std::atomic<int> switches_;
  std::atomic<int> sampleRate_{44100};
  std::atomic<unsigned> options_;
  int settingsVersion_ = 0;
  int type_ = 3;
  std::atomic<uint8_t> configuredMode_{0};
  std::atomic<uint8_t> effectiveMode_{0};
  std::atomic<uint8_t> outputMode_{0};
  int64_t inputBytes_ = 0;
  int64_t refillTarget_ = 0;
  int64_t outputBytes_ = 0;
  int64_t startPosition_ = -1;
  uint32_t currentBlockBytes_ = 0;
  AudioFillCallback fillCallback_ = nullptr;
  const AudioFillSource* fillSource_ = nullptr;
  AudioFillContext* fillContext_ = nullptr;
  EffectEditorRecord editor_;
  EffectCreateInfo format_;
  plat::CriticalSection effectLock_;
  plat::CriticalSection processingLock_;
  plat::CriticalSection changeLock_;
  std::atomic<int> processingCount_{0};
  std::atomic<int> exclusiveCount_{0};
  std::atomic<int> displayLockCount_{0};
  void* editCopy_ = nullptr;
  int latencyFrames_ = -4;
  int latencyBytes_ = -4;
  int extraLatency_ = -4;
  int totalLatency_ = -4;
  int reportedLatency_ = -4;
  int latencyB_ = -4;
  int tailFrames_ = -4;
  int tailBytes_ = -4;
  uint8_t latencyFlag_ = 0;
  int pendingChanges_[2] = {0, 0};
  int16_t parameterCount_ = 0;
  CAudioParameterFloat** parameters_ = nullptr;
  CMRList<CAudioParameterBuffer>* interfaceBuffers_ = nullptr;
  int* tempoSlot_ = nullptr;
  float tempoValues_[2] = {0.0f, 0.0f};
  int presetCursors_[2] = {0, 0};
  CMRList<AudioEffectPreset>* presetLists_[2] = {nullptr, nullptr};
  char presetDisplayNames_[2][64] = {};
  char description_[64] = {};
  float presetTolerance_ = 1e-6f;
  int* stateBlock_ = nullptr;
  IAudioHost* host_;
  int userFlag_ = 0;
  // Play lifecycle and block processing.
  void ReleasePlayResources();
  void ResetFillBuffer();
  void MoveMarkersIntoFillBuffer(const uint8_t* writePointer);
  void TakeMarkersFromFillBuffer(const uint8_t* block);
  int ProcessFromFillAsync(uint8_t* buffer, int bytes, int pushBytes, AudioFillSource* source,
                           AudioProcessRequest* request);
  AudioFillBuffer* fillBuffer_ = nullptr;
  AudioFillBuffer* secondFillBuffer_ = nullptr;
  int additionalBytes_ = -4;
  // A knob that steers one parameter: the value is mapped linearly from the
  // knob's scale onto the parameter's range and set with notification; the
  // answer is the id list {parameterId, -1}, valid until the next call.
  int* SetMacroParameter(int macro, float value, int parameterId);
  // Maps the parameter back onto the knob's scale, the offset truncated to
  // an integer; 0 for a knob or parameter without a range.
  float GetMacroParameter(int macro, int parameterId);
  float macroValues_[2] = {0.0f, 0.0f};
  int macroIds_[2] = {-1, -1};
};

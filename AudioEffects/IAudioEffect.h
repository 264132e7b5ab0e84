// IAudioEffect: the numbered interface through which the engine, the mixer,
// racks, dialogs, plug-in wrappers and chains use every effect. The order of
// the operations is fixed (implementations in many subsystems override them
// by place), so new operations never go in between. CAudioEffect
// (AudioEffect.h) implements all of them.
//
// Return codes follow the effect framework: 0 or a count for success, -1 not
// applicable, -2 failure, -3 missing argument, -4 not ready, -6 wrong state,
// -8 bad range, -11 missing name, -12 missing values, -16 invalid argument,
// -17 reserved or duplicate id, -21 chain operation on a plain effect.
#pragma once

#include <cstdint>

#include "AudioEffects/AudioHost.h"

class IAudioEffect;
class CAudioParameterBuffer;
struct AudioEffectPreset;
struct CWnd;  // editor window of the GUI tier, opaque here
class MmioFile;
using HMMIO = MmioFile*;
struct MMCKINFO;
struct AudioChannelBuffers;
struct AudioFillSource;
struct AudioFillContext;
struct AudioRatioRecord;
struct AudioProcessRequest;
struct AudioPrepareContext;
struct AutomationRequest;
struct TAEMarkerOwner;

// Asynchronous fill function of pull mode: fills `bytes` of `buffer`.
using AudioFillCallback = int (*)(AudioFillContext* context, void* buffer, int bytes);

// Stream format record of an effect (44 bytes in its stored form).
struct EffectCreateInfo {
  uint32_t modeBits = 0x10;  // 0x10 pull, 0x20 in place, 0x40 buffered, 0x80 asynchronous
  int32_t blockBytes = -1;
  int32_t minBlockBytes = -1;
  int32_t sampleRate = 44100;
  int32_t channels = 0;
  uint8_t layoutByte = 0;
  uint8_t running = 0;         // the owner plays: the engine runs, or the track has live input
  uint8_t fillBufferFlag = 0;  // the off-thread byte: the fill buffer is sized at the start
  uint8_t channelMode = 0;  // 4..7, kept equal to the effective mode
  int32_t threadKind = 0;   // audio thread kind of the last processing caller
  int32_t layoutCode = -1;  // 3 selects split processing
  uint8_t splitFlag = 0;
  uint8_t reserved33[3] = {};
  int32_t reserved36 = 0;
  IAudioHost* host = nullptr;
};

struct AudioEffectInfo {
  const char* name = nullptr;
  int32_t type = 0;
  uint8_t realTime = 0;
  uint8_t hasDsp = 0;
  uint8_t prepared = 0;
  int32_t switches = 0;
  int32_t state = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t reserved = 0;
  uint8_t hasFillBuffer = 0;
};

// Editor window, its remembered position and the owner's mirror slot.
struct EffectEditorRecord {
  CWnd* window = nullptr;
  int32_t x = static_cast<int32_t>(0x80000000u);
  int32_t y = static_cast<int32_t>(0x80000000u);
  int32_t kind = -1;
  CWnd** ownerSlot = nullptr;
  int32_t reserved = 0;
};

struct AudioLatencyResult {
  int32_t latency = 0;
  int32_t tail = 0;
  uint8_t flag = 0;
};

class IAudioEffect {
 protected:
  virtual ~IAudioEffect() = default;  // 0; only Release deletes an effect

 public:
  virtual int64_t GetInputBytes() = 0;
  virtual int64_t GetOutputBytes() = 0;
  virtual int64_t GetStartPosition() = 0;
  virtual bool GetLatencyFlag() = 0;
  virtual IAudioHost* GetHost() = 0;
  virtual void SetHost(IAudioHost* host) = 0;
  virtual int SetUserFlag(int value) = 0;
  virtual int GetUserFlag() = 0;
  virtual bool Reserved9() = 0;
  virtual int Reserved10() = 0;
  virtual int Release(bool force) = 0;
  virtual void Reset() = 0;
  virtual void ResetParametersToDefault() = 0;
  virtual int ClearInterfaceBuffers() = 0;
  virtual AudioFillContext* GetFillContext() = 0;
  virtual int GetProcessingCount() = 0;
  virtual int GetExclusiveCount() = 0;
  virtual bool SetPowerOn(bool on, int unused, bool temporary) = 0;
  virtual bool RestorePowerState() = 0;
  virtual bool IsPowerOn(int unused) = 0;
  virtual bool SetBypass(bool on, int unused, bool temporary) = 0;
  virtual bool RestoreBypassState() = 0;
  virtual bool IsBypassed(int unused) = 0;
  virtual const char* GetName() = 0;
  virtual const char* GetDescription() = 0;
  virtual bool GetDisplayName(char* out, int size, int group) = 0;
  virtual int GetType(int unused) = 0;
  virtual void SetType(int type, int unused) = 0;
  virtual int GetKind() = 0;
  virtual EffectCreateInfo* GetFormat() = 0;
  virtual int GetLayoutCode() = 0;
  virtual int GetFormatChannels() = 0;
  virtual bool IsProcessingModeSupported(unsigned mode, bool any) = 0;
  virtual void SetFormat(const EffectCreateInfo* format) = 0;
  virtual void CopyFillBufferFlag(const EffectCreateInfo* format) = 0;
  virtual void SetFormatChannels(int channels) = 0;
  virtual IAudioEffect* GetWrappedEffect() = 0;
  virtual int ServeFill(AudioFillContext* context) = 0;
  virtual int GetParameterCount(int a, int b) = 0;  // 39
  virtual const char* GetParameterName(int id, int a, int b) = 0;
  virtual const char* GetParameterNameByIndex(int index, int a, int b) = 0;
  virtual bool GetParameterRange(int id, float* min, float* max, float* def, int a, int b) = 0;
  virtual bool GetParameterRangeByIndex(int index, float* min, float* max, float* def, int a,
                                        int b) = 0;
  virtual float GetParameterValue(int id, AutomationRequest* query, int a, int b) = 0;
  virtual float GetParameterValueByIndex(int index, AutomationRequest* query, int a, int b) = 0;
  virtual int GetParameterId(int index) = 0;
  virtual int RemoveParameter(int id) = 0;
  virtual bool TestParameterFlagsById(int id, int bits) = 0;
  virtual bool TestParameterFlags(int index, int bits) = 0;
  virtual void SetParameterValue(int id, float value, bool notify, bool clamp, int a, int b) = 0;
  virtual void SetParameterValueByIndex(int index, float value, bool notify, bool clamp, int a,
                                        int b) = 0;
  virtual int CanStoreSettings(int unused) = 0;
  virtual int ParametersChanged(int idOrCode) = 0;
  virtual int GetInterfaceBufferSize(int id) = 0;  // 54
  virtual int GetInterfaceBufferCount(int id) = 0;
  virtual int GrowInterfaceBuffer(int id, int bytes) = 0;
  virtual int SetInterfaceBufferText(const char* text, int id, int which) = 0;
  virtual void GetInterfaceBufferText(char* dst, int id, int size) = 0;
  virtual void LockInterfaceBuffers() = 0;
  virtual void UnlockInterfaceBuffers() = 0;
  virtual void* GetInterfaceBufferData(int idOrCmd, int* size, int wantBytes, int* id, char* name,
                                       int nameSize) = 0;
  virtual int ReleaseInterfaceBuffer(int idOrCmd) = 0;
  virtual int WriteInterfaceBuffer(int id, const void* data, unsigned bytes, bool resize,
                                   int unused) = 0;
  virtual bool TestInterfaceBufferFlags(int id, int bits) = 0;
  virtual void* LockDisplayData(bool tryOnly) = 0;
  virtual bool ResetDisplayData() = 0;
  virtual void UnlockDisplayData(void* record) = 0;
  virtual int* SetTempoValue(int which, float value) = 0;  // 68
  virtual float GetTempoValue(int which) = 0;
  virtual bool GetTempoRange(int which, float* min, float* max, float* def) = 0;
  virtual int ParametersChangedAll2() = 0;
  virtual int ParametersChangedAll3() = 0;
  virtual float SetPresetMatchTolerance(float tolerance) = 0;  // 73
  virtual int GetPresetCount(int list) = 0;
  virtual int FindMatchingPresetIndex(int list) = 0;
  virtual const char* GetFirstPresetName(int list) = 0;
  virtual const char* GetNextPresetName(char* hidden, int list) = 0;
  virtual const char* GetPresetName(int position, int list) = 0;
  virtual const char* GetMatchingPresetName(int list) = 0;
  virtual const char* GetFirstPresetDisplayName(int list) = 0;
  virtual const char* GetNextPresetDisplayName(char* hidden, int list) = 0;
  virtual const char* GetPresetDisplayText(int position, int list) = 0;
  virtual const char* GetMatchingPresetDisplayName(int* position, int list) = 0;
  virtual int FindMatchingPresetFor(const int* ids, int count, int list) = 0;
  virtual bool HasPresetList(int list) = 0;
  virtual AudioEffectPreset* GetPreset(int position, int list) = 0;
  virtual int ApplyPreset(int position, int unused, int list) = 0;
  virtual int SetProperty(int id, int value) = 0;  // 88
  virtual int GetProperty(int id, int* out) = 0;
  virtual int SetState(int state) = 0;
  virtual int GetState() = 0;
  virtual unsigned GetStateFlags() = 0;
  virtual bool CheckState(int required, int level, bool negate, const char* context) = 0;
  virtual unsigned SetStateFlags(unsigned bits) = 0;
  virtual unsigned ClearStateFlags(unsigned bits) = 0;
  virtual bool CheckStateFlag(unsigned flag, int level, bool negate, const char* context) = 0;
  virtual int SetSwitches(int word, bool notify) = 0;  // 97
  virtual int GetSwitches() = 0;
  virtual int SetSwitchBits(int bits, bool notify) = 0;
  virtual int ClearSwitchBits(int bits, bool notify) = 0;
  virtual bool TestSwitchBits(int bits) = 0;
  virtual bool TestAndClearChanged(bool clear, int unused) = 0;
  virtual bool TestAndClearWasReset(bool clear) = 0;
  virtual bool IsActive() = 0;
  virtual bool CanProcessInPlace(int unused) = 0;
  virtual unsigned SetOptions(unsigned bits) = 0;  // 106
  virtual unsigned ClearOptions(unsigned bits) = 0;
  virtual bool TestOptions(unsigned bits) = 0;
  virtual unsigned GetOptions() = 0;
  virtual int GetInfo(AudioEffectInfo* info) = 0;
  virtual int GetSettingsVersion() = 0;
  virtual void SetSettingsVersion(int version) = 0;
  virtual int GetSettingsVersionText(char** text) = 0;
  virtual int LoadRiff(HMMIO file, MMCKINFO* parent, int a, int b, int c, int d, int e, int f,
                       int g, int h, int i) = 0;
  virtual int SaveRiff(HMMIO file, int unused) = 0;
  virtual bool Reserved116() = 0;
  virtual int LoadIni(const char* file, int group, int unused) = 0;  // 117
  virtual int SaveIni(const char* file, int group, int unused) = 0;
  virtual int GetPreferredBlockSize() = 0;
  virtual bool Reserved120(int unused) = 0;
  virtual int GetProcessingCost() = 0;
  virtual int SetupFillBuffer(int channels, int blockBytes, int mode, int split) = 0;
  virtual int Reserved123() = 0;
  virtual void Reserved124(int unused) = 0;
  virtual int ChainAdd(IAudioEffect* effect) = 0;  // 125
  virtual int ChainInsertNew(int type, IAudioEffect* ref, bool after, int* slotIndex,
                             int openFlag) = 0;
  virtual int ChainInsert(IAudioEffect* effect, IAudioEffect* ref, bool after, int* slotIndex,
                          int openFlag) = 0;
  virtual int ChainRemove(IAudioEffect* effect, bool release) = 0;
  virtual int ChainRemoveTypes(int* types, int count, bool release) = 0;
  virtual int ChainRemoveAll(bool keepSpecial) = 0;
  virtual int ChainRemoveOtherTypes(int* types, int count) = 0;
  virtual int ChainRemoveIdle(int flags) = 0;
  virtual int ChainGetTypeOrder(int* dst, int max) = 0;
  virtual bool ChainChangeType(int newType) = 0;
  virtual int ChainGetPendingDeleteCount() = 0;
  virtual int Reserved136() = 0;
  virtual int Reserved137() = 0;
  virtual int ChainLock() = 0;
  virtual void ChainUnlock() = 0;
  virtual int ChainGetCount() = 0;
  virtual IAudioEffect* ChainGetAt(int index) = 0;
  virtual IAudioEffect* ChainFindByType(int typeFamily, int flags) = 0;
  virtual IAudioEffect* ChainFindNextByType(int typeFamily, int flags) = 0;
  virtual IAudioEffect* ChainReplace(IAudioEffect* old, IAudioEffect* replacement, bool release,
                                     bool deferred) = 0;
  virtual IAudioEffect* ChainReplaceWithNew(IAudioEffect* old, int type, bool release,
                                            bool deferred) = 0;
  virtual IAudioEffect* ChainReplaceAt(int index, int type, bool release, bool deferred) = 0;
  virtual int ChainSwap(IAudioEffect* a, IAudioEffect* b) = 0;
  virtual int ChainSortByTypeOrder(bool moveOthersOut, IAudioEffect* targetChain) = 0;
  virtual int ChainSetTypeOrder(int* types, int count) = 0;
  virtual int QueryCanPrepare() = 0;  // 150
  virtual bool HasEditCopy() = 0;
  virtual IAudioEffect* DuplicateEditCopy(int flags) = 0;
  virtual IAudioEffect* BeginEditCopyInChain(IAudioEffect* chain, int value) = 0;
  virtual IAudioEffect* BeginEditCopy(int target, int value) = 0;
  virtual int EndEditCopy(int value) = 0;
  virtual IAudioEffect* CommitEditCopy(int* target) = 0;
  virtual IAudioEffect* GetPlayInstanceEditCopy() = 0;
  virtual int ApplyFormat(const EffectCreateInfo* format, int unused, bool quiet) = 0;
  virtual int UpdateLatency(bool force) = 0;  // 159
  virtual int UpdateTotalLatency() = 0;
  virtual int GetLatencyBytes(bool withoutExtra, bool withoutTail) = 0;
  virtual int CustomCommand(int code, void* data) = 0;
  virtual IAudioEffect* FindSourceOwner(int kind) = 0;
  virtual IAudioEffect* FindAutomationOwner(int kind) = 0;
  virtual void NotifySourceOwners(double factor) = 0;
  virtual void OnChainEvent() = 0;
  virtual float GetCurveValue(AutomationRequest* query) = 0;
  virtual float GetCurveValueB(AutomationRequest* query) = 0;
  virtual int OnAutomationEvent(double factor) = 0;  // tempo factor of the automation
  virtual int QueryAutomation(int a, int b, int c) = 0;
  virtual bool HasAutomationFor(int unused) = 0;
  virtual void Reserved172(int a, int b) = 0;
  virtual bool Reserved173(int a) = 0;
  virtual int Reserved174() = 0;
  virtual int Reserved175() = 0;
  virtual bool Reserved176(int a, int b) = 0;
  virtual bool Reserved177(int a, int b, int c, int d, int e, int f) = 0;
  virtual void Reserved178(int a) = 0;
  virtual bool Reserved179(int a) = 0;
  virtual int Reserved180() = 0;
  virtual int Reserved181(int a) = 0;
  virtual int CopyInterfaceBuffersFrom(IAudioEffect* source, int id, int unused) = 0;  // 182
  virtual int CopyInterfaceBuffersTo(IAudioEffect* target, int unused) = 0;
  virtual int CopySettingsFrom(IAudioEffect* chain, unsigned flags) = 0;
  virtual IAudioEffect* Duplicate(unsigned flags) = 0;
  virtual IAudioEffect* GetPlayInstance(bool addRef) = 0;
  virtual int Reserved187(int a) = 0;
  virtual AudioChannelBuffers* GetChannelBufferSet(int count, int unused) = 0;
  virtual int GlobalPlayStart(const EffectCreateInfo* format) = 0;  // 189
  virtual int GlobalPlayStop() = 0;
  virtual int LocalPlayStart(unsigned flags) = 0;
  virtual int LocalPlayStop() = 0;
  virtual int PropagateSampleFormats(bool force, int inFormat, int outFormat) = 0;
  virtual int GetChannelModeFor(int mode) = 0;
  virtual int Reserved195() = 0;
  virtual int OpenDsp() = 0;  // 196
  virtual int CloseDsp() = 0;
  virtual int StartDsp() = 0;
  virtual int StopDsp() = 0;
  virtual int CallReserved263(int a, int b) = 0;
  virtual int SetFillFunction(const AudioFillSource* source, int64_t startFrame,
                              AudioFillCallback callback) = 0;
  virtual int SetFillFromEffect(IAudioEffect* source) = 0;
  virtual int BeforeDspRestart(int value) = 0;
  virtual int GetBufferedInputBytes(int unused) = 0;
  virtual int ProcessFromFill(void* buffer, int bytes, int pushBytes, AudioFillSource* source,
                              AudioChannelBuffers* channels, AudioProcessRequest* request) = 0;
  virtual int ProcessBlock(void* buffer, unsigned bytes, AudioFillSource* source,
                           AudioChannelBuffers* channels) = 0;
  virtual int ProcessWithSource(void* buffer, int bytes, AudioFillSource* source,
                                int64_t startFrame, int inMode, int outMode,
                                AudioFillCallback callback) = 0;
  virtual int CopyMarkersTo(TAEMarkerOwner* owner) = 0;
  virtual int GetLatency(bool update, bool raw) = 0;  // 209
  virtual int GetLatencyB() = 0;
  virtual int GetReportedLatency(bool raw) = 0;
  virtual int QueryLatency(AudioLatencyResult* result) = 0;
  virtual int ResetLatency(bool force) = 0;
  virtual bool Lock(int callerId, int wait) = 0;  // 214
  virtual bool Unlock(int callerId) = 0;
  virtual int GetRefCount() = 0;
  virtual int WaitWhileCalculating() = 0;
  virtual int Reserved218(int a) = 0;
  virtual int Prepare(AudioPrepareContext* context) = 0;
  virtual int PrepareBegin() = 0;
  virtual int PrepareEnd() = 0;
  virtual int BeginLongOperation() = 0;
  virtual int EndLongOperation() = 0;
  virtual int ApplyChange(int a, int b) = 0;
  virtual int RequestChange(int flags) = 0;
  virtual int OnChangeApplied(int a, int b) = 0;
  virtual int* GetStateBlock(unsigned* count) = 0;  // 227
  virtual void FreeStateBlock() = 0;
  virtual int SetStateBlock(const unsigned* block) = 0;
  virtual int RedrawEditor() = 0;  // 230
  virtual int64_t GetPlayPosition() = 0;
  virtual int64_t GetInputPlayPosition() = 0;
  virtual int CloseEditor(IAudioEffect* next) = 0;
  virtual CWnd* SetEditorWindow(CWnd* window, CWnd** ownerSlot, int kind, bool place) = 0;
  virtual bool IsEditorVisible(IAudioEffect* sync) = 0;
  virtual void NotifyEditorParameter(int value) = 0;
  virtual void NotifyEditorRefresh() = 0;
  virtual int TakeEditorWindow(IAudioEffect* from) = 0;
  virtual int SetEditorPosition(int x, int y) = 0;
  virtual CWnd* GetEditorWindow() = 0;
  virtual EffectEditorRecord* GetEditorRecord() = 0;
  virtual void ResetEditorRecord() = 0;
  virtual void SetEditorPositionRaw(int x, int y) = 0;
  virtual void GetEditorPosition(int* x, int* y) = 0;
  virtual int GetGraphicContextItem(int item, void** out) = 0;  // 245
  virtual void* Command(int code, int a, int b, int c, int d, int e, int f) = 0;
  virtual int Reserved247(int a) = 0;
  // The processing lock: held by the thread that runs the effect's block
  // (the channel strip) and by a main-thread caller that must know no block
  // runs, such as the removal of a chain. wait 0 only takes a free lock
  // (audio threads); true when it is held.
  virtual bool LockProcessing(int wait) = 0;
  virtual void UnlockProcessing() = 0;
  // The monitoring notice of effects with option 0x400000: the track's
  // input monitoring changed (a, b as the play start passes them).
  virtual int NotifyMonitoring(int a, int b) = 0;
};

// IAudioHost: the services an effect asks of its host, and CAudioHost, the
// process-wide host every effect gets at construction.
//
// The host's operations are declared in their slot order (0 to 39); slots
// 17 and 18 are the owner-context questions that the checked lists ask
// (IMRListOwnerContext) and come from that base. Through the host an effect
// starts and stops playback, learns on which thread it runs, reaches the
// main window, places its editor window, shows progress, and obtains the
// narrower access objects: samples (ISampleAccess), projects, tracks and
// objects (IProjectAccess), progress (IWorkSimpleAccess), the surround
// set-up (ISurroundAccess), noise samples (IDspNoiseSampleManager),
// side-chain settings (ISideChainSettings) and analyzer windows
// (IFxVisuDialog). What lies in the tiers above (transport, main window,
// editor frames, mixer strips, surround set-up) is reached through
// EffectHostServices (AudioEffects/EffectHostServices.h).
//
// The thread questions (slots 17 to 21) answer from the caller's audio
// thread kind (AudioThreadKindOfCaller: 0 main and other threads, 1 playback
// thread, 2 driver thread); they never block and never allocate, so any
// thread may ask. Every other operation is for the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "AudioEffects/MRList.h"

class IAudioEffect;
class IProjectAccess;
class CProjectAccess;
struct ProjektInfo;
struct VPointer;

struct EffectWorkArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The track handle of IProjectAccess (6 words; word 4 the track record).
struct ProjectAccessTrack;

// ISampleAccess: sample cursors over a track named by its handle.
class ISampleAccess {
 public:
  virtual VPointer* CreateSamplePointer(const ProjectAccessTrack* track, int64_t position,
                                        uint32_t flags, const char* file, int line,
                                        int quiet) = 0;                // 0
  virtual double GetNextSample(VPointer* cursor) = 0;                  // 1
  virtual double GetNextSample16(VPointer* cursor) = 0;                // 2
  virtual void SkipNextSample(VPointer* cursor) = 0;                   // 3
  virtual void FreeSamplePointer(VPointer* cursor, const char* file, int line) = 0;  // 4
  virtual int Reserved5() = 0;                                         // 5

 protected:
  ~ISampleAccess() = default;
};

// IWorkSimpleAccess: the progress display.
class IWorkSimpleAccess {
 public:
  // Text kind 0 shows text 263, 1 text 205, others none.
  virtual void StartProgress(int64_t start, int64_t end, int textKind, int a, int b) = 0;  // 0
  virtual void EndProgress() = 0;                                                          // 1
  // Whether to go on.
  virtual bool UpdateProgress(int64_t position, int pumpFlags, int word) = 0;  // 2
  virtual int Reserved3() = 0;                                                 // 3

 protected:
  ~IWorkSimpleAccess() = default;
};

// The surround set-up of a project as ISurroundAccess reads it (the mixer
// keeps it; EffectHostServices::surroundSetup hands it out).
struct SurroundSetupRecord {
  int32_t channelCounts[2] = {0, 0};
  int32_t channelWords[64] = {};  // GetChannelWord reads entries 32..63
  int32_t order[32] = {};
  char names[32][32] = {};
  int32_t nameWords[32][2] = {};
  int32_t specialMask = 0;
};

// The speaker layout record of GetSpeakerLayout.
struct SpeakerLayoutRecord {
  int32_t version = 0;  // must be 1000
  int32_t reserved = 0;
  int32_t kind = 0;     // set to 5
  int32_t one = 0;      // set to 1
  struct Channel {
    char name[32];
    int32_t words[2];
  } channels[32] = {};
};

class ISurroundAccess {
 public:
  virtual int Reserved0() = 0;                                                          // 0
  virtual int GetChannelCount(ProjektInfo* project) = 0;                                // 1
  virtual int GetChannelWord(ProjektInfo* project, int index) = 0;                      // 2
  virtual double GetLevel(int packed, int mask) = 0;                                    // 3
  virtual bool TestLevelFlag(int packed, int mask) = 0;                                 // 4
  virtual int MapChannel(ProjektInfo* project, int index) = 0;                          // 5
  virtual int UnmapChannel(ProjektInfo* project, int channel) = 0;                      // 6
  virtual void GetChannelName(ProjektInfo* project, int index, char* buffer, int size) = 0;  // 7
  virtual int Reserved8() = 0;                                                          // 8
  virtual int Reserved9() = 0;                                                          // 9
  virtual int Reserved10() = 0;                                                         // 10
  virtual bool GetSpeakerLayout(SpeakerLayoutRecord* record) = 0;                       // 11
  virtual int Reserved12() = 0;                                                         // 12

 protected:
  ~ISurroundAccess() = default;
};

class IDspNoiseSampleManager {
 public:
  virtual int Reserved0() = 0;                             // 0
  virtual int Reserved1() = 0;                             // 1
  virtual void AddRef() = 0;                               // 2
  virtual bool Reserved3() = 0;                            // 3
  virtual const char* GetNoiseSampleName(unsigned flags) = 0;  // 4
  virtual void UseMixerProject() = 0;                      // 5
  virtual void SetProject(ProjektInfo* project) = 0;       // 6
  virtual int GetSampleRate() = 0;                         // 7
  virtual void Reserved8() = 0;                            // 8
  virtual void Reserved9() = 0;                            // 9
  virtual int Reserved10() = 0;                            // 10
  virtual int Reserved11() = 0;                            // 11
  virtual ~IDspNoiseSampleManager() = default;             // the caller owns it
};

class ISideChainSettings {
 public:
  virtual bool QuerySideChainTrack(const void* projectHandle, int ownerKind, int trackIndex) = 0;

 protected:
  ~ISideChainSettings() = default;
};

class IFxVisuDialog {
 public:
  // The analyzer window for the parent; 0 on failure.
  virtual void* OpenAnalyzerWindow(void* parent) = 0;

 protected:
  ~IFxVisuDialog() = default;
};

class IAudioHost : public IMRListOwnerContext {
 public:
  virtual void SpacePlayStop() = 0;                  // 0
  virtual void HostStopPlayback(unsigned flags) = 0; // 1
  virtual int GetHostBlockSize() = 0;                // 2 (GetMaxBlockSize)
  virtual int Reserved3() = 0;                       // 3: answers 1
  // 4: the busy notification the effect base sends before a switch change;
  // the global host answers 0 and does nothing.
  virtual int NotifyBusy() = 0;
  virtual void SetEditorCaption(void* window, int ownerKind, int ownerIndex,
                                IAudioEffect* effect) = 0;  // 5
  virtual void ShowDestructiveEffectOptions() = 0;          // 6
  virtual intptr_t SendToMainWindow(unsigned message, uintptr_t wParam,
                                    intptr_t lParam) = 0;   // 7
  virtual void ShowHelp() = 0;                              // 8
  virtual int Reserved9() = 0;                              // 9: answers 0
  virtual int Reserved10() = 0;                             // 10: answers 1
  virtual void ClearProjectUsageMarks() = 0;                // 11
  virtual void ReportMissingRange(int hasRange) = 0;        // 12
  virtual int SetHostSwitch(int index, int64_t value) = 0;  // 13
  virtual int GetHostSwitch(int index) = 0;                 // 14
  virtual void RefreshEffectTrack(ProjektInfo* project, IAudioEffect* effect) = 0;  // 15
  virtual bool DynamicsModuleState(IAudioEffect* effect, int value, int mode) = 0;  // 16
  // 17 GetAudioThreadKindOfHost and 18 IsNotAudioThread: the base.
  virtual bool IsPlaybackThread(int kind) = 0;  // 19
  // A thread-kind argument of -1 stands for the caller.
  virtual bool IsDriverThread(int kind) = 0;    // 20 (IsAsioThread)
  virtual bool IsAudioThread(int kind) = 0;     // 21
  virtual char* GetFxPresetFolder(char* buffer, const char* subfolder, int size) = 0;  // 22
  virtual int GetLanguageCode() = 0;                              // 23
  virtual void GetHostInfo(uint8_t* record) = 0;                  // 24
  virtual int Reserved25() = 0;                                   // 25: answers 1
  virtual bool PlacesEditorWindows() = 0;                         // 26: answers false
  virtual bool IsHostFeature(int n) = 0;                          // 27
  virtual EffectWorkArea* GetEditorWorkArea(EffectWorkArea* area) = 0;  // 28 (GetDesktopWorkArea)
  virtual void* GetMainFrame() = 0;                               // 29
  virtual void* EffectWindow(int operation, void* window, void* rectOrValue, int reserved,
                             uint8_t flag) = 0;                   // 30
  virtual ISampleAccess* GetSampleAccess() = 0;                   // 31
  virtual IProjectAccess* GetProjectAccess() = 0;                 // 32
  virtual IWorkSimpleAccess* GetWorkSimpleAccess() = 0;           // 33
  virtual ISideChainSettings* GetSideChainSettings() = 0;         // 34
  virtual IFxVisuDialog* GetFxVisuDialog() = 0;                   // 35
  virtual ISurroundAccess* GetSurroundAccess() = 0;               // 36
  virtual IDspNoiseSampleManager* CreateNoiseSampleManager() = 0; // 37
  virtual void FreeHostMemory(void** block) = 0;                  // 38
  virtual int Reserved39() = 0;                                   // 39: answers 0

 protected:
  ~IAudioHost() = default;
};

class CAudioHost : public IAudioHost {
 public:
  CAudioHost();
  ~CAudioHost();
  CAudioHost(const CAudioHost&) = delete;
  CAudioHost& operator=(const CAudioHost&) = delete;

  void SpacePlayStop() override;
  void HostStopPlayback(unsigned flags) override;
  int GetHostBlockSize() override;
  int Reserved3() override { return 1; }
  int NotifyBusy() override { return 0; }
  void SetEditorCaption(void* window, int ownerKind, int ownerIndex,
                        IAudioEffect* effect) override;
  void ShowDestructiveEffectOptions() override;
  intptr_t SendToMainWindow(unsigned message, uintptr_t wParam, intptr_t lParam) override;
  // WM_COMMAND 57670 to the main frame window.
  void ShowHelp() override;
  int Reserved9() override { return 0; }
  int Reserved10() override { return 1; }
  // Every open wave project's usage mark becomes -1.
  void ClearProjectUsageMarks() override;
  // With 0, the message that the function needs a marked range.
  void ReportMissingRange(int hasRange) override;
  // The host switches 0..2 (0 lets Escape abort long sample operations, 1
  // is cleared by such an abort, 2 is read by the sample store's message
  // texts): 1 when set to a nonzero value, 0 otherwise; any other index
  // changes nothing and answers index - 2.
  int SetHostSwitch(int index, int64_t value) override;
  // The switch word; 0 for other indices.
  int GetHostSwitch(int index) override;
  void RefreshEffectTrack(ProjektInfo* project, IAudioEffect* effect) override;
  bool DynamicsModuleState(IAudioEffect* effect, int value, int mode) override;
  int GetAudioThreadKindOfHost() override;
  bool IsNotAudioThread(int kind) override;
  bool IsPlaybackThread(int kind) override;
  bool IsDriverThread(int kind) override;
  bool IsAudioThread(int kind) override;
  // The effect preset folder with the subfolder appended, cut to the size.
  char* GetFxPresetFolder(char* buffer, const char* subfolder, int size) override;
  // The language of the loaded texts (text 96) by its first letters.
  int GetLanguageCode() override;
  // Fills the 272-byte host info record.
  void GetHostInfo(uint8_t* record) override;
  int Reserved25() override { return 1; }
  bool PlacesEditorWindows() override { return false; }
  // 0, 1 and 3 are features of this host.
  bool IsHostFeature(int n) override { return n == 0 || n == 1 || n == 3; }
  // The desktop work area; null while no window layer answers.
  EffectWorkArea* GetEditorWorkArea(EffectWorkArea* area) override;
  void* GetMainFrame() override;
  void* EffectWindow(int operation, void* window, void* rectOrValue, int reserved,
                     uint8_t flag) override;
  ISampleAccess* GetSampleAccess() override;
  IProjectAccess* GetProjectAccess() override;
  IWorkSimpleAccess* GetWorkSimpleAccess() override;
  ISideChainSettings* GetSideChainSettings() override;
  IFxVisuDialog* GetFxVisuDialog() override;
  ISurroundAccess* GetSurroundAccess() override;
  IDspNoiseSampleManager* CreateNoiseSampleManager() override;
  // Frees a block the host handed out (malloc'd) and nulls the pointer.
  void FreeHostMemory(void** block) override;
  int Reserved39() override { return 0; }

  // The option word of the destructive effects' options dialog, kept when
  // the dialog was confirmed.
  int DestructiveEffectOptions() const { return destructiveOptions_; }

 private:
  struct Owned;
  std::unique_ptr<Owned> owned_;
  int destructiveOptions_ = 0;
};

inline constexpr int kHostInfoBytes = 272;
inline constexpr unsigned kHostHelpCommand = 57670;
inline constexpr unsigned kHostWmCommand = 0x0111;

// GetLanguageCode's table: D 1, F 2, I 3, ES 4, N 6, SK 7, US 8, else 0.
int LanguageCodeOfText(const char* text);

// The surround levels packed in a word: masks 15, 240 and 255 give the
// signed low byte x 0.01; 3840, 61440 and 65280 the signed 16-bit value
// shifted right by 8, x 0.01; other masks 0.
double SurroundLevelOf(int packed, int mask);
// The flag tests of the same masks; `specialMask` tests bit 24.
bool SurroundLevelFlag(int packed, int mask, int specialMask);

// The names of the noise sample projects: flag 1 "NoiseSampleExtern", else
// flag 8 "NoiseSampleWizard", else "NoiseSampleIntern".
const char* NoiseSampleNameOf(unsigned flags);

// The single host object; built on first use (during start-up) and
// destroyed at exit.
CAudioHost* GetGlobalAudioHost();

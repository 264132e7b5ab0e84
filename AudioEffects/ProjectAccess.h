// IProjectAccess: how effects find, create, open, query, change and close
// projects, tracks and objects (the denoiser's noise-sample projects,
// impulse-response files, projects resampled for an effect, the objects
// that hold an effect, the side-chain recording). Effects see the records
// only as small handles copied by value; the pointer in a handle is the one
// link to the record, and a handle whose pointer is null means "none":
// every operation that needs a record then answers 0, false, null or an
// empty handle.
//
// CProjectAccess forwards to the project model (core), the arrangement
// model, the destructive tools' hooks (DSP/ProjectToolHooks.h) and, for what
// lies higher, EffectHostServices. Main thread only.
#pragma once

#include <cstdint>

class IAudioEffect;
class CAudioEffChain;
struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// Project handle (8 words).
struct ProjectAccessProject {
  int32_t sampleRate = 0;
  int32_t kind = 0;  // 1 wave project, 2 virtual project
  uint32_t flags = 0;
  int32_t trackCount = 0;
  int64_t length = 0;
  ProjektInfo* project = nullptr;
  int32_t zero = 0;
};

// Track handle (6 words): four descriptive words (sample rate, channels,
// bits, flag word) and the track record.
struct ProjectAccessTrack {
  int32_t words[4] = {0, 0, 0, 0};
  SampleInfo* track = nullptr;
  int32_t zero = 0;
};

// Object handle (14 words): twelve descriptive words (words 0-8 and 10-11:
// kind, id, flag words, the source start and end and the arrangement start
// and end, low words, and the volume), word 9 the source project, and the
// object record.
struct ProjectAccessObject {
  int32_t words[12] = {};
  ProjektInfo* sourceProject = nullptr;  // word 9
  PlayListEntry* object = nullptr;
  int32_t zero = 0;
};

ProjectAccessProject MakeProjectHandleOf(ProjektInfo* project);
ProjectAccessTrack MakeTrackHandleOf(SampleInfo* track);
ProjectAccessObject MakeObjectHandleOf(PlayListEntry* object);

class IProjectAccess {
 public:
  using P = ProjectAccessProject;
  using T = ProjectAccessTrack;
  using O = ProjectAccessObject;

  virtual bool GetProjectFilePathBuf(P p, char* buffer, int size) = 0;                     // 0
  virtual const char* GetProjectFilePath(P p) = 0;                                         // 1
  virtual P* FindProjectByFile(P* out, const char* name, int searchFlags, unsigned flags,
                               const char* path) = 0;                                      // 2
  virtual P* FindNoiseSampleProject(P* out, unsigned flags) = 0;                           // 3
  virtual P* CreateNoiseSampleProject(P* out, P p, int kind, unsigned flags) = 0;          // 4
  virtual P* OpenEffectSampleProject(P* out, const char* path, P p, int word, int rate,
                                     unsigned flags) = 0;                                  // 5
  virtual P* FindExternalNoiseSample(P* out) = 0;                                          // 6
  virtual P* CreateProjectLike(P* out, P p, int64_t length, const char* name, int size) = 0;  // 7
  virtual P* GetMixerProject(P* out) = 0;                                                  // 8
  virtual P* GetMixerProjectInto(P* record) = 0;                                           // 9
  virtual P* GetSourceProjectOfObject(P* out, O o) = 0;                                    // 10
  virtual P* GetPlayOrActiveProject(P* out) = 0;                                           // 11
  virtual P* GetFirstVirtualProject(P* out) = 0;                                           // 12
  virtual P* GetProjectAtRate(P* out, P p, int rate, int closeSource, int markUsage) = 0;  // 13
  virtual P* SideChainRecordAndBounce(P* out, P p, IAudioEffect* effect, int rate,
                                      int64_t startOffset, void* recordBuffers) = 0;       // 14
  virtual P* MakeProjectHandle(P* out, ProjektInfo* project) = 0;                          // 15
  virtual void MakeProjectHandleInto(P* destination, ProjektInfo* project) = 0;            // 16
  virtual ProjektInfo* GetProjectPointer(P p) = 0;                                         // 17
  virtual O* FindObjectAt(O* out, P p, int track, int64_t position) = 0;                   // 18
  virtual O* FindObjectOfEffect(O* out, IAudioEffect* effect, P p) = 0;                    // 19
  virtual float GetObjectTempoFactor(O o, unsigned flags, int word) = 0;                   // 20
  virtual int CopyRange(P source, P destination, int64_t position, int64_t range,
                        unsigned flags, int textKind) = 0;                                 // 21
  virtual bool StopIfOtherProject(P p) = 0;                                                // 22
  virtual int CloseProject(P p, int flag) = 0;                                             // 23
  virtual void ActivateProject(P p, int flags) = 0;                                        // 24
  virtual bool IsWaveOrSpecialProject(P p) = 0;                                            // 25
  virtual int DeleteSoundFile(const char* path, int flag) = 0;                             // 26
  virtual void TogglePlayback(P p, int a, int b) = 0;                                      // 27
  virtual int FlushProjectHeader(P p) = 0;                                                 // 28
  virtual int CloseProjectStopping(P p) = 0;                                               // 29
  virtual int CloseTemporaryProject(P p) = 0;                                              // 30
  virtual int CloseMarkedProjects(P p) = 0;                                                // 31
  virtual int RemoveAllObjects(P p) = 0;                                                   // 32
  virtual bool SetMixerProject(P p) = 0;                                                   // 33
  virtual bool MarkMixerProjectModified() = 0;                                             // 34
  virtual int GetCurrentTrackIndex(P p) = 0;                                               // 35
  virtual int64_t GetRangeStart(P p) = 0;                                                  // 36
  virtual int MakeTempFileName(P p, char* buffer) = 0;                                     // 37
  virtual int ProjectUsesSample(P p, P sample) = 0;                                        // 38
  virtual IAudioEffect* FindOrCreateObjectEffect(O o, int type, int create,
                                                 CAudioEffChain** chainOut, P p) = 0;      // 39
  virtual T* GetFirstTrack(T* out, P p) = 0;                                               // 40
  virtual O* GetNextObject(O* out, O o) = 0;                                               // 41
  virtual T* GetNextTrack(T* out, T t) = 0;                                                // 42
  virtual P* GetNextProject(P* out, P p) = 0;                                              // 43
  virtual int GetProjectProperty(P p, int type, int64_t* value, double* real, char* text,
                                 int size) = 0;                                            // 44
  virtual bool Reserved45() = 0;                                                           // 45
  virtual bool GetObjectName(O o, int selector, char* text, int size) = 0;                 // 46
  virtual bool SetProjectProperty(P p, int type, int64_t value, double real, const char* text,
                                  int size) = 0;                                           // 47
  virtual bool Reserved48() = 0;                                                           // 48
  virtual bool Reserved49() = 0;                                                           // 49
  virtual int Reserved50() = 0;                                                            // 50

 protected:
  ~IProjectAccess() = default;
};

class CProjectAccess final : public IProjectAccess {
 public:
  bool GetProjectFilePathBuf(P p, char* buffer, int size) override;
  const char* GetProjectFilePath(P p) override;
  P* FindProjectByFile(P* out, const char* name, int searchFlags, unsigned flags,
                       const char* path) override;
  P* FindNoiseSampleProject(P* out, unsigned flags) override;
  P* CreateNoiseSampleProject(P* out, P p, int kind, unsigned flags) override;
  P* OpenEffectSampleProject(P* out, const char* path, P p, int word, int rate,
                             unsigned flags) override;
  P* FindExternalNoiseSample(P* out) override;
  P* CreateProjectLike(P* out, P p, int64_t length, const char* name, int size) override;
  P* GetMixerProject(P* out) override;
  P* GetMixerProjectInto(P* record) override { return GetMixerProject(record); }
  P* GetSourceProjectOfObject(P* out, O o) override;
  P* GetPlayOrActiveProject(P* out) override;
  P* GetFirstVirtualProject(P* out) override;
  P* GetProjectAtRate(P* out, P p, int rate, int closeSource, int markUsage) override;
  P* SideChainRecordAndBounce(P* out, P p, IAudioEffect* effect, int rate, int64_t startOffset,
                              void* recordBuffers) override;
  P* MakeProjectHandle(P* out, ProjektInfo* project) override;
  void MakeProjectHandleInto(P* destination, ProjektInfo* project) override;
  ProjektInfo* GetProjectPointer(P p) override { return p.project; }
  O* FindObjectAt(O* out, P p, int track, int64_t position) override;
  O* FindObjectOfEffect(O* out, IAudioEffect* effect, P p) override;
  float GetObjectTempoFactor(O o, unsigned flags, int word) override;
  int CopyRange(P source, P destination, int64_t position, int64_t range, unsigned flags,
                int textKind) override;
  bool StopIfOtherProject(P p) override;
  int CloseProject(P p, int flag) override;
  void ActivateProject(P p, int flags) override;
  bool IsWaveOrSpecialProject(P p) override;
  int DeleteSoundFile(const char* path, int flag) override;
  void TogglePlayback(P p, int a, int b) override;
  int FlushProjectHeader(P p) override;
  int CloseProjectStopping(P p) override;
  int CloseTemporaryProject(P p) override;
  int CloseMarkedProjects(P p) override;
  int RemoveAllObjects(P p) override;
  bool SetMixerProject(P p) override;
  bool MarkMixerProjectModified() override;
  int GetCurrentTrackIndex(P p) override;
  int64_t GetRangeStart(P p) override;
  int MakeTempFileName(P p, char* buffer) override;
  int ProjectUsesSample(P p, P sample) override;
  IAudioEffect* FindOrCreateObjectEffect(O o, int type, int create, CAudioEffChain** chainOut,
                                         P p) override;
  T* GetFirstTrack(T* out, P p) override;
  O* GetNextObject(O* out, O o) override;
  T* GetNextTrack(T* out, T t) override;
  P* GetNextProject(P* out, P p) override;
  int GetProjectProperty(P p, int type, int64_t* value, double* real, char* text,
                         int size) override;
  bool Reserved45() override { return false; }
  bool GetObjectName(O o, int selector, char* text, int size) override;
  bool SetProjectProperty(P p, int type, int64_t value, double real, const char* text,
                          int size) override;
  bool Reserved48() override { return false; }
  bool Reserved49() override { return false; }
  int Reserved50() override { return 0; }
};

#include "AudioEffects/AudioHost.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AudioEffects/EffectHostServices.h"
#include "AudioEffects/EffectOwners.h"
#include "AudioEffects/ProjectAccess.h"
#include "DSP/ProjectToolHooks.h"
#include "core/EngineHooks.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SystemBase.h"
#include "core/Texts.h"

namespace {

int KindOf(int index) { return index < 0 ? AudioThreadKindOfCaller() : index; }

std::atomic<int> gHostSwitches[3];

void PutWord(uint8_t* record, int word, uint32_t value) {
  for (int b = 0; b < 4; ++b) record[word * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
}

void CopyText(char* buffer, int size, const char* text) {
  if (!buffer || size <= 0) return;
  std::strncpy(buffer, text ? text : "", static_cast<size_t>(size) - 1);
  buffer[size - 1] = 0;
}

class CSampleAccess final : public ISampleAccess {
 public:
  VPointer* CreateSamplePointer(const ProjectAccessTrack* track, int64_t position, uint32_t flags,
                                const char* file, int line, int quiet) override {
    if (!track || !track->track) return nullptr;
    return ::CreateSamplePointer(track->track, position, flags, file, line, quiet);
  }
  double GetNextSample(VPointer* cursor) override {
    return cursor ? ::GetNextSample(cursor) : 0.0;
  }
  double GetNextSample16(VPointer* cursor) override {
    return cursor ? ::GetNextSample16(cursor) : 0.0;
  }
  void SkipNextSample(VPointer* cursor) override {
    if (cursor) ::SkipNextSample(cursor);
  }
  void FreeSamplePointer(VPointer* cursor, const char* file, int line) override {
    if (cursor) FreeVPointer(cursor, file, line);
  }
  int Reserved5() override { return 0; }
};

class CWorkSimpleAccess final : public IWorkSimpleAccess {
 public:
  void StartProgress(int64_t start, int64_t end, int textKind, int a, int b) override {
    const uint32_t text = textKind == 0 ? 263 : textKind == 1 ? 205 : 0;
    ::StartProgress(start, end, text, a, b, 0);
  }
  void EndProgress() override { ::EndProgress(); }
  bool UpdateProgress(int64_t position, int pumpFlags, int word) override {
    return ::UpdateProgress(position, pumpFlags, static_cast<unsigned>(word));
  }
  int Reserved3() override { return 0; }
};

SurroundSetupRecord* SetupOf(ProjektInfo* project) {
  auto* get = effectHostServices().surroundSetup;
  if (!get) return nullptr;
  return get(project ? project : GetActiveProject());
}

class CSurroundAccess final : public ISurroundAccess {
 public:
  int Reserved0() override { return 0; }
  int GetChannelCount(ProjektInfo* project) override {
    const SurroundSetupRecord* s = SetupOf(project);
    if (!s) return 0;
    const int64_t n = int64_t(s->channelCounts[0]) + s->channelCounts[1];
    return static_cast<int>(n < 0 ? 0 : n > 32 ? 32 : n);
  }
  int GetChannelWord(ProjektInfo* project, int index) override {
    const SurroundSetupRecord* s = SetupOf(project);
    return s && index >= 0 && index < 32 ? s->channelWords[index + 32] : 0;
  }
  double GetLevel(int packed, int mask) override { return SurroundLevelOf(packed, mask); }
  bool TestLevelFlag(int packed, int mask) override {
    const SurroundSetupRecord* s = SetupOf(nullptr);
    return SurroundLevelFlag(packed, mask, s ? s->specialMask : 0);
  }
  int MapChannel(ProjektInfo* project, int index) override {
    SurroundSetupRecord* s = SetupOf(project);
    if (!s || index < 0 || index >= GetChannelCount(project)) return index;
    return s->order[index];
  }
  int UnmapChannel(ProjektInfo* project, int channel) override {
    SurroundSetupRecord* s = SetupOf(project);
    if (!s) return channel;
    for (int i = 0; i < 32; ++i)
      if (s->order[i] == channel) return i;
    for (int i = 0; i < 32; ++i) s->order[i] = i;
    return channel;
  }
  void GetChannelName(ProjektInfo* project, int index, char* buffer, int size) override {
    const SurroundSetupRecord* s = SetupOf(project);
    if (!s || index < 0 || index >= 32) {
      CopyText(buffer, size, "");
      return;
    }
    char name[33];
    std::memcpy(name, s->names[index], 32);
    name[32] = 0;
    CopyText(buffer, size, name);
  }
  int Reserved8() override { return 0; }
  int Reserved9() override { return 0; }
  int Reserved10() override { return 0; }
  bool GetSpeakerLayout(SpeakerLayoutRecord* record) override {
    if (!record || record->version != 1000) return false;
    const SurroundSetupRecord* s = SetupOf(nullptr);
    if (!s) return false;
    record->kind = 5;
    record->one = 1;
    for (int i = 0; i < 32; ++i) {
      std::memcpy(record->channels[i].name, s->names[i], 32);
      record->channels[i].words[0] = s->nameWords[i][0];
      record->channels[i].words[1] = s->nameWords[i][1];
    }
    return true;
  }
  int Reserved12() override { return 0; }
};

class CIDspNoiseSampleManager final : public IDspNoiseSampleManager {
 public:
  int Reserved0() override { return 0; }
  int Reserved1() override { return 0; }
  void AddRef() override {
    if (project_) ++project_->pi_UseLock;
  }
  bool Reserved3() override { return false; }
  const char* GetNoiseSampleName(unsigned flags) override { return NoiseSampleNameOf(flags); }
  void UseMixerProject() override { SetProject(::GetMixerProject()); }
  void SetProject(ProjektInfo* project) override {
    if (project) project_ = project;
  }
  int GetSampleRate() override { return project_ ? project_->pi_SampleRate : 44100; }
  void Reserved8() override {}
  void Reserved9() override {}
  int Reserved10() override { return 0; }
  int Reserved11() override { return 0; }

 private:
  ProjektInfo* project_ = nullptr;
};

class CSideChainSettings final : public ISideChainSettings {
 public:
  bool QuerySideChainTrack(const void*, int, int) override { return false; }
};

class CFxVisuDialog final : public IFxVisuDialog {
 public:
  void* OpenAnalyzerWindow(void* parent) override {
    auto* open = effectHostServices().openAnalyzerWindow;
    return open ? open(parent) : nullptr;
  }
};

}  // namespace

struct CAudioHost::Owned {
  CSampleAccess samples;
  CProjectAccess projects;
  std::unique_ptr<CWorkSimpleAccess> work;
  std::unique_ptr<CSideChainSettings> sideChains;
  std::unique_ptr<CFxVisuDialog> visu;
  std::unique_ptr<CSurroundAccess> surround;
};

CAudioHost::CAudioHost() : owned_(std::make_unique<Owned>()) {}
CAudioHost::~CAudioHost() = default;

CAudioHost* GetGlobalAudioHost() {
  static CAudioHost host;
  return &host;
}

void CAudioHost::SpacePlayStop() {
  if (auto* space = effectHostServices().spacePlayStop) space(GetActiveProject());
}

void CAudioHost::HostStopPlayback(unsigned flags) {
  const unsigned f = flags ? flags : 17;
  if (auto* stop = effectHostServices().stopPlayback)
    stop(f);
  else
    StopTransport(f);
}

int CAudioHost::GetHostBlockSize() { return 4096; }

void CAudioHost::SetEditorCaption(void* window, int ownerKind, int ownerIndex,
                                  IAudioEffect* effect) {
  if (auto* caption = effectHostServices().setEditorCaption)
    caption(window, ownerKind, ownerIndex, effect);
}

void CAudioHost::ShowDestructiveEffectOptions() {
  auto* show = effectHostServices().showDestructiveEffectOptions;
  int options = destructiveOptions_;
  if (show && show(&options)) destructiveOptions_ = options;
}

intptr_t CAudioHost::SendToMainWindow(unsigned message, uintptr_t wParam, intptr_t lParam) {
  auto* send = effectHostServices().sendToMainWindow;
  return send ? send(message, wParam, lParam) : 0;
}

void CAudioHost::ShowHelp() { SendToMainWindow(kHostWmCommand, kHostHelpCommand, 0); }

void CAudioHost::ClearProjectUsageMarks() {
  if (!SysBase) return;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
    reinterpret_cast<ProjektInfo*>(n)->pi_UsageMark = -1;
}

void CAudioHost::ReportMissingRange(int hasRange) {
  if (hasRange == 0) MsgNeedsMarkedRange();
}

int CAudioHost::SetHostSwitch(int index, int64_t value) {
  if (index < 0 || index > 2) return index - 2;
  const int on = value != 0 ? 1 : 0;
  gHostSwitches[index].store(on);
  return on;
}

int CAudioHost::GetHostSwitch(int index) {
  return index >= 0 && index <= 2 ? gHostSwitches[index].load() : 0;
}

void CAudioHost::RefreshEffectTrack(ProjektInfo* project, IAudioEffect* effect) {
  ProjektInfo* in = project ? project : GetActiveProject();
  SampleInfo* track = FindTrackOfEffect(effect, in);
  auto* set = effectHostServices().setStripControl;
  if (!track || !set) return;
  set(in, track, 303, (track->si_Flags >> 11) & 1);
}

bool CAudioHost::DynamicsModuleState(IAudioEffect* effect, int value, int mode) {
  auto* state = effectHostServices().dynamicsModuleState;
  return state && state(effect, value, mode) == 1;
}

int CAudioHost::GetAudioThreadKindOfHost() { return AudioThreadKindOfCaller(); }
bool CAudioHost::IsNotAudioThread(int kind) { return KindOf(kind) == 0; }
bool CAudioHost::IsPlaybackThread(int kind) { return KindOf(kind) == 1; }
bool CAudioHost::IsDriverThread(int kind) { return KindOf(kind) > 1; }
bool CAudioHost::IsAudioThread(int kind) { return KindOf(kind) > 0; }

char* CAudioHost::GetFxPresetFolder(char* buffer, const char* subfolder, int size) {
  if (!buffer || size <= 0) return buffer;
  std::string folder = FxPresetFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (subfolder && *subfolder) {
    folder += subfolder;
    if (folder.back() != '/') folder += '/';
  }
  CopyText(buffer, size, folder.c_str());
  return buffer;
}

int LanguageCodeOfText(const char* text) {
  if (!text) return 0;
  struct Code {
    const char* prefix;
    int code;
  };
  static const Code kCodes[] = {{"D", 1}, {"F", 2},  {"I", 3}, {"ES", 4},
                                {"N", 6}, {"SK", 7}, {"US", 8}};
  for (const Code& c : kCodes)
    if (std::strncmp(text, c.prefix, std::strlen(c.prefix)) == 0) return c.code;
  return 0;
}

int CAudioHost::GetLanguageCode() { return LanguageCodeOfText(LoadTextById(96, "D")); }

void CAudioHost::GetHostInfo(uint8_t* record) {
  if (!record) return;
  std::memset(record, 0, kHostInfoBytes);
  // The primary language id of the loaded texts stands for the system's.
  static const uint32_t kPrimaryLanguage[] = {0, 0x07, 0x0C, 0x10, 0x0A, 0, 0x13, 0x1B, 0x09};
  const int code = GetLanguageCode();
  PutWord(record, 0, 1);
  PutWord(record, 1, 3);
  PutWord(record, 3, 10017);
  PutWord(record, 5, 1000);
  PutWord(record, 6, kPrimaryLanguage[code] & 0x3FF);
}

EffectWorkArea* CAudioHost::GetEditorWorkArea(EffectWorkArea* area) {
  auto* get = effectHostServices().desktopWorkArea;
  if (!area || !get || !get(area)) return nullptr;
  return area;
}

void* CAudioHost::GetMainFrame() {
  auto* frame = effectHostServices().mainFrame;
  return frame ? frame() : nullptr;
}

void* CAudioHost::EffectWindow(int operation, void* window, void* rectOrValue, int reserved,
                               uint8_t flag) {
  auto* services = effectHostServices().effectWindow;
  if (services) return services(operation, window, rectOrValue, reserved, flag);
  // Without editor frames: operations 0 and 4 with flag 0 still name the
  // main frame (window or object); everything else has nothing to act on.
  if ((operation == 0 || operation == 4) && flag == 0) return GetMainFrame();
  return nullptr;
}

ISampleAccess* CAudioHost::GetSampleAccess() { return &owned_->samples; }
IProjectAccess* CAudioHost::GetProjectAccess() { return &owned_->projects; }

IWorkSimpleAccess* CAudioHost::GetWorkSimpleAccess() {
  if (!owned_->work) owned_->work = std::make_unique<CWorkSimpleAccess>();
  return owned_->work.get();
}

ISideChainSettings* CAudioHost::GetSideChainSettings() {
  if (!owned_->sideChains) owned_->sideChains = std::make_unique<CSideChainSettings>();
  return owned_->sideChains.get();
}

IFxVisuDialog* CAudioHost::GetFxVisuDialog() {
  if (!owned_->visu) owned_->visu = std::make_unique<CFxVisuDialog>();
  return owned_->visu.get();
}

ISurroundAccess* CAudioHost::GetSurroundAccess() {
  if (!owned_->surround) owned_->surround = std::make_unique<CSurroundAccess>();
  return owned_->surround.get();
}

IDspNoiseSampleManager* CAudioHost::CreateNoiseSampleManager() {
  return new CIDspNoiseSampleManager();
}

void CAudioHost::FreeHostMemory(void** block) {
  if (!block) return;
  std::free(*block);
  *block = nullptr;
}

const char* NoiseSampleNameOf(unsigned flags) {
  if (flags & 1) return "NoiseSampleExtern";
  if (flags & 8) return "NoiseSampleWizard";
  return "NoiseSampleIntern";
}

double SurroundLevelOf(int packed, int mask) {
  switch (mask) {
    case 15:
    case 240:
    case 255:
      return static_cast<int8_t>(packed & 0xFF) * 0.01;
    case 3840:
    case 61440:
    case 65280:
      return (static_cast<int16_t>(packed & 0xFFFF) >> 8) * 0.01;
    default:
      return 0.0;
  }
}

bool SurroundLevelFlag(int packed, int mask, int specialMask) {
  switch (mask) {
    case 15:
      return static_cast<int8_t>(packed & 0xFF) > 0;
    case 240:
      return (packed & 0x80) != 0;
    case 255:
      return (packed & 0xFF) == 0;
    case 3840:
      return (packed & 0x8000) != 0;
    case 61440:
      return static_cast<int8_t>((packed >> 8) & 0xFF) > 0;
    case 65280:
      return ((packed >> 8) & 0xFF) == 0;
    default:
      return mask == specialMask && (packed & 0x1000000) != 0;
  }
}

EffectHostServices& effectHostServices() {
  static EffectHostServices services;
  return services;
}

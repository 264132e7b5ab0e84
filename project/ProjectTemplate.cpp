#include "project/ProjectTemplate.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/FileNames.h"
#include "core/FolderHelpers.h"
#include "core/ProjectLayouts.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/UndoCopies.h"
#include "platform/base/Paths.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

namespace {

ProjektInfo* g_template = nullptr;
std::string g_templateFolder;

SampleInfo* firstTrack(ProjektInfo* p) {
  return reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
}

std::string withSlash(std::string f) {
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

bool templateLoaded() { return g_template && IsVIPProject(g_template); }

}  // namespace

NewProjectDialogHook& newProjectDialogHook() {
  static NewProjectDialogHook hook;
  return hook;
}

void SetProjectTemplateFolder(const char* folder) { g_templateFolder = folder ? folder : ""; }

std::string ProjectTemplateFolder() {
  if (!g_templateFolder.empty()) return withSlash(g_templateFolder);
  const char* p = GetPathById(121);
  if (p && *p) return withSlash(p);
  return withSlash((fs::path(GetPathById(82)) / "Templates").string());
}

std::string ProjectBaseFolder() {
  if (MainSettings.NewVIPBaseDirectory[0]) return withSlash(MainSettings.NewVIPBaseDirectory);
  return withSlash(GetPathById(82));
}

int MapLayoutChoice(int choice) {
  switch (choice) {
    case 0:
      return 4;
    case 1:
      return 5;
    case 2:
      return 6;
    case 3:
      return 7;
    case 4:
      return 9;
    default:
      return 0;
  }
}

int GetDefaultTimeFormat() {
  if (templateLoaded()) return g_template->pi_TimeFormat;
  const uint32_t f = static_cast<uint32_t>(MainSettings.NewVipFlags);
  if (f & 0x1) return 1;
  if (f & 0x2) return 2;
  if (f & (0x4 | 0x8 | 0x10)) {
    switch (MainSettings.SyncSMPTEType) {
      case 2:
        return 16;
      case 3:
        return 14;
      case 5:
        return 12;
      case 6:
        return 15;
      default:
        return 13;
    }
  }
  if (f & 0x8000) return 9;
  if (f & 0x20) return 6;
  if (f & 0x800) return 7;
  if (f & 0x40000) return 10;
  if (f & 0x80000) return 11;
  if (f & 0x100000) return 17;
  return 7;
}

std::string ProposeNewProjectName(const std::string& baseFolder) {
  std::string name = "NEW";
  std::error_code ec;
  for (int i = 1; fs::exists(fs::path(baseFolder) / name / (name + ".VIP"), ec) && i < 100000; ++i)
    name = "NEW" + std::to_string(i);
  return name;
}

int64_t NewProjectLength(int choice, int* minutes, int rate) {
  if (rate <= 0) rate = 44100;
  const int most = static_cast<int>(kMaxNewProjectSamples / (60LL * rate));
  if (minutes) *minutes = std::clamp(*minutes, 1, most);
  switch (choice) {
    case 0:
      return 60LL * rate;
    case 1:
      return 600LL * rate;
    case 2:
      return 3600LL * rate;
    default:
      return std::min<int64_t>(kMaxNewProjectSamples,
                               static_cast<int64_t>(minutes ? *minutes : 1) * 60 * rate);
  }
}

void ArmFirstTracks(ProjektInfo* vip) {
  if (!vip || vip->pi_Kind != kProjektKindVip) return;
  if (templateLoaded() && vip != g_template) {
    SampleInfo* t = firstTrack(g_template);
    if (t && !(t->si_Flags2 & (0x100 | 0x10000000))) return;
  }
  const bool two = (MainSettings.NewVipFlags & 0x2000) != 0;
  int n = 0;
  for (ListNode* tn = ListFirst(&vip->pi_Samples); tn && n < (two ? 2 : 1);
       tn = ListNext(tn), ++n) {
    auto* t = reinterpret_cast<SampleInfo*>(tn);
    if (t->si_TrackKind & kTrackKindMaster) break;
    const bool midi = t->si_MidiData != nullptr;
    t->si_Flags2 &= ~(0x100u | 0x10000000u);
    t->si_Flags2 |= midi ? 0x10000000u : 0x100u;
  }
}

void ApplyNewProjectDefaults(ProjektInfo* vip) {
  if (!vip) return;
  if (templateLoaded() && vip != g_template) {
    const ProjektInfo* t = g_template;
    vip->pi_SamplesPerBeat = t->pi_SamplesPerBeat;
    vip->pi_AutoFade = t->pi_AutoFade;
    vip->pi_Tempo = t->pi_Tempo;
    vip->pi_BeatsPerBar = t->pi_BeatsPerBar;
    vip->pi_BeatUnit = t->pi_BeatUnit;
    vip->pi_TicksPerQuarter = t->pi_TicksPerQuarter;
    vip->pi_Tuning = t->pi_Tuning;
    vip->pi_Displays = t->pi_Displays;
    vip->pi_TimeFormat = t->pi_TimeFormat;
    constexpr uint32_t kMask = 0x4201B081;
    vip->pi_State = (vip->pi_State & ~kMask) | (t->pi_State & kMask);
    return;
  }
  const uint32_t f = static_cast<uint32_t>(MainSettings.NewVipFlags);
  auto state = [&](uint32_t bit, uint32_t mark) {
    if (f & bit)
      vip->pi_State |= mark;
    else
      vip->pi_State &= ~mark;
  };
  state(0x200, 0x40);
  state(0x400, 0x80);
  state(0x4000, 0x1000);
  vip->pi_AutoFade = (f & 0x10000) ? 1 : 0;
  vip->pi_TimeFormat = GetDefaultTimeFormat();
}

ProjektInfo* CreateDefaultVip(int layout, uint32_t extraFlags) {
  const std::string folder = ProjectBaseFolder();
  CreateDirectoryPath(folder.c_str());
  const ProjectLayout* l = GetProjectLayout(layout);
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Folder = folder.c_str();
  r.np_Name = "NEW.VIP";
  r.np_Tracks = std::min(64, l && l->pl_Tracks > 0 ? l->pl_Tracks : 2);
  r.np_Bits = 16;
  r.np_Length = 441000;
  r.np_SampleRate = 44100;
  r.np_Template = layout;
  r.np_Options |= extraFlags;
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) return nullptr;
  p->pi_Displays = 1;
  p->pi_CurrentDisplay = 0;
  p->pi_HasFileName = 0;
  ApplyNewProjectDefaults(p);
  ArmFirstTracks(p);
  return p;
}

ProjektInfo* GetProjectTemplate(int mode) {
  if (templateLoaded() || mode == 0) return templateLoaded() ? g_template : nullptr;
  const std::string folder = ProjectTemplateFolder();
  const std::string path = folder + "Template.VIP";
  std::error_code ec;
  ProjektInfo* t = nullptr;
  if (fs::is_regular_file(path, ec)) t = OpenProjectFile(path.c_str(), 0, 0, 0, 0x200040);
  if (!t && mode > 0) {
    g_template = nullptr;
    t = CreateDefaultVip(5, 8);
    if (t) {
      CreateDirectoryPath(folder.c_str());
      std::snprintf(t->pi_Path, sizeof t->pi_Path, "%s", folder.c_str());
      std::snprintf(t->pi_Name, sizeof t->pi_Name, "%s", "Template.VIP");
      t->pi_HasFileName = 1;
      g_template = t;
      SaveProjectTemplate();
    }
  }
  if (t) t->pi_Flags2 |= kPiFlags2KeepOpen;
  g_template = t;
  return t;
}

int SaveProjectTemplate() {
  if (!templateLoaded()) return 0;
  return SaveProject(g_template, 0, 0, 1, 0);
}

void ForgetProjectTemplate() { g_template = nullptr; }

ProjektInfo* NewVirtualProject(int sampleRate, int value, char* name, const char* text) {
  (void)value;
  (void)text;
  GetProjectTemplate(-1);
  ProgramSettings& s = MainSettings;
  s.NewVipFlags &= ~(0x1000 | 0x2000 | 0x20000);
  NewProjectDialogState d;
  d.lengthChoice = s.NewVipLengthNumber;
  d.sampleRate = sampleRate >= 1 ? sampleRate : s.NewVipSampleRate;
  d.layoutChoice = std::max(0, s.Spurenzahl);
  d.trackCount = std::min(64, s.VariableSpurenAnzahl);
  d.minutes = s.DefaultVIPLength;
  d.options = static_cast<uint32_t>(s.NewVipFlags);
  d.targetFolder = ProjectBaseFolder();
  const std::string automatic = ProposeNewProjectName(d.targetFolder);
  d.projectName = name && *name ? std::string(name).substr(0, 255) : automatic;
  if (newProjectDialogHook().run && !(s.Flags9 & 0x200000) && !newProjectDialogHook().run(d))
    return nullptr;
  if (d.projectName.empty()) d.projectName = "NEW";
  if (name) std::snprintf(name, kPathBytes, "%s", d.projectName.c_str());
  std::string folder = withSlash(d.targetFolder);
  if (d.useNameFolder && !(d.options & 0x1000000)) folder = withSlash(folder + d.projectName);
  const std::string fileName = d.projectName + ".VIP";
  CreateDirectoryPath(folder.c_str());
  s.Spurenzahl = 4;
  s.VariableSpurenAnzahl = d.trackCount;
  s.NewVipFlags = static_cast<int32_t>(d.options);
  s.NewVipSampleRate = d.sampleRate;
  int minutes = std::max(1, d.minutes);
  const int64_t length = NewProjectLength(d.lengthChoice, &minutes, d.sampleRate);
  s.DefaultVIPLength = minutes;
  s.NewVipLengthNumber = d.lengthChoice;
  ProjektInfo* p = nullptr;
  if (!d.templateName.empty()) {
    const std::string path = ProjectTemplateFolder() + d.templateName + ".VIP";
    p = OpenProjectFile(path.c_str(), 0, 0, 0, 0x200010);
    if (!p) return nullptr;
    std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s", folder.c_str());
    std::snprintf(p->pi_Name, sizeof p->pi_Name, "%s", fileName.c_str());
    p->pi_SavedPath[0] = 0;
    p->pi_SampleRate = d.sampleRate;
    int i = 0;
    for (ListNode* tn = ListFirst(&p->pi_Samples); tn; tn = ListNext(tn), ++i) {
      auto* t = reinterpret_cast<SampleInfo*>(tn);
      std::snprintf(t->si_Name, sizeof t->si_Name, "%s%s%02d.HDP", folder.c_str(),
                    d.projectName.c_str(), i + 1);
    }
  } else {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tempo = 120.0;
    r.np_TicksPerQuarter = 384;
    r.np_Bits = 16;
    r.np_Template = MapLayoutChoice(4);
    r.np_Tracks = std::clamp(d.trackCount, 1, 64);
    r.np_Length = length;
    r.np_SampleRate = d.sampleRate;
    r.np_Folder = folder.c_str();
    r.np_Name = fileName.c_str();
    p = GlobalNewProjekt(&r);
  }
  if (!p) return nullptr;
  p->pi_HasFileName = 0;
  std::error_code ec;
  if (strcasecmp(d.projectName.c_str(), automatic.c_str()) != 0 &&
      !fs::exists(fs::path(folder) / fileName, ec))
    p->pi_HasFileName = 1;
  if (d.templateName.empty()) {
    ArmFirstTracks(p);
    ApplyNewProjectDefaults(p);
    CreateUndoProjekt(p, 508, kUndoKeepChanges, 0, nullptr);
  }
  s.NewVipFlags &= ~0x4000000;
  return p;
}

#include "project/ProjectFileInfo.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "AudioEffects/ChannelSettings.h"
#include "core/Memory.h"
#include "platform/base/FileSystem.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleStoreHooks.h"
#include "project/ObjectSources.h"
#include "project/ProjectFileStrip.h"
#include "project/ProjectTemplate.h"

namespace {

// The fields this program writes from the model, or as fixed values.
struct Span {
  size_t at, bytes;
};
constexpr Span kModelFields[] = {
    {0, 16},   {20, 24},  {50, 2},   {188, 4},  {480, 8},  {496, 4},  {512, 24},
    {1084, 4}, {1096, 8}, {1148, 8}, {1224, 4}, {1496, 8}, {1528, 8},
};
// The master words a merge takes: flags and levels, output device, the
// project identifier and the masked master word.
constexpr Span kMasterFields[] = {{500, 12}, {1088, 4}, {1148, 8}};

// The master output device: -1 is the system's default output (-2 for a
// virtual project whose project word 492 is not 1); any other index is
// capped at the last output device the device layer counts.
int32_t masterOutputDevice(const ProjektInfo* p, int32_t stored, int32_t projectWord) {
  if (stored == -1)
    return p->pi_Kind == kProjektKindVip && projectWord != 1 ? -2 : -1;
  if (stored < 0) return stored;
  if (auto count = sampleStoreHooks().waveOutCount) {
    const int32_t devices = count();
    if (devices > 0 && stored > devices - 1) return devices - 1;
  }
  return stored;
}

// The project flag word keeps only bit 8; the video flag word's bit 0 also
// sets it.
constexpr uint32_t kProjectFlagVideo = 0x100;
constexpr uint32_t kVideoFlagNotStored = 0x10;

void defaults(uint8_t b[kProiBytes]) {
  std::memset(b, 0, kProiBytes);
  // The MIDI and synchronisation group starts as the system's settings.
  if (auto current = projectFileReadHooks().currentSyncGroup) current(b);
  PutI32(b, 536, 1);
  PutI32(b, 1088, -1);
  PutF64(b, 1096, -1.0);
}

// The masked master word is held unmasked (with the mark of the identifier
// stored beside it in the file), so that writing masks it afresh with the
// identifier the project has then.
void unmaskMasterWord(ProjektInfo* p, const uint8_t b[kProiBytes]) {
  const int32_t id = GetI32(b, 1148);
  PutI32(p->pi_InfoWords, 1152, id ? GetI32(b, 1152) ^ ProjectIdMark(id) : 0);
}

}  // namespace

int64_t ProjectSourceDiskSpace(const ProjektInfo* vip) {
  std::set<std::string> seen;
  int64_t total = 0;
  for (ListNode* t = ListFirst(const_cast<ListHead*>(&vip->pi_Samples)); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o)) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      if (object->ple_Kind != kEntryObject) continue;
      const std::string path = GetObjectSourcePath(object);
      if (path.empty() || !seen.insert(path).second) continue;
      std::error_code ec;
      const auto size = std::filesystem::file_size(path, ec);
      if (!ec) total += static_cast<int64_t>(size);
    }
  }
  return total;
}

void PackProjectInfo(const ProjektInfo* p, uint8_t b[kProiBytes]) {
  if (p->pi_InfoVersion) {
    std::memcpy(b, p->pi_InfoWords, kProiBytes);
  } else {
    // A project never read from a file: the values of a new project.
    std::memset(b, 0, kProiBytes);
    PutF32(b, 472, 1.0f);
    PutI32(b, 492, 1);
    PutI32(b, 536, 1);
    PutI32(b, 1080, 1);
    PutI32(b, 1088, -1);
    if (auto current = projectFileReadHooks().currentSyncGroup) current(b);
  }
  for (const Span& s : kModelFields) std::memset(b + s.at, 0, s.bytes);
  PutI32(b, 0, p->pi_Displays);
  PutI32(b, 4, p->pi_CurrentDisplay);
  PutI32(b, 8, p->pi_OptionSet);
  PutU32(b, 12, p->pi_ViewFlags);
  PutI32(b, 20, p->pi_SampleRate);
  PutI32(b, 24, p->pi_BeatsPerBar);
  PutI32(b, 28, p->pi_BeatUnit);
  PutF32(b, 32, static_cast<float>(p->pi_Tempo));
  PutI32(b, 36, p->pi_TicksPerQuarter);
  PutI32(b, 40, static_cast<int32_t>(p->pi_SamplesPerBeat));
  PutI16(b, 50, static_cast<int16_t>(p->pi_TimeFormat));
  // The time display format is the time-format service's; the SMPTE
  // formats are stored as the plain one.
  const int32_t format = GetI32(b, 56);
  if (format >= 12 && format <= 16) PutI32(b, 56, 3);
  PutU32(b, 188, p->pi_State & ~0x20000u);
  PutU32(b, 480, p->pi_CreatedTime);
  PutU32(b, 484, static_cast<uint32_t>(std::time(nullptr)));
  const int32_t mode = GetI32(b, 488);
  PutI32(b, 488, mode >= 0 && mode <= 3 ? mode : 0);
  if (p->pi_Kind != kProjektKindVip) PutI32(b, 492, 1);
  PutI32(b, 496, p->pi_AutoFade == 1 ? 1 : 0);
  PutF32(b, 512, 90.0f);
  PutF32(b, 516, 90.0f);
  PutF32(b, 528, -100.0f);
  PutF32(b, 532, -100.0f);
  PutU32(b, 460, GetU32(b, 460) & ~kVideoFlagNotStored);
  // The disk space the sources of a virtual project take; the project
  // template's sources are no project's.
  if (p->pi_Kind == kProjektKindVip && p != GetProjectTemplate(0))
    PutI64(b, 1496, ProjectSourceDiskSpace(p));
  PutI32(b, 1084, kProjectFileVersion);
  PutF64(b, 1096, p->pi_SamplesPerBeat);
  PutI32(b, 1148, p->pi_ProjectId);
  // The master equalizer's output word, kept unmasked since the read (see
  // UnpackProjectInfo) until the mixer keeps it, masked with the identifier
  // written beside it: the word reads back the same whatever the identifier.
  int32_t plain = p->pi_InfoVersion ? GetI32(p->pi_InfoWords, 1152) : 0;
  // The master's main values (flags, levels, equalizer output) as the
  // master section holds them.
  if (p->pi_Kind == kProjektKindVip)
    if (const MasterSection* m = ExistingMasterSection(p)) {
      PutI32(b, 1152, plain);
      PutProiMasterWords(b, m);
      plain = GetI32(b, 1152);
    }
  PutI32(b, 1152, plain ^ p->pi_ProjectIdMark);
  PutF32(b, 1224, p->pi_Tuning);
  PutF64(b, 1528, p->pi_Tempo);
}

void UnpackProjectInfo(ProjektInfo* p, const uint8_t b[kProiBytes], bool merge) {
  if (merge) {
    if (!p->pi_InfoVersion) {
      defaults(p->pi_InfoWords);
      p->pi_InfoVersion = kProjectFileVersion;
    }
    const uint32_t keep = GetU32(p->pi_InfoWords, 500) & 0x20020000u;
    for (const Span& s : kMasterFields) std::memcpy(p->pi_InfoWords + s.at, b + s.at, s.bytes);
    PutU32(p->pi_InfoWords, 500, (GetU32(b, 500) & ~0x20020000u) | keep);
    PutI32(p->pi_InfoWords, 1088,
           masterOutputDevice(p, GetI32(b, 1088), GetI32(p->pi_InfoWords, 492)));
    if (GetI32(b, 1148)) SetProjectMarkedWord(p, GetI32(b, 1148));
    unmaskMasterWord(p, b);
    return;
  }
  const uint32_t keptMaster = p->pi_InfoVersion ? GetU32(p->pi_InfoWords, 500) & 0x20020000u : 0;
  std::memcpy(p->pi_InfoWords, b, kProiBytes);
  const int32_t version = GetI32(b, 1084);
  p->pi_InfoVersion = version ? version : 1;
  p->pi_Displays = std::clamp(GetI32(b, 0), 1, 3);
  p->pi_CurrentDisplay = std::clamp(GetI32(b, 4), 0, p->pi_Displays - 1);
  p->pi_OptionSet = GetI32(b, 8);
  p->pi_ViewFlags = GetU32(b, 12);
  if (p->pi_Kind == kProjektKindVip && GetI32(b, 20) > 0) p->pi_SampleRate = GetI32(b, 20);
  p->pi_BeatsPerBar = GetI32(b, 24) ? GetI32(b, 24) : 4;
  p->pi_BeatUnit = GetI32(b, 28) ? GetI32(b, 28) : 4;
  const double full = GetF64(b, 1528);
  const double shortTempo = GetF32(b, 32);
  p->pi_Tempo = full > 1.0 ? full : shortTempo > 0.0 ? shortTempo : 120.0;
  p->pi_TicksPerQuarter = GetI32(b, 36) ? GetI32(b, 36) : 384;
  const double perBeat = GetF64(b, 1096);
  p->pi_SamplesPerBeat = perBeat > 0.0 ? perBeat : GetI32(b, 40);
  p->pi_TimeFormat = GetI16(b, 50);
  const uint32_t state = GetU32(b, 188);
  p->pi_State =
      ((state & ~0x30u) | (p->pi_State & 0x30u) | (p->pi_State & 0x20000000u)) & ~0x040E0000u;
  p->pi_CreatedTime = GetU32(b, 480);
  p->pi_ChangedTime = GetU32(b, 484);
  const int32_t mode = GetI32(b, 488);
  PutI32(p->pi_InfoWords, 488, mode >= 0 && mode <= 3 ? mode : 0);
  p->pi_AutoFade = GetI32(b, 496) == 1 ? 1 : 0;
  // The master flags: bits 0x20020000 stay as they are; older files first
  // lose the bits that meant something else then.
  uint32_t master = GetU32(b, 500) & ~0x20000000u;
  if (version < 8501) master &= ~0x003E0088u;
  PutU32(p->pi_InfoWords, 500, (master & ~0x20020000u) | keptMaster);
  if (p->pi_Kind == kProjektKindVip) {
    PutI32(p->pi_InfoWords, 1168, std::clamp(GetI32(b, 1168), 0, 7));
  }
  const float tuning = GetF32(b, 1224);
  p->pi_Tuning = tuning >= 1.0f ? tuning : 440.0f;
  if (p->pi_Kind != kProjektKindVip) {
    PutI32(p->pi_InfoWords, 492, 1);
  } else if (GetI32(b, 492) > 1) {
    // A project word above 1 marks the first extension slot (bit 1 of its
    // first word).
    if (auto* slot = static_cast<uint8_t*>(GetProjectExtSlot(p, 0, 0x10000, 0)))
      PutU32(slot, 0, GetU32(slot, 0) | 0x2u);
  }
  uint32_t projectFlags = GetU32(b, 192) & kProjectFlagVideo;
  if (GetU32(b, 460) & 1u) projectFlags |= kProjectFlagVideo;
  PutU32(p->pi_InfoWords, 192, projectFlags);
  PutI32(p->pi_InfoWords, 1088,
         masterOutputDevice(p, GetI32(b, 1088), GetI32(p->pi_InfoWords, 492)));
  if (GetI32(b, 1148)) SetProjectMarkedWord(p, GetI32(b, 1148));
  unmaskMasterWord(p, b);
}

int WriteProjectInfoChunks(ProjectWriteContext& ctx) {
  uint8_t b[kProiBytes];
  PackProjectInfo(ctx.project, b);
  if (!ctx.out->chunk(kFccProi, b, sizeof b)) return 0;
  if (!ctx.project->pi_CdData) return 1;
  return ctx.out->chunk(kFccPcdt, ctx.project->pi_CdData, kPcdtBytes) ? 1 : 0;
}

int ReadProjectInfoChunk(ProjectReadContext& ctx, const ProjectChunk& c) {
  ProjektInfo* p = ctx.project;
  if (!p) return 0;
  if (p->pi_Kind == kProjektKindVip && projectFileReadHooks().pleaseWaitText)
    projectFileReadHooks().pleaseWaitText("Loading Master");
  uint8_t b[kProiBytes];
  defaults(b);
  if (!ctx.in->readFixed(c, b, sizeof b)) return 0;
  // A short chunk comes from a version before the version word.
  ctx.version = c.size > 1084 ? GetI32(b, 1084) : 0;
  const bool merge = (*ctx.options & kReadMerge) != 0;
  // A setup from this very project: its tracks are matched by identity.
  if (merge && p->pi_CreatedTime == GetU32(b, 480)) *ctx.options |= kReadMatchById;
  // State flags of an older wave project file meant other things then.
  if (p->pi_Kind == kProjektKindWave && ctx.formatMark != kWaveHeaderFormatMark)
    PutU32(b, 188, GetU32(b, 188) & 0x037FFFFFu);
  UnpackProjectInfo(p, b, merge);
  // A virtual project's MIDI and synchronisation settings become the
  // system's.
  if (!merge && p->pi_Kind == kProjektKindVip && !(*ctx.options & kReadKeepSyncSettings))
    if (auto apply = projectFileReadHooks().applySyncGroup) apply(p);
  // A wave project whose audio lies on a CD-ROM can only be read.
  if (!merge && ctx.created && p->pi_Kind == kProjektKindWave && !(p->pi_Flags & kSiRam)) {
    auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
    if (first && first->si_Extension && first->si_Extension->se_Path[0] &&
        plat::isCdRom(first->si_Extension->se_Path)) {
      p->pi_State |= 0x30;
      for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
        reinterpret_cast<SampleInfo*>(n)->si_Flags2 |= kSiReadOnly;
    }
  }
  return 1;
}

int ReadCdDataChunk(ProjectReadContext& ctx, const ProjectChunk& c) {
  ProjektInfo* p = ctx.project;
  if (!p) return 0;
  if (!p->pi_CdData) {
    p->pi_CdData = MyGlobalAllocMemPtr(kPcdtBytes, 7);
    if (!p->pi_CdData) return 0;
  }
  std::memset(p->pi_CdData, 0, kPcdtBytes);
  return ctx.in->readFixed(c, p->pi_CdData, kPcdtBytes) ? 1 : 0;
}

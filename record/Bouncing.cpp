#include "record/Bouncing.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DSP/BounceResampler.h"
#include "DSP/Dither.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/RangeMarkerCopy.h"
#include "arranger/model/VipTracks.h"
#include "engine/TrackAudibility.h"
#include "core/FileRequester.h"
#include "core/KeyState.h"
#include "core/Lists.h"
#include "core/Memory.h"
#include "core/PageCache.h"
#include "core/PathTable.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/SampleTime.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/WaveMetadata.h"
#include "core/WaveMode.h"
#include "core/WaveProjectInsert.h"
#include "core/WaveHeader.h"
#include "core/WaveProjectFiles.h"
#include "engine/BounceUnit.h"
#include "engine/OutputConversion.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPosition.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "engine/RenderCore.h"
#include "engine/RenderWorkerCounters.h"
#include "engine/SectorAlignedFile.h"
#include "project/ProjectFileMarkers.h"
#include "project/ProjectOpenSave.h"
#include "record/BounceRender.h"
#include "record/BouncingExport.h"
#include "record/BouncingHandOff.h"
#include "core/FileNames.h"
#include "formats/AudioInterfaces.h"
#include "formats/ExportDriver.h"
#include "formats/ExportTags.h"
#include "formats/SoundFileImport.h"
#include "formats/SubSamples.h"
#include "core/SampleStoreHooks.h"
#include "platform/base/FileSystem.h"
#include "record/ChannelFiles.h"
#include "record/MixdownBlocks.h"
#include "record/TrackBounce.h"
#include "DSP/ProjectLength.h"

int BatchPauseFlag = 0;

namespace fs = std::filesystem;

namespace {

constexpr int kEnablePlaybackMultiCpuId = 104;
constexpr int kWriterBytes = 2 * 1024 * 1024;
constexpr int kTextTrackBouncing = 575;  // the undo step of an inserted bounce
int g_lastPeak = 0;
bool g_exportWritten = false;

void logLine(const char* text) { BounceLog(text); }

// The first CD track marker and the CD end (a CD end marker, else -1).
int64_t firstCdTrackMarkerPos(ProjektInfo* p) {
  int64_t best = -1;
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    if ((m->mle_KindFlags & kMarkerCdTrack) && (best < 0 || m->mle_Start < best))
      best = m->mle_Start;
  }
  return best;
}
int64_t cdEndMarkerPos(ProjektInfo* p) {
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    if (m->mle_KindFlags & kMarkerCdEnd) return m->mle_Start;
  }
  return -1;
}

int64_t contentEnd(ProjektInfo* p) {
  if (p->pi_Kind == kProjektKindVip) {
    const int64_t e = GetVipContentEnd(p, 0x90);
    if (e > 0) return e;
  }
  return p->pi_Length;
}

std::string titleOf(const std::string& name) {
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Asks for the result's name (requester loop of the bounce). 1 chosen.
int askTarget(ProjektInfo* project, int temporary, std::string& folder, std::string& name,
              uint32_t filterId = 21265, const char* filter = nullptr) {
  char dir[kPathBytes], file[kPathBytes];
  for (;;) {
    std::snprintf(dir, sizeof dir, "%s", folder.empty() ? project->pi_Path : folder.c_str());
    std::snprintf(file, sizeof file, "%s", name.c_str());
    char out[kPathBytes] = "";
    if (!FileRequester(temporary ? 1049 : 21271, dir, file,
                       FilterText(filter ? filter : LoadTextById(filterId, "*.wav|*.wav||")),
                       kFileReqSave, nullptr, out))
      return 0;
    folder = dir;
    name = file;
    if (MainSettings.Flags2 & 0x20) return 1;
    const fs::path path = fs::path(folder) / name;
    std::error_code ec;
    if (!fs::exists(path, ec) || (MainSettings.Flags2 & 0x800000)) return 1;
    char text[kPathBytes + 256];
    std::snprintf(text, sizeof text, LoadTextById(607, "%s"), path.string().c_str());
    int check = 1;
    const int overwrite = TwoReq(text, 333, 21368, &check, 0);
    if (check == 1 && overwrite) MainSettings.Flags2 |= 0x800000;
    if (overwrite) return 1;
  }
}

void reportLevel(int peak, unsigned flags) {
  if (flags & kBouncePeakToList) {
    // A file of a multitrack bounce: the track bounce reports all at once.
    TrackBouncePeakList().push_back(peak);
    return;
  }
  if (peak == 0) {
    MessageBoxId(265, 0);
    return;
  }
  char text[256];
  std::snprintf(text, sizeof text, LoadTextById(21347, "%.2f dB"),
                20.0 * std::log10(peak / 32768.0));
  std::string s = text;
  if (peak > 32768) s += "  ( > 0 dB !)";
  MessageBoxText(s.c_str(), 0);
}

uint32_t progressText(unsigned flags) {
  uint32_t id = 21301;
  if ((flags & 0x8000000) && LoadTextById(3651, nullptr)) id = 3651;
  if (flags & 0x20) id = 21318;
  if (flags & 0x10) id = 21371;
  if (flags & 0x40) id = 21276;
  return id;
}

// Writes the bounce into an existing wave project: from 0 with flag
// 0x100000 (the project grows to at least the rendered length), else after
// its end. A mono target takes the (L+R)/2 mix of channel mode 0. An
// aborted append gives the project its old length back.
ProjektInfo* bounceIntoProject(ProjektInfo* target, const BounceRenderRequest& request,
                               int channelMode, unsigned flags, bool measure) {
  SampleInfo* sample = reinterpret_cast<SampleInfo*>(ListFirst(&target->pi_Samples));
  if (target->pi_Kind != kProjektKindWave || !sample) return nullptr;
  const int channels = sample->si_Channels == 2 ? 2 : 1;
  if (channels == 1 && channelMode == 0) channelMode = 3;
  if (channels == 2) channelMode = 0;
  const int64_t oldLength = target->pi_Length;
  const int projectRate =
      request.project->pi_SampleRate > 0 ? request.project->pi_SampleRate : 44100;
  const int64_t frames = BounceOutputFrames(projectRate, request.outRate, request.length);
  const int64_t at = (flags & kBounceIntoTargetFromStart) ? 0 : oldLength;
  const int64_t newLength =
      (flags & kBounceIntoTargetFromStart) ? std::max(oldLength, frames) : oldLength + frames;
  if (newLength != oldLength && !SetProjectLength(target, newLength)) return nullptr;
  VPointer* cursor = CreateSamplePointer(sample, at * channels, kVpWrite, __FILE__, __LINE__, 0);
  if (!cursor) {
    SetProjectLength(target, oldLength);
    return nullptr;
  }
  int peak = 0;
  const BounceRenderResult r = RenderBounceRange(request, [&](float* v, int n) {
    int values = 2 * n;
    if (channelMode != 0) values = MonoDownmixFloat(v, n, channelMode);
    peak = PeakOfFloatSamples(v, values, peak);
    for (int i = 0; i < values; ++i) PutNextSample16(cursor, v[i] * 32768.0);
    return true;
  });
  FreeVPointer(cursor, __FILE__, __LINE__);
  ReportMultiCpuBounceErrors();
  if (r.aborted) {
    if (!(flags & kBounceIntoTargetFromStart)) SetProjectLength(target, oldLength);
    return nullptr;
  }
  // A tail cut short ends an append with the last frame written.
  if (!(flags & kBounceIntoTargetFromStart) && r.frames < frames)
    SetProjectLength(target, oldLength + r.frames);
  WriteAllPagesForProject(target);
  g_lastPeak = peak;
  if (measure) reportLevel(peak, flags);
  return target;
}

}  // namespace

int CheckBounceDiskSpace(const std::string& folder, int64_t bytes) {
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Length = bytes;
  r.np_Bits = 8;
  r.np_SampleFlags = kStorageNewFile | kSiWaveFile | kSiDisk | kSiMono;
  r.np_Folder = folder.c_str();
  if (sampleStoreHooks().checkDiskSpaceForWave) return sampleStoreHooks().checkDiskSpaceForWave(&r);
  const auto space = plat::diskSpace(folder.empty() ? fs::path(".") : fs::path(folder));
  if (!space) return 1;  // unknown: the write itself will tell
  // A little beyond the data: headers and the project file.
  return static_cast<int64_t>(space->freeForUser) >= bytes + 65536 ? 1 : 2;
}

int LastBouncePeak() { return g_lastPeak; }
bool LastBounceWroteExport() { return g_exportWritten; }

int BouncingIntern(ProjektInfo* project, int64_t start, int64_t end, BounceSink sink, void* user) {
  if (!project || !sink || end <= start || MixFormat.load() != kMixFormatFloat) return 0;
  const RangeInfo savedRange = project->pi_RangeInfo;
  const uint32_t savedPlayMode = project->pi_PlayMode;
  project->pi_RangeInfo.ri_Left = start;
  project->pi_RangeInfo.ri_Right = end;
  project->pi_PlayMode = (project->pi_PlayMode & ~kPiPlayModeReverse) | kPlayReverseStops;
  int result = 0;
  if (PrepareBounceUnit(project, 0, 0)) {
    PlayUnit* unit = &PlayUnits[0];
    result = SyncUnitRegion(unit, nullptr);
    unit->readPosition = unit->unitPosition = unit->loopStart;
    unit->countdown = 0;
    for (int64_t done = start; result && done < end;) {
      SyncUnitRegion(unit, nullptr);
      if (!RenderUnitBuffer(unit, 0, -1, 0, 1)) {
        result = 0;
        break;
      }
      const int n = static_cast<int>(std::min<int64_t>(unit->framesPerBuffer, end - done));
      if (!sink(user, unit->mixBuffer, n)) result = 0;
      done += n;
    }
    ReleaseBounceUnit(project);
  }
  project->pi_RangeInfo = savedRange;
  project->pi_PlayMode = savedPlayMode;
  return result;
}

void GetBounceRange(ProjektInfo* project, int wholeProject, int rangeMode, int64_t* start,
                    int64_t* end, bool* withTail) {
  *withTail = false;
  if (wholeProject) {
    *start = 0;
    *end = project->pi_Length;
    return;
  }
  switch (rangeMode) {
    case 4: {
      const int64_t first = firstCdTrackMarkerPos(project);
      if (first >= 0) {
        *start = first;
        const int64_t cdEnd = cdEndMarkerPos(project);
        *end = cdEnd >= 0 ? cdEnd : contentEnd(project);
        *withTail = true;
        return;
      }
      [[fallthrough]];
    }
    case 0:
    case 2:
      *start = 0;
      *end = contentEnd(project);
      *withTail = true;
      return;
    case 1:
    case 3: {
      const RangeInfo& r = project->pi_RangeInfo;
      *start = std::min(r.ri_Left, r.ri_Right);
      *end = std::max(r.ri_Left, r.ri_Right);
      if (*start == *end) {
        // An empty range bounces the whole project.
        *start = 0;
        *end = project->pi_Length;
      }
      return;
    }
    default:
      *start = *end = std::min(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right);
      return;
  }
}

// The source's stored ranges and markers go into a new result, with the
// markers scaled by the rate ratio; unless the bounce says otherwise a
// stored take range "Take1" over the whole result names where it came from.
// The result's project file is written again.
static void CopyEntriesToResult(ProjektInfo* source, ProjektInfo* result, int64_t start,
                                int64_t end, bool wholeSpan, unsigned flags, int outRate,
                                int projectRate) {
  const double ratio = static_cast<double>(outRate) / projectRate;
  const float factor = outRate != projectRate ? static_cast<float>(ratio) : -1.0f;
  CopyRangeEntriesInRange(source, result, 0, source->pi_Length);
  if (wholeSpan)
    CopyCursorEntriesInRange(source, result, 0, source->pi_Length, 0, 0x40005, factor);
  else
    CopyCursorEntriesInRange(source, result, start, end + 1, 0, 0x40005, factor);
  if (!(flags & kBounceNoTakeRange)) {
    if (MarkerListEntry* take = AddRange(result, 0, result->pi_Length, "Take1")) {
      take->mle_KindFlags |= kRangeKindTake;
      // This program keeps no time origin for a project: the source
      // position is the range start at the output rate.
      take->mle_TakeOffset =
          outRate != projectRate ? static_cast<int64_t>(ratio * static_cast<double>(start)) : start;
      // The range start in the source, low and high word.
      take->mle_RangeWords[0] = static_cast<int32_t>(static_cast<uint64_t>(start) & 0xFFFFFFFFu);
      take->mle_RangeWords[1] = static_cast<int32_t>(static_cast<uint64_t>(start) >> 32);
      take->mle_Extra = static_cast<char*>(MyGlobalAllocMemPtr(kPathBytes, 1));
      if (take->mle_Extra) {
        const std::string path = (fs::path(source->pi_Path) / source->pi_Name).string();
        std::snprintf(take->mle_Extra, kPathBytes, "%s", path.c_str());
      }
    }
  }
  SaveWaveProjectFile(result, 0);
}

// With the option of inserting bounces (Flags2 0x40, not 0x80) the result of
// a VIP's bounce becomes an object of that VIP at `at`, on `targetTrack` or,
// when that is negative, on the first track where it fits.
// The first track of the VIP whose objects leave [at, end) free, else the
// track count (a new track).
static int FindFreeTrackForSpan(ProjektInfo* vip, int64_t at, int64_t end) {
  const int tracks = CountVipTracks(vip);
  int index = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t && index < tracks; t = ListNext(t), ++index) {
    bool free = true;
    for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o && free;
         o = ListNext(o)) {
      const auto* e = reinterpret_cast<const PlayListEntry*>(o);
      free = e->ple_EndZeit <= at || e->ple_StartZeit >= end;
    }
    if (free) return index;
  }
  return tracks;
}

static PlayListEntry* InsertResultIntoSource(ProjektInfo* source, ProjektInfo* result, int64_t at,
                                             int targetTrack, const char* objectName,
                                             unsigned flags) {
  if (!SysBase || source->pi_Kind != kProjektKindVip || (source->pi_Flags & 0x4000000))
    return nullptr;
  if ((MainSettings.Flags2 & 0x80) || !(MainSettings.Flags2 & 0x40)) return nullptr;
  const std::string name = objectName && *objectName ? objectName : titleOf(result->pi_Name);
  ProjektInfo* current = SysBase->sb_CurrentProjekt;
  SysBase->sb_CurrentProjekt = result;
  const int track =
      targetTrack >= 0 ? targetTrack : FindFreeTrackForSpan(source, at, at + result->pi_Length);
  // A track beyond the last is made (with the ones before it).
  PlayListEntry* object = track < CountVipTracks(source)
                              ? InsertWaveProjectObject(source, at, track, 0xC0C0C0, 0x804000, 0,
                                                        name.c_str(), 0, nullptr, 1, 0, 0)
                              : InsertWaveProjectAtTrack(source, at, track, 0x804000, 0xC0C0C0, 0,
                                                         name.c_str(), 0, 1, nullptr);
  SysBase->sb_CurrentProjekt = current;
  if (!object) return nullptr;
  // A result on a track past the display's visible ones shows one more
  // track (unless the project keeps its view).
  const int display = std::clamp(source->pi_CurrentDisplay, 0, 2);
  if (track >= source->pi_VisibleEndChannels[display] && !(source->pi_Flags & 0x100000))
    source->pi_VisibleEndChannels[display] =
        std::min(CountVipTracks(source), source->pi_VisibleEndChannels[display] + 1);
  if (!(flags & kBounceNoUndo)) CreateUndoProjekt(source, kTextTrackBouncing, 0, 0, nullptr);
  NotifyProjectChanged(source);
  NotifyObjectSelected(source, object, 0);
  return object;
}

// With the new-VIP option (Flags2 0x80) the result becomes the one object of
// a new VIP in the bounce folder ("NEW.VIP", or after the result with the
// disc hand-off option), which also takes the source's markers of the span.
static PlayListEntry* PutResultIntoNewVip(ProjektInfo* source, ProjektInfo* result,
                                          const std::string& folder, const char* objectName,
                                          bool wholeSpan, int64_t start, int64_t end) {
  if (!SysBase) return nullptr;
  const std::string name =
      (MainSettings.Flags7 & 0x2) ? titleOf(result->pi_Name) + ".VIP" : std::string("NEW.VIP");
  NewProjektParams v;
  v.np_Kind = kProjektKindVip;
  v.np_Bits = 16;
  v.np_Length = result->pi_Length;
  v.np_SampleRate = result->pi_SampleRate;
  v.np_Tracks = source->pi_Kind == kProjektKindVip ? std::max(1, CountVipTracks(source)) : 1;
  v.np_Template = 9;
  v.np_Tempo = 120.0;
  v.np_TicksPerQuarter = 384;
  v.np_Name = name.c_str();
  v.np_Folder = folder.c_str();
  ProjektInfo* vip = GlobalNewProjekt(&v);
  if (!vip) return nullptr;
  ProjektInfo* current = SysBase->sb_CurrentProjekt;
  SysBase->sb_CurrentProjekt = result;
  PlayListEntry* object = InsertWaveProjectObject(
      vip, 0, 0, 0xC0C0C0, 0x804000, 0, objectName ? objectName : "", 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = current;
  if (wholeSpan)
    CopyCursorEntriesInRange(source, vip, 0, source->pi_Length, 0, 0x40005, -1.0f);
  else
    CopyCursorEntriesInRange(source, vip, start, end + 1, 0, 0x40005, -1.0f);
  NotifyProjectChanged(vip);
  // With the disc hand-off option and a linked media application the new
  // VIP's edit list goes to it.
  if ((MainSettings.Flags7 & 0x2) && IsMediaApplicationLinked()) {
    const std::string edl = (fs::path(folder) / (titleOf(name) + ".EDL")).string();
    RunMediaApplication(vip, edl.c_str(), 1, 0, source);
  }
  return object;
}

void ReportMultiCpuBounceErrors() {
  const std::array<uint32_t, kRenderWorkerCounters> counters = RenderWorkerFailureCounters();
  bool any = false;
  for (int i = 0; i < kRenderWorkerCounters - 1; ++i) any = any || counters[i] != 0;
  if (!any) return;
  char text[160];
  std::snprintf(text, sizeof text,
                "Internal Error: Multi CPU Bouncing might have failed Code %02X %02X %02X %02X   "
                "%02X %02X %02X %02X",
                counters[0], counters[1], counters[2], counters[3], counters[4], counters[5],
                counters[6], counters[7]);
  if (GetIniValue(kEnablePlaybackMultiCpuId) != -2) MessageBoxText(text, 0);
  logLine(text);
}

ProjektInfo* BouncingIntern(ProjektInfo* project, int wholeProject, int splitStereo, int rangeMode,
                            int openResult, int floatMix, const char* targetPath, int temporary,
                            VideoExport2* exporter, int formatKind, ProjektInfo* targetProject,
                            int channelMode, unsigned flags, int sampleRate, int targetTrack,
                            const char* objectName, PlayListEntry** outObject) {
  if (outObject) *outObject = nullptr;
  if (!project) return nullptr;
  g_lastPeak = 0;
  g_exportWritten = false;
  if (!exporter && formatKind != 0) {
    // Another format than wave needs the caller's exporter.
    logLine("BouncingIntern - no exporter for the format");
    return nullptr;
  }
  if (MixFormat.load() != kMixFormatFloat) {
    flags &= ~(kBounce24Bit | kBounce32Bit);
    floatMix = 0;
  }
  StopPlayback(17);
  BatchPauseFlag = 0;
  SetPlaybackAbortFlag(0);
  const bool measure = (MainSettings.Flags & 0x10) && rangeMode != 2;

  int64_t start = 0, end = 0;
  bool withTail = false;
  GetBounceRange(project, wholeProject, rangeMode, &start, &end, &withTail);
  if (rangeMode > 4 && !wholeProject) end = start;
  const int block = std::max(MainSettings.StudioBuffer, 64);
  int64_t tail = 0;
  if (withTail || (flags & kBounceAddTail)) {
    tail = static_cast<int64_t>(MsToSamplesExact(project, MainSettings.BounceTail));
    if (rangeMode == 4 && cdEndMarkerPos(project) == end && firstCdTrackMarkerPos(project) >= 0)
      tail = 0;
    tail = std::clamp<int64_t>(tail, 0, std::max<int64_t>(0, project->pi_Length - (end + block)));
  }
  const int64_t length = end - start + tail;
  const int projectRate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  int outRate = (rangeMode == 2 || rangeMode == 3) ? 44100 : sampleRate;
  if (outRate <= 0) outRate = projectRate;

  if (targetProject) {
    BounceRenderRequest request;
    request.project = project;
    request.start = start;
    request.length = length;
    request.tail = tail;
    request.flags = flags;
    request.outRate = outRate;
    request.textId = length > 80000 ? progressText(flags) : 21301;
    return bounceIntoProject(targetProject, request, channelMode, flags, measure);
  }

  // Target name.
  std::string folder, name = titleOf(project->pi_Name) + ".wav";
  if (targetPath && *targetPath) {
    const fs::path p(targetPath);
    folder = p.parent_path().string() + "/";
    name = p.filename().string();
  } else {
    folder = project->pi_Path;
    // DVD-Audio channel files: the first file of the first title set.
    const bool dvdAudio = (flags & 0x1000000) != 0;
    if (dvdAudio)
      name = "Ats_01_1.aob";
    else if (exporter)
      name = titleOf(name) + GetExportFormatExtension(formatKind);
    if (!askTarget(project, temporary, folder, name,
                   exporter ? GetExportFilterTextId(formatKind) : 21265,
                   dvdAudio ? "*.aob|*.aob||" : nullptr))
      return nullptr;
    if (dvdAudio) name = "Ats_01_1.aob";
  }

  BounceRenderRequest request;
  request.project = project;
  request.start = start;
  request.length = length;
  request.tail = tail;
  request.flags = flags;
  request.outRate = outRate;
  request.textId = length > 80000 ? progressText(flags) : 21301;

  // A CD-ROM takes no result: the user chooses another place.
  while (IsPathOnCdRom(folder))
    if (!askTarget(project, temporary, folder, name)) return nullptr;
  // Room for the result (an export's size is the exporter's business): 0
  // ends the bounce, 2 asks for another place.
  if (!exporter) {
    const int widthBytes = floatMix                 ? 4
                           : (flags & kBounce8Bit)  ? 1
                           : (flags & kBounce24Bit) ? 3
                           : (flags & kBounce32Bit) ? 4
                                                    : 2;
    const int values = channelMode == 0 || channelMode == 4 ? 2 : 1;
    const int64_t bytes = BounceOutputFrames(projectRate, outRate, length) * widthBytes * values;
    for (;;) {
      const int room = CheckBounceDiskSpace(folder, bytes);
      if (room == 0) return nullptr;
      if (room == 1) break;
      do {
        if (!askTarget(project, temporary, folder, name)) return nullptr;
      } while (IsPathOnCdRom(folder));
    }
  }

  // With the insertion option the result goes onto a track of the VIP; a
  // bus or folder track taking it is not mixed into the bounce (unless the
  // caller says so). The mark is this bounce's and goes with it.
  struct DestinationMark {
    SampleInfo* track = nullptr;
    ~DestinationMark() {
      if (track) track->si_State &= ~kTrackBounceDestination;
    }
  } destination;
  if (project->pi_Kind == kProjektKindVip && !(project->pi_Flags & 0x4000000) &&
      (MainSettings.Flags2 & 0x40) && !(MainSettings.Flags2 & 0x80) &&
      !(flags & kBounceNoDestinationMark)) {
    const int64_t at = wholeProject || rangeMode != 1 ? 0 : start;
    const int index =
        targetTrack >= 0 ? targetTrack : FindFreeTrackForSpan(project, at, at + length);
    int i = 0;
    for (ListNode* n = ListFirst(&project->pi_Samples); n && i < CountVipTracks(project);
         n = ListNext(n), ++i) {
      auto* t = reinterpret_cast<SampleInfo*>(n);
      if (i != index) continue;
      if ((t->si_TrackKind & kTrackKindBusMask) && !(t->si_State & kTrackBounceDestination)) {
        t->si_State |= kTrackBounceDestination;
        destination.track = t;
      }
      break;
    }
  }

  if (channelMode == 4 || (flags & (0x1000000 | 0x2000000))) {
    BounceChannelFiles(project, (fs::path(folder) / name).string().c_str(), floatMix, flags,
                       request, nullptr, exporter, formatKind);
    ReportMultiCpuBounceErrors();
    return nullptr;
  }

  if (exporter) {
    // The file of the export format, reopened as the result when the
    // program reads that format.
    const std::string exportPath = BounceExportPath(folder, name, formatKind, targetPath, flags);
    if (ExportTargetIsLoaded(exportPath.c_str())) return nullptr;
    BounceExportRequest ex;
    ex.exporter = exporter;
    ex.formatKind = formatKind;
    ex.path = exportPath;
    ex.channelMode = channelMode;
    ex.floatInput = floatMix != 0 || (flags & (kBounce24Bit | kBounce32Bit)) != 0;
    ex.classicRiff = (flags & 0x20000000) != 0;
    int dither = 0;
    ex.ditherState = project->pi_Kind == kProjektKindVip ? &dither : nullptr;
    const BounceExportResult written = RenderBounceIntoExporter(request, ex);
    // The render is over, however it ended: the render workers' failures
    // are told before the level.
    ReportMultiCpuBounceErrors();
    if (!written.written) return nullptr;
    g_lastPeak = written.peak;
    g_exportWritten = true;
    // An MP3 file gets its ID3v1 tag from the first CD track marker, the
    // MP3 file played there, the first object's MP3 source or the
    // project's texts.
    if (formatKind == kExportMp3) TagExportedMp3(project, nullptr, exportPath.c_str());
    if (temporary || !IsReloadableExportKind(formatKind)) {
      // A temporary export, or a format the program does not read: the
      // file is there (LastBounceWroteExport), no project stands for it.
      logLine("BouncingIntern - export written, not reopened");
      if (measure) reportLevel(written.peak, flags);
      return nullptr;
    }
    // A project file of the old target describes a file that is gone.
    char path[kPathBytes], companion[kPathBytes];
    std::snprintf(path, sizeof path, "%s", exportPath.c_str());
    std::snprintf(companion, sizeof companion, "%s", exportPath.c_str());
    SetProjectExtByFlags(companion, GetFormatFlagsFromExt(companion));
    std::error_code ec;
    if (exportPath != companion) fs::remove(companion, ec);
    ProjektInfo* reopened =
        LoadSoundFile(path, 0, kLoadSoundAndMidi, 1, nullptr, nullptr, nullptr, 0, 0, 0);
    if (!reopened) {
      logLine("BouncingIntern - export not reopened");
      return nullptr;
    }
    // The reopened export takes the ranges, markers and take range a wave
    // result takes (the freeze record lives in that take range).
    CopyEntriesToResult(project, reopened, start, end,
                        wholeProject || rangeMode == 0 || rangeMode == 2, flags, outRate,
                        projectRate);
    PlayListEntry* object =
        InsertResultIntoSource(project, reopened, wholeProject || rangeMode != 1 ? 0 : start,
                               targetTrack, objectName, flags);
    if (MainSettings.Flags2 & 0x80)
      object = PutResultIntoNewVip(project, reopened, folder, objectName,
                                   wholeProject || rangeMode == 0 || rangeMode == 2, start, end);
    if (outObject) *outObject = object;
    if (!(MainSettings.Flags2 & (0x40 | 0x80))) {
      if (!openResult) {
        if (!(flags & kBounceNoRedraw)) NotifyProjectChanged(project);
      } else if (!IsWaveEditWorkspace()) {
        CreateVIPForWaveProject(reopened, nullptr, 0);
      }
    }
    if (measure) reportLevel(written.peak, flags);
    return reopened;
  }

  const int channels = channelMode != 0 ? 1 : 2;
  const bool floatData = floatMix != 0;
  const int bits = floatData                ? 32
                   : (flags & kBounce8Bit)  ? 8
                   : (flags & kBounce24Bit) ? 24
                   : (flags & kBounce32Bit) ? 32
                                            : 16;
  // A VIP mixing a 16-bit stereo pair keeps the two channels as two mono
  // samples when asked (the float mix modes write one stereo sample).
  const int mixMode = project->pi_TemplateIndex;
  const bool split =
      splitStereo && channelMode == 0 && project->pi_Kind == kProjektKindVip &&
      MixFormat.load() != kMixFormatFloat &&
      (mixMode == 1 || mixMode == 2 || mixMode == 3 || mixMode == 8 || mixMode == 10);
  BounceResultFile result(folder, titleOf(name));
  if (!result.create(BounceOutputFrames(projectRate, outRate, length), bits, floatData, channels,
                     outRate, project, split ? 2 : 1)) {
    logLine("BouncingIntern - No CPI");
    return nullptr;
  }
  // The result carries the source's project texts (title, artist, ...).
  CopyWaveInfoTags(project, result.project());
  if (IsWaveMetadataChanged(result.project()))
    result.project()->pi_Flags2 |= kPiFlags2WriteMetadata;  // into the result's own file
  BounceSampleWriter writer(result.sample(), bits, floatData);
  std::unique_ptr<BounceSampleWriter> second;
  if (split) second = std::make_unique<BounceSampleWriter>(result.sample(1), bits, floatData);
  int dither = 0, dither2 = 0;
  int* ditherState = project->pi_Kind == kProjektKindVip ? &dither : nullptr;
  int peak = 0;
  std::vector<float> left, right;
  const BounceRenderResult r = RenderBounceRange(request, [&](float* v, int frames) {
    int values = 2 * frames;
    if (channelMode != 0) values = MonoDownmixFloat(v, frames, channelMode);
    peak = PeakOfFloatSamples(v, values, peak);
    if (!split) return writer.write(v, values, ditherState);
    left.resize(static_cast<size_t>(frames));
    right.resize(static_cast<size_t>(frames));
    SplitStereoFloat(v, left.data(), right.data(), frames);
    return writer.write(left.data(), frames, ditherState) &&
           second->write(right.data(), frames, &dither2);
  });
  ReportMultiCpuBounceErrors();
  const bool secondDone = !second || second->finish();
  if (!writer.finish() || !secondDone || r.aborted || !result.commit(r.frames)) {
    result.discard();
    return nullptr;
  }
  g_lastPeak = peak;
  // The result's overview, unless it is a temporary working file.
  if (!temporary) {
    BuildProjectSubSamples(result.project(), 0, result.project()->pi_Length);
    WriteAllPagesForProject(result.project());
  }
  CopyEntriesToResult(project, result.project(), start, end,
                      wholeProject || rangeMode == 0 || rangeMode == 2, flags, outRate,
                      projectRate);
  PlayListEntry* object =
      InsertResultIntoSource(project, result.project(), wholeProject || rangeMode != 1 ? 0 : start,
                             targetTrack, objectName, flags);
  if (MainSettings.Flags2 & 0x80)
    object = PutResultIntoNewVip(project, result.project(), folder, objectName,
                                 wholeProject || rangeMode == 0 || rangeMode == 2, start, end);
  if (outObject) *outObject = object;
  if (!(MainSettings.Flags2 & (0x40 | 0x80))) {
    if (!openResult) {
      if (!(flags & kBounceNoRedraw)) NotifyProjectChanged(project);
    } else if (!IsWaveEditWorkspace()) {
      // The result opens inside a VIP of its own.
      if (wholeProject) project->pi_RangeInfo.ri_Right = project->pi_RangeInfo.ri_Left;
      CreateVIPForWaveProject(result.project(), nullptr, 0);
    }
  }
  if (measure) reportLevel(peak, flags);
  return result.release();
}

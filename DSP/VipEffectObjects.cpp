#include "DSP/VipEffectObjects.h"

#include "DSP/RoomSimSurround.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "DSP/ChannelArrangement.h"
#include "DSP/DestructiveEffect.h"
#include "DSP/EffectCodes.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/EffectRangeProcessor.h"
#include "DSP/NormalizeLevels.h"
#include "DSP/ProjectLength.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "DSP/StretchRange.h"
#include "arranger/model/ObjectPositions.h"
#include "arranger/model/ObjectSettingsCopy.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/RangeEditServices.h"
#include "arranger/model/RangeEntries.h"
#include "core/DestructiveWrite.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/WaveMode.h"
#include "core/WaveProjectInsert.h"

namespace {

// Processed copies this program made: copy path -> source path (case as
// written). A copy file is reused only for the source it was made from.
std::map<std::string, std::string>& copyOrigins() {
  static std::map<std::string, std::string> origins;
  return origins;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The path of the project's audio file.
std::string projectFile(ProjektInfo* p) {
  char path[kPathBytes];
  if (GetProjectFilePathBuf(p, path, sizeof path, 0)) return path;
  return std::string(p->pi_Path) + p->pi_Name;
}

// A file of that name in its folder, case ignored (the names this program
// writes and the names it looks for may differ in case).
bool existsNoCase(const std::string& path) {
  const std::filesystem::path p(path);
  std::error_code ec;
  if (std::filesystem::exists(p, ec)) return true;
  const std::string name = p.filename().string();
  for (std::filesystem::directory_iterator it(p.parent_path(), ec), end; !ec && it != end;
       it.increment(ec))
    if (strcasecmp(it->path().filename().string().c_str(), name.c_str()) == 0) return true;
  return false;
}

std::string stemOf(const char* fileName) {
  return std::filesystem::path(fileName ? fileName : "").stem().string();
}

bool endsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The stem without a trailing "_FX" part: "_FX" at the end, "_FX" and a
// three-digit number, or everything from an "_FX_".
std::string withoutFxPart(std::string stem) {
  const std::string low = lower(stem);
  const size_t inner = low.rfind("_fx_");
  if (inner != std::string::npos) return stem.substr(0, inner);
  if (endsWithNoCase(stem, "_FX")) return stem.substr(0, stem.size() - 3);
  if (stem.size() >= 6 && endsWithNoCase(stem.substr(0, stem.size() - 3), "_FX") &&
      std::all_of(stem.end() - 3, stem.end(), [](char c) { return std::isdigit(c & 0xFF); }))
    return stem.substr(0, stem.size() - 6);
  return stem;
}

FileSystemTypeQuery fsQuery = nullptr;

bool mountsFileSystemType(const char* path, char* type, int size) {
  std::error_code ec;
  const std::string target = std::filesystem::weakly_canonical(path, ec).string();
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, fs, rest;
  size_t best = 0;
  bool found = false;
  while (mounts >> device >> point >> fs && std::getline(mounts, rest)) {
    if (target.compare(0, point.size(), point) != 0) continue;
    if (point.size() != 1 && target.size() > point.size() && target[point.size()] != '/') continue;
    if (point.size() >= best) {
      best = point.size();
      std::snprintf(type, static_cast<size_t>(size), "%s", fs.c_str());
      found = true;
    }
  }
  return found;
}

double lengthFactorOf(const VipEffectRun& run) {
  if (run.code == kEffectCodeFramework && run.effectTypeId == 25) {
    auto f = destructiveEffectHooks().effectStretchFactor;
    const double reported = f && run.chain ? f(run.chain) : 0.0;
    return reported > 0 ? 1.0 / reported : 1.0;
  }
  // 15 and 17 take the dialog's factor without the stretch-mode test.
  const SharedStretchValues& v = sharedStretchValues();
  if (run.code == 15 || run.code == 17) return v.factor > 0 ? v.factor : 1.0;
  if (run.code == 16) return v.factor > 0 ? 1.0 / v.factor + 1.0 : 1.0;
  return 1.0;
}

struct Item {
  PlayListEntry* object;
  SampleInfo* track;
  int trackIndex;
};

std::vector<Item> objectsToProcess(ProjektInfo* vip, PlayListEntry* given) {
  std::vector<Item> items;
  int index = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t), ++index) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (e->ple_Kind == kEntryObject && (IsSelectedObject(e) || e == given))
        items.push_back({e, track, index});
    }
  }
  return items;
}

SampleInfo* trackOf(ProjektInfo* vip, PlayListEntry* object, int* index) {
  int i = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t), ++i) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n))
      if (reinterpret_cast<PlayListEntry*>(n) == object) {
        if (index) *index = i;
        return track;
      }
  }
  return nullptr;
}

// Free bytes of the folder's drive, negative when unknown.
int64_t freeBytes(const std::string& folder) {
  auto f = rangeCommandHooks().freeDiskSpace;
  return f ? f(folder.c_str()) : -1;
}

// The bytes a block of the source's format takes, with its overview.
double blockBytes(const ProjektInfo* src, int64_t frames) {
  const SampleInfo* s = ProjectChannel(const_cast<ProjektInfo*>(src), 0);
  const double bytes = (s ? s->si_Bits : 16) / 8.0 * static_cast<double>(frames) *
                       std::max(1, Interleave(s)) * std::max(1, src->pi_Mode);
  return bytes + bytes / 128;
}

bool roomFor(const std::string& folder, double bytes) {
  const int64_t free = freeBytes(folder);
  return free < 0 || static_cast<double>(free) - 102400.0 >= bytes;
}

ProjektInfo* loadedProject(const std::string& path) {
  if (!SysBase) return nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<ProjektInfo*>(n);
    if (strcasecmp(projectFile(p).c_str(), path.c_str()) == 0) return p;
  }
  return nullptr;
}

bool sameFormat(ProjektInfo* a, ProjektInfo* b) {
  SampleInfo* x = ProjectChannel(a, 0);
  SampleInfo* y = ProjectChannel(b, 0);
  return x && y && a->pi_SampleRate == b->pi_SampleRate && x->si_SampleBytes == y->si_SampleBytes &&
         x->si_Channels == y->si_Channels && a->pi_Mode == b->pi_Mode && x->si_Bits == y->si_Bits;
}

bool madeFrom(const std::string& copy, ProjektInfo* src) {
  auto it = copyOrigins().find(lower(copy));
  return it != copyOrigins().end() && strcasecmp(it->second.c_str(), projectFile(src).c_str()) == 0;
}

// The copy project for the block: a loaded copy of this source with the
// same format (lengthened by the block), or a new wave project. *oldLength
// receives where the block goes. Null with *ended set when the user
// cancelled a question; null alone when no copy could be made.
ProjektInfo* copyProjectFor(ProjektInfo* vip, ProjektInfo* src, int code, bool intoVipFolder,
                            int64_t block, int64_t* oldLength, bool* ended) {
  *ended = false;
  for (int number = 0; number < 100; ++number) {
    char path[kPathBytes];
    if (!BuildEffectCopyFileName(src, path, number, 1, intoVipFolder, vip, code)) return nullptr;
    const std::string name(path);
    if (ProjektInfo* loaded = loadedProject(name)) {
      if (loaded != src && madeFrom(name, src) && sameFormat(loaded, src)) {
        *oldLength = loaded->pi_Length;
        if (!SetProjectLength(loaded, loaded->pi_Length + block)) return nullptr;
        return loaded;
      }
      continue;
    }
    if (existsNoCase(name)) continue;  // not ours, or not loaded: next name

    std::filesystem::path target(name);
    std::string folder = target.parent_path().string() + "/";
    std::string file = target.filename().string();
    const double bytes = blockBytes(src, block);
    if (!roomFor(folder, bytes)) {
      folder = vip->pi_Path;
      if (!roomFor(folder, bytes)) {
        if (!TwoReqId(kTextNoDiskForCopy, kTextOtherFolderButton, kTextAbortButton, nullptr, 0)) {
          *ended = true;
          return nullptr;
        }
        char f[kPathBytes], n[kPathBytes], chosen[kPathBytes] = "";
        std::snprintf(f, sizeof f, "%s", folder.c_str());
        std::snprintf(n, sizeof n, "%s", file.c_str());
        if (!FileRequester(kTextNameWaveProjectTitle, f, n, 21265, kFileReqSave, nullptr, chosen)) {
          *ended = true;
          return nullptr;
        }
        const std::filesystem::path c(chosen);
        folder = c.parent_path().string() + "/";
        file = c.filename().string();
      }
    }
    SampleInfo* first = ProjectChannel(src, 0);
    NewProjektParams np;
    np.np_Kind = kProjektKindWave;
    np.np_Length = block;
    np.np_Bits = first->si_Bits;
    np.np_FileKind = first->si_Bits == 32 ? 3 : 1;
    np.np_SampleFlags = (first->si_Flags & 0x3F00) |
                        (first->si_Channels == 2 ? kSiStereo : kSiMono) | kSiDisk | kSiWaveFile;
    np.np_Tracks = std::max(1, src->pi_Mode);
    np.np_SampleRate = src->pi_SampleRate;
    np.np_Tempo = src->pi_Tempo;
    np.np_TicksPerQuarter = src->pi_TicksPerQuarter;
    np.np_Folder = folder.c_str();
    np.np_Name = file.c_str();
    std::snprintf(np.np_SourceName, sizeof np.np_SourceName, "%s", file.c_str());
    ProjektInfo* copy = NewProjectFromRequest(&np);
    if (!copy) return nullptr;
    copy->pi_HasFileName = 1;
    copyOrigins()[lower(projectFile(copy))] = projectFile(src);
    *oldLength = 0;
    return copy;
  }
  return nullptr;
}

void addFxOriginalRange(ProjektInfo* src, PlayListEntry* o) {
  RangeEntryRequest request;
  request.start = o->ple_SourceStart;
  request.end = o->ple_SourceEnd;
  request.name = kFxOriginalName;
  bool created = false;
  MarkerListEntry* range = NewRangeEntry(src, request, &created);
  if (!range) return;
  range->mle_TakeOffset = o->ple_StartZeit;
  if (o->ple_Id > 0) range->mle_RangeWords[0] = o->ple_Id;
  range->mle_RangeWords[1] = static_cast<int32_t>(CurrentEffectMarkerTime().seconds);
  range->mle_KindFlags |= 1 | kRangeFlagProcessed;
}

// Points the object at the processed block [blockStart, blockStart +
// block) of its source (or its copy): source range, arrangement end, loop
// points and fades follow the length factor.
void pointAtBlock(PlayListEntry* e, const PlayListEntry& old, int64_t blockStart, int64_t block,
                  double factor) {
  const double speed = e->ple_RateFactor > 0 ? e->ple_RateFactor : 1.0;
  const int64_t oldLength = old.ple_EndZeit - old.ple_StartZeit;
  e->ple_SourceMin = blockStart;
  e->ple_SourceMax = blockStart + block;
  e->ple_SourceStart = static_cast<int64_t>(std::llround(blockStart / speed));
  e->ple_SourceEnd = e->ple_SourceStart + static_cast<int64_t>(std::llround(oldLength * factor));
  e->ple_EndZeit = e->ple_StartZeit + (e->ple_SourceEnd - e->ple_SourceStart);
  e->ple_AudibleEnd = 0;
  if (old.ple_LoopEnd > old.ple_LoopStart) {
    e->ple_LoopStart =
        e->ple_SourceStart +
        static_cast<int64_t>(std::llround((old.ple_LoopStart - old.ple_SourceStart) * factor));
    e->ple_LoopEnd =
        e->ple_SourceStart +
        static_cast<int64_t>(std::llround((old.ple_LoopEnd - old.ple_SourceStart) * factor));
  }
  if (old.ple_ReverseEnd) e->ple_ReverseEnd = e->ple_SourceEnd;
  ClampObjectFades(e);
}

// New objects for the copy in place of the old one, with its settings.
// The copy of a source with two channel files gets one object per file on
// consecutive tracks; the one that plays the old object's file takes its
// place, the other replaces the partner or is removed again. An object of
// the second file is therefore inserted from the track above it. The
// replacement and (out) the partner's replacement, or null.
PlayListEntry* replaceObject(ProjektInfo* vip, PlayListEntry* old, int trackIndex,
                             ProjektInfo* copy, int64_t blockStart, int64_t block,
                             PlayListEntry* partner, PlayListEntry** partnerOut) {
  *partnerOut = nullptr;
  const bool twoFiles = copy->pi_Mode == 2;
  const bool second = twoFiles && !IsFirstChannelObject(old);
  const int firstTrack = second ? trackIndex - 1 : trackIndex;
  if (firstTrack < 0) return nullptr;
  if (SysBase) SysBase->sb_CurrentProjekt = copy;
  copy->pi_RangeInfo.ri_Left = blockStart;
  copy->pi_RangeInfo.ri_Right = blockStart + block;
  // The objects there before, to tell the new ones from them.
  std::vector<PlayListEntry*> before;
  for (int t : {firstTrack, firstTrack + 1}) {
    int i = 0;
    for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n), ++i) {
      if (i != t) continue;
      auto* track = reinterpret_cast<SampleInfo*>(n);
      for (ListNode* m = ListFirst(&track->si_Objects); m; m = ListNext(m))
        before.push_back(reinterpret_cast<PlayListEntry*>(m));
    }
  }
  const auto fresh = [&](int t) -> PlayListEntry* {
    int i = 0;
    for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n), ++i) {
      if (i != t) continue;
      auto* track = reinterpret_cast<SampleInfo*>(n);
      for (ListNode* m = ListFirst(&track->si_Objects); m; m = ListNext(m)) {
        auto* e = reinterpret_cast<PlayListEntry*>(m);
        if (e->ple_Project == copy && std::find(before.begin(), before.end(), e) == before.end())
          return e;
      }
    }
    return nullptr;
  };
  PlayListEntry* last =
      InsertWaveProjectObject(vip, old->ple_StartZeit, firstTrack, 0, 0, 0, old->ple_Name, 0,
                              nullptr, 1, 0, kInsertNoDefaultFades);
  if (!last) return nullptr;
  PlayListEntry* made[2] = {last, nullptr};
  if (twoFiles) {
    made[0] = fresh(firstTrack);
    made[1] = fresh(firstTrack + 1);
  }
  PlayListEntry* mine = made[second ? 1 : 0];
  PlayListEntry* other = twoFiles ? made[second ? 0 : 1] : nullptr;
  if (other) {
    if (partner) {
      CopyObjectSettings(vip, other, partner, kCopyObjectAll);
      *partnerOut = other;
    } else {
      RemovePlayListEntry(vip, trackOf(vip, other, nullptr), other);
    }
  }
  if (mine) CopyObjectSettings(vip, mine, old, kCopyObjectAll);
  return mine;
}

}  // namespace

bool IsEffectCopyName(const char* fileName) {
  const std::string stem = stemOf(fileName);
  if (stem.size() >= 4 && endsWithNoCase(stem, "_FX")) return true;
  if (stem.size() >= 7 && endsWithNoCase(stem.substr(0, stem.size() - 3), "_FX")) return true;
  if (stem.size() >= 11 && endsWithNoCase(stem, "_FX_Stereo")) return true;
  if (stem.size() >= 9 && endsWithNoCase(stem, "_FX_Mono")) return true;
  return false;
}

void SetFileSystemTypeQuery(FileSystemTypeQuery query) { fsQuery = query; }

bool IsCdRomPath(const char* path) {
  if (!path || !*path) return false;
  char type[64] = "";
  const bool known =
      fsQuery ? fsQuery(path, type, sizeof type) : mountsFileSystemType(path, type, sizeof type);
  if (!known) return false;
  return strcasecmp(type, "iso9660") == 0 || strcasecmp(type, "udf") == 0 ||
         strcasecmp(type, "cdfs") == 0;
}

int BuildEffectCopyFileName(ProjektInfo* source, char* out, int number, int newCopy,
                            int intoVipFolder, ProjektInfo* vip, int code) {
  (void)newCopy;
  if (!out) return 0;
  out[0] = 0;
  if (!source) return 0;
  std::string folder = intoVipFolder && vip ? vip->pi_Path : source->pi_Path;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string name = withoutFxPart(stemOf(projectFile(source).c_str())) + "_FX";
  if (FxFileNameStamps && code != 255) {
    char shortName[32];
    GetEffectShortName(code, shortName);
    const EffectMarkerTime now = CurrentEffectMarkerTime();
    const char* language = LoadTextById(96, "");
    const bool german = language && (language[0] == 'D' || language[0] == 'd');
    const int first = german ? now.local.tm_mday : now.local.tm_mon + 1;
    const int second = german ? now.local.tm_mon + 1 : now.local.tm_mday;
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "_%s_%02d-%02d-%04d_%02d-%02d-%02d", shortName, first,
                  second, now.local.tm_year + 1900, now.local.tm_hour, now.local.tm_min,
                  now.local.tm_sec);
    name += stamp;
    // A second try within one second needs a number as well.
    if (number > 0) {
      char n[16];
      std::snprintf(n, sizeof n, "%03d", number);
      name += n;
    }
  } else if (number > 0 || FxFileNameNumbers) {
    int n = number;
    if (n <= 0) {
      n = 1;
      for (int i = 1; i <= 999; ++i) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%03d", i);
        if (!existsNoCase(folder + name + probe + ".WAV")) {
          n = i;
          break;
        }
      }
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", n);
    name += digits;
  }
  const std::string path = folder + name + ".WAV";
  if (path.size() >= static_cast<size_t>(kPathBytes)) return 0;
  std::snprintf(out, kPathBytes, "%s", path.c_str());
  return 1;
}

int ProcessVipObjects(VipEffectRun* run) {
  if (!run || !run->vip) return 0;
  ProjektInfo* vip = run->vip;
  const int code = run->code;
  const int copyCode = code == kEffectCodeFramework ? run->effectTypeId : code;
  const long double vipPeak = MeasuredPeakLevel;
  std::vector<PlayListEntry*> done;
  run->lengthFactor = lengthFactorOf(*run);

  std::vector<Item> items = objectsToProcess(vip, run->object);
  if (run->objectMode) {
    std::vector<Item> only;
    for (const Item& i : items)
      if (i.object == run->object) only.push_back(i);
    items = only;
  }
  for (const Item& item : items) {
    PlayListEntry* o = item.object;
    if (std::find(done.begin(), done.end(), o) != done.end()) continue;
    ProjektInfo* src = o->ple_Project;
    if (!src || src->pi_Kind != kProjektKindWave || !o->ple_Sample || !ProjectChannel(src, 0))
      continue;
    auto readerFlag = destructiveEffectHooks().readerNotWritable;
    const bool viaReader = readerFlag && readerFlag(src);
    if (code == 26 && !viaReader && !IsCdRomPath(projectFile(src).c_str())) continue;
    PlayListEntry* partner = FindPartnerChannelObject(vip, o);
    if (partner && !IsFirstChannelObject(o)) continue;  // processed with its partner
    if (partner) done.push_back(partner);

    const double speed = o->ple_RateFactor > 0 ? o->ple_RateFactor : 1.0;
    int64_t s = o->ple_SourceStart, e = o->ple_SourceEnd;
    if ((o->ple_Flags & 0x40) && o->ple_LoopEnd > o->ple_LoopStart) {
      e = o->ple_LoopEnd;
      if (o->ple_SourceStart >= o->ple_LoopStart) s = o->ple_LoopStart;
    }
    if (std::fabs(speed - 1.0) >= 1e-6) {
      s = static_cast<int64_t>(std::llround(s * speed));
      e = static_cast<int64_t>(std::llround(e * speed));
    }
    s = std::clamp<int64_t>(s, 0, src->pi_Length);
    e = std::clamp<int64_t>(e, s, src->pi_Length);
    if (e <= s) continue;
    src->pi_RangeInfo.ri_Left = s;
    src->pi_RangeInfo.ri_Right = e;
    if ((src->pi_Flags3 & kPiReadOnlyBits) && (src->pi_Flags3 & kPiMayReopen) &&
        ReopenProjectSampleFiles(src, 1, 0))
      src->pi_Flags3 &= ~kPiReadOnlyBits;
    const bool readOnly = src->pi_Flags3 & kPiReadOnlyBits;
    double factor = run->lengthFactor;

    // Normalize: the common peak of the VIP scale in the source's scale,
    // or this object's own peak.
    if (code == 28) {
      SampleInfo* first = ProjectChannel(src, 0);
      const long double largest = first->si_MaxValue > 0 ? first->si_MaxValue : 1.0L;
      MeasuredPeakLevel = run->separatePeaks ? PeakOfProjectRange(src, s, e, run->channelSelection)
                                             : vipPeak / 65535.0L * largest;
    }

    const PlayListEntry before = *o;
    const PlayListEntry partnerBefore = partner ? *partner : PlayListEntry{};
    PlayListEntry* target = o;
    ProjektInfo* holder = src;
    int64_t blockStart = s;
    int64_t block = e - s;

    if (!run->objectMode && !WantsEffectCopy(vip, copyCode) && !readOnly && !viaReader) {
      // In place in the source.
      DestructiveWriteFlag() = 1;
      ProcessEffectRange(src, src, run->effectData, o, code, run->effectTypeId, s, e, s, 0, 0,
                         &factor, kModeObjectInPlace, run->channelSelection, run->chain, 0);
      if (!KeepGoingFlag().load()) {
        run->cancelled = true;
        break;
      }
      MarkProcessedRange(src, o, s, e, copyCode);
      RedrawUsers(src);
      ++run->processed;
      continue;
    }

    block = static_cast<int64_t>(std::llround((e - s) * factor));
    const bool newCopy = !run->objectMode && !IsEffectCopyName(projectFile(src).c_str());
    // The sound file an object-mode VIP edits stays as it is until the VIP
    // is written back: its blocks go into a copy in the VIP's folder.
    const bool editedSoundFile = run->objectMode && src == GetLinkedWaveProject(vip);
    const bool forcedCopy =
        !newCopy && (viaReader || editedSoundFile || src->pi_Length + block >= kMaxProjectLength ||
                     code == 8 || code == 9);
    const bool append =
        !newCopy && !forcedCopy && !readOnly && roomFor(src->pi_Path, blockBytes(src, block));
    if (append) {
      const int64_t old = src->pi_Length;
      if (code != 38 && !SetProjectLength(src, old + block)) return 0;
      DestructiveWriteFlag() = 1;
      SourceUntouchedFlag() = 1;
      ProcessEffectRange(src, src, run->effectData, o, code, run->effectTypeId, s, e, old, 1, 0,
                         &factor, kModeCopyFile, run->channelSelection, run->chain, 0);
      SourceUntouchedFlag() = 0;
      if (!KeepGoingFlag().load()) {
        SetProjectLength(src, old);
        run->cancelled = true;
        break;
      }
      blockStart = old;
    } else {
      int64_t old = 0;
      bool ended = false;
      ProjektInfo* copy = copyProjectFor(vip, src, copyCode, forcedCopy, block, &old, &ended);
      if (ended) return 0;
      if (!copy) continue;  // this object stays as it was
      // The source names the range the copy was made from (only once a copy
      // exists, so a cancelled question leaves the source as it was).
      addFxOriginalRange(src, o);
      const uint32_t readOnlyBit = src->pi_Flags3 & kPiReadOnlyFiles;
      src->pi_Flags3 &= ~kPiReadOnlyFiles;
      DestructiveWriteFlag() = 1;
      SourceUntouchedFlag() = 1;
      if (EffectCopiesToNewProject(copyCode)) {
        CopyRangeAllChannels(src, copy, s, e - s, old, kTextCopyingProject);
        copy->pi_RangeInfo.ri_Left = old;
        copy->pi_RangeInfo.ri_Right = old + (e - s);
        if (KeepGoingFlag().load())
          ProcessEffectRange(copy, copy, run->effectData, o, code, run->effectTypeId, old,
                             old + (e - s), old, 0, 0, &factor, kModeCopyFile,
                             run->channelSelection, run->chain, 0);
      } else {
        ProcessEffectRange(copy, src, run->effectData, o, code, run->effectTypeId, s, e, old, 0, 0,
                           &factor, kModeCopyFile, run->channelSelection, run->chain, 0);
      }
      SourceUntouchedFlag() = 0;
      src->pi_Flags3 |= readOnlyBit;
      if (!KeepGoingFlag().load()) {
        if (old > 0) SetProjectLength(copy, old);
        run->cancelled = true;
        break;
      }
      WriteHeader(copy);
      PlayListEntry* partnerReplacement = nullptr;
      PlayListEntry* replacement =
          replaceObject(vip, o, item.trackIndex, copy, old, block, partner, &partnerReplacement);
      if (!replacement) continue;  // the object stays as it was
      if (partner) {
        RemovePlayListEntry(vip, trackOf(vip, partner, nullptr), partner);
        partner = partnerReplacement;
      }
      RemovePlayListEntry(vip, trackOf(vip, o, nullptr), o);
      target = replacement;
      holder = copy;
      blockStart = old;
    }

    // After processing: the object (and its partner) play the block.
    pointAtBlock(target, before, blockStart, block, factor);
    if (partner) pointAtBlock(partner, partnerBefore, blockStart, block, factor);
    const int64_t delta = target->ple_EndZeit - before.ple_EndZeit;
    DestructiveEffectHooks& h = destructiveEffectHooks();
    if (delta != 0 && h.objectsMayShift && h.objectsMayShift(vip) && h.shiftObjectsAfter) {
      SampleInfo* track = trackOf(vip, target, nullptr);
      h.shiftObjectsAfter(vip, track, before.ple_EndZeit, delta);
    }
    if (target->ple_EndZeit > vip->pi_Length) SetProjectLengthChecked(vip, target->ple_EndZeit, 0);
    if (run->objectMode && delta < 0 && vip->pi_Length + delta > 0)
      SetProjectLengthChecked(vip, vip->pi_Length + delta, 0);
    if (run->objectMode && std::fabs(factor - 1.0) >= 1e-6) {
      RangeInfo& r = vip->pi_RangeInfo;
      const int64_t left = std::min(r.ri_Left, r.ri_Right), right = std::max(r.ri_Left, r.ri_Right);
      r.ri_Left = left;
      r.ri_Right = left + static_cast<int64_t>(std::llround((right - left) * factor));
    }
    holder->pi_RangeInfo.ri_Left = blockStart;
    holder->pi_RangeInfo.ri_Right = blockStart + block;
    MarkProcessedRange(holder, target, blockStart, blockStart + block, copyCode);
    if (run->rememberedSpeed > 0) target->ple_RateFactor = run->rememberedSpeed;
    ++holder->pi_Changes;
    RedrawUsers(holder);
    ++run->processed;
  }
  MeasuredPeakLevel = vipPeak;
  if (run->processed) PaintTracks(vip);
  return 1;
}

// --- Room simulation into surround objects ----------------------------------------

RoomSimSurroundHooks& roomSimSurroundHooks() {
  static RoomSimSurroundHooks hooks;
  return hooks;
}

namespace {

PlayListEntry* firstSelectedInTrackOrder(ProjektInfo* vip, int* trackIndex) {
  int i = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t), ++i) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (IsSelectedObject(e)) {
        *trackIndex = i;
        return e;
      }
    }
  }
  return nullptr;
}

// The object's source range (loop-aware), in the wave's positions.
void waveRangeOf(const PlayListEntry* o, int64_t* s, int64_t* e) {
  *s = o->ple_SourceStart;
  *e = o->ple_SourceEnd;
  if ((o->ple_Flags & 0x40) && o->ple_LoopEnd > o->ple_LoopStart) {
    *e = o->ple_LoopEnd;
    if (o->ple_SourceStart >= o->ple_LoopStart) *s = o->ple_LoopStart;
  }
  const double speed = o->ple_RateFactor > 0 ? o->ple_RateFactor : 1.0;
  if (std::fabs(speed - 1.0) >= 1e-6) {
    *s = static_cast<int64_t>(std::llround(*s * speed));
    *e = static_cast<int64_t>(std::llround(*e * speed));
  }
}

// One pass of the room simulator over [s, e) of the holder, written behind
// its end. False on a refusal or a cancel (the old length is back).
bool renderPass(ProjektInfo* holder, void* data, IAudioEffect* chain, int64_t s, int64_t e,
                int64_t* blockStart) {
  const int64_t old = holder->pi_Length;
  if (!SetProjectLength(holder, old + (e - s))) return false;
  const int code = chain ? kEffectCodeFramework : 30;
  DestructiveWriteFlag() = 1;
  SourceUntouchedFlag() = 1;
  double factor = 1.0;
  if (EffectEngineAvailable(code, chain ? 30 : 0) && (code == 30 || chain))
    ProcessEffectRange(holder, holder, data, nullptr, code, chain ? 30 : 0, s, e, old, 1, 0,
                       &factor, kModeCopyFile, 0, chain, 0);
  else
    CopyRangeAllChannels(holder, holder, s, e - s, old, kTextCopyingProject);  // least pass
  SourceUntouchedFlag() = 0;
  DestructiveWriteFlag() = 0;
  if (!KeepGoingFlag().load()) {
    SetProjectLength(holder, old);
    return false;
  }
  *blockStart = old;
  return true;
}

}  // namespace

int RunRoomSimSurround(ProjektInfo* vip, void* effectData, int64_t start, int64_t end,
                       IAudioEffect* chain) {
  if (!vip || !effectData) return 0;
  // Mono material is made stereo first; MonoToStereo proposes its own name.
  int index = 0;
  PlayListEntry* o = firstSelectedInTrackOrder(vip, &index);
  if (o && o->ple_Project) {
    SampleInfo* first = ProjectChannel(o->ple_Project, 0);
    if (first && first->si_Channels != 2 && o->ple_Project->pi_Mode == 1 &&
        !MonoToStereo(vip, start, end, 1, nullptr, nullptr))
      return 0;
  }
  return RenderRoomSimSurroundObjects(vip, effectData, chain) ? 1 : 0;
}

int RenderRoomSimSurroundObjects(ProjektInfo* vip, void* effectData, IAudioEffect* chain) {
  if (!vip) return 0;
  int trackIndex = 0;
  PlayListEntry* o = firstSelectedInTrackOrder(vip, &trackIndex);
  if (!o || !o->ple_Project || o->ple_Project->pi_Kind != kProjektKindWave) return 0;
  ProjektInfo* src = o->ple_Project;
  // Two channel files would need a pair of objects per signal.
  if (src->pi_Mode != 1 || !ProjectChannel(src, 0)) return 0;
  const RoomSimSurroundHooks& h = roomSimSurroundHooks();
  const auto pass = [&](int p) {
    return h.passData ? h.passData(effectData, p, chain) : effectData;
  };
  if (!pass(0) || !pass(1)) return 0;

  // The work file: the source itself when it is already a processed copy
  // that may be written, else a copy.
  ProjektInfo* holder = src;
  PlayListEntry* front = o;
  if (!IsEffectCopyName(projectFile(src).c_str()) || (src->pi_Flags3 & kPiReadOnlyBits)) {
    int64_t s = 0, e = 0;
    waveRangeOf(o, &s, &e);
    int64_t old = 0;
    bool ended = false;
    ProjektInfo* copy = copyProjectFor(vip, src, 30, false, e - s, &old, &ended);
    if (!copy) return 0;
    CopyRangeAllChannels(src, copy, s, e - s, old, kTextCopyingProject);
    if (!KeepGoingFlag().load()) {
      if (old > 0) SetProjectLength(copy, old);
      KeepGoingFlag() = 1;
      return 0;
    }
    PlayListEntry* unused = nullptr;
    const PlayListEntry before = *o;
    PlayListEntry* e2 = replaceObject(vip, o, trackIndex, copy, old, e - s, nullptr, &unused);
    if (!e2) return 0;
    RemovePlayListEntry(vip, trackOf(vip, o, nullptr), o);
    pointAtBlock(e2, before, old, e - s, 1.0);
    holder = copy;
    front = e2;
  }

  // The rear object: a second object of the work file on the next track.
  int64_t s = 0, e = 0;
  waveRangeOf(front, &s, &e);
  if (SysBase) SysBase->sb_CurrentProjekt = holder;
  holder->pi_RangeInfo.ri_Left = s;
  holder->pi_RangeInfo.ri_Right = e;
  PlayListEntry* rear =
      InsertWaveProjectObject(vip, front->ple_StartZeit, trackIndex + 1, 0, 0, 0, front->ple_Name,
                              0, nullptr, 1, 0, kInsertNoDefaultFades);
  if (!rear) return 0;
  CopyObjectSettings(vip, rear, front, kCopyObjectAll);
  rear->ple_Flags &= ~kPleSelected;

  for (int p = 0; p < 2; ++p) {
    PlayListEntry* target = p == 0 ? front : rear;
    void* data = pass(p);
    if (!data) return 0;
    waveRangeOf(target, &s, &e);
    holder->pi_RangeInfo.ri_Left = s;
    holder->pi_RangeInfo.ri_Right = e;
    int64_t block = 0;
    if (!renderPass(holder, data, chain, s, e, &block)) {
      KeepGoingFlag() = 1;
      return 0;
    }
    const PlayListEntry before = *target;
    pointAtBlock(target, before, block, e - s, 1.0);
    holder->pi_RangeInfo.ri_Left = block;
    holder->pi_RangeInfo.ri_Right = block + (e - s);
    MarkProcessedRange(holder, target, block, block + (e - s), 30);
    RedrawUsers(holder);
  }
  ++holder->pi_Changes;
  CreateUndoProjekt(vip, static_cast<int>(kTextRoomSimulator), 0, 0, nullptr);
  PaintTracks(vip);
  if (TwoReqId(kTextSurroundObjectsAdded, kTextGoOn, kTextNoChange, nullptr, 0) &&
      h.assignFrontRearTracks)
    h.assignFrontRearTracks(vip, trackIndex, trackIndex + 1, 0);
  return 1;
}

#include "formats/SampleLookup.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FailureReport.h"
#include "core/FileNames.h"
#include "core/FileOperations.h"
#include "core/FileRequester.h"
#include "core/FolderHelpers.h"
#include "core/PageCache.h"
#include "core/PathTable.h"
#include "core/ProgramState.h"
#include "core/Lists.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleFileIO.h"
#include "core/SystemBase.h"
#include "DSP/DspServices.h"
#include "core/Texts.h"
#include "formats/AudioInterfaces.h"
#include "formats/FileKinds.h"
#include "engine/EngineServices.h"
#include "engine/PlayUnit.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

namespace {

ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

std::string extensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

std::string withExtension(const std::string& name, const char* ext) {
  const std::string e = extensionOf(name);
  return name.substr(0, name.size() - e.size()) + ext;
}

std::string titleOf(const std::string& name) {
  std::string base = fs::path(name).filename().string();
  return base.substr(0, base.size() - extensionOf(base).size());
}

bool endsWithCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The stored name a wave project is compared under (see FindSampleInfoByFile).
std::string comparableName(ProjektInfo* p) {
  std::string name = p->pi_Name;
  if (endsWithCase(name, ".wav") && !(p->pi_Flags & kSiRam)) name = withExtension(name, ".HDP");
  if (p->pi_Flags & kSfAiff) name = withExtension(name, ".aif");
  if (p->pi_Flags & kSfOgg) name = withExtension(name, ".ogg");
  if (p->pi_Flags & kSfFlac) name = withExtension(name, ".flac");
  return name;
}

bool passesOptions(ProjektInfo* p, unsigned options) {
  if ((options & kLookupReaderOnly) && !(p->pi_Flags & kSfReader)) return false;
  if ((options & kLookupHdOnly) && (!(p->pi_Flags & 0x10) || (p->pi_Flags2 & 0x8000000)))
    return false;
  return true;
}

ProjektInfo* searchWave(const std::string& name, const std::string& folder,
                        const std::string& fullPath, unsigned options) {
  if (!SysBase) return nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    ProjektInfo* p = asProject(n);
    if (!passesOptions(p, options)) continue;
    if (strcasecmp(comparableName(p).c_str(), name.c_str()) == 0 ||
        strcasecmp(p->pi_Name, name.c_str()) == 0) {
      const std::string own = withSlash(p->pi_Path);
      std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s", own.c_str());
      if (folder.empty() || strcasecmp(own.c_str(), folder.c_str()) == 0) return p;
    }
    if (!fullPath.empty()) {
      const char* a = GetProjectFilePath(p, 0);
      if (a && strcasecmp(a, fullPath.c_str()) == 0) return p;
      if (p->pi_Flags & 0x40000) {
        const char* b = GetProjectFilePath(p, 1);
        if (b && strcasecmp(b, fullPath.c_str()) == 0) return p;
      }
    }
  }
  return nullptr;
}

ProjektInfo* searchVip(const std::string& name, const std::string& folder) {
  if (!SysBase) return nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n)) {
    ProjektInfo* p = asProject(n);
    if (strcasecmp(p->pi_Name, name.c_str()) != 0) continue;
    const std::string own = withSlash(p->pi_Path);
    if (folder.empty() || strcasecmp(own.c_str(), folder.c_str()) == 0) return p;
  }
  return nullptr;
}

ProjektInfo* findByName(ListHead* list, const char* name, bool titleToo) {
  if (!SysBase) return nullptr;
  for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
    ProjektInfo* p = asProject(n);
    if (std::strcmp(p->pi_Name, name) == 0) return p;
    if (titleToo && titleOf(p->pi_Name) == name) return p;
  }
  return nullptr;
}

// The files in path's folder whose names equal path's name without regard
// to case (the exact name first).
std::vector<fs::path> anyCase(const fs::path& path) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) out.push_back(path);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string want = path.filename().string();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string have = it->path().filename().string();
    if (have != want && strcasecmp(have.c_str(), want.c_str()) == 0 && it->is_regular_file(ec))
      out.push_back(it->path());
  }
  return out;
}

bool existsAnyCase(const fs::path& p) { return !anyCase(p).empty(); }

// Deletes every case variant; true when at least one went (or none was there
// and `required` is false).
bool deleteAnyCase(const fs::path& p, int toRecycleBin, bool required) {
  const std::vector<fs::path> found = anyCase(p);
  if (found.empty()) return !required;
  bool ok = true;
  for (const fs::path& f : found)
    if (!MyDeleteFile(f.c_str(), 0, toRecycleBin)) ok = false;
  return ok;
}

std::string withFlagsExt(const std::string& path, uint32_t flags, bool overview) {
  char buf[kPathBytes];
  std::snprintf(buf, sizeof buf, "%s", path.c_str());
  if (overview)
    SetOverviewExtByFlags(buf, flags, nullptr);
  else
    SetProjectExtByFlags(buf, flags);
  return buf;
}

// The overview file in either layout: the program writes ".H0" or, for
// min/max pairs, ".H2" (and the reader sources' stems likewise).
void deleteOverviews(const std::string& path, uint32_t flags, int toRecycleBin) {
  std::string ov = withFlagsExt(path, flags, true);
  deleteAnyCase(ov, toRecycleBin, false);
  char& last = ov.back();
  last = last == '2' ? '0' : '2';
  deleteAnyCase(ov, toRecycleBin, false);
}

void deleteSplitParts(const std::string& path, int toRecycleBin) {
  for (int part = 1; part <= 16; ++part) {
    char partPath[kPathBytes], ext[8];
    MakeLargeWavePartName(path.c_str(), part, partPath, ext);
    if (!existsAnyCase(partPath)) break;
    deleteAnyCase(partPath, toRecycleBin, false);
  }
}

// The channel count and the storage flags of an HD wave project file.
void hdProjectFacts(const char* path, int kind, int* channels, uint32_t* flags) {
  if (kind == kFileKindHdWaveFile) {
    *channels = static_cast<int>(PeekProjectFileHeader(path, 1));
    *flags = static_cast<uint32_t>(PeekProjectFileHeader(path, 2));
  } else {
    *channels = CheckFileInfo.channels;
    *flags = CheckFileInfo.formatFlags;
  }
  if (*channels < 1 || *channels > 64) *channels = 1;
}

void deleteHdOverviews(const std::string& path, int channels, uint32_t flags, int toRecycleBin) {
  for (int n = 0; n < channels; ++n)
    for (int index : {n, n + 2}) {
      char ov[kPathBytes];
      std::snprintf(ov, sizeof ov, "%s", path.c_str());
      if (BuildOverviewFileNameFromPath(ov, flags, index)) deleteAnyCase(ov, toRecycleBin, false);
    }
}

// The size of the file at path (any case of its name), -1 when missing.
int64_t fileSizeAnyCase(const fs::path& path) {
  const std::vector<fs::path> found = anyCase(path);
  std::error_code ec;
  const uintmax_t size = found.empty() ? 0 : fs::file_size(found.front(), ec);
  return found.empty() || ec ? -1 : static_cast<int64_t>(size);
}

// The lookup's last resort: the sought file is opened. A project file that
// is missing or holds no more than a header's 44 bytes stands for the wave
// file beside it, which is opened instead when it holds more.
ProjektInfo* openSoughtFile(std::string path) {
  if (!sampleLookupHooks().openFileByType) return nullptr;
  const int64_t size = fileSizeAnyCase(path);
  if (size < 45 && strcasecmp(extensionOf(path).c_str(), ".HDP") == 0) {
    path = withExtension(path, ".wav");
    if (fileSizeAnyCase(path) <= 44) return nullptr;
  } else if (size < 0) {
    return nullptr;
  }
  const std::vector<fs::path> found = anyCase(path);
  if (found.empty()) return nullptr;
  return sampleLookupHooks().openFileByType(found.front().c_str(), 0x40000);
}

}  // namespace

ProjektInfo* FindSampleInfoByFile(const char* fileName, int searchFlags, unsigned options,
                                  const char* folderOrPath) {
  std::string name, folder, fullPath;
  if (fileName && *fileName) {
    // Projects are matched by file name; a folder written into the name (in
    // either separator) is not part of it.
    name = fileName;
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    if (folderOrPath && *folderOrPath) folder = withSlash(folderOrPath);
  } else if (folderOrPath && *folderOrPath) {
    fullPath = folderOrPath;
    const fs::path p(fullPath);
    name = p.filename().string();
    folder = p.has_parent_path() ? withSlash(p.parent_path().string()) : std::string();
  } else {
    return nullptr;
  }
  if ((searchFlags & kSearchWaveProjects) && !(options & kLookupNoWave)) {
    static const char* kCompanions[][2] = {
        {".HMP", ".mp3"}, {".HAP", ".aif"}, {".HGP", ".ogg"}, {".HPP", ".MPG"}, {".HFP", ".flac"}};
    std::string sought = name;
    for (auto& c : kCompanions)
      if (strcasecmp(extensionOf(sought).c_str(), c[0]) == 0) sought = withExtension(sought, c[1]);
    if (ProjektInfo* p = searchWave(sought, folder, fullPath, options)) return p;
    if (endsWithCase(sought, ".wav"))
      if (ProjektInfo* p = searchWave(withExtension(sought, ".HDP"), folder, "", options)) return p;
    if ((options & kLookupOpenFile) && !folder.empty())
      if (ProjektInfo* p = openSoughtFile(folder + sought)) return p;
  }
  if (searchFlags & kSearchVips) return searchVip(name, folder);
  return nullptr;
}

int ProjectUsesSampleInSelectedObject(ProjektInfo* vip, ProjektInfo* wave) {
  if (!vip || !wave) return 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&asSample(t)->si_Objects); o; o = ListNext(o)) {
      auto* e = reinterpret_cast<PlayListEntry*>(o);
      if (e->ple_Kind == kEntryObject && e->ple_Project == wave && (e->ple_Flags & 1)) return 1;
    }
  return 0;
}

int RedrawProjectsUsingSample(ProjektInfo* wave, int countChange) {
  if (!wave || wave->pi_Kind != kProjektKindWave || !SysBase) return 0;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n)) {
    ProjektInfo* vip = asProject(n);
    if (!ProjectUsesSample(vip, wave)) continue;
    if (sampleLookupHooks().paintProjectTracks) sampleLookupHooks().paintProjectTracks(vip);
    if (countChange) MarkProjectModified(vip);
  }
  return 1;
}

int MakeUniqueProjectFileName(const char* folder, char* name, int searchFlags) {
  if (!name || !*name) return 0;
  const std::string f = folder ? folder : "";
  auto taken = [&](const std::string& n) {
    return FindSampleInfoByFile(n.c_str(), searchFlags, 0, f.empty() ? nullptr : f.c_str());
  };
  if (!taken(name)) return 0;
  const std::string ext = extensionOf(name);
  const std::string base = std::string(name).substr(0, std::strlen(name) - ext.size());
  for (int n = 1; n < 100000; ++n) {
    const std::string candidate = base + std::to_string(n) + ext;
    if (!taken(candidate) && candidate.size() < kPathBytes) {
      std::snprintf(name, kPathBytes, "%s", candidate.c_str());
      return 1;
    }
  }
  return 1;
}

ProjektInfo* FindClipboardSample(int kind) {
  if (!SysBase) return nullptr;
  if (kind == 1) return findByName(&SysBase->sb_Projekts, "Clip", true);
  if (kind == 2) return findByName(&SysBase->sb_PLProjekts, "VirtClip", true);
  return nullptr;
}

int IsClipboardSample(ProjektInfo* p) {
  if (!p) return 0;
  const char* want = p->pi_Kind == kProjektKindWave  ? "Clip"
                     : p->pi_Kind == kProjektKindVip ? "VirtClip"
                                                     : nullptr;
  if (!want) return 0;
  return std::strcmp(p->pi_Name, want) == 0 || titleOf(p->pi_Name) == want ? 1 : 0;
}

ProjektInfo* GetPreviewProject() {
  return SysBase ? findByName(&SysBase->sb_Projekts, "Preview", true) : nullptr;
}

const char* GetNoiseSampleName(unsigned flags) {
  if (flags & 1) return "NoiseSampleExtern";
  if (flags & 8) return "NoiseSampleWizard";
  return "NoiseSampleIntern";
}

ProjektInfo* FindNoiseSampleProject(unsigned flags) {
  return SysBase ? findByName(&SysBase->sb_Projekts, GetNoiseSampleName(flags), true) : nullptr;
}

ProjektInfo* FindExternalNoiseSample() {
  if (!SysBase) return nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
    if (strcasecmp(titleOf(asProject(n)->pi_Name).c_str(), "NoiseSampleExtern") == 0)
      return asProject(n);
  return nullptr;
}

SampleLookupHooks& sampleLookupHooks() {
  static SampleLookupHooks hooks;
  return hooks;
}

int CloseAuxiliaryProject(ProjektInfo* project) {
  if (!project) return 0;
  if (project == GetPlayOrActiveProject() && sampleLookupHooks().mixerProject)
    SetPlayProject(sampleLookupHooks().mixerProject());
  return CloseProject(project, 0);
}

namespace {

constexpr uint32_t kFormatFlagBits = 0x3FFF;
constexpr uint32_t kRequestVirtualClip = 0x100;
constexpr uint32_t kRequestNoProjectId = 0x80;
constexpr uint32_t kLayoutBits = kSiMono | kSiStereo;
constexpr uint32_t kRequestMixerLast = 8;
constexpr uint32_t kOptionNoMixerLast = 0x400;

int trackCountOf(ProjektInfo* p) {
  int count = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) ++count;
  return count;
}

SampleInfo* firstSample(ProjektInfo* p) { return asSample(ListFirst(&p->pi_Samples)); }

ListHead* listOfKind(int kind) {
  return kind == kProjektKindVip ? &SysBase->sb_PLProjekts : &SysBase->sb_Projekts;
}

// The request every working project starts from: the source's kind,
// tracks, rate, tempo and bits, and the length.
NewProjektParams requestFrom(ProjektInfo* source, int64_t length) {
  NewProjektParams r;
  r.np_Kind = source->pi_Kind;
  r.np_Tracks = trackCountOf(source);
  r.np_SampleRate = source->pi_SampleRate;
  r.np_Tempo = source->pi_Tempo;
  r.np_TicksPerQuarter = source->pi_TicksPerQuarter;
  r.np_Length = length < 0 ? 0 : length;
  if (SampleInfo* first = firstSample(source)) r.np_Bits = first->si_Bits;
  return r;
}

// What every working project takes over from its source once it exists.
void adoptSourceView(ProjektInfo* p, ProjektInfo* source, int64_t length) {
  p->pi_Displays = 1;
  for (int d = 0; d < 3; ++d) {
    p->pi_VisibleStartChannels[d] = source->pi_VisibleStartChannels[d];
    p->pi_VisibleEndChannels[d] = source->pi_VisibleEndChannels[d];
    p->pi_DisplayScale[d] = source->pi_DisplayScale[d];
  }
  p->pi_OptionSet = source->pi_OptionSet;
  p->pi_SampleRate = source->pi_SampleRate;
  p->pi_CurrentDisplay = 0;
  if (sampleLookupHooks().resetProjectView) sampleLookupHooks().resetProjectView(p);
  MarkBlocksInRangeForProject(p, 0, length);
}

// Closes the open project that stands in the way of a new one; false (with
// message 21398) when it stays open.
bool closeInTheWay(ProjektInfo* old, int flag) {
  if (!old) return true;
  if (flag)
    CloseProject(old, flag);
  else
    CloseAuxiliaryProject(old);
  if (!IsProjectLoaded(old)) return true;
  MessageBoxText(LoadTextById(21398, "Altes Clip kann nicht geschlossen werden!"), kMbOk);
  return false;
}

}  // namespace

int ClipStorageSetting = 0;

ProjektInfo* CreateClipboardProject(ProjektInfo* source, int64_t length, int trackCount) {
  if (!source || !SysBase) return nullptr;
  const bool vip = source->pi_Kind == kProjektKindVip;
  if (!vip && source->pi_Kind != kProjektKindWave) return nullptr;
  // A virtual clipboard replaced by one of the same shape keeps its
  // position pair.
  bool keepPositions = false;
  int64_t keptPositions[2] = {};
  if (ProjektInfo* old = FindClipboardSample(vip ? 2 : 1)) {
    std::snprintf(LastFileBuffer(), kPathBytes, "%s%s", withSlash(old->pi_Path).c_str(),
                  old->pi_Name);
    if (vip && trackCountOf(source) == trackCount && source->pi_SampleRate == old->pi_SampleRate) {
      keepPositions = true;
      keptPositions[0] = old->pi_SecondRange[0];
      keptPositions[1] = old->pi_SecondRange[1];
    }
    if (!closeInTheWay(old, 1)) return nullptr;
  }
  NewProjektParams r = requestFrom(source, length);
  std::string folder;
  const int storage = ClipStorageSetting;
  if (vip) {
    r.np_Name = "VirtClip";
    folder = GetPathByIdStatic(37);
    r.np_Options |= kRequestVirtualClip;
    if (keepPositions) r.np_Options |= kRequestNoProjectId;
    if (trackCount > 0) r.np_Tracks = trackCount;
  } else {
    r.np_Name = "Clip";
    SampleInfo* first = firstSample(source);
    const uint32_t format = first ? first->si_Flags & kFormatFlagBits : 0;
    if (storage == 1 || storage == 2) {
      // Another storage kind; the channel layout stays the source's, so the
      // copied frames fit.
      r.np_SampleFlags = (storage == 1 ? kStorageNewFile : kStorageRam) | (format & kLayoutBits);
      folder = GetPathByIdStatic(21);
    } else {
      r.np_SampleFlags = format;
      folder = GetTempFilesFolder();
    }
  }
  if (!(GetProgramOptionWord() & kOptionNoMixerLast)) r.np_Options |= kRequestMixerLast;
  if (r.np_SampleFlags & kSiDisk) CreateDirectoryPath(folder.c_str());
  r.np_Folder = folder.c_str();
  ProjektInfo* clip = GlobalNewProjekt(&r);
  if (!clip && !vip && storage == 2) {
    // No room in memory: the clipboard goes to disk in the same folder.
    r.np_SampleFlags = kStorageNewFile | (r.np_SampleFlags & kLayoutBits);
    CreateDirectoryPath(folder.c_str());
    clip = GlobalNewProjekt(&r);
  }
  if (!clip) return nullptr;
  clip->pi_Flags3 |= kPiFlags3ClipMark;
  clip->pi_Flags2 &= ~kPiFlags2BatchModeBits;
  if (vip) {
    clip->pi_Options = source->pi_Options;
    if (keepPositions) {
      clip->pi_SecondRange[0] = keptPositions[0];
      clip->pi_SecondRange[1] = keptPositions[1];
    }
  }
  adoptSourceView(clip, source, r.np_Length);
  return clip;
}

namespace {

ProjektInfo* createNamedWorkingProject(ProjektInfo* source, int64_t length, const char* name,
                                       const std::string& folder) {
  NewProjektParams r = requestFrom(source, length);
  if (SampleInfo* first = firstSample(source)) r.np_SampleFlags = first->si_Flags & kFormatFlagBits;
  r.np_Name = name;
  if (r.np_SampleFlags & kSiDisk) CreateDirectoryPath(folder.c_str());
  r.np_Folder = folder.c_str();
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) return nullptr;
  adoptSourceView(p, source, r.np_Length);
  return p;
}

}  // namespace

ProjektInfo* CreatePreviewProject(ProjektInfo* source, int length) {
  if (!source || !SysBase) return nullptr;
  if (!closeInTheWay(findByName(listOfKind(source->pi_Kind), "Preview", true), 0)) return nullptr;
  return createNamedWorkingProject(source, length, "Preview", GetTempFilesFolder());
}

ProjektInfo* CreateNoiseSampleProject(ProjektInfo* source, int length, unsigned flags) {
  if (!source || !SysBase) return nullptr;
  const char* name = GetNoiseSampleName(flags);
  if (!closeInTheWay(findByName(listOfKind(source->pi_Kind), name, true), 0)) return nullptr;
  std::string folder;
  if (flags & (1 | 4)) {
    folder = withSlash(GetPathByIdStatic(81)) + "NoisePrintSamples/TEMP/";
    if (!CreateDirectoryPath(folder.c_str())) {
      MessageBoxText("Couldn't create necessary directory.", kMbOk | kMbIconWarning);
      return nullptr;
    }
  } else {
    folder = withSlash(source->pi_Path);
  }
  return createNamedWorkingProject(source, length, name, folder);
}

int DeleteSoundFileAndCompanions(const char* path, int toRecycleBin, int numberedVariants) {
  if (!path || !*path) return 0;
  HMMIO file = MyMmioOpen(path, MMIO_READ, 0);
  if (!file) return 0;
  int kind = kFileKindWave;
  if (!endsWithCase(path, ".wav")) {
    CheckFileInfo = {};
    kind = CheckFile(&file, path, 0, 1);
  }
  if (file) MyMmioClose(file);
  const std::string p = path;
  if (kind == kFileKindLegacyHdWave || kind == kFileKindHdWaveFile) {
    int channels = 1;
    uint32_t flags = 0;
    hdProjectFacts(path, kind, &channels, &flags);
    for (int n = 0; n < channels; ++n) {
      char channelFile[kPathBytes];
      std::snprintf(channelFile, sizeof channelFile, "%s", path);
      if (!BuildChannelFileNameFromPath(channelFile, flags, channels, n, flags)) return 0;
      if (!deleteAnyCase(channelFile, toRecycleBin, true)) return 0;
      deleteSplitParts(channelFile, toRecycleBin);
    }
    deleteHdOverviews(p, channels, flags, toRecycleBin);
    return deleteAnyCase(p, toRecycleBin, true) ? 1 : 0;
  }
  const uint32_t flags = GetFormatFlagsFromExt(path);
  deleteAnyCase(p, toRecycleBin, false);
  deleteAnyCase(withFlagsExt(p, flags, false), toRecycleBin, false);
  deleteOverviews(p, flags, toRecycleBin);
  if (kind == kFileKindWave) deleteSplitParts(p, toRecycleBin);
  if (numberedVariants) {
    const std::string ext = extensionOf(p);
    const std::string base = p.substr(0, p.size() - ext.size());
    for (int n = 0; n <= 9; ++n) {
      const std::string variant = base + std::to_string(n) + ext;
      deleteAnyCase(withFlagsExt(variant, flags, false), toRecycleBin, false);
      deleteOverviews(variant, flags, toRecycleBin);
    }
  }
  return 1;
}

int DeleteHdWaveProjectFiles(const char* projectPath) {
  if (!projectPath || !*projectPath) return 0;
  HMMIO file = MyMmioOpen(projectPath, MMIO_READ, 0);
  if (!file) return 0;
  CheckFileInfo = {};
  const int kind = CheckFile(&file, projectPath, 0, 1);
  if (file) MyMmioClose(file);
  if (kind != kFileKindLegacyHdWave && kind != kFileKindHdWaveFile) {
    MessageBoxText(LoadTextById(21259, "Das ist kein HD-Wave-Projekt!"), kMbOk);
    return 1;
  }
  int channels = 1;
  uint32_t flags = 0;
  hdProjectFacts(projectPath, kind, &channels, &flags);
  deleteHdOverviews(projectPath, channels, flags, 0);
  return MyDeleteFile(projectPath, 1, 0) ? 1 : 0;
}

int CloseProjectAndDeleteTempFiles(ProjektInfo* project) {
  if (!project) return 0;
  if (project->pi_Kind == kProjektKindWave && (project->pi_Flags & kSiDisk)) {
    char path[kPathBytes];
    JoinPath(project->pi_Path, project->pi_Name, path);
    CloseProject(project, 0);
    return DeleteSoundFileAndCompanions(path, 0, 0);
  }
  return CloseProject(project, 1);
}

int DeleteWaveProjectChannelFiles(ProjektInfo* wave, int index) {
  if (!wave || wave->pi_Kind != kProjektKindWave || !(wave->pi_Flags & kSiDisk)) return 0;
  int channels = 0;
  for (ListNode* n = ListFirst(&wave->pi_Samples); n; n = ListNext(n)) ++channels;
  char channelFile[kPathBytes], overview[kPathBytes];
  if (BuildChannelFileName(channelFile, wave->pi_Path, wave->pi_Name, wave->pi_Flags, channels,
                           index, nullptr, nullptr))
    deleteAnyCase(channelFile, 0, false);
  if (BuildOverviewFileName(overview, wave->pi_Path, wave->pi_Name, wave->pi_Flags, index))
    deleteAnyCase(overview, 0, false);
  return 1;
}

int FindSampleInfoNum(ProjektInfo* project, SampleInfo* sample) {
  int index = 0;
  if (project)
    for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n), ++index)
      if (asSample(n) == sample) return index;
  ReportInternalFailure("No SI in FindSampleInfoNum", "GAD", __LINE__, nullptr);
  return -1;
}

void InstallSampleLookupHooks() {
  SetSoundFileDeletion(DeleteSoundFileAndCompanions);
  // The DSP code finds the open project of a sound file through this lookup.
  dspServices().findSampleInfoByFile = &FindSampleInfoByFile;
}

#include "core/FileNames.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/ProjectFileNames.h"

namespace {

char g_lastFile[kPathBytes];
char g_folderOfPath[kPathBytes];

struct PathParts {
  std::string drive, folder, name, extension;
};

PathParts splitParts(std::string_view path) {
  PathParts p;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    p.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  const size_t slash = path.rfind('/');
  std::string_view file = path;
  if (slash != std::string_view::npos) {
    p.folder = std::string(path.substr(0, slash + 1));
    file = path.substr(slash + 1);
  }
  // A leading dot names a hidden file, not an extension.
  const size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    p.name = std::string(file.substr(0, dot));
    p.extension = std::string(file.substr(dot));
  } else {
    p.name = std::string(file);
  }
  return p;
}

void put(char* out, const std::string& text) {
  if (out) std::snprintf(out, kPathBytes, "%s", text.c_str());
}

// Writes text into path when it fits; a longer result leaves path alone.
bool putIfFits(char* path, const std::string& text) {
  if (text.size() >= static_cast<size_t>(kPathBytes)) return false;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return true;
}

bool extIs(const std::string& ext, const char* want) { return strcasecmp(ext.c_str(), want) == 0; }

bool extIn(const std::string& ext, std::initializer_list<const char*> list) {
  for (const char* e : list) {
    if (extIs(ext, e)) return true;
  }
  return false;
}

bool overviewHasTwoValues(const ProjektInfo* project) {
  if (!project) return true;
  const ListNode* first = ListFirst(const_cast<ListHead*>(&project->pi_Samples));
  if (!first) return true;
  return (reinterpret_cast<const SampleInfo*>(first)->si_State & kSiStateOverviewMinMax) != 0;
}

}  // namespace

char* LastFileBuffer() { return g_lastFile; }

void SetFileExtension(char* path, const char* extension, int force) {
  if (!path || !extension) return;
  PathParts p = splitParts(path);
  if (!force && !p.extension.empty()) return;
  std::string ext = extension;
  if (!ext.empty() && ext[0] != '.') ext.insert(0, ".");
  putIfFits(path, p.drive + p.folder + p.name + ext);
}

#define CORVADYNE_SET_EXT(fn, ext) \
  void fn(char* path, int force) { SetFileExtension(path, ext, force); }
CORVADYNE_SET_EXT(SetExtHDP, ".HDP")
CORVADYNE_SET_EXT(SetExtRAP, ".rap")
CORVADYNE_SET_EXT(SetExtWAV, ".wav")
CORVADYNE_SET_EXT(SetExtMP3, ".mp3")
CORVADYNE_SET_EXT(SetExtWMA, ".wma")
CORVADYNE_SET_EXT(SetExtAIF, ".aif")
CORVADYNE_SET_EXT(SetExtOGG, ".ogg")
CORVADYNE_SET_EXT(SetExtMID, ".MID")
CORVADYNE_SET_EXT(SetExtVIP, ".VIP")
CORVADYNE_SET_EXT(SetExtASC, ".ASC")
CORVADYNE_SET_EXT(SetExtCOR, ".COR")
CORVADYNE_SET_EXT(SetExtDMP, ".DMP")
CORVADYNE_SET_EXT(SetExtTCX, ".TCX")
CORVADYNE_SET_EXT(SetExtTOC, ".TOC")
CORVADYNE_SET_EXT(SetExtMPG, ".MPG")
CORVADYNE_SET_EXT(SetExtAVI, ".AVI")
CORVADYNE_SET_EXT(SetExtOBJ, ".OBJ")
CORVADYNE_SET_EXT(SetExtEDL, ".EDL")
CORVADYNE_SET_EXT(SetExtMIX, ".MIX")
#undef CORVADYNE_SET_EXT

void SetProjectExtByFlags(char* path, uint32_t flags) {
  const char* ext = ".HDP";
  if (flags & kSrcMp3) {
    ext = ".HMP";
  } else if (flags & kSrcAiff) {
    ext = ".HAP";
  } else if (flags & kSrcOgg) {
    ext = ".HGP";
  } else if (flags & kSrcMpeg) {
    ext = ".HPP";
  } else if (flags & kSrcFlac) {
    ext = ".HFP";
  } else if (flags & kSrcRamWave) {
    ext = ".rap";
  } else if (flags & kSrcMidi) {
    ext = ".MID";
  }
  SetFileExtension(path, ext, 1);
}

void SetProjectExtByKind(char* path, int kind) {
  const char* ext = ".HDP";
  switch (kind) {
    case kFormatKindMp3:
      ext = ".HMP";
      break;
    case kFormatKindMpeg:
      ext = ".HPP";
      break;
    case kFormatKindAiff:
      ext = ".HAP";
      break;
    case kFormatKindOgg:
      ext = ".HGP";
      break;
    case kFormatKindFlac:
      ext = ".HFP";
      break;
    default:
      break;
  }
  SetFileExtension(path, ext, 1);
}

namespace {

void setOverviewExt(char* path, const char* stem, const ProjektInfo* project) {
  std::string ext = stem;
  ext += overviewHasTwoValues(project) ? "2" : "0";
  SetFileExtension(path, ext.c_str(), 1);
}

}  // namespace

void SetOverviewExtByFlags(char* path, uint32_t flags, const ProjektInfo* project) {
  const char* stem = ".H";
  if (flags & kSrcMp3) {
    stem = ".HM";
  } else if (flags & kSrcAiff) {
    stem = ".HA";
  } else if (flags & kSrcOgg) {
    stem = ".HG";
  } else if (flags & kSrcMpeg) {
    stem = ".HP";
  } else if (flags & kSrcFlac) {
    stem = ".HF";
  }
  setOverviewExt(path, stem, project);
}

void SetOverviewExtByKind(char* path, int kind, const ProjektInfo* project) {
  const char* stem = ".H";
  switch (kind) {
    case kFormatKindMp3:
      stem = ".HM";
      break;
    case kFormatKindMpeg:
      stem = ".HP";
      break;
    case kFormatKindAiff:
      stem = ".HA";
      break;
    case kFormatKindOgg:
      stem = ".HG";
      break;
    case kFormatKindFlac:
      stem = ".HF";
      break;
    default:
      break;
  }
  setOverviewExt(path, stem, project);
}

int IsHDPFileName(const char* path) {
  if (!path) return 0;
  return extIn(splitParts(path).extension, {".HDP", ".HMP", ".HAP", ".HGP", ".HPP", ".HFP"}) ? 1
                                                                                             : 0;
}

uint32_t GetFormatFlagsFromExt(const char* path) {
  if (!path) return 0;
  const std::string ext = splitParts(path).extension;
  if (extIn(ext, {".mp3", ".HMP"})) return kSrcMp3 | kSrcCompressed;
  if (extIn(ext, {".AIF", ".AIFF", ".HAP"})) return kSrcAiff | kSrcCompressed;
  if (extIn(ext, {".OGG", ".HGP"})) return kSrcOgg | kSrcCompressed;
  if (extIn(ext, {".MPG", ".MPEG", ".VOB", ".M2A", ".MUS", ".HPP"})) {
    return kSrcMpeg | kSrcCompressed;
  }
  if (extIn(ext, {".flac", ".HFP"})) return kSrcFlac | kSrcCompressed;
  return 0;
}

void SplitPath(const char* path, char* drive, char* folder, char* name, char* extension) {
  const PathParts p = splitParts(path ? path : "");
  put(drive, p.drive);
  put(folder, p.folder);
  put(name, p.name);
  put(extension, p.extension);
}

void SplitDirectoryPath(const char* path, char* drive, char* folder, char* name, char* extension) {
  std::string whole = path ? path : "";
  if (!whole.empty() && whole.back() != ':' && whole.back() != '/') whole += '/';
  SplitPath(whole.c_str(), drive, folder, name, extension);
}

void SplitPathDirName(const char* path, char* outFolder, char* outName) {
  const PathParts p = splitParts(path ? path : "");
  put(outFolder, p.drive + p.folder);
  put(outName, p.name + p.extension);
}

void GetFolderOfPath(std::string_view path, char* out) {
  const PathParts p = splitParts(path);
  put(out, p.drive + p.folder);
}

void GetFileNameOfPath(std::string_view path, char* out) {
  const PathParts p = splitParts(path);
  put(out, p.name + p.extension);
}

const char* GetFolderOfPathGlobal(const char* path) {
  GetFolderOfPath(path ? path : "", g_folderOfPath);
  return g_folderOfPath;
}

namespace {

void joinInto(char* out, const char* folder, const char* name, bool dropLeadingSlash) {
  if (!out) return;
  const std::string f = folder ? folder : "";
  std::string_view n = name ? name : "";
  if (f.size() + n.size() > static_cast<size_t>(kPathBytes - 1)) {
    out[0] = 0;
    return;
  }
  std::string result = f;
  if (result.empty() || result.back() != '/') result += '/';
  if (dropLeadingSlash && !n.empty() && n[0] == '/') n.remove_prefix(1);
  result += n;
  if (!putIfFits(out, result)) out[0] = 0;
}

}  // namespace

void JoinPath(const char* folder, const char* name, char* out) {
  joinInto(out, folder, name, true);
}

void JoinPathRaw(char* out, const char* folder, const char* name) {
  joinInto(out, folder, name, false);
}

std::string JoinPathString(const char* folder, const char* name) {
  if (!folder || !name) return {};
  std::string result = folder;
  std::string_view n = name;
  const bool folderSlash = !result.empty() && result.back() == '/';
  const bool nameSlash = !n.empty() && n[0] == '/';
  if (folderSlash && nameSlash) {
    n.remove_prefix(1);
  } else if (!folderSlash && !nameSlash && !result.empty()) {
    result += '/';
  }
  result += n;
  if (result.size() >= static_cast<size_t>(kPathBytes)) return {};
  return result;
}

void AppendPathAndExt(char* path, const char* subPath, const char* extension) {
  if (!path) return;
  SetTrailingBackslash(path, 0);
  std::string_view sub = subPath ? subPath : "";
  if (std::strlen(path) + sub.size() >= static_cast<size_t>(kPathBytes)) return;
  if (!sub.empty() && sub[0] == '/') sub.remove_prefix(1);
  std::string result = path;
  result += sub;
  if (extension && *extension) {
    if (extension[0] != '.') result += '.';
    result += extension;
  }
  putIfFits(path, result);
}

char* JoinPathToLastFile(const char* folder, const char* name) {
  JoinPath(folder, name, g_lastFile);
  return g_lastFile;
}

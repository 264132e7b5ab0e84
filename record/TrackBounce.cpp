#include "record/TrackBounce.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "AudioEffects/ChannelStrip.h"
#include "DSP/RangeCommandFrame.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/VipTracks.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/UsageStatistics.h"
#include "core/WaveProjectInsert.h"
#include "engine/PlaybackControl.h"
#include "engine/TrackAudibility.h"
#include "formats/AudioInterfaces.h"
#include "project/ProjectNotifications.h"
#include "project/ProjectOpenSave.h"
#include "record/BounceMarks.h"
#include "record/BounceReplace.h"
#include "record/BounceWrappers.h"
#include "record/Bouncing.h"
#include "record/BouncingHandOff.h"
#include "record/RecordModes.h"
#include "record/TrackFreeze.h"
#include "record/TrackObjectLists.h"

namespace fs = std::filesystem;

namespace {

BounceOptionsDialog g_dialog = nullptr;

constexpr int kTextTrackBouncing = 575;
constexpr int kBounceFolderId = 29;

std::string stemOf(const std::string& name) {
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

const char* extensionOf(int kind) {
  if (kind == 0) return ".wav";
  const char* e = GetExportFormatExtension(kind);
  return e && *e ? e : ".wav";
}

// The open wave project of a file, or null.
ProjektInfo* openWaveProjectOf(const fs::path& file) {
  if (!SysBase) return nullptr;
  std::error_code ec;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    auto* w = reinterpret_cast<ProjektInfo*>(n);
    const fs::path p = fs::path(w->pi_Path) / w->pi_Name;
    const fs::path audio = ProjectAudioFilePath(w);
    if (p == file || fs::equivalent(p, file, ec)) return w;
    if (!audio.empty() && (audio == file || fs::equivalent(audio, file, ec))) return w;
  }
  return nullptr;
}

// The audio file of a wave project (its project file names it).
std::string audioFileOf(ProjektInfo* wave) {
  const std::string audio = ProjectAudioFilePath(wave);
  if (!audio.empty()) return audio;
  return (fs::path(wave->pi_Path) / (stemOf(wave->pi_Name) + ".wav")).string();
}

void messageWithFile(const std::string& file, uint32_t textId, const char* fallback) {
  const std::string text = file + "\n" + LoadTextById(textId, fallback);
  MessageBoxText(text.c_str(), 0);
}

// Asks before overwriting an existing target; 1 go on (the file deleted),
// 0 cancel.
int confirmOverwrite(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec) || (MainSettings.Flags2 & 0x800000)) return 1;
  char text[kPathBytes + 256];
  std::snprintf(
      text, sizeof text,
      LoadTextById(607, "Die Datei\n%s\nexistiert bereits. Soll sie überschrieben werden?"),
      path.string().c_str());
  int check = 1;
  if (!TwoReq(text, 333, 21368, &check, 0)) return 0;
  if (check == 1) MainSettings.Flags2 |= 0x800000;
  DeleteSoundFileAndCompanions(path.string().c_str());
  return 1;
}

// Clears the skip-master-effects switch on every way out of a run.
struct SkipMasterScope {
  ~SkipMasterScope() { SkipMasterEffects() = false; }
};

}  // namespace

BounceOptionSet::BounceOptionSet() = default;
BounceOptionSet::~BounceOptionSet() {
  delete exporter;
  SetIniValue(kObjectAddSamplesId, handleLength);
}
VideoExport2* BounceOptionSet::takeExporter() {
  VideoExport2* e = exporter;
  exporter = nullptr;
  return e;
}

void SetBounceOptionsDialog(BounceOptionsDialog dialog) { g_dialog = dialog; }
BounceOptionsDialog GetBounceOptionsDialog() { return g_dialog; }

std::vector<int32_t>& TrackBouncePeakList() {
  static std::vector<int32_t> list;
  return list;
}

std::string& TrackBounceExternalProgram() {
  static std::string path;
  return path;
}

std::string MultitrackFileName(const std::string& base, int index, int uses, const char* trackName,
                               const char* extension) {
  char number[32];
  if (uses > 0)
    std::snprintf(number, sizeof number, "%02d%d", index + 1, uses + 1);
  else
    std::snprintf(number, sizeof number, "%02d", index + 1);
  std::string name = base + number;
  if (trackName && *trackName && std::strncmp(trackName, "S: ", 3) != 0) {
    char clean[kPathBytes];
    std::snprintf(clean, sizeof clean, "%s", trackName);
    SanitizeFileName(clean, 1);
    const int room = 255 - static_cast<int>(name.size()) - static_cast<int>(std::strlen(extension));
    if (room >= 2 && *clean) name += "_" + std::string(clean).substr(0, room - 1);
  }
  return name + extension;
}

std::string TrackBounceLevelReport(const std::vector<TrackBouncePeak>& peaks) {
  int32_t top = 0;
  for (const TrackBouncePeak& p : peaks) top = std::max(top, p.peak);
  if (top == 0) return {};
  char line[512];
  std::snprintf(line, sizeof line, LoadTextById(21347, "Der maximale Pegel beträgt %.2f dB."),
                20.0 * std::log10(top / 32768.0));
  std::string text = line;
  if (top > 32768) text += "  ( > 0 dB !)";
  text += "\n";
  for (const TrackBouncePeak& p : peaks) {
    const double db = p.peak > 0 ? 20.0 * std::log10(p.peak / 32768.0) : -HUGE_VAL;
    std::snprintf(line, sizeof line, "\nTrack %d:\t%.2f dB    \t[%s]", p.trackNumber, db,
                  p.name.c_str());
    if (text.size() + std::strlen(line) > 4096) break;
    text += line;
  }
  return text;
}

unsigned BounceEngineFlags(const BounceOptionSet& o, int saveNewFormat, int multitrackCall,
                           unsigned flags) {
  if (o.bits8) flags |= 0x1;
  if (o.bits24) flags |= 0x2;
  if (o.ditherChoice == 1) flags |= 0x8;
  if (o.ditherChoice == 3) flags |= 0x100;
  if (saveNewFormat) flags |= 0x20;
  if (!o.skipTrackEffects) flags |= 0x1000;
  if (multitrackCall) flags |= 0x4000;
  if (MainSettings.Flags6 & 0x1000) flags |= 0x10000;
  if (MainSettings.Flags6 & 0x2000) flags |= 0x40000;
  if (MainSettings.Flags6 & 0x4000) flags |= 0x80000;
  if ((MainSettings.Flags7 & 0x400) || o.formatKind == kExportMp3Surround) flags |= 0x2000000;
  if (!o.rf64) flags |= 0x20000000;
  return flags;
}

std::string WriteBackSourcePath(ProjektInfo* project) {
  if (!project || !*project->pi_Name) return {};
  if (project->pi_LinkedWave)
    return (fs::path(project->pi_LinkedWave->pi_Path) / project->pi_LinkedWave->pi_Name).string();
  return (fs::path(project->pi_Path) / (stemOf(project->pi_Name) + ".wav")).string();
}

namespace {

// The sample format of a WAVE file: float, and the width as bounce flags
// (0 for 16 bits). False when the file has no readable "fmt " chunk.
bool waveFileFormat(const std::string& path, int* floatData, unsigned* widthFlags) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[12];
  bool found = false;
  if (std::fread(head, 1, 12, f) == 12 &&
      (!std::memcmp(head, "RIFF", 4) || !std::memcmp(head, "RF64", 4)) &&
      !std::memcmp(head + 8, "WAVE", 4)) {
    unsigned char chunk[8];
    for (int i = 0; i < 64 && std::fread(chunk, 1, 8, f) == 8; ++i) {
      const uint32_t size =
          chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<uint32_t>(chunk[7]) << 24;
      if (!std::memcmp(chunk, "fmt ", 4)) {
        unsigned char fmt[16];
        if (size >= 16 && std::fread(fmt, 1, 16, f) == 16) {
          int tag = fmt[0] | fmt[1] << 8;
          const int bits = fmt[14] | fmt[15] << 8;
          if (tag == 0xFFFE && size >= 40) {
            unsigned char ext[24];
            if (std::fread(ext, 1, 24, f) == 24) tag = ext[8] | ext[9] << 8;
          }
          *floatData = tag == 3 ? 1 : 0;
          *widthFlags = tag == 3     ? 0
                        : bits == 8  ? kBounce8Bit
                        : bits == 24 ? kBounce24Bit
                        : bits == 32 ? kBounce32Bit
                                     : 0;
          found = true;
        }
        break;
      }
      if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) break;
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

ProjektInfo* RenderIntoSourceFile(ProjektInfo* project, const std::string& source,
                                  unsigned engineFlags, int floatMix, unsigned widthFlags) {
  if (!project || source.empty()) return nullptr;
  // The file keeps its sample format when it exists.
  waveFileFormat(source, &floatMix, &widthFlags);
  // The bounce engine renders under a temporary name beside the target and
  // replaces the target only once the whole result is written: an abort or
  // a failure leaves the source as it was. A source that is open as a wave
  // project (the one its objects play) cannot be replaced under its name:
  // the result is rendered under a name of its own and its audio file then
  // takes the source's place.
  ProjektInfo* open = openWaveProjectOf(source);
  const fs::path src(source);
  const fs::path target =
      open ? src.parent_path() / ("." + src.stem().string() + ".rerender-" +
                                  std::to_string(getpid()) + src.extension().string())
           : src;
  const int32_t flags2 = MainSettings.Flags2;
  const int32_t flags = MainSettings.Flags;
  MainSettings.Flags2 = (flags2 & ~0x40C0) | 0x800000;
  MainSettings.Flags &= ~0x10;
  engineFlags &= ~(kBounceIntoTargetFromStart | kBounce8Bit | kBounce24Bit | kBounce32Bit |
                   0x1000000u | 0x2000000u);
  ProjektInfo* result =
      BouncingIntern(project, 0, 0, 1, 0, floatMix, target.string().c_str(), 0, nullptr, 0, nullptr,
                     0, engineFlags | (floatMix ? 0 : widthFlags), 0, -1, nullptr, nullptr);
  MainSettings.Flags2 = flags2;
  MainSettings.Flags = flags;
  if (!result || !open) return result;
  DeleteProjekt(result);
  std::error_code ec;
  fs::rename(target, src, ec);
  // What is left of the result (its project file, overviews) goes.
  DeleteSoundFileAndCompanions(target.string().c_str());
  if (ec) return nullptr;
  // The open wave project reads the new data.
  ReopenProjectSampleFiles(open, 0, 0);
  return open;
}

int RunExternalProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder) {
  std::error_code ec;
  if (program.empty() || !fs::exists(program, ec)) return 0;
  std::vector<std::string> args;
  args.push_back(program);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path saved = fs::current_path(ec);
  if (!workingFolder.empty()) fs::current_path(workingFolder, ec);
  pid_t pid = 0;
  extern char** environ;
  const int started = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (!saved.empty()) fs::current_path(saved, ec);
  if (started != 0) return 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 1;
}

ProjektInfo* BounceWithOptions(ProjektInfo* project, const char* targetPath,
                               BounceOptionSet* options, VideoExport2* exporter, int formatKind,
                               int saveNewFormat, int multitrackCall, int targetTrack,
                               unsigned engineFlags, const char* objectName, int groupId) {
  if (!project || !options) return nullptr;
  BounceOptionSet& o = *options;
  TrackBounceRunning() = true;
  MainSettings.Flags4 &= ~0x7;
  if (o.bits8) MainSettings.Flags4 |= 1;
  if (o.bits24) MainSettings.Flags4 |= 2;
  if (o.float32) MainSettings.Flags4 |= 4;
  const unsigned flags = BounceEngineFlags(o, saveNewFormat, multitrackCall, engineFlags);
  ProjektInfo* result = nullptr;
  PlayListEntry* object = nullptr;
  const std::string source = WriteBackSourcePath(project);
  if ((project->pi_Flags2 & 0x400000) && o.writeBack && !source.empty()) {
    // Write-back: the range goes into the project's source file.
    const int32_t flags2 = MainSettings.Flags2;
    MainSettings.Flags2 &= ~0x40C0;
    RenderIntoSourceFile(project, source, 0x100800, 0, 0);
    MainSettings.Flags2 = flags2;
    NotifyProjectChanged(project);
    TrackBounceRunning() = false;
    return nullptr;
  }
  if (MainSettings.Flags2 & 0x4000) {
    // Replace the objects of the range.
    if (o.rangeMode == 1) {
      int64_t end = GetVipContentEnd(project, 0x10);
      if (end <= 0) end = project->pi_Length;
      project->pi_RangeInfo.ri_Left = 0;
      project->pi_RangeInfo.ri_Right = end;
    } else if (o.rangeMode == 2) {
      project->pi_RangeInfo.ri_Left = 0;
      project->pi_RangeInfo.ri_Right = project->pi_Length;
    }
    result =
        BounceReplaceObjects(project, o.float32 | 0x10000, exporter, formatKind, o.channelMode,
                             flags, o.sampleRate, targetPath, targetTrack, &object, objectName);
  } else {
    if (project->pi_Kind == kProjektKindVip && (MainSettings.Flags & 4))
      SetVipRecordMode(project, 0);
    const int openResult =
        o.generateMode == 0 && !o.asRamWaveProject && !(MainSettings.Flags7 & 0x3) ? 1 : 0;
    result = BounceProjectRange(project, o.rangeMode == 2, o.splitStereo, o.rangeMode == 0 ? 1 : 0,
                                openResult, o.float32, exporter, formatKind, nullptr, o.channelMode,
                                flags, o.sampleRate, targetPath, targetTrack, objectName, &object);
  }
  if (object) object->ple_Group = static_cast<uint16_t>(groupId);
  if (o.asRamWaveProject && result) {
    // The result as a RAM wave project: a copy of its audio in memory, the
    // files of the rendered result deleted.
    SampleInfo* from = reinterpret_cast<SampleInfo*>(ListFirst(&result->pi_Samples));
    NewProjektParams p;
    const std::string name = stemOf(result->pi_Name) + ".rap";
    p.np_Kind = kProjektKindWave;
    p.np_Tracks = 1;
    p.np_Length = result->pi_Length;
    p.np_Bits = from ? from->si_Bits : 16;
    p.np_SampleFlags = from && from->si_Channels == 2 ? 129 : 577;
    p.np_SampleRate = result->pi_SampleRate;
    p.np_Name = name.c_str();
    p.np_Folder = result->pi_Path;
    ProjektInfo* ram = GlobalNewProjekt(&p);
    SampleInfo* to = ram ? reinterpret_cast<SampleInfo*>(ListFirst(&ram->pi_Samples)) : nullptr;
    if (from && to) {
      const int64_t values = result->pi_Length * (from->si_Channels == 2 ? 2 : 1);
      VPointer* in = CreateSamplePointer(from, 0, kVpRead, "PATHDIAL", __LINE__, 0);
      VPointer* out = CreateSamplePointer(to, 0, kVpWrite, "PATHDIAL", __LINE__, 0);
      if (in && out)
        for (int64_t i = 0; i < values; ++i) PutNextSample(out, GetNextSample(in));
      if (in) FreeVPointer(in, "PATHDIAL", __LINE__);
      if (out) FreeVPointer(out, "PATHDIAL", __LINE__);
      const std::string wav = audioFileOf(result);
      CloseProject(result, 1);
      DeleteSoundFileAndCompanions(wav.c_str());
      result = ram;
    } else if (ram) {
      DeleteProjekt(ram);
    }
  }
  TrackBounceRunning() = false;
  return result;
}

ProjektInfo* TrackBounce(ProjektInfo* project, int saveNewFormat) {
  StopPlayback(0x11);
  BounceOptionSet dialog;
  dialog.templateId = saveNewFormat ? 2166 : 129;
  dialog.handleLength = GetIniValue(kObjectAddSamplesId);
  PlayListEntry* savedObject = nullptr;
  ProjektInfo* objectVip = nullptr;
  if (saveNewFormat && project && project->pi_Kind == kProjektKindVip &&
      !(project->pi_Flags & 0x4000000)) {
    SampleInfo* track = nullptr;
    PlayListEntry* object = FindSelectedObjectEx(project, &track, 0);
    if (!object || !object->ple_Project) return nullptr;
    objectVip = project;
    savedObject = object;
    project = object->ple_Project;
    dialog.sourceObject = object;
  }
  if (!project) return nullptr;
  dialog.project = project;
  RangeInfo& range = project->pi_RangeInfo;
  if (project->pi_Flags2 & 0x400000) {
    dialog.writeBack = 1;
    const int64_t spanStart = project->pi_SecondRange[0], spanEnd = project->pi_SecondRange[1];
    const int64_t span = spanEnd - spanStart;
    if (range.ri_Left == range.ri_Right) {
      range.ri_Left = spanStart;
      range.ri_Right = spanEnd;
    } else if (span > 0 && std::llabs(range.ri_Right - range.ri_Left) < span) {
      char text[kPathBytes + 128];
      std::snprintf(text, sizeof text, LoadTextById(397, "%s"),
                    WriteBackSourcePath(project).c_str());
      MessageBoxText(text, 0);
      int64_t left = std::min(range.ri_Left, range.ri_Right);
      int64_t right = left + span;
      if (right > project->pi_Length) {
        right = std::max(range.ri_Left, range.ri_Right);
        left = std::max<int64_t>(0, right - span);
      }
      range.ri_Left = left;
      range.ri_Right = right;
    }
  }
  RecordUsageEvent("Trackbouncing Opened.fct");
  const bool emptyRange = range.ri_Left == range.ri_Right;
  dialog.rangeMode = (MainSettings.Flags & 0x20) ? 2 : (MainSettings.Flags2 & 0x400000) ? 1 : 0;
  if (dialog.rangeMode == 0 && emptyRange) dialog.rangeMode = 1;
  if (!emptyRange) dialog.rangeMode = 0;
  dialog.calcMaxLevel = (MainSettings.Flags & 0x10) != 0;
  const int mix = project->pi_Mode;
  dialog.splitStereo =
      (mix == 1 || mix == 2 || mix == 3 || mix == 8) && (MainSettings.Flags & 0x1000) ? 1 : 0;
  const uint32_t f3 = static_cast<uint32_t>(MainSettings.Flags3);
  if (f3 & 0x800000) dialog.channelMode = 3;
  if (f3 & 0x1000000) dialog.channelMode = 1;
  if (f3 & 0x2000000) dialog.channelMode = 2;
  if ((f3 & 0x3000000) == 0x3000000) dialog.channelMode = 4;
  if (MainSettings.Flags7 & 0x10000000) dialog.channelMode = 6;
  dialog.skipMasterEffects = dialog.skipTrackEffects =
      (MainSettings.Flags2 & (0x40 | 0x4000)) ? 1 : 0;
  dialog.onlySelectedTracks = (f3 & 0x4000000) != 0;
  dialog.multitrackBounce = (MainSettings.Flags4 & 0x8000) != 0;
  if (MainSettings.Flags2 & 0x40) dialog.generateMode = 1;
  if (MainSettings.Flags2 & 0x4000) dialog.generateMode = 2;
  if (MainSettings.Flags2 & 0x80) dialog.generateMode = 3;
  if (saveNewFormat) {
    if (dialog.rangeMode == 1) dialog.rangeMode = 2;
    dialog.generateMode = 0;
    dialog.skipMasterEffects = dialog.skipTrackEffects = dialog.onlySelectedTracks = 0;
    dialog.saveNewFormat = 1;
  }
  dialog.bits8 = (MainSettings.Flags4 & 1) != 0;
  dialog.bits24 = (MainSettings.Flags4 & 2) != 0;
  dialog.float32 = 0;
  dialog.sampleRate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  dialog.freezeWithoutObjectVolume = GetIniValue(kFreezeWithoutObjectVolumeId) != 0;
  dialog.freezeMonoToMono = GetIniValue(kFreezeMonoToMonoId) != 0;
  dialog.freezeWithHandleLength = GetIniValue(kFreezeWithHandleLengthId) != 0;
  dialog.freezeWidth = GetIniValue(kFreezeFormatId);

  ProjektInfo* result = nullptr;
  auto writeFreezeSettings = [&] {
    SetIniValue(kFreezeWithoutObjectVolumeId, dialog.freezeWithoutObjectVolume);
    SetIniValue(kFreezeMonoToMonoId, dialog.freezeMonoToMono);
    SetIniValue(kFreezeWithHandleLengthId, dialog.freezeWithHandleLength);
    SetIniValue(kFreezeFormatId, dialog.freezeWidth);
  };
  const int ok = g_dialog ? g_dialog(dialog) : 1;
  if (!ok) {
    writeFreezeSettings();
    return nullptr;
  }
  // The choices are remembered.
  auto setBit = [](int32_t& word, uint32_t bit, bool on) {
    word = static_cast<int32_t>(on ? (static_cast<uint32_t>(word) | bit)
                                   : (static_cast<uint32_t>(word) & ~bit));
  };
  setBit(MainSettings.Flags2, 0x400000, dialog.rangeMode == 1);
  setBit(MainSettings.Flags, 0x20, dialog.rangeMode == 2);
  setBit(MainSettings.Flags, 0x10, dialog.calcMaxLevel != 0);
  setBit(MainSettings.Flags3, 0x4000000, dialog.onlySelectedTracks != 0);
  setBit(MainSettings.Flags4, 0x8000, dialog.multitrackBounce != 0);
  if (mix == 1 || mix == 2 || mix == 3 || mix == 8)
    setBit(MainSettings.Flags, 0x1000, dialog.splitStereo != 0);
  if (saveNewFormat && dialog.sourceObject && dialog.rangeMode == 0) {
    range.ri_Left = dialog.sourceObject->ple_SourceStart;
    range.ri_Right = dialog.sourceObject->ple_SourceEnd;
    NotifyProjectChanged(project);
  }
  if (dialog.rangeMode == 0 && range.ri_Left == range.ri_Right) {
    MsgNeedsMarkedRange();
    writeFreezeSettings();
    return nullptr;
  }
  SkipMasterScope skipScope;
  SkipMasterEffects() = dialog.skipMasterEffects != 0;
  setBit(MainSettings.Flags3, 0x800000, dialog.channelMode == 3);
  setBit(MainSettings.Flags3, 0x1000000, dialog.channelMode == 1 || dialog.channelMode == 4);
  setBit(MainSettings.Flags3, 0x2000000, dialog.channelMode == 2 || dialog.channelMode == 4);
  setBit(MainSettings.Flags7, 0x10000000, dialog.channelMode == 6);
  setBit(MainSettings.Flags2, 0x40, dialog.generateMode == 1);
  setBit(MainSettings.Flags2, 0x4000, dialog.generateMode == 2);
  setBit(MainSettings.Flags2, 0x80, dialog.generateMode == 3);
  std::error_code ec;
  if ((MainSettings.Flags7 & 2) && !MediaApplicationPath().empty() &&
      !fs::exists(MediaApplicationPath(), ec)) {
    MessageBoxId(151, 0);
    return nullptr;
  }
  WriteIniInt("Export", "DitherAlgo", dialog.ditherChoice);
  // Exporter: the engine renders wave files; other kinds need an exporter.
  const int kind = dialog.formatKind;
  VideoExport2* exporter = nullptr;
  if (dialog.exporter && dialog.exporterKind == kind)
    exporter = dialog.exporter;
  else {
    delete dialog.takeExporter();
  }
  if (kind != 0 && !exporter) {
    exporter = CreateVideoExport(kind);
    if (!exporter) return nullptr;
    dialog.exporter = exporter;
    dialog.exporterKind = kind;
  }

  if (dialog.rangeMode <= 2 && dialog.multitrackBounce) {
    // One file per track.
    char folder[kPathBytes], file[kPathBytes];
    std::snprintf(folder, sizeof folder, "%s", GetPathByIdStatic(kBounceFolderId, project));
    std::snprintf(file, sizeof file, "%s%s", stemOf(project->pi_Name).c_str(), extensionOf(kind));
    char chosen[kPathBytes] = "";
    const uint32_t filterId = kind == 0 ? 21265 : GetExportFilterTextId(kind);
    if (!FileRequester(21271, folder, file,
                       FilterText(LoadTextById(
                           filterId, "WAVE-Dateien (*.wav)|*.wav|Alle Dateien (*.*)|*.*||")),
                       kFileReqSave, nullptr, chosen)) {
      writeFreezeSettings();
      ClearBounceTrackMarks(project);
      return nullptr;
    }
    SetPathById(kBounceFolderId, project, folder);
    const std::string base = (fs::path(folder) / stemOf(file)).string();
    std::vector<SampleInfo*> tracks = ProjectTrackList(project);
    int first = 0, last = static_cast<int>(tracks.size()) - 1;
    if (dialog.onlySelectedTracks) {
      const int top = std::min(range.ri_Top, range.ri_Bottom);
      const int bottom = std::max(range.ri_Top, range.ri_Bottom);
      if (range.ri_Left == range.ri_Right || bottom < top || top < 0) {
        first = last = project->pi_CurrentTrack;
      } else {
        first = top;
        last = bottom;
      }
    }
    int counted = 0;
    for (int i = 0; i < static_cast<int>(tracks.size()); ++i)
      if (tracks[i]->si_ObjectCount > 0 || ListFirst(&tracks[i]->si_Objects)) counted = i + 1;
    const bool newVip = dialog.generateMode == 3;
    ProjektInfo* vip = nullptr;
    if (newVip) {
      MainSettings.Flags2 &= ~0x80;
      NewProjektParams p;
      p.np_Kind = kProjektKindVip;
      p.np_Length = project->pi_Length;
      p.np_Tracks = std::max(1, CountVipTracks(project));
      p.np_Bits = 16;
      p.np_Template = 9;
      p.np_Folder = folder;
      p.np_Name = "";
      p.np_SampleRate = dialog.sampleRate > 0 ? dialog.sampleRate : project->pi_SampleRate;
      p.np_Tempo = 120.0;
      p.np_TicksPerQuarter = 384;
      vip = GlobalNewProjekt(&p);
    }
    TrackBouncePeakList().clear();
    const int group = GetFreeObjectGroupId();
    int target = counted;
    SetPlaybackAbortFlag(0);
    std::map<int, int> uses;
    std::vector<int> bounced;
    for (int i = 0; i < counted; ++i) {
      SampleInfo* t = tracks[i];
      if (!ListFirst(&t->si_Objects) || i < first || i > last) continue;
      if (t->si_TrackKind & kTrackKindBusMask) continue;
      const std::string path =
          MultitrackFileName(base, i, uses[i]++, t->si_Label, extensionOf(kind));
      if (openWaveProjectOf(path)) {
        messageWithFile(path, 21235, "Die Datei ist bereits geöffnet.");
        break;
      }
      if (!confirmOverwrite(path)) break;
      project->pi_CurrentTrack = i;
      MarkTracksForBounce(project, i, i);
      const int trackTarget = dialog.generateMode == 2 ? i : target;
      ProjektInfo* r = BounceWithOptions(project, path.c_str(), &dialog, exporter, kind,
                                         saveNewFormat, 1, trackTarget, 0x80, t->si_Label, group);
      ClearBounceTrackMarks(project);
      // An export of a format the program does not read back leaves no
      // project, only its file: the next track follows all the same.
      const bool exported = !r && exporter && LastBounceWroteExport();
      if (!r && !exported) break;
      bounced.push_back(i);
      if (exported) {
        ++target;
        continue;
      }
      if (vip) {
        vip->pi_TimeFormat = project->pi_TimeFormat;
        r->pi_RangeInfo.ri_Left = 0;
        r->pi_RangeInfo.ri_Right = r->pi_Length;
        ProjektInfo* current = SysBase ? SysBase->sb_CurrentProjekt : nullptr;
        if (SysBase) SysBase->sb_CurrentProjekt = r;
        PlayListEntry* o = InsertWaveProjectObject(vip, 0, i, 0xC0C0C0, 0x804000, 0, t->si_Label, 0,
                                                   nullptr, 1, 0, 0);
        if (SysBase) SysBase->sb_CurrentProjekt = current;
        if (o) o->ple_Group = static_cast<uint16_t>(group);
      }
      result = r;
      ++target;
    }
    if (newVip) MainSettings.Flags2 |= 0x80;
    if (dialog.generateMode == 1 || dialog.generateMode == 2) {
      CreateUndoProjekt(project, kTextTrackBouncing, 0, 0, nullptr);
      NotifyObjectSelected(project, nullptr, 0);
    }
    const std::vector<int32_t>& peaks = TrackBouncePeakList();
    if ((MainSettings.Flags & 0x10) && !peaks.empty()) {
      std::vector<TrackBouncePeak> lines;
      for (size_t k = 0; k < peaks.size(); ++k) {
        const int index = k < bounced.size() ? bounced[k] : -1;
        const std::vector<SampleInfo*> now = ProjectTrackList(project);
        const std::string name =
            index >= 0 && index < static_cast<int>(now.size()) ? now[index]->si_Label : "";
        lines.push_back({index + 1, peaks[k], name});
      }
      const std::string text = TrackBounceLevelReport(lines);
      if (text.empty())
        MessageBoxId(265, 0);
      else
        MessageBoxText(text.c_str(), 0);
    }
  } else if (dialog.rangeMode <= 2) {
    if (dialog.onlySelectedTracks) MarkTracksForBounce(project, -1, -1);
    result = BounceWithOptions(project, nullptr, &dialog, exporter, kind, saveNewFormat, 0, -1, 0,
                               "", 0);
    // The disc hand-off: a description file beside the result for the
    // external program.
    if (result && (MainSettings.Flags7 & 2) && !IsMediaApplicationLinked() &&
        !MediaApplicationPath().empty() && fs::exists(MediaApplicationPath(), ec)) {
      const fs::path audio = audioFileOf(result);
      fs::path wx = audio;
      wx.replace_extension(".WX");
      fs::remove(wx, ec);
      SampleInfo* s = reinterpret_cast<SampleInfo*>(ListFirst(&result->pi_Samples));
      const int written = WriteChannelFileDescription(wx.string(), result->pi_SampleRate,
                                                      s ? s->si_Bits : 16,
                                                      {{"Stereo", audio.string()}});
      CloseProject(result, 1);
      result = nullptr;
      if (written) RunMediaApplication(nullptr, wx.string().c_str(), 0, 0, project);
    }
  } else {
    // The object modes.
    if (CountSelectedTrackObjects(project, 8) == 0) {
      MessageBoxId(21250, 0);
      writeFreezeSettings();
      return nullptr;
    }
    const bool intoProject = dialog.generateMode == 1 || dialog.generateMode == 2;
    char folder[kPathBytes], file[kPathBytes];
    if (intoProject)
      std::snprintf(folder, sizeof folder, "%s", project->pi_Path);
    else
      std::snprintf(folder, sizeof folder, "%s", GetPathByIdStatic(kBounceFolderId, project));
    SampleInfo* track = nullptr;
    PlayListEntry* firstObject = FindSelectedObjectEx(project, &track, 0);
    bool objectNames = false;
    if (firstObject && firstObject->ple_Name && *firstObject->ple_Name) {
      std::snprintf(file, sizeof file, "%s", firstObject->ple_Name);
      SanitizeFileName(file, 1);
      objectNames = true;
    } else {
      std::snprintf(file, sizeof file, "%s", stemOf(project->pi_Name).c_str());
    }
    char unique[kPathBytes];
    std::snprintf(unique, sizeof unique, "%s", file);
    if (MakeUniqueNumberedFileName(nullptr, unique, folder, extensionOf(kind), 1))
      std::snprintf(file, sizeof file, "%s", unique);
    const std::string proposed = file;
    char chosen[kPathBytes] = "";
    std::string path;
    for (;;) {
      if (!FileRequester(21271, folder, file,
                         FilterText(LoadTextById(
                             21265, "WAVE-Dateien (*.wav)|*.wav|Alle Dateien (*.*)|*.*||")),
                         kFileReqSave, nullptr, chosen)) {
        writeFreezeSettings();
        return nullptr;
      }
      if (proposed != file) objectNames = false;
      if (!intoProject) SetPathById(kBounceFolderId, project, folder);
      path = (fs::path(folder) / file).string();
      if (openWaveProjectOf(path)) {
        messageWithFile(path, 21235, "Die Datei ist bereits geöffnet.");
        continue;
      }
      if (confirmOverwrite(path)) break;
    }
    if (dialog.rangeMode == 3)
      ObjectFreezeEach(project, &dialog, path.c_str(), objectNames);
    else
      ObjectFreezeSpan(project, &dialog, path.c_str(), 1, objectNames);
    result = project;
  }
  SkipMasterEffects() = false;
  ClearBounceTrackMarks(project);
  if (objectVip && result && savedObject && result != project && SysBase) {
    // The object saved in a new format comes into its virtual project.
    ProjektInfo* current = SysBase->sb_CurrentProjekt;
    SysBase->sb_CurrentProjekt = result;
    InsertWaveProjectObject(objectVip, savedObject->ple_StartZeit, 0, 0xC0C0C0, 0x804000, 0,
                            savedObject->ple_Name, 1, nullptr, 101, 0, 16);
    SysBase->sb_CurrentProjekt = current;
  }
  if (result) RecordUsageEvent("Trackbouncing Completed.fct");
  writeFreezeSettings();
  return result;
}

#include "formats/ExportDriver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "engine/OutputConversion.h"
#include "formats/CdMarkerQueries.h"
#include "formats/OggComments.h"
#include "formats/OggVorbis.h"
#include "formats/ExportCueSheet.h"
#include "formats/ExportTags.h"
#include "formats/ExportTarget.h"
#include "formats/SampleLookup.h"
#include "formats/WaveExporter.h"

namespace {

constexpr const char* kPlayListFilter = "Playlist (*.m3u)|*.m3u|Alle Dateien (*.*)|*.*||";

bool equalNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string numbered(const std::string& base, int n) {
  char text[kPathBytes];
  std::snprintf(text, sizeof text, "%s_%02d", base.c_str(), n);
  return text;
}

SampleInfo* trackSample(ProjektInfo* p, int index) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

// Feeds the mixdown's float frames to the exporter in its input format.
struct RenderFeed {
  VideoExport* exporter = nullptr;
  int64_t frame = 0;
  bool asFloat = true;
  bool mono = false;  // (L+R)/2
  bool failed = false;
  std::vector<short> pcm16;
  std::vector<float> monoMix;
};

int feedExporter(void* user, const float* frames, int count) {
  auto* feed = static_cast<RenderFeed*>(user);
  int bytes = 0;
  HRESULT r;
  if (feed->mono) {
    feed->monoMix.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      feed->monoMix[static_cast<size_t>(i)] = (frames[2 * i] + frames[2 * i + 1]) * 0.5f;
    frames = feed->monoMix.data();
  }
  const int values = feed->mono ? count : count * 2;
  if (feed->asFloat) {
    r = feed->exporter->WriteAudio(kExportStreamAudio, feed->frame, frames, count, &bytes, nullptr);
  } else {
    feed->pcm16.resize(static_cast<size_t>(values));
    ConvertFloatTo16Dithered(feed->pcm16.data(), frames, values, 0, 0, nullptr, 0);
    r = feed->exporter->WriteAudio(kExportStreamAudio, feed->frame, feed->pcm16.data(), count,
                                   &bytes, nullptr);
  }
  feed->frame += count;
  if (r < 0) {
    feed->failed = true;
    return 0;
  }
  return 1;
}

}  // namespace

int RenderProjectIntoExporter(ProjektInfo* project, int64_t start, int64_t end,
                              VideoExport* exporter, const char* path,
                              const ExportRenderSettings& settings) {
  if (exportDriverHooks().renderIntoExporter)
    return exportDriverHooks().renderIntoExporter(project, start, end, exporter, path, settings);
  if (!exportDriverHooks().render) return 0;
  const int rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  const bool classicRiff = settings.classicRiff;
  RenderFeed feed;
  feed.exporter = exporter;
  feed.mono = settings.channelMode != 0;
  if (auto* wave = dynamic_cast<CACMExport*>(exporter)) {
    const plat::CodecFormat t = wave->TargetFormat();
    feed.asFloat = t.tag == 1 && t.bits > 16;
  } else {
    feed.asFloat = false;
  }
  WAVEFORMATEX in{};
  in.wFormatTag = feed.asFloat ? 3 : 1;
  in.nChannels = feed.mono ? 1 : 2;
  in.nSamplesPerSec = static_cast<uint32_t>(rate);
  in.wBitsPerSample = feed.asFloat ? 32 : 16;
  in.nBlockAlign = static_cast<uint16_t>(in.wBitsPerSample / 8 * in.nChannels);
  in.nAvgBytesPerSec = in.nSamplesPerSec * in.nBlockAlign;
  exporter->SetInputFormat(&in, 0);
  // The exporter writes beside the target; only a finished file replaces
  // it, so a failed or cancelled export keeps the old file as it was.
  const std::string target = path, scratch = ExportScratchPath(target);
  if (OpenExportWithFormat(exporter, scratch.c_str(), &in, 0, classicRiff ? 1 : 0) < 0) {
    RemoveExportParts(scratch);
    return 0;
  }
  const int rendered = exportDriverHooks().render(project, start, end, &feedExporter, &feed);
  // A file the exporter could not finish is a failed export.
  const bool closed = exporter->Close(nullptr) >= 0;
  return FinishScratchExport(exporter, scratch, target, rendered && !feed.failed && closed) ? 1 : 0;
}

ExportDriverHooks& exportDriverHooks() {
  static ExportDriverHooks hooks;
  return hooks;
}

int GetSelectedKind(int filterIndex, bool mp3Surround, bool* rf64) {
  switch (filterIndex) {
    case 1:
      if (rf64) *rf64 = false;
      return kExportWave;
    case 2:
      if (rf64) *rf64 = true;
      return kExportWave;
    case 3:
      return mp3Surround ? kExportMp3Surround : kExportMp3;
    case 4:
      return kExportWindowsMedia;
    case 5:
      return kExportRealAudio;
    case 6:
      return kExportAiff;
    case 7:
      return kExportOggVorbis;
    case 8:
      return kExportFlac;
    default:
      return kExportWave;
  }
}

int FilterIndexForKind(int kind, bool rf64Setting) {
  switch (kind) {
    case kExportWave:
      return rf64Setting ? 2 : 1;
    case kExportMp3:
    case kExportMp3Surround:
      return 3;
    case kExportWindowsMedia:
      return 4;
    case kExportRealAudio:
      return 5;
    case kExportAiff:
      return 6;
    case kExportOggVorbis:
      return 7;
    case kExportFlac:
      return 8;
    default:
      return 0;
  }
}

int IsRF64ExportSet() { return GetIniLong("Export", "RF64", 0) ? 1 : 0; }

std::string ExportBaseName(const std::string& name) {
  const size_t n = name.size();
  // Cut only when what remains is longer than three characters.
  if (n > 3 + 3 && name[n - 3] == '_' && std::isdigit(static_cast<unsigned char>(name[n - 2])) &&
      std::isdigit(static_cast<unsigned char>(name[n - 1])))
    return name.substr(0, n - 3);
  return name;
}

bool PlanCdTrackFiles(ProjektInfo* project, int64_t rangeStart, int64_t rangeEnd,
                      const std::string& baseName, int fileCreateFlags, int mode,
                      std::vector<CdTrackFile>* out, const std::string& folder,
                      const std::string& extension) {
  if (!project || !out) return false;
  out->clear();
  std::vector<MarkerListEntry*> tracks;
  for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    if (IsCDTrackMarker(m)) tracks.push_back(m);
  }
  bool numberAll = false;
  if (!(fileCreateFlags & 1)) {
    std::vector<std::string> names;
    for (size_t i = 0; i < tracks.size(); ++i) {
      const char* own = MarkerNameText(tracks[i]);
      const std::string name = *own ? own : numbered(baseName, static_cast<int>(i + 1));
      for (size_t j = 0; j < names.size(); ++j) {
        if (!equalNoCase(names[j], name)) continue;
        numberAll = true;
        if (*own) {
          char text[600];
          std::snprintf(text, sizeof text,
                        "Double CD Track Name \"%s\" !\nCan't create file names from CD Track "
                        "Names, file names will be numbered.",
                        name.c_str());
          if (!TwoReq(text, 21247, 21368, nullptr, 0)) return false;
        }
        break;
      }
      if (numberAll) break;
      names.push_back(name);
    }
  }
  int counter = 1;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const int64_t start = std::max(tracks[i]->mle_Start, rangeStart);
    if (tracks[i]->mle_Start < rangeStart || tracks[i]->mle_Start >= rangeEnd) continue;
    int64_t end = rangeEnd;
    for (ListNode* n = ListNext(&tracks[i]->mle_Node); n; n = ListNext(n)) {
      auto* m = reinterpret_cast<MarkerListEntry*>(n);
      if (m->mle_Start <= start) continue;
      if (IsCDTrackMarker(m) || IsCDEndMarker(m) || (mode == 2 && IsCDPauseMarker(m))) {
        end = std::min(end, m->mle_Start);
        break;
      }
    }
    if (end <= start) break;
    CdTrackFile file;
    file.start = start;
    file.end = end;
    file.marker = tracks[i];
    const char* own = MarkerNameText(tracks[i]);
    if (*own && !numberAll) {
      char text[kPathBytes];
      if (fileCreateFlags & 1) {
        const char* format = counter < 100 ? "%02d %s" : counter < 1000 ? "%03d %s" : "%04d %s";
        std::snprintf(text, sizeof text, format, counter, own);
      } else {
        std::snprintf(text, sizeof text, "%s", own);
      }
      SanitizeFileName(text, 1);
      file.name = text;
      const std::string target = (std::filesystem::path(folder) / (file.name + extension)).string();
      if (!folder.empty() && FindSampleInfoByFile(nullptr, kSearchWaveProjects, 0, target.c_str())) {
        numberAll = true;
        file.name = numbered(baseName, counter);
      }
    } else {
      file.name = numbered(baseName, counter);
    }
    out->push_back(file);
    ++counter;
  }
  return true;
}

int ExportNotAborted = 1;

namespace {
double g_exportedMegabytes = 0;
}  // namespace

int64_t FileBytes(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

void AddExportedMegabytes(int64_t bytes) {
  g_exportedMegabytes += static_cast<double>(bytes) / (1024.0 * 1024.0);
}
double ExportedMegabytes() { return g_exportedMegabytes; }

ExportRenderSettings ExportFileRenderSettings(ProjektInfo* project, int kind, VideoExport* exporter,
                                              bool askExporter, const WAVEFORMATEX* chosen,
                                              bool compressedWave, bool rf64, int64_t frames) {
  ExportRenderSettings s;
  const int projectRate = project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  // A format that cannot take the project's rate is rendered at 44100 Hz.
  if (!IsSampleRateSupported(kind, projectRate)) s.sampleRate = 44100;
  s.hiRes = kind == kExportAiff || kind == kExportOggVorbis || kind == kExportFlac;
  auto* options = dynamic_cast<VideoExport2*>(exporter);
  if (askExporter && options) {
    ExportRenderOptions o{};
    if (options->GetRenderOptions(&o) == S_OK) {
      s.channelMode = o.channelMode;
      if (o.sampleRate > 0) s.sampleRate = o.sampleRate;
      s.renderFlags = o.renderFlags;
    }
  }
  if (kind == kExportWave) {
    if (compressedWave) {
      s.renderFlags |= 0x400;
    } else if (chosen && chosen->nSamplesPerSec) {
      s.sampleRate = static_cast<int>(chosen->nSamplesPerSec);
      bool hi = false;
      s.renderFlags |= WaveExportRenderFlags(*chosen, rf64, frames, &hi) & ~0x20000000u;
      s.hiRes = hi;
      if (chosen->nChannels == 1) s.channelMode = 3;
      if (askExporter && !rf64 && frames * chosen->nBlockAlign < 0x7FFF0000ll) {
        s.renderFlags |= 0x20000000;
        s.classicRiff = true;
      }
    }
  }
  if (s.sampleRate == projectRate) s.sampleRate = 0;
  return s;
}

bool ExportTargetIsLoaded(const char* path) {
  if (!path || !*path || !FindSampleInfoByFile(nullptr, kSearchWaveProjects, 0, path)) return false;
  MessageBoxId(21235, 0);
  return true;
}

unsigned WaveExportRenderFlags(const WAVEFORMATEX& f, bool rf64, int64_t frames, bool* hiRes) {
  unsigned flags = 0;
  bool hi = false;
  switch (f.wBitsPerSample) {
    case 8:
      flags |= 1;
      break;
    case 16:
      break;
    case 24:
      flags |= 2;
      hi = true;
      break;
    case 32:
      hi = true;
      if (f.wFormatTag == 1) flags |= 4;
      break;
    default:
      break;
  }
  if (!rf64 && frames * f.nBlockAlign < 0x7FFF0000ll) flags |= 0x20000000;
  if (hiRes) *hiRes = hi;
  return flags;
}

std::string DescribeUncompressedFormat(const WAVEFORMATEX& f) {
  char text[96];
  std::snprintf(text, sizeof text, "%d Hz, %d Bit%s, %s", static_cast<int>(f.nSamplesPerSec),
                f.wBitsPerSample, "", f.nChannels == 1 ? "Mono" : "Stereo");
  return text;
}

int ExportProjectToFile(ProjektInfo* project, char* fileName, int kind, VideoExport* exporter,
                        const WAVEFORMATEX* waveFormat, int wholeProject, int filePerCdTrack,
                        int noRequester, int noOverwriteQuestion,
                        std::vector<std::string>* writtenFiles) {
  if (!project || !fileName) return 0;
  // A wave export without an exporter writes the chosen PCM format through
  // a wave exporter of its own.
  VideoExport2* own = nullptr;
  if (!exporter) {
    if (kind != kExportWave) return 0;
    own = CreateVideoExport(kExportWave);
    if (!own) return 0;
    WAVEFORMATEX f = waveFormat ? *waveFormat : WAVEFORMATEX{1, 2, 44100, 176400, 4, 16, 0};
    if (!waveFormat) GetProjectWaveFormat(project, &f, 0);
    uint8_t preset[kWaveFormatExBytes];
    f.cbSize = 0;
    PackWaveFormatEx(f, preset);
    own->Setup(preset, 0, 0);
    exporter = own;
  }
  const int64_t start = wholeProject ? 0 : project->pi_RangeInfo.ri_Left;
  const int64_t end = wholeProject ? project->pi_Length : project->pi_RangeInfo.ri_Right;
  int result = 0;
  const char* extension = GetExportFormatExtension(kind);
  std::vector<CdTrackFile> files;
  ExportPlayList playList;
  std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  std::string base = std::filesystem::path(fileName).stem().string();
  const bool trackMode = filePerCdTrack && CountCdTrackMarkers(project, 1) > 1;
  if (end <= start) {
    MessageBoxId(21266, 0);
  } else if (trackMode) {
    // The play list's name, asked until it is new or may be replaced.
    char listName[kPathBytes];
    std::snprintf(listName, sizeof listName, "%s", fileName);
    SetFileExtension(listName, ".m3u", 1);
    for (;;) {
      char dirText[kPathBytes], nameText[kPathBytes];
      std::snprintf(dirText, sizeof dirText, "%s/",
                    std::filesystem::path(listName).parent_path().c_str());
      std::snprintf(nameText, sizeof nameText, "%s",
                    std::filesystem::path(listName).filename().c_str());
      if (!FileRequester(21276, dirText, nameText, FilterText(kPlayListFilter), kFileReqSave,
                         nullptr, listName))
        goto done;
      if (!std::filesystem::exists(listName)) break;
      const std::string q = FormatTextArgs(LoadTextById(607), {listName});
      if (TwoReq(q.c_str(), 333, 21368, nullptr, 0)) break;
    }
    folder = std::filesystem::path(listName).parent_path();
    base = ExportBaseName(std::filesystem::path(listName).stem().string());
    if (!PlanCdTrackFiles(project, start, end, base, GetIniLong("Export", "FileCreateFlags", 1), 1,
                          &files, folder.string(), extension) ||
        files.empty())
      goto done;
    playList.Create(listName);
  } else {
    if (!noRequester) {
      char dirText[kPathBytes], nameText[kPathBytes];
      std::snprintf(dirText, sizeof dirText, "%s/", folder.c_str());
      std::snprintf(nameText, sizeof nameText, "%s",
                    std::filesystem::path(fileName).filename().c_str());
      if (!FileRequester(21276, dirText, nameText, GetExportFilterTextId(kind), kFileReqSave,
                         nullptr, fileName))
        goto done;
      folder = std::filesystem::path(fileName).parent_path();
      base = std::filesystem::path(fileName).stem().string();
    }
    files.push_back({start, end, base});
  }
  {
    bool overwrite = noOverwriteQuestion != 0;
    result = files.empty() ? 0 : 1;
    int number = 0;
    for (const CdTrackFile& file : files) {
      SetProgressFileCounters(static_cast<int>(files.size()), ++number);
      const std::filesystem::path path = folder / (file.name + extension);
      if (ExportTargetIsLoaded(path.c_str())) {
        result = 0;
        break;
      }
      if (std::filesystem::exists(path) && !overwrite) {
        const std::string q = FormatTextArgs(LoadTextById(607), {path.string()});
        if (!TwoReq(q.c_str(), 333, 21368, nullptr, 0)) {
          result = 0;
          break;
        }
        overwrite = true;
      }
      if (playList.IsOpen()) playList.AddLine(path.filename().string());
      // No render options of the exporter and no classic-RIFF request here.
      const ExportRenderSettings settings =
          ExportFileRenderSettings(project, kind, exporter, false, waveFormat,
                                   kind == kExportWave && !own, false, file.end - file.start);
      AddExportTags(project, exporter, kind, file.marker);
      if (!RenderProjectIntoExporter(project, file.start, file.end, exporter, path.c_str(),
                                     settings)) {
        result = 0;
        break;
      }
      if (kind == kExportMp3 || kind == kExportMp3Surround)
        TagExportedMp3(project, file.marker, path.c_str());
      AddExportedMegabytes(FileBytes(path.string()));
      if (writtenFiles) writtenFiles->push_back(path.string());
      if (!trackMode) {
        std::snprintf(fileName, kPathBytes, "%s", path.c_str());
        WriteExportCueSheet(project, kind, path.c_str(), 0, 0);
      }
    }
  }
done:
  SetProgressFileCounters(1, 1);
  playList.Close();
  delete own;
  return result;
}

int ExportWaveProjectToExporter(ProjektInfo* wave, const char* fileName, VideoExport* exporter,
                                int reserved, int64_t startFrame, int64_t endFrame) {
  SampleInfo* first = wave ? trackSample(wave, 0) : nullptr;
  if (!first || !exporter || !fileName) return 0;
  SampleInfo* second = trackSample(wave, 1);
  const bool twoMono = second != nullptr;
  const int channels = twoMono ? 2 : std::max(1, first->si_Channels);
  int bits = first->si_Bits == 8 ? 16 : first->si_Bits;  // 8-bit data go as 16-bit
  WAVEFORMATEX f{};
  f.wFormatTag = bits == 32 || bits == 24 ? 3 : 1;
  if (bits == 24) bits = 32;  // kept as floats in memory
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(first->si_SampleRate > 0 ? first->si_SampleRate : 44100);
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  f.nBlockAlign = static_cast<uint16_t>(bits / 8 * channels);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  bool as16 = bits == 16;
  // Written beside the target; only a finished copy replaces it.
  const std::string target = fileName, scratch = ExportScratchPath(target);
  if (OpenExportWithFormat(exporter, scratch.c_str(), &f, reserved, 0) < 0) {
    RemoveExportParts(scratch);
    bool opened = false;
    if (bits > 16) {
      f.wFormatTag = 1;
      f.wBitsPerSample = 16;
      f.nBlockAlign = static_cast<uint16_t>(2 * channels);
      f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
      opened = OpenExportWithFormat(exporter, scratch.c_str(), &f, reserved, 0) >= 0;
      as16 = true;
    }
    if (!opened) {
      RemoveExportParts(scratch);
      MessageBoxId(1059, 0);
      return 0;
    }
  }
  const int64_t length = first->si_Size / std::max(1, first->si_Channels);
  const int64_t end = endFrame < 0 ? length : std::min(endFrame, length);
  const int perBuffer = as16 ? 32000 / channels : 16000 / channels;
  std::vector<uint8_t> buffer(64000);
  VPointer* a = CreateSamplePointer(first, startFrame * std::max(1, first->si_Channels), kVpRead,
                                    __FILE__, __LINE__, 1);
  VPointer* b =
      twoMono ? CreateSamplePointer(second, startFrame, kVpRead, __FILE__, __LINE__, 1) : nullptr;
  int ok = a && (!twoMono || b) ? 1 : 0;
  const int srcBits = first->si_Bits;
  // The abort window and the bar; a cancel of either stops the copy.
  ExportNotAborted = 1;
  WindowHandle box =
      shellHook().OpenAbortWindow(LoadTextById(32904, "Das aktive Projekt wird exportiert"), false);
  StartProgress(startFrame, end, 32904, 0, 0, 0);
  processingCancelState().goOn = 1;
  for (int64_t frame = startFrame; ok && frame < end;) {
    const int n = static_cast<int>(std::min<int64_t>(perBuffer, end - frame));
    auto* s16 = reinterpret_cast<int16_t*>(buffer.data());
    auto* fl = reinterpret_cast<float*>(buffer.data());
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) {
        const double v = GetNextSample(twoMono && c == 1 ? b : a);
        const size_t at = static_cast<size_t>(i) * channels + c;
        if (srcBits == 8)
          s16[at] = static_cast<int16_t>(v * 256);
        else if (srcBits == 16)
          s16[at] = static_cast<int16_t>(v);
        else if (as16)
          s16[at] = static_cast<int16_t>(std::clamp<long>(std::lround(v * 32767), -32768, 32767));
        else
          fl[at] = static_cast<float>(v);
      }
    int bytes = 0;
    if (exporter->WriteAudio(kExportStreamAudio, frame - startFrame, buffer.data(), n, &bytes,
                             nullptr) < 0)
      ok = 0;
    frame += n;
    if (UpdateProgress(frame, 1, 0) || !processingCancelState().goOn) ExportNotAborted = 0;
    if (!ExportNotAborted) ok = 0;
  }
  EndProgress();
  if (box) shellHook().CloseAbortWindow(box);
  if (a) FreeVPointer(a, __FILE__, __LINE__);
  if (b) FreeVPointer(b, __FILE__, __LINE__);
  const bool closed = exporter->Close(nullptr) >= 0;
  // A cancelled or failed copy leaves no partial file, and an earlier file
  // at the target stays as it was.
  return FinishScratchExport(exporter, scratch, target, ok && closed) ? 1 : 0;
}

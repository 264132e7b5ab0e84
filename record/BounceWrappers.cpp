#include "record/BounceWrappers.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "DSP/ProjectLength.h"
#include "DSP/ProjectResample.h"
#include "arranger/model/VipTracks.h"
#include "core/Lists.h"
#include "core/PageCache.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SampleFileIO.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "core/WaveHeader.h"
#include "project/ProjectOpenSave.h"
#include "record/BounceRender.h"
#include "record/Bouncing.h"
#include "formats/AudioInterfaces.h"
#include "formats/ExportDriver.h"
#include "formats/SubSamples.h"
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kTemporaryBounceBytes = 0x7FFFFC00;
constexpr int64_t kMmioRenderFrames = 0x1FFFFF00;

// The program options that exports and temporary bounces leave out for the
// call: the level report, the insertion and the new VIP.
class ExportOptionMask {
 public:
  ExportOptionMask() : flags_(MainSettings.Flags), flags2_(MainSettings.Flags2) {
    MainSettings.Flags &= ~(0x10 | 0x20 | 0x1000);
    MainSettings.Flags2 &= ~(0x20 | 0x40 | 0x80);
  }
  ~ExportOptionMask() {
    // Only the masked bits come back: the bounce may have set others
    // (0x800000 of the overwrite question).
    MainSettings.Flags =
        (MainSettings.Flags & ~(0x10 | 0x20 | 0x1000)) | (flags_ & (0x10 | 0x20 | 0x1000));
    MainSettings.Flags2 =
        (MainSettings.Flags2 & ~(0x20 | 0x40 | 0x80)) | (flags2_ & (0x20 | 0x40 | 0x80));
  }

 private:
  int32_t flags_, flags2_;
};

std::string timeStampedName(const ProjektInfo* project) {
  std::string title = project->pi_Name;
  const auto dot = title.find_last_of('.');
  if (dot != std::string::npos) title.resize(dot);
  if (title.empty()) title = "Temp";
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "_%Y%m%d_%H%M%S", &tm);
  return title + stamp;
}

// A time-stamped name for folder that no file there has yet (two copies may
// share a second), with ".wav".
std::string uniqueStampedWav(const ProjektInfo* project, const std::string& folder) {
  const std::string stamp = timeStampedName(project);
  std::string name = stamp + ".wav";
  std::error_code ec;
  for (int n = 2; fs::exists(fs::path(folder) / name, ec); ++n)
    name = stamp + "_" + std::to_string(n) + ".wav";
  return name;
}

int64_t freeBytes(const std::string& folder) {
  struct statvfs s {};
  if (statvfs(folder.c_str(), &s) != 0) return -1;
  return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

}  // namespace

ProjektInfo* BounceForExport(ProjektInfo* project, const char* targetPath, int whole, int keep,
                             int openResult, VideoExport2* exporter, int formatKind, int floatMix,
                             int channelMode, unsigned flags) {
  if (!project) return nullptr;
  ExportOptionMask mask;
  return BouncingIntern(project, 0, 0, whole ? 0 : 1, openResult, floatMix, targetPath,
                        keep ? 0 : 1, exporter, formatKind, nullptr, channelMode, flags, 0, -1,
                        nullptr, nullptr);
}

ProjektInfo* BounceProjectRange(ProjektInfo* project, int wholeProject, int splitStereo,
                                int rangeMode, int openResult, int floatMix, VideoExport2* exporter,
                                int formatKind, ProjektInfo* targetProject, int channelMode,
                                unsigned flags, int sampleRate, const char* targetPath,
                                int targetTrack, const char* objectName,
                                PlayListEntry** outObject) {
  if (!project) return nullptr;
  if ((MainSettings.Flags7 & 0x2) &&
      project->pi_RangeInfo.ri_Left == project->pi_RangeInfo.ri_Right)
    rangeMode = 4;
  return BouncingIntern(project, wholeProject, splitStereo, rangeMode, openResult, floatMix,
                        targetPath, 0, exporter, formatKind, targetProject, channelMode, flags,
                        sampleRate, targetTrack, objectName, outObject);
}

int ExportVipToWindowsMedia(ProjektInfo* project, const char* path, unsigned options) {
  if (!project || !path || !*path) return 0;
  std::unique_ptr<VideoExport2> exporter(CreateVideoExport(kExportWindowsMedia));
  if (!exporter) return 0;
  WAVEFORMATEX format{};
  GetProjectWaveFormat(project, &format, 0);
  exporter->SetInputFormat(&format, 0);
  // The user chooses the settings; with option bits the choice is quiet.
  if (exporter->Setup(nullptr, options ? 1 : 0, options) != S_OK) return 0;
  if (project->pi_Kind != kProjektKindVip)
    return ExportWaveProjectToExporter(project, path, exporter.get(), 0, 0, -1);
  // The bounce writes the path with ".wma"; the file then takes the name asked for.
  const fs::path wma = fs::path(path).replace_extension(".wma");
  BounceForExport(project, wma.c_str(), 1, 0, 0, exporter.get(), kExportWindowsMedia, 0, 0, 0);
  if (!LastBounceWroteExport()) return 0;
  std::error_code ec;
  if (wma != fs::path(path)) fs::rename(wma, path, ec);
  return ec ? 0 : 1;
}

int64_t TemporaryBounceFrames(int64_t frames, int floatMix, bool* capped) {
  const int64_t perFrame = floatMix ? 8 : 4;
  const bool over = frames * perFrame > kTemporaryBounceBytes;
  if (capped) *capped = over;
  return over ? kTemporaryBounceBytes / perFrame : frames;
}

ProjektInfo* BounceToTemporaryWaveProject(ProjektInfo* project, int floatMix) {
  if (!project) return nullptr;
  int64_t length = project->pi_Length;
  if (project->pi_Kind == kProjektKindVip) {
    const int64_t end = GetVipContentEnd(project, 0x10);
    if (end > 0) length = std::min(length, end);
  }
  bool capped = false;
  const int64_t frames = TemporaryBounceFrames(length, floatMix, &capped);
  const RangeInfo saved = project->pi_RangeInfo;
  int rangeMode = 0;
  if (capped) {
    MessageBoxId(1038, 0);
    project->pi_RangeInfo.ri_Left = 0;
    project->pi_RangeInfo.ri_Right = frames;
    rangeMode = 1;
  }
  const std::string folder = GetTempFilesFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const int64_t size = frames * (floatMix ? 8 : 4);
  const std::string target = (fs::path(folder) / uniqueStampedWav(project, folder)).string();
  // Without room for the result, the user chooses the place (name "Temp").
  const int64_t room = freeBytes(folder);
  const bool ask = room >= 0 && room < size + size / 64 + 65536;
  ProjektInfo* result;
  {
    ExportOptionMask mask;
    result = BouncingIntern(project, 0, 0, rangeMode, 0, floatMix, ask ? nullptr : target.c_str(),
                            1, nullptr, 0, nullptr, 0, 0, 0, -1, nullptr, nullptr);
  }
  if (capped) project->pi_RangeInfo = saved;
  return result;
}

int BounceRangeIntoWaveProject(ProjektInfo* vip, ProjektInfo* wave, int64_t position) {
  if (!vip || !wave || position < 0) return 0;
  const int64_t left = std::min(vip->pi_RangeInfo.ri_Left, vip->pi_RangeInfo.ri_Right);
  const int64_t right = std::max(vip->pi_RangeInfo.ri_Left, vip->pi_RangeInfo.ri_Right);
  if (right <= left) {
    MsgNeedsMarkedRange();
    return 0;
  }
  auto* target = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples));
  if (!target || target->si_Channels != 2 || FileBytesPerValue(target) != 2 ||
      !(target->si_Flags & kSiDisk))
    return 0;
  const int64_t frames = right - left;
  const int64_t oldLength = wave->pi_Length;
  if (position + frames > oldLength && !SetProjectLength(wave, position + frames)) return 0;
  // The frames go to the file directly: no cached page may hold the old ones.
  FreeAllPagesForSI(target);
  BounceRenderRequest request;
  request.project = vip;
  request.start = left;
  request.length = frames;
  request.textId = 21301;
  std::vector<int16_t> values;
  int dither = 0;
  int64_t written = 0;
  const BounceRenderResult r = RenderBounceRange(request, [&](float* v, int n) {
    values.resize(static_cast<size_t>(n) * 2);
    ConvertBounceValues(v, 2 * n, 16, false, reinterpret_cast<uint8_t*>(values.data()), &dither);
    if (!WritePosition(target, values.data(), n * 4, (position + written) * 4)) return false;
    written += n;
    return true;
  });
  const bool complete = !r.aborted && written == frames;
  if (!complete && wave->pi_Length != oldLength) SetProjectLength(wave, oldLength);
  if (written > 0) {
    BuildProjectSubSamples(wave, position, std::min(written, wave->pi_Length - position));
    SaveWaveHeader(target, wave, -1);
    FlushWaveProjectHeader(wave);
  }
  NotifyProjectChanged(wave);
  return complete ? 1 : 0;
}

int RenderRangeToMmio(ProjektInfo* project, HMMIO file, const char* path, int64_t frames,
                      int64_t start) {
  if (!project || !file || frames <= 0 || start < 0) return 0;
  frames = std::min(frames, std::max<int64_t>(0, project->pi_Length - start));
  if (frames <= 0) return 0;  // nothing of the project lies there
  if (frames > kMmioRenderFrames) {
    MessageBoxId(1038, 0);
    frames = kMmioRenderFrames;
  }
  BounceRenderRequest request;
  request.project = project;
  request.start = start;
  request.length = frames;
  std::vector<int16_t> values;
  int dither = 0;
  const BounceRenderResult r = RenderBounceRange(request, [&](float* v, int n) {
    values.resize(static_cast<size_t>(n) * 2);
    ConvertBounceValues(v, 2 * n, 16, false, reinterpret_cast<uint8_t*>(values.data()), &dither);
    return MyMmioWrite(file, values.data(), static_cast<int64_t>(n) * 4, path, 0) ==
           static_cast<int64_t>(n) * 4;
  });
  return !r.aborted && r.frames == frames ? 1 : 0;
}

int WriteRangeAsWaveFile(ProjektInfo* project, const char* path, int64_t frames, int64_t start) {
  if (!project || !path || !*path) return 0;
  fs::path temp = path;
  temp += ".part-" + std::to_string(getpid());
  HMMIO file = MyMmioOpen(temp.c_str(), MMIO_CREATE | MMIO_READWRITE, 0);
  if (!file) return 0;
  MMCKINFO riff{}, fmt{}, data{};
  riff.fccType = MakeFourCC('W', 'A', 'V', 'E');
  bool ok = mmioCreateChunk(file, &riff, MMIO_CREATERIFF) == 0;
  fmt.ckid = MakeFourCC('f', 'm', 't', ' ');
  ok = ok && mmioCreateChunk(file, &fmt, 0) == 0;
  uint8_t f[16] = {};
  const uint32_t rate =
      static_cast<uint32_t>(project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100);
  auto put16 = [&](int at, uint16_t v) { std::memcpy(f + at, &v, 2); };
  auto put32 = [&](int at, uint32_t v) { std::memcpy(f + at, &v, 4); };
  put16(0, 1);
  put16(2, 2);
  put32(4, rate);
  put32(8, rate * 4);
  put16(12, 4);
  put16(14, 16);
  ok = ok && MyMmioWrite(file, f, 16, temp.c_str(), 0) == 16 && mmioAscend(file, &fmt, 0) == 0;
  data.ckid = MakeFourCC('d', 'a', 't', 'a');
  ok = ok && mmioCreateChunk(file, &data, 0) == 0;
  ok = ok && RenderRangeToMmio(project, file, temp.c_str(), frames, start) == 1;
  ok = ok && mmioAscend(file, &data, 0) == 0 && mmioAscend(file, &riff, 0) == 0;
  ok = (MyMmioClose(file) == 0) && ok;
  std::error_code ec;
  if (ok) fs::rename(temp, path, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    return 0;
  }
  return 1;
}

ProjektInfo* MakeCdCompatibleCopy(ProjektInfo* project, int keepWidth, int rate) {
  if (!project) return nullptr;
  const int have = project->pi_SampleRate;
  const SampleInfo* first = reinterpret_cast<SampleInfo*>(ListFirst(&project->pi_Samples));
  const bool rateFits = have >= 32000 && have <= 48000 && (rate == 0 || rate == have);
  const bool widthFits = keepWidth || (first && first->si_SampleBytes <= 2);
  if (rateFits && widthFits) return project;
  const int target = rateFits ? have : (rate > 0 ? rate : 44100);
  const std::string name = uniqueStampedWav(project, project->pi_Path);
  ProjektInfo* copy = ResampleProject(project, name.c_str(), project->pi_Path, 0, 0, target, 3,
                                      keepWidth ? 0 : 16, 0);
  if (copy) SaveWaveProjectFile(copy, 0);
  return copy;
}

void CloseAndDeleteProject(ProjektInfo* project) {
  if (!project) return;
  std::vector<std::string> files;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    auto* s = reinterpret_cast<SampleInfo*>(n);
    if (s->si_Extension && s->si_Extension->se_Path[0]) files.push_back(s->si_Extension->se_Path);
  }
  const std::string folder = project->pi_Path, name = project->pi_Name;
  DeleteProjekt(project);
  std::error_code ec;
  for (const std::string& f : files) fs::remove(f, ec);
  if (!name.empty()) fs::remove(fs::path(folder) / name, ec);
}

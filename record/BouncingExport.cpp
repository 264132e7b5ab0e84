#include "record/BouncingExport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/FileNames.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "engine/SectorAlignedFile.h"
#include "formats/AudioInterfaces.h"
#include "formats/ExportDriver.h"
#include "formats/ExportTarget.h"
#include "formats/WaveExporter.h"
#include "record/Bouncing.h"
#include "record/InputMonitoring.h"
#include "record/MixdownBlocks.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWriterBytes = 2 * 1024 * 1024;

WAVEFORMATEX pcmInput(int channels, int rate, bool asFloat) {
  WAVEFORMATEX f{};
  f.wFormatTag = asFloat ? 3 : 1;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(rate);
  f.wBitsPerSample = asFloat ? 32 : 16;
  f.nBlockAlign = static_cast<uint16_t>(f.wBitsPerSample / 8 * channels);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

}  // namespace

int IsReloadableExportKind(int kind) {
  switch (kind) {
    case kExportWave:
    case kExportMp3:
    case kExportAiff:
    case kExportOggVorbis:
    case kExportFlac:
      return 1;
    default:
      return 0;
  }
}

std::string BounceExportPath(const std::string& folder, const std::string& name, int formatKind,
                             const char* targetPath, unsigned flags) {
  std::string title = name;
  const auto dot = title.find_last_of('.');
  if (dot != std::string::npos) title.resize(dot);
  std::string ext = GetExportFormatExtension(formatKind);
  if ((flags & 0x10000000) && targetPath && *targetPath) {
    const std::string own = fs::path(targetPath).extension().string();
    if (!own.empty()) ext = own;
  }
  if (formatKind == kExportMp3) ext = ".mp3";
  return (fs::path(folder) / (title + ext)).string();
}

// --- BounceExportFile ----------------------------------------------------------

BounceExportFile::BounceExportFile(VideoExport* exporter, int formatKind, std::string target)
    : exporter_(exporter), kind_(formatKind), target_(std::move(target)), writer_(kWriterBytes) {
  temp_ = ExportScratchPath(target_);
}

BounceExportFile::~BounceExportFile() { discard(); }

bool BounceExportFile::open(int channels, int rate, bool floatInput, bool classicRiff) {
  if (!exporter_ || target_.empty()) return false;
  channels_ = channels;
  float_ = floatInput;
  WAVEFORMATEX in = pcmInput(channels, rate, float_);
  exporter_->SetInputFormat(&in, 0);
  HRESULT opened = OpenExportWithFormat(exporter_, temp_.c_str(), &in, 0, classicRiff);
  if (opened < 0 && float_) {
    // An exporter that takes no floats (every codec) gets 16-bit PCM.
    RemoveExportParts(temp_);
    float_ = false;
    in = pcmInput(channels, rate, false);
    exporter_->SetInputFormat(&in, 0);
    opened = OpenExportWithFormat(exporter_, temp_.c_str(), &in, 0, classicRiff);
  }
  if (opened < 0) {
    RemoveExportParts(temp_);
    MessageBoxId(1059, 0);
    return false;
  }
  open_ = opened_ = true;
  return true;
}

bool BounceExportFile::write(const float* values, int count, int* ditherState) {
  if (!open_) return false;
  SampleInfo shape{};
  shape.si_Channels = channels_;
  shape.si_SampleBytes = float_ ? 4 : 2;
  const void* data = values;
  if (!float_) {
    pcm_.resize(static_cast<size_t>(count) * 2);
    ConvertBounceValues(values, count, 16, false, pcm_.data(), ditherState);
    data = pcm_.data();
  }
  // An exporter that splits its file reopens itself inside a block: it
  // writes on its own there, so nothing is left staged across a reopen.
  CAsyncFileWriter* blockWriter = exporter_->splitCount > 1 ? nullptr : &writer_;
  if (!WriteExportBlock(exporter_, kind_, 0, &shape, const_cast<void*>(data), position_, count,
                        blockWriter))
    return false;
  position_ += count;
  return true;
}

bool BounceExportFile::finish() {
  if (!open_) return false;
  open_ = false;
  // The staged bytes reach the file before the exporter finishes it.
  const bool flushed = writer_.Flush() == 1 && writer_.writeErrors() == 0;
  const bool closed = exporter_->Close(nullptr) >= 0;
  opened_ = false;
  committed_ = FinishScratchExport(exporter_, temp_, target_, flushed && closed);
  return committed_;
}

void BounceExportFile::discard() {
  if (open_) {
    writer_.Flush();
    exporter_->Close(nullptr);
    open_ = false;
  }
  if (opened_) {
    opened_ = false;
    FinishScratchExport(exporter_, temp_, target_, false);
  } else if (!committed_) {
    RemoveExportParts(temp_);
  }
}

BounceExportResult RenderBounceIntoExporter(const BounceRenderRequest& render,
                                            const BounceExportRequest& request) {
  BounceExportResult result;
  if (!request.exporter || !render.project || request.path.empty()) {
    result.openFailed = true;
    return result;
  }
  const int projectRate = render.project->pi_SampleRate > 0 ? render.project->pi_SampleRate : 44100;
  const int rate = render.outRate > 0 ? render.outRate : projectRate;
  BounceExportFile file(request.exporter, request.formatKind, request.path);
  if (!file.open(request.channelMode != 0 ? 1 : 2, rate, request.floatInput, request.classicRiff)) {
    result.openFailed = true;
    return result;
  }
  int peak = 0;
  const BounceRenderResult r = RenderBounceRange(render, [&](float* v, int frames) {
    int values = 2 * frames;
    if (request.channelMode != 0) values = MonoDownmixFloat(v, frames, request.channelMode);
    peak = PeakOfFloatSamples(v, values, peak);
    return file.write(v, values, request.ditherState);
  });
  result.peak = peak;
  result.frames = r.frames;
  if (r.aborted || !file.finish()) {
    file.discard();
    result.aborted = true;
    return result;
  }
  result.written = true;
  return result;
}

int BounceRangeIntoExporter(ProjektInfo* project, int64_t start, int64_t end, VideoExport* exporter,
                            const char* path, const ExportRenderSettings& settings) {
  if (!project || !exporter || !path || end <= start) return 0;
  BounceRenderRequest render;
  render.project = project;
  render.start = start;
  render.length = end - start;
  render.textId = render.length > 80000 ? 21276 : 21301;
  // The driver's rate (a format that cannot take the project's renders at
  // 44100 Hz), and of its flags those the render itself reads: the dither
  // choice and the converter's filter length.
  render.outRate = settings.sampleRate;
  render.flags = settings.renderFlags & kExportRenderFlagsForRender;
  BounceExportRequest request;
  request.exporter = exporter;
  request.path = path;
  request.classicRiff = settings.classicRiff;
  request.channelMode = settings.channelMode;
  request.floatInput = settings.hiRes;
  // The wave exporter's PCM above 16 bits takes the float mix whole.
  if (auto* wave = dynamic_cast<CACMExport*>(exporter)) {
    const plat::CodecFormat t = wave->TargetFormat();
    request.floatInput = t.tag == 1 && t.bits > 16;
  }
  int dither = 0;
  request.ditherState = &dither;
  return RenderBounceIntoExporter(render, request).written ? 1 : 0;
}

int CloseMonitoringForExport(ProjektInfo* vip) {
  if (!vip || !AreMonitoringDevicesOpen() || IsInputMonitoringOff()) return 0;
  CloseInputMonitoringDevices(vip, 0);
  return AreMonitoringDevicesOpen() ? 0 : 1;
}

void ReopenMonitoringAfterExport(ProjektInfo* vip, int rate) {
  if (!vip) return;
  OpenInputMonitoringDevices(vip, rate, 0);
}

void InstallBounceExportHook() {
  exportDriverHooks().renderIntoExporter = &BounceRangeIntoExporter;
  exportDriverHooks().closeMonitoring = &CloseMonitoringForExport;
  exportDriverHooks().reopenMonitoring = &ReopenMonitoringAfterExport;
}

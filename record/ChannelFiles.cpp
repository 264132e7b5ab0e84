#include "record/ChannelFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/WaveMetadata.h"
#include "project/ProjectFileMarkers.h"
#include "arranger/model/RangeMarkerCopy.h"
#include "core/Memory.h"
#include "core/PageCache.h"
#include "core/ProjectRecords.h"
#include "formats/SubSamples.h"
#include "project/ProjectOpenSave.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "record/BounceRender.h"
#include "record/BouncingExport.h"
#include "formats/ExportDriver.h"
#include "formats/SoundFileImport.h"
#include "formats/WaveExporter.h"
#include "record/BouncingHandOff.h"
#include "core/ProjectLifecycle.h"
#include "formats/AudioInterfaces.h"
#include "record/Bouncing.h"
#include "record/MixdownBlocks.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRiffHeaderBytes = 12 + 8 + 28 + 8 + 40 + 8;  // up to the audio data

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool writeAt(std::FILE* f, int64_t at, const void* data, size_t bytes) {
  return fseeko(f, at, SEEK_SET) == 0 && std::fwrite(data, 1, bytes, f) == bytes;
}

std::string titleOf(const std::string& name) {
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The existing files among paths; asks whether to replace them (unless the
// option says so). 1 go on, 0 refused.
int confirmOverwrite(const std::vector<std::string>& paths) {
  std::vector<std::string> existing;
  std::error_code ec;
  for (const std::string& p : paths)
    if (fs::exists(p, ec)) existing.push_back(p);
  if (existing.empty() || (MainSettings.Flags2 & 0x800000)) return 1;
  std::string list;
  for (size_t i = 0; i < existing.size() && i < 3; ++i) list += existing[i] + "\n";
  if (existing.size() > 3) list += "...\n";
  char text[4096];
  std::snprintf(text, sizeof text,
                LoadTextById(1017,
                             "Folgende Dateien existieren bereits:\n%sWollen Sie diese "
                             "Dateien überschreiben?"),
                list.c_str());
  int check = 1;
  const int overwrite = TwoReq(text, 333, 21368, &check, 0);
  if (check == 1 && overwrite) MainSettings.Flags2 |= 0x800000;
  return overwrite;
}

void reportLevels(int left, int right) {
  const int peak = std::max(left, right);
  if (peak == 0) return;
  char head[256];
  std::snprintf(head, sizeof head, LoadTextById(21347, "%.2f dB"),
                20.0 * std::log10(peak / 32768.0));
  std::string s = head;
  if (peak > 32768) s += "  ( > 0 dB !)";
  // A channel without sound reads -90.00 dB.
  auto level = [](int p) {
    if (p == 0) return std::string("-90.00 dB");
    std::string t = BounceLevelText(p);
    const auto warn = t.find("  (");
    return warn == std::string::npos ? t + " dB" : t.substr(0, warn) + " dB" + t.substr(warn);
  };
  s += "\n\nFront Left:\t" + level(left);
  s += "\nFront Right:\t" + level(right);
  MessageBoxText(s.c_str(), 0);
}

// The one-file variant: both channels into one extensible WAVE.
int bounceOneFile(const std::string& targetPath, int floatMix, unsigned flags,
                  const BounceRenderRequest& request) {
  const fs::path target = fs::path(targetPath).replace_extension(".wav");
  if (!confirmOverwrite({target.string()})) return 0;
  const bool floatData = floatMix != 0;
  const int bits = floatData                ? 32
                   : (flags & kBounce8Bit)  ? 8
                   : (flags & kBounce24Bit) ? 24
                   : (flags & kBounce32Bit) ? 32
                                            : 16;
  const int rate = request.outRate > 0 ? request.outRate : request.project->pi_SampleRate;
  fs::path temp = target;
  temp += ".bounce-" + std::to_string(getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return 0;
  std::setvbuf(f, nullptr, _IOFBF, 2 * 1024 * 1024);
  // Two channels: front left and right, or the surround pair.
  const uint32_t mask = (flags & 0x400000) ? 0x30 : 0x3;
  bool ok = BeginRiffWaveFile(f, 2, rate, bits, floatData, mask) == 1;
  int64_t dataBytes = 0;
  int left = 0, right = 0, dither = 0;
  std::vector<uint8_t> bytes;
  BounceRenderResult r;
  if (ok)
    r = RenderBounceRange(request, [&](float* v, int frames) {
      return WriteInterleavedChannelBlock(f, v, frames, bits, floatData, bytes, &left, &right,
                                          &dither, &dataBytes) == frames;
    });
  ok = ok && !r.aborted && FinishRiffWaveFile(f, dataBytes, 2, bits) == 1;
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) fs::rename(temp, target, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    return 0;
  }
  if (MainSettings.Flags & 0x10) reportLevels(left, right);
  return 1;
}

// A channel file takes the source's markers of the range and, unless the
// bounce says otherwise, a stored take range "Take1" over its whole length
// naming where it came from (the range start, not scaled by the rate).
void copyEntriesToChannelFile(ProjektInfo* source, ProjektInfo* result, int64_t start, int64_t end,
                              unsigned flags) {
  CopyCursorEntriesInRange(source, result, start, end + 1, 0, 0x40005, -1.0f);
  if (!(flags & kBounceNoTakeRange)) {
    if (MarkerListEntry* take = AddRange(result, 0, result->pi_Length, "Take1")) {
      take->mle_KindFlags |= kRangeKindTake;
      take->mle_TakeOffset = start;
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

}  // namespace

std::vector<std::string> ChannelFileNames(const std::string& targetPath, unsigned flags) {
  const fs::path p(targetPath);
  std::string ext = p.extension().string();
  if (ext.empty()) ext = ".wav";
  const std::string base = (p.parent_path() / p.stem()).string();
  const bool surround = flags & 0x400000;
  return {base + (surround ? "_SL" : "_L") + ext, base + (surround ? "_SR" : "_R") + ext};
}

int BeginRiffWaveFile(std::FILE* file, int channels, int rate, int bits, bool floatData,
                      uint32_t channelMask) {
  if (!file || channels <= 0 || rate <= 0 || bits <= 0) return 0;
  uint8_t h[kRiffHeaderBytes] = {};
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "JUNK", 4);
  put32(h + 16, 28);
  uint8_t* fmt = h + 48;
  std::memcpy(fmt, "fmt ", 4);
  put32(fmt + 4, 40);
  const int blockAlign = bits / 8 * channels;
  put16(fmt + 8, 0xFFFE);
  put16(fmt + 10, static_cast<uint16_t>(channels));
  put32(fmt + 12, static_cast<uint32_t>(rate));
  put32(fmt + 16, static_cast<uint32_t>(blockAlign * rate));
  put16(fmt + 20, static_cast<uint16_t>(blockAlign));
  put16(fmt + 22, static_cast<uint16_t>(bits));
  put16(fmt + 24, 22);
  put16(fmt + 26, static_cast<uint16_t>(bits));
  put32(fmt + 28, channelMask);
  // The sub-format GUID: the format tag (1 PCM, 3 IEEE float) followed by
  // the fixed tail 00000000-0010-8000-00AA00389B71.
  static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  put16(fmt + 32, floatData ? 3 : 1);
  std::memcpy(fmt + 34, kGuidTail, sizeof kGuidTail);
  std::memcpy(h + 96, "data", 4);
  return writeAt(file, 0, h, sizeof h) ? 1 : 0;
}

int FinishRiffWaveFile(std::FILE* file, int64_t dataBytes, int channels, int bits,
                       int64_t riffLimit) {
  if (!file || dataBytes < 0) return 0;
  const bool pad = dataBytes & 1;
  if (pad) {
    const uint8_t zero = 0;
    if (!writeAt(file, kRiffHeaderBytes + dataBytes, &zero, 1)) return 0;
  }
  const int64_t riffSize = kRiffHeaderBytes - 8 + dataBytes + (pad ? 1 : 0);
  uint8_t b[8];
  if (riffSize + 8 <= riffLimit) {
    put32(b, static_cast<uint32_t>(riffSize));
    put32(b + 4, static_cast<uint32_t>(dataBytes));
    return writeAt(file, 4, b, 4) && writeAt(file, 100, b + 4, 4) ? 1 : 0;
  }
  // RF64: the reserve becomes the "ds64" chunk with the 64-bit sizes.
  uint8_t ds[36] = {};
  std::memcpy(ds, "ds64", 4);
  put32(ds + 4, 28);
  put64(ds + 8, static_cast<uint64_t>(riffSize));
  put64(ds + 16, static_cast<uint64_t>(dataBytes));
  const int frameBytes = std::max(1, bits / 8 * channels);
  put64(ds + 24, static_cast<uint64_t>(dataBytes / frameBytes));
  put32(ds + 32, 0);
  uint8_t head[8];
  std::memcpy(head, "RF64", 4);
  put32(head + 4, 0xFFFFFFFFu);
  put32(b, 0xFFFFFFFFu);
  return writeAt(file, 0, head, 8) && writeAt(file, 12, ds, sizeof ds) && writeAt(file, 100, b, 4)
             ? 1
             : 0;
}

namespace {

bool writeChannel(const ChannelFileTarget& to, const float* values, int count) {
  if (to.sample) return to.sample->write(values, count, to.dither);
  if (to.exportFile) return to.exportFile->write(values, count, to.dither);
  return false;
}

}  // namespace

int WriteChannelPairFloat(const ChannelFileTarget& left, const ChannelFileTarget& right,
                          const float* block, int frames, std::vector<float>& workLeft,
                          std::vector<float>& workRight, int* leftPeak, int* rightPeak) {
  if (frames <= 0) return 0;
  StereoPeakOfFloatSamples(block, 2 * frames, leftPeak, rightPeak);
  workLeft.resize(static_cast<size_t>(frames));
  workRight.resize(static_cast<size_t>(frames));
  SplitStereoFloat(block, workLeft.data(), workRight.data(), frames);
  if (!writeChannel(left, workLeft.data(), frames) ||
      !writeChannel(right, workRight.data(), frames))
    return 0;
  return frames;
}

int WriteInterleavedChannelBlock(std::FILE* file, const float* block, int frames, int bits,
                                 bool floatData, std::vector<uint8_t>& buffer, int* leftPeak,
                                 int* rightPeak, int* dither, int64_t* dataBytes) {
  if (!file || frames <= 0) return 0;
  StereoPeakOfFloatSamples(block, 2 * frames, leftPeak, rightPeak);
  buffer.resize(static_cast<size_t>(frames) * 8);
  const int per = ConvertBounceValues(block, 2 * frames, bits, floatData, buffer.data(), dither);
  const size_t n = static_cast<size_t>(frames) * 2 * static_cast<size_t>(per);
  if (std::fwrite(buffer.data(), 1, n, file) != n) return 0;
  if (dataBytes) *dataBytes += static_cast<int64_t>(n);
  return frames;
}

// The channel files through exporters of the caller's kind.
static int bounceChannelExports(ProjektInfo* project, const std::string& targetPath, int floatMix,
                                unsigned flags, const BounceRenderRequest& request,
                                VideoExport2* exporter, int kind,
                                std::vector<ProjektInfo*>* results) {
  const std::string path =
      BounceExportPath(fs::path(targetPath).parent_path().string(),
                       fs::path(targetPath).filename().string(), kind, targetPath.c_str(), flags);
  const std::vector<std::string> names = ChannelFileNames(path, flags);
  for (const std::string& n : names)
    if (ExportTargetIsLoaded(n.c_str())) return 0;
  if (!confirmOverwrite(names)) return 0;
  std::vector<std::unique_ptr<VideoExport2>> exporters;
  std::vector<std::unique_ptr<BounceExportFile>> files;
  const int rate = request.outRate > 0 ? request.outRate : project->pi_SampleRate;
  for (const std::string& n : names) {
    std::unique_ptr<VideoExport2> e(CreateVideoExport(kind));
    if (!e) return 0;
    auto* wave = dynamic_cast<CACMExport*>(exporter);
    if (wave && wave->TargetFormat().tag == 1) {
      // The wave exporter's PCM target, with one channel.
      const plat::CodecFormat t = wave->TargetFormat();
      WAVEFORMATEX f{1,      1, t.rate, t.rate * (t.bits / 8u), static_cast<uint16_t>(t.bits / 8),
                     t.bits, 0};
      uint8_t preset[kWaveFormatExBytes];
      PackWaveFormatEx(f, preset);
      if (e->Setup(preset, 0, 0) < 0) return 0;
    } else if (exporter) {
      void* blob = nullptr;
      int size = 0;
      if (exporter->GetSettings(&blob, &size) == S_OK && blob && size > 0)
        e->SetSettings(blob, static_cast<unsigned>(size));
    }
    files.push_back(std::make_unique<BounceExportFile>(e.get(), kind, n));
    exporters.push_back(std::move(e));
    if (!files.back()->open(1, rate, floatMix != 0, (flags & 0x20000000) != 0)) return 0;
  }
  int left = 0, right = 0;
  int dither[2] = {};
  std::vector<float> l, r;
  ChannelFileTarget toLeft, toRight;
  toLeft.exportFile = files[0].get();
  toLeft.dither = &dither[0];
  toRight.exportFile = files[1].get();
  toRight.dither = &dither[1];
  const BounceRenderResult res = RenderBounceRange(request, [&](float* v, int n) {
    return WriteChannelPairFloat(toLeft, toRight, v, n, l, r, &left, &right) == n;
  });
  bool ok = !res.aborted;
  for (auto& f : files) ok = ok && f->finish();
  if (!ok) return 0;  // what was not finished is discarded, the targets stay
  if (MainSettings.Flags & 0x10) reportLevels(left, right);
  if (IsReloadableExportKind(kind))
    for (const std::string& n : names) {
      char p[kPathBytes];
      std::snprintf(p, sizeof p, "%s", n.c_str());
      ProjektInfo* opened =
          LoadSoundFile(p, 0, kLoadSoundAndMidi, 1, nullptr, nullptr, nullptr, 0, 0, 0);
      if (opened && results) results->push_back(opened);
    }
  return static_cast<int>(names.size());
}

int BounceChannelFiles(ProjektInfo* project, const char* targetPath, int floatMix, unsigned flags,
                       const BounceRenderRequest& request, std::vector<ProjektInfo*>* results,
                       VideoExport2* exporter, int formatKind) {
  if (!project || !targetPath || !*targetPath) return 0;
  if (flags & 0x2000000) return bounceOneFile(targetPath, floatMix, flags, request);
  if (exporter || formatKind != 0)
    return bounceChannelExports(project, targetPath, floatMix, flags, request, exporter, formatKind,
                                results);
  const std::vector<std::string> names = ChannelFileNames(targetPath, flags);
  if (!confirmOverwrite(names)) return 0;
  const bool floatData = floatMix != 0;
  const int bits = floatData                ? 32
                   : (flags & kBounce8Bit)  ? 8
                   : (flags & kBounce24Bit) ? 24
                   : (flags & kBounce32Bit) ? 32
                                            : 16;
  const int rate = request.outRate > 0 ? request.outRate : project->pi_SampleRate;
  const int64_t frames = BounceOutputFrames(project->pi_SampleRate, rate, request.length);
  std::vector<std::unique_ptr<BounceResultFile>> files;
  std::vector<std::unique_ptr<BounceSampleWriter>> writers;
  for (const std::string& n : names) {
    const fs::path p(n);
    files.push_back(std::make_unique<BounceResultFile>(p.parent_path().string() + "/",
                                                       titleOf(p.filename().string())));
    if (!files.back()->create(frames, bits, floatData, 1, rate, project)) {
      BounceLog("BouncingIntern - No CPI");
      return 0;
    }
    writers.push_back(
        std::make_unique<BounceSampleWriter>(files.back()->sample(), bits, floatData));
  }
  int left = 0, right = 0;
  int dither[2] = {};
  const bool vip = project->pi_Kind == kProjektKindVip;
  std::vector<float> l, r;
  ChannelFileTarget toLeft, toRight;
  toLeft.sample = writers[0].get();
  toLeft.dither = vip ? &dither[0] : nullptr;
  toRight.sample = writers[1].get();
  toRight.dither = vip ? &dither[1] : nullptr;
  const BounceRenderResult res = RenderBounceRange(request, [&](float* v, int n) {
    return WriteChannelPairFloat(toLeft, toRight, v, n, l, r, &left, &right) == n;
  });
  bool ok = !res.aborted;
  for (auto& w : writers) ok = w->finish() && ok;
  // An aborted or failed render discards both results (their destructors
  // delete them under their temporary names); a failing rename keeps the
  // old target of that file.
  for (auto& f : files) ok = ok && f->commit(res.frames);
  if (!ok) return 0;
  if (MainSettings.Flags & 0x10) reportLevels(left, right);
  std::vector<ProjektInfo*> made;
  for (auto& f : files) {
    ProjektInfo* p = f->release();
    BuildProjectSubSamples(p, 0, p->pi_Length);
    WriteAllPagesForProject(p);
    copyEntriesToChannelFile(project, p, request.start,
                             request.start + request.length - request.tail, flags);
    made.push_back(p);
  }
  // The disc-authoring hand-off: a description of the files for the
  // configured program, which gets them instead of the project list.
  std::error_code ec;
  const std::string program = MediaApplicationPath();
  if ((MainSettings.Flags7 & 0x2) && !IsMediaApplicationLinked() && !program.empty() &&
      fs::is_regular_file(program, ec)) {
    const bool surround = flags & 0x400000;
    const char* keys[2] = {surround ? "LeftSurround" : "Left",
                           surround ? "RightSurround" : "Right"};
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t k = 0; k < made.size() && k < 2; ++k) entries.emplace_back(keys[k], names[k]);
    const std::string wx = fs::path(targetPath).replace_extension(".WX").string();
    const int width = GetProjectBitsPerSample(made.front(), nullptr);
    const int written = WriteChannelFileDescription(wx, made.front()->pi_SampleRate,
                                                    width > 0 ? width : bits, entries);
    for (ProjektInfo* p : made) CloseProject(p, 1);
    if (written && !entries.empty())
      RunMediaApplication(project, wx.c_str(), 0, 0, nullptr);
    else
      MessageBoxId(21516, 0);
    return static_cast<int>(names.size());
  }
  if (results) results->insert(results->end(), made.begin(), made.end());
  return static_cast<int>(names.size());
}

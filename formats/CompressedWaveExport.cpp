#include "formats/CompressedWaveExport.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/ListIndex.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/Texts.h"
#include "formats/WaveExporter.h"
#include "platform/base/DynamicLibrary.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTextOnly8Or16 = 21219;
constexpr uint32_t kTextOnlyMonoStereo = 21220;
constexpr uint32_t kTextExportTitle = 21276;
constexpr uint32_t kTextExporting = 21319;
constexpr uint32_t kTextSameAsProject = 1566;
constexpr uint32_t kTextExists = 607;
constexpr uint32_t kButtonOverwrite = 333;
constexpr uint32_t kButtonAbort = 21368;
constexpr uint32_t kFilterWave = 21265;
constexpr int kPathExportFolder = 4;
constexpr int kBlockValues = 500;

const char* const kBlocked[] = {"Microsoft G.723.1",
                                "MPEG Layer-3",
                                "VivoActive G.723.1",
                                "VivoActive Siren",
                                "Voxware MetaVoice ",
                                "Voxware MetaSound ",
                                "IAC2"};
const char* const kPreferred[] = {"QDesign MPEG", "PCM"};

bool beginsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

void message(uint32_t id, const char* fallback) { MessageBoxText(LoadTextById(id, fallback), 0); }

bool goOn() { return processingCancelState().goOn.load() != 0; }

SampleInfo* track(ProjektInfo* p, int i) {
  return reinterpret_cast<SampleInfo*>(p ? ListNodeAt(&p->pi_Samples, i) : nullptr);
}

int trackCount(ProjektInfo* p) { return p ? ListNodeCount(&p->pi_Samples) : 0; }

void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The file the chain writes before it becomes the target: beside the target,
// so that the finished file replaces it in one rename and a failed write
// leaves a file that was there untouched.
fs::path scratchPathFor(const fs::path& target) {
  const fs::path folder = target.parent_path();
  const std::string stem = target.stem().string();
  const std::string ext = target.has_extension() ? target.extension().string() : ".wav";
  std::error_code ec;
  fs::path scratch = folder / (stem + "~export" + ext);
  for (int n = 1; fs::exists(scratch, ec) && n < 1000; ++n)
    scratch = folder / (stem + "~export" + std::to_string(n) + ext);
  return scratch;
}

// The data parts beyond the first (".W01" ... ) of a file of that name.
fs::path partPath(fs::path file, int part) {
  char ext[8];
  std::snprintf(ext, sizeof ext, ".W%02d", part);
  return file.replace_extension(ext);
}

void removeWritten(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  for (int i = 1; i < kAcmMaxParts; ++i) fs::remove(partPath(file, i), ec);
}

// The written file (and its parts) takes the target's place.
bool moveWritten(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return false;
  for (int i = 1; i < kAcmMaxParts; ++i) {
    const fs::path part = partPath(from, i);
    if (fs::exists(part, ec)) fs::rename(part, partPath(to, i), ec);
  }
  return true;
}

}  // namespace

CompressedWaveChoiceHooks& compressedWaveChoiceHooks() {
  static CompressedWaveChoiceHooks hooks;
  return hooks;
}

int IsBlockedCompressorName(const std::string& name) {
  for (const char* b : kBlocked)
    if (beginsWith(name, b)) return 1;
  return 0;
}

int CompressorPreferenceRank(const std::string& name) {
  for (int i = 0; i < static_cast<int>(std::size(kPreferred)); ++i)
    if (beginsWith(name, kPreferred[i])) return i;
  return -1;
}

void FillCompressorListFromNames(AudioCompressorList* list,
                                 const std::vector<AudioCompressorEntry>& compressors) {
  if (!list) return;
  list->entries.clear();
  list->selected = -1;
  std::string best;
  int bestRank = -1;
  for (const AudioCompressorEntry& c : compressors) {
    if (c.name.empty() || IsBlockedCompressorName(c.name)) continue;
    const int rank = CompressorPreferenceRank(c.name);
    if (rank >= 0 && (bestRank < 0 || rank < bestRank)) {
      bestRank = rank;
      best = c.name;
    }
    list->entries.push_back(c);
  }
  list->entries.push_back({"<None>", 0, 0});
  // The combo box is sorted.
  std::stable_sort(list->entries.begin(), list->entries.end(),
                   [](const AudioCompressorEntry& a, const AudioCompressorEntry& b) {
                     return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
                   });
  for (size_t i = 0; bestRank >= 0 && i < list->entries.size(); ++i)
    if (list->entries[i].name == best && list->entries[i].driver)
      list->selected = static_cast<int>(i);
  if (list->selected < 0) list->selected = list->entries.size() > 1 ? 1 : 0;
}

void FillCompressorList(AudioCompressorList* list) {
  std::vector<AudioCompressorEntry> found;
  for (const plat::CodecDriverDetails& d : plat::codecDrivers()) {
    for (uint16_t tag : d.tags) {
      plat::CodecFormatTagDetails details;
      if (plat::codecFormatTagDetails(d.id, tag, &details))
        found.push_back({details.name, d.id, tag});
    }
  }
  FillCompressorListFromNames(list, found);
}

std::vector<std::string> CompressionFormatTexts(const std::vector<plat::CodecFormat>& caps) {
  std::vector<std::string> texts;
  // Added for the capabilities count - 1 down to 1 to a list that shows them
  // from the first added: 1 to count - 1.
  for (size_t k = 1; k < caps.size(); ++k) {
    char text[50];
    std::snprintf(text, sizeof text, "%ld Hz, %ld Channels, %ld Bps",
                  static_cast<long>(caps[k].rate), static_cast<long>(caps[k].channels),
                  static_cast<long>(caps[k].avgBytesPerSec));
    texts.push_back(text);
  }
  return texts;
}

int RegisterFilterLibrary(const char* path) {
  if (!path || !*path) return 0;
  plat::DynamicLibrary library;
  if (!library.open(path)) return 0;
  using Register = int32_t (*)();
  const auto call = reinterpret_cast<Register>(library.symbol("DllRegisterServer"));
  return call && call() == 0 ? 1 : 0;
}

int16_t ToPcm16(double value, int bits) {
  if (bits == 8) return static_cast<int16_t>(std::clamp(value * 256.0, -32768.0, 32767.0));
  if (bits == 16) return static_cast<int16_t>(value);
  const double v = std::trunc(value * 32767.0);
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

struct DirectShowAudioWriter::Chain {
  CACMExport writer;
  bool open = false;
};

DirectShowAudioWriter::DirectShowAudioWriter() = default;
DirectShowAudioWriter::~DirectShowAudioWriter() { Release(); }

HRESULT DirectShowAudioWriter::Open(const char* path, const WAVEFORMATEX* format, int16_t* buffer) {
  Release();
  if (!path || !format) return 1;
  format_ = *format;
  chain_ = new Chain;
  CreateSample(1000, buffer, format);
  // The compressor choice, then its output format.
  AudioCompressorList list;
  FillCompressorList(&list);
  const auto& hooks = compressedWaveChoiceHooks();
  const bool ok = hooks.chooseCompressor ? hooks.chooseCompressor(&list) : true;
  const AudioCompressorEntry none{"<None>", 0, 0};
  const AudioCompressorEntry& chosen =
      ok && list.selected >= 0 && list.selected < static_cast<int>(list.entries.size())
          ? list.entries[static_cast<size_t>(list.selected)]
          : none;
  const plat::CodecFormat input =
      plat::CodecFormat::fromBytes(reinterpret_cast<const uint8_t*>(format), 16);
  output_ = input;
  plat::CodecDriverId driver = 0;
  if (chosen.driver && chosen.tag != plat::kWaveTagPcm) {
    plat::CodecFormat own;
    own.tag = chosen.tag;
    if (plat::suggestCodecFormat(chosen.driver, input, &own)) {
      output_ = own;
      driver = chosen.driver;
      const std::vector<plat::CodecFormat> caps = plat::codecFormats(chosen.driver, chosen.tag);
      const std::vector<std::string> texts = CompressionFormatTexts(caps);
      int index = 0;
      if (!texts.empty() && hooks.chooseFormat && hooks.chooseFormat(texts, &index)) {
        // Capability 0 is not offered: entry k stands for capability k + 1.
        const size_t k = static_cast<size_t>(index + 1);
        if (k < caps.size()) output_ = caps[k];
      }
    }
  }
  uint8_t settings[kAcmSettingsBytes] = {};
  output_.toBytes(settings, kAcmTargetFormatBytes);
  putLe32(settings + 276, driver);
  putLe32(settings + 280, plat::findCodecDriverByName("MS-PCM"));
  putLe32(settings + 284, static_cast<uint32_t>(g_AcmChooserCodecIndex));
  putLe32(settings + 288, static_cast<uint32_t>(g_AcmChooserFormatIndex));
  if (chain_->writer.SetSettings(settings, sizeof settings) != S_OK) return 1;
  chain_->writer.SetInputFormat(format, 0);
  if (chain_->writer.Open(path, 0, 0, 0, format, 0) != S_OK) return 1;
  chain_->open = true;
  return 0;
}

HRESULT DirectShowAudioWriter::CreateSample(unsigned size, int16_t* buffer,
                                            const WAVEFORMATEX* format) {
  if (!chain_ || !buffer || !format) return 1;
  buffer_ = buffer;
  size_ = size;
  format_ = *format;
  next_ = 0;
  return 0;
}

HRESULT DirectShowAudioWriter::WriteBlock(unsigned bytes) {
  if (!chain_ || !chain_->open || !buffer_ || format_.nBlockAlign == 0 ||
      format_.nSamplesPerSec == 0)
    return 1;
  bytes = std::min(bytes, size_);
  const int frames = static_cast<int>(bytes / format_.nBlockAlign);
  const int64_t duration = static_cast<int64_t>(frames) * 10000000 / format_.nSamplesPerSec;
  if (duration <= 0) return 1;
  blockStart_ = next_;
  blockEnd_ = next_ + duration;
  blockDuration_ = duration;
  next_ = blockEnd_;
  int consumed = 0;
  const HRESULT hr =
      chain_->writer.WriteAudio(kExportStreamAudio, frames_, buffer_, frames, &consumed, nullptr);
  frames_ += frames;
  return hr == S_OK ? 0 : E_FAIL;
}

HRESULT DirectShowAudioWriter::Finish() {
  if (!chain_ || !chain_->open) return 1;
  chain_->open = false;
  return chain_->writer.Close(nullptr) == S_OK ? 0 : E_FAIL;
}

void DirectShowAudioWriter::Release() {
  if (chain_ && chain_->open) chain_->writer.Close(nullptr);
  delete chain_;
  chain_ = nullptr;
  buffer_ = nullptr;
  size_ = 0;
}

int WriteCompressedWave(const char* path, ProjektInfo* project) {
  if (!path || !project) return 0;
  SampleInfo* first = track(project, 0);
  if (!first) return 0;
  SampleInfo* second = trackCount(project) == 2 ? track(project, 1) : nullptr;
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = 1;
  pcm.nChannels = static_cast<uint16_t>(second ? 2 : std::max<int>(first->si_Channels, 1));
  pcm.nSamplesPerSec = static_cast<uint32_t>(project->pi_SampleRate);
  pcm.wBitsPerSample = 16;
  pcm.nBlockAlign = static_cast<uint16_t>(pcm.nChannels * 2);
  pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
  pcm.cbSize = 0;
  int16_t block[kBlockValues];
  DirectShowAudioWriter writer;
  // The chain writes a scratch file; only a finished file replaces the
  // target, so a file already there survives a failed or cancelled write.
  const fs::path target(path);
  const fs::path scratch = scratchPathFor(target);
  if (writer.Open(scratch.c_str(), &pcm, block) != 0) {
    // A chain that cannot be built leaves no file behind.
    writer.Release();
    removeWritten(scratch);
    return 0;
  }

  // The copy: 500 values a block, both tracks of a two-track project frame
  // by frame, left first.
  const int bits = first->si_Bits;
  VPointer* a = CreateSamplePointer(first, 0, kVpRead, __FILE__, __LINE__, 1);
  VPointer* b = second ? CreateSamplePointer(second, 0, kVpRead, __FILE__, __LINE__, 1) : nullptr;
  bool written = a && (!second || b);
  const int64_t values = project->pi_Length * pcm.nChannels;
  int filled = 0;
  int64_t frame = 0;
  StartProgress(0, project->pi_Length, kTextExporting, 0, 0, 0);
  auto flush = [&]() {
    if (writer.WriteBlock(static_cast<unsigned>(filled) * 2) == E_FAIL) written = false;
    frame += filled / pcm.nChannels;
    filled = 0;
    if (UpdateProgress(frame, 0, 0)) processingCancelState().goOn.store(0);
  };
  for (int64_t i = 0; written && i < values && goOn(); ++i) {
    VPointer* from = (b && (i & 1)) ? b : a;
    block[filled++] = ToPcm16(GetNextSample(from), bits);
    if (filled == kBlockValues) flush();
  }
  if (written && filled) flush();
  EndProgress();
  if (a) FreeVPointer(a, __FILE__, __LINE__);
  if (b) FreeVPointer(b, __FILE__, __LINE__);
  if (writer.Finish() != 0) written = false;
  writer.Release();
  if (!written || !goOn() || !moveWritten(scratch, target)) {
    removeWritten(scratch);
    return 0;
  }
  return 1;
}

int ExportCompressedWave(ProjektInfo* project, const char* name) {
  if (!project) return 0;
  SampleInfo* first = track(project, 0);
  if (!first || (first->si_Bits != 8 && first->si_Bits != 16 && first->si_Bits != 32)) {
    message(kTextOnly8Or16, "Export nur mit 8- oder 16-Bit-Projekten");
    return 0;
  }
  if (project->pi_Kind == kProjektKindWave && trackCount(project) > 2) {
    message(kTextOnlyMonoStereo, "Export nur mit Mono- oder Stereoprojekten");
    return 0;
  }
  const std::string base = name && *name ? name : project->pi_Name;
  const std::string proposed = fs::path(base).stem().string() + ".wav";
  const std::string own =
      (fs::path(project->pi_Path) / (fs::path(project->pi_Name).stem().string() + ".wav")).string();
  for (;;) {
    char folder[kPathBytes];
    std::snprintf(folder, sizeof folder, "%s", GetPathByIdStatic(kPathExportFolder, project));
    char fileName[kPathBytes];
    std::snprintf(fileName, sizeof fileName, "%s", proposed.c_str());
    MakeUniqueNumberedFileName(nullptr, fileName, folder, ".wav", 1);
    char chosen[kPathBytes] = "";
    if (!FileRequester(kTextExportTitle, folder, fileName, kFilterWave, 2, nullptr, chosen))
      return 1;
    fs::path path(chosen[0] ? chosen : (std::string(folder) + fileName).c_str());
    if (!path.has_extension()) path.replace_extension(".wav");
    if (strcasecmp(path.c_str(), own.c_str()) == 0) {
      message(kTextSameAsProject,
              "Eine WAVE-Datei kann nicht als HD-Wave-Projekt mit gleichem Dateinamen und Pfad "
              "exportiert werden. \nBitte verwenden Sie einen anderen Dateinamen.");
      continue;
    }
    std::error_code ec;
    const bool overwrite = fs::exists(path, ec);
    if (overwrite) {
      char text[kPathBytes + 160];
      std::snprintf(text, sizeof text,
                    LoadTextById(kTextExists,
                                 "Das Projekt\n%s\nexistiert bereits!\nSoll es "
                                 "\xC3\xBC"
                                 "berschrieben werden?"),
                    path.c_str());
      if (!TwoReq(text, kButtonOverwrite, kButtonAbort, nullptr, 0)) return 0;
    }
    SetPathById(kPathExportFolder, project, (path.parent_path().string() + "/").c_str());
    processingCancelState().goOn.store(1);
    const int result = WriteCompressedWave(path.c_str(), project);
    if (result && overwrite) {
      // The overwritten wave's HD-wave project file described the old data.
      fs::path hdp = path;
      hdp.replace_extension(".HDP");
      fs::remove(hdp, ec);
    } else if (goOn()) {
      // A chain that could not be written is reported; it leaves no file,
      // and a file it was to replace stays as it was.
      MessageBoxText("Die Datei konnte nicht geschrieben werden.", 0);
    }
    return 1;
  }
}

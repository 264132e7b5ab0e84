#include "formats/DirectShowImport.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/FolderHelpers.h"
#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "DSP/ProjectLength.h"
#include "formats/SampleAppender.h"
#include "formats/SubSamples.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTextNoAudioStream = 666;
constexpr uint32_t kTextWrongFormat = 21270;
constexpr uint32_t kTextImportConvertTitle = 1089;
constexpr uint32_t kTextFolderNotCreated = 168;
constexpr uint32_t kButtonNewFileName = 604;
constexpr uint32_t kTextSameAsSource = 1564;
constexpr uint32_t kTextExists = 607;
constexpr uint32_t kButtonOverwrite = 333;
constexpr uint32_t kTextImporting = 21319;
constexpr uint32_t kFilterWave = 21265;
constexpr int kPathImportTarget = 17;
constexpr int kBlockBytes = 1000;

std::string lowerExt(const char* path) {
  std::string e = fs::path(path).extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

void message(uint32_t id, const char* fallback) { MessageBoxText(LoadTextById(id, fallback), 0); }

bool goOn() { return processingCancelState().goOn.load() != 0; }

// The batch of the target: the folder it picked (flag 0x200) and whether
// an existing file was once confirmed for overwriting.
struct Batch {
  ProjektInfo* target = nullptr;
  std::string picked;
  bool overwriteConfirmed = false;
};

Batch& batchOf(ProjektInfo* target) {
  static Batch batch;
  // A target outside a batch, or another one, starts afresh.
  if (batch.target != target || !(target && (target->pi_Flags2 & 0x300)))
    batch = Batch{target, {}, false};
  return batch;
}

std::string stemWav(const char* path) { return fs::path(path).stem().string() + ".wav"; }

// The wave file to create, or false when the user cancelled or the picked
// folder cannot be made.
bool chooseDestination(ProjektInfo* target, const char* source, const char* given,
                       std::string* out) {
  Batch& batch = batchOf(target);
  const uint32_t flags = target ? target->pi_Flags2 : 0;
  std::string folder = GetPathByIdStatic(kPathImportTarget, target);
  std::string dest;
  bool ask = false;
  if (given) {
    dest = given;
  } else if (!target || !(flags & 0x180)) {
    ask = true;
  } else if (flags & (0x80 | 0x200)) {
    if ((flags & 0x200) && !batch.picked.empty()) folder = batch.picked;
    dest = (fs::path(folder) / stemWav(source)).string();
  } else {
    char picked[kPathBytes];
    std::snprintf(picked, sizeof picked, "%s", folder.c_str());
    if (!BrowseForFolder(kTextImportConvertTitle, picked, nullptr)) return false;
    if (!fs::is_directory(picked) && !CreateDirectoryPath(picked)) {
      char text[kPathBytes + 120];
      std::snprintf(
          text, sizeof text,
          LoadTextById(kTextFolderNotCreated, "Das Verzeichnis\n%s\nkann nicht erstellt werden!"),
          picked);
      MessageBoxText(text, 0);
      return false;
    }
    target->pi_Flags2 |= 0x200;
    batch = Batch{target, picked, batch.overwriteConfirmed};
    folder = picked;
    dest = (fs::path(folder) / stemWav(source)).string();
  }
  std::string lastName = stemWav(source);
  for (;;) {
    if (ask) {
      char start[kPathBytes];
      char name[kPathBytes];
      std::snprintf(start, sizeof start, "%s/", fs::path(folder).string().c_str());
      std::snprintf(name, sizeof name, "%s", lastName.c_str());
      MakeUniqueNumberedFileName(nullptr, name, start, ".wav", 1);
      char chosen[kPathBytes] = "";
      if (!FileRequester(kTextImportConvertTitle, start, name, kFilterWave, 0, nullptr, chosen))
        return false;
      dest = chosen[0] ? chosen : (fs::path(start) / name).string();
    }
    fs::path path(dest);
    path.replace_extension(".wav");
    dest = path.string();
    lastName = path.filename().string();
    folder = path.parent_path().string();
    if (strcasecmp(dest.c_str(), source) == 0) {
      message(kTextSameAsSource,
              "WAVE-Dateien k\xC3\xB6nnen nicht unter dem gleichen Namen als HD-Wave-Projekt "
              "importiert werden!");
      ask = true;
      continue;
    }
    std::error_code ec;
    if (fs::exists(path, ec)) {
      if (!batch.overwriteConfirmed) {
        char text[kPathBytes + 160];
        std::snprintf(text, sizeof text,
                      LoadTextById(kTextExists,
                                   "Das Projekt\n%s\nexistiert bereits!\nSoll es "
                                   "\xC3\xBC"
                                   "berschrieben werden?"),
                      dest.c_str());
        if (!TwoReq(text, kButtonOverwrite, kButtonNewFileName, nullptr, 0)) {
          ask = true;
          continue;
        }
        if (target) batch.overwriteConfirmed = true;
      }
      fs::remove(path, ec);
      fs::path hdp = path;
      hdp.replace_extension(".HDP");
      fs::remove(hdp, ec);
    }
    *out = dest;
    return true;
  }
}

SampleInfo* firstTrack(ProjektInfo* p) {
  ListNode* n = p ? ListFirst(&p->pi_Samples) : nullptr;
  return reinterpret_cast<SampleInfo*>(n);
}

}  // namespace

// --- The reader ----------------------------------------------------------------------

HRESULT ReconnectThroughAudioRenderer(plat::MediaAudioStream* stream, const char* path) {
  if (!stream || !path) return E_FAIL;
  // The decoder's output goes to the stream as a renderer takes it: 16-bit
  // PCM, at most two channels.
  return stream->open(path, 2) == plat::MediaAudioStream::kOpened ? 0 : E_FAIL;
}

HRESULT DirectShowAudioReader::Open(const char* path) {
  Release();
  if (!path) return E_FAIL;
  plat::MediaAudioStream probe;
  const plat::MediaAudioStream::OpenResult r = probe.open(path, 2);
  if (r == plat::MediaAudioStream::kCannotOpen) return E_FAIL;
  probe.close();
  if (ReconnectThroughAudioRenderer(&stream_, path) != 0) return 1;
  const plat::MediaAudioFormat& f = stream_.format();
  format_.wFormatTag = 1;
  format_.nChannels = static_cast<uint16_t>(f.channels);
  format_.nSamplesPerSec = static_cast<uint32_t>(f.rate);
  format_.wBitsPerSample = static_cast<uint16_t>(f.bitsPerSample);
  format_.nBlockAlign = static_cast<uint16_t>(f.channels * f.bitsPerSample / 8);
  format_.nAvgBytesPerSec = format_.nSamplesPerSec * format_.nBlockAlign;
  format_.cbSize = 0;
  duration_ = stream_.durationHns();
  noDuration_ = duration_ == 0;
  seekable_ = stream_.seekable() ? 1 : 0;
  return 0;
}

HRESULT DirectShowAudioReader::GetFormatInfo(DirectShowFormatInfo* out) const {
  if (!out) return 1;
  out->format = format_;
  out->seekable = seekable_;
  out->duration = noDuration_ ? 0 : duration_;
  return 0;
}

HRESULT DirectShowAudioReader::CreateSample(int size, void* buffer, const WAVEFORMATEX*) {
  if (!stream_.isOpen() || !buffer || size <= 0) return 1;
  sampleBuffer_ = buffer;
  sampleSize_ = size;
  filled_ = 0;
  return 0;
}

HRESULT DirectShowAudioReader::ReadNext() {
  if (!sampleBuffer_) return 1;
  filled_ = stream_.read(sampleBuffer_, sampleSize_);
  if (filled_ > 0) return 0;
  filled_ = 0;
  return 1;
}

void DirectShowAudioReader::Release() {
  sampleBuffer_ = nullptr;
  sampleSize_ = 0;
  filled_ = 0;
  stream_.close();
  format_ = {};
  duration_ = 0;
  noDuration_ = false;
  seekable_ = 0;
}

int ProbeDirectShowAudio(const char* path, int showErrors) {
  if (!path) return 0;
  try {
    DirectShowAudioReader reader;
    const HRESULT opened = reader.Open(path);
    if (opened == 0) {
      DirectShowFormatInfo info{};
      reader.GetFormatInfo(&info);
      std::vector<uint8_t> buffer(8000);
      reader.CreateSample(static_cast<int>(buffer.size()), buffer.data(), &info.format);
      return 1;
    }
    if (opened == 1) {
      if (showErrors && !IsQuietMode())
        message(kTextNoAudioStream,
                "Diese Datei enth\xC3\xA4lt keine intakten Audio-Stream-Daten.");
      return -1;
    }
    return 0;
  } catch (...) {
    return 0;
  }
}

// --- The import ------------------------------------------------------------------------

ProjektInfo* DirectShowImportFile(ProjektInfo* target, const char* path, int showWindow,
                                  const char* destination) {
  if (!path) return nullptr;
  const std::string ext = lowerExt(path);
  if (ext == ".wmv" || ext == ".asf") {
    message(kTextWrongFormat, "Falsches Datei-Format!");
    return nullptr;
  }
  DirectShowAudioReader reader;
  std::vector<uint8_t> buffer(kBlockBytes);
  const HRESULT opened = reader.Open(path);
  if (opened < 0) {
    message(kTextWrongFormat, "Falsches Datei-Format!");
    return nullptr;
  }
  DirectShowFormatInfo info{};
  reader.GetFormatInfo(&info);
  reader.CreateSample(kBlockBytes, buffer.data(), &info.format);
  const int channels = info.format.nChannels;
  const int bits = info.format.wBitsPerSample;
  const int rate = static_cast<int>(info.format.nSamplesPerSec);
  // Without a format (the stream could not be connected) no length can be told.
  if (channels <= 0 || bits <= 0 || rate <= 0) return nullptr;
  // The stand-in knows the length of streams whose container reports none by
  // counting their packets; a stream that still tells nothing is not imported
  // rather than cut to one buffer.
  const int64_t length = info.duration * rate / 10000000;
  if (length <= 0) {
    message(kTextWrongFormat, "Falsches Datei-Format!");
    return nullptr;
  }

  std::string dest;
  if (!chooseDestination(target, path, destination, &dest)) return nullptr;
  const fs::path destPath(dest);
  const std::string folder = destPath.parent_path().string() + "/";
  const std::string name = destPath.stem().string() + ".HDP";
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Length = length;
  r.np_Bits = bits;
  r.np_SampleRate = rate;
  r.np_Tempo = 120.0;
  r.np_TicksPerQuarter = 384;
  r.np_SampleFlags = channels == 2 ? 0xA2u : 0x22u;
  r.np_Folder = folder.c_str();
  r.np_Name = name.c_str();
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) return nullptr;
  p->pi_SampleRate = rate;
  p->pi_Displays = showWindow ? 1 : 0;

  // The copy: 500 16-bit or 1000 8-bit values a read, the rest of a longer
  // stream read and dropped.
  SampleInfo* s = firstTrack(p);
  SampleAppender out(s);
  const int64_t total = static_cast<int64_t>(channels) * length;
  int64_t stored = 0;
  processingCancelState().goOn.store(1);
  WindowHandle box = shellHook().OpenAbortWindow(
      LoadTextById(kTextImporting, "Importiervorgang l\xC3\xA4uft"), true);
  StartProgress(0, total, kTextImporting, 0, 0, 0);
  std::vector<uint8_t> converted(kBlockBytes);
  while (goOn() && reader.ReadNext() == 0) {
    const int filled = reader.FilledBytes();
    if (stored < total && (bits == 16 || bits == 8)) {
      const int width = bits / 8;
      int64_t values = std::min<int64_t>(filled / width, total - stored);
      const uint8_t* from = buffer.data();
      if (bits == 8) {
        // Unsigned values become signed.
        for (int64_t i = 0; i < values; ++i)
          converted[static_cast<size_t>(i)] = static_cast<uint8_t>(from[i] - 128);
        from = converted.data();
      }
      if (!out.append(from, static_cast<int>(values * width))) break;
      stored += values;
    }
    if (UpdateProgress(stored, 0, 0)) break;
  }
  EndProgress();
  shellHook().CloseAbortWindow(box);
  if (stored < total) SetProjectLength(p, stored / channels);
  BuildProjectSubSamples(p, 0, p->pi_Length);
  if (ext == ".wma" || ext == ".asf") p->pi_Flags |= kProjectFlagFromMediaFile;
  p->pi_Flags &= ~0x20000000u;
  std::snprintf(p->pi_SavedPath, kPathBytes, "%s", path);
  return p;
}

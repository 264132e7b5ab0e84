#include "formats/FileKinds.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "MIDI/MidiFileHeader.h"
#include "VST/SynthProbe.h"
#include "core/Requesters.h"
#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "formats/AiffImport.h"
#include "formats/DirectShowImport.h"
#include "formats/AudioInterfaces.h"
#include "project/ProjectOpenSave.h"
#include "video/VideoServices.h"

CheckFileRecord CheckFileInfo{};

namespace {

std::atomic<int> g_reopenDelayMs{100};

// Internal results of the RIFF test that CheckFile does not return.
constexpr int kRiffMpeg = 44;
constexpr int kRiffInt32Stereo = 53;
constexpr int kRiffInt32Other = 54;
// A PCM or float WAVE of more than 32 bits (64-bit float): the sample
// store holds at most 32, so no reader is asked for it either.
constexpr int kRiffTooWide = -64;

std::string extensionOf(const char* path) {
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (!dot || (slash && dot < slash)) return {};
  return dot;
}

bool is(const std::string& ext, const char* want) { return strcasecmp(ext.c_str(), want) == 0; }

bool endsWith(const char* path, const char* tail) {
  const size_t n = std::strlen(path), m = std::strlen(tail);
  return n >= m && strcasecmp(path + n - m, tail) == 0;
}

void showText(int showErrors, uint32_t id, const char* fallback) {
  if (showErrors) MessageBoxText(LoadTextById(id, fallback), kMbOk | kMbIconError);
}

void setWaveFacts(int bits, int channels, int rate) {
  CheckFileInfo.bits = bits;
  CheckFileInfo.channels = channels;
  CheckFileInfo.rate = rate;
}

// The large-wave test of RF64 files and files beyond 2 GiB: -1 when it
// cannot decide (the channel test runs then).
int largeWaveTest(const char* path) {
  const bool rf64 = IsRF64File(path) != 0;
  if (!rf64 && GetFileSizeByName(path) <= 0x7FFFFFFF) return -1;
  plat::File file;
  if (!file.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return -1;
  int64_t fmtSize = 0, dataSize = 0;
  if (!FindWaveChunk(&file, kFccFmt, &fmtSize, 0) || fmtSize < 16) return -1;
  uint8_t fmt[18] = {};
  const int64_t got = file.read(fmt, static_cast<size_t>(fmtSize < 18 ? fmtSize : 18));
  if (got < 16) return -1;
  if (!FindWaveChunk(&file, kFccData, &dataSize, 0)) return -1;
  const int channels = GetLE16(fmt + 2);
  const int bits = GetLE16(fmt + 14);
  setWaveFacts(bits, channels, static_cast<int>(GetLE32(fmt + 4)));
  CheckFileInfo.formatFlags = 0x20 | (channels == 1 ? 0x40u : channels == 2 ? 0x80u : 0u);
  CheckFileInfo.kind = kFileKindWave;
  CheckFileInfo.length = dataSize;
  if (channels > 2) return kFileKindWaveMultichannel;
  if (bits >= 17 && bits <= 31) return kFileKindReader;
  return kFileKindWave;
}

// The RIFF test on the mmio handle.
int riffTest(HMMIO file, int showErrors) {
  MMCKINFO riff{};
  mmioSeek(file, 0, MMIO_SEEK_SET);
  riff.fccType = MakeFourCC('K', 'P', 'R', 'X');
  if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
    static constexpr struct {
      FOURCC id;
      int kind;
    } kProjectChunks[] = {
        {MakeFourCC('S', 'V', 'I', 'P'), kFileKindVipFile},
        {MakeFourCC('S', 'H', 'D', 'P'), kFileKindHdWaveFile},
        {MakeFourCC('S', 'R', 'A', 'P'), kFileKindRamWaveFile},
        {MakeFourCC('S', 'O', 'B', 'J'), kFileKindObject},
        {MakeFourCC('S', 'M', 'I', 'X'), kFileKindMixerSetup},
        {MakeFourCC('T', 'M', 'I', 'X'), kFileKindTrackSetup},
    };
    MMCKINFO sub{};
    while (mmioDescend(file, &sub, &riff, 0) == MMSYSERR_NOERROR) {
      for (const auto& c : kProjectChunks)
        if (sub.ckid == c.id) return c.kind;
      if (mmioAscend(file, &sub, 0) != MMSYSERR_NOERROR) break;
    }
    return 0;
  }
  mmioSeek(file, 0, MMIO_SEEK_SET);
  riff = MMCKINFO{};
  riff.fccType = kFccWave;
  if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return 0;
  MMCKINFO fmt{};
  fmt.ckid = kFccFmt;
  if (mmioDescend(file, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
    showText(showErrors, 21232, "Das ist keine gültige WAVE-Datei!");
    return 0;
  }
  // The chunk is read whole, but never more than the file holds or 64 KiB:
  // a larger size is a damaged header.
  const int64_t rest = file->size() - fmt.dwDataOffset;
  if (fmt.cksize < 16 || fmt.cksize > kMaxFmtChunkBytes || fmt.cksize > rest) {
    showText(showErrors, 21392, "Fehler beim Lesen des  Format-Chunk!");
    return 0;
  }
  std::string bytes(fmt.cksize, '\0');
  if (MyMmioRead(file, bytes.data(), fmt.cksize) != static_cast<int64_t>(fmt.cksize)) {
    showText(showErrors, 21392, "Fehler beim Lesen des  Format-Chunk!");
    return 0;
  }
  const auto* f = reinterpret_cast<const uint8_t*>(bytes.data());
  int tag = GetLE16(f);
  if (tag == 80) return kRiffMpeg;
  // An extensible header (tag 0xFFFE, as sox and ffmpeg write for 24-bit
  // and many-channel files) carries the real tag in the first two bytes of
  // its sub-format: PCM and float are taken as tags 1 and 3.
  if (tag == 0xFFFE && fmt.cksize >= 40 && GetLE16(f + 16) >= 22) {
    const int sub = GetLE16(f + 24);
    if (sub == 1 || sub == 3) tag = sub;
  }
  if (tag != 1 && tag != 3) return 0;
  const int channels = GetLE16(f + 2);
  const int rate = static_cast<int>(GetLE32(f + 4));
  const int align = GetLE16(f + 12);
  int bits = GetLE16(f + 14);
  setWaveFacts(bits, channels, rate);
  CheckFileInfo.formatFlags = channels == 1 ? 0x60u : channels == 2 ? 0xA0u : 0x20u;
  mmioAscend(file, &fmt, 0);
  MMCKINFO data{};
  data.ckid = kFccData;
  mmioSeek(file, static_cast<int64_t>(riff.dwDataOffset) + 4, MMIO_SEEK_SET);
  if (mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
    showText(showErrors, 21391, "WAVE-Datei hat keinen Data-Chunk!");
    return 0;
  }
  CheckFileInfo.kind = kFileKindWave;
  CheckFileInfo.length = data.cksize;
  if (data.cksize == 0) {
    const int64_t toEnd = file->size() - data.dwDataOffset;
    CheckFileInfo.length = toEnd > 0 ? toEnd : 0;
  }
  if (bits == 24 || bits == 20) {
    int kind = 0;
    if (bits == 24 && align == 6) kind = kFileKindWave24Stereo;
    if (bits == 24 && align == 3) kind = kFileKindWave24Mono;
    if (bits == 20 && align == 6) kind = kFileKindWave20Stereo;
    if (bits == 20 && align == 3) kind = kFileKindWave20Mono;
    if (kind) {
      CheckFileInfo.bits = 24;
      return kind;
    }
  }
  if (bits > 32) return kRiffTooWide;
  if (bits == 32 && tag == 1) return channels == 2 ? kRiffInt32Stereo : kRiffInt32Other;
  return kFileKindWave;
}

bool returnedFromRiffTest(int r) {
  return (r >= kFileKindWave24Stereo && r <= kFileKindWave20Mono) || r == kFileKindWave ||
         (r >= kFileKindVipFile && r <= kFileKindTrackSetup);
}

// Reopens the file read-only, retrying while it is held elsewhere.
HMMIO reopen(const char* path) {
  HMMIO h = MyMmioOpen(path, MMIO_READ, 0);
  if (h) return h;
  shellHook().WriteLogEntry("CheckFile: reopen failed", true, nullptr, nullptr);
  for (int i = 0; i < 50 && !h; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(g_reopenDelayMs.load()));
    h = MyMmioOpen(path, MMIO_READ, 0);
  }
  if (!h) shellHook().WriteLogEntry("CheckFile: reopen loop failed also", false, nullptr, nullptr);
  return h;
}

int checkFile(HMMIO* file, const char* path, int noForeignProbes, int showErrors) {
  const std::string ext = extensionOf(path);
  if (is(ext, ".m3u")) return kFileKindPlayList;
  if (is(ext, ".cue")) return kFileKindCueSheet;
  if (is(ext, ".mp4") || is(ext, ".aac") || is(ext, ".m4a")) return kFileKindAac;
  if (*file) {
    mmioSeek(*file, 0, MMIO_SEEK_SET);
    if (IsMidiFileHeader(*file, path)) return kFileKindMidi;
    mmioSeek(*file, 0, MMIO_SEEK_SET);
    if (is(ext, ".syn") && ProbeSynthPlugin(*file, path)) return kFileKindSynth;
    if (endsWith(path, ".cor")) {
      char head[10] = {};
      mmioSeek(*file, 0, MMIO_SEEK_SET);
      if (mmioRead(*file, head, 10) == 10 && std::memcmp(head, "MainWindow", 10) == 0)
        return kFileKindLayout;
    }
    mmioSeek(*file, 0, MMIO_SEEK_SET);
  }
  if (endsWith(path, ".EDL")) return kFileKindEdl;
  if (is(ext, ".wav")) {
    const int large = largeWaveTest(path);
    if (large >= 0) return large;
    if (IsMultichannelWave(path)) return kFileKindWaveMultichannel;
  }
  bool tooWide = false;
  if (*file) {
    const int r = riffTest(*file, showErrors);
    if (returnedFromRiffTest(r)) return r;
    tooWide = r == kRiffTooWide;
    MyMmioClose(*file);
    *file = nullptr;
  }
  if (!tooWide && IdentifyFileThroughReader(path)) return kFileKindReader;
  *file = reopen(path);
  if (ext.empty() || is(ext, ".L") || is(ext, ".R")) return kFileKindRaw;
  if (!*file) return 0;
  mmioSeek(*file, 0, MMIO_SEEK_SET);
  char sig[4];
  if (MyMmioRead(*file, sig, 4) != 4) return 0;
  if (std::memcmp(sig, "KPRX", 4) != 0) {
    if (noForeignProbes) return 0;
    if (is(ext, ".qvv")) return 0;
    if (is(ext, ".wav")) return kFileKindRaw;
    if (IsQuickTimeAudioFile(path)) return kFileKindQuickTime;
    mmioSeek(*file, 0, MMIO_SEEK_SET);
    if (ProbeDirectShowAudio(path, showErrors)) return kFileKindDirectShow;
    mmioSeek(*file, 0, MMIO_SEEK_SET);
    return kFileKindRaw;
  }
  if (MyMmioRead(*file, sig, 4) != 4) return 0;
  const bool hd = std::memcmp(sig, "CORH", 4) == 0;
  if (hd || std::memcmp(sig, "CORR", 4) == 0) {
    uint8_t head[28];
    if (MyMmioRead(*file, head, 28) != 28) return 0;
    int32_t* words[7] = {&CheckFileInfo.kind,
                         &CheckFileInfo.bits,
                         &CheckFileInfo.bytesPerSample,
                         &CheckFileInfo.channels,
                         &CheckFileInfo.legacyLength,
                         &CheckFileInfo.rate,
                         reinterpret_cast<int32_t*>(&CheckFileInfo.formatFlags)};
    for (int i = 0; i < 7; ++i) *words[i] = static_cast<int32_t>(GetLE32(head + 4 * i));
    CheckFileInfo.length = CheckFileInfo.legacyLength;
    return hd ? kFileKindLegacyHdWave : kFileKindLegacyRamWave;
  }
  if (std::memcmp(sig, "PLAY", 4) == 0) return kFileKindLegacyPlay;
  if (std::memcmp(sig, "VIP ", 4) == 0) return kFileKindLegacyVip;
  if (std::memcmp(sig, "VIP2", 4) == 0) return kFileKindLegacyVip2;
  if (std::memcmp(sig, "VIP3", 4) == 0) return kFileKindLegacyVip3;
  return 0;
}

// The project opener's file check: open, check with the dispatchers'
// arguments (0, 1), close.
int projectFileCheck(const char* path) {
  if (!path || !*path) return 0;
  HMMIO file = MyMmioOpen(path, MMIO_READ, 0);
  if (!file) return 0;
  const int kind = CheckFile(&file, path, 0, 1);
  if (file) MyMmioClose(file);
  return kind;
}

}  // namespace

int CheckFile(HMMIO* file, const char* path, int noForeignProbes, int showErrors) {
  if (!file || !path || !*path) return 0;
  try {
    return checkFile(file, path, noForeignProbes, showErrors);
  } catch (...) {
    return 0;
  }
}

int64_t GetWaveFileFrameCount(const char* path, int* outRate) {
  if (!path) return -1;
  plat::File file;
  if (!file.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return -1;
  int64_t fmtSize = 0, dataSize = 0;
  if (!FindWaveChunk(&file, kFccFmt, &fmtSize, 0) || fmtSize < 16) return -1;
  uint8_t fmt[16];
  if (file.read(fmt, 16) != 16) return -1;
  const int tag = GetLE16(fmt);
  if (tag != 1 && tag != 3 && tag != 0xFFFE) return -1;
  if (!FindWaveChunk(&file, kFccData, &dataSize, 0)) return -1;
  const int channels = GetLE16(fmt + 2), bits = GetLE16(fmt + 14);
  const int64_t block = (bits && channels) ? static_cast<int64_t>((bits + 7) / 8) * channels : 4;
  if (outRate) *outRate = static_cast<int>(GetLE32(fmt + 4));
  return dataSize / block;
}

int64_t GetCheckedFileLength() { return CheckFileInfo.length; }
void SetCheckedFileLength(int64_t length) { CheckFileInfo.length = length; }

void SetCheckFileInfoForSynth(int kind, int64_t length, int rate, int channels) {
  CheckFileInfo.kind = kind;
  CheckFileInfo.length = length;
  CheckFileInfo.rate = rate;
  CheckFileInfo.channels = channels;
  CheckFileInfo.bits = 16;
  CheckFileInfo.bytesPerSample = 2;
  CheckFileInfo.formatFlags = 0;
}

int IdentifyFileThroughReader(const char* fileName) {
  int kind = 0;
  AudioReader2* reader = CreateAudioReader(fileName, &kind, 0);
  if (!reader) return 0;
  int result = 0;
  try {
    ReaderInfo info{};
    bool known = reader->Probe(fileName) == S_OK;
    // A reader whose Probe closes the file again (the wave reader) has no
    // format to give until it is opened: it is opened for the question
    // alone, without options or progress, which reads and never writes.
    if (known && reader->GetInfo(&info, 0) != S_OK)
      known = reader->Open(fileName, nullptr, 0, nullptr) == S_OK && reader->GetInfo(&info, 0) == S_OK;
    if (known && info.pcmFormat.nChannels) {
      CheckFileInfo.kind = kFileKindReader;
      CheckFileInfo.bits = info.pcmFormat.wBitsPerSample;
      CheckFileInfo.channels = info.pcmFormat.nChannels;
      CheckFileInfo.rate = static_cast<int32_t>(info.pcmFormat.nSamplesPerSec);
      CheckFileInfo.bytesPerSample = info.pcmFormat.nBlockAlign / info.pcmFormat.nChannels;
      uint32_t flags = 0x200000A0;
      if (kind == kExportMp3) flags = 0xA00000A0;
      if (kind == kExportAiff) flags = 0x280000A0;
      if (kind == kExportOggVorbis) flags = 0x220000A0;
      if (kind == kExportFlac) flags |= kSfFlac;
      CheckFileInfo.formatFlags = flags;
      CheckFileInfo.length = 0;
      result = 1;
    }
    reader->Close();
  } catch (...) {
    result = 0;
  }
  delete reader;
  return result;
}

void SetCheckFileReopenDelayForTesting(int milliseconds) {
  g_reopenDelayMs = milliseconds < 0 ? 100 : milliseconds;
}

void InstallFileKindHooks() { projectOpenSaveHooks().checkFile = projectFileCheck; }

#include "formats/WaveWriting.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/Memory.h"
#include "core/PageCache.h"
#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/Requesters.h"
#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "core/SampleStoreHooks.h"
#include "core/Texts.h"
#include "core/WaveMetadata.h"
#include "engine/DeviceFormats.h"
#include "engine/OutputConversion.h"
#include "formats/AudioInterfaces.h"
#include "formats/RawSampleData.h"
#include "project/ProjectFileWriter.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMemTypeTemp = 12;
constexpr FOURCC kFccAfra = MakeFourCC('A', 'f', 'r', 'a');
constexpr int64_t kTwoGigabyteLimit = 2147417089;

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
BlockEntry* asBlock(ListNode* n) { return reinterpret_cast<BlockEntry*>(n); }

SampleInfo* track(ProjektInfo* p, int index) {
  ListNode* n = p ? ListFirst(&p->pi_Samples) : nullptr;
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return n ? asSample(n) : nullptr;
}

int trackCount(ProjektInfo* p) {
  int n = 0;
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t)) ++n;
  return n;
}

std::string text(uint32_t id, const char* fallback) {
  const char* t = LoadTextById(id, fallback);
  return t && *t ? t : fallback;
}

void message(uint32_t id, const char* fallback) {
  MessageBoxText(text(id, fallback).c_str(), kMbOk | kMbIconWarning);
}

bool sameFile(const char* a, const char* b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return strcasecmp(a, b) == 0;
}

// A track whose pages are read from `path`: that file cannot be replaced
// while the project is written from it.
bool readsFromFile(ProjektInfo* p, const char* path) {
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* s = asSample(n);
    if ((s->si_Flags & kSiDisk) && s->si_Extension && s->si_Extension->se_Path[0] &&
        sameFile(s->si_Extension->se_Path, path))
      return true;
  }
  return false;
}

bool userAborted() { return processingCancelState().goOn.load() == 0; }

// Writes through `body` into a temporary file beside path, renamed over
// path on success. An abort or failure removes the temporary file and
// leaves path as it was. 1 written, 0 failed, -1 aborted.
template <class Body>
int writeThroughTemporary(const char* path, Body body) {
  const std::string temp = std::string(path) + ".~wr";
  HMMIO file = MyMmioOpen(temp.c_str(), MMIO_CREATE | MMIO_READWRITE, 1);
  if (!file) return 0;
  int ok = body(file) ? 1 : 0;
  if (MyMmioClose(file) != 0) ok = 0;
  std::error_code ec;
  if (ok && userAborted()) ok = -1;
  if (ok == 1) {
    fs::rename(temp, path, ec);
    if (ec) ok = 0;
  }
  if (ok != 1) fs::remove(temp, ec);
  return ok;
}

bool createChunk(HMMIO file, FOURCC id, MMCKINFO* chunk) {
  *chunk = MMCKINFO{};
  chunk->ckid = id;
  return mmioCreateChunk(file, chunk, 0) == MMSYSERR_NOERROR;
}

bool beginWave(HMMIO file, MMCKINFO* riff) {
  *riff = MMCKINFO{};
  riff->fccType = kFccWave;
  return mmioCreateChunk(file, riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR;
}

bool writeFmt(HMMIO file, const WaveFormat& f, const char* path) {
  MMCKINFO chunk;
  if (!createChunk(file, kFccFmt, &chunk)) return false;
  uint8_t bytes[16];
  PackWaveFormat(f, bytes);
  if (MyMmioWrite(file, bytes, 16, path, 1) != 16) return false;
  return mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR;
}

// The loudest value of a float track over `values` values, in units where
// 8,388,608 is full scale.
double floatPeak(SampleInfo* s, int64_t values) {
  double peak = 0;
  std::vector<float> buffer;
  int64_t pos = 0;
  for (ListNode* n = ListFirst(&s->si_BlockList); n && pos < values * 4; n = ListNext(n)) {
    BlockEntry* b = asBlock(n);
    const int bytes =
        static_cast<int>(std::min<int64_t>(b->be_ByteEnd - b->be_ByteStart, values * 4 - pos));
    if (bytes <= 0) continue;
    const float* f;
    if (s->si_Flags & kSiDisk) {
      buffer.resize(static_cast<size_t>(bytes / 4));
      ReadPosition(s, buffer.data(), bytes, pos);
      f = buffer.data();
    } else {
      if (!b->be_Memory) break;
      f = reinterpret_cast<const float*>(b->be_Memory);
    }
    for (int i = 0; i < bytes / 4; ++i) peak = std::max(peak, std::fabs(double(f[i])));
    pos += b->be_ByteEnd - b->be_ByteStart;
  }
  return peak * 8388608.0;
}

int writeFloatAsInt(ProjektInfo* wave, HMMIO file, int bits, int bytesPerSample, const char* path,
                    int64_t values) {
  SampleInfo* s = track(wave, 0);
  if (!s || !file || (bytesPerSample != 2 && bytesPerSample != 3)) return 0;
  const unsigned outBytes = static_cast<unsigned>(bytesPerSample * (kPageSize / 4));
  auto* out = static_cast<uint8_t*>(MyGlobalAllocMemPtr(outBytes, kMemTypeTemp));
  auto* floats = static_cast<float*>(MyGlobalAllocMemPtr(kPageSize, kMemTypeTemp));
  int ok = out && floats ? 1 : 0;
  if (ok) {
    const double peak = floatPeak(s, values);
    const float scale = peak > 8388608.0 ? static_cast<float>(8388608.0 / peak) : 1.0f;
    const bool owner = !IsProgressActive();
    if (owner) StartProgress(0, s->si_Blocks, 21318, 0, 0, 0);
    int64_t pos = 0, left = values;
    int index = 0;
    for (ListNode* n = ListFirst(&s->si_BlockList); n && left > 0; n = ListNext(n), ++index) {
      UpdateProgress(index, 0, 0);
      CheckCancelDuringProcessing();
      if (userAborted()) break;
      BlockEntry* b = asBlock(n);
      const int blockBytes =
          static_cast<int>(std::min<int64_t>(b->be_ByteEnd - b->be_ByteStart, kPageSize));
      const int count = static_cast<int>(std::min<int64_t>(blockBytes / 4, left));
      if (count <= 0) continue;
      if (s->si_Flags & kSiDisk) {
        ReadPosition(s, floats, count * 4, pos);
      } else {
        if (!b->be_Memory) {
          ok = 0;
          break;
        }
        std::memcpy(floats, b->be_Memory, static_cast<size_t>(count) * 4);
      }
      if (scale != 1.0f) ScaleFloats(floats, scale, count);
      if (bits == 16)
        ConvertFloatTo16Dithered(reinterpret_cast<short*>(out), floats, count, 0, 0, nullptr, 0);
      else
        FloatTo24Dithered(out, floats, count, 0);
      const int bytes = bytesPerSample * count;
      if (MyMmioWrite(file, out, bytes, path, 1) != bytes) {
        ok = 0;
        break;
      }
      pos += b->be_ByteEnd - b->be_ByteStart;
      left -= count;
    }
    if (owner) EndProgress();
  }
  if (out) MyGlobalFreeMemPtr(out, outBytes, kMemTypeTemp);
  if (floats) MyGlobalFreeMemPtr(floats, kPageSize, kMemTypeTemp);
  return ok;
}

int intChannels(SampleInfo* s) {
  const int c = s ? s->si_Channels : 0;
  return c == 1 ? 1 : 2;
}

int writeIntWave(ProjektInfo* wave, HMMIO file, const char* path, int channels, int bits,
                 int64_t frames) {
  if (!wave || !file || channels <= 0 || (bits != 16 && bits != 20 && bits != 24)) return 0;
  const int bytes = bits == 16 ? 2 : 3;
  MMCKINFO riff, afra, data;
  if (!beginWave(file, &riff)) return 0;
  WaveFormat f{};
  f.wFormatTag = 1;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(wave->pi_SampleRate);
  f.nAvgBytesPerSec = static_cast<uint32_t>(wave->pi_SampleRate * bytes * channels);
  f.nBlockAlign = static_cast<uint16_t>(bytes * channels);
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  if (!writeFmt(file, f, path)) return 0;
  if (!createChunk(file, kFccAfra, &afra)) return 0;
  uint8_t a[12] = {};
  PutLE16(a, 5);
  a[2] = 6;
  a[3] = 0;
  PutLE32(a + 4, static_cast<uint32_t>(frames * bytes * channels));
  if (MyMmioWrite(file, a, 12, path, 1) != 12 || mmioAscend(file, &afra, 0) != MMSYSERR_NOERROR)
    return 0;
  if (!createChunk(file, kFccData, &data)) return 0;
  if (!writeFloatAsInt(wave, file, bits, bytes, path, frames * channels)) return 0;
  if (mmioAscend(file, &data, 0) != MMSYSERR_NOERROR) return 0;
  if (!WriteWaveMetadata(wave, file, path, 1)) return 0;
  return mmioAscend(file, &riff, 0) == MMSYSERR_NOERROR ? 1 : 0;
}

int writeIntWaveByPath(const char* path, ProjektInfo* wave, int channels, int bits,
                       int64_t frames) {
  if (!path || !*path || !wave || readsFromFile(wave, path)) return 0;
  WriteAllPagesForProject(wave);
  const int r = writeThroughTemporary(
      path, [&](HMMIO f) { return writeIntWave(wave, f, path, channels, bits, frames); });
  if (r != 1) return 0;
  for (const char* ext : {".HDP", ".H0"}) {
    char companion[kPathBytes];
    std::snprintf(companion, sizeof companion, "%s", path);
    SetFileExtension(companion, ext, 1);
    std::error_code ec;
    fs::remove(companion, ec);
  }
  return 1;
}

std::string folderOfPathId(int id) {
  char folder[kPathBytes] = "";
  if (sampleStoreHooks().pathById) sampleStoreHooks().pathById(id, folder, sizeof folder);
  return folder;
}

// The export commands remember the folder a file went to as their path
// table entry.
void rememberFolder(int id, const char* chosen) {
  std::string folder = fs::path(chosen).parent_path().string();
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  SetPathById(static_cast<unsigned>(id), nullptr, folder.c_str());
}

bool hasExtension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  return dot && (!slash || dot > slash);
}

// Asks 607 when the file exists; false on "&Abbruch".
bool confirmOverwrite(const char* path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  const std::string q = FormatTextArgs(
      text(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?"), {path});
  return TwoReq(q.c_str(), 333, 21368, nullptr, 0) == 1;
}

// The save requester with title 21276 and filter 21265 in `folder`; false
// on cancel. The chosen path in out.
bool askSavePath(std::string folder, const char* defaultName, char* out) {
  char start[kPathBytes], name[kPathBytes];
  std::snprintf(start, sizeof start, "%s", folder.c_str());
  std::snprintf(name, sizeof name, "%s", defaultName);
  return FileRequester(21276, start, name, 21265, kFileReqSave, nullptr, out) == 1 && out[0];
}

int saveSoundFileProject(ProjektInfo* wave) {
  const std::string path = ProjectAudioFilePath(wave);
  if (path.empty()) return 0;
  if (readsFromFile(wave, path.c_str())) {
    // The pages belong to this very file: write them back with its header.
    int ok = 1;
    for (ListNode* n = ListFirst(&wave->pi_Samples); n; n = ListNext(n))
      if (!WriteAllPagesForSI(wave, asSample(n), 1)) ok = 0;
    return ok;
  }
  return WriteWaveFileByPath(path.c_str(), wave);
}

}  // namespace

int WriteWaveFile(ProjektInfo* wave, HMMIO file, const char* path) {
  SampleInfo* first = track(wave, 0);
  if (!first || !file) return 0;
  const int tracks = trackCount(wave);
  const int bits = first->si_Bits;
  const int memBytes = first->si_SampleBytes;
  // The data are written as they are held: 8, 16 or 32-bit float values. A
  // 24-bit track is held as floats and has no writer here; it is refused
  // rather than written with a header that does not describe its data.
  if (!((bits == 8 && memBytes == 1) || (bits == 16 && memBytes == 2) ||
        (bits == 32 && memBytes == 4)))
    return 0;
  if (tracks > 2) return 0;
  const int channels = (tracks == 2 || (first->si_Flags & kSiStereo)) ? 2 : 1;
  int kind;
  if (tracks == 2)
    kind = memBytes == 4 ? kRawFloatStereo : memBytes == 2 ? kRaw16Stereo : kRaw8UnsignedStereo;
  else
    kind = memBytes == 4 ? kRawFloatMono : memBytes == 2 ? kRaw16Mono : kRaw8UnsignedMono;
  MMCKINFO riff, data;
  if (!beginWave(file, &riff)) return 0;
  WaveFormat f{};
  f.wFormatTag = bits == 32 ? 3 : 1;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(wave->pi_SampleRate);
  f.nBlockAlign = static_cast<uint16_t>(channels * memBytes);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  if (!writeFmt(file, f, path)) return 0;
  if (!createChunk(file, kFccData, &data)) return 0;
  // The data step's own result counts: a failed write is a failed file.
  if (!WriteRawSampleData(wave, file, kind, path)) return 0;
  if (mmioAscend(file, &data, 0) != MMSYSERR_NOERROR) return 0;
  if (!WriteWaveMetadata(wave, file, path, 1)) return 0;
  return mmioAscend(file, &riff, 0) == MMSYSERR_NOERROR ? 1 : 0;
}

int WriteWaveFileByPath(const char* path, ProjektInfo* wave) {
  if (!path || !*path || !wave || readsFromFile(wave, path)) return 0;
  WriteAllPagesForProject(wave);
  return writeThroughTemporary(path, [&](HMMIO f) { return WriteWaveFile(wave, f, path); }) == 1
             ? 1
             : 0;
}

int SaveWaveProjectHeader(ProjektInfo* wave, unsigned flags) {
  if (!wave) return 0;
  if (wave->pi_Flags2 & 0x10000000) return 1;
  char path[kPathBytes];
  JoinPath(wave->pi_Path, wave->pi_Name, path);
  if (!path[0]) return 0;
  if (!(flags & 4)) {
    SampleInfo* s = track(wave, 0);
    const uint32_t source =
        s ? s->si_Flags & (kSfReader | kSfMp3 | kSfAiff | kSfOgg | kSfMpeg | kSfFlac) : 0;
    SetProjectExtByFlags(path, (wave->pi_Flags & (kSiRam | kSiDisk | 8)) | source);
  }
  const int written = WriteProjectFile(wave, path, 0, 1, nullptr, 0, nullptr);
  // Only a file that was written is announced to the partner programs.
  if (written && (wave->pi_Flags & kSiDisk) && waveWritingHooks().announceSavedProjectFile)
    waveWritingHooks().announceSavedProjectFile(path);
  return written;
}

int ExportWaveCommand(ProjektInfo* wave, int, const char* path, const char* defaultName) {
  SampleInfo* first = track(wave, 0);
  if (!wave || !first) return 0;
  if (first->si_Bits != 8 && first->si_Bits != 16 && first->si_Bits != 32) {
    message(21219, "Export nur mit 8- oder 16-Bit-Projekten");
    return 0;
  }
  if (wave->pi_Kind == kProjektKindWave && trackCount(wave) > 2) {
    message(21220, "Export nur mit Mono- oder Stereoprojekten");
    return 0;
  }
  processingCancelState().goOn = 1;
  if (path) return WriteWaveFileByPath(path, wave);
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", defaultName ? defaultName : wave->pi_Name);
  SetExtWAV(name, 1);
  char own[kPathBytes];
  JoinPath(wave->pi_Path, wave->pi_Name, own);
  SetExtWAV(own, 1);
  const std::string ownAudio = ProjectAudioFilePath(wave);
  const std::string folder = folderOfPathId(3);
  char chosen[kPathBytes];
  for (;;) {
    char unique[kPathBytes];
    std::snprintf(unique, sizeof unique, "%s", name);
    if (!folder.empty()) {
      char* dot = std::strrchr(unique, '.');
      if (dot) *dot = 0;
      MakeUniqueNumberedFileName(nullptr, unique, folder.c_str(), ".wav", 1);
      SetExtWAV(unique, 1);
    }
    chosen[0] = 0;
    if (!askSavePath(folder, unique, chosen)) return 1;
    if (!hasExtension(chosen)) SetExtWAV(chosen, 0);
    if (strcasecmp(chosen, own) == 0 || (!ownAudio.empty() && sameFile(chosen, ownAudio.c_str()))) {
      message(1566,
              "Eine WAVE-Datei kann nicht als HD-Wave-Projekt mit gleichem Dateinamen und Pfad "
              "exportiert werden. \nBitte verwenden Sie einen anderen Dateinamen.");
      continue;
    }
    break;
  }
  if (!confirmOverwrite(chosen)) return 0;
  char header[kPathBytes];
  std::snprintf(header, sizeof header, "%s", chosen);
  SetExtHDP(header, 1);
  std::error_code ec;
  fs::remove(header, ec);
  rememberFolder(3, chosen);
  WriteWaveFileByPath(chosen, wave);
  return 1;
}

int WriteFloatAsIntData(ProjektInfo* wave, HMMIO file, int bits, int bytesPerSample,
                        const char* path) {
  SampleInfo* s = track(wave, 0);
  if (!s) return 0;
  return writeFloatAsInt(wave, file, bits, bytesPerSample, path, wave->pi_Length * intChannels(s));
}

int WriteIntWaveFile(ProjektInfo* wave, HMMIO file, const char* path, int channels, int bits) {
  return wave ? writeIntWave(wave, file, path, channels, bits, wave->pi_Length) : 0;
}

int WriteIntWaveFileByPath(const char* path, ProjektInfo* wave, int channels, int bits) {
  return wave ? writeIntWaveByPath(path, wave, channels, bits, wave->pi_Length) : 0;
}

int64_t FloatAsIntFrameLimit(int bits, int channels) {
  const int bytes = bits == 16 ? 2 : 3;
  return kTwoGigabyteLimit / bytes / std::max(1, channels);
}

int64_t FloatAsIntExportFrames(ProjektInfo* wave, int bits, int channels, bool* capped) {
  if (capped) *capped = false;
  if (!wave) return 0;
  const int64_t limit = FloatAsIntFrameLimit(bits, channels);
  if (wave->pi_Length > limit) {
    if (capped) *capped = true;
    return limit;
  }
  return wave->pi_Length;
}

int ExportFloatAsIntCommand(ProjektInfo* wave, int bits, const char* defaultName) {
  if (!wave || (bits != 16 && bits != 20 && bits != 24)) return 0;
  // A VIP is rendered into a wave project first; that needs the mixdown,
  // which this tier does not reach: refused.
  SampleInfo* first = track(wave, 0);
  if (wave->pi_Kind != kProjektKindWave || !first) return 0;
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", defaultName ? defaultName : wave->pi_Name);
  {
    const std::string base = fs::path(name).stem().string();
    std::snprintf(name, sizeof name, "%s%d", base.c_str(), bits);
  }
  if (first->si_Bits != 32) {
    message(21219, "Export nur mit 8- oder 16-Bit-Projekten");
    return 0;
  }
  if (trackCount(wave) > 1) {
    message(21220, "Export nur mit Mono- oder Stereoprojekten");
    return 0;
  }
  const int channels = intChannels(first);
  bool capped = false;
  const int64_t frames = FloatAsIntExportFrames(wave, bits, channels, &capped);
  if (capped)
    message(1038,
            "Die entstehende Datei darf nicht größer als 2 GB sein.\nDie Länge des "
            "Audiomaterials wird auf das Maximum begrenzt.");
  const std::string folder = folderOfPathId(5);
  if (!folder.empty()) MakeUniqueNumberedFileName(nullptr, name, folder.c_str(), ".wav", 1);
  SetExtWAV(name, 1);
  char chosen[kPathBytes];
  if (!askSavePath(folder, name, chosen)) return 1;
  if (!hasExtension(chosen)) SetExtWAV(chosen, 0);
  if (!confirmOverwrite(chosen)) return 0;
  rememberFolder(5, chosen);
  processingCancelState().goOn = 1;
  writeIntWaveByPath(chosen, wave, channels, bits, frames);
  return 1;
}

int ExportRawFile(const char* path, ProjektInfo* wave, int kind) {
  if (!path || !*path || !wave || readsFromFile(wave, path)) return 0;
  WriteAllPagesForProject(wave);
  // A failed write leaves no partial dump behind (nor replaces an old one).
  const int r = writeThroughTemporary(
      path, [&](HMMIO f) { return WriteRawSampleData(wave, f, kind, path) != 0; });
  return r == 0 ? 0 : 1;
}

int ExportRawCommand(ProjektInfo* wave, const char* path) {
  SampleInfo* first = track(wave, 0);
  if (!wave || !first) return 0;
  if (first->si_Bits != 8 && first->si_Bits != 16) {
    message(21219, "Export nur mit 8- oder 16-Bit-Projekten");
    return 0;
  }
  const int tracks = trackCount(wave);
  if (wave->pi_Kind == kProjektKindWave && tracks >= 3) {
    message(21220, "Export nur mit Mono- oder Stereoprojekten");
    return 0;
  }
  const bool two = tracks == 2;
  int kind;
  if (first->si_Bits == 8) {
    const int a = CEx8();
    if (a < 0) return 0;
    kind = a == 1 ? (two ? kRaw8SignedStereo : kRaw8SignedMono)
                  : (two ? kRaw8UnsignedStereo : kRaw8UnsignedMono);
  } else {
    const int a = CEx16();
    if (a < 0) return 0;
    kind = a == 1 ? (two ? kRaw16BigStereo : kRaw16BigMono) : (two ? kRaw16Stereo : kRaw16Mono);
  }
  char chosen[kPathBytes];
  if (path) {
    std::snprintf(chosen, sizeof chosen, "%s", path);
  } else {
    char name[kPathBytes];
    std::snprintf(name, sizeof name, "%s", wave->pi_Name);
    SetExtDMP(name, 1);
    if (!askSavePath(folderOfPathId(6), name, chosen)) return 0;
    rememberFolder(6, chosen);
  }
  processingCancelState().goOn = 1;
  return ExportRawFile(chosen, wave, kind);
}

int CEx8() {
  const int a = ThreeReq(text(1537, "Exportformat").c_str(), ReqButtonText("0...255"),
                         ReqButtonText("-128...127"), 21368, 0);
  return a == 1 ? 0 : a == 2 ? 1 : -1;
}

int CEx16() {
  const int a = ThreeReq(text(157, "Exportformat").c_str(), ReqButtonText("Little Endian ( PC )"),
                         ReqButtonText("Big Endian ( Amiga, Mac, Atari )"), 21368, 0);
  return a == 1 ? 0 : a == 2 ? 1 : -1;
}

WaveWritingHooks& waveWritingHooks() {
  static WaveWritingHooks hooks;
  return hooks;
}

void InstallWaveWritingHooks() {
  projectOpenSaveHooks().saveSoundFileProject = saveSoundFileProject;
  projectOpenSaveHooks().saveWaveProjectHeader = SaveWaveProjectHeader;
}

#include "formats/AudioInterfaces.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/Lists.h"
#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "core/ShellHooks.h"
#include "core/WaveMode.h"
#include "video/VideoServices.h"

// --- Shared bodies of the slots a class does not give its own -----------------------

HRESULT AudioReader::BeginRead(int64_t) { return S_OK; }
HRESULT AudioReader::EndRead() { return S_OK; }
HRESULT AudioReader2::GetSourceDetails(void*) { return E_NOTIMPL; }
HRESULT AudioReader2::Write(int64_t, const void*, int, int*, int) { return E_NOTIMPL; }
HRESULT AudioReader2::Flush() { return E_NOTIMPL; }
HRESULT AudioReader2::SetLength(SampleInfo*, int64_t) { return E_NOTIMPL; }
HRESULT AudioReader2::Reserved12(int32_t, int32_t) { return E_NOTIMPL; }
HRESULT AudioReader2::Reserved13(int32_t, int32_t) { return E_NOTIMPL; }
HRESULT AudioReader2::GetDataOffset(int*) { return E_NOTIMPL; }

HRESULT VideoExport::WriteVideoFrame(int32_t, int32_t, int32_t, const void*) { return S_OK; }
HRESULT VideoExport::WriteStreamSample(int, int, int32_t, const void*, int, int) { return S_OK; }
HRESULT VideoExport::ShowResult() { return S_OK; }
void VideoExport::OutputRenamed(const char*) {}
HRESULT VideoExport2::SetTag(const char*, const char*) { return E_NOTIMPL; }
HRESULT VideoExport2::GetRenderOptions(ExportRenderOptions*) { return E_NOTIMPL; }

void PackWaveFormatEx(const WAVEFORMATEX& f, uint8_t out[kWaveFormatExBytes]) {
  PutLE16(out, f.wFormatTag);
  PutLE16(out + 2, f.nChannels);
  PutLE32(out + 4, f.nSamplesPerSec);
  PutLE32(out + 8, f.nAvgBytesPerSec);
  PutLE16(out + 12, f.nBlockAlign);
  PutLE16(out + 14, f.wBitsPerSample);
  PutLE16(out + 16, f.cbSize);
}

WAVEFORMATEX UnpackWaveFormatEx(const uint8_t* b, int length) {
  uint8_t bytes[kWaveFormatExBytes] = {};
  if (b && length > 0) std::memcpy(bytes, b, static_cast<size_t>(std::min(length, 18)));
  WAVEFORMATEX f{};
  f.wFormatTag = GetLE16(bytes);
  f.nChannels = GetLE16(bytes + 2);
  f.nSamplesPerSec = GetLE32(bytes + 4);
  f.nAvgBytesPerSec = GetLE32(bytes + 8);
  f.nBlockAlign = GetLE16(bytes + 12);
  f.wBitsPerSample = GetLE16(bytes + 14);
  f.cbSize = GetLE16(bytes + 16);
  return f;
}

// --- Format kind table -----------------------------------------------------------------

namespace {

struct KindRow {
  const char* name;
  const char* extension;
  uint32_t filterId;
  bool editable;
  // Accepted rates: null and allRates true: all; null and false: none.
  bool allRates;
  const int* rates;
};

constexpr int kMp3Rates[] = {16000, 22050, 24000, 32000, 44100, 48000, 0};
constexpr int kWmaRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 0};
constexpr int kMp3SurroundRates[] = {44100, 48000, 0};

constexpr KindRow kKinds[] = {
    {"Wave", ".wav", 21265, true, true, nullptr},
    {"MP3", ".mp3", 672, true, false, kMp3Rates},
    {"MPEG", ".mpg", 21432, false, false, nullptr},
    {"Windows Media", ".wma", 19402, false, false, kWmaRates},
    {"Real Audio", ".ra", 19406, false, false, kWmaRates},
    {"AIFF", ".aif", 19403, false, true, nullptr},
    {"Wave", ".wav", 21265, false, false, nullptr},
    {"OGG Vorbis", ".ogg", 19410, true, true, nullptr},
    {"Wave", ".wav", 21265, false, false, nullptr},
    {"MP3 Surround", ".mp3", 672, false, false, kMp3SurroundRates},
    {"AAC", ".m4a", 19416, false, true, nullptr},
    {"Wave", ".wav", 21265, false, false, nullptr},
    {"FLAC", ".flac", 19417, true, true, nullptr},
};

// Values above 12 (and below 0) behave like 11.
const KindRow& row(int kind) {
  if (kind < 0 || kind > 12) kind = 11;
  return kKinds[kind];
}

std::atomic<bool> g_mpegAudioOnly{false};

AudioReaderMaker g_readerMakers[6] = {};
VideoExportMaker g_exportMakers[13] = {};

AudioReader2* make(ReaderClass c, int infoOnly, const uint32_t* props) {
  AudioReaderMaker m = g_readerMakers[static_cast<int>(c)];
  return m ? m(infoOnly, props) : nullptr;
}

const char* extensionOf(const char* fileName) {
  const char* dot = std::strrchr(fileName, '.');
  const char* slash = std::strrchr(fileName, '/');
  if (!dot || (slash && dot < slash)) return "";
  return dot;
}

bool extIs(const char* ext, const char* want) { return strcasecmp(ext, want) == 0; }
bool extBegins(const char* ext, const char* want) {
  return strncasecmp(ext, want, std::strlen(want)) == 0;
}

SampleInfo* firstTrack(ProjektInfo* p) {
  if (!p) return nullptr;
  ListNode* n = ListFirst(&p->pi_Samples);
  return n ? reinterpret_cast<SampleInfo*>(n) : nullptr;
}

AudioReader2* readerOf(SampleInfo* s) {
  return s && s->si_Extension ? static_cast<AudioReader2*>(s->si_Extension->se_Reader) : nullptr;
}

// GetInfo(info, 1) without letting an exception out; false on failure.
bool infoOf(AudioReader2* reader, ReaderInfo* info) {
  std::memset(info, 0, sizeof *info);
  if (!reader) return false;
  try {
    return reader->GetInfo(info, 1) == S_OK;
  } catch (...) {
    return false;
  }
}

}  // namespace

const char* GetExportFormatName(int kind) { return row(kind).name; }

const char* GetExportFormatExtension(int kind) {
  if (kind == kExportMpeg && g_mpegAudioOnly.load()) return ".mp2";
  return row(kind).extension;
}

uint32_t GetExportFilterTextId(int kind) { return row(kind).filterId; }

int IsEditableFormatKind(int kind) { return kind >= 0 && kind <= 12 && row(kind).editable; }

int IsSampleRateSupported(int kind, int rate) {
  const KindRow& r = row(kind);
  if (!r.rates) return r.allRates ? 1 : 0;
  for (const int* p = r.rates; *p; ++p)
    if (*p == rate) return 1;
  return 0;
}

void SetMpegAudioOnlyOption(bool audioOnly) { g_mpegAudioOnly = audioOnly; }
bool MpegAudioOnlyOption() { return g_mpegAudioOnly.load(); }

void RegisterAudioReaderFactory(ReaderClass c, AudioReaderMaker maker) {
  g_readerMakers[static_cast<int>(c)] = maker;
}

void RegisterVideoExportFactory(int kind, VideoExportMaker maker) {
  if (kind < 0 || kind > 12 || !row(kind).name) return;
  // Kinds the table gives no exporter keep none.
  static constexpr bool kHasExporter[13] = {true, true,  false, true,  true,  true, false,
                                            true, false, false, false, false, true};
  if (kHasExporter[kind]) g_exportMakers[kind] = maker;
}

AudioReader2* CreateAudioReader(const char* fileName, int* outKind, int infoOnly) {
  int kind = 0;
  AudioReader2* reader = nullptr;
  try {
    if (fileName) {
      const char* ext = extensionOf(fileName);
      if (extBegins(ext, ".wav") || extIs(ext, ".avi") || extIs(ext, ".bwf")) {
        kind = 0;
        reader = make(ReaderClass::Wave, infoOnly, nullptr);
        if (reader && reader->Probe(fileName) != S_OK) {
          delete reader;
          reader = nullptr;
        }
      } else if (extIs(ext, ".qvv")) {
        kind = kExportVideoAudio;
        reader = make(ReaderClass::VideoAudio, infoOnly, nullptr);
      } else if (extIs(ext, ".mpg") || extIs(ext, ".mpeg") || extIs(ext, ".vob") ||
                 extIs(ext, ".m2v")) {
        uint32_t props[4] = {};
        ReadMpegStreamProperties(fileName, props);
        if (props[0] && props[1] && props[2]) {
          kind = kExportVideoAudio;
          reader = make(ReaderClass::VideoAudio, infoOnly, props);
        }
      }
      if (!reader) {
        if (extBegins(ext, ".mp3")) {
          kind = kExportMp3;
          reader = make(ReaderClass::Mp3, infoOnly, nullptr);
        } else if (extIs(ext, ".aif") || extIs(ext, ".mov") || extIs(ext, ".qt") ||
                   extIs(ext, ".aiff") || extIs(ext, ".aifc")) {
          if (infoOnly) {
            kind = kExportAiff;
            reader = make(ReaderClass::Aiff, infoOnly, nullptr);
          }
        } else if (extIs(ext, ".ogg")) {
          kind = kExportOggVorbis;
          reader = make(ReaderClass::OggVorbis, infoOnly, nullptr);
        } else if (extIs(ext, ".flac")) {
          kind = kExportFlac;
          reader = make(ReaderClass::Flac, infoOnly, nullptr);
        }
      }
    }
  } catch (...) {
    delete reader;
    reader = nullptr;
  }
  if (outKind) *outKind = kind;
  return reader;
}

AudioReader2* CreateWaveReader(const char* fileName, int infoOnly) {
  if (!fileName) return nullptr;
  const char* ext = extensionOf(fileName);
  if (!extIs(ext, ".wav") && !extIs(ext, ".wa0") && !extIs(ext, ".wa1") && !extIs(ext, ".bwf") &&
      !extIs(ext, ".avi"))
    return nullptr;
  try {
    return make(ReaderClass::Wave, infoOnly, nullptr);
  } catch (...) {
    return nullptr;
  }
}

VideoExport2* CreateVideoExport(int kind) {
  if (kind < 0 || kind > 12 || !g_exportMakers[kind]) return nullptr;
  try {
    return g_exportMakers[kind]();
  } catch (...) {
    shellHook().WriteLogEntry("CreateVideoExport Exception", true, nullptr, nullptr);
    return nullptr;
  }
}

HRESULT OpenExportWithFormat(VideoExport* exporter, const char* fileName,
                             const WAVEFORMATEX* format, int, int classicRiff) {
  if (!exporter) return E_POINTER;
  try {
    if (format) exporter->inputFormat = *format;
    return exporter->Open(fileName, 0, 0, 0, format, classicRiff ? kExportOpenClassicRiff : 0);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT SafeReaderOpen(AudioReader2* reader, const char* fileName, const ReaderOpenOptions* options,
                       int reserved, WorkSimpleCallback* progress) {
  if (!reader) return E_POINTER;
  try {
    return reader->Open(fileName, options, reserved, progress);
  } catch (...) {
    return E_FAIL;
  }
}

int ReadReaderBlock(AudioReader2* reader, void* buffer, int framePosition, int byteCount) {
  if (!reader || !buffer || framePosition < 0 || byteCount <= 0) return 0;
  int count = byteCount;
  try {
    if (reader->Read(framePosition, buffer, &count, 0) != S_OK) return 0;
  } catch (...) {
    return 0;
  }
  if (count < 0) count = 0;
  if (count < byteCount)
    std::memset(static_cast<uint8_t*>(buffer) + count, 0, static_cast<size_t>(byteCount - count));
  return byteCount;
}

int WriteExportBlock(VideoExport* exporter, int, unsigned, SampleInfo* output, void* pcm,
                     int64_t samplePosition, int sampleCount, void* writer) {
  if (!exporter || !pcm || sampleCount < 0) return 0;
  const int channels = output && output->si_Channels > 0 ? output->si_Channels : 1;
  int64_t frame = samplePosition / channels;
  int frames = sampleCount / channels;
  const int frameBytes = exporter->inputFormat.nBlockAlign > 0
                             ? exporter->inputFormat.nBlockAlign
                             : (output ? std::max(1, output->si_SampleBytes) * channels : 1);
  auto* data = static_cast<uint8_t*>(pcm);
  try {
    if (exporter->splitCount > 1 && exporter->splitTable) {
      for (int i = 1; i < exporter->splitCount; ++i) {
        const ExportSplitEntry& e = exporter->splitTable[i];
        // A split at the block's first frame counts too (the block before
        // ended there), or a split on a block boundary would never happen.
        if (e.framePosition < frame || e.framePosition >= frame + frames) continue;
        const int before = static_cast<int>(e.framePosition - frame);
        int bytes = 0;
        if (before > 0 &&
            exporter->WriteAudio(kExportStreamAudio, frame, data, before, &bytes, writer) < 0)
          return 0;
        // The file that ends here must be complete before the next begins.
        if (exporter->Close(nullptr) < 0) return 0;
        if (exporter->Open(e.fileName, 0, 0, 0, &exporter->inputFormat, 0) < 0) return 0;
        data += static_cast<int64_t>(before) * frameBytes;
        frame += before;
        frames -= before;
        break;
      }
    }
    int bytes = 0;
    return exporter->WriteAudio(kExportStreamAudio, frame, data, frames, &bytes, writer) >= 0;
  } catch (...) {
    return 0;
  }
}

// --- Queries --------------------------------------------------------------------------

int ReaderReadsPcmDirect(AudioReader2* reader) {
  ReaderInfo info;
  return infoOf(reader, &info) && (info.flags & kReaderFlagPcmDirect) ? 1 : 0;
}

int ReaderNotWritable(AudioReader2* reader) {
  ReaderInfo info;
  if (!reader) return 0;
  if (!infoOf(reader, &info)) return 1;
  return (info.flags & kReaderFlagWritable) ? 0 : 1;
}

int IsDecodedSampleFlags(unsigned f) {
  return (f & (kSfMp3 | kSfAiff | kSfOgg | kSfMpeg | kSfFlac)) ? 1 : 0;
}

AudioReader2* GetProjectReader(ProjektInfo* project) { return readerOf(firstTrack(project)); }

int ProjectReaderFlag8Clear(ProjektInfo* project) {
  AudioReader2* r = GetProjectReader(project);
  return r ? ReaderNotWritable(r) : 0;
}

int GetProjectSourceFormatKind(ProjektInfo* project) {
  SampleInfo* s = firstTrack(project);
  return s && s->si_Extension ? s->si_Extension->se_ReaderKind : 0;
}

int GetProjectSourceBitrate(ProjektInfo* project) {
  AudioReader2* r = GetProjectReader(project);
  ReaderInfo info;
  if (!r || !infoOf(r, &info) || (info.flags & kReaderFlagPcmDirect)) return 0;
  return (info.validMask & kReaderInfoBitrate) ? info.bitrateKbps : 0;
}

int ReaderSourceIs24Bit(SampleInfo* sample) {
  if (!sample || !sample->si_Extension || sample->si_Extension->se_ReaderKind != 0) return 0;
  AudioReader2* r = readerOf(sample);
  if (!r) return (sample->si_Flags & kSf24BitSource) ? 1 : 0;
  ReaderInfo info;
  if (!infoOf(r, &info)) return 0;
  if (!(info.flags & kReaderFlagPcmDirect) || !info.privateData) return 0;
  const WAVEFORMATEX f = UnpackWaveFormatEx(
      static_cast<const uint8_t*>(info.privateData),
      static_cast<int>(std::min<uint32_t>(info.privateSize ? info.privateSize : 18, 18)));
  return f.wBitsPerSample == 24 ? 1 : 0;
}

int SampleSourceIs24Bit(SampleInfo* sample) { return ReaderSourceIs24Bit(sample); }
int ProjectSourceIs24Bit(ProjektInfo* project) { return ReaderSourceIs24Bit(firstTrack(project)); }

int GetReaderBitsPerSample(AudioReader2* reader, int* isFloat) {
  if (isFloat) *isFloat = 0;
  ReaderInfo info;
  if (!infoOf(reader, &info)) return 0;
  if (info.privateKind == kReaderPrivateWaveFormat && info.privateSize >= 18 && info.privateData) {
    const WAVEFORMATEX f =
        UnpackWaveFormatEx(static_cast<const uint8_t*>(info.privateData), kWaveFormatExBytes);
    if (isFloat) *isFloat = f.wFormatTag == 3;
    return f.wBitsPerSample;
  }
  // The source details record with its size word left 0: no reader answers it.
  uint8_t record[kSourceDetailsBytes] = {};
  try {
    if (reader->GetSourceDetails(record) != S_OK) return 0;
  } catch (...) {
    return 0;
  }
  const WAVEFORMATEX f =
      UnpackWaveFormatEx(record + kSourceDetailsBytes - kWaveFormatExBytes, kWaveFormatExBytes);
  if (isFloat) *isFloat = f.wFormatTag == 3;
  return f.wBitsPerSample;
}

int GetSampleBitsPerSample(SampleInfo* sample, int* isFloat) {
  if (isFloat) *isFloat = 0;
  if (!sample) return 0;
  int bits = sample->si_Bits;
  if (isFloat) *isFloat = bits == 32;
  AudioReader2* r = readerOf(sample);
  if (r) {
    if (ReaderReadsPcmDirect(r)) {
      int f = 0;
      const int readerBits = GetReaderBitsPerSample(r, &f);
      if (readerBits > 0) {
        if (isFloat) *isFloat = f;
        return readerBits;
      }
    }
  } else if ((sample->si_Flags & kSfReader) && (sample->si_Flags & kSf24BitSource)) {
    if (isFloat) *isFloat = 0;
    return 24;
  }
  return bits;
}

int GetProjectBitsPerSample(ProjektInfo* project, int* isFloat) {
  if (isFloat) *isFloat = 0;
  if (!project) return 0;
  return GetSampleBitsPerSample(firstTrack(project), isFloat);
}

void GetProjectWaveFormat(ProjektInfo* project, WAVEFORMATEX* out, int mono) {
  if (!project || !out) return;
  std::memset(out, 0, sizeof *out);
  int channels = 2, rate = project->pi_SampleRate, bits = 16;
  ProjektInfo* linked =
      project->pi_Kind == kProjektKindVip ? GetLinkedWaveProject(project) : nullptr;
  if (project->pi_Kind == kProjektKindWave) {
    SampleInfo* s = firstTrack(project);
    int tracks = 0;
    for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
      if (reinterpret_cast<SampleInfo*>(n)->si_OverviewLevel == 0) ++tracks;
    channels = tracks == 2 ? 2 : (s ? std::max(1, s->si_Channels) : 1);
    rate = s ? s->si_SampleRate : project->pi_SampleRate;
    bits = GetProjectBitsPerSample(project, nullptr);
  } else if (linked) {
    SampleInfo* s = firstTrack(linked);
    if (s) {
      channels = std::max(1, s->si_Channels);
      bits = s->si_Bits;
      rate = s->si_SampleRate;
    }
  }
  if (mono) channels = 1;
  out->wFormatTag = 1;
  out->nChannels = static_cast<uint16_t>(channels);
  out->nSamplesPerSec = static_cast<uint32_t>(rate);
  out->wBitsPerSample = static_cast<uint16_t>(bits);
  out->nBlockAlign = static_cast<uint16_t>(bits * channels / 8);
  out->nAvgBytesPerSec = static_cast<uint32_t>(out->nBlockAlign) * out->nSamplesPerSec;
  out->cbSize = 0;
}

int CreateEmptyWaveFile(const char* fileName, int channels, int bits, int rate, int* outLargeFile) {
  if (outLargeFile) *outLargeFile = 0;
  if (!fileName || !*fileName || channels <= 0 || bits <= 0 || rate <= 0) return 0;
  HMMIO file = MyMmioOpen(fileName, MMIO_CREATE | MMIO_READWRITE, 1);
  if (!file) return 0;
  bool ok = true;
  MMCKINFO riff{};
  riff.fccType = kFccWave;
  ok = mmioCreateChunk(file, &riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR;
  if (ok && IsRF64Allowed(fileName)) {
    ok = WriteJunkReserveMmio(file) != 0;
    if (ok && outLargeFile) *outLargeFile = 1;
  }
  MMCKINFO fmt{};
  fmt.ckid = kFccFmt;
  if (ok) ok = mmioCreateChunk(file, &fmt, 0) == MMSYSERR_NOERROR;
  if (ok) {
    WaveFormat f{};
    f.wFormatTag = 1;
    f.nChannels = static_cast<uint16_t>(channels);
    f.nSamplesPerSec = static_cast<uint32_t>(rate);
    f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = static_cast<uint32_t>(rate) * f.nBlockAlign;
    f.wBitsPerSample = static_cast<uint16_t>(bits);
    uint8_t bytes[16];
    PackWaveFormat(f, bytes);
    ok = MyMmioWrite(file, bytes, 16, fileName, 1) == 16 &&
         mmioAscend(file, &fmt, 0) == MMSYSERR_NOERROR;
  }
  MMCKINFO data{};
  data.ckid = kFccData;
  if (ok)
    ok = mmioCreateChunk(file, &data, 0) == MMSYSERR_NOERROR &&
         mmioAscend(file, &data, 0) == MMSYSERR_NOERROR;
  if (ok) ok = mmioAscend(file, &riff, 0) == MMSYSERR_NOERROR;
  MyMmioClose(file);
  return ok ? 1 : 0;
}

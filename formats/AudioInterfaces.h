// The reader and exporter interfaces of the audio file formats, the records
// that travel through them, the numbering of formats (ExportFormatKind) with
// its tables, the two factories and the small queries about formats,
// readers and the wave format of a project.
//
// Every foreign or compressed file is read through an AudioReader2 and every
// export format written through a VideoExport2. Operations answer with
// COM-style codes (0 success, E_FAIL, E_POINTER, E_INVALIDARG,
// E_OUTOFMEMORY, E_NOTIMPL). The factories and the call wrappers catch every
// exception: no exception leaves this module.
//
// The factories are tables that the format classes fill as they land
// (RegisterAudioReaderFactory, RegisterVideoExportFactory); a format without
// a registered class answers null, as a program without that codec would.
//
// Main thread, or the mixdown's thread for an exporter during a mixdown; a
// reader or exporter object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// --- Result codes ---------------------------------------------------------------
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// The 18-byte PCM format record of the interfaces. Stored in files and
// settings blobs field by field (PackWaveFormatEx), never as a struct.
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
constexpr int kWaveFormatExBytes = 18;
void PackWaveFormatEx(const WAVEFORMATEX& format, uint8_t out[kWaveFormatExBytes]);
WAVEFORMATEX UnpackWaveFormatEx(const uint8_t* bytes, int length);

// --- Reader records -------------------------------------------------------------

struct ReaderOpenOptions {
  uint32_t kind;   // 1 reopen data, 3 one channel only
  uint32_t value;  // kind 3: channel index; kind 1: bytes of data
  const void* data;
};
constexpr uint32_t kReaderOpenReopenData = 1;
constexpr uint32_t kReaderOpenOneChannel = 3;

struct ReaderInfo {
  uint32_t validMask;
  int32_t formatCode;
  uint32_t flags;
  uint32_t reserved;
  int64_t lengthFrames;
  WAVEFORMATEX pcmFormat;
  char description[66];
  uint32_t privateKind;
  uint32_t privateSize;
  void* privateData;
  int32_t bitrateKbps;
  char** comments;
  int32_t commentCount;
  uint32_t reserved2;
};
constexpr uint32_t kReaderInfoFormatCode = 0x1;
constexpr uint32_t kReaderInfoExactLength = 0x8;
constexpr uint32_t kReaderInfoPcm = 0x10;
constexpr uint32_t kReaderInfoDescription = 0x20;
constexpr uint32_t kReaderInfoBitrate = 0x80;
constexpr uint32_t kReaderFlagPcmDirect = 0x4;
constexpr uint32_t kReaderFlagWritable = 0x8;
constexpr uint32_t kReaderPrivateFrameTable = 1;
constexpr uint32_t kReaderPrivateWaveFormat = 2;
constexpr int kSourceDetailsBytes = 176;

// The progress interface handed to Open.
class WorkSimpleCallback {
 public:
  virtual ~WorkSimpleCallback() = default;
  virtual HRESULT Begin(const char* text, int64_t start, int64_t end, int reserved) = 0;
  // E_FAIL: the user asks to stop; the reader abandons the open.
  virtual HRESULT Step(int64_t position) = 0;
  virtual HRESULT End() = 0;
};

// Slots 0..7.
class AudioReader {
 public:
  virtual ~AudioReader() = default;
  virtual HRESULT Probe(const char* fileName) = 0;
  virtual HRESULT Open(const char* fileName, const ReaderOpenOptions* options, int reserved,
                       WorkSimpleCallback* progress) = 0;
  virtual HRESULT Close() = 0;
  // Clears the record first; E_POINTER for null, E_FAIL when nothing is open.
  virtual HRESULT GetInfo(ReaderInfo* info, unsigned flags) = 0;
  virtual HRESULT BeginRead(int64_t startFrame);
  virtual HRESULT EndRead();
  // *byteCount: bytes wanted on entry, delivered on return.
  virtual HRESULT Read(int64_t framePosition, void* buffer, int* byteCount, int reserved) = 0;
};

// Slots 8..14, with the shared bodies of readers that do not give their own.
class AudioReader2 : public AudioReader {
 public:
  virtual HRESULT GetSourceDetails(void* record);
  virtual HRESULT Write(int64_t framePosition, const void* samples, int frameCount,
                        int* bytesConsumed, int ditherMode);
  virtual HRESULT Flush();
  virtual HRESULT SetLength(SampleInfo* sample, int64_t newLengthFrames);
  virtual HRESULT Reserved12(int32_t a, int32_t b);
  virtual HRESULT Reserved13(int32_t a, int32_t b);
  virtual HRESULT GetDataOffset(int* byteOffset);
};

// --- Exporter records -------------------------------------------------------------

struct ExportFormatInfo {
  uint32_t validMask;  // 0x20 description, 0x40 bit rate, 0x01 picture fields
  uint32_t formatFlags;
  uint32_t options;
  int32_t pictureLeft, pictureTop, pictureWidth, pictureHeight;
  double pictureRate;
  char description[64];
  int32_t bitrateKbps;
};

struct ExportRenderOptions {
  int32_t channelMode;  // 0 as the project, 3 mono (L+R)/2
  int32_t sampleRate;   // 0 the project's
  int32_t reserved;
  uint32_t renderFlags;
};

// One entry of an exporter's split table: the frame position where the
// file begins and its name.
struct ExportSplitEntry {
  int32_t framePosition;
  char fileName[260];
};

// Slots 0..9.
class VideoExport {
 public:
  virtual ~VideoExport() = default;
  virtual HRESULT Setup(const void* preset, int checkOnly, unsigned options) = 0;
  virtual HRESULT SetInputFormat(const WAVEFORMATEX* pcm, unsigned flags) = 0;
  virtual HRESULT GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX* wantedInput) = 0;
  // flags 0x40: a classic RIFF file, never the direct large-file path.
  virtual HRESULT Open(const char* fileName, int, int, int, const WAVEFORMATEX* inputFormat,
                       unsigned flags) = 0;
  virtual HRESULT Close(ProjektInfo* project) = 0;
  virtual HRESULT WriteVideoFrame(int32_t reserved, int32_t frame, int32_t reserved2,
                                  const void* frameRecord);
  // streamKind 4 is audio; writer: the mixdown's asynchronous file writer.
  virtual HRESULT WriteAudio(int streamKind, int64_t framePosition, const void* pcm, int frameCount,
                             int* bytesWritten, void* writer) = 0;
  virtual HRESULT WriteStreamSample(int timeUnit, int time, int32_t reserved, const void* data,
                                    int size, int type);
  virtual HRESULT ShowResult();
  // The file opened under a scratch name beside its target (formats/
  // ExportTarget.h) now has the name `target`: names the exporter keeps
  // and files it wrote beside it under names taken from the scratch name
  // follow. nullptr: the scratch file was removed, and so go those files.
  virtual void OutputRenamed(const char* target);

  int32_t splitCount = 0;
  ExportSplitEntry* splitTable = nullptr;
  WAVEFORMATEX inputFormat{};
};
constexpr unsigned kExportOpenClassicRiff = 0x40;
constexpr int kExportStreamAudio = 4;

// Slots 10..13.
class VideoExport2 : public VideoExport {
 public:
  // E_POINTER for a null blob; a shorter blob sets only its leading part.
  virtual HRESULT SetSettings(const void* blob, unsigned size) = 0;
  virtual HRESULT GetSettings(void** blob, int* size) = 0;
  virtual HRESULT SetTag(const char* key, const char* value);
  virtual HRESULT GetRenderOptions(ExportRenderOptions* options);
};

// --- Format kinds -------------------------------------------------------------------

enum ExportFormatKind : int {
  kExportWave = 0,
  kExportMp3 = 1,
  kExportMpeg = 2,
  kExportWindowsMedia = 3,
  kExportRealAudio = 4,
  kExportAiff = 5,
  kExportQuickTimeWave = 6,
  kExportOggVorbis = 7,
  kExportDvdVideo = 8,
  kExportMp3Surround = 9,
  kExportAac = 10,
  kExportVideoAudio = 11,
  kExportFlac = 12,
};

const char* GetExportFormatName(int kind);
// Kind 2 follows the audio-only MPEG option (SetMpegAudioOnlyOption).
const char* GetExportFormatExtension(int kind);
uint32_t GetExportFilterTextId(int kind);
int IsEditableFormatKind(int kind);
int IsSampleRateSupported(int kind, int rate);
// The audio-only MPEG option of the bit-rate dialog (".mp2" instead of ".mpg").
void SetMpegAudioOnlyOption(bool audioOnly);
bool MpegAudioOnlyOption();

// --- Factories ----------------------------------------------------------------------

// The reader classes, filled by the format code as it lands. Each maker
// creates an unopened reader (null when it cannot); the wave maker gets
// infoOnly, the video-audio maker the MPEG stream properties (null for
// ".qvv").
enum class ReaderClass { Wave, VideoAudio, Mp3, Aiff, OggVorbis, Flac };
using AudioReaderMaker = AudioReader2* (*)(int infoOnly, const uint32_t* streamProperties);
void RegisterAudioReaderFactory(ReaderClass readerClass, AudioReaderMaker maker);
using VideoExportMaker = VideoExport2* (*)();
// Only the kinds of the table that have an exporter (0, 1, 3, 4, 5, 7, 12).
void RegisterVideoExportFactory(int kind, VideoExportMaker maker);

AudioReader2* CreateAudioReader(const char* fileName, int* outKind, int infoOnly);
AudioReader2* CreateWaveReader(const char* fileName, int infoOnly);
VideoExport2* CreateVideoExport(int kind);

// --- Wrappers -----------------------------------------------------------------------

HRESULT OpenExportWithFormat(VideoExport* exporter, const char* fileName,
                             const WAVEFORMATEX* format, int reserved, int classicRiff);
HRESULT SafeReaderOpen(AudioReader2* reader, const char* fileName, const ReaderOpenOptions* options,
                       int reserved, WorkSimpleCallback* progress);
// byteCount, or 0; a short read is completed with zeros.
int ReadReaderBlock(AudioReader2* reader, void* buffer, int framePosition, int byteCount);
// 1 on success. Position and count in interleaved samples of `output`.
int WriteExportBlock(VideoExport* exporter, int kind, unsigned flags, SampleInfo* output, void* pcm,
                     int64_t samplePosition, int sampleCount, void* writer);

// --- Queries ------------------------------------------------------------------------

int ReaderReadsPcmDirect(AudioReader2* reader);
int ReaderNotWritable(AudioReader2* reader);
int IsDecodedSampleFlags(unsigned sampleFlags);
AudioReader2* GetProjectReader(ProjektInfo* project);
int ProjectReaderFlag8Clear(ProjektInfo* project);
int GetProjectSourceFormatKind(ProjektInfo* project);
int GetProjectSourceBitrate(ProjektInfo* project);
int ReaderSourceIs24Bit(SampleInfo* sample);
int SampleSourceIs24Bit(SampleInfo* sample);
int ProjectSourceIs24Bit(ProjektInfo* project);
int GetReaderBitsPerSample(AudioReader2* reader, int* isFloat);
int GetSampleBitsPerSample(SampleInfo* sample, int* isFloat);
int GetProjectBitsPerSample(ProjektInfo* project, int* isFloat);

// Sample format flags of files read through a reader.
constexpr uint32_t kSfReader = 0x20000000;
constexpr uint32_t kSfMp3 = 0x80000000;
constexpr uint32_t kSfAiff = 0x8000000;
constexpr uint32_t kSfOgg = 0x2000000;
constexpr uint32_t kSfMpeg = 0x800000;
constexpr uint32_t kSfFlac = 0x200000;
constexpr uint32_t kSf24BitSource = 0x4000000;

// --- Project format and empty files ---------------------------------------------------

void GetProjectWaveFormat(ProjektInfo* project, WAVEFORMATEX* out, int mono);
int CreateEmptyWaveFile(const char* fileName, int channels, int bits, int rate, int* outLargeFile);

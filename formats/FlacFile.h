// FLAC files: the reader (CFlacReader on libFLAC++'s file decoder), the
// encoder (CFlacEncoder on its file encoder), the exporter of kind 12
// (CFlacExport) and the logic of its options dialog (1436). No tags.
//
// The reader delivers 8-bit streams as unsigned 8-bit PCM, streams of 9 to
// 16 bits as 16-bit PCM (left-justified) and deeper ones as 32-bit floats
// (full scale +-1.0). Its buffer is sized at Open from STREAMINFO's largest
// block (blocks x channels x 4 bytes, at least 64 KiB), so a block never
// overruns it; a block larger than STREAMINFO promised aborts the decode
// (a short read), nothing is written past the buffer. Reads that continue
// where the last one ended never seek and allocate nothing. Frames whose
// depth differs from the stream's are requantised with state kept per
// reader and channel.
//
// The exporter keeps its own settings block (channel mode and quality flags
// included): two FLAC exporters never share them. A block the encoder
// refuses makes WriteAudio answer E_FAIL, and a file that could not be
// written to its end makes Close answer E_FAIL.
//
// Opening never writes: the decoder reads the file only.
//
// One thread at a time per object; Read holds the reader's lock.
#pragma once

#include <FLAC++/decoder.h>
#include <FLAC++/encoder.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "formats/AudioEncoder.h"
#include "formats/AudioInterfaces.h"

constexpr int kFlacReaderFormatCode = 12;
constexpr int kFlacMinBufferBytes = 65536;

class CFlacReader : public AudioReader2, public FLAC::Decoder::File {
 public:
  CFlacReader();
  ~CFlacReader() override;
  CFlacReader(const CFlacReader&) = delete;
  CFlacReader& operator=(const CFlacReader&) = delete;

  HRESULT Probe(const char* fileName) override;
  HRESULT Open(const char* fileName, const ReaderOpenOptions* options, int reserved,
               WorkSimpleCallback* progress) override;
  HRESULT Close() override;
  HRESULT GetInfo(ReaderInfo* info, unsigned flags) override;
  HRESULT Read(int64_t framePosition, void* buffer, int* byteCount, int reserved) override;

  // Tests: the seeks Read has made, and the buffer's size.
  int SeekCount() const { return seeks_; }
  unsigned BufferBytes() const { return bufferBytes_; }

 protected:
  ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[]) override;
  void metadata_callback(const ::FLAC__StreamMetadata* metadata) override;
  void error_callback(::FLAC__StreamDecoderErrorStatus status) override;

 private:
  struct RequantiseState {
    int32_t error = 0, half1 = 0, half2 = 0;
    uint32_t random = 0;
  };
  int32_t requantise(int32_t x, int from, int to, RequantiseState& s);
  int deliveredBytes() const;

  uint32_t sampleRate_ = 0, depth_ = 0, channels_ = 0;
  uint64_t totalSamples_ = 0;
  uint32_t maxBlock_ = 0;
  int64_t position_ = 0;
  uint8_t* buffer_ = nullptr;
  unsigned bufferBytes_ = 0;
  int buffered_ = 0, readOffset_ = 0;
  std::mutex lock_;
  WAVEFORMATEX sourceFormat_{};
  std::vector<RequantiseState> requantise_;
  int seeks_ = 0;
};

AudioReader2* NewFlacReader();

// Nine 32-bit fields.
struct FlacEncoderSettings {
  int32_t bits = 16;
  int32_t channels = 2;
  int32_t sampleRate = 44100;
  int32_t compressionLevel = 4;
  uint32_t dialogOptions = 0;  // bit 0x10000000 shows format and rate controls
  int32_t channelMode = 0;     // 0 stereo, 1 left, 2 right, 3 mono mix, 4 left and right
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  uint32_t qualityFlags = 0;
};

// Six 32-bit fields, 24 bytes as a settings blob.
struct FlacExportSettings {
  int32_t compressionLevel;
  int32_t channels;
  int32_t bits;
  int32_t sampleRate;
  int32_t channelMode;
  uint32_t qualityFlags;
};
static_assert(sizeof(FlacExportSettings) == 24);

class CFlacEncoder : public CAudioEncoder, public FLAC::Encoder::File {
 public:
  int BeginEncoding(const char* fileName, const void* reserved, const void* settings,
                    const WAVEFORMATEX* source) override;
  void FinishEncoding() override;
  int EncodeBlock(const void* pcm, unsigned count) override;
  const WAVEFORMATEX& SourceFormat() const { return source_; }
  int TargetBits() const { return targetBits_; }
  // Whether the last FinishEncoding wrote the whole file: false after a
  // refused block or a failed final write (the file is then incomplete).
  bool FinishedCleanly() const { return finishedCleanly_; }

 private:
  bool finishedCleanly_ = true;
  int32_t targetBits_ = 16;
  int32_t reserved_[2] = {0, 0};
  WAVEFORMATEX source_{};
  uint32_t dither_ = 0x2545F491u;
};

class CFlacExport : public VideoExport2 {
 public:
  CFlacExport();
  ~CFlacExport() override;
  CFlacExport(const CFlacExport&) = delete;
  CFlacExport& operator=(const CFlacExport&) = delete;

  HRESULT Setup(const void* preset, int checkOnly, unsigned options) override;
  HRESULT SetInputFormat(const WAVEFORMATEX* pcm, unsigned flags) override;
  HRESULT GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX* wantedInput) override;
  HRESULT Open(const char* fileName, int, int, int, const WAVEFORMATEX* inputFormat,
               unsigned flags) override;
  HRESULT Close(ProjektInfo* project) override;
  HRESULT WriteAudio(int streamKind, int64_t framePosition, const void* pcm, int frameCount,
                     int* bytesWritten, void* writer) override;
  HRESULT WriteStreamSample(int timeUnit, int time, int32_t reserved, const void* data, int size,
                            int type) override;
  HRESULT ShowResult() override;
  HRESULT SetSettings(const void* blob, unsigned size) override;
  HRESULT GetSettings(void** blob, int* size) override;
  HRESULT SetTag(const char* key, const char* value) override;
  HRESULT GetRenderOptions(ExportRenderOptions* options) override;

  int Bits() const { return bits_; }
  int CompressionLevel() const { return compressionLevel_; }
  const FlacEncoderSettings& EncoderSettings() const { return settings_; }

 private:
  bool makeEncoder();

  int32_t compressionLevel_ = 4;
  int32_t channels_ = 2;
  int32_t bits_ = 16;
  int32_t sampleRate_ = 44100;
  bool configured_ = false;
  CFlacEncoder* encoder_ = nullptr;
  FlacExportSettings exportSettings_{};
  FlacEncoderSettings settings_;  // this exporter's own block
};

VideoExport2* CreateFlacExport();

// --- The options dialog's logic (CFlacEncoderDlg, template 1436) -------------------------

// What the window shows and edits; made from the settings on opening
// (FlacDialogInit: channel mode, the first reserved word and the quality
// flags start at 0, so every opening starts with "Stereo").
struct FlacDialogModel {
  FlacEncoderSettings* settings = nullptr;
  int sliderPosition = 4;  // 0..8
  int bitsRadio = 16;      // 16, 24 or 32
  int channelRadio = 0;    // 0..4
  bool showFormatControls = false;
  std::string rateText;    // "%d Hz"
};
void FlacDialogInit(FlacDialogModel* model, FlacEncoderSettings* settings);
// OK: bits, channel mode, channels, rate (the number at the start of
// comboText) and the slider position go to the settings.
void FlacDialogOk(const FlacDialogModel& model, const char* comboText);
// The quality button: the choice through RunQualityButton into qualityFlags.
void FlacDialogQualityButton(FlacDialogModel* model);

// The window: runs modally on the model, 1 for OK, 0 for Cancel.
using FlacEncoderDialog = int (*)(FlacDialogModel* model);
void SetFlacEncoderDialog(FlacEncoderDialog dialog);
FlacEncoderDialog GetFlacEncoderDialog();
// 0 for null settings; otherwise runs the dialog (when one is installed)
// and returns 1, after OK and Cancel alike.
int ShowFlacEncoderDialog(void* parent, FlacEncoderSettings* settings);

// Registers the FLAC reader and exporter with the factories.
void RegisterFlacFormats();

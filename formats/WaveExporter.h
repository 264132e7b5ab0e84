// The wave exporter (format kind 0): RIFF WAVE files whose data is either
// compressed by a codec of the codec manager (platform/media) or PCM of 17
// to 32 bits that the exporter converts itself from 16-bit or float input.
//
// Three ways of writing:
// - direct PCM on the 64-bit handle: one file that becomes RF64 beyond the
//   RIFF limit (core/RiffFile.h FinishWaveFile);
// - direct PCM through mmio parts when the volume or the caller asks for
//   classic RIFF: the main file plus ".W01" to ".W05", each a complete RIFF
//   WAVE file holding at most 2,147,418,096 data bytes; a write beyond the
//   sixth part fails with E_FAIL;
// - codec mode, one stage (input to target) or two (input through the PCM
//   converter "MS-PCM" to 16-bit PCM the codec takes, then the codec).
//
// Called in the order Setup, SetInputFormat, GetFormatInfo, Open,
// WriteAudio..., Close by the export driver and the mixdown, on their
// thread; one thread at a time. WriteAudio in direct PCM mode never
// allocates: it converts through the buffers Open allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/AudioInterfaces.h"
#include "platform/media/CodecManager.h"

class CAsyncFileWriter;

constexpr int kAcmTargetFormatBytes = 274;
constexpr int kAcmSettingsBytes = 292;
constexpr int kAcmMaxParts = 6;
constexpr int64_t kAcmPartBytes = 2147418096;  // 2^31 - 65552 data bytes a part
constexpr uint32_t kAcmBufferBytes = 0x40000;
constexpr uint32_t kAcmPreBufferBytes = 0xc000;

// Setup option bits.
constexpr unsigned kAcmSetupShowRf64Box = 1u << 27;
constexpr unsigned kAcmSetupCustomPcm = 1u << 28;
constexpr unsigned kAcmSetupNoPcmList = 1u << 29;

// The codec chooser's answer: the target format and the codec driver (0:
// the uncompressed entry).
struct AcmChooserChoice {
  plat::CodecFormat target;
  plat::CodecDriverId codecDriver = 0;
  plat::CodecDriverId pcmDriver = 0;
};
// Runs the codec chooser modally over the input format; 1 OK, 0 cancel.
// flags: kAcmSetupCustomPcm, kAcmSetupNoPcmList, kAcmSetupShowRf64Box.
using AcmChooserHook = int (*)(AcmChooserChoice* choice, const WAVEFORMATEX& input, unsigned flags);
void SetAcmChooserHook(AcmChooserHook hook);
AcmChooserHook GetAcmChooserHook();
// The chooser's last codec and format indexes (program-wide, -1 none).
extern int g_AcmChooserCodecIndex;
extern int g_AcmChooserFormatIndex;

class CACMExport : public VideoExport2 {
 public:
  CACMExport();
  ~CACMExport() override;
  CACMExport(const CACMExport&) = delete;
  CACMExport& operator=(const CACMExport&) = delete;

  HRESULT Setup(const void* preset, int checkOnly, unsigned options) override;
  HRESULT SetInputFormat(const WAVEFORMATEX* pcm, unsigned flags) override;
  HRESULT GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX* wantedInput) override;
  HRESULT Open(const char* fileName, int, int, int, const WAVEFORMATEX* inputFormat,
               unsigned flags) override;
  HRESULT Close(ProjektInfo* project) override;
  HRESULT WriteAudio(int streamKind, int64_t framePosition, const void* pcm, int frameCount,
                     int* bytesWritten, void* writer) override;
  HRESULT ShowResult() override;
  void OutputRenamed(const char* target) override;
  HRESULT SetSettings(const void* blob, unsigned size) override;
  HRESULT GetSettings(void** blob, int* size) override;

  // Headers of the open file(s) for `frames` frames; 1, or 0 when a header,
  // pad byte or metadata chunk could not be written.
  int WriteWaveHeaders(ProjektInfo* project, const char* fileName, int64_t frames);
  // The part holding data byte `dataOffset`, positioned there (opened or
  // created on demand); null beyond the sixth part.
  HMMIO SeekPart(int64_t dataOffset, int* bytesLeftInPart);

  // The target format as "fmt " holds it.
  plat::CodecFormat TargetFormat() const;
  bool DirectPcmMode() const { return directPcm_; }
  bool DirectFileMode() const { return directFile_; }
  int64_t FramesWritten() const { return frames_; }

  // Tests: the data bytes of a part (default kAcmPartBytes), and bytes added
  // to the sizes the direct file's header is finished with.
  static void SetPartBytesForTesting(int64_t bytes);
  static void SetFinishExtraBytesForTesting(int64_t bytes);

 private:
  void setTarget(const plat::CodecFormat& format);
  void refreshSettings();
  void closeStreams();
  void countConsumed(uint32_t consumedBytes, uint32_t blockAlign, uint32_t rate);
  HRESULT writeDirect(int64_t framePosition, const void* pcm, int frameCount, int* bytesWritten,
                      CAsyncFileWriter* writer);
  bool writeData(int64_t offset, const uint8_t* bytes, uint32_t count, CAsyncFileWriter* writer);
  bool appendPart0(const uint8_t* bytes, uint32_t count);
  bool finishConvert(unsigned flags);

  HMMIO parts_[kAcmMaxParts] = {};
  std::unique_ptr<plat::File> direct_;
  std::unique_ptr<plat::CodecStream> main_, pre_;
  plat::CodecDriver* codec_ = nullptr;
  plat::CodecDriver* pcmDriver_ = nullptr;
  WAVEFORMATEX intermediate_{};
  uint8_t target_[kAcmTargetFormatBytes] = {};
  uint8_t* mainSrc_ = nullptr;
  uint8_t* mainDst_ = nullptr;
  uint8_t* preSrc_ = nullptr;
  uint8_t* preDst_ = nullptr;
  uint32_t pending_ = 0;
  int64_t dataOffset_ = 0;
  int64_t frames_ = 0;
  uint32_t countRate_ = 0, countAlign_ = 0;
  std::string fileName_;
  bool directPcm_ = false, customPcm_ = false, noPcmList_ = false, directFile_ = false;
  uint8_t settings_[kAcmSettingsBytes] = {};
};

VideoExport2* CreateACMExport();
// Registers CreateACMExport as the exporter of kind 0.
void RegisterWaveExporter();

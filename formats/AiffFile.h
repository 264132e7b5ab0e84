// AIFF and AIFF-C files: the quick check of the file kind detection, the
// chunk search, the reader (CAIFFReader, on the AIFF parser of
// video/QuickTimeGlue.h) and the exporter (CAIFFExport), which writes FORM
// AIFF at 8, 16, 24 or 32 bits or FORM AIFC with "fl32" floats itself.
//
// Files the exporter writes: FORM, FVER (AIFC only), COMM, SSND with the
// big-endian samples, a pad byte when the data bytes are odd (counted in the
// form size only, so COMM's frames and SSND's size stay true), then MARK
// (no markers) and INST. The sample data begin at byte 54 (AIFF) or 76
// (AIFC), right after COMM. 8-bit data are signed, as AIFF keeps them.
//
// The writer settings (bits, float, the render options) are kept while the
// program runs and shared by all AIFF exporters.
//
// The reader opens files read-only and delivers 8-bit unsigned or 16-bit
// little-endian PCM, or 32-bit floats for 24- and 32-bit integers and the
// float encodings. Damaged headers make Open fail; data that end early give
// short reads.
//
// Main thread, or the mixdown's thread for an exporter during a mixdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/AudioInterfaces.h"
#include "video/QuickTimeGlue.h"

constexpr int kAiffReaderFormatCode = 98;

// 43 (kFileKindQuickTime) when the file is a FORM AIFF with an 18-byte
// COMM and an SSND chunk, else 0; fills CheckFileInfo, and leaves the file
// after SSND's offset and block-size words.
int CheckAiffFile(HMMIO file);
// The size of the chunk `id` with the file positioned at its data, or 0.
// The walk starts at byte 12 and passes at most formSize - 8 bytes.
int FindAiffChunk(HMMIO file, const char id[4], int formSize);

// The source format code of a sound description (0: not readable).
int AiffSourceFormatCode(int sampleSize, uint32_t compressionType);

class CAIFFReader : public AudioReader2 {
 public:
  CAIFFReader() = default;
  ~CAIFFReader() override;
  HRESULT Probe(const char* fileName) override;
  HRESULT Open(const char* fileName, const ReaderOpenOptions* options, int reserved,
               WorkSimpleCallback* progress) override;
  HRESULT Close() override;
  HRESULT GetInfo(ReaderInfo* info, unsigned flags) override;
  HRESULT Read(int64_t framePosition, void* buffer, int* byteCount, int reserved) override;

  int SourceFormat() const { return sourceFormat_; }
  const QtSoundDescription& Description() const { return description_; }

 private:
  int parse(QuickTimeFile& file, const char* fileName);
  int outputBits() const;

  bool floatOutput_ = false;
  QuickTimeFile file_;
  int sourceFormat_ = 0;
  int frameBytes_ = 0;      // bytes of one frame in the file
  int outFrameBytes_ = 0;   // bytes of one delivered frame
  int rate_ = 0;
  int64_t dataOffset_ = 0;
  QtSoundDescription description_;
  WAVEFORMATEX privateFormat_{};
  bool open_ = false;
};

AudioReader2* CreateAIFFReader();

// The program-wide writer settings.
struct AiffWriterSettings {
  int aiffBits = 16;
  bool aiffFloat = false;
  ExportRenderOptions render{};  // channel mode, rate, shown rate, quality flags
};
AiffWriterSettings& aiffWriterSettings();

// What the options dialog (CAIFFWriterSetup, 652) edits; the window fills
// it from the settings (AiffWriterSetupInit), shows it, and on OK hands it
// back (AiffWriterSetupApply).
struct AiffWriterSetupModel {
  int bits = 16;             // 16, 24 or 32
  bool isFloat = false;      // radio 107 (32-bit float)
  unsigned options = 0;      // bit 0x10000000 shows the format and rate groups
  int channelMode = 0;       // 0 stereo, 1 left, 2 right, 3 mono mix, 4 left and right
  int sampleRate = 44100;    // combo 3816
  int shownRate = 44100;
  unsigned qualityFlags = 0;
  bool showFormatGroups = false;
  std::string rateText;      // "%d Hz" of the shown rate
};
void AiffWriterSetupInit(AiffWriterSetupModel* model, unsigned options, int shownRate);
// OK: the combo's text gives the rate (the number at its start).
void AiffWriterSetupApply(const AiffWriterSetupModel& model, const char* comboText);
// The modal dialog: 1 OK, 0 Cancel. Without one installed, Setup answers
// as after Cancel.
using AiffWriterSetupDialog = int (*)(AiffWriterSetupModel* model);
void SetAiffWriterSetupDialog(AiffWriterSetupDialog dialog);
AiffWriterSetupDialog GetAiffWriterSetupDialog();

class CAIFFExport : public VideoExport2 {
 public:
  CAIFFExport() = default;
  ~CAIFFExport() override;
  CAIFFExport(const CAIFFExport&) = delete;
  CAIFFExport& operator=(const CAIFFExport&) = delete;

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
  HRESULT GetRenderOptions(ExportRenderOptions* options) override;

  int64_t DataBytes() const { return dataBytes_; }

 private:
  bool writeHeader(bool final);

  std::string fileName_;
  WAVEFORMATEX format_{};
  uint32_t dither_[2] = {0x12345678u, 0x9abcdef1u};
  int64_t dataBytes_ = 0;
  bool configured_ = false;
  bool writeFailed_ = false;
  plat::File file_;
  int headerBytes_ = 0;
  int bits_ = 16;       // taken at Open
  bool float_ = false;  // taken at Open
  int settingsBlob_ = 16;
  std::vector<uint8_t> buffer_;
};

VideoExport2* CreateAIFFExport();

// Sample conversions shared by the exporters (little-endian in, as the
// mixdown hands them). The float conversions add triangular dither from
// `state`, a generator word the caller keeps.
void FloatToInt16Dithered(int16_t* out, const float* in, int count, uint32_t* state);
void FloatToPacked24Dithered(uint8_t* out, const float* in, int count, uint32_t* state);
void FloatToInt32Dithered(int32_t* out, const float* in, int count, uint32_t* state);

// Registers the AIFF reader and exporter with the factories.
void RegisterAiffFormats();

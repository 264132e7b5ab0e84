// Ogg Vorbis: the exporter of kind 7 (COGGExport), the logic of its bit-rate
// dialog (CChooseOGGBitrate, 2200), the reader (COGGReader) and
// GetOggFileLength.
//
// The exporter binds its 23 encoder entry points by name at run time from
// the Ogg, Vorbis and Vorbis encoder libraries that the path table's entries
// 76 to 78 name (when no file lies there, the system's library of that name
// is loaded), so that a program without them loses only the Ogg export: a
// missing library or entry point makes the constructor throw and the
// factory answer null. The last exporter frees the libraries.
//
// A failed page write ends page writing and is reported: WriteAudio and
// Close answer E_FAIL from then on.
//
// The reader decodes with vorbisfile to 16-bit PCM; every decoder call of
// every reader runs under one program-wide lock. Opening only reads.
//
// The exporter runs on the exporting thread; the program-wide choice of bit
// rate and mode is read at Open.
#pragma once

#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/AudioInterfaces.h"
#include "platform/base/File.h"

constexpr int kOggReaderFormatCode = 5;
constexpr int kOggSettingsBytes = 20;

// The libraries the exporter loads (empty: the path table's). Tests.
void SetOggLibraryPaths(const std::string& ogg, const std::string& vorbis,
                        const std::string& vorbisenc);
// 1 while an exporter holds the libraries.
int OggLibrariesLoaded();

// Program-wide: variable bit rate (default on) and the bit rate in bit/s
// (default 128000).
bool& OggVariableBitrate();
int& OggBitrate();
// The Vorbis quality of a bit rate in kbit/s: sqrt((kbit - 46) / 454),
// 46 -> 0.0 and 500 -> 1.0, kept within 0..1.
float OggQualityOfBitrate(int kbit);

class COGGExport : public VideoExport2 {
 public:
  COGGExport();  // throws when the libraries cannot be bound
  ~COGGExport() override;
  COGGExport(const COGGExport&) = delete;
  COGGExport& operator=(const COGGExport&) = delete;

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
  HRESULT SetTag(const char* key, const char* value) override;

  int OutputChannels() const { return outChannels_; }
  const std::vector<std::string>& TagKeys() const { return keys_; }
  const std::vector<std::string>& TagValues() const { return values_; }

 private:
  bool encodeBlocks();
  bool writePage(const ogg_page& page);
  void refreshBlock();

  bool bound_ = false;
  plat::File file_;
  std::string fileName_;
  bool headersWritten_ = false, inputFloat_ = false, inputMono_ = false, channelsChosen_ = false;
  bool writeFailed_ = false;
  int outChannels_ = 2;
  int inputChannels_ = 2;
  int rate_ = 44100;
  int minBitrate_ = -1, maxBitrate_ = -1;
  std::vector<std::string> keys_, values_;
  ogg_stream_state stream_{};
  ogg_page page_{};
  ogg_packet packet_{};
  vorbis_info info_{};
  vorbis_comment comment_{};
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  uint8_t settings_[kOggSettingsBytes] = {};
};

VideoExport2* CreateOGGExport();

// --- The bit-rate dialog's logic (CChooseOGGBitrate) -----------------------------------

struct OggBitrateDialogModel {
  int bitrate = 128000;  // bit/s
  int channels = 2;
  bool variableBitrate = true;
  bool showInfotextButton = false;
  std::vector<int> listKbit;       // item data of list 279
  std::vector<std::string> listText;  // " %3d  kBit/s"
  int selected = 0;
};
void OggBitrateDialogInit(OggBitrateDialogModel* model);
// "Stereo" (mono false) or "Mono" clicked: the list up to 500 or 240 kbit/s,
// the rate kept when still listed.
void OggBitrateDialogChannels(OggBitrateDialogModel* model, bool mono);
void OggBitrateDialogOk(OggBitrateDialogModel* model);
// The window: 1 OK, 0 Cancel.
using OggBitrateDialog = int (*)(OggBitrateDialogModel* model);
void SetOggBitrateDialog(OggBitrateDialog dialog);
OggBitrateDialog GetOggBitrateDialog();

// --- Reader ---------------------------------------------------------------------------------

class COGGReader : public AudioReader2 {
 public:
  COGGReader();
  ~COGGReader() override;
  COGGReader(const COGGReader&) = delete;
  COGGReader& operator=(const COGGReader&) = delete;

  HRESULT Probe(const char* fileName) override;
  HRESULT Open(const char* fileName, const ReaderOpenOptions* options, int reserved,
               WorkSimpleCallback* progress) override;
  HRESULT Close() override;
  HRESULT GetInfo(ReaderInfo* info, unsigned flags) override;
  HRESULT Read(int64_t framePosition, void* buffer, int* byteCount, int reserved) override;

  int SeekCount() const { return seeks_; }

 private:
  bool openSource(const char* fileName);

  bool live_ = true;
  bool open_ = false;
  WAVEFORMATEX pcm_{};
  OggVorbis_File vf_{};
  vorbis_info* vi_ = nullptr;
  int64_t position_ = 0, total_ = 0;
  long bitrate_ = 0;
  char** comments_ = nullptr;
  int* commentLengths_ = nullptr;
  int commentCount_ = 0;
  const char* vendor_ = nullptr;
  int seeks_ = 0;
};

AudioReader2* CreateOGGReader();

// The length in frames of an Ogg Vorbis file and its rate; 0 (and rate 0)
// when it cannot be opened as Ogg Vorbis.
int64_t GetOggFileLength(const char* fileName, int* rate);

// Registers the Ogg reader and exporter with the factories.
void RegisterOggFormats();

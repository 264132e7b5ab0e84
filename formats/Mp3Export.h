// The MP3 exporter (format kind 1): keeps the user's choices (bit rate,
// channel mode, encoder options) and on Open hands the file to the first
// encoder that can begin it: the built-in encoder, then LAME (unless the
// setting "UseGOGOinsteadLAME" is on), then Gogo when that is the outside
// encoder of choice. The QDesign encoder has no build for this system: its
// path is never reached (state 3 never occurs).
//
// Each exporter keeps its own encoder settings, encoder choice, fast flag
// and emphasis (read from and written to the same "MP3Export" keys), so
// that two exports at the same time do not share them. A block the encoder
// fails on makes WriteAudio answer E_FAIL, so that a cut file is not
// reported as done.
//
// One thread at a time (the export driver or the mixdown's thread).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/AudioInterfaces.h"
#include "formats/Mp3Encoders.h"

struct MP3ExportSettings {
  uint8_t useGogoEncoder;
  uint8_t unused[3];
  int32_t emphasisIndex;
  int32_t kbps;
  int32_t mpegMode;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int32_t configured;
  int32_t fastEncoding;
};
static_assert(sizeof(MP3ExportSettings) == 24);

class CMP3Export : public VideoExport2 {
 public:
  CMP3Export();
  ~CMP3Export() override;

  HRESULT Setup(const void* preset, int checkOnly, unsigned options) override;
  HRESULT SetInputFormat(const WAVEFORMATEX* pcm, unsigned flags) override;
  HRESULT GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX* wantedInput) override;
  HRESULT Open(const char* fileName, int, int, int, const WAVEFORMATEX* input,
               unsigned flags) override;
  HRESULT Close(ProjektInfo* project) override;
  HRESULT WriteAudio(int streamKind, int64_t framePosition, const void* pcm, int frameCount,
                     int* bytesWritten, void* writer) override;
  HRESULT ShowResult() override;
  void OutputRenamed(const char* target) override;
  HRESULT SetSettings(const void* blob, unsigned size) override;
  HRESULT GetSettings(void** blob, int* size) override;

  int State() const { return state_; }
  int Kbps() const { return kbps_; }
  int ChannelMode() const { return static_cast<int>((qdConfigWord_ >> 10) & 3); }
  // Which encoder began the open file: 1 built-in, 2 LAME, 3 Gogo, 0 none.
  int ActiveEncoder() const { return active_; }
  FHEncoderSettings& EncoderSettings() { return fh_; }

 private:
  void setChannelMode(int mode);
  bool ensureBuiltIn();

  int state_ = 0;
  int32_t kbps_ = 128;
  uint32_t qdConfigWord_ = 0;
  int configured_ = 0;
  bool lameDownmix_ = false;
  int writeChannels_ = 2;
  int active_ = 0;
  WAVEFORMATEX input_{};
  char fileName_[260] = {};
  std::unique_ptr<CFHMP3Encoder> builtIn_;
  std::unique_ptr<CLameMP3Encoder> lame_;
  std::unique_ptr<CGogoMP3Encoder> gogo_;
  std::vector<int16_t> mono_;
  MP3ExportSettings blob_{};
  FHEncoderSettings fh_{};
  int useGogo_ = 1;  // the outside-encoder choice: 1 Gogo, 0 QDesign
  int fast_ = 0;
  int emphasis_ = 0;
};

VideoExport2* NewMP3Export();
void RegisterMp3Exporter();

// The encoder interface of the MP3 and FLAC exporters and the MP3 encoders
// behind it:
// - CFHMP3Encoder, the built-in encoder on the encoder component of
//   platform/media (L3Enc*), with its table of 49 output formats and the
//   logic of its options dialog (CFHOptionsDlg, run through a settable
//   hook; the window comes with the GUI);
// - CLameMP3Encoder over the BladeEnc-style module (platform/media), which
//   is loaded at run time and may be missing;
// - CGogoMP3Encoder: no Gogo encoder exists for this system, so the wrapper
//   stays constructible, logs "GOGO.DLL not found !" and cannot begin;
//   its feed logic (ring buffer, feed state, input callback) stands ready
//   for a module that offers the MPGE_* entry points.
//
// An encoder writes its output file itself: BeginEncoding opens it (the
// built-in encoder first writes an empty ID3v2 tag that the export driver
// fills in later), EncodeBlock takes interleaved 16-bit PCM counted in
// bytes, FinishEncoding flushes and closes. An encoder object is used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "formats/AudioInterfaces.h"

namespace plat {
struct L3Encoder;
struct BladeEncModule;
}  // namespace plat

class CAudioEncoder {
 public:
  virtual ~CAudioEncoder() = default;
  // reserved: 132 zero bytes; settings: the encoder's own record.
  virtual int BeginEncoding(const char* fileName, const void* reserved, const void* settings,
                            const WAVEFORMATEX* source) = 0;
  virtual void FinishEncoding() = 0;
  virtual int EncodeBlock(const void* pcm, unsigned count) = 0;
};
constexpr int kEncoderReservedBytes = 132;

class CMP3Encoder : public CAudioEncoder {
 public:
  int BeginEncoding(const char* fileName, const void* reserved, const void* settings,
                    const WAVEFORMATEX* source) override;
  void FinishEncoding() override {}
  int EncodeBlock(const void* pcm, unsigned count) override;

  char fileName[260] = {};
  uint32_t sourceRate = 44100;
  int16_t sourceBits = 16;
  int16_t sourceChannels = 2;
};

// --- The built-in encoder ------------------------------------------------------------

struct FHEncoderSettings {
  int32_t bitrate;
  int32_t sampleRate;
  int32_t channels;
  int32_t quality;      // 0 Fast, 1 Medium, 2 Highest
  int32_t paddingMode;  // 0 ISO padding, 1 never, 2 always
  int32_t allowIntensityStereo;
  int32_t allowMidSideStereo;
  int32_t allowMonoMixdown;
  int32_t useCrc;
  int32_t useVbr;
  int32_t vbrQuality;  // 1..100
  int32_t markPrivate;
  int32_t markCopyright;
  int32_t markOriginal;
};

FHEncoderSettings* ResetFHEncoderSettings(FHEncoderSettings* s);
int GetFHFormatCount();
int GetFHFormat(int index, int* rate, int* channels, int* bitrate);
void ApplyFHFormat(int index, FHEncoderSettings* s);
int GetFHFormatBitrate(int index);
int SnapToFHFormat(int bitrate, FHEncoderSettings* s);

class CFHMP3Encoder : public CMP3Encoder {
 public:
  CFHMP3Encoder() = default;
  ~CFHMP3Encoder() override;
  int BeginEncoding(const char* fileName, const void* reserved, const void* settings,
                    const WAVEFORMATEX* source) override;
  void FinishEncoding() override;
  int EncodeBlock(const void* pcm, unsigned count) override;

 private:
  void release();
  plat::L3Encoder* handle_ = nullptr;
  FILE* file_ = nullptr;
  long audioStart_ = -1;       // where the MP3 frames begin, behind the tag
  uint8_t* buffer_ = nullptr;  // 32,768 bytes, memory type 13
};
constexpr unsigned kFHOutputBufferBytes = 32768;
constexpr int kFHOutputBufferMemType = 13;

// The options dialog of the built-in encoder (dialog 774) as state and
// operations; the window drives them.
class CFHOptionsDlg {
 public:
  CFHOptionsDlg(FHEncoderSettings* s, bool showId3Button, bool hasRateList = false);
  // Fills every control from the settings (the format list holds the rows
  // of the settings' rate, "%d kBit, %s").
  void OnInitDialog();
  void OnVbrClicked(bool checked);
  void OnFormatSelected(int listIndex);
  // Position in "11025 Hz", "22050 Hz", "32000 Hz", "44100 Hz", "48000 Hz".
  void OnRateSelected(int listIndex);
  void OnReset();
  void OnId3Editor();
  void OnOK();
  void OnCancel() {}

  FHEncoderSettings* settings;
  int chosenRow = -1;
  bool showId3Button;
  bool hasRateList;
  // Controls.
  std::vector<std::string> formatItems;  // 4336
  std::vector<int> formatRows;           // item data
  int formatSelected = -1;
  int quality = 0, padding = 0;  // 4337, 4338
  bool intensity = false, midSide = false, monoMixdown = false, crc = false;
  bool markPrivate = false, markCopyright = false, markOriginal = false;
  bool vbr = false;
  int vbrQuality = 1;  // slider 4282, 1..100
  bool vbrControlsEnabled = false;
  std::vector<std::string> rateItems;  // 3816
  int rateSelected = -1;
};
// Runs the dialog; the window answers true for OK.
using FHOptionsDialogHook = bool (*)(CFHOptionsDlg& dialog);
void SetFHOptionsDialogHook(FHOptionsDialogHook hook);
FHOptionsDialogHook GetFHOptionsDialogHook();
// 1 whether OK or cancelled (without a window: cancelled).
int ShowFHOptionsDialog(void* parent, FHEncoderSettings* s, int showId3Button);

// --- LAME ---------------------------------------------------------------------------------

struct LameEncoderSettings {
  int32_t sampleRate;
  int32_t bitrate;
  int32_t mode;  // 0 mono, 1 stereo, 2 joint stereo, 3 dual channel
  int32_t maxBitrate;
  int32_t markPrivate;
  int32_t useCrc;
  int32_t markCopyright;
  int32_t markOriginal;
  int32_t vbrMode;  // 0 CBR, 1 VBR by quality, 2 ABR
  int32_t writeVbrHeader;
  int32_t vbrQuality;
  int32_t averageBitrate;
  int32_t vbrMethod;
};
int SnapLameBitrate(unsigned bitrate, LameEncoderSettings* s);
// The 331-byte record of the module's beInitStream.
void BuildLameConfig(const LameEncoderSettings& s, uint8_t out[331], bool* writeVbrHeader);

class CLameMP3Encoder : public CMP3Encoder {
 public:
  CLameMP3Encoder();
  ~CLameMP3Encoder() override;
  int BeginEncoding(const char* fileName, const void* reserved, const void* settings,
                    const WAVEFORMATEX* source) override;
  void FinishEncoding() override;
  int EncodeBlock(const void* pcm, unsigned count) override;
  static bool ModuleLoaded();
  // The library the module is loaded over (tests point it at a missing
  // one); null: the default.
  static void SetLibraryName(const char* name);

 private:
  bool writeOut(const unsigned char* data, unsigned n);
  bool encodeChunk(unsigned bytes);
  void release();
  FILE* file_ = nullptr;
  uintptr_t stream_ = 0;
  unsigned chunkBytes_ = 0;
  unsigned gathered_ = 0;
  std::vector<uint8_t> chunk_;
  std::vector<uint8_t> out_;
  WAVEFORMATEX format_{};
  bool writeVbrHeader_ = false;
};

// --- Gogo ----------------------------------------------------------------------------------

struct GogoEncoderSettings {
  int32_t sampleRate;
  int32_t bitrate;
  int32_t channels;
  int32_t mode;
  int32_t usePsychoacoustics;
  int32_t useLowPass16k;
  int32_t emphasis;
  int32_t useVbr;
  uint8_t vbrSetting;
};
int SnapGogoBitrate(int bitrate, GogoEncoderSettings* s);
const char* GogoErrorText(unsigned code);

class CRingBufferQueue {
 public:
  CRingBufferQueue() = default;
  ~CRingBufferQueue();
  CRingBufferQueue(const CRingBufferQueue&) = delete;
  CRingBufferQueue& operator=(const CRingBufferQueue&) = delete;
  int Reserve(unsigned bytes);
  int Grow(unsigned capacity);
  int Push(const void* data, unsigned n);
  int Pop(void* dst, unsigned n);
  void Clear();
  unsigned Capacity() const { return capacity_; }
  unsigned Count() const { return count_; }

 private:
  uint8_t* storage_ = nullptr;
  unsigned capacity_ = 0, count_ = 0, read_ = 0, write_ = 0;
};

// The Gogo module's input callback: fills buffer from the queue and the
// block being encoded (process-wide feed state, under the Gogo lock).
int GogoReadCallback(void* buffer, unsigned length);

class CGogoMP3Encoder : public CMP3Encoder {
 public:
  CGogoMP3Encoder();
  ~CGogoMP3Encoder() override;
  int BeginEncoding(const char* fileName, const void* reserved, const void* settings,
                    const WAVEFORMATEX* source) override;
  void FinishEncoding() override;
  int EncodeBlock(const void* pcm, unsigned count) override;
  static bool ModuleLoaded();

 private:
  unsigned frameBytes_ = 0;
  unsigned unprocessed_ = 0;
  CRingBufferQueue queue_;
};

// The RealAudio exporter (format kind 4, ".ra"): the mixdown's 16-bit PCM
// goes to the streaming-media build engine of platform/media, which writes a
// RealMedia file for the chosen target audiences. The settings dialog
// (dialog 399, "Real Audio Exporteinstellungen") chooses the audiences, the
// kind of audio content, the clip texts and the multi-rate switch and keeps
// them in section "Real Media Export" of the main settings file.
//
// Given picture frames, events, timed texts or image-map regions, the
// exporter drives the engine's video, event and image-map inputs and writes
// a SMIL presentation (".smi") and a RealText file (".rt") beside the
// output. The export driver feeds audio only.
//
// Called in the order of the exporter interface by one thread at a time;
// the dialog on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/AudioInterfaces.h"
#include "platform/media/RealBuildEngine.h"

class CSMILExport;
class CRealTextExport;

struct RealExportSettings {
  int32_t valid = 0;
  int32_t events = 0;           // the arranger's markers as events (876)
  int32_t indexable = 0;        // 874
  int32_t listJanus = 0;        // 875
  int32_t deinterlace = 0;      // 869
  int32_t inverseTelecine = 0;  // 871
  int32_t hqResize = 0;         // 870
  int32_t twoPass = 0;          // 877
  int32_t multirate = 0;        // 881
  int32_t imageMaps = 0;
  int32_t noiseFilter = 1;  // 1 none, 2 low, 3 high
  // Owned texts; an empty text is none.
  std::string keywords, description, generator, author, copyright, title;
  int32_t audioContent = 0;  // 0 voice … 3 stereo music (combo 391)
  int32_t videoFormat = 0;   // 0 no video … 4 slideshow (combo 392)
  uint32_t targets = 0;      // bit n: audience n
  int32_t videoHeight = 0;
  int32_t videoWidth = 0;
};

// Target audiences: bit, check box, text of the format description.
constexpr int kRealAudiences = 9;
constexpr uint32_t kRealLowTargets = 0xF;  // the four audiences below LAN
extern const int kRealTargetControls[kRealAudiences];
extern const char* const kRealTargetNames[kRealAudiences];
extern const char* const kRealTargetTexts[kRealAudiences];

constexpr int kRealSettingsBlockBytes = 1164;
constexpr int kRealPathChars = 260;

// A region of an image map (stream sample type 8).
struct RealImageMapRegion {
  int32_t startMs;
  int32_t reserved1;
  int32_t endMs;
  int32_t reserved2;
  float horizontal, vertical, width, height;  // percent
  const wchar_t* text;
  int32_t action;  // -1 a link, 0 or more a seek target, other negative values a command
};

class CRealExport : public VideoExport2 {
 public:
  CRealExport();
  ~CRealExport() override;

  HRESULT Setup(const void* preset, int checkOnly, unsigned options) override;
  HRESULT SetInputFormat(const WAVEFORMATEX* pcm, unsigned flags) override;
  HRESULT GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX* wantedInput) override;
  // The second argument non-zero: the picture of the set size goes to the
  // video input; the third and fourth are the frames to come (low, high).
  HRESULT Open(const char* fileName, int videoFormat, int framesLow, int framesHigh,
               const WAVEFORMATEX* inputFormat, unsigned flags) override;
  HRESULT Close(ProjektInfo* project) override;
  HRESULT WriteVideoFrame(int32_t reserved, int32_t frame, int32_t reserved2,
                          const void* frameRecord) override;
  HRESULT WriteAudio(int streamKind, int64_t framePosition, const void* pcm, int frameCount,
                     int* bytesWritten, void* writer) override;
  HRESULT WriteStreamSample(int timeUnit, int time, int32_t reserved, const void* data, int size,
                            int type) override;
  HRESULT ShowResult() override;
  void OutputRenamed(const char* target) override;
  HRESULT SetSettings(const void* blob, unsigned size) override;
  HRESULT GetSettings(void** blob, int* size) override;

  HRESULT FindRealInputPins();
  HRESULT OpenRealPresentation();
  HRESULT OpenRealTextTrack();
  HRESULT AddRealImageMapRegion(const RealImageMapRegion* region);

  RealExportSettings& settings() { return settings_; }
  plat::RealBuildEngine* engine() { return engine_.get(); }
  // The audience editor made by the dialog's "Audience Setup..." button.
  void keepAudienceEditor(std::unique_ptr<plat::RealAudienceEditor> editor);
  bool isSetUp() const { return state_ & kSetUp; }
  bool isHeld() const { return state_ & kHeld; }
  unsigned pinMask() const { return pinMask_; }
  int64_t timeMs() const { return timeMs_; }
  int64_t framesLeft() const { return framesLeft_; }
  double pictureRate() const { return pictureRate_; }
  const char* outputPath() const { return outputPath_; }
  const char* smilPath() const { return smilPath_; }
  const char* realTextPath() const { return realTextPath_; }

  static constexpr unsigned kPinAudio = 1, kPinVideo = 2, kPinEvents = 4, kPinImageMaps = 8;

 private:
  static constexpr unsigned kSetUp = 1, kHeld = 4;

  HRESULT createEngine();
  HRESULT setUpEngine();
  void prepare(const char* fileName, int videoFormat, const WAVEFORMATEX* input);
  void setClipMetadata();
  void releaseAll();
  // The engine and everything made from it.
  void releaseEngine();
  void releasePins();
  HRESULT sendAudio(uint32_t bytes, uint32_t flags);

  plat::RealInputPin* audioPin_ = nullptr;
  plat::RealInputPin* videoPin_ = nullptr;
  plat::RealInputPin* eventPin_ = nullptr;
  plat::RealInputPin* imageMapPin_ = nullptr;
  std::unique_ptr<plat::RealBuildEngine> engine_;
  plat::RealClipProperties* clip_ = nullptr;
  plat::RealTargetSettings* targets_ = nullptr;
  std::unique_ptr<plat::RealAudienceEditor> audienceEditor_;
  std::unique_ptr<plat::RealMediaSample> videoSample_;
  std::unique_ptr<plat::RealMediaSample> audioSample_;
  std::unique_ptr<plat::RealEventSample> eventSample_;
  std::unique_ptr<plat::RealImageMapSample> imageMapSample_;
  plat::RealPauseControl* pause_ = nullptr;
  CSMILExport* presentation_ = nullptr;
  CRealTextExport* realText_ = nullptr;
  uint32_t imageMap_ = 0;
  bool realTextOpen_ = false;
  bool imageMapOpen_ = false;
  unsigned state_ = 0;
  char outputPath_[kRealPathChars] = "";
  char smilPath_[kRealPathChars] = "";
  char realTextPath_[kRealPathChars] = "";
  double pictureRate_ = 25.0;
  int32_t pictureLeft_ = 0, pictureTop_ = 0, pictureWidth_ = 160, pictureHeight_ = 120;
  WAVEFORMATEX input_{};
  int64_t timeMs_ = 0;
  int64_t framesLeft_ = 0;
  unsigned pinMask_ = 0;
  RealExportSettings settings_;
  uint32_t sampleBytes_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t bufferFree_ = 0;
  uint8_t block_[kRealSettingsBlockBytes] = {};
};

// The settings dialog's state and logic; the window comes with the GUI and
// runs through the hook below.
class CRealExDlg {
 public:
  // optionBits: bit 1 offers the markers as events, bit 5 image maps.
  CRealExDlg(unsigned optionBits, const char* title, CRealExport* exporter);

  // What the window does when it opens (before it shows the values).
  void OnInitDialog();
  // A click on the check box of audience `bit` (it toggles, then the
  // one-target rule of a single-rate file applies).
  void OnTargetClicked(int bit);
  // A click on the low (true) or high noise filter.
  void OnNoiseFilterClicked(bool low);
  void OnHeightKillFocus();
  void OnWidthKillFocus();
  void OnVideoFormatCloseUp();
  void OnAudienceSetup();
  // true when the values are valid; then they are saved.
  bool OnOK();

  void LoadRealExportSettings();
  void SaveRealExportSettings();
  // 160 × 120 with any of the four low audiences, else 320 × 240.
  void FollowTargetsWithPictureSize();

  unsigned optionBits;
  CRealExport* exporter;
  int32_t audioContent = 0;
  int32_t videoFormat = 0;
  uint32_t targets = 1;  // "28 k Modem"
  std::string title, copyright = "(c) 2002", author, description, keywords, generator;
  bool deinterlace = false, inverseTelecine = false, hqResize = false;
  bool noiseLow = false, noiseHigh = false;
  bool listJanus = false, twoPass = false, multirate = false;
  bool events = false, indexable = true;
  int32_t videoHeight = 120, videoWidth = 160;
  bool eventsEnabled = false;         // check box 876
  bool videoControlsEnabled = false;  // 869 … 873, 877, 879, 880
};

// Runs the window; it calls OnOK when the user presses OK and closes only
// when that answers true. true when it closed with OK.
using RealExportDialogHook = bool (*)(CRealExDlg& dialog);
void SetRealExportDialogHook(RealExportDialogHook hook);
RealExportDialogHook GetRealExportDialogHook();

// 1 on OK (settings filled, valid), 0 after Cancel or without a window.
int RunRealExportDialog(RealExportSettings* settings, int, CRealExport* exporter);
// The engine's folders below the program folder.
void SetRealDllAccessPath();

VideoExport2* CreateRealExport();
// Registers CreateRealExport as the exporter of kind 4 when this build has
// a build engine.
void RegisterRealExporter();

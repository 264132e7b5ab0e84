// The Windows Media exporter (format kind 3, ".wma"): the mixdown's 16-bit
// PCM goes to the Windows Media writer of platform/media with a profile the
// user picks in the Windows Media export dialog (WindowsMediaProfiles.h) or,
// without that dialog, a custom audio profile built from a codec-format
// search in the codec manager. Beside the file it can write ASX play lists
// (".wvx") and a small HTML slideshow whose player page embeds the media
// player control; the clip's title, author, description and copyright go
// into the file's attributes.
//
// The writer, metadata editor and profile manager come from a library record
// (plat::WindowsMediaLibrary) that LoadWindowsMediaProxy takes once at start-up
// (InstallFormatsHooks); without it every operation that needs one fails as
// the program's Windows Media runtime were missing (message 374).
//
// Called in the order of the exporter interface by one thread at a time;
// the dialog on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/AudioInterfaces.h"
#include "platform/media/CodecManager.h"
#include "platform/media/WindowsMediaWriter.h"

class CBaseWMVExport;

// Texts: empty is unset.
struct WmvClipInfo {
  std::string title, author, description, copyright;
};

struct WmvShowInfo {
  std::string bannerAbstract;
  std::string bannerLink;   // opened by a click on the banner
  std::string bannerImage;  // the banner picture's address
  std::string showAbstract;
  std::string showAuthor;
  std::string showCopyright;
  std::string logo;       // the logo picture's address
  std::string mediaBase;  // where the web copy of the file will lie
  std::string moreInfo;
  std::string showTitle;
};

struct WmvOutputOptions {
  int32_t scripting = 0;  // the profile gets a script stream
  int32_t localAsx = 0;
  int32_t webAsx = 0;     // ASX files are written
  int32_t slideshow = 0;  // the HTML pages are written
  int32_t activeProfile = 0;
  std::string profileName;
};

struct WmvWebPageOptions {
  std::string pageTitle, pageFileName;
  int32_t controls = 1, positionControls = 1, audioControls = 1, tracker = 1, display = 1,
          statusBar = 1, gotoBar = 1, captioning = 1, displaySizeChange = 0, contextMenu = 0,
          clickToPlay = 0, autoStart = 1, autoRewind = 1, animationAtStart = 1,
          transparentAtStart = 0;
};

constexpr int kWmvSettingsBytes = 1108;
constexpr uint16_t kWmaFormatTag = 0x161;
constexpr HRESULT NS_E_AUDIO_CODEC_NOT_INSTALLED = static_cast<HRESULT>(0xC00D0BC2u);
constexpr HRESULT kWmvNotPrepared = static_cast<HRESULT>(0x80040001u);
// The settings of section "Windows Media Export" this build adds: the
// player control's download address for the player page (CODEBASE) and the
// maker's home page the show configuration offers as more-info address;
// both empty until set.
constexpr const char* kWmvSection = "Windows Media Export";
constexpr const char* kWmvPlayerCodebaseKey = "PlayerCodebase";
constexpr const char* kWmvHomePageKey = "HomePage";

// One codec-format search: the request and what it found.
class CCodecFindInfo {
 public:
  virtual ~CCodecFindInfo() = default;
  std::vector<uint8_t> format;  // the wave format found (18 + extra bytes); empty: none
  HRESULT error = 0;
  uint16_t formatTag = kWmaFormatTag;
  uint32_t bitRate = 0;
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint32_t flags = 0;  // bit 0: the profile also has video
};

// The formats a driver offers for the request's tag, one list per driver in
// driver order: the search in the codec manager reads them from there.
using CodecDriverFormatLists = std::vector<std::vector<plat::CodecFormat>>;
CodecDriverFormatLists CodecManagerFormatLists(uint16_t tag);
// Searches the lists (the first driver with a match wins; with video the
// smallest block, else the largest, a later equal one replacing the earlier).
HRESULT FindCodecFormatIn(CCodecFindInfo* info, const CodecDriverFormatLists& drivers);
HRESULT FindCodecFormat(CCodecFindInfo* info);

void LoadWindowsMediaProxy();
void FreeWindowsMediaProxy();
const plat::WindowsMediaLibrary* WindowsMediaProxy();

// The custom profiles by type (1, 2, 4, 8, 16, 32); S_OK and a null profile
// without the library.
HRESULT CreateCustomProfile(unsigned type, plat::WmProfilePtr* out);
HRESULT BuildCustomProfile(uint32_t audioBitRate, uint32_t audioRate, uint16_t channels,
                           uint32_t videoBitRate, int32_t width, int32_t height, double fps,
                           plat::WmProfilePtr* out);
HRESULT AddCodecAudioStream(plat::WmProfile& profile, CCodecFindInfo& request);
HRESULT AddVideoStream(plat::WmProfile& profile, uint32_t bitRate, int32_t width, int32_t height,
                       double fps, uint32_t quality, int keyFrameSeconds);
HRESULT AddScriptStream(plat::WmProfile& profile);
// A ".prx" profile file (UTF-16 XML).
HRESULT LoadProfileFromFile(plat::WmProfilePtr* out, const char* path);

class CWMVExport : public VideoExport2 {
 public:
  CWMVExport();
  ~CWMVExport() override;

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
  void OutputRenamed(const char* target) override;
  HRESULT SetSettings(const void* blob, unsigned size) override;
  HRESULT GetSettings(void** blob, int* size) override;
  HRESULT SetTag(const char* key, const char* value) override;
  HRESULT GetRenderOptions(ExportRenderOptions* options) override;

  // The side files; S_OK when written.
  HRESULT WriteAsxFile(int local);
  HRESULT WriteSlideshowPages();
  // The page names (empty when the page file name is unset).
  std::string FramesetPagePath() const;
  std::string LocalAsxPath() const;
  std::string WebAsxPath() const;

  WmvShowInfo showInfo;
  WmvClipInfo clipInfo;
  WmvOutputOptions outputOptions;
  WmvWebPageOptions webPage;

  bool isPrepared() const { return state_ & kPrepared; }
  bool wroteLocalAsx() const { return state_ & kLocalAsx; }
  const plat::WmProfilePtr& profile() const { return profile_; }
  const WAVEFORMATEX& streamFormat() const { return streamFormat_; }
  const WAVEFORMATEX& inputFormatOfWriter() const { return input_; }
  int64_t lastBlockStart() const { return lastBlockStart_; }
  CBaseWMVExport* profileList() const { return profiles_.get(); }

  static constexpr unsigned kPrepared = 1, kLocalAsx = 4;

 private:
  void reset();
  HRESULT createWriter(const plat::WindowsMediaLibrary* lib);
  HRESULT prepareWriter(const plat::WindowsMediaLibrary* lib);
  HRESULT readStreamFormat();
  HRESULT walkInputs(bool takeVideo);
  HRESULT customProfile(unsigned type);
  void packSettings();
  void ensureProfileList();

  unsigned state_ = 0;
  std::string outputPath_;
  std::unique_ptr<plat::WmWriter> writer_;
  plat::WmProfilePtr profile_;
  int32_t audioInput_ = -1, videoInput_ = -1, scriptInput_ = -1;
  double frameRate_ = 25.0;
  int32_t picture_[4] = {0, 0, 320, 240};
  WAVEFORMATEX input_{};
  WAVEFORMATEX streamFormat_{};
  int64_t lastBlockStart_ = 0;
  std::unique_ptr<CBaseWMVExport> profiles_;
  uint8_t settings_[kWmvSettingsBytes] = {};
};

VideoExport2* CreateWMVExport();
// Loads the library and registers CreateWMVExport as the exporter of kind 3
// when there is one.
void RegisterWindowsMediaExporter();

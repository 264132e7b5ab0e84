#include "formats/WindowsMediaExport.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Requesters.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "core/SystemQueries.h"
#include "formats/MarkupWriter.h"
#include "formats/WindowsMediaProfiles.h"

namespace fs = std::filesystem;

namespace {

const plat::WindowsMediaLibrary* g_proxy = nullptr;

void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A failure code of the layer, never a success.
HRESULT failed(int32_t r) { return r < 0 ? r : E_FAIL; }

// The settings record's layout.
constexpr int kSetScripting = 0, kSetLocalAsx = 4, kSetWebAsx = 8, kSetSlideshow = 12,
              kSetActiveProfile = 16, kSetProfileName = 20, kSetTitle = 84, kSetAuthor = 340,
              kSetDescription = 596, kSetCopyright = 852;

struct CustomType {
  unsigned type;
  uint32_t audioBitRate, audioRate;
  uint16_t channels;
  uint32_t videoBitRate;
  int32_t width, height;
  double fps;
};
constexpr CustomType kCustomTypes[] = {
    {1, 22000, 32000, 2, 0, 0, 0, 0},  {2, 8000, 8000, 1, 16000, 160, 120, 12},
    {4, 40000, 32000, 2, 0, 0, 0, 0},  {8, 10000, 11025, 1, 32000, 160, 120, 15},
    {16, 96000, 44100, 2, 0, 0, 0, 0}, {32, 32000, 22050, 2, 64000, 320, 240, 15},
};

WAVEFORMATEX waveOf(const std::vector<uint8_t>& bytes) {
  return UnpackWaveFormatEx(bytes.data(), static_cast<int>(bytes.size()));
}

std::vector<uint8_t> bytesOf(const WAVEFORMATEX& w) {
  std::vector<uint8_t> b(kWaveFormatExBytes);
  PackWaveFormatEx(w, b.data());
  return b;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string nameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string withExtension(const std::string& path, const char* extension) {
  std::string p = path;
  const size_t slash = p.find_last_of('/');
  const size_t dot = p.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
  return p + extension;
}

HRESULT configureStream(plat::WmProfile& profile, plat::WmStreamConfig& s, uint16_t number,
                        const char* name, const char* connection, uint32_t bitRate) {
  s.number = number;
  s.name = name;
  s.connection = connection;
  s.bitRate = bitRate;
  return profile.AddStream(s) == plat::kWmOk ? S_OK : E_FAIL;
}

}  // namespace

// --- The library --------------------------------------------------------------------------

void LoadWindowsMediaProxy() {
  if (!g_proxy) g_proxy = plat::LoadWindowsMediaLibrary();
}
void FreeWindowsMediaProxy() { g_proxy = nullptr; }
const plat::WindowsMediaLibrary* WindowsMediaProxy() { return g_proxy; }

// --- The codec-format search ----------------------------------------------------------------

CodecDriverFormatLists CodecManagerFormatLists(uint16_t tag) {
  CodecDriverFormatLists lists;
  for (const plat::CodecDriverDetails& d : plat::codecDrivers()) {
    plat::CodecDriver* open = plat::openCodecDriver(d.id);
    if (!open) break;
    for (uint16_t t : d.tags)
      if (t == tag) lists.push_back(plat::codecFormats(d.id, t));
    plat::closeCodecDriver(open);
  }
  return lists;
}

HRESULT FindCodecFormatIn(CCodecFindInfo* info, const CodecDriverFormatLists& drivers) {
  if (!info) return E_POINTER;
  const bool video = info->flags & 1;
  for (const auto& formats : drivers) {
    if (info->error != 0 || !info->format.empty()) break;
    const plat::CodecFormat* chosen = nullptr;
    for (const plat::CodecFormat& f : formats) {
      const uint32_t kbits = (f.avgBytesPerSec * 8 + 250) / 500 * 500;
      if (f.tag != info->formatTag || kbits != info->bitRate || f.channels != info->channels ||
          f.rate != info->sampleRate)
        continue;
      if (!chosen ||
          (video ? f.blockAlign <= chosen->blockAlign : f.blockAlign >= chosen->blockAlign))
        chosen = &f;
    }
    if (chosen) {
      info->format.resize(chosen->byteSize());
      chosen->toBytes(info->format.data(), info->format.size());
    }
  }
  return info->error;
}

HRESULT FindCodecFormat(CCodecFindInfo* info) {
  if (!info) return E_POINTER;
  return FindCodecFormatIn(info, CodecManagerFormatLists(info->formatTag));
}

// --- Profiles -----------------------------------------------------------------------------

HRESULT AddCodecAudioStream(plat::WmProfile& profile, CCodecFindInfo& request) {
  FindCodecFormat(&request);
  if (request.format.size() < static_cast<size_t>(kWaveFormatExBytes))
    return NS_E_AUDIO_CODEC_NOT_INSTALLED;
  const WAVEFORMATEX w = waveOf(request.format);
  plat::WmStreamConfig s;
  if (profile.CreateNewStream(plat::WmMajorType::Audio, &s) != plat::kWmOk) return E_FAIL;
  s.mediaType.subtype = w.wFormatTag;
  s.mediaType.fixedSizeSamples = true;
  s.mediaType.temporalCompression = false;
  s.mediaType.sampleSize = w.nBlockAlign;
  s.mediaType.formatType = plat::WmFormatType::WaveFormatEx;
  s.mediaType.format = request.format;
  return configureStream(profile, s, 1, "Audio Stream", "Audio", w.nAvgBytesPerSec * 8);
}

HRESULT AddVideoStream(plat::WmProfile& profile, uint32_t bitRate, int32_t width, int32_t height,
                       double fps, uint32_t quality, int keyFrameSeconds) {
  if (fps <= 0 || width <= 0 || height <= 0) return E_INVALIDARG;
  plat::WmStreamConfig s;
  if (profile.CreateNewStream(plat::WmMajorType::Video, &s) != plat::kWmOk) return E_FAIL;
  s.mediaType.subtype = plat::kWmSubtypeMp43;
  s.mediaType.fixedSizeSamples = false;
  s.mediaType.temporalCompression = true;
  s.mediaType.sampleSize = 0;
  s.mediaType.formatType = plat::WmFormatType::VideoInfo;
  // The 88-byte video info block: source and target rectangles, bit rate,
  // bit error rate, frame duration, then the 40-byte picture header.
  std::vector<uint8_t>& f = s.mediaType.format;
  for (int r = 0; r < 2; ++r) {
    put32(f, 0);
    put32(f, 0);
    put32(f, static_cast<uint32_t>(width));
    put32(f, static_cast<uint32_t>(height));
  }
  put32(f, bitRate);
  put32(f, 0);
  const uint64_t duration = static_cast<uint64_t>(10000000.0 / fps);
  put32(f, static_cast<uint32_t>(duration));
  put32(f, static_cast<uint32_t>(duration >> 32));
  put32(f, 40);
  put32(f, static_cast<uint32_t>(width));
  put32(f, static_cast<uint32_t>(height));
  put16(f, 1);
  put16(f, 24);
  put32(f, plat::kWmSubtypeMp43);
  for (int i = 0; i < 5; ++i) put32(f, 0);
  s.quality = quality;
  s.maxKeyFrameSpacing = static_cast<int64_t>(keyFrameSeconds) * 10000000;
  return configureStream(profile, s, 2, "Video Stream", "Video", bitRate);
}

HRESULT AddScriptStream(plat::WmProfile& profile) {
  plat::WmStreamConfig s;
  if (profile.CreateNewStream(plat::WmMajorType::Script, &s) != plat::kWmOk) return E_FAIL;
  s.mediaType.subtype = 0;
  s.mediaType.fixedSizeSamples = false;
  s.mediaType.temporalCompression = false;
  s.mediaType.sampleSize = 0;
  s.mediaType.formatType = plat::WmFormatType::Script;
  // The script type "two strings" ({82F38A70-C29F-11D1-97AD-00A0C95EA850}).
  s.mediaType.format = {0x70, 0x8A, 0xF3, 0x82, 0x9F, 0xC2, 0xD1, 0x11,
                        0x97, 0xAD, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
  return configureStream(profile, s, static_cast<uint16_t>(profile.GetStreamCount() + 1),
                         "Script Stream", "Script", 2048);
}

HRESULT BuildCustomProfile(uint32_t audioBitRate, uint32_t audioRate, uint16_t channels,
                           uint32_t videoBitRate, int32_t width, int32_t height, double fps,
                           plat::WmProfilePtr* out) {
  if (!out) return E_POINTER;
  out->reset();
  const plat::WindowsMediaLibrary* lib = g_proxy;
  if (!lib || !lib->createProfileManager) return S_OK;
  std::unique_ptr<plat::WmProfileManager> manager;
  int32_t r = lib->createProfileManager(&manager);
  if (r < 0 || !manager) return failed(r);
  plat::WmProfilePtr profile;
  r = manager->CreateEmptyProfile(0x90000, &profile);
  if (r < 0 || !profile) return failed(r);
  profile->name = "Custom Profile";
  profile->description = "Custom Profile Description";
  CCodecFindInfo request;
  request.bitRate = audioBitRate;
  request.sampleRate = audioRate;
  request.channels = channels;
  request.flags = videoBitRate ? 1 : 0;
  HRESULT h = AddCodecAudioStream(*profile, request);
  if (h == S_OK && videoBitRate)
    h = AddVideoStream(*profile, videoBitRate, width, height, fps, 0, 8);
  if (h != S_OK) return h;
  *out = std::move(profile);
  return S_OK;
}

HRESULT CreateCustomProfile(unsigned type, plat::WmProfilePtr* out) {
  if (!out) return E_POINTER;
  for (const CustomType& t : kCustomTypes)
    if (t.type == type)
      return BuildCustomProfile(t.audioBitRate, t.audioRate, t.channels, t.videoBitRate, t.width,
                                t.height, t.fps, out);
  return BuildCustomProfile(0, 0, 0, 0, 0, 0, 0, out);
}

HRESULT LoadProfileFromFile(plat::WmProfilePtr* out, const char* path) {
  if (!out || !path) return E_POINTER;
  out->reset();
  const plat::WindowsMediaLibrary* lib = g_proxy;
  if (!lib || !lib->createProfileManager) return E_FAIL;
  std::unique_ptr<plat::WmProfileManager> manager;
  const int32_t r = lib->createProfileManager(&manager);
  if (r < 0 || !manager) return failed(r);
  std::ifstream file(path, std::ios::binary);
  if (!file) return S_OK;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                    static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  // A byte-order mark is not part of the text.
  if (!text.empty() && text[0] == u'\uFEFF') text.erase(0, 1);
  return manager->LoadProfileByData(text.c_str(), out);
}

// --- CWMVExport ---------------------------------------------------------------------------

CWMVExport::CWMVExport() = default;

CWMVExport::~CWMVExport() {
  Close(nullptr);
  reset();
}

void CWMVExport::reset() {
  profiles_.reset();
  lastBlockStart_ = 0;
  frameRate_ = 25.0;
  picture_[0] = picture_[1] = 0;
  picture_[2] = 320;
  picture_[3] = 240;
  audioInput_ = videoInput_ = scriptInput_ = -1;
  writer_.reset();
  profile_.reset();
  state_ = 0;
  input_ = {};
  streamFormat_ = {};
}

void CWMVExport::ensureProfileList() {
  if (!profiles_) profiles_ = std::make_unique<CBaseWMVExport>();
}

HRESULT CWMVExport::customProfile(unsigned type) {
  if (state_ & kPrepared) reset();
  plat::WmProfilePtr p;
  for (const unsigned t : {type, 4u, 1u}) {
    CreateCustomProfile(t, &p);
    if (p) break;
  }
  if (!p) return E_FAIL;
  profile_ = std::move(p);
  outputOptions.scripting = outputOptions.localAsx = outputOptions.webAsx =
      outputOptions.slideshow = 0;
  outputOptions.profileName = profile_->name;
  return S_OK;
}

HRESULT CWMVExport::createWriter(const plat::WindowsMediaLibrary* lib) {
  writer_.reset();
  if (!lib->createWriter) return E_POINTER;
  int32_t r = lib->createWriter(nullptr, &writer_);
  if (r < 0 || !writer_) {
    writer_.reset();
    return failed(r);
  }
  r = writer_->SetProfile(profile_);
  return r < 0 ? r : S_OK;
}

HRESULT CWMVExport::readStreamFormat() {
  for (const plat::WmStreamConfig& s : profile_->streams) {
    if (s.type != plat::WmMajorType::Audio) continue;
    if (s.mediaType.formatType != plat::WmFormatType::WaveFormatEx ||
        s.mediaType.format.size() < 16) {
      streamFormat_ = {};
      return E_FAIL;
    }
    streamFormat_ = waveOf(s.mediaType.format);
    streamFormat_.cbSize = 0;
  }
  return S_OK;
}

HRESULT CWMVExport::walkInputs(bool takeVideo) {
  uint32_t count = 0;
  int32_t r = writer_->GetInputCount(&count);
  if (r < 0) return r;
  for (uint32_t i = 0; i < count; ++i) {
    plat::WmInputProps props;
    r = writer_->GetInputProps(i, &props);
    if (r < 0) return r;
    switch (props.type) {
      case plat::WmMajorType::Audio:
        audioInput_ = static_cast<int32_t>(i);
        if (props.mediaType.formatType == plat::WmFormatType::WaveFormatEx &&
            props.mediaType.format.size() >= 16) {
          input_ = waveOf(props.mediaType.format);
          input_.cbSize = 0;
          if (streamFormat_.nChannels) input_.nChannels = streamFormat_.nChannels;
          input_.nBlockAlign = static_cast<uint16_t>(input_.nChannels * input_.wBitsPerSample / 8);
          input_.nAvgBytesPerSec = input_.nSamplesPerSec * input_.nBlockAlign;
        }
        break;
      case plat::WmMajorType::Script:
        scriptInput_ = static_cast<int32_t>(i);
        break;
      case plat::WmMajorType::Video:
        if (takeVideo && props.mediaType.formatType == plat::WmFormatType::VideoInfo &&
            props.mediaType.format.size() >= 88) {
          videoInput_ = static_cast<int32_t>(i);
          const uint8_t* f = props.mediaType.format.data();
          const uint64_t duration = getU32(f + 40) | static_cast<uint64_t>(getU32(f + 44)) << 32;
          if (duration) frameRate_ = 10000000.0 / static_cast<double>(duration);
          picture_[2] = static_cast<int32_t>(getU32(f + 52));
          picture_[3] = static_cast<int32_t>(getU32(f + 56));
          break;
        }
        return E_FAIL;
      default:
        return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT CWMVExport::Setup(const void*, int checkOnly, unsigned options) {
  const plat::WindowsMediaLibrary* lib = g_proxy;
  if (!lib) {
    MessageBoxId(374, 0);
    return E_FAIL;
  }
  if (IsVistaOrLater() || checkOnly == 0) {
    plat::WmProfilePtr chosen = RunWmvExportDialog(this, options);
    if (chosen) {
      if (state_ & kPrepared) reset();
      profile_ = std::move(chosen);
    } else if (!profile_) {
      if (customProfile(16) != S_OK) return E_FAIL;
    }
  } else if (customProfile(options) != S_OK) {
    return E_FAIL;
  }
  return prepareWriter(lib);
}

HRESULT CWMVExport::prepareWriter(const plat::WindowsMediaLibrary* lib) {
  if (outputOptions.scripting) {
    const bool hasScript = std::any_of(
        profile_->streams.begin(), profile_->streams.end(),
        [](const plat::WmStreamConfig& s) { return s.type == plat::WmMajorType::Script; });
    if (!hasScript) AddScriptStream(*profile_);
  }
  state_ = 0;
  audioInput_ = videoInput_ = scriptInput_ = -1;
  HRESULT r = createWriter(lib);
  if (r != S_OK) return r;
  r = readStreamFormat();
  if (r != S_OK) return r;
  r = walkInputs(false);
  if (r != S_OK) return r;
  if (audioInput_ < 0) return E_FAIL;
  state_ = kPrepared;
  return S_OK;
}

HRESULT CWMVExport::SetInputFormat(const WAVEFORMATEX* pcm, unsigned) {
  return pcm ? S_OK : E_FAIL;
}

HRESULT CWMVExport::GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX* wantedInput) {
  if (!(state_ & kPrepared)) return kWmvNotPrepared;
  if (info) {
    info->formatFlags = 32;
    info->options = (state_ & kLocalAsx) ? 1 : 0;
    info->pictureLeft = picture_[0];
    info->pictureTop = picture_[1];
    info->pictureWidth = picture_[2];
    info->pictureHeight = picture_[3];
    info->pictureRate = frameRate_;
    ensureProfileList();
  }
  if (wantedInput) *wantedInput = input_;
  return S_OK;
}

std::string CWMVExport::LocalAsxPath() const { return folderOf(outputPath_) + "test_local.wvx"; }
std::string CWMVExport::WebAsxPath() const { return withExtension(outputPath_, ".wvx"); }

std::string CWMVExport::FramesetPagePath() const {
  if (webPage.pageFileName.empty()) return {};
  const std::string page = withExtension(webPage.pageFileName, ".htm");
  // A page name without a folder lies beside the output file.
  return folderOf(page).empty() ? folderOf(outputPath_) + page : page;
}

HRESULT CWMVExport::WriteAsxFile(int local) {
  const std::string path = local ? LocalAsxPath() : WebAsxPath();
  std::string reference;
  if (local) {
    reference = outputPath_;
  } else if (!showInfo.mediaBase.empty()) {
    reference = showInfo.mediaBase;
    if (reference.back() != '/') reference += '/';
    reference += nameOf(outputPath_);
  } else {
    reference = nameOf(outputPath_);
  }
  auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  const AsxShowTexts texts = {text(showInfo.showAuthor), text(showInfo.showTitle),
                              text(showInfo.showCopyright), text(showInfo.showAbstract)};
  MarkupWriter w;
  HRESULT r = w.OpenAsxFile(path.c_str(), &texts);
  if (r != S_OK) return r;
  HRESULT bad = S_OK;
  auto keep = [&bad](HRESULT h) {
    if (h != S_OK && bad == S_OK) bad = h;
  };
  if (!showInfo.logo.empty()) {
    const MarkupAttribute a[] = {{"HREF", showInfo.logo.c_str(), 1}, {"STYLE", "MARK", 1}};
    keep(w.WriteEmptyTag("LOGO", a, 2));
  }
  if (!showInfo.moreInfo.empty()) {
    const MarkupAttribute a[] = {{"HREF", showInfo.moreInfo.c_str(), 1}, {"TARGET", "_blank", 1}};
    keep(w.WriteEmptyTag("MOREINFO", a, 2));
  }
  if (!showInfo.bannerImage.empty()) {
    const MarkupAttribute banner = {"HREF", showInfo.bannerImage.c_str(), 1};
    keep(w.WriteStartTag("BANNER", &banner, 1));
    if (!showInfo.bannerLink.empty()) {
      const MarkupAttribute a = {"HREF", showInfo.bannerLink.c_str(), 1};
      keep(w.WriteEmptyTag("MOREINFO", &a, 1));
    }
    if (!showInfo.bannerAbstract.empty()) {
      keep(w.WriteStartTag("ABSTRACT", nullptr, 0));
      keep(w.WriteText(showInfo.bannerAbstract.c_str()));
      keep(w.WriteEndTag());
    }
    keep(w.WriteEndTag());
  }
  keep(w.WriteStartTag("ENTRY", nullptr, 0));
  const MarkupAttribute ref = {"HREF", reference.c_str(), 1};
  keep(w.WriteEmptyTag("REF", &ref, 1));
  keep(w.Finish());
  if (bad != S_OK) {
    // A line that could not be written leaves no half play list behind.
    std::remove(path.c_str());
    return bad;
  }
  return S_OK;
}

HRESULT CWMVExport::WriteSlideshowPages() {
  const std::string frameset = FramesetPagePath();
  if (frameset.empty()) return E_FAIL;
  const std::string folder = folderOf(frameset);
  HRESULT result = S_OK;
  auto finish = [&result](MarkupWriter& w, HRESULT bad, const std::string& path) {
    const HRESULT done = w.Finish();
    if (bad == S_OK) bad = done;
    if (bad != S_OK) {
      std::remove(path.c_str());
      if (result == S_OK) result = bad;
    }
  };
  {
    MarkupWriter w;
    if (w.OpenFile(frameset.c_str()) == S_OK) {
      HRESULT bad = S_OK;
      auto keep = [&bad](HRESULT h) {
        if (h != S_OK && bad == S_OK) bad = h;
      };
      keep(w.WriteStartTag("HTML", nullptr, 0));
      keep(w.WriteStartTag("HEAD", nullptr, 0));
      keep(w.WriteStartTag("TITLE", nullptr, 0));
      if (!webPage.pageTitle.empty()) keep(w.WriteText(webPage.pageTitle.c_str()));
      keep(w.WriteEndTag());
      keep(w.WriteEndTag());
      const MarkupAttribute cols = {"COLS", "340,*", 1};
      keep(w.WriteStartTag("FRAMESET", &cols, 1));
      const MarkupAttribute player[] = {{"NAME", "MPLAYER", 1}, {"SRC", "mp.htm", 1}};
      keep(w.WriteStartTag("FRAME", player, 2));
      keep(w.WriteEndTag());
      const MarkupAttribute slide[] = {{"NAME", "SLIDE", 1}, {"SRC", "slide.htm", 1}};
      keep(w.WriteStartTag("FRAME", slide, 2));
      keep(w.WriteEndTag());
      finish(w, bad, frameset);
    }
  }
  {
    const std::string path = folder + "slide.htm";
    MarkupWriter w;
    if (w.OpenFile(path.c_str()) == S_OK) {
      HRESULT bad = w.WriteStartTag("HTML", nullptr, 0);
      if (bad == S_OK) bad = w.WriteStartTag("BODY", nullptr, 0);
      finish(w, bad, path);
    }
  }
  {
    const std::string path = folder + "mp.htm";
    MarkupWriter w;
    if (w.OpenFile(path.c_str()) == S_OK) {
      HRESULT bad = S_OK;
      auto keep = [&bad](HRESULT h) {
        if (h != S_OK && bad == S_OK) bad = h;
      };
      keep(w.WriteStartTag("HTML", nullptr, 0));
      keep(w.WriteStartTag("BODY", nullptr, 0));
      const std::string codebase = GetIniString(kWmvSection, kWmvPlayerCodebaseKey, "");
      std::vector<MarkupAttribute> object = {
          {"ID", "MediaPlayer1", 1}, {"CLASSID", "CLSID:22D6f312-B0F6-11D0-94AB-0080C74C7E95", 1}};
      if (!codebase.empty()) object.push_back({"CODEBASE", codebase.c_str(), 1});
      object.push_back({"STANDBY", "Loading Microsoft Windows Media Player components...", 1});
      object.push_back({"TYPE", "application/x-oleobject", 1});
      keep(w.WriteStartTag("OBJECT", object.data(), static_cast<int>(object.size())));
      const std::string fileName =
          outputOptions.webAsx ? withExtension(nameOf(outputPath_), ".wvx") : nameOf(outputPath_);
      const WmvWebPageOptions& o = webPage;
      auto sw = [](int32_t v) { return v ? "1" : "0"; };
      const struct {
        const char* name;
        const char* value;
      } params[] = {{"AllowChangeDisplaySize", sw(o.displaySizeChange)},
                    {"AnimationAtStart", sw(o.animationAtStart)},
                    {"AutoRewind", sw(o.autoRewind)},
                    {"AutoSize", "1"},
                    {"AutoStart", sw(o.autoStart)},
                    {"ClickToPlay", sw(o.clickToPlay)},
                    {"DefaultFrame", "SLIDE"},
                    {"EnableContextMenu", sw(o.contextMenu)},
                    {"FileName", fileName.c_str()},
                    {"ShowAudioControls", sw(o.audioControls)},
                    {"ShowCaptioning", sw(o.captioning)},
                    {"ShowControls", sw(o.controls)},
                    {"ShowDisplay", sw(o.display)},
                    {"ShowGotoBar", sw(o.gotoBar)},
                    {"ShowPositionControls", sw(o.positionControls)},
                    {"ShowStatusBar", sw(o.statusBar)},
                    {"ShowTracker", sw(o.tracker)},
                    {"TransparentAtStart", sw(o.transparentAtStart)}};
      for (const auto& p : params) {
        const MarkupAttribute a[] = {{"Name", p.name, 1}, {"VALUE", p.value, 1}};
        keep(w.WriteEmptyTag("PARAM", a, 2));
      }
      finish(w, bad, path);
    }
  }
  return result;
}

HRESULT CWMVExport::Open(const char* fileName, int, int, int, const WAVEFORMATEX* inputFormat,
                         unsigned) {
  if (!fileName || !*fileName) return E_INVALIDARG;
  // An exporter nobody set up (a bounce that hands its settings on) takes
  // the quiet custom profile, as a set-up without the dialog would.
  if (!writer_ && g_proxy && !profile_ &&
      (customProfile(16) != S_OK || prepareWriter(g_proxy) != S_OK))
    return E_FAIL;
  if (!writer_) return E_FAIL;
  outputPath_ = fileName;
  state_ &= ~kLocalAsx;
  const std::u16string wide = plat::Utf8ToUtf16(outputPath_);
  if (wide.empty() || wide.size() > 2048) return E_FAIL;
  HRESULT result = writer_->SetOutputFilename(wide.c_str());
  if (outputOptions.webAsx) {
    if (!outputOptions.slideshow && WriteAsxFile(1) == S_OK) state_ |= kLocalAsx;
    WriteAsxFile(0);
  }
  if (outputOptions.slideshow) WriteSlideshowPages();
  if (audioInput_ >= 0 && result == S_OK) {
    // Without a format the last one given stands, else the writer's own.
    const WAVEFORMATEX in = inputFormat                         ? *inputFormat
                            : this->inputFormat.nAvgBytesPerSec ? this->inputFormat
                                                                : input_;
    if (in.nAvgBytesPerSec == 0 || in.nBlockAlign == 0) return E_INVALIDARG;
    input_ = in;
    input_.cbSize = 0;
    this->inputFormat = input_;
    plat::WmInputProps props;
    props.type = plat::WmMajorType::Audio;
    props.mediaType.major = plat::WmMajorType::Audio;
    props.mediaType.subtype = plat::kWmSubtypePcm;
    props.mediaType.fixedSizeSamples = true;
    props.mediaType.temporalCompression = false;
    props.mediaType.sampleSize = static_cast<uint32_t>(input_.nAvgBytesPerSec / frameRate_);
    props.mediaType.formatType = plat::WmFormatType::WaveFormatEx;
    props.mediaType.format = bytesOf(input_);
    const int32_t r = writer_->SetInputProps(static_cast<uint32_t>(audioInput_), props);
    if (r < 0) result = r;
  }
  const struct {
    const char* name;
    const std::string& text;
  } attributes[] = {{"Title", clipInfo.title},
                    {"Author", clipInfo.author},
                    {"Copyright", clipInfo.copyright},
                    {"Description", clipInfo.description}};
  for (const auto& a : attributes) {
    if (a.text.empty()) continue;
    const std::u16string value = plat::Utf8ToUtf16(a.text);
    std::vector<uint8_t> bytes;
    for (const char16_t c : value) put16(bytes, c);
    put16(bytes, 0);
    if (bytes.size() > 0xFFFF) continue;
    writer_->SetAttribute(0, plat::Utf8ToUtf16(a.name).c_str(), plat::WmAttributeType::String,
                          bytes.data(), static_cast<uint16_t>(bytes.size()));
  }
  if (result != S_OK) return result;
  const int32_t r = writer_->BeginWriting();
  return r < 0 ? r : S_OK;
}

HRESULT CWMVExport::WriteAudio(int, int64_t framePosition, const void* pcm, int frameCount,
                               int* bytesWritten, void*) {
  if (bytesWritten) *bytesWritten = 0;
  if (!writer_ || audioInput_ < 0 || frameCount < 0 || (!pcm && frameCount > 0)) return E_FAIL;
  uint32_t size = static_cast<uint32_t>(frameCount) * input_.nBlockAlign;
  std::unique_ptr<plat::WmSample> sample;
  int32_t r = writer_->AllocateSample(size, &sample);
  if (r < 0 || !sample) return failed(r);
  uint8_t* buffer = nullptr;
  uint32_t most = 0;
  r = sample->GetBufferAndLength(&buffer, &most);
  if (r < 0) return failed(r);
  if (size > most) size = most;
  r = sample->SetLength(size);
  if (r < 0) return failed(r);
  if (size) std::memcpy(buffer, pcm, size);
  const int64_t time = input_.nSamplesPerSec
                           ? static_cast<int64_t>(static_cast<double>(framePosition) * 10000000.0 /
                                                  input_.nSamplesPerSec)
                           : 0;
  r = writer_->WriteSample(static_cast<uint32_t>(audioInput_), time, 0, sample.get());
  if (r < 0) return r;
  if (framePosition > lastBlockStart_) lastBlockStart_ = framePosition;
  if (bytesWritten) *bytesWritten = static_cast<int>(size);
  return S_OK;
}

HRESULT CWMVExport::Close(ProjektInfo*) {
  if (!writer_) return S_OK;
  const int32_t ended = writer_->EndWriting();
  // The "Duration" pass: the editor is closed without a Flush, as the
  // attribute pass always did, so the file stays as the writer left it.
  const plat::WindowsMediaLibrary* lib = g_proxy;
  if (ended >= 0 && lastBlockStart_ != 0 && lib && lib->createEditor) {
    std::unique_ptr<plat::WmMetadataEditor> editor;
    if (lib->createEditor(&editor) >= 0 && editor &&
        editor->Open(plat::Utf8ToUtf16(outputPath_).c_str()) >= 0) {
      uint8_t value[8];
      for (int i = 0; i < 8; ++i) value[i] = static_cast<uint8_t>(lastBlockStart_ >> (8 * i));
      editor->SetAttribute(0, u"Duration", plat::WmAttributeType::Qword, value, 8);
      editor->Close();
    }
  }
  return ended < 0 ? ended : S_OK;
}

HRESULT CWMVExport::WriteStreamSample(int, int, int32_t, const void*, int, int) {
  return E_NOTIMPL;
}

HRESULT CWMVExport::GetRenderOptions(ExportRenderOptions*) { return E_NOTIMPL; }

void CWMVExport::OutputRenamed(const char* target) {
  // The web play list carries the scratch file's name; the play lists
  // and the slide show pages are written again for the file's own name.
  if (outputOptions.webAsx) std::remove(WebAsxPath().c_str());
  if (!target) return;
  outputPath_ = target;
  state_ &= ~kLocalAsx;
  if (outputOptions.webAsx) {
    if (!outputOptions.slideshow && WriteAsxFile(1) == S_OK) state_ |= kLocalAsx;
    WriteAsxFile(0);
  }
  if (outputOptions.slideshow) WriteSlideshowPages();
}

HRESULT CWMVExport::ShowResult() {
  if (outputOptions.slideshow) {
    const std::string page = FramesetPagePath();
    if (page.empty()) return E_FAIL;
    const std::string target = folderOf(outputPath_) + nameOf(page);
    return shellHook().OpenDocument(target.c_str()) ? S_OK : E_FAIL;
  }
  if (outputPath_.empty()) return E_FAIL;
  const std::string target = (state_ & kLocalAsx) ? LocalAsxPath() : outputPath_;
  return shellHook().OpenDocument(target.c_str()) ? S_OK : E_FAIL;
}

void CWMVExport::packSettings() {
  putU32(settings_ + kSetScripting, static_cast<uint32_t>(outputOptions.scripting));
  putU32(settings_ + kSetLocalAsx, static_cast<uint32_t>(outputOptions.localAsx));
  putU32(settings_ + kSetWebAsx, static_cast<uint32_t>(outputOptions.webAsx));
  putU32(settings_ + kSetSlideshow, static_cast<uint32_t>(outputOptions.slideshow));
  putU32(settings_ + kSetActiveProfile, static_cast<uint32_t>(outputOptions.activeProfile));
  CopyStringBounded(reinterpret_cast<char*>(settings_ + kSetProfileName),
                    outputOptions.profileName.c_str(), 64);
  const struct {
    int offset;
    const std::string& text;
  } texts[] = {{kSetTitle, clipInfo.title},
               {kSetAuthor, clipInfo.author},
               {kSetDescription, clipInfo.description},
               {kSetCopyright, clipInfo.copyright}};
  for (const auto& t : texts)
    if (!t.text.empty())
      CopyStringBounded(reinterpret_cast<char*>(settings_ + t.offset), t.text.c_str(), 256);
}

HRESULT CWMVExport::GetSettings(void** blob, int* size) {
  packSettings();
  if (blob) *blob = settings_;
  if (size) *size = kWmvSettingsBytes;
  return S_OK;
}

HRESULT CWMVExport::SetSettings(const void* blob, unsigned size) {
  if (!blob) return E_POINTER;
  const plat::WindowsMediaLibrary* lib = g_proxy;
  if (!lib) {
    MessageBoxId(374, 0);
    return E_FAIL;
  }
  packSettings();
  std::memcpy(settings_, blob, std::min<size_t>(size, sizeof settings_));
  outputOptions.scripting = static_cast<int32_t>(getU32(settings_ + kSetScripting));
  outputOptions.localAsx = static_cast<int32_t>(getU32(settings_ + kSetLocalAsx));
  outputOptions.webAsx = static_cast<int32_t>(getU32(settings_ + kSetWebAsx));
  outputOptions.slideshow = static_cast<int32_t>(getU32(settings_ + kSetSlideshow));
  outputOptions.activeProfile = static_cast<int32_t>(getU32(settings_ + kSetActiveProfile));
  auto field = [this](int offset, int bytes) {
    const char* p = reinterpret_cast<const char*>(settings_ + offset);
    return std::string(p, strnlen(p, static_cast<size_t>(bytes) - 1));
  };
  outputOptions.profileName = field(kSetProfileName, 64);
  clipInfo.title = field(kSetTitle, 256);
  clipInfo.author = field(kSetAuthor, 256);
  clipInfo.description = field(kSetDescription, 256);
  clipInfo.copyright = field(kSetCopyright, 256);

  // The named profile, found again in the profile list; a custom profile
  // is built again.
  ensureProfileList();
  plat::WmProfilePtr found;
  if (profiles_->profiles.empty()) profiles_->ReloadProfiles();
  const int index = profiles_->FindProfileByName(outputOptions.profileName);
  if (index >= 0) {
    found = profiles_->profiles[static_cast<size_t>(index)].profile;
  } else if (outputOptions.profileName == "Custom Profile") {
    for (const unsigned t : {16u, 4u, 1u}) {
      CreateCustomProfile(t, &found);
      if (found) break;
    }
  }
  if (!found) return E_FAIL;
  writer_.reset();
  state_ = 0;
  audioInput_ = videoInput_ = scriptInput_ = -1;
  // A profile of the list is shared: the writer gets a copy when a script
  // stream is added.
  profile_ = std::make_shared<plat::WmProfile>(*found);
  if (outputOptions.scripting) AddScriptStream(*profile_);
  HRESULT r = createWriter(lib);
  if (r != S_OK) return r == E_POINTER ? E_FAIL : r;
  if (readStreamFormat() != S_OK) return E_FAIL;
  r = walkInputs(true);
  if (r != S_OK) return E_FAIL;
  if (audioInput_ < 0) return E_FAIL;
  state_ = kPrepared;
  return S_OK;
}

HRESULT CWMVExport::SetTag(const char* key, const char* value) {
  if (!key || !value || !*value) return S_OK;
  if (strcasecmp(key, "TITLE") == 0)
    clipInfo.title = value;
  else if (strcasecmp(key, "ARTIST") == 0)
    clipInfo.author = value;
  else if (strcasecmp(key, "DESCRIPTION") == 0)
    clipInfo.description = value;
  else if (strcasecmp(key, "DATE") == 0)
    clipInfo.copyright = value;
  return S_OK;
}

// --- Registration -------------------------------------------------------------------------

VideoExport2* CreateWMVExport() {
  try {
    return new CWMVExport;
  } catch (...) {
    return nullptr;
  }
}

void RegisterWindowsMediaExporter() {
  LoadWindowsMediaProxy();
  if (g_proxy) RegisterVideoExportFactory(kExportWindowsMedia, &CreateWMVExport);
}

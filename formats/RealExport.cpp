#include "formats/RealExport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "core/PathTable.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "formats/PresentationScripts.h"
#include "platform/base/TextEncoding.h"

const int kRealTargetControls[kRealAudiences] = {393, 394, 395, 396, 397, 398, 866, 867, 868};
const char* const kRealTargetNames[kRealAudiences] = {
    "28 k Modem", "56 k Modem",     "ISDN Einfach",   "ISDN Dual",     "LAN Niedrig",
    "LAN Hoch",   "DSL 256 kBit/s", "DSL 384 kBit/s", "DSL 512 kBit/s"};
const char* const kRealTargetTexts[kRealAudiences] = {
    "28 kBit/s", "56 kBit/s",  "64 kBit/s",  "128 kBit/s", "LAN low",
    "LAN high",  "256 kBit/s", "384 kBit/s", "512 kBit/s"};

namespace {

constexpr const char* kSection = "Real Media Export";
// The order of the audiences in the format description.
constexpr int kDescriptionOrder[kRealAudiences] = {0, 1, 6, 7, 8, 3, 2, 5, 4};

RealExportDialogHook g_dialogHook = nullptr;

// Settings block fields: offset and size.
struct BlockText {
  int offset, size;
  std::string RealExportSettings::*field;
};
constexpr BlockText kBlockTexts[] = {
    {4, 64, &RealExportSettings::keywords},     {68, 256, &RealExportSettings::description},
    {324, 64, &RealExportSettings::generator},  {388, 256, &RealExportSettings::author},
    {644, 256, &RealExportSettings::copyright}, {900, 256, &RealExportSettings::title},
};
constexpr int kBlockMultirate = 0, kBlockAudioContent = 1156, kBlockTargets = 1160;

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A wide text as the program's text (UTF-8); false for a code point that
// has none.
bool narrowed(const wchar_t* text, std::string& out) {
  out.clear();
  if (!text) return false;
  for (const wchar_t* p = text; *p; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    plat::appendUtf8(out, c);
  }
  return true;
}

// Drive, folder and name of path (its extension dropped) + extension.
void besideWithExtension(const char* path, const char* extension, char* out) {
  std::string p = path;
  const size_t slash = p.find_last_of('/');
  const size_t dot = p.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
  p += extension;
  CopyStringBounded(out, p.c_str(), kRealPathChars);
}

std::string fileNameOf(const char* path) {
  const std::string p = path;
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

// --- Engine folders -----------------------------------------------------------------------

void SetRealDllAccessPath() {
  const std::string folder = ProgramFolderPath();
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  static const struct {
    const char* name;
    const char* sub;
  } kEntries[] = {{"DT_Plugins", "RealDlls/DT_PlugIns/"},
                  {"DT_Codecs", "RealDlls/DT_Codecs/"},
                  {"DT_EncSDK", "RealDlls/DT_EncSDK/"},
                  {"DT_Common", "RealDlls/DT_Common/"}};
  char list[2048] = {};
  size_t at = 0;
  for (const auto& e : kEntries) {
    const int n = std::snprintf(list + at, sizeof list - at - 1, "%s=%s%s", e.name, base.c_str(),
                                e.sub);
    if (n < 0 || at + static_cast<size_t>(n) + 2 > sizeof list) break;
    at += static_cast<size_t>(n) + 1;
  }
  plat::SetRealDllAccessPath(list);
}

// --- CRealExport --------------------------------------------------------------------------

CRealExport::CRealExport() = default;

CRealExport::~CRealExport() {
  Close(nullptr);
  releaseAll();
}

void CRealExport::releasePins() {
  audioPin_ = videoPin_ = eventPin_ = imageMapPin_ = nullptr;
}

void CRealExport::releaseAll() {
  delete realText_;
  realText_ = nullptr;
  delete presentation_;
  presentation_ = nullptr;
  realTextOpen_ = false;
  releaseEngine();
}

void CRealExport::releaseEngine() {
  audioSample_.reset();
  videoSample_.reset();
  eventSample_.reset();
  imageMapSample_.reset();
  audienceEditor_.reset();
  releasePins();
  clip_ = nullptr;
  targets_ = nullptr;
  pause_ = nullptr;
  engine_.reset();
  state_ = 0;
}

void CRealExport::keepAudienceEditor(std::unique_ptr<plat::RealAudienceEditor> editor) {
  audienceEditor_ = std::move(editor);
}

HRESULT CRealExport::createEngine() {
  // A new set-up starts from a new engine.
  if (engine_) releaseEngine();
  SetRealDllAccessPath();
  engine_ = plat::CreateRealBuildEngine();
  return engine_ ? S_OK : E_FAIL;
}

HRESULT CRealExport::FindRealInputPins() {
  if (!engine_) return E_FAIL;
  std::unique_ptr<plat::RealPinEnumerator> pins;
  if (engine_->GetPinEnumerator(&pins) < 0 || !pins) return E_FAIL;
  releasePins();
  struct Wanted {
    const char* mime;
    unsigned bit;
    plat::RealInputPin** slot;
  } wanted[] = {{plat::kRealAudioMime, kPinAudio, &audioPin_},
                {plat::kRealVideoMime, kPinVideo, &videoPin_},
                {plat::kRealEventMime, kPinEvents, &eventPin_},
                {plat::kRealImageMapMime, kPinImageMaps, &imageMapPin_}};
  bool refused = false;
  plat::RealInputPin* pin = nullptr;
  for (int32_t r = pins->First(&pin); r >= 0 && r != plat::kRealNoMorePins;
       r = pins->Next(&pin)) {
    if (!pin) {
      refused = true;
      break;
    }
    char mime[256] = {};
    if (pin->GetMimeType(mime, sizeof mime) < 0) continue;
    for (Wanted& w : wanted)
      if ((pinMask_ & w.bit) && !*w.slot && std::strcmp(mime, w.mime) == 0) {
        *w.slot = pin;
        break;
      }
  }
  bool complete = !refused;
  for (const Wanted& w : wanted)
    if ((pinMask_ & w.bit) && !*w.slot) complete = false;
  if (!complete) {
    releasePins();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CRealExport::setUpEngine() {
  const RealExportSettings& s = settings_;
  pinMask_ = kPinAudio;
  if (s.videoFormat != 0) pinMask_ |= kPinVideo;
  if (s.events != 0) pinMask_ |= kPinEvents;
  if (s.imageMaps != 0) pinMask_ |= kPinImageMaps;
  pictureWidth_ = s.videoWidth;
  pictureHeight_ = s.videoHeight;
  if (FindRealInputPins() != S_OK) return E_FAIL;

  engine_->SetOutputMimeType(plat::kRealAudioMime, 1);
  engine_->SetOutputMimeType(plat::kRealVideoMime, (pinMask_ & kPinVideo) ? 1 : 0);
  engine_->SetOutputMimeType(plat::kRealEventMime, (pinMask_ & kPinEvents) ? 1 : 0);
  engine_->SetOutputMimeType(plat::kRealImageMapMime, (pinMask_ & kPinImageMaps) ? 1 : 0);
  engine_->SetRealTimeEncoding(0);
  engine_->SetMultiRate(s.multirate);

  if (engine_->GetClipProperties(&clip_) >= 0 && clip_) {
    clip_->SetTitle(s.title.c_str());
    clip_->SetAuthor(s.author.c_str());
    clip_->SetCopyright(s.copyright.c_str());
    clip_->SetPerfectPlay(1);
    clip_->SetMobilePlay(1);
    clip_->SetSelectiveRecord(0);
    clip_->SetWriteToServer(0);
    clip_->SetWriteToFile(1);
  }
  if (engine_->GetTargetSettings(&targets_) >= 0 && targets_) {
    if (pinMask_ & kPinVideo) targets_->SetVideoQuality(s.videoFormat - 1);
    const int content = s.audioContent == 0 || s.audioContent == 1 || s.audioContent == 3
                            ? s.audioContent
                            : 2;
    targets_->SetAudioContent(content);
    targets_->RemoveAllAudiences();
    for (int bit = kRealAudiences - 1; bit >= 0; --bit)
      if (s.targets >> bit & 1) targets_->AddAudience(bit);
  }
  if (videoPin_) {
    float rate = 0;
    if (videoPin_->GetFrameRate(&rate) >= 0 && rate > 0) pictureRate_ = rate;
    if (plat::RealVideoFilters* f = videoPin_->Filters()) {
      f->SetDeinterlace(s.deinterlace);
      f->SetInverseTelecine(s.inverseTelecine);
      f->SetHighQualityResize(s.hqResize);
      f->SetNoiseFilter(s.noiseFilter == 2 ? 1 : s.noiseFilter == 3 ? 2 : 0);
    }
  }
  state_ = kSetUp;
  return S_OK;
}

HRESULT CRealExport::Setup(const void*, int, unsigned) {
  if (createEngine() != S_OK) return E_FAIL;
  if (!RunRealExportDialog(&settings_, 0, this)) {
    releaseAll();
    return E_FAIL;
  }
  if (setUpEngine() != S_OK) {
    releaseAll();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CRealExport::SetInputFormat(const WAVEFORMATEX*, unsigned) { return S_OK; }

HRESULT CRealExport::GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX*) {
  if (!(state_ & kSetUp)) return static_cast<HRESULT>(0x80040001u);
  if (!info) return S_OK;
  info->formatFlags = 0x100;
  info->options = settings_.twoPass ? 2 : 0;
  info->pictureLeft = 0;
  info->pictureTop = 0;
  info->pictureWidth = pictureWidth_;
  info->pictureHeight = pictureHeight_;
  info->pictureRate = pictureRate_;
  if (settings_.targets) {
    std::string d = "Real  ";
    for (const int bit : kDescriptionOrder)
      if (settings_.targets >> bit & 1) d += kRealTargetTexts[bit];
    CopyStringBounded(info->description, d.c_str(), sizeof info->description);
  }
  return S_OK;
}

void CRealExport::setClipMetadata() {
  plat::RealPropertyBag* bag = engine_->ClipMetadata();
  if (!bag) return;
  const struct {
    const char* name;
    const std::string& text;
  } texts[] = {{"Generated By", settings_.generator},
               {"Keywords", settings_.keywords},
               {"Abstract", settings_.description}};
  for (const auto& t : texts) {
    if (t.text.empty()) continue;
    std::unique_ptr<plat::RealBuffer> buffer = engine_->CreateBuffer();
    if (!buffer) continue;
    buffer->Set(t.text.c_str(), static_cast<uint32_t>(t.text.size() + 1));
    bag->SetText(t.name, buffer.get());
  }
  bag->SetNumber("Indexable", static_cast<uint32_t>(settings_.indexable));
  bag->SetNumber("List Broadcast", static_cast<uint32_t>(settings_.listJanus));
}

void CRealExport::prepare(const char* fileName, int videoFormat, const WAVEFORMATEX* input) {
  CopyStringBounded(outputPath_, fileName, sizeof outputPath_);
  if (clip_) clip_->SetOutputFile(outputPath_);
  setClipMetadata();
  input_ = *input;
  inputFormat = *input;
  if (audioPin_)
    if (plat::RealAudioPinProperties* p = audioPin_->AudioProperties()) {
      p->SetChannels(input_.nChannels);
      p->SetSampleRate(input_.nSamplesPerSec);
      p->SetBitsPerSample(input_.wBitsPerSample);
    }
  if (videoPin_ && videoFormat)
    if (plat::RealVideoPinProperties* p = videoPin_->VideoProperties()) {
      p->SetSize(pictureWidth_, pictureHeight_);
      p->SetCropping(0);
      p->SetFormat(0);
      p->SetFrameRate(static_cast<float>(pictureRate_));
    }
}

HRESULT CRealExport::Open(const char* fileName, int videoFormat, int framesLow, int framesHigh,
                          const WAVEFORMATEX* input, unsigned flags) {
  if (!fileName) return E_POINTER;
  const WAVEFORMATEX* format = input ? input : &inputFormat;
  if (format->wBitsPerSample != 16) return E_INVALIDARG;
  if (!engine_ || !(state_ & kSetUp)) return E_FAIL;
  framesLeft_ = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(framesHigh)) << 32 |
                                     static_cast<uint32_t>(framesLow));
  const bool video = pinMask_ & kPinVideo;
  if (video && (flags & 2) && !(flags & 1)) {
    // Resuming a held export: nothing else is prepared.
    if (pause_) pause_->SetPaused(2);
    state_ &= ~kHeld;
    return S_OK;
  }
  prepare(fileName, videoFormat, format);
  if (engine_->PrepareToEncode() < 0) return E_FAIL;
  if (video && (flags & 1)) {
    pause_ = engine_->PauseControl();
    if (pause_) pause_->SetPaused(1);
    state_ |= kHeld;
  }
  const struct {
    unsigned bit;
  } kinds[] = {{kPinAudio}, {kPinVideo}, {kPinEvents}, {kPinImageMaps}};
  for (const auto& k : kinds) {
    if (!(pinMask_ & k.bit)) continue;
    bool made = false;
    switch (k.bit) {
      case kPinAudio:
        made = (audioSample_ = engine_->CreateMediaSample()) != nullptr;
        break;
      case kPinVideo:
        made = (videoSample_ = engine_->CreateMediaSample()) != nullptr;
        break;
      case kPinEvents:
        made = (eventSample_ = engine_->CreateEventSample()) != nullptr;
        break;
      default:
        made = (imageMapSample_ = engine_->CreateImageMapSample()) != nullptr;
        break;
    }
    if (!made) pinMask_ &= ~k.bit;
  }
  buffer_.reset();
  sampleBytes_ = 0;
  bufferFree_ = 0;
  uint32_t size = 0;
  if (audioPin_ && audioPin_->GetSampleSize(&size) >= 0 && size > 0) {
    buffer_.reset(new (std::nothrow) uint8_t[size + 2048]);
    if (buffer_) {
      sampleBytes_ = size;
      bufferFree_ = size;
    }
  }
  return S_OK;
}

HRESULT CRealExport::sendAudio(uint32_t bytes, uint32_t flags) {
  const uint32_t ms = static_cast<uint32_t>(timeMs_);
  HRESULT r = audioSample_ ? audioSample_->SetBuffer(buffer_.get(), bytes, ms, flags) : E_FAIL;
  if (r >= 0) r = audioPin_ ? audioPin_->Encode(audioSample_.get()) : E_FAIL;
  const uint32_t perSecond = static_cast<uint32_t>(input_.nBlockAlign) * input_.nSamplesPerSec;
  if (perSecond) timeMs_ += static_cast<uint32_t>(static_cast<uint64_t>(bytes) * 1000 / perSecond);
  return r;
}

HRESULT CRealExport::WriteAudio(int, int64_t, const void* pcm, int frameCount, int* bytesWritten,
                                void*) {
  if (bytesWritten) *bytesWritten = 0;
  const int64_t total = static_cast<int64_t>(frameCount < 0 ? 0 : frameCount) * input_.nBlockAlign;
  if ((state_ & kHeld) || !(pinMask_ & kPinAudio)) {
    if (bytesWritten) *bytesWritten = static_cast<int>(total);
    return S_OK;
  }
  if (!audioSample_ || !buffer_ || (!pcm && total > 0)) return E_FAIL;
  const auto* in = static_cast<const uint8_t*>(pcm);
  int64_t left = total;
  bool refused = false;
  while (left >= bufferFree_ && bufferFree_ > 0) {
    std::memcpy(buffer_.get() + (sampleBytes_ - bufferFree_), in, bufferFree_);
    in += bufferFree_;
    left -= bufferFree_;
    refused = sendAudio(sampleBytes_, 0) < 0;
    bufferFree_ = sampleBytes_;
    if (refused) break;
  }
  if (!refused && left > 0) {
    std::memcpy(buffer_.get() + (sampleBytes_ - bufferFree_), in, static_cast<size_t>(left));
    bufferFree_ -= static_cast<uint32_t>(left);
  }
  if (bytesWritten) *bytesWritten = static_cast<int>(total);
  return refused ? E_FAIL : S_OK;
}

HRESULT CRealExport::Close(ProjektInfo*) {
  if (buffer_) {
    sendAudio(sampleBytes_ - bufferFree_, plat::kRealSampleLast);
    buffer_.reset();
    bufferFree_ = 0;
  }
  if (!engine_) return E_FAIL;
  HRESULT result = S_OK;
  if (imageMapOpen_) {
    plat::RealMediaSample* m = imageMapSample_ ? imageMapSample_->AsMediaSample() : nullptr;
    const HRESULT r = m && imageMapPin_ ? imageMapPin_->Encode(m) : E_FAIL;
    imageMapOpen_ = false;
    if (r < 0) result = r;
  }
  const HRESULT done = engine_->DoneEncoding();
  if (realTextOpen_) {
    if (!realText_ || !presentation_) {
      realTextOpen_ = false;
      return E_POINTER;
    }
    realText_->EndBody();
    realText_->SetDuration(static_cast<int>(timeMs_));
    realText_->RewriteWindow();
    delete realText_;
    realText_ = nullptr;
    realTextOpen_ = false;
    presentation_->BeginBody();
    presentation_->AddMedia("video-region", fileNameOf(outputPath_).c_str(), 1);
    presentation_->AddMedia("text-region", fileNameOf(realTextPath_).c_str(), 2);
    presentation_->EndBody();
    delete presentation_;
    presentation_ = nullptr;
  }
  if (result != S_OK) return result;
  return done < 0 ? E_FAIL : S_OK;
}

HRESULT CRealExport::WriteVideoFrame(int32_t, int32_t frameNumber, int32_t, const void* frame) {
  if (!(pinMask_ & kPinVideo)) return S_OK;
  if (!videoSample_ || !frame || !videoPin_ || pictureRate_ <= 0) return E_FAIL;
  const auto* header = static_cast<const uint8_t*>(frame);
  const uint32_t headerBytes = std::max<uint32_t>(40, getU32(header));
  const uint32_t imageBytes = getU32(header + 20);
  const uint32_t ms = static_cast<uint32_t>(
      static_cast<double>(static_cast<uint32_t>(frameNumber) * 1000u) / pictureRate_);
  HRESULT r = videoSample_->SetBuffer(header + headerBytes, imageBytes, ms, 0);
  if (r >= 0) r = videoPin_->Encode(videoSample_.get());
  --framesLeft_;
  return r < 0 ? E_FAIL : S_OK;
}

HRESULT CRealExport::OpenRealTextTrack() {
  besideWithExtension(outputPath_, ".rt", realTextPath_);
  realText_ = new (std::nothrow) CRealTextExport(realTextPath_);
  if (!realText_) return E_OUTOFMEMORY;
  HRESULT r = realText_->WritePattern();
  if (r == S_OK) r = realText_->OpenForEditing();
  if (r == S_OK) r = realText_->SetWindow(40, pictureWidth_, 60000);
  if (r == S_OK) r = realText_->WriteFont();
  if (r == S_OK) r = realText_->BeginBody();
  if (r == S_OK) {
    realTextOpen_ = true;
    return S_OK;
  }
  if (realText_->DiscardFile() != S_OK) std::remove(realTextPath_);
  delete realText_;
  realText_ = nullptr;
  realTextPath_[0] = 0;
  return r;
}

HRESULT CRealExport::OpenRealPresentation() {
  besideWithExtension(outputPath_, ".smi", smilPath_);
  presentation_ = new (std::nothrow) CSMILExport(smilPath_, 240, 320);
  if (!presentation_) return E_OUTOFMEMORY;
  int height = pictureHeight_ + 40, width = pictureWidth_;
  const int h = pictureHeight_;
  const int t = 4000 / (h + 40);
  HRESULT r = presentation_->WritePattern();
  if (r == S_OK) r = presentation_->OpenForEditing();
  if (r == S_OK) r = presentation_->SetRootLayout(&height, &width);
  if (r == S_OK)
    r = presentation_->AddRegion("video-region", 0.0f, 0.0f, static_cast<float>(100 * h / (h + 40)),
                                 100.0f, 1);
  if (r == S_OK)
    r = presentation_->AddRegion("text-region", static_cast<float>(100 - t), 0.0f,
                                 static_cast<float>(t), 100.0f, 1);
  if (r == S_OK) return S_OK;
  if (presentation_->DiscardFile() != S_OK) std::remove(smilPath_);
  delete presentation_;
  presentation_ = nullptr;
  smilPath_[0] = 0;
  if (realText_) {
    if (realText_->DiscardFile() != S_OK) std::remove(realTextPath_);
    delete realText_;
    realText_ = nullptr;
  }
  realTextPath_[0] = 0;
  realTextOpen_ = false;
  return r;
}

HRESULT CRealExport::AddRealImageMapRegion(const RealImageMapRegion* region) {
  if (!region || !imageMapSample_) return E_FAIL;
  std::string text;
  if (!narrowed(region->text, text)) return E_FAIL;
  if (!imageMapOpen_) {
    imageMapSample_->Begin(0, 0);
    imageMapSample_->SetArea(pictureLeft_, pictureTop_, pictureWidth_, pictureHeight_);
    imageMap_ = imageMapSample_->CreateMap();
    if (imageMap_ == 0) return E_FAIL;
    imageMapOpen_ = true;
  }
  const double W = pictureWidth_, H = pictureHeight_;
  const int w = static_cast<int>(W * region->width * 0.01);
  const int h = static_cast<int>(H * region->height * 0.01);
  const int x = static_cast<int>((W - w) * region->horizontal * 0.01);
  const int y = static_cast<int>((H - h) * region->vertical * 0.01);
  const int16_t rect[4] = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                           static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
  plat::RealImageMapSample& m = *imageMapSample_;
  m.AddShape(imageMap_);
  m.SetShapeKind(imageMap_, 1);
  m.SetShapeCoordinates(imageMap_, 4, rect);
  m.SetShapeTimes(imageMap_, region->startMs, region->endMs);
  m.SetShapeText(imageMap_, text.c_str());
  if (region->action == -1)
    m.SetShapeUrl(imageMap_, text.c_str());
  else if (region->action >= 0)
    m.SetShapeSeek(imageMap_, region->action);
  else
    m.SetShapeCommand(imageMap_, text.c_str());
  m.EndShape(imageMap_);
  return S_OK;
}

HRESULT CRealExport::WriteStreamSample(int timeUnit, int time, int32_t, const void* data, int,
                                       int type) {
  if (state_ & kHeld) return S_OK;
  switch (type) {
    case 1: {
      if (!(pinMask_ & kPinEvents) || !data || !eventSample_) return S_OK;
      // The event pin's answer is the result: a refused event is a failed
      // write, never a silent success. A text that cannot be converted, or
      // a sample that cannot reach the pin, loses the event: E_FAIL.
      std::string text;
      if (!narrowed(static_cast<const wchar_t*>(data), text)) return E_FAIL;
      eventSample_->SetAction(0, text.c_str());
      eventSample_->SetTime(static_cast<uint32_t>(time), 0);
      plat::RealMediaSample* m = eventSample_->AsMediaSample();
      if (!m || !eventPin_) return E_FAIL;
      return eventPin_->Encode(m);
    }
    case 4: {
      if (!(pinMask_ & kPinEvents) || !data) return S_OK;
      int64_t ms;
      if (timeUnit == 1)
        ms = static_cast<int64_t>(time) * 1000;
      else if (timeUnit == 2)
        ms = time;
      else
        return E_FAIL;
      if (!realTextOpen_) {
        HRESULT r = OpenRealTextTrack();
        if (r == S_OK) r = OpenRealPresentation();
        if (r != S_OK) return r;
        if (!realTextOpen_) return E_FAIL;
      }
      std::string text;
      if (!narrowed(static_cast<const wchar_t*>(data), text)) return E_FAIL;
      return realText_->AddTimedText(text.c_str(), static_cast<unsigned>(ms));
    }
    case 7:
      return S_OK;
    case 8:
      if (!(pinMask_ & kPinImageMaps)) return S_OK;
      return AddRealImageMapRegion(static_cast<const RealImageMapRegion*>(data));
    default:
      return S_OK;
  }
}

void CRealExport::OutputRenamed(const char* target) {
  if (!target) {
    // The presentation and the text track of a removed file go with it.
    if (smilPath_[0]) std::remove(smilPath_);
    if (realTextPath_[0]) std::remove(realTextPath_);
    smilPath_[0] = realTextPath_[0] = 0;
    return;
  }
  const std::string oldMedia = fileNameOf(outputPath_);
  CopyStringBounded(outputPath_, target, sizeof outputPath_);
  if (realTextPath_[0]) {
    char text[kRealPathChars];
    besideWithExtension(outputPath_, ".rt", text);
    const std::string oldText = fileNameOf(realTextPath_);
    if (std::rename(realTextPath_, text) == 0) CopyStringBounded(realTextPath_, text, sizeof text);
    if (smilPath_[0]) {
      // The presentation names its media files: it is written again
      // beside the file under the file's own names.
      char smil[kRealPathChars];
      besideWithExtension(outputPath_, ".smi", smil);
      std::string body;
      if (FILE* in = std::fopen(smilPath_, "rb")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) body.append(chunk, n);
        std::fclose(in);
      }
      auto swap = [&body](const std::string& from, const std::string& to) {
        const std::string quoted = "\"" + from + "\"";
        for (size_t at = 0; (at = body.find(quoted, at)) != std::string::npos; at += to.size() + 2)
          body.replace(at, quoted.size(), "\"" + to + "\"");
      };
      swap(oldMedia, fileNameOf(outputPath_));
      swap(oldText, fileNameOf(realTextPath_));
      bool written = false;
      if (FILE* out = std::fopen(smil, "wb")) {
        written = std::fwrite(body.data(), 1, body.size(), out) == body.size();
        written = std::fclose(out) == 0 && written;
      }
      if (written) {
        std::remove(smilPath_);
        CopyStringBounded(smilPath_, smil, sizeof smil);
      }
    }
  }
}

HRESULT CRealExport::ShowResult() {
  if (state_ & kHeld) return S_OK;
  const char* path = smilPath_[0] ? smilPath_ : outputPath_;
  if (path[0]) shellHook().OpenDocument(path);
  return S_OK;
}

HRESULT CRealExport::SetSettings(const void* blob, unsigned size) {
  if (!blob) return E_POINTER;
  if (createEngine() != S_OK) return E_FAIL;
  uint8_t block[kRealSettingsBlockBytes] = {};
  putU32(block + kBlockMultirate, static_cast<uint32_t>(settings_.multirate));
  putU32(block + kBlockAudioContent, static_cast<uint32_t>(settings_.audioContent));
  putU32(block + kBlockTargets, settings_.targets);
  std::memcpy(block, blob, std::min<size_t>(size, sizeof block));
  settings_.multirate = static_cast<int32_t>(getU32(block + kBlockMultirate));
  settings_.audioContent = static_cast<int32_t>(getU32(block + kBlockAudioContent));
  settings_.targets = getU32(block + kBlockTargets);
  for (const BlockText& t : kBlockTexts) {
    const char* p = reinterpret_cast<const char*>(block + t.offset);
    settings_.*t.field = std::string(p, strnlen(p, static_cast<size_t>(t.size) - 1));
  }
  settings_.valid = 1;
  if (setUpEngine() != S_OK) {
    releaseAll();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CRealExport::GetSettings(void** blob, int* size) {
  std::memset(block_, 0, sizeof block_);
  putU32(block_ + kBlockMultirate, static_cast<uint32_t>(settings_.multirate));
  for (const BlockText& t : kBlockTexts)
    CopyStringBounded(reinterpret_cast<char*>(block_ + t.offset), (settings_.*t.field).c_str(),
                      static_cast<unsigned>(t.size));
  putU32(block_ + kBlockAudioContent, static_cast<uint32_t>(settings_.audioContent));
  putU32(block_ + kBlockTargets, settings_.targets);
  if (blob) *blob = block_;
  if (size) *size = kRealSettingsBlockBytes;
  return S_OK;
}

// --- The settings dialog ------------------------------------------------------------------

CRealExDlg::CRealExDlg(unsigned bits, const char* titleText, CRealExport* owner)
    : optionBits(bits), exporter(owner), title(titleText ? titleText : "") {
  const char* app = GetAppTitleText();
  generator = app ? app : "";
  events = (bits & 2) != 0;
}

void CRealExDlg::FollowTargetsWithPictureSize() {
  if (targets & kRealLowTargets) {
    videoWidth = 160;
    videoHeight = 120;
  } else {
    videoWidth = 320;
    videoHeight = 240;
  }
}

void CRealExDlg::OnInitDialog() {
  if (exporter && exporter->settings().valid) {
    const RealExportSettings& s = exporter->settings();
    title = s.title;
    author = s.author;
    copyright = s.copyright;
    description = s.description;
    keywords = s.keywords;
    generator = s.generator;
    if (s.targets) targets = s.targets & ((1u << kRealAudiences) - 1);
    audioContent = s.audioContent;
    multirate = s.multirate != 0;
  } else {
    LoadRealExportSettings();
  }
  FollowTargetsWithPictureSize();
  eventsEnabled = (optionBits & 2) != 0;
}

void CRealExDlg::OnTargetClicked(int bit) {
  if (bit < 0 || bit >= kRealAudiences) return;
  const uint32_t mask = 1u << bit;
  if (!multirate) {
    targets = mask;
  } else {
    targets ^= mask;
    if (targets == 0) targets = mask;
  }
  FollowTargetsWithPictureSize();
}

void CRealExDlg::OnNoiseFilterClicked(bool low) {
  bool& clicked = low ? noiseLow : noiseHigh;
  clicked = !clicked;
  if (clicked) (low ? noiseHigh : noiseLow) = false;
}

void CRealExDlg::OnHeightKillFocus() { videoHeight = std::clamp(videoHeight, 120, 576); }
void CRealExDlg::OnWidthKillFocus() { videoWidth = std::clamp(videoWidth, 160, 720); }

void CRealExDlg::OnVideoFormatCloseUp() {
  if (audioContent != 0) {
    videoControlsEnabled = videoFormat != 0;
  } else if (videoFormat != 0) {
    videoControlsEnabled = true;
  } else {
    videoFormat = 1;  // "No Video" gives way to "Normal Video"
  }
}

void CRealExDlg::OnAudienceSetup() {
  if (!exporter || !exporter->engine()) return;
  std::unique_ptr<plat::RealAudienceEditor> editor = exporter->engine()->CreateAudienceEditor();
  if (!editor) return;
  editor->Edit(exporter);
  exporter->keepAudienceEditor(std::move(editor));
}

bool CRealExDlg::OnOK() {
  if (videoHeight < 120 || videoHeight > 576 || videoWidth < 160 || videoWidth > 720) return false;
  SaveRealExportSettings();
  return true;
}

void CRealExDlg::LoadRealExportSettings() {
  const struct {
    const char* key;
    std::string* member;
  } texts[] = {{"Author", &author},
               {"Copyright", &copyright},
               {"Description", &description},
               {"Keywords", &keywords},
               {"Generator", &generator}};
  for (const auto& t : texts) {
    const std::string v = GetIniString(kSection, t.key, "");
    if (!v.empty()) *t.member = v;
  }
  const int stored = GetIniInt(kSection, "Targets", 0);
  if (stored & ((1 << kRealAudiences) - 1)) targets = static_cast<uint32_t>(stored) & ((1u << kRealAudiences) - 1);
  audioContent = GetIniInt(kSection, "AudioContent", 1);
  videoFormat = GetIniInt(kSection, "VideoFormat", 0);
  const struct {
    const char* key;
    bool* member;
  } switches[] = {{"HQResize", &hqResize},     {"InvTelecine", &inverseTelecine},
                  {"Deinterlace", &deinterlace}, {"NoiseFilterLow", &noiseLow},
                  {"NoiseFilterHigh", &noiseHigh}, {"Indexable", &indexable},
                  {"ListJanus", &listJanus},     {"Two-Pass", &twoPass},
                  {"Multirate", &multirate}};
  for (const auto& s : switches) {
    const int v = GetIniInt(kSection, s.key, -1);
    if (v != -1) *s.member = v != 0;
  }
  videoHeight = GetIniInt(kSection, "VideoHeight", 120);
  videoWidth = GetIniInt(kSection, "VideoWidth", 160);
}

void CRealExDlg::SaveRealExportSettings() {
  WriteIniString(kSection, "Author", author.c_str());
  WriteIniString(kSection, "Copyright", copyright.c_str());
  WriteIniString(kSection, "Description", description.c_str());
  WriteIniString(kSection, "Keywords", keywords.c_str());
  WriteIniString(kSection, "Generator", generator.c_str());
  WriteIniInt(kSection, "Targets", static_cast<int>(targets));
  WriteIniInt(kSection, "AudioContent", audioContent);
  WriteIniInt(kSection, "VideoFormat", videoFormat);
  const struct {
    const char* key;
    bool value;
  } switches[] = {{"HQResize", hqResize},     {"InvTelecine", inverseTelecine},
                  {"Deinterlace", deinterlace}, {"NoiseFilterLow", noiseLow},
                  {"NoiseFilterHigh", noiseHigh}, {"Indexable", indexable},
                  {"ListJanus", listJanus},     {"Two-Pass", twoPass},
                  {"Multirate", multirate}};
  for (const auto& s : switches) WriteIniInt(kSection, s.key, s.value ? 1 : 0);
  WriteIniInt(kSection, "VideoHeight", videoHeight);
  WriteIniInt(kSection, "VideoWidth", videoWidth);
}

void SetRealExportDialogHook(RealExportDialogHook hook) { g_dialogHook = hook; }
RealExportDialogHook GetRealExportDialogHook() { return g_dialogHook; }

int RunRealExportDialog(RealExportSettings* settings, int, CRealExport* exporter) {
  if (!settings) return 0;
  CRealExDlg dialog(0, "", exporter);
  dialog.OnInitDialog();
  if (!g_dialogHook || !g_dialogHook(dialog)) return 0;
  RealExportSettings& s = *settings;
  s.title = dialog.title;
  s.author = dialog.author;
  s.copyright = dialog.copyright;
  s.description = dialog.description;
  s.keywords = dialog.keywords;
  s.generator = dialog.generator;
  s.audioContent = dialog.audioContent;
  s.videoFormat = dialog.videoFormat;
  s.targets = dialog.targets;
  s.indexable = dialog.indexable;
  s.listJanus = dialog.listJanus;
  s.deinterlace = dialog.deinterlace;
  s.inverseTelecine = dialog.inverseTelecine;
  s.hqResize = dialog.hqResize;
  s.twoPass = dialog.twoPass;
  s.multirate = dialog.multirate;
  s.events = dialog.events;
  s.videoHeight = dialog.videoHeight;
  s.videoWidth = dialog.videoWidth;
  s.imageMaps = (dialog.optionBits & 0x20) ? 1 : 0;
  s.noiseFilter = dialog.noiseLow ? 2 : dialog.noiseHigh ? 3 : 1;
  s.valid = 1;
  return 1;
}

// --- Registration -------------------------------------------------------------------------

VideoExport2* CreateRealExport() {
  try {
    return new CRealExport;
  } catch (...) {
    return nullptr;
  }
}

void RegisterRealExporter() {
  if (plat::CreateRealBuildEngine()) RegisterVideoExportFactory(kExportRealAudio, &CreateRealExport);
}

#include "RIRIDLibraries/ririd/Source/CGUIAnimation.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Time.h"
#include "platform/ui/gdi/Dib.h"
#include "platform/ui/wnd/Window.h"

void QVIplImage::Set(uint8_t* pixels, int w, int h, int bitsPerPixel) {
  data = pixels;
  width = w;
  height = h;
  channels = bitsPerPixel / 8;
  widthStep = w > 0 && bitsPerPixel > 0 ? static_cast<int>(plat::dibStride(bitsPerPixel, w)) : 0;
}

void CGuiSparkleBlender::Blend(uint8_t* destination, int width, int height, const uint8_t* sparkle,
                               int sparkleWidth, int sparkleHeight, int left, int top, int right,
                               int bottom, uint8_t firstWeight, uint8_t secondWeight, int sourceX,
                               int sourceY) {
  if (destination == nullptr || sparkle == nullptr || width <= 0 || height <= 0 ||
      sparkleWidth <= 0 || sparkleHeight <= 0)
    return;
  first = firstWeight;
  second = secondWeight;
  if (left < 0) {
    sourceX -= left;
    left = 0;
  }
  if (top < 0) {
    sourceY -= top;
    top = 0;
  }
  if (sourceX < 0) {
    left -= sourceX;
    sourceX = 0;
  }
  if (sourceY < 0) {
    top -= sourceY;
    sourceY = 0;
  }
  right = std::min({right, width, left + (sparkleWidth - sourceX)});
  bottom = std::min({bottom, height, top + (sparkleHeight - sourceY)});
  if (right <= left || bottom <= top) return;
  const int64_t dstStride = plat::dibStride(24, width), srcStride = plat::dibStride(24, sparkleWidth);
  const bool copy = first > 250 && second < 10;
  const size_t n = static_cast<size_t>(right - left) * 3;
  for (int y = top; y < bottom; ++y) {
    uint8_t* d = destination + static_cast<size_t>(dstStride) * y + 3 * left;
    const uint8_t* s = sparkle + static_cast<size_t>(srcStride) * (sourceY + y - top) + 3 * sourceX;
    if (copy) {
      std::memcpy(d, s, n);
      continue;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint16_t a = static_cast<uint16_t>(s[i] * first);
      const uint16_t t = static_cast<uint16_t>(a + d[i] * second);
      d[i] = t < a ? 255 : static_cast<uint8_t>(t >> 8);
    }
  }
}

// ---------------------------------------------------------------------------

CGUIAnimation::CGUIAnimation() { mix_.level = 255; }

CGUIAnimation::~CGUIAnimation() = default;

uint32_t CGUIAnimation::Now() { return plat::GetTickCount(); }

void CGUIAnimation::Stop() {
  levelAtStop_ = Level();
  startTime_ = Now();
  stopping_ = true;
}

bool CGUIAnimation::IsFullyOn() {
  // The fade-in ends on 255 at one period. The frames need not fall on that
  // instant (the pulse leaves 255 at once), so the time decides, not only
  // the level the last frame had.
  if (stopping_) return false;
  return mix_.level > 254 || SinceStart() >= static_cast<uint32_t>(period_);
}

void CGUIAnimation::MixFrame(int level) {
  mix_.level = static_cast<uint8_t>(std::clamp(level, 0, 255));
  if (!displayed_.Valid() || !effect_.Valid() || !saved_.Valid()) return;
  std::memcpy(displayed_.data, effect_.data, displayed_.Bytes());
  mix_.Apply(displayed_.data, saved_.data, width_, height_, bitsPerPixel_);
}

bool CGUIAnimation::Step(int level, uint32_t) {
  MixFrame(level);
  return stopping_ && level < 1;
}

void CGUIAnimation::Prepare() {}

int CGUIAnimation::Level() {
  // 64 bits: an hour of hovering must not overflow the products.
  const int64_t t = static_cast<int32_t>(Now() - startTime_);
  const int64_t period = period_, low = lowLevel_;
  if (stopping_) return static_cast<int>(std::max<int64_t>(0, levelAtStop_ - t * 255 / period));
  if (t < period) return static_cast<int>(std::max<int64_t>(0, t * 255 / period));
  const int64_t r = (t - period) % (2 * period);
  if (r < period) return static_cast<int>(255 - (255 - low) * r / period);
  return static_cast<int>(low + (r - period) * (255 - low) / period);
}

void CGUIAnimation::SetParams(int, int) {}

void CGUIAnimation::Start(uint8_t* pixels, uint8_t* effect, uint8_t* saved, int width, int height,
                          int period, int p1, int p2, int bitsPerPixel) {
  if (stopping_) {
    restartPending_ = true;
    return;
  }
  displayed_.Set(pixels, width, height, bitsPerPixel);
  effect_.Set(effect, width, height, bitsPerPixel);
  saved_.Set(saved, width, height, bitsPerPixel);
  width_ = width;
  height_ = height;
  bitsPerPixel_ = bitsPerPixel;
  frames_ = 0;
  startTime_ = Now();
  if (displayed_.Valid() && saved_.Valid())
    std::memcpy(saved_.data, displayed_.data, displayed_.Bytes());
  SetParams(p1, p2);
  Prepare();
  stopping_ = false;
  period_ = period < 10 ? kDefaultPeriod : period;
}

bool CGUIAnimation::Advance() {
  ++frames_;
  bool finished = Step(Level(), Now() - startTime_);
  if (finished) {
    stopping_ = false;
    if (restartPending_) {
      restartPending_ = false;
      startTime_ = Now();
      finished = false;
    }
  }
  return finished;
}

void CGUIAnimation::ClearStop() {
  stopping_ = false;
  restartPending_ = false;
}

namespace {

// Calls f(pixel) for every pixel of the image.
template <class F>
void eachPixel(const QVIplImage& image, F&& f) {
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = image.data + static_cast<size_t>(image.widthStep) * y;
    for (int x = 0; x < image.width; ++x) f(row + static_cast<size_t>(image.channels) * x);
  }
}

void copyImage(const QVIplImage& to, const QVIplImage& from) {
  if (to.Valid() && from.Valid())
    std::memcpy(to.data, from.data, std::min(to.Bytes(), from.Bytes()));
}

uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

void CFCAnimation::Prepare() {
  copyImage(effect_, saved_);
  if (!effect_.Valid() || effect_.channels < 3) return;
  eachPixel(effect_, [](uint8_t* p) {
    const uint8_t b0 = p[0], b1 = p[1], b2 = p[2];
    p[0] = b2;
    p[1] = b0;
    p[2] = b1;
  });
}

void CFisheyeAnimation::Prepare() {
  copyImage(effect_, saved_);
  if (!effect_.Valid() || !maps_.Prepare(width_, height_, 2)) return;
  plat::remapImage(saved_.View(), effect_.View(), maps_.GetXMap(), maps_.GetYMap(),
                   plat::Interpolation::Linear);
}

bool CFisheyeAnimation::Step(int level, uint32_t elapsed) {
  if (!stopping_ && elapsed >= static_cast<uint32_t>(period_)) level = 255;
  return CGUIAnimation::Step(level, elapsed);
}

void CContourAnimation::Prepare() {
  // Into the effect image: dilation reads neighbours it would overwrite.
  copyImage(effect_, saved_);
  if (effect_.Valid()) plat::dilateImage(saved_.View(), effect_.View());
}

int CHlsAnimation::RotateHue(int hue, int shift) { return ((hue + shift) % 180 + 180) % 180; }

void CHlsAnimation::SetParams(int p1, int p2) {
  if (p1 == 0 && p2 == 0) {
    p1 = default1_;
    p2 = default2_;
  }
  p1_ = p1;
  p2_ = p2;
}

void CHlsAnimation::Prepare() {
  copyImage(effect_, saved_);
  if (!displayed_.Valid() || displayed_.channels != 3) return;
  // The displayed picture's buffer serves as the HLS scratch image (H, L, S
  // in each pixel), then gets its own pixels back, so that no paint before
  // the first frame shows the scratch.
  if (plat::rgbToHls(saved_.View(), displayed_.View(), true)) {
    eachPixel(displayed_, [&](uint8_t* p) { Edit(p); });
    plat::hlsToRgb(displayed_.View(), effect_.View(), true);
  }
  copyImage(displayed_, saved_);
}

void CHueSatAnimation::Edit(uint8_t* hls) const {
  hls[0] = static_cast<uint8_t>(RotateHue(hls[0], p1_ / 2));
  hls[2] = clampByte(hls[2] + p2_);
}

void CLightSatAnimation::Edit(uint8_t* hls) const {
  hls[1] = clampByte(hls[1] + p1_);
  hls[2] = clampByte(hls[2] + p2_);
}

void CLightHueAnimation::Edit(uint8_t* hls) const {
  hls[0] = static_cast<uint8_t>(RotateHue(hls[0], p2_ / 2));
  hls[1] = clampByte(hls[1] + p1_);
}

void CBlitAnimation::SetParams(int p1, int p2) {
  mode_ = p1;
  if (p1 > 0) lowLevel_ = p2;
}

bool CBlitAnimation::Step(int level, uint32_t elapsed) {
  if (mode_ == 0) {
    if (!stopping_ && elapsed >= static_cast<uint32_t>(period_)) level = 255;
  } else if (mode_ != 1) {
    return true;
  }
  return CGUIAnimation::Step(level, elapsed);
}

// --- Star ------------------------------------------------------------------

void CStarAnimation::place() {
  x_ = static_cast<int>(static_cast<int64_t>(plat::rand15()) * width_ / 32767);
  y_ = static_cast<int>(static_cast<int64_t>(plat::rand15()) * height_ / 32767);
  lastMove_ = Now();
}

void CStarAnimation::Prepare() {
  place();
  size_ = 15;
  angle_ = 0;
}

bool CStarAnimation::Step(int level, uint32_t) {
  if (Now() - lastMove_ > 2 * static_cast<uint32_t>(period_)) place();
  mix_.level = static_cast<uint8_t>(std::clamp(level, 0, 255));
  copyImage(displayed_, saved_);
  if (level >= 193 && displayed_.Valid() && displayed_.channels == 3) {
    angle_ += 0.0942f;
    if (angle_ >= 1.0471976f) angle_ -= 1.0471976f;
    star_.Render(displayed_.data, width_, height_, x_, y_, (level - 192) * size_ / 64, 6, angle_,
                 1);
  }
  return stopping_ && level < 5;
}

// --- Sparkles --------------------------------------------------------------

namespace {

// The three pictures all sparkle animations share, loaded by the first and
// deleted by the last; made at start-up.
std::mutex sparkleMutex;
int sparkleUsers = 0;
CQV_DIB* sparklePictures[3] = {nullptr, nullptr, nullptr};

CQV_DIB* loadSparkle(int index) {
  const std::string name = plat::fromWindowsPath("Palette\\blend" + std::to_string(index) + ".jpg");
  std::optional<std::filesystem::path> path =
      plat::findCaseInsensitive(plat::programFolder() / "bitmaps", name);
  if (!path) path = plat::resourcePath(name);
  auto* picture = new CQV_DIB;
  if (!path || !picture->LoadFromFile(path->string().c_str()) || picture->GetBitCount() != 24 ||
      picture->GetBits() == nullptr) {
    plat::log(plat::LogLevel::Warning, "sparkle picture \"%s\" not loaded", name.c_str());
    delete picture;
    return nullptr;
  }
  return picture;
}

}  // namespace

CSparkleAnimation::CSparkleAnimation(int picture) : picture_(std::clamp(picture, 1, 3)) {
  lowLevel_ = 0;
  blender_.first = 255;
  std::lock_guard<std::mutex> lock(sparkleMutex);
  if (sparkleUsers++ == 0)
    for (int i = 0; i < 3; ++i) sparklePictures[i] = loadSparkle(i + 1);
}

CSparkleAnimation::~CSparkleAnimation() {
  std::lock_guard<std::mutex> lock(sparkleMutex);
  if (--sparkleUsers == 0)
    for (CQV_DIB*& p : sparklePictures) {
      delete p;
      p = nullptr;
    }
}

bool CSparkleAnimation::HasPicture(int picture) {
  std::lock_guard<std::mutex> lock(sparkleMutex);
  return picture >= 1 && picture <= 3 && sparklePictures[picture - 1] != nullptr;
}

int CSparkleAnimation::PictureUsers() {
  std::lock_guard<std::mutex> lock(sparkleMutex);
  return sparkleUsers;
}

const CQV_DIB* CSparkleAnimation::picture() const { return sparklePictures[picture_ - 1]; }

bool CSparkleAnimation::placeSparkle() {
  const CQV_DIB* s = picture();
  if (s == nullptr || !displayed_.Valid() || displayed_.channels != 3) return false;
  const int sw = s->GetWidth(), sh = s->GetAbsHeight();
  if (sw > width_ || sh > height_) return false;
  x_ = static_cast<int>(static_cast<int64_t>(plat::rand15()) * (width_ - sw) / 32767);
  y_ = static_cast<int>(static_cast<int64_t>(plat::rand15()) * (height_ - sh) / 32767);
  lastMove_ = Now();
  return true;
}

void CSparkleAnimation::Prepare() { fits_ = placeSparkle(); }

bool CSparkleAnimation::Step(int level, uint32_t) {
  if (!fits_) return true;
  if (Now() - lastMove_ > 2 * static_cast<uint32_t>(period_)) placeSparkle();
  mix_.level = static_cast<uint8_t>(std::clamp(level, 0, 255));
  copyImage(displayed_, saved_);
  if (level > 128) {
    const CQV_DIB* s = picture();
    const int sw = s->GetWidth(), sh = s->GetAbsHeight();
    // The weight is the low byte of twice the level: the sparkle fades in
    // from nothing as the level climbs past 128.
    blender_.Blend(displayed_.data, width_, height_, s->GetBits(), sw, sh, x_, y_, x_ + sw, y_ + sh,
                   static_cast<uint8_t>(2 * level), 255, 0, 0);
  }
  return stopping_ && level <= 4;
}

std::unique_ptr<CGUIAnimation> CreateGUIAnimation(int kind) {
  switch (kind) {
    case 1:
      return std::make_unique<CFCAnimation>();
    case 3:
    case 4:
    case 5:
      return std::make_unique<CSparkleAnimation>(kind - 2);
    case 6:
      return std::make_unique<CContourAnimation>();
    case 7:
      return std::make_unique<CHueSatAnimation>();
    case 8:
      return std::make_unique<CStarAnimation>();
    case 9:
      return std::make_unique<CLightSatAnimation>();
    case 10:
      return std::make_unique<CLightHueAnimation>();
    case 11:
      return std::make_unique<CBlitAnimation>();
    default:
      return std::make_unique<CFisheyeAnimation>();
  }
}

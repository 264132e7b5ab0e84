#include "formats/AiffFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/RiffFile.h"
#include "core/ShellHooks.h"
#include "formats/FileKinds.h"

namespace {

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void putBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
void putBe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

std::atomic<AiffWriterSetupDialog> g_setupDialog{nullptr};

// Triangular dither of one LSB of the target: two uniform values from a
// linear congruential generator.
inline float tpdf(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  const float a = static_cast<float>(*state >> 8) * (1.0f / 16777216.0f);
  *state = *state * 1664525u + 1013904223u;
  const float b = static_cast<float>(*state >> 8) * (1.0f / 16777216.0f);
  return a - b;
}

template <typename T>
inline T ditherTo(float x, double scale, double lo, double hi, uint32_t* state) {
  double v = std::floor(static_cast<double>(x) * scale + tpdf(state) + 0.5);
  if (!(v >= lo)) v = lo;  // also NaN
  if (v > hi) v = hi;
  return static_cast<T>(v);
}

}  // namespace

void FloatToInt16Dithered(int16_t* out, const float* in, int count, uint32_t* state) {
  for (int i = 0; i < count; ++i) out[i] = ditherTo<int16_t>(in[i], 32768.0, -32768.0, 32767.0, state);
}

void FloatToPacked24Dithered(uint8_t* out, const float* in, int count, uint32_t* state) {
  for (int i = 0; i < count; ++i) {
    const int32_t v = ditherTo<int32_t>(in[i], 8388608.0, -8388608.0, 8388607.0, state);
    out[3 * i] = static_cast<uint8_t>(v);
    out[3 * i + 1] = static_cast<uint8_t>(v >> 8);
    out[3 * i + 2] = static_cast<uint8_t>(v >> 16);
  }
}

void FloatToInt32Dithered(int32_t* out, const float* in, int count, uint32_t* state) {
  for (int i = 0; i < count; ++i)
    out[i] = ditherTo<int32_t>(in[i], 2147483648.0, -2147483648.0, 2147483647.0, state);
}

// --- The quick check -----------------------------------------------------------------

int FindAiffChunk(HMMIO file, const char id[4], int formSize) {
  if (!file || !id) return 0;
  int64_t at = 12;
  const int64_t limit = static_cast<int64_t>(formSize) - 8;
  while (at - 12 < limit) {
    if (mmioSeek(file, at, MMIO_SEEK_SET) != at) return 0;
    uint8_t ck[8];
    if (mmioRead(file, ck, 8) != 8) return 0;
    const uint32_t size = be32(ck + 4);
    if (std::memcmp(ck, id, 4) == 0) return static_cast<int>(std::min<uint32_t>(size, 0x7FFFFFFF));
    at += 8 + static_cast<int64_t>(size) + (size & 1);
  }
  return 0;
}

int CheckAiffFile(HMMIO file) {
  if (!file) return 0;
  uint8_t head[12];
  if (mmioSeek(file, 0, MMIO_SEEK_SET) != 0 || mmioRead(file, head, 12) != 12) return 0;
  if (std::memcmp(head, "FORM", 4) != 0 || std::memcmp(head + 8, "AIFF", 4) != 0) return 0;
  const uint32_t form = be32(head + 4);
  const int formSize = static_cast<int>(std::min<uint32_t>(form, 0x7FFFFFFF));
  if (FindAiffChunk(file, "COMM", formSize) != 18) return 0;
  uint8_t c[18];
  if (mmioRead(file, c, 18) != 18) return 0;
  const int channels = c[0] << 8 | c[1];
  const uint32_t frames = be32(c + 2);
  const int bits = c[6] << 8 | c[7];
  const double rate = ExtendedToDouble(c + 8);
  if (FindAiffChunk(file, "SSND", formSize) < 8) return 0;
  uint8_t s[8];
  if (mmioRead(file, s, 8) != 8) return 0;
  CheckFileInfo.bits = bits;
  CheckFileInfo.bytesPerSample = bits / 8;
  CheckFileInfo.rate = rate > 0 && rate < 2147483647.0 ? static_cast<int32_t>(rate) : 0;
  CheckFileInfo.length = frames;
  CheckFileInfo.channels = channels;
  CheckFileInfo.formatFlags = channels == 1 ? 64u : channels == 2 ? 128u : 0u;
  return kFileKindQuickTime;
}

// --- Reader ----------------------------------------------------------------------------

int AiffSourceFormatCode(int sampleSize, uint32_t type) {
  const bool none = type == QtFourCC("NONE"), sowt = type == QtFourCC("sowt"),
             twos = type == QtFourCC("twos"), in24 = type == QtFourCC("in24"),
             fl32 = type == QtFourCC("fl32"), fl64 = type == QtFourCC("fl64");
  switch (sampleSize) {
    case 8:
      return none ? 7 : sowt ? 8 : twos ? 9 : 0;
    case 16:
      return none ? 1 : sowt ? 2 : twos ? 3 : in24 ? 5 : fl32 ? 6 : fl64 ? 11 : 0;
    case 24:
      return twos ? 4 : in24 ? 5 : 0;
    case 32:
      return twos ? 10 : fl32 ? 6 : 0;
    default:
      return 0;
  }
}

CAIFFReader::~CAIFFReader() { Close(); }

int CAIFFReader::parse(QuickTimeFile& file, const char*) {
  QtSoundDescription d;
  int64_t data = 0;
  if (file.parseAiffHeaderSearching(&d, &data) != 0) return 0;
  const int code = AiffSourceFormatCode(d.sampleSize, d.compressionType);
  if (!code) return 0;
  description_ = d;
  dataOffset_ = data;
  sourceFormat_ = code;
  // Our parser reads COMM itself, so rates above 65535 Hz keep their value.
  rate_ = d.exactRate < 2147483647.0 ? static_cast<int>(d.exactRate) : 0;
  return rate_ > 0 ? 1 : 0;
}

HRESULT CAIFFReader::Probe(const char* fileName) {
  if (!fileName || !IsQuickTimeAvailable()) return 1;
  QuickTimeFile f;
  if (!f.openDataFork(fileName)) return 1;
  CAIFFReader probe;
  const int ok = probe.parse(f, fileName);
  f.close();
  return ok ? S_OK : 1;
}

HRESULT CAIFFReader::Open(const char* fileName, const ReaderOpenOptions*, int,
                          WorkSimpleCallback*) {
  Close();
  if (!fileName || !IsQuickTimeAvailable()) return E_FAIL;
  if (!file_.openDataFork(fileName)) return E_FAIL;
  if (!parse(file_, fileName)) {
    file_.close();
    return E_FAIL;
  }
  const int c = sourceFormat_;
  const int fileBits = c == 11 ? 64 : (c == 6 || c == 10) ? 32 : (c == 4 || c == 5) ? 24
                                                                                  : description_.sampleSize;
  frameBytes_ = description_.channels * fileBits / 8;
  floatOutput_ = c == 4 || c == 5 || c == 6 || c == 10 || c == 11;
  outFrameBytes_ = description_.channels * (floatOutput_ ? 4 : description_.sampleSize / 8);
  open_ = frameBytes_ > 0 && outFrameBytes_ > 0;
  if (!open_) {
    file_.close();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CAIFFReader::Close() {
  file_.close();
  open_ = false;
  return S_OK;
}

int CAIFFReader::outputBits() const {
  const int c = sourceFormat_;
  if (c == 6 || c == 10) return 32;
  if (c == 4 || c == 5) return 24;
  if (c == 11) return 64;
  return description_.sampleSize;
}

HRESULT CAIFFReader::GetInfo(ReaderInfo* info, unsigned flags) {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  if (!open_ || description_.channels <= 0) return E_FAIL;
  const int channels = description_.channels;
  const int bits = outputBits();
  info->validMask = 0xF3;
  info->flags = kReaderFlagPcmDirect;
  info->formatCode = kAiffReaderFormatCode;
  // The frames as COMM gives them (not recomputed from the sample size).
  info->lengthFrames = description_.sampleCount;
  const int64_t kbps = static_cast<int64_t>(rate_) * frameBytes_ * 8 / 1000;
  info->bitrateKbps = static_cast<int32_t>(std::min<int64_t>(kbps, 0x7FFFFFFF));
  WAVEFORMATEX& p = info->pcmFormat;
  p.wFormatTag = floatOutput_ ? 3 : 1;
  p.wBitsPerSample = floatOutput_ ? 32 : (description_.sampleSize == 8 ? 8 : 16);
  p.nChannels = static_cast<uint16_t>(channels);
  p.nSamplesPerSec = static_cast<uint32_t>(rate_);
  p.nBlockAlign = static_cast<uint16_t>(channels * p.wBitsPerSample / 8);
  p.nAvgBytesPerSec = p.nBlockAlign * p.nSamplesPerSec;
  const char* fl = sourceFormat_ == 6 ? " Float" : "";
  if (flags & 1)
    std::snprintf(info->description, sizeof info->description, "%d Hz, %d Bit%s, %s, %d kBit/s",
                  rate_, bits, fl, channels == 1 ? "Mono" : "Stereo", info->bitrateKbps);
  else
    std::snprintf(info->description, sizeof info->description, "AIFF %dBit%s", bits, fl);
  privateFormat_ = WAVEFORMATEX{};
  privateFormat_.wFormatTag = 1;
  privateFormat_.nChannels = static_cast<uint16_t>(channels);
  privateFormat_.nSamplesPerSec = static_cast<uint32_t>(rate_);
  privateFormat_.wBitsPerSample = static_cast<uint16_t>(bits);
  privateFormat_.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  privateFormat_.nAvgBytesPerSec = privateFormat_.nBlockAlign * privateFormat_.nSamplesPerSec;
  info->privateKind = kReaderPrivateWaveFormat;
  info->privateSize = kWaveFormatExBytes;
  info->privateData = &privateFormat_;
  return S_OK;
}

HRESULT CAIFFReader::Read(int64_t framePosition, void* buffer, int* byteCount, int) {
  if (!open_ || !byteCount) return E_FAIL;
  const int wanted = *byteCount;
  *byteCount = 0;
  if (!buffer || wanted <= 0 || framePosition < 0) return E_FAIL;
  // Never past COMM's frames nor past the SSND chunk: what follows the
  // data (markers, instrument) is no sound.
  const int64_t available =
      std::min(description_.sampleCount, description_.dataBytes / frameBytes_) - framePosition;
  if (available <= 0) return S_OK;
  const int frames = static_cast<int>(std::min<int64_t>(wanted / outFrameBytes_, available));
  const int outBytes = frames * outFrameBytes_;
  if (!file_.setPosition(dataOffset_ + framePosition * frameBytes_)) return S_OK;
  auto* out = static_cast<uint8_t*>(buffer);
  int delivered = 0;
  switch (sourceFormat_) {
    case 6: {
      const int64_t got = file_.read(out, outBytes);
      const int n = got > 0 ? static_cast<int>(got / 4) : 0;
      for (int i = 0; i < n; ++i) std::reverse(out + 4 * i, out + 4 * i + 4);
      delivered = n * 4;
      break;
    }
    case 11: {
      std::vector<uint8_t> tmp;
      try {
        tmp.resize(static_cast<size_t>(outBytes) * 2);
      } catch (const std::bad_alloc&) {
        return E_FAIL;
      }
      const int64_t got = file_.read(tmp.data(), static_cast<int64_t>(tmp.size()));
      const int n = got > 0 ? static_cast<int>(got / 8) : 0;
      auto* f = static_cast<float*>(buffer);
      for (int i = 0; i < n; ++i) {
        uint64_t bitsValue = 0;
        for (int k = 0; k < 8; ++k) bitsValue = bitsValue << 8 | tmp[8 * i + k];
        double d;
        std::memcpy(&d, &bitsValue, 8);
        f[i] = static_cast<float>(d);
      }
      delivered = n * 4;
      break;
    }
    case 10: {
      const int64_t got = file_.read(out, outBytes);
      const int n = got > 0 ? static_cast<int>(got / 4) : 0;
      auto* f = static_cast<float*>(buffer);
      for (int i = 0; i < n; ++i) {
        const int32_t v = static_cast<int32_t>(be32(out + 4 * i));
        f[i] = static_cast<float>(v * (1.0 / 2147483648.0));
      }
      delivered = n * 4;
      break;
    }
    case 4:
    case 5: {
      const int samples = outBytes / 4;
      uint8_t* packed = out + outBytes - samples * 3;
      const int64_t got = file_.read(packed, static_cast<int64_t>(samples) * 3);
      const int n = got > 0 ? static_cast<int>(got / 3) : 0;
      auto* f = static_cast<float*>(buffer);
      for (int i = 0; i < n; ++i) {
        const uint8_t* p = packed + 3 * i;
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 |
                                               static_cast<uint32_t>(p[1]) << 16 |
                                               static_cast<uint32_t>(p[2]) << 8) >> 8;
        f[i] = static_cast<float>(v) * (1.0f / 8388608.0f);
      }
      delivered = n * 4;
      break;
    }
    default:
      if (description_.sampleSize == 16) {
        const int64_t got = file_.read(out, outBytes);
        const int n = got > 0 ? static_cast<int>(got / 2) : 0;
        if (sourceFormat_ != 2)
          for (int i = 0; i < n; ++i) std::swap(out[2 * i], out[2 * i + 1]);
        delivered = n * 2;
      } else if (description_.sampleSize == 8) {
        const int64_t got = file_.read(out, outBytes);
        const int n = got > 0 ? static_cast<int>(got) : 0;
        for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(out[i] ^ 0x80);
        delivered = n;
      }
      break;
  }
  *byteCount = delivered - delivered % outFrameBytes_;
  return S_OK;
}

AudioReader2* CreateAIFFReader() { return new (std::nothrow) CAIFFReader(); }

// --- Writer settings and the setup dialog's logic ------------------------------------------

AiffWriterSettings& aiffWriterSettings() {
  static AiffWriterSettings settings;
  return settings;
}

void SetAiffWriterSetupDialog(AiffWriterSetupDialog dialog) { g_setupDialog.store(dialog); }
AiffWriterSetupDialog GetAiffWriterSetupDialog() { return g_setupDialog.load(); }

void AiffWriterSetupInit(AiffWriterSetupModel* m, unsigned options, int shownRate) {
  if (!m) return;
  const AiffWriterSettings& s = aiffWriterSettings();
  m->bits = s.aiffFloat ? 32 : s.aiffBits;
  m->isFloat = s.aiffFloat;
  m->options = options;
  m->channelMode = s.render.channelMode;
  m->shownRate = shownRate > 0 ? shownRate : (s.render.sampleRate > 0 ? s.render.sampleRate : 44100);
  m->sampleRate = m->shownRate;
  m->qualityFlags = s.render.renderFlags;
  m->showFormatGroups = (options & 0x10000000u) != 0;
  m->rateText = std::to_string(m->shownRate) + " Hz";
}

void AiffWriterSetupApply(const AiffWriterSetupModel& m, const char* comboText) {
  AiffWriterSettings& s = aiffWriterSettings();
  s.aiffFloat = m.isFloat;
  s.aiffBits = m.isFloat ? 32 : (m.bits == 24 || m.bits == 32 ? m.bits : 16);
  s.render.channelMode = m.channelMode >= 0 && m.channelMode <= 4 ? m.channelMode : 0;
  int rate = comboText ? std::atoi(comboText) : m.sampleRate;
  if (rate <= 0) rate = m.sampleRate;
  s.render.sampleRate = rate;
  s.render.reserved = m.shownRate;
  s.render.renderFlags = m.qualityFlags;
}

// --- Exporter --------------------------------------------------------------------------------

CAIFFExport::~CAIFFExport() {
  if (file_.isOpen()) Close(nullptr);
}

HRESULT CAIFFExport::Setup(const void* preset, int checkOnly, unsigned options) {
  if (checkOnly) return S_OK;
  AiffWriterSettings& s = aiffWriterSettings();
  if (preset) {
    const WAVEFORMATEX f = UnpackWaveFormatEx(static_cast<const uint8_t*>(preset), kWaveFormatExBytes);
    s.aiffBits = std::min<int>(f.wBitsPerSample, 24);
    s.aiffFloat = false;
    return S_OK;
  }
  AiffWriterSetupModel model;
  AiffWriterSetupInit(&model, options, static_cast<int>(format_.nSamplesPerSec));
  const AiffWriterSetupDialog dialog = g_setupDialog.load();
  if (!dialog || dialog(&model) != 1) return 1;
  AiffWriterSetupApply(model, model.rateText.c_str());
  configured_ = true;
  return S_OK;
}

HRESULT CAIFFExport::SetInputFormat(const WAVEFORMATEX* pcm, unsigned flags) {
  if (!pcm) return S_OK;
  format_ = *pcm;
  if ((flags & 2) && !configured_) {
    aiffWriterSettings().aiffFloat = false;
    aiffWriterSettings().aiffBits = pcm->wBitsPerSample == 24 ? 24 : 16;
  }
  return S_OK;
}

HRESULT CAIFFExport::GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX*) {
  if (!info) return S_OK;
  const AiffWriterSettings& s = aiffWriterSettings();
  const unsigned asked = info->options;
  const char* channelText = "Stereo";
  if (format_.nChannels == 1) {
    channelText = "Mono";
  } else if (asked & 2) {
    switch (s.render.channelMode) {
      case 1: channelText = "Left"; break;
      case 2: channelText = "Right"; break;
      case 3: channelText = "Mono"; break;
      case 4: channelText = "L&R"; break;
      default: break;
    }
  }
  if (asked & 4) channelText = "";
  const int bits = s.aiffFloat ? 32 : s.aiffBits;
  std::snprintf(info->description, sizeof info->description, "AIFF %d Bit%s %s", bits,
                s.aiffFloat ? " Float" : "", channelText);
  info->validMask = 97;
  info->pictureLeft = 0;
  info->pictureTop = 0;
  info->pictureWidth = 320;
  info->pictureHeight = 240;
  info->pictureRate = 12.0;
  info->bitrateKbps = static_cast<int32_t>(static_cast<int64_t>(format_.nChannels) *
                                           format_.nSamplesPerSec * bits / 1000);
  return S_OK;
}

bool CAIFFExport::writeHeader(bool final) {
  const int channels = std::max<int>(format_.nChannels, 1);
  const int bytesPerSample = bits_ / 8;
  const int64_t pad = final ? (dataBytes_ & 1) : 0;
  const uint32_t data = static_cast<uint32_t>(std::min<int64_t>(dataBytes_, 0xFFFFFF00ll));
  uint8_t h[76] = {};
  int at = 0;
  auto id = [&](const char* s) {
    std::memcpy(h + at, s, 4);
    at += 4;
  };
  auto u32 = [&](uint32_t v) {
    putBe32(h + at, v);
    at += 4;
  };
  auto u16 = [&](uint32_t v) {
    putBe16(h + at, v);
    at += 2;
  };
  id("FORM");
  u32(static_cast<uint32_t>(data + pad + (float_ ? 106 : 84)));
  id(float_ ? "AIFC" : "AIFF");
  if (float_) {
    id("FVER");
    u32(4);
    u32(0xA2805140u);
  }
  id("COMM");
  u32(float_ ? 28 : 18);
  u16(static_cast<uint32_t>(channels));
  u32(static_cast<uint32_t>(data / static_cast<uint32_t>(channels * bytesPerSample)));
  u16(static_cast<uint32_t>(bits_));
  DoubleToExtended(static_cast<double>(format_.nSamplesPerSec), h + at);
  at += 10;
  if (float_) {
    id("fl32");
    h[at++] = 4;
    id("fl32");
    h[at++] = 0;
  }
  id("SSND");
  u32(data + 8);
  u32(0);
  u32(0);
  headerBytes_ = at;
  return file_.writeAt(h, static_cast<size_t>(at), 0) == at;
}

HRESULT CAIFFExport::Open(const char* fileName, int, int, int, const WAVEFORMATEX* inputFormat,
                          unsigned) {
  if (!fileName || !inputFormat || inputFormat->nChannels == 0) return E_FAIL;
  if (file_.isOpen()) Close(nullptr);
  format_ = *inputFormat;
  const AiffWriterSettings& s = aiffWriterSettings();
  float_ = s.aiffFloat;
  const int b = s.aiffBits;
  bits_ = float_ ? 32 : b <= 8 ? 8 : b <= 16 ? 16 : b <= 24 ? 24 : 32;
  fileName_ = fileName;
  dataBytes_ = 0;
  writeFailed_ = false;
  if (!file_.open(fileName, plat::FileAccess::ReadWrite, plat::FileDisposition::CreateAlways))
    return E_FAIL;
  if (!writeHeader(false)) {
    file_.close();
    std::remove(fileName);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CAIFFExport::WriteAudio(int, int64_t, const void* pcm, int frameCount, int* bytesWritten,
                                void*) {
  if (bytesWritten) *bytesWritten = 0;
  if (!file_.isOpen() || !pcm || frameCount < 0) return E_FAIL;
  const int channels = std::max<int>(format_.nChannels, 1);
  const int64_t samples = static_cast<int64_t>(frameCount) * channels;
  const int outWidth = bits_ / 8;
  const int inBits = format_.wBitsPerSample;
  const bool inFloat = format_.wFormatTag == 3 || (inBits == 32 && format_.wFormatTag != 1);
  // The conversion buffer grows to the largest block and is kept.
  try {
    if (buffer_.size() < static_cast<size_t>(samples) * outWidth)
      buffer_.resize(static_cast<size_t>(samples) * outWidth);
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  uint8_t* const out = buffer_.data();
  const int64_t outBytes = samples * outWidth;
  if (inFloat && inBits == 32) {
    const auto* f = static_cast<const float*>(pcm);
    if (float_) {
      for (int64_t i = 0; i < samples; ++i) {
        uint32_t v;
        std::memcpy(&v, f + i, 4);
        putBe32(out + 4 * i, v);
      }
    } else {
      for (int64_t i = 0; i < samples; ++i) {
        uint8_t* o = out + outWidth * i;
        switch (bits_) {
          case 8: {
            int16_t v;
            FloatToInt16Dithered(&v, f + i, 1, &dither_[0]);
            o[0] = static_cast<uint8_t>(v >> 8);
            break;
          }
          case 16: {
            int16_t v;
            FloatToInt16Dithered(&v, f + i, 1, &dither_[0]);
            putBe16(o, static_cast<uint16_t>(v));
            break;
          }
          case 24: {
            uint8_t p[3];
            FloatToPacked24Dithered(p, f + i, 1, &dither_[0]);
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
            break;
          }
          default: {
            int32_t v;
            FloatToInt32Dithered(&v, f + i, 1, &dither_[0]);
            putBe32(o, static_cast<uint32_t>(v));
            break;
          }
        }
      }
    }
  } else if (inBits == 16 && !float_ && (bits_ == 16 || bits_ == 24)) {
    // The common case: 16-bit input, big-endian 16 or 24 bits out.
    const auto* in = static_cast<const uint8_t*>(pcm);
    if (bits_ == 16) {
      for (int64_t i = 0; i < samples; ++i) {
        out[2 * i] = in[2 * i + 1];
        out[2 * i + 1] = in[2 * i];
      }
    } else {
      for (int64_t i = 0; i < samples; ++i) {
        out[3 * i] = in[2 * i + 1];
        out[3 * i + 1] = in[2 * i];
        out[3 * i + 2] = 0;
      }
    }
  } else {
    // Integer input, left-justified in 32 bits first.
    const auto* in = static_cast<const uint8_t*>(pcm);
    const int inWidth = inBits <= 8 ? 1 : inBits <= 16 ? 2 : inBits <= 24 ? 3 : 4;
    for (int64_t i = 0; i < samples; ++i) {
      const uint8_t* p = in + inWidth * i;
      int32_t v = 0;
      switch (inWidth) {
        case 1: v = static_cast<int32_t>(static_cast<uint32_t>(p[0] ^ 0x80) << 24); break;
        case 2: v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 24); break;
        case 3: v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 24); break;
        default: std::memcpy(&v, p, 4); break;
      }
      uint8_t* o = out + outWidth * i;
      if (float_) {
        const float f = static_cast<float>(v * (1.0 / 2147483648.0));
        uint32_t u;
        std::memcpy(&u, &f, 4);
        putBe32(o, u);
      } else {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int k = 0; k < outWidth; ++k) o[k] = static_cast<uint8_t>(u >> (24 - 8 * k));
      }
    }
  }
  const int64_t n = outBytes;
  if (n && file_.writeAt(out, static_cast<size_t>(n), headerBytes_ + dataBytes_) != n) {
    writeFailed_ = true;
    return E_FAIL;
  }
  dataBytes_ += n;
  if (bytesWritten) {
    const int inWidth = inBits <= 8 ? 1 : inBits <= 16 ? 2 : inBits <= 24 ? 3 : 4;
    *bytesWritten = static_cast<int>(std::min<int64_t>(samples * inWidth, 0x7FFFFFFF));
  }
  return S_OK;
}

HRESULT CAIFFExport::Close(ProjektInfo*) {
  if (!file_.isOpen()) return S_OK;
  bool ok = !writeFailed_;
  // The pad byte, then the (empty) marker and instrument chunks behind the
  // data; the pad is counted only in the form size.
  uint8_t tail[1 + 10 + 28] = {};
  int at = 0;
  if (dataBytes_ & 1) tail[at++] = 0;
  std::memcpy(tail + at, "MARK", 4);
  putBe32(tail + at + 4, 2);
  at += 10;  // marker count 0
  std::memcpy(tail + at, "INST", 4);
  putBe32(tail + at + 4, 20);
  uint8_t* inst = tail + at + 8;
  inst[0] = 60;   // base note
  inst[1] = 0;    // detune
  inst[2] = 0;    // low note
  inst[3] = 127;  // high note
  inst[4] = 1;    // low velocity
  inst[5] = 127;  // high velocity
  at += 28;
  if (ok && file_.writeAt(tail, static_cast<size_t>(at), headerBytes_ + dataBytes_) != at) ok = false;
  if (ok && !writeHeader(true)) ok = false;
  if (!file_.close()) ok = false;
  if (!ok) {
    std::remove(fileName_.c_str());
    return E_FAIL;
  }
  return S_OK;
}

void CAIFFExport::OutputRenamed(const char* target) {
  if (target) fileName_ = target;
}

HRESULT CAIFFExport::ShowResult() {
  if (!fileName_.empty()) shellHook().OpenDocument(fileName_.c_str());
  return S_OK;
}

HRESULT CAIFFExport::SetSettings(const void* blob, unsigned size) {
  if (!blob) return E_POINTER;
  int bits = aiffWriterSettings().aiffBits;
  std::memcpy(&bits, blob, std::min<unsigned>(size, 4));
  aiffWriterSettings().aiffBits = bits;
  configured_ = true;
  return S_OK;
}

HRESULT CAIFFExport::GetSettings(void** blob, int* size) {
  settingsBlob_ = aiffWriterSettings().aiffBits;
  if (blob) *blob = &settingsBlob_;
  if (size) *size = 4;
  return S_OK;
}

HRESULT CAIFFExport::GetRenderOptions(ExportRenderOptions* options) {
  if (!options) return S_OK;
  *options = aiffWriterSettings().render;
  return S_OK;
}

VideoExport2* CreateAIFFExport() { return new (std::nothrow) CAIFFExport(); }

void RegisterAiffFormats() {
  RegisterAudioReaderFactory(ReaderClass::Aiff, [](int, const uint32_t*) { return CreateAIFFReader(); });
  RegisterVideoExportFactory(kExportAiff, &CreateAIFFExport);
}

#include "formats/FlacFile.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/Memory.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "formats/AiffFile.h"
#include "formats/SamplerateQuality.h"

namespace {

constexpr int kFlacBufferMemType = 13;
constexpr int kStateSeekError = FLAC__STREAM_DECODER_SEEK_ERROR;
constexpr int kStateEndOfStream = FLAC__STREAM_DECODER_END_OF_STREAM;
constexpr int kStateAborted = FLAC__STREAM_DECODER_ABORTED;
constexpr int kStateUninitialized = FLAC__STREAM_DECODER_UNINITIALIZED;

std::atomic<FlacEncoderDialog> g_dialog{nullptr};

// Triangular dither of one step of a `bits`-bit target.
int32_t floatToBits(float x, int bits, uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  const double a = (*state >> 8) * (1.0 / 16777216.0);
  *state = *state * 1664525u + 1013904223u;
  const double b = (*state >> 8) * (1.0 / 16777216.0);
  const double scale = static_cast<double>(int64_t{1} << (bits - 1));
  double v = std::floor(static_cast<double>(x) * scale + (a - b) + 0.5);
  const double hi = scale - 1.0, lo = -scale;
  if (!(v >= lo)) v = lo;
  if (v > hi) v = hi;
  return static_cast<int32_t>(v);
}

}  // namespace

// --- Reader --------------------------------------------------------------------------------

CFlacReader::CFlacReader() {
  set_md5_checking(true);
  set_metadata_respond_all();
}

CFlacReader::~CFlacReader() {
  Close();
  if (buffer_) MyGlobalFreeMemPtr(buffer_, bufferBytes_, kFlacBufferMemType);
  buffer_ = nullptr;
}

void CFlacReader::metadata_callback(const ::FLAC__StreamMetadata* m) {
  if (!m || m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  const FLAC__StreamMetadata_StreamInfo& s = m->data.stream_info;
  sampleRate_ = s.sample_rate;
  channels_ = s.channels;
  depth_ = s.bits_per_sample;
  totalSamples_ = s.total_samples;
  maxBlock_ = s.max_blocksize;
}

void CFlacReader::error_callback(::FLAC__StreamDecoderErrorStatus) {}

int CFlacReader::deliveredBytes() const { return depth_ <= 8 ? 1 : depth_ <= 16 ? 2 : 4; }

int32_t CFlacReader::requantise(int32_t x, int a, int b, RequantiseState& s) {
  const int t = a - b;
  const int64_t mask = (int64_t{1} << t) - 1;
  int64_t v = static_cast<int64_t>(x) + s.error - s.half1 + s.half2;
  s.half2 = s.half1;
  s.half1 = s.error / 2;
  const uint32_t next = s.random * 1664525u + 1013904223u;
  int64_t w = v + (next & mask) - (s.random & mask) + (int64_t{1} << (t - 1));
  s.random = next;
  const int64_t hi = (int64_t{1} << (a - 1)) - 1, lo = -(int64_t{1} << (a - 1));
  if (w > hi) {
    w = hi;
    if (v > hi) v = hi;
  }
  if (w < lo) {
    w = lo;
    if (v < lo) v = lo;
  }
  const int64_t q = w & ~mask;
  s.error = static_cast<int32_t>(v - q);
  return static_cast<int32_t>(q >> t);
}

::FLAC__StreamDecoderWriteStatus CFlacReader::write_callback(const ::FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[]) {
  if (!buffer_ || !frame || !depth_ || !channels_) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  const unsigned block = frame->header.blocksize;
  const unsigned channels = frame->header.channels;
  const int frameBits = static_cast<int>(frame->header.bits_per_sample);
  const int depth = static_cast<int>(depth_);
  const int width = deliveredBytes();
  // A frame that does not fit what STREAMINFO promised ends the decode
  // rather than overrunning the buffer.
  if (channels != channels_ || static_cast<uint64_t>(block) * channels * width > bufferBytes_)
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  if (requantise_.size() < channels) requantise_.resize(channels);
  uint8_t* out = buffer_;
  const float floatScale = 1.0f / static_cast<float>(int64_t{1} << (depth - 1));
  for (unsigned i = 0; i < block; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      int32_t v = buffer[c][i];
      if (frameBits > depth)
        v = requantise(v, frameBits, depth, requantise_[c]);
      else if (frameBits < depth)
        v = static_cast<int32_t>(static_cast<uint32_t>(v) << (depth - frameBits));
      if (width == 1) {
        *out++ = static_cast<uint8_t>((v << (8 - depth)) + 128);
      } else if (width == 2) {
        const auto u = static_cast<uint16_t>(static_cast<uint32_t>(v) << (16 - depth));
        *out++ = static_cast<uint8_t>(u);
        *out++ = static_cast<uint8_t>(u >> 8);
      } else {
        const float f = static_cast<float>(v) * floatScale;
        std::memcpy(out, &f, 4);
        out += 4;
      }
    }
  }
  buffered_ = static_cast<int>(out - buffer_);
  readOffset_ = 0;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

HRESULT CFlacReader::Open(const char* fileName, const ReaderOpenOptions*, int, WorkSimpleCallback*) {
  if (!fileName) return E_FAIL;
  Close();
  sampleRate_ = depth_ = channels_ = maxBlock_ = 0;
  totalSamples_ = 0;
  const ::FLAC__StreamDecoderInitStatus status = init(fileName);
  if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    std::fprintf(stderr, "ERROR: initializing decoder: %s\n",
                 FLAC__StreamDecoderInitStatusString[status]);
    return E_FAIL;
  }
  process_until_end_of_metadata();
  position_ = 0;
  // Room for the largest block the stream declares, in the widest delivered
  // form; never less than 64 KiB.
  const uint64_t need = std::max<uint64_t>(
      kFlacMinBufferBytes, static_cast<uint64_t>(std::max<uint32_t>(maxBlock_, 1)) *
                               std::max<uint32_t>(channels_, 1) * 4);
  if (need > 0x7FFFFFFF) {
    finish();
    return E_FAIL;
  }
  if (buffer_ && bufferBytes_ < need) {
    MyGlobalFreeMemPtr(buffer_, bufferBytes_, kFlacBufferMemType);
    buffer_ = nullptr;
  }
  if (!buffer_) {
    buffer_ = static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(need), kFlacBufferMemType));
    bufferBytes_ = buffer_ ? static_cast<unsigned>(need) : 0;
  }
  requantise_.assign(std::max<uint32_t>(channels_, 1), RequantiseState{});
  buffered_ = readOffset_ = 0;
  if (!buffer_) {
    finish();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CFlacReader::Probe(const char* fileName) {
  if (Open(fileName, nullptr, 0, nullptr) != S_OK) return E_FAIL;
  Close();
  return S_OK;
}

HRESULT CFlacReader::Close() {
  if (static_cast<int>(static_cast<::FLAC__StreamDecoderState>(get_state())) != kStateUninitialized)
    finish();
  return S_OK;
}

HRESULT CFlacReader::GetInfo(ReaderInfo* info, unsigned) {
  if (!info) return E_POINTER;
  if (!sampleRate_ || !depth_ || !channels_) return E_FAIL;
  std::memset(info, 0, sizeof *info);
  info->validMask = 0x3B;
  info->formatCode = kFlacReaderFormatCode;
  info->flags = kReaderFlagPcmDirect;
  info->lengthFrames = static_cast<int64_t>(totalSamples_);
  WAVEFORMATEX& p = info->pcmFormat;
  p.wFormatTag = 1;
  p.nChannels = static_cast<uint16_t>(channels_);
  p.nSamplesPerSec = sampleRate_;
  p.wBitsPerSample = static_cast<uint16_t>(depth_ <= 8 ? 8 : 16);
  if (depth_ > 16) {
    p.wFormatTag = 3;
    p.wBitsPerSample = 32;
  }
  p.nBlockAlign = static_cast<uint16_t>(p.wBitsPerSample / 8 * channels_);
  p.nAvgBytesPerSec = p.nBlockAlign * sampleRate_;
  std::snprintf(info->description, sizeof info->description, "%d Hz, %s, %d Bit",
                static_cast<int>(sampleRate_), channels_ == 1 ? "Mono" : "Stereo",
                static_cast<int>(depth_));
  sourceFormat_ = WAVEFORMATEX{};
  sourceFormat_.wFormatTag = 1;
  sourceFormat_.nChannels = static_cast<uint16_t>(channels_);
  sourceFormat_.nSamplesPerSec = sampleRate_;
  sourceFormat_.wBitsPerSample = static_cast<uint16_t>(depth_);
  sourceFormat_.nBlockAlign = static_cast<uint16_t>(depth_ / 8 * channels_);
  sourceFormat_.nAvgBytesPerSec = sourceFormat_.nBlockAlign * sampleRate_;
  info->privateKind = kReaderPrivateWaveFormat;
  info->privateSize = kWaveFormatExBytes;
  info->privateData = &sourceFormat_;
  return S_OK;
}

HRESULT CFlacReader::Read(int64_t framePosition, void* buffer, int* byteCount, int) {
  if (!buffer_ || !byteCount || !buffer) return E_FAIL;
  std::lock_guard<std::mutex> hold(lock_);
  if (framePosition != position_) {
    buffered_ = readOffset_ = 0;
    if (static_cast<int>(static_cast<::FLAC__StreamDecoderState>(get_state())) == kStateSeekError)
      flush();
    ++seeks_;
    seek_absolute(static_cast<FLAC__uint64>(std::max<int64_t>(framePosition, 0)));
    position_ = framePosition;
  }
  int wanted = std::max(*byteCount, 0);
  int delivered = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  for (int pass = 0; wanted > 0 && pass < 1000; ++pass) {
    const int n = std::min(buffered_, wanted);
    if (n > 0) {
      std::memcpy(out + delivered, buffer_ + readOffset_, static_cast<size_t>(n));
      delivered += n;
      wanted -= n;
      readOffset_ += n;
      buffered_ -= n;
      if (buffered_ == 0) readOffset_ = 0;
    }
    if (wanted <= 0) break;
    const int state = static_cast<int>(static_cast<::FLAC__StreamDecoderState>(get_state()));
    if (state == kStateEndOfStream || state == kStateAborted || !process_single()) break;
  }
  *byteCount = delivered;
  const int frameBytes = static_cast<int>(channels_) * deliveredBytes();
  if (frameBytes > 0) position_ += delivered / frameBytes;
  return delivered > 0 ? S_OK : E_FAIL;
}

AudioReader2* NewFlacReader() { return new (std::nothrow) CFlacReader(); }

// --- Encoder -------------------------------------------------------------------------------

int CFlacEncoder::BeginEncoding(const char* fileName, const void* reserved, const void* settings,
                                const WAVEFORMATEX* source) {
  if (!fileName || !reserved || !settings || !source) return 0;
  finishedCleanly_ = true;
  const auto* s = static_cast<const FlacEncoderSettings*>(settings);
  source_ = *source;
  targetBits_ = s->bits;
  set_channels(source->nChannels);
  set_bits_per_sample(static_cast<uint32_t>(targetBits_));
  set_sample_rate(source->nSamplesPerSec);
  set_total_samples_estimate(0);
  set_compression_level(static_cast<uint32_t>(s->compressionLevel));
  const ::FLAC__StreamEncoderInitStatus status = init(fileName);
  if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    char line[96];
    std::snprintf(line, sizeof line, "CFlacEncoder::BeginEncoding FailureCode %d",
                  static_cast<int>(status));
    shellHook().WriteLogEntry(line, true, nullptr, nullptr);
    return 0;
  }
  return 1;
}

void CFlacEncoder::FinishEncoding() {
  // finish() answers true for a stream already in an error state, so the
  // state before it counts too.
  const auto state = static_cast<::FLAC__StreamEncoderState>(get_state());
  const bool usable = state == FLAC__STREAM_ENCODER_OK || state == FLAC__STREAM_ENCODER_UNINITIALIZED;
  finishedCleanly_ = finish() && usable;
}

int CFlacEncoder::EncodeBlock(const void* pcm, unsigned count) {
  if (!pcm || count == 0 || source_.nChannels == 0) return 0;
  std::vector<FLAC__int32> samples;
  try {
    samples.resize(count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int target = targetBits_;
  if (target < 4 || target > 32) return 0;
  const int srcBits = source_.wBitsPerSample;
  auto shifted = [target](int32_t v, int from) {
    return target >= from ? static_cast<int32_t>(static_cast<uint32_t>(v) << (target - from))
                          : v >> (from - target);
  };
  if (srcBits == 16) {
    const auto* in = static_cast<const int16_t*>(pcm);
    for (unsigned i = 0; i < count; ++i) samples[i] = shifted(in[i], 16);
  } else if (srcBits == 32) {
    // Float input, dithered to the target's depth (a 32-bit target gets
    // the full 32-bit scale).
    const auto* in = static_cast<const float*>(pcm);
    for (unsigned i = 0; i < count; ++i) samples[i] = floatToBits(in[i], target, &dither_);
  } else if (srcBits == 8) {
    const auto* in = static_cast<const uint8_t*>(pcm);
    for (unsigned i = 0; i < count; ++i) samples[i] = shifted(in[i] - 128, 8);
  } else if (srcBits == 24) {
    const auto* in = static_cast<const uint8_t*>(pcm);
    for (unsigned i = 0; i < count; ++i) {
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(in[3 * i]) << 8 |
                                             static_cast<uint32_t>(in[3 * i + 1]) << 16 |
                                             static_cast<uint32_t>(in[3 * i + 2]) << 24) >> 8;
      samples[i] = shifted(v, 24);
    }
  } else {
    return 0;
  }
  return process_interleaved(samples.data(), count / source_.nChannels) ? 1 : 0;
}

// --- Exporter ------------------------------------------------------------------------------

CFlacExport::CFlacExport() {
  compressionLevel_ = GetIniInt("FlacExport", "Quality", 4);
  bits_ = GetIniInt("FlacExport", "Bits", 16);
}

CFlacExport::~CFlacExport() {
  WriteIniInt("FlacExport", "Quality", compressionLevel_);
  WriteIniInt("FlacExport", "Bits", bits_);
  delete encoder_;
}

bool CFlacExport::makeEncoder() {
  if (!encoder_) encoder_ = new (std::nothrow) CFlacEncoder();
  return encoder_ != nullptr;
}

HRESULT CFlacExport::Setup(const void* preset, int checkOnly, unsigned options) {
  if (checkOnly) return S_OK;
  if (preset) {
    const WAVEFORMATEX f = UnpackWaveFormatEx(static_cast<const uint8_t*>(preset), kWaveFormatExBytes);
    bits_ = std::min<int>(f.wBitsPerSample, 24);
    return S_OK;
  }
  if (!makeEncoder()) return S_OK;
  settings_.channels = channels_;
  settings_.compressionLevel = compressionLevel_;
  settings_.bits = bits_;
  settings_.sampleRate = sampleRate_;
  settings_.dialogOptions = options;
  ShowFlacEncoderDialog(nullptr, &settings_);
  compressionLevel_ = settings_.compressionLevel;
  channels_ = settings_.channels;
  bits_ = settings_.bits;
  sampleRate_ = settings_.sampleRate;
  configured_ = true;
  return S_OK;
}

HRESULT CFlacExport::SetInputFormat(const WAVEFORMATEX* pcm, unsigned flags) {
  if (!pcm) return S_OK;
  if (!configured_) sampleRate_ = static_cast<int32_t>(pcm->nSamplesPerSec);
  if (flags & 8) bits_ = pcm->wBitsPerSample;
  return S_OK;
}

HRESULT CFlacExport::GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX*) {
  if (!info) return S_OK;
  std::snprintf(info->description, sizeof info->description, "FLAC  %d Bit  %s ", bits_,
                channels_ < 2 ? "Mono" : "Stereo");
  info->validMask = 0x61;
  info->formatFlags = 0;
  info->options = 0;
  info->pictureLeft = 0;
  info->pictureTop = 0;
  info->pictureWidth = 320;
  info->pictureHeight = 240;
  info->pictureRate = 12.0;
  info->bitrateKbps = 1441;
  return S_OK;
}

HRESULT CFlacExport::Open(const char* fileName, int, int, int, const WAVEFORMATEX* inputFormat,
                          unsigned) {
  if (!inputFormat) return E_FAIL;
  if (!makeEncoder()) {
    shellHook().WriteLogEntry("FlacEncoder creation failed", true, nullptr, nullptr);
    return E_FAIL;
  }
  settings_.compressionLevel = compressionLevel_;
  settings_.bits = bits_;
  settings_.channels = inputFormat->nChannels;
  settings_.sampleRate = static_cast<int32_t>(inputFormat->nSamplesPerSec);
  const uint8_t reserved[kEncoderReservedBytes] = {};
  if (encoder_->BeginEncoding(fileName, reserved, &settings_, inputFormat) == 1) return S_OK;
  shellHook().WriteLogEntry("FlacBeginEncoding failed", true, nullptr, nullptr);
  return E_FAIL;
}

HRESULT CFlacExport::WriteAudio(int, int64_t, const void* pcm, int frameCount, int* bytesWritten,
                                void*) {
  if (bytesWritten) *bytesWritten = 0;
  if (!encoder_) return S_OK;
  if (frameCount <= 0) return S_OK;
  const WAVEFORMATEX& src = encoder_->SourceFormat();
  const unsigned count = static_cast<unsigned>(frameCount) * src.nChannels;
  // A refused block is a failed write, not a silent success.
  if (!encoder_->EncodeBlock(pcm, count)) return E_FAIL;
  if (bytesWritten) *bytesWritten = static_cast<int>(count * (src.wBitsPerSample == 32 ? 4u : 2u));
  return S_OK;
}

HRESULT CFlacExport::Close(ProjektInfo*) {
  if (!encoder_) return S_OK;
  encoder_->FinishEncoding();
  if (encoder_->FinishedCleanly()) return S_OK;
  // An incomplete file is a failed export. The library keeps a failed
  // stream from beginning again: the next Open makes a new encoder.
  delete encoder_;
  encoder_ = nullptr;
  return E_FAIL;
}

HRESULT CFlacExport::WriteStreamSample(int, int, int32_t, const void*, int, int) { return E_NOTIMPL; }
HRESULT CFlacExport::ShowResult() { return S_OK; }
HRESULT CFlacExport::SetTag(const char*, const char*) { return E_NOTIMPL; }

HRESULT CFlacExport::SetSettings(const void* blob, unsigned size) {
  if (!blob) return E_POINTER;
  FlacExportSettings s{};
  std::memcpy(&s, blob, std::min<unsigned>(size, sizeof s));
  compressionLevel_ = s.compressionLevel;
  channels_ = s.channels;
  bits_ = s.bits;
  sampleRate_ = s.sampleRate;
  settings_.channelMode = s.channelMode;
  settings_.qualityFlags = s.qualityFlags;
  configured_ = true;
  return S_OK;
}

HRESULT CFlacExport::GetSettings(void** blob, int* size) {
  if (blob) {
    exportSettings_ = FlacExportSettings{compressionLevel_, channels_, bits_, sampleRate_,
                                         settings_.channelMode, settings_.qualityFlags};
    *blob = &exportSettings_;
  }
  if (size) *size = sizeof(FlacExportSettings);
  return S_OK;
}

HRESULT CFlacExport::GetRenderOptions(ExportRenderOptions* options) {
  if (!options) return S_OK;
  options->channelMode = settings_.channelMode;
  options->sampleRate = sampleRate_;
  options->reserved = settings_.reserved2;
  options->renderFlags = settings_.qualityFlags;
  return S_OK;
}

VideoExport2* CreateFlacExport() { return new (std::nothrow) CFlacExport(); }

// --- Dialog logic -------------------------------------------------------------------------

void FlacDialogInit(FlacDialogModel* m, FlacEncoderSettings* s) {
  if (!m || !s) return;
  m->settings = s;
  s->channelMode = 0;
  s->reserved1 = 0;
  s->qualityFlags = 0;
  m->sliderPosition = std::clamp<int>(s->compressionLevel, 0, 8);
  m->bitsRadio = s->bits;
  m->showFormatControls = (s->dialogOptions & 0x10000000u) != 0;
  m->channelRadio = s->channelMode;
  s->channels = s->channelMode == 0 ? 2 : 1;
  m->rateText = std::to_string(s->sampleRate) + " Hz";
}

void FlacDialogOk(const FlacDialogModel& m, const char* comboText) {
  FlacEncoderSettings* s = m.settings;
  if (!s) return;
  if (m.bitsRadio == 16 || m.bitsRadio == 24 || m.bitsRadio == 32) s->bits = m.bitsRadio;
  if (m.channelRadio >= 0 && m.channelRadio <= 4) s->channelMode = m.channelRadio;
  s->channels = s->channelMode == 0 ? 2 : 1;
  const int rate = comboText ? std::atoi(comboText) : 0;
  if (rate > 0) s->sampleRate = rate;
  s->compressionLevel = std::clamp(m.sliderPosition, 0, 8);
}

void FlacDialogQualityButton(FlacDialogModel* m) {
  if (!m || !m->settings) return;
  uint32_t flags = 0;
  if (RunQualityButton(&flags)) m->settings->qualityFlags = flags;
}

void SetFlacEncoderDialog(FlacEncoderDialog dialog) { g_dialog.store(dialog); }
FlacEncoderDialog GetFlacEncoderDialog() { return g_dialog.load(); }

int ShowFlacEncoderDialog(void*, FlacEncoderSettings* settings) {
  if (!settings) return 0;
  FlacDialogModel model;
  FlacDialogInit(&model, settings);
  const FlacEncoderDialog dialog = g_dialog.load();
  if (dialog && dialog(&model) == 1) FlacDialogOk(model, model.rateText.c_str());
  return 1;
}

void RegisterFlacFormats() {
  RegisterAudioReaderFactory(ReaderClass::Flac, [](int, const uint32_t*) { return NewFlacReader(); });
  RegisterVideoExportFactory(kExportFlac, &CreateFlacExport);
}

#include "formats/Mp3Reader.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "platform/media/Mp3Codec.h"
#include "video/Id3Services.h"

std::mutex Mp3DecoderLock;
std::atomic<bool> ManagerLoadInProgress{false};

namespace {

constexpr int kProbeBytes = 512 * 1024;
constexpr int64_t kMaxSpanBytes = 0x1000000;

// The scan in progress (under Mp3DecoderLock).
struct ScanState {
  FILE* file = nullptr;
  WorkSimpleCallback* progress = nullptr;
  int64_t start = 0, end = 0, position = 0;
  bool stopped = false;
} g_scan;
std::atomic<int> g_scans{0};

int64_t fileSizeOf(FILE* f) {
  struct stat st{};
  return fstat(fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace

int ProbeMp3File(const char* fileName, int64_t* lengthFrames, WAVEFORMATEX* pcm, int* kbps) {
  if (!fileName) return 0;
  FILE* f = std::fopen(fileName, "rb");
  if (!f) return 0;
  const int64_t size = fileSizeOf(f);
  const int want = static_cast<int>(std::min<int64_t>(std::max<int64_t>(size, 0), kProbeBytes));
  std::vector<uint8_t> b(static_cast<size_t>(want));
  const bool read = want > 0 && std::fread(b.data(), 1, b.size(), f) == b.size();
  std::fclose(f);
  if (!read) return 0;
  for (int i = 0; i < want - 4; ++i) {
    const uint8_t* h = b.data() + i;
    if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) continue;
    const int vl = h[1] & 0x0E;
    if (vl != 2 && vl != 4 && vl != 6 && vl != 10 && vl != 12 && vl != 14) continue;
    if ((h[2] >> 4) == 0 || (h[2] >> 4) == 15 || ((h[2] >> 2) & 3) == 3) continue;
    plat::MpegFrameHeader fh;
    if (!plat::ParseMpegFrameHeader(h, &fh)) continue;
    if (kbps) *kbps = fh.bitrateKbps;
    if (pcm) {
      *pcm = WAVEFORMATEX{};
      pcm->wFormatTag = 1;
      pcm->nChannels = static_cast<uint16_t>(fh.channels);
      pcm->nSamplesPerSec = static_cast<uint32_t>(fh.rate);
      pcm->wBitsPerSample = 16;
      pcm->nBlockAlign = static_cast<uint16_t>(fh.channels * 2);
      pcm->nAvgBytesPerSec = pcm->nBlockAlign * pcm->nSamplesPerSec;
    }
    if (lengthFrames)
      *lengthFrames = (size - i) * 8 / (static_cast<int64_t>(fh.bitrateKbps) * 1000) * fh.rate;
    return 1;
  }
  return 0;
}

int Mp3ReadCallback(void* dst, int length) {
  if (!g_scan.file || !dst || length <= 0 || g_scan.stopped) return 0;
  const int64_t left = g_scan.end - g_scan.position;
  const int want = static_cast<int>(std::min<int64_t>(length, std::max<int64_t>(left, 0)));
  if (want == 0) return 0;
  if (g_scan.progress && g_scan.progress->Step(g_scan.position - g_scan.start) == E_FAIL) {
    g_scan.stopped = true;
    return 0;
  }
  const size_t got = std::fread(dst, 1, static_cast<size_t>(want), g_scan.file);
  g_scan.position += static_cast<int64_t>(got);
  return static_cast<int>(got);
}

CMP3Reader::~CMP3Reader() { Close(); }

int CMP3Reader::ScanCount() { return g_scans.load(); }

HRESULT CMP3Reader::Probe(const char* fileName) {
  if (!ProbeMp3File(fileName, &estimatedLength_, &pcmFormat_, &kbps_)) return 1;
  const int ms = ReadId3LengthMs(fileName);
  if (ms > 0 && pcmFormat_.nSamplesPerSec > 0)
    estimatedLength_ = static_cast<int64_t>(pcmFormat_.nSamplesPerSec) * ms / 1000;
  if (infoOnly_) return 0;
  const int limit = pcmFormat_.nChannels == 1 ? 56 : 80;
  if (kbps_ > limit) return 0;
  if (ManagerLoadInProgress.load() && kbps_ > 32) return 0;
  return 1;
}

HRESULT CMP3Reader::Open(const char* fileName, const ReaderOpenOptions* options, int,
                         WorkSimpleCallback* progress) {
  if (open_ || file_ || !fileName) return E_FAIL;
  fileName_ = fileName;
  file_ = std::fopen(fileName, "rb");
  if (!file_) return E_FAIL;
  fileSize_ = fileSizeOf(file_);
  table_.clear();
  if (options && options->kind == kReaderOpenReopenData && options->data) {
    const uint32_t n = options->value / 4;
    const auto* t = static_cast<const uint32_t*>(options->data);
    table_.assign(t, t + n);
    // A table that does not fit this file is not used.
    for (size_t i = 0; i < table_.size(); ++i)
      if (table_[i] >= fileSize_ || (i && table_[i] <= table_[i - 1])) {
        table_.clear();
        break;
      }
  }
  if (table_.empty()) {
    if (progress) progress->Begin(LoadTextById(33741, "Prüfe MP3 Datei..."), 0, fileSize_, 0);
    bool stopped;
    {
      std::lock_guard<std::mutex> lock(Mp3DecoderLock);
      g_scan = ScanState{file_, progress, 0, fileSize_, 0, false};
      ++g_scans;
      std::fseek(file_, 0, SEEK_SET);
      uint32_t* t = nullptr;
      const int n = plat::Mp3CreateFrameTable(&Mp3ReadCallback, &t, this);
      if (t && n > 0) table_.assign(t, t + n);
      plat::Mp3FreeFrameTable(t);
      stopped = g_scan.stopped;
      g_scan = ScanState{};
    }
    if (progress) progress->End();
    if (stopped) {
      Close();
      return E_FAIL;
    }
  }
  frameCount_ = static_cast<int>(table_.size());
  if (frameCount_ <= 2) {
    Close();
    return E_FAIL;
  }
  const int64_t firstEnd = frameCount_ >= 9 ? table_[8] : table_[static_cast<size_t>(frameCount_ - 1)];
  const int64_t bytes = std::min<int64_t>(firstEnd - table_[0], 1 << 20);
  std::vector<uint8_t> first(static_cast<size_t>(std::max<int64_t>(bytes, 0)));
  if (first.empty() || fseeko(file_, table_[0], SEEK_SET) != 0 ||
      std::fread(first.data(), 1, first.size(), file_) != first.size()) {
    Close();
    return E_FAIL;
  }
  plat::Mp3PcmFormat f;
  {
    std::lock_guard<std::mutex> lock(Mp3DecoderLock);
    if (!plat::Mp3GetAudioFormat(first.data(), static_cast<int>(first.size()), &f)) f = {};
    frameSize_ = plat::Mp3GetFrameSize(first.data(), static_cast<int>(first.size()));
  }
  if (frameSize_ == 0 || f.channels == 0) {
    Close();
    return E_FAIL;
  }
  pcmFormat_ = WAVEFORMATEX{};
  pcmFormat_.wFormatTag = 1;
  pcmFormat_.nChannels = static_cast<uint16_t>(f.channels);
  pcmFormat_.nSamplesPerSec = static_cast<uint32_t>(f.rate);
  pcmFormat_.wBitsPerSample = 16;
  pcmFormat_.nBlockAlign = static_cast<uint16_t>(f.channels * 2);
  pcmFormat_.nAvgBytesPerSec = pcmFormat_.nBlockAlign * pcmFormat_.nSamplesPerSec;
  ProbeMp3File(fileName, nullptr, nullptr, &kbps_);
  blockValidFrom_ = blockValidTo_ = -1;
  open_ = true;
  return S_OK;
}

HRESULT CMP3Reader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  table_.clear();
  table_.shrink_to_fit();
  readBuffer_.clear();
  readBuffer_.shrink_to_fit();
  decodeBuffer_.clear();
  decodeBuffer_.shrink_to_fit();
  blockValidFrom_ = blockValidTo_ = -1;
  frameCount_ = 0;
  frameSize_ = 0;
  fileSize_ = 0;
  open_ = false;
  pcmFormat_ = WAVEFORMATEX{};
  kbps_ = 0;
  estimatedLength_ = 0;
  fileName_.clear();
  return S_OK;
}

HRESULT CMP3Reader::GetInfo(ReaderInfo* info, unsigned) {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  info->formatCode = surround_ ? 11 : 1;
  info->bitrateKbps = kbps_;
  info->pcmFormat = pcmFormat_;
  if (open_ && pcmFormat_.nBlockAlign) {
    info->validMask = 0xFB;
    info->lengthFrames =
        static_cast<int64_t>(frameSize_) * frameCount_ / pcmFormat_.nBlockAlign;
    info->privateKind = kReaderPrivateFrameTable;
    info->privateSize = static_cast<uint32_t>(frameCount_) * 4;
    info->privateData = table_.data();
  } else {
    info->validMask = 0xB3;
    info->lengthFrames = estimatedLength_;
  }
  std::snprintf(info->description, sizeof info->description, "%d Hz, %s, %d kBit/s",
                static_cast<int>(pcmFormat_.nSamplesPerSec),
                surround_ ? "6 ch" : pcmFormat_.nChannels == 1 ? "Mono" : "Stereo", kbps_);
  return S_OK;
}

bool CMP3Reader::ensure(std::vector<uint8_t>* b, size_t bytes) {
  if (b->size() >= bytes) return true;
  try {
    b->assign(bytes, 0);
  } catch (...) {
    b->clear();
    return false;
  }
  return true;
}

HRESULT CMP3Reader::Read(int64_t position, void* buffer, int* byteCount, int) {
  std::lock_guard<std::mutex> lock(Mp3DecoderLock);
  if (!open_ || !file_ || !buffer || !byteCount || *byteCount <= 0 || frameSize_ == 0 ||
      position < 0)
    return E_FAIL;
  const int align = pcmFormat_.nBlockAlign;
  const int64_t bytePos = position * align;
  int64_t g = std::max<int64_t>(bytePos / frameSize_ - 6, 0);
  if (g >= frameCount_) return E_FAIL;
  const int64_t want = *byteCount;
  // Inside the block the last call decoded: a copy.
  if (blockValidFrom_ >= 0 && bytePos >= blockValidFrom_ && bytePos + want <= blockValidTo_) {
    std::memcpy(buffer, decodeBuffer_.data() + (bytePos - blockBufferStart_),
                static_cast<size_t>(want));
    return S_OK;
  }
  int64_t k = std::max<int64_t>(want / frameSize_ + 10, 16);
  if (g + k >= frameCount_) k = frameCount_ - g;  // the last frame runs to the end of the file
  const int64_t spanEnd = g + k < frameCount_ ? table_[static_cast<size_t>(g + k)] : fileSize_;
  const int64_t span = spanEnd - table_[static_cast<size_t>(g)];
  if (span > kMaxSpanBytes || span <= 0) {
    std::memset(buffer, 0, static_cast<size_t>(want));
    char text[160];
    std::snprintf(text, sizeof text, "MP3 reader: implausible span of %lld bytes at frame %lld",
                  static_cast<long long>(span), static_cast<long long>(g));
    shellHook().WriteLogEntry(text, false, nullptr, nullptr);
    return S_OK;
  }
  if (!ensure(&readBuffer_, static_cast<size_t>(span))) return E_FAIL;
  std::memset(readBuffer_.data(), 0, static_cast<size_t>(span));
  if (fseeko(file_, table_[static_cast<size_t>(g)], SEEK_SET) != 0) return E_FAIL;
  const size_t got = std::fread(readBuffer_.data(), 1, static_cast<size_t>(span), file_);
  const size_t outBytes = static_cast<size_t>(k) * static_cast<size_t>(frameSize_) * 2;
  if (!ensure(&decodeBuffer_, outBytes)) return E_FAIL;
  ++decodeCalls_;
  const int d = plat::Mp3DecompressData(decodeBuffer_.data(), static_cast<int>(outBytes),
                                        readBuffer_.data(), static_cast<int>(got),
                                        static_cast<int>(k));
  std::memset(buffer, 0, static_cast<size_t>(want));
  blockBufferStart_ = g * frameSize_;
  const int64_t o = bytePos - blockBufferStart_;
  const int64_t have = static_cast<int64_t>(d) * frameSize_ - o;
  if (have > 0) {
    std::memcpy(buffer, decodeBuffer_.data() + o, static_cast<size_t>(std::min(have, want)));
    blockValidFrom_ = bytePos;
    blockValidTo_ = bytePos + have;
  } else {
    blockValidFrom_ = blockValidTo_ = -1;
  }
  if (have < want) *byteCount = static_cast<int>(std::max<int64_t>(have, 0));
  return S_OK;
}

AudioReader2* NewMP3Reader(int infoOnly) {
  try {
    return new CMP3Reader(infoOnly);
  } catch (...) {
    return nullptr;
  }
}

void RegisterMp3Reader() {
  RegisterAudioReaderFactory(ReaderClass::Mp3,
                             [](int infoOnly, const uint32_t*) { return NewMP3Reader(infoOnly); });
}

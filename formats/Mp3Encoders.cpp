#include "formats/Mp3Encoders.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/ShellHooks.h"
#include "video/Id3v2Tags.h"
#include "platform/media/BladeEncoder.h"
#include "platform/media/Mp3Codec.h"

// --- Base --------------------------------------------------------------------------------

int CMP3Encoder::BeginEncoding(const char* name, const void* reserved, const void*,
                               const WAVEFORMATEX* source) {
  if (name && reserved && source) {
    std::snprintf(fileName, sizeof fileName, "%s", name);
    sourceRate = source->nSamplesPerSec;
    sourceBits = static_cast<int16_t>(source->wBitsPerSample);
    sourceChannels = static_cast<int16_t>(source->nChannels);
    return 1;
  }
  fileName[0] = 0;
  sourceRate = 44100;
  sourceBits = 16;
  sourceChannels = 2;
  return 0;
}

int CMP3Encoder::EncodeBlock(const void*, unsigned) { return 1; }

// --- Output formats of the built-in encoder -------------------------------------------

namespace {

struct FHFormat {
  int rate, channels, kbps;
};
constexpr FHFormat FHFormatTable[49] = {
    {11025, 1, 8},   {11025, 1, 16},  {11025, 1, 18},  {11025, 1, 20},  {11025, 2, 20},
    {11025, 2, 24},  {22050, 1, 24},  {11025, 2, 32},  {22050, 1, 32},  {22050, 1, 40},
    {22050, 2, 40},  {22050, 1, 48},  {22050, 2, 48},  {44100, 1, 48},  {22050, 1, 56},
    {22050, 2, 56},  {44100, 1, 56},  {22050, 2, 64},  {44100, 1, 64},  {22050, 2, 80},
    {44100, 1, 80},  {44100, 1, 96},  {44100, 2, 96},  {44100, 1, 112}, {44100, 2, 112},
    {32000, 1, 96},  {32000, 2, 96},  {32000, 1, 112}, {32000, 2, 112}, {32000, 1, 128},
    {32000, 2, 128}, {32000, 1, 160}, {32000, 2, 160}, {44100, 1, 128}, {44100, 2, 128},
    {44100, 2, 160}, {44100, 2, 192}, {44100, 2, 224}, {44100, 2, 256}, {44100, 2, 320},
    {48000, 1, 96},  {48000, 2, 96},  {48000, 1, 128}, {48000, 2, 128}, {48000, 2, 160},
    {48000, 2, 192}, {48000, 2, 224}, {48000, 2, 256}, {48000, 2, 320}};

}  // namespace

FHEncoderSettings* ResetFHEncoderSettings(FHEncoderSettings* s) {
  if (!s) return nullptr;
  *s = FHEncoderSettings{192000, 44100, 2, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0};
  return s;
}

int GetFHFormatCount() { return 49; }

int GetFHFormat(int i, int* rate, int* channels, int* bitrate) {
  if (i < 0 || i >= 49 || !rate || !channels || !bitrate) return 0;
  *rate = FHFormatTable[i].rate;
  *channels = FHFormatTable[i].channels;
  *bitrate = FHFormatTable[i].kbps * 1000;
  return 1;
}

void ApplyFHFormat(int i, FHEncoderSettings* s) {
  if (i < 0 || i >= 49 || !s) return;
  s->bitrate = FHFormatTable[i].kbps * 1000;
  s->sampleRate = FHFormatTable[i].rate;
  s->channels = FHFormatTable[i].channels;
}

int GetFHFormatBitrate(int i) { return i < 0 || i >= 49 ? 0 : FHFormatTable[i].kbps * 1000; }

int SnapToFHFormat(int b, FHEncoderSettings* s) {
  if (!s) return 0;
  int row = -1;
  if (s->channels != 0) {
    int exact = -1, firstRate = -1;
    for (int i = 0; i < 49; ++i) {
      if (GetFHFormatBitrate(i) != b) continue;
      if (firstRate < 0) firstRate = i;
      if (FHFormatTable[i].channels == s->channels && FHFormatTable[i].rate == s->sampleRate)
        exact = i;
    }
    row = exact >= 0 ? exact : firstRate;
  } else {
    for (int i = 0; i < 49 && row < 0; ++i)
      if (GetFHFormatBitrate(i) == b && FHFormatTable[i].rate == s->sampleRate) row = i;
  }
  if (row >= 0)
    ApplyFHFormat(row, s);
  else
    s->bitrate = b;
  return 0;
}

// --- The options dialog's logic ---------------------------------------------------------

namespace {
FHOptionsDialogHook g_fhDialogHook = nullptr;
constexpr int kRateList[5] = {11025, 22050, 32000, 44100, 48000};
}  // namespace

void SetFHOptionsDialogHook(FHOptionsDialogHook hook) { g_fhDialogHook = hook; }
FHOptionsDialogHook GetFHOptionsDialogHook() { return g_fhDialogHook; }

CFHOptionsDlg::CFHOptionsDlg(FHEncoderSettings* s, bool id3, bool rateList)
    : settings(s), showId3Button(id3), hasRateList(rateList) {}

void CFHOptionsDlg::OnInitDialog() {
  FHEncoderSettings& s = *settings;
  formatItems.clear();
  formatRows.clear();
  formatSelected = -1;
  for (int i = 0; i < 49; ++i) {
    if (FHFormatTable[i].rate != s.sampleRate) continue;
    char text[40];
    std::snprintf(text, sizeof text, "%d kBit, %s", FHFormatTable[i].kbps,
                  FHFormatTable[i].channels == 2 ? "stereo" : "mono");
    formatItems.push_back(text);
    formatRows.push_back(i);
    if (formatSelected < 0 && FHFormatTable[i].channels == s.channels &&
        FHFormatTable[i].kbps * 1000 == s.bitrate)
      formatSelected = static_cast<int>(formatItems.size()) - 1;
  }
  if (formatSelected < 0 && !formatItems.empty()) formatSelected = 0;
  chosenRow = formatSelected >= 0 ? formatRows[static_cast<size_t>(formatSelected)] : -1;
  rateItems.clear();
  if (hasRateList) {
    for (int r : kRateList) rateItems.push_back(std::to_string(r) + " Hz");
    rateSelected = 2;
    for (int k = 0; k < 5; ++k)
      if (kRateList[k] == s.sampleRate && k != 2) rateSelected = k;
  }
  quality = s.quality;
  padding = s.paddingMode;
  intensity = s.allowIntensityStereo;
  midSide = s.allowMidSideStereo;
  monoMixdown = s.allowMonoMixdown;
  crc = s.useCrc;
  markPrivate = s.markPrivate;
  markCopyright = s.markCopyright;
  markOriginal = s.markOriginal;
  vbr = s.useVbr;
  vbrQuality = std::clamp(s.vbrQuality, 1, 100);
  vbrControlsEnabled = vbr;
}

void CFHOptionsDlg::OnVbrClicked(bool checked) {
  vbr = checked;
  vbrControlsEnabled = checked;
}

void CFHOptionsDlg::OnFormatSelected(int k) {
  if (k < 0 || k >= static_cast<int>(formatRows.size())) return;
  formatSelected = k;
  chosenRow = formatRows[static_cast<size_t>(k)];
}

void CFHOptionsDlg::OnRateSelected(int k) {
  if (k < 0 || k >= 5) return;
  settings->sampleRate = kRateList[k];
  OnInitDialog();
}

void CFHOptionsDlg::OnReset() {
  chosenRow = -1;
  ResetFHEncoderSettings(settings);
  OnInitDialog();
}

void CFHOptionsDlg::OnId3Editor() {
  // The project's tag dialog comes with the GUI; nothing to open here.
  (void)GetActiveProject();
}

void CFHOptionsDlg::OnOK() {
  FHEncoderSettings& s = *settings;
  ApplyFHFormat(chosenRow, &s);
  s.quality = quality;
  s.paddingMode = padding;
  s.allowIntensityStereo = intensity;
  s.allowMidSideStereo = midSide;
  s.allowMonoMixdown = monoMixdown;
  s.useCrc = crc;
  s.useVbr = vbr;
  s.vbrQuality = vbrQuality;
  s.markPrivate = markPrivate;
  s.markCopyright = markCopyright;
  s.markOriginal = markOriginal;
}

int ShowFHOptionsDialog(void*, FHEncoderSettings* s, int showId3Button) {
  if (!s) return 1;
  CFHOptionsDlg dlg(s, showId3Button != 0);
  dlg.OnInitDialog();
  const bool ok = g_fhDialogHook && g_fhDialogHook(dlg);
  if (ok)
    dlg.OnOK();
  else
    dlg.OnCancel();
  return 1;
}

// --- The built-in encoder -----------------------------------------------------------------

CFHMP3Encoder::~CFHMP3Encoder() { FinishEncoding(); }

void CFHMP3Encoder::release() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (handle_) plat::L3EncFree(handle_);
  handle_ = nullptr;
  if (buffer_) MyGlobalFreeMemPtr(buffer_, kFHOutputBufferBytes, kFHOutputBufferMemType);
  buffer_ = nullptr;
}

int CFHMP3Encoder::BeginEncoding(const char* name, const void* reserved, const void* settings,
                                 const WAVEFORMATEX* source) {
  release();
  if (!CMP3Encoder::BeginEncoding(name, reserved, settings, source) || !settings) return 0;
  const auto& s = *static_cast<const FHEncoderSettings*>(settings);
  FILE* f = std::fopen(fileName, "wb");
  if (!f) return 0;
  std::fclose(f);
  {
    // The empty tag that the export driver fills in place later.
    ID3V2Tags tags(fileName);
    tags.SetTitle("");
    tags.SetArtist("");
    tags.SetAlbum("");
    tags.SetTrack("0");
    tags.SetYear("");
    tags.SetComment("");
    tags.Save();
  }
  file_ = std::fopen(fileName, "r+b");
  if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) return 0;
  audioStart_ = std::ftell(file_);
  buffer_ = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kFHOutputBufferBytes, kFHOutputBufferMemType));
  if (!buffer_) return 0;
  if (sourceBits != 16) return 0;
  const int level = s.quality == 0 || s.quality == 2 ? s.quality : 1;
  handle_ = plat::L3EncCreate(static_cast<int>(sourceRate), sourceChannels, level);
  if (!handle_) return 0;
  if (plat::L3EncSetOutput(handle_, {s.sampleRate, s.channels, s.bitrate}) < 0) return 0;
  int32_t* w = plat::L3EncGetConfig(handle_);
  if (!w) return 0;
  int32_t c[plat::kL3ConfigWords];
  std::memcpy(c, w, sizeof c);
  c[0] = 0;
  c[1] = s.paddingMode == 1 || s.paddingMode == 2 ? s.paddingMode : 0;
  c[4] = s.allowIntensityStereo;
  c[5] = s.allowMidSideStereo;
  c[6] = s.allowMonoMixdown;
  c[7] = s.useCrc;
  c[8] = s.useVbr ? s.vbrQuality : 0;
  c[9] = s.markPrivate;
  c[10] = s.markCopyright;
  c[11] = s.markOriginal;
  c[12] = 0;
  return plat::L3EncSetConfig(handle_, c) >= 0 ? 1 : 0;
}

int CFHMP3Encoder::EncodeBlock(const void* pcm, unsigned n) {
  if (!pcm || n == 0 || !handle_ || !file_ || !buffer_) return 0;
  const auto* p = static_cast<const uint8_t*>(pcm);
  unsigned remaining = n;
  int stalls = 0;
  while (remaining > 0) {
    int consumed = 0;
    const int r = plat::L3EncEncode(handle_, p, static_cast<int>(remaining), &consumed, buffer_,
                                    8192, 0, 0);
    if (r < 0) return 0;
    p += consumed;
    remaining -= static_cast<unsigned>(consumed);
    if (r > 0) {
      if (std::fwrite(buffer_, 1, static_cast<size_t>(r), file_) != static_cast<size_t>(r))
        return 0;
      stalls = 0;
    } else if (consumed == 0) {
      if (++stalls > 10) return 0;
    }
  }
  return CMP3Encoder::EncodeBlock(pcm, n);
}

void CFHMP3Encoder::FinishEncoding() {
  if (handle_ && file_ && buffer_) {
    int r;
    while ((r = plat::L3EncEncode(handle_, nullptr, 0, nullptr, buffer_, 8192, 0, 0)) > 0)
      std::fwrite(buffer_, 1, static_cast<size_t>(r), file_);
    // A variable-rate stream gets its Xing/LAME frame over the placeholder.
    const int n = plat::L3EncGetInfoFrame(handle_, buffer_, static_cast<int>(kFHOutputBufferBytes));
    if (n > 0 && audioStart_ >= 0 && std::fseek(file_, audioStart_, SEEK_SET) == 0)
      std::fwrite(buffer_, 1, static_cast<size_t>(n), file_);
  }
  release();
}

// --- LAME -------------------------------------------------------------------------------------

namespace {

std::mutex g_lameMutex;
plat::BladeEncModule* g_lameModule = nullptr;
int g_lameUsers = 0;
std::string g_lameLibrary;
struct LameEntries {
  decltype(plat::BladeEncEntryPoints::beInitStream) init = nullptr;
  decltype(plat::BladeEncEntryPoints::beEncodeChunk) encode = nullptr;
  decltype(plat::BladeEncEntryPoints::beDeinitStream) deinit = nullptr;
  decltype(plat::BladeEncEntryPoints::beCloseStream) close = nullptr;
  decltype(plat::BladeEncEntryPoints::beVersion) version = nullptr;
  decltype(plat::BladeEncEntryPoints::beWriteVBRHeader) vbrHeader = nullptr;
} g_lame;

void putWord(uint8_t* b, int offset, int32_t v) { std::memcpy(b + offset, &v, 4); }

void logLine(const char* text) { shellHook().WriteLogEntry(text, true, nullptr, nullptr); }

}  // namespace

int SnapLameBitrate(unsigned bitrate, LameEncoderSettings* s) {
  if (!s) return 0;
  static const unsigned kRates[] = {8000,   16000,  24000,  32000,  40000,  48000,
                                    56000,  64000,  80000,  96000,  112000, 128000,
                                    160000, 192000, 224000, 256000, 320000};
  s->bitrate = 128000;
  for (unsigned r : kRates)
    if (r <= bitrate) s->bitrate = static_cast<int32_t>(r);
  return 1;
}

void BuildLameConfig(const LameEncoderSettings& s, uint8_t out[331], bool* writeVbrHeader) {
  std::memset(out, 0, plat::kBladeConfigBytes);
  putWord(out, 0, 256);
  putWord(out, 4, 1);
  putWord(out, 8, plat::kBladeConfigBytes);
  putWord(out, 12, s.sampleRate);
  putWord(out, 16, 0);
  putWord(out, 20, s.mode == 0 ? 3 : s.mode == 1 ? 0 : s.mode == 3 ? 2 : 1);
  putWord(out, 24, s.bitrate / 1000);
  putWord(out, 28, s.maxBitrate / 1000);
  putWord(out, 32, -1);
  putWord(out, 48, s.markPrivate);
  putWord(out, 52, s.useCrc);
  putWord(out, 56, s.markCopyright);
  putWord(out, 60, s.markOriginal);
  if (s.vbrMode == 1) {
    putWord(out, 64, s.writeVbrHeader);
    putWord(out, 68, 1);
    putWord(out, 72, s.vbrQuality);
  } else if (s.vbrMode == 2) {
    putWord(out, 64, s.writeVbrHeader);
    putWord(out, 68, 1);
    putWord(out, 76, s.averageBitrate / 1000);
  }
  putWord(out, 80, s.vbrMethod);
  if (writeVbrHeader) *writeVbrHeader = (s.vbrMode == 1 || s.vbrMode == 2) && s.writeVbrHeader;
}

void CLameMP3Encoder::SetLibraryName(const char* name) {
  std::lock_guard<std::mutex> lock(g_lameMutex);
  g_lameLibrary = name ? name : "";
}

bool CLameMP3Encoder::ModuleLoaded() {
  std::lock_guard<std::mutex> lock(g_lameMutex);
  return g_lameModule != nullptr;
}

CLameMP3Encoder::CLameMP3Encoder() {
  bool loaded;
  {
    std::lock_guard<std::mutex> lock(g_lameMutex);
    if (!g_lameModule) {
      plat::BladeEncModule* m =
          plat::LoadBladeEncModule(g_lameLibrary.empty() ? nullptr : g_lameLibrary.c_str());
      if (m) {
        auto get = [&](auto& fn, const char* name) {
          fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
              plat::GetBladeEncProc(m, name));
          return fn != nullptr;
        };
        if (get(g_lame.init, "beInitStream") && get(g_lame.encode, "beEncodeChunk") &&
            get(g_lame.deinit, "beDeinitStream") && get(g_lame.close, "beCloseStream") &&
            get(g_lame.version, "beVersion") && get(g_lame.vbrHeader, "beWriteVBRHeader")) {
          g_lameModule = m;
          uint8_t version[64];
          g_lame.version(version);
        } else {
          plat::FreeBladeEncModule(m);
          g_lame = {};
        }
      }
    }
    ++g_lameUsers;
    loaded = g_lameModule != nullptr;
  }
  if (!loaded) logLine("Lame_enc.dll not found !");
}

CLameMP3Encoder::~CLameMP3Encoder() {
  FinishEncoding();
  std::lock_guard<std::mutex> lock(g_lameMutex);
  if (--g_lameUsers == 0 && g_lameModule) {
    plat::FreeBladeEncModule(g_lameModule);
    g_lameModule = nullptr;
    g_lame = {};
  }
}

void CLameMP3Encoder::release() {
  chunk_.clear();
  out_.clear();
  chunkBytes_ = 0;
  gathered_ = 0;
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

int CLameMP3Encoder::BeginEncoding(const char* name, const void* reserved, const void* settings,
                                   const WAVEFORMATEX* source) {
  if (!ModuleLoaded() || !settings) return 0;
  FinishEncoding();
  if (!CMP3Encoder::BeginEncoding(name, reserved, settings, source)) return 0;
  if (sourceBits != 16 || sourceChannels < 1 || sourceChannels > 2) return 0;
  file_ = std::fopen(fileName, "wb");
  if (!file_) return 0;
  uint8_t config[plat::kBladeConfigBytes];
  BuildLameConfig(*static_cast<const LameEncoderSettings*>(settings), config, &writeVbrHeader_);
  unsigned samples = 0, outSize = 0;
  if (g_lame.init(config, &samples, &outSize, &stream_) != 0) {
    stream_ = 0;
    release();
    return 0;
  }
  chunkBytes_ = static_cast<unsigned>(sourceBits) * static_cast<unsigned>(sourceChannels) *
                samples / 8;
  try {
    chunk_.assign(chunkBytes_, 0);
    out_.assign(outSize, 0);
  } catch (...) {
    return 0;
  }
  format_ = *source;
  gathered_ = 0;
  return chunkBytes_ > 0 ? 1 : 0;
}

bool CLameMP3Encoder::writeOut(const unsigned char* data, unsigned n) {
  return n == 0 || (file_ && std::fwrite(data, 1, n, file_) == n);
}

bool CLameMP3Encoder::encodeChunk(unsigned bytes) {
  unsigned produced = 0;
  if (g_lame.encode(stream_, bytes / 2, reinterpret_cast<const short*>(chunk_.data()), out_.data(),
                    &produced) != 0)
    return false;
  return writeOut(out_.data(), produced);
}

int CLameMP3Encoder::EncodeBlock(const void* pcm, unsigned n) {
  if (!chunkBytes_ || chunk_.empty() || !stream_ || (!pcm && n)) return 0;
  const auto* p = static_cast<const uint8_t*>(pcm);
  const unsigned L = chunkBytes_, a = gathered_;
  const uint64_t total = static_cast<uint64_t>(a) + n;
  const uint64_t k = total / L;
  const unsigned r = static_cast<unsigned>(total % L);
  const unsigned first = std::min(L - a, n);
  std::memcpy(chunk_.data() + a, p, first);
  bool ok = true;
  if (k > 0) {
    ok = encodeChunk(L);
    size_t at = first;
    for (uint64_t i = 1; ok && i < k; ++i, at += L) {
      std::memcpy(chunk_.data(), p + at, L);
      ok = encodeChunk(L);
    }
    if (r) std::memcpy(chunk_.data(), p + n - r, r);
  }
  gathered_ = r;
  if (!ok) return 0;
  return CMP3Encoder::EncodeBlock(pcm, n);
}

void CLameMP3Encoder::FinishEncoding() {
  if (ModuleLoaded() && stream_) {
    if (gathered_) encodeChunk(gathered_);
    unsigned produced = 0;
    if (g_lame.deinit(stream_, out_.data(), &produced) == 0) writeOut(out_.data(), produced);
    g_lame.close(stream_);
    stream_ = 0;
    release();
    if (writeVbrHeader_) g_lame.vbrHeader(fileName);
    writeVbrHeader_ = false;
    return;
  }
  release();
}

// --- Gogo ----------------------------------------------------------------------------------

int SnapGogoBitrate(int bitrate, GogoEncoderSettings* s) {
  if (!s) return 0;
  for (int r : {8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000,
                128000, 144000, 160000, 192000, 224000, 256000, 320000})
    if (r == bitrate) s->bitrate = bitrate;
  return 1;
}

const char* GogoErrorText(unsigned code) {
  switch (code) {
    case 0: return "no error";
    case 1: return "stream becomes empty";
    case 2: return "stopped by user";
    case 10: return "internal error";
    case 11: return "parameters error";
    case 12: return "no FPU";
    case 13: return "can't open input file";
    case 14: return "Can't open output file. Close all other applications and try it again.";
    case 15: return "frequency is not good";
    case 16: return "bitrate is not good";
    case 17: return "WAV format is not good";
    case 18: return "can't seek";
    case 19: return "only for compatibility";
    case 20: return "mode/layer not good";
    case 21: return "fail to allocate memory";
    case 22: return "thread error";
    case 23: return "fail to create thread";
    case 24: return "lock of capacity of disk";
    default: return "unknown error code from GOGO";
  }
}

CRingBufferQueue::~CRingBufferQueue() { std::free(storage_); }

int CRingBufferQueue::Reserve(unsigned b) {
  if (b == 0) return 0;
  if (!storage_) {
    storage_ = static_cast<uint8_t*>(std::malloc(b));
    if (!storage_) return 0;
    capacity_ = b;
    Clear();
    return 1;
  }
  Clear();
  return capacity_ < b ? Grow(b) : 1;
}

int CRingBufferQueue::Grow(unsigned c) {
  if (c == 0 || c < count_) return 0;
  const unsigned old = capacity_;
  auto* p = static_cast<uint8_t*>(std::realloc(storage_, c));
  if (!p) return 0;
  storage_ = p;
  capacity_ = c;
  if (old && read_ + count_ > old) {
    // The wrapped part at the start goes behind the old end.
    const unsigned w = read_ + count_ - old;
    if (old + w > c) return 0;
    std::memcpy(storage_ + old, storage_, w);
    write_ = old + w == c ? 0 : old + w;
  } else if (old == 0) {
    read_ = write_ = 0;
  } else {
    write_ = read_ + count_ == c ? 0 : read_ + count_;
  }
  return 1;
}

int CRingBufferQueue::Push(const void* data, unsigned n) {
  if (!data || n == 0) return 0;
  if (capacity_ - count_ < n) {
    uint64_t c = capacity_ ? capacity_ : 1;
    while (c < static_cast<uint64_t>(count_) + n) c *= 2;
    if (c > 0xFFFFFFFFu || !Grow(static_cast<unsigned>(c))) return 0;
  }
  const auto* d = static_cast<const uint8_t*>(data);
  const unsigned toEnd = std::min(n, capacity_ - write_);
  std::memcpy(storage_ + write_, d, toEnd);
  std::memcpy(storage_, d + toEnd, n - toEnd);
  write_ = (write_ + n) % capacity_;
  count_ += n;
  return 1;
}

int CRingBufferQueue::Pop(void* dst, unsigned n) {
  if (!dst || n == 0) return 0;
  n = std::min(n, count_);
  auto* d = static_cast<uint8_t*>(dst);
  const unsigned toEnd = std::min(n, capacity_ - read_);
  if (n) {
    std::memcpy(d, storage_ + read_, toEnd);
    std::memcpy(d + toEnd, storage_, n - toEnd);
    read_ = (read_ + n) % capacity_;
  }
  count_ -= n;
  return 1;
}

void CRingBufferQueue::Clear() {
  count_ = 0;
  read_ = write_ = 0;
}

namespace {

// The Gogo module's process-wide feed state and its lock. No Gogo module
// exists for this system: the entry points stay null.
std::mutex g_gogoLock;
struct GogoFeed {
  CRingBufferQueue* queue = nullptr;
  unsigned queuedAtStart = 0;
  const uint8_t* block = nullptr;
  unsigned blockBytes = 0;
  unsigned handedOver = 0;
  bool endOfInput = false;
} g_feed;
int g_gogoUsers = 0;
int (*g_gogoProcessFrame)() = nullptr;

}  // namespace

int GogoReadCallback(void* buffer, unsigned length) {
  if (!buffer || length == 0) return 0;
  auto* d = static_cast<uint8_t*>(buffer);
  unsigned done = 0;
  if (g_feed.queue && g_feed.handedOver < g_feed.queuedAtStart) {
    const unsigned n = std::min(g_feed.queue->Count(), length);
    if (n) g_feed.queue->Pop(d, n);
    done = n;
  }
  const unsigned rest = length - done;
  if (rest) {
    const unsigned from = g_feed.handedOver + done - g_feed.queuedAtStart;
    const unsigned avail = !g_feed.endOfInput && g_feed.block && from < g_feed.blockBytes
                               ? std::min(rest, g_feed.blockBytes - from)
                               : 0;
    if (avail) std::memcpy(d + done, g_feed.block + from, avail);
    std::memset(d + done + avail, 0, rest - avail);
  }
  g_feed.handedOver += length;
  return 0;
}

bool CGogoMP3Encoder::ModuleLoaded() { return g_gogoProcessFrame != nullptr; }

CGogoMP3Encoder::CGogoMP3Encoder() {
  {
    std::lock_guard<std::mutex> lock(g_gogoLock);
    ++g_gogoUsers;
  }
  if (!ModuleLoaded()) logLine("GOGO.DLL not found !");
}

CGogoMP3Encoder::~CGogoMP3Encoder() {
  FinishEncoding();
  std::lock_guard<std::mutex> lock(g_gogoLock);
  --g_gogoUsers;
}

int CGogoMP3Encoder::BeginEncoding(const char* name, const void* reserved, const void* settings,
                                   const WAVEFORMATEX* source) {
  // Without a Gogo module there is nothing to configure: the exporter goes
  // on to its next encoder.
  if (!ModuleLoaded()) return 0;
  CMP3Encoder::BeginEncoding(name, reserved, settings, source);
  return 0;
}

int CGogoMP3Encoder::EncodeBlock(const void* data, unsigned n) {
  if (!data || n == 0 || frameBytes_ == 0 || !g_gogoProcessFrame) return 0;
  std::lock_guard<std::mutex> lock(g_gogoLock);
  const unsigned q = queue_.Count();
  g_feed = {&queue_, q, static_cast<const uint8_t*>(data), n, 0, false};
  const unsigned frames = (q + n) / frameBytes_;
  unprocessed_ = frames;
  for (unsigned i = 20; i < frames; ++i) {
    --unprocessed_;
    if (g_gogoProcessFrame() != 0) break;
  }
  const unsigned left = std::min(n, q + n - std::min(q + n, g_feed.handedOver));
  g_feed = {};
  if (left && !queue_.Push(static_cast<const uint8_t*>(data) + n - left, left)) return 0;
  return CMP3Encoder::EncodeBlock(data, n);
}

void CGogoMP3Encoder::FinishEncoding() {
  queue_.Clear();
  frameBytes_ = 0;
  unprocessed_ = 0;
}

#include "formats/OggVorbis.h"

#include <dlfcn.h>
#include <strings.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>

#include "core/PathTable.h"
#include "core/ShellHooks.h"

namespace {

// --- The encoder entry points, bound by name ------------------------------------------

struct OggApi {
  void* libs[3] = {};
  decltype(&::ogg_stream_flush) ogg_stream_flush = nullptr;
  decltype(&::ogg_stream_packetin) ogg_stream_packetin = nullptr;
  decltype(&::ogg_stream_init) ogg_stream_init = nullptr;
  decltype(&::ogg_stream_pageout) ogg_stream_pageout = nullptr;
  decltype(&::ogg_stream_clear) ogg_stream_clear = nullptr;
  decltype(&::vorbis_analysis_init) vorbis_analysis_init = nullptr;
  decltype(&::vorbis_analysis_headerout) vorbis_analysis_headerout = nullptr;
  decltype(&::vorbis_block_init) vorbis_block_init = nullptr;
  decltype(&::vorbis_info_init) vorbis_info_init = nullptr;
  decltype(&::vorbis_info_clear) vorbis_info_clear = nullptr;
  decltype(&::vorbis_comment_init) vorbis_comment_init = nullptr;
  decltype(&::vorbis_comment_clear) vorbis_comment_clear = nullptr;
  decltype(&::vorbis_comment_add_tag) vorbis_comment_add_tag = nullptr;
  decltype(&::vorbis_dsp_clear) vorbis_dsp_clear = nullptr;
  decltype(&::vorbis_block_clear) vorbis_block_clear = nullptr;
  decltype(&::vorbis_analysis_wrote) vorbis_analysis_wrote = nullptr;
  decltype(&::vorbis_analysis_buffer) vorbis_analysis_buffer = nullptr;
  decltype(&::vorbis_bitrate_flushpacket) vorbis_bitrate_flushpacket = nullptr;
  decltype(&::vorbis_bitrate_addblock) vorbis_bitrate_addblock = nullptr;
  decltype(&::vorbis_analysis) vorbis_analysis = nullptr;
  decltype(&::vorbis_analysis_blockout) vorbis_analysis_blockout = nullptr;
  decltype(&::vorbis_encode_init) vorbis_encode_init = nullptr;
  decltype(&::vorbis_encode_init_vbr) vorbis_encode_init_vbr = nullptr;
};

std::mutex g_apiLock;
OggApi g_api;
int g_exporters = 0;
std::string g_libraryOverride[3];
bool g_vbr = true;
int g_bitrate = 128000;
std::atomic<OggBitrateDialog> g_dialog{nullptr};
// Every vorbisfile call of every reader.
std::mutex g_oggLock;

std::string libraryPath(int i) {
  if (!g_libraryOverride[i].empty()) return g_libraryOverride[i];
  const std::string path = GetPathByIdStatic(76 + i);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path;
  // Not in the program's folder: the system's library of that name.
  return std::filesystem::path(path).filename().string();
}

void unloadApi() {
  for (void*& h : g_api.libs) {
    if (h) dlclose(h);
    h = nullptr;
  }
  g_api = OggApi{};
}

template <typename F>
bool bind(F& slot, int lib, const char* name) {
  void* p = g_api.libs[lib] ? dlsym(g_api.libs[lib], name) : nullptr;
  slot = reinterpret_cast<F>(p);
  return p != nullptr;
}

bool loadApi() {
  for (int i = 0; i < 3; ++i) {
    g_api.libs[i] = dlopen(libraryPath(i).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!g_api.libs[i]) return false;
  }
  bool ok = true;
#define OGG_BIND(lib, name) ok = bind(g_api.name, lib, #name) && ok
  OGG_BIND(0, ogg_stream_flush);
  OGG_BIND(0, ogg_stream_packetin);
  OGG_BIND(0, ogg_stream_init);
  OGG_BIND(0, ogg_stream_pageout);
  OGG_BIND(0, ogg_stream_clear);
  OGG_BIND(1, vorbis_analysis_init);
  OGG_BIND(1, vorbis_analysis_headerout);
  OGG_BIND(1, vorbis_block_init);
  OGG_BIND(1, vorbis_info_init);
  OGG_BIND(1, vorbis_info_clear);
  OGG_BIND(1, vorbis_comment_init);
  OGG_BIND(1, vorbis_comment_clear);
  OGG_BIND(1, vorbis_comment_add_tag);
  OGG_BIND(1, vorbis_dsp_clear);
  OGG_BIND(1, vorbis_block_clear);
  OGG_BIND(1, vorbis_analysis_wrote);
  OGG_BIND(1, vorbis_analysis_buffer);
  OGG_BIND(1, vorbis_bitrate_flushpacket);
  OGG_BIND(1, vorbis_bitrate_addblock);
  OGG_BIND(1, vorbis_analysis);
  OGG_BIND(1, vorbis_analysis_blockout);
  OGG_BIND(2, vorbis_encode_init);
  OGG_BIND(2, vorbis_encode_init_vbr);
#undef OGG_BIND
  return ok;
}

}  // namespace

void SetOggLibraryPaths(const std::string& ogg, const std::string& vorbis,
                        const std::string& vorbisenc) {
  std::lock_guard<std::mutex> hold(g_apiLock);
  g_libraryOverride[0] = ogg;
  g_libraryOverride[1] = vorbis;
  g_libraryOverride[2] = vorbisenc;
}

int OggLibrariesLoaded() {
  std::lock_guard<std::mutex> hold(g_apiLock);
  return g_exporters > 0 ? 1 : 0;
}

bool& OggVariableBitrate() { return g_vbr; }
int& OggBitrate() { return g_bitrate; }

float OggQualityOfBitrate(int kbit) {
  const float q = std::sqrt(static_cast<float>(std::max(kbit - 46, 0)) * (1.0f / 454.0f));
  return std::min(q, 1.0f);
}

// --- Exporter -------------------------------------------------------------------------------

COGGExport::COGGExport() {
  std::lock_guard<std::mutex> hold(g_apiLock);
  if (g_exporters == 0 && !loadApi()) {
    unloadApi();
    throw std::runtime_error("Ogg Vorbis encoder libraries not available");
  }
  ++g_exporters;
  bound_ = true;
}

COGGExport::~COGGExport() {
  if (headersWritten_ || file_.isOpen()) Close(nullptr);
  std::lock_guard<std::mutex> hold(g_apiLock);
  if (bound_ && --g_exporters == 0) unloadApi();
}

HRESULT COGGExport::Setup(const void* preset, int checkOnly, unsigned options) {
  if (checkOnly) return S_OK;
  if (preset) {
    int kbit = 0;
    std::memcpy(&kbit, preset, sizeof kbit);
    g_bitrate = kbit * 1000;
    if (kbit >= 45 && kbit <= 500) return S_OK;
  }
  OggBitrateDialogModel model;
  model.bitrate = g_bitrate;
  model.variableBitrate = g_vbr;
  model.channels = outChannels_;
  model.showInfotextButton = (options & (1u << 30)) != 0;
  OggBitrateDialogInit(&model);
  const OggBitrateDialog dialog = g_dialog.load();
  if (dialog && dialog(&model) == 1) {
    OggBitrateDialogOk(&model);
    g_vbr = model.variableBitrate;
    g_bitrate = model.bitrate;
    outChannels_ = model.channels;
    channelsChosen_ = true;
  }
  return S_OK;
}

HRESULT COGGExport::SetInputFormat(const WAVEFORMATEX* pcm, unsigned flags) {
  if (pcm && pcm->nChannels && (!channelsChosen_ || (flags & 1)))
    outChannels_ = std::min<int>(pcm->nChannels, 2);
  return S_OK;
}

HRESULT COGGExport::GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX*) {
  if (!bound_) return E_FAIL;
  if (!info) return S_OK;
  std::snprintf(info->description, sizeof info->description, "Ogg %d kBit/s %s", g_bitrate / 1000,
                outChannels_ < 2 ? "Mono" : "Stereo");
  info->validMask = 0x61;
  info->formatFlags = 0x8000;
  info->bitrateKbps = g_bitrate / 1000;
  return S_OK;
}

bool COGGExport::writePage(const ogg_page& page) {
  if (writeFailed_) return false;
  if (file_.write(page.header, static_cast<size_t>(page.header_len)) != page.header_len ||
      file_.write(page.body, static_cast<size_t>(page.body_len)) != page.body_len) {
    writeFailed_ = true;
    return false;
  }
  return true;
}

HRESULT COGGExport::Open(const char* fileName, int, int, int, const WAVEFORMATEX* inputFormat,
                         unsigned) {
  if (!bound_ || !inputFormat || !fileName || inputFormat->nChannels == 0) return E_FAIL;
  if (headersWritten_) Close(nullptr);
  fileName_ = fileName;
  headersWritten_ = false;
  writeFailed_ = false;
  inputFloat_ = inputFormat->wBitsPerSample == 32;
  inputMono_ = inputFormat->nChannels == 1;
  inputChannels_ = inputFormat->nChannels;
  rate_ = static_cast<int>(inputFormat->nSamplesPerSec);
  if (!file_.open(fileName, plat::FileAccess::Write, plat::FileDisposition::CreateAlways))
    return E_FAIL;
  const OggApi& a = g_api;
  a.vorbis_info_init(&info_);
  int r = 0;
  if (g_vbr)
    r = a.vorbis_encode_init_vbr(&info_, outChannels_, rate_, OggQualityOfBitrate(g_bitrate / 1000));
  else
    r = a.vorbis_encode_init(&info_, outChannels_, rate_, maxBitrate_, g_bitrate, minBitrate_);
  if (r != 0) {
    a.vorbis_info_clear(&info_);
    file_.close();
    return E_FAIL;
  }
  a.vorbis_comment_init(&comment_);
  const size_t pairs = std::min(keys_.size(), values_.size());
  // A tag set to an empty text is no comment.
  for (size_t i = 0; i < pairs; ++i)
    if (!values_[i].empty())
      a.vorbis_comment_add_tag(&comment_, keys_[i].c_str(), values_[i].c_str());
  a.vorbis_analysis_init(&dsp_, &info_);
  a.vorbis_block_init(&dsp_, &block_);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  a.ogg_stream_init(&stream_, std::rand());
  ogg_packet header{}, comments{}, codebooks{};
  a.vorbis_analysis_headerout(&dsp_, &comment_, &header, &comments, &codebooks);
  a.ogg_stream_packetin(&stream_, &header);
  a.ogg_stream_packetin(&stream_, &comments);
  a.ogg_stream_packetin(&stream_, &codebooks);
  while (a.ogg_stream_flush(&stream_, &page_) != 0)
    if (!writePage(page_)) break;
  if (writeFailed_) {
    a.ogg_stream_clear(&stream_);
    a.vorbis_block_clear(&block_);
    a.vorbis_dsp_clear(&dsp_);
    a.vorbis_comment_clear(&comment_);
    a.vorbis_info_clear(&info_);
    file_.close();
    return E_FAIL;
  }
  headersWritten_ = true;
  return S_OK;
}

bool COGGExport::encodeBlocks() {
  const OggApi& a = g_api;
  while (a.vorbis_analysis_blockout(&dsp_, &block_) == 1) {
    a.vorbis_analysis(&block_, nullptr);
    a.vorbis_bitrate_addblock(&block_);
    while (a.vorbis_bitrate_flushpacket(&dsp_, &packet_) == 1) {
      a.ogg_stream_packetin(&stream_, &packet_);
      while (a.ogg_stream_pageout(&stream_, &page_) != 0)
        if (!writePage(page_)) return false;
    }
  }
  return !writeFailed_;
}

HRESULT COGGExport::WriteAudio(int, int64_t, const void* pcm, int frameCount, int* bytesWritten,
                               void*) {
  if (!bound_ || !headersWritten_) return E_FAIL;
  if (bytesWritten) *bytesWritten = 0;
  if (writeFailed_) return E_FAIL;
  if (!pcm || frameCount <= 0) return S_OK;
  const OggApi& a = g_api;
  // Frames of more channels than two give their first two.
  const int inChannels = inputMono_ ? 1 : std::max(inputChannels_, 2);
  const float* f = static_cast<const float*>(pcm);
  const int16_t* s = static_cast<const int16_t*>(pcm);
  for (int done = 0; done < frameCount;) {
    const int n = std::min(frameCount - done, 1024);
    float** out = a.vorbis_analysis_buffer(&dsp_, 1024);
    if (!out) return E_FAIL;
    for (int i = 0; i < n; ++i) {
      const int at = (done + i) * inChannels;
      float l, r;
      if (inputFloat_) {
        l = f[at];
        r = inChannels >= 2 ? f[at + 1] : l;
      } else {
        l = s[at] / 32768.0f;
        r = inChannels >= 2 ? s[at + 1] / 32768.0f : l;
      }
      if (outChannels_ == 1) {
        out[0][i] = inChannels >= 2 ? (l + r) * 0.5f : l;
      } else {
        out[0][i] = l;
        out[1][i] = r;
      }
    }
    if (a.vorbis_analysis_wrote(&dsp_, n) != 0) return E_FAIL;
    if (!encodeBlocks()) return E_FAIL;
    done += n;
  }
  if (bytesWritten) *bytesWritten = frameCount * inChannels * (inputFloat_ ? 4 : 2);
  return S_OK;
}

HRESULT COGGExport::Close(ProjektInfo*) {
  if (!bound_ || !headersWritten_) {
    if (file_.isOpen()) file_.close();
    return E_FAIL;
  }
  const OggApi& a = g_api;
  a.vorbis_analysis_wrote(&dsp_, 0);
  encodeBlocks();
  a.ogg_stream_clear(&stream_);
  a.vorbis_block_clear(&block_);
  a.vorbis_dsp_clear(&dsp_);
  a.vorbis_comment_clear(&comment_);
  a.vorbis_info_clear(&info_);
  const bool closed = file_.close();
  headersWritten_ = false;
  return writeFailed_ || !closed ? E_FAIL : S_OK;
}

void COGGExport::OutputRenamed(const char* target) {
  if (target) fileName_ = target;
}

HRESULT COGGExport::ShowResult() {
  if (!fileName_.empty()) shellHook().OpenDocument(fileName_.c_str());
  return S_OK;
}

void COGGExport::refreshBlock() {
  std::memset(settings_, 0, sizeof settings_);
  settings_[0] = g_vbr ? 1 : 0;
  settings_[1] = channelsChosen_ ? 1 : 0;
  const int32_t words[4] = {outChannels_, g_bitrate, minBitrate_, maxBitrate_};
  std::memcpy(settings_ + 4, words, sizeof words);
}

HRESULT COGGExport::SetSettings(const void* blob, unsigned size) {
  if (!blob) return E_POINTER;
  refreshBlock();
  std::memcpy(settings_, blob, std::min<unsigned>(size, kOggSettingsBytes));
  g_vbr = settings_[0] != 0;
  channelsChosen_ = settings_[1] != 0;
  int32_t words[4];
  std::memcpy(words, settings_ + 4, sizeof words);
  outChannels_ = words[0] == 1 ? 1 : 2;
  g_bitrate = words[1];
  minBitrate_ = words[2];
  maxBitrate_ = words[3];
  return S_OK;
}

HRESULT COGGExport::GetSettings(void** blob, int* size) {
  refreshBlock();
  if (blob) *blob = settings_;
  if (size) *size = kOggSettingsBytes;
  return S_OK;
}

HRESULT COGGExport::SetTag(const char* key, const char* value) {
  if (!key) return E_INVALIDARG;
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (strcasecmp(keys_[i].c_str(), key) == 0) {
      values_[i] = value ? value : "";
      return S_OK;
    }
  }
  keys_.emplace_back(key);
  values_.emplace_back(value ? value : "");
  return S_OK;
}

VideoExport2* CreateOGGExport() {
  try {
    return new COGGExport();
  } catch (...) {
    return nullptr;
  }
}

// --- Dialog logic ---------------------------------------------------------------------------

namespace {
void fillList(OggBitrateDialogModel* m, int top, int keepKbit) {
  m->listKbit.clear();
  m->listText.clear();
  m->selected = 0;
  for (int k = 46; k <= top; k += 2) {
    char text[24];
    std::snprintf(text, sizeof text, " %3d  kBit/s", k);
    if (k == keepKbit) m->selected = static_cast<int>(m->listKbit.size());
    m->listKbit.push_back(k);
    m->listText.emplace_back(text);
  }
}
}  // namespace

void OggBitrateDialogInit(OggBitrateDialogModel* m) {
  if (!m) return;
  fillList(m, 500, m->bitrate / 1000);
}

void OggBitrateDialogChannels(OggBitrateDialogModel* m, bool mono) {
  if (!m) return;
  const int keep = m->listKbit.empty() ? 0 : m->listKbit[static_cast<size_t>(m->selected)];
  m->channels = mono ? 1 : 2;
  fillList(m, mono ? 240 : 500, keep);
}

void OggBitrateDialogOk(OggBitrateDialogModel* m) {
  if (!m || m->listKbit.empty()) return;
  const size_t i = static_cast<size_t>(std::clamp<int>(m->selected, 0, static_cast<int>(m->listKbit.size()) - 1));
  m->bitrate = m->listKbit[i] * 1000;
}

void SetOggBitrateDialog(OggBitrateDialog dialog) { g_dialog.store(dialog); }
OggBitrateDialog GetOggBitrateDialog() { return g_dialog.load(); }

// --- Reader ---------------------------------------------------------------------------------

COGGReader::COGGReader() = default;

COGGReader::~COGGReader() {
  Close();
  live_ = false;
}

bool COGGReader::openSource(const char* fileName) {
  if (!live_ || !fileName) return false;
  pcm_ = WAVEFORMATEX{};
  total_ = 0;
  bitrate_ = 0;
  std::lock_guard<std::mutex> hold(g_oggLock);
  FILE* f = std::fopen(fileName, "rb");
  if (!f) return false;
  if (ov_open(f, &vf_, nullptr, 0) != 0) {
    std::fclose(f);
    return false;
  }
  vi_ = ov_info(&vf_, -1);
  if (!vi_ || vi_->channels <= 0 || vi_->rate <= 0) {
    ov_clear(&vf_);
    return false;
  }
  open_ = true;
  position_ = 0;
  pcm_ = WAVEFORMATEX{};
  pcm_.wFormatTag = 1;
  pcm_.nChannels = static_cast<uint16_t>(vi_->channels);
  pcm_.nSamplesPerSec = static_cast<uint32_t>(vi_->rate);
  pcm_.wBitsPerSample = 16;
  pcm_.nBlockAlign = static_cast<uint16_t>(2 * vi_->channels);
  pcm_.nAvgBytesPerSec = pcm_.nBlockAlign * pcm_.nSamplesPerSec;
  total_ = ov_pcm_total(&vf_, -1);
  if (total_ < 0) total_ = 0;
  bitrate_ = ov_bitrate(&vf_, -1);
  if (bitrate_ < 0) bitrate_ = 0;
  vorbis_comment* c = ov_comment(&vf_, -1);
  comments_ = c ? c->user_comments : nullptr;
  commentLengths_ = c ? c->comment_lengths : nullptr;
  commentCount_ = c ? c->comments : 0;
  vendor_ = c ? c->vendor : nullptr;
  return true;
}

HRESULT COGGReader::Probe(const char* fileName) {
  if (!openSource(fileName)) return 1;
  Close();
  return S_OK;
}

HRESULT COGGReader::Open(const char* fileName, const ReaderOpenOptions*, int, WorkSimpleCallback*) {
  Close();
  return openSource(fileName) ? S_OK : E_FAIL;
}

HRESULT COGGReader::Close() {
  if (open_) {
    std::lock_guard<std::mutex> hold(g_oggLock);
    ov_clear(&vf_);
    open_ = false;
    vi_ = nullptr;
    comments_ = nullptr;
    commentLengths_ = nullptr;
    commentCount_ = 0;
  }
  return S_OK;
}

HRESULT COGGReader::GetInfo(ReaderInfo* info, unsigned) {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  // What the last open found stays known after Close (the comments only
  // while open: they live in the decoder's data).
  if (!pcm_.nChannels) return E_FAIL;
  info->formatCode = kOggReaderFormatCode;
  info->flags = 0;
  info->lengthFrames = total_;
  info->pcmFormat = pcm_;
  std::snprintf(info->description, sizeof info->description, "%d Hz, %s, %d kBit/s",
                static_cast<int>(pcm_.nSamplesPerSec), pcm_.nChannels == 1 ? "Mono" : "Stereo",
                static_cast<int>(bitrate_ / 1000));
  info->bitrateKbps = static_cast<int32_t>(bitrate_ / 1000);
  info->privateKind = kReaderPrivateWaveFormat;
  info->privateSize = kWaveFormatExBytes;
  info->privateData = &pcm_;
  info->comments = comments_;
  info->commentCount = commentCount_;
  info->validMask = 0xF3;
  return S_OK;
}

HRESULT COGGReader::Read(int64_t framePosition, void* buffer, int* byteCount, int) {
  if (!live_ || !open_ || !buffer || !byteCount) return E_FAIL;
  const int wanted = std::max(*byteCount, 0);
  *byteCount = 0;
  std::lock_guard<std::mutex> hold(g_oggLock);
  if (framePosition != position_) {
    ++seeks_;
    if (ov_pcm_seek(&vf_, framePosition) != 0) return S_OK;
    position_ = framePosition;
  }
  int got = 0;
  auto* out = static_cast<char*>(buffer);
  while (got < wanted) {
    int section = 0;
    const long n = ov_read(&vf_, out + got, wanted - got, 0, 2, 1, &section);
    if (n < 1) break;
    got += static_cast<int>(n);
  }
  *byteCount = got;
  position_ += got / std::max<int>(pcm_.nChannels, 1) / 2;
  return S_OK;
}

AudioReader2* CreateOGGReader() { return new (std::nothrow) COGGReader(); }

int64_t GetOggFileLength(const char* fileName, int* rate) {
  if (rate) *rate = 0;
  if (!fileName) return 0;
  std::lock_guard<std::mutex> hold(g_oggLock);
  FILE* f = std::fopen(fileName, "rb");
  if (!f) return 0;
  OggVorbis_File vf;
  if (ov_open(f, &vf, nullptr, 0) != 0) {
    std::fclose(f);
    return 0;
  }
  const int64_t frames = std::max<int64_t>(ov_pcm_total(&vf, -1), 0);
  const vorbis_info* vi = ov_info(&vf, -1);
  if (rate && vi) *rate = static_cast<int>(vi->rate);
  ov_clear(&vf);
  return frames;
}

void RegisterOggFormats() {
  RegisterAudioReaderFactory(ReaderClass::OggVorbis, [](int, const uint32_t*) { return CreateOGGReader(); });
  RegisterVideoExportFactory(kExportOggVorbis, &CreateOGGExport);
}

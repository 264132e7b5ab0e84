#include "platform/media/Mp3Codec.h"

#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace plat {

bool ParseMpegFrameHeader(const uint8_t h[4], MpegFrameHeader* out) {
  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  static const int kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const int vb = (h[1] >> 3) & 3, lb = (h[1] >> 1) & 3;
  const int bi = h[2] >> 4, si = (h[2] >> 2) & 3, pad = (h[2] >> 1) & 1;
  if (vb == 1 || lb == 0 || bi == 0 || bi == 15 || si == 3) return false;
  const int v = vb == 3 ? 0 : vb == 2 ? 1 : 2;
  MpegFrameHeader f;
  f.version = v == 0 ? 1 : v == 1 ? 2 : 25;
  f.layer = 4 - lb;
  f.bitrateKbps = kBitrates[v == 0 ? 0 : 1][f.layer - 1][bi];
  f.rate = kRates[v][si];
  f.channels = (h[3] >> 6) == 3 ? 1 : 2;
  const int br = f.bitrateKbps * 1000;
  if (f.layer == 1) {
    f.length = (12 * br / f.rate + pad) * 4;
    f.samplesPerFrame = 384;
  } else if (f.layer == 2 || v == 0) {
    f.length = 144 * br / f.rate + pad;
    f.samplesPerFrame = 1152;
  } else {
    f.length = 72 * br / f.rate + pad;
    f.samplesPerFrame = 576;
  }
  if (out) *out = f;
  return true;
}

// --- Encoder ---------------------------------------------------------------------------

struct L3Encoder {
  lame_global_flags* gf = nullptr;
  int inRate = 0, inChannels = 0, quality = 1;
  L3Output output{};
  bool outputSet = false;
  bool ready = false;  // parameters initialised
  bool flushed = false;
  int32_t config[kL3ConfigWords] = {};
};

namespace {
bool supportedRate(int r) {
  for (int k : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
    if (r == k) return true;
  return false;
}
}  // namespace

L3Encoder* L3EncCreate(int inputRate, int inputChannels, int qualityLevel) {
  if (!supportedRate(inputRate) || inputChannels < 1 || inputChannels > 2 || qualityLevel < 0 ||
      qualityLevel > 2)
    return nullptr;
  auto* e = new (std::nothrow) L3Encoder;
  if (!e) return nullptr;
  e->gf = lame_init();
  if (!e->gf) {
    delete e;
    return nullptr;
  }
  e->inRate = inputRate;
  e->inChannels = inputChannels;
  e->quality = qualityLevel;
  // The component's own values of the words the caller does not set.
  e->config[2] = 1;
  e->config[3] = 1;
  e->config[4] = 1;
  e->config[5] = 1;
  e->config[6] = 1;
  e->config[7] = 0;
  return e;
}

int L3EncSetOutput(L3Encoder* e, const L3Output& o) {
  if (!e || e->ready) return -1;
  if (!supportedRate(o.rate) || o.rate > e->inRate || o.channels < 1 ||
      o.channels > e->inChannels)
    return -1;
  static const int kRates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224,
                               256, 320};
  if (std::find(std::begin(kRates), std::end(kRates), o.bitrate / 1000) == std::end(kRates) ||
      o.bitrate % 1000)
    return -1;
  e->output = o;
  e->outputSet = true;
  return 0;
}

int32_t* L3EncGetConfig(L3Encoder* e) { return e ? e->config : nullptr; }

int L3EncSetConfig(L3Encoder* e, const int32_t* w) {
  if (!e || !w || e->ready || !e->outputSet) return -1;
  if (w[1] < 0 || w[1] > 2 || w[8] < 0 || w[8] > 100) return -1;
  for (int i : {4, 5, 6, 7, 9, 10, 11})
    if (w[i] != 0 && w[i] != 1) return -1;
  std::memcpy(e->config, w, sizeof e->config);
  lame_global_flags* gf = e->gf;
  lame_set_in_samplerate(gf, e->inRate);
  lame_set_num_channels(gf, e->inChannels);
  lame_set_out_samplerate(gf, e->output.rate);
  const bool mono = e->output.channels == 1;
  lame_set_mode(gf, mono ? MONO : (w[5] ? JOINT_STEREO : STEREO));
  lame_set_quality(gf, e->quality == 0 ? 7 : e->quality == 2 ? 2 : 5);
  lame_set_error_protection(gf, w[7]);
  lame_set_extension(gf, w[9]);
  lame_set_copyright(gf, w[10]);
  lame_set_original(gf, w[11]);
  lame_set_bWriteVbrTag(gf, w[8] > 0 ? 1 : 0);
  lame_set_write_id3tag_automatic(gf, 0);
  if (w[8] > 0) {
    lame_set_VBR(gf, vbr_default);
    // Quality 1 (low) .. 100 (high) onto the library's 9 .. 0.
    lame_set_VBR_quality(gf, static_cast<float>(9.0 * (100 - w[8]) / 99.0));
  } else {
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, e->output.bitrate / 1000);
  }
  if (lame_init_params(gf) < 0) return -1;
  e->ready = true;
  return 0;
}

int L3EncEncode(L3Encoder* e, const void* pcm, int byteCount, int* bytesConsumed, void* out,
                int outSize, int, int) {
  if (bytesConsumed) *bytesConsumed = 0;
  if (!e || !e->ready || !out || outSize <= 0) return -1;
  auto* dst = static_cast<unsigned char*>(out);
  if (!pcm && byteCount == 0) {
    if (e->flushed) return 0;
    if (outSize < 7200) return -1;
    e->flushed = true;
    const int r = lame_encode_flush(e->gf, dst, outSize);
    return r < 0 ? -1 : r;
  }
  if (!pcm || byteCount < 0) return -1;
  const int frameBytes = 2 * e->inChannels;
  // Worst case output: 1.25 x samples + 7200 bytes.
  int maxFrames = (outSize - 7200) * 4 / 5;
  if (maxFrames <= 0) return -1;
  const int frames = std::min(byteCount / frameBytes, maxFrames);
  if (frames <= 0) {
    // Less than one sample frame: taken, nothing to encode yet.
    if (bytesConsumed) *bytesConsumed = byteCount;
    return 0;
  }
  const auto* s = static_cast<const short*>(pcm);
  int r;
  if (e->inChannels == 2)
    r = lame_encode_buffer_interleaved(e->gf, const_cast<short*>(s), frames, dst, outSize);
  else
    r = lame_encode_buffer(e->gf, s, s, frames, dst, outSize);
  if (r < 0) return -1;
  if (bytesConsumed) *bytesConsumed = frames * frameBytes;
  return r;
}

int L3EncGetInfoFrame(L3Encoder* e, void* out, int outSize) {
  if (!e || !e->ready || !e->flushed || !out || outSize <= 0 || e->config[8] == 0) return 0;
  const size_t n = lame_get_lametag_frame(e->gf, static_cast<unsigned char*>(out),
                                          static_cast<size_t>(outSize));
  return n <= static_cast<size_t>(outSize) ? static_cast<int>(n) : 0;
}

void L3EncFree(L3Encoder* e) {
  if (!e) return;
  if (e->gf) lame_close(e->gf);
  delete e;
}

// --- Decoder ---------------------------------------------------------------------------

namespace {

std::once_flag g_mpg123Init;
bool g_mpg123Ok = false;

bool initMpg123() {
  std::call_once(g_mpg123Init, [] { g_mpg123Ok = mpg123_init() == MPG123_OK; });
  return g_mpg123Ok;
}

// Whether the frame at f (length bytes) is a Xing, Info or VBRI frame.
bool isInfoFrame(const uint8_t* f, int length, const MpegFrameHeader& h) {
  int side;
  if (h.version == 1)
    side = h.channels == 1 ? 17 : 32;
  else
    side = h.channels == 1 ? 9 : 17;
  const int at = 4 + side;
  if (at + 4 <= length &&
      (std::memcmp(f + at, "Xing", 4) == 0 || std::memcmp(f + at, "Info", 4) == 0))
    return true;
  return 36 + 4 <= length && std::memcmp(f + 36, "VBRI", 4) == 0;
}

bool sameStream(const MpegFrameHeader& a, const MpegFrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.rate == b.rate &&
         a.channels == b.channels;
}

}  // namespace

int Mp3CreateFrameTable(Mp3ReadFunction read, uint32_t** table, void* /*context*/) {
  if (!read || !table) return 0;
  *table = nullptr;
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> buf;  // bytes from file offset `base`
  uint64_t base = 0;
  bool eof = false;
  constexpr int kChunk = 1 << 20;
  auto fill = [&](size_t need) {
    while (!eof && buf.size() < need) {
      const size_t old = buf.size();
      buf.resize(old + kChunk);
      const int got = read(buf.data() + old, kChunk);
      buf.resize(old + static_cast<size_t>(std::max(got, 0)));
      if (got < kChunk) eof = true;
    }
    return buf.size() >= need;
  };
  size_t pos = 0;  // in buf
  // An ID3v2 tag in front is skipped by its size, reading and dropping
  // (a size past the end leaves no frames).
  if (fill(10) && std::memcmp(buf.data(), "ID3", 3) == 0) {
    const uint8_t* h = buf.data();
    if (!((h[6] | h[7] | h[8] | h[9]) & 0x80)) {
      uint64_t skip = 10 + ((uint64_t(h[6]) << 21) | (uint64_t(h[7]) << 14) |
                            (uint64_t(h[8]) << 7) | h[9]) +
                      ((h[3] == 4 && (h[5] & 0x10)) ? 10 : 0);
      while (skip > 0 && fill(1)) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(skip, buf.size()));
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        base += n;
        skip -= n;
      }
    }
  }
  MpegFrameHeader first{};
  bool haveFirst = false;
  for (;;) {
    // Keep the window small: drop what lies behind.
    if (pos > (4u << 20)) {
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(pos));
      base += pos;
      pos = 0;
    }
    if (!fill(pos + 4)) break;
    MpegFrameHeader h;
    const bool header = ParseMpegFrameHeader(buf.data() + pos, &h) &&
                        (!haveFirst || sameStream(first, h));
    if (!header) {
      ++pos;
      continue;
    }
    const bool whole = fill(pos + static_cast<size_t>(h.length));
    if (!whole) {
      // The last frame may be cut short: it still counts when the header
      // is one the stream already had.
      if (haveFirst) {
        if (base + pos > 0xFFFFFFFFull) break;
        offsets.push_back(static_cast<uint32_t>(base + pos));
      }
      break;
    }
    // A frame is confirmed by the header one frame later (or the end of
    // the stream) unless the stream is already locked on.
    if (!haveFirst) {
      MpegFrameHeader next;
      const size_t nextAt = pos + static_cast<size_t>(h.length);
      const bool atEnd = !fill(nextAt + 4);
      if (!atEnd && !(ParseMpegFrameHeader(buf.data() + nextAt, &next) && sameStream(h, next))) {
        ++pos;
        continue;
      }
      first = h;
      haveFirst = true;
      if (isInfoFrame(buf.data() + pos, h.length, h)) {
        pos += static_cast<size_t>(h.length);
        continue;
      }
    }
    if (base + pos > 0xFFFFFFFFull) break;
    offsets.push_back(static_cast<uint32_t>(base + pos));
    pos += static_cast<size_t>(h.length);
  }
  if (offsets.empty()) return 0;
  auto* t = static_cast<uint32_t*>(std::malloc(offsets.size() * sizeof(uint32_t)));
  if (!t) return 0;
  std::memcpy(t, offsets.data(), offsets.size() * sizeof(uint32_t));
  *table = t;
  return static_cast<int>(offsets.size());
}

void Mp3FreeFrameTable(uint32_t* table) { std::free(table); }

namespace {
bool firstHeader(const void* data, int bytes, MpegFrameHeader* h) {
  const auto* b = static_cast<const uint8_t*>(data);
  for (int i = 0; b && i + 4 <= bytes; ++i)
    if (ParseMpegFrameHeader(b + i, h)) return true;
  return false;
}
}  // namespace

bool Mp3GetAudioFormat(const void* firstFrames, int bytes, Mp3PcmFormat* out) {
  MpegFrameHeader h;
  if (!out || !firstHeader(firstFrames, bytes, &h)) return false;
  out->channels = h.channels;
  out->rate = h.rate;
  out->bits = 16;
  return true;
}

int Mp3GetFrameSize(const void* firstFrames, int bytes) {
  MpegFrameHeader h;
  if (!firstHeader(firstFrames, bytes, &h)) return 0;
  return h.samplesPerFrame * h.channels * 2;
}

int Mp3DecompressData(void* pcmOut, int outBytes, const void* frames, int bytes, int frameCount) {
  MpegFrameHeader h;
  if (!pcmOut || !frames || bytes <= 0 || frameCount <= 0 || !firstHeader(frames, bytes, &h) ||
      !initMpg123())
    return 0;
  const int frameSize = h.samplesPerFrame * h.channels * 2;
  // One decoder handle is kept and opened afresh for every span: making a
  // handle builds its tables, which would cost more than a short span.
  static std::mutex handleLock;
  static mpg123_handle* mh = nullptr;
  std::lock_guard<std::mutex> lock(handleLock);
  if (!mh) {
    int err = 0;
    mh = mpg123_new(nullptr, &err);
    if (!mh) return 0;
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0);
  }
  mpg123_close(mh);
  mpg123_format_none(mh);
  mpg123_format(mh, h.rate, h.channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
  int decoded = 0;
  if (mpg123_open_feed(mh) == MPG123_OK &&
      mpg123_feed(mh, static_cast<const unsigned char*>(frames), static_cast<size_t>(bytes)) ==
          MPG123_OK) {
    std::memset(pcmOut, 0, static_cast<size_t>(std::min(outBytes, frameCount * frameSize)));
    auto* dst = static_cast<uint8_t*>(pcmOut);
    for (int guard = 0; guard < frameCount * 4 + 16; ++guard) {
      off_t num = 0;
      unsigned char* audio = nullptr;
      size_t got = 0;
      const int r = mpg123_decode_frame(mh, &num, &audio, &got);
      if (r == MPG123_NEW_FORMAT) continue;
      if (r != MPG123_OK) break;
      if (num < 0 || num >= frameCount) break;
      const size_t at = static_cast<size_t>(num) * static_cast<size_t>(frameSize);
      const size_t n = std::min(got, static_cast<size_t>(frameSize));
      if (audio && at + n <= static_cast<size_t>(outBytes)) std::memcpy(dst + at, audio, n);
      decoded = static_cast<int>(num) + 1;
      if (decoded >= frameCount) break;
    }
  }
  mpg123_close(mh);
  return decoded;
}

}  // namespace plat

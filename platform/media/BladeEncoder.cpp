#include "platform/media/BladeEncoder.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

namespace {

// The LAME functions the module uses, looked up by name.
struct LameApi {
  void* (*init)();
  int (*close)(void*);
  int (*setInRate)(void*, int);
  int (*setOutRate)(void*, int);
  int (*setChannels)(void*, int);
  int (*setMode)(void*, int);
  int (*setBrate)(void*, int);
  int (*setVbr)(void*, int);
  int (*setVbrQ)(void*, int);
  int (*setVbrMean)(void*, int);
  int (*setVbrMax)(void*, int);
  int (*setCrc)(void*, int);
  int (*setCopyright)(void*, int);
  int (*setOriginal)(void*, int);
  int (*setExtension)(void*, int);
  int (*setWriteVbrTag)(void*, int);
  int (*setId3Auto)(void*, int);
  int (*initParams)(void*);
  int (*encodeInterleaved)(void*, short*, int, unsigned char*, int);
  int (*encode)(void*, const short*, const short*, int, unsigned char*, int);
  int (*flush)(void*, unsigned char*, int);
  size_t (*lametag)(void*, unsigned char*, size_t);
  const char* (*version)();
};

struct Stream {
  void* gf = nullptr;
  int channels = 2;
};

std::atomic<int> g_loads{0};
std::mutex g_mutex;
void* g_library = nullptr;  // shared by every module
int g_libraryUsers = 0;
LameApi g_api{};
std::vector<unsigned char> g_lastTag;  // of the last stream closed

int32_t word(const void* config, int offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(config) + offset, 4);
  return v;
}

int beInitStream(const void* config, unsigned* samplesPerChunk, unsigned* outBufferSize,
                 BeStream* stream) {
  if (!config || !samplesPerChunk || !outBufferSize || !stream) return 1;
  if (word(config, 0) != 256 || word(config, 8) != kBladeConfigBytes) return 2;
  const int rate = word(config, 12), outRate = word(config, 16), mode = word(config, 20);
  auto* s = new (std::nothrow) Stream;
  if (!s) return 3;
  s->channels = mode == 3 ? 1 : 2;
  s->gf = g_api.init();
  if (!s->gf) {
    delete s;
    return 3;
  }
  void* gf = s->gf;
  g_api.setInRate(gf, rate);
  if (outRate > 0) g_api.setOutRate(gf, outRate);
  g_api.setChannels(gf, s->channels);
  // The library's modes: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono.
  g_api.setMode(gf, mode == 3 ? 3 : mode == 1 ? 1 : mode == 2 ? 2 : 0);
  g_api.setCrc(gf, word(config, 52));
  g_api.setExtension(gf, word(config, 48));
  g_api.setCopyright(gf, word(config, 56));
  g_api.setOriginal(gf, word(config, 60));
  g_api.setId3Auto(gf, 0);
  const bool vbr = word(config, 68) != 0;
  g_api.setWriteVbrTag(gf, vbr && word(config, 64) ? 1 : 0);
  if (vbr && word(config, 76) > 0) {
    g_api.setVbr(gf, 3);  // average bit rate
    g_api.setVbrMean(gf, word(config, 76));
  } else if (vbr) {
    g_api.setVbr(gf, 4);  // the library's default VBR
    const int q = word(config, 72);
    g_api.setVbrQ(gf, q < 0 ? 0 : q > 9 ? 9 : q);
    if (word(config, 28) > 0) g_api.setVbrMax(gf, word(config, 28));
  } else {
    g_api.setVbr(gf, 0);
    g_api.setBrate(gf, word(config, 24));
  }
  if (g_api.initParams(gf) < 0) {
    g_api.close(gf);
    delete s;
    return 4;
  }
  const int effectiveRate = outRate > 0 ? outRate : rate;
  *samplesPerChunk = effectiveRate < 32000 ? 576 : 1152;
  *outBufferSize = 1152 * 5 / 4 + 7200;
  *stream = reinterpret_cast<BeStream>(s);
  return 0;
}

int beEncodeChunk(BeStream stream, unsigned sampleCount, const short* pcm, unsigned char* out,
                  unsigned* outBytes) {
  auto* s = reinterpret_cast<Stream*>(stream);
  if (!s || !out || !outBytes || (sampleCount && !pcm)) return 1;
  const int frames = static_cast<int>(sampleCount) / s->channels;
  if (frames > 1152) return 2;
  const int room = 1152 * 5 / 4 + 7200;
  int r = 0;
  if (frames > 0)
    r = s->channels == 2 ? g_api.encodeInterleaved(s->gf, const_cast<short*>(pcm), frames, out, room)
                         : g_api.encode(s->gf, pcm, pcm, frames, out, room);
  if (r < 0) return 3;
  *outBytes = static_cast<unsigned>(r);
  return 0;
}

int beDeinitStream(BeStream stream, unsigned char* out, unsigned* outBytes) {
  auto* s = reinterpret_cast<Stream*>(stream);
  if (!s || !out || !outBytes) return 1;
  const int r = g_api.flush(s->gf, out, 7200);
  if (r < 0) return 3;
  *outBytes = static_cast<unsigned>(r);
  return 0;
}

int beCloseStream(BeStream stream) {
  auto* s = reinterpret_cast<Stream*>(stream);
  if (!s) return 1;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    unsigned char tag[2880];
    const size_t n = g_api.lametag(s->gf, tag, sizeof tag);
    g_lastTag.assign(tag, tag + (n <= sizeof tag ? n : 0));
  }
  g_api.close(s->gf);
  delete s;
  return 0;
}

void beVersion(void* record) {
  if (!record) return;
  std::memset(record, 0, 64);
  auto* r = static_cast<uint8_t*>(record);
  r[0] = 1;
  r[1] = 32;
  const char* v = g_api.version ? g_api.version() : "";
  std::snprintf(reinterpret_cast<char*>(r + 2), 62, "%s", v);
}

int beWriteVBRHeader(const char* fileName) {
  std::vector<unsigned char> tag;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    tag = g_lastTag;
  }
  if (!fileName || tag.empty()) return 1;
  FILE* f = std::fopen(fileName, "r+b");
  if (!f) return 2;
  // The frame goes over the placeholder, behind an ID3v2 tag if any.
  long at = 0;
  unsigned char h[10];
  if (std::fread(h, 1, 10, f) == 10 && std::memcmp(h, "ID3", 3) == 0)
    at = 10 + ((h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F));
  bool ok = std::fseek(f, at, SEEK_SET) == 0 &&
            std::fwrite(tag.data(), 1, tag.size(), f) == tag.size();
  if (std::fclose(f) != 0) ok = false;
  return ok ? 0 : 3;
}

bool bind(void* lib) {
  auto sym = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
    return fn != nullptr;
  };
  return sym(g_api.init, "lame_init") && sym(g_api.close, "lame_close") &&
         sym(g_api.setInRate, "lame_set_in_samplerate") &&
         sym(g_api.setOutRate, "lame_set_out_samplerate") &&
         sym(g_api.setChannels, "lame_set_num_channels") && sym(g_api.setMode, "lame_set_mode") &&
         sym(g_api.setBrate, "lame_set_brate") && sym(g_api.setVbr, "lame_set_VBR") &&
         sym(g_api.setVbrQ, "lame_set_VBR_q") &&
         sym(g_api.setVbrMean, "lame_set_VBR_mean_bitrate_kbps") &&
         sym(g_api.setVbrMax, "lame_set_VBR_max_bitrate_kbps") &&
         sym(g_api.setCrc, "lame_set_error_protection") &&
         sym(g_api.setCopyright, "lame_set_copyright") &&
         sym(g_api.setOriginal, "lame_set_original") &&
         sym(g_api.setExtension, "lame_set_extension") &&
         sym(g_api.setWriteVbrTag, "lame_set_bWriteVbrTag") &&
         sym(g_api.setId3Auto, "lame_set_write_id3tag_automatic") &&
         sym(g_api.initParams, "lame_init_params") &&
         sym(g_api.encodeInterleaved, "lame_encode_buffer_interleaved") &&
         sym(g_api.encode, "lame_encode_buffer") && sym(g_api.flush, "lame_encode_flush") &&
         sym(g_api.lametag, "lame_get_lametag_frame") && sym(g_api.version, "get_lame_version");
}

}  // namespace

struct BladeEncModule {
  int unused = 0;
};

BladeEncModule* LoadBladeEncModule(const char* library) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_library) {
    void* lib = dlopen(library ? library : "libmp3lame.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    if (!bind(lib)) {
      dlclose(lib);
      g_api = {};
      return nullptr;
    }
    g_library = lib;
  }
  ++g_libraryUsers;
  ++g_loads;
  return new BladeEncModule;
}

void* GetBladeEncProc(BladeEncModule* module, const char* name) {
  if (!module || !name) return nullptr;
  if (!std::strcmp(name, "beInitStream")) return reinterpret_cast<void*>(&beInitStream);
  if (!std::strcmp(name, "beEncodeChunk")) return reinterpret_cast<void*>(&beEncodeChunk);
  if (!std::strcmp(name, "beDeinitStream")) return reinterpret_cast<void*>(&beDeinitStream);
  if (!std::strcmp(name, "beCloseStream")) return reinterpret_cast<void*>(&beCloseStream);
  if (!std::strcmp(name, "beVersion")) return reinterpret_cast<void*>(&beVersion);
  if (!std::strcmp(name, "beWriteVBRHeader")) return reinterpret_cast<void*>(&beWriteVBRHeader);
  return nullptr;
}

void FreeBladeEncModule(BladeEncModule* module) {
  if (!module) return;
  delete module;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (--g_libraryUsers == 0 && g_library) {
    dlclose(g_library);
    g_library = nullptr;
    g_api = {};
  }
}

int BladeEncModuleLoads() { return g_loads.load(); }

}  // namespace plat

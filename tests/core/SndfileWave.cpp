#include "tests/core/SndfileWave.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace sndfilewave {
namespace {

struct Closer {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using Handle = std::unique_ptr<SNDFILE, Closer>;

int toSndfile(LoopMode mode) {
  switch (mode) {
    case LoopMode::None:
      return SF_LOOP_NONE;
    case LoopMode::Forward:
      return SF_LOOP_FORWARD;
    case LoopMode::Backward:
      return SF_LOOP_BACKWARD;
    case LoopMode::Alternating:
      return SF_LOOP_ALTERNATING;
  }
  return SF_LOOP_NONE;
}

LoopMode fromSndfile(int mode) {
  switch (mode) {
    case SF_LOOP_FORWARD:
      return LoopMode::Forward;
    case SF_LOOP_BACKWARD:
      return LoopMode::Backward;
    case SF_LOOP_ALTERNATING:
      return LoopMode::Alternating;
    default:
      return LoopMode::None;
  }
}

constexpr int32_t kDataChunk = 0x61746164;  // "data", little-endian

}  // namespace

bool write(const std::filesystem::path& path, const Contents& c, int sampleRate, int channels,
           int64_t frames) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  Handle f(sf_open(path.c_str(), SFM_WRITE, &info));
  if (!f) {
    std::fprintf(stderr, "sf_open %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  const std::pair<int, const std::string*> strings[] = {{SF_STR_TITLE, &c.title},
                                                        {SF_STR_ARTIST, &c.artist},
                                                        {SF_STR_COMMENT, &c.comment},
                                                        {SF_STR_COPYRIGHT, &c.copyright},
                                                        {SF_STR_SOFTWARE, &c.software}};
  for (const auto& [type, text] : strings) {
    if (!text->empty() && sf_set_string(f.get(), type, text->c_str()) != 0) return false;
  }
  if (!c.cues.empty()) {
    auto cues = std::make_unique<SF_CUES>();
    std::memset(cues.get(), 0, sizeof(SF_CUES));
    if (c.cues.size() > 100) return false;
    cues->cue_count = static_cast<uint32_t>(c.cues.size());
    for (size_t i = 0; i < c.cues.size(); ++i) {
      SF_CUE_POINT& p = cues->cue_points[i];
      p.indx = c.cues[i].id;
      p.position = c.cues[i].position;
      p.fcc_chunk = kDataChunk;
      p.sample_offset = c.cues[i].position;
    }
    if (sf_command(f.get(), SFC_SET_CUE, cues.get(), sizeof(SF_CUES)) != SF_TRUE) return false;
  }
  if (!c.loops.empty()) {
    SF_INSTRUMENT instrument{};
    if (c.loops.size() > 16) return false;
    instrument.basenote = 60;
    instrument.loop_count = static_cast<int>(c.loops.size());
    for (size_t i = 0; i < c.loops.size(); ++i) {
      instrument.loops[i].mode = toSndfile(c.loops[i].mode);
      instrument.loops[i].start = c.loops[i].start;
      instrument.loops[i].end = c.loops[i].end;
      instrument.loops[i].count = c.loops[i].count;
    }
    if (sf_command(f.get(), SFC_SET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE)
      return false;
  }
  std::vector<short> silence(static_cast<size_t>(channels) * 1024, 0);
  for (int64_t done = 0; done < frames;) {
    const sf_count_t n = frames - done < 1024 ? frames - done : 1024;
    if (sf_writef_short(f.get(), silence.data(), n) != n) return false;
    done += n;
  }
  return true;
}

std::optional<Contents> read(const std::filesystem::path& path) {
  SF_INFO info{};
  Handle f(sf_open(path.c_str(), SFM_READ, &info));
  if (!f) return std::nullopt;
  Contents c;
  c.frames = info.frames;
  auto text = [&](int type) {
    const char* s = sf_get_string(f.get(), type);
    return std::string(s ? s : "");
  };
  c.title = text(SF_STR_TITLE);
  c.artist = text(SF_STR_ARTIST);
  c.comment = text(SF_STR_COMMENT);
  c.copyright = text(SF_STR_COPYRIGHT);
  c.software = text(SF_STR_SOFTWARE);
  auto cues = std::make_unique<SF_CUES>();
  std::memset(cues.get(), 0, sizeof(SF_CUES));
  if (sf_command(f.get(), SFC_GET_CUE, cues.get(), sizeof(SF_CUES)) == SF_TRUE) {
    for (uint32_t i = 0; i < cues->cue_count && i < 100; ++i)
      c.cues.push_back({cues->cue_points[i].indx, cues->cue_points[i].position});
  }
  SF_INSTRUMENT instrument{};
  if (sf_command(f.get(), SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
    for (int i = 0; i < instrument.loop_count && i < 16; ++i) {
      const auto& l = instrument.loops[i];
      c.loops.push_back({fromSndfile(l.mode), l.start, l.end, l.count});
    }
  }
  return c;
}

}  // namespace sndfilewave

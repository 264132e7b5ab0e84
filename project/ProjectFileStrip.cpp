#include "project/ProjectFileStrip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/ObjectEcho.h"
#include "AudioEffects/StripDsp.h"
#include "DSP/DynamicsSetup.h"
#include "DSP/EchoSetup.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "platform/base/Log.h"
#include "project/ProjectFileFormat.h"
#include "project/ProjectFileMaster.h"
#include "project/ProjectFileObjects.h"
#include "project/ProjectFileTracks.h"

namespace {

constexpr FOURCC kTeq[4] = {kFccTeq1, kFccTeq2, kFccTeq3, kFccTeq4};
constexpr FOURCC kTrackTpq[4] = {kFccTpq1, kFccTpq3, kFccTpq5, kFccTpq7};
constexpr FOURCC kMasterTpq[4] = {kFccTpq1, Fcc("tpq2"), kFccTpq3, Fcc("tpq4")};

int indexOf(const FOURCC* ids, FOURCC id) {
  for (int i = 0; i < 4; ++i)
    if (ids[i] == id) return i;
  return -1;
}

bool finite(float v) { return std::isfinite(v); }

void packBand(const EqBandParams& b, uint8_t* out) {
  PutF32(out, 0, b.gainDb);
  PutF32(out, 4, b.frequency);
  PutF32(out, 8, b.width);
  PutI32(out, 12, b.type);
}

void packSection(const FilterSection& s, uint8_t* out) {
  for (int w = 0; w < 15; ++w) {
    uint32_t bits;
    std::memcpy(&bits, &s.words[w], 4);
    PutU32(out, size_t(4 * w), bits);
  }
}

void packDynamics(const DynamicsSettings& d, uint8_t* out) {
  int32_t words[30];
  for (int i = 0; i < 30; ++i) words[i] = d.w[i].i;
  words[kDynSharedCurve] = 0;  // a handle of this run only
  PackDynamics(words, out);
}

void packEcho(const ChannelSettings& cs, uint8_t* out) {
  EchoRecord r;
  r.delay = cs.echo.delayMs;
  r.word1 = cs.echo.delayLength;
  r.word2 = cs.echo.feedback;
  r.mode = cs.echo.mode;
  r.level1 = cs.echo.wet;
  r.level2 = cs.echo.dry;
  r.flags = int32_t(cs.echo.flags);
  r.params[0] = cs.echoState.reverbRange;
  r.params[1] = cs.echoState.reverbTime;
  r.params[2] = cs.echoState.damping;
  PackEcho(r, out);
}

// The surround chunk's words that are floats.
bool surroundFloatWord(int w) {
  return (w >= 10 && w <= 11) || w == 14 || w == 16 || (w >= 24 && w <= 55) ||
         (w >= 59 && w <= 61) || w >= 94;
}

// Calls f(id, payload, size) for every plain chunk of a kept block.
template <class F>
void walkKept(uint8_t* block, int32_t bytes, size_t from, F f) {
  if (!block || bytes <= 0 || size_t(bytes) < from) return;
  size_t at = from;
  const size_t end = size_t(bytes);
  while (at + 8 <= end) {
    const FOURCC id = GetLE32(block + at);
    const uint32_t size = GetLE32(block + at + 4);
    if (size > end - at - 8) return;  // damaged: the rest is not walked
    if (id != kFccList && id != kFccRiff) f(id, block + at + 8, size_t(size), at);
    at += 8 + size + (size & 1);
  }
}

const char* fccText(FOURCC id, char* text) {
  for (int i = 0; i < 4; ++i) {
    const char c = char((id >> (8 * i)) & 0xFF);
    text[i] = c >= 32 && c < 127 ? c : '?';
  }
  text[4] = 0;
  return text;
}

// The payload each kept mixer chunk had from its record right after
// reading; a chunk whose record still gives the same payload is written
// back as it was read, byte for byte.
struct ReadKey {
  const void* block;
  size_t at;
  bool operator<(const ReadKey& o) const {
    return block != o.block ? block < o.block : at < o.at;
  }
};
std::map<ReadKey, std::vector<uint8_t>>& readPayloads() {
  static std::map<ReadKey, std::vector<uint8_t>> map;
  return map;
}

void forgetBlock(const void* block) {
  auto& m = readPayloads();
  for (auto it = m.begin(); it != m.end();) it = it->first.block == block ? m.erase(it) : ++it;
}

void damaged(FOURCC id, const char* what) {
  char t[5];
  plat::log(plat::LogLevel::Warning, "project file: mixer chunk \"%s\" %s", fccText(id, t), what);
}

}  // namespace

bool ReadStripChunk(ProjektInfo* project, ChannelSettings* cs, uint32_t id, bool master,
                    const uint8_t* data, size_t size) {
  if (!cs || !data) return false;
  const int band = indexOf(kTeq, id);
  const int section = indexOf(master ? kMasterTpq : kTrackTpq, id);
  if (band >= 0) {
    EqBandParams b;
    EqBandParams fresh[kEqBands];
    InitEqBands(fresh, kEqBands);
    if (size < kTeqBytes) {
      damaged(id, "is short: the band keeps its defaults");
      cs->eq.bands[band] = fresh[band];
      return true;
    }
    b.gainDb = GetF32(data, 0);
    b.frequency = GetF32(data, 4);
    b.width = GetF32(data, 8);
    b.type = GetI32(data, 12);
    // An all-zero band (a file that kept no bands) stays as it is: at 0 dB
    // it does nothing.
    const bool zero = b.gainDb == 0.0f && b.frequency == 0.0f && b.width == 0.0f && b.type == 0;
    if (!zero && (!finite(b.gainDb) || !finite(b.frequency) || !finite(b.width) ||
                  b.frequency <= 0.0f || b.width <= 0.0f || std::fabs(b.gainDb) > 96.0f)) {
      damaged(id, "holds impossible words: the band gets its defaults");
      cs->eq.bands[band] = fresh[band];
    } else {
      cs->eq.bands[band] = b;
    }
    return true;
  }
  if (section >= 0) {
    FilterSection& s = cs->eq.sections[section];
    std::memset(&s, 0, sizeof s);
    if (size < kTpqBytes) {
      damaged(id, "is short: the section is cleared");
    } else {
      for (int w = 0; w < 15; ++w) {
        const uint32_t bits = GetU32(data, size_t(4 * w));
        std::memcpy(&s.words[w], &bits, 4);
      }
      bool bad = false;
      for (int w = 0; w < 14; ++w) bad = bad || !finite(s.words[w]);
      if (bad) {
        damaged(id, "holds NaN words: the section is cleared");
        std::memset(&s, 0, sizeof s);
        SectionFlags(cs->eq.sections[0]) |= kSectionRedesign;  // designed again
      }
    }
    return true;
  }
  if ((master && id == kFccComp) || (!master && id == kFccTcmp)) {
    if (size < kDynamicsBytes) {
      damaged(id, "is short: the dynamics keep their defaults");
      return true;
    }
    int32_t words[30];
    UnpackDynamics(data, !master, words);
    DynamicsSettings d;
    for (int i = 0; i < 30; ++i) d.w[i].i = words[i];
    bool bad = false;
    for (int i : {0, 1, 2, 3, 4, 28}) bad = bad || !finite(d.w[i].f);
    if (bad) {
      damaged(id, "holds impossible words: the dynamics get their defaults");
      InitDynamicsDefaults(&cs->dynamics);
    } else {
      ReleaseDynamicsShared(&cs->dynamics);
      cs->dynamics = d;
    }
    // The run-time words are derived at the play start (PrepareProjectEffects).
    return true;
  }
  if (!master && id == kFccTaux) {
    if (size < kTauxBytes) {
      damaged(id, "is short: the send is left out");
      return true;
    }
    int count = 0;
    ChannelAuxSends(cs, &count);
    const int32_t index = GetI32(data, 0);
    if (index < 0 || index >= count) return true;  // outside the table: dropped
    AuxSendEntry& e = cs->auxSends->entries[index];
    e.target = GetI32(data, 4);
    e.flags = GetU32(data, 8);
    e.gain = GetF32(data, 12);
    if (!finite(e.gain) || e.gain < 0.0f) {
      damaged(id, "holds an impossible gain: the send gets none");
      e.gain = 0.0f;
    }
    return true;
  }
  if (!master && id == kFccTsur) {
    uint8_t b[kTrackSurroundBytes];
    TrackSurroundReaderDefaults(b);
    if (size < kTrackSurroundBytes) damaged(id, "is short: its other words get their defaults");
    std::memcpy(b, data, std::min(size, kTrackSurroundBytes) & ~size_t(3));
    bool bad = false;
    for (int w = 0; w < int(kTrackSurroundBytes / 4); ++w)
      bad = bad || (surroundFloatWord(w) && !finite(GetF32(b, size_t(4 * w))));
    const int32_t sourceMode = GetI32(b, 4 * 57), pannerMode = GetI32(b, 4 * 58);
    bad = bad || sourceMode < 0 || sourceMode > 5 || pannerMode < 0 || pannerMode > 3;
    if (bad) {
      damaged(id, "holds impossible words: the surround panning gets its defaults");
      InitSurroundPanSettings(&cs->surround);
      return true;
    }
    UnpackTrackSurround(b, &cs->surround);
    return true;
  }
  if (!master && id == kFccTeco) {
    if (size < kEchoBytes) {
      damaged(id, "is short: the echo keeps its defaults");
      return true;
    }
    const EchoRecord r = UnpackEcho(data);
    if (!finite(r.delay) || r.delay < 0.0f || r.mode < 0 || r.mode > 4) {
      damaged(id, "holds impossible words: the echo gets its defaults");
      return true;
    }
    cs->echo.delayMs = r.delay;
    cs->echo.feedback = std::max(0, std::min(32767, r.word2));
    cs->echo.mode = r.mode;
    cs->echo.wet = std::max(0, std::min(32767, r.level1));
    cs->echo.dry = std::max(0, std::min(32767, r.level2));
    cs->echo.flags = uint32_t(r.flags);
    // Its three set-up parameters come from the track record ("trci"), not
    // from here.
    cs->echo.delayLength = r.word1;
    if ((cs->echo.flags & kEchoActive) && cs->echo.feedback != 0)
      SetupEcho(project, &cs->echo, &cs->echoState, float(cs->echo.feedback) / 32767.0f, 0);
    return true;
  }
  return false;
}

bool StripChunkPayload(const ChannelSettings* cs, uint32_t id, bool master, uint8_t* out,
                       size_t size) {
  if (!cs || !out) return false;
  const int band = indexOf(kTeq, id);
  const int section = indexOf(master ? kMasterTpq : kTrackTpq, id);
  if (band >= 0 && size == kTeqBytes) {
    packBand(cs->eq.bands[band], out);
    return true;
  }
  if (section >= 0 && size == kTpqBytes) {
    packSection(cs->eq.sections[section], out);
    return true;
  }
  if (((master && id == kFccComp) || (!master && id == kFccTcmp)) && size == kDynamicsBytes) {
    packDynamics(cs->dynamics, out);
    return true;
  }
  if (!master && id == kFccTeco && size == kEchoBytes) {
    packEcho(*cs, out);
    return true;
  }
  if (!master && id == kFccTsur && size > 0) {
    // A short chunk takes the words it has; bytes past the record's stay.
    uint8_t b[kTrackSurroundBytes];
    PackTrackSurround(cs->surround, b);
    std::memcpy(out, b, std::min(size, kTrackSurroundBytes));
    return true;
  }
  return false;
}

namespace {

// The word table of the chunk, applied both ways: S is the record, const
// when packing; B the chunk's bytes, const when unpacking.
template <class S, class B>
void mapTrackSurround(S& s, B* b) {
  auto word = [&](int w, auto& field) {
    static_assert(sizeof field == 4, "surround words are 32 bits");
    if constexpr (std::is_const_v<S>)
      std::memcpy(b + 4 * w, &field, 4);
    else
      std::memcpy(&field, b + 4 * w, 4);
  };
  for (int i = 0; i < kSurroundSources; ++i) word(i, s.XSourcePositionStatic[i]);
  for (int i = 0; i < kSurroundSources; ++i) word(5 + i, s.YSourcePositionStatic[i]);
  word(10, s.FadeOffset);
  word(11, s.FadeCurvePara);
  word(12, s.FadeLenght);
  word(13, s.AutoLengthMode);
  word(14, s.SigmaConstLevel);
  word(15, s.SigmaKonstFlag);
  word(16, s.LfeVolume);
  word(17, s.LfeOn);
  word(18, s.TrackFlags);
  word(19, s.PanViewFlags);
  word(20, s.ShowFlags);
  word(21, s.ShowSpeakerNames);
  word(22, s.ShowSoundField);
  word(23, s.mainWord35);
  for (int i = 0; i < kSurroundSpeakers; ++i) word(24 + i, s.TrackOffset[i]);
  word(56, s.FieldZoom);
  word(57, s.SourceMode);
  word(58, s.PannerMode);
  word(59, s.ParallelVectorX);
  word(60, s.ParallelVectorY);
  word(61, s.CenterLevel);
  for (int i = 0; i < kSurroundSpeakers; ++i) word(62 + i, s.ChannelFlags[i]);
  word(94, s.PanLawLevel);
  for (int i = 0; i < kSurroundSpeakers; ++i) {
    word(95 + 2 * i, s.MatrixVol[i][0]);
    word(96 + 2 * i, s.MatrixVol[i][1]);
  }
}

}  // namespace

void PackTrackSurround(const SurroundPanSettings& s, uint8_t* out) {
  if (out) mapTrackSurround(s, out);
}

void UnpackTrackSurround(const uint8_t* in, SurroundPanSettings* s) {
  if (in && s) mapTrackSurround(*s, in);
}

void TrackSurroundReaderDefaults(uint8_t* b) {
  std::memset(b, 0, kTrackSurroundBytes);
  const int32_t first[5] = {500, 400, 600, 300, 700};
  for (int i = 0; i < 5; ++i) PutI32(b, 4 * size_t(i), first[i]);
  for (int i = 5; i <= 9; ++i) PutI32(b, 4 * size_t(i), 220);
  PutF32(b, 40, 1.0f);
  PutF32(b, 44, 68.0f);
  PutI32(b, 48, 40);
  PutF32(b, 56, 4.5f);
  PutF32(b, 64, 1.0f);
  for (int w : {17, 19, 21, 23}) PutI32(b, 4 * size_t(w), 1);
  for (int w = 24; w <= 55; ++w) PutF32(b, 4 * size_t(w), 1.0f);
  PutI32(b, 4 * 56, 2);
  PutI32(b, 4 * 57, 5);
  PutF32(b, 4 * 59, 200.0f);
  PutF32(b, 4 * 61, 1.0f);
  PutF32(b, 4 * 94, 3.0f);
}

namespace {

// The channel words of a track record as a reader takes them.
struct TrciChannelWords {
  uint32_t flags;
  int32_t volume;
  int32_t pan;
  int32_t output;
  float echoParams[3];  // reverb range, reverb time, damping
  bool echoParamsStored;
  int32_t gain;
  int32_t sendCount;  // entries of the send list ("taux" fills them)
  uint8_t order[kStripModuleOrderBytes];
  uint32_t eqOutputBits;  // the equalizer's output gain (the masked word, unmasked)
  const char* damage;     // the first damaged word, for the log line
  bool unterminated;
};

constexpr size_t kTrciVolume = 36;
constexpr size_t kTrciPan = 76;
constexpr size_t kTrciOutput = 88;
constexpr size_t kTrciEchoParams = 120;
constexpr size_t kTrciGain = 316;
constexpr size_t kTrciSendCount = 324;
constexpr size_t kTrciOrder = 328;
constexpr size_t kTrciEqOutput = 632;

uint32_t floatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// A level word (volume, gain) below silence is damaged.
int32_t levelWord(int32_t v, const char* name, const char** damage) {
  if (v >= -32768) return v;
  if (!*damage) *damage = name;
  return 32767;
}

// cs gives the values a damaged or missing word falls back to.
TrciChannelWords decodeTrci(const uint8_t* b, bool masterTrack, const ChannelSettings* cs) {
  TrciChannelWords w{};
  // The master track keeps its own flag word; the others take the file's.
  w.flags = masterTrack ? (cs->flags | kStripMasterTrack) : (GetU32(b, 0) & ~kStripMasterTrack);
  w.volume = levelWord(GetI32(b, kTrciVolume), "volume", &w.damage);
  w.pan = GetI32(b, kTrciPan);
  if (w.pan < -32768 || w.pan > 32767) {
    if (!w.damage) w.damage = "pan";
    w.pan = 0;
  }
  w.output = GetI32(b, kTrciOutput);
  const int32_t gain = GetI32(b, kTrciGain);
  w.gain = gain == -65535 ? 32767 : levelWord(gain, "gain", &w.damage);  // -65535: missing
  // The echo set-up's three parameters; all zero in a record that never
  // stored them, which keeps the channel's own.
  bool stored = false, usable = true;
  for (int i = 0; i < 3; ++i) {
    const float v = GetF32(b, kTrciEchoParams + 4 * size_t(i));
    stored = stored || floatBits(v) != 0;
    usable = usable && std::isfinite(v) && v > 0.0f && (i != 2 || v <= 1.0f);
    w.echoParams[i] = v;
  }
  w.echoParamsStored = stored;
  if (stored && !usable) {
    if (!w.damage) w.damage = "echo parameters";
    w.echoParamsStored = false;
  }
  if (!w.echoParamsStored) {
    w.echoParams[0] = cs->echoState.reverbRange;
    w.echoParams[1] = cs->echoState.reverbTime;
    w.echoParams[2] = cs->echoState.damping;
  }
  w.sendCount = GetI32(b, kTrciSendCount);
  if (w.sendCount < 0 || w.sendCount > kMaxAuxSendEntries) {
    if (!w.damage) w.damage = "send count";
    w.sendCount = 0;
  }
  const float eqOut = GetF32(b, kTrciEqOutput);
  if (std::isfinite(eqOut) && std::fabs(eqOut) <= 96.0f) {
    w.eqOutputBits = floatBits(eqOut);
  } else {
    if (!w.damage) w.damage = "equalizer output gain";
    w.eqOutputBits = 0;
  }
  if (GetU32(b, kTrciOrder) == 0) {
    std::memcpy(w.order, kDefaultModuleOrder, kStripModuleOrderBytes);
  } else {
    std::memcpy(w.order, b + kTrciOrder, kStripModuleOrderBytes);
    w.unterminated = w.order[kStripModuleOrderBytes - 1] != 0;
    w.order[kStripModuleOrderBytes - 1] = 0;
  }
  return w;
}

}  // namespace

void ReadTrciChannelWords(ChannelSettings* cs, const uint8_t* b, bool masterTrack) {
  if (!cs || !b) return;
  const TrciChannelWords w = decodeTrci(b, masterTrack, cs);
  if (w.damage)
    plat::log(plat::LogLevel::Warning, "project file: track record holds an impossible %s",
              w.damage);
  if (w.unterminated) plat::log(plat::LogLevel::Warning, "project file: unterminated module order");
  cs->flags = w.flags;
  cs->volume = w.volume;
  cs->pan = w.pan;
  cs->output = w.output;
  cs->gain = w.gain;
  cs->echoState.reverbRange = w.echoParams[0];
  cs->echoState.reverbTime = w.echoParams[1];
  cs->echoState.damping = w.echoParams[2];
  std::memcpy(&cs->eq.outputGainDb, &w.eqOutputBits, 4);
  std::memcpy(cs->moduleOrder, w.order, kStripModuleOrderBytes);
  // A fresh send list of the stored size; the "taux" chunks fill it.
  ResizeAuxSendList(cs, 0);
  if (!ResizeAuxSendList(cs, w.sendCount))
    plat::log(plat::LogLevel::Warning, "project file: no memory for %d sends", int(w.sendCount));
}

void PutTrciChannelWords(uint8_t* b, const ChannelSettings* cs, bool masterTrack) {
  if (!cs || !b) return;
  // Only what the record changed goes into the bytes, so that a record read
  // from them writes them back as they were.
  const TrciChannelWords w = decodeTrci(b, masterTrack, cs);
  if (!masterTrack && w.flags != cs->flags) PutU32(b, 0, cs->flags);
  if (w.volume != cs->volume) PutI32(b, kTrciVolume, cs->volume);
  if (w.pan != cs->pan) PutI32(b, kTrciPan, cs->pan);
  if (w.output != cs->output) PutI32(b, kTrciOutput, cs->output);
  if (w.gain != cs->gain) PutI32(b, kTrciGain, cs->gain);
  int sends = 0;
  ChannelAuxSends(cs, &sends);
  if (w.sendCount != sends) PutI32(b, kTrciSendCount, sends);
  const float params[3] = {cs->echoState.reverbRange, cs->echoState.reverbTime,
                           cs->echoState.damping};
  for (int i = 0; i < 3; ++i)
    if (floatBits(w.echoParams[i]) != floatBits(params[i]))
      PutF32(b, kTrciEchoParams + 4 * size_t(i), params[i]);
  if (w.eqOutputBits != floatBits(cs->eq.outputGainDb))
    PutF32(b, kTrciEqOutput, cs->eq.outputGainDb);
  if (std::memcmp(w.order, cs->moduleOrder, kStripModuleOrderBytes - 1) != 0) {
    std::memcpy(b + kTrciOrder, cs->moduleOrder, kStripModuleOrderBytes);
    b[kTrciOrder + kStripModuleOrderBytes - 1] = 0;
  }
}

// --- The master's "PROI" words ---------------------------------------------------

namespace {

constexpr size_t kProiMasterFlags = 500;
constexpr size_t kProiMasterVolume = 504;
constexpr size_t kProiMasterRightVolume = 508;
constexpr size_t kProiMasterEqOutput = 1152;
constexpr uint32_t kProiMasterKeptBits = 0x20020000u;

// A stored level float as its word; false for a NaN or a word out of range
// (the second word below -32768 follows the first instead).
bool levelFromFloat(float value, bool second, int32_t first, int32_t* word) {
  if (!std::isfinite(value)) return false;
  const double w = std::trunc(double(value) * 65535.0 - 32767.9);
  if (w > 32767.0) return false;
  if (w < -32768.0) {
    if (!second) return false;
    *word = first;
    return true;
  }
  *word = int32_t(w);
  return true;
}

float floatFromLevel(int32_t word) { return float((double(word) + 32768.0) / 65535.0); }

struct ProiMasterWords {
  uint32_t flags;
  int32_t volume, rightVolume;  // the right one as it plays (following the first)
  uint32_t eqOutputBits;
  const char* damage;
};

// A damaged word reads as its default (full level, the right level
// following the left, no equalizer gain), so that a master that kept the
// default writes the damaged bytes back as they were.
ProiMasterWords decodeProiMaster(const uint8_t* b) {
  ProiMasterWords w{};
  w.flags = GetU32(b, kProiMasterFlags);
  w.volume = 32767;
  if (!levelFromFloat(GetF32(b, kProiMasterVolume), false, 0, &w.volume)) {
    w.volume = 32767;
    w.damage = "level";
  }
  w.rightVolume = w.volume;
  if (!levelFromFloat(GetF32(b, kProiMasterRightVolume), true, w.volume, &w.rightVolume)) {
    w.rightVolume = w.volume;
    if (!w.damage) w.damage = "right level";
  }
  const float eq = GetF32(b, kProiMasterEqOutput);
  if (std::isfinite(eq) && std::fabs(eq) <= 96.0f) {
    w.eqOutputBits = floatBits(eq);
  } else if (!w.damage) {
    w.damage = "equalizer output gain";
  }
  return w;
}

int32_t effectiveRight(const ChannelSettings* m) {
  return m->rightVolume == kNoChannelValue ? m->volume : m->rightVolume;
}

}  // namespace

void ReadProiMasterWords(ChannelSettings* m, const uint8_t* b) {
  if (!m || !b) return;
  const ProiMasterWords w = decodeProiMaster(b);
  if (w.damage)
    plat::log(plat::LogLevel::Warning,
              "project file: the master's %s is impossible: it gets its default", w.damage);
  m->flags = (w.flags & ~kProiMasterKeptBits) | (m->flags & kProiMasterKeptBits);
  m->volume = w.volume;
  m->rightVolume = w.rightVolume;
  std::memcpy(&m->eq.outputGainDb, &w.eqOutputBits, 4);
}

void PutProiMasterWords(uint8_t* b, const ChannelSettings* m) {
  if (!m || !b) return;
  const ProiMasterWords w = decodeProiMaster(b);
  if ((w.flags & ~kProiMasterKeptBits) != (m->flags & ~kProiMasterKeptBits))
    PutU32(b, kProiMasterFlags,
           (m->flags & ~kProiMasterKeptBits) | (w.flags & kProiMasterKeptBits));
  if (w.volume != m->volume) PutF32(b, kProiMasterVolume, floatFromLevel(m->volume));
  // The right level as it reads back once the first word is written.
  if (decodeProiMaster(b).rightVolume != effectiveRight(m))
    PutF32(b, kProiMasterRightVolume, floatFromLevel(m->rightVolume));
  if (w.eqOutputBits != floatBits(m->eq.outputGainDb))
    PutF32(b, kProiMasterEqOutput, m->eq.outputGainDb);
}

// --- Objects -------------------------------------------------------------------

namespace {

constexpr size_t kObjcEqOutput = 372;  // the masked word, unmasked in the kept record

bool isObject(const PlayListEntry* o) { return o && o->ple_Kind == kEntryObject; }

bool hasKeptObject(const PlayListEntry* o) {
  return o->ple_FileChunks && o->ple_FileChunkBytes >= int32_t(kObjcBytes);
}

template <class F>
void forEachObject(ProjektInfo* project, F f) {
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ)
    for (ListNode* o = reinterpret_cast<SampleInfo*>(n)->si_Objects.head; o && o->succ; o = o->succ)
      if (isObject(reinterpret_cast<PlayListEntry*>(o))) f(reinterpret_cast<PlayListEntry*>(o));
}

bool defaultOrEmptyBand(const EqBandParams& b, int index) {
  EqBandParams fresh[kEqBands];
  InitEqBands(fresh, kEqBands);
  const bool empty = b.gainDb == 0.0f && b.frequency == 0.0f && b.width == 0.0f && b.type == 0;
  return empty || std::memcmp(&b, &fresh[index], sizeof b) == 0;
}

}  // namespace

bool ReadObjectStripChunk(ProjektInfo* project, PlayListEntry* o, uint32_t id, const uint8_t* data,
                          size_t size) {
  if (!o || !data) return false;
  if (id == kFccOequ) {
    if (size < kOequBytes) {
      damaged(id, "is short: the band is left out");
      return true;
    }
    const int32_t index = GetI32(data, 0);
    if (index < 0 || index >= kEqBands) return true;  // a band the record does not have
    EqBandParams b{GetF32(data, 4), GetF32(data, 8), GetF32(data, 12), GetI32(data, 72)};
    const bool zero = b.gainDb == 0.0f && b.frequency == 0.0f && b.width == 0.0f && b.type == 0;
    if (!zero && (!finite(b.gainDb) || !finite(b.frequency) || !finite(b.width) ||
                  b.frequency <= 0.0f || b.width <= 0.0f || std::fabs(b.gainDb) > 96.0f)) {
      damaged(id, "holds impossible words: the band gets its defaults");
      EqBandParams fresh[kEqBands];
      InitEqBands(fresh, kEqBands);
      b = fresh[index];
    }
    // A default band makes no record; into an existing one it goes as read.
    if (!o->ple_Equalizer && defaultOrEmptyBand(b, index)) return true;
    ObjectFxState* fx = GetObjectFxState(o);
    if (!fx) return true;
    if (!zero) fx->bands[index] = b;
    FilterSection& sec = fx->sections[index];
    bool bad = false;
    for (int w = 0; w < 14; ++w) {
      const uint32_t bits = GetU32(data, 16 + 4 * size_t(w));
      std::memcpy(&sec.words[w], &bits, 4);
      bad = bad || !finite(sec.words[w]);
    }
    if (bad) {
      damaged(id, "holds NaN words: the section is cleared");
      std::memset(sec.words, 0, sizeof(float) * 14);
    }
    // Designed for the project's rate at the next play start in any case.
    SectionFlags(fx->sections[0]) |= kSectionRedesign;
    return true;
  }
  if (id == kFccOcmp) {
    if (size < kOcmpBytes) {
      damaged(id, "is short: the dynamics are left out");
      return true;
    }
    // All zeros: a writer that had no record for the object.
    if (std::all_of(data, data + kOcmpBytes, [](uint8_t v) { return v == 0; })) return true;
    int32_t words[30];
    UnpackDynamics(data, false, words);
    DynamicsSettings d;
    for (int i = 0; i < 30; ++i) d.w[i].i = words[i];
    bool bad = false;
    for (int i : {0, 1, 2, 3, 4, 28}) bad = bad || !finite(d.w[i].f);
    if (bad) {
      damaged(id, "holds impossible words: the dynamics are left out");
      return true;
    }
    // Made only for a record that does something or is switched on.
    if (!DynamicsActive(&d, 0) && d.w[kDynDistortionCurve].i == 0 &&
        !(d.w[kDynFlags].u & (kDynDynamicsOn | kDynDynamicsAux)))
      return true;
    if (o->ple_Dynamics) {
      ReleaseDynamicsShared(static_cast<DynamicsSettings*>(o->ple_Dynamics));
      *static_cast<DynamicsSettings*>(o->ple_Dynamics) = d;
      InitDynamicsState(static_cast<DynamicsSettings*>(o->ple_Dynamics), 0,
                        ProjectSampleRate(project), 0);
    } else {
      GetObjectDynamics(o, 1, &d, project);
    }
    return true;
  }
  if (id == kFccOeco) {
    if (size < kEchoBytes) {
      damaged(id, "is short: the echo is left out");
      return true;
    }
    const EchoRecord r = UnpackEcho(data);
    if (!finite(r.delay) || r.delay < 0.0f || r.mode < 0 || r.mode > 4) {
      damaged(id, "holds impossible words: the echo is left out");
      return true;
    }
    ObjectEchoBlock* block = EnsureObjectEcho(project, o, nullptr, 0);
    if (!block) return true;
    EchoSettings& e = block->settings;
    e.delayMs = r.delay;
    e.delayLength = r.word1;
    e.feedback = std::max(0, std::min(32767, r.word2));
    e.mode = r.mode;
    e.wet = std::max(0, std::min(32767, r.level1));
    e.dry = std::max(0, std::min(32767, r.level2));
    e.flags = uint32_t(r.flags);
    // The set-up's parameters (reverb range, reverb time, damping).
    if (finite(r.params[0]) && r.params[0] > 0.0f) block->state.reverbRange = r.params[0];
    if (finite(r.params[1]) && r.params[1] > 0.0f) block->state.reverbTime = r.params[1];
    if (finite(r.params[2]) && r.params[2] > 0.0f && r.params[2] <= 1.0f)
      block->state.damping = r.params[2];
    return true;
  }
  return false;
}

bool ObjectStripChunkPayload(const PlayListEntry* o, uint32_t id, const uint8_t* current,
                             uint8_t* out, size_t size) {
  if (!o || !out) return false;
  if (id == kFccOequ && size == kOequBytes && o->ple_Equalizer) {
    const int32_t index = current ? GetI32(current, 0) : -1;
    if (index < 0 || index >= kEqBands) return false;
    const auto* fx = static_cast<const ObjectFxState*>(o->ple_Equalizer);
    if (current)
      std::memcpy(out, current, size);  // the trailing words stay as they were
    else
      std::memset(out, 0, size);
    PutI32(out, 0, index);
    const EqBandParams& b = fx->bands[index];
    PutF32(out, 4, b.gainDb);
    PutF32(out, 8, b.frequency);
    PutF32(out, 12, b.width);
    for (int w = 0; w < 14; ++w) {
      uint32_t bits;
      std::memcpy(&bits, &fx->sections[index].words[w], 4);
      PutU32(out, 16 + 4 * size_t(w), bits);
    }
    PutI32(out, 72, b.type);
    return true;
  }
  if (id == kFccOcmp && size == kOcmpBytes && o->ple_Dynamics) {
    packDynamics(*static_cast<const DynamicsSettings*>(o->ple_Dynamics), out);
    return true;
  }
  if (id == kFccOeco && size == kEchoBytes && o->ple_Echo) {
    const auto* block = static_cast<const ObjectEchoBlock*>(o->ple_Echo);
    EchoRecord r;
    r.delay = block->settings.delayMs;
    r.word1 = block->settings.delayLength;
    r.word2 = block->settings.feedback;
    r.mode = block->settings.mode;
    r.level1 = block->settings.wet;
    r.level2 = block->settings.dry;
    r.flags = int32_t(block->settings.flags);
    r.params[0] = block->state.reverbRange;
    r.params[1] = block->state.reverbTime;
    r.params[2] = block->state.damping;
    PackEcho(r, out);
    return true;
  }
  return false;
}

bool KeptObjectHoldsChunk(const PlayListEntry* o, uint32_t id) {
  if (!o || !hasKeptObject(o)) return false;
  bool found = false;
  walkKept(o->ple_FileChunks, o->ple_FileChunkBytes, kObjcBytes,
           [&](FOURCC c, const uint8_t*, size_t, size_t) { found = found || c == id; });
  return found;
}

void ReadStripChunks(ProjektInfo* project) {
  if (!project) return;
  auto remember = [](const void* block, size_t at, const ChannelSettings* cs, FOURCC id,
                     bool master, const uint8_t* d, size_t size) {
    std::vector<uint8_t> payload(d, d + size);
    if (StripChunkPayload(cs, id, master, payload.data(), size))
      readPayloads()[ReadKey{block, at}] = std::move(payload);
  };
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* t = reinterpret_cast<SampleInfo*>(n);
    if (!t->si_FileChunks || t->si_FileChunkBytes < int32_t(kTrciBytes)) continue;
    forgetBlock(t->si_FileChunks);
    // The track's record takes the TRCI words and the strip chunks after
    // them, so it is made here.
    ChannelSettings* cs = GetTrackChannelSettings(t, 1);
    if (!cs) continue;
    ReadTrciChannelWords(cs, t->si_FileChunks, project->pi_MasterSettings == t);
    if (t->si_FileChunkBytes == int32_t(kTrciBytes)) continue;
    walkKept(t->si_FileChunks, t->si_FileChunkBytes, kTrciBytes,
             [&](FOURCC id, const uint8_t* d, size_t s, size_t at) {
               if (ReadStripChunk(project, cs, id, false, d, s))
                 remember(t->si_FileChunks, at, cs, id, false, d, s);
             });
  }
  // The objects' equalizer, dynamics and echo records, made where the
  // file gives them something to do.
  forEachObject(project, [&](PlayListEntry* o) {
    if (!hasKeptObject(o)) return;
    forgetBlock(o->ple_FileChunks);
    const float eqOut = GetF32(o->ple_FileChunks, kObjcEqOutput);
    if (GetU32(o->ple_FileChunks, kObjcEqOutput) != 0) {
      if (!finite(eqOut) || std::fabs(eqOut) > 96.0f)
        damaged(kFccObjc, "holds an impossible equalizer output gain: it is left out");
      else if (ObjectFxState* fx = GetObjectFxState(o))
        fx->outputGainDb = eqOut;
    }
    walkKept(o->ple_FileChunks, o->ple_FileChunkBytes, kObjcBytes,
             [&](FOURCC id, const uint8_t* d, size_t s, size_t at) {
               if (!ReadObjectStripChunk(project, o, id, d, s)) return;
               std::vector<uint8_t> payload(s);
               if (ObjectStripChunkPayload(o, id, d, payload.data(), s))
                 readPayloads()[ReadKey{o->ple_FileChunks, at}] = std::move(payload);
             });
  });
  // The master's main values of the "PROI" words read.
  if (project->pi_Kind == kProjektKindVip && project->pi_InfoVersion)
    if (MasterSection* m = GetMasterSection(project, 0, 0))
      ReadProiMasterWords(m, project->pi_InfoWords);
  if (!project->pi_MasterChunks || project->pi_MasterChunkBytes <= 0) return;
  MasterSection* m = GetMasterSection(project, 0, 1);
  if (!m) return;
  forgetBlock(project->pi_MasterChunks);
  walkKept(project->pi_MasterChunks, project->pi_MasterChunkBytes, 0,
           [&](FOURCC id, const uint8_t* d, size_t s, size_t at) {
             if (ReadStripChunk(project, m, id, true, d, s))
               remember(project->pi_MasterChunks, at, m, id, true, d, s);
           });
}

void WriteStripChunks(ProjektInfo* project) {
  if (!project) return;
  auto patch = [](uint8_t* block, size_t at, const ChannelSettings* cs, FOURCC id, bool master,
                  uint8_t* d, size_t s) {
    std::vector<uint8_t> payload(d, d + s);
    if (!StripChunkPayload(cs, id, master, payload.data(), s)) return;
    auto it = readPayloads().find(ReadKey{block, at});
    if (it != readPayloads().end() && it->second == payload) return;  // unchanged
    std::memcpy(d, payload.data(), s);
    readPayloads()[ReadKey{block, at}] = std::move(payload);
  };
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* t = reinterpret_cast<SampleInfo*>(n);
    const ChannelSettings* cs = GetTrackChannelSettings(t, 0);
    if (!cs || t->si_FileChunkBytes <= int32_t(kTrciBytes)) continue;
    walkKept(t->si_FileChunks, t->si_FileChunkBytes, kTrciBytes,
             [&](FOURCC id, uint8_t* d, size_t s, size_t at) {
               if (id == kFccTaux)
                 PutTauxEntry(d, s, cs);
               else
                 patch(t->si_FileChunks, at, cs, id, false, d, s);
             });
  }
  forEachObject(project, [&](PlayListEntry* o) {
    if (!hasKeptObject(o)) return;
    walkKept(o->ple_FileChunks, o->ple_FileChunkBytes, kObjcBytes,
             [&](FOURCC id, uint8_t* d, size_t s, size_t at) {
               std::vector<uint8_t> payload(s);
               if (!ObjectStripChunkPayload(o, id, d, payload.data(), s)) return;
               auto it = readPayloads().find(ReadKey{o->ple_FileChunks, at});
               if (it != readPayloads().end() && it->second == payload) return;  // unchanged
               std::memcpy(d, payload.data(), s);
               readPayloads()[ReadKey{o->ple_FileChunks, at}] = std::move(payload);
             });
  });
  const MasterSection* m = ExistingMasterSection(project);
  if (!m) return;
  walkKept(project->pi_MasterChunks, project->pi_MasterChunkBytes, 0,
           [&](FOURCC id, uint8_t* d, size_t s, size_t at) {
             patch(project->pi_MasterChunks, at, m, id, true, d, s);
           });
}

bool PutTauxEntry(uint8_t* data, size_t size, const ChannelSettings* cs) {
  if (!data || size < kTauxBytes) return false;
  int count = 0;
  const AuxSendEntry* sends = ChannelAuxSends(cs, &count);
  const int32_t index = GetI32(data, 0);
  if (index < 0 || index >= count) return false;
  const AuxSendEntry& e = sends[index];
  // Word for word, so that an unchanged send keeps its bytes.
  if (GetI32(data, 4) != e.target) PutI32(data, 4, e.target);
  if (GetU32(data, 8) != e.flags) PutU32(data, 8, e.flags);
  uint32_t bits;
  std::memcpy(&bits, &e.gain, 4);
  if (GetU32(data, 12) != bits) PutF32(data, 12, e.gain);
  return true;
}

bool StoredTauxIndexes(const uint8_t* block, int32_t bytes, size_t from,
                       std::vector<bool>* present) {
  if (!present) return false;
  walkKept(const_cast<uint8_t*>(block), bytes, from,
           [&](FOURCC id, const uint8_t* d, size_t s, size_t) {
             if (id != kFccTaux || s < kTauxBytes) return;
             const int32_t index = GetI32(d, 0);
             if (index >= 0 && size_t(index) < present->size()) (*present)[size_t(index)] = true;
           });
  return true;
}

#include "MIDI/Metronome.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "MIDI/Midi1.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/TempoMap.h"
#include "arranger/model/RangeEditServices.h"
#include "core/Memory.h"
#include "core/PathTable.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "platform/midi/MidiEngine.h"

namespace {

constexpr uint32_t kAsioOutputFlag = 0x20000;        // Flags4: ASIO output
constexpr uint32_t kPiPlaySpeedTempo = 0x2000000;    // pi_Flags: tempo follows the play speed
constexpr uint32_t kRecordOptionCountInPunch = 0x2;  // record options: count in before punch-in
constexpr uint32_t kRecordOptionPunchByMarkers = 0x40;
constexpr int kClickMemType = 13;
constexpr int kTempoMarkerCountIn = 120;  // main settings value: count in by the tempo marker

uint32_t flags2() { return static_cast<uint32_t>(MainSettings.Flags2); }
uint32_t flags6() { return static_cast<uint32_t>(MainSettings.Flags6); }
bool midiMetronome() { return (flags6() & kFlags6MidiMetronome) != 0; }
bool punchMode() { return (static_cast<uint32_t>(MainSettings.Flags) & kFlagsPunch) != 0; }

bool recordingRuns() {
  const MetronomeServices& s = metronomeServices();
  return s.recordingRuns && s.recordingRuns();
}
bool isVipRecording(ProjektInfo* p) {
  const MetronomeServices& s = metronomeServices();
  return p && p->pi_Kind == kProjektKindVip && s.isVipRecording && s.isVipRecording(p);
}
bool playbackRunning() {
  const MetronomeServices& s = metronomeServices();
  return s.playbackRunning && s.playbackRunning();
}
double playSpeed() {
  const MidiPlaybackServices& s = midiPlaybackServices();
  return s.playSpeed ? s.playSpeed() : 1.0;
}
int outputFormat() {
  const MetronomeServices& s = metronomeServices();
  return s.audioOutputFormat ? s.audioOutputFormat() : 2;
}
int rateOf(const ProjektInfo* p) { return p && p->pi_SampleRate > 0 ? p->pi_SampleRate : 0; }
int numeratorOf(const MarkerListEntry* m) { return m && m->mle_CueId >= 1 ? m->mle_CueId : 4; }
int denominatorOf(const MarkerListEntry* m) {
  return m && m->mle_Number2 >= 1 ? m->mle_Number2 : 4;
}

// The record click applies: a recording runs (in punch mode only when this
// virtual project is the one recording).
bool recordClickApplies(ProjektInfo* p) {
  if (!recordingRuns()) return false;
  return !punchMode() || isVipRecording(p);
}

int64_t recordRangeStart(ProjektInfo* p) {
  const MidiPlaybackServices& s = midiPlaybackServices();
  if (s.recordRangeStart) return s.recordRangeStart(p);
  return std::min(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
}

void freeSound(int i) {
  MetronomeState& m = metronomeState();
  if (m.sounds[i])
    MyGlobalFreeMemPtr(m.sounds[i], static_cast<unsigned>(m.soundFrames[i]) * 8u, kClickMemType);
  m.sounds[i] = nullptr;
  m.soundFrames[i] = 0;
}

const char* clickPath(int i) {
  const char* set = i == 0 ? MainSettings.MetronomWave1 : MainSettings.MetronomWave2;
  if (set && *set) return set;
  return GetPathByIdStatic(i == 0 ? 86 : 87);
}

// The MIDI events of one click (or clock tick) at engine time T ms.
MidiEvent timedEvent(uint32_t message, double ms) {
  MidiEvent e{};
  e.message = message;
  e.quarterPos = -1.0;
  e.time = ms / 1000.0;
  SetMidiEventClock(&e, e.time);
  return e;
}

}  // namespace

MetronomeServices& metronomeServices() {
  static MetronomeServices services;
  return services;
}

MetronomeState& metronomeState() {
  static MetronomeState state;
  return state;
}

// --- Parameters and switching ------------------------------------------------------------

void UpdateMetronomeParameters(ProjektInfo* p, int64_t position, int offset) {
  if (!midiMetronome()) return;
  MetronomeState& m = metronomeState();
  double tempo = 120.0;
  int beats = 4;
  int64_t Pus = 0, Ous = 0, Aus = 0;
  if (p) {
    tempo = p->pi_Tempo > 0 ? p->pi_Tempo : 120.0;
    if (p->pi_Flags & kPiPlaySpeedTempo) tempo *= std::fabs(playSpeed());
    if (!(tempo > 0)) tempo = 120.0;
    if (position == -1) position = p->pi_RangeInfo.ri_Left;
    const int64_t r = rateOf(p) > 0 ? rateOf(p) : 44100;
    Pus = position * 1000000 / r;
    Ous = int64_t{m.clickOffset} * 1000000 / r;
    Aus = int64_t{offset} * 1000000 / r;
    beats = p->pi_BeatsPerBar >= 1 ? p->pi_BeatsPerBar : 4;
  }
  const int64_t B = static_cast<int64_t>(60.0 / tempo * 1000000.0);
  const int64_t L = beats * B;
  int64_t s = L > 0 ? Pus % L : 0;
  if (s < 0) s += L;
  const int64_t phase = (s == 0 ? B : s - (beats - 1) * B) - Ous - Aus - 1;
  MetronomeParam param{};
  param.device = MainSettings.MetronomDeviceID;
  param.channel = MainSettings.MetronomChannel;
  param.accentKey = MainSettings.MetronomNote1;
  param.otherKey = MainSettings.MetronomNote2;
  param.accentVelocity = MainSettings.MetronomVelocity1;
  param.otherVelocity = MainSettings.MetronomVelocity2;
  param.beatsPerBar = beats;
  param.clickLengthUs = kMetronomeClickUs;
  param.usPerBeat = static_cast<int32_t>(B);
  param.barPhase = static_cast<int32_t>(phase);
  plat::setMetronomParam(&param, sizeof param);
}

void OpenMetronomeOutput(ProjektInfo*) {
  MetronomeState& m = metronomeState();
  const int device = MainSettings.MetronomDeviceID;
  if (m.openOutput == device) return;
  // Every open counts one user of the port: the metronome holds one at most.
  if (m.openOutput >= 0) plat::closeMidiDevice(m.openOutput, 0);
  m.openOutput = -1;
  // A metronome device that is gone is not reported: the clicks stay silent.
  if (plat::initMidiDevice(device, 0) == 0) m.openOutput = device;
}

void ResetMetronomeClock() {
  MetronomeState& m = metronomeState();
  m.clickMs = m.clockMs = midiPlayState().clockMs;
}

int EnsureMidiOutputRunning(ProjektInfo* p) {
  MetronomeState& m = metronomeState();
  if (midiMetronome()) {
    OpenMetronomeOutput(p);
    if (!midiPlayState().timerRunning) {
      StartMidiClock(p);
      ResetMetronomeClock();
    }
    m.stateWord |= 1;
  }
  return static_cast<int>(m.stateWord);
}

void StopMetronome(bool stopMidi) {
  MetronomeState& m = metronomeState();
  midiPlayState().countInLength = 0;
  ResetClickState();
  if (m.openOutput >= 0) plat::closeMidiDevice(m.openOutput, 0);
  m.openOutput = -1;
  if (!(m.stateWord & 1)) return;
  plat::stopMetronom();
  if (stopMidi) plat::stopMidi();
  midiPlayState().timerRunning = 0;
  m.stateWord &= ~1u;
}

void SetAudioClickEnabled(ProjektInfo* p, bool on) {
  const uint32_t bits = kFlags2ClickPlaying | kFlags2ClickRecording;
  MainSettings.Flags2 = static_cast<int32_t>(on ? flags2() | bits : flags2() & ~bits);
  // The click sounds are read here, never on the audio thread.
  if (on) LoadClickWaves();
  if (!midiMetronome() || !playbackRunning()) return;
  if (on) {
    const MetronomeServices& s = metronomeServices();
    int64_t position = s.playPosition ? s.playPosition(p) : -1;
    if (position < 0) position = s.recordInputPosition ? s.recordInputPosition(p) : -1;
    UpdateMetronomeParameters(p, position, 0);
    EnsureMidiOutputRunning(p);
  } else {
    StopMetronome(!midiPlayState().midiRunning);
  }
}

bool IsClickOnForProject(ProjektInfo* p) {
  return recordClickApplies(p) ? (flags2() & kFlags2ClickRecording) != 0
                               : (flags2() & kFlags2ClickPlaying) != 0;
}

bool IsAudioClickActive() {
  if (midiMetronome()) return false;
  if (recordingRuns() && !punchMode()) return (flags2() & kFlags2ClickRecording) != 0;
  return (flags2() & kFlags2ClickPlaying) != 0;
}

// --- Count-in -----------------------------------------------------------------------------

int ComputeCountIn(ProjektInfo* p, int64_t* preRoll) {
  MetronomeState& m = metronomeState();
  midiPlayState().countInLength = 0;
  m.clickOffset = 0;
  m.countInClicks = 0;
  m.countInStart = -1;
  m.countInTempoValid = false;
  m.countInFirstClick = false;
  if (preRoll) *preRoll = 0;
  if (!p) return 0;
  const int64_t S = recordRangeStart(p);
  m.countInRecordStart = S;
  const int C = MainSettings.MetronomPreCount;
  if (!(flags2() & kFlags2ClickRecording) || C < 1) return 0;
  LoadClickWaves();
  if (punchMode()) {
    const MidiPlaybackServices& ps = midiPlaybackServices();
    const uint32_t options = ps.recordOptions ? ps.recordOptions() : 0;
    if (!(options & kRecordOptionCountInPunch)) return 0;
    if (!(options & kRecordOptionPunchByMarkers))
      if (auto f = metronomeServices().setRecordStartPositions) f(S, -1);
  }
  const double rate = ProjectRate(p);
  int64_t V = 0;
  MarkerListEntry* marker = TempoMarkerAt(p, S + 10);
  if (GetIniValue(kTempoMarkerCountIn) && marker && IsTempoMarker(marker)) {
    m.countInTempo = *marker;
    m.countInTempo.mle_Node = ListNode{};
    m.countInTempoValid = true;
    const double bar = SamplesToMusicalTime(p, static_cast<double>(S), nullptr, 0, 0);
    const double r = std::clamp(std::floor(bar + 0.0001), double(INT_MIN), double(INT_MAX));
    const int num = numeratorOf(marker), den = denominatorOf(marker);
    const double tempo = marker->mle_Tempo > 0 ? marker->mle_Tempo : 120.0;
    m.countInFirstBar = static_cast<int32_t>(r - C);
    m.countInTempoPosition =
        static_cast<double>(S) - (bar - (r - C)) * rate * num * 240.0 / (tempo * den);
    m.countInClicks = num * C;
    V = static_cast<int64_t>(m.countInTempoPosition + 0.5);
  } else {
    const int num = p->pi_BeatsPerBar >= 1 ? p->pi_BeatsPerBar : 4;
    const int den = p->pi_BeatUnit >= 1 ? p->pi_BeatUnit : 4;
    double tempo = p->pi_Tempo > 0 ? p->pi_Tempo : 120.0;
    if (p->pi_Flags & kPiPlaySpeedTempo) tempo *= std::fabs(playSpeed());
    if (!(tempo > 0)) tempo = 120.0;
    const double ms = static_cast<double>(S) * 1000.0 / rate;
    const double beats = tempo * den * ms / 240000.0;
    const int64_t o = static_cast<int64_t>(beats);
    const int64_t t = o % num == 0 ? o : (o / num + 1) * num;
    m.countInClicks = static_cast<int32_t>(o + int64_t{num} * C - t + (beats - o > 0.01 ? 1 : 0));
    V = static_cast<int64_t>(static_cast<double>(t - int64_t{num} * C) / tempo * 60000.0 / den *
                             4.0 * rate / 1000.0);
  }
  m.countInFirstClick = true;
  int64_t result = S - V;
  if (V < 0) {
    // Before 0 the count-in becomes a pre-roll of whole audio blocks.
    const MetronomeServices& s = metronomeServices();
    const int64_t l = std::max(s.audioBlockFrames ? s.audioBlockFrames() : 1024, 1);
    const int64_t h = -V;
    m.clickOffset = static_cast<int32_t>(l - h % l);
    midiPlayState().countInLength = static_cast<int32_t>(h + m.clickOffset);
    result += m.clickOffset;
    if (preRoll) *preRoll = midiPlayState().countInLength;
    V = 0;
    m.countInTempoValid = false;
  }
  RangeInfo& range = p->pi_RangeInfo;
  if (range.ri_Left == range.ri_Right) {
    m.savedRangeStart = range.ri_Left;
    RangeInfo next = range;
    next.ri_Left = next.ri_Right = V;
    SetProjectRange(p, &p->pi_RangeInfo, &next, 5);
  } else {
    p->pi_Flags |= kPiCountIn;
    m.countInStart = V;
  }
  return static_cast<int>(std::clamp<int64_t>(result, INT_MIN, INT_MAX));
}

// --- Click sounds -------------------------------------------------------------------------

float* LoadClickWave(const char* path, int* frames) {
  if (frames) *frames = 0;
  if (!path || !*path) return nullptr;
  const MetronomeServices& s = metronomeServices();
  if (!s.loadWave) return nullptr;
  int n = 0;
  float* data = s.loadWave(path, &n);
  if (!data || n <= 0) return nullptr;
  if (frames) *frames = n;
  return data;
}

void LoadClickWaves() {
  MetronomeState& m = metronomeState();
  for (int i = 0; i < 2; ++i) {
    if (m.sounds[i]) continue;
    int frames = 0;
    float* data = LoadClickWave(clickPath(i), &frames);
    m.soundFrames[i] = frames;
    m.sounds[i] = data;
  }
  ResetClickState();
}

void FreeClickWaves() {
  ResetClickState();
  freeSound(0);
  freeSound(1);
}

void ResetClickState() {
  MetronomeState& m = metronomeState();
  m.lastClick = -1;
  m.lastClock = -1;
  m.running = 0;
  m.runningMixed = 0;
}

int MixClick(int sound, int start, void* buffer, int n, int offset, bool sixteenBit) {
  MetronomeState& m = metronomeState();
  if (sound < 1 || sound > 2 || !buffer) return 0;
  const float* click = m.sounds[sound - 1];
  if (!click) return 0;
  const int frames = std::min(m.soundFrames[sound - 1] - start, n - offset);
  if (frames <= 0) return 0;
  const float gain = MainSettings.MetronomVolume;
  const int format = sixteenBit ? 1 : outputFormat();
  const float* from = click + 2 * static_cast<size_t>(start);
  if (format == 2) {
    float* out = static_cast<float*>(buffer) + 2 * static_cast<size_t>(offset);
    for (int i = 0; i < 2 * frames; ++i) out[i] += gain * from[i];
  } else if (format == 1) {
    int16_t* out = static_cast<int16_t*>(buffer) + 2 * static_cast<size_t>(offset);
    for (int i = 0; i < 2 * frames; ++i) {
      const double v = out[i] + static_cast<double>(gain) * from[i] * 32768.0;
      out[i] = static_cast<int16_t>(std::clamp(std::lrint(v), -32768L, 32767L));
    }
  }
  return frames;
}

// --- The per-block scheduler --------------------------------------------------------------

namespace {

// The tempo snapshot of the metronome's ring while it is this project's,
// held for one block and let go again; lock-free, never allocating.
struct HeldTempoSnapshot {
  const TempoSnapshot* snapshot = nullptr;
  explicit HeldTempoSnapshot(const ProjektInfo* p) {
    snapshot = AcquireTempoSnapshot(kMetronomeTempoRing);
    if (snapshot && (snapshot->project != p || snapshot->count < 1)) {
      ReleaseTempoSnapshot(kMetronomeTempoRing);
      snapshot = nullptr;
    }
  }
  ~HeldTempoSnapshot() {
    if (snapshot) ReleaseTempoSnapshot(kMetronomeTempoRing);
  }
  HeldTempoSnapshot(const HeldTempoSnapshot&) = delete;
  HeldTempoSnapshot& operator=(const HeldTempoSnapshot&) = delete;
};

// Steps 1 to 8 of the scheduler; MetronomeBlock advances the clock after.
void scheduleBlock(ProjektInfo* p, MidiPlayUnit* unit, void* buffer, int n, int64_t X,
                   unsigned flags) {
  MetronomeState& m = metronomeState();
  const bool M = (flags & kMetronomeMidiClock) != 0;
  const bool sixteen = (flags & kMetronome16Bit) != 0;
  // 1. Before a count-in's start nothing clicks.
  if (!M && m.countInStart >= 0) {
    if (X + n <= m.countInStart) return;
    m.countInStart = -1;
  }
  // 2.-3. The situation's switch; a running click sound goes on.
  const bool recordClick = recordClickApplies(p);
  const bool midiClicks = M || midiMetronome();
  if (!M) {
    const uint32_t bit = recordClick ? kFlags2ClickRecording : kFlags2ClickPlaying;
    if (!(flags2() & bit)) return;
    if (m.running && !midiMetronome()) {
      const int sound = m.running;
      const int mixed = MixClick(sound, m.runningMixed, buffer, n, 0, sixteen);
      m.runningMixed += mixed;
      if (m.runningMixed >= m.soundFrames[sound - 1] || mixed == 0) m.running = 0;
    }
  }
  // 4.
  const int rateInt = rateOf(p);
  if (!p || rateInt == 0) return;
  const bool onlyCountIn = recordClick && (flags6() & kFlags6ClickOnlyCountIn);
  if (onlyCountIn && m.countInClicks <= 0) return;
  const double rate = rateInt;
  // 5. The limit: the record start the count-in leads to.
  int64_t limit = m.countInRecordStart;
  if (unit && (unit->flags & kMidiUnitPlaysEditRange)) {
    const MidiPlaybackServices& ps = midiPlaybackServices();
    int64_t left = 0, right = 0;
    if (ps.editRange && ps.editRange(p, &left, &right) && (limit < 0 || left < limit)) limit = left;
  }
  const double s = playSpeed();
  if (s < 0.001) return;
  // 6. ASIO output latency on every MIDI click time.
  int latency = 0;
  if (midiClicks && (static_cast<uint32_t>(MainSettings.Flags4) & kAsioOutputFlag)) {
    const MidiPlaybackServices& ps = midiPlaybackServices();
    if (ps.asioOutputLatency) latency = ps.asioOutputLatency();
  }
  // 7. The tempo in force: the map, or the count-in's record before the limit.
  // The map is read from the snapshot the main thread published for this
  // project (the live map only while none was published for it).
  const bool byRecord = !M && m.countInTempoValid && limit >= 0 && X < limit;
  HeldTempoSnapshot held(p);
  const TempoSnapshot* snap = held.snapshot;
  MarkerListEntry* hint = nullptr;
  auto markerAt = [&](int64_t at) -> const MarkerListEntry* {
    return snap ? SnapshotTempoMarkerAt(snap, at) : TempoMarkerAt(p, at);
  };
  auto nextAfter = [&](int64_t at, const MarkerListEntry* after) -> const MarkerListEntry* {
    return snap ? SnapshotNextTempoMarkerAfter(snap, at, after)
                : FindNextTempoMarkerAfter(p, at, const_cast<MarkerListEntry*>(after));
  };
  const MarkerListEntry* marker = byRecord ? &m.countInTempo : markerAt(X);
  const MarkerListEntry* next = byRecord ? nullptr : nextAfter(X, marker);
  const unsigned unitFlags = M ? kMusicalQuarters : 0;
  double samplesPerBar = 0;
  if (byRecord) {
    const double tempo = marker->mle_Tempo > 0 ? marker->mle_Tempo : 120.0;
    samplesPerBar = rate * numeratorOf(marker) * 240.0 / (tempo * denominatorOf(marker));
  }
  auto toMusical = [&](double samples) {
    if (byRecord) return m.countInFirstBar + (samples - m.countInTempoPosition) / samplesPerBar;
    if (snap) return SnapshotSamplesToMusicalTime(snap, samples, unitFlags);
    return SamplesToMusicalTime(p, samples, &hint, unitFlags, 0);
  };
  auto toSamples = [&](double t) {
    if (byRecord) return m.countInTempoPosition + (t - m.countInFirstBar) * samplesPerBar;
    if (snap) return SnapshotMusicalTimeToSamples(snap, t, unitFlags);
    return MusicalTimeToSamples(p, t, nullptr, unitFlags);
  };
  const double b = toMusical(static_cast<double>(X));
  int k = M ? 24 : numeratorOf(marker);
  int64_t u = static_cast<int64_t>(k * b);
  const int64_t span = M ? 9600 : 100;
  double previous = b;
  int64_t& last = M ? m.lastClock : m.lastClick;
  const double baseMs = M ? m.clockMs : m.clickMs;
  for (int64_t step = 0; step <= span; ++step, ++u) {
    double t = static_cast<double>(u) / k;
    // 8. A tempo marker passed: its signature counts from there on.
    while (next) {
      const double at = M ? next->mle_QuarterPosition : next->mle_BarPosition;
      if (!(at + 0.001 < t)) break;
      marker = next;
      next = nextAfter(marker->mle_Start, marker);
      if (!M) k = numeratorOf(marker);
      u = static_cast<int64_t>(std::floor(k * (previous + 0.000001))) + 1;
      t = static_cast<double>(u) / k;
    }
    const int64_t pos = static_cast<int64_t>(toSamples(t) + 0.5);
    const int64_t o = static_cast<int64_t>(static_cast<double>(pos - X) / s);
    if (o >= n) break;
    // Clicking only in the count-in, the record start ends it even when
    // the count-in was cut at position 0 and its counter never ran down.
    if (!M && onlyCountIn && m.countInRecordStart >= 0 && pos >= m.countInRecordStart) break;
    previous = t;
    if (o < 0 || pos == last) continue;
    const bool accent = !M && (u % k == 0 || (m.countInFirstClick && limit >= 0 && X < limit));
    if (!M) m.countInFirstClick = false;
    if (m.countInClicks > 0) --m.countInClicks;
    last = pos;
    if (midiClicks) {
      const double T = baseMs + (static_cast<double>(o) + latency) * 1000.0 / rate;
      int result;
      if (M) {
        const MidiEvent tick = timedEvent(0xF8, T);
        result = SendMidiJob(1, 0, &tick, MainSettings.SyncMidiOut);
      } else {
        const uint32_t channel = MainSettings.MetronomChannel & 0x0F;
        const uint32_t key =
            (accent ? MainSettings.MetronomNote1 : MainSettings.MetronomNote2) & 0x7F;
        const uint32_t velocity =
            (accent ? MainSettings.MetronomVelocity1 : MainSettings.MetronomVelocity2) & 0x7F;
        const MidiEvent events[2] = {
            timedEvent(0x90u | channel | key << 8 | velocity << 16, T),
            timedEvent(0x80u | channel | key << 8, T + kMetronomeClickUs / 1000.0)};
        result = SendMidiJob(2, 0, events, MainSettings.MetronomDeviceID);
      }
      midiPlayState().lastJobResult = result;
    } else {
      // Only sounds loaded on the main thread are mixed here.
      if (!m.sounds[0] || !m.sounds[1]) continue;
      const int sound = accent ? 1 : 2;
      const int mixed = MixClick(sound, 0, buffer, n, static_cast<int>(o), sixteen);
      if (mixed < m.soundFrames[sound - 1]) {
        m.running = sound;
        m.runningMixed = mixed;
      } else {
        m.running = 0;
      }
    }
  }
}

}  // namespace

int MetronomeBlock(ProjektInfo* p, MidiPlayUnit* unit, void* buffer, int n, int64_t X,
                   unsigned flags) {
  if (n <= 0) return 0;
  scheduleBlock(p, unit, buffer, n, X, flags);
  // 9. The click (or clock) time follows every block, also the blocks that
  // click nothing (before the count-in, with the click switched off), so
  // that a click after them comes at its engine time.
  const int rate = rateOf(p);
  const double s = std::fabs(playSpeed());
  if (rate > 0 && s >= 0.001) {
    MetronomeState& m = metronomeState();
    double& clock = (flags & kMetronomeMidiClock) ? m.clockMs : m.clickMs;
    clock += n * 1000.0 / rate / s;
  }
  return n;
}

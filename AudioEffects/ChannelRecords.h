// The channel records of tracks, the master and objects: what a mixer
// channel strip does to the signal. Types only, so that the DSP set-ups
// (DSP/EqSectionDesign.h, DSP/EchoSetup.h, DSP/DynamicsSetup.h) and the
// project file read them without linking the effect framework.
//
// EqBandParams, FilterSection and DynamicsSettings are stored in project
// files as images of their 32-bit words, so their word order and widths are
// fixed (the static_asserts below). The other records hold native
// pointers and are never written as a whole.
//
// The records are read by the playback and ASIO threads while the main
// thread edits them: fields are plain words; buffers change only under the
// echo lock (DSP/EchoSetup.h) and chains under the play lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "VST/VstPluginList.h"

class IAudioEffect;

// ChannelSettings::flags
constexpr uint32_t kStripLinked = 0x1;
constexpr uint32_t kStripStoredMute = 0x2;
constexpr uint32_t kStripStoredSolo = 0x4;
constexpr uint32_t kStripBypassAllTracks = 0x20;  // read on the master only
constexpr uint32_t kStripResetMark = 0x40;
constexpr uint32_t kStripPluginsOn = 0x800;
constexpr uint32_t kStripMasterTrack = 0x20000;
constexpr uint32_t kStripEqOff = 0x400000;
constexpr uint32_t kStripSumToMono = 0x10000000;

// Module ids of the module order (one byte each, 0 ends the order).
constexpr uint8_t kStripModuleEqualizer = 2;
constexpr uint8_t kStripModuleDynamics = 4;
constexpr uint8_t kStripModulePhaseInvert = 11;
constexpr uint8_t kStripModulePluginsPost = 38;
constexpr uint8_t kStripModuleEcho = 39;  // Delay/Reverb
constexpr uint8_t kStripModulePanOld = 67;
constexpr uint8_t kStripModuleDistortion = 69;
constexpr uint8_t kStripModulePluginsPre = 70;
constexpr uint8_t kStripModuleVolume = 71;
constexpr uint8_t kStripModuleGain = 72;
constexpr uint8_t kStripModuleAuxPost = 73;
constexpr uint8_t kStripModuleAuxPre = 74;
constexpr uint8_t kStripModulePan = 75;
constexpr uint8_t kStripModuleFxInserts = 200;
constexpr int kStripModuleOrderBytes = 20;

constexpr int kEqBands = 4;
constexpr int32_t kNoChannelValue = -131072;  // "no value yet" in a level word
constexpr float kNoSnapshotGain = -131072.0f;

// One equalizer band as the user sets it (16 bytes).
struct EqBandParams {
  float gainDb;
  float frequency;  // centre or corner, Hz
  float width;
  int32_t type;  // low byte: 1 low shelf, 2 high shelf, 4/5 biquad, else peak
};
static_assert(sizeof(EqBandParams) == 16, "EqBandParams is 4 words");

// FilterSection::words[14]
constexpr uint32_t kSectionMetering = 0x1;  // first section: level metering on
constexpr uint32_t kSectionDirectRender = 0x10;
constexpr uint32_t kSectionRedesign = 0x20;
constexpr uint32_t kSectionSnapshotCurrent = 0x80;

// One computed filter with its state (60 bytes, 15 words): 0-5
// coefficients, 6-13 the state of two channels, 14 flags. The words are
// floats except the flags word, whose bits are reached through
// SectionFlagsRef (never through a cast of the float, which the optimiser
// may reorder against the float accesses).
struct FilterSection {
  float words[15];
};
static_assert(sizeof(FilterSection) == 60, "FilterSection is 15 words");

// The flags word of a section, read and written bit for bit.
class SectionFlagsRef {
 public:
  explicit SectionFlagsRef(float* word) : word_(word) {}
  operator uint32_t() const {
    uint32_t v;
    std::memcpy(&v, word_, sizeof v);
    return v;
  }
  SectionFlagsRef& operator=(uint32_t v) {
    std::memcpy(word_, &v, sizeof v);
    return *this;
  }
  SectionFlagsRef& operator|=(uint32_t v) { return *this = static_cast<uint32_t>(*this) | v; }
  SectionFlagsRef& operator&=(uint32_t v) { return *this = static_cast<uint32_t>(*this) & v; }

 private:
  float* word_;
};

inline uint32_t SectionFlagsOf(const FilterSection& s) {
  uint32_t v;
  std::memcpy(&v, &s.words[14], sizeof v);
  return v;
}

// The equalizer section of an object, or of a channel.
struct ObjectFxState {
  EqBandParams bands[kEqBands];
  FilterSection sections[kEqBands];
  float outputGainDb;
  uint32_t meterHandles[2];
};

// DynamicsSettings::words[29]
constexpr uint32_t kDynMetering = 0x1;
constexpr uint32_t kDynDistortionMetering = 0x2;
constexpr uint32_t kDynDistortionAux = 0x4;
constexpr uint32_t kDynDistortionOn = 0x8;
constexpr uint32_t kDynDirectRender = 0x10;
constexpr uint32_t kDynDynamicsAux = 0x40;
constexpr uint32_t kDynDynamicsOn = 0x400;

// The Dynamics (module 4) and Distortion (module 69) record: 30 words,
// counted from 0. Word 27 holds the handle of the shared distortion curve
// (DistortionCurveFromHandle), so the stored image keeps its 32-bit width.
struct DynamicsSettings {
  union Word {
    float f;
    int32_t i;
    uint32_t u;
  } w[30];
};
static_assert(sizeof(DynamicsSettings) == 120, "DynamicsSettings is 30 words");

// Named words of DynamicsSettings.
enum DynWord : int {
  kDynAttackMs = 0,
  kDynReleaseMs = 1,
  kDynThresholdDb = 2,
  kDynRatio = 3,
  kDynGateDb = 4,
  kDynDistortionCurve = 5,
  kDynDistortionWord2 = 6,
  kDynMode = 7,
  kDynAttackSteps = 8,
  kDynReleaseSteps = 9,
  kDynGateLevel = 11,
  kDynBelowGain = 12,
  kDynKneeOutput = 13,
  kDynThreshold = 14,
  kDynSlope = 15,
  kDynOffset = 16,
  kDynPeak = 17,
  kDynPreviousPeak = 18,
  kDynMarker = 19,
  kDynLastLevel = 20,
  kDynMode5Factor = 21,
  kDynGain = 22,
  kDynIncrement = 23,
  kDynUpdateSamples = 24,
  kDynCountdown = 25,
  kDynResetWord = 26,
  kDynSharedCurve = 27,
  kDynMakeUpDb = 28,
  kDynFlags = 29,
};

// EchoSettings::flags
constexpr uint32_t kEchoStereoOffset = 0x2;
constexpr uint32_t kEchoDryFromWet = 0x8;
constexpr uint32_t kEchoActive = 0x400;

// The Delay/Reverb module's parameters (13 words in the program's own order).
struct EchoSettings {
  float delayMs;
  int32_t delayLength;  // values, interleaved; used rounded down to even
  int32_t feedback;     // 0..32767
  int32_t mode;         // 0..4
  int32_t bufferBytes;
  int32_t position;  // index of values
  void* buffer;      // floats, or 16-bit values for the 16-bit engine
  int32_t wet;
  int32_t dry;
  uint32_t flags;
  int32_t spare10;
  int32_t spare11;
  int32_t spinLock;  // taken by the echo processor (core/SpinLock.h)
};

constexpr int kReverbLines = 16;
constexpr int kReverbCombs = 12;

// The reverb of echo mode 4 and three parameters of the module.
struct EchoState {
  int32_t lineLength[kReverbLines];
  float combGain[kReverbCombs];
  int32_t spare28[4];
  float* lines;         // all 16 lines one after another
  int32_t linesLength;  // values
  float lowPass[16];
  int32_t linePos[kReverbLines];
  int32_t spare66;
  float reverbTime;   // 20.0
  float reverbRange;  // 1500.0
  float oneMinusWet;
  float spread;
  float damping;  // 0.75
  float allpassGain;
};

// An object's echo block: one allocation holding both.
struct ObjectEchoBlock {
  EchoSettings settings;
  EchoState state;
};

// Three words per send, after a count word and a second word.
struct AuxSendEntry {
  int32_t target;
  uint32_t flags;
  float gain;
};
struct AuxSendList {
  int32_t count;
  int32_t second;
  AuxSendEntry entries[1];  // count entries, allocated at the size count gives
};

// The surround panning of a channel: where its five sources stand, the
// panning law and its parameters, per-speaker gains, delays and mutes, the
// panner window's display switches, and its run-time block. A main part of
// 36 words and an extension part; both are counted in 32-bit words by the
// track's surround chunk of the project file. A field per speaker has 32
// entries in set-up order.
struct SurroundPanRuntime;
constexpr int kSurroundSources = 5;
constexpr int kSurroundSpeakers = 32;
struct SurroundPanSettings {
  // Main part.
  int32_t WindowOpen;  // 1 while a panner window is open on the record
  int32_t FieldZoom;
  int32_t XSourcePositionStatic[kSurroundSources];
  int32_t YSourcePositionStatic[kSurroundSources];
  int32_t XSourcePosition[kSurroundSources];  // while pan automation plays
  int32_t YSourcePosition[kSurroundSources];
  float FadeOffset;
  float FadeCurvePara;
  int32_t FadeLenght;
  int32_t AutoLengthMode;
  float SigmaConstLevel;
  int32_t SigmaKonstFlag;
  float LfeVolume;
  int32_t LfeOn;
  uint32_t TrackFlags;    // bit 0 LFE only, bit 6 polarity inverted
  uint32_t PanViewFlags;  // bit 0 automation writing, bit 1 pan curve shown
  uint32_t ShowFlags;
  int32_t ShowSpeakerNames;
  int32_t ShowSoundField;
  int32_t mainWord35;  // the main part's last word: no meaning here, kept as stored
  // Extension part.
  float MatrixVol[kSurroundSpeakers][2];  // MatrixVolL, MatrixVolR
  float Delay[kSurroundSpeakers][2];      // LeftDelay, RightDelay (samples)
  float TrackOffset[kSurroundSpeakers];
  float SpeakerLevelDb[kSurroundSpeakers][2];
  int32_t SourcePositionCopy[2 * kSurroundSources];
  int32_t WindowLeft, WindowTop;
  int32_t SurroundGroup;
  void* PannerWindow;            // the open panner window; none is made here
  SurroundPanRuntime* Runtime;   // owned once made; nothing makes it yet
  int32_t SourceMode;
  int32_t PannerMode;  // 0 distance, 1 speaker grid, 2 direction, 3 fixed matrix
  float ParallelVectorX, ParallelVectorY;
  float CenterLevel;
  uint32_t ChannelFlags[kSurroundSpeakers];  // bit 0: the speaker is muted
  float PanLawLevel;
};
static_assert(offsetof(SurroundPanSettings, FadeOffset) == 4 * 22, "main part words");
static_assert(offsetof(SurroundPanSettings, MatrixVol) == 4 * 36, "the main part is 36 words");
static_assert(offsetof(SurroundPanSettings, TrackOffset) == 4 * (36 + 128), "extension words");
static_assert(offsetof(SurroundPanSettings, SurroundGroup) == 4 * (36 + 236), "extension words");

// An array of points that owns its entries (FreePointArray).
struct PointArray {
  void* points;
  int32_t count;
  int32_t capacity;
};
constexpr int kChannelPointArrays = 12;

// What a mixer channel strip does to the signal: the record every track
// carries, and the master's (MasterSection). Zero-filled as a whole before
// the defaults are applied (InitChannelSettings).
struct ChannelSettings {
  uint32_t flags;
  int32_t panWords[2];  // the mixer's; read with the pan by the pan stage
  int32_t pan;          // -32768 left .. 32767 right
  float panValue;
  AuxSendList* auxSends;  // owned
  uint8_t moduleOrder[kStripModuleOrderBytes];
  ObjectFxState eq;
  DynamicsSettings dynamics;
  EchoSettings echo;
  SurroundPanSettings surround;
  void* dxSlots[2];  // DirectX slots: none are hosted, they stay null
  // The VST slot list, by position in the strip.
  VstPluginList prePlugins;
  VstPluginList postPlugins;
  EchoState echoState;
  int32_t volume;       // (v + 32768) / 65535: 32767 is 0 dB
  int32_t rightVolume;  // the master's right channel; kNoChannelValue: as volume
  int32_t gain;
  PointArray pointArrays[kChannelPointArrays];
  void* midiRecord;            // owned by the track (core's GetTrackMidiData)
  int32_t output;              // the output the channel plays to
  IAudioEffect** effectChain;  // owned; the first is the chain object on the master
  int32_t effectCount;
};

// The master's channel record. A fresh one is all zeros until the project
// mixer is reset or the project file fills it.
struct MasterSection : ChannelSettings {};

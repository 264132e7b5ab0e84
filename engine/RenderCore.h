// The render core: the contents of one device buffer of an output unit.
//
// Real-time playback (once per device buffer) and the bounce engine (once
// per block) obtain audio here. A virtual project goes to the arrangement
// renderer (RenderVipBuffer, engine/EngineServices.h); a wave project is
// read straight from the sample store: the played channels of the play
// region (wrapping, or ending for play-once requests), forwards or
// backwards, resampled for play speeds other than 1, interleaved into the
// device sample kind, metered and logged in the position log.
//
// Everything here runs on the rendering thread (playback, ASIO or bounce)
// that owns the unit: no function allocates or blocks; the position log
// takes list lock 6 and the speed queries the play-context section.
// File-backed channels are read through the sample file reader in fixed
// chunks on the stack. A stretch that yields no samples (data being
// edited, a channel without data, positions past the sample's end) is
// rendered as silence, never as the staging buffer's previous contents.
#pragma once

#include <atomic>
#include <cstdint>

struct PlayUnit;
struct ProjektInfo;
struct SampleInfo;

// The play speed of the last render, a multiple of 1/65536.
extern std::atomic<double> QuantisedPlaySpeed;

constexpr uint32_t kPiOutputMonoFold = 0x40;
constexpr uint32_t kPiOutputSilenceSecond = 0x800;
constexpr uint32_t kPiOutputSilenceFirst = 0x1000;
constexpr uint32_t kPiPlayModeReverse = 0x10;
constexpr uint32_t kPiPlayModeReadWhileEdited = 0x800000;
constexpr uint32_t kSiNoData = 0x8;
constexpr int kStatusTextMessage = 1144;

// 1 when the buffer was produced, 0 on failure (no project, a read error,
// a failed arrangement render, a unit without buffers). convert lets the
// core finish the device buffer (interleave, reverse, resample, fold);
// meterSlot 0..9 or -1; floatOutput goes to the arrangement renderer.
int RenderUnitBuffer(PlayUnit* unit, int convert, int meterSlot, int reserved, int floatOutput);

// The wave-project readers: 0 failure, 1 a wrap or an end inside the
// buffer, 2 one contiguous stretch.
int ReadWaveForward(PlayUnit* unit, int meterSlot, void* dst);
int ReadWaveBackward(PlayUnit* unit, int meterSlot, void* dst);

// Reads `frames` frames of every played channel at readPosition into the
// staging buffers at renderedFrames, then advances renderedFrames. 0 on
// failure.
int ReadUnitChannels(PlayUnit* unit, int frames);
// One channel: values (frames x interleave) from value `position` into dst
// at value dstOffset, converted to the unit's sample kind. 0 on failure.
int ReadChannelSamples(PlayUnit* unit, int values, SampleInfo* channel, void* dst, int64_t position,
                       int dstOffset);

// Silences one channel of the staging buffer (default: the first) when the
// project's output mode asks for it; the second wins over the first.
void SilenceUnitChannel(ProjektInfo* project, PlayUnit* unit, void* buffer);

// A stereo mix buffer of the mix format into the device kind.
void ConvertMixToDevice(PlayUnit* unit, int sampleKind, void* dst, const void* mix, int frames);

// Staging-buffer helpers of the readers (frames of the played channels).
// FillUnitSilence writes silence at renderedFrames and advances it.
void FillUnitSilence(PlayUnit* unit, int frames);
// Copies frames from frame `from` to frame `to` in ascending (Backward:
// descending) order, so that overlapping copies repeat a pattern.
void RepeatUnitFrames(PlayUnit* unit, int frames, int from, int to);
void RepeatUnitFramesBackward(PlayUnit* unit, int frames, int from, int to);

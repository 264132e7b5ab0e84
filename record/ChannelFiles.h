// The channel-file bounce: the stereo mix of a project as one mono wave
// project per channel (the target's name with "_L" and "_R", or "_SL" and
// "_SR" for the surround pair), or, with bounce flag 0x2000000, both
// channels in one WAVE file with the extensible format header.
//
// Every file is written under a temporary name beside its target and takes
// the target's name only when the whole bounce succeeded, so an abort keeps
// the old files as they were and leaves nothing partial. The one-file WAVE
// switches to RF64 when its size passes the RIFF limit.
//
// Main thread (called by BouncingIntern).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ProjektInfo;
struct BounceRenderRequest;
class BounceExportFile;
class BounceSampleWriter;
class VideoExport2;

// The channel files' names for a target path (folder/name.ext): "_L" and
// "_R", or "_SL" and "_SR" with flag 0x400000.
std::vector<std::string> ChannelFileNames(const std::string& targetPath, unsigned flags);

// Renders the request into the channel files of targetPath. The number of
// files written (0 on a failure, a cancel or an abort); the mono result
// projects (opened in the project list) go to results when given.
// With an exporter (any format kind) each channel goes through an exporter
// of its own of that kind, which takes the caller's settings (a wave
// exporter's PCM format becomes mono); files of a format the program reads
// back are reopened as the results.
int BounceChannelFiles(ProjektInfo* project, const char* targetPath, int floatMix, unsigned flags,
                       const BounceRenderRequest& request,
                       std::vector<ProjektInfo*>* results = nullptr,
                       VideoExport2* exporter = nullptr, int formatKind = 0);

// The one-file WAVE: "RIFF" size "WAVE", a 28-byte "JUNK" reserve for the
// RF64 size chunk, the 40-byte extensible "fmt " (tag 0xFFFE, extension 22,
// valid bits, channel mask, PCM or IEEE float sub-format) and the "data"
// header. 1 when written.
int BeginRiffWaveFile(std::FILE* file, int channels, int rate, int bits, bool floatData,
                      uint32_t channelMask);
// Patches the sizes for dataBytes of audio: RIFF while the file stays at or
// below riffLimit bytes, else RF64 with its "ds64" chunk in the reserve. 1
// when written.
int FinishRiffWaveFile(std::FILE* file, int64_t dataBytes, int channels, int bits,
                       int64_t riffLimit = 0xFFFFFFFFll);

// The block writers of the channel files. Blocks come from the render
// (RenderBounceRange) as interleaved stereo floats, already rate-converted
// and cut to the bounce's length, on the float and on the 16-bit engine
// alike.
//
// One channel's destination: a result sample's writer or an exporter's file
// (one of them), with the channel's dither state (null: not dithered).
struct ChannelFileTarget {
  BounceSampleWriter* sample = nullptr;
  BounceExportFile* exportFile = nullptr;
  int* dither = nullptr;
};
// Counts both sides' peaks (16-bit units), splits the block of `frames`
// frames into the work buffers and writes the left values to `left`, the
// right ones to `right`. The frames written; 0 when a write failed.
int WriteChannelPairFloat(const ChannelFileTarget& left, const ChannelFileTarget& right,
                          const float* block, int frames, std::vector<float>& workLeft,
                          std::vector<float>& workRight, int* leftPeak, int* rightPeak);
// Counts both sides' peaks, converts the block to the file's values (8-bit,
// 16-bit with the dither state, 24-bit packed, 32-bit integer or float), left
// then right per frame, and appends them to the file. The frames written; 0
// when the write failed. *dataBytes grows by the bytes written.
int WriteInterleavedChannelBlock(std::FILE* file, const float* block, int frames, int bits,
                                 bool floatData, std::vector<uint8_t>& buffer, int* leftPeak,
                                 int* rightPeak, int* dither, int64_t* dataBytes);

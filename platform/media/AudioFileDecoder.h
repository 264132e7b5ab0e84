// Decodes the first audio stream of any file libavformat and libavcodec can
// read into a plain 16-bit PCM RIFF WAVE file at the stream's rate and
// channel count (the conversion of sound files the program cannot read
// itself, such as IMA ADPCM AIFF-C).
//
// The source is only read. A failed decode removes the partial target.
//
// Any thread.
#pragma once

#include <string>

namespace plat {

// True when the whole stream was decoded into `target`; error gets a short
// reason otherwise.
bool DecodeAudioFileToWave(const std::string& source, const std::string& target,
                           std::string* error = nullptr);

}  // namespace plat

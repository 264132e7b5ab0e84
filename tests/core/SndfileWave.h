// Test-only access to WAVE metadata through libsndfile: writes a file with
// INFO texts, cue points and sampler loops through its API and reads them
// back from any file, so that our chunk readers and writers are checked
// against a library we did not write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sndfilewave {

enum class LoopMode { None, Forward, Backward, Alternating };

struct Cue {
  int32_t id = 0;
  uint32_t position = 0;
};

struct Loop {
  LoopMode mode = LoopMode::Forward;
  uint32_t start = 0;
  uint32_t end = 0;  // exclusive, as libsndfile reports it
  uint32_t count = 0;
};

struct Contents {
  std::string title, artist, comment, copyright, software;
  std::vector<Cue> cues;
  std::vector<Loop> loops;
  int64_t frames = 0;
};

// A 16-bit PCM file of `frames` silent frames with the given metadata;
// false with a message on stderr when libsndfile refuses.
bool write(const std::filesystem::path& path, const Contents& contents, int sampleRate,
           int channels, int64_t frames);

// What libsndfile reads of a file; nothing when it cannot open it.
std::optional<Contents> read(const std::filesystem::path& path);

}  // namespace sndfilewave

// The test kit: temporary folders, WAV fixtures and outside tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testkit {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file (creating folders), replacing it.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// --- WAV fixtures ---------------------------------------------------------

enum class Signal { Sine, Noise, Silence };

struct WavSpec {
  uint32_t sampleRate = 44100;
  uint16_t channels = 2;
  uint16_t bits = 16;    // 8, 16, 24 or 32
  bool isFloat = false;  // with 32 bits: IEEE float
  uint64_t frames = 44100;
  Signal signal = Signal::Sine;
  double frequency = 1000.0;  // per channel c: frequency * (c + 1)
  double amplitude = 0.5;     // of full scale
  uint32_t seed = 1;          // for noise
};

// The generated samples, interleaved, as doubles in [-1, 1].
std::vector<double> generateSamples(const WavSpec& spec);

// Writes a RIFF WAVE file: IEEE float (format 3 with a fact chunk, as sox
// writes it), PCM for mono and stereo up to 16 bits, WAVE_FORMAT_EXTENSIBLE
// PCM otherwise.
void writeWav(const std::filesystem::path& path, const WavSpec& spec);
// Writes the given interleaved 16-bit values as a plain PCM WAVE file.
void writeWav16(const std::filesystem::path& path, const std::vector<int16_t>& values,
                uint16_t channels = 2, uint32_t sampleRate = 44100);

// --- Outside tools --------------------------------------------------------

struct ToolResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// True when the program is found on PATH.
bool toolAvailable(const std::string& program);

// Runs a program with an argument vector (no shell) and waits for it.
ToolResult runTool(const std::vector<std::string>& argv);

// Runs the tool and adds a test failure with its output when it fails or
// cannot be started. Returns its output.
std::string expectTool(const std::vector<std::string>& argv);

}  // namespace testkit

// Skips the current test when an outside tool is missing.
#define TESTKIT_REQUIRE_TOOL(program)                                                    \
  do {                                                                                   \
    if (!::testkit::toolAvailable(program)) GTEST_SKIP() << program << " not installed"; \
  } while (0)

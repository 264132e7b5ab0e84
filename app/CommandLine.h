// The program's command line: our own parse of the arguments (the toolkit's
// parser would take the "/" switches for itself) and the handling of the
// files and switches that start-up opens and applies.
//
// Arguments are kept as given. A "/" switch is told from an absolute path
// by its form: a switch has no second '/' and names nothing that exists
// (so "/L" and "/REGION:0,10" are switches, "/home/me/Lisa.vip" is a file).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProjektInfo;

// When the arguments were handled (tick count, ms); open requests of other
// instances within 5000 ms after it are ignored.
extern uint32_t CommandLineTickCount;

class CommandLine {
 public:
  CommandLine() = default;
  CommandLine(int argc, const char* const* argv);
  explicit CommandLine(std::vector<std::string> arguments) : args_(std::move(arguments)) {}

  // The arguments after the program name.
  const std::vector<std::string>& arguments() const { return args_; }
  bool empty() const { return args_.empty(); }
  // The first argument compared as a whole, without case.
  bool firstIs(const char* text) const;
  // "/L" (the logon hand-back) stands as one of the arguments.
  bool hasLogonSwitch() const;
  // The first argument is a switch "-e", "-E", "-L" or their "/" forms
  // (and any switch that starts so): nothing is opened.
  bool opensNothing() const;
  // The platform's standard flags: the splash window unless "-nologo",
  // "/nologo", "-embedding" or "/automation" stand on the line.
  bool showSplash() const;

  static bool isSwitch(const std::string& argument);

 private:
  std::vector<std::string> args_;
};

// The range a "/REGION:start,length" argument sets on a project of the
// given length, and the visible range of "/ZOOM:start,end".
struct SampleSpan {
  int64_t left = 0, right = 0;
};
// Reads "a,b" (decimal, each optional sign) from text; a missing second
// number (no comma, or nothing after it) reads as 0. Never reads past the
// text's end. False when the first number is missing.
bool ParseNumberPair(const std::string& text, int64_t* a, int64_t* b);
SampleSpan RegionSpan(int64_t projectLength, int64_t start, int64_t length);
SampleSpan ZoomSpan(int64_t projectLength, int64_t start, int64_t end);

// What the argument handling asks of the project windows and documents.
// Unset entries are skipped (the project's record is still set).
struct CommandLineServices {
  // Opens a file by its type (show and activate); null when it does not
  // open. Unset: project files through OpenProjectFile.
  ProjektInfo* (*openFileByType)(const char* fullPath, uint32_t flags) = nullptr;
  // SetProjectViewRange: makes the range the visible one.
  void (*setProjectViewRange)(ProjektInfo* project, int64_t left, int64_t right) = nullptr;
  // The visible range of the current display's first track, applied to all
  // tracks (ApplyDisplayViewToTracks, ApplyTrackViewChanges).
  void (*applyZoom)(ProjektInfo* project, int64_t start, int64_t end) = nullptr;
};
CommandLineServices& commandLineServices();

// What HandleCommandLine did, for start-up and tests.
struct CommandLineResult {
  int postedCommand = 0;  // 33816, 32907, 33135 or 0
  bool firstRun = false;
  int projectsOpened = 0;
  int filesFailed = 0;
  ProjektInfo* lastProject = nullptr;
};

constexpr int kCmdAudioSetup = 33816, kCmdNewVirtualProject = 32907, kCmdDrawWave = 33135;
constexpr uint32_t kOpenShowActivate = 0x40000;

// The command-line step of start-up: the first-run or new-project command
// for an empty line or "/L", nothing for "-e"/"-L", else every argument in
// order, each on the project the one before it opened.
CommandLineResult HandleCommandLine(const CommandLine& line);

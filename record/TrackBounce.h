// The track bounce command: the option record the bounce dialog edits, the
// command that fills it from the remembered settings bits, asks the dialog
// through a hook, stores the choices back and drives the bounce engine once
// for the project, once per track (multitrack bounce) or per object (the
// object modes, through the freeze core), and BounceWithOptions, which
// turns the options into one call of the bounce engine and finishes the
// result (write-back into the source file, result as a RAM wave project).
//
// Main thread, one run at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProjektInfo;
struct PlayListEntry;
struct SampleInfo;
class VideoExport2;

// The options of the bounce dialog, in the dialog's order.
struct BounceOptionSet {
  BounceOptionSet();
  ~BounceOptionSet();
  BounceOptionSet(const BounceOptionSet&) = delete;
  BounceOptionSet& operator=(const BounceOptionSet&) = delete;

  ProjektInfo* project = nullptr;
  PlayListEntry* sourceObject = nullptr;
  int templateId = 129;  // 129 track bouncing, 2166 saving in a new format
  // 0 selected range, 1 project start to the last object, 2 complete
  // project, 3 each selected object, 4 per track the selected objects' stretch.
  int rangeMode = 0;
  int calcMaxLevel = 0;
  int splitStereo = 0;
  int skipMasterEffects = 0;
  int skipTrackEffects = 0;
  int onlySelectedTracks = 0;
  int multitrackBounce = 0;
  int surroundTracks = 0;
  // 0 a wave project, 1 a separate object, 2 replace the objects, 3 a new VIP.
  int generateMode = 0;
  int bits8 = 0, bits24 = 0, float32 = 0;
  int asRamWaveProject = 0;
  int ac3Encoder = 0;
  int surroundMode = 0;
  int channelMode = 0;  // 0 stereo, 1 left, 2 right, 3 (L+R)/2, 4 one file per channel, 6 L+R
  int sampleRate = 44100;
  int handleLength = 0;  // setting 41 "ObjectAddSamples"
  uint8_t saveNewFormat = 0;
  uint8_t writeBack = 0;
  uint8_t rf64 = 0;
  uint8_t freezeWithoutObjectVolume = 0, freezeMonoToMono = 0, freezeWithHandleLength = 0;
  int freezeWidth = 32;
  int ditherChoice = -1;             // -1 the global setting, 1 none, 3 triangular
  VideoExport2* exporter = nullptr;  // owned
  int exporterKind = 0;
  int formatKind = 0;

  // Hands the exporter over (the record no longer deletes it).
  VideoExport2* takeExporter();
};

// Setting ids of section "TrackBouncing".
constexpr int kFreezeWithoutObjectVolumeId = 38;
constexpr int kFreezeMonoToMonoId = 39;
constexpr int kFreezeWithHandleLengthId = 40;
constexpr int kObjectAddSamplesId = 41;
constexpr int kFreezeFormatId = 42;

// The dialog step of the command: shows the options and answers 1 (OK) or
// 0 (cancel). The GUI tier installs the bounce dialog; unset, the options
// as the command filled them are taken as they stand (OK).
using BounceOptionsDialog = int (*)(BounceOptionSet& options);
void SetBounceOptionsDialog(BounceOptionsDialog dialog);
BounceOptionsDialog GetBounceOptionsDialog();

// The program-wide switches of a running track bounce live with the channel
// strip (TrackBounceRunning, SkipMasterEffects); the peak list is this
// command's: one peak (16-bit units) per file of a multitrack bounce,
// appended by the bounce engine for calls with engine flag 0x80.
std::vector<int32_t>& TrackBouncePeakList();

// The stored external program of the disc hand-off mode ("" none).
std::string& TrackBounceExternalProgram();

// The file of track `index` (0-based) in a multitrack bounce: `base` is the
// chosen file without extension (folder included), `uses` the count of
// earlier uses of this track number in the run (0 first).
std::string MultitrackFileName(const std::string& base, int index, int uses, const char* trackName,
                               const char* extension);

// The level text of a multitrack bounce: text 21347 with the largest peak,
// then one line per file. Empty for a zero peak (the caller shows text 265).
struct TrackBouncePeak {
  int trackNumber;
  int32_t peak;
  std::string name;
};
std::string TrackBounceLevelReport(const std::vector<TrackBouncePeak>& peaks);

// The engine flag word of BounceWithOptions (the caller's flags included).
unsigned BounceEngineFlags(const BounceOptionSet& options, int saveNewFormat, int multitrackCall,
                           unsigned callerFlags);

ProjektInfo* TrackBounce(ProjektInfo* project, int saveNewFormat);
ProjektInfo* BounceWithOptions(ProjektInfo* project, const char* targetPath,
                               BounceOptionSet* options, VideoExport2* exporter, int formatKind,
                               int saveNewFormat, int multitrackCall, int targetTrack,
                               unsigned engineFlags, const char* objectName, int groupId);

// The file a write-back renders into: the wave file the project was made
// from (the project's folder and name with ".wav").
std::string WriteBackSourcePath(ProjektInfo* project);
// Renders the project's range into its source file safely: into a file
// beside it, which replaces the source only after a complete render. The
// file keeps its sample format (floatMix and widthFlags, the bounce
// engine's width flags, stand for a file that is gone). The open wave
// project of that file (if any) rereads it. That wave project (or the new
// one when none was open) once replaced, else null.
ProjektInfo* RenderIntoSourceFile(ProjektInfo* project, const std::string& source,
                                  unsigned engineFlags, int floatMix, unsigned widthFlags);

// Starts the external program with an argument vector (never a shell) and
// waits for it; 0 when it could not be started.
int RunExternalProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder);

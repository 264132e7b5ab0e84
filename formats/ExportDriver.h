// The export driver: a project (wave project or VIP) rendered into the
// exporter of a format, as one file or one file per CD track, with the
// cue sheet or play list beside it; the direct copy of a wave project into
// an exporter; and the export dialog's logic (kind by filter index, the
// format description, the range and creation radios) as engine functions.
// The dialog window itself comes with the GUI; the driver asks the file
// requester (core/FileRequester.h) and the requesters for its questions.
//
// The mixdown belongs to the recording subsystem, a neighbour of this one
// in the engine tier: the program installs it as exportDriverHooks().render
// at start-up (the one place that calls it); tests install a scripted one.
//
// Main thread; the render hook runs the mixdown while the driver waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"
#include "formats/AudioInterfaces.h"

// Receives `count` interleaved stereo float frames; 0 stops the render.
using ExportRenderSink = int (*)(void* user, const float* frames, int count);

// How the mixdown renders one export file: the exporter's render options
// (channel mode, rate) and the mixdown's flags the driver sets.
struct ExportRenderSettings {
  int channelMode = 0;       // the mixdown's channel modes: 0 stereo, 3 mono (L+R)/2, ...
  int sampleRate = 0;        // 0: the project's rate
  unsigned renderFlags = 0;  // the mixdown's bounce flags (widths, dither, filter length)
  bool hiRes = false;        // the float mix goes to the exporter
  bool classicRiff = false;  // the file stays below the classic RIFF size
};

struct ExportDriverHooks {
  // Renders [start, end) of the project (the mixdown); 1 done, 0 failed.
  int (*render)(ProjektInfo* project, int64_t start, int64_t end, ExportRenderSink sink,
                void* user) = nullptr;
  // Renders [start, end) of the project into the exporter as the file
  // `path`: opens it, runs the mixdown and closes it (the mixdown's own
  // writer flushed first), beside the target until the file is complete
  // (formats/ExportTarget.h). When installed it takes the place of render
  // for RenderProjectIntoExporter. 1 done, 0 failed.
  int (*renderIntoExporter)(ProjektInfo* project, int64_t start, int64_t end, VideoExport* exporter,
                            const char* path, const ExportRenderSettings& settings) = nullptr;
  // Input monitoring around an export command: closes the monitoring
  // devices of a VIP (1 when monitoring was on and they are closed now),
  // and opens them again at the rate afterwards.
  int (*closeMonitoring)(ProjektInfo* vip) = nullptr;
  void (*reopenMonitoring)(ProjektInfo* vip, int rate) = nullptr;
};
ExportDriverHooks& exportDriverHooks();

// Opens the exporter on path for the project's mix, renders [start, end)
// into it and closes it: through renderIntoExporter when installed (the
// settings' rate, channel mode and flags apply), else through the plain
// render hook, which renders stereo at the project's rate (a mono channel
// mode is mixed down here). Direct PCM wave targets take the float mix,
// every other exporter 16-bit PCM. Either way the exporter writes under a
// scratch name beside path (formats/ExportTarget.h) that replaces path,
// with its parts, only when the file is complete: a failed or cancelled
// export leaves an earlier file at path as it was. 1 done.
int RenderProjectIntoExporter(ProjektInfo* project, int64_t start, int64_t end,
                              VideoExport* exporter, const char* path,
                              const ExportRenderSettings& settings);

// The render settings of one export file (the driver's steps): a format
// that cannot take the project's rate renders at 44100 Hz; AIFF, Ogg
// Vorbis and FLAC take the float mix; askExporter: the exporter's own render
// options (channel mode, rate, flags) are asked; a wave export writes the
// chosen format's rate, width and channels (flag 0x400 with a compressed
// format) and, without RF64, stays classic RIFF below 0x7FFF0000 bytes.
ExportRenderSettings ExportFileRenderSettings(ProjektInfo* project, int kind, VideoExport* exporter,
                                              bool askExporter, const WAVEFORMATEX* chosen,
                                              bool compressedWave, bool rf64, int64_t frames);

// Format kind of the export dialog's filter index (1-based), with the RIFF64
// choice; and the filter index a kind opens the dialog on (0: none).
int GetSelectedKind(int filterIndex, bool mp3Surround, bool* rf64);
int FilterIndexForKind(int kind, bool rf64Setting);
// The setting "RF64" of section "Export".
int IsRF64ExportSet();

// The base name of a one-file-per-track export: a trailing "_" and two
// digits are cut when the name that remains is longer than three
// characters ("Song_07" gives "Song", "A_07" stays).
std::string ExportBaseName(const std::string& name);

// One file of a CD track export.
struct CdTrackFile {
  int64_t start = 0, end = 0;
  std::string name;  // without folder and extension
  const MarkerListEntry* marker = nullptr;  // the track's CD track marker
};
// The files of a one-file-per-track export of [rangeStart, rangeEnd):
// each CD track runs to the next track mark, the CD end mark or (mode 2)
// a pause mark. fileCreateFlags bit 0 puts the track number before the
// mark's name; without it, names that are equal but for case number every
// file ("%s_%02d") after the question of a duplicate that has a name of
// its own. false when the user stops at that question.
// With a folder, a marker's name whose file (folder, name, extension) a
// loaded project already uses gives way to the numbered name, and the
// files after it are numbered too.
bool PlanCdTrackFiles(ProjektInfo* project, int64_t rangeStart, int64_t rangeEnd,
                      const std::string& baseName, int fileCreateFlags, int mode,
                      std::vector<CdTrackFile>* out, const std::string& folder = {},
                      const std::string& extension = {});

// Render flags of the wave export without an exporter, from the chosen
// format (the mixdown's option bits): 1 8-bit, 2 24-bit, 4 32-bit
// integer, 0x20000000 classic RIFF when RF64 is off and the data stay
// below 0x7FFF0000 bytes.
unsigned WaveExportRenderFlags(const WAVEFORMATEX& format, bool rf64, int64_t frames, bool* hiRes);

// true when a loaded wave project is made over the target file: the
// message (text 21235) is shown and the export must end, since a wave
// project cannot be opened twice.
bool ExportTargetIsLoaded(const char* path);

// The export without the export dialog. fileName (kPathBytes) is in and
// out. waveFormat: the format of a wave export without an exporter. 1 on
// success, 0 on failure or cancel.
int ExportProjectToFile(ProjektInfo* project, char* fileName, int kind, VideoExport* exporter,
                        const WAVEFORMATEX* waveFormat, int wholeProject, int filePerCdTrack,
                        int noRequester, int noOverwriteQuestion,
                        std::vector<std::string>* writtenFiles);

// Cleared when the user stops an export (the progress bar's or the abort
// window's cancel); the export commands set it again afterwards.
extern int ExportNotAborted;

// Copies a wave project's samples into an opened-here exporter without the
// mixdown, under the abort window (text 32904) and the progress bar;
// endFrame -1: to the end. 1 on success; text 1059 when the exporter takes
// neither the project's width nor 16 bits; a cancel or a failed write
// gives 0 and removes the partly written file. The copy is written beside
// fileName and replaces it only when complete, as RenderProjectIntoExporter's.
int ExportWaveProjectToExporter(ProjektInfo* waveProject, const char* fileName,
                                VideoExport* exporter, int reserved, int64_t startFrame,
                                int64_t endFrame);

// The megabytes the exports of this run wrote (usage statistics), and the
// size of a written file (0 when it is not there).
void AddExportedMegabytes(int64_t bytes);
double ExportedMegabytes();
int64_t FileBytes(const std::string& path);

// The export dialog's description of a wave format: "%d Hz, %d Bit%s, %s".
std::string DescribeUncompressedFormat(const WAVEFORMATEX& format);

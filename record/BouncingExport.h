// The mixdown into an exporter: a bounce request rendered by the render
// core (record/BounceRender.h) and written block by block into a
// VideoExport (any export format: the wave exporter's PCM and codec modes,
// MP3, Ogg, FLAC, AIFF, ...). BouncingIntern uses it when it is handed an
// exporter; the export driver (formats/ExportDriver.h) reaches it through
// its render hook for exporters it opens itself.
//
// The exporter writes under a temporary name beside the target; only a
// complete file replaces the target (with the wave exporter's ".W01" to
// ".W05" parts), so an abort, a full disk or a failed block keeps the old
// target byte for byte and leaves no partial file. The mixdown's
// asynchronous file writer goes to the exporter with every block, and its
// staged bytes are flushed before the exporter's Close writes the headers.
//
// Main thread, one bounce at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/SectorAlignedFile.h"
#include "formats/ExportDriver.h"
#include "record/BounceRender.h"

class VideoExport;
struct ProjektInfo;

struct BounceExportRequest {
  VideoExport* exporter = nullptr;
  int formatKind = 0;
  std::string path;        // the target file
  int channelMode = 0;     // 0 stereo, else mono (see MonoDownmixFloat)
  bool floatInput = false; // IEEE float input; 16-bit PCM when the exporter refuses it
  bool classicRiff = false;
  int* ditherState = nullptr;
};

struct BounceExportResult {
  bool written = false;  // the target holds the complete result
  bool aborted = false;  // cancelled or failed while rendering
  bool openFailed = false;
  int peak = 0;          // 16-bit units
  int64_t frames = 0;    // at the output rate
};

// One export file of a bounce: the exporter writes under a temporary name
// beside the target through the mixdown's writer; finish flushes, closes
// and gives the file (with its parts) the target's name. Destroyed without
// a finish, the temporary file goes and the target stays.
class BounceExportFile {
 public:
  BounceExportFile(VideoExport* exporter, int formatKind, std::string target);
  ~BounceExportFile();
  BounceExportFile(const BounceExportFile&) = delete;
  BounceExportFile& operator=(const BounceExportFile&) = delete;
  // Float input when asked and taken, else 16-bit PCM. Text 1059 and false
  // when the exporter opens neither.
  bool open(int channels, int rate, bool floatInput, bool classicRiff);
  // `count` interleaved values of the opened channels.
  bool write(const float* values, int count, int* ditherState);
  bool finish();
  void discard();
  const std::string& target() const { return target_; }

 private:
  VideoExport* exporter_;
  int kind_;
  std::string target_, temp_;
  CAsyncFileWriter writer_;
  std::vector<uint8_t> pcm_;
  int channels_ = 2;
  bool float_ = false, open_ = false, committed_ = false;
  bool opened_ = false;  // opened and neither finished nor discarded yet
  int64_t position_ = 0;  // in interleaved values
};

// Opens the exporter on a temporary file beside request.path for the mix
// of `render` at its output rate, renders, flushes, closes and on success
// gives the file (and its parts) the target's name.
BounceExportResult RenderBounceIntoExporter(const BounceRenderRequest& render,
                                            const BounceExportRequest& request);

// The bounce flags of the export driver's settings that reach the render:
// the dither choice (0x8, 0x100) and the converter's filter length.
constexpr unsigned kExportRenderFlagsForRender = 0x8 | 0x100 | 0xF0000;

// The export driver's render hook: [start, end) of the project into the
// exporter, as one file `path`, at the settings' rate and channel mode.
// 1 written, 0 failed or cancelled.
int BounceRangeIntoExporter(ProjektInfo* project, int64_t start, int64_t end, VideoExport* exporter,
                            const char* path, const ExportRenderSettings& settings);

// The file an exporter writes for a bounce: folder + the name's title +
// the format's extension; with flag 0x10000000 and a target path the
// target's own extension; MP3 always ".mp3".
std::string BounceExportPath(const std::string& folder, const std::string& name, int formatKind,
                             const char* targetPath, unsigned flags);

// 1 for the export kinds whose files the program reads back as a wave
// project (wave, MP3, AIFF, Ogg Vorbis, FLAC). Belongs with the format
// table; kept here beside its one caller.
int IsReloadableExportKind(int kind);

// The export commands' monitoring hooks: input monitoring of a VIP closed
// before an export (1 when it was open and closed) and opened again at the
// rate afterwards.
int CloseMonitoringForExport(ProjektInfo* vip);
void ReopenMonitoringAfterExport(ProjektInfo* vip, int rate);

// Installs BounceRangeIntoExporter as the export driver's exporter render,
// and the monitoring hooks of the export commands.
void InstallBounceExportHook();

// The mixdown: BouncingIntern renders the arrangement of a virtual project,
// or a range of a wave project, offline block by block through the engine's
// device-less output unit, and stores the result as a new HD wave project
// (".HDP" with its ".wav") or appends it to an existing wave project.
//
// The result is rendered into files under a temporary name beside the
// target; an existing target is replaced only when the whole result was
// written, so an abort, a full disk or a failed block leaves the old target
// byte for byte as it was and no partial file behind.
//
// Range modes, channel modes, flags, the tail, the rate conversion and the
// level report follow the bounce request below. Main thread; one bounce at a
// time; nothing else may play meanwhile.
//
// The shorter form renders a range of a virtual project into a sink: the
// raw float mix the offline renders and the tests compare with.
#pragma once

#include <cstdint>
#include <string>

struct ProjektInfo;
struct PlayListEntry;
class VideoExport2;

// Receives `count` interleaved stereo float frames; 0 stops the bounce.
using BounceSink = int (*)(void* user, const float* frames, int count);

// Renders [start, end) of the project (plug-in latency compensated: the
// first frame handed over is the project's frame `start`). 1 done, 0 when
// the unit could not be prepared, a block failed or the sink stopped.
int BouncingIntern(ProjektInfo* project, int64_t start, int64_t end, BounceSink sink, void* user);

// Bounce flags.
constexpr unsigned kBounce8Bit = 0x1;
constexpr unsigned kBounce24Bit = 0x2;
constexpr unsigned kBounce32Bit = 0x4;
constexpr unsigned kBounceDither1 = 0x8;
constexpr unsigned kBounceDither3 = 0x100;
constexpr unsigned kBouncePeakToList = 0x80;
constexpr unsigned kBounceKeepRange = 0x200;
constexpr unsigned kBounceNoRedraw = 0x800;
// The destination track of an insertion is not marked (track bounces set it
// while the skip-track-effects option is off).
constexpr unsigned kBounceNoDestinationMark = 0x1000;
constexpr unsigned kBounceNoUndo = 0x4000;  // an inserted result records no undo step
constexpr unsigned kBounceAddTail = 0x8000;
constexpr unsigned kBounceIntoTargetFromStart = 0x100000;
constexpr unsigned kBounceNoTakeRange = 0x800000;

// The full bounce. Returns the result wave project, or null when nothing
// was produced (cancel, failure, abort: see the log and the messages).
// exporter: the caller's exporter writes the result (record/BouncingExport.h)
// and a file of a format the program reads back is reopened as the result;
// without one, format kind 0 writes a wave result and flags 0x2 and 0x4
// write 24- and 32-bit integer PCM results directly. After the render,
// however it ended, the render workers' failures are reported
// (ReportMultiCpuBounceErrors), before the level report.
ProjektInfo* BouncingIntern(ProjektInfo* project, int wholeProject, int splitStereo, int rangeMode,
                            int openResult, int floatMix, const char* targetPath, int temporary,
                            VideoExport2* exporter, int formatKind, ProjektInfo* targetProject,
                            int channelMode, unsigned flags, int sampleRate, int targetTrack,
                            const char* objectName, PlayListEntry** outObject);

// Reads the render workers' failure counters (engine/RenderWorkerCounters.h)
// and, when any of the first seven is not zero, reports all eight: a message
// box unless "EnablePlaybackMultiCPU" is -2, and the log in every case.
void ReportMultiCpuBounceErrors();

// The disk-space check of a bounce result of `bytes` in folder: the
// program's check (core/SampleStoreHooks.h) when installed, else the free
// space of the folder's file system. 0 stop, 1 enough, 2 not enough room
// (another place is to be chosen).
int CheckBounceDiskSpace(const std::string& folder, int64_t bytes);

// The last bounce's measured peak (16-bit units) and level text ("" when
// none was reported), for the callers that show it elsewhere.
int LastBouncePeak();

// Whether the last bounce with an exporter wrote its file completely
// (also when no project was reopened for it).
bool LastBounceWroteExport();

// Set while batch processing pauses; the render loop waits meanwhile.
extern int BatchPauseFlag;

// The frames a render mode covers, for the callers that size a result:
// start and end of the range of `rangeMode` (see BouncingIntern).
void GetBounceRange(ProjektInfo* project, int wholeProject, int rangeMode, int64_t* start,
                    int64_t* end, bool* withTail);

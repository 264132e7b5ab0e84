// The common frame of the in-place range commands: the document command
// ids, the checks the document makes before a destructive command, the
// range a command works on (with the object-wave-edit resolution of a VIP),
// the undo copy and the reopen of read-only files, the walk over the
// channels while the keep-going flag is 1, the progress of one channel and
// the refresh afterwards.
//
// Positions are frames of the project; element positions are frames times
// the channel's interleave count, always 64-bit.
//
// Main thread; the commands run modally.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/ProjectRecords.h"

// Document commands.
constexpr int kCmdFade = 32872;
constexpr int kCmdAmplitudeDouble = 32869;
constexpr int kCmdAmplitudeHalve = 32868;
constexpr int kCmdInvertBoth = 32870;
constexpr int kCmdInvertLeft = 33264;
constexpr int kCmdInvertRight = 33265;
constexpr int kCmdDifference = 33238;
constexpr int kCmdDoubleSamples = 32951;
constexpr int kCmdHalveSamples = 32952;
constexpr int kCmdStartToNextZero = 32877;
constexpr int kCmdEndToNextZero = 32878;
constexpr int kCmdStartToPrevZero = 32879;
constexpr int kCmdEndToPrevZero = 32880;
constexpr int kCmdBothToZero = 33078;
constexpr int kCmdFilter = 32936;
constexpr int kCmdRangeEditor = 32937;
constexpr int kCmdMarkSilence = 33209;
constexpr int kCmdShowToc = 33154;

// Texts.
constexpr uint32_t kTextNeedsRange = 21266;
constexpr uint32_t kTextMidiProject = 19143;
constexpr uint32_t kTextReadOnlyProject = 21369;
constexpr uint32_t kTextNeedsWaveProject = 21254;
constexpr uint32_t kTextEffect = 592;
constexpr uint32_t kTextFading = 21324;
constexpr uint32_t kTextAmplitude = 21327;
constexpr uint32_t kTextInverting = 21328;
constexpr uint32_t kTextHalving = 21330;
constexpr uint32_t kTextDoubling = 21331;
constexpr uint32_t kTextFiltering = 21313;
constexpr uint32_t kTextSearchingMaximum = 21325;
constexpr uint32_t kTextReversing = 21329;
constexpr uint32_t kTextMixing = 21323;
constexpr uint32_t kTextRemovingDc = 266;

// Undo kinds.
constexpr int kUndoFade = '1';
constexpr int kUndoAmplitude = '2';
constexpr int kUndoInvert = 11;
constexpr int kUndoDifference = ';';
constexpr int kUndoHalveSamples = '4';
constexpr int kUndoDoubleSamples = '5';
constexpr int kUndoFilter = '<';
constexpr int kUndoMarkSilence = '7';
// The effect codes of the destructive effect driver, as it records them.
constexpr int kUndoSwapChannels = 9;
constexpr int kUndoNormalize = 28;

// pi_Flags3: the sample files were opened read-only (two bits), and they
// may be reopened for writing.
constexpr uint32_t kPiReadOnlyFiles = 0x10000000;
constexpr uint32_t kPiReadOnlyFiles2 = 0x20000000;
constexpr uint32_t kPiReadOnlyBits = kPiReadOnlyFiles | kPiReadOnlyFiles2;
constexpr uint32_t kPiMayReopen = 0x40000000;

// si_Flags2: the processing flags that leave the left or the right element
// of each frame untouched.
constexpr uint32_t kSiKeepLeft = 0x100000;
constexpr uint32_t kSiKeepRight = 0x200000;
// pi_Flags3: the channel locks of a project.
constexpr uint32_t kPiLockLeft = 0x1000000;
constexpr uint32_t kPiLockRight = 0x2000000;

// The keep-going flag of the cancel checks (core/Progress.h).
std::atomic<int>& KeepGoingFlag();

// 1 when a destructive command may run on the project; otherwise the
// message (19143 MIDI project, 21369 read-only, 21254 not a wave project)
// and 0.
int CheckWaveProcessingAllowed(ProjektInfo* project, int allowVipObjectMode);
// Reopens every channel's file for writing: 1 for a project without disk
// files, else what the file layer answers (0 without one).
int ReopenProjectSampleFiles(ProjektInfo* project, int writeMode, int);

bool IsObjectWaveEditVip(const ProjektInfo* project);
bool IsMidiWaveProject(const ProjektInfo* project);

SampleInfo* ProjectChannel(ProjektInfo* project, int index);
int ProjectChannelCount(const ProjektInfo* project);
inline int Interleave(const SampleInfo* s) { return s && s->si_Channels == 2 ? 2 : 1; }

// The range a command works on.
struct CommandRange {
  ProjektInfo* wave = nullptr;  // the project whose samples change
  ProjektInfo* vip = nullptr;   // the VIP in object-wave-edit mode, else null
  int64_t start = 0;
  int64_t end = 0;
};

// Steps 1 and 2 of the frame: the project's range, the whole project when
// it is empty and emptyMeansWhole (else text 21266 and false); a VIP in
// object-wave-edit mode yields the wave project under the range. False
// when the command ends here.
bool ResolveCommandRange(ProjektInfo* project, bool emptyMeansWhole, CommandRange* out);
// Steps 3 and 4: the undo copy (skipped for a resolved VIP) and the
// reopen of read-only files. False when the command ends (copy cancelled,
// files that stay read-only).
bool PrepareInPlaceEdit(const CommandRange& range, int undoKind, bool reopen, int64_t resultStart,
                        int64_t resultEnd);
// Step 6: modified counter, repaint, header, VIPs using the project, pages,
// destructive-write flag 0 and keep-going flag 1.
void FinishInPlaceEdit(ProjektInfo* wave);

void RebuildChannelOverview(SampleInfo* channel);
void RebuildProjectOverviews(ProjektInfo* project);
void PaintTracks(ProjektInfo* project);
void WriteHeader(ProjektInfo* project);
void RedrawUsers(ProjektInfo* wave);

// The progress bar of one channel's pass; every 4096 steps the bar moves
// and a cancel there clears the keep-going flag.
class ChannelProgress {
 public:
  ChannelProgress(int64_t first, int64_t last, uint32_t textId, int part, int parts);
  ~ChannelProgress();
  ChannelProgress(const ChannelProgress&) = delete;
  ChannelProgress& operator=(const ChannelProgress&) = delete;
  // False once the keep-going flag is 0.
  bool step(int64_t position) {
    if ((++count_ & 4095) == 0) update(position);
    return KeepGoingFlag().load(std::memory_order_relaxed) != 0;
  }

 private:
  void update(int64_t position);
  int64_t count_ = 0;
};

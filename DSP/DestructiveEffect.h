// The destructive effect driver: the one entry through which an offline
// effect is applied to a wave project (in place, or behind its end for
// effects that change the length) or to the selected objects of a virtual
// project (DSP/VipEffectObjects.h). It resolves the target and its range,
// runs the effect's settings dialog, checks the project, records the undo
// information, runs the effect range processor and adapts lengths, ranges
// and markers afterwards.
//
// Beside it: the table of the document commands that call it and the
// entry of the batch processing.
//
// What belongs to higher tiers (the dialogs and the framework effect's
// editor, input monitoring, the shift of later objects, the file-system
// query of a path) is reached through DestructiveEffectHooks, which the
// program's start-up and the dialogs install (app/DestructiveEffectWiring).
// An unset dialog or editor answers Cancel; unset monitoring entries do
// nothing; unset shifting leaves later objects where they are.
//
// Main thread only; the driver runs modally.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

class IAudioEffect;

// Texts.
constexpr uint32_t kTextNeedsSixteenBits = 21417;
constexpr uint32_t kTextProjectBusy = 2441;  // no built-in text: ours
constexpr uint32_t kTextCopyingIntoClip = 21376;
constexpr uint32_t kTextNoDiskForCopy = 1102;
constexpr uint32_t kTextOtherFolderButton = 120;
constexpr uint32_t kTextAbortButton = 21368;
constexpr uint32_t kTextNameWaveProjectTitle = 21271;

// pi_State: a recording writes into the wave project (punch-in into an
// open wave project); no destructive effect runs on it then (message 2441).
constexpr uint32_t kPiStateSamplesBusy = 0x800000;

struct DestructiveEffectHooks {
  // ---- Input monitoring (record/InputMonitoring.h) ----
  int (*monitoringActive)() = nullptr;
  void (*closeMonitoring)(ProjektInfo* vip) = nullptr;
  void (*openMonitoring)(ProjektInfo* vip, int rate) = nullptr;

  // ---- Dialogs (GUI tier); 1 for OK ----
  // The settings dialog of an effect code of the later subsystems (2, 3,
  // 4, 10, 30, 31, 32, 34, 35, 38, 39, 69): the effect data it yields goes
  // to the range processor.
  int (*effectDialog)(int code, ProjektInfo* project, int64_t start, int64_t end,
                      void** effectData) = nullptr;
  // RunNormalizeDialog: on OK the measured peak (MeasuredPeakLevel) and
  // the settings hold the dialog's values.
  int (*normalizeDialog)(ProjektInfo* project, int64_t start, int64_t end) = nullptr;
  // The time-stretch and resampling dialog (code 23) does all the work.
  int (*timeStretchDialog)(ProjektInfo* project) = nullptr;
  // OpenEffectEditor: the framework effect's editor, modal, for the owner
  // record (ownerKind 1 a VIP, 7 a wave project switched into its VIP).
  int (*openEffectEditor)(IAudioEffect* effect, ProjektInfo* vip, PlayListEntry* object,
                          int ownerKind) = nullptr;

  // ---- The project tier ----
  // ObjectsMayShift; ShiftObjectsAfter (project/ObjectNudge.h): moves the
  // objects of the track that start at or behind position by delta.
  int (*objectsMayShift)(ProjektInfo* vip) = nullptr;
  void (*shiftObjectsAfter)(ProjektInfo* vip, SampleInfo* track, int64_t position,
                            int64_t delta) = nullptr;
  // ProjectReaderFlag8Clear (formats/AudioInterfaces.h): the project is
  // read through an import reader that reports its source as not directly
  // writable. Unset: every source is directly writable.
  int (*readerNotWritable)(ProjektInfo* project) = nullptr;
  // The object stretch factor the time-stretch effect (type 25) reports;
  // 0 when it reports none.
  double (*effectStretchFactor)(IAudioEffect* instance) = nullptr;
};
DestructiveEffectHooks& destructiveEffectHooks();

// The effect-busy flag: 1 while the driver runs.
uint8_t& EffectBusyFlag();

// 1, or message 21417 and 0: a wave project needs more than 8 bits, a VIP
// more than 8 bits in every selected object's source channel.
int CheckEffectBitDepth(ProjektInfo* project);
// The selected object other than this one that plays the other file of
// the same two-file source over the same source range; null otherwise.
PlayListEntry* FindPartnerChannelObject(ProjektInfo* vip, PlayListEntry* object);
// The object plays its source's first channel.
bool IsFirstChannelObject(const PlayListEntry* object);
// In object mode only: every object of the VIP's first track plays
// through the effect (its effect slot holds it; for type id 25 the object's
// time-stretch bit is set too); Detach gives every object its own slot and
// bit back. Attach twice without Detach keeps the first saved slots.
void AttachEffectToWaveEditObjects(ProjektInfo* vip, IAudioEffect* effect, int typeId);
void DetachEffectFromWaveEditObjects(ProjektInfo* vip);
// ple_Flags2: the processing mark of MarkOtherTrackObjects.
constexpr uint32_t kPleProcessMark = 0x40000000;
void MarkOtherTrackObjects(ProjektInfo* vip, PlayListEntry* object, int set);

// 1 when processing was reached and completed; 0 when the driver ended
// before processing (no target, a failed check, a cancelled dialog, editor
// or question) and when the user cancelled a run midway, so that a batch
// does not count it as done. For code 23 the result of its dialog.
int ProcessDestructiveEffect(ProjektInfo* project, int effectCode, int noDialog, int effectTypeId,
                             int keepTempo, PlayListEntry* object);

// The document commands that call the driver, with what they pass.
struct DestructiveEffectCommand {
  int commandId;
  int code;
  int effectTypeId;
  int noDialog;
  bool withObject;     // the command passes the given object
  bool hotKeyNorm;     // "NormFaktor" holds "NormFaktorHotKey" during the call
  const char* status;  // status text, or null
};
const DestructiveEffectCommand* FindDestructiveEffectCommand(int commandId);
int DestructiveEffectCommandCount();
const DestructiveEffectCommand* DestructiveEffectCommands();
// Runs a document command of the table on the project (keepTempo 0);
// -1 for a command id the table does not have.
int RunDestructiveEffectCommand(ProjektInfo* project, int commandId, PlayListEntry* object);
// The batch processing: codes 8, 10, 34, and 200 with type id 25 (pass
// code 200 and 25), all with noDialog 1, keepTempo 1 and no object; any
// other code answers 0 without running.
int RunBatchDestructiveEffect(ProjektInfo* project, int code, int effectTypeId);

// StretchProjectMarkers: the markers of both lists and the stored ranges
// of the project behind start follow a change of [start, end) to factor
// times its length (inside: scaled from start; behind: moved by the
// length difference).
void StretchProjectMarkers(ProjektInfo* project, int64_t start, int64_t end, double factor);

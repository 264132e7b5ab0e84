// Object commands with a dialog: the step widths (CObjectMoveTime), moving
// the selected objects to a typed position (CMoveObject, command 33144),
// lining them up with a constant gap (command 33953), duplicating them
// several times (CMultiObject, command 33023) and renaming them
// (CObjectName, command 32911).
//
// The dialog records here hold what the dialogs show and store; the
// windows belong to the GUI tier, which installs ObjectDialogHooks at
// start-up and runs each dialog on its record. Without a dialog hook the
// command does nothing. Time fields show a value in samples, milliseconds,
// SMPTE and bars; SMPTE and bars come from the time formatting of the GUI
// tier (unset: empty fields that parse nothing).
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/ProjectRecords.h"
#include "project/ObjectNudge.h"

// The units of the four time fields, in control order.
enum class TimeFieldUnit { Samples, Milliseconds, Smpte, Bars };

struct TimeFieldHooks {
  std::string (*format)(ProjektInfo*, int64_t samples, TimeFieldUnit unit) = nullptr;
  bool (*parse)(ProjektInfo*, const std::string& text, TimeFieldUnit unit,
                int64_t* samples) = nullptr;
};
TimeFieldHooks& timeFieldHooks();

// A value shown in a unit, and a text parsed in a unit (false when it does
// not parse). Samples are digits (thousands dots allowed), milliseconds a
// decimal number at the project's rate.
std::string FormatTimeField(ProjektInfo* project, int64_t samples, TimeFieldUnit unit);
bool ParseTimeField(ProjektInfo* project, const std::string& text, TimeFieldUnit unit,
                    int64_t* samples);
// A whole number with thousands dots ("1.234.567").
std::string FormatWithThousandsDots(int64_t value);

// "Schrittweite für Objekt/Crossfade Editierung" (dialog 306).
struct ObjectMoveTimeDialog {
  static constexpr int kDialogId = 306;
  static constexpr int kStepList = 205;
  // Field controls of "Schrittweite 1" (the current step) and
  // "Schrittweite 2" (entry 1), in TimeFieldUnit order.
  static constexpr int kStep1Fields[4] = {205, 206, 207, 689};
  static constexpr int kStep2Fields[4] = {208, 209, 210, 212};
  static constexpr int kCaptionControl = 4177;

  ProjektInfo* project = nullptr;
  int32_t steps[kObjectMoveStepCount] = {};
  int32_t index = 0;

  // From the step table and its index.
  void Load(ProjektInfo* forProject);
  // The step list's line for entry i.
  std::string StepListText(int i) const;
  // The text of a field control of either group.
  std::string FieldText(int control) const;
  // Leaving a field: parses it in its unit into the group's step; false
  // when the text does not parse (the step stays).
  bool LeaveField(int control, const std::string& text);
  // Caption of control 4177: "%s %d" with its own text and the step number.
  std::string CaptionText(const std::string& own) const;
  // OK: stores the steps and the index and refreshes the step display.
  void Apply() const;
};

// "Objekte verschieben nach..." (dialog 1552, command 33144).
struct MoveObjectDialog {
  static constexpr int kDialogId = 1552;
  static constexpr int kFields[4] = {205, 206, 207, 689};
  ProjektInfo* project = nullptr;
  int64_t value = 0;  // the new start (with the anchor offset)
  int64_t maximum = 0;
  std::string FieldText(int control) const;
  // Parses the field, limits it to 0 ... project length; false when it does
  // not parse.
  bool LeaveField(int control, const std::string& text);
};

// "Mehrfach duplizieren" (CMultiObject).
struct MultiObjectDialog {
  int64_t distance = 0;  // proposed: the span of the selected objects
  int32_t count = 1;
  bool group = false;
};

struct ObjectDialogHooks {
  // Each runs its dialog modally on the record; kIdOk (core/UiHook.h) on OK.
  int (*runObjectMoveTime)(ObjectMoveTimeDialog&) = nullptr;
  int (*runMoveObject)(MoveObjectDialog&) = nullptr;
  int (*runMultiObject)(MultiObjectDialog&) = nullptr;
  int (*runObjectName)(std::string& name) = nullptr;
};
ObjectDialogHooks& objectDialogHooks();

// The step-width dialog; 1 when OK stored the steps.
int SetStepWidths(ProjektInfo* project);

// Command 33144; the delta applied.
int64_t MoveObjectsToPosition(ProjektInfo* vip);

// Command 33953: asks for the gap (milliseconds kept between calls), then
// ArrangeObjectsWithGapSamples. 1 when objects moved.
int ArrangeObjectsWithGap(ProjektInfo* vip);
// Every selected object that has an earlier object on its track (with its
// group) starts `gap` samples after the end of the object before it. 1 when
// objects moved.
int ArrangeObjectsWithGapSamples(ProjektInfo* vip, int64_t gap);
// The gap the dialog offers next, in milliseconds.
double& LastArrangeGapMillis();

// Command 33023. 1 when copies were made.
int DuplicateObjects(ProjektInfo* vip);
// Adds `count` copies of `object` to the track in start order, copy i moved
// by i x distance, ungrouped and unselected; each is a new object with its
// own id and curves (CopyObjectRecord with kCopyObjectAsNew). The number of
// copies made.
int DuplicateObjectNTimes(SampleInfo* track, PlayListEntry* object, int64_t distance, int count);
// A group id no object of the project uses (1 ... 65535); 0 when all are
// taken.
uint16_t FindUnusedObjectGroupId(ProjektInfo* vip);

// Command 32911 "Objekt&name...". 1 when objects were renamed.
int RenameSelectedObjects(ProjektInfo* vip);
// The selected objects of every track get `name` (at most 128 characters);
// the number renamed.
int RenameSelectedObjectsTo(ProjektInfo* vip, const std::string& name);

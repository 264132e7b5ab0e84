// Effect parameter automation: the bridge that brings the automation curves
// of tracks and objects into effect processing. For each rendered block the
// points of every automated parameter's curve that matter for the block are
// copied into the effect's fill context; value requests (AutomationRequest)
// are answered from those copies; "C" position markers of the project are
// handed to effects that ask for them; and the fill context's timing values
// are kept current.
//
// A curve stores values in an internal scale, a whole number from -16383 to
// +16384 standing for a fraction of the parameter's range
// (EncodeCurveValue / DecodeCurveValue).
//
// The curves belong to the project model and the curve lookup to the
// arranger; both are reached through EffectCurveServices, which the project
// side installs. Unset, no object has a curve and every lookup reports "no
// value" (flag 0x40), so automated parameters keep their values.
//
// Called on the thread that renders the block, inside the effect's block
// processing; the fill context belongs to its effect. The lookup and the
// point pool take their own locks.
#pragma once

#include <cstdint>

struct AudioFillContext;
struct ListHead;
struct PlayListEntry;
struct ProjektInfo;
struct RubberCurve;
struct RubberListEntry;

struct EffectCurveServices {
  // The curve's internal value at `position`, linear between its points, the
  // default outside the curve (and beyond `end` when end >= 0). Clears bits
  // 0x20 and 0x40 of *flags and sets them as the points report.
  float (*lookupCurveValue)(const RubberCurve* curve, int64_t position, int64_t end,
                            float defaultValue, int* flags) = nullptr;
  // The object's curve with that id, or null; mode 0 only looks.
  RubberCurve* (*findObjectCurve)(PlayListEntry* object, int curveId, int mode) = nullptr;
  // Returns a curve copy's record to its pool (its points are released
  // already).
  void (*freeCurveCopy)(RubberCurve* copy) = nullptr;
};
void SetEffectCurveServices(const EffectCurveServices* services);  // null: none
const EffectCurveServices* GetEffectCurveServices();

inline constexpr int kCurveFlagHold = 0x20;
inline constexpr int kCurveFlagOutside = 0x40;

// The record through which an effect asks for automated values.
struct AutomationRequest {
  int64_t position = 0;  // relative to the fill context's automation origin
  uint32_t length = 0;   // event requests: positions covered
  float* values = nullptr;
  int64_t* positions = nullptr;
  int32_t count = 0;  // values wanted, or capacity of positions
  int32_t filled = 0;
  uint32_t flags = 0;
  float value = 0.0f;
  float min = 0.0f;
  float max = 1.0f;
  float defaultValue = 0.0f;
  int32_t parameterId = -1;  // below 0: not automated
  uint32_t kind = 0;         // 0 value request, 1 event request
  int32_t sourceIndex = -1;
};

// A curve copy that the effect side allocates for a fill context (memory
// type 44): empty point list, flags 0, the curve id, marked as a copy. Null
// when memory runs out. Main thread.
RubberCurve* AllocCurveCopy(int curveId);
// Gives a curve copy's points back to their pool and frees the record: a
// copy made by AllocCurveCopy here, any other through the curve services.
void ReleaseCurveCopy(RubberCurve* copy);

float EncodeCurveValue(float value, float min, float max);
float DecodeCurveValue(float internal, float min, float max);

// Fills the request from a curve copy (end: the last position the copy
// covers). Returns the single value, or the default in buffer mode.
float FillAutomationRequest(const RubberCurve* curve, AutomationRequest* request, int endPosition);
// Counts the entries (MarkerListEntry, tag in mle_End) of the request's id
// inside its range, storing their positions while there is room.
int CollectAutomationEvents(ListHead* list, int entryCount, AutomationRequest* request);
// Appends a point to a curve copy; refused (null) below the minimum
// position when the copy has points, or when the pool fails.
RubberListEntry* AddAutomationPointCopy(RubberCurve* copy, int64_t position, float value, int flags,
                                        int shape1, int shape2, int64_t minimumPosition);
// Copies the points that matter for a block into the context's curve
// copies; returns the number of copy attempts.
int CopyAutomationPoints(AudioFillContext* context, PlayListEntry* object, int64_t blockStart,
                         int blockLength);
bool SetFillContextTiming(AudioFillContext* context, double origin, double rateInverse,
                          double thirdValue);
void UpdateFillContextOrigin(AudioFillContext* context, double origin);
bool SetFillContextRange(AudioFillContext* context, PlayListEntry* object, int64_t start,
                         int length);
// Copies the project's "C" markers near the block into the context.
int CollectCMarkers(AudioFillContext* context, ProjektInfo* project, int64_t start, int length);

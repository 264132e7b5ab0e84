// The wave-in side of the main frame: the MM_WIM_DATA handler that restores
// the order of a unit's buffers, clears unfilled tails after the stop and
// hands record buffers to the per-buffer record handling; the input level
// measurement of the audio driver paths; the 30 ms step that moves held
// levels to the meters; the record-error caption.
//
// OnWaveInData, HandleRecordBuffer, TakeHeldLevels and ShowRecordErrors run
// on the main thread. MeasureInputLevels runs on the record thread and the
// buffer switch: it never blocks or allocates, and writes the level words as
// relaxed atomics; the held levels are handed over by exchange.
#pragma once

#include <cstdint>

#include "platform/audio/WaveApi.h"

struct InputDeviceEntry;
struct RecordBufferRecord;

// 1 handled, 0 rejected.
int OnWaveInData(plat::HWAVEIN handle, plat::WAVEHDR* header);
void HandleRecordBuffer(RecordBufferRecord* record, plat::WAVEHDR* header);
// 16-bit, packed 24-bit or 32-bit interleaved stereo (or mono) data of a unit.
void MeasureInputLevels(InputDeviceEntry* unit, const uint8_t* data, int bytes);
void TakeHeldLevels();
void ShowRecordErrors(InputDeviceEntry* unit);

// Where TakeHeldLevels sends each started unit's levels (the input
// monitoring's UpdateInputLevels unless replaced; tests).
void SetHeldLevelsSink(void (*sink)(InputDeviceEntry* unit, int left, int right));

// The record thread's and the buffer switch's meter hook and the engine's
// input-unit monitoring switch, installed by the program at start-up.
void InstallInputLevelHooks();

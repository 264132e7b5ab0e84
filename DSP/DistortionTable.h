// The distortion effect's transfer table: 32768 output magnitudes, one for
// each input magnitude 0..32767, computed from the effect's drive and level.
//
// The table lives in one block of memory type 34 together with a reference
// count, so that copies of an effect can share it. BuildDistortionTable is
// called on the main thread when a setting changes, while playback holds the
// effect's lock; the playback thread only reads the entries.
#pragma once

#include <cstdint>

constexpr int kDistortionTableEntries = 32768;
constexpr int kDistortionTableMemType = 34;

struct DistortionTableBlock {
  int16_t entries[kDistortionTableEntries];
  int32_t refCount;  // a new block starts with 1
};
static_assert(sizeof(DistortionTableBlock) == 65540, "the block is 65540 bytes");

// The part of the distortion effect's parameter record the table uses.
struct DistortionParams {
  int drive = 0;  // percent: > 0 soft knee, < 0 quadratic term, 0 no table
  int level = 0;  // decibels: the knee point
  DistortionTableBlock* table = nullptr;
};

// Computes the table for the record's drive and level; drive 0 releases it
// and leaves null. Allocates a block when the record has none; when that
// fails the record is left as it was. A null record does nothing.
void BuildDistortionTable(DistortionParams* params);

// Lowers the block's count and frees it (65540 bytes, memory type 34) when
// the count drops to 0 or below. Null does nothing.
void ReleaseDistortionTable(DistortionTableBlock* block);

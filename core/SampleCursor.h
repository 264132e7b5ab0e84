// Sample cursors (VPointer): stand on one position of one sample, keep the
// block under it mapped (core/PageCache.h) and read or write values in the
// sample's own width (8-bit signed, 16-bit signed, 32-bit float) or scaled
// to the common 16-bit range, stepping across block boundaries.
//
// Writes clip to the target's range (8-bit -128..127, 16-bit
// -32768..32767) and truncate toward zero; float targets store unclipped.
// Dithered 16-bit writes add the dither table entry / 256 and round first.
// A cursor opened with access flag 4 keeps the waveform overview up to date
// as it leaves blocks (core/Overview.h).
//
// A cursor belongs to the thread that made it; the sample's cursor list is
// guarded by list lock 2, block mapping by CPageAccess. Not for the audio
// threads (mapping reads files).
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

class ProgressReporter;
struct PageEntry;

constexpr uint32_t kVpRead = 1;
constexpr uint32_t kVpWrite = 2;
constexpr uint32_t kVpOverview = 4;

struct VPointer {
  ListNode vp_Node;
  SampleInfo* vp_Sample;
  BlockEntry* vp_Block;
  int32_t vp_ElemSize;
  uint8_t* vp_Ptr;
  uint8_t* vp_PageStart;
  uint8_t* vp_PageEnd;
  uint32_t vp_Access;
  int64_t vp_ProgressFirst;
  int64_t vp_ProgressLast;
  int32_t vp_ProgressFlag;
  ProgressReporter* vp_Reporter;
  int32_t vp_Overruns;
  int32_t vp_Quiet;
  VPointer* vp_Overview;
  const float* vp_Dither;
  PageEntry* vp_Page;  // the page of a disk block while mapped, else null
};

constexpr int kDitherTableSize = 80000;
// Filled by the DSP code from the dither settings (zeros until then).
float* DitherNoiseTable();
// A new random start for the cursor's current block.
void SetRandomDitherStart(VPointer* cursor);

VPointer* CreateVPointer(SampleInfo* sample, int64_t position, uint32_t access, int elemSize,
                         const char* file, int line, int quiet);
VPointer* CreateBytePointer(SampleInfo* sample, int64_t position, uint32_t access, const char* file,
                            int line, int quiet);
VPointer* CreateShortPointer(SampleInfo* sample, int64_t position, uint32_t access,
                             const char* file, int line, int quiet);
VPointer* CreateFloatPointer(SampleInfo* sample, int64_t position, uint32_t access,
                             const char* file, int line, int quiet);
VPointer* CreateSamplePointer(SampleInfo* sample, int64_t position, uint32_t access,
                              const char* file, int line, int quiet);
void FreeVPointer(VPointer* cursor, const char* file, int line);

int NextPage(VPointer* cursor);
int PrevPage(VPointer* cursor);
int MovePointer(VPointer* cursor, int64_t position);
// The position the cursor stands on (-1 for a null cursor).
int64_t CursorPosition(const VPointer* cursor);

double GetSampleValue(VPointer* cursor);
double GetSampleValue16(VPointer* cursor);
// The value under the cursor, then one step forward. Inside a block the walk
// is pointer arithmetic inlined at the caller; the step that leaves the
// block (and a cursor without memory) goes through the page code.
inline double GetNextSample(VPointer* cursor);
inline double GetNextSample16(VPointer* cursor);
// The out-of-line forms the inline ones fall back to at block edges.
double GetNextSampleAtEdge(VPointer* cursor);
double GetNextSample16AtEdge(VPointer* cursor);
// `count` values in the cursor's own width (1, 2 or 4 bytes each) into
// `out`, stepping past them exactly as `count` calls of GetNextSample would
// (the same values, position and overruns): one copy per block, the page
// code only at block edges. A cursor without memory gives zeros. Returns the
// number of values written (0 for a null cursor, nothing written).
int64_t ReadNextSamples(VPointer* cursor, void* out, int64_t count);
double GetPrevSample(VPointer* cursor);
double GetPrevSample16(VPointer* cursor);
void PutNextSample(VPointer* cursor, double value);
void PutNextSample16(VPointer* cursor, double value);
void PutPrevSample(VPointer* cursor, double value);
void PutSampleDithered(VPointer* cursor, double value);
void PutNextSampleDithered(VPointer* cursor, double value);
void PutPrevSampleDithered(VPointer* cursor, double value);
void SkipNextSample(VPointer* cursor);
void SkipPrevSample(VPointer* cursor);

// --- Inline walk inside a block -----------------------------------------------

namespace sample_cursor_detail {
// The value at p of a cursor of element size `size`, and its 16-bit scale.
inline double valueAt(const uint8_t* p, int32_t size) {
  if (size == 2) {
    int16_t v;
    __builtin_memcpy(&v, p, 2);
    return v;
  }
  if (size == 1) return *reinterpret_cast<const int8_t*>(p);
  float v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
inline double scale16Of(int32_t size) { return size == 1 ? 256.0 : size == 4 ? 32768.0 : 1.0; }
}  // namespace sample_cursor_detail

inline double GetNextSample(VPointer* cursor) {
  if (cursor && cursor->vp_Ptr && cursor->vp_Ptr + cursor->vp_ElemSize < cursor->vp_PageEnd) {
    const double v = sample_cursor_detail::valueAt(cursor->vp_Ptr, cursor->vp_ElemSize);
    cursor->vp_Ptr += cursor->vp_ElemSize;
    return v;
  }
  return GetNextSampleAtEdge(cursor);
}

inline double GetNextSample16(VPointer* cursor) {
  if (cursor && cursor->vp_Ptr && cursor->vp_Ptr + cursor->vp_ElemSize < cursor->vp_PageEnd) {
    const int32_t size = cursor->vp_ElemSize;
    const double v =
        sample_cursor_detail::valueAt(cursor->vp_Ptr, size) * sample_cursor_detail::scale16Of(size);
    cursor->vp_Ptr += size;
    return v;
  }
  return GetNextSample16AtEdge(cursor);
}

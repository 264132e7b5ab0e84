// The arrangement as the audio source of a CD burn, and the compare test
// that reads the burned disc back.
//
// The CD writing process pulls 16-bit stereo audio (4 bytes a frame) from
// the virtual project through ReadArrangementCdAudio: silence before
// position 0 and after the CD's total, the rendered arrangement from its CD
// start in between, optionally kept in the dump file "CD.dmp". The dump
// lives in a private folder of the user (made with mkdtemp, mode 0700),
// never in a shared temporary folder. The play cursor follows the burn on
// the main thread: a call from the writing thread posts the move.
//
// TestAndCompareCd reads the disc through the extraction layer
// (cd/CdExtraction.h) ten sectors at a time and compares it with the
// reference (the burned wave project, the dump, or the arrangement rendered
// again); differences up to 16 are not errors, and a disc that starts late
// is aligned on its first sound in a second pass.
//
// One source at a time; it uses the engine's bounce unit, so nothing may
// play meanwhile.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct ProjektInfo;

// 1 when the source is ready (its first block rendered), 0 without a
// project, when the unit cannot be opened or the dump is refused.
int OpenArrangementCdSource(ProjektInfo* vip, int withDump);
// Closes the dump file and the unit; 1.
int CloseArrangementCdSource();
void ResetCdSourcePosition(ProjektInfo* project);
// The burner wrote `bytes` more: the position (and the play cursor) moves.
void AdvanceCdProgress(const char* name, int bytes);
// Fills buffer (null: skips) with `bytes` of audio; the byte count, 0 when
// a render step failed.
int ReadArrangementCdAudio(uint8_t* buffer, int bytes);
// The reference of the compare test: from the file (never beyond the wave
// project's data when one is given), else from the arrangement.
int ReadCdReferenceAudio(uint8_t* buffer, int bytes, std::FILE* reference, ProjektInfo* wave);
// The position in frames (negative: lead-in) and the total, for the writer.
int64_t CdSourcePosition();
int64_t CdSourceTotal();
// The dump file's path ("" when there is none).
std::string CdDumpPath();

// 1 after a test (whatever it found), 0 when no drive is usable.
int TestAndCompareCd(ProjektInfo* vip, ProjektInfo* wave, const char* burnerVendor,
                     const char* burnerProduct, void* progress);
// The errors the last test counted.
int LastCdCompareErrors();

// Multichannel WAVE import: a RIFF or RF64 WAVE file with more channels
// than a wave project takes is split in one pass into one mono wave file
// per channel ("<name>01.wav", "<name>02.wav", ...), each an HD wave
// project, placed side by side on consecutive tracks of a virtual project
// as one object group (or left open on their own without one).
//
// The source is read once in large sequential blocks and every channel file
// is written in large blocks, so the import runs at disk speed. 8, 16 and
// 24-bit PCM keep their width (24-bit files stay packed 24-bit), 32-bit
// integer PCM stays 32-bit integer bit for bit, float stays float; other
// widths are refused. A cancelled transfer keeps what was written but places nothing.
//
// Main thread.
#pragma once

#include <vector>

#include "core/ProjectRecords.h"

// The default importer: channel i of take.wav becomes take<i>.WAV beside
// it, placed as above from the range start (behind the arrangement's content
// when one of the tracks is taken there). The project of channel 0, or null.
ProjektInfo* SplitMultichannelWave(ProjektInfo* vip, const char* path, int a, int b);

// 0 in every case (its effects are the created projects, which go to
// created when given).
int ImportMultichannelWaveToTracks(ProjektInfo* vip, const char* path,
                                   std::vector<ProjektInfo*>* created = nullptr);

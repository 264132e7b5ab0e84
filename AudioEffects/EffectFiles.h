// The files effects depend on (the vocoder's carrier sample): counted and
// copied when a project is saved with its files; the names of resampled
// effect samples; and the kinds of beat markers by name.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IAudioEffect;
struct MarkerListEntry;
struct ProjektInfo;

// 32 for a marker with flag 0x40000000; 0x8000 for an empty name; "Data
// end" 2, "Loop end" 4, "Beat" 1, "Quar" 16, "Bar" 8 (ignoring case); a name
// that contains "Bar" 8; else 0x8000.
int BeatMarkerKindOfName(const MarkerListEntry* marker);

// The resampled copy's file name of an effect sample: "%s#%02dkHz" of the
// base name and the rate in kHz before the extension ("ir.wav" at 48000:
// "ir#48kHz.wav"), in the same folder.
std::string ResampledEffectSampleName(const std::string& path, int sampleRate);

// The carrier file of a chain's vocoder (the chain itself or a member of
// type 242, not of kind 4): the path the vocoder opened, or a stored path
// that is absolute, plain and names an existing file; empty otherwise.
std::string EffectCarrierFile(IAudioEffect* chain);

// Adds every chain's carrier file not yet in `files` (ignoring case),
// counting it and its size in bytes (with its continuation parts).
void CollectEffectFiles(IAudioEffect** chains, int count, std::vector<std::string>* files,
                        int64_t* totalBytes, int* fileCount);

// Copies every chain's carrier file into the destination folder's
// "Vocoder/" as "<base>_NN<ext>" (the first free number from 00, lowercase
// extension); a file copied before (in oldPaths, ignoring case) takes its
// recorded copy. The vocoder is pointed at the copy only after the copy
// succeeded. False when a chain slot was empty or a copy failed (the vocoder
// then keeps its path).
bool CopyEffectFiles(const char* destinationFolder, IAudioEffect** chains, int count,
                     std::vector<std::string>* oldPaths, std::vector<std::string>* newPaths);

// CopyEffectFiles over every chain of the VIP (master, tracks, objects) into
// `folder`, with one pair of lists for the whole project; false when a copy
// failed.
bool CopyProjectEffectFiles(ProjektInfo* vip, const char* folder);

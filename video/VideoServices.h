// What the audio file formats ask of the video services: the MPEG stream
// properties of a file and the size of a file given by name.
//
// No MPEG properties library is wired in yet: ReadMpegStreamProperties
// answers four zeros, so no reader is made for MPEG files (their import
// reports the file as not readable rather than pretending).
//
// Any thread.
#pragma once

#include <cstdint>

// Four words describing the file's streams; all 0 when unknown. For a
// ".vob" file whose third value is nonzero the second is set to 1.
void ReadMpegStreamProperties(const char* fileName, uint32_t out[4]);
// The 64-bit size of the file, or -1 when it cannot be opened.
int64_t GetFileSizeByName(const char* path);

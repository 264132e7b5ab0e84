// The ID3 services the audio file formats ask of the video services: the
// length an MP3 file's ID3v2 tag states, the tag of an exported MP3 written
// from a marker, and the ID3v1 tag copied from one MP3 file to another.
//
// The CD-TEXT block of a marker has no layout in this program yet, so the
// tag of an export carries the marker's name as its title and the length;
// the other texts come with the CD-TEXT record.
//
// Any thread; one call per file at a time.
#pragma once

#include "core/ProjectRecords.h"

// The TLEN frame's leading decimal digits; 0 without a tag or the frame.
int ReadId3LengthMs(const char* fileName);
// Writes the title (the marker's name when there is a marker) and, when
// above 0, the length into the file's ID3v2 tag. 1 when the tag was saved.
int WriteId3v2Tags(ProjektInfo* project, MarkerListEntry* marker, const char* fileName,
                   int lengthMs);
// 1 when fromMp3 ends in a 128-byte ID3v1 tag and it now ends toFile too
// (replacing the tag toFile had).
int CopyId3v1Tag(const char* fromMp3, const char* toFile);

// The ID3 services the audio file formats ask of the video services: the
// length an MP3 file's ID3v2 tag states, the tags of an exported MP3 written
// from a marker, an MP3 file's title read into a marker, and the ID3v1 tag
// copied from one MP3 file to another.
//
// The CD-TEXT block of a marker has no layout in this program yet, so the
// tags carry the marker's name as the title (and the ID3v2 tag the length);
// artist, album, year, comment and genre come with the CD-TEXT record.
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
// Copies the MP3 file's title (its ID3v2 tag, else its ID3v1 tag) into the
// marker's name and, when given, titleOut and artistOut (kPathBytes each).
// 1 when a tag with a title was found. The file is only read.
int ReadMp3TagInfo(ProjektInfo* project, MarkerListEntry* marker, const char* mp3File,
                   char* titleOut, char* artistOut);
// Writes the 128-byte ID3v1 tag ("TAG", 30-character title, artist, album,
// 4-character year, 30-character comment, genre byte) with the marker's name
// as its title at the end of the file, over an existing one (looked for at
// the last 128 bytes and up to 99 bytes further back). Nothing when the
// texts are all empty; 1 when written.
int WriteId3v1Tag(ProjektInfo* project, MarkerListEntry* marker, const char* file);
// 1 when fromMp3 ends in a 128-byte ID3v1 tag and it now ends toFile too
// (replacing the tag toFile had).
int CopyId3v1Tag(const char* fromMp3, const char* toFile);

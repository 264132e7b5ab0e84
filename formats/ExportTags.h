// The tags an export gives its file: the album and track title that the
// Windows Media, Ogg Vorbis and FLAC exporters take before the render (an
// Ogg Vorbis file also carries the project's markers as comments), and the
// ID3v1 tag of an MP3 file written after the render.
//
// An MP3 result takes its tag from a CD track marker: the marker's own
// texts, or, when it has no CD-TEXT, those of an MP3 file that an object on
// the first track plays at the marker (or 2, 4 or 8 seconds later at 44.1
// kHz). Without a marker a project that the CD track list built writes its
// own texts; otherwise the first object's MP3 source lends its ID3v1 tag,
// and a first object that is no MP3 leaves the project's texts. The texts
// read from an MP3 file go into a copy of the marker: the project's own
// marker names stay as the user left them.
//
// The CD-TEXT block of a marker has no layout in this program yet, so
// ARTIST, DATE, DESCRIPTION and GENRE are not given (see video/Id3Services.h).
//
// Main thread.
#pragma once

#include <string>

#include "core/ProjectRecords.h"

class VideoExport;

// Before the render: "ALBUM" (the project's title text) and, with a track
// marker, "TITLE" (its name) for kinds 3, 7 and 12; the marker comments for
// an Ogg Vorbis exporter. Other kinds are left alone.
void AddExportTags(ProjektInfo* project, VideoExport* exporter, int kind,
                   const MarkerListEntry* trackMarker);

// After the render of an MP3 file: its ID3v1 tag as above. marker: the
// file's CD track marker, or null for the project's first one. 1 when a
// tag was written or copied, 0 when there was none to give or the file
// could not be changed.
int TagExportedMp3(ProjektInfo* project, const MarkerListEntry* marker, const char* mp3File);

// The MP3 file a VIP object plays: its source wave project's file when
// that was read from an MP3 file, else "".
std::string ObjectMp3Source(const PlayListEntry* object);

// The cue sheet written beside an exported file and the play list of a
// one-file-per-CD-track export.
//
// The sheet: lines end with CR LF; times are CD times (mm:ss:ff) relative
// to the base position (the range's start for a range export, the first
// track mark with fromFirstTrack, else 0). The disc texts come from the
// project's CD data block, each track's texts from its mark's CD-TEXT.
//
// Main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/ProjectRecords.h"

// The cue file type of an export format kind ("WAVE", "MP3", ...; "" for
// kinds without one).
const char* CueFileType(int kind);
// Writes "<exported file without extension>.cue", replacing an old one. 1
// when written; 0 when the sheet cannot be made (the export goes on).
int WriteExportCueSheet(ProjektInfo* project, int kind, const char* exportedFile, int rangeOnly,
                        int fromFirstTrack);

// A play list (".m3u") of one name a line, CR LF, written as files are made.
class ExportPlayList {
 public:
  ~ExportPlayList() { Close(); }
  bool Create(const std::string& path);
  bool AddLine(const std::string& nameWithExtension);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

// The target of an export stays as it was until the new file is complete:
// the exporter writes under a scratch name beside the target, and only a
// finished file (with the wave exporter's ".W01" to ".W05" parts) takes
// the target's name. A failed or cancelled export removes the scratch
// file and leaves the old target byte for byte. The bounce
// (record/BouncingExport.h) and the export driver (formats/ExportDriver.h)
// both write their files this way.
//
// Main thread.
#pragma once

#include <string>

class VideoExport;

// The scratch name beside `target`: the folder of the target, a hidden
// name made of its title and this process, the target's extension.
std::string ExportScratchPath(const std::string& target);

// The file of part `index` of an export (0: the file itself, 1 to 5 the
// wave exporter's ".W01" to ".W05").
std::string ExportPartPath(const std::string& path, int index);

// Removes the file and every part of it.
void RemoveExportParts(const std::string& path);

// Gives the complete scratch export (with its parts) the target's name.
// The parts go first, the main file last, so a failure before it leaves
// the old main file in place; parts of the old target that the new file
// does not have are removed. false when a rename failed.
bool ReplaceExportTarget(const std::string& scratch, const std::string& target);

// Ends an export written under `scratch`: with `complete`, the scratch
// file replaces `target` and the exporter is told its file's new name
// (VideoExport::OutputRenamed); otherwise, or when the replacement fails,
// the scratch file and its parts go, the exporter is told so (a null
// name), and the old target stays. true when the target holds the new
// file.
bool FinishScratchExport(VideoExport* exporter, const std::string& scratch,
                         const std::string& target, bool complete);

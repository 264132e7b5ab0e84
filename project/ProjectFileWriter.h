// The project file writer: WriteProjectFile writes a project as a "KPRX"
// form. A virtual project is written chunk by chunk in its fixed order
// (the table in ProjectFileWriter.cpp; chunk families add their rows there).
//
// The file is first written in full to a temporary file in the same folder
// and then renamed over the old one, so a failed write (a full disk, a
// failing device) leaves the previous file as it was.
//
// Main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "core/ProjectRecords.h"
#include "project/ProjectFileFormat.h"

// Write options.
constexpr unsigned kWriteNoSources = 0x1;  // no LIST "phys", no objects
constexpr unsigned kWriteNoUsageEvents = 0x8;

// What the writer reaches in higher tiers; unset: nothing is recorded.
struct ProjectFileWriteServiceHooks {
  void (*recordUsageEvent)(const char* text) = nullptr;
};
ProjectFileWriteServiceHooks& projectFileWriteServiceHooks();

// The state of one write, handed to every chunk writer.
struct ProjectWriteContext {
  ProjectFileOut* out = nullptr;
  ProjektInfo* project = nullptr;
  const char* path = nullptr;        // the file written
  const char* headerPath = nullptr;  // the path recorded in the header
  void* context = nullptr;           // for the effect-chain writer
  unsigned options = 0;
};
using ProjectChunkWriter = int (*)(ProjectWriteContext& ctx);

// 1 on success, 0 on failure (the old file, if any, is left as it was).
int WriteProjectFile(ProjektInfo* project, const char* path, int force, int showError,
                     void* context, unsigned options, const char* alternativePath);
// Runs write on a temporary file beside path and renames it over path when
// write answers 1 and every byte reached the disk; else removes it. 1 on
// success.
int WriteThroughTemporaryFile(const char* path, int showError,
                              const std::function<int(ProjectFileOut&)>& write);
int WriteVipFile(ProjektInfo* project, const char* path, ProjectFileOut& file, int showError,
                 void* context, unsigned options, const char* headerPath = nullptr);
int WriteTrackList(ProjectWriteContext& ctx);

// The minutes of the usage event for an arrangement of `milliseconds`: 1 for
// 0 or less, multiples of 10 above 10.
int UsageEventMinutes(int64_t milliseconds);

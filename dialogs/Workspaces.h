// The workspace list: the records of the workspaces the user set up, read
// from the toolbar settings file's "WorkspaceSetup" ("Count") and
// "Workspace%d" sections ("Name", "WorkspaceID", "Flags").
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A workspace's flags: 8 virtual project, 1 wave project, 4 not deletable.
constexpr uint32_t kWorkspaceWave = 1, kWorkspaceFixed = 4, kWorkspaceVip = 8;

struct WorkspaceRecord {
  int id = 0;
  uint32_t flags = 0;
  std::string name;
};

std::vector<WorkspaceRecord>& WorkspaceList();
int WorkspaceCount();
// Replaces the list with the file's (null or empty: the main settings
// file); sections without a "WorkspaceID" are skipped. Returns the count.
int LoadWorkspaces(const char* file);

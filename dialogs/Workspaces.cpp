#include "dialogs/Workspaces.h"

#include <string>

#include "core/SettingsIni.h"

std::vector<WorkspaceRecord>& WorkspaceList() {
  static std::vector<WorkspaceRecord> list;
  return list;
}

int WorkspaceCount() { return static_cast<int>(WorkspaceList().size()); }

int LoadWorkspaces(const char* file) {
  const char* f = file && *file ? file : nullptr;
  std::vector<WorkspaceRecord>& list = WorkspaceList();
  list.clear();
  const int count = GetIniInt("WorkspaceSetup", "Count", 0, f);
  for (int i = 0; i < count && i < 1000; ++i) {
    const std::string section = "Workspace" + std::to_string(i);
    constexpr int kMissing = -0x7FFFFFFF;
    const int id = GetIniInt(section.c_str(), "WorkspaceID", kMissing, f);
    if (id == kMissing) continue;
    WorkspaceRecord r;
    r.id = id;
    r.flags = static_cast<uint32_t>(GetIniInt(section.c_str(), "Flags", 0, f));
    r.name = GetIniString(section.c_str(), "Name", "", f);
    list.push_back(std::move(r));
  }
  return WorkspaceCount();
}
